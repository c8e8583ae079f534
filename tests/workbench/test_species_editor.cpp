// "species parametrisation": a species shown in its five panels, the saves of
// each panel into the row chosen for editing, new species, and the name
// dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "platform/db.h"
#include "platform/dialogs.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "workbench/species_editor.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// Drives the species form against a database seeded with three species and checks both what the
// widgets show and what ends up in pradomix_par. The fixture activates the form on "*", so its
// tests start with species 7 on show. A test then switches cb_edit on, changes some boxes, clicks
// a panel's save button and reads the row back with value(). That order matters, because the row
// to save into is fixed when editing is switched on, not when another species is chosen. The last
// two tests do without the fixture: one needs a table with no species, the other only the name
// dialog.
const char* const species_rows =
    "insert into pradomix_par (art_id, name, mortsapling, lls, lifespan, lightextk, \"mindage repro\", pmax, nfix,"
    " CN, hmax) values"
    " (3, 'Trifolium repens', 0.5, 120, 20, 0.8, 2, 30, 1, 18, 25),"
    " (7, 'Lolium perenne', 0.3, 90, 1, 0.5, 1, 25.5, 0, 22, 60),"
    " (9, 'Poa pratensis', 0.2, 100, 2, 0.6, 3, 20, 0, 20, 40)";

class SpeciesEditor : public ::testing::Test {
 protected:
  SpeciesEditor() {
    // Activated by hand, since no window is shown here that would do it.
    form.selname = "*";
    form.FormActivate();
  }
  // The species `name` chosen in the lookup.
  void choose(const char* name) {
    // findText gives -1 for a name that is missing. The assertion then leaves only this helper,
    // and the calling test runs on.
    const int i = form.DBLookupComboBox1->findText(name);
    ASSERT_GE(i, 0) << name;
    form.DBLookupComboBox1->setCurrentIndex(i);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so it is emitted here.
    emit form.DBLookupComboBox1->activated(i);
  }
  // The name is quoted because columns such as "mindage repro" contain a blank. The result is
  // dereferenced unchecked, so art_id must exist; a null column is fine and comes back as a null
  // value.
  platform::sql_value value(const char* column, int art_id) {
    return *env.db().query_value("select " + platform::quote_catalogue_name(column) +
                                     " from pradomix_par where art_id = ?",
                                 {art_id});
  }
  QString text(const char* column) { return form.box_of(column)->text(); }
  void set(const char* column, const char* t) { form.box_of(column)->setText(t); }

  TestEnv env{TestEnv::with_schema, species_rows};
  // Declared after env, so the database is there before the form is built and until it is gone.
  TForm_2 form;
};

TEST_F(SpeciesEditor, StarShowsTheFirstSpeciesByNameInAllPanels) {
  // By name Lolium comes before Poa and Trifolium, so 7 is shown although 3 is the lowest id.
  EXPECT_EQ(form.selname, "7");
  EXPECT_EQ(form.item->text(), "7");
  EXPECT_EQ(form.DBLookupComboBox1->currentText(), "Lolium perenne");
  EXPECT_EQ(form.windowTitle(), "species parametrisation: check mode ");
  EXPECT_EQ(text("mortsapling"), "0.3");
  EXPECT_EQ(text("mindage repro"), "1");
  EXPECT_EQ(text("pmax"), "25.5");
  EXPECT_EQ(text("cn"), "22");
  // The seed rows give no sla, and a missing value shows as an empty box, not as 0.
  EXPECT_EQ(text("sla"), "");
  EXPECT_TRUE(form.annual->isChecked());
  EXPECT_FALSE(form.perennial->isChecked());
  EXPECT_FALSE(form.nfix->isChecked());
  EXPECT_FALSE(form.Button3->isEnabled());
  EXPECT_EQ(form.Edit4->text(), "?");

  TForm_2 by_id;
  by_id.selname = "3";
  by_id.FormActivate();
  EXPECT_EQ(by_id.DBLookupComboBox1->currentText(), "Trifolium repens");
  EXPECT_TRUE(by_id.perennial->isChecked());
  EXPECT_TRUE(by_id.nfix->isChecked());
  gorvo::test::screenshot(by_id);
}

