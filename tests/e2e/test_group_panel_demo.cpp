// The group panel of the plot workbench on the demo database, as a user
// drives it: "group simulation" of the data set's menu, the panel's boxes and
// list, and "model run (group)" through the run window, once with a stand-in
// driver and once with the real one.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db.h"
#include "platform/files.h"
#include "run_windows/result_selection_dialog.h"
#include "run_windows/run_window.h"
#include "simulation/run_job.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/workbench_fixture.h"
#include "tests/support/driver_stand_in.h"
#include "tests/support/screenshot.h"
#include "workbench/group_panel.h"
#include "workbench/main_window.h"
#include "workbench/plot_workbench.h"
#include "workbench/program_start.h"
#include "workbench/settings_window.h"

namespace platform = gorvo::platform;
using gorvo::e2e::demo_plot;

namespace {

// Gives "<missing>" for a file that cannot be opened, so a check can tell an absent file from an
// empty one, which gives "". The file is opened without text mode, so the "\r\n" line ends of the
// batch file arrive unchanged.
std::string file_bytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

// A copy of the demo plot under field 8 with the same description.
const char* const second_plot =
    "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, IMMISSION, LTEM, NIED, CREP, NLEVEL, NFK0,"
    " GEOBREITE, STARTDAT, STOPDAT, WMZ) select fname, 8, UTLG, SBEZ, STANDORT, WETTER, IMMISSION, LTEM, NIED, CREP,"
    " NLEVEL, NFK0, GEOBREITE, STARTDAT, STOPDAT, WMZ from gvo_fxdat where fname = 'DEMO_' and SNR = 1;"
    "insert into gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN, SPEC)"
    " select FNAME, 8, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN, SPEC from gvo_madat where SNR = 1;";

// Each test starts with a data set of eight plots, the last being the copy under field 8, and with
// known values in the settings behind the panel's boxes. The tests then open the panel through the
// tree menu, set its controls, press "Button12" and judge the batch file, the message copies, the
// boxes shown and the database.
class GroupPanel : public gorvo::e2e::plot_workbench_test {
 protected:
  void SetUp() override {
    // The copy and the settings are stored before the plot selection opens, so the tree and the
    // panel start from them.
    plot.env.exec(second_plot);
    settings_model s;
    s.load();
    s.value("k_prec") = "0";
    s.value("sgen") = "1";
    s.value("stst") = "1";
    s.value("lysm") = "0";
    // A failed save ends SetUp here, and googletest then skips the test body, so no test runs on
    // other settings.
    ASSERT_FALSE(s.save().has_value());
    open_plot_selection();
  }
  QTreeWidgetItem* demo_set() { return w().TreeView1->topLevelItem(0)->child(0); }

