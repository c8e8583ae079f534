// Soil structure dynamics on a small profile: activation, tillage, the
// daily processes with hand-checked numbers, the re-evaluated water limits,
// traffic messages and what the results and observations read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

#include "frame/fatal_error.h"
#include "frame/message_list.h"
#include "frame/observations.h"
#include "frame/parameter_tables.h"
#include "frame/result_registry.h"
#include "frame/stand_in.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "simulation/day_modules.h"
#include "simulation/model_wiring.h"
#include "simulation/observation_sources.h"
#include "simulation/result_variables.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_structure.h"
#include "soil/soil_turnover.h"
#include "tests/support/test_env.h"

using gorvo::test::TestEnv;
namespace settings = gorvo::platform::settings;

namespace {

constexpr const char* tables = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ) values (1, 'NORM');
insert into GVOTILLDEV (ITEM_IX, NAME, EFFECT) values (1, 'plough', 0.1), (2, 'roller', NULL);
insert into GVODEVPA (ITEM_IX, NAME, wheel_tracked_area, inflation_pressure, wheel_load, permanent_traffic_lanes,
                      working_width) values (1, 'tractor', 0.4, 120, 25, 0, 3), (2, 'sprayer', 0.2, 150, 30, 1, 12.5);
insert into GVOSSDPA (ITEM_IX, f_bioturb) values (1, 0.002);
)sql";

// A loess plough layer whose particle density stays 2.60 at carbon `ct`.
soilprofil loess(double ct = 1.2) {
  soilprofil p;
  p.topsoil_depth = 3;
  p.layer_count = 20;
  const double r = ct / 65;
  for (int i = 1; i <= 20; ++i) {
    p.clay[i] = 15;
    p.sand[i] = 15;
    p.ct[i] = ct;
    p.bd_horizon[i] = p.bd_layer[i] = 1.45;
    p.pd_horizon[i] = p.pd_layer[i] = 2.60;
    p.pd_mineral[i] = (1 - r) / (1 / 2.60 - r / (0.373 * r + 1.127));
    p.fc_layer[i] = 33;
    p.pwp_layer[i] = 12;
    p.pv_layer[i] = (1 - 1.45 / 2.60) * 100;
    p.ard[i] = -99;
  }
  return p;
}

sysstat quiet_day() {
  sysstat s{};
  s.ks.tag = 100;
  s.ks.jahr = 2001;
  for (int i = 1; i <= 20; ++i) s.ks.bofeu[i] = 25;
  return s;
}

// The pore-space submodel running, with the topsoil carbon the test sets.
struct carbon_of_test : pore_space_parts {
  double carbon = 0;
  bool active() override { return true; }
  double total_pool_carbon() override { return carbon; }
};

class Structure : public ::testing::Test {
 protected:
  TestEnv env{TestEnv::with_schema, tables};
  carbon_of_test pores;
  void SetUp() override {
    settings::write_bool(settings::switches_key, "BD_dynamics", true);
    open_parm_tables();
    init_messages();
  }
  // The daily step through the day's module, with the topsoil carbon `ct`
  // from a stand-in of the pore-space submodel.
  void connect_with_carbon(double ct) {
    pores.carbon = ct;
    pore_guard_.emplace(pores);
  }
  void TearDown() override {
    pore_guard_.reset();
    close_parm_tables();
    msg_list.clear();
    bd_dyn.reset();
    soil_profile.reset();
    gorvo::platform::set_unattended(false);
  }

 private:
  std::optional<stand_in<pore_space_parts>> pore_guard_;
};

}  // namespace

// ---- pure processes ----------------------------------------------------------------------

TEST(StructureProcesses, SettlingFrostAndPrecompression) {
  // sand 40, layer 1, 10 mm: q 0.258384, v 10.649032, D 38.345992
  EXPECT_NEAR(settled_density(1.30, 1.45, 40, 1, 10), 1.332602, 1e-6);
  EXPECT_NEAR(frost_loosened_density(1.3, 2.6, 30), 1.2298, 1e-12);
  // w 83.3333, y 1.505, z 0.2506492
  EXPECT_NEAR(precompression_index(100.0 / 3 * 3 * 25 / 30, 1.7, 1.4), 1.755649, 1e-6);
}

