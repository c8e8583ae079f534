// The demo plot with the pore-space submodel and the soil-structure dynamics
// switched on, started as a user starts a GO run: the run ends cleanly with
// closed N budgets, the structure results move every day and drop on the
// ploughing days, the pore-space pools start from the soil's carbon, and
// every run of a process starts from its own set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <tuple>
#include <string>
#include <vector>

#include "frame/stand_in.h"
#include "platform/settings.h"
#include "simulation/day_modules.h"
#include "simulation/driver.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_structure.h"
#include "tests/e2e/day_observer.h"
#include "tests/e2e/demo_plot.h"

using gorvo::e2e::demo_plot;
namespace settings = gorvo::platform::settings;
using namespace vesk_rows;

namespace {

void switch_on() {
  // The horizons' own field capacity and wilting point: the PTF estimate of
  // the default settings leaves the loess saturated, with little air in it.
  settings::write_string(settings::switches_key, "auto_soil", "0");
  settings::write_string(settings::switches_key, "vesk", "1");
  settings::write_string(settings::switches_key, "BD_dynamics", "1");
}

// The values of one result item by date (ISO text).
std::map<std::string, double> series(const demo_plot& plot, const std::string& table, int item) {
  std::map<std::string, double> out;
  auto rows = plot.env.db().query("select datum, wert from " + table + " where merkmal_id = ?", {item});
  while (rows.next()) out[rows.as_string("datum")] = rows.as_double("wert");
  return out;
}

int changes(const std::map<std::string, double>& s) {
  int n = 0;
  double before = std::nan("");
  for (const auto& [date, v] : s) {
    if (v != before) ++n;
    before = v;
  }
  return n;
}

// The driver's own parts, with a look at the pore-space pools it sets from
// the soil's carbon; on demand the start temperature fails instead.
class watched_driver : public driver_parts {
 public:
  std::function<void()> after_pore_space;
  std::function<void()> before_start_profile;
  bool start_temperature_fails = false;

  void setup_start_profile(const std::string& parm_dir, const std::string& profile) override {
    if (before_start_profile) before_start_profile();
    driver_parts::setup_start_profile(parm_dir, profile);
  }

  void init_pore_space(int zones, double cums) override {
    driver_parts::init_pore_space(zones, cums);
    if (after_pore_space) after_pore_space();
  }
  void init_soil_temperature(const std::string& start, sysstat& state, double t_low, double t_mean) override {
    if (start_temperature_fails) throw std::runtime_error("stopped for the test");
    driver_parts::init_soil_temperature(start, state, t_low, t_mean);
  }
};

}  // namespace

TEST(DemoPoreStructure, ThreeYearsWithBothSubmodels) {
  demo_plot plot;
  switch_on();
  const std::vector<int> items{701, 702, 703, 704, 929, 943, 953, 963, 990, 991, 992, 993};
  plot.select_results(items);
  // The pools the driver sets from the soil's carbon.
  double start_carbon = -1;
  watched_driver driver;
  driver.after_pore_space = [&] { start_carbon = total_pool_carbon(vesk_rec); };
  stand_in<driver_parts> watching(driver);

  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2003", "RS_VESK", 1)));
  for (const std::string& l : plot.message_lines())
    EXPECT_EQ(l.find("Diff. in N-Budget"), std::string::npos) << l;

  const auto con = plot.env.db();
  EXPECT_EQ(con.query_value("select count(*) from RS_VESK")->integer(), 1095 * static_cast<int>(items.size()));
  EXPECT_EQ(con.query_value("select count(*) from RS_VESK where wert is null")->integer(), 0);
  for (int item : items)
    EXPECT_EQ(con.query_value("select count(*) from RS_VESK where merkmal_id = ? and wert = -99", {item})->integer(), 0)
        << item;

  for (int item : {701, 703, 704}) EXPECT_GT(changes(series(plot, "RS_VESK", item)), 1000) << item;
  const auto bd = series(plot, "RS_VESK", 704);
  EXPECT_LT(bd.at("2001-03-05"), bd.at("2001-03-04") - 0.01);
  EXPECT_LT(bd.at("2001-10-12"), bd.at("2001-10-11") - 0.01);
  for (const auto& [date, v] : bd) {
    EXPECT_GT(v, 0.9) << date;
    EXPECT_LT(v, 1.8) << date;
  }
  for (const auto& [date, v] : series(plot, "RS_VESK", 702)) EXPECT_EQ(v, 0) << date;

  // The first day's pools are those set from the soil's carbon, less a day's respiration.
  ASSERT_GT(start_carbon, 0);
  const double first_day = con.query_value("select sum(wert) from RS_VESK where datum = '2001-01-01' and merkmal_id in "
                                           "(991, 992, 993)")
                               ->real();
  EXPECT_NEAR(first_day / 10000, start_carbon, 0.002 * start_carbon);
  // The measured 1.2 % organic carbon of 01.03.2001 corrects the pools.
  const double corrected = con.query_value("select sum(wert) from RS_VESK where datum = '2001-03-01' and merkmal_id in "
                                           "(991, 992, 993)")
                               ->real();
  EXPECT_NEAR(corrected / 10000, 1.2, 0.002);
  EXPECT_GT(series(plot, "RS_VESK", 929).at("2001-07-01"), 0);
  EXPECT_GT(series(plot, "RS_VESK", 990).at("2001-10-15"), 0);
}

