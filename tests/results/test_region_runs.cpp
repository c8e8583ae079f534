// Regional runs: the object lines and their settings, the lines of
// "GISRUN.BAT", the result-table check, "prepare", the scenario rows, and
// the run loop through the real run window with a stand-in driver.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/result_output.h"
#include "frame/run_control.h"
#include "frame/run_line.h"
#include "frame/run_records.h"
#include "frame/up_calls.h"
#include "frame/workbench_services.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "results/region_dialogs.h"
#include "results/region_runs.h"
#include "results/region_window.h"
#include "run_windows/run_window.h"
#include "simulation/run_job.h"
#include "tests/results/region_map_table.h"
#include "tests/support/driver_stand_in.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Has the same values as object 17 in region_rows, so the text tests and the window tests expect
// the same line for it.
simulation_object trial_object() {
  simulation_object o;
  o.sim_obj = 17;
  o.data_set = "TRIAL";
  o.soil = "LS3";
  o.station = "ST1";
  o.r_factor = 1.2;
  return o;
}

}  // namespace

// ---- texts ----------------------------------------------------------------------

TEST(RegionLines, ObjectLineAndSettingsSuffixApplyOnce) {
  // The plot comes in as ready text, filled up with underscores when it is short: 12/1 is "__121",
  // while 12345/1 is "123451". The object number stands last, which lets object_number read it up
  // to the settings or the end of the line.
  const std::string line = object_line("__121", trial_object());
  EXPECT_EQ(line, "  S=__121 P=LS3 W=ST1 D=TRIAL RF=1.2 O=17");

  struct settings_case {
    region_settings s;
    std::string suffix;
  };
  // The years are typed by a user, so blanks around them are dropped: " 3 " becomes Z=3. Without a
  // repeat that piece is empty, which leaves two blanks before the closing bracket.
  region_settings repeat;
  repeat.repeat = true;
  repeat.repeat_years = " 3 ";
  const std::vector<settings_case> cases = {{region_settings{}, " [ L- Z- D- K+  ]"},
                                            {repeat, " [ L- Z- D- K+ Z=3 ]"}};
  for (const settings_case& c : cases) {
    const std::string once = apply_settings(line, settings_string(c.s));
    EXPECT_EQ(once, line + c.suffix);
    // Settings can be applied to a line that already has them, for example when the user presses
    // the button twice; the line must come out the same and not gain a second bracket.
    EXPECT_EQ(apply_settings(once, settings_string(c.s)), once);
    EXPECT_EQ(object_number(once), 17);
  }
  EXPECT_EQ(object_number(line), 17);  // no suffix: to the end of the line
  // A line without O= gives no number at all instead of 0, so it cannot be taken for a real
  // object.
  EXPECT_EQ(object_number("  S=__121 P=LS3"), std::nullopt);

  // Z- and Z=3 are two separate settings that share a letter: the first is the switch for
  // generated, the second holds the years of the repeat. Reading one must not disturb the other.
  const region_settings back = parse_settings("L+ Z- D+ K- Z=3");
  EXPECT_TRUE(back.lysimeter);
  EXPECT_FALSE(back.generated);
  EXPECT_TRUE(back.adapt_soil);
  EXPECT_FALSE(back.raw_rainfall);
  EXPECT_TRUE(back.repeat);
  EXPECT_EQ(back.repeat_years, "3");
}

