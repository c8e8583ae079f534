#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/message_list.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "platform/program_end.h"
#include "soil/darcy.h"
#include "soil/soil_profile.h"
#include "soil/soil_water.h"
#include "soil/start_values.h"
#include "tests/support/test_env.h"
#include "tests/soil/soil_water_fixture.h"

namespace {

using gorvo::test::TestEnv;
using namespace gorvo::test::soil_water_fixture;

TEST(EvaporationWeights, HandCheckedTable) {
  struct row {
    double x;
    double w2[2];
    double w3[3];
  } rows[] = {
      {0, {0.75, 0.25}, {0.555556, 0.333333, 0.111111}},
      {1, {0.804905, 0.195095}, {0.626545, 0.292403, 0.081052}},
      {3, {0.850692, 0.149308}, {0.696450, 0.244329, 0.059221}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.x);
    for (int i = 1; i <= 2; ++i) EXPECT_NEAR(evaporation_weight(i, 2, r.x), r.w2[i - 1], 1e-6);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(evaporation_weight(i, 3, r.x), r.w3[i - 1], 1e-6);
  }
  EXPECT_EQ(evaporation_weight(1, 1, 2.0), 1);
  EXPECT_EQ(evaporation_weight(4, 3, 2.0), 0);
}

TEST(EvaporationWeights, EveryDepthSumsToOne) {
  for (double x : {0.0, 0.0005, 1.0, 3.0, -0.5}) {
    for (int k = 1; k <= 20; ++k) {
      double sum = 0;
      for (int i = 1; i <= k; ++i) sum += evaporation_weight(i, k, x);
      EXPECT_NEAR(sum, 1, 1e-12) << "x " << x << " k " << k;
    }
  }
}

TEST_F(Water, TableCoversDeepEvaporation) {
  // NUNB beyond five layers reads real weights, not past the table.
  soilprofil p = test_profile(12);
  BWTVSS w = make(p, 8.4, 1.0);
  EXPECT_EQ(w.nunb, 8);
  double sum = 0;
  for (int i = 1; i <= 8; ++i) {
    EXPECT_DOUBLE_EQ(w.weight(i, 8), evaporation_weight(i, 8, 1.0)) << i;
    sum += w.weight(i, 8);
  }
  EXPECT_NEAR(sum, 1, 1e-12);
  EXPECT_DOUBLE_EQ(w.weight(20, 20), evaporation_weight(20, 20, 1.0));
  EXPECT_EQ(w.w_off[5], 11);

  EXPECT_EQ(make(p, 30).nunb, 12);   // at most the layer count
  EXPECT_EQ(make(p, 2.5).nunb, 2);   // halves to even
  EXPECT_EQ(make(p, -3).nunb, 0);
  ASSERT_GE(msg_list.size(), 2u);
  EXPECT_EQ(msg_list[1], "  1: water dynamics: KoGl");
}

// ---- withdraw_layers ------------------------------------------------------------

TEST_F(Water, WithdrawFromFreshInfiltration) {
  soilprofil p = test_profile(3);
  BWTVSS w = make(p);
  sysstat s = day(100, {30, 30, 30});
  s.entz[2] = 7;
  w.infil = 5;
  EXPECT_DOUBLE_EQ(w.withdraw_layers(s, 3, 0.8, 3), 2.4);
  EXPECT_DOUBLE_EQ(s.entz[1], 2.4);
  EXPECT_EQ(s.entz[2], 0);
}

TEST_F(Water, WithdrawByWetDepth) {
  soilprofil p = test_profile(3);
  BWTVSS w = make(p);
  w.infil = 1;  // layer 1 holds it on top of field capacity
  struct row {
    std::vector<double> water;
    std::vector<double> entz;
  } rows[] = {
      // all wet: depth 3 with the weights 5/9, 3/9, 1/9 of the rest 3, plus the infiltration
      {{36, 30, 30}, {3 * 5.0 / 9 + 1, 1, 3.0 / 9}},
      // layer 2 half dry: wet depth 1
      {{36, 20, 30}, {4, 0, 0}},
      // the deepest layer is not asked: dry layer 3 still takes its weight
      {{36, 30, 10}, {3 * 5.0 / 9 + 1, 1, 3.0 / 9}},
  };
  for (const row& r : rows) {
    sysstat s = day(100, {r.water[0], r.water[1], r.water[2]});
    double total = w.withdraw_layers(s, 4, 1, 3);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(s.entz[i], r.entz[static_cast<std::size_t>(i - 1)], 1e-12) << i;
    EXPECT_NEAR(total, 4, 1e-12);
  }
}

TEST_F(Water, DryTopLayerSearchesTheDepth) {
  // y = 0.5, 1, 0: depth 1 gives r 0.5, depth 2 r 0.625, depth 3 r 0.6111
  // falls below; depth 2 is withdrawn with its own weights.
  soilprofil p = test_profile(3);
  BWTVSS w = make(p);
  sysstat s = day(100, {20, 30, 10});
  w.infil = 0;
  double total = w.withdraw_layers(s, 2, 1, 3);
  EXPECT_NEAR(s.entz[1], 0.75, 1e-12);
  EXPECT_NEAR(s.entz[2], 0.5, 1e-12);
  EXPECT_EQ(s.entz[3], 0);
  EXPECT_NEAR(total, 1.25, 1e-12);

  // depth 1: the rest scaled by the availability of layer 1
  sysstat one = day(100, {20, 30, 10});
  w.infil = 0.5;  // part of layer 1's water is today's infiltration
  EXPECT_NEAR(w.withdraw_layers(one, 2, 0.5, 1), 1.5 * (9.5 / 20) * 0.5 + 0.5 * 0.5, 1e-12);
}

TEST_F(Water, NoWithdrawalWithoutDepthOrSurface) {
  soilprofil p = test_profile(3);
  BWTVSS w = make(p);
  sysstat s = day(100, {30, 30, 30});
  s.entz[1] = 9;
  EXPECT_EQ(w.withdraw_layers(s, 2, 1, 0), 0);
  EXPECT_EQ(s.entz[1], 0);
  s.entz[1] = 9;
  EXPECT_EQ(w.withdraw_layers(s, 2, 0.0009, 3), 0);
  EXPECT_EQ(s.entz[1], 0);
}

// ---- plant water check ----------------------------------------------------------

TEST_F(Water, RequestLeavingExactlySixTenthsOfWiltingPointIsRefused) {
  soilprofil p = test_profile(2);
  BWTVSS w = make(p);
  sysstat s = day(1, {20, 20});
  s.entz[1] = 14;   // leaves 6 = 0.6·10
  s.entz[2] = 13.9;
  w.check_plant_water(s);
  EXPECT_EQ(w.plant_req[1], 0);
  EXPECT_DOUBLE_EQ(w.plant_req[2], 13.9);
  ASSERT_FALSE(msg_list.empty());
  EXPECT_EQ(msg_list.back(), "  2: 01.01.2001 Lyr1: impossible plant water request ");
}

// A refused request is water the crop did not get: its transpiration and
// the ratio to its demand fall by the share refused; a day with nothing
// refused keeps both to the last bit.
TEST_F(Water, RefusedRequestIsTakenFromTheCropsTranspiration) {
  struct row {
    const char* what;
    double top_request;
  } rows[] = {{"layer 1 refused", 14}, {"nothing refused", 13.9}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    soilprofil p = test_profile(2);
    BWTVSS w = make(p, 1);
    sysstat s = day(150, {20, 20});
    s.wett.lt = 12;
    w.pre_step(s);
    s.entz[1] = r.top_request;  // 14 leaves 6 = 0.6·10: refused
    s.entz[2] = 6;
    s.wett.trans = r.top_request + 6;
    s.wett.trstr = 0.8;
    w.check_plant_water(s);
    w.step(s);
    if (r.top_request == 14) {
      EXPECT_DOUBLE_EQ(s.wett.trans, 6);
      EXPECT_DOUBLE_EQ(s.wett.trstr, 0.8 * 6 / 20);
    } else {
      EXPECT_EQ(s.wett.trans, 19.9);
      EXPECT_EQ(s.wett.trstr, 0.8);
    }
    EXPECT_GE(s.aet - s.ae_srf, s.wett.trans - 1e-12);
  }
}

// ---- pre-step: surface ------------------------------------------------------------

TEST_F(Water, SnowMeltDay) {
  soilprofil p = test_profile(3);
  BWTVSS w = make(p);
  sysstat s = day(40, {30, 30, 30});
  s.ks.snow = 10;
  s.wett.lt = 2;
  s.wett.rf = 80;
  s.wett.niedk = 5;
  s.wett.pe = 1;
  s.wett.pet = 2;
  s.Infilt = 5;  // the cycle's precipitation of a snowy day
  w.pre_step(s);
  EXPECT_NEAR(w.evap_sum, 0.216470, 1e-6);  // sublimation
  EXPECT_NEAR(s.ks.snow, 6.282851, 1e-6);   // 10 - 0.216470 - melt 3.500679
  EXPECT_NEAR(w.infil, 8.500679, 1e-6);
  EXPECT_NEAR(s.Infilt, 8.500679, 1e-6);
  EXPECT_NEAR(s.wett.pet, 0.216470, 1e-6);
  EXPECT_NEAR(s.ks.bofeu[1], 38.500679, 1e-6);
  EXPECT_EQ(w.n_evap, 0);
  EXPECT_EQ(w.evap_soil, 0);
  EXPECT_EQ(s.ks.speisch, 0);
  EXPECT_NEAR(s.trnsp_soll, 0.216470, 1e-6);
  // The sublimation is the snow's evaporation of the day.
  EXPECT_NEAR(s.ae_srf, 0.216470, 1e-6);

  // Saturated air: vapour condenses on the pack, v = 1.202611 hPa as mm,
  // an evaporation of -v/2.51 that the day's evapotranspiration holds too.
  sysstat d = day(40, {30, 30, 30});
  d.ks.snow = 10;
  d.wett.lt = 2;
  d.wett.rf = 100;
  w.pre_step(d);
  w.step(d);
  EXPECT_NEAR(w.evap_sum, -0.479128, 1e-6);
  EXPECT_NEAR(d.ae_srf, -0.479128, 1e-6);
  EXPECT_NEAR(d.aet, d.ae_srf, 1e-12);
}

TEST_F(Water, ColdDayWithSnowEvaporatesFromThePack) {
  soilprofil p = test_profile(3);
  BWTVSS w = make(p);
  sysstat s = day(20, {30, 30, 30});
  s.ks.snow = 0.5;
  s.ks.szep = 0.3;
  s.wett.lt = 0.5;
  s.wett.niedk = 2;
  s.wett.pe = 1.2;
  s.Infilt = 2;
  w.pre_step(s);
  EXPECT_DOUBLE_EQ(w.evap_sum, 1.2);
  EXPECT_NEAR(s.ks.snow, 1.6, 1e-12);  // 0.5 + 2 + 0.3 - 1.2
  EXPECT_EQ(s.ks.szep, 0);
  EXPECT_EQ(s.Infilt, 0);
  EXPECT_EQ(w.infil, 0);
  EXPECT_EQ(w.evap_soil, 0);
  EXPECT_DOUBLE_EQ(s.ae_srf, 1.2);
  EXPECT_EQ(s.ks.bofeu[1], 30);
}

TEST_F(Water, FrozenSoilRunsOff) {
  soilprofil p = test_profile(3);
  struct row {
    double botem;
    bool pond;
    double runoff, layer1;
  } rows[] = {{-0.5, false, 4, 30}, {-0.4, false, 0, 34}, {-0.5, true, 0, 34}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.botem);
    BWTVSS w = make(p, 3, 0, r.pond);
    sysstat s = day(60, {30, 30, 30});
    s.ks.botem[1] = r.botem;
    s.wett.lt = 3;
    s.Infilt = 4;
    w.pre_step(s);
    EXPECT_EQ(s.obflflux, r.runoff);
    EXPECT_EQ(s.ks.bofeu[1], r.layer1);
    EXPECT_EQ(s.Infilt, 4 - r.runoff);
  }
}

