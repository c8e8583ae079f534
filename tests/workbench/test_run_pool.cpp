// Result files of runs made in other processes merged into the result
// tables: in the order given, an object's older rows replaced as a run
// replaces them, and a damaged file refused by its name leaving the tables
// as they were, through the function and through `gorvo --merge-results`.
// Workers that die: killed by a signal, or left behind by a pool that was
// killed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <string>
#include <tuple>
#include <vector>

#include "frame/result_end_mark.h"
#include "frame/result_output.h"
#include "platform/db.h"
#include "platform/files.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/test_env.h"
#include "frame/run_control.h"
#include "runs/run_pool.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

struct row {
  std::string datum;
  long long objekt_id;
  int merkmal_id;
  double wert;
};

// The end mark a run writes last, as the program writes it: what the file
// holds, its digest, and the run's end status.
void mark_end(const std::string& path, int status) {
  platform::connection con{"fixture"};
  con.open(path);
  platform::transaction t(con);
  write_result_end_mark(con, status);
  t.commit();
  con.close();
}

// `sql` run on the file `path`.
void change_file(const std::string& path, const std::string& sql) {
  platform::connection con{"fixture"};
  con.open(path);
  con.exec_script(sql);
  con.close();
}

// A result file as a worker leaves it: tables of the result layout, and the
// end mark of a run that ended well unless `marked` is false.
void make_result_file(const std::string& path, const std::vector<std::pair<std::string, std::vector<row>>>& tables,
                      bool marked = true) {
  platform::connection con{"fixture"};
  con.open(path, platform::open_mode::create);
  platform::transaction t(con);
  for (const auto& [table, rows] : tables) {
    create_result_table(con, table);
    for (const row& r : rows)
      con.exec("insert into " + table + " (datum, objekt_id, merkmal_id, wert) values (?, ?, ?, ?)",
               {r.datum, r.objekt_id, r.merkmal_id, r.wert});
  }
  t.commit();
  con.close();
  if (marked) mark_end(path, 0);
}

using stored = std::vector<std::tuple<long long, std::string, long long, long long, double>>;
stored rows_of(const platform::connection& db, const std::string& table) {
  stored out;
  auto c = db.query("select id, datum, objekt_id, merkmal_id, wert from " + table + " order by id");
  while (c.next()) out.emplace_back(c.as_int64(0), c.as_string(1), c.as_int64(2), c.as_int64(3), c.as_double(4));
  return out;
}

class MergeResults : public ::testing::Test {
 protected:
  MergeResults() {
    // Object 1 from an earlier run (ids 1, 2) and object 5 of another run.
    create_result_table(env.db(), "RS_T");
    env.exec(
        "insert into RS_T (datum, objekt_id, merkmal_id, wert) values ('2000-12-31', 1, 100, 9), "
        "('2000-12-31', 5, 100, 55), ('2000-12-31', 1, 116, 9)");
    make_result_file(first, {{"RS_T", {{"2001-12-31", 1, 100, 1.5}, {"2001-12-31", 1, 116, 2.5}}}});
    make_result_file(second, {{"RS_T", {{"2001-12-31", 2, 100, 3.5}, {"2001-12-31", 2, 116, 4.5}}},
                              {"RS_U", {{"2001-06-30", 3, 100, 7.25}}}});
    before_merge = rows_of(env.db(), "RS_T");
  }
  TestEnv env{TestEnv::with_schema};
  const std::string first = env.path("1.db"), second = env.path("2.db");
  stored before_merge;
};

TEST_F(MergeResults, InTheOrderGivenEachObjectReplacingItsOlderRows) {
  EXPECT_EQ(merge_result_files(env.db(), {first, second}), 5);
  // Ids follow the highest ever given, as a run's rows after a replace.
  const stored expected{{2, "2000-12-31", 5, 100, 55},  {4, "2001-12-31", 1, 100, 1.5},
                        {5, "2001-12-31", 1, 116, 2.5}, {6, "2001-12-31", 2, 100, 3.5},
                        {7, "2001-12-31", 2, 116, 4.5}};
  EXPECT_EQ(rows_of(env.db(), "RS_T"), expected);
  EXPECT_EQ(rows_of(env.db(), "RS_U"), (stored{{1, "2001-06-30", 3, 100, 7.25}}));

  // The other order: object 2 first, then object 1.
  env.exec("drop table RS_T; drop table RS_U");
  merge_result_files(env.db(), {second, first});
  auto ids = env.db().query("select objekt_id from RS_T order by id");
  std::vector<long long> order;
  while (ids.next()) order.push_back(ids.as_int64(0));
  EXPECT_EQ(order, (std::vector<long long>{2, 2, 1, 1}));
}

