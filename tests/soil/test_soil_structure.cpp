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
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_structure.h"
#include "soil/soil_turnover.h"
#include "tests/support/test_env.h"
#include "tests/soil/soil_structure_fixture.h"

using gorvo::test::TestEnv;
namespace settings = gorvo::platform::settings;
using namespace gorvo::test::soil_structure_fixture;

// ---- pure processes ----------------------------------------------------------------------

TEST(StructureProcesses, SettlingFrostAndPrecompression) {
  // sand 40, layer 1, 10 mm: q 0.258384, v 10.649032, D 38.345992
  EXPECT_NEAR(settled_density(1.30, 1.45, 40, 1, 10), 1.332602, 1e-6);
  // Pores take 1 - 1.3/2.6 = 0.5 of the volume, so 30 vol % of water fills 0.6 of them; the
  // expected density lies 5.4 % below 1.3.
  EXPECT_NEAR(frost_loosened_density(1.3, 2.6, 30), 1.2298, 1e-12);
  // w 83.3333, y 1.505, z 0.2506492
  EXPECT_NEAR(precompression_index(100.0 / 3 * 3 * 25 / 30, 1.7, 1.4), 1.755649, 1e-6);
}

// suction() has to invert theta() closely, because the soil structure object keeps a water limit
// as a suction and reads the limit back from a later day's curve.
TEST(StructureProcesses, TheRetentionCurveGivesBackTheWaterContentOfASuction) {
  // A silty loess (n below 1, m = 1) and a sand (n above 1, m = 1 - 1/n).
  for (double sand : {15.0, 80.0}) {
    const porosity_curve k = porosity_retention(15, sand, 1.2, 1.45, 44.23);
    EXPECT_EQ(k.m, k.n > 1 ? 1 - 1 / k.n : 1) << sand;
    for (double theta : {0.12, 0.33, 0.40}) {
      // Only contents strictly between theta_r and theta_s have a positive, finite suction to
      // invert. The checks after the inner loop pin the edges: 0 above saturation, not finite at
      // the residual content.
      if (theta <= k.theta_r || theta >= k.theta_s) continue;
      const double h = k.suction(theta);
      ASSERT_TRUE(std::isfinite(h)) << sand << " " << theta;
      EXPECT_NEAR(k.theta(h), theta, 1e-12) << sand << " " << theta;
    }
    EXPECT_EQ(k.suction(k.theta_s + 0.01), 0);
    EXPECT_FALSE(std::isfinite(k.suction(k.theta_r)));
  }
  // Makes sure the loop really reached the branch m = 1 - 1/n; with both soils at n below 1 it
  // would pass without testing it.
  EXPECT_GT(porosity_retention(15, 80, 1.2, 1.45, 44.23).n, 1);
}

// ---- the object --------------------------------------------------------------------------

TEST_F(Structure, ActiveOnlyWithTheSwitchAndTrafficMachines) {
  soil_profile = std::make_unique<soilprofil>(loess());
  EXPECT_TRUE(bd_dynamics_init()->active);
  // This 0.002 comes from the table rows; once they are deleted further down, the object falls
  // back to 0.001.
  EXPECT_EQ(bd_dynamics_init()->f_bioturb, 0.002);

  settings::write_bool(settings::switches_key, "BD_dynamics", false);
  EXPECT_FALSE(bd_dynamics_init()->active);

  settings::write_bool(settings::switches_key, "BD_dynamics", true);
  // The switch is on again, so the inactive object below can only come from the emptied tables.
  // They are closed and reopened so that the next object works on the new contents.
  env.exec("delete from GVODEVPA; delete from GVOSSDPA;");
  close_parm_tables();
  open_parm_tables();
  std::unique_ptr<bddynobj> o = bd_dynamics_init();
  EXPECT_FALSE(o->active);
  EXPECT_EQ(o->f_bioturb, 0.001);
  // An inactive object changes nothing.
  soilprofil& p = *soil_profile;
  sysstat s = quiet_day();
  // In an active object this percolation and the three-layer ploughing below would both move layer
  // 1 away from 1.45.
  s.perko[1] = 50;
  o->bd_tillage_effect(1, 3);
  o->bd_dynamics_step(s, p, 1.2, nullptr);
  EXPECT_EQ(o->bd[1], 1.45);
  EXPECT_EQ(p.bd_layer[1], 1.45);
  EXPECT_EQ(o->log_pc, -99);
}