TEST_F(Water, TranspirationAfterInterceptionIsContinuous) {
  soilprofil p = test_profile(3);
  BWTVSS w = make(p);
  struct row {
    double store, evap, left, transp;
    double rain = 1;
  } rows[] = {{1, 1, 0, 2},
              {1.999, 1.999, 0, 0.002},
              {2, 2, 0, 0},
              {3, 2, 1, 0},
              // a dry day: what the demand leaves stays on the canopy
              {3, 2, 1, 0, 0},
              {1, 1, 0, 2, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.store);
    SCOPED_TRACE(r.rain);
    sysstat s = day(150, {30, 30, 30});
    s.ks.szep = r.store;
    s.wett.lt = 15;
    s.wett.niedk = r.rain;
    s.wett.pei = 2;
    s.wett.pet = 4;
    w.pre_step(s);
    EXPECT_NEAR(w.transp_pot, r.transp, 1e-12);
    EXPECT_NEAR(s.trnsp_soll, r.transp, 1e-12);
    EXPECT_NEAR(w.evap_sum, r.evap, 1e-12);
    EXPECT_NEAR(s.ks.szep, r.left, 1e-12);
  }
}

TEST_F(Water, MarkedShareDilutedByInfiltrationAndGuarded) {
  soilprofil p = test_profile(3);
  BWTVSS w = make(p);
  w.marked[1] = 0.6;
  sysstat s = day(150, {30, 30, 30});
  s.wett.lt = 10;
  s.Infilt = 10;
  w.pre_step(s);
  EXPECT_NEAR(w.marked[1], 0.6 * 30 / 40, 1e-12);

  w.marked[1] = 0.6;
  sysstat dry = day(150, {0, 30, 30});
  dry.wett.lt = 10;
  w.pre_step(dry);
  EXPECT_EQ(w.marked[1], 0.6);
}

