// The main window's start-up: settings, command line, connection, the GO
// run, and the small dialogs it uses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>

#include <functional>
#include <string>
#include <vector>

#include "frame/run_control.h"
#include "frame/run_line.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "run_windows/run_window.h"
#include "simulation/driver.h"
#include "simulation/run_job.h"
#include "tests/support/driver_stand_in.h"
#include "tests/support/test_env.h"
#include "widgets/small_dialogs.h"
#include "workbench/main_window.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;
using gorvo::test::TestEnv;

namespace {

const auto gorvo_key = settings::gorvo_key;

class MainWindowTest : public ::testing::Test {
 protected:
  // Clears the run options callback, so that no options window can come up in a run, and sets the
  // global run window pointer. The settings name an existing database and data path, which lets a
  // plain start connect without asking anything.
  void SetUp() override {
    saved_options_ = up_calls.show_run_options;
    up_calls.show_run_options = nullptr;
    GVOmain = &run_window;
    settings::write_string(gorvo_key, "database", env.db_path());
    settings::write_string(gorvo_key, "dpath", env.data_path());
  }
  // These globals outlive the test. A pointer left in GVOmain would refer to a destroyed window,
  // and a run_abort left set by the closing test would carry over into later tests.
  void TearDown() override {
    up_calls.show_run_options = saved_options_;
    GVOmain = nullptr;
    run_abort = false;
  }

  // Boxes and dialogs the start-up showed, by caption.
  std::vector<std::string> captions() {
    std::vector<std::string> out;
    for (const auto& b : env.dialogs().log()) out.push_back(b.caption);
    return out;
  }
  bool shown(const std::string& caption) {
    auto c = captions();
    return std::find(c.begin(), c.end(), caption) != c.end();
  }

  TestEnv env;
  TGVOmain run_window;
  int driver_calls = 0;
  // The default body lets a run succeed. A test can put another body in its place to make the run
  // fail, as the one with the database error does.
  gorvo::test::driver_stand_in driver{[this](grvjob& job) {
    ++driver_calls;
    job.stop = false;
  }};

 private:
  std::function<bool(run_options&)> saved_options_;
};

TEST_F(MainWindowTest, OpensWithTheVersionInTheStatusBarAndTheDatabaseConnected) {
  Tgvo_UIF uif;
  start_outcome out = uif.form_init({});
  // Without a GO on the command line the start-up does not ask the program to end, so the window
  // can be shown.
  EXPECT_FALSE(out.end_now);
  const QString version = uif.StatusBar1_panel1->text();
  EXPECT_EQ(version.toStdString(), "Version: " + program_version());
  EXPECT_TRUE(QRegularExpression("^Version: \\d+\\.\\d+\\.\\d+\\.\\d+$").match(version).hasMatch());
  EXPECT_EQ(uif.StatusBar1_panel0->text(), "2017");
  EXPECT_EQ(uif.windowTitle().toStdString(), main_caption);
  uif.show();
  EXPECT_TRUE(uif.isVisible());

  EXPECT_EQ(platform::main_db().path(), env.db_path());
  EXPECT_EQ(uif.db_f_name, env.db_path());
  ASSERT_EQ(uif.ListBox1->count(), 2);
  EXPECT_EQ(uif.ListBox1->item(0)->text().toStdString(), "Data Source=" + env.db_path() + ";");
  EXPECT_EQ(workbench().gvodpath(), env.data_path());
  // ppath always holds the folder of the last start.
  EXPECT_EQ(settings::read_string(gorvo_key, "ppath"), QDir::currentPath().toStdString());
  // Buttons whose windows come later are there, but disabled.
  EXPECT_FALSE(uif.Button5->isEnabled());
  EXPECT_FALSE(uif.Button1->isEnabled());
  EXPECT_TRUE(uif.Button2->isEnabled());
  EXPECT_TRUE(uif.Button3->isEnabled());
  // A start with complete settings shows no box at all. Tests of faulty settings rely on this when
  // they look for a caption.
  EXPECT_TRUE(captions().empty());
}

TEST_F(MainWindowTest, CommandLineWordsFormTheRunLineInOrder) {
  Tgvo_UIF uif;
  uif.form_init({"A=01.01.2000", "E=31.12.2001", "D=x", "S=____1", "P=p", "W=w", "?"});
  // Each word is added with a blank before it, so the line starts with one, and the order is that
  // of the command line.
  EXPECT_EQ(run_window.batch_line, " A=01.01.2000 E=31.12.2001 D=x S=____1 P=p W=w ?");
  // There is no GO among the words, so the line is only stored and the driver is not called. The
  // "?" brings up the help box.
  EXPECT_FALSE(uif.sim_call);
  EXPECT_EQ(driver_calls, 0);
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, help_caption);
  EXPECT_EQ(env.dialogs().log()[0].text, help_text);
  // E= is also the end date of the network runs.
  EXPECT_EQ(uif.net_end, "31.12.2001");
}

