#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "platform/settings.h"
#include "soil/darcy.h"
#include "soil/n_transformations.h"
#include "soil/soil_profile.h"
#include "soil/start_values.h"
#include "tests/support/test_env.h"

namespace {

// Curves with m = 1 - 1/n and no conductivity exponent, so that values are
// easy to check by hand: at suction 50 cm, A holds 0.4/√2 with K = 10·(1 -
// √0.5)², B holds 0.5/√1.25 with K = 20·(1 - √0.2)².
vg_rec curve(double theta_r, double theta_s, double alpha, double n, double k0) {
  vg_rec v;
  v.theta_r = v.theta_r_est = theta_r;
  v.theta_s = v.theta_s_est = v.theta_s_copy = theta_s;
  v.alpha = alpha;
  v.n = n;
  v.m = 1 - 1 / n;
  v.k0 = k0;
  v.k_exp = 0;
  return v;
}
const vg_rec rec_a = curve(0, 0.4, 0.02, 2, 10);
const vg_rec rec_b = curve(0, 0.5, 0.01, 2, 20);

// Horizon A down to layer a_bottom, B down to layer b_bottom, closed as the
// profile set-up closes it.
darcy_grid make_grid(int a_bottom, int b_bottom) {
  darcy_grid g;
  g.add_horizon(a_bottom, rec_a);
  g.add_horizon(b_bottom, rec_b);
  g.set_bottom(1, 2000);
  return g;
}

profil_t uniform(double x) {
  profil_t p{};
  for (double& v : p) v = x;
  return p;
}

double sum(const profil_t& p) {
  double s = 0;
  for (double v : p) s += v;
  return s;
}

// Makes `soil_profile` a profile whose plough layer (0: none) has the mean
// pore volume pv, for the day's runoff; released at the end of the scope.
struct plough_layer {
  plough_layer(int depth, double pv) {
    soil_profile = std::make_unique<soilprofil>();
    soil_profile->topsoil_depth = depth;
    soil_profile->layer_count = 20;
    for (int i = 1; i <= 20; ++i) soil_profile->pv_layer[i] = pv;
  }
  ~plough_layer() { soil_profile.reset(); }
};

TEST(DarcyGrid, HorizonsMapOntoSubLayers) {
  darcy_grid g;
  g.add_horizon(3, rec_a);
  g.add_horizon(3, rec_b);  // ends where the last one ended: no layer, still a horizon
  g.add_horizon(26, rec_b);  // the grid ends at layer 20
  EXPECT_EQ(g.n_layer, 20);
  EXPECT_EQ(g.sub_count(), 20);
  ASSERT_EQ(g.horizons.size(), 4u);  // with the empty first element
  EXPECT_EQ(g.horizons[2].above, 3);
  EXPECT_EQ(g.horizons[2].bottom, 3);
  EXPECT_EQ(g.horizons[3].above, 3);
  EXPECT_EQ(g.horizons[3].bottom, 20);
  EXPECT_EQ(g.hor[3], 1);
  EXPECT_EQ(g.hor[4], 3);
  EXPECT_EQ(g.hor[20], 3);
  EXPECT_EQ(g.dz[1], 10);
  EXPECT_EQ(g.dz[20], 10);
  EXPECT_EQ(g.h_bottom, 3600);
  EXPECT_EQ(g.no3_mob, 0.3);
}

TEST(DarcyGrid, LowerBoundaryFromGroundwaterDepth) {
  darcy_grid g;
  g.add_horizon(19, rec_a);
  g.add_horizon(20, rec_b);
  g.set_bottom(1, 2000);  // the set-up closes the grid below layer 20
  EXPECT_DOUBLE_EQ(g.h_bottom, 897.5);  // (2000 - 200 - 5)/2
  EXPECT_DOUBLE_EQ(g.hs[21], 897.5);
  EXPECT_EQ(g.hor[21], 2);
  EXPECT_EQ(g.hor[20], 2);

  g.set_bottom(0, 2000);  // the day's call: the lowest sub-layer takes the horizon above
  EXPECT_DOUBLE_EQ(g.h_bottom, 897.5);
  EXPECT_EQ(g.hor[20], 1);

  darcy_grid one;
  one.add_horizon(1, rec_a);
  one.set_bottom(0, 600);  // nothing above a one-layer grid: it keeps its horizon
  EXPECT_EQ(one.hor[1], 1);
  EXPECT_DOUBLE_EQ(one.h_bottom, 292.5);
}

TEST(DarcyFlux, UniformSuctionGivesGravityFlux) {
  darcy_grid g = make_grid(2, 3);
  EXPECT_DOUBLE_EQ(g.h_bottom, 982.5);
  const double theta_a = 0.4 / std::sqrt(2.0), theta_b = 0.5 / std::sqrt(1.25);  // suction 50
  const double k_a = 10 * std::pow(1 - std::sqrt(0.5), 2), k_b = 20 * std::pow(1 - std::sqrt(0.2), 2);
  g.theta[1] = g.theta[2] = theta_a;
  g.theta[3] = theta_b;

  const double dt = g.time_step(0, 0.001);
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(g.hs[k], 50, 1e-9) << k;
  EXPECT_NEAR(g.kh[1], 0.857864376, 1e-9);
  EXPECT_NEAR(g.kh[3], 6.111456180, 1e-9);
  EXPECT_NEAR(g.q[1], k_a, 1e-9);
  EXPECT_NEAR(g.q[2], (k_a + k_b) / 2, 1e-9);
  EXPECT_NEAR(g.q[3], k_b * ((982.5 - 50) / 10 + 1), 1e-6);
  EXPECT_NEAR(dt, 0.001 / ((k_a + k_b) / 2 - k_a) / 10, 1e-12);  // 3.8069e-5
  EXPECT_NEAR(dt, 3.80691929e-5, 1e-13);

  g.flux_step(0, 0.001);
  EXPECT_EQ(g.q[0], 0);
  EXPECT_NEAR(g.q[1], 0.001 * k_a, 1e-12);
  EXPECT_NEAR(g.q[2], 0.001 * (k_a + k_b) / 2, 1e-12);
  EXPECT_EQ(g.q[3], g.q[2]);  // free drainage
  EXPECT_NEAR(g.theta[1], theta_a - 0.001 * k_a / 10, 1e-14);
  EXPECT_NEAR(g.theta[2], theta_a + 0.001 * (k_a - (k_a + k_b) / 2) / 10, 1e-14);
  EXPECT_NEAR(g.theta[3], theta_b, 1e-14);
  EXPECT_EQ(g.q_sum[3], g.q[3]);
  // The new suctions follow the new water contents.
  EXPECT_NEAR(g.hs[1], vg_head(rec_a, g.theta[1]), 1e-12);

  g.flux_step(0, 0);  // a step of length 0 changes nothing
  EXPECT_EQ(g.q_sum[3], g.q[3]);
}

// Suction and conductivity that a sub-layer keeps while its water content
// stays: the day's lower boundary writes its own suction into the lowest
// sub-layer and hands it the horizon above, so the next trial step reads
// that sub-layer anew from the curve it now has.
TEST(DarcyFlux, TrialStepRereadsTheBottomAfterTheDaysBoundary) {
  darcy_grid g = make_grid(2, 3);
  const double theta = 0.4 / std::sqrt(2.0);  // suction 50 in A; in B √((0.5/θ)² - 1)/0.01 = √2.125/0.01
  g.theta[1] = g.theta[2] = g.theta[3] = theta;
  g.time_step(0, 0.001);
  EXPECT_NEAR(g.hs[3], 145.7737974, 1e-6);

  g.set_bottom(0, 2000);
  EXPECT_EQ(g.hs[3], 982.5);  // (2000 - 30 - 5)/2
  g.time_step(0, 0.001);
  EXPECT_NEAR(g.hs[3], 50, 1e-9);
  EXPECT_EQ(g.hs[3], vg_head(rec_a, theta));
  EXPECT_EQ(g.kh[3], vg_conductivity(rec_a, 10, g.hs[3]));
  EXPECT_NEAR(g.kh[3], 0.857864376, 1e-9);  // 10·(1 - √0.5)²

  // The next day's boundary: same horizon, same water, only the suction written over.
  g.set_bottom(0, 2000);
  g.time_step(0, 0.001);
  EXPECT_EQ(g.hs[3], vg_head(rec_a, theta));
}

TEST(DarcyFlux, InflowEntersTheTopSubLayer) {
  darcy_grid g = make_grid(2, 3);
  g.theta[1] = g.theta[2] = 0.4 / std::sqrt(2.0);
  g.theta[3] = 0.5 / std::sqrt(1.25);
  g.time_step(8, 0.001);
  EXPECT_DOUBLE_EQ(g.q[0], 0.8);  // unscaled: 8 mm over the mean distance of 10 cm
  const double before = g.theta[1];
  g.flux_step(8, 0.5);
  EXPECT_DOUBLE_EQ(g.q[0], 0.4);  // 0.5·8 mm = 0.4 cm
  EXPECT_NEAR(g.theta[1], before + (0.4 - g.q[1]) / 10, 1e-15);
}

// Layer 1 drier than 2, 2 drier than 3: both inner faces carry water upward.
TEST(DarcyFlux, UpwardFluxCarriesNitrateOneLayerUp) {
  darcy_grid g = make_grid(2, 3);
  g.theta[1] = vg_theta(rec_a, -400);
  g.theta[2] = vg_theta(rec_a, -200);
  g.theta[3] = vg_theta(rec_b, -20);
  g.no3 = {0, 4, 6, 8};
  g.time_step(0, 0.001);
  const double theta3 = g.theta[3];
  g.flux_step(0, 0.001);

  ASSERT_LT(g.q[1], 0);
  ASSERT_LT(g.q[2], 0);
  EXPECT_EQ(g.nf[1], 0);  // no nitrate rises into the top sub-layer
  EXPECT_EQ(g.q[3], 0);   // the bottom takes no water from below
  EXPECT_EQ(g.nf[3], 0);
  EXPECT_EQ(g.no3_leach, 0);
  const double nf2 = g.q[2] / 10 * 0.3 * 8 / theta3;  // the concentration of the sub-layer the water leaves
  EXPECT_NEAR(g.nf[2], nf2, 1e-15);
  EXPECT_EQ(g.no3[1], 4);                    // water rises into it, nitrate does not
  EXPECT_NEAR(g.no3[2], 6 - nf2, 1e-15);     // gains what crosses its lower face
  EXPECT_NEAR(g.no3[3], 8 + nf2, 1e-15);     // loses it
  EXPECT_NEAR(g.no3[1] + g.no3[2] + g.no3[3], 18, 1e-12);
  EXPECT_GT(g.theta[1], vg_theta(rec_a, -400));
}

// A wet sub-layer with little nitrate below a dry one rich in nitrate: the
// water rises, and with it the lower sub-layer's own nitrate only. Carried
// at the upper concentration (40 kg in 0.097 of water) it would take 1.36
// kg from a sub-layer that holds 0.05, and 1.31 kg would be made.
// By hand: A at suction 200 cm holds 0.4/√17 = 0.0970143 with K = 10·(1 -
// √(16/17))² = 0.00891470; B at 20 cm holds 0.5/√1.04 = 0.490290 with K =
// 20·(1 - √(0.04/1.04))² = 12.9246. q2 = 0.001·(0.00891470 + 12.9246)/2·
// ((20 - 200)/10 + 1) = -0.109935 cm, nitrate 0.3·q2/10·0.05/0.490290 =
// -0.000336336; q1 = 0.001·0.00891470 carries 0.3·q1/10·2/0.0970143 =
// 5.51344e-6 down.
TEST(DarcyFlux, UpwardFluxTakesOnlyTheNitrateOfTheSubLayerBelow) {
  darcy_grid g = make_grid(2, 3);
  g.theta[1] = g.theta[2] = vg_theta(rec_a, -200);
  g.theta[3] = vg_theta(rec_b, -20);
  g.no3 = {0, 2, 40, 0.05};
  g.time_step(0, 0.001);
  g.flux_step(0, 0.001);

  EXPECT_NEAR(g.q[2], -0.109934751, 1e-8);
  EXPECT_NEAR(g.nf[2], -0.000336335663, 1e-11);
  EXPECT_NEAR(g.nf[1], 5.5134393e-6, 1e-12);
  EXPECT_NEAR(g.no3[3], 0.0496636643, 1e-9);
  EXPECT_NEAR(g.no3[2], 40.0003418491, 1e-9);
  EXPECT_NEAR(g.no3[1], 1.99999448656, 1e-10);
  EXPECT_NEAR(g.no3[1] + g.no3[2] + g.no3[3], 42.05, 1e-12);  // nothing made
}

// An upward flux that would carry more than the lower sub-layer holds gives
// all it holds and no more.
TEST(DarcyFlux, UpwardFluxGivesAtMostWhatTheSubLayerHolds) {
  darcy_grid g = make_grid(2, 3);
  g.theta[1] = g.theta[2] = vg_theta(rec_a, -200);
  g.theta[3] = vg_theta(rec_b, -20);
  g.no3 = {0, 2, 40, 0.05};
  g.no3_mob = 1e4;  // a share far above what water can carry
  g.time_step(0, 0.001);
  g.flux_step(0, 0.001);
  EXPECT_NEAR(g.nf[2], -0.05, 1e-15);
  EXPECT_NEAR(g.no3[3], 0, 1e-15);
  EXPECT_NEAR(g.no3[1] + g.no3[2] + g.no3[3], 42.05, 1e-12);
}

TEST(DarcyFlux, DrySubLayerCarriesNoNitrate) {
  darcy_grid g = make_grid(2, 3);
  g.theta[1] = 0.3;
  g.theta[2] = 0;
  g.theta[3] = 0.3;
  g.no3 = {0, 1, 5, 1};
  g.time_step(0, 0.001);
  g.flux_step(0, 1e-6);
  // Water flows into the dry sub-layer from both sides, with the nitrate of
  // the sub-layers it leaves; none leaves the dry one.
  ASSERT_GT(g.q[1], 0);
  ASSERT_LT(g.q[2], 0);
  EXPECT_GT(g.nf[1], 0);
  EXPECT_LT(g.nf[2], 0);
  EXPECT_NEAR(g.no3[1] + g.no3[2] + g.no3[3], 7, 1e-12);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_TRUE(std::isfinite(g.no3[k])) << k;
    EXPECT_GE(g.no3[k], 0) << k;
  }
}

