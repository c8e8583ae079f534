// "extended crop parm": a crop of the model ZOVIROR in named fields, stored
// back or as a new crop (all fields checked first, both tables in one go),
// the residue pickers and the nitrogen test curves.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <string>

#include "platform/db.h"
#include "platform/dialogs.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "workbench/extended_crop_page.h"
#include "workbench/plot_workbench.h"
#include "workbench/species_editor.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// Drives the crop page against a small seeded database and checks both what its fields show and
// what a save leaves in GVOPFLAN and GVOSIWAP. The fixture builds a fresh environment with these
// rows and loads the page before a test body starts. The tests then choose a crop, type into
// fields, call the save handlers or click buttons, and read the tables back with their own
// queries. An answer to a dialog has to be queued before the call that opens it. The curve
// calculation is also tested alone, as a plain function without page or database.
const char* const crop_rows =
    "insert into GVOOPSPA (ITEM_IX, NAME, OD) values (1, 'cattle slurry', 1), (2, 'straw', 0), (3, 'roots', 0);"
    "insert into GVOPFLAN (ITEM_IX, NAME, MODELL, BHMAX, WTMAX, CEWR, FEWR, CZEP, ZETB, EWR_IX, GRD_IX) values"
    " (30, 'crop A', 'ZOVIROR', 80, 10, 20, 0.5, NULL, 1.2, 2, 1),"
    " (31, 'crop B', 'ZOVIROR', 60, 8, 15, 0.4, 0.3, 1.1, 3, 1),"
    " (40, 'maize', 'GORVO_S', 250, 12, 30, 0.6, NULL, NULL, 2, -99);"
    "insert into GVOSIWAP (ITEM_IX, NAME, LEGUM, RIPING, ROOTING, NCT0, NCT1, NCNF, NCKR, WTMAX, BHMAX, HRVI,"
    " LAIatCD1, BTEMP1, BTEMP2, PHOTSR, EXCOEF, AREAWT, T_0, T_1, T_2, T_3, TKMAX, TKMIN) values"
    " (30, 'crop A', 1, 90000, 40000, 5, 0.9, 0.4, 0.005, 10, 80, 0.45, 3, 1, 4, 40, 0.6, 0.002, 0, 10, 25, 35,"
    " 0.3, 0.1),"
    " (31, 'crop B', 0, 70000, 30000, 4.5, 1.1, 0.3, 0.007, 8, 60, 0.5, 3, 2, 5, 35, 0.65, 0.003, 1, 12, 24, 36,"
    " 0.35, 0.15);"
    // A parameter row without its crop row is not offered.
    "insert into GVOSIWAP (ITEM_IX, NAME) values (35, 'orphan')";

class ExtendedCropPage : public ::testing::Test {
 protected:
  // The show handler is called directly, and the tests rely on crop A being the current entry
  // afterwards.
  ExtendedCropPage() { page.TabSheet11Show(); }
  // Table and column are pasted into the SQL text and only the item number is bound. The result is
  // dereferenced unchecked, so ask only for rows that exist.
  platform::sql_value value(const char* table, const char* column, long long item) {
    return *env.db().query_value(std::string("select ") + column + " from " + table + " where ITEM_IX = ?", {item});
  }
  long long count(const std::string& sql) { return env.db().query_value(sql)->integer(); }
  // The ASSERT ends this helper only, not the calling test, which would go on with the crop chosen
  // before.
  void choose(const char* crop) {
    const int i = page.siwacrop->findText(crop);
    ASSERT_GE(i, 0) << crop;
    page.siwacrop->setCurrentIndex(i);
    // Qt emits activated() for a user's choice, not for setCurrentIndex(), so the signal is sent
    // by hand to make the page react as it would to a click.
    emit page.siwacrop->activated(i);
  }
  // Answers the next name dialog: the name typed, then `button` (1 "ESC",
  // 2 "SAVE", 0 the window closed another way).
  void name_dialog(const char* name, int button) {
    // The lambda runs later, when the page opens its dialog, so it captures by value. Only the
    // pointer of the name is copied, which the string literals passed here outlive.
    env.dialogs().answer_next([name, button](const platform::shown_box&, QDialog* d) {
      auto* dialog = qobject_cast<Tfrm_get_a_name*>(d);
      EXPECT_NE(dialog, nullptr);
      // EXPECT_NE does not stop the lambda, so a dialog of another type has to leave here before
      // it is dereferenced.
      if (!dialog) return platform::answer::cancel;
      EXPECT_EQ(dialog->windowTitle(), "SAVE NEW CROP");
      EXPECT_EQ(dialog->Label1->text(), "enter a new (unique) crop name :");
      EXPECT_EQ(dialog->Edit1->text(), "?");
      EXPECT_EQ(dialog->Button1->text(), "ESC");
      EXPECT_EQ(dialog->Button2->text(), "SAVE");
      dialog->Edit1->setText(name);
      if (button == 1) dialog->Button1->click();
      if (button == 2) dialog->Button2->click();
      return platform::answer::cancel;
    });
  }

