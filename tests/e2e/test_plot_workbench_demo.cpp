// The plot workbench on the demo database, as a user drives it: "Plot
// &Selection" of the main window, the tree, the site data of the demo plot,
// and runs of that plot with "model run (plot)" through the real driver.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/job_record.h"
#include "frame/status_catalogue.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "results/state_viewer.h"
#include "run_windows/run_window.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/workbench_fixture.h"
#include "tests/support/screenshot.h"
#include "workbench/main_window.h"
#include "workbench/management_tab.h"
#include "workbench/measured_values_tab.h"
#include "workbench/plot_editing_menus.h"
#include "workbench/plot_workbench.h"
#include "workbench/plot_workbench_data.h"
#include "workbench/program_start.h"
#include "workbench/settings_window.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;
using gorvo::e2e::demo_plot;

namespace {

QStringList child_texts(const QTreeWidgetItem* node) {
  QStringList out;
  for (int i = 0; i < node->childCount(); ++i) out << node->child(i)->text(0);
  return out;
}

std::string file_bytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

class PlotWorkbench : public gorvo::e2e::plot_workbench_test {
 protected:
  QTreeWidgetItem* demo_set() { return w().TreeView1->topLevelItem(0)->child(0); }
  QTreeWidgetItem* demo_node() { return demo_set()->child(1)->child(0); }
  std::string stored(const std::string& column) {
    return plot.env.db()
        .query_value("select " + column + " from gvo_fxdat where fname = 'DEMO_' and SNR = 1 and UTLG = 0")
        ->text();
  }
  double stored_real(const std::string& column) {
    return plot.env.db()
        .query_value("select " + column + " from gvo_fxdat where fname = 'DEMO_' and SNR = 1 and UTLG = 0")
        ->real();
  }
};

TEST_F(PlotWorkbench, TheTreeShowsTheDemoDataSetWithItsFilesAndPlot) {
  EXPECT_TRUE(w().isVisible());
  EXPECT_EQ(w().windowTitle(), "DATABASE - plot selection");
  EXPECT_EQ(w().a_path, plot.env.data_path());
  QTreeWidgetItem* top = w().TreeView1->topLevelItem(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(kind_of(top), node_kind::database);
  EXPECT_EQ(child_texts(top), QStringList{"DEMO_"});
  EXPECT_EQ(child_texts(demo_set()), (QStringList{"files", "plots"}));
  EXPECT_EQ(child_texts(demo_set()->child(0)), (QStringList{"FX_DEMO__dat", "MA_DEMO__dat", "SL_DEMO__dat",
                                                            "MV_DEMO__dat", "MS_DEMO__dat", "MG_DEMO__dat"}));
  EXPECT_EQ(demo_node()->text(0), "___10: demo plot");
  EXPECT_EQ(kind_of(demo_node()), node_kind::plot);
  EXPECT_EQ(w().pages->currentIndex(), 0);  // nothing chosen yet
  w().TreeView1->expandAll();
  gorvo::test::screenshot(w());
}

TEST_F(PlotWorkbench, ChoosingThePlotFillsAndSavesItsSiteData) {
  w().press_item(demo_node(), Qt::LeftButton);
  EXPECT_EQ(w().active_item, demo_node());
  EXPECT_TRUE(demo_node()->data(0, mark_role).toBool());
  EXPECT_EQ(demo_node()->text(0), "___10: demo plot");  // the mark is drawn, not written
  EXPECT_EQ(w().gvo_db, "DEMO_");
  EXPECT_EQ(w().pages->currentIndex(), 1);
  EXPECT_EQ(w().fda_sbez->text(), "demo plot");
  EXPECT_EQ(w().fda_soil->currentText(), "LOESS1");
  EXPECT_EQ(w().fda_wett->currentText(), "DEM");
  EXPECT_EQ(w().fda_immi->text(), "20");
  EXPECT_EQ(w().fda_ltem->text(), "9");
  EXPECT_EQ(w().fda_nied->text(), "615");
  EXPECT_EQ(w().fda_crep->text(), "9");
  EXPECT_EQ(w().db_nlevel->currentText(), "normal");
  EXPECT_EQ(w().fda_fkap->text(), "80");
  EXPECT_EQ(w().fda_geo->text(), "51.5");
  EXPECT_EQ(w().fda_start->date(), QDate(2001, 1, 1));
  EXPECT_EQ(w().simstop->date(), QDate(2010, 12, 31));
  EXPECT_EQ(w().fda_wmz->text(), "35");
  EXPECT_GT(gvo_edit->mas_sql.rowCount(), 50);
  EXPECT_NE(gvo_edit->mas_sql.value(0, "AKTION").toString(), "?");
  EXPECT_GT(gvo_edit->messwerte.rowCount(), 0);
  gorvo::test::screenshot(w(), "basic");

  // Every box as the user types it; the description with an apostrophe.
  w().fda_sbez->setText("Bauer's field");
  w().fda_ltem->setText(" 9,5 ");
  w().fda_immi->setText("18,25");
  w().fda_nied->setText("600");
  w().fda_crep->setText("10");
  w().db_nlevel->setCurrentIndex(2);
  w().fda_fkap->setText("75,5");
  w().fda_geo->setText("52");
  w().fda_start->setDate(QDate(2002, 1, 1));
  w().simstop->setDate(QDate(2004, 12, 31));
  w().fda_wmz->setText("");
  w().fda_wett->setCurrentIndex(w().fda_wett->findText("DEM"));
  w().fda_soil->setCurrentIndex(w().fda_soil->findText("LOESS1"));
  w().Button6->click();  // "update FX data"
  EXPECT_EQ(stored("SBEZ"), "Bauer's field");
  EXPECT_EQ(demo_node()->text(0), "___10: Bauer's field");
  EXPECT_DOUBLE_EQ(stored_real("LTEM"), 9.5);
  EXPECT_DOUBLE_EQ(stored_real("IMMISSION"), 18.25);
  EXPECT_DOUBLE_EQ(stored_real("NFK0"), 75.5);
  EXPECT_DOUBLE_EQ(stored_real("GEOBREITE"), 52);
  EXPECT_DOUBLE_EQ(stored_real("WMZ"), 0);  // an empty box
  EXPECT_EQ(plot.env.db().query_value("select NLEVEL from gvo_fxdat")->integer(), 3);
  EXPECT_EQ(stored("STARTDAT"), "2002-01-01");
  EXPECT_EQ(stored("STOPDAT"), "2004-12-31");
  EXPECT_EQ(stored("STANDORT"), "LOESS1");
  EXPECT_EQ(stored("WETTER"), "DEM");

  // A box that is no number: named, nothing written, the node stays.
  for (const char* bad : {"x", "inf", ""}) {
    plot.env.dialogs().clear_log();
    w().fda_sbez->setText("changed");
    w().fda_ltem->setText(bad);
    w().press_item(demo_set(), Qt::LeftButton);
    EXPECT_TRUE(box_shown("\"air temperature\"")) << bad;
    EXPECT_EQ(w().a_item, demo_node()) << bad;
    EXPECT_EQ(stored("SBEZ"), "Bauer's field") << bad;
    EXPECT_DOUBLE_EQ(stored_real("LTEM"), 9.5) << bad;
    EXPECT_EQ(demo_node()->text(0), "___10: Bauer's field");
  }
  // Once the box reads again, the press saves and moves on.
  w().fda_ltem->setText("8");
  w().press_item(demo_set(), Qt::LeftButton);
  EXPECT_EQ(w().a_item, demo_set());
  EXPECT_DOUBLE_EQ(stored_real("LTEM"), 8);
  EXPECT_EQ(settings::read_string(settings::switches_key, "gvo_db"), "DEMO_");
}

TEST_F(PlotWorkbench, ClickOnItemChoosesAPlotFromOutside) {
  w().click_on_item("nothing", "___10", false);
  EXPECT_EQ(w().active_item, nullptr);
  w().click_on_item("demo_", "___99", false);
  EXPECT_EQ(w().active_item, nullptr);
  w().click_on_item("demo_", "___10", false);
  EXPECT_EQ(w().active_item, demo_node());
  EXPECT_EQ(w().fda_sbez->text(), "demo plot");
  EXPECT_TRUE(demo_set()->isExpanded());
  w().click_on_item("DEMO_", "___10: demo plot", true);
  EXPECT_EQ(w().a_item, demo_node());
}

TEST_F(PlotWorkbench, PlotSelectionWithoutAnExistingDataPathShowsTheBox) {
  w().close();
  plot.env.dialogs().clear_log();
  const std::string missing = plot.env.path("nowhere");
  uif().set_data_path(missing);
  uif().Button5->click();
  ASSERT_EQ(plot.env.dialogs().log().size(), 1u);
  EXPECT_EQ(plot.env.dialogs().log()[0].caption, " non existing directory");
  EXPECT_EQ(plot.env.dialogs().log()[0].text, " please select a valid data path");
  EXPECT_EQ(uif().data_path(), missing);
  EXPECT_FALSE(w().isVisible());
}

TEST_F(PlotWorkbench, APlotTableWithoutWmzAndStopDateIsShownAndSavedWithoutThem) {
  plot.env.exec("alter table gvo_fxdat drop column WMZ; alter table gvo_fxdat drop column STOPDAT");
  w().rebuilt_treeview();
  w().simstop->setDate(QDate(2003, 6, 30));
  w().press_item(demo_node(), Qt::LeftButton);
  EXPECT_EQ(w().fda_wmz->text(), "-");
  EXPECT_EQ(w().simstop->date(), QDate(2003, 6, 30));  // kept
  plot.env.dialogs().clear_log();
  w().fda_sbez->setText("no WMZ");
  w().Button6->click();
  EXPECT_TRUE(plot.env.dialogs().log().empty());
  EXPECT_EQ(stored("SBEZ"), "no WMZ");
}

TEST_F(PlotWorkbench, TheStatusFileIsFoundIgnoringCaseAndOpenedByItsRealName) {
  const std::string real = plot.env.data_path() + "s__demo_.stc";
  stc_create(real);
  w().rebuilt_treeview();
  QTreeWidgetItem* files = demo_set()->child(0);
  QTreeWidgetItem* stc = files->child(files->childCount() - 1);
  EXPECT_EQ(stc->text(0), "S__DEMO_.STC");
  EXPECT_EQ(kind_of(stc), node_kind::status_file);
  std::string opened;
  plot.env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    if (auto* view = qobject_cast<TST_View*>(d)) opened = view->filename;
    return platform::answer::ok;
  });
  w().press_item(stc, Qt::LeftButton);
  EXPECT_EQ(opened, real);
  EXPECT_TRUE(w().file_mode);
}

