// "Prediction of N fate" and its charts, driven by the controls' names on a
// data path built from the demo rows, with the state in "S__DEMO_.stc" as
// the plot workbench leaves it; the opener's fields are set as it sets them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/status_catalogue.h"
#include "frame/workbench_services.h"
#include "platform/files.h"
#include "results/n_forecast_charts.h"
#include "results/n_forecast_window.h"
#include "run_windows/run_window.h"
#include "soil/soil_profile.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// Drives the forecast window and its three charts and dialogs the way a user does, on a temporary
// data path. The fixture writes two states into a catalogue; open() sets the fields of the window
// and shows it, and showing runs the calculation. Results are then read from the list, the report
// file, the chart series and the log of message boxes. Window, charts and run window are shared
// through globals, so SetUp and TearDown must build and release them in order for every test. The
// supply curve tests add mouse presses at chart coordinates.
std::vector<std::string> texts(const QListWidget& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) out.push_back(list.item(i)->text().toStdString());
  return out;
}

// A state of the demo plot on LOESS1 in 2001.
statrec demo_state(int tag, int pnr, double water = 32) {
  statrec s;
  s.schlag = "___10";
  s.tag = tag;
  s.jahr = 2001;
  // Water is the same in each layer, so the default of 32 can be raised for a state that has to
  // leach. Nitrate falls from 9 to 1 over nine layers and stays at 3 below, which keeps sums by
  // depth easy to check.
  for (int i = 1; i <= 20; ++i) {
    s.bofeu[i] = water;
    s.nin[i] = i <= 9 ? 10 - i : 3;
    s.amn[i] = i <= 3 ? 2 : 0.1;
  }
  s.nobfl = 1;
  for (int z = 1; z <= 6; ++z) {
    s.aos[z] = 1200;
    s.sos[z] = 20000;
  }
  s.ops[1].kind = 1;
  s.ops[1].amount[1] = 800;
  // The built-in kind needs no row in GVOOPSPA; with the entry before it, the report counts two
  // pools.
  s.ops[2].kind = -1;
  s.ops[2].amount[1] = 100;
  s.pnr = pnr;
  s.veganf = 90;
  s.vegend = 210;
  s.nvirt = 180;
  s.kumpflent = 25;
  return s;
}

class NForecastWindow : public ::testing::Test {
 protected:
  // The environment is the first member, so it is built before and destroyed after the run window
  // and anything else that uses its data path.
  NForecastWindow() : env(TestEnv::with_schema, TestEnv::demo_rows()) {}

  void SetUp() override {
    // The workbench comes first because the data path is set on it, and the catalogue must exist
    // before states can be added. GVOmain is set before the forecast window is asked for.
    install_workbench(std::make_unique<headless_workbench>());
    workbench().set_gvodpath(env.data_path());
    cat = env.data_path() + "S__DEMO_.stc";
    stc_create(cat);
    add(demo_state(120, 4));  // 1: spring barley
    add(demo_state(0, 0, 38));  // 2: wet bare soil, 31.12.2000
    GVOmain = &run_window;
    window = &n_forecast_window();
  }
  void TearDown() override {
    // Undone in the reverse order: the windows go while GVOmain and the workbench are still there.
    release_n_forecast_windows();
    GVOmain = nullptr;
    install_workbench(nullptr);
  }

  // Returns the record number that stc_append stores in link. Records count from 1, so the two
  // states of SetUp are 1 and 2.
  int add(const statrec& s) {
    int link = -1;
    stc_append(cat, s, link);
    return link;
  }

  // Opens the forecast of record `recno` as the plot workbench does.
  Tgrvprogf& open(int recno) {
    Tgrvprogf& w = *window;
    w.a_daba = "DEMO_";
    w.a_recno = recno;
    w.a_profile = "LOESS1";
    w.a_schlagbez = "demo plot";
    w.a_wmz = 40;
    w.a_immission = 20;
    w.a_rest = 60;
    // setText does not emit editingFinished, so the field alone would not change a_rest; both are
    // set here.
    w.Edit1->setText("60");
    // The calculation runs on showing, so the fields above must be filled in before this call.
    w.show();
    return w;
  }

  std::string report_file() const { return env.data_path() + "PROGNOSE.TXT"; }