// A net outflow above what the top sub-layer holds, and an upward flux above
// what the sub-layer below holds: each gives down to its air-dry content
// (horizon A at 10^6.5 cm: 0.4/√(1 + (0.02·10^6.5)²) = 6.32456e-6), the
// surface demand it cannot meet is left unmet, and no water is made.
TEST(DarcyFlux, NoSubLayerGivesMoreThanItHolds) {
  darcy_grid g = make_grid(2, 3);
  const double dry = g.theta_dry(1);
  EXPECT_NEAR(dry, 6.3245553e-6, 1e-13);
  g.theta[1] = 0.02;
  g.theta[2] = 0.3;
  g.theta[3] = 0.3;
  g.time_step(-100, 0.001);
  const double water = (g.theta[1] + g.theta[2] + g.theta[3]) * 10;
  g.flux_step(-100, 0.1);  // asks 1 cm of a top that holds 0.2 cm
  EXPECT_NEAR(g.q[0], -(0.02 - dry) * 10, 1e-12);
  EXPECT_NEAR(g.unmet, 8 + 100 * dry, 1e-9);  // mm
  ASSERT_LT(g.q[1], 0);
  ASSERT_GT(g.q[2], 0);
  EXPECT_NEAR(g.theta[2], dry, 1e-15);  // sub-layer 2 gave all it held above air-dry, up and down
  for (int k = 1; k <= 3; ++k) EXPECT_GE(g.theta[k], dry - 1e-15) << k;
  EXPECT_NEAR((g.theta[1] + g.theta[2] + g.theta[3]) * 10 - water, g.q[0] - g.q[3], 1e-12);
}

