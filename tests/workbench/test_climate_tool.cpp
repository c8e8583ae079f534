// " Climate Data": creating the rows of a station-year, pasting a column,
// the station-years of a station, and the generator file from marked years.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "frame/message_dialog.h"
#include "platform/dialogs.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "widgets/table_model.h"
#include "workbench/climate_tool.h"
#include "workbench/main_window.h"
#include "workbench/plot_workbench.h"
#include "workbench/wg_estimation.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

int count(TestEnv& env, const std::string& where) {
  auto c = env.db().query("select count(*) as n from gvo_cldat where " + where);
  c.next();
  return c.as_int("n");
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool message_seen(TestEnv& env, const std::string& text) {
  for (const auto& box : env.dialogs().log())
    if (box.text == text) return true;
  return false;
}

QStringList elements(const Tcli_tool& tool) {
  QStringList out;
  for (int i = 0; i < tool.elm_grp->count(); ++i) out << tool.elm_grp->item(i)->text();
  return out;
}

QDate point_date(const QPointF& p) { return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(p.x())).date(); }

// The chart's point for `date`, or none.
std::optional<double> value_on(const Tcli_tool& tool, QDate date) {
  for (const QPointF& p : tool.Series1->points())
    if (point_date(p) == date) return p.y();
  return std::nullopt;
}

// The demo's rows, one day of station ABC, and beside the demo plot (___10,
// station DEM) two plots of their own stations: __910 of XYZ, which has no
// climate rows, and __920 of ABC.
std::string demo_and_abc_rows() {
  std::string rows =
      TestEnv::demo_rows() +
      ";insert into gvo_cldat (wstat, WIDX, DATUM, LTEM, NIED) values ('ABC', 'ABC_2004', '2004-01-01', 1, 0)";
  for (const auto& [snr, station] : {std::pair{"91", "XYZ"}, std::pair{"92", "ABC"}})
    rows += std::string(";insert into gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, IMMISSION, LTEM, NIED, CREP,"
                        " NLEVEL, NFK0, GEOBREITE, STARTDAT, STOPDAT, WMZ) select fname, ") +
            snr + ", 0, 'own station', STANDORT, '" + station +
            "', IMMISSION, LTEM, NIED, CREP, NLEVEL, NFK0, GEOBREITE,"
            " STARTDAT, STOPDAT, WMZ from gvo_fxdat where fname = 'DEMO_' and SNR = 1";
  return rows;
}

// The plot `key` of the demo's data set chosen in the plot selection's tree,
// and a double click on the label "weather" of its page.
void double_click_weather(Trange_select& workbench, const QString& key) {
  if (workbench.TreeView1->topLevelItemCount() == 0) workbench.rebuilt_treeview();
  QTreeWidgetItem* node = nullptr;
  for (QTreeWidgetItemIterator it(workbench.TreeView1); *it && !node; ++it)
    if ((*it)->text(0).contains(key + ":")) node = *it;
  ASSERT_NE(node, nullptr) << key.toStdString();
  workbench.a_item = node;
  workbench.item_click(false);
  QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(3, 3), workbench.Label_weather->mapToGlobal(QPointF(3, 3)),
                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(workbench.Label_weather, &e);
}

}  // namespace

TEST(ClimateTool, StationYearKeySplitsAtTheLastUnderscore) {
  EXPECT_EQ(split_station_year("DEM_2001"), (std::pair<std::string, std::string>{"DEM", "2001"}));
  EXPECT_EQ(split_station_year("A_B_1999"), (std::pair<std::string, std::string>{"A_B", "1999"}));
}