// The data path loses its closing slash, "/data/x/" becoming DP=/data/x, and the object line is
// put in unchanged together with its bracket. L+ appears only for a lysimeter run, between G+ and
// the output frequency.
TEST(RegionLines, BatchLineWithItsPiecesAndOutputFrequencies) {
  region_batch b;
  b.program_dir = "/opt/gorvo";
  b.start = "01.01.1990";
  b.stop = "31.12.1998";
  b.data_path = "/data/x/";
  b.result_table = "RS_GIS_R_5";
  const std::string line = object_line("__121", trial_object()) + " [ L- Z- D- K+  ]";
  EXPECT_EQ(region_batch_line(b, line),
            "/opt/gorvo/gorvo  A=01.01.1990 E=31.12.1998 S+ SS   S=__121 P=LS3 W=ST1 D=TRIAL RF=1.2 O=17 "
            "[ L- Z- D- K+  ] DP=/data/x R=RS_GIS_R_5 W- P- GO !  G+  OF=300");
  b.lysimeter = true;
  EXPECT_NE(region_batch_line(b, line).find("G+  L+  OF=300"), std::string::npos);
  const std::vector<std::string> of = {" OF=1", " OF=5", " OF=10", " OF=30", " OF=300"};
  // The field holds the position in the list of choices, not the number of days: 0 to 4 stand for
  // OF=1, 5, 10, 30 and 300.
  for (int i = 0; i < 5; ++i) {
    b.output_frequency = i;
    const std::string l = region_batch_line(b, line);
    // Compares the end of the line, because a plain search for " OF=30" would also succeed on "
    // OF=300".
    EXPECT_EQ(l.substr(l.size() - of[static_cast<std::size_t>(i)].size()), of[static_cast<std::size_t>(i)]);
  }
}

TEST(RegionLines, BatchFileIsWrittenWithCrLfAndReadFromEitherLineEnd) {
  TestEnv env;
  const std::vector<std::string> lines = {"/opt/gorvo/gorvo  A=01.01.1990 O=17", "/opt/gorvo/gorvo  A=01.01.1990 O=18"};
  EXPECT_EQ(write_region_batch(env.data_path(), lines), lines);
  EXPECT_EQ(read_file(env.data_path() + "GISRUN.BAT"),
            "/opt/gorvo/gorvo  A=01.01.1990 O=17\r\n/opt/gorvo/gorvo  A=01.01.1990 O=18\r\n");
  // The file has bare line feeds and an empty line in the middle. The reader must drop the empty
  // line, otherwise it would come back as a third entry.
  platform::write_text_file(env.path("lf.bat"), lines[0] + "\n\n" + lines[1] + "\n");
  EXPECT_EQ(read_region_batch(env.path("lf.bat")), lines);
}

// Putting the patches' measured values in order keeps every column of every
// row, those entered on the patch's tab included.
TEST(RegionLines, OrderingThePatchMeasurementsKeepsEveryColumn) {
  TestEnv env;
  // Patch 170 is inserted first, so the rewrite has to change the order for the test to pass. One
  // row has a NULL in FIRST and the two differ in the columns compared below, so a value that is
  // lost or swapped is noticed.
  env.exec(
      "insert into gvo_mgdat (fname, FIRST, patch, UTLG, DATUM, M_IX, S0, S1, M_WERT, VARIATION, ANZAHL, KORREKTUR,"
      " ix, S_WERT) values"
      " ('TRIAL', '*', 170, 2, '2001-01-01', 1, 0, 3, 5, 0.5, 4, 'J', 'b', 6),"
      " ('TRIAL', NULL, 17, 1, '2001-01-01', 2, 0, 3, 3, 0.25, 3, 'N', 'a', -99);");
  rewrite_patch_measurements(env.db());
  // Sorted by rowid, the order in which the rows were written back; sorting by patch would hide a
  // rewrite that did nothing. coalesce makes the NULL visible as "-".
  auto rows = env.db().query(
      "select ix, coalesce(FIRST, '-') as f, UTLG, patch, VARIATION, ANZAHL, KORREKTUR, S_WERT from gvo_mgdat"
      " order by rowid");
  std::vector<std::string> got;
  while (rows.next())
    got.push_back(rows.as_string("ix") + " " + rows.as_string("f") + " " + rows.as_string("UTLG") + " " +
                  rows.as_string("patch") + " " + rows.as_string("VARIATION") + " " + rows.as_string("ANZAHL") + " " +
                  rows.as_string("KORREKTUR") + " " + rows.as_string("S_WERT"));
  // By patch first; nothing of either row is lost.
  EXPECT_EQ(got, (std::vector<std::string>{"a - 1 17 0.25 3 N -99", "b * 2 170 0.5 4 J 6"}));
}