TEST(StructureProcesses, TheRetentionCurveGivesBackTheWaterContentOfASuction) {
  // A silty loess (n below 1, m = 1) and a sand (n above 1, m = 1 - 1/n).
  for (double sand : {15.0, 80.0}) {
    const porosity_curve k = porosity_retention(15, sand, 1.2, 1.45, 44.23);
    EXPECT_EQ(k.m, k.n > 1 ? 1 - 1 / k.n : 1) << sand;
    for (double theta : {0.12, 0.33, 0.40}) {
      if (theta <= k.theta_r || theta >= k.theta_s) continue;
      const double h = k.suction(theta);
      ASSERT_TRUE(std::isfinite(h)) << sand << " " << theta;
      EXPECT_NEAR(k.theta(h), theta, 1e-12) << sand << " " << theta;
    }
    EXPECT_EQ(k.suction(k.theta_s + 0.01), 0);
    EXPECT_FALSE(std::isfinite(k.suction(k.theta_r)));
  }
  EXPECT_GT(porosity_retention(15, 80, 1.2, 1.45, 44.23).n, 1);
}

// ---- the object --------------------------------------------------------------------------

TEST_F(Structure, ActiveOnlyWithTheSwitchAndTrafficMachines) {
  soil_profile = std::make_unique<soilprofil>(loess());
  EXPECT_TRUE(bd_dynamics_init()->active);
  EXPECT_EQ(bd_dynamics_init()->f_bioturb, 0.002);

  settings::write_bool(settings::switches_key, "BD_dynamics", false);
  EXPECT_FALSE(bd_dynamics_init()->active);

  settings::write_bool(settings::switches_key, "BD_dynamics", true);
  env.exec("delete from GVODEVPA; delete from GVOSSDPA;");
  close_parm_tables();
  open_parm_tables();
  std::unique_ptr<bddynobj> o = bd_dynamics_init();
  EXPECT_FALSE(o->active);
  EXPECT_EQ(o->f_bioturb, 0.001);
  // An inactive object changes nothing.
  soilprofil& p = *soil_profile;
  sysstat s = quiet_day();
  s.perko[1] = 50;
  o->bd_tillage_effect(1, 3);
  o->bd_dynamics_step(s, p, 1.2, nullptr);
  EXPECT_EQ(o->bd[1], 1.45);
  EXPECT_EQ(p.bd_layer[1], 1.45);
  EXPECT_EQ(o->log_pc, -99);
}

TEST_F(Structure, TillageLoosensTheRoundedDepthAndDeepWorkResetsTheStress) {
  struct tcase {
    int device;
    double depth;
    int layers_loosened;
    bool reset;
  };
  const tcase cases[] = {{1, 1.4, 1, false}, {1, 2.5, 2, true}, {1, 3, 3, true},
                         {9, 3, 0, true},    {2, 3, 0, true},   {1, 1.5, 2, false}};
  for (const tcase& c : cases) {
    const soilprofil p = loess();
    bddynobj o(p, true, 0.001);
    o.n_events = 4;
    o.stress_max = 0.3;
    o.bd_tillage_effect(c.device, c.depth);
    for (int i = 1; i <= 3; ++i)
      EXPECT_NEAR(o.bd[i], i <= c.layers_loosened ? 1.45 - 0.1 * (1.45 - 2 * 1.45 / 3) : 1.45, 1e-12)
          << c.device << " " << c.depth << " layer " << i;
    EXPECT_EQ(o.n_events, c.reset ? 0 : 4) << c.depth;
    EXPECT_EQ(o.stress_max, c.reset ? 0 : 0.3) << c.depth;
  }
  EXPECT_EQ(tilldev_tab->row(), 0);

  const soilprofil p = loess();
  bddynobj o(p, true, 0.001);
  o.bd = {1.5, 0.9, 1.45};
  o.bd_ref = {1.5, 1.5, 1.45};
  o.bd_tillage_effect(1, 2);
  EXPECT_NEAR(o.bd[1], 1.45, 1e-12);
  EXPECT_EQ(o.bd[2], 0.9);  // below two thirds of the reference: no loosening
  EXPECT_EQ(o.device_name, "plough");
}

TEST_F(Structure, ReferenceDensityFromCarbonAndClayStoresTheDerivedExponent) {
  soilprofil p = loess(1.5);
  for (int i = 1; i <= 3; ++i) p.clay[i] = 20;
  bddynobj o(p, true, 0.001);
  o.bd_dynamics_step(quiet_day(), p, 1.5, nullptr);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(o.bd_ref[i], 1.44808, 1e-5) << i;
    EXPECT_NEAR(p.bd_exponent[i], -0.0075389, 1e-7) << i;
  }
}