// A run that ended without rows in a file of its own: the merge replaces
// the object's rows by none, as the run would have in the database.
TEST_F(MergeResults, AnObjectWhoseRunWroteNoRowsLosesItsEarlierRows) {
  const std::string none = env.path("none.db");
  make_result_file(none, {{"RS_T", {}}});
  change_file(none, std::string("create table ") + emptied_objects_table + " (tabelle TEXT, objekt_id INTEGER);" +
                        "insert into " + emptied_objects_table + " values ('RS_T', 1), ('RS_NEW', 4)");
  mark_end(none, 0);
  EXPECT_EQ(merge_result_files(env.db(), {none, second}), 3);
  EXPECT_EQ(rows_of(env.db(), "RS_T"), (stored{{2, "2000-12-31", 5, 100, 55}, {4, "2001-12-31", 2, 100, 3.5},
                                               {5, "2001-12-31", 2, 116, 4.5}}));
  EXPECT_FALSE(env.db().table_exists(emptied_objects_table));
}

// Each damaged file ends the merge with its name, and nothing of the good
// file before it is merged.
TEST_F(MergeResults, ADamagedFileIsRefusedByItsNameAndNothingChanges) {
  const std::string bad = env.path("bad.db");
  // Rows of object 9 with one of them changed by `sql`.
  auto damaged_rows = [&](const std::string& sql) {
    make_result_file(bad, {{"RS_T", {{"2001-12-31", 9, 100, 1}, {"2001-12-31", 9, 116, 2}}}}, false);
    change_file(bad, sql);
    mark_end(bad, 0);
  };
  const std::vector<std::tuple<const char*, std::function<void()>, const char*>> cases{
      {"not SQLite", [&] { platform::write_lines(bad, {"worker killed while writing"}); }, "not a readable result file"},
      {"cut short",
       [&] {
         make_result_file(bad, {{"RS_T", std::vector<row>(2000, row{"2001-01-01", 9, 100, 1})}});
         QFile f(QString::fromStdString(bad));
         ASSERT_TRUE(f.resize(f.size() / 2));
       },
       "bad.db: "},
      {"no result layout",
       [&] {
         platform::connection con{"fixture"};
         con.open(bad, platform::open_mode::create);
         con.exec("create table RS_T (a, b)");
         con.close();
       },
       "has no column"},
      {"missing", [] {}, "no such file"},
      {"empty", [&] { QFile f(QString::fromStdString(bad)); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }, "empty"},
      {"no table",
       [&] {
         platform::connection con{"fixture"};
         con.open(bad, platform::open_mode::create);
         con.exec("pragma user_version = 1");  // a database file without a table
         con.close();
       },
       "holds no table"},
      // Passes the first check: found only while the rows go in, after the
      // first file's.
      {"no object id", [&] { damaged_rows("update RS_T set objekt_id = NULL where wert = 2"); }, "without an object id"},
      {"object id text", [&] { damaged_rows("update RS_T set objekt_id = 'x9'"); }, "\"x9\", which is no whole number"},
      {"result number text", [&] { damaged_rows("update RS_T set merkmal_id = 'T' where wert = 2"); },
       "without a date, a result number or a value"},
      {"no value", [&] { damaged_rows("update RS_T set wert = NULL where wert = 2"); },
       "without a date, a result number or a value"},
      // Text where the writer puts yyyy-mm-dd: no day the tables could show.
      {"date that is a word", [&] { damaged_rows("update RS_T set datum = 'yesterday' where wert = 2"); },
       "whose date \"yesterday\" is no date of the form yyyy-mm-dd"},
      {"date of no day", [&] { damaged_rows("update RS_T set datum = '2001-02-29' where wert = 2"); },
       "whose date \"2001-02-29\" is no date"},
      {"date with a time", [&] { damaged_rows("update RS_T set datum = '2001-12-31 12:00' where wert = 2"); },
       "whose date \"2001-12-31 12:00\" is no date"},
      {"a parameter table's name",
       [&] { make_result_file(bad, {{"GVO_RSLT", {{"2001-12-31", 9, 100, 1}}}}); },
       "table GVO_RSLT of the database is no result table"},
  };
  for (const auto& [what, make, said] : cases) {
    SCOPED_TRACE(what);
    QFile::remove(QString::fromStdString(bad));
    make();
    try {
      merge_result_files(env.db(), {first, bad, second});
      ADD_FAILURE() << "merged";
    } catch (const platform::file_error& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind(bad + ": ", 0), 0u) << text;
      EXPECT_NE(text.find(said), std::string::npos) << text;
      EXPECT_NE(text.find("; nothing merged"), std::string::npos) << text;
    }
    EXPECT_EQ(rows_of(env.db(), "RS_T"), before_merge);
    EXPECT_FALSE(env.db().table_exists("RS_U"));
  }
}

