// A wait for a database another program holds locked, as the windows have
// it: a host is told at once what waits for which file, has the time
// between short tries (about ten rounds a second, no long blocking wait),
// and may stop the wait; the statement then fails naming the action that
// was not done, never its SQL. Without a host the command line's waits are
// as before. And the small window itself, driven by its names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/db.h"
#include "platform/lock_wait_window.h"
#include "tests/support/other_connection.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"

using namespace gorvo::platform;
using namespace std::chrono;
using gorvo::test::other_connection;
using gorvo::test::TestEnv;

namespace {

// A host that notes what it is told and stops after `rounds` rounds of
// waiting (never when negative).
class noting_host final : public lock_wait_host {
 public:
  explicit noting_host(int rounds) : rounds_(rounds) {}
  void begin(const std::string& file, const std::string& doing) override {
    files.push_back(file);
    doings.push_back(doing);
    began_at = steady_clock::now();
  }
  bool go_on() override {
    round_times.push_back(steady_clock::now());
    std::this_thread::sleep_for(milliseconds(100));
    return rounds_ < 0 || static_cast<int>(round_times.size()) < rounds_;
  }
  void end() override { ++ends; }

  std::vector<std::string> files, doings;
  std::vector<steady_clock::time_point> round_times;
  steady_clock::time_point began_at;
  int ends = 0;

 private:
  int rounds_;
};

// Installs a host for the span of a test.
template <class H>
struct installed {
  H* host;
  std::unique_ptr<lock_wait_host> before;
  explicit installed(std::unique_ptr<H> h) : host(h.get()) { before = install_lock_wait_host(std::move(h)); }
  ~installed() { install_lock_wait_host(std::move(before)); }
};

std::string file_name(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName().toStdString(); }

}  // namespace

TEST(LockWait, StoppedWaitNamesTheActionNotDoneAndWritesNothing) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)"};
  installed<noting_host> host(std::make_unique<noting_host>(4));
  other_connection other(env.db_path(), {"BEGIN EXCLUSIVE"}, milliseconds(3000));
  connection db = env.db();
  const auto start = steady_clock::now();
  try {
    const database_action saving("saving the plot", "the plot was not saved");
    db.exec("UPDATE t SET a = 2");
    ADD_FAILURE() << "written past the lock";
  } catch (const db_error& e) {
    EXPECT_TRUE(e.busy());
    EXPECT_EQ(std::string(e.what()), "the plot was not saved: the database is locked by another program");
  }
  const auto stopped_after = steady_clock::now() - start;
  ASSERT_EQ(host.host->files.size(), 1u);  // one wait, told once
  EXPECT_EQ(file_name(host.host->files[0]), file_name(env.db_path()));
  EXPECT_EQ(host.host->doings[0], "saving the plot");
  EXPECT_EQ(host.host->ends, 1);
  // Told at once, not after seconds in SQLite.
  EXPECT_LT(host.host->began_at - start, milliseconds(500));
  // Rounds a tenth of a second apart or more: no more than ten a second.
  const auto& t = host.host->round_times;
  ASSERT_EQ(t.size(), 4u);
  for (size_t i = 1; i < t.size(); ++i) EXPECT_GE(t[i] - t[i - 1], milliseconds(95));
  // Each round waits a short moment, not the busy wait of a minute.
  for (size_t i = 1; i < t.size(); ++i) EXPECT_LT(t[i] - t[i - 1], milliseconds(1000));
  EXPECT_LT(stopped_after, milliseconds(2500));
  EXPECT_EQ(other.error(), "");
  EXPECT_EQ(db.query_value("SELECT a FROM t")->integer(), 1);
}

TEST(LockWait, TheWaitEndsWithTheLockWhenTheOtherProgramLetsGo) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)"};
  installed<noting_host> host(std::make_unique<noting_host>(-1));
  connection db = env.db();
  {
    other_connection other(env.db_path(), {"BEGIN EXCLUSIVE"}, milliseconds(600));
    transaction t(db);  // the write lock, waited for
    db.exec("UPDATE t SET a = 3");
    t.commit();
    EXPECT_EQ(other.error(), "");
  }
  EXPECT_EQ(db.query_value("SELECT a FROM t")->integer(), 3);
  EXPECT_EQ(host.host->files.size(), 1u);
  EXPECT_EQ(host.host->doings[0], "");  // no action named
  EXPECT_EQ(host.host->ends, 1);
  EXPECT_GE(host.host->round_times.size(), 3u);
}

