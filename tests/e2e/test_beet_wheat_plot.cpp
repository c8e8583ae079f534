// Plot 5 of the demo data set, 2001-2004, as a user runs it: sugar beet on
// the beet model and winter wheat on the wheat model, twice. The run ends
// cleanly, the N budget closes every day, every result is a number, the
// beet's daily listing lies in the result path, the wheat harvests itself,
// and both crops take up N and transpire in their seasons.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/e2e/demo_plot.h"

using gorvo::e2e::demo_plot;

namespace {

class BeetWheatPlot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plot = new demo_plot();
    plot->select_results({122, 130});  // N uptake, transpiration
    ok = plot->run(plot->run_line("01.01.2001", "31.12.2004", "RS_BW", 1, {}, "___50"));
    lines = plot->message_lines();
  }
  static void TearDownTestSuite() {
    delete plot;
    plot = nullptr;
    lines.clear();
  }

  static std::vector<std::string> containing(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }
  static double sum_of(int number, const std::string& from, const std::string& to) {
    return plot->env.db()
        .query_value("select coalesce(sum(wert), 0) from RS_BW where merkmal_id = ? and datum between ? and ?",
                     {number, from, to})
        ->real();
  }

  static demo_plot* plot;
  static bool ok;
  static std::vector<std::string> lines;
};

demo_plot* BeetWheatPlot::plot = nullptr;
bool BeetWheatPlot::ok = false;
std::vector<std::string> BeetWheatPlot::lines;

TEST_F(BeetWheatPlot, RunEndsCleanlyWithTheBudgetClosedAndNumbersOnly) {
  ASSERT_TRUE(ok) << ::testing::PrintToString(lines);
  EXPECT_FALSE(containing(" GORVO finished  ").empty());
  const std::vector<std::string> diffs = containing("Diff. in N-Budget");
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " days, first: " << diffs.front();
  EXPECT_TRUE(containing("is not a finite number").empty());
  const auto con = plot->env.db();
  EXPECT_EQ(con.query_value("select count(*) from RS_BW")->integer(), 2 * (365 * 3 + 366));
  EXPECT_EQ(con.query_value("select count(*) from RS_BW where wert is null or typeof(wert) <> 'real'")->integer(), 0);
}

TEST_F(BeetWheatPlot, BothCropsAreStartedOnTheirModels) {
  EXPECT_EQ(containing("starting sugar beet (beet model)(KELM_ZR)").size(), 2u);
  EXPECT_EQ(containing("starting winter wheat (wheat model)(KELM_WW)").size(), 2u);
  EXPECT_TRUE(containing("could not be initialized").empty());
  EXPECT_TRUE(containing("harvest event will be ignored").empty());
}

TEST_F(BeetWheatPlot, TheBeetListsEveryDayOfTheLastBeetInTheResultPath) {
  // 12 April to 7 October 2003: the harvest on 8 October comes before the day's growth.
  const std::vector<std::string> zr = gorvo::platform::read_lines(plot->env.data_path() + "ZRRESULT.txt");
  ASSERT_EQ(zr.size(), 281u - 102u);
  EXPECT_EQ(zr.front().substr(0, 3), "102");
  EXPECT_EQ(zr.back().substr(0, 3), "280");
}

TEST_F(BeetWheatPlot, TheWheatHarvestsItselfEachSeason) {
  const std::vector<std::string> offtake = containing(" kg N/ha Ernteentzug winter wheat (wheat model)");
  ASSERT_EQ(offtake.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_NE(offtake[0].find(".2002 "), std::string::npos) << offtake[0];
  EXPECT_NE(offtake[1].find(".2004 "), std::string::npos) << offtake[1];
}

TEST_F(BeetWheatPlot, BothCropsTakeUpNAndTranspireInTheirSeasons) {
  for (const auto& season : {std::pair<std::string, std::string>{"2001-04-11", "2001-10-09"},
                             {"2002-03-01", "2002-06-30"},
                             {"2003-04-13", "2003-10-07"},
                             {"2004-03-01", "2004-06-30"}}) {
    EXPECT_GT(sum_of(122, season.first, season.second), 20) << season.first;
    EXPECT_GT(sum_of(130, season.first, season.second), 20) << season.first;
  }
  std::printf("N uptake 2001 beet %.1f, 2002 wheat %.1f, 2003 beet %.1f, 2004 wheat %.1f kg N/ha\n",
              sum_of(122, "2001-01-01", "2001-12-31"), sum_of(122, "2002-01-01", "2002-12-31"),
              sum_of(122, "2003-01-01", "2003-12-31"), sum_of(122, "2004-01-01", "2004-12-31"));
}

}  // namespace