// The prefix RS_ is added only when it is missing, and it is recognised in small letters too, so "
// rs_gis " is merely trimmed. The name is joined into SQL text, so blanks and semicolons are not
// accepted.
TEST(RegionLines, ResultTableNamesFollowTheRunLineRule) {
  EXPECT_EQ(normalise_result_table("GIS1"), "RS_GIS1");
  EXPECT_EQ(normalise_result_table(" rs_gis "), "rs_gis");
  EXPECT_TRUE(valid_result_table_name("RS_GIS_R_5"));
  EXPECT_FALSE(valid_result_table_name("RS_a b"));
  EXPECT_FALSE(valid_result_table_name("RS_x;drop"));
}

// ---- the window ------------------------------------------------------------------

namespace {

// Region TRIAL: objects 17 (plot P1 = 12/1) and 170 (plot P2 = 12345/1);
// object 18 names a plot that does not exist. One map object row for GEBIET.
const char* region_rows =
    "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, STARTDAT, STOPDAT) values "
    "('TRIAL', 12, 1, 'P1', 'LS3', 'ST1', '1995-01-01', '1998-12-31'),"
    "('TRIAL', 12345, 1, 'P2', 'LS3', 'ST1', '1990-01-01', '2000-12-31');"
    "insert into gvo_simob (sim_obj, fname, plot, soil, climate, r_faktor) values "
    "(17, 'TRIAL', 'P1', 'LS3', 'ST1', 1.2), (18, 'TRIAL', 'NONE', 'LS3', 'ST1', 1),"
    "(170, 'TRIAL', 'P2', 'LS3', 'ST1', 1);"
    "insert into gvo_mgdat (fname, patch, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR, ix) values "
    "('TRIAL', 170, '2001-01-01', 1, 0, 1, 5, 'N', 'b'), ('TRIAL', 17, '2001-02-01', 1, 0, 1, 4, 'N', 'c'),"
    "('TRIAL', 17, '2001-01-01', 1, 0, 1, 3, 'N', 'a');";


// Opens the region window on a small region in its own data folder. The tests call the click
// handlers directly, so a handler runs even where a button would be disabled or on another page.
class RegionWindow : public ::testing::Test {
 protected:
  // The rows, the data path and the map table have to be in place before the window is opened,
  // since it finds its region through them. The window is given the name of the shape file, but
  // only the table beside it is written here.
  void SetUp() override {
    env.exec(region_rows);
    workbench().set_gvodpath(env.data_path());
    gorvo::test::write_region_map_table(env.data_path() + "GISTRIAL.dbf", "TRIAL", {{1, "P1", 3}});
    open_region_window("GISTRIAL.shp", false);
  }
  // The window is held by a global pointer, so it is deleted and cleared here for the next test to
  // get a fresh one. This happens before env is destroyed, while the window's database still
  // exists.
  void TearDown() override {
    delete frm_gvo_region2;
    frm_gvo_region2 = nullptr;
    workbench().set_gvodpath("");
  }

  Tfrm_gvo_region2& w() { return region_window(); }

  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (int i = 0; i < w().CheckListBox1->count(); ++i) out.push_back(w().CheckListBox1->item(i)->text().toStdString());
    return out;
  }

  // A new scenario with the list prepared, all lines ticked, the period
  // and the settings fixed.
  void new_scenario_prepared() {
    w().RadioGroup2Click(0);
    w().Button8Click();
    w().Button13Click();
    // Has to follow Button8Click, because "prepare" replaces the scenario's table name with
    // RS_gis. This puts back the name that belongs to the scenario's number.
    w().Edit3->setText(QString::fromStdString("RS_GIS_R_" + std::to_string(w().scenario_id)));
    w().Button16Click();
  }

