// "DATABASE - Parameters": opened modally from the main window on the table
// browser, the grids of the parameter tables and their filters, orders and
// the dependent manure grid, the pages it hides, the rebuild after a change
// of the database, and the soil profile page with its aids.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <cmath>
#include <string>
#include <vector>

#include "platform/db.h"
#include "platform/dialogs.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "widgets/table_model.h"
#include "workbench/main_window.h"
#include "workbench/parameter_editor.h"
#include "workbench/settings_window.h"
#include "workbench/soil_profile_page.h"
#include "workbench/table_editor.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// Drives the parameter window the way a user would, with clicks, edits and signals, and checks
// both what the widgets show and what the database then holds. These rows are the common starting
// point, and most expected numbers below come from them. The ParameterEditor fixture builds the
// database, then the window, then activates it; SoilPage adds a chosen profile on top. Message
// boxes and modal dialogs go to the dialog log of TestEnv, where a test can answer them in advance
// or count them afterwards. Where a case needs another schema or an environment variable, a plain
// TEST sets up its own window.
const char* const editor_rows =
    "insert into GVOOPSPA (ITEM_IX, NAME, OD) values (1, 'cattle slurry', 1), (2, 'straw', 0);"
    "insert into gvoprop (item_ix, propname, \"format\", adptbl) values (1, 'zeta', 'single', 0),"
    " (2, 'alpha', 'profil', 1), (3, 'mid', 'saeule', 0);"
    "insert into sbacrop (sba_crop_id, N2) values (1, 10), (2, 20);"
    "insert into sbaomdef (sba_om_id, NAME) values (10, 'slurry'), (20, 'manure');"
    "insert into sbamanure (sba_crop_id, sba_om_id, T1) values (1, 10, 110), (1, 20, 120), (2, 10, 210),"
    " (2, 20, 220), (2, 20, 221);"
    "insert into sbasoil (profil, MDAE00_30) values ('loess1', 1);"
    "insert into profile (PROFIL, HORIZ_NAME, HORIZONT) values ('loess1', 'H3', 20), ('loess1', 'H1', 3),"
    " ('loess1', 'H2', 6), ('sand', 'H3', 10);"
    "insert into GRVHRZN (NAME, TON, SCHLUFF, RELROOTRES, KRUME, CIM, CIP, STONE_CONT) values"
    " ('H1', 20, 40, 0.125, 1, 'ru', 0.05, 3), ('H2', NULL, 40, 0, 1, NULL, 0.05, 0), ('H3', 5, 10, 0, 0, 'PS', 0.05, 0);";

// Copies the entries in the order the list shows them.
std::vector<std::string> texts(const QListWidget& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) out.push_back(list.item(i)->text().toStdString());
  return out;
}

// Compares whole names and respects case, so "gvo_fxdat" and "GVO_FXDAT" would be different
// entries.
bool listed(const QListWidget& list, const char* name) {
  auto all = texts(list);
  return std::find(all.begin(), all.end(), name) != all.end();
}

// Reads a column in the row order of the grid's model, so one comparison covers both filter and
// order. A NULL or non-numeric value comes out as 0.
std::vector<int> column_ints(const Tgvo_parms::grid& g, const char* column) {
  std::vector<int> out;
  for (int r = 0; r < g.model->rowCount(); ++r) out.push_back(g.model->record(r).value(column).toInt());
  return out;
}

// The window is activated in the constructor, so each test starts with the lists and grids filled
// from editor_rows. Rows that a test inserts later are there only for what is opened or refreshed
// after that.
class ParameterEditor : public ::testing::Test {
 protected:
  ParameterEditor() { parms.FormActivate(); }
  // Leaves out the logged dialogs, so that only plain message boxes are counted.
  std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const auto& b : env.dialogs().log())
      if (!b.is_dialog) out.push_back(b.text);
    return out;
  }
  // Emits the list's double-click signal for the entry with exactly this name. A missing or
  // doubled name fails the test, but the assertion leaves only this helper and the calling test
  // runs on.
  void open_from_list(const char* name) {
    auto found = parms.ListBox1->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    emit parms.ListBox1->itemDoubleClicked(found.front());
  }
  void show_page(const char* name) { parms.PageControl1->setCurrentIndex(parms.page_index(name)); }

  // Must stay above parms: members are built in this order and destroyed in reverse, so the
  // database is there for the whole life of the window.
  TestEnv env{TestEnv::with_schema, editor_rows};
  Tgvo_parms parms;
};