  // Members are built in this order and destroyed in reverse, so the database is there before the
  // page is constructed and outlives it. Keep env first.
  TestEnv env{TestEnv::with_schema, crop_rows};
  Textended_crop_page page;
};

TEST_F(ExtendedCropPage, ACropShowsItsOwnValuesAndIsStoredBackUnchanged) {
  // Maize belongs to another model and the orphan has no GVOPFLAN row, which leaves crops 30 and
  // 31.
  ASSERT_EQ(page.siwacrop->count(), 2);
  EXPECT_EQ(page.siwacrop->currentText(), "crop A");
  // NCKR is shown in thousandths: 0.005 in the table is 5 in the field, and a save has to divide
  // again.
  EXPECT_EQ(page._nckr->text(), "5");
  EXPECT_EQ(page.ptu_harv->text(), "90000");
  EXPECT_EQ(page.ptu_root->text(), "40000");
  EXPECT_EQ(page.nct1->text(), "0.9");
  EXPECT_EQ(page.c_ewr->text(), "20");
  EXPECT_EQ(page.c_cep->text(), "");
  EXPECT_EQ(page._ewr_id->text(), "2");
  EXPECT_TRUE(page.cb_legume->isChecked());

  // Another crop brings its own harvest and rooting sums, so that a save
  // never carries crop A's into crop B.
  choose("crop B");
  EXPECT_EQ(page.ptu_harv->text(), "70000");
  EXPECT_EQ(page._nckr->text(), "7");
  EXPECT_FALSE(page.cb_legume->isChecked());
  // A decimal comma is accepted on input; the table then holds 0.55.
  page.hrvi->setText("0,55");
  ASSERT_TRUE(page.Button8Click());
  EXPECT_EQ(value("GVOSIWAP", "RIPING", 31).real(), 70000);
  EXPECT_EQ(value("GVOSIWAP", "ROOTING", 31).real(), 30000);
  // Compared exactly, so the way from 0.007 to 7 and back may not leave a rounding trace.
  EXPECT_EQ(value("GVOSIWAP", "NCKR", 31).real(), 0.007);
  EXPECT_EQ(value("GVOSIWAP", "HRVI", 31).real(), 0.55);
  EXPECT_EQ(value("GVOSIWAP", "LEGUM", 31).integer(), 0);
  EXPECT_EQ(value("GVOPFLAN", "CZEP", 31).real(), 0.3);
  // Crop A is untouched.
  EXPECT_EQ(value("GVOSIWAP", "RIPING", 30).real(), 90000);

  choose("crop A");
  ASSERT_TRUE(page.Button8Click());
  EXPECT_EQ(value("GVOSIWAP", "NCKR", 30).real(), 0.005);
  EXPECT_EQ(value("GVOSIWAP", "RIPING", 30).real(), 90000);
  EXPECT_EQ(value("GVOSIWAP", "LEGUM", 30).integer(), 1);
  // The NULL was shown as an empty field and has to come back as NULL, not as 0.
  EXPECT_TRUE(value("GVOPFLAN", "CZEP", 30).is_null());
  EXPECT_EQ(value("GVOPFLAN", "EWR_IX", 30).integer(), 2);
  EXPECT_EQ(value("GVOPFLAN", "BHMAX", 30).real(), 80);
}

