// The region window on the demo plot, as a user drives it: the result
// selection it shares with plot runs, and its results page after a regional
// run through the program's run window and the real driver.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QFile>
#include <QTableWidget>
#include <QTimer>

#include <string>
#include <vector>

#include "frame/run_control.h"
#include "runs/run_pool.h"
#include "frame/workbench_services.h"
#include "gorvo_build_paths.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "results/region_dialogs.h"
#include "results/region_runs.h"
#include "results/region_window.h"
#include "run_windows/run_window.h"
#include "run_windows/result_selection_dialog.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/demo_region.h"
#include "tests/e2e/workbench_fixture.h"
#include "tests/results/region_map_table.h"
#include "tests/support/screenshot.h"
#include "workbench/main_window.h"
#include "workbench/program_start.h"

namespace platform = gorvo::platform;
using gorvo::e2e::demo_plot;

namespace {

class RegionWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(program.start({"PDB=" + plot.env.db_path()}).end_now);
    program.main_window().set_data_path(plot.env.data_path());
    plot.env.exec(gorvo::e2e::two_patch_region_rows);
    dp = platform::normalise_dir(workbench().gvodpath());
    gorvo::test::write_region_map_table(dp + "GISDEMO_.dbf", "DEMO_", {{1, "P", 2}, {2, "P", 1}});
    open_region_window("GISDEMO_.shp", false);
  }
  void TearDown() override {
    delete frm_gvo_region2;
    frm_gvo_region2 = nullptr;
  }
  Tfrm_gvo_region2& w() { return region_window(); }
  long long result_number(const std::string& name) {
    return plot.env.db().query_value("select RESULTNR from GVO_RSLT where RESULTAT = ?", {name})->integer();
  }
  // The marked result numbers, ascending.
  std::vector<long long> marks() {
    std::vector<long long> out;
    auto c = plot.env.db().query("select RESULTNR from GVO_RSLT where AUSWAHL = '*' order by RESULTNR");
    while (c.next()) out.push_back(c.value(0).integer());
    return out;
  }
  std::vector<long long> scenario_attributes(long long scenario) {
    std::vector<long long> out;
    auto c = plot.env.db().query("select merkmal_id from SCE_X_MKML where scenario_id = ? order by merkmal_id",
                                 {scenario});
    while (c.next()) out.push_back(c.value(0).integer());
    return out;
  }
  // A new scenario over both objects, one year, with its result table.
  std::string new_scenario() {
    w().RadioGroup2->click(0);  // "create a new  "
    w().Button8->click();       // "prepare"
    w().Button13->click();      // "all"
    w().sc_start->setDate(QDate(2001, 1, 1));
    w().sc_stop->setDate(QDate(2001, 12, 31));
    const std::string table = "RS_GIS_R_" + std::to_string(w().scenario_id);
    w().Edit3->setText(QString::fromStdString(table));
    w().Button16->click();  // "OK"
    return table;
  }
  // The scenario chosen on the page "results", as its list closes.
  void choose_results_of(long long scenario) {
    w().PageControl1->setCurrentWidget(w().TabSheet2);
    w().fill_scenarios();
    w().DBLookupComboBox3->setCurrentIndex(w().DBLookupComboBox3->findData(QVariant::fromValue(scenario)));
    w().DBLookupComboBox3CloseUp();
  }

  demo_plot plot;
  gorvo_program program;
  std::string dp;
};

// Ticks the entry `name` in the result-selection dialog as a click does.
void tick(QDialog* dialog, const std::string& name) {
  auto* sel = qobject_cast<Tsel_res_frm*>(dialog);
  ASSERT_NE(sel, nullptr);
  sel->fill_result_list();
  auto* list = sel->findChild<QListWidget*>("CheckListBox1");
  ASSERT_NE(list, nullptr);
  const auto found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << name;
  found.front()->setCheckState(Qt::Checked);
}

// The next dialog is answered by ticking `name` and then `a`.
void answer_ticking(platform::scripted_dialogs& dialogs, const std::string& name, platform::answer a) {
  dialogs.answer_next([name, a](const platform::shown_box&, QDialog* d) {
    tick(d, name);
    return a;
  });
}

}  // namespace