TEST(DarcyDay, StepsAddUpToOneDay) {
  struct row {
    double dt;
    int steps;
  } rows[] = {{0.001, 1000}, {0.3, 4}, {0.25, 4}, {1, 1}, {3.8e-5, 26316}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.dt);
    std::vector<double> lengths;
    const int n = for_each_day_step(r.dt, [&](double length) { lengths.push_back(length); });
    EXPECT_EQ(n, r.steps);
    ASSERT_EQ(lengths.size(), static_cast<std::size_t>(r.steps));
    double t = 0;
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
      EXPECT_EQ(lengths[i], r.dt);
      t += lengths[i];
    }
    EXPECT_GT(lengths.back(), 0);
    EXPECT_LE(lengths.back(), r.dt);
    t += lengths.back();
    EXPECT_NEAR(t, 1, 1e-12);
  }
}

// Twenty layers, A above B, started at one suction; the day's infiltration
// is already in layer 1, as the water object's pre-step leaves it.
struct day_case {
  darcy_grid g = make_grid(10, 20);
  sysstat st{};

  explicit day_case(double infiltration) {
    g.init_moisture(20, st.ks, 0.7);
    st.ks.botem = uniform(10);
    for (int i = 1; i <= 20; ++i) st.ks.nin[i] = 2 + 0.25 * i;
    st.wett.gwd = 6000;
    st.Infilt = infiltration;
    st.ks.bofeu[1] += infiltration;
    st.obflflux = 0.5;
  }
};

