// The water balance of every demo plot, in both water models, from the rows
// of the result table alone: what came in (corrected rain with irrigation,
// the water of organic amendments), what left (actual evapotranspiration,
// seepage below the profile, surface runoff, drain flow) and the change of
// what is held (the profile's soil water and the stores above and below it)
// must agree within 0.1 mm per simulated year; the nitrogen balance of the
// system likewise within 0.1 kg N/ha per year.
#include "gorvo_build_paths.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/settings.h"
#include "tests/e2e/demo_plot.h"

using gorvo::e2e::demo_plot;
namespace settings = gorvo::platform::settings;

namespace {

enum result_nr : int {
  rain_k = 100,
  seepage = 103,
  slwt_prfl = 115,
  aet_sum = 142,
  drain_flow = 143,
  runoff = 147,
  om_water = 148,
  w_store = 149,
  // nitrogen, kg N/ha
  n_leach = 102,
  n_gas_loss = 106,
  ni_min = 119,
  ni_org = 120,
  ni_sym = 121,
  n_upt = 122,
  nh4_loss = 123,
  n_system = 124,
  n_drain_flow = 144,
};

struct balance_case {
  const char* plot;
  const char* mode;  // wdmode
  int years;         // from 2001
  const char* soil = nullptr;  // SQL that changes the demo's soil before the run
};

void PrintTo(const balance_case& c, std::ostream* os) {
  *os << c.plot << " " << c.mode << " " << c.years << " years" << (c.soil ? std::string(" ") + c.soil : "");
}

class ResultTableWaterBalance : public ::testing::TestWithParam<balance_case> {};

// Sum of a result over the days after `after` (ISO date) up to `last`.
double flux_sum(const demo_plot& plot, const std::string& table, int number, const std::string& after,
                const std::string& last) {
  return plot.env.db()
      .query_value("select coalesce(sum(wert), 0) from " + table + " where merkmal_id = ? and datum > ? and datum <= ?",
                   {number, after, last})
      ->real();
}

double state_on(const demo_plot& plot, const std::string& table, int number, const std::string& day) {
  auto v = plot.env.db().query_value("select wert from " + table + " where merkmal_id = ? and datum = ?", {number, day});
  return v ? v->real() : NAN;
}

// Inputs - outputs - change of the stores between the ends of two days.
double residual(const demo_plot& plot, const std::string& table, const std::string& after, const std::string& last) {
  auto sum = [&](int n) { return flux_sum(plot, table, n, after, last); };
  auto store = [&](const std::string& d) { return state_on(plot, table, slwt_prfl, d) + state_on(plot, table, w_store, d); };
  const double in = sum(rain_k) + sum(om_water);
  const double out = sum(aet_sum) + sum(seepage) + sum(runoff) + sum(drain_flow);
  const double change = store(last) - store(after);
  std::printf("%s..%s: rain %.1f + OM water %.2f - AET %.1f - seepage %.1f - runoff %.1f - drains %.1f = %.3f; "
              "change of store %.3f\n",
              after.c_str(), last.c_str(), sum(rain_k), sum(om_water), sum(aet_sum), sum(seepage), sum(runoff),
              sum(drain_flow), in - out, change);
  return in - out - change;
}

TEST_P(ResultTableWaterBalance, ClosesWithinATenthOfAMillimetrePerYear) {
  const balance_case& c = GetParam();
  const bool meadow = std::string(c.plot) == "___70";
  if (meadow) setenv("GORVO_PRADOMIX", GORVO_PRADOMIX_STANDIN, 1);
  demo_plot plot;
  if (c.soil) plot.env.db().exec(c.soil);
  settings::write_string(settings::switches_key, "wdmode", c.mode);
  plot.select_results({rain_k, seepage, slwt_prfl, aet_sum, drain_flow, runoff, om_water, w_store, n_leach, n_gas_loss,
                       ni_min, ni_org, ni_sym, n_upt, nh4_loss, n_system, n_drain_flow});
  const int last_year = 2000 + c.years;
  const std::string table = "RS_BAL";
  const bool ran = plot.run(plot.run_line("01.01.2001", "31.12." + std::to_string(last_year), table, 1, {}, c.plot));
  if (meadow) unsetenv("GORVO_PRADOMIX");
  ASSERT_TRUE(ran) << ::testing::PrintToString(plot.message_lines());
  // No row holds the state before the first day: the balance runs from the
  // end of the first day.
  const double whole = residual(plot, table, "2001-01-01", std::to_string(last_year) + "-12-31");
  EXPECT_NEAR(whole / c.years, 0, 0.1) << c.plot << " " << c.mode;
  for (int y = 2002; y <= last_year; ++y) {
    const double year = residual(plot, table, std::to_string(y - 1) + "-12-31", std::to_string(y) + "-12-31");
    EXPECT_NEAR(year, 0, 0.1) << c.plot << " " << c.mode << " " << y;
  }

  // Nitrogen: inputs (mineral with deposition and the ammonium of manure,
  // organic, symbiotic) - crop uptake - losses = change of the system's N.
  // The demo plot's measured carbon of 1 March 2001 resets the organic
  // pools at the start of that day: the balance starts at its end.
  const std::string first = "2001-03-01", last = std::to_string(last_year) + "-12-31";
  auto sum = [&](int n) { return flux_sum(plot, table, n, first, last); };
  const double n_in = sum(ni_min) + sum(ni_org) + sum(ni_sym);
  const double n_out = sum(n_upt) + sum(n_leach) + sum(n_gas_loss) + sum(nh4_loss) + sum(n_drain_flow);
  const double n_change = state_on(plot, table, n_system, last) - state_on(plot, table, n_system, first);
  std::printf("N: in %.2f - out %.2f = %.3f; change of system N %.3f\n", n_in, n_out, n_in - n_out, n_change);
  EXPECT_NEAR((n_in - n_out - n_change) / c.years, 0, 0.1) << c.plot << " " << c.mode;
}

// Carbon: no result holds the carbon that amendments, crop residues and
// litter bring in, so the balance closes from the table only where nothing
// comes in: plot ___50 lies bare after 2004. There the decomposable carbon
// and the fresh organic matter lose what is mineralised.
TEST(ResultTableCarbonBalance, BareFieldLosesWhatIsMineralised) {
  demo_plot plot;
  plot.select_results({92, 93, 139});
  const std::string table = "RS_C";
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2010", table, 1, {}, "___50")));
  const std::string from = "2005-12-31", to = "2010-12-31";
  auto pools = [&](const std::string& d) { return state_on(plot, table, 92, d) + state_on(plot, table, 93, d); };
  const double mineralised = flux_sum(plot, table, 139, from, to);
  std::printf("C: CDEC + C_FOM %.3f -> %.3f, C_MIN %.3f\n", pools(from), pools(to), mineralised);
  EXPECT_GT(mineralised, 500);
  EXPECT_NEAR(pools(to) - pools(from) + mineralised, 0, 0.1 * 5);
}

// A layer with stones holds the fine earth's share of its water content;
// what enters and leaves it is water over the whole layer.
INSTANTIATE_TEST_SUITE_P(
    StonySoils, ResultTableWaterBalance,
    ::testing::Values(balance_case{"___10", "KoGl", 10, "update GRVHRZN set STONE_CONT = 40"},
                      balance_case{"___20", "KoGl", 10, "update GRVHRZN set STONE_CONT = 40 where NAME = 'Ap_L'"}),
    [](const ::testing::TestParamInfo<balance_case>& i) {
      return std::string(i.param.plot + 3) + "_" + i.param.mode + "_stones_" + std::to_string(i.index);
    });

// Darcy takes many seconds per simulated year: one year there.
INSTANTIATE_TEST_SUITE_P(
    DemoPlots, ResultTableWaterBalance,
    ::testing::Values(balance_case{"___10", "KoGl", 10}, balance_case{"___20", "KoGl", 10},
                      balance_case{"___30", "KoGl", 10}, balance_case{"___40", "KoGl", 10},
                      balance_case{"___50", "KoGl", 10}, balance_case{"___60", "KoGl", 10},
                      balance_case{"___70", "KoGl", 10}, balance_case{"___10", "DARCY", 1},
                      balance_case{"___20", "DARCY", 1}, balance_case{"___30", "DARCY", 1},
                      balance_case{"___40", "DARCY", 1}, balance_case{"___50", "DARCY", 1},
                      balance_case{"___60", "DARCY", 1}, balance_case{"___70", "DARCY", 1}),
    [](const ::testing::TestParamInfo<balance_case>& i) {
      return std::string(i.param.plot + 3) + "_" + i.param.mode;
    });

}  // namespace
