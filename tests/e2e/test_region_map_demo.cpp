// The demo region from the import to the result map, as a user goes: the
// shapefile of gen_region.py imported for DEMO_ in "create GIS support", the
// map opened from the plot workbench's shapefile node, "GORVO  region", a new
// scenario with one result attribute, "model run (region)" for two objects
// through the program's run window and the real driver, "select data" and
// "show map".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/dbase.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/map.h"
#include "results/map_window.h"
#include "results/region_window.h"
#include "run_windows/run_window.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/demo_region.h"
#include "tests/support/screenshot.h"
#include "workbench/main_window.h"
#include "workbench/plot_workbench.h"
#include "workbench/program_start.h"

namespace platform = gorvo::platform;
using gorvo::e2e::demo_plot;

namespace {

class DemoRegionMap : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(program.start({"PDB=" + plot.env.db_path()}).end_now);
    uif().set_data_path(plot.env.data_path());
    gorvo::e2e::generate_region(plot.env.data_path());
  }
  void TearDown() override {
    delete frm_gvo_region2;
    frm_gvo_region2 = nullptr;
  }
  Tgvo_UIF& uif() { return program.main_window(); }
  demo_plot plot;
  gorvo_program program;
};

}  // namespace

TEST_F(DemoRegionMap, ImportedRegionRunsAndShowsItsResultMap) {
  ASSERT_NE(Karte, nullptr);
  gorvo::e2e::import_demo_region(uif());
  if (HasFatalFailure()) return;
  // Objects 1 (patches 1, 2: demo plot), 2 (3, 4: grassland), 3 (5, 6).
  ASSERT_EQ(plot.env.db().query_value("select count(*) from gvo_simob where fname = 'DEMO_'")->integer(), 3);

  QTreeWidgetItem* node = gorvo::e2e::shape_file_node();
  ASSERT_NE(node, nullptr);
  range_select->press_item(node, Qt::LeftButton);
  TKarte& map = *Karte;
  ASSERT_TRUE(map.isVisible());

  map.region_button->click();  // "GORVO  region"
  ASSERT_NE(frm_gvo_region2, nullptr);
  Tfrm_gvo_region2& w = region_window();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(map.isVisible());
  EXPECT_EQ(w.shape_file, "GISDEMO_.shp");
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet1);

  w.RadioGroup2->click(0);  // "create a new  "
  const long long scenario = w.scenario_id;
  ASSERT_GT(scenario, 0);
  w.Button8->click();  // "prepare"
  ASSERT_EQ(w.CheckListBox1->count(), 3);
  // The demo plot and the grassland; the catch-crop object stays unticked.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(w.CheckListBox1->item(i)->text().contains(QString(" O=%1").arg(i + 1))) << i;
    w.CheckListBox1->item(i)->setCheckState(Qt::Checked);
  }
  w.sc_start->setDate(QDate(2001, 1, 1));
  w.sc_stop->setDate(QDate(2002, 12, 31));
  EXPECT_EQ(w.gvo_of->currentIndex(), 4);  // annually
  const std::string table = "RS_GIS_R_" + std::to_string(scenario);
  w.Edit3->setText(QString::fromStdString(table));
  w.Button16->click();  // "OK"
  // The user ticks mineral N in the result selection.
  const long long nmin =
      plot.env.db().query_value("select RESULTNR from GVO_RSLT where RESULTAT = 'NMIN_0_3'")->integer();
  std::string selection_dialog;
  plot.env.dialogs().answer_next([&](const platform::shown_box& box, QDialog*) {
    selection_dialog = box.text;
    plot.env.db().exec("update GVO_RSLT set AUSWAHL = '*' where RESULTNR = ?", {nmin});
    return platform::answer::ok;
  });
  w.Button11->click();  // "select results"
  EXPECT_FALSE(selection_dialog.empty());
  EXPECT_EQ(plot.env.db().query_value("select count(*) from SCE_X_MKML where scenario_id = ?", {scenario})->integer(),
            1);
  gorvo::test::screenshot(w, "simulation");

  // "OK" made the result table; the run asks whether to clear the ticked
  // objects' rows in it.
  plot.env.dialogs().clear_log();
  plot.env.dialogs().answer_next(platform::answer::yes);
  w.Button12->click();  // "model run (region)"
  ASSERT_FALSE(plot.env.dialogs().log().empty());
  EXPECT_EQ(plot.env.dialogs().log().front().caption, "CONFIRM");
  for (const platform::shown_box& box : plot.env.dialogs().log())
    EXPECT_TRUE(box.caption != "WARNING" && box.caption != "Error") << box.caption << ": " << box.text;
  EXPECT_EQ(plot.env.dialogs().pending(), 0u);
  EXPECT_TRUE(w.Button12->isEnabled());

  const std::string dp = plot.env.data_path();
  for (int object : {1, 2}) {
    auto rows = plot.env.db().query("select wert from " + table + " where objekt_id = ? and merkmal_id = ?",
                                    {object, nmin});
    int n = 0;
    while (rows.next()) {
      ++n;
      EXPECT_TRUE(std::isfinite(rows.as_double("wert"))) << "object " << object;
    }
    EXPECT_EQ(n, 2) << "object " << object;  // annual output, two years
    gorvo::e2e::expect_clean_map_run(dp + "GISDEMO_" + std::to_string(object));
  }
  EXPECT_EQ(plot.env.db().query_value("select count(*) from " + table + " where objekt_id = 3")->integer(), 0);
  ASSERT_NE(GVOmain, nullptr);
  EXPECT_FALSE(GVOmain->job_abandoned);
  // The data set's message file: each run line followed by its run's messages.
  auto collected = platform::find_existing(dp + "DEMO_.msg");
  ASSERT_TRUE(collected);
  std::vector<std::string> run_lines;
  for (const std::string& line : platform::read_lines(*collected))
    if (line.find(" GO ") != std::string::npos) run_lines.push_back(line);
  ASSERT_EQ(run_lines.size(), 2u);
  EXPECT_NE(run_lines[0].find(" O=1 "), std::string::npos) << run_lines[0];
  EXPECT_NE(run_lines[1].find(" O=2 "), std::string::npos) << run_lines[1];
  EXPECT_NE(run_lines[0].find(" R=" + table + " "), std::string::npos) << run_lines[0];

  // "select data": one value per patch in WERT, the unticked object's at -99.
  w.PageControl1->setCurrentWidget(w.TabSheet2);
  w.fill_scenarios();
  w.DBLookupComboBox3->setCurrentIndex(w.DBLookupComboBox3->findData(QVariant::fromValue(scenario)));
  w.DBLookupComboBox3CloseUp();
  ASSERT_GE(w.res_list->currentIndex(), 0);
  w.res_start->setDate(QDate(2001, 1, 1));
  w.res_stop->setDate(QDate(2002, 12, 31));
  w.CheckBox1->setChecked(true);
  w.Button23->click();
  ASSERT_EQ(w.DBGrid1->rowCount(), 4);
  std::vector<double> wert;
  {
    platform::dbase_file dbf = platform::dbase_file::open(dp + "GISDEMO_.dbf");
    ASSERT_EQ(dbf.record_count(), 6);
    for (int r = 0; r < 6; ++r) wert.push_back(dbf.read_double(r, "WERT"));
  }
  EXPECT_NE(wert[0], -99);
  EXPECT_EQ(wert[0], wert[1]);  // one object, one value
  EXPECT_NE(wert[2], -99);
  EXPECT_EQ(wert[2], wert[3]);
  EXPECT_EQ(wert[4], -99);
  EXPECT_EQ(wert[5], -99);
  // Each object's value is its rows' sum (a flux) or mean (a state) over the
  // two years, as the DBF's four decimals hold it.
  const bool flux = plot.env.db().query_value("select I_TYPE from GVO_RSLT where RESULTNR = ?", {nmin})->integer() == 1;
  for (int object : {1, 2}) {
    const double expected =
        plot.env.db()
            .query_value(std::string("select ") + (flux ? "sum" : "avg") + "(wert) from " + table +
                             " where objekt_id = ? and merkmal_id = ?",
                         {object, nmin})
            ->real();
    EXPECT_NEAR(wert[static_cast<size_t>(2 * (object - 1))], expected, 1e-4) << "object " << object;
  }
  // Four patches of 1 ha each: the average is the mean of the two objects.
  const double lo = std::min(wert[0], wert[2]), hi = std::max(wert[0], wert[2]);
  EXPECT_EQ(w.Label21->text().left(17), "regional average=");
  EXPECT_NEAR(w.Label21->text().mid(17).toDouble(), (wert[0] + wert[2]) / 2, 1e-3 * std::max(1.0, hi));
  EXPECT_NEAR(w.Label22->text().mid(17).toDouble(), hi, 1e-3 * std::max(1.0, hi));
  EXPECT_NEAR(w.Label26->text().mid(17).toDouble(), lo, 1e-3 * std::max(1.0, hi));
  gorvo::test::screenshot(w, "results");

  // "show map": five classes of WERT in the result colours.
  w.DBGrid1->setCurrentCell(0, 0);
  w.Button24->click();
  EXPECT_FALSE(w.isVisible());
  ASSERT_TRUE(map.isVisible());
  EXPECT_TRUE(map.result_map);
  EXPECT_TRUE(map.result_mode);
  EXPECT_EQ(map.rfieldname, "WERT");
  EXPECT_EQ(map.Panel2->text(), w.res_list->currentData().toList().value(2).toString());  // the code
  EXPECT_EQ(map.Edit1->value(), 5);
  ASSERT_EQ(map.nrec, 5);
  ASSERT_EQ(map.StringGrid1->rowCount(), 6);
  for (int r = 0; r < 5; ++r) {
    ASSERT_NE(map.StringGrid1->item(r, 0), nullptr) << r;
    EXPECT_TRUE(map.StringGrid1->item(r, 0)->text().contains(" .. ")) << r;
    EXPECT_EQ(map.StringGrid1->item(r, 1)->background().color(), platform::color_from_bgr(result_class_color(r + 1, 5)))
        << r;
  }
  // The unrun object's patches have no value: the legend says so.
  EXPECT_EQ(map.StringGrid1->item(5, 0)->text(), no_value_text);
  EXPECT_EQ(map.StringGrid1->item(5, 1)->background().color(), QColor(Qt::white));
  EXPECT_EQ(map.legend_title->text(), "NMIN_0_3 \u2013 Nmin 0-30cm [kg/ha]");
  // Five equal intervals from the lowest to the highest value, rounded to
  // hundredths.
  const auto bound = [](double v) { return std::nearbyint(v * 100) / 100; };
  for (int r = 0; r < 5; ++r) {
    const QString name = map.StringGrid1->item(r, 0)->text();
    EXPECT_NEAR(name.section(" .. ", 0, 0).toDouble(), bound(lo + r * (hi - lo) / 5), 1e-9) << r;
    EXPECT_NEAR(name.section(" .. ", 1, 1).toDouble(), bound(lo + (r + 1) * (hi - lo) / 5), 1e-9) << r;
  }
  // The lowest object's patches in class 1, the highest's in class 5, the
  // unrun object's patches white.
  const int low_patch = wert[0] <= wert[2] ? 0 : 2, high_patch = 2 - low_patch;
  if (lo < hi) {
    EXPECT_EQ(map.Map1->fillColor(low_patch), platform::color_from_bgr(result_class_color(1, 5)));
    EXPECT_EQ(map.Map1->fillColor(high_patch), platform::color_from_bgr(result_class_color(5, 5)));
  }
  EXPECT_EQ(map.Map1->fillColor(4), QColor(Qt::white));
  EXPECT_EQ(map.Map1->fillColor(5), QColor(Qt::white));
  gorvo::test::screenshot(map, "region_result");

  // Back to the region window from the result map: its results page.
  map.region_button->click();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(map.isVisible());
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet2);

  // A new selection starts a new result map on the same shapefile.
  w.Button23->click();
  ASSERT_EQ(w.DBGrid1->rowCount(), 4);
  w.Button24->click();
  ASSERT_TRUE(map.isVisible());
  EXPECT_EQ(map.shapes->currentText(), "GISDEMO_.shp");
  EXPECT_EQ(map.Map1->layer().count(), 6);
  ASSERT_EQ(map.StringGrid1->rowCount(), 6);
  EXPECT_EQ(map.StringGrid1->item(0, 0)->text().section(" .. ", 0, 0).toDouble(), bound(lo));
  EXPECT_EQ(map.Map1->fillColor(4), QColor(Qt::white));
}