TEST(DemoPoreStructure, WithoutTheSwitchesTheStructureResultsAreMissing) {
  demo_plot plot;
  plot.select_results({701, 702, 703, 704, 991});
  ASSERT_TRUE(plot.run(plot.run_line("01.03.2001", "31.03.2001", "RS_OFF", 1)));
  const auto con = plot.env.db();
  EXPECT_EQ(con.query_value("select count(*) from RS_OFF")->integer(), 31 * 5);
  EXPECT_EQ(con.query_value("select count(*) from RS_OFF where wert <> -99")->integer(), 0);
}

TEST(DemoPoreStructure, StructureAloneFollowsTheTurnoverCarbon) {
  demo_plot plot;
  // The horizons' own field capacity and wilting point: the PTF estimate of
  // the default settings leaves the loess saturated, with little air in it.
  settings::write_string(settings::switches_key, "auto_soil", "0");
  settings::write_string(settings::switches_key, "BD_dynamics", "1");
  plot.select_results({703, 704, 991});
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2001", "RS_BD", 1)));
  for (const std::string& l : plot.message_lines())
    EXPECT_EQ(l.find("Diff. in N-Budget"), std::string::npos) << l;
  const auto bd = series(plot, "RS_BD", 704);
  ASSERT_EQ(bd.size(), 365u);
  EXPECT_GT(changes(bd), 300);
  EXPECT_LT(bd.at("2001-10-12"), bd.at("2001-10-11") - 0.01);
  // The turnover's carbon is known from the set-up on: the first day is a
  // day of the structure like any other.
  EXPECT_GT(bd.at("2001-01-01"), 1.2);
  EXPECT_LT(std::fabs(bd.at("2001-01-01") - bd.at("2001-01-02")), 0.01);
  for (const auto& [date, v] : series(plot, "RS_BD", 703)) EXPECT_TRUE(std::isfinite(v) && v != -99) << date;
  for (const auto& [date, v] : series(plot, "RS_BD", 991)) EXPECT_EQ(v, -99) << date;
}

TEST(DemoPoreStructure, TrafficMeasuresAreReportedAndCompactNothing) {
  demo_plot plot;
  settings::write_string(settings::switches_key, "BD_dynamics", "1");
  plot.env.exec(
      "insert into GVODEVPA (ITEM_IX, NAME, wheel_tracked_area, inflation_pressure, wheel_load, "
      "permanent_traffic_lanes, working_width) values (2, 'sprayer', 0.2, 150, 30, 1, 12.5);"
      "insert into gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN, SPEC) values "
      "('DEMO_', 1, 0, '2001-04-20', 14, 1, 0, 0, 'N', NULL), ('DEMO_', 1, 0, '2001-05-02', 14, 2, 40, 40, 'N', '180');");
  plot.select_results({702});
  ASSERT_TRUE(plot.run(plot.run_line("01.04.2001", "31.05.2001", "RS_TRAFFIC", 1)));
  int plain = 0, lanes = 0;
  for (const std::string& l : plot.message_lines()) {
    plain += l.find(": 20.04.2001 overdrive with tractor 100 kW") != std::string::npos &&
             l.ends_with(" kW");
    lanes += l.find(": 02.05.2001 overdrive with sprayer on lanes of 12.5 m ") != std::string::npos;
  }
  EXPECT_EQ(plain, 1);
  EXPECT_EQ(lanes, 1);
  for (const auto& [date, v] : series(plot, "RS_TRAFFIC", 702)) EXPECT_EQ(v, 0) << date;
}