TEST(ClimateTool, CreateDataSetWritesEachDayOnceAndRefusesBadStations) {
  TestEnv env;
  Tgvo_UIF uif;
  Tcli_tool tool(&uif);
  tool.Edit2->setText(" ABC ");
  tool.Edit3->setText("2004");
  tool.Button7->click();
  EXPECT_EQ(count(env, "WIDX = 'ABC_2004' and wstat = 'ABC' and KIND is null and LTEM is null"), 366);
  tool.Edit3->setText("2003");
  tool.Button7->click();
  EXPECT_EQ(count(env, "WIDX = 'ABC_2003'"), 365);
  tool.Button7->click();
  EXPECT_EQ(count(env, "WIDX = 'ABC_2003'"), 365);
  EXPECT_TRUE(message_seen(env, "The station-year ABC_2003 already has rows."));
  tool.Edit2->setText("ABCD");
  tool.Edit3->setText("2005");
  tool.Button7->click();
  EXPECT_EQ(count(env, "WIDX like 'ABCD%'"), 0);
  // the station's years, in order
  EXPECT_EQ(tool.DBLookupComboBox1->currentText(), "ABC");
  ASSERT_EQ(tool.wyr->rowCount(), 2);
  EXPECT_EQ(tool.wyr->index(0, 0).data().toString(), "ABC_2003");
  EXPECT_EQ(tool.wyr->index(1, 0).data().toString(), "ABC_2004");
}

TEST(ClimateTool, SunshineModeAddsTheColumnWhenMissing) {
  TestEnv env{TestEnv::plain,
              "create table gvo_cldat (wstat TEXT, DATUM TEXT, KIND TEXT, WIDX TEXT, LTEM REAL, NIED REAL, GLOB REAL)"};
  Tgvo_UIF uif;
  Tcli_tool tool(&uif);
  tool.Edit2->setText("X1");
  tool.Edit3->setText("2003");
  tool.RadioButton2->setChecked(true);
  tool.Button7->click();
  EXPECT_EQ(count(env, "WIDX = 'X1_2003' and SONN is null"), 365);
}