TEST_F(ExtendedCropPage, SaveAsMakesTheCropInBothTablesUnderTheNextFreeNumber) {
  // Changed on screen only. The new crop takes the 11 from the field, while the stored row of crop
  // A stays at 10.
  page.rooting->setText("11");
  name_dialog("Test crop", 2);
  ASSERT_TRUE(page.Button9Click());
  // The highest seeded item number is 40, that of the maize row, so the new crop is expected at 41
  // although lower numbers are free too.
  auto c = env.db().query("select NAME, MODELL, N_GEHALT, WTMAX, CEWR from GVOPFLAN where ITEM_IX = 41");
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.as_string("NAME"), "Test crop");
  EXPECT_EQ(c.as_string("MODELL"), "ZOVIROR");
  // No seeded row sets N_GEHALT, so this value comes from the page; it equals the 0.9 shown in
  // nct1.
  EXPECT_EQ(c.as_double("N_GEHALT"), 0.9);
  EXPECT_EQ(c.as_double("WTMAX"), 11);
  EXPECT_EQ(c.as_double("CEWR"), 20);
  EXPECT_EQ(value("GVOSIWAP", "NAME", 41).text(), "Test crop");
  EXPECT_EQ(value("GVOSIWAP", "NCKR", 41).real(), 0.005);
  EXPECT_EQ(value("GVOSIWAP", "RIPING", 41).real(), 90000);
  EXPECT_EQ(page.siwacrop->currentText(), "Test crop");
  // Crop A keeps its own rooting depth.
  EXPECT_EQ(value("GVOSIWAP", "WTMAX", 30).real(), 10);
}

TEST_F(ExtendedCropPage, SaveAsLeftWithoutSaveOrWithABadNameOrFieldWritesNothing) {
  // Adds the rows of both tables, so a crop written to just one of them would also change the
  // number.
  const std::string rows = "select (select count(*) from GVOPFLAN) + (select count(*) from GVOSIWAP)";
  const long long before = count(rows);
  name_dialog("Test crop", 1);  // "ESC"
  EXPECT_FALSE(page.Button9Click());
  name_dialog("Test crop", 0);  // closed by the window
  EXPECT_FALSE(page.Button9Click());
  // Refused are an empty name, the untouched default "?", and "CROP a", which differs from the
  // existing crop A in case only.
  for (const char* bad : {"", "?", "CROP a"}) {
    name_dialog(bad, 2);
    EXPECT_FALSE(page.Button9Click()) << bad;
  }
  EXPECT_EQ(count(rows), before);

  // A field that is no number: a message naming it, and no half crop.
  env.dialogs().clear_log();
  page.t_2->setText("abc");
  // The same name is accepted in the test above, so the bad field alone can cause the refusal.
  name_dialog("Test crop", 2);
  EXPECT_FALSE(page.Button9Click());
  EXPECT_EQ(count(rows), before);
  ASSERT_FALSE(env.dialogs().log().empty());
  EXPECT_NE(env.dialogs().log().back().text.find("T2"), std::string::npos);
  // This field is valid, but t_2 still holds "abc". HRVI staying at 0.45 shows that one bad field
  // holds back the good ones as well.
  page.hrvi->setText("0.6");
  EXPECT_FALSE(page.Button8Click());
  EXPECT_EQ(value("GVOSIWAP", "HRVI", 30).real(), 0.45);
  // A record number no integer holds is refused, not stored as another number.
  page.t_2->setText("25");
  // Readable as a floating-point number but far beyond any integer type, so a check for "is a
  // number" alone would let it through.
  page._ewr_id->setText("1e30");
  env.dialogs().clear_log();
  EXPECT_FALSE(page.Button8Click());
  ASSERT_FALSE(env.dialogs().log().empty());
  EXPECT_NE(env.dialogs().log().back().text.find("1e30"), std::string::npos);
  EXPECT_EQ(value("GVOSIWAP", "HRVI", 30).real(), 0.45);
  EXPECT_EQ(value("GVOSIWAP", "T_2", 30).real(), 25);
}

TEST_F(ExtendedCropPage, ResiduePickersListTheirKindAndFillTheirField) {
  page.Button11->click();
  EXPECT_FALSE(page.om_group->isHidden());
  EXPECT_EQ(page.om_group->title(), " select crop for root quality assessment ");
  // The seeded OD column separates the kinds: straw and roots have 0 and are listed here, cattle
  // slurry has 1 and appears under Button12.
  ASSERT_EQ(page.om_selection->count(), 2);  // straw, roots
  EXPECT_EQ(page.om_selection->currentItem()->text(), "straw");
  page.om_selection->setCurrentRow(1);
  page.Button13->click();
  // The field receives the ITEM_IX of roots, 3, not its list row, 1.
  EXPECT_EQ(page._ewr_id->text(), "3");
  EXPECT_TRUE(page.om_group->isHidden());

  // Both pickers share one list and one accept button, so the button that opened the list decides
  // which field is filled. The last check shows that the other field keeps its 3.
  page.Button12->click();
  ASSERT_EQ(page.om_selection->count(), 1);
  EXPECT_EQ(page.om_selection->item(0)->text(), "cattle slurry");
  page.om_selection->setCurrentRow(0);
  page.Button13->click();
  EXPECT_EQ(page._grd_id->text(), "1");
  EXPECT_EQ(page._ewr_id->text(), "3");
}

