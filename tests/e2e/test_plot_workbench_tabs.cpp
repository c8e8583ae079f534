// The tabs "Management" and "Experimental Values" of the plot workbench and
// its buttons "create status" and "N - prediction", driven on the demo plot
// as a user drives them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPrintPreviewDialog>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "frame/model_utils.h"
#include "frame/run_line.h"
#include "frame/status_catalogue.h"
#include "platform/db.h"
#include "platform/program_end.h"
#include "results/n_forecast_window.h"
#include "soil/soil_profile.h"
#include "soil/start_values.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/workbench_fixture.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/screenshot.h"
#include "workbench/main_window.h"
#include "workbench/management_tab.h"
#include "workbench/measured_values_tab.h"
#include "workbench/om_result.h"
#include "workbench/plot_workbench.h"
#include "workbench/plot_workbench_data.h"
#include "workbench/program_start.h"
#include "workbench/start_status.h"

namespace platform = gorvo::platform;
using gorvo::e2e::demo_plot;

namespace {

// QLineEdit emits textEdited only for typing, not for setText, so the signal is sent by hand.
// Without it the boxes would change but the code that reacts to a user's edit, such as the reset
// of the derived value, would not run.
void type(QLineEdit* box, const QString& text) {
  box->setText(text);
  emit box->textEdited(text);
}

// Finds the entry by its item data, not its caption. QComboBox emits activated only on user
// interaction, so it is sent by hand after the index is set. The ASSERT leaves just this helper:
// after a failed lookup the calling test goes on with the box unchanged.
void choose(QComboBox* box, const QVariant& data) {
  const int i = box->findData(data);
  ASSERT_GE(i, 0) << data.toString().toStdString();
  box->setCurrentIndex(i);
  emit box->activated(i);
}

// sendEvent delivers the key straight to the grid and returns once it is handled, so the grid
// needs no keyboard focus and the caller can check the table at once.
void press_delete(QWidget* grid) {
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(grid, &key);
}

class WorkbenchTabs : public gorvo::e2e::plot_workbench_test {
 protected:
  // The forecast window is reached through the global grvprogf and would outlive a test that
  // opened it, so the windows are released after each test.
  void TearDown() override { release_n_forecast_windows(); }
  management_tab& ma() { return *w().management_page; }
  measured_values_tab& mv() { return *w().values_page; }
  // Fixed path through the tree: the first top node, its first data set, that set's child 1 (the
  // plots; child 0 holds the files), and the first plot there.
  QTreeWidgetItem* demo_node() { return w().TreeView1->topLevelItem(0)->child(0)->child(1)->child(0); }
  void choose_plot() { w().press_item(demo_node(), Qt::LeftButton); }
  platform::connection db() { return plot.env.db(); }
  // Reads one integer of any meaning, so the tests also use it for keys and record numbers. The
  // result is dereferenced unchecked: the query has to yield a row.
  long long count(const std::string& sql, const platform::params& p = {}) {
    return db().query_value(sql, p)->integer();
  }
  std::string text(const std::string& sql, const platform::params& p = {}) {
    return db().query_value(sql, p)->text();
  }
  double real(const std::string& sql, const platform::params& p = {}) { return db().query_value(sql, p)->real(); }
  // The grid row of the management row with this key.
  int management_row(long long key) {
    // Searches the listing, not the table, so a record that the kind boxes filter out gives -1 as
    // well. Look the row up again after each change, because inserts and deletes shift the rows.
    const calc_query_model& m = gvo_edit->mas_sql;
    for (int r = 0; r < m.rowCount(); ++r)
      if (m.value(r, "KEY").toLongLong() == key) return r;
    return -1;
  }
  int value_row(long long key) {
    // The same search in the listing of measured values. Rows that look alike can be told apart
    // only by their key.
    const calc_query_model& m = gvo_edit->messwerte;
    for (int r = 0; r < m.rowCount(); ++r)
      if (m.value(r, "key").toLongLong() == key) return r;
    return -1;
  }
  std::string catalogue() { return plot.env.data_path() + "S__DEMO_.stc"; }
  // The status of the demo plot from these boxes (WMZ, NIED, LTEM, CREP, NFK0).
  status_request demo_status(const site_boxes& boxes) {
    // Lets a test call create_start_status directly, without the window's boxes. The boxes are
    // positional: in {"35", "615", "9", "x", "80"} the unreadable "x" is the fourth, CREP.
    status_request rq;
    rq.data_path = plot.env.data_path();
    rq.gvo_db = "DEMO_";
    // The table's plot number alone. The tree's "___10" joins field 1 and part 0, which the tables
    // keep apart as SNR 1 and UTLG 0.
    rq.snr = 1;
    rq.profile = "LOESS1";
    rq.start = "01.01.2001";
    rq.boxes = boxes;
    return rq;
  }
};

// ---- Management ---------------------------------------------------------------------

TEST_F(WorkbenchTabs, MovingToAMeasureFillsTheEditGroup) {
  // The plot has to be chosen before its tab is looked at: this loads the listing, and the edit
  // group then follows the current row.
  choose_plot();
  w().PageControl1->setCurrentWidget(&ma());
  ASSERT_EQ(ma().current_row(), 0);
  // The first measure: 300 dt/ha of cattle manure (item 10) on 01.03.2001.
  EXPECT_EQ(ma().ma_date->date(), QDate(2001, 3, 1));
  EXPECT_EQ(ma().gvoactions->currentText(), "organic fertilisation");
  EXPECT_EQ(ma().itemselect->currentData().toLongLong(), 10);
  EXPECT_EQ(ma().Edit1->text(), "300");
  EXPECT_EQ(ma().Edit2->text(), "3000");
  EXPECT_EQ(ma().Label2->text(), "dt/ha");
  EXPECT_EQ(ma().Label4->text(), "200");
  EXPECT_EQ(ma().Label3->text(), "C-Input (kg/ha)=");
  EXPECT_TRUE(ma().Edit2->isEnabled());
  EXPECT_TRUE(ma().ma_overwrite->isChecked());
  EXPECT_EQ(ma().update->text(), "update");
  EXPECT_TRUE(ma().Label26->isHidden());
  EXPECT_EQ(ma().mas_grid->model()->headerData(0, Qt::Horizontal).toString(), "DATE");
  EXPECT_EQ(ma().mas_grid->model()->data(ma().mas_grid->model()->index(0, 0)).toString(), "01.03.2001");
  gorvo::test::screenshot(w(), "management");

  // The harvest of 2002 carries a typed second value.
  const long long typed = count("select KEY from gvo_madat where fname = 'DEMO_' and DATUM = '2002-08-05'");
  // Moving to a row sets wert2changed from the record: a typed second value raises the flag and
  // shows Label26, a derived one such as the first measure's leaves the label hidden.
  ma().select_row(management_row(typed));
  EXPECT_TRUE(w().wert2changed);
  EXPECT_TRUE(ma().Label26->isVisibleTo(&ma()));
  EXPECT_EQ(ma().Label3->text(), "N-uptake (kg/ha)=");
  // Editing the intensity asks for the derived value again.
  type(ma().Edit1, "80");
  // The "?" stands in the box until the record is written. The old value belonged to the old
  // intensity, so the flag and the label that mark it as typed go with it.
  EXPECT_EQ(ma().Edit2->text(), "?");
  EXPECT_FALSE(w().wert2changed);
  EXPECT_TRUE(ma().Label26->isHidden());

  // Choosing an action: its own label text, its subjects from item 1.
  choose(ma().gvoactions, 3);
  // Small "input" here, but "C-Input" after moving to a row: the two ways of filling the label
  // differ in spelling, and both spellings are pinned.
  EXPECT_EQ(ma().Label3->text(), "C-input (kg/ha)=");
  choose(ma().gvoactions, 5);
  EXPECT_EQ(ma().Label3->text(), "lower calc. layer");
  EXPECT_EQ(ma().itemselect->currentData().toLongLong(), 1);
  EXPECT_FALSE(ma().Edit2->isEnabled());
  choose(ma().gvoactions, 22);
  EXPECT_EQ(ma().Edit1->text(), "-99");
  EXPECT_EQ(ma().Label3->text(), "xxx=");
  // Choosing a subject clears the intensity, except for the forest stands.
  choose(ma().itemselect, ma().itemselect->itemData(0));
  EXPECT_EQ(ma().Edit1->text(), "-99");
  choose(ma().gvoactions, 4);
  type(ma().Edit1, "60");
  choose(ma().itemselect, ma().itemselect->itemData(0));
  EXPECT_EQ(ma().Edit1->text(), "");
}

TEST_F(WorkbenchTabs, FirstMeasureOfAnEmptyPlotIsDerivedAndATypedValueSurvivesAnOverwrite) {
  // Emptied before the plot is chosen, so that the listing is loaded without a row. That gives
  // current row -1 and switches the radio buttons to insert.
  db().exec("delete from gvo_madat where fname = 'DEMO_' and SNR = 1 and UTLG = 0");
  choose_plot();
  w().PageControl1->setCurrentWidget(&ma());
  EXPECT_EQ(ma().current_row(), -1);
  EXPECT_TRUE(ma().ma_insert->isChecked());
  EXPECT_EQ(ma().update->text(), "insert");

  // Tillage 25 cm: the lower layer 2.5 dm rounds to the even 2.
  ma().ma_date->setDate(QDate(2011, 3, 5));
  choose(ma().gvoactions, 5);
  choose(ma().itemselect, 1LL);
  type(ma().Edit1, "25");
  ma().update->click();
  ASSERT_EQ(count("select count(*) from gvo_madat where fname = 'DEMO_' and SNR = 1 and UTLG = 0"), 1);
  EXPECT_EQ(real("select WERT2 from gvo_madat where SNR = 1 and MACODE = 5"), 2);
  // Stored as year-month-day, while the grid shows the same kind of date as "01.03.2001".
  EXPECT_EQ(text("select DATUM from gvo_madat where SNR = 1 and MACODE = 5"), "2011-03-05");
  // REIN records where WERT2 came from: "N" for a derived value, "J" for a typed one. A later
  // overwrite depends on it.
  EXPECT_EQ(text("select REIN from gvo_madat where SNR = 1 and MACODE = 5"), "N");
  EXPECT_TRUE(ma().ma_insert->isChecked());  // the radio state stays

  // Sowing sugar beet (N_GEHALT 0.38) with a typed N uptake.
  ma().ma_date->setDate(QDate(2011, 4, 10));
  choose(ma().gvoactions, 1);
  choose(ma().itemselect, 8LL);
  type(ma().Edit1, "600");
  // The comma is read as a decimal sign and the value is stored whole, so 250,4 becomes 250. A
  // derived uptake would have been 0.38 · 600 = 228, so 250 can only come from the typed text.
  type(ma().Edit2, "250,4");
  EXPECT_TRUE(ma().Label26->isVisibleTo(&ma()));
  ma().update->click();
  const long long key = count("select KEY from gvo_madat where SNR = 1 and MACODE = 1");
  EXPECT_EQ(real("select WERT2 from gvo_madat where KEY = ?", {key}), 250);
  EXPECT_EQ(text("select REIN from gvo_madat where KEY = ?", {key}), "J");
  EXPECT_EQ(real("select ORIGWERT from gvo_madat where KEY = ?", {key}), 600);

  // Overwriting it keeps the typed value ...
  ma().select_row(management_row(key));
  EXPECT_TRUE(ma().ma_overwrite->isChecked());
  // Only the date changes. Selecting the row has restored the typed mark from the record, and a
  // new date does not clear it, so the update leaves WERT2 alone.
  ma().ma_date->setDate(QDate(2011, 4, 12));
  ma().update->click();
  EXPECT_EQ(real("select WERT2 from gvo_madat where KEY = ?", {key}), 250);
  EXPECT_EQ(text("select REIN from gvo_madat where KEY = ?", {key}), "J");
  EXPECT_EQ(text("select DATUM from gvo_madat where KEY = ?", {key}), "2011-04-12");
  // ... until the intensity changes: 0.38 · 500 = 190.
  ma().select_row(management_row(key));
  // Has to go through type(): the edit signal clears the typed mark, and only then does the update
  // derive WERT2 from the new intensity.
  type(ma().Edit1, "500");
  ma().update->click();
  EXPECT_EQ(real("select WERT2 from gvo_madat where KEY = ?", {key}), 190);
  EXPECT_EQ(text("select REIN from gvo_madat where KEY = ?", {key}), "N");
  // One tillage and one sowing: both overwrites changed the existing record and added none.
  EXPECT_EQ(count("select count(*) from gvo_madat where fname = 'DEMO_' and SNR = 1 and UTLG = 0"), 2);
}

TEST_F(WorkbenchTabs, OverwriteAndDeleteAddressOneOfTwoMeasuresOfADay) {
  // The two records differ in nothing but KEY. An update or delete that looked for date and action
  // would hit both, and the checks on the other record would fail.
  for (int i = 0; i < 2; ++i)
    db().exec("insert into gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN)"
              " values ('DEMO_', 1, 0, '2011-05-01', 5, 1, 3, 30, 'N')");
  const long long first = count("select min(KEY) from gvo_madat where DATUM = '2011-05-01'");
  const long long second = count("select max(KEY) from gvo_madat where DATUM = '2011-05-01'");
  choose_plot();
  // Taken with both new records in the listing, so after the two deletes exactly two rows fewer
  // must be left.
  const int rows = gvo_edit->mas_sql.rowCount();
  ma().select_row(management_row(second));
  type(ma().Edit1, "20");
  ma().update->click();
  EXPECT_EQ(real("select ORIGWERT from gvo_madat where KEY = ?", {second}), 20);
  // The lower layer is derived anew from the intensity, 20 cm giving 2 dm. The twin keeps its 3
  // from 30 cm, which shows that the update did not reach it.
  EXPECT_EQ(real("select WERT2 from gvo_madat where KEY = ?", {second}), 2);
  EXPECT_EQ(real("select ORIGWERT from gvo_madat where KEY = ?", {first}), 30);
  EXPECT_EQ(real("select WERT2 from gvo_madat where KEY = ?", {first}), 3);
  EXPECT_EQ(ma().current_row(), management_row(second));  // the listing stays on the row

  // An intensity that is no number writes nothing.
  plot.env.dialogs().clear_log();
  type(ma().Edit1, "abc");
  ma().update->click();
  EXPECT_TRUE(box_shown("'abc' is not a valid floating point value"));
  // Still the 20 of the earlier update: the text is checked before anything is written.
  EXPECT_EQ(real("select ORIGWERT from gvo_madat where KEY = ?", {second}), 20);

  // "delete record" and the grid's Delete key each remove the current row.
  ma().select_row(management_row(second));
  ma().ma_delete->click();
  EXPECT_EQ(count("select count(*) from gvo_madat where KEY = ?", {second}), 0);
  EXPECT_EQ(count("select count(*) from gvo_madat where KEY = ?", {first}), 1);
  ma().select_row(management_row(first));
  press_delete(ma().mas_grid);
  EXPECT_EQ(count("select count(*) from gvo_madat where KEY = ?", {first}), 0);
  EXPECT_EQ(gvo_edit->mas_sql.rowCount(), rows - 2);
}

TEST_F(WorkbenchTabs, KindBoxesFilterTheListing) {
  // Code 99 belongs to none of the kind boxes. It has to be in the table before the plot is
  // chosen, so that the listing picks it up.
  db().exec("insert into gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN)"
            " values ('DEMO_', 1, 0, '2011-05-01', 99, 0, 0, 0, 'N')");
  choose_plot();
  // Reads the codes from the listing, since the boxes filter only what is shown and leave the
  // table as it is.
  auto codes = [] {
    std::set<int> out;
    for (int r = 0; r < gvo_edit->mas_sql.rowCount(); ++r) out.insert(gvo_edit->mas_sql.value(r, "MACODE").toInt());
    return out;
  };
  // A click toggles, so this relies on all boxes starting checked. What remains is 99: an action
  // without a box of its own cannot be filtered away.
  for (QCheckBox* box : ma().kinds) box->click();  // all unchecked
  EXPECT_EQ(codes(), std::set<int>{99});
  ma().kinds[6]->click();  // "crops"
  std::set<int> crops = codes();
  EXPECT_TRUE(crops.count(1) && crops.count(9) && crops.count(0) && crops.count(99));
  // The line above demands the codes the demo plot must show; this loop only limits the rest.
  // Codes 2, 6 and 12 are allowed but need not occur.
  for (int c : crops) EXPECT_TRUE(std::set<int>({0, 1, 2, 6, 9, 12, 99}).count(c)) << c;
  ma().kinds[6]->click();
  ma().kinds[1]->click();  // "tillage"
  // Code 0 appears here and under "crops" too, so it is listed with either kind, while 5 is the
  // tillage itself.
  EXPECT_EQ(codes(), (std::set<int>{0, 5, 99}));
}

TEST_F(WorkbenchTabs, ChangeAttributesOpensTheLabDataOfASampleByKey) {
  // The measure refers to this item through WERT1 = 77. The part of the name after "#" is what the
  // lab data window later shows as "4".
  db().exec("insert into GVOOPSPA (ITEM_IX, NAME, OD, TS_GEHALT, C_GEH_TS) values (77, 'test slurry#4', 1, 0.1, 0.4)");
  db().exec("insert into gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN)"
            " values ('DEMO_', 1, 0, '2011-05-01', 3, 77, 120, 30, 'N')");
  const long long key = count("select KEY from gvo_madat where WERT1 = 77");
  choose_plot();
  ma().select_row(0);
  EXPECT_TRUE(ma().change_attributes->isHidden());
  ma().select_row(management_row(key));
  // isVisibleTo asks about the button relative to its page, so the answer does not depend on which
  // tab is in front.
  ASSERT_TRUE(ma().change_attributes->isVisibleTo(&ma()));
  // The program's start-up connects the lab data window.
  ma().change_attributes->click();
  ASSERT_NE(frm_om_result, nullptr);
  EXPECT_TRUE(frm_om_result->isVisible());
  EXPECT_EQ(frm_om_result->stx_label->text().trimmed(), "4");
  frm_om_result->close();

  // The hook is global and was set by the program's start-up. It is kept here so that it can be
  // put back after the two trials below.
  const auto wired = change_attributes_hook;
  plot.env.dialogs().clear_log();
  // With no hook set, the button has to answer with a message box instead of calling through the
  // empty function.
  change_attributes_hook = nullptr;
  ma().change_attributes->click();
  EXPECT_TRUE(box_shown(not_available_text));
  long long opened = -1;
  change_attributes_hook = [&](long long k) { opened = k; };
  ma().change_attributes->click();
  // Put back before the check. The hook set above refers to the local variable opened and must not
  // stay in the global after this test ends.
  change_attributes_hook = wired;
  EXPECT_EQ(opened, key);
}

// ---- Experimental Values --------------------------------------------------------------

TEST_F(WorkbenchTabs, ValuesTabListsThePlotAndTogglesThePropertyFilter) {
  choose_plot();
  const int all = count("select count(*) from gvo_mvdat where fname = 'DEMO_' and SNR = 1 and UTLG = 0");
  // The text names what the next trigger will do, not the present state: "show all" means that the
  // listing is filtered now. Opening the tab turns this round.
  EXPECT_EQ(mv().property_only->text(), show_all_properties_text);
  w().PageControl1->setCurrentWidget(&mv());
  // The first use after choosing a plot shows every property.
  EXPECT_EQ(gvo_edit->messwerte.rowCount(), all);
  EXPECT_EQ(mv().property_only->text(), show_property_only_text);
  ASSERT_EQ(mv().current_row(), 0);
  EXPECT_EQ(mv().mw_date->date(), QDate(2001, 3, 1));
  EXPECT_EQ(mv().lcb_merkmal->currentText(), "NO3_N");
  EXPECT_EQ(mv().lcb_item->currentText(), "1");
  EXPECT_EQ(mv().mw_unit->text(), "kg/ha");
  EXPECT_EQ(mv().s0->text(), "0");
  EXPECT_EQ(mv().s1->text(), "3");
  EXPECT_EQ(mv().mwert->text(), "28");
  EXPECT_TRUE(mv().mw_overwrite->isChecked());
  EXPECT_EQ(mv().mwupdt->text(), "update");
  EXPECT_EQ(mv().old_mwdate, "01.03.2001");
  EXPECT_EQ(mv().old_mw, "28");
  EXPECT_EQ(mv().mw_grid->model()->data(mv().mw_grid->model()->index(0, 1)).toString(), "nitrate N");
  gorvo::test::screenshot(w(), "values");

  mv().property_only->trigger();
  // The filter takes the property of the current row. Row 0 is a nitrate value, property 1, hence
  // M_IX = 1 here.
  const int nitrate = count("select count(*) from gvo_mvdat where fname = 'DEMO_' and SNR = 1 and M_IX = 1");
  EXPECT_EQ(gvo_edit->messwerte.rowCount(), nitrate);
  // Makes sure that the demo plot has other properties as well; otherwise the two row counts would
  // agree even if the filter did nothing.
  EXPECT_LT(nitrate, all);
  EXPECT_EQ(mv().property_only->text(), show_all_properties_text);
  mv().property_only->trigger();
  EXPECT_EQ(gvo_edit->messwerte.rowCount(), all);
}

TEST_F(WorkbenchTabs, ClassFilterAndAdaptableProperties) {
  choose_plot();
  w().PageControl1->setCurrentWidget(&mv());
  mv().filtered->setChecked(true);
  choose(mv().klasse, 2);  // SOM
  std::set<long long> listed;
  for (int r = 0; r < mv().property_list.rowCount(); ++r)
    listed.insert(mv().property_list.record(r).value("item_ix").toLongLong());
  EXPECT_EQ(listed, (std::set<long long>{2, 5, 6, 7, 28}));
  // The grid still names the properties of other classes.
  EXPECT_EQ(mv().mw_grid->model()->data(mv().mw_grid->model()->index(0, 1)).toString(), "nitrate N");

  // One property of the class that cannot be adapted and one that can, read from the table so that
  // the test does not depend on which numbers these are.
  const long long fixed = count("select min(item_ix) from GVOPROP where adptbl = 0 and item_ix in (2, 5, 6, 7, 28)");
  const long long adaptable = count("select min(item_ix) from GVOPROP where adptbl <> 0 and item_ix in (2, 5, 6, 7, 28)");
  choose(mv().lcb_item, QVariant());  // keeps the combos in step below
  for (int r = 0; r < mv().property_list.rowCount(); ++r) {
    const long long ix = mv().property_list.record(r).value("item_ix").toLongLong();
    if (ix != fixed && ix != adaptable) continue;
    // Rows of property_list and entries of lcb_merkmal run in parallel. Setting the index alone
    // must move lcb_item along and set the state of m_adapt, with no user signal sent.
    mv().lcb_merkmal->setCurrentIndex(r);
    EXPECT_EQ(mv().lcb_item->currentText().toLongLong(), ix);
    EXPECT_EQ(mv().m_adapt->isEnabled(), ix == adaptable) << ix;
  }
  mv().filtered->click();  // off: every property again
  EXPECT_EQ(mv().property_list.rowCount(), count("select count(*) from GVOPROP"));
}

TEST_F(WorkbenchTabs, InsertOverwriteAndDeleteMeasuredValuesByKey) {
  // Two rows alike, shown as "0.1".
  for (int i = 0; i < 2; ++i)
    db().exec("insert into gvo_mvdat (fname, FIRST, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR)"
              " values ('DEMO_', '*', 1, 0, '2011-03-01', 1, 0, 3, 0.1, 'J')");
  const long long first = count("select min(key) from gvo_mvdat where DATUM = '2011-03-01'");
  const long long second = count("select max(key) from gvo_mvdat where DATUM = '2011-03-01'");
  choose_plot();
  w().PageControl1->setCurrentWidget(&mv());
  // Two rows that both show "0.1" cannot be told apart by date or value, so the row is found by
  // key and the update has to use that key too.
  mv().select_row(value_row(second));
  EXPECT_EQ(mv().mwert->text(), "0.1");
  EXPECT_TRUE(mv().m_adapt->isChecked());  // "J" reads as adapt
  mv().mwert->setText("0,2");
  mv().mwupdt->click();
  EXPECT_EQ(real("select M_WERT from gvo_mvdat where key = ?", {second}), 0.2);
  // "J" is understood when reading, but writing gives "Y". Only the record that was overwritten
  // changes its letter; its twin keeps "J".
  EXPECT_EQ(text("select KORREKTUR from gvo_mvdat where key = ?", {second}), "Y");
  EXPECT_EQ(real("select M_WERT from gvo_mvdat where key = ?", {first}), 0.1);
  EXPECT_EQ(text("select KORREKTUR from gvo_mvdat where key = ?", {first}), "J");

  // An empty value is refused, never stored as 0.
  plot.env.dialogs().clear_log();
  mv().select_row(value_row(first));
  mv().mwert->setText(" ");
  mv().mwupdt->click();
  EXPECT_TRUE(box_shown("no value"));
  EXPECT_EQ(real("select M_WERT from gvo_mvdat where key = ?", {first}), 0.1);

  // Insert "12,5" of the soil carbon with model adaptation.
  mv().mw_insert->setChecked(true);
  EXPECT_EQ(mv().mwupdt->text(), "insert");
  mv().mw_date->setDate(QDate(2011, 6, 1));
  // lcb_item lists the property numbers as text, in the same order as lcb_merkmal, so the position
  // of "7" there also selects that property by name.
  mv().lcb_merkmal->setCurrentIndex(mv().lcb_item->findText("7"));
  mv().s0->setText("0");
  mv().s1->setText("3");
  mv().mwert->setText("12,5");
  mv().m_adapt->setChecked(true);
  mv().mwupdt->click();
  ASSERT_EQ(count("select count(*) from gvo_mvdat where DATUM = '2011-06-01'"), 1);
  EXPECT_EQ(real("select M_WERT from gvo_mvdat where DATUM = '2011-06-01'"), 12.5);
  // FIRST and the plot number have no box in the edit group; the insert fills them in itself.
  EXPECT_EQ(text("select FIRST from gvo_mvdat where DATUM = '2011-06-01'"), "*");
  EXPECT_EQ(text("select KORREKTUR from gvo_mvdat where DATUM = '2011-06-01'"), "Y");
  EXPECT_EQ(count("select M_IX from gvo_mvdat where DATUM = '2011-06-01'"), 7);
  EXPECT_EQ(count("select SNR from gvo_mvdat where DATUM = '2011-06-01'"), 1);
  EXPECT_TRUE(mv().mw_insert->isChecked());

  // "delete record" and the Delete key remove the current row only.
  mv().select_row(value_row(second));
  mv().mw_delete->click();
  EXPECT_EQ(count("select count(*) from gvo_mvdat where key = ?", {second}), 0);
  mv().select_row(value_row(first));
  press_delete(mv().mw_grid);
  EXPECT_EQ(count("select count(*) from gvo_mvdat where key = ?", {first}), 0);
  EXPECT_EQ(count("select count(*) from gvo_mvdat where DATUM = '2011-06-01'"), 1);
}

TEST_F(WorkbenchTabs, OverwriteOfARowThatIsGoneSaysSo) {
  choose_plot();
  w().PageControl1->setCurrentWidget(&mv());
  const long long key = gvo_edit->messwerte.value(0, "key").toLongLong();
  // Deleted behind the listing's back: the row is still shown and current, but its key no longer
  // exists. The update then changes no record and must report that instead of passing silently.
  db().exec("delete from gvo_mvdat where key = ?", {key});
  plot.env.dialogs().clear_log();
  mv().mwupdt->click();
  ASSERT_FALSE(plot.env.dialogs().log().empty());
  EXPECT_EQ(plot.env.dialogs().log()[0].caption, "error");
  EXPECT_EQ(plot.env.dialogs().log()[0].text, "no update");
}

TEST_F(WorkbenchTabs, PatchValuesAreWrittenToThePatchTable) {
  // gvo_mgdat holds the values of patches and has a column patch where gvo_mvdat has SNR.
  db().exec("insert into gvo_mgdat (fname, FIRST, patch, UTLG, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR)"
            " values ('DEMO_', '*', 7, 0, '2011-03-01', 1, 0, 3, 0.1, 'N')");
  // Counted over the whole table, so that a patch value written to any plot by mistake would show.
  const long long plot_rows = count("select count(*) from gvo_mvdat");
  choose_plot();
  // Turns the tab from the plot chosen above to patch 7. From here on update, insert and delete
  // must go to gvo_mgdat.
  mv().plot_chosen(7);
  EXPECT_EQ(mv().property_only->text(), show_property_only_text);
  ASSERT_EQ(gvo_edit->messwerte.rowCount(), 1);
  mv().select_row(0);
  mv().mwert->setText("0,3");
  mv().mwupdt->click();
  EXPECT_EQ(real("select M_WERT from gvo_mgdat where patch = 7"), 0.3);
  mv().mw_insert->setChecked(true);
  // The boxes still hold the record just overwritten, so this adds a second value of patch 7 with
  // the same contents.
  mv().mwupdt->click();
  EXPECT_EQ(count("select count(*) from gvo_mgdat where patch = 7 and fname = 'DEMO_'"), 2);
  EXPECT_EQ(count("select count(*) from gvo_mvdat"), plot_rows);
  mv().select_row(0);
  mv().mw_delete->click();
  EXPECT_EQ(count("select count(*) from gvo_mgdat where patch = 7"), 1);
}

TEST_F(WorkbenchTabs, PrintButtonsPreviewTheReports) {
  choose_plot();
  for (QPushButton* print : {ma().ma_print, mv().mw_print}) {
    bool seen = false;
    // The answer has to be in place before the click, since the dialog opens and is answered while
    // the click is still being handled. That is also why seen can be captured by reference.
    plot.env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
      seen = qobject_cast<QPrintPreviewDialog*>(d) != nullptr;
      return platform::answer::cancel;
    });
    print->click();
    EXPECT_TRUE(seen) << print->objectName().toStdString();
  }
}