TEST_F(PlotWorkbench, TheTwoBoxesStoreTheirSwitchesAndTheTreeFollowsTheDatabase) {
  w().quick_start->click();
  EXPECT_EQ(settings::read_bool(settings::switches_key, "quick_start", !w().quick_start->isChecked()),
            w().quick_start->isChecked());
  EXPECT_EQ(uif().qck_st, w().quick_start->isChecked());
  w().obs_dlg->click();
  EXPECT_EQ(settings::read_bool(settings::switches_key, "obs_dlg", !w().obs_dlg->isChecked()), w().obs_dlg->isChecked());

  plot.env.exec(
      "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, STARTDAT) values "
      "('ABC__', 12, 1, 'second', 'LOESS1', 'DEM', '2001-01-01')");
  for (const auto& changed : uif_hooks.database_changed) changed(uif());
  QTreeWidgetItem* top = w().TreeView1->topLevelItem(0);
  EXPECT_EQ(child_texts(top), (QStringList{"ABC__", "DEMO_"}));
  EXPECT_EQ(top->child(0)->child(1)->child(0)->text(0), "__121: second");
  EXPECT_EQ(w().active_item, nullptr);
}

TEST_F(PlotWorkbench, ReportsOfThePlotArePreviewed) {
  w().press_item(demo_node(), Qt::LeftButton);
  gvo_edit->clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7)); };
  for (const char* report : {"management", "observation"}) {
    bool seen = false;
    plot.env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
      seen = qobject_cast<QPrintPreviewDialog*>(d) != nullptr;
      if (seen) gorvo::test::screenshot(*d, report);
      return platform::answer::cancel;
    });
    if (std::string(report) == "management")
      gvo_edit->preview_management_report();
    else
      gvo_edit->preview_observation_report();
    EXPECT_TRUE(seen) << report;
  }
  const auto lines = gvo_edit->management_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().datum.size(), 10);
  EXPECT_NE(lines.front().aktion, "?");
  gvo_edit->clock = [] { return QDateTime::currentDateTime(); };
}