TEST_F(SpeciesEditor, EachPanelSavesItsOwnColumns) {
  form.cb_edit->setChecked(true);
  // A child of a hidden window is never visible, so this only tests something when the form itself
  // is shown.
  ASSERT_TRUE(form.growth_save->isVisible() || !form.isVisible());
  ASSERT_TRUE(form.growth_save->isEnabled());
  EXPECT_EQ(form.growth_save->text(), "save to item 7");
  set("lightextk", "0,65");
  set("pmax", "");
  set("mortsapling", "0.9");
  set("mindage repro", "4");
  form.growth_save->click();
  EXPECT_EQ(form.growth_save->text(), "* saved to item 7");
  // A decimal comma is accepted: "0,65" is stored as 0.65. The emptied pmax box becomes null.
  EXPECT_DOUBLE_EQ(value("lightextk", 7).real(), 0.65);
  EXPECT_TRUE(value("pmax", 7).is_null());
  EXPECT_DOUBLE_EQ(value("mortsapling", 7).real(), 0.3);  // another panel: not saved
  form.estab_save->click();
  EXPECT_DOUBLE_EQ(value("mindage repro", 7).real(), 4);
  // Species 3 keeps its 0.8, so the update touched the chosen row alone.
  EXPECT_DOUBLE_EQ(value("lightextk", 3).real(), 0.8);

  set("nue", "5");
  form.nfix->setChecked(true);
  set("cn", "30");
  form.compet_save->click();
  EXPECT_EQ(value("nfix", 7).integer(), 1);
  EXPECT_DOUBLE_EQ(value("CN", 7).real(), 30);
}

TEST_F(SpeciesEditor, LifespanTakesTheLastCheckedBox) {
  form.cb_edit->setChecked(true);
  struct row {
    bool annual, biannual, perennial;
    long long stored;
  };
  // With several boxes checked the later one wins: annual and perennial give 20, annual and
  // biannual give 2. With none checked the column holds 1, as after the row before.
  for (const row& r : {row{true, false, true, 20}, row{true, true, false, 2}, row{true, false, false, 1},
                       row{false, false, false, 1}}) {
    form.annual->setChecked(r.annual);
    form.biannual->setChecked(r.biannual);
    form.perennial->setChecked(r.perennial);
    form.mort_save->click();
    EXPECT_EQ(value("lifespan", 7).integer(), r.stored) << r.annual << r.biannual << r.perennial;
  }
}

TEST_F(SpeciesEditor, ANumberThatIsNoneSavesNothingOfThePanel) {
  form.cb_edit->setChecked(true);
  set("pmax", "40");
  set("alpha", "fast");
  form.growth_save->click();
  // The 40 was a valid number, but "fast" in the same panel stops the whole save, so pmax keeps
  // its seeded 25.5.
  EXPECT_DOUBLE_EQ(value("pmax", 7).real(), 25.5);
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_NE(env.dialogs().log()[0].text.find("Slope Light-Response-Curve"), std::string::npos);
  EXPECT_EQ(form.growth_save->text(), "save to item 7");
}

TEST_F(SpeciesEditor, ASaveAfterChoosingAnotherSpeciesWithoutReeditingChangesNothing) {
  form.cb_edit->setChecked(true);
  set("mortsapling", "0.77");
  form.mort_save->click();
  choose("Trifolium repens");
  EXPECT_EQ(form.item->text(), "3");
  EXPECT_EQ(text("mortsapling"), "0.5");  // the saved panel shows the new species
  // The form shows species 3 while the button still names 7, the row chosen when editing was
  // switched on. Saves made in this state must reach neither row.
  EXPECT_EQ(form.mort_save->text(), "save to item 7");
  set("mortsapling", "0.11");
  form.mort_save->click();
  form.growth_save->click();
  EXPECT_DOUBLE_EQ(value("mortsapling", 3).real(), 0.5);
  EXPECT_DOUBLE_EQ(value("mortsapling", 7).real(), 0.77);

  // Editing switched off and on: the saves now write the shown species' own values.
  form.cb_edit->setChecked(false);
  EXPECT_FALSE(form.mort_save->isEnabled());
  form.cb_edit->setChecked(true);
  EXPECT_EQ(form.mort_save->text(), "save to item 3");
  // Switching editing off and on did not reload the panel, so the 0.11 typed earlier is what goes
  // into species 3. The lls of 120 and lifespan of 20 are its own values, loaded when it was
  // chosen.
  form.mort_save->click();
  EXPECT_DOUBLE_EQ(value("mortsapling", 3).real(), 0.11);
  EXPECT_DOUBLE_EQ(value("lls", 3).real(), 120);
  EXPECT_EQ(value("lifespan", 3).integer(), 20);
  EXPECT_DOUBLE_EQ(value("mortsapling", 7).real(), 0.77);
}