// Two files of one object (two lines with the same O=) would leave the rows
// of whichever came last: the merge says which files and object instead.
TEST_F(MergeResults, AnObjectOfTwoFilesIsRefusedNamingBothFiles) {
  const std::string again = env.path("again.db"), emptied = env.path("emptied.db");
  make_result_file(again, {{"rs_t", {{"2002-12-31", 1, 100, 8}}}});  // table names are told apart without case
  make_result_file(emptied, {{"RS_U", {}}});
  change_file(emptied, std::string("create table ") + emptied_objects_table + " (tabelle TEXT, objekt_id INTEGER);" +
                           "insert into " + emptied_objects_table + " values ('RS_T', 2)");
  mark_end(emptied, 0);
  const std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> cases{
      {{first, second, again}, again + ": object 1 of table rs_t is in " + first + " too", "rows of the same object"},
      {{second, emptied}, emptied + ": object 2 of table RS_T is in " + second + " too", "an object run without rows"},
  };
  for (const auto& [files, said, what] : cases) {
    SCOPED_TRACE(what);
    try {
      merge_result_files(env.db(), files);
      ADD_FAILURE() << "merged";
    } catch (const platform::file_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(said, 0), 0u) << e.what();
    }
    EXPECT_EQ(rows_of(env.db(), "RS_T"), before_merge);
    EXPECT_FALSE(env.db().table_exists("RS_U"));
  }
}

// The pool's own files: those of runs that ended well are merged as files
// from elsewhere (same rows, same ids); a later line
// of the same object replaces an earlier one's rows, as the lines one after
// the other do; a damaged file is refused all the same.
TEST_F(MergeResults, ThePoolsOwnFilesInLineOrder) {
  pool_run run;
  run.outcomes = {job_outcome{}, job_outcome{job_outcome::end::fatal, "failed", 1, false}, job_outcome{}};
  run.result_files = {first, "", second};
  EXPECT_EQ(merge_pool_results(env.db(), run), 5);
  const stored expected{{2, "2000-12-31", 5, 100, 55},  {4, "2001-12-31", 1, 100, 1.5},
                        {5, "2001-12-31", 1, 116, 2.5}, {6, "2001-12-31", 2, 100, 3.5},
                        {7, "2001-12-31", 2, 116, 4.5}};
  EXPECT_EQ(rows_of(env.db(), "RS_T"), expected);

  const std::string again = env.path("again.db");
  make_result_file(again, {{"RS_T", {{"2002-12-31", 1, 100, 8}}}});
  run.result_files = {first, again, ""};
  EXPECT_EQ(merge_pool_results(env.db(), run), 3);
  EXPECT_EQ(rows_of(env.db(), "RS_T"),
            (stored{{2, "2000-12-31", 5, 100, 55}, {6, "2001-12-31", 2, 100, 3.5}, {7, "2001-12-31", 2, 116, 4.5},
                    {10, "2002-12-31", 1, 100, 8}}));

  const stored merged = rows_of(env.db(), "RS_T");
  platform::write_lines(again, {"worker killed while writing"});
  run.outcomes = {job_outcome{}, job_outcome{}};
  run.result_files = {first, again};
  try {
    merge_pool_results(env.db(), run);
    ADD_FAILURE() << "merged";
  } catch (const platform::file_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind(again + ": not a readable result file", 0), 0u) << e.what();
  }
  EXPECT_EQ(rows_of(env.db(), "RS_T"), merged);
}