// ---- what the user typed is kept ------------------------------------------------

TEST_F(PlotWorkbench, SiteDataSavedWhenLeavingTheTab) {
  w().press_item(demo_node(), Qt::LeftButton);
  ASSERT_EQ(w().PageControl1->currentWidget(), w().TabSheet1);
  w().fda_nied->setText("888");
  w().PageControl1->tabBar()->setCurrentIndex(w().PageControl1->indexOf(w().management_page));
  EXPECT_EQ(stored_real("NIED"), 888);
  // Another node does not save again from the management tab: the value stays.
  w().press_item(demo_set(), Qt::LeftButton);
  EXPECT_EQ(stored_real("NIED"), 888);

  // A number that cannot be read keeps the user on "Basic-Info".
  w().press_item(demo_node(), Qt::LeftButton);
  plot.env.dialogs().clear_log();
  w().fda_nied->setText("88o");
  w().PageControl1->tabBar()->setCurrentIndex(w().PageControl1->indexOf(w().management_page));
  EXPECT_EQ(w().PageControl1->currentWidget(), w().TabSheet1);
  EXPECT_EQ(w().PageControl1->tabBar()->currentIndex(), w().PageControl1->indexOf(w().TabSheet1));
  EXPECT_TRUE(box_shown("\"precipitation\""));
  EXPECT_EQ(stored_real("NIED"), 888);
  gorvo::test::screenshot(w(), "refused_number");
  w().fda_nied->setText("777");
  w().PageControl1->tabBar()->setCurrentIndex(w().PageControl1->indexOf(w().values_page));
  EXPECT_EQ(w().PageControl1->currentWidget(), w().values_page);
  EXPECT_EQ(stored_real("NIED"), 777);
}