// ---- cascade --------------------------------------------------------------------

TEST_F(Water, CascadePercolation) {
  soilprofil p = test_profile(3);
  struct row {
    const char* what;
    int tag;
    std::vector<double> water;
    double layer1_temp;
    double q;
  } rows[] = {
      {"e 5, r 0.1", 105, {35, 20, 20}, 5, 5 * 0.5 / 1.5},
      {"seasonal factor at day 196", 196, {35, 20, 20}, 5, 2.347472271659375},
      {"e at 0.0001", 105, {30.0001, 20, 20}, 5, 0},
      {"lower layer at pore volume", 105, {35, 45, 20}, 5, 0},
      {"frozen layer", 105, {35, 20, 20}, -0.1, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    BWTVSS w = make(p);
    sysstat s = day(r.tag, {r.water[0], r.water[1], r.water[2]});
    s.ks.botem[1] = r.layer1_temp;
    w.step(s);
    EXPECT_NEAR(s.perko[1], r.q, 1e-9);
    EXPECT_NEAR(s.ks.bofeu[1], r.water[0] - r.q, 1e-9);
    if (r.water[1] < 30) {
      EXPECT_NEAR(s.ks.bofeu[2], r.water[1] + r.q, 1e-9);
    }
  }
}

TEST_F(Water, CascadeBelowTheProfileAndDrain) {
  soilprofil p = test_profile(3);
  p.drain_depth = 1;
  p.drain_effect = 0.4;
  BWTVSS w = make(p);
  sysstat s = day(105, {35, 20, 40});
  w.step(s);
  const double q1 = 5 * 0.5 / 1.5, q3 = 10 * 1.0 / 2.0;
  EXPECT_NEAR(s.drain_flow, 0.4 * q1, 1e-12);
  EXPECT_NEAR(w.drain_day, 0.4 * q1, 1e-12);
  EXPECT_NEAR(s.perko[1], 0.6 * q1, 1e-12);
  EXPECT_NEAR(s.ks.bofeu[1], 35 - q1, 1e-12);
  EXPECT_NEAR(s.ks.bofeu[2], 20 + 0.6 * q1, 1e-12);
  EXPECT_NEAR(s.ks.bofeu[3], 40 - q3, 1e-12);
  for (int i = 3; i <= 20; ++i) EXPECT_NEAR(s.perko[i], q3, 1e-12) << i;
  EXPECT_NEAR(s.grndwssrbldng, q3, 1e-12);
}

TEST_F(Water, StepWithdrawsEvaporationAndPlantWater) {
  soilprofil p = test_profile(3);
  p.stone_content[2] = 20;
  BWTVSS w = make(p);
  sysstat s = day(105, {30, 30, 30});
  s.trnsp_soll = 3;
  w.evap_layer[1] = 1;
  w.plant_req[1] = 0.5;
  w.plant_req[2] = 1.6;
  w.evap_sum = 1;
  w.evap_soil = 1;
  w.infil = 2;
  w.step(s);
  EXPECT_NEAR(s.ks.bofeu[1], 28.5, 1e-12);
  EXPECT_NEAR(s.ks.bofeu[2], 28, 1e-12);  // 1.6 mm of the fine soil's 80 %
  EXPECT_DOUBLE_EQ(w.transp_sum, 2.1);
  EXPECT_DOUBLE_EQ(w.et_day, 3.1);
  EXPECT_DOUBLE_EQ(s.aet, 3.1);
  EXPECT_NEAR(w.transp_def, -0.1, 1e-12);
  EXPECT_NEAR(s.wett.wbil, 2 - 1 - 2.1, 1e-12);
  EXPECT_NEAR(s.tension[1], w.water_tension(1, 28.5), 1e-12);
}

TEST_F(Water, TensionFromRetentionCurve) {
  soilprofil p = test_profile(1);
  BWTVSS w = make(p);
  // s = (0.45/0.3)^3, h = (s - 1)^(1/1.5)/0.02
  EXPECT_NEAR(w.water_tension(1, 30), 89.00459198627492, 1e-9);
  EXPECT_EQ(w.water_tension(1, 50), 0);  // above θs: no suction
  EXPECT_TRUE(std::isfinite(w.water_tension(1, 0)));
  EXPECT_DOUBLE_EQ(w.water_tension(1, 0), w.water_tension(1, -3));
}

TEST_F(Water, RunoffRetentionAndPond) {
  soilprofil p = test_profile(1);
  p.k_drain[1] = 0;
  struct row {
    bool retention, pond;
    double runoff, layer1;
  } rows[] = {{false, false, 20, 45}, {true, false, 65 - 58.427, 58.427}, {false, true, 0, 65}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.retention);
    BWTVSS w = make(p, 1, 0, r.pond);
    w.srf_wret = r.retention;
    sysstat s = day(105, {65});
    w.step(s);
    EXPECT_NEAR(s.obflflux, r.runoff, 1e-9);
    EXPECT_NEAR(s.ks.bofeu[1], r.layer1, 1e-9);
    EXPECT_EQ(w.sat_top, 1);
  }
}