  // Takes the user's way: a right click on the data set brings up the tree's popup menu, and its
  // "group simulation" entry shows the panel.
  Tscenario_cntrl& open_panel() {
    w().press_item(demo_set(), Qt::RightButton);
    auto* menu = w().findChild<QMenu*>("tree_popup");
    EXPECT_NE(menu, nullptr);
    for (QAction* a : menu->actions())
      if (a->text() == "group simulation") {
        // Triggering a disabled action does nothing in Qt, so this names the cause when the panel
        // does not appear.
        EXPECT_TRUE(a->isEnabled());
        a->trigger();
      }
    auto* panel = w().findChild<Tscenario_cntrl*>("scenario_cntrl");
    EXPECT_NE(panel, nullptr);
    return *panel;
  }
  // The demo plot and its copy, the first and the last entry.
  static void check_both(Tscenario_cntrl& p) {
    // Clears every check mark first, so exactly two plots are chosen whatever the list held
    // before.
    p.Button14->click();
    p.CheckListBox1->item(0)->setCheckState(Qt::Checked);
    p.CheckListBox1->item(p.CheckListBox1->count() - 1)->setCheckState(Qt::Checked);
  }
  // The path ends with a slash; file names are appended to it directly.
  std::string data_path() const { return plot.env.data_path(); }
  std::string batch_file() const { return data_path() + "SZERUN.BAT"; }
};

TEST_F(GroupPanel, OpensWithTheDataSetsPlotsAndTheSettingsBoxes) {
  Tscenario_cntrl& p = open_panel();
  EXPECT_EQ(w().pages->currentWidget(), &p);
  EXPECT_EQ(p.Label23->text(), "DEMO_");
  // Ends the test on a wrong count, because the next lines reach into the list up to item 7.
  ASSERT_EQ(p.CheckListBox1->count(), 8);
  EXPECT_EQ(p.CheckListBox1->item(0)->text(), "Plot 10: demo plot");
  EXPECT_EQ(p.CheckListBox1->item(1)->text(), "Plot 20: demo grassland");
  EXPECT_EQ(p.CheckListBox1->item(7)->text(), "Plot 80: demo plot");
  EXPECT_EQ(p.CheckListBox1->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(p.sc_start->date(), QDate(2001, 1, 1));
  EXPECT_EQ(p.sc_stop->date(), QDate(2010, 12, 31));
  // The four boxes follow the settings saved in SetUp: the two stored as 0 are clear, the two
  // stored as 1 are ticked.
  EXPECT_FALSE(p.p_korr->isChecked());
  EXPECT_TRUE(p.gvo_sgen->isChecked());
  EXPECT_TRUE(p.gvo_ss->isChecked());
  EXPECT_FALSE(p.lys_chkbx->isChecked());
  EXPECT_EQ(p.gvo_of->currentText(), "annually");
  EXPECT_EQ(p.res_file->text(), "*");

  // all, invert, none
  p.Button13->click();
  EXPECT_EQ(p.CheckListBox1->item(1)->checkState(), Qt::Checked);
  // Makes the list mixed, so that inverting differs from checking all or none: item 0 goes from
  // clear to checked, item 1 from checked to clear.
  p.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
  p.Button15->click();
  EXPECT_EQ(p.CheckListBox1->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(p.CheckListBox1->item(1)->checkState(), Qt::Unchecked);
  p.Button14->click();
  EXPECT_EQ(p.CheckListBox1->item(0)->checkState(), Qt::Unchecked);

  // "select results" shows the run frame's result selection.
  p.Button11->click();
  EXPECT_TRUE(result_selection_dialog().isVisible());
  result_selection_dialog().close();

  // Choosing another node leaves the panel.
  w().press_item(demo_set()->child(1)->child(0), Qt::LeftButton);
  EXPECT_NE(w().pages->currentWidget(), &p);
}

TEST_F(GroupPanel, NothingCheckedWritesAnEmptyBatchFileAndRunsNothing) {
  Tscenario_cntrl& p = open_panel();
  int runs = 0;
  gorvo::test::driver_stand_in driver{[&](grvjob& job) {
    ++runs;
    job.stop = false;
  }};
  p.Button12->click();
  EXPECT_EQ(runs, 0);
  // The batch file is still written when nothing is checked: a file that was not there would read
  // as "<missing>".
  EXPECT_EQ(file_bytes(batch_file()), "");
}

// The driver stands in for the model: it notes each line, writes a message
// file, and the run of field 8 fails with a database error.
TEST_F(GroupPanel, EachCheckedPlotRunsUnderItsOwnKeyAndAFailedRunIsReported) {
  plot.env.exec(
      "delete from gvo_msdat;"
      "insert into gvo_msdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, ix, S_WERT)"
      " values ('DEMO_', 1, 0, '1999-01-01', 1, 0, 3, 5, 'old', 7)");
  const long long measured =
      plot.env.db().query_value("select count(*) from gvo_mvdat where fname = 'DEMO_' and SNR = 1")->integer();
  // With no measured values the count of rebuilt rows below would match at zero and prove nothing.
  ASSERT_GT(measured, 0);
  // Put there beforehand so that a run which leaves an existing copy in place is noticed.
  platform::write_lines(data_path() + "DEMO____10.msg", {"an older copy"});

  Tscenario_cntrl& p = open_panel();
  check_both(p);
  p.sc_start->setDate(QDate(2001, 1, 1));
  p.sc_stop->setDate(QDate(2001, 12, 31));
  p.gvo_of->setCurrentIndex(1);  // dayly
  // The star with blanks around it still counts as "*": the table name is taken from the plot's
  // description, "demo plot", and becomes R=demo_plot.
  p.res_file->setText(" * ");
  p.add_prm->setText("MC=5");
  p.CheckBox6->setChecked(true);
  gorvo::test::screenshot(w(), "group");

  std::vector<std::string> lines;
  gorvo::test::driver_stand_in driver{[&](grvjob& job) {
    // Noted before the throw below, so the failing run is counted too and two lines are expected.
    lines.push_back(GVOmain->batch_line);
    // Thrown before the message file is written: run ___80 has no messages of its own, and a copy
    // under its key could only hold those of the first plot.
    if (GVOmain->batch_line.find(" S=___80 ") != std::string::npos) throw platform::db_error("stand-in failure");
    // Forty characters reach just into the plot key: the text ends in "S=___1" for plot ___10,
    // which is enough to tell it from field 8.
    platform::write_lines(data_path() + "GORVOMSG.msg", {"messages of " + GVOmain->batch_line.substr(0, 40)});
    job.stop = false;
  }};
  plot.env.dialogs().clear_log();
  p.Button12->click();

  const std::string program_dir = QCoreApplication::applicationDirPath().toStdString();
  // Drops the trailing slash, since DP= carries the folder without it.
  const std::string dp = data_path().substr(0, data_path().size() - 1);
  const std::string tail = " P=LOESS1 W=DEM DP=" + dp + " W- P- S+ SS K- OF=1 R=demo_plot MC=5 GO ! ";
  // Both lines stand in the file, the failing plot's included, each with the program's path in
  // front; the driver gets the line without that path.
  EXPECT_EQ(file_bytes(batch_file()),
            program_dir + "/gorvo A=01.01.2001 E=31.12.2001 D=DEMO_ S=___10" + tail + "\r\n" + program_dir +
                "/gorvo A=01.01.2001 E=31.12.2001 D=DEMO_ S=___80" + tail + "\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "A=01.01.2001 E=31.12.2001 D=DEMO_ S=___10" + tail);

  // The first plot's simulation values were rebuilt and stay; its message
  // copy replaced the older one; the failed second run is named and leaves
  // no copy.
  auto db = plot.env.db();
  EXPECT_EQ(db.query_value("select count(*) from gvo_msdat where SNR = 1 and S_WERT = -99")->integer(), measured);
  EXPECT_EQ(db.query_value("select count(*) from gvo_msdat where ix = 'old'")->integer(), 0);
  EXPECT_EQ(file_bytes(data_path() + "DEMO____10.msg"), "messages of " + lines[0].substr(0, 40) + "\n");
  EXPECT_EQ(file_bytes(data_path() + "DEMO____80.msg"), "<missing>");
  EXPECT_TRUE(box_shown("plot ___80: stand-in failure"));
  EXPECT_FALSE(box_shown("plot ___10"));
  // The panel names the table each description became.
  EXPECT_EQ(p.table_names->text(),
            "result tables:\n___10: \"demo plot\" \u2192 demo_plot\n___80: \"demo plot\" \u2192 demo_plot");
  EXPECT_TRUE(w().isEnabled());
}

TEST_F(GroupPanel, ABlankInTheStationKeepsThatPlotOutAndNoOutputWritesNoTable) {
  // The batch line separates its parameters by blanks, so a station "D EM" would break W= into two
  // words.
  plot.env.exec("update gvo_fxdat set WETTER = 'D EM' where SNR = 8");
  Tscenario_cntrl& p = open_panel();
  check_both(p);
  p.gvo_of->setCurrentIndex(0);  // no output
  int runs = 0;
  gorvo::test::driver_stand_in driver{[&](grvjob& job) {
    ++runs;
    job.stop = false;
  }};
  plot.env.dialogs().clear_log();
  p.Button12->click();
  // Only the plot of field 1 is left to run, and the batch file likewise holds one line.
  EXPECT_EQ(runs, 1);
  const auto written = platform::read_lines(batch_file());
  ASSERT_EQ(written.size(), 1u);
  // Without output there is neither a frequency nor a result table to name, so both parameters
  // drop out of the line.
  EXPECT_EQ(written[0].find(" OF="), std::string::npos);
  EXPECT_EQ(written[0].find(" R="), std::string::npos);
  EXPECT_TRUE(box_shown("plot ___80: the weather station holds a blank"));
}

// Both plots through the real driver: one year each into one result table.
TEST_F(GroupPanel, TwoPlotsWithOneDescriptionRunOneAfterTheOther) {
  plot.select_results({116, 100});
  Tscenario_cntrl& p = open_panel();
  check_both(p);
  p.sc_start->setDate(QDate(2001, 1, 1));
  p.sc_stop->setDate(QDate(2001, 12, 31));
  p.gvo_of->setCurrentIndex(4);  // monthly
  // A name of its own replaces the star, so both plots write to RS_grp whatever their description.
  p.res_file->setText("grp");
  plot.env.dialogs().clear_log();
  p.Button12->click();
  EXPECT_FALSE(box_shown("did not end normally"));
  for (const char* key : {"___10", "___80"}) {
    // The copy is named by data set and plot key: "DEMO_" and "___10" give DEMO____10.msg.
    const std::string copy = file_bytes(data_path() + "DEMO_" + key + ".msg");
    // Also fails for a missing copy, which the next check alone would let pass, as "<missing>"
    // holds no budget message either.
    EXPECT_NE(copy.find(" GORVO finished  "), std::string::npos) << key;
    EXPECT_EQ(copy.find("Diff. in N-Budget"), std::string::npos) << key;
  }
  EXPECT_GT(plot.env.db().query_value("select count(*) from RS_grp")->integer(), 0);
}

}  // namespace