TEST_F(PlotWorkbench, SiteDataSavedOnEnd) {
  w().press_item(demo_node(), Qt::LeftButton);
  // Refused: the window stays open on the plot, and so does the program.
  w().fda_nied->setText("x");
  w().end_button->click();
  EXPECT_TRUE(w().isVisible());
  EXPECT_TRUE(box_shown("\"precipitation\""));
  EXPECT_EQ(stored_real("NIED"), 615);
  plot.env.dialogs().clear_log();
  EXPECT_FALSE(uif().close());
  EXPECT_TRUE(w().isVisible());
  EXPECT_TRUE(box_shown("\"precipitation\""));

  w().fda_nied->setText("888");
  w().end_button->click();
  EXPECT_FALSE(w().isVisible());
  EXPECT_EQ(stored_real("NIED"), 888);
}

// The month a date box's calendar shows when a click on its arrow opens it
// (the first of that month); the calendar is closed again.
QDate calendar_page(QDateEdit& box) {
  box.window()->show();
  const QPoint arrow(box.width() - 4, box.height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, arrow, box.mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&box, &press);
  QCalendarWidget* calendar = box.calendarWidget();
  EXPECT_TRUE(calendar->isVisible()) << box.objectName().toStdString();
  const QDate page(calendar->yearShown(), calendar->monthShown(), 1);
  calendar->window()->hide();
  return page;
}