TEST_F(Water, WaterAboveSaturationMovesUp) {
  soilprofil p = test_profile(3);
  for (int i = 1; i <= 3; ++i) p.k_drain[i] = 0;
  BWTVSS w = make(p);
  sysstat s = day(105, {40, 44, 50});
  w.step(s);
  EXPECT_EQ(w.sat_top, 3);
  EXPECT_NEAR(s.ks.bofeu[3], 45, 1e-12);
  EXPECT_NEAR(s.ks.bofeu[2], 45, 1e-12);
  EXPECT_NEAR(s.ks.bofeu[1], 44, 1e-12);
  EXPECT_EQ(s.obflflux, 0);
}

TEST_F(Water, IncubationChangesOnlyWaterContents) {
  soilprofil p = test_profile(3);
  BWTVSS w = make(p);
  sysstat s = day(105, {35, 20, 40});
  s.wett.inkub = true;
  s.wett.theta = 25;
  s.perko[1] = 7;
  s.aet = 1.5;
  w.et_day = 0.7;
  w.step(s);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(s.ks.bofeu[i], 25);
  EXPECT_EQ(s.perko[1], 7);
  EXPECT_EQ(s.aet, 1.5);
  EXPECT_EQ(w.et_day, 0.7);
  s.wett.theta_opt = true;
  w.step(s);
  EXPECT_EQ(s.ks.bofeu[3], 22.5);
}

TEST_F(Water, LayerOutsideTheProfileQueuesAMessage) {
  soilprofil p = test_profile(3);
  BWTVSS w = make(p);
  double out = -1;
  w.get_pwp(2, out);
  EXPECT_EQ(out, 10);
  w.get_fc(2, out);
  EXPECT_EQ(out, 30);
  out = -1;
  w.get_pwp(4, out);
  w.get_fc(0, out);
  EXPECT_EQ(out, -1);
  ASSERT_EQ(queued().size(), 2u);
  EXPECT_EQ(queued()[0], "BWTVSS.get_pwp: unbelegtes Bodensegment");
  EXPECT_EQ(queued()[1], "BWTVSS.get_pwp: unbelegtes Bodensegment");
  EXPECT_EQ(ess_connex->first_msg->code, 2);
}