TEST_F(MergeResults, ThroughTheProgram) {
  env.db().close();  // the program opens it itself
  const gorvo::test::process_setup setup{env.config_dir(), env.dir(), {}};
  gorvo::test::process_result r =
      gorvo::test::run_gorvo({"PDB=" + env.db_path(), "--merge-results", first, second}, setup);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("5 result rows merged from 2 files"), std::string::npos) << r.out;

  platform::write_lines(env.path("bad.db"), {"not a database"});
  r = gorvo::test::run_gorvo({"PDB=" + env.db_path(), "--merge-results", first, env.path("bad.db")}, setup);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("gorvo: " + env.path("bad.db") + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing merged"), std::string::npos) << r.err;

  // Two lines of one object, and nothing of either merged.
  r = gorvo::test::run_gorvo({"PDB=" + env.db_path(), "--merge-results", second, second}, setup);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("gorvo: " + second + ": object 2 of table RS_T is in " + second + " too"), std::string::npos)
      << r.err;

  r = gorvo::test::run_gorvo({"PDB=" + env.db_path(), "--merge-results"}, setup);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("needs the result files"), std::string::npos) << r.err;

  env.db().open(env.db_path());
  EXPECT_EQ(rows_of(env.db(), "RS_T").size(), 5u);
}

// A file whose run did not end (killed, or still going) lacks the end mark
// its run writes last, and a file whose mark disagrees with its rows is no
// whole run's (rows lost or changed since, or another file's mark copied
// in): each is refused by its name, and nothing of the files before it is
// merged.
TEST_F(MergeResults, AFileWithoutAWholeRunsEndMarkIsRefused) {
  const std::string part = env.path("part.db"), other = env.path("other.db");
  const std::vector<row> rows{{"2001-12-31", 9, 100, 1}, {"2001-12-31", 9, 116, 2}};
  const std::string copy_mark = std::string("attach '") + other + "' as other; delete from " + result_end_table +
                                "; insert into " + result_end_table + " select * from other." + result_end_table;
  const std::vector<std::tuple<const char*, std::function<void()>, const char*>> cases{
      {"no mark", [&] { make_result_file(part, {{"RS_T", rows}}, false); }, "has no end mark"},
      {"a failed run's mark",
       [&] {
         make_result_file(part, {{"RS_T", rows}}, false);
         mark_end(part, 1);
       },
       "its run ended with status 1"},
      {"rows lost after the mark",
       [&] {
         make_result_file(part, {{"RS_T", rows}});
         change_file(part, "delete from RS_T where wert = 2");
       },
       "its end mark tells 2 rows of 1 object from 2001-12-31 to 2001-12-31, digest "},
      {"a value changed after the mark",
       [&] {
         make_result_file(part, {{"RS_T", rows}});
         change_file(part, "update RS_T set wert = 2.5 where wert = 2");
       },
       "the mark is not that of these rows"},
      {"a date changed after the mark",
       [&] {
         make_result_file(part, {{"RS_T", rows}});
         change_file(part, "update RS_T set datum = '2000-12-31' where wert = 2");
       },
       "the file holds 2 rows of 1 object from 2000-12-31 to 2001-12-31"},
      // Cut to another file's rows and objects, with that file's mark.
      {"another file's mark",
       [&] {
         make_result_file(other, {{"RS_T", rows}});
         make_result_file(part, {{"RS_T", {{"2001-12-31", 9, 100, 5}, {"2001-12-31", 9, 116, 6}, {"2001-12-31", 9, 117, 7}}}});
         change_file(part, "delete from RS_T where merkmal_id = 117; " + copy_mark);
       },
       "the mark is not that of these rows (copied from another file"},
      {"an older program's mark without a digest",
       [&] {
         make_result_file(part, {{"RS_T", rows}}, false);
         change_file(part, std::string("create table ") + result_end_table + " (rows INTEGER, status INTEGER); " +
                               "insert into " + result_end_table + " values (2, 0)");
       },
       "holds no digest of its rows"},
      // Killed inside a write: SQLite's journal of it is still there.
      {"a write not finished",
       [&] {
         make_result_file(part, {{"RS_T", rows}});
         platform::write_text_file(part + "-journal", "the pages before the write");
       },
       "has no end mark"},
      {"two marks",
       [&] {
         make_result_file(part, {{"RS_T", rows}});
         change_file(part, std::string("insert into ") + result_end_table + " select * from " + result_end_table);
       },
       "end mark is damaged"},
  };
  for (const auto& [what, make, said] : cases) {
    SCOPED_TRACE(what);
    for (const std::string& f : {part, part + "-journal", other}) QFile::remove(QString::fromStdString(f));
    make();
    try {
      merge_result_files(env.db(), {first, part});
      ADD_FAILURE() << "merged";
    } catch (const platform::file_error& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind(part + ": ", 0), 0u) << text;
      EXPECT_NE(text.find(said), std::string::npos) << text;
    }
    EXPECT_EQ(rows_of(env.db(), "RS_T"), before_merge);
  }
  // The pool's own file of a run that failed carries its status: its rows
  // go in, as a failed run's rows stay one after the other.
  QFile::remove(QString::fromStdString(part));
  make_result_file(part, {{"RS_T", rows}}, false);
  mark_end(part, 1);
  pool_run run;
  run.outcomes = {job_outcome{job_outcome::end::fatal, "failed", 1, false}};
  run.result_files = {part};
  EXPECT_EQ(merge_pool_line(env.db(), run, 0), 2);
}