  TestEnv env;
};

}  // namespace

// Three objects are set up but object 18 names an unknown plot, so it gets no line. The list is
// built anew on each press, which keeps a second press from doubling it.
TEST_F(RegionWindow, PrepareBuildsOneLinePerFoundPlotOnceWithTheEarliestDates) {
  w().Button8Click();
  w().Button8Click();  // a second press gives the same lines
  EXPECT_EQ(lines(), (std::vector<std::string>{"  S=__121 P=LS3 W=ST1 D=TRIAL RF=1.2 O=17",
                                               "  S=123451 P=LS3 W=ST1 D=TRIAL RF=1 O=170"}));
  // Start and stop are both the earliest of the plots found: 1990 comes from P2 and 1998 from P1,
  // although P2 would last until 2000.
  EXPECT_EQ(w().sc_start->date(), QDate(1990, 1, 1));
  EXPECT_EQ(w().sc_stop->date(), QDate(1998, 12, 31));
  EXPECT_EQ(w().Edit3->text(), "RS_gis");
  EXPECT_EQ(w().CheckListBox1->item(0)->checkState(), Qt::Unchecked);

  // Edit5 holds the soil to look for and Edit7 the one that replaces it; the rest of the line
  // stays as it was.
  w().Edit5->setText("LS3");
  w().Edit7->setText("SL4");
  w().Button5Click();
  EXPECT_EQ(lines()[1], "  S=123451 P=SL4 W=ST1 D=TRIAL RF=1 O=170");
  w().Button13Click();
  // Leaves one line ticked and one not, so that inverting has to change both of them.
  w().CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
  w().Button15Click();
  EXPECT_EQ(w().CheckListBox1->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(w().CheckListBox1->item(1)->checkState(), Qt::Unchecked);
}

// A precursor of -99 marks a scenario row as still being filled in. Rows 4 and 6 both qualify and
// the lower number wins; its number goes into the scenario's name and into the name of the result
// table, which is created at once.
TEST_F(RegionWindow, NewScenarioTakesTheFirstRowStillBeingFilledIn) {
  env.exec("insert into SIM_SCEN (id, precursor) values (4, -99), (6, -99);");
  w().RadioGroup2Click(0);
  EXPECT_EQ(w().scenario_id, 4);
  EXPECT_EQ(w().Edit6->text(), "SCEN_4");
  EXPECT_EQ(w().Edit3->text(), "RS_GIS_R_4");
  EXPECT_TRUE(env.db().table_exists("RS_GIS_R_4"));
  ASSERT_FALSE(env.dialogs().log().empty());
  EXPECT_EQ(env.dialogs().log()[0].caption, "Message");
  EXPECT_EQ(env.dialogs().log()[0].text, "new scenario item created with id=4");

  // The scenario row is written; choosing it again gives back its settings.
  w().Button8Click();
  w().cyc_chkbx->setChecked(true);
  w().Edit8->setText("3");
  w().lys_chkbx->setChecked(true);
  w().pcr_chkbx->setChecked(false);
  ASSERT_TRUE(w().Button10Click());
  auto row = env.db().query("select * from SIM_SCEN where id = 4");
  ASSERT_TRUE(row.next());
  // Each control shows in one piece: lysimeter ticked gives L+, the cleared pcr_chkbx gives K-,
  // and the repeat of 3 years gives Z=3. The same text is put in brackets on every object line.
  EXPECT_EQ(row.as_string("settings"), "L+ Z- D- K- Z=3");
  EXPECT_EQ(row.as_string("res_tab"), "RS_gis");  // "prepare" names the table anew
  EXPECT_EQ(row.as_string("start"), "1990-01-01");
  // Writing the scenario replaces the -99, so the row no longer counts as being filled in and will
  // not be handed out as a new one.
  EXPECT_TRUE(row.value("precursor").is_null());
  EXPECT_EQ(w().sceList->currentData().toLongLong(), 4);
  EXPECT_EQ(lines()[0], "  S=__121 P=LS3 W=ST1 D=TRIAL RF=1.2 O=17 [ L+ Z- D- K- Z=3 ]");
  w().Button13Click();
  gorvo::test::screenshot(w(), "simulation");

  // Changed by hand first, so that the checks below can only succeed if choosing the scenario
  // really restores its settings.
  w().cyc_chkbx->setChecked(false);
  w().lys_chkbx->setChecked(false);
  w().RadioGroup2Click(1);
  // The entries carry the scenario number as a long long, so the number looked for is given the
  // same type.
  w().sceList->setCurrentIndex(w().sceList->findData(QVariant::fromValue(4LL)));
  w().sceListCloseUp();
  EXPECT_TRUE(w().cyc_chkbx->isChecked());
  EXPECT_EQ(w().Edit8->text(), "3");
  EXPECT_TRUE(w().lys_chkbx->isChecked());
  EXPECT_FALSE(w().pcr_chkbx->isChecked());
  EXPECT_FALSE(w().scenario_has_data);
}

// The scenario was saved for another data folder than the one in use. The lines are prepared and
// ticked, so only the differing path can stop the run, and it must do so before GISRUN.BAT is
// written.
TEST_F(RegionWindow, ScenarioOfAnotherDataPathIsNotRun) {
  env.exec("insert into SIM_SCEN (id, precursor, scenario, res_tab, gvo_dat, settings) "
           "values (9, 0, 'old', 'RS_OLD', '/elsewhere/', 'L- Z- D- K+ ');");
  w().Button8Click();
  w().Button13Click();
  w().RadioGroup2Click(1);
  w().sceList->setCurrentIndex(w().sceList->findData(QVariant::fromValue(9LL)));
  w().sceListCloseUp();
  // Drops the boxes shown while preparing, so that the refusal must be the only entry in the log.
  env.dialogs().clear_log();
  w().Button12Click();
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "Error");
  EXPECT_EQ(env.dialogs().log()[0].text,
            "actual directory is not consistent with scenario parameters - simulation impossible !");
  EXPECT_FALSE(platform::find_existing(env.data_path() + "GISRUN.BAT"));
}

