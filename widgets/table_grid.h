#pragma once
// Read-only grids on a listing (widgets/query_models.h), as the plot
// workbench's tabs show them: some columns of the listing, in their own order
// and under their own captions, so that the listing keeps the column names its
// reports and handlers read; whole-row selection, the Delete key, the current
// row, and the insert/update mode of an edit group.
#include <QAbstractTableModel>
#include <QPointer>

#include <functional>
#include <vector>

class calc_query_model;
class QPushButton;
class QRadioButton;
class QTableView;

class picked_columns_model : public QAbstractTableModel {
  Q_OBJECT

 public:
  struct pick {
    QString source;   // the listing's column
    QString caption;  // the grid's column head
  };
  picked_columns_model(calc_query_model& listing, std::vector<pick> picks, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The column of `source`, -1 when it is not shown.
  int column_of(const QString& source) const;
  // The lookups of the listing changed: every cell is drawn again.
  void refresh();

 private:
  QPointer<calc_query_model> listing_;
  std::vector<pick> picks_;
};

// A read-only grid on `model` that selects whole rows, one at a time; its
// Delete key runs `delete_row`.
void set_up_grid(QTableView& grid, QAbstractItemModel& model, std::function<void()> delete_row);

// The grid's current row, -1 when there is none.
int grid_row(const QTableView& grid);
// Moves the grid to `row` when there is such a row.
void select_grid_row(QTableView& grid, int row);
// After the listing was opened again: columns fitted, the row nearest to `row` current.
void show_listing_at(QTableView& grid, int row);

// The two radio buttons of an edit group and the caption of its write button.
void set_record_mode(QRadioButton& insert, QRadioButton& overwrite, QPushButton& write, bool overwriting);

// A number of a listing as a box shows it: "." and no trailing zeros.
QString box_text(const QVariant& v);