TEST_F(MainWindowTest, GoLineRunsOnceAndEndsTheProgram) {
  Tgvo_UIF uif;
  // The closing word is in small letters here and in capitals in other tests; both start the run.
  std::vector<std::string> params = {"A=01.01.2001", "E=31.12.2001", "D=DEMO_", "S=___10",
                                     "P=LOESS1",     "W=DEM",        "DP=" + env.data_path(), "W-", "go"};
  start_outcome out = uif.form_init(params);
  // The caller learns from the outcome that the program is to end, and with which status. The
  // window is never shown in such a run.
  EXPECT_TRUE(out.end_now);
  EXPECT_EQ(out.status, 0);
  EXPECT_TRUE(uif.sim_call);
  EXPECT_EQ(driver_calls, 1);
  EXPECT_EQ(run_window.batch_line.substr(run_window.batch_line.size() - 3), " go");
  EXPECT_FALSE(uif.isVisible());
  EXPECT_FALSE(run_window.running);
}

// A GO line without DP= runs in the data path of the settings, and only
// when that is a folder; fresh settings name one that does not exist.
TEST_F(MainWindowTest, GoWithoutDataPathRunsOnlyInAnExistingDataPathOfTheSettings) {
  const std::vector<std::string> line = {"A=01.01.2001", "E=31.12.2001", "D=DEMO_", "S=___10",
                                         "P=LOESS1",     "W=DEM",        "W-",           "GO"};
  {
    Tgvo_UIF uif;
    EXPECT_TRUE(uif.form_init(line).end_now);
    EXPECT_EQ(driver_calls, 1);
  }
  // Without this value the data path falls back to its default under the home folder, which does
  // not exist in the test.
  settings::delete_value(gorvo_key, "dpath");
  Tgvo_UIF uif;
  try {
    uif.form_init(line);
    FAIL() << "program_end expected";
  } catch (const platform::program_end& e) {
    // The refusal comes as an exception that carries the exit status and the text, not as a start
    // outcome.
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.text, "give DP=<folder>: the data path of the settings (" +
                          platform::expand_home("~/gorvo/gorvo_da") + ") is no existing folder");
  }
  // Still the one run of the first window: the second start ended before it reached the driver.
  EXPECT_EQ(driver_calls, 1);
  // The default path was used for the check and the message only, and was not written to the
  // settings.
  EXPECT_FALSE(settings::value_exists(gorvo_key, "dpath"));
}