TEST_F(PlotWorkbench, EmptyDatesStayEmpty) {
  plot.env.exec(
      "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, IMMISSION, LTEM, NIED, CREP, NFK0, GEOBREITE, "
      "WMZ) values ('DEMO_', 90, 0, 'no dates', 'LOESS1', 'DEM', 20, 9, 615, 9, 80, 51.5, 35)");
  w().rebuilt_treeview();
  auto row = [&](const char* columns) {
    auto c = plot.env.db().query(std::string("select ") + columns + " from gvo_fxdat where fname = 'DEMO_' and SNR = 90");
    EXPECT_TRUE(c.next());
    return c;
  };
  // The demo plot's dates are shown first; the plot without dates shows none.
  w().press_item(demo_node(), Qt::LeftButton);
  ASSERT_TRUE(date_is_set(*w().fda_start));
  QTreeWidgetItem* bare = w().plot_node("DEMO_", "__900");
  ASSERT_NE(bare, nullptr);
  w().press_item(bare, Qt::LeftButton);
  EXPECT_FALSE(date_is_set(*w().fda_start));
  EXPECT_FALSE(date_is_set(*w().simstop));
  EXPECT_EQ(w().fda_start->text(), "not set");
  EXPECT_EQ(w().simstop->text(), "not set");
  EXPECT_EQ(w().db_nlevel->currentIndex(), -1);
  gorvo::test::screenshot(w(), "dates_not_set");

  // Saving writes what was typed, and neither a date nor an N level.
  w().fda_sbez->setText("still no dates");
  w().press_item(demo_node(), Qt::LeftButton);
  {
    auto c = row("SBEZ, STARTDAT, STOPDAT, NLEVEL");
    EXPECT_EQ(c.as_string("SBEZ"), "still no dates");
    EXPECT_TRUE(c.is_null("STARTDAT"));
    EXPECT_TRUE(c.is_null("STOPDAT"));
    EXPECT_TRUE(c.is_null("NLEVEL"));
  }
  EXPECT_EQ(stored("STARTDAT"), "2001-01-01");
  EXPECT_EQ(stored("STOPDAT"), "2010-12-31");

  // A run needs the dates: the box names the one missing, nothing starts.
  w().press_item(bare, Qt::LeftButton);
  plot.env.dialogs().clear_log();
  QFile::remove(QString::fromStdString(plot.env.data_path() + "last_GORVO_run.BAT"));
  w().gvo_run->click();
  EXPECT_TRUE(box_shown("\"start\" is not set"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(plot.env.data_path() + "last_GORVO_run.BAT")));

  // The calendar of a date not set opens today, the stop date's at the
  // start date once that is set; neither sets a date by opening.
  const QDate today = QDate::currentDate();
  EXPECT_EQ(calendar_page(*w().fda_start), QDate(today.year(), today.month(), 1));
  EXPECT_EQ(calendar_page(*w().simstop), QDate(today.year(), today.month(), 1));
  w().fda_start->setDate(QDate(2003, 1, 1));
  EXPECT_EQ(calendar_page(*w().simstop), QDate(2003, 1, 1));
  EXPECT_FALSE(date_is_set(*w().simstop));

  // A date the user sets is written; the other stays empty.
  w().db_nlevel->setCurrentIndex(0);
  w().press_item(demo_node(), Qt::LeftButton);
  {
    auto c = row("STARTDAT, STOPDAT, NLEVEL");
    EXPECT_EQ(c.as_string("STARTDAT"), "2003-01-01");
    EXPECT_TRUE(c.is_null("STOPDAT"));
    EXPECT_EQ(c.as_int("NLEVEL"), 1);
  }

  // A plot made by "add a new plot" has no stop date, and looking at it
  // writes none.
  add_new_plot(w(), demo_set()->child(1));
  QTreeWidgetItem* made = w().plot_node("DEMO_", "__910");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(w().active_item, made);
  EXPECT_FALSE(date_is_set(*w().simstop));
  w().press_item(demo_set(), Qt::LeftButton);
  EXPECT_TRUE(plot.env.db().query_value("select STOPDAT from gvo_fxdat where fname = 'DEMO_' and SNR = 91")->is_null());
}

// ---- runs ------------------------------------------------------------------------

class PlotRun : public PlotWorkbench {
 protected:
  void SetUp() override {
    PlotWorkbench::SetUp();
    settings_model defaults;
    defaults.load();
    ASSERT_FALSE(defaults.save().has_value());  // run_switches as the settings' defaults give them
    plot.select_results({116, 100});
    w().press_item(demo_node(), Qt::LeftButton);
    w().simstop->setDate(QDate(2002, 12, 31));  // two years
    w().obs_dlg->setChecked(false);  // the measured values of a run are tested on their own
  }
  std::string catalogue() { return plot.env.data_path() + "S__DEMO_.stc"; }
  long long result_rows() {
    return plot.env.db().query_value("select count(*) from RS_DEMO_")->integer();
  }
};

// Two chains of the demo plot: an earlier one in record 1, the later one in
// records 2 and 3. The plot's first state points into the earlier chain.
void two_chains(const std::string& cat, const gorvo::platform::connection& db) {
  stc_create(cat);
  auto append = [&](int tag, int link) {
    statrec s;
    s.schlag = "___10";
    s.tag = tag;
    s.jahr = 2000;
    stc_append(cat, s, link);
    return link;
  };
  append(1, -1);
  append(3, append(2, -1));
  db.exec("update gvo_fxdat set STATUSANF = 1, STATUSEND = 3");
}