  TestEnv env;
  TGVOmain run_window;
  std::string cat;
  Tgrvprogf* window = nullptr;
};

TEST_F(NForecastWindow, ListsAndWritesTheForecastOfTheDemoPlot) {
  Tgrvprogf& w = open(1);
  const std::vector<std::string> lines = texts(*w.erg);
  ASSERT_GT(lines.size(), 12u);
  EXPECT_EQ(lines[0], "PLOT:demo plot   -   state at 30.04.2001 recno:1");
  EXPECT_EQ(lines[1].substr(0, 19), "CROP: spring barley");
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[lines.size() - 2].substr(lines[lines.size() - 2].size() - 11), "2 fOM-pools");
  EXPECT_EQ(platform::read_lines(report_file()), lines);
  EXPECT_TRUE(w.Button3->isEnabled());
  // Everything the calculation built is released again.
  EXPECT_EQ(soil_profile, nullptr);
  EXPECT_FALSE(parm_ok);
  EXPECT_EQ(aparm_tab, nullptr);
  EXPECT_EQ(w._tiefe, 20);
  EXPECT_EQ(w.crop.name, "spring barley");
  gorvo::test::screenshot(w);

  // The opener's second forecast in the open window.
  w.a_schlagbez = "plot 2";
  // The window is already visible, so another show() would bring no new show event; the opener has
  // to ask for the calculation itself.
  w.show_forecast();
  EXPECT_EQ(w.erg->item(0)->text().toStdString(), "PLOT:plot 2   -   state at 30.04.2001 recno:1");
  w.Button1->click();
  EXPECT_FALSE(w.isVisible());
}

// The state still carries crop 4, but the dormancy flag sends it down the path for bare soil,
// leaching curve included.
TEST_F(NForecastWindow, ADormantCropCountsAsBareSoil) {
  statrec s = demo_state(120, 4);
  s.besruh = true;
  Tgrvprogf& w = open(add(s));
  EXPECT_EQ(texts(*w.erg)[1], "no crop with potential nitrogen uptake worth mentioning");
  EXPECT_EQ(prog_lf->Series1->count(), 100);
}