// ---- groundwater ----------------------------------------------------------------

TEST_F(Water, HydromorphicProfileStartsSaturated) {
  soilprofil p = test_profile(3);
  p.hydromorphic = true;
  p.ks_hydromorphic = 0.2;
  p.stone_content[3] = 20;
  start.bofeu[3] = 30;
  BWTVSS w = make(p);
  EXPECT_EQ(w.gw_layer, 3);
  EXPECT_EQ(w.gw_coeff, 0.2);
  EXPECT_EQ(start.bofeu[3], 45);
  EXPECT_EQ(w.perc_coeff[1], 0.1);
  EXPECT_EQ(w.perc_coeff[2], 0);
  EXPECT_EQ(w.perc_coeff[3], 0);
  w.water_copy_profile();
  EXPECT_EQ(w.perc_coeff[2], 0);

  // The water table keeps the stony layer at its pore volume, not above.
  sysstat s = day(105, {30, 30, 45});
  w.plant_req[3] = 2;
  w.step(s);
  EXPECT_NEAR(s.ks.bofeu[3], 45, 1e-12);
  EXPECT_NEAR(s.perko[3], 0 - 2, 1e-12);
  EXPECT_NEAR(w.gw_uptake, 2, 1e-12);
}

TEST_F(Water, SaturatedZoneDrainsToGroundwater) {
  soilprofil p = test_profile(3);
  for (int i = 1; i <= 3; ++i) p.k_drain[i] = 0;
  p.hydromorphic = true;
  p.ks_hydromorphic = 0.5;
  BWTVSS w = make(p);
  sysstat s = day(105, {31, 45, 45});
  w.plant_req[3] = 1;  // uptake takes the groundwater layer below saturation
  w.step(s);
  // sat_top 2: excess (31 - 30) + (45 - 30) = 16, budget 8 leaves layer 2
  EXPECT_EQ(w.sat_top, 2);
  EXPECT_NEAR(w.gw_excess, 16, 1e-12);
  EXPECT_NEAR(s.ks.bofeu[2], 37, 1e-12);
  EXPECT_NEAR(s.perko[2], 8, 1e-12);
  EXPECT_NEAR(s.perko[3], 8 - 1, 1e-12);
  EXPECT_NEAR(s.ks.bofeu[3], 45, 1e-12);
}

TEST_F(Water, OneLayerHydromorphicProfile) {
  soilprofil p = test_profile(1);
  p.hydromorphic = true;
  BWTVSS w = make(p, 1);
  EXPECT_EQ(w.gw_layer, 1);
  EXPECT_EQ(w.perc_coeff[1], 0);
  EXPECT_EQ(w.perc_coeff[2], 0.1);  // below the profile: untouched
  sysstat s = day(105, {45});
  w.plant_req[1] = 1;
  w.step(s);
  EXPECT_NEAR(s.perko[1], -1, 1e-12);
  EXPECT_NEAR(s.ks.bofeu[1], 45, 1e-12);
}

// ---- guarded divisions ------------------------------------------------------------

TEST_F(Water, NoNaNFromEmptyLayersOrStonesOnly) {
  soilprofil p = test_profile(20);
  p.stone_content[2] = 100;
  BWTVSS w = make(p);
  sysstat s = day(105, {35, 20, 30});
  for (int i = 4; i <= 20; ++i) s.ks.bofeu[i] = 0;
  w.marked[2] = 0.5;
  w.plant_req[2] = 1;
  w.step(s);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_TRUE(std::isfinite(s.ks.bofeu[i])) << i;
    EXPECT_TRUE(std::isfinite(w.marked[i])) << i;
    EXPECT_TRUE(std::isfinite(s.tension[i])) << i;
  }
  EXPECT_TRUE(std::isfinite(s.aet));
  EXPECT_EQ(deep_uptake_share, 0);
}

// ---- balance ----------------------------------------------------------------------

// A layer's water content is that of its fine earth; every flux is water
// over the whole layer. The water the profile holds is the fine-earth share
// times the content: with stones the day closes as without.
TEST_F(Water, DayClosesTheWaterBalance) {
  struct row {
    const char* what;
    std::vector<double> stones;  // per cent, layers 1-5
    double rain;
  } rows[] = {
      {"no stones", {0, 0, 0, 0, 0}, 30},
      {"40 % in every layer", {40, 40, 40, 40, 40}, 30},
      {"40 % in the top layer", {40, 0, 0, 0, 0}, 30},
      {"stones of every share", {10, 60, 0, 30, 80}, 30},
      {"a storm on stones", {40, 40, 40, 40, 40}, 150},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    soilprofil p = test_profile(5);
    p.drain_depth = 2;
    p.drain_effect = 0.3;
    for (int i = 1; i <= 5; ++i) p.stone_content[i] = r.stones[static_cast<std::size_t>(i - 1)];
    BWTVSS w = make(p, 3, 1.0);
    sysstat s = day(150, {38, 36, 34, 33, 44});
    s.wett.lt = 12;
    s.wett.pe = 2.5;
    s.wett.pet = 4;
    s.wett.pei = 1;
    s.wett.niedk = r.rain;
    s.Infilt = r.rain;
    auto held = [&] {  // mm
      double sum = 0;
      for (int i = 1; i <= 5; ++i) sum += (1 - p.stone_content[i] / 100) * s.ks.bofeu[i];
      return sum;
    };
    const double before = held();
    w.pre_step(s);
    for (int i = 1; i <= 5; ++i) s.entz[i] = 0.4;  // the crop's requests
    w.check_plant_water(s);
    w.step(s);
    double withdrawn = 0;
    for (int i = 1; i <= 5; ++i) withdrawn += s.entz[i];
    const double out = withdrawn + s.perko[5] + s.drain_flow + s.obflflux;
    EXPECT_NEAR(held() - before, r.rain - out, 1e-9);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_LE(s.ks.bofeu[i], 45 + 1e-9) << "layer " << i;
      EXPECT_GE(s.ks.bofeu[i], 0) << "layer " << i;
    }
  }
}

