// Plot 5 of the demo data set, 2001-2004, as a user runs it: sugar beet on
// the beet model and winter wheat on the wheat model, twice. The run ends
// cleanly, the N budget closes every day, every result is a number, the
// beet's daily listing lies in the result path, the wheat harvests itself,
// both crops take up N and transpire in their seasons, and their yields and
// N uptakes lie in the ranges of a loess field.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/harvest_recorder.h"

using gorvo::e2e::demo_plot;
using gorvo::e2e::harvest_recorder;
using gorvo::e2e::harvest_seen;

namespace {

class BeetWheatPlot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plot = new demo_plot();
    plot->select_results({122, 130});  // N uptake, transpiration
    {
      harvest_recorder recorder;
      ok = plot->run(plot->run_line("01.01.2001", "31.12.2004", "RS_BW", 1, {}, "___50"));
      harvests = recorder.harvests;
    }
    lines = plot->message_lines();
  }
  static void TearDownTestSuite() {
    delete plot;
    plot = nullptr;
    lines.clear();
    harvests.clear();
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
  static std::vector<harvest_seen> harvests;
};

demo_plot* BeetWheatPlot::plot = nullptr;
bool BeetWheatPlot::ok = false;
std::vector<std::string> BeetWheatPlot::lines;
std::vector<harvest_seen> BeetWheatPlot::harvests;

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

// Ranges of a central European loess field: sugar beet 12-20 t DM/ha of beet
// body with 180-280 kg N/ha uptake, winter wheat 6-10 t DM/ha of grain with
// 150-250 kg N/ha uptake. The beet model keeps its beet body in dt/ha in
// dm_mp (its harvest record is rewritten by the by-product split), the
// wheat its grain in dt/ha.
TEST_F(BeetWheatPlot, YieldsAndNUptakeLieInTheRangesOfALoessField) {
  ASSERT_EQ(harvests.size(), 4u);
  struct {
    const char* crop;
    int year;
    double dm_low, dm_high, n_low, n_high;
  } expected[] = {{"sugar beet (beet model)", 2001, 12, 20, 180, 280},
                  {"winter wheat (wheat model)", 2002, 6, 10, 150, 250},
                  {"sugar beet (beet model)", 2003, 12, 20, 180, 280},
                  {"winter wheat (wheat model)", 2004, 6, 10, 150, 250}};
  for (size_t i = 0; i < harvests.size(); ++i) {
    const harvest_seen& h = harvests[i];
    EXPECT_EQ(h.crop, expected[i].crop) << h.date;
    EXPECT_EQ(h.year(), expected[i].year) << h.date;
    const double dm = h.dm_mp / 10;  // t DM/ha
    EXPECT_GE(dm, expected[i].dm_low) << h.date << " " << h.crop;
    EXPECT_LE(dm, expected[i].dm_high) << h.date << " " << h.crop;
    EXPECT_GE(h.n_uptake, expected[i].n_low) << h.date << " " << h.crop;
    EXPECT_LE(h.n_uptake, expected[i].n_high) << h.date << " " << h.crop;
    std::printf("%s %s: %.1f t DM/ha, N uptake %.1f kg N/ha\n", h.date.c_str(), h.crop.c_str(), dm, h.n_uptake);
  }
}

}  // namespace
