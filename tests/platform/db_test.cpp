#include "platform/db.h"

#include "tests/support/test_env.h"

#include "tests/support/other_connection.h"

#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

#include <csignal>

#include <gtest/gtest.h>

#include <chrono>

using namespace gorvo::platform;
using gorvo::test::other_connection;
using gorvo::test::TestEnv;

namespace {

constexpr const char* tiny_schema = R"sql(
CREATE TABLE GVOPFLAN (ITEM_IX INTEGER PRIMARY KEY, NAME TEXT COLLATE NOCASE, CZEP REAL, HI REAL, OD INTEGER);
CREATE TABLE gvo_madat (ID INTEGER PRIMARY KEY AUTOINCREMENT, fname TEXT COLLATE NOCASE, DATUM TEXT, REIN TEXT);
)sql";

TEST(Db, BoundValuesKeepQuotesAndSemicolons) {
  TestEnv env{TestEnv::plain, tiny_schema};
  const std::string nasty = "it's; DROP TABLE GVOPFLAN; --\"x\"";
  env.db().exec("INSERT INTO GVOPFLAN (ITEM_IX, NAME) VALUES (?, ?)", {1, nasty});
  env.db().exec("INSERT INTO GVOPFLAN (ITEM_IX, NAME) VALUES (:ix, :name)", {{":ix", 2}, {"name", "O'Brien"}});

  cursor c = env.db().query("SELECT NAME FROM GVOPFLAN WHERE NAME = ? OR NAME = ? ORDER BY ITEM_IX",
                            {nasty, "o'brien"});
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.as_string("name"), nasty);
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.as_string("NAME"), "O'Brien");  // found through COLLATE NOCASE
  EXPECT_FALSE(c.next());
  EXPECT_TRUE(env.db().table_exists("GVOPFLAN"));
}

TEST(Db, NamedParameterUsedTwice) {
  TestEnv env{TestEnv::plain, tiny_schema};
  env.exec("INSERT INTO GVOPFLAN (ITEM_IX, NAME, CZEP) VALUES (1,'a',0.5),(2,'b',0.7),(3,'c',0.9);");
  auto n = env.db().query_value("SELECT count(*) FROM GVOPFLAN WHERE CZEP > :x - 0.3 AND CZEP < :x + 0.1",
                                {{":x", 0.7}});
  ASSERT_TRUE(n);
  EXPECT_EQ(n->integer(), 2);  // 0.5 and 0.7
}

TEST(Db, CursorReadsByNameWithNullsAndBooleans) {
  TestEnv env{TestEnv::plain, tiny_schema};
  env.exec(
      "INSERT INTO GVOPFLAN VALUES (1, 'Weizen', NULL, 0.45, -1);"
      "INSERT INTO GVOPFLAN VALUES (2, 'Gerste', '', '0.5', 0);");
  cursor c = env.db().query("SELECT * FROM GVOPFLAN ORDER BY ITEM_IX");
  EXPECT_TRUE(c.has_column("czep"));
  EXPECT_FALSE(c.has_column("ZETB"));
  ASSERT_TRUE(c.next());
  EXPECT_TRUE(c.is_null("CZEP"));
  EXPECT_EQ(c.as_double("czep"), 0.0);               // NULL reads as 0 ...
  EXPECT_EQ(c.as_double("CZEP", -99.0), -99.0);      // ... or as the caller's "not given"
  EXPECT_FALSE(c.as_optional_double("CZEP").has_value());
  EXPECT_DOUBLE_EQ(c.as_double("HI"), 0.45);
  EXPECT_TRUE(c.as_bool("OD"));  // imported -1 counts as true
  EXPECT_EQ(c.as_int("item_ix"), 1);
  EXPECT_EQ(c.as_string("HI"), "0.45");
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.as_double("CZEP", -99.0), -99.0);  // blank text is no value either
  EXPECT_DOUBLE_EQ(c.as_double("HI"), 0.5);      // a number stored as text
  EXPECT_FALSE(c.as_bool("OD"));
  EXPECT_THROW(c.as_double("NAME"), db_error);   // "Gerste" is no number
  EXPECT_THROW(c.value("ZETB"), db_error);       // no such column
}