TEST(ClimateTool, PasteStopsAtTheLastRowAndCountsTheRest) {
  TestEnv env;
  for (int d = 1; d <= 10; ++d)
    env.db().exec("insert into gvo_cldat (wstat, WIDX, DATUM, NIED) values ('XY', 'XY_2001', ?, 7)",
                  {"2001-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d)});
  Tgvo_UIF uif;
  Tcli_tool tool(&uif);
  tool.show_station_year("XY_2001");
  ASSERT_EQ(tool.Table1->rowCount(), 10);
  const int nied = tool.Table1->fieldIndex("NIED");
  tool.DBGrid1->setCurrentIndex(tool.Table1->index(8, nied));
  tool.paste_text("1\r\n2\r\n3\r\n");
  auto value = [&](const char* day) {
    auto c = env.db().query("select NIED from gvo_cldat where DATUM = ?", {day});
    c.next();
    return c.is_null("NIED") ? -1.0 : c.as_double("NIED");
  };
  EXPECT_EQ(value("2001-01-08"), 7.0);
  EXPECT_EQ(value("2001-01-09"), 1.0);
  EXPECT_EQ(value("2001-01-10"), 2.0);
  EXPECT_TRUE(message_seen(env, "values dropped: 1"));
  // the last row is writable; a last value without a line break counts; an empty text clears
  tool.DBGrid1->setCurrentIndex(tool.Table1->index(9, nied));
  tool.paste_text("4,5");
  EXPECT_EQ(value("2001-01-10"), 4.5);
  tool.DBGrid1->setCurrentIndex(tool.Table1->index(0, nied));
  tool.paste_text("");
  EXPECT_EQ(value("2001-01-01"), -1.0);
  tool.paste_text("8\n9\n");  // line feeds alone end values as well
  EXPECT_EQ(value("2001-01-01"), 8.0);
  EXPECT_EQ(value("2001-01-02"), 9.0);
}

// A run needs a value for every day: a leap year has 366. A column pasted
// short is named before anything is stored, and stored only on "Yes".
TEST(ClimateTool, AShortYearIsNamedBeforeItIsPasted) {
  TestEnv env;
  Tgvo_UIF uif;
  Tcli_tool tool(&uif);
  tool.Edit2->setText("LP");
  tool.Edit3->setText("2000");
  tool.Button7->click();
  ASSERT_EQ(count(env, "WIDX = 'LP_2000'"), 366);
  tool.show_station_year("LP_2000");
  ASSERT_EQ(tool.Table1->rowCount(), 366);
  const int nied = tool.Table1->fieldIndex("NIED");
  QString year_of_365;
  for (int d = 0; d < 365; ++d) year_of_365 += "1\r\n";
  const std::string short_by_one =
      "The year 2000 has 366 days; the 365 values pasted into NIED end on 30.12.2000, and 31.12.2000 stays without "
      "a value: a run needs a value for every day and stops at the first one without. Paste them all the same?";

  tool.DBGrid1->setCurrentIndex(tool.Table1->index(0, nied));
  env.dialogs().clear_log();
  env.dialogs().answer_next(platform::answer::no);
  tool.paste_text(year_of_365);
  EXPECT_TRUE(message_seen(env, short_by_one));
  EXPECT_EQ(count(env, "WIDX = 'LP_2000' and NIED is not null"), 0);  // nothing stored

  env.dialogs().clear_log();
  env.dialogs().answer_next(platform::answer::yes);
  tool.paste_text(year_of_365);
  EXPECT_TRUE(message_seen(env, short_by_one));
  EXPECT_EQ(count(env, "WIDX = 'LP_2000' and NIED is not null"), 365);

  // Ten values from the first day leave the rest of the year empty: named
  // with its span. A column that reaches the year's end, or days after it
  // that hold values already, are pasted without a word.
  tool.DBGrid1->setCurrentIndex(tool.Table1->index(0, tool.Table1->fieldIndex("LTEM")));
  env.dialogs().clear_log();
  env.dialogs().answer_next(platform::answer::no);
  tool.paste_text("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  EXPECT_TRUE(message_seen(env,
                           "The year 2000 has 366 days; the 10 values pasted into LTEM end on 10.01.2000, and 356 days "
                           "from 11.01.2000 to 31.12.2000 stay without a value: a run needs a value for every day and "
                           "stops at the first one without. Paste them all the same?"));
  env.dialogs().clear_log();
  tool.DBGrid1->setCurrentIndex(tool.Table1->index(365, nied));
  tool.paste_text("4");
  tool.DBGrid1->setCurrentIndex(tool.Table1->index(0, nied));
  tool.paste_text("8\n9\n");
  EXPECT_TRUE(env.dialogs().log().empty());
  EXPECT_EQ(count(env, "WIDX = 'LP_2000' and NIED is not null"), 366);
}

TEST(ClimateTool, DemoYearsMarkedGiveTheDemoGeneratorFile) {
  TestEnv env{TestEnv::with_schema, TestEnv::demo_rows()};
  // What a run of the demo plot needs, without the generator file: the tool writes it.
  gorvo::test::make_demo_data_path(env.data_path());
  QFile::remove(QString::fromStdString(env.data_path() + "DEM.per"));
  Tgvo_UIF uif;
  uif.set_data_path(env.data_path());
  connect_climate_tool(uif);
  ASSERT_TRUE(uif.Button11->isEnabled());
  uif.Button11->click();
  Tcli_tool* tool = climate_tool();
  ASSERT_NE(tool, nullptr);
  EXPECT_TRUE(tool->isVisible());
  tool->DBLookupComboBox1->setCurrentIndex(tool->DBLookupComboBox1->findText("DEM"));
  tool->station_chosen();
  EXPECT_EQ(tool->wgname->text(), "DEM");
  ASSERT_EQ(tool->wyr->rowCount(), 10);
  for (int r = 0; r < 10; ++r) emit tool->DBGrid2->doubleClicked(tool->wyr->index(r, 0));
  emit tool->DBGrid2->doubleClicked(tool->wyr->index(0, 0));  // listed once only
  ASSERT_EQ(tool->wstat_clb->count(), 10);
  tool->Button4->click();
  tool->Edit1->setText("51.5");
  tool->Button1->click();
  EXPECT_EQ(file_bytes(env.data_path() + "DEM.per"), file_bytes(TestEnv::source_dir() + "/data/demo/DEM.per"));
  EXPECT_EQ(tool->lb->item(tool->lb->count() - 1)->text(), " End of Calculation.");
  gorvo::test::screenshot(*tool, "generator");

  // a halt leaves the window working and writes nothing
  tool->Button5->click();
  tool->wgname->setText("NONE");
  tool->Button1->click();
  EXPECT_FALSE(std::ifstream(env.data_path() + "NONE.per").good());
  tool->DBGrid2->selectRow(0);
  EXPECT_EQ(tool->Table1->rowCount(), 365);
  tool->pages->setCurrentIndex(0);
  gorvo::test::screenshot(*tool, "data");
  tool->close();
  delete tool;

  // A run that draws its weather from the generator reads the written file.
  env.db().close();
  const auto r = gorvo::test::run_gorvo(
      {"PDB=" + env.db_path(), "DP=" + env.data_path(), "A=01.01.2001", "E=31.12.2002", "D=DEMO_", "S=___10",
       "P=LOESS1", "W=DEM", "Z+", "S+", "W-", "GO"},
      {env.config_dir(), env.dir(), {}});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("DEM.per"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Datenfehler"), std::string::npos) << r.err;
}

TEST(ClimateTool, GraphicsListsTheSourcesElementsAndDrawsTheYear) {
  // A station with sunshine and no global radiation: the radiation comes from sunshine.
  TestEnv env{TestEnv::plain,
              "create table gvo_cldat (wstat TEXT, DATUM TEXT, KIND TEXT, WIDX TEXT, LTEM REAL, NIED REAL, SONN REAL);"
              "insert into gvo_cldat values ('AB12', '2003-06-20', null, 'AB12_2003', 15, 0, 5);"
              "insert into gvo_cldat values ('AB12', '2003-06-21', null, 'AB12_2003', 16.5, 2, 8);"
              "insert into gvo_cldat values ('AB12', '2003-12-31', null, 'AB12_2003', -2, 1, 0)"};
  Tgvo_UIF uif;
  Tcli_tool tool(&uif);
  tool.Edit1->setText("51");
  tool.show_station_year("AB12_2003");
  EXPECT_EQ(elements(tool), (QStringList{"Temperature", "Precipitation (kor)", "Precipitation (obs)", "Sunshine",
                                         "Glob.Radiation(wg)", "Glob.Radiation(gvo)"}));
  EXPECT_EQ(tool.elm_grp->currentRow(), 0);
  ASSERT_EQ(tool.Series1->count(), 3);
  EXPECT_EQ(value_on(tool, QDate(2003, 6, 21)), 16.5);
  EXPECT_EQ(point_date(tool.Series1->points().back()), QDate(2003, 12, 31));

  // day 172 at 51 degrees with 8 hours of sunshine
  tool.elm_grp->setCurrentRow(4);
  EXPECT_EQ(tool.lastindex, 4);
  ASSERT_TRUE(value_on(tool, QDate(2003, 6, 21)));
  EXPECT_NEAR(*value_on(tool, QDate(2003, 6, 21)), 1901.1, 0.05);
  // another latitude is another weather object
  tool.Edit1->setText("60,5");
  tool.show_station_year("AB12_2003");
  EXPECT_EQ(tool.elm_grp->currentRow(), 4);
  EXPECT_NEAR(*value_on(tool, QDate(2003, 6, 21)), gorvo::workbench::glob_from_sunshine(172, 60.5, 8), 1e-9);
  tool.elm_grp->setCurrentRow(3);
  EXPECT_EQ(value_on(tool, QDate(2003, 6, 20)), 5.0);
  // the element chosen stays for the next station-year shown
  tool.show_station_year("AB12_2003");
  EXPECT_EQ(tool.elm_grp->currentRow(), 3);

  // a latitude that is no number: a message and no chart
  tool.Edit1->setText("5x");
  tool.show_station_year("AB12_2003");
  EXPECT_TRUE(message_seen(env, "The latitude \"5x\" is no number."));
  EXPECT_EQ(tool.elm_grp->count(), 0);
  EXPECT_EQ(tool.Series1->count(), 0);
}

TEST(ClimateTool, GraphicsOfTheDemoYearEndsOnTheLastDayAndReadsOutPresses) {
  TestEnv env{TestEnv::with_schema, TestEnv::demo_rows()};
  Tgvo_UIF uif;
  uif.set_data_path(env.data_path());
  connect_climate_tool(uif);
  uif.Button11->click();
  Tcli_tool& tool = *climate_tool();
  tool.DBLookupComboBox1->setCurrentIndex(tool.DBLookupComboBox1->findText("DEM"));
  tool.station_chosen();
  tool.pages->setCurrentWidget(tool.pages->findChild<QWidget*>("Graphics"));
  tool.DBGrid2->selectRow(2);
  ASSERT_EQ(tool.wyr->index(2, 0).data().toString(), "DEM_2003");
  EXPECT_EQ(elements(tool), (QStringList{"Temperature", "Precipitation (kor)", "Precipitation (obs)", "Sunshine",
                                         "Glob.Radiation(wg)", "Glob.Radiation(db)", "Temp (max)", "Temp (min)"}));
  ASSERT_EQ(tool.Series1->count(), 365);
  EXPECT_EQ(point_date(tool.Series1->points().front()), QDate(2003, 1, 1));
  EXPECT_EQ(point_date(tool.Series1->points().back()), QDate(2003, 12, 31));
  tool.elm_grp->setCurrentRow(2);  // observed precipitation as stored
  const auto stored = env.db().query_value("select NIED from gvo_cldat where WIDX = 'DEM_2003' and DATUM = '2003-07-15'");
  EXPECT_EQ(value_on(tool, QDate(2003, 7, 15)), stored->real());

  // a press on a point of the curve reads out its day and value
  tool.elm_grp->setCurrentRow(0);
  QCoreApplication::processEvents();
  const QPointF point = tool.Series1->points().at(180);  // 30 June
  QChart* chart = tool.w_g->chart();
  const QPoint at = tool.w_g->mapFromScene(chart->mapToScene(chart->mapToPosition(point, tool.Series1)));
  QMouseEvent press(QEvent::MouseButtonPress, at, tool.w_g->viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tool.w_g->viewport(), &press);
  const QStringList read_out = tool.Label7->text().split(";  ");
  ASSERT_EQ(read_out.size(), 2) << tool.Label7->text().toStdString();
  EXPECT_EQ(read_out[0], "30.06.2003");
  // a pixel of the view spans less than a tenth of a degree here
  EXPECT_NEAR(read_out[1].toDouble(), point.y(), 0.1);
  gorvo::test::screenshot(tool, "graphics");

  // A station-year without rows: its "missing data" box informs, no stale curve stays, and
  // the next run is not told to stop.
  abbruch = false;
  tool.show_station_year("DEM_1999");
  EXPECT_FALSE(abbruch);
  EXPECT_TRUE(message_seen(env, "no climate data found for DEM in 1999"));
  EXPECT_EQ(tool.Series1->count(), 0);
  tool.close();
}

TEST(ClimateTool, DoubleClickOnWeatherOpensTheToolOnThePlotsStation) {
  TestEnv env{TestEnv::with_schema, demo_and_abc_rows()};
  Tgvo_UIF uif;
  uif.set_data_path(env.data_path());
  connect_climate_tool(uif);
  Trange_select workbench;
  auto double_click = [&](const QString& station) {
    double_click_weather(workbench, station == "DEM" ? "___10" : "__920");
  };
  double_click("DEM");
  Tcli_tool* tool = climate_tool();
  ASSERT_NE(tool, nullptr);
  EXPECT_TRUE(tool->isVisible());
  EXPECT_EQ(tool->a_wstat, "DEM");
  EXPECT_EQ(tool->DBLookupComboBox1->currentText(), "DEM");
  EXPECT_EQ(tool->wyr->rowCount(), 10);
  // the window already open follows the next plot's station
  double_click("ABC");
  EXPECT_EQ(tool->DBLookupComboBox1->currentText(), "ABC");
  ASSERT_EQ(tool->wyr->rowCount(), 1);
  EXPECT_EQ(tool->wyr->index(0, 0).data().toString(), "ABC_2004");
  tool->close();
  EXPECT_EQ(tool->a_wstat, "");
  delete tool;
}

// Opened from the main window the tool shows the years of the station in
// its box; opened for a plot whose station has no rows, it says so and
// shows no other station's years.
TEST(ClimateTool, TheYearsShownAreThoseOfTheStationInTheBox) {
  TestEnv env{TestEnv::with_schema, demo_and_abc_rows()};
  Tgvo_UIF uif;
  uif.set_data_path(env.data_path());
  connect_climate_tool(uif);
  Trange_select workbench;
  auto years = [](const Tcli_tool& tool) {
    QStringList out;
    for (int r = 0; r < tool.wyr->rowCount(); ++r) out << tool.wyr->index(r, 0).data().toString();
    return out;
  };
  // The plot of a station without rows: its weather box selects nothing.
  auto for_plot_of = [&](const QString& station) {
    ASSERT_EQ(station, "XYZ");
    double_click_weather(workbench, "__910");
    EXPECT_EQ(workbench.fda_wett->currentIndex(), -1);
  };
  const std::string no_rows = "The station \"XYZ\" has no rows in the climate data (gvo_cldat): it has no years to show.";

  uif.Button11->click();  // from the main window: the first station
  Tcli_tool* tool = climate_tool();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->DBLookupComboBox1->currentText(), "ABC");
  EXPECT_EQ(years(*tool), QStringList{"ABC_2004"});
  gorvo::test::screenshot(*tool, "from_the_main_window");

  tool->DBLookupComboBox1->setCurrentIndex(tool->DBLookupComboBox1->findText("DEM"));
  tool->station_chosen();
  tool->close();
  uif.Button11->click();  // again: the station shown before
  EXPECT_EQ(tool->DBLookupComboBox1->currentText(), "DEM");
  EXPECT_EQ(years(*tool).size(), 10);
  EXPECT_TRUE(years(*tool).front().startsWith("DEM_"));

  env.dialogs().clear_log();
  for_plot_of("XYZ");  // a station without rows
  EXPECT_TRUE(message_seen(env, no_rows));
  EXPECT_EQ(tool->DBLookupComboBox1->currentText(), "");
  EXPECT_TRUE(years(*tool).isEmpty());
  // The box names the plot's station all the same, and "create data set"
  // is set to make its first year.
  EXPECT_EQ(tool->DBLookupComboBox1->currentIndex(), -1);
  EXPECT_EQ(tool->DBLookupComboBox1->placeholderText(), "XYZ");
  EXPECT_EQ(tool->Edit2->text(), "XYZ");
  gorvo::test::screenshot(*tool, "station_without_rows");
  tool->close();

  env.dialogs().clear_log();
  uif.Button11->click();
  EXPECT_FALSE(message_seen(env, no_rows));
  EXPECT_EQ(tool->DBLookupComboBox1->placeholderText(), "");
  EXPECT_EQ(tool->DBLookupComboBox1->currentText(), "ABC");
  EXPECT_EQ(years(*tool), QStringList{"ABC_2004"});
  tool->close();
  delete tool;
}