// The pool's own files get no check of SQLite's own before the merge: what
// guards them is the digest, compared with every row the merge copies. A
// value changed after the mark is refused by the file's name, and the table
// stays as it was; a damaged index of a file of two objects (through which
// a merge might read a row's date) never brings a date the run did not
// write.
TEST_F(MergeResults, ThePoolsOwnFileIsGuardedByItsDigest) {
  const std::string damaged = env.path("damaged.db");
  auto refused = [&](const char* said) {
    pool_run run;
    run.outcomes = {job_outcome{}, job_outcome{}};
    run.result_files = {first, damaged};
    try {
      merge_pool_results(env.db(), run);
      ADD_FAILURE() << "merged";
    } catch (const platform::file_error& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind(damaged + ": ", 0), 0u) << text;
      EXPECT_NE(text.find(said), std::string::npos) << text;
    }
    EXPECT_EQ(rows_of(env.db(), "RS_T"), before_merge);
  };
  make_result_file(damaged, {{"RS_T", {{"2001-12-31", 9, 100, 1}, {"2001-12-31", 9, 116, 2}}}});
  change_file(damaged, "update RS_T set wert = 3 where wert = 2");
  refused("the mark is not that of these rows");

  // Two objects, their rows side by side; then one byte of the index
  // changed, a year of one date in it, as a bad sector would.
  QFile::remove(QString::fromStdString(damaged));
  make_result_file(damaged, {{"RS_T",
                              {{"2001-12-31", 7, 100, 1}, {"2001-12-31", 8, 100, 2}, {"2001-12-31", 7, 116, 3},
                               {"2001-12-31", 8, 116, 4}}}});
  long long page_size = 0, root = 0;
  {
    platform::connection con{"fixture"};
    con.open(damaged);
    page_size = con.query_value("pragma page_size")->integer();
    root = con.query_value("select rootpage from sqlite_master where name = 'RS_T_ix'")->integer();
    con.close();
  }
  QFile f(QString::fromStdString(damaged));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  const qsizetype at = bytes.indexOf("2001-12-31", (root - 1) * page_size);
  ASSERT_GE(at, (root - 1) * page_size);
  ASSERT_LT(at, root * page_size);
  bytes[at + 3] = '0';
  f.seek(0);
  f.write(bytes);
  f.close();
  // Refused, or merged with the rows the run wrote: never the index's date.
  pool_run run;
  run.outcomes = {job_outcome{}, job_outcome{}};
  run.result_files = {first, damaged};
  try {
    merge_pool_results(env.db(), run);
    for (const auto& r : rows_of(env.db(), "RS_T")) EXPECT_NE(std::get<1>(r), "2000-12-31");
    EXPECT_EQ(env.db().query_value("select count(*) from RS_T where objekt_id in (7, 8)")->integer(), 4);
  } catch (const platform::file_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind(damaged + ": ", 0), 0u) << e.what();
    EXPECT_EQ(rows_of(env.db(), "RS_T"), before_merge);
  }
}