// The user stopped waiting: the action's later statements give up at once
// instead of showing the wait again.
TEST(LockWait, AfterTheUserStoppedTheActionWaitsNoMore) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER)"};
  installed<noting_host> host(std::make_unique<noting_host>(1));
  other_connection other(env.db_path(), {"BEGIN EXCLUSIVE"}, milliseconds(2500));
  connection db = env.db();
  const database_action running("the run of the plot", "the plot was not run");
  for (int i = 0; i < 3; ++i) EXPECT_THROW(db.query("SELECT count(*) FROM t"), db_error);
  EXPECT_EQ(host.host->files.size(), 1u);
  EXPECT_EQ(host.host->round_times.size(), 1u);
  EXPECT_EQ(other.error(), "");
}

// Without a host (the command-line program) a statement waits inside SQLite
// and says nothing to a host; its error keeps naming the statement.
TEST(LockWait, WithoutAHostTheWaitIsTheCommandLinesOwn) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER)"};
  set_busy_wait(milliseconds(300));
  other_connection other(env.db_path(), {"BEGIN EXCLUSIVE"}, milliseconds(1500));
  connection db = env.db();
  try {
    db.query("SELECT count(*) FROM t");
    ADD_FAILURE() << "read past the lock";
  } catch (const db_error& e) {
    EXPECT_NE(std::string(e.what()).find("locked by another connection"), std::string::npos) << e.what();
  }
  set_busy_wait(seconds(60));
  EXPECT_EQ(other.error(), "");
}

// With a host, a statement of Qt's own classes that nothing waits for
// gives up after a short moment as locked instead of waiting inside SQLite
// for the busy wait: were it waiting, it would have read the table once
// the other program let go.
TEST(LockWait, WithAHostNoStatementWaitsInsideSqlite) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)"};
  installed<noting_host> host(std::make_unique<noting_host>(-1));
  other_connection other(env.db_path(), {"BEGIN EXCLUSIVE"}, milliseconds(2000));
  connection db = env.db();
  QSqlQuery q(db.qt());
  EXPECT_FALSE(q.exec("SELECT a FROM t"));
  EXPECT_EQ(q.lastError().nativeErrorCode().toInt() & 0xff, 5);  // SQLITE_BUSY
  EXPECT_EQ(host.host->files.size(), 0u);  // nobody was told of a wait
  EXPECT_EQ(other.error(), "");
}

// wait_for_lock gives such a statement the host's wait: told with the
// action, events between the tries, done once the other program lets go;
// stopped, it ends naming what was not done.
TEST(LockWait, AStatementOfQtsClassesWaitsThroughTheHost) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)"};
  connection db = env.db();
  {
    installed<noting_host> host(std::make_unique<noting_host>(-1));
    other_connection other(env.db_path(), {"BEGIN EXCLUSIVE"}, milliseconds(600));
    const database_action reading("reading the grid", "the grid was not read");
    QSqlQuery q(db.qt());
    const QSqlError e = wait_for_lock(db, [&] { return q.exec("SELECT a FROM t") ? QSqlError() : q.lastError(); });
    EXPECT_FALSE(e.isValid()) << e.text().toStdString();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    ASSERT_EQ(host.host->doings.size(), 1u);
    EXPECT_EQ(host.host->doings[0], "reading the grid");
    EXPECT_GE(host.host->round_times.size(), 2u);
    EXPECT_EQ(host.host->ends, 1);
    EXPECT_EQ(other.error(), "");
  }
  {
    installed<noting_host> host(std::make_unique<noting_host>(3));
    other_connection other(env.db_path(), {"BEGIN EXCLUSIVE"}, milliseconds(2500));
    const database_action saving("saving the value", "the value was not saved");
    QSqlQuery q(db.qt());
    try {
      wait_for_lock(db, [&] { return q.exec("UPDATE t SET a = 2") ? QSqlError() : q.lastError(); });
      ADD_FAILURE() << "written past the lock";
    } catch (const db_error& e) {
      EXPECT_TRUE(e.busy());
      EXPECT_EQ(std::string(e.what()), "the value was not saved: the database is locked by another program");
    }
    EXPECT_EQ(host.host->round_times.size(), 3u);
    EXPECT_EQ(other.error(), "");
  }
  // An error other than the lock is the caller's, at the first try.
  installed<noting_host> host(std::make_unique<noting_host>(-1));
  QSqlQuery q(db.qt());
  const QSqlError e = wait_for_lock(db, [&] { return q.exec("SELECT nothing FROM t") ? QSqlError() : q.lastError(); });
  EXPECT_TRUE(e.isValid());
  EXPECT_EQ(host.host->files.size(), 0u);
  EXPECT_EQ(db.query_value("SELECT a FROM t")->integer(), 1);
}

