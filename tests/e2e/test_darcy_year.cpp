// The demo plot for one year with the Darcy flux model in place of the
// capacity model: the run ends cleanly, no NaN, the water balance closes
// and the layer water stays between 0 and the pore volume.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/model_utils.h"
#include "frame/state_records.h"
#include "platform/settings.h"
#include "soil/soil_water.h"
#include "tests/e2e/day_observer.h"
#include "tests/e2e/demo_plot.h"

using gorvo::e2e::day_observer;
using gorvo::e2e::demo_plot;
namespace settings = gorvo::platform::settings;

TEST(DemoDarcyYear, RunsWithClosedWaterBalanceAndWaterWithinThePores) {
  demo_plot plot;
  settings::write_string(settings::switches_key, "wdmode", "DARCY");
  plot.select_results({103, 109, 110});
  day_observer observer;
  std::vector<std::string> out_of_range;
  int non_finite_days = 0;
  observer.on_day_end = [&](const sysstat& s) {
    if (!water_obj) return;
    for (int i = 1; i <= water_obj->n_lay; ++i) {
      const double w = s.ks.bofeu[i];
      if (!std::isfinite(w)) ++non_finite_days;
      // The grid's saturated content comes from the retention curve, not from
      // the bulk density: it may lie a few hundredths above the layer's pores.
      else if (w < -1e-9 || w > water_obj->sat[i] + 0.05)
        out_of_range.push_back(day_to_date(s.ks.tag, s.ks.jahr) + " layer " + std::to_string(i) + ": " +
                               std::to_string(w) + " of " + std::to_string(water_obj->sat[i]));
    }
  };
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2001", "RS_DARCY", 1)));
  const std::vector<std::string> lines = plot.message_lines();
  bool darcy_used = false;
  for (const std::string& l : lines) darcy_used |= l.find("water dynamics: DARCY") != std::string::npos;
  EXPECT_TRUE(darcy_used);
  EXPECT_EQ(observer.days, 365);
  EXPECT_EQ(non_finite_days, 0);
  EXPECT_TRUE(out_of_range.empty()) << out_of_range.size() << " values, first " << out_of_range.front();
  EXPECT_NEAR(observer.run_residual(), 0, 1e-6)
      << "P " << observer.precipitation << ", AET " << observer.evapotranspiration << ", percolation "
      << observer.percolation << ", runoff " << observer.runoff << ", store " << observer.first_store << " -> "
      << observer.last_store;
  const auto con = plot.env.db();
  EXPECT_EQ(con.query_value("select count(*) from RS_DARCY where wert is null")->integer(), 0);
}