TEST_F(RegionWindow, ResultTableCheckCreatesRenamesOrClearsTheTickedObjects) {
  w().Button8Click();
  // Missing: created, under the run line's name.
  w().Edit3->setText("GIS1");
  ASSERT_TRUE(w().check_result_table());
  EXPECT_EQ(w().Edit3->text(), "RS_GIS1");
  EXPECT_TRUE(env.db().table_exists("RS_GIS1"));

  // A name the database cannot take is refused.
  w().Edit3->setText("RS_a b");
  EXPECT_FALSE(w().check_result_table());
  EXPECT_EQ(env.dialogs().log().back().text, "invalid result table name: RS_a b");

  // Exists, and so does name + 1: "&No" makes name + 2.
  create_result_table(env.db(), "RS_GIS_R_5");
  create_result_table(env.db(), "RS_GIS_R_51");
  w().Edit3->setText("RS_GIS_R_5");
  // The handler is queued before the call that opens the dialog; it runs while the dialog is open
  // and presses its button as a user would. "No" tries numbers behind the name until one is free:
  // RS_GIS_R_51 is taken, so RS_GIS_R_52 is created.
  env.dialogs().answer_next([](const platform::shown_box& box, QDialog* d) {
    EXPECT_EQ(box.caption, "CONFIRM");
    static_cast<Ty_n_can_dlg*>(d)->Label1->text() == table_exists_text ? void() : ADD_FAILURE();
    gorvo::test::screenshot(*d);
    static_cast<Ty_n_can_dlg*>(d)->Button2->click();
    return platform::answer::ok;
  });
  ASSERT_TRUE(w().check_result_table());
  EXPECT_EQ(w().Edit3->text(), "RS_GIS_R_52");
  EXPECT_TRUE(env.db().table_exists("RS_GIS_R_52"));

  // "&Yes": only the ticked objects' rows go.
  env.exec("insert into RS_GIS_R_5 (datum, merkmal_id, objekt_id, wert) values "
           "('2001-01-01', 1, 17, 1), ('2001-01-01', 1, 170, 2), ('2001-01-01', 1, 1700, 3), ('2001-01-01', 1, 7, 4);");
  w().Button13Click();
  w().Edit3->setText("RS_GIS_R_5");
  env.dialogs().answer_next([](const platform::shown_box&, QDialog* d) {
    static_cast<Ty_n_can_dlg*>(d)->Button1->click();
    return platform::answer::ok;
  });
  ASSERT_TRUE(w().check_result_table());
  auto left = env.db().query("select objekt_id from RS_GIS_R_5 order by objekt_id");
  std::vector<long long> ids;
  while (left.next()) ids.push_back(left.value(0).integer());
  // Objects 7 and 1700 share digits with the ticked 17 and 170. They must survive, so the rows
  // have to be chosen by the whole number and not by a piece of its text.
  EXPECT_EQ(ids, (std::vector<long long>{7, 1700}));
  EXPECT_TRUE(w().Label23->isHidden());
}