// Two separate rules are tested: how many layers are loosened, which needs a loosening device, and
// whether the stress history is cleared, which depends on the depth alone.
TEST_F(Structure, TillageLoosensTheRoundedDepthAndDeepWorkResetsTheStress) {
  struct tcase {
    int device;
    double depth;
    int layers_loosened;
    bool reset;
  };
  // Halves round to the even number, so 2.5 and 1.5 both loosen two layers. The reset goes by the
  // unrounded depth: 2.5 clears the history, 1.5 does not. Devices 9 and 2 loosen nothing, yet at
  // depth 3 they still clear it.
  const tcase cases[] = {{1, 1.4, 1, false}, {1, 2.5, 2, true}, {1, 3, 3, true},
                         {9, 3, 0, true},    {2, 3, 0, true},   {1, 1.5, 2, false}};
  for (const tcase& c : cases) {
    const soilprofil p = loess();
    bddynobj o(p, true, 0.001);
    o.n_events = 4;
    o.stress_max = 0.3;
    o.bd_tillage_effect(c.device, c.depth);
    // A loosened layer moves a tenth of the way towards two thirds of its reference: 1.45 - 0.1 ·
    // (1.45 - 0.96667) = 1.40167.
    for (int i = 1; i <= 3; ++i)
      EXPECT_NEAR(o.bd[i], i <= c.layers_loosened ? 1.45 - 0.1 * (1.45 - 2 * 1.45 / 3) : 1.45, 1e-12)
          << c.device << " " << c.depth << " layer " << i;
    EXPECT_EQ(o.n_events, c.reset ? 0 : 4) << c.depth;
    EXPECT_EQ(o.stress_max, c.reset ? 0 : 0.3) << c.depth;
  }
  // Looking up the devices must not leave the shared table on another row.
  EXPECT_EQ(tilldev_tab->row(), 0);

  const soilprofil p = loess();
  bddynobj o(p, true, 0.001);
  // The arrays count from 1. Layer 1 goes a tenth of the way from 1.5 to 1.0, giving 1.45, while
  // layer 2 at 0.9 is already below its 1.0 and would become denser if the rule were applied to
  // it.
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
    // With 20 % clay the base is 1.78345 - 0.162 = 1.62145 and the exponent (1.62145 -
    // 2.684)/140.943 = -0.0075389. The reference is 1.62145 · exp(10 · -0.0075389 · 1.5) =
    // 1.44808; the stored exponent leaves out the factor 10.
    EXPECT_NEAR(o.bd_ref[i], 1.44808, 1e-5) << i;
    EXPECT_NEAR(p.bd_exponent[i], -0.0075389, 1e-7) << i;
  }
}

// Each layer isolates one process: layer 1 settles, layer 2 is too dense to settle and layer 3
// freezes. Bioturbation then lowers all three by 0.002 · 0.5 = 0.001.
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
  // The previous mean is taken before the day's processes, so it already holds the 1.6 set by
  // hand: 4.5/3 = 1.5.
  EXPECT_NEAR(o.bd_mean_prev, (1.45 + 1.6 + 1.45) / 3, 1e-15);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(p.bd_layer[i], o.bd[i]);
    EXPECT_NEAR(p.pv_layer[i], (1 - o.bd[i] / 2.60) * 100, 1e-12);
  }
  // The limits follow the looser soil.
  EXPECT_NE(p.pwp_layer[3], 12);
  // The change is old minus new, so a falling wilting point gives a positive value.
  EXPECT_NEAR(p.pwp_change[3], 12 - p.pwp_layer[3], 1e-12);
  EXPECT_TRUE(o.limits_changed);
  EXPECT_EQ(o.load_index, 0);
  // Each layer keeps its mass, so its 10 cm are scaled by starting density over present density;
  // layer 2 at 1.599 shrinks to about 9.07 cm.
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
  // This percolation would settle layer 1 on a day with carbon, so the unchanged 1.45 below shows
  // that the whole step was skipped.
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

  // The constructor reports the missing ARD, once and before any day runs. The daily step then
  // leaves log_pc at -99 but still works out the densities.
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
  // 0.5 vol % lies below the curve's residual water, so no finite suction belongs to it. The
  // constructor names the layer, and the step then leaves this limit alone while still updating
  // the field capacity.
  p.pwp_layer[2] = 0.5;
  bddynobj o(p, true, 0.001);
  EXPECT_FALSE(std::isfinite(o.h_pwp[2]));
  EXPECT_NE(msg_list.back().find("wilting point of layer 2"), std::string::npos);
  sysstat s = quiet_day();
  // Bioturbation of 0.001 · 10 lowers layer 2 from 1.45 to 1.44; without a changed density the
  // field capacity would stay at 33 and the last check would prove nothing.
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
  // Layers 1 to 3 keep their density and count 10 cm each; layers 4 and 5 give 9.67 and 12.08 cm,
  // in total 51.75 cm against a nominal depth of 50.
  EXPECT_NEAR(o.ap_height, 10 * (3 + 1.45 / 1.5 + 1.45 / 1.2), 1e-9);
  EXPECT_EQ(o.depth_cm, 50);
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
    // Pores come to 20.61 vol %, so FC starts at 19.61 and PWP at 18.61.
    p.pv_layer[i] = (1 - 2.15 / 2.708) * 100;
    p.fc_layer[i] = p.pv_layer[i] - 1;
    p.pwp_layer[i] = p.pv_layer[i] - 2;
  }
  bddynobj o(p, true, 0.001);
  const std::size_t lines = msg_list.size();
  for (int day = 0; day < 2; ++day) {
    sysstat s = quiet_day();
    s.ks.tag += day;
    // The step lowers the particle density from 2.708 to about 2.59, which shrinks the pores to
    // about 17 vol %, below both old limits, so they have to be cut.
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
  // Two days and three layers yield a single line, which names layer 1 and carries the first day's
  // date.
  ASSERT_EQ(msg_list.size(), lines + 1);
  EXPECT_NE(msg_list.back().find("10.04.2001 soil structure: layer 1 gets FC "), std::string::npos) << msg_list.back();
  EXPECT_NE(msg_list.back().find("limited to FC "), std::string::npos);
}