// The paths of a command-line run are the run's: the settings keep theirs,
// so that a settings file shipped with a data path holds no folder of the
// machine it ran on.
TEST_F(MainWindowTest, GoRunLeavesThePathsOfTheSettingsAsTheyWere) {
  const std::string other = env.data_path() + "other.db";
  ASSERT_TRUE(QFile::copy(QString::fromStdString(env.db_path()), QString::fromStdString(other)));
  // A normal start writes the current folder here, so this made-up value shows afterwards whether
  // the GO run touched it.
  settings::write_string(gorvo_key, "ppath", "/somewhere");
  Tgvo_UIF uif;
  start_outcome out = uif.form_init({"PDB=" + other, "DP=" + env.dir(), "A=01.01.2001", "E=31.12.2001", "D=DEMO_",
                                     "S=___10", "P=LOESS1", "W=DEM", "W-", "GO"});
  EXPECT_TRUE(out.end_now);
  // The run itself does work with the paths of the command line; only the stored settings below
  // stay as they were.
  EXPECT_EQ(platform::main_db().path(), other);
  EXPECT_EQ(workbench().gvodpath(), env.dir());
  EXPECT_EQ(settings::read_string(gorvo_key, "database"), env.db_path());
  EXPECT_EQ(settings::read_string(gorvo_key, "dpath"), env.data_path());
  EXPECT_EQ(settings::read_string(gorvo_key, "ppath"), "/somewhere");
  EXPECT_FALSE(settings::value_exists(gorvo_key, "provider"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(env.config_dir() + "/gvodbhist.txt")));

  // A window made afterwards stores its paths again.
  Tgvo_UIF next;
  next.db_f_name = env.dir() + "x.db";
  // The data path does not exist, so checkgvodpath takes the folder of db_f_name instead and
  // stores it. This shows that the ban on storing belongs to the window of the GO run and does not
  // last beyond it.
  next.set_data_path("/nope/gorvo_da");
  next.checkgvodpath();
  EXPECT_EQ(settings::read_string(gorvo_key, "dpath"), env.dir());
}

TEST_F(MainWindowTest, GoRunAbandonedByAnErrorEndsWithAFailureStatus) {
  // The exception does not leave form_init. It comes back as status 1 in the outcome, with end_now
  // still set, so a calling script can tell a failed run from a good one.
  driver.body = [](grvjob&) { throw platform::db_error("disk I/O error"); };
  Tgvo_UIF uif;
  start_outcome out = uif.form_init({"A=01.01.2001", "E=31.12.2001", "D=DEMO_", "S=___10", "P=LOESS1", "W=DEM",
                                     "DP=" + env.data_path(), "W-", "GO"});
  EXPECT_TRUE(out.end_now);
  EXPECT_EQ(out.status, 1);
}

// A PDB= file that does not exist costs one warning. The start then goes on with the database of
// the settings, and the wrong name is not stored.
TEST_F(MainWindowTest, MissingPdbWarnsAndKeepsTheDatabaseOfTheSettings) {
  Tgvo_UIF uif;
  uif.form_init({"PDB=" + env.path("nope.db")});
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, pdb_missing_caption);
  EXPECT_EQ(env.dialogs().log()[0].text, pdb_missing_text);
  EXPECT_EQ(settings::read_string(gorvo_key, "database"), env.db_path());
  EXPECT_EQ(platform::main_db().path(), env.db_path());
}

TEST_F(MainWindowTest, PdbStarKeepsTheDatabaseAndAnExistingFileReplacesIt) {
  {
    Tgvo_UIF uif;
    // The star stands for the present database, and the key is recognised in small letters as
    // well.
    uif.form_init({"pdb=*"});
    EXPECT_EQ(uif.db_f_name, env.db_path());
    EXPECT_EQ(settings::read_string(gorvo_key, "database"), env.db_path());
  }
  // A second database file, named in another case than it is stored.
  const std::string other = env.data_path() + "Other.db";
  ASSERT_TRUE(QFile::copy(QString::fromStdString(env.db_path()), QString::fromStdString(other)));
  Tgvo_UIF uif;
  // The file is stored as Other.db. Where file names are case-sensitive, the typed name alone
  // would not open it, so the start-up has to find the real spelling, and it is that spelling
  // which is kept and stored.
  uif.form_init({"PDB=" + env.data_path() + "other.db"});
  EXPECT_EQ(uif.db_f_name, other);
  EXPECT_EQ(settings::read_string(gorvo_key, "database"), other);
  EXPECT_EQ(platform::main_db().path(), other);
  EXPECT_TRUE(captions().empty());
}

