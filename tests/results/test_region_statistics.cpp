// The results page of the region window: the selection per map object or
// per value, WERT in the shapefile's attribute table, the regional figures,
// the distribution plot, the picked objects, and the time courses.
#include <gtest/gtest.h>

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCheckBox>
#include <QLegend>
#include <QValueAxis>
#include <QDateEdit>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <map>
#include <string>
#include <vector>

#include "frame/result_output.h"
#include "frame/workbench_services.h"
#include "platform/dbase.h"
#include "results/gis_dynamics.h"
#include "results/region_statistics.h"
#include "results/region_window.h"
#include "tests/results/region_map_table.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// Map objects 1 (area 3) and 2 (area 1) of region TRIAL, linked to the
// simulation objects 17 and 170; map object 4 has no row in the attribute
// table; region OTHER reuses map object number 1 for object 171.
//   attribute 1 (state): 17 → 0.5 and 1.5, 170 → 3, 171 → 1000
//   attribute 2 (flux):  17 → 10 (inside), 20 (on the stop date), 100 (after); 170 → 8
//   attribute 3 (state): 17 → 5, 172 (map object 4) → 6
const char* statistics_rows =
    "insert into GVO_RSLT (ITEM_IX, RESULTNR, RESULTAT, I_TYPE, UNIT, REMARK) values "
    "(1, 1, 'NMIN', 0, 'kg/ha', ' mineral N '), (2, 2, 'LEACH', 1, 'kg/ha', 'N leaching'), (3, 3, 'SOC', 0, '', '');"
    "insert into SIM_SCEN (id, precursor, scenario, start, stop, res_tab, gvo_dat) values "
    "(5, 0, 'SCEN_5', '2000-01-01', '2004-01-01', 'RS_GIS_R_5', '');"
    "insert into SCE_X_MKML (scenario_id, merkmal_id) values (5, 1), (5, 2), (5, 3);"
    "insert into gvo_gsdat (ID, \"range\", area) values (1, 'TRIAL', 3), (2, 'TRIAL', 1), (4, 'TRIAL', 2),"
    "(1, 'OTHER', 9);"
    "insert into gvo_sob2gis (sim_obj, gis_id, fname) values (17, 1, 'TRIAL'), (170, 2, 'TRIAL'),"
    "(172, 4, 'TRIAL'), (171, 1, 'OTHER');";

// Kept apart from statistics_rows because RS_GIS_R_5 has to exist first: SetUp runs these inserts
// after create_result_table has made the table.
const char* result_rows =
    "insert into RS_GIS_R_5 (datum, merkmal_id, objekt_id, wert) values "
    "('2000-12-31', 1, 17, 0.5), ('2001-12-31', 1, 17, 1.5), ('2001-12-31', 1, 170, 3), ('2001-12-31', 1, 171, 1000),"
    "('2000-06-30', 2, 17, 10), ('2004-01-01', 2, 17, 20), ('2004-01-02', 2, 17, 100), ('2001-01-01', 2, 170, 8),"
    "('2001-12-31', 3, 17, 5), ('2001-12-31', 3, 172, 6);";


// Gives each test a window with scenario 5 chosen and no selection made yet. The windows are
// reached through global pointers, so they outlive a test unless TearDown deletes them.
class RegionResults : public ::testing::Test {
 protected:
  // The order matters: the rows, the data path and the .dbf file are in place before the window is
  // first touched, and fill_scenarios has to run before the combo box can be searched for scenario
  // 5.
  void SetUp() override {
    env.exec(statistics_rows);
    create_result_table(env.db(), "RS_GIS_R_5");
    env.exec(result_rows);
    workbench().set_gvodpath(env.data_path());
    dbf = env.data_path() + "GISTRIAL.dbf";
    // Map object 4 is left out of this file although gvo_gsdat and gvo_sob2gis know it; the
    // warning about an object not defined in the GIS table rests on that.
    gorvo::test::write_region_map_table(dbf, "TRIAL", {{1, "P1", 3}, {2, "P2", 1}});
    w().shape_file = "GISTRIAL.shp";
    w().fill_scenarios();
    // The scenario is found by the id held as item data, not by its position. Setting the index
    // does not close a drop-down, so the close-up handler is called by hand in the next line.
    w().DBLookupComboBox3->setCurrentIndex(w().DBLookupComboBox3->findData(QVariant::fromValue(5LL)));
    w().DBLookupComboBox3CloseUp();
  }
  // Runs before env is destroyed, so the windows go while the database still exists. Deleting a
  // null pointer does nothing, which covers a test that left one of the windows unmade; setting
  // them to null keeps the next test off a dead window.
  void TearDown() override {
    delete frm_gvo_region2;
    frm_gvo_region2 = nullptr;
    delete Gis_dynamics;
    Gis_dynamics = nullptr;
    workbench().set_gvodpath("");
  }