TEST(Db, ErrorsCarryDriverTextAndSql) {
  TestEnv env{TestEnv::plain, tiny_schema};
  try {
    env.db().exec("INSERT INTO NO_SUCH_TABLE VALUES (?)", {1});
    FAIL() << "no error";
  } catch (const db_error& e) {
    EXPECT_EQ(e.sql(), "INSERT INTO NO_SUCH_TABLE VALUES (?)");
    EXPECT_NE(e.driver_text().find("no such table"), std::string::npos) << e.driver_text();
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos);
  }
  // Two statements in one call are refused, not half run.
  EXPECT_THROW(env.db().exec("DELETE FROM GVOPFLAN; DROP TABLE GVOPFLAN"), db_error);
  EXPECT_TRUE(env.db().table_exists("GVOPFLAN"));
}

// A column that a reader asks for and the table lacks is named with the
// table the statement read (or the tables, for a join).
TEST(Db, AMissingColumnIsNamedWithItsTable) {
  TestEnv env{TestEnv::plain, tiny_schema};
  env.exec("INSERT INTO GVOPFLAN VALUES (1, 'Weizen', 1, 0.45, -1); INSERT INTO gvo_madat (fname) VALUES ('W')");
  struct read_case {
    const char* sql;
    const char* says;
  };
  const read_case cases[] = {
      {"SELECT * FROM GVOPFLAN WHERE ITEM_IX = 1", "table GVOPFLAN has no column \"ZETB\""},
      {"select *\nfrom \"gvo_madat\"", "table gvo_madat has no column \"ZETB\""},
      {"SELECT p.NAME, m.fname FROM GVOPFLAN p JOIN gvo_madat m ON m.ID = p.ITEM_IX",
       "none of the tables GVOPFLAN, gvo_madat has a column \"ZETB\""},
      {"SELECT 1 AS fromage", "the result has no column \"ZETB\""},
  };
  for (const read_case& c : cases) {
    cursor rows = env.db().query(c.sql);
    ASSERT_TRUE(rows.next()) << c.sql;
    try {
      rows.value("ZETB");
      ADD_FAILURE() << "no error: " << c.sql;
    } catch (const db_error& e) {
      EXPECT_EQ(std::string(e.what()), c.says) << c.sql;
    }
  }
}

TEST(Db, TableAndColumnExistIgnoringCase) {
  TestEnv env{TestEnv::plain, tiny_schema};
  connection db = env.db();
  EXPECT_TRUE(db.table_exists("gvopflan"));
  EXPECT_TRUE(db.table_exists("GVO_MADAT"));
  EXPECT_FALSE(db.table_exists("GVOGRAS"));
  EXPECT_TRUE(db.column_exists("gvopflan", "czep"));
  EXPECT_TRUE(db.column_exists("GVO_MADAT", "Datum"));
  EXPECT_FALSE(db.column_exists("GVOPFLAN", "ZETB"));
  EXPECT_FALSE(db.column_exists("GVOGRAS", "NAME"));  // missing table: no error, just false
  EXPECT_EQ(db.columns("gvopflan"), (std::vector<std::string>{"ITEM_IX", "NAME", "CZEP", "HI", "OD"}));
  EXPECT_EQ(db.tables(), (std::vector<std::string>{"gvo_madat", "GVOPFLAN"}));
}

TEST(Db, IdentifierCheckAndQuote) {
  EXPECT_EQ(quote_identifier("RS_demo_1"), "\"RS_demo_1\"");
  for (const char* bad : {"RS_x; drop", "", "RS x", "RS_\"x", "RS-x", "RS_ü"}) {
    EXPECT_FALSE(is_valid_identifier(bad)) << bad;
    EXPECT_THROW(quote_identifier(bad), db_error) << bad;
  }
}