TEST(DarcyDay, WaterAndNitrateBalanceClose) {
  struct row {
    int plough;  // layers of the plough layer, mean pore volume 25
    double infiltration, aet;
    bool runs_off;
  } rows[] = {{0, 12, 3, false}, {3, 12, 3, true}, {3, 0, 8, false}};  // the last draws water upward
  for (const row& r : rows) {
    SCOPED_TRACE(r.plough);
    SCOPED_TRACE(r.infiltration);
    plough_layer p(r.plough, 25);
    day_case c(r.infiltration);
    const double water_before = sum(c.st.ks.bofeu), nitrate_before = sum(c.st.ks.nin);
    c.g.day(c.st, r.infiltration - r.aet);

    const double runoff = c.g.runoff;
    if (r.runs_off) {
      EXPECT_GT(runoff, 0);
      EXPECT_DOUBLE_EQ(c.st.ks.bofeu[1], 25);  // the plough layer's mean pore volume
    } else {
      EXPECT_EQ(runoff, 0);
    }
    if (r.plough == 0) {
      EXPECT_GT(c.st.ks.bofeu[1], 25);  // no plough layer, no limit
    }
    if (r.aet > r.infiltration) {
      EXPECT_LT(c.g.q_sum[1], 0);
    }
    EXPECT_DOUBLE_EQ(c.st.obflflux, 0.5 + runoff);
    for (int i = 1; i <= 20; ++i) EXPECT_DOUBLE_EQ(c.st.perko[i], 10 * c.g.q_sum[i]) << i;
    EXPECT_GT(c.st.perko[20], 0);
    EXPECT_NEAR(sum(c.st.ks.bofeu) - water_before,
                -r.infiltration + (r.infiltration - r.aet) - c.st.perko[20] - runoff, 1e-9);

    EXPECT_GT(c.st.ninauswasch, 0);
    EXPECT_EQ(c.st.ninauswasch, c.g.no3_leach);
    EXPECT_NEAR(sum(c.st.ks.nin) - nitrate_before, -c.st.ninauswasch, 1e-9);
    for (int i = 1; i <= 20; ++i) {
      EXPECT_TRUE(std::isfinite(c.st.ks.bofeu[i])) << i;
      EXPECT_DOUBLE_EQ(c.st.tension[i], c.g.hs[i]) << i;
    }
  }
}

TEST(DarcyDay, EmptyGridLeavesTheStateAlone) {
  darcy_grid g;
  sysstat st{};
  st.ks.bofeu = uniform(25);
  st.Infilt = 5;
  g.day(st, 5);
  EXPECT_EQ(st.ks.bofeu, uniform(25));
}

TEST(DarcyStart, WholeProfileAtOneSuction) {
  darcy_grid g;
  g.add_horizon(3, curve(0.05, 0.45, 0.03, 1.5, 5));
  g.add_horizon(6, curve(0.02, 0.38, 0.008, 3, 5));
  g.set_bottom(1, 2000);
  statrec ks{};
  ks.bofeu = uniform(-1);
  g.init_moisture(20, ks, 0.8);  // the grid has 6 layers
  EXPECT_DOUBLE_EQ(ks.bofeu[1], 36);
  const double s = vg_head(g.hyd(1), 0.36);
  for (int i = 2; i <= 6; ++i) EXPECT_NEAR(vg_head(g.hyd(i), ks.bofeu[i] / 100), s, 1e-9 * s) << i;
  EXPECT_DOUBLE_EQ(ks.bofeu[3], 36);
  EXPECT_EQ(ks.bofeu[7], -1);

  // By hand: A at half its θs is at suction √3/0.02 cm, where B holds 0.5/√1.75.
  darcy_grid h = make_grid(1, 2);
  h.init_moisture(2, ks, 0.5);
  EXPECT_DOUBLE_EQ(ks.bofeu[1], 20);
  EXPECT_NEAR(ks.bofeu[2], 37.79644730, 1e-8);
}