// With no line ticked the preparations still take place: the batch file is written, though empty,
// and the measured values are put in order. They were inserted as b, c, a and come out as a, c, b.
TEST_F(RegionWindow, NoTickedLineWritesAnEmptyBatchRewritesTheMeasuredValuesAndRunsNothing) {
  w().RadioGroup2Click(0);
  w().Button8Click();
  w().Button16Click();
  int runs = 0;
  gorvo::test::driver_stand_in driver{[&](grvjob&) { ++runs; }};
  TGVOmain run_window;
  // The pointer refers to a window local to this test, so it is cleared right after the click and
  // does not outlive it.
  GVOmain = &run_window;
  w().Button12Click();
  GVOmain = nullptr;
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(read_file(env.data_path() + "GISRUN.BAT"), "");
  auto rows = env.db().query("select ix from gvo_mgdat order by rowid");
  std::string order;
  while (rows.next()) order += rows.as_string("ix");
  EXPECT_EQ(order, "acb");  // by patch, then date
  EXPECT_TRUE(w().Button12->isEnabled());
}

namespace {

// The real run window and job with a stand-in driver that writes one result
// row for its object, fails the job of `failing` as asked, and records the
// window's buttons while it runs.
class RegionRuns : public RegionWindow {
 protected:
  // Object 171 is added behind 170, so the object that fails has one before it and one after it,
  // and the tests can see that the loop goes on. The hook for the options is taken out, so no
  // dialog for them comes up before the runs.
  void SetUp() override {
    RegionWindow::SetUp();
    env.exec(
        "insert into gvo_simob (sim_obj, fname, plot, soil, climate, r_faktor) values "
        "(171, 'TRIAL', 'P1', 'LS3', 'ST1', 1);");
    saved_options_ = up_calls.show_run_options;
    up_calls.show_run_options = nullptr;
    reset_run_control();
    driver_.body = [this](grvjob& job) {
      const std::string object = simparm.objekt_id;
      if (ran.empty() && frm_wait) gorvo::test::screenshot(*frm_wait);
      ran.push_back(object);
      // One false stands for all three buttons being disabled; a single one left enabled would
      // make the entry true.
      buttons_enabled.push_back(w().Button12->isEnabled() || w().Button8->isEnabled() || w().Button4->isEnabled());
      platform::append_line(env.data_path() + "GISTRIAL" + object + ".MSG", "messages of " + object);
      // Called for every object although the table exists from the first one on, so it must leave
      // an existing table and its rows alone.
      create_result_table(env.db(), simparm.ergfile);
      env.db().exec("insert into " + simparm.ergfile + " (datum, merkmal_id, objekt_id, wert) values "
                    "('2001-12-31', 1, ?, 1)",
                    {std::stoll(object)});
      if (object == failing && fatal) fatal_error(1);
      if (object == failing) throw platform::db_error("database is locked");
      job.stop = false;
    };
    GVOmain = &run_window;
    run_window.refresh_interval_ms = 0;
  }
  // Puts the hook and the pointer back before the region window is deleted, so that later tests do
  // not meet this fixture's run window.
  void TearDown() override {
    GVOmain = nullptr;
    up_calls.show_run_options = saved_options_;
    RegionWindow::TearDown();
  }