TEST(Db, CatalogueNamesWithAnyCharacterAreQuoted) {
  TestEnv env{TestEnv::plain, "create table \"RS_x y\" (v); create table \"RS_q\"\"t\" (v)"};
  connection db = env.db();
  EXPECT_EQ(quote_catalogue_name("RS_x y"), "\"RS_x y\"");
  EXPECT_EQ(quote_catalogue_name("RS_q\"t"), "\"RS_q\"\"t\"");
  for (const std::string& t : db.tables()) {
    db.exec("insert into " + quote_catalogue_name(t) + " values (1)");
    EXPECT_EQ(db.query_value("select count(*) from " + quote_catalogue_name(t))->integer(), 1) << t;
  }
  db.exec("drop table " + quote_catalogue_name("RS_q\"t"));
  EXPECT_EQ(db.tables(), (std::vector<std::string>{"RS_x y"}));
}

TEST(Db, TransactionRollsBackUnlessCommitted) {
  TestEnv env{TestEnv::plain, tiny_schema};
  connection db = env.db();
  {
    transaction t(db);
    db.exec("INSERT INTO GVOPFLAN (ITEM_IX, NAME) VALUES (1, 'x')");
  }  // no commit
  EXPECT_EQ(db.query_value("SELECT count(*) FROM GVOPFLAN")->integer(), 0);
  {
    transaction outer(db);
    db.exec("INSERT INTO GVOPFLAN (ITEM_IX, NAME) VALUES (2, 'kept')");
    {
      transaction inner(db);
      db.exec("INSERT INTO GVOPFLAN (ITEM_IX, NAME) VALUES (3, 'dropped')");
    }
    outer.commit();
  }
  auto name = db.query_value("SELECT group_concat(NAME) FROM GVOPFLAN");
  EXPECT_EQ(name->text(), "kept");
}

TEST(Db, LastInsertIdAndPreparedStatement) {
  TestEnv env{TestEnv::plain, tiny_schema};
  connection db = env.db();
  statement ins(db, "INSERT INTO gvo_madat (fname, DATUM) VALUES (?, ?)");
  transaction t(db);
  for (const char* d : {"01.03.2001", "15.04.2001", "29.02.2004"}) ins.exec({"DEMO_", date_param(d)});
  t.commit();
  EXPECT_EQ(db.last_insert_id(), 3);
  // ISO texts sort by date.
  cursor c = db.query("SELECT DATUM FROM gvo_madat WHERE fname = ? ORDER BY DATUM DESC", {"demo_"});
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.as_dmy("datum"), "29.02.2004");
  EXPECT_THROW(date_param("29.02.2001"), db_error);
}

TEST(Db, IsoAndDayMonthYearTexts) {
  struct row {
    const char* iso;
    const char* dmy;
  };
  for (row r : {row{"2000-02-29", "29.02.2000"}, row{"2001-12-31", "31.12.2001"}, row{"2001-01-01", "01.01.2001"},
                row{"1600-02-29", "29.02.1600"}, row{"0999-07-04", "04.07.0999"}}) {
    EXPECT_EQ(iso_to_dmy(r.iso), r.dmy) << r.iso;
    EXPECT_EQ(dmy_to_iso(r.dmy), r.iso) << r.dmy;
  }
  EXPECT_EQ(dmy_to_iso("1.3.2001"), "2001-03-01");
  EXPECT_EQ(iso_to_dmy("2004-02-29 00:00:00"), "29.02.2004");
  for (const char* bad : {"29.02.2001", "29.02.1900", "31.04.2001", "00.01.2001", "01.13.2001", "32.01.2001",
                          "01.01.01", "1.1.20011", "01-01-2001", "", "aa.bb.cccc", "01.01.2001x"})
    EXPECT_FALSE(dmy_to_iso(bad).has_value()) << bad;
  for (const char* bad : {"2001-02-29", "2001-2-3", "20010203", "2001-02-03x", "0000-01-01"})
    EXPECT_FALSE(iso_to_dmy(bad).has_value()) << bad;
}

