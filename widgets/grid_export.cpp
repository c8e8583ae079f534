/*
 * Copies the visible part of a grid into an .xlsx workbook and writes it where the user chooses.
 * The path is asked for first, so a cancelled dialog costs no reading of the model; then the
 * workbook is built, saved and handed to a replaceable opener.
 */
#include "widgets/grid_export.h"

#include <QAbstractItemModel>
#include <QDesktopServices>
#include <QTableView>
#include <QUrl>

#include "frame/workbench_services.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/xlsx.h"
#include "widgets/table_model.h"

namespace platform = gorvo::platform;

platform::workbook grid_workbook(const QTableView& grid) {
  platform::workbook book;
  const int sheet = book.add_sheet();
  QAbstractItemModel* model = grid.model();
  if (!model) return book;
  while (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
  // Sheet columns count only the visible grid columns: with model column 1 of 0, 1 and 2 hidden,
  // model column 2 lands in sheet column 1.
  int col = 0;
  for (int c = 0; c < model->columnCount(); ++c) {
    if (grid.isColumnHidden(c)) continue;
    book.set_text(sheet, 0, col++, model->headerData(c, Qt::Horizontal).toString().toStdString());
  }
  for (int r = 0; r < model->rowCount(); ++r) {
    col = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
      if (grid.isColumnHidden(c)) continue;
      const QVariant v = model->data(model->index(r, c), Qt::EditRole);
      // A null leaves its cell empty, but col still moves on below, or later values would slip
      // under the wrong title.
      if (!v.isNull()) {
        if (numeric_type(v.metaType()))
          book.set_number(sheet, r + 1, col, v.toDouble());
        else
          book.set_text(sheet, r + 1, col, v.toString().toStdString());
      }
      ++col;
    }
  }
  return book;
}

std::optional<std::string> grid2excel(const QTableView& grid) {
  auto path = platform::choose_save_file(
      {"export to XLS", workbench().gvodpath(), "grid.xlsx", "Excel workbooks (*.xlsx)"});
  if (!path) return std::nullopt;
  grid_workbook(grid).save(*path);
  if (!platform::unattended() && grid_export_opener()) grid_export_opener()(*path);
  return path;
}

std::function<void(const std::string&)>& grid_export_opener() {
  // One shared function, returned by reference, so an assignment lasts for later exports; an empty
  // one means no opening.
  static std::function<void(const std::string&)> opener = [](const std::string& path) {
    if (dynamic_cast<platform::scripted_dialogs*>(&platform::dialogs())) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  };
  return opener;
}