TEST_F(Structure, ADayOfSettlingFrostAndBioturbation) {
  soilprofil p = loess();
  bddynobj o(p, true, 0.002);
  sysstat s = quiet_day();
  s.perko[1] = 10;
  s.perko[2] = 4;
  for (int i = 1; i <= 3; ++i) s.wmz[i] = 0.5;
  arr1<bool, 20> frost{};
  frost[3] = true;
  o.bd[2] = 1.6;  // above its reference: percolation does not loosen it
  o.bd_dynamics_step(s, p, 1.2, &frost);
  // reference 1.66195·exp(-0.0072516·12) with clay 15 and 1.2 % carbon
  const double ref = (1.78345 - 0.0081 * 15) * std::exp(10 * ((1.78345 - 0.0081 * 15 - 2.684) / 140.943) * 1.2);
  EXPECT_NEAR(o.bd_ref[1], ref, 1e-12);
  EXPECT_NEAR(o.bd[1], settled_density(1.45, ref, 15, 1, 10) - 0.002 * 0.5, 1e-12);
  EXPECT_NEAR(o.bd[2], 1.6 - 0.001, 1e-12);
  EXPECT_NEAR(o.bd[3], frost_loosened_density(1.45, 2.60, 25) - 0.001, 1e-12);
  EXPECT_NEAR(p.pd_layer[1], 2.60, 1e-12);
  EXPECT_NEAR(o.bd_mean, (o.bd[1] + o.bd[2] + o.bd[3]) / 3, 1e-15);
  EXPECT_NEAR(o.bd_mean_prev, (1.45 + 1.6 + 1.45) / 3, 1e-15);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(p.bd_layer[i], o.bd[i]);
    EXPECT_NEAR(p.pv_layer[i], (1 - o.bd[i] / 2.60) * 100, 1e-12);
  }
  // The limits follow the looser soil.
  EXPECT_NE(p.pwp_layer[3], 12);
  EXPECT_NEAR(p.pwp_change[3], 12 - p.pwp_layer[3], 1e-12);
  EXPECT_TRUE(o.limits_changed);
  EXPECT_EQ(o.load_index, 0);
  EXPECT_NEAR(o.ap_height, 10 * (1.45 / o.bd[1] + 1.45 / o.bd[2] + 1.45 / o.bd[3]), 1e-12);
}

TEST_F(Structure, WithAnUnchangedPoreVolumeTheLimitsStayAsTheyWere) {
  soilprofil p = loess();
  bddynobj o(p, true, 0.001);
  o.bd_dynamics_step(quiet_day(), p, 1.2, nullptr);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(p.fc_layer[i], 33, 1e-9) << i;
    EXPECT_NEAR(p.pwp_layer[i], 12, 1e-9) << i;
    EXPECT_NEAR(p.pwp_change[i], 0, 1e-9) << i;
  }
  EXPECT_NEAR(o.pwp_rel_change, 0, 1e-9);
  EXPECT_NEAR(o.fc_rel_change, 0, 1e-9);
}

TEST_F(Structure, NoCarbonSkipsTheDay) {
  soilprofil p = loess();
  const soilprofil before = p;
  bddynobj o(p, true, 0.001);
  sysstat s = quiet_day();
  s.perko[1] = 10;
  o.bd_dynamics_step(s, p, 0, nullptr);
  EXPECT_FALSE(o.limits_changed);
  EXPECT_EQ(o.bd[1], 1.45);
  EXPECT_EQ(p.pd_layer, before.pd_layer);
  // the results of such a day show the start, not 0
  EXPECT_DOUBLE_EQ(o.bd_mean, 1.45);
  EXPECT_DOUBLE_EQ(o.ap_height, 30);
}

TEST_F(Structure, StabilityIndexWithAndWithoutTheCompactionLimit) {
  soilprofil p = loess();
  p.ard[1] = 1.75;
  bddynobj o(p, true, 0.001);
  o.bd_dynamics_step(quiet_day(), p, 1.2, nullptr);
  // ARD 1.75, bd 1.45, water 25 of FC 33, pd 2.60
  EXPECT_NEAR(o.log_pc, 1.904, 5e-4);
  EXPECT_NEAR(o.ard_now, 1.75, 1e-12);

  const std::size_t lines = msg_list.size();
  soilprofil q = loess();
  bddynobj without(q, true, 0.001);
  ASSERT_EQ(msg_list.size(), lines + 1);
  EXPECT_NE(msg_list.back().find("no ARD for layer 1"), std::string::npos);
  without.bd_dynamics_step(quiet_day(), q, 1.2, nullptr);
  EXPECT_EQ(without.log_pc, -99);
  EXPECT_GT(without.bd_mean, 0);
}