// ---- create status, N - prediction ---------------------------------------------------

TEST_F(WorkbenchTabs, CreateStatusAppendsANewStartStateOfThePlot) {
  ASSERT_FALSE(QFile::exists(QString::fromStdString(catalogue())));
  choose_plot();
  EXPECT_FALSE(w().Button16->isEnabled());  // no state saved yet
  w().db_nlevel->setCurrentIndex(2);       // "high": N level 3
  w().fda_wmz->setText("");
  w().Button7->click();
  ASSERT_TRUE(QFile::exists(QString::fromStdString(catalogue())));
  // A new state is the start and the end of its own chain, so both columns get the same record
  // number.
  EXPECT_EQ(count("select STATUSANF from gvo_fxdat where fname = 'DEMO_' and SNR = 1"), 1);
  EXPECT_EQ(count("select STATUSEND from gvo_fxdat where fname = 'DEMO_' and SNR = 1"), 1);
  EXPECT_EQ(w().a_gvo_item->last_st, 1);
  EXPECT_TRUE(w().Button16->isEnabled());
  // Creating a status needs the soil profile, which lives in a global. It has to be gone again
  // afterwards, or later code would find the profile of this plot.
  EXPECT_EQ(soil_profile, nullptr);
  // The estimated active time is shown and stored.
  const double wmz = real("select WMZ from gvo_fxdat where fname = 'DEMO_' and SNR = 1");
  EXPECT_GT(wmz, 0);
  EXPECT_EQ(w().fda_wmz->text().toStdString(), general_format(wmz));

  const statrec first = stc_read(catalogue(), 1);
  EXPECT_EQ(first.schlag.str(), "___10");
  EXPECT_EQ(first.jahr, 2001);
  EXPECT_EQ(first.tag, 0);
  // Start nitrate NIN0 + (3 - 2)·K_NIN of the horizons Ap (0-3 dm), Bt (-7), C (-20).
  for (int i = 1; i <= 20; ++i) {
    // Layers are 1 dm thick and a horizon includes its lower bound: layer 3 still gets 7, layer 4
    // gets 4, layer 8 gets 2.5. N level 3 adds K_NIN exactly once.
    const double expected = i <= 3 ? 7 : i <= 7 ? 4 : 2.5;
    EXPECT_DOUBLE_EQ(first.nin[i], expected) << "layer " << i;
    EXPECT_EQ(first.amn[i], 0) << "layer " << i;
  }
  double pools = 0;
  for (int z = 1; z <= 3; ++z) pools += first.aos[z] + first.sos[z];
  EXPECT_GT(pools, 0);
  EXPECT_GT(first.bofeu[1], 0);

  // Again: a second record, the first kept.
  w().fda_wmz->setText("0");
  w().Button7->click();
  EXPECT_EQ(count("select STATUSANF from gvo_fxdat where fname = 'DEMO_' and SNR = 1"), 2);
  EXPECT_EQ(count("select STATUSEND from gvo_fxdat where fname = 'DEMO_' and SNR = 1"), 2);
  // Records are numbered from 1, so with two states the size is 3, one more than the last number.
  EXPECT_EQ(stc_size(catalogue()), 3);
  EXPECT_EQ(stc_read(catalogue(), 1).schlag.str(), "___10");
  EXPECT_EQ(stc_read(catalogue(), 1).nin[1], 7);
  // "0" is a number: the service estimates for the pools, box and table keep 0.
  EXPECT_EQ(w().fda_wmz->text(), "0");
  EXPECT_EQ(real("select WMZ from gvo_fxdat where fname = 'DEMO_' and SNR = 1"), 0);
  EXPECT_EQ(soil_profile, nullptr);
}

