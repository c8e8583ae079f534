// The demo plot with gas diffusion switched on, started as a user starts a GO
// run: the CO2 column fills from the turnover and emits in summer; the trace
// gases without parameters are reported once and the run goes on; with
// parameters the nitrogen turns over as without them and the gases formed
// leave the soil through the module.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "tests/e2e/demo_plot.h"

using gorvo::e2e::demo_plot;
namespace settings = gorvo::platform::settings;

namespace {

std::map<std::string, double> series(const demo_plot& plot, const std::string& table, int item) {
  std::map<std::string, double> out;
  auto rows = plot.env.db().query("select datum, wert from " + table + " where merkmal_id = ?", {item});
  while (rows.next()) out[rows.as_string("datum")] = rows.as_double("wert");
  return out;
}

void expect_clean_run(demo_plot& plot, const std::string& table) {
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2002", table, 1)));
  for (const std::string& l : plot.message_lines())
    EXPECT_EQ(l.find("Diff. in N-Budget"), std::string::npos) << l;
  auto rows = plot.env.db().query("select count(*) as n from " + table + " where not (wert = wert)");
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.as_double("n"), 0) << "NaN values";
}

int boxes_with(demo_plot& plot, const std::string& caption, const std::string& text) {
  int n = 0;
  for (const auto& b : plot.env.dialogs().log())
    if (b.caption == caption && b.text == text) ++n;
  return n;
}

}  // namespace

TEST(DemoTraceGas, CarbonDioxideFillsThePoresAndLeavesInSummer) {
  demo_plot plot;
  // The horizons' own field capacity and wilting point: the PTF estimate of
  // the default settings leaves the loess saturated, with little air in it.
  settings::write_string(settings::switches_key, "auto_soil", "0");
  settings::write_string(settings::switches_key, "gdmode", "CO2");
  plot.select_results({995, 999});
  expect_clean_run(plot, "RS_CO2");
  const auto mass = series(plot, "RS_CO2", 995);
  const auto emission = series(plot, "RS_CO2", 999);
  ASSERT_EQ(mass.size(), 730u);
  for (const auto& [date, v] : mass) EXPECT_GT(v, 0) << date;
  int summer = 0;
  for (const auto& [date, v] : emission)
    if (date.substr(5, 2) == "07") {
      ++summer;
      EXPECT_GT(v, 0) << date;
    }
  EXPECT_EQ(summer, 62);
}

TEST(DemoTraceGas, WithoutParametersTheTraceGasesAreReportedOnceAndTheRunGoesOn) {
  for (const char* change : {"delete from GVOTGPRM", "drop table GVOTGPRM"}) {
    demo_plot plot;
    plot.env.exec(change);
    settings::write_string(settings::switches_key, "gdmode", "TRG");
    plot.select_results({106, 995});
    expect_clean_run(plot, "RS_TRG");
    EXPECT_EQ(boxes_with(plot, "TRACEGAS subsystem can not be initialized", " GVOTGPRM table not available"), 1)
        << change;
    EXPECT_EQ(series(plot, "RS_TRG", 995).size(), 730u);
  }
}

TEST(DemoTraceGas, WithParametersTheNitrogenTurnsOverAsWithoutAndItsGasesLeaveTheSoil) {
  std::map<std::string, std::map<std::string, double>> plain;
  {
    demo_plot plot;
    plot.select_results({106, 112});
    expect_clean_run(plot, "RS_N");
    plain["106"] = series(plot, "RS_N", 106);
    plain["112"] = series(plot, "RS_N", 112);
  }
  demo_plot plot;
  plot.env.exec("delete from GVOTGPRM;"
                "insert into GVOTGPRM values (1, 0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1, 0.5,0.5,0.5,0.5,0.01,0.01)");
  settings::write_string(settings::switches_key, "gdmode", "TRG");
  plot.select_results({106, 112, 996, 997, 998});
  expect_clean_run(plot, "RS_TRG");
  EXPECT_EQ(boxes_with(plot, "TRACEGAS subsystem can not be initialized", " GVOTGPRM table not available"), 0);
  // Nitrification and denitrification run as they do without the module.
  EXPECT_EQ(series(plot, "RS_TRG", 106), plain["106"]);
  EXPECT_EQ(series(plot, "RS_TRG", 112), plain["112"]);
  double loss = 0, n2o = 0, n2 = 0, no = 0;
  for (const auto& [date, v] : plain["106"]) loss += v;
  for (const auto& [date, v] : series(plot, "RS_TRG", 997)) n2o += v;
  for (const auto& [date, v] : series(plot, "RS_TRG", 996)) n2 += v;
  for (const auto& [date, v] : series(plot, "RS_TRG", 998)) no += v;
  EXPECT_GT(loss, 5);  // kg N/ha in two years
  // What was formed reaches the surface, some of it later than it was formed.
  EXPECT_GT(n2o, 0.1);
  EXPECT_GT(n2, 5 * n2o);
  EXPECT_LT(n2o + n2, loss);
  EXPECT_GT(n2o + n2, 0.5 * loss);
  EXPECT_NEAR(no, 0, 1e-6);  // nothing forms NO
}