TEST(DemoPoreStructure, EveryRunStartsFromItsOwnSetUp) {
  demo_plot plot;
  switch_on();
  plot.select_results({704});
  std::vector<vesk_table> start_pools;
  watched_driver driver;
  driver.after_pore_space = [&] { start_pools.push_back(vesk.vesk_pool); };
  stand_in<driver_parts> watching(driver);
  struct watching_structure : structure_module {
    std::vector<bool> active;
    std::vector<double> start_density;
    void create() override {
      structure_module::create();
      active.push_back(bd_dyn->active);
      start_density.push_back(bd_dyn->bd[1]);
    }
  } structure;
  day_modules watched{.structure = structure};
  stand_in<day_modules> guard(watched);
  const std::vector<bool>& active = structure.active;
  const std::vector<double>& start_density = structure.start_density;
  // The run's first profile is the driver's start profile; its set-up sets
  // up the submodel.
  std::vector<bool> set_up_before;
  driver.before_start_profile = [&] { set_up_before.push_back(vesk_rec.initialised_in_run); };
  auto run = [&](const std::string& table) { return plot.run(plot.run_line("01.01.2001", "31.03.2001", table, 30)); };

  ASSERT_TRUE(run("RS_ONE"));
  EXPECT_FALSE(bd_dyn);
  ASSERT_TRUE(run("RS_TWO"));
  EXPECT_FALSE(bd_dyn);
  ASSERT_EQ(start_pools.size(), 2u);
  EXPECT_EQ(start_pools[0], start_pools[1]);
  ASSERT_EQ(active, (std::vector<bool>{true, true}));
  EXPECT_EQ(start_density[0], start_density[1]);
  // The first run ploughed on 05.03.2001: the second starts from the profile all the same.
  EXPECT_EQ(start_density[1], 1.45);

  // A job abandoned after the pore-space set-up, before its cycle exists.
  driver.start_temperature_fails = true;
  EXPECT_FALSE(run("RS_BROKEN"));
  EXPECT_TRUE(vesk_rec.initialised_in_run);
  driver.start_temperature_fails = false;
  ASSERT_TRUE(run("RS_THREE"));
  ASSERT_EQ(start_pools.size(), 4u);
  EXPECT_EQ(start_pools[3], start_pools[0]);
  // No run found the submodel set up when its first profile was made.
  for (bool b : set_up_before) EXPECT_FALSE(b);
  EXPECT_EQ(set_up_before.size(), 4u);
}

// Three topsoils under the structure dynamics, with and without the
// pore-space submodel, three years each: whatever the day does to the bulk
// density and the carbon, the water limits of layers 1-3 keep the order
// of the horizon's own (FC at least 1 vol % below PV, PWP 1 below FC) and no
// pore-space pool holds less than nothing.
struct topsoil_case {
  const char* name;
  const char* horizons;  // SQL that makes the soil; empty for the demo loess
};

class StructureOnTopsoils : public ::testing::TestWithParam<std::tuple<topsoil_case, bool>> {};

TEST_P(StructureOnTopsoils, WaterLimitsHoldAndPoolsStayPositiveEveryDay) {
  const auto& [soil, with_pores] = GetParam();
  demo_plot plot;
  settings::write_string(settings::switches_key, "BD_dynamics", "1");
  settings::write_string(settings::switches_key, "vesk", with_pores ? "1" : "0");
  if (*soil.horizons) plot.env.exec(soil.horizons);
  plot.select_results({704});

  int days = 0, limit_days = 0, pool_days = 0;
  std::string first_fault;
  gorvo::e2e::day_observer observer;
  observer.on_day_end = [&](const sysstat& s) {
    ++days;
    const std::string day = std::to_string(s.ks.tag) + "." + std::to_string(s.ks.jahr);
    const soilprofil& p = *soil_profile;
    bool limits = true;
    for (int i = 1; i <= 3; ++i) limits = limits && p.fc_layer[i] <= p.pv_layer[i] - 1 && p.pwp_layer[i] <= p.fc_layer[i] - 1;
    if (!limits) {
      ++limit_days;
      if (first_fault.empty())
        first_fault = day + ": PV " + std::to_string(p.pv_layer[1]) + " FC " + std::to_string(p.fc_layer[1]) +
                      " PWP " + std::to_string(p.pwp_layer[1]);
    }
    if (!with_pores) return;
    bool pools = true;
    for (int r = 1; r <= 9; ++r)
      for (int c = 1; c <= 3; ++c) pools = pools && vesk.vesk_pool[r][c] >= 0;
    if (!pools) {
      ++pool_days;
      if (first_fault.empty()) first_fault = day + ": a pore-space pool below 0";
    }
  };
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2003", "RS_LIMITS", 30)));
  EXPECT_EQ(days, 1095);
  EXPECT_EQ(limit_days, 0) << first_fault;
  EXPECT_EQ(pool_days, 0) << first_fault;
  for (const std::string& l : plot.message_lines())
    EXPECT_EQ(l.find("Diff. in N-Budget"), std::string::npos) << l;
}

INSTANTIATE_TEST_SUITE_P(
    DemoSoils, StructureOnTopsoils,
    ::testing::Combine(
        ::testing::Values(
            topsoil_case{"loess", ""},
            topsoil_case{"dense_clay",
                         "update GRVHRZN set TON=45, SCHLUFF=50, FAT=-99, TRD=2.15, FKAP=-99, PWP=-99 "
                         "where NAME in ('Ap_L','Bt_L')"},
            topsoil_case{"sand",
                         "update GRVHRZN set TON=3, SCHLUFF=5, FAT=-99, CT=0.8, TRD=1.6, FKAP=-99, PWP=-99 "
                         "where NAME in ('Ap_L','Bt_L')"}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_with_pore_space" : "_structure_only");
    });