TEST_F(WorkbenchTabs, CreateStatusWithABoxThatIsNoNumberStoresNothing) {
  choose_plot();
  plot.env.dialogs().clear_log();
  w().fda_nied->setText("abc");
  w().Button7->click();
  EXPECT_TRUE(box_shown("\"precipitation\""));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(catalogue())));
  // -1 stands for a plot without a saved state, so the refused attempt has left the record
  // untouched.
  EXPECT_EQ(count("select STATUSEND from gvo_fxdat where fname = 'DEMO_' and SNR = 1"), -1);

  // The status action reads its boxes itself too.
  auto out = create_start_status(demo_status({"35", "615", "9", "x", "80"}));
  ASSERT_TRUE(std::holds_alternative<std::string>(out));
  // The message names the box by its caption. std::get throws on the wrong alternative, which is
  // why the type is asserted first.
  EXPECT_NE(std::get<std::string>(out).find("\"C-level\""), std::string::npos);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(catalogue())));
}

TEST_F(WorkbenchTabs, CreateStatusLeavesNoInertCarbonForALaterRun) {
  // Under method "PS" the start values keep the inert carbon for the run's
  // profile; the status action has no run to take it.
  db().exec("update GRVHRZN set CIM = 'PS'");
  auto out = create_start_status(demo_status({"35", "615", "9", "9", "80"}));
  ASSERT_TRUE(std::holds_alternative<status_made>(out));
  EXPECT_EQ(std::get<status_made>(out).recno, 1);
  // The value is a global that waits for a run to take it. If it stayed, the next run in this
  // process would start with the inert carbon of another profile.
  EXPECT_FALSE(ps_start_inert_carbon.has_value());
}