// The set-up's records carry m = 1 while the suction is read with
// m = 1 - 1/n; layers of one horizon still start equally wet.
TEST(DarcyStart, RecordWithStoredMOfOne) {
  vg_rec r;
  double s = 0;
  ptf_retention(s, r, 300, 1.45, 1.2, 15, 70, 15);
  ASSERT_EQ(r.m, 1);
  darcy_grid g;
  g.add_horizon(3, r);
  g.set_bottom(1, 2000);
  statrec ks{};
  g.init_moisture(3, ks, 0.8);
  EXPECT_NEAR(ks.bofeu[2], ks.bofeu[1], 1e-9);
  EXPECT_NEAR(ks.bofeu[3], ks.bofeu[1], 1e-9);
}

TEST(DarcyStart, OnlyFromTheSaturationOfThisRun) {
  darcy = std::make_unique<darcy_grid>(make_grid(1, 2));
  darcy_start_saturation.reset();
  sysstat st{};
  st.ks.bofeu = uniform(25);
  EXPECT_FALSE(darcy_init_moisture(20, st));  // a stored state keeps its water
  EXPECT_EQ(st.ks.bofeu, uniform(25));

  darcy_start_saturation = 0.5;
  EXPECT_TRUE(darcy_init_moisture(20, st));
  EXPECT_DOUBLE_EQ(st.ks.bofeu[1], 20);
  EXPECT_FALSE(darcy_start_saturation);  // used up: no later run starts from it
  st.ks.bofeu = uniform(25);
  EXPECT_FALSE(darcy_init_moisture(20, st));
  EXPECT_EQ(st.ks.bofeu, uniform(25));

  darcy.reset();
  darcy_start_saturation = 0.5;
  EXPECT_FALSE(darcy_init_moisture(20, st));
  darcy_start_saturation.reset();
}

TEST(DarcyConnect, ProfileSetUpBuildsTheRunGrid) {
  darcy.reset();
  darcy_setup();
  ASSERT_TRUE(darcy);
  darcy_add_horizon(4, rec_a);
  darcy_add_horizon(20, rec_b);
  darcy_set_bottom(1, 2000);
  EXPECT_EQ(darcy->n_layer, 20);
  EXPECT_DOUBLE_EQ(darcy->h_bottom, 897.5);

  darcy_setup();  // a new set-up starts a new, empty grid
  EXPECT_EQ(darcy->n_layer, 0);
  EXPECT_EQ(darcy->horizons.size(), 1u);
  darcy.reset();
}

// The demo loess profile through the real set-up: three horizons with
// their estimated retention records, a plough layer of three layers.
TEST(DarcyDemoSoil, MonthOfDaysAndADrySpellKeepTheBalance) {
  std::ifstream soil(gorvo::test::TestEnv::source_dir() + "/data/demo/30_site_soil.sql");
  std::stringstream rows;
  rows << soil.rdbuf();
  gorvo::test::TestEnv env(gorvo::test::TestEnv::with_schema,
                           rows.str() + "insert into GVOAPARM (ITEM_IX, PARMSATZ, DISP_KF, K_STAB, K_AKT)"
                                        " values (1, 'NORM', 0.5, 2, 1);");
  aparm_tab = ado_table_open("GVOAPARM", false);
  parmsatz = aparm_tab.get();
  parmsatz->first();
  ess_connex = std::make_unique<TEssGvoConnex>();
  gorvo::platform::settings::write_bool(gorvo::platform::settings::switches_key, "auto_soil", false);

  soil_profile = setup_profile("sysdat/", "LOESS1", 2.0, false, false, "DARCY");
  ASSERT_TRUE(darcy);
  EXPECT_EQ(darcy->n_layer, 20);
  EXPECT_EQ(darcy->horizons.size(), 4u);
  EXPECT_DOUBLE_EQ(darcy->h_bottom, 897.5);

  sysstat st{};
  init_soil_moisture(*soil_profile, st, "DARCY", 0.8);
  ASSERT_TRUE(darcy_init_moisture(20, st));
  st.ks.botem = uniform(8);
  st.ks.nin = uniform(4);
  st.wett.gwd = 6000;
  for (int day = 1; day <= 30; ++day) {
    SCOPED_TRACE(day);
    const double rain = day % 6 == 0 ? 25 : 0;
    const double aet = 2.5 * std::clamp((st.ks.bofeu[1] - 12) / 21, 0.0, 1.0);
    st.Infilt = rain;
    st.ks.bofeu[1] += rain;
    const double water = sum(st.ks.bofeu), nitrate = sum(st.ks.nin), runoff = st.obflflux;
    darcy_day(st, rain - aet);
    EXPECT_NEAR(sum(st.ks.bofeu) - water, -aet - st.perko[20] - (st.obflflux - runoff), 1e-9);
    EXPECT_NEAR(sum(st.ks.nin) - nitrate, -st.ninauswasch, 1e-9);
    for (int i = 1; i <= 20; ++i) {
      ASSERT_TRUE(std::isfinite(st.ks.bofeu[i])) << i;
      EXPECT_GT(st.ks.bofeu[i], 0) << i;
      EXPECT_LE(st.ks.bofeu[i], 100 * darcy->hyd(i).theta_s + 1e-9) << i;
    }
  }
  EXPECT_GT(sum(st.perko), 0);

  // Three weeks of 8 mm/day evapotranspiration without rain, all of it drawn
  // through the surface: the top dries out, but no layer falls below its
  // residual content or fills above its pores, and what the top cannot give
  // is left unmet.
  double unmet = 0;
  for (int day = 1; day <= 20; ++day) {
    SCOPED_TRACE(day);
    st.Infilt = 0;
    const double water = sum(st.ks.bofeu), runoff = st.obflflux;
    darcy_day(st, -8);
    unmet += darcy->unmet;
    EXPECT_NEAR(sum(st.ks.bofeu) - water, -8 + darcy->unmet - st.perko[20] - (st.obflflux - runoff), 1e-9);
    for (int i = 1; i <= 20; ++i) {
      ASSERT_TRUE(std::isfinite(st.ks.bofeu[i])) << i;
      EXPECT_GE(st.ks.bofeu[i], -1e-12) << i;
      EXPECT_LE(st.ks.bofeu[i], 100 * darcy->hyd(i).theta_s + 1e-9) << i;
    }
  }
  EXPECT_GT(unmet, 0);

  darcy.reset();
  soil_profile.reset();
  storage_layers.reset();
  parmsatz = nullptr;
  aparm_tab.reset();
  ess_connex.reset();
}

