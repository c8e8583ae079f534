// The demo's forest plot (6) and meadow plot (7) run as a user runs them:
// the forest for five years, the meadow with the stand-in of the outside
// grassland-population library for two. Both end cleanly, write finite
// results, keep the daily N budget, and leave the traces of their models.
#include "gorvo_build_paths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/state_records.h"
#include "tests/e2e/day_observer.h"
#include "tests/e2e/demo_plot.h"

using gorvo::e2e::day_observer;
using gorvo::e2e::demo_plot;

namespace {

bool listed(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

std::vector<std::string> budget_differences(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.find("Diff. in N-Budget") != std::string::npos) out.push_back(l);
  return out;
}

// Rows of the result table that are no finite number (NaN reaches SQLite as NULL).
long long bad_results(const demo_plot& plot, const std::string& table) {
  return plot.env.db()
      .query_value("select count(*) from " + table +
                   " where wert is null or typeof(wert) <> 'real' or wert > 1e300 or wert < -1e300")
      ->integer();
}

}  // namespace

TEST(ForestPlot, RunsFiveYearsWithItsTreeTypesAndClassPassages) {
  demo_plot plot;
  plot.select_all_results();
  double cover_max = 0;
  day_observer observer;
  observer.on_day_end = [&](const sysstat& s) { cover_max = std::max(cover_max, s.ks.bedgrd); };
  const bool ran = plot.run(plot.run_line("01.01.2001", "31.12.2005", "RS_FOREST", 1, {}, "___60"));
  const std::vector<std::string> lines = plot.message_lines();
  ASSERT_TRUE(ran) << ::testing::PrintToString(lines);
  EXPECT_TRUE(listed(lines, " GORVO finished  "));
  EXPECT_TRUE(listed(lines, "...dec. tree type:BEECH_POLE; A=0.7"));
  EXPECT_TRUE(listed(lines, "...con. tree type:SPRUCE_POLE; A=0.3"));
  EXPECT_TRUE(listed(lines, "Bestand:BEECH_TIMBER")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(listed(lines, "Bestand:SPRUCE_TIMBER"));
  const std::vector<std::string> diffs = budget_differences(lines);
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " days, first: " << diffs.front();
  EXPECT_EQ(bad_results(plot, "RS_FOREST"), 0);
  EXPECT_GT(plot.env.db().query_value("select count(*) from RS_FOREST")->integer(), 0);
  // The stand's cover is the sum of both shares' covers: at most the whole.
  EXPECT_GT(cover_max, 0.5);
  EXPECT_LE(cover_max, 1.0);
}

TEST(MeadowPlot, RunsWithTheLibraryStandIn) {
  setenv("GORVO_PRADOMIX", GORVO_PRADOMIX_STANDIN, 1);
  demo_plot plot;
  plot.select_all_results();
  double n_uptake = 0;
  int days = 0;
  day_observer observer;
  observer.on_day_end = [&](const sysstat& s) {
    n_uptake += s.nupt;
    ++days;
  };
  const bool ran = plot.run(plot.run_line("01.01.2001", "31.12.2002", "RS_MEADOW", 1, {}, "___70"));
  unsetenv("GORVO_PRADOMIX");
  const std::vector<std::string> lines = plot.message_lines();
  ASSERT_TRUE(ran) << ::testing::PrintToString(lines);
  EXPECT_TRUE(listed(lines, " GORVO finished  "));
  EXPECT_TRUE(listed(lines, "starting demo meadow (PRADOMIX)"));
  const std::vector<std::string> diffs = budget_differences(lines);
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " days, first: " << diffs.front();
  EXPECT_EQ(bad_results(plot, "RS_MEADOW"), 0);
  EXPECT_GT(n_uptake, 0);
  EXPECT_EQ(days, 730);

  // Fifteen rows (three species, five values) for every day from the sowing on.
  const auto db = plot.env.db();
  EXPECT_EQ(db.query_value("select min(datum) from pdx_simres")->text(), "2001-04-01");
  EXPECT_EQ(db.query_value("select max(datum) from pdx_simres")->text(), "2002-12-31");
  EXPECT_EQ(db.query_value("select count(distinct datum) from pdx_simres")->integer(), 730 - 90);
  EXPECT_EQ(db.query_value("select count(*) from (select datum from pdx_simres group by datum "
                           "having count(*) <> 15)")
                ->integer(),
            0);
}