TEST_F(NForecastWindow, TheReportFileIsUtf8WithLineFeeds) {
  open(2);
  std::ifstream in(report_file(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find(" \xC2\xA6 0 -  60:"), std::string::npos);
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
  // The text begins at the very first byte, so there is no byte order mark. Day 0 of 2001 appears
  // as the last day of 2000.
  EXPECT_EQ(bytes.substr(0, 47), "PLOT:demo plot   -   state at 31.12.2000 recno:");
}

TEST_F(NForecastWindow, AFailedWriteStillShowsTheReport) {
  // A folder of that name makes opening the file for writing fail on any platform, without
  // touching access rights.
  fs::create_directory(report_file());  // a folder where the file should go
  Tgrvprogf& w = open(1);
  EXPECT_GT(w.erg->count(), 12);
  EXPECT_TRUE(w.Button3->isEnabled());
  ASSERT_FALSE(env.dialogs().log().empty());
  EXPECT_EQ(env.dialogs().log().back().caption, "Prediction of N fate");
}

TEST_F(NForecastWindow, BareSoilLeachingChartKeepsOneCurve) {
  Tgrvprogf& w = open(2);
  // The curve is filled by the calculation itself, before the chart has been opened.
  ASSERT_EQ(prog_lf->Series1->count(), 100);
  w.Button2->click();
  // A second calculation must replace the 100 points; appending would leave 200.
  EXPECT_EQ(prog_lf->Series1->count(), 100);
  // Points are placed by millimetres of surplus water, so the first stands at 1 and not at 0.
  EXPECT_DOUBLE_EQ(prog_lf->Series1->at(0).x(), 1);
  EXPECT_DOUBLE_EQ(prog_lf->Series1->at(99).x(), 100);
  EXPECT_GT(prog_lf->Series1->at(99).y(), 0);
  EXPECT_LT(prog_lf->TrackBar1->value(), 80);
  EXPECT_FALSE(prog_lf->TrackBar1->isEnabled());
  EXPECT_EQ(prog_lf->TrackBar1->minimum(), 0);
  EXPECT_EQ(prog_lf->TrackBar1->maximum(), 80);
  const std::vector<std::string> lines = texts(*w.erg);
  EXPECT_EQ(lines[1], "no crop with potential nitrogen uptake worth mentioning");
  EXPECT_EQ(lines[3], "N leaching risk:");
  EXPECT_EQ(lines[4].substr(0, 24), "at 100 mm water surplus ");

  w.Button3->click();  // the leaching chart for a bare soil
  EXPECT_TRUE(prog_lf->isVisible());
  EXPECT_FALSE(prog_grf->isVisible());
  gorvo::test::screenshot(*prog_lf);

  // Closing a chart calculates again while the forecast is shown.
  fs::remove(report_file());
  prog_lf->Button1->click();
  EXPECT_TRUE(fs::exists(report_file()));
  EXPECT_EQ(prog_lf->Series1->count(), 100);
}

TEST_F(NForecastWindow, NothingIsCalculatedWhileARunIsUnderWay) {
  // The flag is set before the window opens, since showing it would calculate at once. The
  // calculation uses the same global profile and parameters that the test checks for being
  // untouched.
  run_window.running = true;
  Tgrvprogf& w = open(1);
  EXPECT_EQ(texts(*w.erg), std::vector<std::string>{"not available while a run is under way"});
  EXPECT_FALSE(fs::exists(report_file()));
  EXPECT_FALSE(w.Button3->isEnabled());
  EXPECT_EQ(aparm_tab, nullptr);
  run_window.running = false;
  // The refusal does not stick: once the run has ended, the button calculates as usual.
  w.Button2->click();
  EXPECT_TRUE(fs::exists(report_file()));
}

TEST_F(NForecastWindow, AnUnknownOrganicMatterKindIsReportedAndEndsThePools) {
  statrec s = demo_state(120, 4);
  // Entry 3 has a known kind and carbon, yet it must not be loaded, because the unknown kind
  // before it ends the list. That leaves 1 pool.
  s.ops[2].kind = 77;
  s.ops[3].kind = 1;
  s.ops[3].amount[1] = 50;
  const int recno = add(s);
  // The answer is queued first, as the message box comes up inside open().
  env.dialogs().answer_next(platform::answer::no);
  Tgrvprogf& w = open(recno);
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, " Fehler beim Lesen der OPS-Parameter");
  EXPECT_EQ(env.dialogs().log()[0].text, "GRVPROG:");
  EXPECT_EQ(w.pools.fraz, 1);
  const std::string last = texts(*w.erg).rbegin()[1];
  EXPECT_EQ(last.substr(last.size() - 11), "1 fOM-pools");
  EXPECT_TRUE(w.Button3->isEnabled());
}

// A stop may come from a zero parameter or from a crop without a row in GVOPFLAN. Either way the
// user gets one message, an emptied list and a disabled diagram button, and the globals are
// released as after a normal calculation.
TEST_F(NForecastWindow, StopsAreShownAndKeepTheDiagramClosed) {
  struct row {
    const char* sql;
    const char* undo;
    int pnr;
    const char* text;
  };
  const row rows[] = {
      {"update GVOOPSPA set CNR = 0 where ITEM_IX = 1", "update GVOOPSPA set CNR = 40 where ITEM_IX = 1", 4,
       "forecast impossible: GVOOPSPA.CNR of kind 1 is 0"},
      {"update GVOPFLAN set VEGDAU = 0 where ITEM_IX = 4", "update GVOPFLAN set VEGDAU = 115 where ITEM_IX = 4", 4,
       "forecast impossible: GVOPFLAN.VEGDAU of crop 4 is 0"},
      {"update GVOAPARM set CNR_OBS = 0", "update GVOAPARM set CNR_OBS = 8.5", 0,
       "forecast impossible: GVOAPARM.CNR_OBS is 0"},
      {"", "", 77, "crop 77 not found in GVOPFLAN"},
  };
  Tgrvprogf& w = open(1);
  // The button has to be enabled first, otherwise finding it disabled below would prove nothing.
  ASSERT_TRUE(w.Button3->isEnabled());
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    if (*r.sql) env.exec(r.sql);
    // A new record for each row, because the crop number is part of the state. The changed tables
    // take effect in the open window, so the parameters are read again for each calculation.
    w.a_recno = add(demo_state(120, r.pnr));
    env.dialogs().clear_log();
    w.Button2->click();
    ASSERT_EQ(env.dialogs().log().size(), 1u);
    EXPECT_EQ(env.dialogs().log()[0].text, r.text);
    EXPECT_FALSE(w.Button3->isEnabled());
    EXPECT_EQ(w.erg->count(), 0);
    EXPECT_EQ(soil_profile, nullptr);
    EXPECT_FALSE(parm_ok);
    // The change is taken back before the next row, which would otherwise stop on this zero
    // instead of its own.
    if (*r.undo) env.exec(r.undo);
  }
}