TEST_F(RegionWindow, SelectResultsCancelLeavesTheSharedSelection) {
  const long long nmin = result_number("NMIN_0_3");
  plot.select_results({116, 100});
  const std::vector<long long> plot_selection = marks();
  ASSERT_EQ(plot_selection.size(), 2u);
  new_scenario();
  const long long scenario = w().scenario_id;
  // The window says whose selection it changes.
  ASSERT_TRUE(w().Results->isVisible());
  EXPECT_TRUE(w().shared_selection->isVisible());
  EXPECT_EQ(w().shared_selection->text().toStdString(), shared_selection_text);
  gorvo::test::screenshot(w(), "shared_selection");

  // The user ticks mineral N and cancels: the dialog had marked it at once.
  bool ticked_in_dialog = false;
  plot.env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    tick(d, "NMIN_0_3");
    ticked_in_dialog = marks() == std::vector<long long>{nmin};
    return platform::answer::cancel;
  });
  w().Button11->click();  // "select results"
  EXPECT_TRUE(ticked_in_dialog);
  EXPECT_EQ(marks(), plot_selection);
  EXPECT_TRUE(scenario_attributes(scenario).empty());

  // "OK" makes the ticked attribute the scenario's and, shared, that of
  // plot runs.
  answer_ticking(plot.env.dialogs(), "NMIN_0_3", platform::answer::ok);
  w().Button11->click();
  EXPECT_EQ(scenario_attributes(scenario), std::vector<long long>{nmin});
  EXPECT_EQ(marks(), std::vector<long long>{nmin});

  // A second Cancel keeps the scenario's attributes and the marks.
  answer_ticking(plot.env.dialogs(), "N_leach", platform::answer::cancel);
  w().Button11->click();
  EXPECT_EQ(scenario_attributes(scenario), std::vector<long long>{nmin});
  EXPECT_EQ(marks(), std::vector<long long>{nmin});
}

TEST_F(RegionWindow, ResultsPageListsTheTablesAttributes) {
  // The run writes what plot runs select; "select results" is never pressed.
  plot.select_results({116, 100});
  const std::string table = new_scenario();
  const long long scenario = w().scenario_id;
  ASSERT_TRUE(scenario_attributes(scenario).empty());
  plot.env.dialogs().answer_next(platform::answer::yes);  // the result table exists: clear the objects' rows
  w().Button12->click();  // "model run (region)"
  ASSERT_TRUE(plot.env.db().table_exists(table));

  std::vector<std::string> held;
  {
    auto c = plot.env.db().query("select r.RESULTAT from (select distinct merkmal_id from " + table +
                                 ") m join GVO_RSLT r on r.RESULTNR = m.merkmal_id order by m.merkmal_id");
    while (c.next()) held.push_back(c.as_string(0));
  }
  ASSERT_EQ(held.size(), 2u);

  choose_results_of(scenario);
  std::vector<std::string> listed;
  for (int i = 0; i < w().res_list->count(); ++i)  // each entry keeps its code beside the long name
    listed.push_back(w().res_list->itemData(i).toList().value(2).toString().toStdString());
  EXPECT_EQ(listed, held);
  ASSERT_EQ(w().res_list->currentIndex(), 0);

  // Each listed attribute gives its figures.
  w().res_start->setDate(QDate(2001, 1, 1));
  w().res_stop->setDate(QDate(2001, 12, 31));
  w().CheckBox1->setChecked(true);
  w().Button23->click();  // "select data"
  EXPECT_EQ(w().DBGrid1->rowCount(), 2);
  EXPECT_EQ(w().Label21->text().left(17), "regional average=");
  EXPECT_NE(w().Label21->text(), "regional average=no values");
  gorvo::test::screenshot(w(), "results_attributes");
}

TEST_F(RegionWindow, SingleValuesLeaveNoFiguresOfTheSelectionBefore) {
  // A scenario whose result table holds two yearly values of the mineral N
  // of the profile (116, a state) for each object.
  plot.env.exec(
      "insert into SIM_SCEN (id, precursor, scenario, start, stop, res_tab, gvo_dat, settings) values "
      "(7, 0, 'SCEN_7', '2001-01-01', '2002-12-31', 'RS_SEVEN', '', 'L- Z- D- K+ ');"
      "create table RS_SEVEN (id integer primary key, datum text, merkmal_id integer, objekt_id integer, wert real);"
      "insert into RS_SEVEN (datum, merkmal_id, objekt_id, wert) values "
      "('2001-12-31', 116, 1, 1), ('2002-12-31', 116, 1, 3), ('2001-12-31', 116, 2, 5), ('2002-12-31', 116, 2, 7);");
  choose_results_of(7);
  ASSERT_EQ(w().res_list->count(), 1);
  EXPECT_EQ(w().res_list->currentText(), "NMIN_PRFL \u2013 mineral N in soil profile (0-smax) [kg/ha]");
  w().res_start->setDate(QDate(2001, 1, 1));
  w().res_stop->setDate(QDate(2002, 12, 31));

  // Aggregated: the objects' means 2 (2 ha) and 6 (1 ha).
  w().CheckBox1->setChecked(true);
  w().Button23->click();
  ASSERT_EQ(w().DBGrid1->rowCount(), 2);
  EXPECT_EQ(w().Label21->text(), "regional average=3.333");  // (2 * 2 + 6 * 1) / 3
  EXPECT_EQ(w().Label22->text(), "maximum value   =6");
  EXPECT_EQ(w().Label26->text(), "minimum value   =2");

  // Every single value: the figures of the aggregation before are gone.
  w().CheckBox1->setChecked(false);
  w().Button23->click();
  EXPECT_EQ(w().DBGrid1->rowCount(), 4);
  EXPECT_EQ(w().Label21->text(), "regional average");
  EXPECT_EQ(w().Label22->text(), "maximum");
  EXPECT_EQ(w().Label26->text(), "minimum");
  gorvo::test::screenshot(w(), "single_values");
}