  Tfrm_gvo_region2& w() { return region_window(); }

  // Makes one selection as a user would: attribute 1 to 3 stands at list index 0 to 2, and for a
  // flux level 1 gives the value per year and level 0 the total. The period is not set here, so
  // dates a test has entered beforehand count.
  void select(int attribute, bool aggregated = true, int level = 1) {
    w().res_list->setCurrentIndex(attribute - 1);
    w().res_listCloseUp();
    w().CheckBox1->setChecked(aggregated);
    w().RadioGroup1->click(level);
    // Emptied right before the click, so that warnings() reports on this selection and not on an
    // earlier one.
    env.dialogs().clear_log();
    w().Button23Click();
  }

  // WERT of each row of the attribute table by ID.
  std::map<int, double> wert() {
    // The file is opened afresh on each call, so the result is what the last selection left on
    // disk. If an ID stood in two rows, the later row would win.
    std::map<int, double> out;
    platform::dbase_file f = platform::dbase_file::open(dbf);
    for (int r = 0; r < f.record_count(); ++r)
      out[static_cast<int>(f.read_double(r, "ID"))] = f.read_double(r, "WERT");
    return out;
  }

  std::vector<std::string> warnings() {
    std::vector<std::string> out;
    // Boxes with another caption are passed over; the order is that in which the warnings were
    // shown.
    for (const platform::shown_box& b : env.dialogs().log())
      if (b.caption == "WARNING") out.push_back(b.text);
    return out;
  }

  TestEnv env;
  std::string dbf;
};

}  // namespace

// With aggregation on, a map object counts once with its mean. Object 1 has (0.5 + 1.5) / 2 = 1
// and object 2 has 3; the 1000 of region OTHER would show at once in the maximum.
TEST_F(RegionResults, AreaWeightedFiguresDistributionAndWertOfTheMapObjects) {
  EXPECT_EQ(w().res_list->count(), 3);
  EXPECT_EQ(w().res_start->date(), QDate(2000, 1, 1));
  EXPECT_EQ(w().Label10->text(), "365");  // 31.12.2000 to 31.12.2001
  select(1);
  EXPECT_TRUE(warnings().empty());
  // Object 17 is the mean of its two values; object 171 of region OTHER
  // shares map number 1 and stays out.
  EXPECT_EQ(wert(), (std::map<int, double>{{1, 1}, {2, 3}}));
  // Weighted by area: (1 * 3 + 3 * 1) / 4 = 1.5, where a plain mean would give 2.
  EXPECT_EQ(w().Label21->text(), "regional average=1.5");
  EXPECT_EQ(w().Label22->text(), "maximum value   =3");
  EXPECT_EQ(w().Label26->text(), "minimum value   =1");
  const QList<QPointF> points = w().g_1_series->points();
  ASSERT_EQ(points.size(), 2);
  // x is the area share reached so far in ascending order of value: object 1 covers 3 of 4, which
  // is 0.75, and object 2 brings it to 1.
  EXPECT_EQ(points[0], QPointF(0.75, 1));
  EXPECT_EQ(points[1], QPointF(1, 3));
  ASSERT_EQ(w().DBGrid1->rowCount(), 2);
  EXPECT_EQ(w().DBGrid1->item(0, 1)->text(), "10");  // PATCH, ordered by value

  // Picks: PATCH once, with its ID behind it; Delete removes the entry.
  w().DBGrid1DblClick(1);
  w().DBGrid1DblClick(1);
  w().DBGrid1DblClick(0);
  // Three double clicks leave two entries, because the second click on row 1 repeats a pick. The
  // list keeps the order of picking, hence 20 before 10.
  ASSERT_EQ(w().ListBox3->count(), 2);
  EXPECT_EQ(w().ListBox3->item(0)->text(), "20");
  EXPECT_EQ(w().ListBox3->item(0)->data(Qt::UserRole).toLongLong(), 2);
  w().show();  // showing the window without map results selects "simulation"
  w().PageControl1->setCurrentWidget(w().TabSheet2);
  w().PageControl2->setCurrentWidget(w().TabSheet7);
  gorvo::test::screenshot(w(), "results");
  // ListBox3Delete takes no argument, so the entry to remove is made current first.
  w().ListBox3->setCurrentRow(1);
  w().ListBox3Delete();
  EXPECT_EQ(w().ListBox3->count(), 1);
}