TEST_F(Structure, ALimitBelowTheResidualWaterIsKeptAndNamed) {
  soilprofil p = loess();
  p.pwp_layer[2] = 0.5;
  bddynobj o(p, true, 0.001);
  EXPECT_FALSE(std::isfinite(o.h_pwp[2]));
  EXPECT_NE(msg_list.back().find("wilting point of layer 2"), std::string::npos);
  sysstat s = quiet_day();
  s.wmz[2] = 10;
  o.bd_dynamics_step(s, p, 1.2, nullptr);
  EXPECT_EQ(p.pwp_layer[2], 0.5);
  EXPECT_TRUE(std::isfinite(p.fc_layer[2]));
  EXPECT_NE(p.fc_layer[2], 33);
}

TEST_F(Structure, ThePloughLayerHeightBelowTheThirdLayerUsesTheProfile) {
  soilprofil p = loess();
  p.topsoil_depth = 5;
  p.bd_layer[4] = 1.5;
  p.bd_layer[5] = 1.2;
  bddynobj o(p, true, 0.001);
  o.bd_dynamics_step(quiet_day(), p, 1.2, nullptr);
  EXPECT_NEAR(o.ap_height, 10 * (3 + 1.45 / 1.5 + 1.45 / 1.2), 1e-9);
  EXPECT_EQ(o.depth_cm, 50);
}

TEST_F(Structure, TrafficIsReportedAndCompactsNothing) {
  soil_profile = std::make_unique<soilprofil>(loess());
  bd_dyn = bd_dynamics_init();
  connect_with_carbon(1.2);
  sysstat s = quiet_day();  // 10.04.2001
  modules_of_day().structure.set_traffic(s, 1, 0, 200);
  EXPECT_EQ(msg_list.back().substr(msg_list.back().find(": ") + 2), "10.04.2001 overdrive with tractor");
  EXPECT_TRUE(bd_dyn->traffic_pending);
  EXPECT_EQ(bd_dyn->wheel_load, 25);
  EXPECT_EQ(bd_dyn->inflation_pressure, 200);
  modules_of_day().structure.set_traffic(s, 2, 40, 0);
  EXPECT_EQ(msg_list.back().substr(msg_list.back().find(": ") + 2),
            "10.04.2001 overdrive with sprayer on lanes of 12.5 m ");
  EXPECT_EQ(bd_dyn->wheel_load, 40);
  EXPECT_EQ(bd_dyn->inflation_pressure, 150);
  modules_of_day().structure.step(s);
  EXPECT_FALSE(bd_dyn->traffic_pending);
  EXPECT_EQ(bd_dyn->load_index, 0);
  EXPECT_NEAR(bd_dyn->bd[1], 1.45, 1e-12);

  gorvo::platform::set_unattended(true);
  try {
    modules_of_day().structure.set_traffic(s, 7, 0, 0);
    FAIL() << "no fatal error";
  } catch (const gorvo::platform::program_end& e) {
    EXPECT_EQ(e.text, fatal_error_text(55) + " machine 7");
  }
}

// A dense clay whose field capacity and wilting point the horizon had to
// cut to 1 and 2 vol % below its pores: both lie above the saturation of its
// retention curve, which the next days' curves give back, above the pores.
TEST_F(Structure, LimitsAboveTheNewPoresAreCutOnceSaidAndSharesStayWithinOne) {
  soilprofil p = loess();
  for (int i = 1; i <= 3; ++i) {
    p.clay[i] = 45;
    p.sand[i] = 5;
    p.bd_layer[i] = 2.15;
    p.pd_layer[i] = 2.708;
    p.pv_layer[i] = (1 - 2.15 / 2.708) * 100;
    p.fc_layer[i] = p.pv_layer[i] - 1;
    p.pwp_layer[i] = p.pv_layer[i] - 2;
  }
  bddynobj o(p, true, 0.001);
  const std::size_t lines = msg_list.size();
  for (int day = 0; day < 2; ++day) {
    sysstat s = quiet_day();
    s.ks.tag += day;
    o.bd_dynamics_step(s, p, 1.33, nullptr);
    for (int i = 1; i <= 3; ++i) {
      // particle density 2.59 from the loess's mineral density at 1.33 % carbon
      EXPECT_NEAR(p.pv_layer[i], (1 - 2.15 / p.pd_layer[i]) * 100, 1e-12);
      EXPECT_LE(p.fc_layer[i], p.pv_layer[i] - 1) << i;
      EXPECT_LE(p.pwp_layer[i], p.fc_layer[i] - 1) << i;
    }
    EXPECT_NEAR(p.fc_layer[3], p.pv_layer[3] - 1, 1e-12);
    EXPECT_GE(o.fc_rel_change, -1);
    EXPECT_LE(o.fc_rel_change, 1);
    EXPECT_GE(o.pwp_rel_change, -1);
    EXPECT_LE(o.pwp_rel_change, 1);
  }
  ASSERT_EQ(msg_list.size(), lines + 1);
  EXPECT_NE(msg_list.back().find("10.04.2001 soil structure: layer 1 gets FC "), std::string::npos) << msg_list.back();
  EXPECT_NE(msg_list.back().find("limited to FC "), std::string::npos);
}