// ---- workers that die ------------------------------------------------------------

bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// A worker program: a shell script that takes the pool's requests as a
// warm worker does and runs each line in a process of its own, which ends
// with the worker; the line writes its result file (the value of its
// --result-file=) and then does `then`. The test's paths and tokens hold
// nothing a request would write as "%XX".
std::string worker_script(const TestEnv& env, const std::string& name, const std::string& then) {
  const std::string path = env.path(name);
  platform::write_lines(path + ".line", {"for a in \"$@\"; do case \"$a\" in --result-file=*) : > \"${a#--result-file=}\";; esac; done",
                                         then});
  platform::write_lines(path, {"#!/bin/sh", "while IFS= read -r request; do", "  set -- $request; err=$1; shift",
                               "  setpriv --pdeathsig KILL sh '" + path + ".line' \"$@\" 2>\"$err\" </dev/null >/dev/null",
                               "  status=$?",
                               "  if [ $status -gt 128 ]; then echo \"signal $((status - 128))\"; else echo \"exit $status\"; fi",
                               "done"});
  QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

pool_setup setup_for(const TestEnv& env, const std::string& program, const std::string& work) {
  pool_setup setup;
  setup.program = program;
  setup.database = env.db_path();
  setup.data_path = env.data_path();
  setup.work_dir = work;
  setup.workers = 2;
  return setup;
}

// A worker killed by a signal says so, whatever it wrote before, and the
// file it was writing is not merged; a worker that failed keeps its reason.
TEST(RunPool, AWorkerKilledByASignalIsReportedBySignal) {
  TestEnv env{TestEnv::with_schema};
  const std::string program = worker_script(env, "worker.sh",
                                            "case \"$*\" in *S=KILLED*) echo 'gorvo: weather generator from 01.01.2011' >&2;"
                                            " kill -9 $$;; *S=FAILS*) echo 'gorvo: plot FAILS is not there' >&2; exit 1;; esac");
  const pool_run run = run_lines_in_pool({{"plot killed", "A=01.01.2001 S=KILLED GO"},
                                          {"plot fails", "A=01.01.2001 S=FAILS GO"},
                                          {"plot runs", "A=01.01.2001 S=RUNS GO"}},
                                         setup_for(env, program, env.path("pool")));
  EXPECT_EQ(run.outcomes[0].how, job_outcome::end::fatal);
  EXPECT_EQ(run.outcomes[0].reason, "ended by signal 9 (killed)");
  EXPECT_NE(run.outcomes[0].status, 0);
  EXPECT_EQ(run.result_files[0], "");
  EXPECT_EQ(run.outcomes[1].reason, "plot FAILS is not there");
  EXPECT_EQ(run.outcomes[1].status, 1);
  EXPECT_NE(run.result_files[1], "");  // rows of a failed run are merged, as one after the other keeps them
  EXPECT_TRUE(run.outcomes[2].ok());
  EXPECT_NE(run.result_files[2], "");
}

bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';  // not yet reaped
}