// The fine earth of a stony layer drains as it would without stones, and
// the layer passes on its share of that: never below field capacity.
TEST_F(Water, StonyLayerDrainsItsFineEarthToFieldCapacityAtMost) {
  soilprofil p = test_profile(2);
  p.k_drain[1] = 1;
  p.stone_content[1] = 40;
  BWTVSS w = make(p);
  sysstat s = day(105, {40, 20});  // seasonal factor 1
  w.step(s);
  const double drop = 10 * 10.0 / 11;  // e (e r) / (e r + 1), e 10, r 1
  EXPECT_NEAR(s.ks.bofeu[1], 40 - drop, 1e-9);
  EXPECT_NEAR(s.perko[1], 0.6 * drop, 1e-9);
  EXPECT_NEAR(s.ks.bofeu[2], 20 + 0.6 * drop, 1e-9);
}

// The deep storage layers take the share of the lowest layer's water that
// the crop took today: 3 mm against the 12 mm left of the 15 mm that 50 %
// stones hold at 30 %.
TEST_F(Water, DeepUptakeShareOfAStonyLowestLayer) {
  soilprofil p = test_profile(20);
  p.stone_content[20] = 50;
  BWTVSS w = make(p);
  sysstat s = day(105, {});
  for (int i = 1; i <= 20; ++i) s.ks.bofeu[i] = 30;
  w.plant_req[20] = 3;
  w.step(s);
  EXPECT_NEAR(deep_uptake_share, 3.0 / 12, 1e-12);
}

// ---- Darcy mode -------------------------------------------------------------------

TEST_F(Water, DarcyModeWithoutGridIsAnError) {
  TestEnv env;  // answers the error dialog
  std::unique_ptr<darcy_grid> saved = std::move(darcy);
  soilprofil p = test_profile(3);
  BWTVSS w = make(p, 3, 0, false, "DARCY");
  sysstat s = day(105, {30, 30, 30});
  EXPECT_THROW(w.step(s), gorvo::platform::program_end);
  darcy = std::move(saved);
}

// The Darcy tests' horizon, of saturated conductivity k0.
vg_rec grid_horizon(double k0) {
  vg_rec hyd;
  hyd.theta_s = hyd.theta_s_est = hyd.theta_s_copy = 0.45;
  hyd.alpha = 0.02;
  hyd.n = 2;
  hyd.m = 0.5;
  hyd.k0 = k0;
  return hyd;
}

TEST_F(Water, DarcyModeHandsTheNetInflowToTheGrid) {
  std::unique_ptr<darcy_grid> saved = std::move(darcy);
  darcy_setup();
  darcy_add_horizon(4, grid_horizon(10));
  darcy_set_bottom(1, 2000);

  soilprofil p = test_profile(4);
  BWTVSS w = make(p, 2, 0, false, "DARCY");
  sysstat s = day(150, {30, 28, 27, 26});
  s.wett.lt = 14;
  s.wett.pe = 1.5;
  s.wett.gwd = 2000;
  s.Infilt = 6;
  auto stored = [&] { return s.ks.bofeu[1] + s.ks.bofeu[2] + s.ks.bofeu[3] + s.ks.bofeu[4]; };
  const double before = stored();
  w.pre_step(s);
  w.step(s);
  double withdrawn = 0;
  for (int i = 1; i <= 4; ++i) withdrawn += s.entz[i];
  EXPECT_NEAR(withdrawn, 1.5, 1e-12);
  EXPECT_GT(s.perko[4], 0);
  EXPECT_EQ(s.grndwssrbldng, s.perko[4]);
  EXPECT_NEAR(stored() - before, 6 - withdrawn - s.perko[4] - s.obflflux, 1e-9);
  EXPECT_GT(s.tension[2], 0);
  darcy = std::move(saved);
}

// A grid of four layers in one horizon whose conductivity is too slow to
// lift the deeper layers' water to a dry top within the day.
void slow_grid() {
  darcy_setup();
  darcy_add_horizon(4, grid_horizon(0.01));
  darcy_set_bottom(1, 2000);
}

// A warm day's requests on the slow grid: 2 mm of soil evaporation asked
// of layer 1, 30 mm of the crop's uptake of layers 2 and 3.
void dry_top_requests(BWTVSS& w, sysstat& s) {
  s.wett.gwd = 2000;
  s.wett.lt = 14;
  w.evap_layer[1] = 2;
  w.evap_soil = 2;
  w.evap_sum = 2;
  s.entz[2] = 12;
  s.entz[3] = 18;
  s.wett.trans = 30;
  s.wett.trstr = 0.75;
  s.trnsp_soll = 32;
}