// "end" in the waiting window of a run on worker processes: no further
// object starts, the objects going are ended, and the box at the end says
// how many objects ended, failed and did not run, and names the file that
// lists the lines to run again.
TEST_F(RegionWindow, EndInTheWaitingWindowStopsAPoolAndListsTheLinesToRunAgain) {
  plot.select_results({116, 100});
  new_scenario();
  worker_program = GORVO_TEST_BINARY_DIR "/gorvo";
  platform::settings::write_int(platform::settings::gorvo_key, "pool_workers", 2);
  struct no_pool {
    ~no_pool() { worker_program.clear(); }
  } after;
  // Pressed as soon as the button shows, while the workers run.
  bool pressed = false;
  QTimer press;
  press.setInterval(10);
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (pressed || !frm_wait || !frm_wait->end_button->isVisible()) return;
    gorvo::test::screenshot(*frm_wait, "pool_with_end");
    frm_wait->end_button->click();
    pressed = true;
  });
  press.start();
  plot.env.dialogs().clear_log();
  plot.env.dialogs().answer_next(platform::answer::yes);  // the result table exists: clear the objects' rows
  w().Button12->click();
  press.stop();
  ASSERT_TRUE(pressed);
  const std::string rerun = dp + region_batch_file_name + ".rerun";
  ASSERT_FALSE(plot.env.dialogs().log().empty());
  const std::string said = plot.env.dialogs().log().back().text;
  // Pressed at the workers' first answer: the objects have hardly begun, but
  // on a busy machine one of them may still have ended before the press; a
  // line that ended is merged and not listed, whichever of the two it is.
  const std::vector<std::string> again = platform::read_lines(rerun);
  ASSERT_FALSE(again.empty());
  ASSERT_LE(again.size(), 2u);
  if (again.size() == 2) {
    EXPECT_EQ(again[0], "1");
    EXPECT_EQ(again[1], "2");
  } else {
    EXPECT_TRUE(again[0] == "1" || again[0] == "2") << again[0];
  }
  const int not_run = static_cast<int>(again.size());
  EXPECT_NE(said.find(std::to_string(2 - not_run) + " objects ended, 0 failed, " + std::to_string(not_run) +
                      " did not run; the lines to run again are listed in " + rerun),
            std::string::npos)
      << said;
}

// A plot run held in the run window ("stop" pressed, so its button reads
// "go on"): "model run (region)" starts nothing beside it, not even with
// worker processes at hand, and says why; once the held run has ended the
// region runs.
TEST_F(RegionWindow, RunRefusedWhileARunIsHeld) {
  plot.select_results({116, 100});
  const std::string table = new_scenario();
  const std::string batch = dp + region_batch_file_name;
  QFile::remove(QString::fromStdString(batch));
  // Two objects would go to two workers of the built program.
  worker_program = GORVO_TEST_BINARY_DIR "/gorvo";
  platform::settings::write_int(platform::settings::gorvo_key, "pool_workers", 2);
  struct no_pool {
    ~no_pool() { worker_program.clear(); }
  } after;

  // What the user does while the plot run goes: hold it, press the region's
  // run, end the held run.
  bool refused_while_held = false;
  gorvo::e2e::run_window_user user([&] {
    plot.env.dialogs().clear_log();
    w().Button12->click();  // "model run (region)"
    refused_while_held = !plot.env.dialogs().log().empty() &&
                         plot.env.dialogs().log().back().text.find(run_going_text) != std::string::npos;
    gorvo::test::screenshot(w(), "region_run_refused");
    GVOmain->Button2->click();  // "end"
  });
  GVOmain->run(plot.run_line("01.01.2001", "31.12.2010", "RS_DEMO_", 300));

  EXPECT_TRUE(user.acted());
  EXPECT_TRUE(refused_while_held);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(batch)));  // nothing prepared, no worker started
  EXPECT_FALSE(plot.env.db().table_exists(table) &&
               plot.env.db().query_value("select count(*) from " + table)->integer() > 0);
  EXPECT_EQ(run_refused_because(), nullptr);

  // The held run has ended: the region runs (here in this process).
  worker_program.clear();
  plot.env.dialogs().clear_log();
  plot.env.dialogs().answer_next(platform::answer::yes);  // the result table exists: clear the objects' rows
  w().Button12->click();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(batch)));
  ASSERT_TRUE(plot.env.db().table_exists(table));
  EXPECT_GT(plot.env.db().query_value("select count(*) from " + table)->integer(), 0);
  for (const platform::shown_box& b : plot.env.dialogs().log())
    EXPECT_EQ(b.text.find(run_going_text), std::string::npos) << b.text;
}