TEST_F(ParameterEditor, MainWindowOpensItModallyOnTheTableBrowser) {
  Tgvo_UIF uif;
  connect_parameter_editor(uif);
  ASSERT_TRUE(uif.Button1->isEnabled());
  bool seen = false;
  // The answer has to be set before the click. It runs while the modal window is open, which is
  // the only time its pages can be inspected from here.
  env.dialogs().answer_next([&](const platform::shown_box& box, QDialog* d) {
    auto* editor = qobject_cast<Tgvo_parms*>(d);
    EXPECT_EQ(box.caption, "DATABASE - Parameters");
    if (!editor) return platform::answer::cancel;
    seen = true;
    EXPECT_EQ(editor->PageControl1->currentWidget()->objectName(), "TabSheet9");
    EXPECT_TRUE(listed(*editor->ListBox1, "RSLTOBJ"));
    EXPECT_TRUE(listed(*editor->ListBox1, "gvo_fxdat"));
    // rfind with start 0 returns 0 only when the name begins with "sqlite_", so no internal table
    // may be listed.
    for (const std::string& name : texts(*editor->ListBox1)) EXPECT_NE(name.rfind("sqlite_", 0), 0u) << name;
    editor->Button1->click();
    return platform::answer::ok;
  });
  uif.Button1->click();
  // Without this check the expectations inside the answer could be skipped unnoticed, had the
  // window not opened.
  EXPECT_TRUE(seen);
  // sqlite_sequence exists (AUTOINCREMENT tables) and stays out of the list.
  EXPECT_TRUE(env.db().query_value("select count(*) from sqlite_master where name = 'sqlite_sequence'")->integer());
}

TEST_F(ParameterEditor, TheBrowserEditsATableAndShowsAViewReadOnly) {
  env.exec("insert into gvo_fxdat (fname, SNR, UTLG, SBEZ) values ('DEMO_', 1, 0, 'a'), ('DEMO_', 2, 0, 'b')");
  show_page("TabSheet9");
  open_from_list("RSLTOBJ");
  EXPECT_TRUE(parms.access_table->is_view());
  // Compares just the seven characters of the name, so the label may carry more text after it for
  // a view.
  EXPECT_EQ(parms.Label2->text().left(7), "RSLTOBJ");
  EXPECT_EQ(parms.DBGrid_access->editTriggers(), QAbstractItemView::NoEditTriggers);

  open_from_list("gvo_fxdat");
  EXPECT_EQ(parms.Label2->text(), "gvo_fxdat");
  sql_table_model& m = *parms.access_table;
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_TRUE(parms.DBGrid_access->isColumnHidden(m.rowid_column()));
  // Finds the row with SNR 2 by its content, as the test relies on no row order.
  int row = m.record(0).value("SNR").toInt() == 2 ? 0 : 1;
  // setData alone writes to the database; no submit follows. The second query below shows that
  // only the edited row was changed.
  EXPECT_TRUE(m.setData(m.index(row, m.record().indexOf("SBEZ")), "changed"));
  EXPECT_EQ(env.db().query_value("select SBEZ from gvo_fxdat where SNR = 2")->text(), "changed");
  EXPECT_EQ(env.db().query_value("select SBEZ from gvo_fxdat where SNR = 1")->text(), "a");
  gorvo::test::screenshot(parms, "access");
}

