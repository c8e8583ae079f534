// A newcomer's own trial, in the windows only, from a new database to the
// results of a first run: "new database" on the first start, a data set with
// its plot, a soil profile with two horizons typed on the soil page, a
// weather station-year pasted into the climate tool, a sowing and a harvest
// in the management tab, "model run (plot)", the rows in the result
// viewer, then one measured value typed on "Experimental Values", a run
// that uses it and its evaluation. The pictures it saves are the manual's
// chapter "Your own trial".
#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <functional>
#include <string>

#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "results/measured_vs_simulated.h"
#include "results/observation_window.h"
#include "results/result_viewer.h"
#include "run_windows/run_window.h"
#include "tests/e2e/workbench_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "widgets/small_dialogs.h"
#include "widgets/table_model.h"
#include "workbench/climate_tool.h"
#include "workbench/database_connection.h"
#include "workbench/management_tab.h"
#include "workbench/measured_values_tab.h"
#include "workbench/parameter_editor.h"
#include "workbench/plot_editing_menus.h"
#include "workbench/plot_workbench.h"
#include "workbench/program_start.h"
#include "workbench/soil_profile_page.h"
#include "workbench/table_editor.h"

namespace platform = gorvo::platform;
using gorvo::test::screenshot;
using gorvo::test::TestEnv;