TEST_F(RegionResults, AttributesFiguresAndTheDistributionReadAsAPersonReadsThem) {
  std::vector<std::string> listed;
  for (int i = 0; i < w().res_list->count(); ++i) listed.push_back(w().res_list->itemText(i).toStdString());
  // The remark is trimmed and joined by a dash, and the unit follows in brackets. SOC has neither
  // remark nor unit and stands alone, without dash or empty brackets.
  EXPECT_EQ(listed, (std::vector<std::string>{"NMIN \u2013 mineral N [kg/ha]", "LEACH \u2013 N leaching [kg/ha]", "SOC"}));

  // Object 2 gets 10/3: the average (1 * 3 + 10/3 * 1) / 4 = 1.58333...
  env.exec("update RS_GIS_R_5 set wert = 10 / 3.0 where merkmal_id = 1 and objekt_id = 170;");
  select(1);
  EXPECT_EQ(w().Label21->text(), "regional average=1.583");
  EXPECT_EQ(w().Label22->text(), "maximum value   =3.333");
  EXPECT_EQ(w().Label26->text(), "minimum value   =1");
  EXPECT_EQ(w().DBGrid1->item(1, 7)->text(), "3.333");

  QChart* chart = w().g_1->chart();
  // value(0) yields null when the chart has no such axis, and the cast yields null for another
  // axis type; the ASSERT below stops the test before either pointer is used.
  auto* x = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).value(0));
  auto* y = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
  ASSERT_TRUE(x && y);
  EXPECT_EQ(x->titleText(), "cumulative area share");
  EXPECT_EQ(x->min(), 0);
  EXPECT_EQ(x->max(), 1);
  EXPECT_EQ(y->titleText(), "NMIN [kg/ha]");
  EXPECT_EQ(y->min(), 1);  // 1 .. 3.333 on steps of 0.5
  EXPECT_EQ(y->max(), 3.5);
  EXPECT_EQ(y->labelFormat(), "%.1f");

  // y is still the pointer taken before this selection, so the chart has to keep its axis object
  // and change the title in place. In the table of single values the value stands in column 3, not
  // in column 7 as for aggregated ones.
  select(1, false);
  EXPECT_EQ(y->titleText(), "NMIN [kg/ha] single values");
  EXPECT_EQ(w().DBGrid1->item(2, 3)->text(), "3.333");
}

TEST_F(RegionResults, FluxesPerYearOrInTotalStatesAveragedBoundsIncluded) {
  // 01.01.2000 to 01.01.2004 is 1461 days, four years; 20 lies on the stop
  // date, 100 after it.
  select(2, true, 1);
  // Object 1 has (10 + 20) / 4 = 7.5 and object 2 has 8 / 4 = 2. Counting the 100 from the day
  // after the stop date would give 32.5.
  EXPECT_EQ(wert(), (std::map<int, double>{{1, 7.5}, {2, 2}}));
  select(2, true, 0);
  EXPECT_EQ(wert(), (std::map<int, double>{{1, 30}, {2, 8}}));
  // A state is averaged whatever the level says.
  select(1, true, 0);
  EXPECT_EQ(wert(), (std::map<int, double>{{1, 1}, {2, 3}}));
}

