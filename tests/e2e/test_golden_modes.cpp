// Every demo plot, and the demo plot in every water, pore-space, structure
// and gas mode, as regression guards: the monthly key results of each run
// must stay what its fixture in tests/fixtures/golden/ holds. Each run is
// started as a user starts a GO run, with the mode's switches in the
// settings file.
//
// A change that means to move the numbers regenerates the fixtures it moves,
// with the reason in the commit message:
//   GORVO_UPDATE_GOLDEN=1 build/test_e2e --gtest_filter='*GoldenRuns*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gorvo_build_paths.h"
#include "platform/settings.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/golden_table.h"

using gorvo::e2e::demo_plot;
namespace golden = gorvo::e2e::golden;
namespace settings = gorvo::platform::settings;

namespace {

struct golden_case {
  const char* name;  // fixture tests/fixtures/golden/<name>.csv
  const char* plot;  // plot key
  const char* last_year;
  std::vector<std::pair<const char*, const char*>> switches;  // over the demo's settings
  std::vector<golden::variable> extra;                         // beside the key results
};

// Transpiration and crop N offtake show what the crops do; the modes add the
// results of their own submodels.
const std::vector<golden::variable> crop_results = {{130, "S_TRANSP"}, {201, "N_off_crop"}};
const std::vector<golden::variable> pore_results = {{929, "CO2_VESK"}, {930, "dNmin_VESK"}};

const golden_case cases[] = {
    {"plot_20", "___20", "2010", {}, crop_results},
    {"plot_30", "___30", "2010", {}, crop_results},
    {"plot_40", "___40", "2010", {}, crop_results},
    {"plot_50", "___50", "2010", {}, crop_results},
    {"plot_60", "___60", "2010", {}, crop_results},
    {"plot_70", "___70", "2010", {}, crop_results},
    {"plot_10_darcy", "___10", "2010", {{"wdmode", "DARCY"}}, crop_results},
    {"plot_10_vesk", "___10", "2010", {{"vesk", "1"}}, pore_results},
    {"plot_10_vesk_bd",
     "___10",
     "2010",
     {{"vesk", "1"}, {"BD_dynamics", "1"}},
     {{929, "CO2_VESK"}, {930, "dNmin_VESK"}, {704, "BD_30"}}},
    {"plot_10_trg",
     "___10",
     "2010",
     {{"gdmode", "TRG"}},
     {{995, "CO2_mass"},
      {999, "CO2"},
      {996, "N2"},
      {997, "N2O"},
      {998, "NO"}}},
};

class GoldenRuns : public ::testing::TestWithParam<golden_case> {};

std::string describe(const golden_case& c) {
  std::string s = "Monthly results of demo plot " + std::string(c.plot) + " 2001-" + c.last_year +
                  " (D=DEMO_ P=LOESS1 W=DEM OF=30 S+), settings of the demo";
  for (const auto& [key, value] : c.switches) s += std::string(" ") + key + "=" + value;
  return s + ".\nRegenerate with GORVO_UPDATE_GOLDEN=1 build/test_e2e --gtest_filter='*GoldenRuns*' and say why in "
             "the commit message.";
}

}  // namespace

TEST_P(GoldenRuns, MonthlyKeyResultsMatchTheFixture) {
  const golden_case& c = GetParam();
  // The meadow's grassland-population library is the tests' stand-in.
  if (std::string(c.plot) == "___70") setenv("GORVO_PRADOMIX", GORVO_PRADOMIX_STANDIN, 1);
  demo_plot plot;
  for (const auto& [key, value] : c.switches) settings::write_string(settings::switches_key, key, value);
  std::vector<golden::variable> vars = golden::key_variables();
  vars.insert(vars.end(), c.extra.begin(), c.extra.end());
  const golden::monthly_table now =
      golden::run(plot, plot.run_line("01.01.2001", std::string("31.12.") + c.last_year, "RS_GOLDEN", 30, {}, c.plot),
                  "RS_GOLDEN", vars);
  unsetenv("GORVO_PRADOMIX");
  ASSERT_EQ(now.size(), 12u * (std::stoul(c.last_year) - 2000)) << "one row per month";
  golden::compare_or_update(
      gorvo::test::TestEnv::source_dir() + "/tests/fixtures/golden/" + c.name + ".csv", describe(c), vars, now);
}

INSTANTIATE_TEST_SUITE_P(DemoPlots, GoldenRuns, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<golden_case>& i) { return std::string(i.param.name); });