// What the turnover formed leaves the CO2 column or stays in it: formed
// (44/12 of the carbon mineralised, 139) = left through the surface (994) +
// change of the column (995), in both modes with a column. 999 is what the
// turnover formed with the column alone and what left the surface with the
// trace-gas module.
class CarbonDioxideColumn : public ::testing::TestWithParam<const char*> {};

TEST_P(CarbonDioxideColumn, FormedIsLeftPlusHeldAndCountedOnce) {
  const std::string mode = GetParam();
  demo_plot plot;
  settings::write_string(settings::switches_key, "auto_soil", "0");
  settings::write_string(settings::switches_key, "gdmode", mode);
  plot.select_results({139, 994, 995, 999});
  expect_clean_run(plot, "RS_CO2");
  const auto c_min = series(plot, "RS_CO2", 139);
  const auto left = series(plot, "RS_CO2", 994);
  const auto held = series(plot, "RS_CO2", 995);
  const auto co2 = series(plot, "RS_CO2", 999);
  ASSERT_EQ(left.size(), 730u);
  double formed = 0, out = 0, before = -1;
  for (const auto& [date, column] : held) {
    if (before >= 0) {
      formed += 44.0 / 12 * c_min.at(date);
      out += left.at(date) + (column - before);
    }
    before = column;
    EXPECT_DOUBLE_EQ(co2.at(date), mode == "TRG" ? left.at(date) : 44.0 / 12 * c_min.at(date)) << date;
  }
  ASSERT_GT(formed, 10000);
  EXPECT_NEAR(out, formed, 0.001 * formed);
}

INSTANTIATE_TEST_SUITE_P(DemoGasModes, CarbonDioxideColumn, ::testing::Values("CO2", "TRG"));

// With the pore-space and structure submodels the top layer fills with water
// and dries again. The N2 and N2O that left the soil into the air above it
// flow back when the soil's air grows: the emission, what crossed the soil
// surface, is below zero on such days, and what the soil formed is emitted
// or held all the same. The nitrogen of the system (inputs − uptake − losses
// = change of NSUMSYS) still closes, as it does without the gases.
TEST(DemoTraceGas, WithPoreSpaceAndStructureTheDryingSoilTakesGasBackAndTheNitrogenBalanceCloses) {
  demo_plot plot;
  settings::write_string(settings::switches_key, "vesk", "1");
  settings::write_string(settings::switches_key, "BD_dynamics", "1");
  settings::write_string(settings::switches_key, "gdmode", "TRG");
  enum : int { n_leach = 102, n_gas = 106, ni_min = 119, ni_org = 120, ni_sym = 121, n_upt = 122, nh4_loss = 123,
               n_system = 124, n_drain = 144, n2 = 996, n2o = 997 };
  plot.select_results({n_leach, n_gas, ni_min, ni_org, ni_sym, n_upt, nh4_loss, n_system, n_drain, n2, n2o});
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2001", "RS_TRG", 1)));
  for (const std::string& l : plot.message_lines()) EXPECT_EQ(l.find("Diff. in N-Budget"), std::string::npos) << l;
  double emitted = 0, taken_back = 0;
  int days_back = 0;
  for (int gas : {n2, n2o}) {
    const auto day = series(plot, "RS_TRG", gas);
    ASSERT_EQ(day.size(), 365u);
    for (const auto& [date, v] : day) {
      emitted += v;
      if (v < 0) {
        ++days_back;
        taken_back += v;
      }
    }
  }
  // 2001: 1.05 kg N/ha, taken back on 5 days, 0.0004 kg N/ha in all.
  EXPECT_GT(emitted, 0.3);
  EXPECT_GT(days_back, 0);
  EXPECT_LT(taken_back, 0);
  EXPECT_GT(taken_back, -0.05 * emitted);
  // The demo's measured carbon of 1 March resets the organic pools at the
  // start of that day: the balance runs from its end.
  std::map<int, std::map<std::string, double>> r;
  for (int n : {n_leach, n_gas, ni_min, ni_org, ni_sym, n_upt, nh4_loss, n_system, n_drain})
    r[n] = series(plot, "RS_TRG", n);
  double in = 0, out = 0;
  for (const auto& [date, v] : r[n_upt]) {
    if (date <= "2001-03-01") continue;
    in += r[ni_min].at(date) + r[ni_org].at(date) + r[ni_sym].at(date);
    out += v + r[n_leach].at(date) + r[n_gas].at(date) + r[nh4_loss].at(date) + r[n_drain].at(date);
  }
  EXPECT_GT(out, 10);
  EXPECT_NEAR(in - out, r[n_system].at("2001-12-31") - r[n_system].at("2001-03-01"), 1e-6);
}
