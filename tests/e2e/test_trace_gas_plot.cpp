// The demo plot with gas diffusion switched on, started as a user starts a GO
// run: the CO2 column fills from the turnover and emits in summer; the trace
// gases without parameters are reported once and the run goes on; with
// parameters they take no nitrogen.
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

TEST(DemoTraceGas, TraceGasesWithParametersTakeNoNitrogen) {
  demo_plot plot;
  plot.env.exec("delete from GVOTGPRM;"
                "insert into GVOTGPRM values (1, 0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1, 0.5,0.5,0.5,0.5,0.01,0.01)");
  settings::write_string(settings::switches_key, "gdmode", "TRG");
  plot.select_results({106});
  expect_clean_run(plot, "RS_TRG");
  EXPECT_EQ(boxes_with(plot, "TRACEGAS subsystem can not be initialized", " GVOTGPRM table not available"), 0);
  const auto loss = series(plot, "RS_TRG", 106);
  ASSERT_EQ(loss.size(), 730u);
  for (const auto& [date, v] : loss) EXPECT_EQ(v, 0) << date;
}