// The first selection fills WERT for both map objects; the second has no row for object 2, whose
// old 3 must then give way to no_region_value instead of staying behind as a result of the new
// attribute.
TEST_F(RegionResults, AnotherAttributeLeavesUncoveredObjectsWithoutValue) {
  select(1);
  select(3);
  EXPECT_EQ(warnings(), std::vector<std::string>{"Object 4 is not defined in GIS-table GISTRIAL.dbf"});
  EXPECT_EQ(wert(), (std::map<int, double>{{1, 5}, {2, no_region_value}}));
  EXPECT_EQ(w().DBGrid1->rowCount(), 1);
  // Neither object 2 without a value nor object 4 without a table row enters the average: 5 * 3 /
  // 3 = 5. Counting object 4 with its 6 and area 2 would give 5.4.
  EXPECT_EQ(w().Label21->text(), "regional average=5");
  EXPECT_EQ(w().g_1_series->points().size(), 1);
}

TEST_F(RegionResults, ValuesTooWideForTheFieldAndEmptySelections) {
  env.exec("update RS_GIS_R_5 set wert = 123456789 where merkmal_id = 1 and objekt_id = 170;");
  select(1);
  EXPECT_EQ(warnings(), std::vector<std::string>{"1 values do not fit field WERT of GISTRIAL.dbf"});
  // The row gets the mark for no value rather than a cut-off number, and the average leaves the
  // object out too: object 1 alone gives 1.
  EXPECT_EQ(wert()[2], no_region_value);
  EXPECT_EQ(w().Label21->text(), "regional average=1");

  w().res_stop->setDate(QDate(1999, 1, 1));
  select(1);
  EXPECT_EQ(warnings(), std::vector<std::string>{"empty period: stop must be after start"});
  // This period is valid but lies after the last result row, so the figures say "no values"
  // instead of showing a 0 that could be taken for a result.
  w().res_start->setDate(QDate(2010, 1, 1));
  w().res_stop->setDate(QDate(2011, 1, 1));
  select(1);
  EXPECT_EQ(w().Label21->text(), "regional average=no values");
  EXPECT_EQ(w().Label22->text(), "maximum value   =no values");
  EXPECT_EQ(w().DBGrid1->rowCount(), 0);
}

// Without aggregation each result row counts with the full area of its map object. Object 1 has
// two rows, so the areas add up to 3 + 3 + 1 = 7, not 4, and the shares are 3/7, 6/7 and 1.
TEST_F(RegionResults, SingleValuesOrderedByValueWithCumulativeAreaShares) {
  select(1, false);
  ASSERT_EQ(w().DBGrid1->rowCount(), 3);
  EXPECT_EQ(w().DBGrid1->item(0, 3)->text(), "0.5");
  EXPECT_EQ(w().DBGrid1->item(2, 3)->text(), "3");
  EXPECT_DOUBLE_EQ(w().ft_sum, 7);
  const QList<QPointF> points = w().g_1_series->points();
  ASSERT_EQ(points.size(), 3);
  EXPECT_DOUBLE_EQ(points[0].x(), 3.0 / 7);
  EXPECT_DOUBLE_EQ(points[1].x(), 6.0 / 7);
  EXPECT_DOUBLE_EQ(points[2].x(), 1);
  w().DBGrid1DblClick(0);
  // A single value is picked with its map object number and date, since the object alone would not
  // tell its two rows apart.
  EXPECT_EQ(w().ListBox3->item(0)->text(), "1 at 31.12.2000");
  // The number in front of the text is the object; a text without one gives nullopt instead of 0,
  // which could pass for an object.
  EXPECT_EQ(picked_object("17 at 01.01.2000"), 17);
  EXPECT_EQ(picked_object("x"), std::nullopt);
}