TEST(NitrogenTest, CurvesFromInitialTowardsAsymptoticConcentration) {
  const n_curves c = nitrogen_test_curves(5, 0.9, 0.4, 0.65, 5);
  // Steps of 0.1 from t = 0 to t = 10 with both ends included, so index i stands for t = i / 10.
  ASSERT_EQ(c.concentration.size(), 101u);
  // c(t) = b + (a - b) e^(-k t): 0.009 + 0.041 e^(-0.4 t), in per cent.
  const std::pair<int, double> expected[] = {{0, 5.0}, {10, 3.648}, {50, 1.455}, {100, 0.975}};
  for (const auto& [i, percent] : expected) {
    EXPECT_NEAR(c.concentration[i].second, percent, 0.0005) << i;
    EXPECT_DOUBLE_EQ(c.reduced[i].second, 0.65 * c.concentration[i].second) << i;
  }
  EXPECT_DOUBLE_EQ(c.concentration[10].first, 1.0);
  // t = 0: h = 0.0325, s = 0.005, 0.75 c - s = 0.0325 → 0.846...
  EXPECT_NEAR(c.stress[0].second, (0.0325 - 0.005) / (0.0375 - 0.005), 1e-12);

  // c(0) = 0.5 and s = 0.375: 0.75 c - s is 0 at t = 0 alone, and that
  // point is left out.
  const n_curves z = nitrogen_test_curves(50, 25, 0.4, 0.65, 375);
  ASSERT_EQ(z.stress.size(), 100u);
  EXPECT_DOUBLE_EQ(z.stress[0].first, 0.1);
  // h = 0.0025 below s = 0.005 while 0.75 c - s > 0: cut to 0.
  const n_curves cut = nitrogen_test_curves(5, 0.9, 0.4, 0.05, 5);
  EXPECT_EQ(cut.stress[0].second, 0.0);
}

TEST_F(ExtendedCropPage, TestDrawsTheCurvesOfTheFields) {
  // Crop A's fields hold the same 5, 0.9 and 0.4 as the direct test above, so the same 3.648 is
  // expected at index 10.
  page.Button6->click();
  ASSERT_EQ(page.Series1->count(), 101);
  EXPECT_NEAR(page.Series1->at(10).y(), 3.648, 0.0005);
  EXPECT_NEAR(page.Series2->at(10).y(), 0.65 * page.Series1->at(10).y(), 1e-12);
  EXPECT_EQ(page.Series3->count(), 101);
  // A second click has to replace the points; appending them would give 202.
  page.Button6->click();
  EXPECT_EQ(page.Series1->count(), 101);
  page.resize(1150, 640);
  gorvo::test::screenshot(page);
}

TEST_F(ExtendedCropPage, DevelopmentListsTheWorkbenchStationsAndChoosesTheSecond) {
  env.exec("insert into gvo_cldat (wstat, DATUM, LTEM, NIED) values ('DEM', '2001-01-01', 1, 0),"
           " ('DEM', '2001-01-02', 2, 0), ('HAL', '2001-01-01', 0, 1)");
  // Built after the insert, so that its station list can include DEM and HAL.
  Trange_select workbench;
  range_select = &workbench;
  // Changing to this tab makes the page fill its station list, so range_select has to be set
  // before.
  page.PageControl2->setCurrentWidget(page.TabSheet13);
  ASSERT_EQ(page.ComboBox1->count(), workbench.fda_wett->count());
  ASSERT_GE(page.ComboBox1->findText("DEM"), 0);
  ASSERT_GE(page.ComboBox1->findText("HAL"), 0);
  EXPECT_EQ(page.ComboBox1->currentIndex(), 1);
  EXPECT_EQ(page.Edit25->text(), "51");
  // The global points to a local object that ends with this test; left set, it would dangle for
  // whatever reads it next.
  range_select = nullptr;
}

}  // namespace
