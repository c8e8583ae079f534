#pragma once
// Read-only grid models on the program's one connection: the rows of a
// statement read whole, and the same with columns chosen, ordered and
// computed by name. The plot workbench's listings are of these, and the grids
// of its tabs show some of their columns (widgets/table_grid.h).
#include <QAbstractTableModel>
#include <QSqlRecord>

#include <functional>
#include <optional>
#include <vector>

// The rows of one statement, read whole when it is opened: the model holds
// no statement on the database, so a connection that is closed or replaced
// (another database) leaves it valid until it is opened again.
class query_rows_model : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Runs `sql` with `values` bound in order on the one connection, waiting
  // for a database another program holds locked as every statement of the
  // windows does; a failing statement throws db_error and leaves the rows
  // read before.
  void open(const QString& sql, const std::vector<QVariant>& values = {});
  void clear();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  QSqlRecord record() const;         // the statement's columns
  QSqlRecord record(int row) const;  // one row as read

 private:
  std::optional<QSqlRecord> head_;
  std::vector<QSqlRecord> rows_;
};

// A query model whose columns are chosen and ordered by name, some of them
// computed from the row.
class calc_query_model : public query_rows_model {
  Q_OBJECT

 public:
  struct column {
    QString name;
    QString source;  // the query's column; empty for a computed one
    std::function<QVariant(const QSqlRecord&)> calc;
    bool date = false;  // an ISO date shown as "dd.mm.yyyy"
  };
  using query_rows_model::query_rows_model;

  void set_columns(std::vector<column> columns) { columns_ = std::move(columns); }
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // The shown value of the named column in `row`.
  QVariant value(int row, const QString& name) const;

 private:
  std::vector<column> columns_;
};