// A dried-out top over a moist column: the explicit step for the steep face
// would shrink towards nothing. The day runs its steps of 1e-3 day with the
// fluxes cut to half of what levels each face's potentials: a bounded number
// of steps, the water balance closed, the top fed from below without being
// pushed past its neighbour.
TEST(DarcyDay, DriedOutTopRunsAtTheDaysStepAndKeepsTheBalance) {
  plough_layer p(0, 50);
  darcy_grid g = make_grid(10, 20);
  sysstat st{};
  st.ks.bofeu = uniform(30);
  st.ks.bofeu[1] = 0.05;  // suction of some 10^6 cm in horizon A
  st.ks.nin = uniform(3);
  st.wett.gwd = 6000;
  const double water = sum(st.ks.bofeu), nitrate = sum(st.ks.nin);
  g.day(st, -2);
  EXPECT_TRUE(g.limited);
  // The day's step, and at most a rounding remainder after the last.
  EXPECT_GE(g.steps, 1000);
  EXPECT_LE(g.steps, 1001);
  EXPECT_NEAR(sum(st.ks.bofeu) - water, -2 + g.unmet - st.perko[20] - g.runoff, 1e-9);
  EXPECT_NEAR(sum(st.ks.nin) - nitrate, -st.ninauswasch, 1e-9);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_GE(st.ks.bofeu[i], 0) << i;
    EXPECT_LE(st.ks.bofeu[i], 100 * g.hyd(i).theta_s) << i;
  }
  EXPECT_GT(st.ks.bofeu[1], 0.05);  // water rose into the top
  EXPECT_LT(g.q_sum[1], 0);
  // Still drier than its neighbour by more than gravity can hold: the
  // potentials came closer but never crossed.
  EXPECT_LE((g.hs[2] - g.hs[1]) / 10 + 1, 1e-9);
}

// Two sub-layers of horizon A, the upper nearly dry: the upward flux of the
// explicit step is cut to half of the exchange that brings their total
// potentials level (suction difference = the distance of their centres).
TEST(DarcyFlux, SteepFaceIsCutToHalfTheLevellingExchange) {
  darcy_grid g = make_grid(4, 5);
  g.theta[1] = 0.01;
  for (int k = 2; k <= 5; ++k) g.theta[k] = 0.3;
  g.time_step(0, 0.001);
  g.limited = true;
  g.flux_step(0, 0.01);
  ASSERT_LT(g.q[1], 0);
  // Twice the cut flux levels the face: θ1 + 2|q|/10 and θ2 - 2|q|/10 sit at
  // suctions 10 cm apart.
  const double x = -2 * g.q[1];
  const vg_rec& a = rec_a;
  const double h1 = vg_head(a, 0.01 + x / 10), h2 = vg_head(a, 0.3 - x / 10);
  EXPECT_NEAR(h1 - h2, 10, 1e-6 * h1);
  // Between sub-layers of one horizon and equal water content the flux is
  // gravity's alone, uncut.
  EXPECT_DOUBLE_EQ(g.q[3], 0.01 * vg_conductivity(rec_a, 10, vg_head(rec_a, 0.3)));
}

// The bounds that spare the levelling check its powers: a drying
// sub-layer's suction never exceeds its upper bound, a wetting one's never
// falls below its lower bound, over wet, moist, dry and air-dry contents,
// small and large changes; where the last suction gives no bound (full
// pores, a change that empties the sub-layer) none is claimed.
TEST(DarcyFlux, SuctionBoundsHoldTheSuctionAfterTheChange) {
  darcy_grid g = make_grid(2, 3);
  const double thetas[] = {0.399, 0.35, 0.2, 0.05, 0.01, 1e-4};
  const double shares[] = {1e-9, 1e-6, 1e-3, 0.05, 0.3, 0.9};
  int bounded = 0;
  for (int k : {1, 3}) {
    for (double t : thetas) {
      g.theta[k] = t;
      g.time_step(0, 0.001);  // the suctions of these contents
      for (double share : shares) {
        for (int sign : {-1, 1}) {
          const double change = sign * share * t;
          double bound = -1;
          if (!g.suction_bound(k, change, bound)) continue;
          ++bounded;
          const double after = g.suction(k, t + change);
          if (change < 0)
            EXPECT_GE(bound, after) << k << " " << t << " " << change;
          else
            EXPECT_LE(bound, after) << k << " " << t << " " << change;
        }
      }
    }
  }
  EXPECT_GT(bounded, 50);
  // Full pores have no suction to start from.
  g.theta[1] = rec_a.theta_s;
  g.time_step(0, 0.001);
  double bound = 0;
  EXPECT_FALSE(g.suction_bound(1, -1e-6, bound));
}