TEST_F(MainWindowTest, DataPathOfTheCommandLineOnlyWhenItExists) {
  const std::string other = env.dir();
  {
    Tgvo_UIF uif;
    uif.form_init({"DP=/nope/gorvo"});
    EXPECT_EQ(uif.data_path(), env.data_path());
    EXPECT_EQ(settings::read_string(gorvo_key, "dpath"), env.data_path());
    // The network runs take the DP= text as given, even though the window has refused the same
    // folder as its data path.
    EXPECT_EQ(uif.net_dpath, "/nope/gorvo");
  }
  Tgvo_UIF uif;
  uif.form_init({"DP=" + other});
  EXPECT_EQ(uif.data_path(), other);
  // In a start without GO, an accepted folder replaces the stored data path, unlike in a GO run.
  EXPECT_EQ(settings::read_string(gorvo_key, "dpath"), other);
}

TEST_F(MainWindowTest, OnlyTheExactTextNoSwitchesWaitingOnErrorOff) {
  struct row {
    const char* value;
    bool waits;
  };
  // The comparison is exact, so "No" with a capital still waits, as do an empty value and any
  // other word tried here.
  for (const row& r : std::vector<row>{{"no", false}, {"No", true}, {"", true}, {"yes", true}}) {
    settings::write_string(gorvo_key, "wait_on_error", r.value);
    Tgvo_UIF uif;
    uif.form_init({});
    EXPECT_EQ(workbench().wait_on_error(), r.waits) << r.value;
  }
}

TEST_F(MainWindowTest, MissingDataPathOfTheSettingsTakesTheDatabaseFolder) {
  settings::write_string(gorvo_key, "dpath", "/nope/gorvo_da");
  {
    Tgvo_UIF uif;
    uif.form_init({});
    EXPECT_TRUE(shown(datapath_caption));
    // The test database lies in env.data_path(), so the folder taken from the database is the same
    // path that the fixture had set.
    EXPECT_EQ(uif.data_path(), env.data_path());
    EXPECT_EQ(settings::read_string(gorvo_key, "dpath"), env.data_path());
    // rpath is written along with dpath, so the two name the same folder after the correction.
    EXPECT_EQ(settings::read_string(gorvo_key, "rpath"), env.data_path());
  }
  // No folder of the database either: "?".
  Tgvo_UIF uif;
  // A bare file name has no folder part that could replace the missing data path.
  uif.db_f_name = "gvoprm.db";
  uif.set_data_path("/nope/gorvo_da");
  uif.checkgvodpath();
  EXPECT_EQ(uif.data_path(), "?");
  EXPECT_EQ(settings::read_string(gorvo_key, "rpath"), "?");
}

TEST_F(MainWindowTest, FirstStartCreatesTheSettingsAndOffersTheConnectionEditor) {
  settings::delete_value(gorvo_key, "database");
  // The fixture has already written settings, so the values and then the whole file are removed to
  // get the state of a first start.
  settings::delete_value(gorvo_key, "dpath");
  // A settings file without the program's key.
  QFile::remove(QString::fromStdString(settings::file_path()));
  ASSERT_FALSE(settings::key_exists(gorvo_key));

  Tgvo_UIF uif;
  EXPECT_THROW(uif.form_init({}), platform::program_end);  // the editor is cancelled
  // The settings were created before the editor came up, so they remain although the start was
  // broken off.
  EXPECT_TRUE(settings::key_exists(gorvo_key));
  EXPECT_EQ(settings::read_string(gorvo_key, "dpath"), platform::expand_home("~/gorvo/gorvo_da"));
  EXPECT_EQ(settings::read_string(gorvo_key, "ppath"), QDir::currentPath().toStdString());
  EXPECT_EQ(uif.db_f_name, "?");
  EXPECT_TRUE(shown("database connection"));
}