TEST_F(ParameterEditor, OrganicMatterFilterAndPropertyOrder) {
  auto& om = parms.grid_named("opspa");
  ASSERT_TRUE(om.open);
  struct row {
    int choice;
    std::vector<int> items;
  };
  // Choice 1 keeps the rows with OD 1, choice 2 those with OD 0, and choice 0 shows all. Ending on
  // 0 also proves that the filter can be taken off again.
  for (row r : {row{1, {1}}, row{2, {2}}, row{0, {1, 2}}}) {
    parms.RadioGroup1_buttons->button(r.choice)->click();
    EXPECT_EQ(column_ints(om, "ITEM_IX"), r.items) << r.choice;
  }
  show_page("TabSheet_om");
  parms.RadioGroup1_buttons->button(1)->click();
  gorvo::test::screenshot(parms, "om");

  auto& props = parms.grid_named("props");
  parms.idx_buttons->button(1)->click();  // propname
  // By name: alpha (2), mid (3), zeta (1). The formats profil, saeule, single happen to give the
  // same sequence, so only the last click, back to item_ix, changes the order.
  EXPECT_EQ(column_ints(props, "item_ix"), (std::vector<int>{2, 3, 1}));
  parms.idx_buttons->button(2)->click();  // format
  EXPECT_EQ(column_ints(props, "item_ix"), (std::vector<int>{2, 3, 1}));
  parms.idx_buttons->button(0)->click();
  EXPECT_EQ(column_ints(props, "item_ix"), (std::vector<int>{1, 2, 3}));
  show_page("TabSheet_prop");
  gorvo::test::screenshot(parms, "properties");
}

TEST_F(ParameterEditor, MovingInCropsOrOrganicMatterRefiltersTheManure) {
  auto& crop = parms.grid_named("Sbacrop");
  auto& om = parms.grid_named("sbaomdef");
  auto& manure = parms.grid_named("Sbamanure");
  EXPECT_TRUE(parms.Label55->isHidden());
  // On activation the first crop (1) and the first organic matter (10) are current, which leaves
  // the single row with T1 110.
  EXPECT_EQ(column_ints(manure, "T1"), (std::vector<int>{110}));
  // Crop 2 with organic matter 10 gives 210. The next move keeps crop 2 and goes to organic matter
  // 20, which has two rows, 220 and 221: both grids filter together.
  crop.view->setCurrentIndex(crop.model->index(1, 0));
  EXPECT_EQ(column_ints(manure, "T1"), (std::vector<int>{210}));
  om.view->setCurrentIndex(om.model->index(1, 0));
  EXPECT_EQ(column_ints(manure, "T1"), (std::vector<int>{220, 221}));
  show_page("TabSheet_sba");
  gorvo::test::screenshot(parms, "sba");
}

TEST(ParameterEditorSba, WithoutTheCropTableTheSbaPageSaysSoAndTheRestWorks) {
  // The table is dropped after the rows are in, so the window meets a database that lacks just
  // this one.
  TestEnv env{TestEnv::with_schema, std::string(editor_rows) + "drop table sbacrop;"};
  Tgvo_parms parms;
  parms.FormActivate();
  EXPECT_FALSE(parms.Label55->isHidden());
  EXPECT_EQ(parms.Label55->text(), "no sba data found");
  EXPECT_FALSE(parms.grid_named("Sbacrop").error->isHidden());
  EXPECT_TRUE(parms.grid_named("opspa").open);
  EXPECT_EQ(parms.grid_named("opspa").model->rowCount(), 2);
  EXPECT_TRUE(parms.grid_named("Sbasoil").open);
  // Counts profiles, not layers: the four rows of the table belong to loess1 and sand.
  EXPECT_EQ(parms.soil_page->prf_names->count(), 2);
}

TEST_F(ParameterEditor, HiddenAndOfferedPages) {
  EXPECT_FALSE(parms.page_visible("tgprm"));
  EXPECT_TRUE(parms.page_visible("TabSheet_ext"));
  EXPECT_FALSE(parms.page_visible("TabSheet_pradomix"));
  // A name that belongs to no page gives -1, so an index should be checked before use where the
  // page may be absent.
  EXPECT_EQ(parms.page_index("TabSheet_climate"), -1);
  // Shown by hand first, so the check after the next activation proves that activating hides the
  // page again, not just building the window.
  parms.PageControl1->setTabVisible(parms.page_index("tgprm"), true);
  parms.FormActivate();
  EXPECT_FALSE(parms.page_visible("tgprm"));
}