// That day on the slow grid from a dry top (1, 30, 30, 30).
class DryTopDay : public Water {
 protected:
  DryTopDay() {
    slow_grid();
    dry_top_requests(w, s);
  }
  ~DryTopDay() override { darcy = std::move(saved); }

  std::unique_ptr<darcy_grid> saved = std::move(darcy);
  soilprofil p = test_profile(4);
  BWTVSS w = make(p, 2, 0, false, "DARCY");
  sysstat s = day(150, {1, 30, 30, 30});
};

// The Darcy model draws the whole day's withdrawal through the surface. A
// dry top layer cannot give a deeper layer's uptake: the water contents stay
// real and the day's evapotranspiration is the water that left the soil.
// What the top could not give is cut from the soil evaporation first, then
// from the transpiration, and the crop gets the cut in the same share: its
// transpiration, the ratio to its demand and its layers' uptake.
TEST_F(DryTopDay, DarcyModeWithADryTopGivesOnlyWhatTheSoilHolds) {
  w.check_plant_water(s);
  auto stored = [&] { return s.ks.bofeu[1] + s.ks.bofeu[2] + s.ks.bofeu[3] + s.ks.bofeu[4]; };
  const double before = stored();
  w.step(s);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(std::isfinite(s.ks.bofeu[i])) << i;
    EXPECT_GE(s.ks.bofeu[i], 0) << i;
  }
  const double unmet = darcy->unmet;
  ASSERT_GT(unmet, 2);
  ASSERT_LT(unmet, 32);
  EXPECT_NEAR(s.aet, 32 - unmet, 1e-9);
  EXPECT_NEAR(w.transp_def, unmet, 1e-9);
  EXPECT_NEAR(stored() - before, -s.aet - s.perko[4] - s.obflflux, 1e-9);
  const double given = 30 - (unmet - 2);  // the crop's share of the water that left
  EXPECT_EQ(w.evap_soil, 0);
  EXPECT_NEAR(w.transp_sum, given, 1e-12);
  EXPECT_NEAR(s.wett.trans, given, 1e-12);
  EXPECT_NEAR(s.wett.trstr, 0.75 * given / 30, 1e-12);
  EXPECT_NEAR(s.entz[1], 0, 1e-12);
  EXPECT_NEAR(s.entz[2], 12 * given / 30, 1e-12);
  EXPECT_NEAR(s.entz[3], 18 * given / 30, 1e-12);
}