TEST_F(WorkbenchTabs, NPredictionHandsThePlotToTheForecast) {
  choose_plot();
  // The forecast starts from a saved state, so one is created first; this enables Button16 and
  // gives the record number 1 expected below.
  w().Button7->click();
  ASSERT_TRUE(w().Button16->isEnabled());
  w().fda_wmz->setText("35");
  w().Button16->click();
  ASSERT_NE(grvprogf, nullptr);
  EXPECT_EQ(grvprogf->a_wmz, 35);
  EXPECT_EQ(grvprogf->a_recno, 1);
  EXPECT_EQ(grvprogf->a_immission, 20);
  EXPECT_EQ(grvprogf->a_daba, "DEMO_");
  EXPECT_EQ(grvprogf->a_profile, "LOESS1");
  EXPECT_EQ(grvprogf->a_schlagbez, "demo plot");
  EXPECT_EQ(grvprogf->a_rest, 60);
  EXPECT_EQ(grvprogf->Edit1->text(), "60");
  EXPECT_EQ(grvprogf->Label1->text(), "DEMO_: demo plot");
  EXPECT_TRUE(grvprogf->isVisible());
  EXPECT_EQ(soil_profile, nullptr);

  // A text in the box: estimated from the plot's soil, the box not saved.
  w().fda_wmz->setText("x");
  w().Button16->click();
  // The arguments are temperature, precipitation and the soil's FAT, while the boxes hold
  // precipitation before temperature: 9 °C and 615 mm, not the other way round.
  EXPECT_DOUBLE_EQ(grvprogf->a_wmz, interpolate_coeffs(9, 615, 28.0));
  // The table keeps the number 35 and not the estimate. "create status" differs here: it stores
  // the value that it estimates.
  EXPECT_EQ(real("select WMZ from gvo_fxdat where fname = 'DEMO_' and SNR = 1"), 35);
  EXPECT_EQ(soil_profile, nullptr);
}