TEST(ParameterEditorPradomix, ShownOnlyWhenTheLibraryIsThere) {
  TestEnv env{TestEnv::with_schema};
  const std::string library = env.path("forpradomix.so");
  {
    qputenv("GORVO_PRADOMIX", QByteArray::fromStdString(library));  // named but missing
    Tgvo_UIF uif;
    Tgvo_parms parms(&uif);
    parms.FormActivate();
    EXPECT_FALSE(parms.page_visible("TabSheet_pradomix"));
  }
  {
    // An empty file is enough: the page depends on the library's presence, and nothing is loaded
    // from it here.
    FILE* f = std::fopen(library.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    Tgvo_UIF uif;
    // Declared after its parent uif, so it is destroyed first and the parent does not delete it a
    // second time.
    Tgvo_parms parms(&uif);
    parms.FormActivate();
    EXPECT_TRUE(parms.page_visible("TabSheet_pradomix"));
  }
  // The variable belongs to the whole process and would otherwise reach later tests.
  qunsetenv("GORVO_PRADOMIX");
}

TEST_F(ParameterEditor, AfterAChangeOfTheDatabaseTheGridsShowItsRows) {
  const std::string second = env.path("second.db");
  {
    platform::connection other("second");
    // Starts from a full copy, so the second database has the same schema and differs only in the
    // rows changed below.
    QFile::copy(QString::fromStdString(env.db_path()), QString::fromStdString(second));
    other.open(second);
    other.exec("delete from GVOOPSPA");
    other.exec("insert into GVOOPSPA (ITEM_IX, NAME, OD) values (7, 'compost', 1), (8, 'beet leaves', 0), "
               "(9, 'slurry', 1)");
    other.exec("insert into profile (PROFIL, HORIZ_NAME, HORIZONT) values ('clay2', 'H1', 5)");
    // Closed before the program's own connection opens the same file.
    other.close();
  }
  env.db().open(second);
  Tgvo_UIF uif;
  connect_parameter_editor(uif);
  // The callbacks get the main window only, so the parameter window is made known through this
  // global for the time they run. It is cleared afterwards because the fixture owns the window.
  gvo_parms = &parms;
  for (const auto& changed : uif_hooks.database_changed) changed(uif);
  gvo_parms = nullptr;
  EXPECT_EQ(column_ints(parms.grid_named("opspa"), "ITEM_IX"), (std::vector<int>{7, 8, 9}));
  // The copied loess1 and sand, and clay2 added above.
  EXPECT_EQ(parms.soil_page->prf_names->count(), 3);
  EXPECT_TRUE(listed(*parms.ListBox1, "GVOOPSPA"));
}

// ---- the soil profile page ---------------------------------------------------------

class SoilPage : public ParameterEditor {
 protected:
  // The base class has already activated the window when the page is bound here. The name is given
  // in capitals although the table has 'loess1': profiles are found without regard to case.
  SoilPage() : page(*parms.soil_page) { page.show_profile("LOESS1"); }
  // Makes layer `row` (0 top) current.
  void layer(int row) {
    // Changes the current cell, as a click in the grid does; the horizon fields follow it.
    page.DBGrid_layers->setCurrentIndex(page.prof_data->index(row, page.prof_data->record().indexOf("HORIZ_NAME")));
  }
  // Reads the stored value and not the widget, which shows whether an edit has reached the
  // database. The column is part of the SQL text because a name cannot be bound as a parameter.
  // The horizon must have a row, as the result is dereferenced.
  platform::sql_value hrz(const char* name, const char* column) {
    return *env.db().query_value(std::string("select ") + column + " from GRVHRZN where NAME = ?", {name});
  }
  Tsoil_profile_page& page;
};

TEST(SoilAids, FineFractionSliderPositionAndNewNames) {
  // The tight tolerance accepts 33.3 but not 33.33: the result is rounded to one decimal.
  EXPECT_NEAR(fine_fraction(20, 40), 33.3, 1e-12);
  struct row {
    double value;
    int position;
  };
  // The position is the value times 100, with a tie going to the even number: 12.5 becomes 12 and
  // 13.5 becomes 14. Rounding halves up would give 13 for the first.
  for (row r : {row{0.125, 12}, row{0.135, 14}, row{0.35, 35}, row{0, 0}, row{1, 100}})
    EXPECT_EQ(rooting_slider_position(r.value), r.position) << r.value;
  EXPECT_FALSE(new_profile_refusal("P9"));
  for (const char* bad : {"", "my soil", "tab\there"}) EXPECT_TRUE(new_profile_refusal(bad)) << bad;
}

TEST_F(SoilPage, LayersOfTheChosenProfileByDepth) {
  EXPECT_EQ(page.prf_names->currentText(), "loess1");
  ASSERT_EQ(page.prof_data->rowCount(), 3);
  std::vector<std::string> horizons;
  for (int r = 0; r < 3; ++r) horizons.push_back(page.prof_data->record(r).value("HORIZ_NAME").toString().toStdString());
  // The rows were inserted as H3, H1, H2; the depths 20, 3 and 6 put them in this order.
  EXPECT_EQ(horizons, (std::vector<std::string>{"H1", "H2", "H3"}));
  EXPECT_EQ(page.current_horizon(), "H1");
  EXPECT_EQ(page.prof_data->headerData(page.prof_data->record().indexOf("HORIZONT"), Qt::Horizontal).toString(), "DEPTH");
  EXPECT_TRUE(page.DBGrid_layers->isColumnHidden(page.prof_data->record().indexOf("DR_EFFCT")));
  // A name with a quote is only a value.
  page.show_profile("o'brien");
  // A name that matches no profile leaves the current one chosen.
  EXPECT_EQ(page.prf_names->currentText(), "loess1");
}

TEST_F(SoilPage, FineFractionFromClayAndSilt) {
  EXPECT_TRUE(page.Button10->isEnabled());
  page.Button10->click();
  EXPECT_EQ(page.fields["FAT"]->text(), "33.3");
  EXPECT_NEAR(hrz("H1", "FAT").real(), 33.3, 1e-12);
  // The clay of H2 is NULL. The button needs both clay and silt, so it goes off here and comes on
  // again once clay is stored.
  layer(1);  // H2: no clay
  EXPECT_EQ(page.current_horizon(), "H2");
  EXPECT_FALSE(page.Button10->isEnabled());
  page.fields["TON"]->setText("10");
  // setText does not emit editingFinished, so the test emits it; storing is tied to that signal.
  emit page.fields["TON"]->editingFinished();
  EXPECT_EQ(hrz("H2", "TON").real(), 10.0);
  EXPECT_TRUE(page.Button10->isEnabled());
  // Too large for a double: one message box appears and the stored 10 stays.
  page.fields["TON"]->setText("1e999");
  emit page.fields["TON"]->editingFinished();
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(hrz("H2", "TON").real(), 10.0);
}

TEST_F(SoilPage, RootingResistanceSliderAndEmptyFields) {
  EXPECT_EQ(page.fields["RELROOTRES"]->text(), "0.125");
  // Position 12 stands for 0.12, yet the field still shows 0.125: placing the slider for a new
  // layer must not write the rounded value back.
  EXPECT_EQ(page.tb_rootres->value(), 12);
  page.tb_rootres->setValue(35);
  EXPECT_EQ(hrz("H1", "RELROOTRES").real(), 0.35);
  EXPECT_EQ(page.fields["RELROOTRES"]->text(), "0.35");
  // Emptying one of these two fields stores 0 and shows it, instead of leaving NULL.
  for (const char* column : {"STONE_CONT", "RELROOTRES"}) {
    page.fields[column]->clear();
    emit page.fields[column]->editingFinished();
    EXPECT_EQ(page.fields[column]->text(), "0") << column;
    EXPECT_EQ(hrz("H1", column).real(), 0.0) << column;
  }
  page.fields["KF"]->setText("12,5");
  emit page.fields["KF"]->editingFinished();
  EXPECT_EQ(hrz("H1", "KF").real(), 12.5);
}

TEST_F(SoilPage, TopsoilAndTheSourceOfTheStabilisedPool) {
  EXPECT_EQ(page.topsoil_dd->currentIndex(), 1);
  // The window has not been shown, so isVisible would be false in any case. isVisibleTo asks
  // whether the box would appear if the page did.
  EXPECT_TRUE(page.GroupBox_cpool->isVisibleTo(&page));
  EXPECT_TRUE(page.IC_R->isChecked());
  EXPECT_EQ(page.Edit2->text(), "0.05");
  show_page("TabSheet_7");
  gorvo::test::screenshot(parms, "soil");
  layer(1);  // CIM NULL
  // A NULL source is shown as IC_S, the same button that 'PS' selects for H3 further down.
  EXPECT_TRUE(page.IC_S->isChecked());
  page.IC_K->click();
  EXPECT_EQ(hrz("H2", "CIM").text(), "KO");
  page.Edit2->setText("0.07");
  emit page.Edit2->editingFinished();
  EXPECT_EQ(hrz("H2", "CIP").real(), 0.07);
  layer(2);  // KRUME 0
  parms.FormActivate();  // as after a message box: the layer stays
  EXPECT_EQ(page.current_horizon(), "H3");
  EXPECT_EQ(page.topsoil_dd->currentIndex(), 0);
  EXPECT_FALSE(page.GroupBox_cpool->isVisibleTo(&page));
  page.topsoil_dd->setCurrentIndex(1);
  // Setting the index from code does not emit activated; only a user's choice does, and that
  // signal is what stores KRUME.
  emit page.topsoil_dd->activated(1);
  EXPECT_EQ(hrz("H3", "KRUME").integer(), 1);
  EXPECT_TRUE(page.GroupBox_cpool->isVisibleTo(&page));
  EXPECT_TRUE(page.IC_S->isChecked());
  page.DBCheckBox1->click();
  EXPECT_EQ(hrz("H3", "HYDROMORPH").integer(), 1);
}

// The hint that names "autofill missing soil parameters" leads to it: its
// button opens the settings with the focus on that switch, and the hint
// follows the switch as it was saved there.
TEST_F(SoilPage, TheAutofillHintLeadsToItsSwitch) {
  // Called directly, since the page is not shown in this test and the hint is set up when it
  // appears.
  page.TabSheet_7Show();
  ASSERT_FALSE(page.auto_soil_hint->isHidden());  // on by default
  ASSERT_FALSE(page.auto_soil_settings->isHidden());
  std::string focused;
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* settings = qobject_cast<Tfrm_settings*>(d);
    EXPECT_NE(settings, nullptr);
    if (!settings) return platform::answer::cancel;
    // The dialog is shown and its events processed so that the focus is settled before it is read.
    settings->show();
    QCoreApplication::processEvents();
    if (QWidget* f = settings->focusWidget()) focused = f->objectName().toStdString();
    gorvo::test::screenshot(*settings, "at_auto_soil");
    settings->findChild<QCheckBox*>("auto_soil")->setChecked(false);
    settings->saveClick();
    return platform::answer::ok;
  });
  // Returns after the answer above has saved the settings, so the hint can be checked straight
  // away.
  page.auto_soil_settings->click();
  EXPECT_EQ(focused, "auto_soil");
  EXPECT_TRUE(page.auto_soil_hint->isHidden());
  EXPECT_TRUE(page.auto_soil_settings->isHidden());
  // The settings window stays behind in a global after it closes and must not reach the next test.
  delete frm_settings;
}