TEST_F(MainWindowTest, ConnectionEditorGivesTheDatabaseFileAlsoWithoutAModePart) {
  // The missing file is what makes the start-up offer the connection editor.
  settings::write_string(gorvo_key, "database", env.path("gone.db"));
  for (const std::string& tail : {std::string(";Mode=Share Deny None"), std::string()}) {
    const std::string conn = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + env.db_path() + tail;
    // The answer is queued before the start, because form_init shows the editor and waits for its
    // result within the call.
    env.dialogs().answer_next([&](const platform::shown_box&, QDialog* dialog) {
      dialog->findChild<QLineEdit*>("connection_text")->setText(QString::fromStdString(conn));
      return platform::answer::ok;
    });
    Tgvo_UIF uif;
    uif.form_init({});
    EXPECT_EQ(uif.db_f_name, env.db_path()) << tail;
    EXPECT_EQ(platform::main_db().path(), env.db_path()) << tail;
    // The text is cut around the data source: what comes before it goes to ps and what comes after
    // it to rs. With the mode part, rs is "Mode=Share Deny None"; without it, rs is empty.
    EXPECT_EQ(uif.ps, "Provider=Microsoft.Jet.OLEDB.4.0;") << tail;
    EXPECT_EQ(uif.rs, tail.empty() ? "" : "Mode=Share Deny None") << tail;
    // Joining the parts gives the typed text back, except that a data source at the very end gains
    // a closing semicolon.
    EXPECT_EQ(uif.connection_string(), conn + (tail.empty() ? ";" : "")) << tail;
  }
}

TEST_F(MainWindowTest, UnattendedStartWithoutDatabaseEndsWithAClearMessage) {
  settings::write_string(gorvo_key, "database", env.path("gone.db"));
  // With nobody there to answer, an editor would leave the program waiting, so the start has to
  // end with a message that names the file.
  platform::set_unattended(true);
  Tgvo_UIF uif;
  try {
    uif.form_init({"A=01.01.2001", "E=31.12.2001", "D=DEMO_", "S=___10", "P=LOESS1", "W=DEM", "GO"});
    FAIL() << "program_end expected";
  } catch (const platform::program_end& e) {
    EXPECT_NE(e.status, 0);
    EXPECT_NE(e.text.find("gone.db"), std::string::npos);
    EXPECT_NE(e.text.find("cannot be opened"), std::string::npos);
  }
  EXPECT_TRUE(env.dialogs().log().empty());  // no editor offered
  EXPECT_EQ(driver_calls, 0);
}

TEST_F(MainWindowTest, DbcallReadsItsValuesAndAnEmptyNetworkRunsNothing) {
  {
    Tgvo_UIF uif;
    // The window enters itself in the global pointer when it is constructed, before form_init is
    // called.
    ASSERT_EQ(gvo_UIF, &uif);
    start_outcome out = uif.form_init({"DBCALL", "E=31.12.2020", "RS=r", "DP=" + env.dir(), "STC_ON"});
    // The database holds no network to run, so the call ends at once with status 0 and without a
    // single driver call.
    EXPECT_TRUE(out.end_now);
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(uif.sql_call);
    EXPECT_EQ(uif.net_end, "31.12.2020");
    EXPECT_EQ(uif.net_rs, "r");
    EXPECT_EQ(uif.net_dpath, env.dir());
    EXPECT_TRUE(uif.stc_on);
    EXPECT_EQ(driver_calls, 0);
    // The driver's map runs take the network plot's measures while the
    // program window runs the network.
    EXPECT_TRUE(plot_network_call);
  }
  // A start without DBCALL, or no program window, runs no network.
  EXPECT_FALSE(plot_network_call);
  Tgvo_UIF uif;
  uif.form_init({});
  EXPECT_FALSE(plot_network_call);
}