TEST_F(RegionResults, TimeCoursesOfPickedObjectsStartAfreshWithEachSelection) {
  select(2);
  w().DBGrid1DblClick(0);  // map object 2
  w().DBGrid1DblClick(1);  // map object 1
  w().Button9Click();
  TGis_dynamics& dyn = gis_dynamics_window();
  // An ASSERT, because the lines below index the list. The series stand in the order of picking:
  // object 2, then object 1.
  ASSERT_EQ(dyn.series().size(), 2u);
  EXPECT_EQ(dyn.series()[0]->points().size(), 1);
  const QList<QPointF> first = dyn.series()[1]->points();
  ASSERT_EQ(first.size(), 2);  // 10 and 20; 100 lies after the period
  EXPECT_LT(first[0].x(), first[1].x());
  EXPECT_EQ(first[0].y(), 10);
  EXPECT_EQ(first[1].y(), 20);
  // Each line named by its map object, the axes by date and attribute.
  EXPECT_TRUE(dyn.diagr->chart()->legend()->isVisible());
  EXPECT_EQ(dyn.series()[0]->name(), "map object 2");
  EXPECT_EQ(dyn.series()[1]->name(), "map object 1");
  auto* dates = qobject_cast<QCategoryAxis*>(dyn.diagr->chart()->axes(Qt::Horizontal).value(0));
  ASSERT_NE(dates, nullptr);
  EXPECT_EQ(dates->titleText(), "date");
  // The values run from 30.06.2000 to 01.01.2004, a span that holds the first days of 2001 to 2004
  // but not that of 2000, which therefore has no label.
  EXPECT_EQ(dates->categoriesLabels(), (QStringList{"2001", "2002", "2003", "2004"}));
  EXPECT_EQ(dyn.diagr->chart()->axes(Qt::Vertical).value(0)->titleText(), "LEACH [kg/ha]");
  EXPECT_EQ(dyn.diagr->chart()->title(), "N leaching");
  gorvo::test::screenshot(dyn);

  // A new selection: only the new courses remain; a map object without
  // rows gets an empty series.
  select(1);
  // dyn still refers to the window opened before, so a new selection has to empty that window and
  // not replace it.
  EXPECT_EQ(dyn.ser, 0);
  ASSERT_EQ(dyn.series().size(), 1u);
  EXPECT_TRUE(dyn.series()[0]->points().isEmpty());
  EXPECT_FALSE(dyn.diagr->chart()->legend()->isVisible());
  EXPECT_EQ(dates->categoriesLabels(), QStringList{" "});  // no date on an empty chart
  dyn.get_data(4, 1, "RS_GIS_R_5", "01.01.2000", "01.01.2004", "TRIAL");
  EXPECT_TRUE(dyn.series()[0]->points().isEmpty());
  dyn.get_data(1, 1, "RS_GIS_R_5", "01.01.2000", "01.01.2004", "TRIAL");
  // The selection left one empty series, and two calls end with two series, not three: the empty
  // one is used before another is added.
  ASSERT_EQ(dyn.series().size(), 2u);
  EXPECT_EQ(dyn.series()[1]->points().size(), 2);  // object 171 of OTHER is not in it
}

TEST(RegionNames, RegionKeyAndAttributeTableOfAShapefile) {
  EXPECT_EQ(region_key_of("GISDEMO_.shp"), "DEMO_");
  EXPECT_EQ(region_key_of("gisTRIAL.shp"), "TRIAL");
  EXPECT_EQ(attribute_table_of("GISDEMO_.shp"), "GISDEMO_.dbf");
  EXPECT_EQ(attribute_table_of("GIS.v2.shp"), "GIS.v2.dbf");
  EXPECT_EQ(attribute_table_of("maps.old/GISDEMO_"), "maps.old/GISDEMO_.dbf");
}

// The hooks stand in for the map window and capture local variables by reference, so they must not
// be called once this test has returned.
TEST_F(RegionResults, MapWindowHooksForResultMapsAndResultMode) {
  bool result_mode = false;
  int resets = 0;
  std::string shown_attribute, shown_patch;
  region_map.reset_map = [&] { ++resets; };
  region_map.result_mode = [&] { return result_mode; };
  region_map.set_result_mode = [&](bool on) { result_mode = on; };
  region_map.show_result_map = [&](const std::string& a, const std::string& p) {
    shown_attribute = a;
    shown_patch = p;
  };
  select(1);
  EXPECT_EQ(resets, 1);
  w().Button24Click();
  EXPECT_EQ(shown_attribute, "NMIN");
  EXPECT_EQ(shown_patch, "10");
  EXPECT_TRUE(result_mode);
  EXPECT_FALSE(w().isVisible());

  // Shown again while the map shows results: the selection is made anew.
  env.exec("update RS_GIS_R_5 set wert = 2 where merkmal_id = 1 and objekt_id = 170;");
  w().show();
  EXPECT_EQ(resets, 2);
  EXPECT_EQ(wert()[2], 2);
  w().Button4Click();
  EXPECT_FALSE(result_mode);
  // Takes the hooks off before the captured locals go out of scope; TearDown still deletes the
  // window afterwards. A fatal ASSERT placed above would return without reaching this line.
  region_map = region_map_hooks{};
}