TEST_F(SpeciesEditor, CreateNewAppendsSpeciesWithNewIds) {
  form.Edit4->setText(" F ");
  // Blanks around the name do not count, and the single letter left is too short to enable the
  // button.
  EXPECT_FALSE(form.Button3->isEnabled());
  form.Edit4->setText(" Festuca rubra ");
  ASSERT_TRUE(form.Button3->isEnabled());
  form.Button3->click();
  EXPECT_EQ(form.windowTitle(), "species parametrisation: edit mode ");
  // The new id is one above the highest in use: 9 + 1 = 10.
  EXPECT_EQ(form.item->text(), "10");
  EXPECT_EQ(form.mort_save->text(), "save to new item 10");
  EXPECT_EQ(env.db().query_value("select name from pradomix_par where art_id = 10")->text(), "Festuca rubra");
  EXPECT_TRUE(value("lls", 10).is_null());
  EXPECT_TRUE(value("lifespan", 10).is_null());
  EXPECT_GE(form.DBLookupComboBox1->findText("Festuca rubra"), 0);

  // The panels shown are saved into the new species.
  form.growth_save->click();
  // Creating a species stores its name but leaves the panels as they were, so this save copies the
  // 0.5 of species 7.
  EXPECT_DOUBLE_EQ(value("lightextk", 10).real(), 0.5);

  form.Edit4->setText("Festuca ovina");
  form.Button3->click();
  EXPECT_EQ(form.item->text(), "11");
  EXPECT_EQ(env.db().query_value("select count(*) from pradomix_par")->integer(), 5);
}

TEST(SpeciesEditorEmpty, AnEmptyTableGivesTheFirstSpeciesId1) {
  TestEnv env;
  TForm_2 form;
  form.FormActivate();
  EXPECT_EQ(form.item->text(), "");
  form.Edit4->setText("Dactylis");
  form.Button3->click();
  EXPECT_EQ(env.db().query_value("select art_id from pradomix_par where name = 'Dactylis'")->integer(), 1);
}

TEST(NameDialog, TellsWhichButtonClosedItAndTheText) {
  TestEnv env;
  Tfrm_get_a_name ask;
  // The handler has to be queued before ask(), which does not return until the dialog is closed.
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* self = qobject_cast<Tfrm_get_a_name*>(d);
    EXPECT_EQ(self->Label1->text(), "name of the new crop");
    EXPECT_EQ(self->Button2->text(), "ESC");
    self->Edit1->setText("Test crop");
    gorvo::test::screenshot(*self);
    self->Button1->click();
    return platform::answer::ok;
  });
  EXPECT_EQ(ask.ask("save as..", "name of the new crop", "?", "OK", "ESC"), 1);
  EXPECT_EQ(ask.Edit1->text(), "Test crop");
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    qobject_cast<Tfrm_get_a_name*>(d)->Button2->click();
    return platform::answer::cancel;
  });
  EXPECT_EQ(ask.ask("save as..", "name", "?", "OK", "ESC"), 2);
  // Unattended, with nobody to answer, it counts as the second button.
  EXPECT_EQ(ask.ask("save as..", "name", "?", "OK", "ESC"), 2);
}

}  // namespace
