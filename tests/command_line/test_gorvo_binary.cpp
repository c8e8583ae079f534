// The built program as a batch caller uses it: a GO line with no display
// runs and ends by itself; a start that cannot work ends with a reason and a
// non-zero status instead of waiting.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>
#include <string>
#include <vector>

#include "gorvo_build_paths.h"
#include "platform/db.h"
#include "platform/display.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/local_listener.h"
#include "tests/support/test_env.h"

using gorvo::test::TestEnv;

namespace {

using gorvo::test::process_result;

process_result run_gorvo(const TestEnv& env, const std::vector<std::string>& args) {
  return gorvo::test::run_gorvo(args, {env.config_dir(), env.dir(), {}});
}

bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

class GorvoBinary : public ::testing::Test {
 protected:
  GorvoBinary() : env(TestEnv::with_schema, gorvo::test::demo_rows()) {
    gorvo::test::make_demo_data_path(env.data_path());
    env.db().close();  // the program opens it itself
  }
  std::vector<std::string> go_line(std::vector<std::string> extra) const {
    std::vector<std::string> args = {"PDB=" + env.db_path(), "DP=" + env.data_path(), "A=01.01.2001",
                                     "E=31.12.2001",         "D=DEMO_",              "S=___10",
                                     "P=LOESS1",             "W=DEM"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  TestEnv env;
};

// A one-year run from a generated state: the job runs and the program ends
// by itself with status 0 and its message file.
TEST_F(GorvoBinary, GoLineWithoutDisplayRunsTheJobAndEnds) {
  process_result r = run_gorvo(env, go_line({"S+", "W-", "GO"}));
  ASSERT_TRUE(r.finished) << "gorvo did not end";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("REQUESTED DATABASE NOT AVAILABLE"), std::string::npos) << r.err;
  QFile msg(QString::fromStdString(env.data_path() + "GORVOMSG.msg"));
  ASSERT_TRUE(msg.open(QIODevice::ReadOnly));
  const std::string text = msg.readAll().toStdString();
  // The set-up lines, written before the file existed, come again under
  // "MESSAGES" with new numbers; the job's closing line ends the file.
  const size_t head = text.find(": MESSAGES\n");
  const size_t setup = text.find(":  gvoaparm : PSET = NORM\n");
  const size_t year = text.find(": Year   1 Climate:2001 Mnmt:2001\n");
  const size_t finished = text.find(":  GORVO finished  \n");
  ASSERT_NE(head, std::string::npos) << text;
  ASSERT_NE(setup, std::string::npos) << text;
  ASSERT_NE(year, std::string::npos) << text;
  ASSERT_NE(finished, std::string::npos) << text;
  EXPECT_LT(head, setup);
  EXPECT_LT(setup, year);
  EXPECT_LT(year, finished);
  // Without R= nothing reaches the database: said once, before the run.
  const std::string no_table = "gorvo: no R=<result table>: the run writes no result rows\n";
  const size_t said = r.err.find(no_table);
  EXPECT_NE(said, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(no_table, said + 1), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("; no result table; "), std::string::npos) << r.out;
}

// The rows a run's summary names, read back from "<n> rows written".
long long rows_said(const std::string& out) {
  const size_t at = out.find(" rows written to table ");
  if (at == std::string::npos) return -1;
  const size_t from = out.rfind("; ", at);
  return std::stoll(out.substr(from + 2, at - from - 2));
}

long long table_rows(const std::string& db_file, const std::string& table) {
  gorvo::platform::connection c("table_rows");
  c.open(db_file);
  const long long n = c.query_value("select count(*) from " + table)->integer();
  c.close();
  return n;
}

// A short run after a long one on the same plot counts its own rows, not
// those the table held before it replaced them.
TEST_F(GorvoBinary, SummaryCountsTheRowsThisRunWrote) {
  process_result year = run_gorvo(env, go_line({"R=RS_DEMO_", "OF=1", "S+", "W-", "GO"}));
  ASSERT_EQ(year.status, 0) << year.err;
  const long long year_rows = table_rows(env.db_path(), "RS_DEMO_");
  EXPECT_EQ(rows_said(year.out), year_rows) << year.out;

  process_result days = run_gorvo(env, go_line({"E=02.01.2001", "R=RS_DEMO_", "OF=1", "S+", "W-", "GO"}));
  ASSERT_EQ(days.status, 0) << days.err;
  const long long day_rows = table_rows(env.db_path(), "RS_DEMO_");
  EXPECT_EQ(rows_said(days.out), day_rows) << days.out;
  EXPECT_EQ(year_rows, day_rows * 365 / 2) << "daily rows of a year and of two days";
}

// A run that ends without an output day (monthly output over a fortnight)
// leaves no rows of its plot: those of the run before are not its results.
// The same with its rows in a file of its own, merged afterwards.
TEST_F(GorvoBinary, ARunThatWritesNoRowsLeavesNoneOfTheEarlierRun) {
  for (const bool own_file : {false, true}) {
    SCOPED_TRACE(own_file ? "result file merged" : "into the database");
    process_result year = run_gorvo(env, go_line({"R=RS_DEMO_", "OF=1", "S+", "W-", "GO"}));
    ASSERT_EQ(year.status, 0) << year.err;
    ASSERT_GT(table_rows(env.db_path(), "RS_DEMO_"), 0);
    const std::string file = env.path("fortnight.db");
    QFile::remove(QString::fromStdString(file));
    std::vector<std::string> fortnight = go_line({"E=15.01.2001", "R=RS_DEMO_", "OF=30", "S+", "W-", "GO"});
    if (own_file) fortnight.push_back("--result-file=" + file);
    process_result days = run_gorvo(env, fortnight);
    ASSERT_EQ(days.status, 0) << days.err;
    EXPECT_EQ(rows_said(days.out), 0) << days.out;
    if (own_file) {
      process_result merged = run_gorvo(env, {"PDB=" + env.db_path(), "--merge-results", file});
      ASSERT_EQ(merged.status, 0) << merged.err;
    }
    EXPECT_EQ(table_rows(env.db_path(), "RS_DEMO_"), 0);
  }
}

// A line's result file gets its name only when its run ended well: a run
// killed half way leaves a file that says it is not complete, and the merge
// refuses it by its name with a non-zero status, the database unchanged. A
// run that ends well leaves the file under its name, which merges.
TEST_F(GorvoBinary, AResultFileOfARunKilledHalfWayIsRefusedByTheMerge) {
  const std::string file = env.path("line_7.db");
  std::unique_ptr<QProcess> p = gorvo::test::start_gorvo(
      env, go_line({"E=31.12.2060", "R=RS_DEMO_", "OF=1", "S+", "W-", "GO", "--result-file=" + file}));
  // Killed once a few years' rows are in its file.
  auto rows_in = [](const std::string& f) {
    if (!exists(f)) return 0LL;
    try {
      return table_rows(f, "RS_DEMO_");
    } catch (const std::exception&) {
      return 0LL;  // not yet a table, or locked for a moment
    }
  };
  bool half_way = false;
  for (int i = 0; i < 6000 && !half_way && p->state() != QProcess::NotRunning; ++i) {
    half_way = rows_in(file) + rows_in(file + ".part") >= 3 * 365;
    if (!half_way) p->waitForFinished(20);
  }
  ASSERT_TRUE(half_way) << "the run ended before it was killed";
  ASSERT_NE(p->state(), QProcess::NotRunning);
  p->kill();
  p->waitForFinished(10000);
  EXPECT_FALSE(exists(file));
  const std::string left = exists(file) ? file : file + ".part";
  // The database's tables and their rows, as one text.
  auto database_content = [&] {
    gorvo::platform::connection c("content");
    c.open(env.db_path());
    std::string out;
    std::vector<std::string> tables;
    auto t = c.query("select name from sqlite_master where type = 'table' order by name");
    while (t.next()) tables.push_back(t.as_string(0));
    for (const std::string& name : tables)
      out += name + " " + std::to_string(c.query_value("select count(*) from \"" + name + "\"")->integer()) + "\n";
    c.close();
    return out;
  };
  const std::string database_before = database_content();
  process_result merged = run_gorvo(env, {"PDB=" + env.db_path(), "--merge-results", left});
  ASSERT_TRUE(merged.finished);
  EXPECT_NE(merged.status, 0) << merged.out;
  EXPECT_NE(merged.err.find("gorvo: " + left + ": the file has no end mark"), std::string::npos) << merged.err;
  EXPECT_NE(merged.err.find("nothing merged"), std::string::npos) << merged.err;
  EXPECT_EQ(database_content(), database_before);

  // The same line run to its end.
  process_result whole = run_gorvo(env, go_line({"R=RS_DEMO_", "OF=1", "S+", "W-", "GO", "--result-file=" + file}));
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_TRUE(exists(file));
  EXPECT_FALSE(exists(file + ".part"));
  merged = run_gorvo(env, {"PDB=" + env.db_path(), "--merge-results", file});
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(table_rows(env.db_path(), "RS_DEMO_"), rows_said(whole.out));
}

// A slip in GO is named, whether or not the line holds GO.
TEST_F(GorvoBinary, MistypedGoIsNamed) {
  process_result r = run_gorvo(env, go_line({"S+", "W-", "GOO"}));
  ASSERT_TRUE(r.finished) << "gorvo did not end";
  EXPECT_EQ(r.status, 2) << r.err;  // no run asked for, no display
  EXPECT_NE(r.err.find("gorvo: unknown run-line token: GOO\n"), std::string::npos) << r.err;
}

// A plot key that is not in the data set: the error's text, then what is wrong.
TEST_F(GorvoBinary, UnknownPlotSaysWhichPlotIsMissing) {
  process_result r = run_gorvo(env, go_line({"S=___99", "S+", "W-", "GO"}));
  ASSERT_TRUE(r.finished) << "gorvo did not end";
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("gorvo: GVE 100: error reading FDA file gvo_fxdat: DEMO_ ___99\n"
                       "gorvo: plot ___99 of data set DEMO_ is not in gvo_fxdat\n"),
            std::string::npos)
      << r.err;
}

// A stored-state run needs the plot's status catalogue: without one the run
// ends with the file error and a failure status.
TEST_F(GorvoBinary, StoredStateRunWithoutCatalogueFails) {
  process_result r = run_gorvo(env, go_line({"W-", "GO"}));
  ASSERT_TRUE(r.finished) << "gorvo did not end";
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(" GVE  1:  error opening file / file not found "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("S__DEMO_.stc\ngorvo: no stored state: start from a generated one with S+\n"), std::string::npos)
      << r.err;
}

// A copy of the test database with `sql` run on it.
std::string altered_copy(const TestEnv& env, const std::string& name, const std::string& sql) {
  const std::string copy = env.data_path() + name;
  if (!QFile::copy(QString::fromStdString(env.db_path()), QString::fromStdString(copy))) ADD_FAILURE() << copy;
  gorvo::platform::connection c("altered_copy");
  c.open(copy);
  c.exec_script(sql);
  c.close();
  return copy;
}

TEST_F(GorvoBinary, DatabaseWithoutABaseTableEndsTheStartWithTheReason) {
  const std::string db = altered_copy(env, "no_cldat.db", "DROP TABLE gvo_cldat");
  process_result r = run_gorvo(env, {"PDB=" + db, "DP=" + env.data_path()});
  ASSERT_TRUE(r.finished) << "gorvo did not end";
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("database check: table gvo_cldat is missing"), std::string::npos) << r.err;
}

