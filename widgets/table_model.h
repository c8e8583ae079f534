#pragma once
// A grid model on one table or view of the parameter database, storing each
// edited field at once: the windows that edit tables use it. Tables without a
// primary key are keyed by SQLite's rowid (an all-column key would miss rows
// holding NULLs or reals, or hit several equal rows); views are read only. A
// filter may carry bound values, so that names typed by users never become
// SQL text.
#include <QSqlTableModel>
#include <QVariantList>

class QTableView;

namespace gorvo::platform {
class connection;
}

// Whether a value or a column of this type is a number (integers of every
// width and reals), which grids align and exports write as numbers.
bool numeric_type(QMetaType type);

class sql_table_model : public QSqlTableModel {
  Q_OBJECT

 public:
  explicit sql_table_model(QObject* parent = nullptr);

  // Puts the model on `table` of the main connection (without selecting).
  // A name that is not in the catalogue throws db_error.
  void open_table(const QString& table);
  bool is_view() const { return view_; }
  bool keyed_by_rowid() const { return by_rowid_; }
  // The column of the rowid key (hidden in grids); -1 when there is none.
  int rowid_column() const;

  // A filter with '?' placeholders and the values bound to them; an empty
  // `where` removes it. Takes effect at the next select().
  void set_bound_filter(const QString& where, const QVariantList& values);
  // An ORDER BY list of column names (already checked), replacing the sort.
  void set_order(const QString& columns);

  bool select() override;
  bool selectRow(int row) override;
  // Stores the edited values, waiting for a database another program holds
  // locked; when the wait ends without the lock the user is told that the
  // value was not saved and the edits are dropped (the grid shows what is
  // stored).
  bool submit() override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The error of the last failed select or store, as the database gave it.
  QString error_text() const;

 protected:
  QString selectStatement() const override;

 private:
  gorvo::platform::connection connection() const;
  bool view_ = false;
  bool by_rowid_ = false;
  bool reselect_ = false;  // a row was inserted: its rowid is read with the rows
  bool clearing_ = false;
  QString where_;
  QVariantList values_;
  QString order_;
  QString error_;
};

// Puts `model` under `grid` in place of `*slot` (a model on a connection
// that may since have been replaced), which is deleted with its selection.
void replace_grid_model(QTableView& grid, sql_table_model*& slot, sql_table_model* model);

// The rowid column hidden and the model's columns fitted: what every grid on
// an sql_table_model does after select().
void show_table_model(QTableView& grid, sql_table_model& model);
