/*
 * Holds the result of a statement in memory and serves it to grids. open reads every row into a
 * local list and swaps it in under a model reset only once the reading has succeeded; data and
 * headerData then answer from that copy without touching the database. calc_query_model puts a
 * column list on top: its cells go through value, which finds a column by name and computes,
 * reformats or passes on the field. With an empty column list it behaves like its base.
 */
#include "widgets/query_models.h"

#include <QSqlError>
#include <QSqlQuery>

#include <string>

#include "platform/db.h"

namespace platform = gorvo::platform;

namespace {

// An ISO date of the listing as the grids show it, "dd.mm.yyyy"; any other
// text as it is.
QString date_text(const QVariant& v) {
  if (v.isNull()) return {};
  const std::string iso = v.toString().toStdString();
  // "2024-03-05" becomes "05.03.2024"; a text that does not parse as a date gives no value and is
  // shown unchanged.
  std::optional<std::string> dmy = platform::iso_to_dmy(iso);
  return dmy ? QString::fromStdString(*dmy) : v.toString();
}

}  // namespace

void query_rows_model::open(const QString& sql, const std::vector<QVariant>& values) {
  // Read whole before the model changes: a statement that fails (the
  // database locked by another program) leaves the rows read before.
  const platform::connection db = platform::main_db();
  QSqlQuery q(db.qt());
  q.setForwardOnly(true);
  if (!q.prepare(sql))
    throw platform::db_error("the statement cannot be prepared", q.lastError().text().toStdString(), sql.toStdString());
  for (const QVariant& v : values) q.addBindValue(v);
  std::vector<QSqlRecord> rows;
  const QSqlError failed = platform::wait_for_lock(db, [&] {
    // This function may run again after a lock, so each attempt starts from an empty list;
    // otherwise rows of a broken-off attempt would appear twice. The error is asked for after the
    // last row too, since a read can fail midway.
    rows.clear();
    if (!q.exec()) return q.lastError();
    while (q.next()) rows.push_back(q.record());
    return q.lastError();
  });
  if (failed.isValid()) throw platform::db_error("the statement failed", failed.text().toStdString(), sql.toStdString());
  beginResetModel();
  // Taken from the statement and not from a row, so a result without rows still has its column
  // titles.
  head_ = q.record();
  rows_ = std::move(rows);
  endResetModel();
}

void query_rows_model::clear() {
  beginResetModel();
  head_.reset();
  rows_.clear();
  endResetModel();
}

int query_rows_model::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int query_rows_model::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !head_ ? 0 : head_->count();
}

QVariant query_rows_model::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  if (index.row() >= static_cast<int>(rows_.size())) return {};
  return rows_[static_cast<size_t>(index.row())].value(index.column());
}

QVariant query_rows_model::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !head_) return {};
  return head_->fieldName(section);
}

QSqlRecord query_rows_model::record() const { return head_ ? *head_ : QSqlRecord(); }

QSqlRecord query_rows_model::record(int row) const {
  // A row out of range yields the column record, so that field names still resolve for the caller;
  // before the first open and after clear that record is empty.
  if (row < 0 || row >= static_cast<int>(rows_.size())) return record();
  return rows_[static_cast<size_t>(row)];
}

int calc_query_model::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return columns_.empty() ? query_rows_model::columnCount(parent) : static_cast<int>(columns_.size());
}

QVariant calc_query_model::data(const QModelIndex& index, int role) const {
  if (columns_.empty()) return query_rows_model::data(index, role);
  if (!index.isValid() || index.column() >= static_cast<int>(columns_.size())) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  // Cells are looked up by column name, not position, so of two columns with the same name both
  // show the first one's value.
  return value(index.row(), columns_[static_cast<size_t>(index.column())].name);
}

QVariant calc_query_model::headerData(int section, Qt::Orientation orientation, int role) const {
  if (columns_.empty() || orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return query_rows_model::headerData(section, orientation, role);
  if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
  return columns_[static_cast<size_t>(section)].name;
}

// The first column whose name matches, whatever its case, decides: a calc function goes before
// source, and date applies only to a source field. A name outside the list is read straight from
// the statement's row, so callers can get at fields the grid does not show.
QVariant calc_query_model::value(int row, const QString& name) const {
  const QSqlRecord r = record(row);
  for (const column& c : columns_) {
    if (c.name.compare(name, Qt::CaseInsensitive) != 0) continue;
    if (c.calc) return c.calc(r);
    const QVariant v = r.value(c.source);
    return c.date ? QVariant(date_text(v)) : v;
  }
  return r.value(name);
}