template <class F>
bool within(std::chrono::seconds limit, F done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The pool's process killed: its workers end with it, and the next pool
// removes the folder it left (but not a folder whose pool still runs, nor
// a folder that is no pool's).
TEST(RunPool, WorkersEndWithTheirPoolAndTheNextPoolRemovesItsFolder) {
  TestEnv env{TestEnv::with_schema};
  const std::string pids = env.path("pids");
  QDir().mkpath(QString::fromStdString(pids));
  // The warm workers and their lines.
  const std::string program =
      worker_script(env, "worker.sh", "echo $PPID > '" + pids + "/w'$PPID; echo $$ > '" + pids + "/'$$; exec sleep 60");
  const std::string pools = env.path("pools/");
  QDir().mkpath(QString::fromStdString(pools + "not_a_pool"));
  const pid_t pool = fork();
  if (pool == 0) {
    run_lines_in_pool({{"a", "A=01.01.2001 GO"}, {"b", "A=01.01.2001 GO"}}, setup_for(env, program, pools + "killed"));
    _exit(0);
  }
  ASSERT_GT(pool, 0);
  std::vector<pid_t> workers;
  const bool started = within(std::chrono::seconds(60), [&] {
    workers.clear();
    for (const QString& n : QDir(QString::fromStdString(pids)).entryList(QDir::Files)) {
      std::ifstream f(pids + "/" + n.toStdString());
      pid_t pid = 0;
      if (f >> pid) workers.push_back(pid);
    }
    return workers.size() == 4;
  });
  kill(pool, SIGKILL);
  waitpid(pool, nullptr, 0);
  ASSERT_TRUE(started);
  for (pid_t w : workers) EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return process_gone(w); })) << w;
  EXPECT_TRUE(exists(pools + "killed/1.db"));

  const std::string quick = worker_script(env, "quick.sh", "exit 0");
  run_lines_in_pool({{"c", "A=01.01.2001 GO"}, {"d", "A=01.01.2001 GO"}}, setup_for(env, quick, pools + "next"));
  EXPECT_FALSE(exists(pools + "killed"));
  EXPECT_TRUE(exists(pools + "not_a_pool"));
  EXPECT_TRUE(exists(pools + "next/1.db"));  // its own, which its caller removes
  run_lines_in_pool({{"e", "A=01.01.2001 GO"}, {"f", "A=01.01.2001 GO"}}, setup_for(env, quick, pools + "later"));
  EXPECT_TRUE(exists(pools + "next/1.db"));  // this process still runs
}

// Each line is taken in line order as soon as it and the lines before it
// have ended, while a later line still runs; what a taken line left in the
// pool's folder goes at once.
TEST(RunPool, EachLineIsTakenInLineOrderWhileLaterLinesRun) {
  TestEnv env{TestEnv::with_schema};
  const std::string slow_ended = env.path("slow_ended");
  const std::string program = worker_script(
      env, "worker.sh", "case \"$*\" in *S=SLOW*) sleep 2; : > '" + slow_ended + "';; esac; exit 0");
  pool_setup setup = setup_for(env, program, env.path("pool"));
  std::vector<size_t> order;
  bool slow_still_ran = false, folder_emptied = true;
  setup.take = [&](const pool_run& run, size_t i) {
    order.push_back(i);
    EXPECT_TRUE(run.outcomes[i].ok()) << i;
    if (i == 0) slow_still_ran = !exists(slow_ended);
    if (i > 0 && exists(env.path("pool/" + std::to_string(i) + ".db"))) folder_emptied = false;
    return true;
  };
  run_lines_in_pool({{"a", "A=01.01.2001 S=FAST GO"}, {"b", "A=01.01.2001 S=SLOW GO"}, {"c", "A=01.01.2001 S=FAST GO"}},
                    setup);
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2}));
  EXPECT_TRUE(slow_still_ran);
  EXPECT_TRUE(folder_emptied);
  EXPECT_TRUE(exists(slow_ended));
}

// A run stopped ("end" in its window, or the caller's take refusing to go
// on) starts no further line and ends the lines going: what ended before is
// taken, and every other line comes to the caller as not run.
TEST(RunPool, AStoppedRunTakesWhatEndedAndNamesTheRestNotRun) {
  TestEnv env{TestEnv::with_schema};
  const std::string program = worker_script(env, "worker.sh", "case \"$*\" in *S=SLOW*) exec sleep 60;; esac; exit 0");
  for (const bool by_take : {false, true}) {
    SCOPED_TRACE(by_take ? "stopped by the take" : "stopped on request");
    pool_setup setup = setup_for(env, program, env.path(by_take ? "pool_take" : "pool_request"));
    std::vector<std::pair<size_t, bool>> taken;  // line, ran
    setup.take = [&](const pool_run& run, size_t i) {
      taken.emplace_back(i, !not_run(run.outcomes[i]));
      if (!not_run(run.outcomes[i])) {
        EXPECT_TRUE(run.outcomes[i].ok());
      } else {
        EXPECT_EQ(run.outcomes[i].reason, pool_not_run_text);
      }
      return !(by_take && i == 1);
    };
    setup.stop_requested = [&] { return !by_take && taken.size() >= 2; };
    const auto start = std::chrono::steady_clock::now();
    run_lines_in_pool({{"a", "A=01.01.2001 S=FAST GO"},
                       {"b", "A=01.01.2001 S=FAST GO"},
                       {"c", "A=01.01.2001 S=SLOW GO"},
                       {"d", "A=01.01.2001 S=SLOW GO"},
                       {"e", "A=01.01.2001 S=FAST GO"}},
                      setup);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));  // the sleeping lines were ended
    ASSERT_EQ(taken.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(taken[i].first, i);
    EXPECT_TRUE(taken[0].second && taken[1].second);
    EXPECT_FALSE(taken[2].second || taken[3].second);
  }
}