TEST(Db, ScriptSplitsAtSemicolonsOutsideTextCommentsAndTriggers) {
  const char* script = R"sql(
-- a comment; with a semicolon
CREATE TABLE t (a TEXT, b INTEGER); /* block; comment */
INSERT INTO t VALUES ('x;y', 1);
INSERT INTO t VALUES ('it''s; fine', 2);
CREATE TRIGGER t_ins AFTER INSERT ON t BEGIN
  UPDATE t SET b = CASE WHEN new.b > 5 THEN 0 ELSE new.b END WHERE rowid = new.rowid;
  INSERT INTO t2 VALUES (new.a);
END;
CREATE TABLE t2 (a TEXT)
)sql";
  std::vector<script_statement> list = split_sql_script(script);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].line, 3);
  EXPECT_EQ(list[1].sql, "INSERT INTO t VALUES ('x;y', 1)");
  EXPECT_EQ(list[2].sql, "INSERT INTO t VALUES ('it''s; fine', 2)");
  EXPECT_EQ(list[3].line, 6);
  EXPECT_NE(list[3].sql.find("INSERT INTO t2 VALUES (new.a);\nEND"), std::string::npos) << list[3].sql;
  EXPECT_EQ(list[4].sql, "CREATE TABLE t2 (a TEXT)");

  TestEnv env{TestEnv::plain};
  env.exec(script);
  env.exec("INSERT INTO t VALUES ('z', 9);");
  EXPECT_EQ(env.db().query_value("SELECT b FROM t WHERE a = 'z'")->integer(), 0);  // the trigger ran
  EXPECT_EQ(env.db().query_value("SELECT count(*) FROM t2")->integer(), 1);
}

TEST(Db, ScriptIsAllOrNothing) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER);"};
  try {
    env.exec("INSERT INTO t VALUES (1);\n\nINSERT INTO nowhere VALUES (2);");
    FAIL() << "no error";
  } catch (const db_error& e) {
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
  }
  EXPECT_EQ(env.db().query_value("SELECT count(*) FROM t")->integer(), 0);
}

TEST(Db, OpenCloseAndSecondConnection) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (7);"};
  connection second("second");
  second.open(env.db_path());
  EXPECT_TRUE(second.is_open());
  EXPECT_EQ(second.query_value("SELECT a FROM t")->integer(), 7);
  second.exec("INSERT INTO t VALUES (8)");
  EXPECT_EQ(env.db().query_value("SELECT count(*) FROM t")->integer(), 2);
  second.close();
  EXPECT_FALSE(second.is_open());
  EXPECT_TRUE(env.db().is_open());
  EXPECT_THROW(second.query("SELECT 1"), db_error);

  EXPECT_THROW(second.open(env.path("missing.db")), db_error);  // never creates a stray empty database
  EXPECT_FALSE(QFile::exists(QString::fromStdString(env.path("missing.db"))));
  QFile junk(QString::fromStdString(env.path("junk.db")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  EXPECT_THROW(second.open(env.path("junk.db")), db_error);
  EXPECT_FALSE(second.is_open());
}

// A writer that reads before it writes would meet the other's write lock
// halfway and fail at once; a commit has to wait for a reader to let go.
TEST(Db, WriteTransactionsWaitForOtherWritersAndReaders) {
  using namespace std::chrono;
  struct lock_case {
    const char* other;
    std::vector<std::string> statements;
    long long rows_after;
  };
  for (const lock_case& c : {lock_case{"writer", {"BEGIN IMMEDIATE", "INSERT INTO t VALUES (1)"}, 2},
                             lock_case{"reader", {"BEGIN", "SELECT count(*) FROM t"}, 1}}) {
    SCOPED_TRACE(c.other);
    TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER)"};
    connection db = env.db();
    const auto start = steady_clock::now();
    other_connection other(env.db_path(), c.statements, milliseconds(700));
    {
      transaction t(db);
      const long long before = db.query_value("SELECT count(*) FROM t")->integer();
      db.exec("INSERT INTO t VALUES (?)", {before + 2});
      t.commit();
    }
    EXPECT_GE(steady_clock::now() - start, milliseconds(600));
    EXPECT_EQ(other.error(), "");
    EXPECT_EQ(db.query_value("SELECT count(*) FROM t")->integer(), c.rows_after);
    EXPECT_EQ(db.query_value("SELECT max(a) FROM t")->integer(), c.rows_after + 1);
  }
}