TEST_F(PlotRun, QuickStartRunsThePlotAndCompressesItsCatalogue) {
  two_chains(catalogue(), plot.env.db());
  w().press_item(demo_set(), Qt::LeftButton);
  w().press_item(demo_node(), Qt::LeftButton);
  ASSERT_EQ(w().a_gvo_item->last_st, 3);
  plot.env.dialogs().clear_log();
  w().quick_start->setChecked(true);
  w().gvo_run->click();

  const std::string data_path = plot.env.data_path();
  const std::string line = QCoreApplication::applicationDirPath().toStdString() +
                           "/gorvo  A=01.01.2001 E=31.12.2002 D=DEMO_ S=___10 P=LOESS1 W=DEM DP=" +
                           data_path.substr(0, data_path.size() - 1) + "/  R=RS_DEMO_ S+  P- L- K- SS W- GO  ";
  EXPECT_EQ(file_bytes(data_path + "last_GORVO_run.BAT"), line + "\r\n");
  EXPECT_EQ(GVOmain->batch_line, line.substr(line.find(" A=")));

  const std::vector<std::string> messages = plot.message_lines();
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.find(" GORVO finished  ") != std::string::npos; }));
  for (const std::string& m : messages) {
    EXPECT_EQ(m.find("Diff. in N-Budget"), std::string::npos) << m;
    EXPECT_EQ(m.find("nan"), std::string::npos) << m;
    EXPECT_EQ(m.find("NaN"), std::string::npos) << m;
  }
  EXPECT_GT(result_rows(), 0);
  EXPECT_FALSE(settings::read_bool(settings::gorvo_key, "gvo_can", true));

  // After the run the catalogue was compressed: the later chain is records
  // 1 and 2, the plot's last state follows it and the workbench has read it
  // back; its first state lay in the dropped chain.
  EXPECT_EQ(stc_size(catalogue()), 3);
  EXPECT_EQ(plot.env.db().query_value("select STATUSEND from gvo_fxdat")->integer(), 2);
  EXPECT_EQ(plot.env.db().query_value("select STATUSANF from gvo_fxdat")->integer(), -1);
  EXPECT_TRUE(box_shown("___10: state 1 dropped by the compress"));
  EXPECT_EQ(w().a_gvo_item->last_st, 2);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(plot.env.data_path() + "S__DEMO_.bak")));
  EXPECT_FALSE(box_shown(run_incomplete_text));
  EXPECT_TRUE(w().isEnabled());
}

TEST_F(PlotRun, EscapeInTheRunOptionsLeavesPlotAndCatalogueAlone) {
  two_chains(catalogue(), plot.env.db());
  w().press_item(demo_set(), Qt::LeftButton);
  w().press_item(demo_node(), Qt::LeftButton);
  w().quick_start->setChecked(false);
  const std::string stc_before = file_bytes(catalogue());
  const long long end_before = w().a_gvo_item->last_st;
  bool shown = false;
  plot.env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    shown = d && d->objectName() == "prmdlgf";
    if (shown) gorvo::test::screenshot(*d);
    return platform::answer::cancel;  // "escape"
  });
  w().gvo_run->click();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(settings::read_bool(settings::gorvo_key, "gvo_can", false));
  EXPECT_EQ(file_bytes(catalogue()), stc_before);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(plot.env.data_path() + "S__DEMO_.bak")));
  EXPECT_EQ(w().a_gvo_item->last_st, end_before);
  EXPECT_FALSE(box_shown(run_incomplete_text));
  const std::string bat = file_bytes(plot.env.data_path() + "last_GORVO_run.BAT");
  EXPECT_EQ(bat.substr(bat.size() - 9), "SS W+  \r\n");
}

TEST_F(PlotRun, NoStationOrNoBatchFileMeansNoRun) {
  w().quick_start->setChecked(true);
  w().fda_wett->setCurrentIndex(-1);
  plot.env.dialogs().clear_log();
  w().gvo_run->click();
  EXPECT_TRUE(box_shown(no_station_text));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(plot.env.data_path() + "last_GORVO_run.BAT")));

  // The batch file cannot be written: the error is shown and nothing runs.
  w().fda_wett->setCurrentIndex(w().fda_wett->findText("DEM"));
  QDir().mkpath(QString::fromStdString(plot.env.data_path() + "last_GORVO_run.BAT"));
  plot.env.dialogs().clear_log();
  w().gvo_run->click();
  ASSERT_FALSE(plot.env.dialogs().log().empty());
  EXPECT_EQ(plot.env.dialogs().log()[0].caption, "I/O error");
  EXPECT_FALSE(plot.env.db().table_exists("RS_DEMO_"));
}

// ---- failures end the job, not the session ------------------------------------

std::vector<std::string> lines_of(const std::string& path) {
  return QFile::exists(QString::fromStdString(path)) ? platform::read_lines(path) : std::vector<std::string>{};
}

