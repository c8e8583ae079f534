#pragma once
// A grid's query model on the main connection with bound values: a failing
// query throws db_error like every other statement, and all rows are
// fetched, so that the grid and the code reading it see the same rows.
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QVariantList>

#include "platform/db.h"

inline void set_bound_query(QSqlQueryModel& model, const QString& sql, const QVariantList& values) {
  QSqlQuery query(gorvo::platform::main_db().qt());
  query.prepare(sql);
  for (const QVariant& v : values) query.addBindValue(v);
  // A database another program holds locked is waited for as by every
  // statement of the windows.
  const QSqlError failed = gorvo::platform::wait_for_lock(
      gorvo::platform::main_db(), [&] { return query.exec() ? QSqlError() : query.lastError(); });
  if (failed.isValid())
    throw gorvo::platform::db_error(failed.text().toStdString(), failed.driverText().toStdString(), sql.toStdString());
  model.setQuery(std::move(query));
  while (model.canFetchMore()) model.fetchMore();
}