TEST(Db, DatabaseBusyForLongerThanTheWaitIsAClearError) {
  using namespace std::chrono;
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER)"};
  set_busy_wait(milliseconds(300));
  connection waiting("waiting");
  waiting.open(env.db_path());
  other_connection other(env.db_path(), {"BEGIN IMMEDIATE", "INSERT INTO t VALUES (1)"}, milliseconds(2500));
  const auto start = steady_clock::now();
  try {
    transaction t(waiting);
    ADD_FAILURE() << "the write lock was taken while another program held it";
  } catch (const db_error& e) {
    EXPECT_TRUE(e.busy()) << e.what();
    EXPECT_NE(std::string(e.what()).find("locked by another connection"), std::string::npos) << e.what();
  }
  const auto waited = steady_clock::now() - start;
  set_busy_wait(seconds(60));
  EXPECT_GE(waited, milliseconds(250));
  EXPECT_LT(waited, milliseconds(2000));
  EXPECT_EQ(other.error(), "");
  waiting.close();
}

// Another program holds the database locked through the start of a run:
// the start's waits (the switch to the write-ahead log, then two writes,
// as the horizons' write) share one limit instead of one each, and one line on standard error says
// what the run waits for.
TEST(Db, TheWaitsOfARunsStartShareOneLimitAndAreTold) {
  using namespace std::chrono;
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER)"};
  connection db = env.db();
  set_busy_wait(milliseconds(1000));
  other_connection other(env.db_path(), {"BEGIN IMMEDIATE", "INSERT INTO t VALUES (1)"}, milliseconds(4000));
  testing::internal::CaptureStderr();
  const auto begin = steady_clock::now();
  int refused = 0;
  {
    start_of_run_waits start;
    write_ahead_scope wal(db);
    EXPECT_FALSE(wal.active());
    for (int i = 0; i < 2; ++i) {
      try {
        db.exec("INSERT INTO t VALUES (2)");
      } catch (const db_error& e) {
        refused += e.busy();
      }
    }
  }
  const auto waited = steady_clock::now() - begin;
  const std::string err = testing::internal::GetCapturedStderr();
  set_busy_wait(seconds(60));
  EXPECT_EQ(refused, 2);
  // Three waits of their own would take three seconds.
  EXPECT_LT(waited, milliseconds(2000));
  const std::string line = "gorvo: waiting for the database ";
  const std::size_t at = err.find(line);
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(line, at + 1), std::string::npos) << err;  // one line
  EXPECT_NE(err.find(QFileInfo(QString::fromStdString(env.db_path())).fileName().toStdString() +
                     ", which another program holds locked (up to 1 s)\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(other.error(), "");
}

TEST(Db, FixtureLoadsTheSchema) {
  if (!QFile::exists(QString::fromStdString(TestEnv::schema_file()))) GTEST_SKIP() << "no data/schema.sql yet";
  TestEnv env;
  EXPECT_TRUE(env.db().table_exists("GVOAPARM"));
  EXPECT_TRUE(env.db().table_exists("gvo_fxdat"));
}

}  // namespace

namespace {

std::string journal_mode(const connection& db) { return db.query_value("PRAGMA journal_mode")->text(); }

}  // namespace

// During a job the file commits into a write-ahead log; afterwards it is one
// file with a rollback journal again, unless another connection still holds
// it, and what was committed is in it either way.
TEST(Db, WriteAheadLogForTheSpanOfAJob) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER)"};
  connection db = env.db();
  {
    write_ahead_scope wal(db);
    EXPECT_TRUE(wal.active());
    EXPECT_EQ(journal_mode(db), "wal");
    EXPECT_EQ(db.query_value("PRAGMA synchronous")->integer(), 1);  // NORMAL
    transaction t(db);
    db.exec("INSERT INTO t VALUES (1)");
    t.commit();
  }
  EXPECT_EQ(journal_mode(db), "delete");
  EXPECT_EQ(db.query_value("PRAGMA synchronous")->integer(), 2);  // FULL
  EXPECT_FALSE(QFile::exists(QString::fromStdString(env.db_path() + "-wal")));

  connection second("second");
  second.open(env.db_path());
  {
    write_ahead_scope wal(db);
    ASSERT_TRUE(wal.active());
    db.exec("INSERT INTO t VALUES (2)");
    // A reader on the other connection does not hold the writer up.
    EXPECT_EQ(second.query_value("SELECT count(*) FROM t")->integer(), 2);
    db.exec("INSERT INTO t VALUES (3)");
  }
  EXPECT_EQ(journal_mode(db), "wal");  // the other connection holds the file
  EXPECT_EQ(second.query_value("SELECT count(*) FROM t")->integer(), 3);
  second.close();

  // Inside a transaction the journal cannot change: the job commits as before.
  transaction t(db);
  write_ahead_scope inner(db);
  EXPECT_FALSE(inner.active());
  t.commit();
}