// The soil answers the crop when it asks (before its growth and N uptake);
// the day's state then changes in the step as it did when the check ran
// after growth: for the same requests, and the same nitrate taken up in
// between, the answer followed by the step leaves every water and nitrate
// figure of the day as the check followed by the step does, to the last
// bit. The crop learns the cut at once: its transpiration, the ratio to its
// demand and what each layer gave it.
TEST_F(Water, TheCropsAnswerBeforeGrowthLeavesTheDayAsTheCheckAfterIt) {
  struct row {
    const char* what;
    const char* mode;
    std::vector<double> water;    // layers 1-4
    std::vector<double> request;  // layers 1-3
    bool top_refused;
  } rows[] = {
      {"capacity, nothing refused", "KoGl", {30, 30, 30, 30}, {1, 12, 18}, false},
      // 14 of 20 leaves 6 = 0.6 wilting point: the crop gets 30 of 44 mm.
      {"capacity, layer 1 refused", "KoGl", {20, 30, 30, 30}, {14, 12, 18}, true},
      {"Darcy, a wet top gives all", "DARCY", {30, 28, 27, 26}, {0.2, 0.5, 0.8}, false},
      {"Darcy, a dry top cuts the uptake", "DARCY", {1, 30, 30, 30}, {0, 12, 18}, false},
  };
  struct day_result {
    sysstat s;
    double transp_sum = 0, evap_soil = 0, darcy_unmet = 0;
  };
  const auto run = [&](const row& r, bool answer_first) {
    std::unique_ptr<darcy_grid> saved = std::move(darcy);
    if (std::string(r.mode) == "DARCY") {
      // The dry top's grid cannot lift the deeper water within the day.
      darcy_setup();
      darcy_add_horizon(4, grid_horizon(r.water[0] < 5 ? 0.01 : 10));
      darcy_set_bottom(1, 2000);
    }
    soilprofil p = test_profile(4);
    BWTVSS w = make(p, 2, 0, false, r.mode);
    sysstat s = day(150, {r.water[0], r.water[1], r.water[2], r.water[3]});
    s.wett.gwd = 2000;
    s.wett.lt = 14;
    for (int i = 1; i <= 4; ++i) s.ks.nin[i] = 3.0 * (i + 1);
    w.evap_layer[1] = 2;
    w.evap_soil = 2;
    w.evap_sum = 2;
    const auto req = [&](int i) { return r.request[static_cast<std::size_t>(i - 1)]; };
    const double asked = req(1) + req(2) + req(3);
    for (int i = 1; i <= 3; ++i) s.entz[i] = req(i);
    s.wett.trans = asked;
    s.wett.trstr = 0.75;
    s.trnsp_soll = 32;
    if (answer_first) w.give_crop_water(s);
    // The crop's N uptake, between its request and the day's fluxes.
    s.ks.nin[2] -= 1.5;
    s.ks.nin[3] -= 2.5;
    if (!answer_first) w.check_plant_water(s);
    day_result d;
    if (answer_first) {
      // The day's state is the morning's until the step.
      for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.ks.bofeu[i], r.water[static_cast<std::size_t>(i - 1)]) << i;
      // Darcy's cut: what the top could not give, less the 2 mm of soil
      // evaporation, is taken from the uptake.
      const double cut = darcy ? std::max(0.0, darcy->unmet - 2) : 0;
      if (std::string(r.what).find("dry") != std::string::npos) {
        EXPECT_GT(cut, 0);
      } else {
        EXPECT_EQ(cut, 0);
      }
      const double accepted = asked - (r.top_refused ? req(1) : 0);
      const double kept = (accepted - cut) / accepted;
      const double share = (accepted - cut) / asked;
      EXPECT_NEAR(s.wett.trans, asked * share, 1e-12);
      EXPECT_NEAR(s.wett.trstr, 0.75 * share, 1e-12);
      if (share == 1) {
        EXPECT_EQ(s.wett.trans, asked);
        EXPECT_EQ(s.wett.trstr, 0.75);
      }
      // What each layer gave the crop, for its N uptake.
      EXPECT_NEAR(s.entz[1], r.top_refused ? 0 : req(1) * kept, 1e-12);
      EXPECT_NEAR(s.entz[2], req(2) * kept, 1e-12);
      EXPECT_NEAR(s.entz[3], req(3) * kept, 1e-12);
      EXPECT_EQ(s.entz[4], 0);
    }
    w.step(s);
    d.s = s;
    d.transp_sum = w.transp_sum;
    d.evap_soil = w.evap_soil;
    d.darcy_unmet = darcy ? darcy->unmet : 0;
    darcy = std::move(saved);
    return d;
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const day_result early = run(r, true);
    const day_result late = run(r, false);
    for (int i = 1; i <= 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(early.s.entz[i], late.s.entz[i]);
      EXPECT_EQ(early.s.ks.bofeu[i], late.s.ks.bofeu[i]);
      EXPECT_EQ(early.s.ks.nin[i], late.s.ks.nin[i]);
      EXPECT_EQ(early.s.perko[i], late.s.perko[i]);
      EXPECT_EQ(early.s.tension[i], late.s.tension[i]);
    }
    EXPECT_EQ(early.s.aet, late.s.aet);
    EXPECT_EQ(early.s.ninauswasch, late.s.ninauswasch);
    EXPECT_EQ(early.s.obflflux, late.s.obflflux);
    EXPECT_EQ(early.transp_sum, late.transp_sum);
    EXPECT_EQ(early.evap_soil, late.evap_soil);
    EXPECT_EQ(early.darcy_unmet, late.darcy_unmet);
    EXPECT_EQ(early.s.wett.trans, late.s.wett.trans);
    EXPECT_EQ(early.s.wett.trstr, late.s.wett.trstr);
    EXPECT_GE(early.s.aet, early.s.wett.trans - 1e-12);
  }
}

// A crop that asks twice on one day (the grassland does) gets the day's
// answer twice; the soil is not drawn on again. Water that reaches the
// layers after the answer (a crop's organic matter brings some) stays in
// them.
TEST_F(DryTopDay, ACropAskingAgainGetsTheSameAnswerAndLaterWaterStays) {
  w.give_crop_water(s);
  const double trans = s.wett.trans, trstr = s.wett.trstr, unmet = darcy->unmet;
  const int steps = darcy->steps;
  ASSERT_LT(trans, 30);
  s.entz[2] = 12;
  s.entz[3] = 18;
  s.wett.trans = 30;
  s.wett.trstr = 0.75;
  w.give_crop_water(s);
  EXPECT_EQ(s.wett.trans, trans);
  EXPECT_EQ(s.wett.trstr, trstr);
  EXPECT_EQ(darcy->unmet, unmet);
  EXPECT_EQ(darcy->steps, steps);
  sysstat without = s;
  s.ks.bofeu[1] += 2.5;  // water after the answer
  w.step(s);
  darcy->solve_water(without, without.Infilt - 32);  // what the grid was asked
  darcy->finish_day(without);
  EXPECT_NEAR(s.ks.bofeu[1] - without.ks.bofeu[1], 2.5, 1e-12);
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(s.ks.bofeu[i], without.ks.bofeu[i]) << i;
}

// ---- the run's object -------------------------------------------------------------

TEST(WaterObject, MissingParameterColumnIsADatabaseError) {
  TestEnv env{TestEnv::plain,
              "create table GVOAPARM (ITEM_IX integer primary key, PARMSATZ text, XSI real, NUNB real, ZETU real);"
              "insert into GVOAPARM values (1, 'NORM', 0, 3, 0);"};
  aparm_tab = ado_table_open("GVOAPARM", false);
  parmsatz = aparm_tab.get();
  parmsatz->first();
  soil_profile = std::make_unique<soilprofil>(test_profile(3));
  statrec ks;
  EXPECT_THROW(bwtvss_create(ks, "KoGl", false), ado_table_error);
  parmsatz = nullptr;
  aparm_tab.reset();
  soil_profile.reset();
}

}  // namespace
