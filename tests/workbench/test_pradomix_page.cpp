// The page "Pradomix": populations with their litter kinds and species, a
// new population together with the crop that sows it, and the species window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <string>

#include "platform/db.h"
#include "platform/dialogs.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "workbench/pradomix_page.h"
#include "workbench/species_editor.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// Seeds the database behind each page test, and the numbers expected further down come from these
// rows. Straw and roots have OD 0 and cattle slurry OD 1, the difference that goes with the
// slurry's absence from the straw list. The highest crop number is 40 and the only population is
// 7, so a number free in both tables is 41.
const char* const population_rows =
    "insert into GVOOPSPA (ITEM_IX, NAME, OD) values (1, 'cattle slurry', 1), (2, 'straw', 0), (3, 'roots', 0);"
    "insert into GVOPFLAN (ITEM_IX, NAME) values (40, 'maize');"
    "insert into pradomix_poplist (item_ix, bname, litter_green) values (7, 'meadow', 2);"
    "insert into pradomix_par (art_id, name) values (3, 'Trifolium repens'), (5, 'Lolium x');"
    "insert into pdx_crop (pl_id, art_id, aname, abundance) values (7, 3, 'Trifolium repens', 0.4)";

// The members are built in the order declared, so the seeded database is there before the page,
// and it outlives the page on the way down. The constructor's body fills the page once both exist.
class PradomixPage : public ::testing::Test {
 protected:
  PradomixPage() { page.PradomixShow(); }
  // Takes the first value of the first row, so it also reads a single column. The query must yield
  // a row, as the result is dereferenced unchecked.
  long long count(const char* sql) { return env.db().query_value(sql)->integer(); }

  TestEnv env{TestEnv::with_schema, population_rows};
  Tpradomix_page page;
};

TEST_F(PradomixPage, ShowsThePopulationWithItsLitterAndSpecies) {
  EXPECT_EQ(page.pdx_crop_LCB->currentText(), "meadow");
  // The stored litter_green 2 is shown by the name of item 2.
  EXPECT_EQ(page.litter_green->currentText(), "straw");
  // Residue kinds only.
  EXPECT_EQ(page.litter_straw->findText("cattle slurry"), -1);
  EXPECT_GE(page.litter_straw->findText("roots"), 0);
  ASSERT_EQ(page.pdx_crop->rowCount(), 1);
  EXPECT_EQ(page.pdx_crop->item(0, 0)->text(), "Trifolium repens");
  EXPECT_FALSE(page.B_new_crop->isEnabled());

  page.litter_root->setCurrentIndex(page.litter_root->findText("roots"));
  // In Qt, setCurrentIndex does not emit activated, which stands for a user's choice, so the test
  // emits it to have the page store item 3.
  emit page.litter_root->activated(page.litter_root->currentIndex());
  EXPECT_EQ(count("select litter_root from pradomix_poplist where item_ix = 7"), 3);
}

TEST_F(PradomixPage, ANewPopulationAndItsCropShareOneNumber) {
  // Four characters with the blanks but two without them: not enough for a name.
  page.Edit_3->setText(" ab ");
  EXPECT_FALSE(page.B_new_crop->isEnabled());
  EXPECT_TRUE(page.pdx_crop_LCB->isEnabled());
  page.Edit_3->setText("Testmix");
  EXPECT_TRUE(page.B_new_crop->isEnabled());
  EXPECT_FALSE(page.pdx_crop_LCB->isEnabled());
  page.B_new_crop->click();

  EXPECT_EQ(count("select item_ix from pradomix_poplist where bname = 'Testmix'"), 41);
  auto crop = env.db().query("select ITEM_IX, ART, N_GEHALT, MODELL from GVOPFLAN where NAME = 'Testmix'");
  ASSERT_TRUE(crop.next());
  EXPECT_EQ(crop.as_int("ITEM_IX"), 41);
  EXPECT_EQ(crop.as_int("ART"), -1);
  EXPECT_DOUBLE_EQ(crop.as_double("N_GEHALT"), 0.3);
  EXPECT_EQ(crop.as_string("MODELL"), "PRADOMIX");
  EXPECT_EQ(page.pdx_crop_LCB->currentText(), "Testmix");
  EXPECT_EQ(*page.population(), 41);
  EXPECT_EQ(page.pdx_crop->rowCount(), 0);
  // Back at "?", the page again allows choosing a population and no longer creating one.
  EXPECT_EQ(page.Edit_3->text(), "?");
  EXPECT_FALSE(page.B_new_crop->isEnabled());
  EXPECT_TRUE(page.pdx_crop_LCB->isEnabled());

  // A species row stores the species' id and the population's number.
  page.add_row->click();
  // The abundance goes in before the species, so the 0.6 read back shows that it is kept until the
  // row has its name.
  page.pdx_crop->item(0, 1)->setText("0.6");
  page.pdx_crop->item(0, 0)->setText("Lolium x");
  auto row = env.db().query("select art_id, pl_id, abundance from pdx_crop where aname = 'Lolium x'");
  ASSERT_TRUE(row.next());
  EXPECT_EQ(row.as_int("art_id"), 5);
  EXPECT_EQ(row.as_int("pl_id"), 41);
  EXPECT_DOUBLE_EQ(row.as_double("abundance"), 0.6);
  // Two edited cells make one stored row.
  EXPECT_FALSE(row.next());
  gorvo::test::screenshot(page);
}

TEST_F(PradomixPage, AnUnknownSpeciesIsRefused) {
  page.add_row->click();
  page.pdx_crop->item(1, 0)->setText("Lolium y");
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].text, "unknown species: Lolium y");
  // Only the seeded Trifolium row is left.
  EXPECT_EQ(count("select count(*) from pdx_crop"), 1);
}

TEST_F(PradomixPage, CheckSpeciesParametersOpensTheSpeciesWindow) {
  page.Button2->click();
  ASSERT_NE(Form_2, nullptr);
  EXPECT_EQ(Form_2->DBLookupComboBox1->currentText(), "Lolium x");  // "*": the first by name
  page.pdx_crop->setCurrentCell(0, 0);
  page.Button2->click();
  EXPECT_EQ(Form_2->selname, "3");
  EXPECT_EQ(Form_2->item->text(), "3");
  // Deleting the window must also clear the global pointer, or later users would follow a dangling
  // one.
  delete Form_2;
  EXPECT_EQ(Form_2, nullptr);
}

}  // namespace