TEST_F(NForecastWindow, TolerableRestFromTheEditField) {
  Tgrvprogf& w = open(1);
  // Blanks around the number are ignored and a comma is accepted as the decimal sign.
  w.Edit1->setText(" 70,5 ");
  // Emitted by hand because setText changes the text without this signal.
  emit w.Edit1->editingFinished();
  EXPECT_DOUBLE_EQ(w.a_rest, 70.5);
  // Infinity parses as a number but makes no sense as an amount, so it is refused like plain text.
  // After a refusal the last good value stays.
  for (const char* bad : {"x", "inf", ""}) {
    env.dialogs().clear_log();
    w.Edit1->setText(bad);
    emit w.Edit1->editingFinished();
    EXPECT_DOUBLE_EQ(w.a_rest, 70.5);
    ASSERT_EQ(env.dialogs().log().size(), 1u);
    EXPECT_EQ(env.dialogs().log()[0].text, "'" + std::string(bad) + "' is not a valid floating point value");
  }
  w.Button2->click();
  // 70.5 is printed as 70, rounded half to even, while a_rest keeps the fraction.
  EXPECT_EQ(texts(*w.erg)[4], "tolerable N-rest                                   :   70 kg/ha");
}

// ---- supply curve ---------------------------------------------------------------

class SupplyCurve : public NForecastWindow {
 protected:
  void press(Qt::MouseButton button, double day, double n) {
    QChart* chart = prog_grf->diagr->chart();
    // The point goes from day and kg N to chart, then scene, then view coordinates. It depends on
    // the current axes and layout, so pending events must be processed after a resize or a redraw
    // and before a press.
    const QPointF scene = chart->mapToScene(chart->mapToPosition(QPointF(day, n), prog_grf->Series1));
    const QPointF at = prog_grf->diagr->mapFromScene(scene);
    QMouseEvent event(QEvent::MouseButtonPress, at, prog_grf->diagr->viewport()->mapToGlobal(at), button, button,
                      Qt::NoModifier);
    // A graphics view gets its mouse events through the viewport, so that is where the press is
    // sent.
    QApplication::sendEvent(prog_grf->diagr->viewport(), &event);
  }
};

TEST_F(SupplyCurve, TheLegendNamesOnlyTheLineThatIsDrawn) {
  Tgrvprogf& w = open(1);
  w.Button3->click();
  Tprog_grf& g = *prog_grf;
  g.plot_n_supply();
  ASSERT_GT(g.Series1->count(), 0);
  QStringList named;
  // The second series stays empty, and its marker must be hidden, or the legend would name a line
  // nobody can see.
  for (QLegendMarker* m : g.diagr->chart()->legend()->markers())
    if (m->isVisible()) named << m->label();
  EXPECT_EQ(named, QStringList{"mineral_N+mineralized_N+fertilizer_N"});
  EXPECT_EQ(g.Series2->count(), 0);  // no crop demand is computed
  // Both axes say what they hold.
  EXPECT_EQ(g.diagr->chart()->axes(Qt::Horizontal).value(0)->titleText(), "date");
  EXPECT_EQ(g.diagr->chart()->axes(Qt::Vertical).value(0)->titleText(), "kg N/ha");
  gorvo::test::screenshot(g, "legend");
}