bool holds(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The demo meadow without its grassland-population library: its sowing
// (01.04.2001) ends the run with GVE 1. One box names it, the days before
// stay, the workbench and the run window stay, and the next run of the
// demo plot starts clean and runs to its end.
TEST_F(PlotWorkbench, FatalErrorKeepsTheProgram) {
  plot.select_results({116, 100});
  const std::string missing = plot.env.path("no_library_here/forpradomix.so");
  setenv("GORVO_PRADOMIX", missing.c_str(), 1);
  struct unset_library {
    ~unset_library() { unsetenv("GORVO_PRADOMIX"); }
  } unset;
  QTreeWidgetItem* meadow = w().plot_node("DEMO_", "___70");
  ASSERT_NE(meadow, nullptr);
  w().press_item(meadow, Qt::LeftButton);
  w().simstop->setDate(QDate(2001, 12, 31));
  w().obs_dlg->setChecked(false);
  w().quick_start->setChecked(true);
  const long long end_before =
      plot.env.db().query_value("select STATUSEND from gvo_fxdat where fname = 'DEMO_' and SNR = 7")->integer();
  plot.env.dialogs().clear_log();
  ASSERT_NO_THROW(w().gvo_run->click());

  // The load error, then one box with the GVE text and the library's path.
  int gve_boxes = 0;
  for (const platform::shown_box& b : plot.env.dialogs().log())
    if (b.text.find("GVE  1:  error opening file / file not found") != std::string::npos) {
      ++gve_boxes;
      EXPECT_NE(b.text.find(missing), std::string::npos) << b.text;
      EXPECT_NE(b.text.find(run_incomplete_text), std::string::npos) << b.text;
    }
  EXPECT_EQ(gve_boxes, 1);
  EXPECT_TRUE(std::any_of(plot.env.dialogs().log().begin(), plot.env.dialogs().log().end(),
                          [](const platform::shown_box& b) { return b.caption == "DLL konnte nicht geladen werden."; }));
  ASSERT_NE(GVOmain, nullptr);
  EXPECT_EQ(GVOmain->outcome.how, job_outcome::end::fatal);
  EXPECT_FALSE(GVOmain->running);
  EXPECT_TRUE(w().isEnabled());
  EXPECT_TRUE(holds(plot.message_lines(), " GVE  1:  error opening file / file not found"));
  gorvo::test::screenshot(*GVOmain, "after_fatal_error");
  gorvo::test::screenshot(w(), "after_fatal_error");
  // The plot's row is untouched (the run's output is annual: no row yet).
  auto db = plot.env.db();
  EXPECT_EQ(db.query_value("select STATUSEND from gvo_fxdat where fname = 'DEMO_' and SNR = 7")->integer(),
            end_before);

  // The same session runs the demo plot to its end.
  plot.env.dialogs().clear_log();
  w().press_item(demo_node(), Qt::LeftButton);
  w().simstop->setDate(QDate(2001, 12, 31));
  w().obs_dlg->setChecked(false);
  w().quick_start->setChecked(true);
  w().gvo_run->click();
  EXPECT_TRUE(GVOmain->outcome.ok()) << GVOmain->outcome.reason;
  EXPECT_FALSE(box_shown(run_incomplete_text));
  EXPECT_EQ(db.query_value("select max(datum) from RS_DEMO_")->text(), "2001-12-31");
  const std::vector<std::string> messages = plot.message_lines();
  EXPECT_TRUE(holds(messages, " GORVO finished  "));
  EXPECT_FALSE(holds(messages, "GVE"));
  EXPECT_FALSE(holds(messages, "PRADOMIX"));
  EXPECT_FALSE(holds(messages, "Diff. in N-Budget"));
}

// "create status" on a plot whose soil profile the database does not know:
// GVE 10 in one box, nothing stored; with a known profile the same session
// then stores the state.
TEST_F(PlotWorkbench, CreateStatusWithUnknownSoilKeepsTheProgram) {
  plot.env.exec("update gvo_fxdat set STANDORT = 'NOSOIL' where fname = 'DEMO_' and SNR = 1");
  w().press_item(demo_set(), Qt::LeftButton);
  w().press_item(demo_node(), Qt::LeftButton);
  const std::string catalogue = plot.env.data_path() + "S__DEMO_.stc";
  const std::string states_before = stored("ifnull(STATUSANF, 'none') || '/' || ifnull(STATUSEND, 'none')");
  plot.env.dialogs().clear_log();
  ASSERT_NO_THROW(w().Button7->click());  // "create status"
  int gve_boxes = 0;
  for (const platform::shown_box& b : plot.env.dialogs().log())
    if (b.text.find(" GVE 10:  profile not found") != std::string::npos) {
      ++gve_boxes;
      EXPECT_EQ(b.caption, "create status");
      EXPECT_NE(b.text.find("NOSOIL"), std::string::npos) << b.text;
    }
  EXPECT_EQ(gve_boxes, 1);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(catalogue)));
  EXPECT_EQ(stored("ifnull(STATUSANF, 'none') || '/' || ifnull(STATUSEND, 'none')"), states_before);
  EXPECT_TRUE(w().isVisible());
  gorvo::test::screenshot(w(), "create_status_unknown_soil");

  w().fda_soil->setCurrentIndex(w().fda_soil->findText("LOESS1"));
  plot.env.dialogs().clear_log();
  w().Button7->click();
  EXPECT_FALSE(box_shown("GVE"));
  EXPECT_EQ(stc_size(catalogue), 2);
  EXPECT_EQ(plot.env.db().query_value("select STATUSEND from gvo_fxdat where SNR = 1 and fname = 'DEMO_'")->integer(), 1);
  EXPECT_TRUE(w().Button16->isEnabled());
}