// Far from levelling the bounds settle a face without its powers; near the
// level they leave it to the exact check, which cuts the flux.
TEST(DarcyFlux, FacesFarFromTheirLevelNeedNoExactCheck) {
  darcy_grid g = make_grid(4, 5);
  g.theta[1] = 0.01;
  for (int k = 2; k <= 5; ++k) g.theta[k] = 0.3;
  g.time_step(0, 0.001);
  // The dry top draws water up: a small rise keeps the gradient's sign, a
  // rise that floods the top does not, and the bounds never claim so.
  EXPECT_TRUE(g.gradient_surely_kept(1, -1e-6));
  ASSERT_GT(g.potential_gradient(1, -1.5), 0);  // θ1 0.16 above θ2 0.15: reversed
  EXPECT_FALSE(g.gradient_surely_kept(1, -1.5));
  // Equal contents: gravity alone drains downward, also after a small flux.
  EXPECT_TRUE(g.gradient_surely_kept(3, 1e-6));
  // Wherever the bounds settle a face, the exact gradient agrees.
  for (double x : {-0.5, -0.1, -0.01, -1e-4, -1e-6, 1e-6, 1e-4, 0.01, 0.1}) {
    for (int k = 1; k < 5; ++k) {
      if (!g.gradient_surely_kept(k, x)) continue;
      const double exact = g.potential_gradient(k, x);
      EXPECT_TRUE(x > 0 ? exact >= 0 : exact <= 0) << k << " " << x << " " << exact;
    }
  }
}

// 40 % stones in every layer: the grid's contents are those of the fine
// earth, its fluxes whole-layer water. The day's infiltration, which the
// pre-step put into layer 1 as 1/0.6 of its depth, leaves that layer
// again to enter as the top flux; the water the layers hold (0.6 of their
// contents) changes by the net inflow less what drains and runs off.
TEST(DarcyDay, StonyLayersHoldTheFineEarthsShareOfEveryFlux) {
  plough_layer p(3, 45);
  for (int i = 1; i <= 20; ++i) soil_profile->stone_content[i] = 40;
  darcy_grid g = make_grid(10, 20);
  sysstat st{};
  g.init_moisture(20, st.ks, 0.6);
  st.ks.nin = uniform(3);
  st.wett.gwd = 6000;
  auto held = [&] {
    double w = 0;
    for (int i = 1; i <= 20; ++i) w += 0.6 * st.ks.bofeu[i];
    return w;
  };
  const double before = held();
  st.Infilt = 6;
  st.ks.bofeu[1] += 6 / 0.6;
  g.day(st, 6 - 2);
  EXPECT_NEAR(held() - before, 6 - 2 - st.perko[20] - g.runoff, 1e-9);
  EXPECT_GT(st.perko[20], 0);

  // One step by hand: 0.06 cm into the top sub-layer, whose fine earth
  // (0.6 of its 10 cm) takes it less what passes below.
  const double theta1 = g.theta[1];
  g.flux_step(6, 0.1);
  EXPECT_DOUBLE_EQ(g.q[0], 0.06);
  EXPECT_NEAR(g.theta[1] - theta1, (0.06 - g.q[1]) / 6, 1e-15);
}

// Nitrate leaves a layer with the share of its water that moves, in either
// water model; 40 % stones leave 0.6 of the layer's content to hold it.
// Darcy, one step of 0.001 day at suction 50 cm in horizon A: q1 = 0.001·
// 10·(1 - √0.5)² = 8.57864e-4 cm of the 10-cm layer's 10·0.6·0.4/√2 cm
// carries 0.3 (the mobile share) of that part of 5 kg: 4.54951e-4 kg, and
// 7.58252e-4 with stones. Capacity: 10 mm percolate out of 30 vol %, the
// 5 kg spread over 10 mm + 30 (18) mm: 1.25 kg, 1.78571 with stones.
TEST(NitrateWithTheWater, StonesLeaveLessWaterToCarryIt) {
  struct row {
    bool darcy_model;
    double stones;  // per cent of every layer
    double flux;    // kg N/ha through the lower face of layer 1
  } rows[] = {{true, 0, 4.5495128834866e-4},
              {true, 40, 7.5825214724777e-4},
              {false, 0, 1.25},
              {false, 40, 1.7857142857143}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.darcy_model ? "Darcy" : "capacity");
    SCOPED_TRACE(r.stones);
    if (r.darcy_model) {
      darcy_grid g = make_grid(2, 3);
      g.theta[1] = g.theta[2] = 0.4 / std::sqrt(2.0);
      g.theta[3] = 0.5 / std::sqrt(1.25);
      g.no3 = {0, 5, 5, 5};
      for (int k = 1; k <= 3; ++k) g.fine[k] = 1 - r.stones / 100;
      g.time_step(0, 0.001);
      g.flux_step(0, 0.001);
      EXPECT_NEAR(g.q[1], 8.5786437626905e-4, 1e-15);  // stones hold no water, move none
      EXPECT_NEAR(g.nf[1], r.flux, 1e-15);
      EXPECT_NEAR(g.no3[1], 5 - r.flux, 1e-14);
    } else {
      soilprofil p;
      p.stone_content[1] = r.stones;
      sysstat s{};
      s.ks.bofeu[1] = 30;
      s.ks.nin[1] = 5;
      s.perko[1] = 10;
      profil_t mobile = uniform(1);
      const nitrate_transport t = capacity_transport(s, 1, -99, mobile, 0, &p);
      EXPECT_NEAR(s.nllay[1], r.flux, 1e-12);
      EXPECT_DOUBLE_EQ(t.n_leach, s.nllay[1]);
      EXPECT_NEAR(s.ks.nin[1], 5 - r.flux, 1e-12);
    }
  }
}

