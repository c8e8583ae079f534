/*
 * Runs SQL on a second SQLite connection in a separate thread, so that a test meets the locks of
 * somebody else. The constructor waits on a promise that run() fulfils after the statements, and
 * run() then sleeps and commits. error() and the destructor join the thread; error_ is read only
 * after that join and so needs no lock.
 */
#include "tests/support/other_connection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace gorvo::test {

namespace {
// Gives each connection its own name, since Qt replaces a connection when a name is added again.
std::atomic<int> connections{0};
}

other_connection::other_connection(const std::string& path, std::vector<std::string> statements,
                                   std::chrono::milliseconds hold)
    : thread_([this, path, statements = std::move(statements), hold] { run(path, statements, hold); }) {
  holding_.get_future().wait();
}

other_connection::~other_connection() {
  if (thread_.joinable()) thread_.join();
}

std::string other_connection::error() {
  if (thread_.joinable()) thread_.join();
  return error_;
}

void other_connection::run(const std::string& path, const std::vector<std::string>& statements,
                           std::chrono::milliseconds hold) {
  // Qt's connections belong to the thread that made them: made, used and
  // removed here.
  const QString name = QStringLiteral("other_connection_") + QString::number(++connections);
  {
    // The inner block ends the life of the query and the database handle before removeDatabase,
    // which expects no use of the connection any more.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QString::fromStdString(path));
    if (!db.open()) error_ = db.lastError().text().toStdString();
    QSqlQuery q(db);
    for (const std::string& sql : statements) {
      if (!q.exec(QString::fromStdString(sql))) error_ += q.lastError().text().toStdString();
      while (q.next()) {
      }
    }
    // Set even when opening or a statement failed; otherwise the constructor would wait for ever.
    holding_.set_value();
    std::this_thread::sleep_for(hold);
    // Without a BEGIN among the statements there is nothing to commit, and SQLite's complaint ends
    // up in error_.
    if (!q.exec(QStringLiteral("COMMIT"))) error_ += q.lastError().text().toStdString();
    q = QSqlQuery();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
}

}  // namespace gorvo::test
