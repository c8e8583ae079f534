#include "widgets/table_model.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QTableView>
#include <QWidget>

#include <optional>

#include "platform/db.h"
#include "platform/dialogs.h"

namespace platform = gorvo::platform;

namespace {
const QString rowid_name = QStringLiteral("rowid");
}

bool numeric_type(QMetaType type) {
  switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

sql_table_model::sql_table_model(QObject* parent) : QSqlTableModel(parent, platform::main_db().qt()) {
  setEditStrategy(QSqlTableModel::OnFieldChange);
}

void sql_table_model::open_table(const QString& table) {
  const platform::connection db = platform::main_db();
  auto type = db.query_value("select type from sqlite_master where name = ? collate nocase and type in ('table','view')",
                             {table.toStdString()});
  if (!type) throw platform::db_error("no such table: " + table.toStdString());
  view_ = type->text() == "view";
  where_.clear();
  values_.clear();
  order_.clear();
  error_.clear();
  setFilter(QString());
  setTable(table);
  by_rowid_ = !view_ && primaryKey().isEmpty();
  if (by_rowid_) {
    QSqlIndex key(QString(), rowid_name);
    key.append(QSqlField(rowid_name, QMetaType(QMetaType::LongLong), table));
    setPrimaryKey(key);
  }
}

platform::connection sql_table_model::connection() const {
  return platform::connection(database().connectionName().toStdString());
}

int sql_table_model::rowid_column() const { return by_rowid_ ? record().indexOf(rowid_name) : -1; }

void sql_table_model::set_bound_filter(const QString& where, const QVariantList& values) {
  where_ = where;
  values_ = values;
}

void sql_table_model::set_order(const QString& columns) { order_ = columns; }

QString sql_table_model::selectStatement() const {
  QString sql = QStringLiteral("SELECT *") + (by_rowid_ ? QStringLiteral(", rowid") : QString()) +
                QStringLiteral(" FROM ") + database().driver()->escapeIdentifier(tableName(), QSqlDriver::TableName);
  if (clearing_) return sql + QStringLiteral(" WHERE 0");
  const QString where = where_.isEmpty() ? filter() : where_;
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  if (!order_.isEmpty())
    sql += QStringLiteral(" ORDER BY ") + order_;
  else if (const QString order = orderByClause(); !order.isEmpty())
    sql += QLatin1Char(' ') + order;
  return sql;
}

namespace {

// The database's own words ("near \"=\": syntax error"), without the
// driver's ("Unable to execute statement") that say nothing more.
QString own_words(const QSqlError& e) { return e.databaseText().isEmpty() ? e.text() : e.databaseText().trimmed(); }

}  // namespace

bool sql_table_model::select() {
  if (tableName().isEmpty()) return false;
  // Stored edits stay in the table model's cache by row number until its own
  // select drops them, here one of no rows; without it a row of the earlier
  // selection would show, and take edits, in place of the new one.
  clearing_ = true;
  QSqlTableModel::select();
  clearing_ = false;
  QSqlQuery query(database());
  if (!query.prepare(selectStatement())) {
    error_ = own_words(query.lastError());
    return false;
  }
  for (const QVariant& v : values_) query.addBindValue(v);
  try {
    const QSqlError failed =
        platform::wait_for_lock(connection(), [&] { return query.exec() ? QSqlError() : query.lastError(); });
    if (failed.isValid()) {
      error_ = own_words(failed);
      return false;
    }
  } catch (const platform::db_error& e) {
    error_ = QString::fromStdString(e.what());
    return false;
  }
  QSqlQueryModel::setQuery(std::move(query));
  if (lastError().isValid()) {
    error_ = own_words(lastError());
    return false;
  }
  while (canFetchMore()) fetchMore();
  error_.clear();
  return true;
}

// The stored values stay in the model's cache; re-reading one row would
// lose the rowid key and the bound filter. A row just inserted has no rowid
// in the cache yet: without reading the rows again, every later edit of it
// would update nothing.
bool sql_table_model::selectRow(int row) {
  if (by_rowid_ && row >= 0 && row < rowCount() && record(row).value(rowid_name).isNull()) reselect_ = true;
  return true;
}

// A value that another program's lock keeps from the table is not kept as
// if it were stored: the user learns that it was not saved, and the grid
// shows again what the table holds. A view asks submit() again when its
// editor closes: there is nothing left to store then.
bool sql_table_model::submit() {
  std::optional<platform::database_action> saving;
  if (!platform::database_action::current())
    saving.emplace("saving the value in " + tableName().toStdString(), "the value was not saved");
  bool ok = false;
  try {
    ok = !platform::wait_for_lock(connection(), [this] {
            return QSqlTableModel::submit() ? QSqlError() : lastError();
          }).isValid();
  } catch (const platform::db_error& e) {
    error_ = QString::fromStdString(e.what());
    reselect_ = false;
    revertAll();
    const auto* owner = qobject_cast<const QWidget*>(QObject::parent());
    platform::show_message(owner ? owner->window()->windowTitle().toStdString() : tableName().toStdString(),
                           e.what());
    return false;
  }
  if (reselect_) {
    reselect_ = false;
    ok = select() && ok;
  }
  return ok;
}

Qt::ItemFlags sql_table_model::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QSqlTableModel::flags(index);
  if (view_ || (by_rowid_ && index.column() == rowid_column())) f &= ~Qt::ItemIsEditable;
  return f;
}

QString sql_table_model::error_text() const {
  if (!error_.isEmpty()) return error_;
  return own_words(lastError());
}

void replace_grid_model(QTableView& grid, sql_table_model*& slot, sql_table_model* model) {
  QItemSelectionModel* old_selection = grid.selectionModel();
  grid.setModel(model);
  if (old_selection != grid.selectionModel()) delete old_selection;
  if (slot != model) delete slot;
  slot = model;
}

void show_table_model(QTableView& grid, sql_table_model& model) {
  if (grid.model() != &model) grid.setModel(&model);
  for (int c = 0; c < model.columnCount(); ++c) grid.setColumnHidden(c, c == model.rowid_column());
  grid.setEditTriggers(model.is_view() ? QAbstractItemView::NoEditTriggers
                                       : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::AnyKeyPressed);
}