TEST_F(MainWindowTest, FolderChooserEscKeepsTheDataPathAndOkTakesTheChosenFolder) {
  Tgvo_UIF uif;
  uif.form_init({});
  env.dialogs().answer_next(platform::answer::cancel);  // "ESC"
  uif.Button3Click();
  EXPECT_EQ(uif.data_path(), env.data_path());

  const std::string chosen = env.dir() + "config";
  env.dialogs().answer_next([&](const platform::shown_box& box, QDialog* dialog) {
    EXPECT_EQ(box.caption, "path selection");
    // The caption was checked just before, so the dialog is known to be the folder chooser and the
    // cast fits.
    auto* chooser = static_cast<Tpath_sel*>(dialog);
    EXPECT_EQ(chooser->org_path, env.data_path());
    chooser->set_folder(chosen);
    chooser->Button1->click();  // "OK"
    return platform::answer::ok;
  });
  uif.Button3Click();
  // The chosen folder comes without a closing slash, and the window adds it, since data paths are
  // joined directly with file names.
  EXPECT_EQ(uif.data_path(), chosen + "/");
  EXPECT_EQ(settings::read_string(gorvo_key, "dpath"), chosen + "/");
  EXPECT_EQ(settings::read_string(gorvo_key, "rpath"), chosen + "/");
}

TEST_F(MainWindowTest, ClosingDuringARunEndsTheRunFirst) {
  Tgvo_UIF uif;
  uif.form_init({});
  uif.show();
  {
    // A run on the stack, as the run window's own run marks it.
    const run_going_mark going;
    run_window.running = true;
    // The first close only asks the run to stop: it sets run_abort and leaves the window open,
    // because the run is still on the stack below it.
    uif.close();
    EXPECT_TRUE(uif.isVisible());
    EXPECT_TRUE(run_abort);
    run_window.running = false;
  }
  // The mark is gone and running is false, so the same call now closes the window.
  uif.close();
  EXPECT_FALSE(uif.isVisible());
}

TEST(SmallDialogs, ConfirmationIsFalseUntilDeleteIsPressed) {
  TestEnv env;
  TAnfrageDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "ATTENTION !");
  // Set on purpose before asking: an approval left from an earlier question must not confirm the
  // next one.
  dlg.accept_ = true;
  env.dialogs().answer_next(platform::answer::cancel);
  EXPECT_FALSE(dlg.ask("delete plot ___10 ?"));
  EXPECT_EQ(dlg.Label1->text(), "delete plot ___10 ?");
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog*) {
    EXPECT_FALSE(dlg.accept_);  // reset when the dialog comes up
    dlg.OKBtn->click();
    return platform::answer::ok;
  });
  EXPECT_TRUE(dlg.ask("delete plot ___10 ?"));
  // Unattended, nothing is confirmed.
  EXPECT_FALSE(dlg.ask("delete plot ___10 ?"));
}

TEST(SmallDialogs, NameDialogGivesTheTypedName) {
  TestEnv env;
  Tfget_db_name dlg;
  EXPECT_EQ(dlg.windowTitle(), "Enter name of the new folder");
  EXPECT_EQ(dlg.db_name->text(), "xxxxx");
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog*) {
    dlg.db_name->setText("trial_2024");
    dlg.Button1->click();
    return platform::answer::ok;
  });
  // The name is returned as typed in place of the "xxxxx" that the field starts with.
  EXPECT_EQ(dlg.ask_name(), "trial_2024");
}

TEST(ConnectionText, DataSourceAndParts) {
  EXPECT_EQ(data_source_of("Provider=x;Data Source=/d/a.db;Mode=Read"), "/d/a.db");
  // The keyword is found in any case, and the value ends at the next semicolon or at the end of
  // the text. Without the keyword the result is empty.
  EXPECT_EQ(data_source_of("Provider=x;data source=/d/a.db"), "/d/a.db");
  EXPECT_EQ(data_source_of("Provider=x;"), "");
  // The first two parts keep their semicolons, so putting the parts together gives the whole text
  // again.
  EXPECT_EQ(split_connection("P=x;Data Source=/d/a.db;Mode=Read"),
            (std::vector<std::string>{"P=x;", "Data Source=/d/a.db;", "Mode=Read"}));
  // With nothing before the data source there is no first part, and the list has two entries
  // instead of three. The last is there even when it is empty, so the position of the data source
  // depends on the text.
  EXPECT_EQ(split_connection("Data Source=/d/a.db;"), (std::vector<std::string>{"Data Source=/d/a.db;", ""}));
}

}  // namespace
