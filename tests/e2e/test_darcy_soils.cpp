// The demo plot with the Darcy flux model on soils and weather the demo does
// not hold: a profile reaching below the grid's 20 dm, stones, a hot and dry
// climate. Each run must end normally, keep every layer's water between its
// air-dry content and its pores (those of the bulk density, or of the
// retention curve where that lies above) and its suction at or below
// air-dryness, close the water balance of the whole layer volume
// (stones hold no water) and the daily N budget of the turnover's layers.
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
#include "soil/darcy.h"
#include "soil/soil_water.h"
#include "tests/e2e/day_observer.h"
#include "tests/e2e/demo_plot.h"

using gorvo::e2e::day_observer;
using gorvo::e2e::demo_plot;
namespace settings = gorvo::platform::settings;

namespace {

struct soil_case {
  const char* name;
  const char* sql;  // on the copy of the demo database
  const char* to;   // last day of the run from 1 January 2001
  int days;
};

void PrintTo(const soil_case& c, std::ostream* os) { *os << c.name; }

class DarcySoils : public ::testing::TestWithParam<soil_case> {};

TEST_P(DarcySoils, RunEndsWithLayersInRangeAndBalancesClosed) {
  const soil_case& c = GetParam();
  demo_plot plot;
  settings::write_string(settings::switches_key, "wdmode", "DARCY");
  plot.env.exec(c.sql);
  plot.select_results({102, 103});
  day_observer observer;
  // The N-budget difference of each day by year; the cycle's check runs
  // after the observer's end of the day, so a day's difference is read on
  // the day after.
  std::map<int, double> n_budget;
  int year_before = 0;
  int non_finite_days = 0;
  std::vector<std::string> out_of_range;
  observer.on_day_end = [&](const sysstat& s) {
    if (year_before != 0 && grv_cycle) n_budget[year_before] += grv_cycle->n_diff;
    year_before = s.ks.jahr;
    if (!water_obj || !darcy) return;
    for (int i = 1; i <= water_obj->n_lay; ++i) {
      const double w = s.ks.bofeu[i];
      if (!std::isfinite(w) || !std::isfinite(s.ks.nin[i])) {
        ++non_finite_days;
      } else if (w < 100 * darcy->theta_dry(i) - 1e-9 ||
                 w > std::max(water_obj->sat[i], 100 * darcy->hyd(i).theta_s) + 1e-9 ||
                 !(s.tension[i] <= darcy_grid::h_air_dry)) {
        out_of_range.push_back(day_to_date(s.ks.tag, s.ks.jahr) + " layer " + std::to_string(i) + ": " +
                               std::to_string(w) + " vol %, " + std::to_string(s.tension[i]) + " cm");
      }
    }
  };
  const bool ran = plot.run(plot.run_line("01.01.2001", c.to, "RS_SOIL", 30));
  std::vector<std::string> n_diffs;
  for (const std::string& l : plot.message_lines())
    if (l.find("Diff. in N-Budget") != std::string::npos) n_diffs.push_back(l);
  ASSERT_TRUE(ran) << ::testing::PrintToString(plot.message_lines());
  EXPECT_EQ(observer.days, c.days);
  EXPECT_EQ(non_finite_days, 0);
  EXPECT_TRUE(out_of_range.empty()) << out_of_range.size() << " values, first " << out_of_range.front();
  EXPECT_TRUE(n_diffs.empty()) << n_diffs.size() << " days, first: " << n_diffs.front();
  for (const auto& [year, diff] : n_budget) EXPECT_NEAR(diff, 0, 0.001) << year;
  const double years = c.days / 365.0;
  std::string steps;
  for (const auto* t : observer.steps())
    if (t->days > 0) steps += "\n  " + t->name + ": " + std::to_string(t->sum) + " mm on " + std::to_string(t->days) +
                              " days, worst " + std::to_string(t->worst) + " on " + t->worst_day;
  // The water of the whole layer volume, with every step of the day named
  // where it does not close.
  EXPECT_NEAR(observer.run_residual() / years, 0, 0.1)
      << steps << "\nP " << observer.precipitation << ", AET " << observer.evapotranspiration << ", percolation "
      << observer.percolation << ", runoff " << observer.runoff << ", store " << observer.first_store << " -> "
      << observer.last_store;
}

INSTANTIATE_TEST_SUITE_P(
    BeyondTheDemo, DarcySoils,
    ::testing::Values(
        // One more horizon, from 20 to 25 dm: the deep storage layer below the grid.
        soil_case{"deep_profile",
                  "insert into GRVHRZN (NAME, TON, SCHLUFF, FAT, CT, TRD, TSD, FKAP, PWP, KF, NIN0, K_NIN, KRUME, CIP,"
                  " CIM, HKAP, K_TRD, RELROOTRES, STONE_CONT, ARD, HYDROMORPH) values ('CLAY_D', 12, 72, 20, 0.2,"
                  " 1.55, 2.65, -99, -99, 20, 2, 0.5, 0, 0.05, 'PS', 0.16, 0, 0, 0, -99, 0);"
                  "insert into profile (PROFIL, HORIZ_NAME, HORIZONT, DR_EFFCT, DR_DEPTH)"
                  " values ('LOESS1', 'CLAY_D', 25, 0, 0);",
                  "31.12.2001", 365},
        soil_case{"stony", "update GRVHRZN set STONE_CONT = 40;", "31.12.2002", 730},
        soil_case{"stony_topsoil", "update GRVHRZN set STONE_CONT = 40 where NAME = 'Ap_L';", "31.12.2001", 365},
        soil_case{"hot_dry",
                  "update gvo_cldat set LTEM = LTEM + 8, LTMAX = LTMAX + 8, LTMIN = LTMIN + 8, NIED = NIED * 0.3"
                  " where wstat = 'DEM';",
                  "31.12.2002", 730},
        // A heavy clay, whose retention curve still holds some 20 vol % when
        // air-dry, under the same climate.
        soil_case{"hot_dry_heavy_clay",
                  "update GRVHRZN set TON = 60, SCHLUFF = 30, FAT = 70, FKAP = -99, PWP = -99, KF = 10;"
                  "update gvo_cldat set LTEM = LTEM + 8, LTMAX = LTMAX + 8, LTMIN = LTMIN + 8, NIED = NIED * 0.3"
                  " where wstat = 'DEM';",
                  "31.12.2001", 365}),
    [](const ::testing::TestParamInfo<soil_case>& i) { return std::string(i.param.name); });

}  // namespace