TEST_F(WorkbenchTabs, ForecastActiveTimeBuildsAProfileOnlyWithoutANumber) {
  const std::string path = plot.env.data_path();
  // A number: no profile is built, so even a missing profile is no error.
  auto given = forecast_active_time(path, "NO_SUCH_PROFILE", {"35,5", "615", "9", "", ""});
  ASSERT_TRUE(std::holds_alternative<double>(given));
  EXPECT_EQ(std::get<double>(given), 35.5);
  // No number: estimated from the soil of layer 1 (FAT 28), 9 °C and 615 mm.
  auto estimated = forecast_active_time(path, "LOESS1", {"x", "615", "9", "", ""});
  ASSERT_TRUE(std::holds_alternative<double>(estimated));
  EXPECT_DOUBLE_EQ(std::get<double>(estimated), interpolate_coeffs(9, 615, 28.0));
  EXPECT_EQ(soil_profile, nullptr);
  // The same missing profile that did no harm above ends the program here, because without a
  // number the profile has to be built.
  EXPECT_THROW(forecast_active_time(path, "NO_SUCH_PROFILE", {"x", "615", "9", "", ""}), platform::program_end);
  // A box that cannot be read is reported as text for the user, not thrown. The temperature
  // matters only because "x" makes an estimate necessary.
  auto refused = forecast_active_time(path, "LOESS1", {"x", "615", "warm", "", ""});
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_NE(std::get<std::string>(refused).find("\"air temperature\""), std::string::npos);
}