// A look-up made again anyway, once the user has stopped waiting for it,
// tries once: no host is told, the statement fails at once as locked.
TEST(LockWait, RefusedWaitsTryOnce) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER)"};
  installed<noting_host> host(std::make_unique<noting_host>(-1));
  other_connection other(env.db_path(), {"BEGIN EXCLUSIVE"}, milliseconds(1500));
  connection db = env.db();
  {
    const refused_lock_waits once;
    try {
      db.query("SELECT count(*) FROM t");
      ADD_FAILURE() << "read past the lock";
    } catch (const db_error& e) {
      EXPECT_TRUE(e.busy());
    }
  }
  EXPECT_EQ(host.host->files.size(), 0u);
  EXPECT_EQ(other.error(), "");
  EXPECT_EQ(db.query_value("SELECT count(*) FROM t")->integer(), 0);  // and waits again afterwards
}

// The window: shown at once with the database and the action, "stop
// waiting" ends the wait; the other windows are painted meanwhile.
TEST(LockWaitWindow, ShowsWhatWaitsAndStopsOnRequest) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)"};
  installed<lock_wait_window> host(std::make_unique<lock_wait_window>());
  // Another window of the program, which must go on painting.
  struct painted_window : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override { ++paints; }
  } other_window;
  other_window.resize(200, 100);
  other_window.show();
  QApplication::processEvents();

  other_connection other(env.db_path(), {"BEGIN EXCLUSIVE"}, milliseconds(4000));
  connection db = env.db();
  std::string text, caption;
  bool modal = false;
  int paints_before = -1, paints_while = -1;
  int ticks = 0;
  QTimer user;
  user.setInterval(50);
  QObject::connect(&user, &QTimer::timeout, [&] {
    QWidget* w = host.host->window();
    if (!w || !w->isVisible()) return;
    if (++ticks == 1) {
      auto* label = w->findChild<QLabel*>("lock_text");
      ASSERT_NE(label, nullptr);
      text = label->text().toStdString();
      caption = w->windowTitle().toStdString();
      modal = w->isModal();
      paints_before = other_window.paints;
      other_window.update();
      gorvo::test::screenshot(*w);
      return;
    }
    if (ticks < 6) return;
    paints_while = other_window.paints;
    auto* stop = w->findChild<QPushButton*>("stop_waiting");
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), "stop waiting");
    stop->click();
  });
  user.start();
  try {
    const database_action saving("saving the plot", "the plot was not saved");
    db.exec("UPDATE t SET a = 2");
    ADD_FAILURE() << "written past the lock";
  } catch (const db_error& e) {
    EXPECT_EQ(std::string(e.what()), "the plot was not saved: the database is locked by another program");
  }
  user.stop();
  EXPECT_EQ(caption, "database locked");
  EXPECT_EQ(text, "Another program holds the database\n" + env.db_path() +
                      "\nlocked.\nSaving the plot waits until it lets go of it.");
  EXPECT_TRUE(modal);
  EXPECT_GT(paints_while, paints_before);
  EXPECT_EQ(host.host->window(), nullptr);  // gone with the wait
  EXPECT_EQ(other.error(), "");
  EXPECT_EQ(db.query_value("SELECT a FROM t")->integer(), 1);
}