TEST_F(Structure, TheDayHandsTheLimitChangesToThePoreSpaceClasses) {
  soil_profile = std::make_unique<soilprofil>(loess());
  bd_dyn = bd_dynamics_init();
  connect_with_carbon(1.2);
  vesk_rec.sh_mic_mes = vesk_rec.sh_mes_mac = 0;
  sysstat s = quiet_day();
  for (int i = 1; i <= 3; ++i) s.wmz[i] = 20;  // strong loosening
  modules_of_day().structure.step(s);
  ASSERT_TRUE(bd_dyn->limits_changed);
  EXPECT_NE(bd_dyn->pwp_rel_change, 0);
  EXPECT_EQ(vesk_rec.sh_mic_mes, bd_dyn->pwp_rel_change);
  EXPECT_EQ(vesk_rec.sh_mes_mac, bd_dyn->fc_rel_change);
  EXPECT_EQ(soil_profile->bd_layer[1], bd_dyn->bd[1]);

  // No carbon: nothing is handed over.
  pores.carbon = 0;
  vesk_rec.sh_mic_mes = 0;
  modules_of_day().structure.step(s);
  EXPECT_FALSE(bd_dyn->limits_changed);
  EXPECT_EQ(vesk_rec.sh_mic_mes, 0);
  vesk_rec.sh_mes_mac = 0;
}

TEST_F(Structure, ResultsAndObservationsSeeOnlyAnActiveObject) {
  soil_profile = std::make_unique<soilprofil>(loess());
  soil_profile->ard[1] = 1.75;
  // The bulk density of a layer as the observable variables see it.
  sysstat day{};
  auto observed_bd = [&](int layer) -> std::optional<double> {
    const obs_sources src = current_obs_sources(day);
    const auto at = static_cast<std::size_t>(layer - 1);
    if (at >= src.structure_bd.size()) return std::nullopt;
    return src.structure_bd[at];
  };
  const auto saved_sources = result_sources_of_run;
  result_sources_of_run = current_run_sources;
  connect_with_carbon(1.2);
  auto rule_of = [](int number) {
    const auto table = result_registry_table();
    return std::find_if(table.begin(), table.end(), [&](const registry_entry& e) { return e.number == number; })
        ->rule;
  };
  result_item item(result_definition{});

  bd_dyn = std::make_unique<bddynobj>(*soil_profile, false, 0.001);
  refresh_result_sources();
  for (int n : {701, 702, 703, 704}) EXPECT_EQ(rule_of(n)(item), -99) << n;
  EXPECT_FALSE(observed_bd(1));

  bd_dyn = bd_dynamics_init();
  bd_dyn->bd_dynamics_step(quiet_day(), *soil_profile, 1.2, nullptr);
  bd_dyn->bd[2] = 1.31;
  refresh_result_sources();
  EXPECT_EQ(rule_of(704)(item), bd_dyn->bd_mean);
  EXPECT_EQ(rule_of(702)(item), 0);
  EXPECT_NEAR(rule_of(703)(item), 1.904, 5e-4);
  EXPECT_NEAR(rule_of(701)(item), 30, 1e-9);
  EXPECT_EQ(observed_bd(2), 1.31);
  EXPECT_FALSE(observed_bd(4));

  bd_dyn.reset();
  refresh_result_sources();
  EXPECT_EQ(rule_of(704)(item), -99);
  result_src = result_sources{};
  result_sources_of_run = saved_sources;
}
