// The run job without a window: set-up, the driver call, the end of the job,
// the debug workbook, the map-mode marker, errors that abandon a job, and the
// version text.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/measured_value_classes.h"
#include "frame/message_list.h"
#include "frame/run_line.h"
#include "frame/run_options.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "frame/stand_in.h"
#include "platform/settings.h"
#include "simulation/run_job.h"
#include "tests/support/test_env.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;
using gorvo::test::TestEnv;

namespace {

bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// Looks for a part of a line, since lines in the message list can carry a running number in front
// of the text.
bool list_has(const std::string& text) {
  return std::any_of(msg_list.begin(), msg_list.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Records what the job did with the parts of other units; the driver runs
// `driver_body`.
class recording_job_parts : public job_parts {
 public:
  // The calls in the order they came. Tests compare the whole list where the order counts and
  // search it where only the presence does.
  std::vector<std::string> events;
  // May be left empty; the driver then only records its call.
  std::function<void(grvjob&)> driver_body;

  void load_measured_classes(const std::string& path) override { events.push_back("load " + path); }
  void free_measured_classes() override { events.push_back("free classes"); }
  void create_pest_list(bool daily) override { events.push_back(daily ? "pest daily" : "pest"); }
  void free_pest_list() override { events.push_back("free pest"); }
  void release_run_objects() override { events.push_back("release"); }
  void run_driver(grvjob& job) override {
    // Noted before the body runs, so the entry shows the stop flag as the job handed it over.
    events.push_back(job.stop ? "driver stopped" : "driver");
    if (driver_body) driver_body(job);
    // Reached only when the body returns. If it throws, the flag stays as it was, and the job has
    // to cope with that.
    job.stop = false;
  }
};

class RunJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialog hook, the options, the workbook and the message list are globals shared by all
    // tests. The hook is saved and put back in TearDown(); the others are set to a known start.
    saved_options_ = up_calls.show_run_options;
    up_calls.show_run_options = nullptr;
    prmdlgf = run_options{};
    xla.stop();
    msg_list.clear();
  }
  void TearDown() override {
    up_calls.show_run_options = saved_options_;
    xla.stop();
  }

  // A complete run line for one year, with the test's own data folder. Extra settings go last;
  // without GO among them the options dialog is asked first.
  std::string line(const std::string& extra = {}) const {
    return "A=01.01.2001 E=31.12.2001 D=DEMO_ S=___10 P=LOESS1 W=DEM DP=" + env.data_path() + " " + extra;
  }

  TestEnv env;
  recording_job_parts parts;
  // Puts the recorder in the place of the real parts for the life of the fixture. It must be
  // declared after parts, so that it is taken out again before parts is destroyed.
  stand_in<job_parts> parts_in_place{parts};
  std::vector<std::string>& events = parts.events;
  std::function<void(grvjob&)>& driver_body = parts.driver_body;

 private:
  std::function<bool(run_options&)> saved_options_;
};

TEST_F(RunJobTest, GoJobRunsTheDriverBetweenSetUpAndEnd) {
  grvjob job;
  EXPECT_TRUE(gorvo_go(job, line("OF=1 GO")));
  // What was set up is freed in reverse order. "release" does not appear, unlike in a job
  // abandoned by an error.
  std::vector<std::string> expected = {"load " + env.data_path(), "pest daily", "driver", "free pest",
                                       "free classes"};
  EXPECT_EQ(events, expected);
  ASSERT_GE(msg_list.size(), 3u);
  // The closing message is numbered and followed by an empty numbered line, hence the last but one
  // entry.
  EXPECT_EQ(msg_list[msg_list.size() - 2], "  1:  GORVO finished  ");
  EXPECT_EQ(msg_list.back(), "  2:  ");
}

TEST_F(RunJobTest, CancelledDialogRunsNothingButStillEndsTheJob) {
  up_calls.show_run_options = [](run_options&) { return false; };  // "escape"
  init_messages();
  grvjob job;
  EXPECT_TRUE(gorvo_go(job, line()));
  // The recording driver would have set the flag back to false, so a flag still set also shows
  // that it was not called.
  EXPECT_TRUE(job.stop);
  // No driver, no pesticide list, and no measured-value classes to free.
  EXPECT_TRUE(events.empty());
  ASSERT_GE(msg_list.size(), 2u);
  EXPECT_EQ(msg_list[msg_list.size() - 2], "  1:  GORVO finished  ");
}

TEST_F(RunJobTest, DebugTableWithXlsPrefixKeepsAWorkbookSavedAtTheJobEnd) {
  settings::write_string(settings::switches_key, "debug", "xlsboden");
  driver_body = [](grvjob&) {
    EXPECT_TRUE(xla.active());
    // The prefix is cut off and the rest put in capitals: "xlsboden" becomes BODEN, which also
    // names the file.
    EXPECT_EQ(prmdlgf.dbg_table, "BODEN");
    EXPECT_EQ(xla.xlalastline, 0);
    // Rows count from 1 and the counter starts at 0, so a module raises it before it writes a
    // line.
    xla.xlalastline += 1;
    xla.set_text(xla.xlalastline, 1, "day");
    xla.set_number(xla.xlalastline, 2, 4.5);
  };
  grvjob job;
  gorvo_go(job, line("GO"));
  const std::string file = env.data_path() + "debug_BODEN.xlsx";
  EXPECT_TRUE(exists(file));
  EXPECT_FALSE(xla.active());
}

TEST_F(RunJobTest, DebugTableWithoutXlsPrefixLeavesTheWorkbookInactive) {
  settings::write_string(settings::switches_key, "debug", "boden");
  driver_body = [](grvjob&) {
    EXPECT_FALSE(xla.active());
    // Without the prefix the name is kept exactly as it was set, lower case included.
    EXPECT_EQ(prmdlgf.dbg_table, "boden");
    xla.set_number(1, 1, 1.0);  // a module's write is harmless
  };
  grvjob job;
  gorvo_go(job, line("GO"));
  // Both spellings are looked for, since file names may be case-sensitive.
  EXPECT_FALSE(exists(env.data_path() + "debug_boden.xlsx"));
  EXPECT_FALSE(exists(env.data_path() + "debug_BODEN.xlsx"));
}

TEST(BootExcel, OnlyTheXlsPrefixActivatesTheWorkbook) {
  struct row {
    std::string in, name;
    bool active;
  };
  // The prefix is matched in either case and needs all three letters: "XLStrg" gives TRG, while
  // "xl" is too short and stays a plain name.
  for (const row& r : std::vector<row>{{"xlsboden", "BODEN", true},
                                       {"XLStrg", "TRG", true},
                                       {"boden", "boden", false},
                                       {"?", "?", false},
                                       {"xl", "xl", false}}) {
    // Started before every row, so the inactive rows show that boot_excel() switches a running
    // workbook off.
    xla.start();
    // Any value but 0 would do; it makes the reset of the line counter visible.
    xla.xlalastline = 7;
    std::string name = r.in;
    boot_excel(name);
    EXPECT_EQ(name, r.name) << r.in;
    EXPECT_EQ(xla.active(), r.active) << r.in;
    EXPECT_EQ(xla.lcid, r.active ? 1024 : -99999) << r.in;
    if (r.active) {
      EXPECT_EQ(xla.xlalastline, 0) << r.in;
    }
  }
  xla.stop();
}

TEST(DebugWorkbook, CellsCountFromOneLikeASpreadsheet) {
  xla.start();
  xla.set_number(1, 1, 2.5);
  xla.set_text(3, 2, "x");
  // The book itself counts sheet, row and column from 0, so cell (3, 2) of the debug workbook is
  // read at (0, 2, 1).
  EXPECT_EQ(xla.book().number_at(0, 0, 0), 2.5);
  EXPECT_EQ(xla.book().text_at(0, 2, 1), "x");
  xla.stop();
  xla.set_number(1, 1, 9.0);  // inactive: ignored
  // Stopping empties the book, and the ignored write does not create a new sheet.
  EXPECT_EQ(xla.book().sheet_count(), 0);
  // The separator is added only when the folder comes without one, so both forms give the same
  // file.
  EXPECT_EQ(debug_workbook_file("/r/", "TRG"), "/r/debug_TRG.xlsx");
  EXPECT_EQ(debug_workbook_file("/r", "TRG"), "/r/debug_TRG.xlsx");
}

TEST_F(RunJobTest, MapRunEndingNormallyDeletesTheErrorMarker) {
  std::string marker;
  driver_body = [&](grvjob&) {
    // The name is copied while the job runs, and the marker must already exist then: it is what
    // remains if the run never reaches its end.
    marker = gis_err_file;
    EXPECT_TRUE(exists(marker));
  };
  grvjob job;
  gorvo_go(job, line("R=RS_X O=7 S+ G+ GO"));
  // Made up of the folder, GIS, the D value DEMO_, the O value 7 and the ending .ERR.
  EXPECT_EQ(marker, env.data_path() + "GISDEMO_7.ERR");
  EXPECT_FALSE(exists(marker));
}

TEST_F(RunJobTest, MapRunEndedByFatalErrorKeepsTheMarkerAndEndsTheJobOnly) {
  driver_body = [](grvjob&) { throw platform::program_end(3, " GVE 17:  Nmin<0  "); };
  grvjob job;
  job_outcome out;
  EXPECT_NO_THROW(out = gorvo_go(job, line("R=RS_X O=7 S+ G+ GO")));
  EXPECT_EQ(out.how, job_outcome::end::fatal);
  EXPECT_EQ(out.status, 3);
  // The outcome holds the text without its outer blanks, while the message list below keeps it as
  // thrown.
  EXPECT_EQ(out.reason, "GVE 17:  Nmin<0");
  EXPECT_FALSE(out.shown);
  EXPECT_TRUE(exists(env.data_path() + "GISDEMO_7.ERR"));
  EXPECT_FALSE(list_has(" GORVO finished  "));
  // The message list holds why the run ended.
  EXPECT_TRUE(list_has(" GVE 17:  Nmin<0  "));
  // What the run made is released for the next job.
  EXPECT_NE(std::find(events.begin(), events.end(), "release"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "free pest"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "free classes"), events.end());

  // A command-line run ends the program on it, with its status and text.
  try {
    // The outcome is turned back into an exception with status 3 and the trimmed reason.
    // gorvo_go() itself does not throw, so a caller that runs several jobs can go on.
    end_program_on(out);
    FAIL() << "program_end expected";
  } catch (const platform::program_end& e) {
    EXPECT_EQ(e.status, 3);
    EXPECT_EQ(e.text, "GVE 17:  Nmin<0");
  }
  // A default outcome counts as success and ends nothing.
  EXPECT_NO_THROW(end_program_on(job_outcome{}));

  // The next job starts clean and runs.
  events.clear();
  // Without this the next job would throw the same error again.
  driver_body = nullptr;
  EXPECT_TRUE(gorvo_go(job, line("GO")).ok());
  EXPECT_TRUE(list_has(" GORVO finished  "));
}

// A series of runs notes each failure with its reason and goes on, also
// when the run itself throws.
TEST(RunSeries, NotesEachFailureWithItsReasonAndGoesOn) {
  run_series series;
  // Stands for a job that can fail in two ways: by an exception of either kind, or by returning an
  // outcome that is not ok.
  const line_runner run = [](const std::string& line) -> job_outcome {
    if (line == "fatal") throw platform::program_end(1, " GVE 10:  profile not found  X ");
    if (line == "db") throw platform::db_error("database is locked");
    if (line == "going") return {job_outcome::end::refused, "another run is still going", 1, false};
    return {};
  };
  for (const char* line : {"a", "fatal", "db", "going", "b"}) series.run_one(std::string("plot ") + line, run, line);
  series.note_not_run("plot c", " no dates ");
  // Five lines were handed over and one was refused, which leaves 4. The plot noted as not run is
  // not counted either, yet both have a failure line.
  EXPECT_EQ(series.runs, 4);  // the refused one never started
  // One line per failure in the order they came, label first. Outer blanks of the reason are cut,
  // the double blank inside it stays.
  EXPECT_EQ(series.failure_lines(),
            "plot fatal: GVE 10:  profile not found  X\n"
            "plot db: database is locked\n"
            "plot going: another run is still going\n"
            "plot c: no dates");
}

TEST_F(RunJobTest, PlatformErrorAbandonsTheJobWithAMessage) {
  // The workbook is switched on so that the test also covers its closing when the job is
  // abandoned.
  settings::write_string(settings::switches_key, "debug", "xlsboden");
  driver_body = [](grvjob&) { throw platform::db_error("no such table: gvo_fxdat"); };
  grvjob job;
  // Starts as the opposite of what is expected, so the check below fails if the assignment is
  // never reached.
  bool completed = true;
  EXPECT_NO_THROW(completed = gorvo_go(job, line("R=RS_X O=7 S+ G+ GO")).ok());
  EXPECT_FALSE(completed);
  EXPECT_TRUE(exists(env.data_path() + "GISDEMO_7.ERR"));
  EXPECT_FALSE(list_has(" GORVO finished  "));
  EXPECT_TRUE(list_has("no such table: gvo_fxdat"));
  EXPECT_FALSE(xla.active());
  const auto& log = env.dialogs().log();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().text.find("no such table: gvo_fxdat"), std::string::npos);
  // The run's objects are released first, then come the same two steps that end a normal job.
  std::vector<std::string> expected = {"load " + env.data_path(), "pest", "driver", "release", "free pest",
                                       "free classes"};
  EXPECT_EQ(events, expected);

