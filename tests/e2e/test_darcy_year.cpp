// The demo plot for ten years with the Darcy flux model in place of the
// capacity model: the run ends cleanly, no NaN, the water balance closes,
// the layer water stays between 0 and the pore volume, and the nitrogen
// that the water carries is neither made nor lost: the daily N-budget check
// never fires and each year's budget closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "frame/model_utils.h"
#include "frame/state_records.h"
#include "platform/settings.h"
#include "simulation/cycle.h"
#include "soil/soil_water.h"
#include "tests/e2e/day_observer.h"
#include "tests/e2e/demo_plot.h"

using gorvo::e2e::day_observer;
using gorvo::e2e::demo_plot;
namespace settings = gorvo::platform::settings;

TEST(DemoDarcyYears, TenYearsWithClosedWaterAndNitrogenBalances) {
  demo_plot plot;
  settings::write_string(settings::switches_key, "wdmode", "DARCY");
  plot.select_results({102, 103, 109, 110, 116});
  day_observer observer;
  std::vector<std::string> out_of_range;
  int non_finite_days = 0;
  // The N-budget difference of each day by year. The cycle's check runs
  // after the observer's end of the day, so a day's difference is read on
  // the day after; the last day has the message check alone.
  std::map<int, double> n_budget;
  int year_before = 0;
  double highest_nitrate = 0;
  observer.on_day_end = [&](const sysstat& s) {
    if (year_before != 0 && grv_cycle) n_budget[year_before] += grv_cycle->n_diff;
    year_before = s.ks.jahr;
    if (!water_obj) return;
    for (int i = 1; i <= water_obj->n_lay; ++i) {
      const double w = s.ks.bofeu[i];
      if (!std::isfinite(w) || !std::isfinite(s.ks.nin[i])) ++non_finite_days;
      // The grid's saturated content comes from the retention curve, not from
      // the bulk density: it may lie a few hundredths above the layer's pores.
      else if (w < -1e-9 || w > water_obj->sat[i] + 0.05)
        out_of_range.push_back(day_to_date(s.ks.tag, s.ks.jahr) + " layer " + std::to_string(i) + ": " +
                               std::to_string(w) + " of " + std::to_string(water_obj->sat[i]));
      highest_nitrate = std::max(highest_nitrate, s.ks.nin[i]);
    }
  };
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2010", "RS_DARCY", 30)));
  const std::vector<std::string> lines = plot.message_lines();
  bool darcy_used = false;
  std::vector<std::string> n_diffs;
  for (const std::string& l : lines) {
    darcy_used |= l.find("water dynamics: DARCY") != std::string::npos;
    if (l.find("Diff. in N-Budget") != std::string::npos) n_diffs.push_back(l);
  }
  EXPECT_TRUE(darcy_used);
  EXPECT_EQ(observer.days, 3652);
  EXPECT_EQ(non_finite_days, 0);
  EXPECT_TRUE(out_of_range.empty()) << out_of_range.size() << " values, first " << out_of_range.front();
  EXPECT_TRUE(n_diffs.empty()) << n_diffs.size() << " days, first: " << n_diffs.front();
  ASSERT_EQ(n_budget.size(), 10u);
  for (const auto& [year, diff] : n_budget) EXPECT_NEAR(diff, 0, 0.1) << year;
  // Nitrate stays at field values (a layer of a fertilised loess holds tens
  // of kg N/ha, not thousands).
  EXPECT_LT(highest_nitrate, 500);
  EXPECT_NEAR(observer.run_residual(), 0, 1e-5)
      << "P " << observer.precipitation << ", AET " << observer.evapotranspiration << ", percolation "
      << observer.percolation << ", runoff " << observer.runoff << ", store " << observer.first_store << " -> "
      << observer.last_store;
  const auto con = plot.env.db();
  EXPECT_EQ(con.query_value("select count(*) from RS_DARCY")->integer(), 120 * 5);
  EXPECT_EQ(con.query_value("select count(*) from RS_DARCY where wert is null")->integer(), 0);
  // Water leaves the profile downward, and nitrate with it.
  EXPECT_GT(con.query_value("select sum(wert) from RS_DARCY where merkmal_id = 103")->real(), 100);
  EXPECT_GT(con.query_value("select sum(wert) from RS_DARCY where merkmal_id = 102")->real(), 0);
}