// A data path that fills up while a line's files come back: each file is
// copied beside its target and renamed over it only when whole, so the old
// file stays, nothing is left beside it, and the error names the file and
// the system's reason. A small file system of its own (a tmpfs in a mount
// namespace of a child process) makes the disk full; where no such mount is
// allowed, a file-size limit stands in ("File too large").
TEST(RunPool, AFullDataPathKeepsTheOldFilesAndNamesTheReason) {
  TestEnv env{TestEnv::with_schema};
  const std::string dp = env.path("dp/"), line = env.path("line/");
  QDir().mkpath(QString::fromStdString(dp));
  QDir().mkpath(QString::fromStdString(line));
  platform::write_text_file(line + "GISDEMO_1.MSG", std::string(256 * 1024, 'n'));
  pool_run run;
  run.folders = {line};
  run.made_files = {{"GISDEMO_1.MSG"}};
  run.removed_files = {{}};
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    std::string said;
    const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
    auto say = [](const char* file, const std::string& text) {
      std::ofstream f(file);
      return static_cast<bool>(f << text << std::flush);
    };
    bool full_disk = unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && say("/proc/self/setgroups", "deny") &&
                     say("/proc/self/uid_map", uid + " " + uid + " 1") &&
                     say("/proc/self/gid_map", gid + " " + gid + " 1") &&
                     mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                     mount("gorvo_test", dp.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!full_disk) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{64 * 1024, 64 * 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Whatever happens, the child ends here and says what it found.
    try {
      try {
        platform::write_text_file(dp + "GISDEMO_1.MSG", "the messages of the earlier call\n");
        take_made_files(run, 0, dp);
        said = "copied";
      } catch (const platform::file_error& e) {
        said = e.what();
      }
      said = std::string(full_disk ? "full\n" : "limit\n") + said + "\n" +
             platform::read_lines(dp + "GISDEMO_1.MSG").at(0) + "\n" +
             QDir(QString::fromStdString(dp)).entryList(QDir::Files).join(" ").toStdString();
    } catch (const std::exception& e) {
      said += std::string("\n") + e.what();
    }
    (void)!write(report[1], said.data(), said.size());
    _exit(0);
  }
  close(report[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  waitpid(child, nullptr, 0);
  const bool full_disk = said.rfind("full\n", 0) == 0;
  const std::string reason = full_disk ? "No space left on device" : "File too large";
  EXPECT_EQ(said, std::string(full_disk ? "full\n" : "limit\n") + "cannot copy " + line + "GISDEMO_1.MSG to " + dp +
                      "GISDEMO_1.MSG: " + reason + "; " + dp + "GISDEMO_1.MSG kept as it was\n" +
                      "the messages of the earlier call\nGISDEMO_1.MSG");
}

}  // namespace

// A pool asked for while a run of this process goes starts no worker and
// makes no folder: every line is refused with the reason.
TEST(RunPool, StartsNothingWhileARunGoes) {
  TestEnv env;
  pool_setup setup;
  setup.program = env.path("no_program_needed");
  setup.database = env.db_path();
  setup.data_path = env.data_path();
  setup.work_dir = env.path("pool");
  setup.workers = 2;
  const run_going_mark going;
  const pool_run run = run_lines_in_pool({{"plot ___10", "A=01.01.2001"}, {"plot ___20", "A=01.01.2001"}}, setup);
  ASSERT_EQ(run.outcomes.size(), 2u);
  for (const job_outcome& o : run.outcomes) {
    EXPECT_EQ(o.how, job_outcome::end::refused);
    EXPECT_EQ(o.reason, run_going_text);
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(setup.work_dir)));
}