TEST_F(SupplyCurve, ShowDiagramFillsTheSupplyFromTheStateToNovember) {
  Tgrvprogf& w = open(1);
  w.Button3->click();
  Tprog_grf& g = *prog_grf;
  ASSERT_TRUE(g.isVisible());
  EXPECT_EQ(g.anfang, 120);
  EXPECT_EQ(g.ende, 305);
  EXPECT_EQ(g.ListBox1->count(), 0);
  // Opening the diagram computes n_soil but draws nothing yet; the curve comes with the first
  // command on a chosen day.
  EXPECT_EQ(g.Series1->count(), 0);
  // On the state's day: no time, no deposition, the mineral N of the roots so far.
  const int depth = static_cast<int>(std::nearbyint(std::min(30 / 8.0, 10.0)));
  EXPECT_NEAR(g.n_soil[120], w.Nan_Summe(depth, w.status), 1e-9);
  EXPECT_GT(g.n_soil[305], g.n_soil[120]);
  EXPECT_EQ(g.Series2->count(), 0);
  EXPECT_EQ(g.day_label(305), "01.11.");
  EXPECT_EQ(g.day_label(1), "01.01.");

  // One application that lifts the curve by 40 kg on 19 July.
  g.resize(900, 640);
  g.nofertilizer1->trigger();  // no day chosen yet: nothing happens
  EXPECT_EQ(g.Series1->count(), 0);
  QApplication::processEvents();
  press(Qt::LeftButton, 150, 0);
  g.nofertilizer1->trigger();  // draws the curve without a plan
  // Drawing the curve can change the axes, so the layout must settle before the next press is
  // converted to pixels.
  QApplication::processEvents();
  // The target is a whole number, so the planned amount comes to 40 whichever way n_soil was
  // rounded.
  const double target = std::nearbyint(g.n_soil[200]) + 40;
  press(Qt::RightButton, 200, target);
  g.fertilizer->trigger();
  // Triggering the action from code does not close the menu that the right press opened.
  g.PopupMenu1->hide();
  ASSERT_EQ(g.ListBox1->count(), 1);
  EXPECT_DOUBLE_EQ(g.n_dng[200], std::nearbyint(target - g.n_soil[200]));
  gorvo::test::screenshot(g);
}

TEST_F(SupplyCurve, ARightClickPlansTheFertiliserThatReachesTheTarget) {
  Tgrvprogf& w = open(1);
  w.Button3->click();
  Tprog_grf& g = *prog_grf;
  g.resize(900, 640);
  // A flat supply of 100 replaces the computed one, so that the amounts below follow from the plan
  // alone.
  for (int d = g.anfang; d <= g.ende; ++d) g.n_soil[d] = 100;
  g.n_dng[150] = 30;
  g.plot_n_supply();
  QApplication::processEvents();

  press(Qt::RightButton, 200, 180);
  EXPECT_TRUE(g.day_chosen);
  EXPECT_EQ(g.selday, 200);
  EXPECT_EQ(g.n_soll, 180);
  EXPECT_EQ(g.info->text(), "19.07.");
  EXPECT_TRUE(g.PopupMenu1->isVisible());
  g.fertilizer->trigger();
  g.PopupMenu1->hide();
  // The supply on day 200 is 100 plus the 30 planned for day 150; 50 more reach the target of 180.
  EXPECT_DOUBLE_EQ(g.n_dng[200], 50);
  // The list is numbered by date, so the application added last would still come first if its day
  // were earlier.
  EXPECT_EQ(texts(*g.ListBox1), (std::vector<std::string>{"30.05.: 1. fertilizer application = 30kgN/ha",
                                                          "19.07.: 2. fertilizer application = 50kgN/ha"}));
  // One point for each day, both ends included: 305 - 120 + 1 = 186. A day's point is therefore
  // found at its number less anfang.
  ASSERT_EQ(g.Series1->count(), g.ende - g.anfang + 1);
  EXPECT_DOUBLE_EQ(g.Series1->at(200 - g.anfang).y(), 180);

  // A press beside the curve is ignored, and so are the commands after it.
  press(Qt::RightButton, g.anfang - 20, 180);
  EXPECT_FALSE(g.day_chosen);
  g.fertilizer->trigger();
  g.nofertilizer1->trigger();
  EXPECT_EQ(g.ListBox1->count(), 2);
  EXPECT_DOUBLE_EQ(g.n_dng[200], 50);

  // Above the target nothing is needed: the day's amount goes.
  press(Qt::LeftButton, 200, 120);
  g.fertilizerClick();
  EXPECT_DOUBLE_EQ(g.n_dng[200], 0);
  EXPECT_EQ(g.ListBox1->count(), 1);

  // "no fertilizer" lowers the curve from that day on.
  press(Qt::LeftButton, 150, 100);
  g.nofertilizer1Click();
  EXPECT_EQ(g.ListBox1->count(), 0);
  // Day 160 falls from 130 to 100, as the amount of day 150 no longer counts for the days after
  // it.
  EXPECT_DOUBLE_EQ(g.Series1->at(160 - g.anfang).y(), 100);

  // Half to even: 2.5 kg become 2.
  g.selday = 220;
  g.n_soll = 0;
  g.day_chosen = true;
  // With the plan empty, the need is 0 - (-2.5) = 2.5. Setting the fields directly avoids
  // depending on a pixel position for the exact half.
  g.n_soil[220] = -2.5;
  g.fertilizerClick();
  EXPECT_DOUBLE_EQ(g.n_dng[220], 2);
}