// Three months without rain at 7 mm/day of evapotranspiration, all drawn
// through the top, on one horizon of the demo's loess topsoil and on a
// heavy clay (the pedotransfer estimate: θr = 0). The top dries to the
// water its curve holds at pF 6.5, by hand θs/(1 + (α·10^6.5)^n)^(1 - 1/n):
// 0.418505/(1 + (0.013315·10^6.5)^1.210487)^0.173886 = 4.45 vol % (loess),
// 0.477005/(1 + (0.007942·10^6.5)^1.075151)^0.069898 = 22.28 vol % (clay);
// no layer falls below that, the stored tension stays at or below the
// bound, and the water balance closes every day.
TEST(DarcyDay, RainlessSpellDriesNoLayerBeyondAirDry) {
  struct row {
    const char* name;
    double clay, silt, theta_dry;
  } rows[] = {{"loess", 15, 72, 0.0444976177}, {"heavy clay", 60, 30, 0.2227733503}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    plough_layer p(0, 50);
    vg_rec hyd;
    double sand = 0;
    ptf_retention(sand, hyd, 300, 1.45, 1.2, r.clay, r.silt, 100 - r.clay - r.silt);
    darcy_grid g;
    g.add_horizon(20, hyd);
    g.set_bottom(1, 2000);
    sysstat st{};
    g.init_moisture(20, st.ks, 0.8);
    st.ks.nin = uniform(3);
    st.ks.botem = uniform(25);
    st.wett.gwd = 6000;
    double unmet = 0;
    for (int day = 1; day <= 90; ++day) {
      SCOPED_TRACE(day);
      st.Infilt = 0;
      const double water = sum(st.ks.bofeu), nitrate = sum(st.ks.nin);
      g.day(st, -7);
      unmet += g.unmet;
      EXPECT_NEAR(sum(st.ks.bofeu) - water, -7 + g.unmet - st.perko[20], 1e-9);
      EXPECT_NEAR(sum(st.ks.nin) - nitrate, -st.ninauswasch, 1e-9);
      for (int i = 1; i <= 20; ++i) {
        ASSERT_TRUE(std::isfinite(st.ks.bofeu[i])) << i;
        ASSERT_GE(st.ks.bofeu[i], 100 * r.theta_dry - 1e-9) << i;
        ASSERT_LE(st.tension[i], darcy_grid::h_air_dry) << i;
        ASSERT_GT(st.tension[i], 0) << i;
      }
    }
    EXPECT_NEAR(g.theta_dry(1), r.theta_dry, 1e-9);
    // The top is air-dry: its suction at the bound, its water what the curve
    // holds there; what it could not give is left unmet.
    EXPECT_NEAR(st.ks.bofeu[1], 100 * r.theta_dry, 0.001);
    EXPECT_NEAR(st.tension[1], darcy_grid::h_air_dry, 1e-3 * darcy_grid::h_air_dry);
    EXPECT_GT(unmet, 0);
  }
}

// One horizon steep near dryness (n = 1.2), every layer 4 mm above its
// air-dry content (7.04 vol %): moist enough in the morning for a step above the
// shortest, but its top cannot supply the day's 8 mm of evaporation and
// dries out within the day.
struct drying_day {
  darcy_grid g;
  sysstat st{};
  int sign_changes = 0;  // of the face fluxes from one step to the next

  explicit drying_day(double step_scale) {
    g.add_horizon(20, curve(0.02, 0.42, 0.01, 1.2, 15));
    g.set_bottom(1, 2000);
    g.step_scale = step_scale;
    st.ks.bofeu = uniform(100 * g.theta_dry(1) + 4);
    st.ks.nin = uniform(3);
    st.wett.gwd = 6000;
    std::array<double, darcy_grid::max_sub + 2> last{};
    g.after_step = [this, last](const darcy_grid& grid) mutable {
      for (int k = 1; k < grid.sub_count(); ++k) {
        if (grid.q[k] == 0) continue;
        if (last[k] != 0 && (grid.q[k] > 0) != (last[k] > 0)) ++sign_changes;
        last[k] = grid.q[k];
      }
    };
    g.day(st, -8);
  }
};

// The day follows its top as it dries: no face flux swings up and down from
// step to step, and the day ends within 1 mm of the same day at steps ten
// times shorter.
TEST(DarcyDay, TopThatDriesWithinTheDayFollowsItsState) {
  plough_layer p(0, 50);
  const drying_day model(1), fine(0.1);
  // The top gave what it held above its air-dry content; the rest of the
  // demand is left unmet.
  EXPECT_NEAR(fine.st.ks.bofeu[1], 100 * fine.g.theta_dry(1), 0.01);
  EXPECT_GT(model.g.unmet, 0);
  // Water turns to rise into the drying top once or so, never back and forth.
  EXPECT_LE(model.sign_changes, 3);
  double top3 = 0, top3_fine = 0;
  for (int i = 1; i <= 20; ++i) {
    EXPECT_NEAR(model.st.ks.bofeu[i], fine.st.ks.bofeu[i], 1) << i;  // vol. % of 10 cm: mm
    if (i <= 3) {
      top3 += model.st.ks.bofeu[i];
      top3_fine += fine.st.ks.bofeu[i];
    }
  }
  EXPECT_NEAR(top3, top3_fine, 1);
  EXPECT_NEAR(model.g.unmet, fine.g.unmet, 1);
}

}  // namespace

