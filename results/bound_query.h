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
  if (!query.exec())
    throw gorvo::platform::db_error(query.lastError().text().toStdString(),
                                    query.lastError().driverText().toStdString(), sql.toStdString());
  model.setQuery(std::move(query));
  while (model.canFetchMore()) model.fetchMore();
}