  std::vector<std::string> ran;
  std::vector<bool> buttons_enabled;
  std::string failing = "170";
  bool fatal = false;
  TGVOmain run_window;

 private:
  gorvo::test::driver_stand_in driver_;
  std::function<bool(run_options&)> saved_options_;
};

}  // namespace

// The second of three objects fails with a database error. The loop has to catch it, note it in
// the report and the files, and carry on; the buttons stay disabled until the last object is done.
TEST_F(RegionRuns, AnAbandonedObjectIsReportedAndTheOthersRun) {
  new_scenario_prepared();
  // The scenario's table exists: "&No" gives the runs a new one.
  const std::string table = w().Edit3->text().toStdString() + "1";
  ASSERT_EQ(lines().size(), 3u);
  env.dialogs().clear_log();
  env.dialogs().answer_next([](const platform::shown_box&, QDialog* d) {
    static_cast<Ty_n_can_dlg*>(d)->Button2->click();
    return platform::answer::ok;
  });
  w().Button12Click();
  EXPECT_EQ(w().Edit3->text().toStdString(), table);

  EXPECT_EQ(ran, (std::vector<std::string>{"17", "170", "171"}));
  EXPECT_EQ(buttons_enabled, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(w().Button12->isEnabled());
  auto ids = env.db().query("select objekt_id from " + table + " order by objekt_id");
  std::vector<long long> rows;
  while (ids.next()) rows.push_back(ids.value(0).integer());
  EXPECT_EQ(rows, (std::vector<long long>{17, 170, 171}));

  bool warned = false;
  for (const platform::shown_box& b : env.dialogs().log())
    if (b.caption == "WARNING") {
      warned = true;
      EXPECT_EQ(b.text, "1 of 3 objects failed:\nO=170: database is locked\nmessages of every object in TRIAL.msg\n"
                        "2 objects ended, 1 failed, 0 did not run; the lines to run again are listed in " +
                            env.data_path() + "GISRUN.BAT.rerun");
    }
  EXPECT_TRUE(warned);
  // Exactly the failed line, numbered as `gorvo --line N GISRUN.BAT` counts.
  EXPECT_EQ(platform::read_lines(env.data_path() + "GISRUN.BAT.rerun"), (std::vector<std::string>{"2"}));
  // Only the object that failed gets an .ERR file, so its presence tells which runs to look into.
  EXPECT_TRUE(platform::find_existing(env.data_path() + "GISTRIAL170.ERR"));
  EXPECT_FALSE(platform::find_existing(env.data_path() + "GISTRIAL17.ERR"));

  // One block per object: its run line, then its messages.
  const std::vector<std::string> msg = platform::read_lines(env.data_path() + "TRIAL.msg");
  std::vector<std::string> blocks;
  for (const std::string& l : msg)
    if (l.find(" A=") != std::string::npos) blocks.push_back(l.substr(l.find(" O=") + 3, 3));
  EXPECT_EQ(blocks, (std::vector<std::string>{"17 ", "170", "171"}));
  EXPECT_NE(std::find(msg.begin(), msg.end(), "messages of 170"), msg.end());
  EXPECT_NE(std::find(msg.begin(), msg.end(), "object 170 failed: database is locked"), msg.end());

  // The lines carry the final table and the program's own folder.
  const std::vector<std::string> batch = read_region_batch(env.data_path() + "GISRUN.BAT");
  ASSERT_EQ(batch.size(), 3u);
  // The blank behind the name makes sure the whole name is matched and not just the beginning of a
  // longer one.
  EXPECT_NE(batch[0].find(" R=" + table + " "), std::string::npos);
  EXPECT_NE(batch[0].find(" G+ "), std::string::npos);
  EXPECT_EQ(w().PageControl1->currentWidget(), w().TabSheet2);
}

// A fatal error ends that object's run, not the program: the rows before
// it stay, the objects after it run, and the report names the error.
TEST_F(RegionRuns, AFatalErrorEndsTheObjectAndTheOthersRun) {
  fatal = true;
  new_scenario_prepared();
  // No answer is queued for the question about the existing table, and the rows are looked up
  // under this same name, so the runs must keep the scenario's table.
  const std::string table = w().Edit3->text().toStdString();
  env.dialogs().clear_log();
  EXPECT_NO_THROW(w().Button12Click());
  EXPECT_EQ(ran, (std::vector<std::string>{"17", "170", "171"}));
  for (int object : {17, 170, 171}) {
    auto rows = env.db().query_value("select count(*) from " + table + " where objekt_id = ?", {object});
    EXPECT_EQ(rows->integer(), 1) << object;
  }
  EXPECT_TRUE(platform::find_existing(env.data_path() + "GISTRIAL170.ERR"));
  EXPECT_FALSE(platform::find_existing(env.data_path() + "GISTRIAL171.ERR"));
  bool warned = false;
  for (const platform::shown_box& b : env.dialogs().log())
    if (b.caption == "WARNING") {
      warned = true;
      EXPECT_NE(b.text.find("O=170: GVE  1:  error opening file / file not found"), std::string::npos) << b.text;
    }
  EXPECT_TRUE(warned);
  EXPECT_TRUE(w().Button12->isEnabled());
}

// The marks in GVO_RSLT are shared by all scenarios. At the start they stand at 1 and 3, while
// scenario 5 has only result 2, so the window must set them from the scenario before the dialog
// opens.
TEST_F(RegionWindow, SelectedResultsBecomeTheScenarioAttributes) {
  env.exec(
      "insert into GVO_RSLT (ITEM_IX, RESULTNR, RESULTAT, I_TYPE, AUSWAHL) values "
      "(1, 1, 'NMIN', 0, '*'), (2, 2, 'LEACH', 1, ' '), (3, 3, 'SOC', 0, '*');"
      "insert into SIM_SCEN (id, precursor, scenario, gvo_dat) values (5, 0, 'SCEN_5', '');"
      "insert into SCE_X_MKML (scenario_id, merkmal_id) values (5, 2);");
  w().RadioGroup2Click(1);
  w().sceList->setCurrentIndex(w().sceList->findData(QVariant::fromValue(5LL)));
  w().sceListCloseUp();
  std::string marks_shown;
  // Runs while the dialog is open: it first notes the marks the user would see, then changes one
  // the way the dialog does. After the dialog is confirmed, the marks are read back as the
  // scenario's attributes.
  env.dialogs().answer_next([&](const platform::shown_box& box, QDialog*) {
    EXPECT_TRUE(box.is_dialog);
    auto m = env.db().query("select RESULTNR from GVO_RSLT where AUSWAHL = '*' order by RESULTNR");
    while (m.next()) marks_shown += m.as_string(0);
    // The user ticks SOC as well; the dialog marks it at once.
    env.db().exec("update GVO_RSLT set AUSWAHL = '*' where RESULTNR = 3");
    return platform::answer::ok;
  });
  w().Button11Click();
  EXPECT_EQ(marks_shown, "2");
  auto a = env.db().query("select merkmal_id from SCE_X_MKML where scenario_id = 5 order by merkmal_id");
  std::string attributes;
  while (a.next()) attributes += a.as_string(0);
  // The numbers are strung together without a separator, so "23" means the results 2 and 3, the
  // old one kept and the new one added.
  EXPECT_EQ(attributes, "23");
}