  // The next job starts clean and runs.
  events.clear();
  driver_body = nullptr;
  gorvo_go(job, line("GO"));
  EXPECT_TRUE(list_has(" GORVO finished  "));
}

TEST_F(RunJobTest, ConversionErrorOfTheRunLineAbandonsTheJob) {
  // The value x for UNIT cannot be converted, so the error arises while the run line is read and
  // the driver must not be reached.
  grvjob job;
  bool completed = true;
  EXPECT_NO_THROW(completed = gorvo_go(job, line("UNIT=x GO")).ok());
  EXPECT_FALSE(completed);
  EXPECT_TRUE(std::find(events.begin(), events.end(), "driver") == events.end());
  EXPECT_FALSE(env.dialogs().log().empty());
}

TEST_F(RunJobTest, AbortOfTheLastRunDoesNotStopTheNextJob) {
  run_abort = true;  // "end" of the run before
  // The flag is checked inside the driver because it has to be cleared before the run starts, not
  // just by the end of the job.
  driver_body = [](grvjob&) { EXPECT_FALSE(run_abort); };
  grvjob job;
  gorvo_go(job, line("GO"));
  // Makes sure the driver ran at all; otherwise the check in its body would be skipped unnoticed.
  EXPECT_NE(std::find(events.begin(), events.end(), "driver"), events.end());
}