TEST_F(GorvoBinary, MissingAuxiliaryTablesAreMadeAgainAtTheStart) {
  const std::string db = altered_copy(env, "old.db", "DROP TABLE gvo_explain; DROP TABLE GVO_OBSCH;");
  process_result r = run_gorvo(env, {"PDB=" + db, "DP=" + env.data_path()});
  ASSERT_TRUE(r.finished) << "gorvo did not end";
  EXPECT_EQ(r.status, 2) << r.err;  // no display, no run: the check has run all the same
  // Logged as the message it is: nobody answered it.
  EXPECT_NE(r.err.find("gorvo message [mouse tip hints will not work properly]: table gvo_explain re-created; "
                       "please get a new database from the GORVO website\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find(" -> OK"), std::string::npos) << r.err;
  gorvo::platform::connection c("altered_copy");
  c.open(db);
  EXPECT_TRUE(c.table_exists("gvo_explain"));
  EXPECT_TRUE(c.table_exists("GVO_OBSCH"));
  c.close();
}

// A map-mode job leaves its ".ERR" marker only when it fails: here the job
// ran and ended.
TEST_F(GorvoBinary, MapJobThroughTheProgramEndsNormally) {
  process_result r = run_gorvo(env, go_line({"R=RS_MAP", "O=7", "S+", "G+", "GO"}));
  ASSERT_TRUE(r.finished) << "gorvo did not end";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(env.data_path() + "GISDEMO_7.stc"));
  EXPECT_FALSE(exists(env.data_path() + "GISDEMO_7.ERR")) << r.err;
}

TEST_F(GorvoBinary, StartWithoutDisplayAndWithoutRunDoesNotWait) {
  process_result r = run_gorvo(env, {"PDB=" + env.db_path()});
  ASSERT_TRUE(r.finished) << "gorvo did not end";
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

// A display that does not answer is no display: a DISPLAY whose X server
// is not there (a cron job, a logged-out desktop), an ssh forwarding that
// has gone, an X server that accepts and then stays silent (frozen) or hangs
// up, a Wayland socket that is not there or has no Qt plugin to reach it.
// The runs of a line run without a window; a start that needs one ends with
// status 2 and the reason, never with an abort in the window library nor
// waiting for ever.
TEST_F(GorvoBinary, ADisplayThatDoesNotAnswerIsNoDisplay) {
  using b = gorvo::test::local_listener::behaviour;
  const auto silent = gorvo::test::local_listener::x_display(b::stays_silent);
  const auto closing = gorvo::test::local_listener::x_display(b::closes);
  const auto refusing = gorvo::test::local_listener::x_display(b::refuses);
  const auto compositor = gorvo::test::local_listener::unix_socket(env.path("wayland-7"), b::stays_silent);
  struct display_case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> env;
    std::string why;  // the reason a window start gives, "" for none
  };
  std::vector<display_case> displays = {
      {"no display", {}, ""},
      {"DISPLAY of no X server", {{"DISPLAY", ":99"}}, "DISPLAY=:99: no X server answers"},
      {"DISPLAY of an ssh forwarding that has gone",
       {{"DISPLAY", "localhost:97.0"}},
       "DISPLAY=localhost:97.0: no X server answers"},
      {"WAYLAND_DISPLAY of no compositor",
       {{"WAYLAND_DISPLAY", "wayland-97"}, {"XDG_RUNTIME_DIR", env.dir()}},
       // Without Qt's plugin the compositor is not asked: the plugin is what is missing first.
       gorvo::platform::platform_plugin_installed("wayland")
           ? "WAYLAND_DISPLAY=wayland-97: no compositor answers"
           : "WAYLAND_DISPLAY=wayland-97: Qt's platform plugin for Wayland (wayland, package qt6-wayland) is not "
             "installed"},
      {"an X server that stays silent",
       {{"DISPLAY", silent->display()}},
       "DISPLAY=" + silent->display() + ": the X server gives no answer within 3 s"},
      {"an X server that hangs up", {{"DISPLAY", closing->display()}}, "DISPLAY=" + closing->display() + ": no X server answers"},
      {"a port that refuses", {{"DISPLAY", refusing->display()}}, "DISPLAY=" + refusing->display() + ": no X server answers"},
  };
  if (!gorvo::platform::platform_plugin_installed("wayland"))
    displays.push_back({"a Wayland socket without Qt's plugin",
                        {{"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", env.dir()}},
                        "WAYLAND_DISPLAY=wayland-7: Qt's platform plugin for Wayland (wayland, package qt6-wayland) is "
                        "not installed"});
  struct line_case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::string dp = env.data_path().substr(0, env.data_path().size() - 1);
  const line_case lines[] = {
      {"GO", go_line({"S+", "W-", "R=RS_DEMO_", "GO"}), 0, "gorvo: run 01.01.2001 to 31.12.2001 ended; "},
      {"DBCALL", {"PDB=" + env.db_path(), "DBCALL", "E=31.12.2011", "DP=" + dp, "RS=net"}, 0,
       "gorvo: network run to 31.12.2011 ended; 1 plots: 1 run, 0 failed; "},
      {"window start", {"PDB=" + env.db_path(), "DP=" + dp}, 2,
       "gorvo: no display; without one only command-line runs (GO) can be made\n"},
  };
  // Each network call runs from the plot's stop date on, which the call advances.
  std::string stop;
  {
    gorvo::platform::connection db("display_cases");
    db.open(env.db_path());
    stop = db.query_value("select STOPDAT from gvo_fxdat where fname = 'DEMO_' and SNR = 1")->text();
    db.close();
  }
  for (const display_case& d : displays) {
    for (const line_case& l : lines) {
      SCOPED_TRACE(std::string(d.what) + ", " + l.what);
      gorvo::platform::connection db("display_cases");
      db.open(env.db_path());
      db.exec("update gvo_fxdat set STOPDAT = ? where fname = 'DEMO_' and SNR = 1", {stop});
      db.close();
      process_result r = gorvo::test::run_gorvo(l.args, {env.config_dir(), env.dir(), d.env});
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(r.status, l.status) << r.err;
      EXPECT_NE((r.out + r.err).find(l.says), std::string::npos) << r.out << r.err;
      const std::string reason = "gorvo: the display cannot be opened (" + d.why + ")\n";
      const bool window_start = l.status == 2;
      EXPECT_EQ(r.err.find(reason) != std::string::npos, window_start && !d.why.empty()) << r.err;
    }
  }
}

// Which program makes which start: the command-line program alone, without
// the window program beside it, runs what shows nothing and hands everything
// else over, which fails there with the window program's name.
TEST_F(GorvoBinary, OnlyStartsThatShowSomethingNeedTheWindowProgram) {
  const std::string alone = env.path("alone/gorvo");
  QDir().mkpath(QString::fromStdString(env.path("alone")));
  ASSERT_TRUE(QFile::copy(QString::fromStdString(std::string(GORVO_TEST_BINARY_DIR) + "/gorvo"),
                          QString::fromStdString(alone)));
  struct start_case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    bool windows;
  };
  const std::vector<start_case> cases = {
      {"GO without a display", go_line({"S+", "W-", "GO"}), {}, false},
      {"GO on the offscreen platform", go_line({"S+", "W-", "GO"}), {{"QT_QPA_PLATFORM", "offscreen"}}, false},
      {"GO on the minimal platform", go_line({"S+", "W-", "GO"}), {{"QT_QPA_PLATFORM", "minimal"}}, false},
      {"the plot network without a display", {"PDB=" + env.db_path(), "DBCALL", "E=31.12.2001", "RS=net"}, {}, false},
      {"merging result files", {"PDB=" + env.db_path(), "--merge-results", env.path("none.db")}, {}, false},
      {"GO with a display that does not answer", go_line({"S+", "W-", "GO"}), {{"DISPLAY", ":99"}}, false},
      {"GO on the X platform without a display", go_line({"S+", "W-", "GO"}), {{"QT_QPA_PLATFORM", "xcb"}}, false},
      {"GO on a platform with no display to ask", go_line({"S+", "W-", "GO"}), {{"QT_QPA_PLATFORM", "vnc"}}, true},
      {"no run line", {"PDB=" + env.db_path()}, {}, true},
      {"no run line, a display that does not answer", {"PDB=" + env.db_path()}, {{"DISPLAY", ":99"}}, true},
  };
  for (const start_case& c : cases) {
    SCOPED_TRACE(c.what);
    process_result r = gorvo::test::run_program(alone, c.args, {env.config_dir(), env.dir(), c.env});
    ASSERT_TRUE(r.finished);
    const bool handed_over = r.err.find("the window program " + env.path("alone/gorvo-windows") +
                                        " cannot be started") != std::string::npos;
    EXPECT_EQ(handed_over, c.windows) << r.err;
    EXPECT_EQ(r.status == 127, c.windows) << r.status << " " << r.err;
  }
}

}  // namespace