// A single run of a plot whose profile the database does not know names it;
// a profile and a station made meanwhile in another window appear in the
// workbench's lists when it becomes active again, the plot's own profile
// chosen.
TEST_F(PlotWorkbench, UnknownSoilIsNamedAndAppearsOnceMade) {
  plot.env.exec("update gvo_fxdat set STANDORT = 'NOSOIL' where fname = 'DEMO_' and SNR = 1");
  w().press_item(demo_set(), Qt::LeftButton);
  w().press_item(demo_node(), Qt::LeftButton);
  ASSERT_EQ(w().fda_soil->currentIndex(), -1);
  w().simstop->setDate(QDate(2001, 12, 31));
  w().obs_dlg->setChecked(false);
  w().quick_start->setChecked(true);
  plot.env.dialogs().clear_log();
  ASSERT_NO_THROW(w().gvo_run->click());
  EXPECT_TRUE(box_shown("GVE 10:  profile not found  NOSOIL"));

  plot.env.exec(
      "insert into profile (PROFIL, HORIZ_NAME, HORIZONT) select 'NOSOIL', HORIZ_NAME, HORIZONT from profile"
      " where PROFIL = 'LOESS1';"
      "insert into gvo_cldat (wstat, DATUM, LTEM, NIED) values ('NEWST', '2001-01-01', 1, 0)");
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&w(), &activate);
  EXPECT_EQ(w().fda_soil->currentText(), "NOSOIL");
  EXPECT_GE(w().fda_wett->findText("NEWST"), 0);
  EXPECT_EQ(w().fda_wett->currentText(), "DEM");
  // A chosen profile stays chosen.
  w().fda_soil->setCurrentIndex(w().fda_soil->findText("LOESS1"));
  QCoreApplication::sendEvent(&w(), &activate);
  EXPECT_EQ(w().fda_soil->currentText(), "LOESS1");
}

// With "quick start" off the run window of a finished run stays open and
// waits; the next run closes it (its messages are in its message file) and
// runs, without a refusal.
TEST_F(PlotWorkbench, SecondRunAfterAWaitingRunWindow) {
  plot.select_results({116, 100});
  w().press_item(demo_node(), Qt::LeftButton);
  w().simstop->setDate(QDate(2002, 12, 31));
  w().obs_dlg->setChecked(false);
  w().quick_start->setChecked(false);
  plot.env.dialogs().answer_next(platform::answer::ok);  // "start simulation"; W+ keeps the window
  w().gvo_run->click();
  ASSERT_NE(GVOmain, nullptr);
  ASSERT_TRUE(GVOmain->activated);
  ASSERT_TRUE(GVOmain->outcome.ok());
  EXPECT_TRUE(holds(lines_of(plot.message_file()), " GORVO finished  "));
  gorvo::test::screenshot(*GVOmain, "waiting");
  auto db = plot.env.db();
  ASSERT_EQ(db.query_value("select max(datum) from RS_DEMO_")->text(), "2002-12-31");

  // A shorter second run: it replaces the plot's rows.
  w().simstop->setDate(QDate(2001, 12, 31));
  plot.env.dialogs().clear_log();
  plot.env.dialogs().answer_next(platform::answer::ok);
  w().gvo_run->click();
  EXPECT_FALSE(box_shown(run_incomplete_text));
  EXPECT_FALSE(box_shown(run_going_text));
  EXPECT_TRUE(GVOmain->outcome.ok()) << GVOmain->outcome.reason;
  EXPECT_TRUE(GVOmain->activated);  // the second run's window waits in its turn
  EXPECT_EQ(db.query_value("select max(datum) from RS_DEMO_")->text(), "2001-12-31");
  EXPECT_TRUE(holds(lines_of(plot.message_file()), " GORVO finished  "));
  gorvo::test::screenshot(*GVOmain, "second_run_waiting");
  GVOmain->close();
}

}  // namespace