TEST(Version, FourNumbersFromTheBuildVersion) {
  struct row {
    const char* raw;
    const char* text;
  };
  // Missing parts are filled with 0, so "2" gives 2.0.0.0. A part above 65535, a fifth part, an
  // empty part or a letter turns the whole text into 0.0.0.0.
  for (const row& r : std::vector<row>{{"3.20.17.5", "3.20.17.5"},
                                       {"0.1", "0.1.0.0"},
                                       {"2", "2.0.0.0"},
                                       {"1.2.3", "1.2.3.0"},
                                       {"65535.0.0.1", "65535.0.0.1"},
                                       {"65536.0.0.0", "0.0.0.0"},
                                       {"1.2.3.4.5", "0.0.0.0"},
                                       {"1..2", "0.0.0.0"},
                                       {"", "0.0.0.0"},
                                       {"v1", "0.0.0.0"}})
    EXPECT_EQ(four_part_version(r.raw), r.text) << r.raw;
  EXPECT_EQ(program_version(), four_part_version(GORVO_VERSION_TEXT));
}

TEST(MeasuredValueClasses, TheJobLoadsAndReleasesThem) {
  TestEnv env{TestEnv::with_schema, "insert into grv_mwcl (\"INDEX\", KLASSE) values (1, 'a');"};
  // No recorder is in place here, so these are the program's own parts, which read the classes
  // from the grv_mwcl table filled above.
  job_parts& parts = job_parts::current();
  parts.load_measured_classes("/data/");
  ASSERT_TRUE(job_mw_classes);
  EXPECT_EQ(job_mw_classes->cls_head->name, "a");
  parts.free_measured_classes();
  // Freeing leaves the global empty, so the next job does not see the classes of this one.
  EXPECT_FALSE(job_mw_classes);
}

}  // namespace