namespace {

long long count(const std::string& sql) { return platform::main_db().query_value(sql)->integer(); }

// Types `text` into a field and leaves it.
void type(QLineEdit* field, const QString& text) {
  field->setText(text);
  emit field->textEdited(text);
  emit field->editingFinished();
}

void choose(QComboBox* box, const QVariant& data) {
  const int i = box->findData(data);
  ASSERT_GE(i, 0) << data.toString().toStdString();
  box->setCurrentIndex(i);
  emit box->activated(i);
}

// One layer typed into the layer grid: its horizon name and depth (dm).
void type_layer(Tsoil_profile_page& page, int row, const char* horizon, int depth) {
  const QSqlRecord rec = page.prof_data->record();
  ASSERT_TRUE(page.prof_data->setData(page.prof_data->index(row, rec.indexOf("HORIZ_NAME")), horizon));
  ASSERT_TRUE(page.prof_data->setData(page.prof_data->index(row, rec.indexOf("HORIZONT")), depth));
  EXPECT_TRUE(page.prof_data->submit()) << page.prof_data->error_text().toStdString();  // leaving the row stores it
  page.DBGrid_layers->setCurrentIndex(page.prof_data->index(row, rec.indexOf("HORIZ_NAME")));
}

struct horizon_values {
  const char* name;
  int depth;
  const char *clay, *silt, *fat, *corg, *bd, *pd, *fc, *wp, *ks, *nin0, *k_nin, *hc;
  bool topsoil;
};

// The fields of the current layer's horizon, typed as a user does.
void type_horizon(Tsoil_profile_page& page, const horizon_values& h) {
  const std::pair<const char*, const char*> fields[] = {
      {"TON", h.clay}, {"SCHLUFF", h.silt}, {"FAT", h.fat}, {"CT", h.corg},   {"TRD", h.bd},     {"TSD", h.pd},
      {"FKAP", h.fc},  {"PWP", h.wp},       {"KF", h.ks},   {"NIN0", h.nin0}, {"K_NIN", h.k_nin}, {"HKAP", h.hc}};
  for (const auto& [column, text] : fields) type(page.fields.at(column), QString::fromLatin1(text));
  if (h.topsoil) {
    page.topsoil_dd->setCurrentIndex(1);
    emit page.topsoil_dd->activated(1);
  }
}

// A column of the station-year pasted from a spreadsheet: the grid's cell
// on the first day chosen, the values on the clipboard, "paste data".
void paste_column(Tcli_tool& tool, const char* column, const std::function<double(int)>& value_of_day) {
  QString text;
  for (int day = 1; day <= 365; ++day) text += QString::number(value_of_day(day), 'f', 1) + "\r\n";
  QApplication::clipboard()->setText(text);
  tool.DBGrid1->setCurrentIndex(tool.Table1->index(0, tool.Table1->fieldIndex(column)));
  QAction* paste = nullptr;
  for (QAction* a : tool.DBGrid1->actions())
    if (a->text() == "paste data") paste = a;
  ASSERT_NE(paste, nullptr);
  paste->trigger();
}


TEST(NewDatabase, OwnTrialToAFirstRun) {
  TestEnv env;
  connect_program_units();
  const std::string folder = env.path("trial/");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  const std::string file = folder + "mine.db";

  // 1. The first start: "new database", a file name.
  env.dialogs().answer_next([&](const platform::shown_box& box, QDialog* d) {
    EXPECT_EQ(box.caption, connection_caption);
    screenshot(*d, "own_trial_1_new_database");
    d->findChild<QPushButton*>("new_database_button")->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    return platform::answer::ok;
  });
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    platform::select_file(*qobject_cast<QFileDialog*>(d), file);
    return platform::answer::ok;
  });
  gorvo_program program;
  ASSERT_FALSE(program.start({}).end_now);
  Tgvo_UIF& uif = program.main_window();
  ASSERT_EQ(platform::main_db().path(), file);
  EXPECT_EQ(uif.data_path(), folder);
  EXPECT_EQ(count("select count(*) from gvo_fxdat"), 0);

  // 2. A data set and its first plot: "Plot Selection", right click on the
  // database, "create a new folder".
  uif.Button5->click();
  ASSERT_NE(range_select, nullptr);
  Trange_select& w = *range_select;
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* dialog = qobject_cast<Tfget_db_name*>(d);
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return platform::answer::cancel;
    // The box is the plot selection's, so that it stays in front.
    EXPECT_EQ(dialog->parentWidget(), &w);
    // Typed over the preset, key by key.
    for (const QChar c : QStringLiteral("MINE")) {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_M + (c.unicode() - 'M'), Qt::ShiftModifier, QString(c));
      QApplication::sendEvent(dialog->db_name, &key);
    }
    EXPECT_EQ(dialog->db_name->text(), "MINE");
    return platform::answer::ok;
  });
  gorvo::e2e::tree_menu(w, w.TreeView1->topLevelItem(0), "create a new folder");
  QTreeWidgetItem* my_plot = w.plot_node("MINE_", "___10");
  ASSERT_NE(my_plot, nullptr);
  EXPECT_EQ(w.active_item, my_plot);
  w.fda_sbez->setText("my field");
  // The stop date of a new plot is not set: it is set through its
  // calendar, as the manual says, and so is the start date here.
  EXPECT_EQ(w.simstop->text(), date_not_set_text);
  for (const auto& [box, date] : {std::pair{w.fda_start, QDate(2001, 1, 1)}, std::pair{w.simstop, QDate(2001, 12, 31)}}) {
    QCalendarWidget* calendar = box->calendarWidget();
    calendar->setSelectedDate(date);
    emit calendar->clicked(date);
    EXPECT_EQ(box->date(), date);
  }
  w.fda_geo->setText("51.5");
  screenshot(w, "own_trial_2_plot");

  // 3. The soil profile with two horizons: a right click on the soil box
  // opens "DATABASE - Parameters" on its page "Soil Profiles".
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* parms = qobject_cast<Tgvo_parms*>(d);
    EXPECT_NE(parms, nullptr);
    if (!parms) return platform::answer::cancel;
    Tsoil_profile_page& page = *parms->soil_page;
    EXPECT_EQ(parms->PageControl1->currentWidget(), &page);
    page.Edit1->setText("MYSOIL");
    page.Button4->click();
    EXPECT_EQ(page.current_profile(), "MYSOIL");
    type_layer(page, 0, "AP1", 3);
    EXPECT_EQ(page.current_horizon(), "AP1");
    EXPECT_TRUE(page.fields.at("TON")->isEnabled());
    type_horizon(page, {"AP1", 3, "15", "72", "28", "1.2", "1.45", "2.6", "35", "12", "300", "5", "2", "0.16", true});
    page.DBNavigator_layers->insert->click();
    type_layer(page, 1, "BV1", 10);
    EXPECT_EQ(page.current_horizon(), "BV1");
    type_horizon(page, {"BV1", 10, "22", "65", "33", "0.4", "1.5", "2.65", "39", "17", "150", "3", "1", "0.16", false});
    screenshot(*parms, "own_trial_3_soil");
    return platform::answer::ok;
  });
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), w.fda_soil->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                    Qt::RightButton, {});
  QApplication::sendEvent(w.fda_soil, &right);
  EXPECT_EQ(count("select count(*) from profile where PROFIL = 'MYSOIL' and HORIZ_NAME is not null"), 2);
  EXPECT_EQ(count("select count(*) from GRVHRZN where NAME in ('AP1', 'BV1') and TON > 0 and KF > 0"), 2);
  EXPECT_EQ(count("select KRUME from GRVHRZN where NAME = 'AP1'"), 1);
  // Back in the workbench, its soil list knows the new profile.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&w, &activate);
  w.fda_soil->setCurrentIndex(w.fda_soil->findText("MYSOIL"));
  ASSERT_EQ(w.fda_soil->currentText(), "MYSOIL");

  // 4. A weather station-year: "&Climate Data", station "MY" and 2001,
  // "create data set", then the columns pasted.
  uif.Button11->click();
  Tcli_tool* tool = climate_tool();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->pages->tabText(tool->pages->currentIndex()), "Generator");  // where it opens
  tool->Edit2->setText("MY");
  tool->Edit3->setText("2001");
  tool->Button7->click();
  ASSERT_EQ(count("select count(*) from gvo_cldat where WIDX = 'MY_2001'"), 365);
  ASSERT_EQ(tool->wyr->rowCount(), 1);
  tool->DBGrid2->setCurrentIndex(tool->wyr->index(0, 0));
  ASSERT_EQ(tool->Table1->rowCount(), 365);
  constexpr double pi = 3.141592653589793;
  auto season = [pi](int day) { return std::sin(2 * pi * (day - 110) / 365.0); };
  paste_column(*tool, "NIED", [](int day) { return day % 3 == 0 ? 5.0 : 0.0; });
  paste_column(*tool, "LTEM", [&](int day) { return 9 + 9 * season(day); });
  paste_column(*tool, "GLOB", [&](int day) { return 1100 + 900 * season(day); });
  EXPECT_EQ(count("select count(*) from gvo_cldat where WIDX = 'MY_2001' and NIED is not null and LTEM is not null"
                  " and GLOB > 0"),
            365);
  tool->pages->setCurrentIndex(0);
  EXPECT_EQ(tool->pages->tabText(0), "DataTable");
  // The columns in the manual's order: the temperature before the
  // precipitation.
  QStringList shown;
  for (int c = 0; c < tool->Table1->columnCount(); ++c)
    if (!tool->DBGrid1->isColumnHidden(c)) shown << tool->Table1->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(shown.mid(0, 9), (QStringList{"wstat", "DATUM", "KIND", "WIDX", "LTEM", "NIED", "N", "GLOB", "SONN"}));
  screenshot(*tool, "own_trial_4_weather");
  tool->close();
  QApplication::sendEvent(&w, &activate);
  w.fda_wett->setCurrentIndex(w.fda_wett->findText("MY"));
  ASSERT_EQ(w.fda_wett->currentText(), "MY");

  // 5. Sowing and harvest of spring barley on the page "Management"
  // (leaving "Basic-Info" saves the plot's site).
  management_tab& ma = *w.management_page;
  w.PageControl1->setCurrentWidget(&ma);
  EXPECT_EQ(count("select count(*) from gvo_fxdat where fname = 'MINE_' and STANDORT = 'MYSOIL' and WETTER = 'MY'"
                  " and STARTDAT = '2001-01-01' and STOPDAT = '2001-12-31'"),
            1);
  const long long barley = platform::main_db().query_value("select ITEM_IX from GVOPFLAN where NAME = 'spring barley'")
                               ->integer();
  struct measure {
    QDate date;
    int action;
    const char* intensity;
  };
  for (const measure& m : {measure{QDate(2001, 3, 25), 1, "60"}, measure{QDate(2001, 8, 1), 9, "62"}}) {
    ma.ma_date->setDate(m.date);
    choose(ma.gvoactions, m.action);
    choose(ma.itemselect, barley);
    ma.Edit1->setText(m.intensity);
    emit ma.Edit1->textEdited(m.intensity);
    ma.update->click();
  }
  EXPECT_EQ(count("select count(*) from gvo_madat where FNAME = 'MINE_' and SNR = 1"), 2);
  screenshot(w, "own_trial_5_management");

  // 6. "model run (plot)": the run options, monthly results, "start
  // simulation".
  w.PageControl1->setCurrentIndex(0);
  w.quick_start->setChecked(false);
  EXPECT_TRUE(w.obs_dlg->isChecked());  // at first: the measured values' window comes before the run
  w.obs_dlg->setChecked(false);
  env.dialogs().clear_log();
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    EXPECT_EQ(d->objectName(), "prmdlgf");
    d->findChild<QRadioButton*>("gvo_r_type_4")->click();  // monthly
    screenshot(*d, "own_trial_6_run_options");
    return platform::answer::ok;
  });
  w.gvo_run->click();
  ASSERT_NE(GVOmain, nullptr);
  EXPECT_TRUE(GVOmain->outcome.ok()) << GVOmain->outcome.reason;
  for (const platform::shown_box& b : env.dialogs().log())
    if (!b.is_dialog) ADD_FAILURE() << b.caption << ": " << b.text;
  ASSERT_TRUE(platform::main_db().table_exists("RS_MINE_"));
  EXPECT_EQ(count("select count(distinct DATUM) from RS_MINE_"), 12);
  EXPECT_EQ(platform::main_db().query_value("select max(DATUM) from RS_MINE_")->text(), "2001-12-31");
  GVOmain->show();
  screenshot(*GVOmain, "own_trial_6_run");

  // 7. "Check &Result Tables": the table of the run, a result over the year.
  uif.Button10->click();
  ASSERT_NE(gvo_res_view, nullptr);
  Tgvo_res_view& view = *gvo_res_view;
  auto found = view.FileListBox1->findItems("RS_MINE_", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  emit view.FileListBox1->itemDoubleClicked(found.front());
  ASSERT_GT(view.ComboBox1->count(), 0);
  const int nmin = view.ComboBox1->findData(116);
  const int chosen = nmin >= 0 ? nmin : 0;
  view.ComboBox1->setCurrentIndex(chosen);
  emit view.ComboBox1->activated(chosen);
  EXPECT_EQ(view.ListBox2->count(), 12);
  EXPECT_FALSE(view.Edit1->text().isEmpty());
  screenshot(view, "own_trial_7_results");

  // 8. One measured value on the page "Experimental Values": the class
  // "nitro", "filtered", the property NO3_N (its unit beside it), date,
  // depth and value, "insert".
  measured_values_tab& mv = *w.values_page;
  w.PageControl1->setCurrentWidget(&mv);
  mv.klasse->setCurrentIndex(mv.klasse->findText("nitro"));
  emit mv.klasse->activated(mv.klasse->currentIndex());
  mv.filtered->click();
  ASSERT_EQ(mv.lcb_merkmal->count(), 3);  // nitrate, ammonium and mineral N
  mv.lcb_merkmal->setCurrentIndex(mv.lcb_merkmal->findText("NO3_N"));
  EXPECT_EQ(mv.mw_unit->text(), "kg/ha");
  mv.mw_date->setDate(QDate(2001, 4, 15));
  mv.s0->setText("0");
  mv.s1->setText("3");
  mv.mwert->setText("40");
  ASSERT_TRUE(mv.mw_insert->isChecked());
  mv.mwupdt->click();
  EXPECT_EQ(count("select count(*) from gvo_mvdat where fname = 'MINE_' and SNR = 1 and M_IX = 1"
                  " and DATUM = '2001-04-15' and S0 = 0 and S1 = 3 and M_WERT = 40"),
            1);
  screenshot(w, "own_trial_8_measured_value");

  // 9. The run again with "show dialog with experimental values": the value
  // chosen in "Measurements for Simulation", "&use4run", "run &GORVO"; the
  // question after the run, "Yes"; in the evaluation the property, whose
  // one depth is chosen with it.
  w.PageControl1->setCurrentIndex(0);
  w.quick_start->setChecked(true);
  w.obs_dlg->setChecked(true);
  bool used = false, asked = false, evaluated = false;
  QString title, efcy;
  int measured = 0, simulated = 0;
  std::function<platform::answer(const platform::shown_box&, QDialog*)> answer =
      [&](const platform::shown_box& box, QDialog* d) -> platform::answer {
    if (auto* m = qobject_cast<Tmw_modul*>(d)) {
      m->show();
      EXPECT_EQ(m->windowTitle(), "Measurements for Simulation");
      EXPECT_EQ(m->CheckListBox1->count(), 1);
      if (m->CheckListBox1->count() != 1) return platform::answer::cancel;
      m->CheckListBox1->item(0)->setCheckState(Qt::Checked);
      m->Button2->click();  // "&use4run"
      screenshot(*m, "own_trial_9_measurements");
      used = true;
      m->Button1->click();  // "run &GORVO"
      return platform::answer::ok;
    }
    if (auto* v = qobject_cast<Tmw_show*>(d)) {
      v->show();
      evaluated = true;
      v->DBLookupComboBox1->setCurrentIndex(v->DBLookupComboBox1->findText("nitrate N"));
      v->DBLookupComboBox1CloseUp();
      title = v->xyg_1->chart()->title();
      efcy = v->efcy_label->text();
      measured = v->Series2->count();
      simulated = v->Series1->count();
      screenshot(*v, "own_trial_9_evaluation");
      v->Button1->click();
      return platform::answer::ok;
    }
    if (box.text == "launch evaluation module ?") {
      asked = true;
      return platform::answer::yes;
    }
    return box.default_answer;
  };
  for (int i = 0; i < 6; ++i) env.dialogs().answer_next(answer);
  w.gvo_run->click();
  EXPECT_TRUE(used);
  EXPECT_TRUE(GVOmain->outcome.ok()) << GVOmain->outcome.reason;
  EXPECT_EQ(count("select count(*) from gvo_msdat where fname = 'MINE_' and M_IX = 1 and S_WERT is not null"
                  " and S_WERT <> -99"),
            1);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(evaluated);
  EXPECT_EQ(title, "my field: nitrate N; sampling depth:  0- 3dm");
  EXPECT_EQ(measured, 1);
  EXPECT_EQ(simulated, 1);
  EXPECT_EQ(efcy, "Efcy=\u2013 (needs two pairs)");
  GVOmain->close();
}

}  // namespace