TEST_F(WorkbenchTabs, ACommandLineRunStartsFromTheLastCreatedStatus) {
  choose_plot();
  w().Button7->click();
  // Two states, so that the run shows which one it takes: starting from the first would continue
  // record 1 instead of 2.
  w().Button7->click();
  ASSERT_EQ(count("select STATUSEND from gvo_fxdat where fname = 'DEMO_' and SNR = 1"), 2);
  plot.select_results({103});
  std::string line = plot.run_line("01.01.2001", "31.12.2001", "RS_STC", 30);
  // Takes the S+ switch out and leaves one space, so that its neighbours stay separate tokens. If
  // the line had no " S+ ", replace would throw and the test would fail here.
  line.replace(line.find(" S+ "), 4, " ");
  std::vector<std::string> args{"PDB=" + plot.env.db_path()};
  for (const std::string& token : run_line_tokens(line)) args.push_back(token);
  // The run is a process of its own. It knows the created status only through the database and the
  // catalogue on disk, as a run from the command line would.
  const gorvo::test::process_result r = gorvo::test::run_gorvo(args, {plot.env.config_dir(), plot.env.dir(), {}});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 0) << r.err;
  // Matches "nan" only when no letter stands next to it: "= nan" is found, "finance" is not.
  const std::regex not_a_number("(^|[^a-z])nan([^a-z]|$)", std::regex::icase);
  for (const std::string& l : plot.message_lines()) {
    EXPECT_EQ(l.find("Diff. in N-Budget"), std::string::npos) << l;
    EXPECT_FALSE(std::regex_search(l, not_a_number)) << l;
  }
  // The run continued the chain of record 2; record 1 stays alone.
  bool continued = false;
  // Each chain lists the records that follow on from one start state. Expected are record 1 by
  // itself and a chain that begins with 2 and goes on with what the run saved, such as 2, 3.
  for (const stc_chain& c : stc_catalog(catalogue())) {
    ASSERT_FALSE(c.recnos.empty());
    if (c.recnos.front() == 1) {
      EXPECT_EQ(c.recnos.size(), 1u);
    }
    if (c.recnos.front() == 2) continued = c.recnos.size() > 1;
  }
  // Needed besides the checks in the loop: if no chain began with record 2, the loop alone would
  // pass.
  EXPECT_TRUE(continued);
  EXPECT_GT(count("select count(*) from RS_STC"), 0);
}

}  // namespace