// A series of jobs takes the log once: a job's scope inside the series'
// writes ahead and leaves the journal as it is when it ends; the series'
// scope restores it.
TEST(Db, AScopeInsideAnotherLeavesTheJournalToIt) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER)"};
  connection db = env.db();
  {
    write_ahead_scope series(db);
    ASSERT_TRUE(series.active());
    for (int job = 0; job < 2; ++job) {
      write_ahead_scope wal(db);
      EXPECT_TRUE(wal.active());
      db.exec("INSERT INTO t VALUES (1)");
    }
    EXPECT_EQ(journal_mode(db), "wal");
    EXPECT_EQ(db.query_value("PRAGMA synchronous")->integer(), 1);  // NORMAL
  }
  EXPECT_EQ(journal_mode(db), "delete");
  EXPECT_EQ(db.query_value("PRAGMA synchronous")->integer(), 2);  // FULL
  EXPECT_EQ(db.query_value("SELECT count(*) FROM t")->integer(), 2);
  // Afterwards a job is the outermost scope again.
  {
    write_ahead_scope wal(db);
    EXPECT_EQ(journal_mode(db), "wal");
  }
  EXPECT_EQ(journal_mode(db), "delete");
}

// A run of a batch that starts while another run on the same file is
// writing waits for it and then commits into the log too: tried only once,
// it would stay fully synchronised for the whole job.
TEST(Db, WriteAheadLogWaitsForAnotherWriter) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a INTEGER)"};
  connection db = env.db();
  other_connection writer(env.db_path(), {"BEGIN IMMEDIATE", "INSERT INTO t VALUES (1)"}, std::chrono::milliseconds(300));
  write_ahead_scope wal(db);
  EXPECT_TRUE(wal.active());
  EXPECT_EQ(journal_mode(db), "wal");
  EXPECT_EQ(db.query_value("PRAGMA synchronous")->integer(), 1);  // NORMAL
  EXPECT_EQ(writer.error(), "");
  EXPECT_EQ(db.query_value("SELECT count(*) FROM t")->integer(), 1);
}

// A disk that fills up under a commit (here a limit on the size of the
// files this process writes): the error says what went wrong, not that the
// rollback after it found nothing to undo, and the next transaction begins.
TEST(Db, AFullDiskAtCommitIsReportedAsSuchNotAsAFailedRollback) {
  TestEnv env{TestEnv::plain, "CREATE TABLE t (a TEXT)"};
  connection db = env.db();
  const std::string row(3000, 'x');
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = static_cast<rlim_t>(QFileInfo(QString::fromStdString(env.db_path())).size() + 16384);
  std::string error;
  {
    transaction t(db);
    // The rows stay in the page cache until the commit writes them.
    for (int i = 0; i < 20; ++i) db.exec("INSERT INTO t VALUES (?)", {row});
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    try {
      t.commit();
    } catch (const db_error& e) {
      error = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
  }
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(error.empty()) << "the commit went beyond the size limit";
  EXPECT_EQ(error.find("cannot rollback"), std::string::npos) << error;
  EXPECT_NE(error.find("COMMIT"), std::string::npos) << error;
  transaction next(db);
  db.exec("INSERT INTO t VALUES ('small')");
  next.commit();
  EXPECT_EQ(db.query_value("SELECT count(*) FROM t")->integer(), 1);
  EXPECT_EQ(db.query_value("PRAGMA integrity_check")->text(), "ok");
}
