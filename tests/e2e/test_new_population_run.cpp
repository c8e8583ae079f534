// A grassland population made on the parameter editor's page "Pradomix" is
// sown by its crop number and run with the stand-in of the outside library:
// the run finds the population through the crop that the page made with it.
#include "gorvo_build_paths.h"
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/demo_plot.h"
#include "workbench/pradomix_page.h"

using gorvo::e2e::demo_plot;

namespace {

bool listed(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

void choose_data(QComboBox& box, long long item) {
  const int i = box.findData(QVariant(item));
  ASSERT_GE(i, 0) << item;
  box.setCurrentIndex(i);
  emit box.activated(i);
}

}  // namespace

TEST(NewPopulation, ASowingOfItsCropRunsThePopulation) {
  setenv("GORVO_PRADOMIX", GORVO_PRADOMIX_STANDIN, 1);
  demo_plot plot;
  const auto db = plot.env.db();
  long long n = 0;
  {
    Tpradomix_page page;
    page.PradomixShow();
    page.Edit_3->setText("Testmix");
    page.B_new_crop->click();
    ASSERT_TRUE(page.population());
    n = *page.population();
    choose_data(*page.litter_green, 702);
    choose_data(*page.litter_straw, 703);
    choose_data(*page.litter_root, 701);
    for (const char* species : {"Lolium perenne", "Trifolium repens"}) {
      page.add_row->click();
      const int row = page.pdx_crop->rowCount() - 1;
      page.pdx_crop->item(row, 1)->setText("1");
      page.pdx_crop->item(row, 0)->setText(species);
    }
  }
  ASSERT_EQ(db.query_value("select count(*) from pdx_crop where pl_id = ?", {n})->integer(), 2);
  // The meadow plot now sows the new crop instead of the demo meadow.
  ASSERT_EQ(db.exec("update gvo_madat set WERT1 = ? where FNAME = 'DEMO_' and SNR = 7 and MACODE = 1", {n}), 1);

  plot.select_all_results();
  const bool ran = plot.run(plot.run_line("01.01.2001", "31.12.2001", "RS_TESTMIX", 1, {}, "___70"));
  unsetenv("GORVO_PRADOMIX");
  const std::vector<std::string> lines = plot.message_lines();
  ASSERT_TRUE(ran) << ::testing::PrintToString(lines);
  EXPECT_TRUE(listed(lines, " GORVO finished  "));
  EXPECT_TRUE(listed(lines, "starting Testmix")) << ::testing::PrintToString(lines);
  EXPECT_FALSE(listed(lines, "Diff. in N-Budget"));
  EXPECT_EQ(db.query_value("select count(*) from RS_TESTMIX where wert is null or typeof(wert) <> 'real'")->integer(),
            0);
  // The library simulated the two species of the new population.
  EXPECT_GT(db.query_value("select count(*) from pdx_simres")->integer(), 0);
}