TEST_F(SupplyCurve, AStateOfDayZeroStartsOnTheFirstDay) {
  const int recno = add(demo_state(0, 4));
  Tgrvprogf& w = open(recno);
  w.Button3->click();
  // The curve counts days from 1, so a state of day 0 is moved to 1 January.
  EXPECT_EQ(prog_grf->anfang, 1);
  EXPECT_EQ(prog_grf->ende, 305);
}

// ---- standard crops ---------------------------------------------------------------

TEST_F(NForecastWindow, StandardCropsCompareRootZones) {
  statrec s = demo_state(320, 4);
  for (int z = 1; z <= 6; ++z) s.aos[z] = s.sos[z] = 0;
  // An empty first entry ends the pool list, so the second one with its 100 kg is left out as well
  // and nothing mineralises.
  s.ops[1].kind = 0;
  const int recno = add(s);
  // One crop is renamed and one deleted, to show that names and depths come from the table and
  // that a missing row keeps the label but gets no numbers.
  env.exec("update GVOPFLAN set NAME = 'Kartoffeln' where ITEM_IX = 1; delete from GVOPFLAN where ITEM_IX = 8;");
  Tgrvprogf& w = open(recno);
  w.a_immission = 36.5;
  // Calculates again with the new deposition before the comparison opens: 36.5 kg a year is 0.1 kg
  // a day, which makes the 34.9 below easy to see.
  w.Button2->click();
  w.Button4->click();
  Tprog_crpf& c = *prog_crpf;
  ASSERT_TRUE(c.isVisible());
  EXPECT_EQ(c.Label1->text(), "Kartoffeln");
  EXPECT_EQ(c.Label2->text(), "spring barley");
  EXPECT_EQ(c.Label3->text(), "sugar beet");  // as it was
  EXPECT_EQ(c.Edit1->text(), "6");
  EXPECT_EQ(c.Edit2->text(), "10");
  EXPECT_EQ(c.Edit3->text(), "");
  EXPECT_EQ(c.Edit7->text(), "");
  EXPECT_EQ(c.Edit4->text(), "12");
  // Layers 1-6: nitrate 9..4 and ammonium 2, 2, 2, 0.1, 0.1, 0.1.
  EXPECT_EQ(c.Edit5->text(), "45.3");
  // No organic matter: the deposition of 349 days until next November.
  EXPECT_EQ(c.Edit9->text(), "34.9");

  // Changing the depth updates the sum at once, also from code, and a depth beyond the profile's
  // arrays is cut to 20.
  c.Edit1->setText("25");  // at most the 20 layers
  EXPECT_EQ(c.Edit5->text().toStdString(), shortest_general_format(w.Nan_Summe(20, w.status)));
  c.Edit2->setText("0");
  EXPECT_EQ(c.Edit6->text(), "0");
  env.dialogs().clear_log();
  // A text that is no number brings a message and leaves the last sum standing.
  c.Edit2->setText("abc");
  EXPECT_EQ(c.Edit6->text(), "0");
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].text, "'abc' is not a valid floating point value");
  c.Edit2->setText("3");
  gorvo::test::screenshot(c);

  c.Button1->click();
  EXPECT_FALSE(c.isVisible());
  // Closing sets the depths and sums back to 0, so the next opening does not start from old
  // entries.
  for (QLineEdit* e : {c.Edit1, c.Edit2, c.Edit4}) EXPECT_EQ(e->text(), "0");
  for (QLineEdit* e : {c.Edit5, c.Edit6, c.Edit8}) EXPECT_EQ(e->text(), "0");
}

}  // namespace