// The manual's "Your own trial" names the horizon's fields by the captions
// the soil page shows, each in quotes.
TEST_F(SoilPage, TheManualNamesTheFieldsAsThePageCaptionsThem) {
  QFile file(QString::fromStdString(TestEnv::source_dir() + "/docs/manual.md"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString manual = QString::fromUtf8(file.readAll());
  const qsizetype from = manual.indexOf("## Your own trial");
  ASSERT_GE(from, 0);
  // Cuts out the one section, up to the next heading of the same level, so that a name quoted
  // elsewhere in the manual does not count.
  const QString trial = manual.mid(from, manual.indexOf("\n## ", from + 1) - from);
  QStringList captions;
  for (const QLabel* label : page.findChildren<QLabel*>()) captions << label->text().trimmed();
  for (const char* name : {"CLAY", "SILT", "FAT", "BD", "PD", "FC", "WP", "Ks", "NIN0", "K_NIN", "HC", "Corg",
                           "TOPSOIL(activ)"}) {
    // Adds the caption to any failure message, as the two checks below would not tell which one
    // was missing.
    SCOPED_TRACE(name);
    EXPECT_TRUE(captions.contains(QString::fromLatin1(name)));
    EXPECT_TRUE(trial.contains("\"" + QString::fromLatin1(name) + "\""));
  }
  EXPECT_TRUE(trial.contains("\"" + page.auto_soil_settings->text() + "\""));
}

TEST_F(SoilPage, NewProfilesNeedAFreeNameWithoutBlanks) {
  // "LOESS1" is taken because it differs from the existing 'loess1' only in case; the others
  // contain a blank or are empty. Each attempt gives one box, and the table keeps its four rows.
  for (const char* bad : {"LOESS1", "my soil", ""}) {
    page.Edit1->setText(bad);
    page.Button4->click();
  }
  EXPECT_EQ(boxes().size(), 3u);
  EXPECT_EQ(env.db().query_value("select count(*) from profile")->integer(), 4);
  page.Edit1->setText("P9");
  ASSERT_TRUE(page.Button4->isEnabled());
  page.Button4->click();
  EXPECT_EQ(boxes().size(), 3u);
  EXPECT_FALSE(page.Button4->isEnabled());
  // A new profile is exactly one layer with neither horizon nor depth. Without a horizon name
  // there is nothing to edit, so the fields stay off until the layer names one.
  auto c = env.db().query("select HORIZ_NAME, HORIZONT from profile where PROFIL = 'P9'");
  ASSERT_TRUE(c.next());
  EXPECT_TRUE(c.is_null(0));
  EXPECT_TRUE(c.is_null(1));
  EXPECT_FALSE(c.next());
  EXPECT_EQ(page.prf_names->currentText(), "P9");
  EXPECT_EQ(page.prof_data->rowCount(), 1);
  EXPECT_EQ(page.current_horizon(), "");
  EXPECT_FALSE(page.fields["TON"]->isEnabled());
}

// A new database has no horizons: the layer names one, and the horizon's
// fields take the first values, which make its row.
TEST_F(SoilPage, NewHorizonGetsItsRow) {
  page.Edit1->setText("P9");
  page.Button4->click();
  ASSERT_EQ(page.prof_data->rowCount(), 1);
  const QSqlRecord rec = page.prof_data->record();
  ASSERT_TRUE(page.prof_data->setData(page.prof_data->index(0, rec.indexOf("HORIZ_NAME")), "AP1"));
  ASSERT_TRUE(page.prof_data->setData(page.prof_data->index(0, rec.indexOf("HORIZONT")), 3));
  layer(0);
  ASSERT_EQ(page.current_horizon(), "AP1");
  EXPECT_EQ(page.horizon_label->text().toStdString(), "new horizon AP1: stored with its first value");
  for (const char* column : {"TRD", "TON", "SCHLUFF", "STONE_CONT", "ARD", "RELROOTRES"}) {
    EXPECT_TRUE(page.fields[column]->isEnabled()) << column;
    EXPECT_TRUE(page.fields[column]->text().isEmpty()) << column;
  }
  EXPECT_TRUE(page.topsoil_dd->isEnabled());
  show_page("TabSheet_7");
  gorvo::test::screenshot(parms, "new_horizon");

  // Leaving a field empty makes no row.
  for (const char* column : {"KF", "STONE_CONT"}) emit page.fields[column]->editingFinished();
  EXPECT_EQ(env.db().query_value("select count(*) from GRVHRZN where NAME = 'AP1'")->integer(), 0);

  page.fields["TON"]->setText("18");
  emit page.fields["TON"]->editingFinished();
  // Looked up in lower case: NAME compares without regard to case but keeps the spelling typed, as
  // the next check shows.
  auto c = env.db().query("select NAME, TON, SCHLUFF, KRUME, RELROOTRES from GRVHRZN where NAME = 'ap1'");
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.as_string("NAME"), "AP1");
  EXPECT_EQ(c.as_double("TON"), 18.0);
  EXPECT_TRUE(c.is_null("SCHLUFF"));
  // KRUME was never entered. The new row takes the 0 that the topsoil choice stands on.
  EXPECT_EQ(c.as_int("KRUME"), 0);
  EXPECT_EQ(page.horizon_label->text().toStdString(), "horizon AP1");
  EXPECT_EQ(page.fields["RELROOTRES"]->text(), "0");  // the table's default, shown once the row is there

  // From now on the fields edit that row, as for any horizon.
  page.fields["SCHLUFF"]->setText("70");
  emit page.fields["SCHLUFF"]->editingFinished();
  page.topsoil_dd->setCurrentIndex(1);
  emit page.topsoil_dd->activated(1);
  EXPECT_EQ(hrz("AP1", "SCHLUFF").real(), 70.0);
  EXPECT_EQ(hrz("AP1", "KRUME").integer(), 1);
  // The later edits updated the row that the first value made and did not add another.
  EXPECT_EQ(env.db().query_value("select count(*) from GRVHRZN where NAME = 'AP1'")->integer(), 1);
  EXPECT_TRUE(boxes().empty());

  // A second layer's new horizon starts with the topsoil choice.
  page.DBNavigator_layers->insert->click();
  ASSERT_EQ(page.prof_data->rowCount(), 2);
  ASSERT_TRUE(page.prof_data->setData(page.prof_data->index(1, rec.indexOf("HORIZ_NAME")), "BT1"));
  ASSERT_TRUE(page.prof_data->setData(page.prof_data->index(1, rec.indexOf("HORIZONT")), 9));
  ASSERT_TRUE(page.prof_data->submit());  // the user leaves the row
  {
    auto c = env.db().query("select HORIZ_NAME, HORIZONT from profile where PROFIL = 'P9' order by HORIZONT");
    // Ordered by depth, AP1 at 3 comes first and BT1 at 9 second, so two steps reach the new
    // layer.
    ASSERT_TRUE(c.next() && c.next());
    EXPECT_EQ(c.as_string("HORIZ_NAME"), "BT1");  // a layer added with "+" keeps what is typed into it
    EXPECT_EQ(c.as_int("HORIZONT"), 9);
  }
  layer(1);
  ASSERT_EQ(page.current_horizon(), "BT1");
  EXPECT_EQ(page.topsoil_dd->currentIndex(), 0);
  // A checkbox can supply the first value as well: the click creates the row of BT1.
  page.DBCheckBox1->click();
  EXPECT_EQ(hrz("BT1", "HYDROMORPH").integer(), 1);
  EXPECT_EQ(env.db().query_value("select count(*) from profile where PROFIL = 'P9'")->integer(), 2);
  EXPECT_EQ(page.prof_data->rowCount(), 2);
}

TEST(SoilPageOldHorizons, WithoutStonesAndAggregateDensityThoseFieldsAreUnbound) {
  // Rebuilds the horizon table without STONE_CONT, ARD and TRD, and leaves HYDROMORPH NULL. Fields
  // with no column must be off and empty while the others keep working, and the NULL shows as an
  // unchecked box.
  TestEnv env{TestEnv::with_schema,
              "drop table GRVHRZN; create table GRVHRZN (NAME TEXT PRIMARY KEY, TON REAL, SCHLUFF REAL, FAT REAL,"
              " RELROOTRES REAL, KRUME INTEGER, CIM TEXT, CIP REAL, HYDROMORPH INTEGER);"
              "insert into GRVHRZN values ('H1', 20, 40, 33, 0, 0, 'PS', 0.05, NULL);"
              "insert into profile (PROFIL, HORIZ_NAME, HORIZONT) values ('old', 'H1', 3);"};
  Tgvo_parms parms;
  parms.FormActivate();
  Tsoil_profile_page& page = *parms.soil_page;
  ASSERT_EQ(page.current_horizon(), "H1");
  for (const char* column : {"STONE_CONT", "ARD", "TRD"}) {
    EXPECT_FALSE(page.fields[column]->isEnabled()) << column;
    EXPECT_TRUE(page.fields[column]->text().isEmpty()) << column;
  }
  EXPECT_TRUE(page.fields["TON"]->isEnabled());
  EXPECT_FALSE(page.DBCheckBox1->isChecked());
}

}  // namespace
