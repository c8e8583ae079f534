/*
 * Shows a chosen subset of a listing's columns through a model that holds no values of its own,
 * and gathers the settings and row handling of the grids on it. Rows keep the listing's numbers,
 * so a row from grid_row() fits the listing as well; columns alone are translated, through picks_.
 * Resets of the listing are passed on by signal, while changed lookups have to be announced with
 * refresh().
 */
#include "widgets/table_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <algorithm>

#include "frame/model_utils.h"
#include "widgets/query_models.h"

picked_columns_model::picked_columns_model(calc_query_model& listing, std::vector<pick> picks, QObject* parent)
    : QAbstractTableModel(parent), listing_(&listing), picks_(std::move(picks)) {
  // Both halves of a reset are passed on in step, so that views drop their indexes before the
  // listing's rows change.
  connect(&listing, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
  connect(&listing, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
}

int picked_columns_model::rowCount(const QModelIndex& parent) const {
  // The listing may be destroyed first; the guarded pointer is then null and the grid simply has
  // no rows.
  return parent.isValid() || !listing_ ? 0 : listing_->rowCount();
}

int picked_columns_model::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(picks_.size());
}

QVariant picked_columns_model::data(const QModelIndex& index, int role) const {
  if (!listing_ || !index.isValid() || index.column() >= columnCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  // The value is fetched by column name, so the order of the listing's own columns does not matter
  // here.
  return listing_->value(index.row(), picks_[static_cast<size_t>(index.column())].source);
}

QVariant picked_columns_model::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= columnCount()) return {};
  return picks_[static_cast<size_t>(section)].caption;
}

int picked_columns_model::column_of(const QString& source) const {
  for (size_t i = 0; i < picks_.size(); ++i)
    if (picks_[i].source.compare(source, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

void picked_columns_model::refresh() {
  // With no rows there is no valid corner index to report.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

namespace {

class delete_key_filter final : public QObject {
 public:
  delete_key_filter(QObject* parent, std::function<void()> act) : QObject(parent), act_(std::move(act)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The type is tested before the cast, which holds for key events alone. False lets the grid
    // handle the event itself.
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Delete) return false;
    act_();
    return true;
  }

 private:
  std::function<void()> act_;
};

}  // namespace

void set_up_grid(QTableView& grid, QAbstractItemModel& model, std::function<void()> delete_row) {
  // The filter belongs to the grid and dies with it. A second call for the same grid would add a
  // second filter, and Delete would act twice.
  grid.installEventFilter(new delete_key_filter(&grid, std::move(delete_row)));
  grid.setModel(&model);
  grid.setSelectionBehavior(QAbstractItemView::SelectRows);
  grid.setSelectionMode(QAbstractItemView::SingleSelection);
  grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid.verticalHeader()->setDefaultSectionSize(grid.fontMetrics().height() + 6);
  grid.horizontalHeader()->setStretchLastSection(true);
}

int grid_row(const QTableView& grid) {
  const QModelIndex i = grid.currentIndex();
  return i.isValid() ? i.row() : -1;
}

void select_grid_row(QTableView& grid, int row) {
  if (!grid.model() || row < 0 || row >= grid.model()->rowCount()) return;
  grid.setCurrentIndex(grid.model()->index(row, 0));
}

void show_listing_at(QTableView& grid, int row) {
  grid.resizeColumnsToContents();
  const int rows = grid.model() ? grid.model()->rowCount() : 0;
  // After a deletion the old row may be gone: row 5 of a listing that now has 5 rows becomes row
  // 4, and -1 becomes row 0.
  if (rows > 0) select_grid_row(grid, std::clamp(row, 0, rows - 1));
}

void set_record_mode(QRadioButton& insert, QRadioButton& overwrite, QPushButton& write, bool overwriting) {
  (overwriting ? overwrite : insert).setChecked(true);
  write.setText(overwriting ? "update" : "insert");
}

QString box_text(const QVariant& v) {
  // Tested first because a null field of a numeric type would convert to 0 and show as a real
  // value.
  if (v.isNull()) return {};
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok ? QString::fromStdString(general_format(d)) : v.toString();
}
