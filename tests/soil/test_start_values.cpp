/*
 * Checks how a run's start state is built: soil moisture, temperature, mineral nitrogen, the
 * active and stable organic matter pools, and the clearing of old state. Each test fills a profile
 * and a state by hand, calls one start function and compares layers, which count from 1. Some
 * results travel through globals rather than return values: the Darcy start saturation, the inert
 * carbon handed to the next profile, the message list and the current parameter record. Tests that
 * touch these set or clear them first, since a leftover value would change the outcome.
 */
#include <gtest/gtest.h>

#include <vector>

#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "soil/soil_profile.h"
#include "soil/start_values.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::TestEnv;

// Layers with wilting point 10 and field capacity 20.
soilprofil uniform_profile(int layers) {
  // All 20 layers get values whatever the layer count, so a start function that runs past the
  // profile's end shows up in the results.
  soilprofil p;
  p.layer_count = layers;
  for (int i = 1; i <= 20; ++i) {
    p.pwp_layer[i] = 10;
    p.fc_layer[i] = 20;
  }
  return p;
}

TEST(StartMoisture, LinearFillingOfAvailableWater) {
  struct row {
    double r;
    std::vector<double> water;
  } rows[] = {
      {1, {20, 20, 20}},
      {0.5, {10, 15, 20}},
      {1.5, {30, 25, 20}},
      {0.1, {10, 11, 20}},  // negative line values stay at the wilting point
  };
  soilprofil p = uniform_profile(3);
  for (const row& r : rows) {
    SCOPED_TRACE(r.r);
    sysstat s;
    s.ks.bofeu[4] = 99;
    double reached = init_soil_moisture(p, s, "?", r.r);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(s.ks.bofeu[i], r.water[static_cast<std::size_t>(i - 1)], 1e-12) << i;
    EXPECT_EQ(s.ks.bofeu[4], 99);  // below the profile: untouched
    double filled = 0;
    for (int i = 1; i <= 3; ++i) filled += s.ks.bofeu[i] - 10;
    // The return value is the share of available water really filled. For r = 0.1 the line gives
    // shares -0.8, 0.1 and 1; the first is cut to 0, so (0 + 1 + 10) / 30 = 0.367 is reached.
    EXPECT_NEAR(reached, filled / 30, 1e-12);
  }
}

TEST(StartMoisture, UniformWhenTheFillingCannotLean) {
  soilprofil one = uniform_profile(1);
  sysstat s;
  EXPECT_NEAR(init_soil_moisture(one, s, "?", 0.5), 0.5, 1e-12);
  EXPECT_NEAR(s.ks.bofeu[1], 15, 1e-12);

  // available water only in the lowest layer
  soilprofil low = uniform_profile(3);
  // Field capacity equals wilting point here, so only layer 3 can hold water. A line that ends
  // full at the bottom could not average 0.5, so r applies directly: 10 + 0.5 * 10 = 15.
  low.fc_layer[1] = low.fc_layer[2] = 10;
  sysstat t;
  EXPECT_NEAR(init_soil_moisture(low, t, "?", 0.5), 0.5, 1e-12);
  EXPECT_EQ(t.ks.bofeu[1], 10);
  EXPECT_EQ(t.ks.bofeu[2], 10);
  EXPECT_NEAR(t.ks.bofeu[3], 15, 1e-12);

  // no available water at all: the wilting point
  soilprofil dry = uniform_profile(2);
  dry.fc_layer[1] = dry.fc_layer[2] = 10;
  sysstat u;
  init_soil_moisture(dry, u, "?", 0.7);
  EXPECT_EQ(u.ks.bofeu[1], 10);
  EXPECT_EQ(u.ks.bofeu[2], 10);
}

TEST(StartMoisture, DarcyStartSaturation) {
  soilprofil p = uniform_profile(3);
  sysstat s;
  darcy_start_saturation.reset();
  init_soil_moisture(p, s, "?", 0.5);
  EXPECT_FALSE(darcy_start_saturation);
  init_soil_moisture(p, s, "DARCY", 0.1);
  ASSERT_TRUE(darcy_start_saturation);
  EXPECT_NEAR(*darcy_start_saturation, 11.0 / 30, 1e-12);  // the filling reached, not r
  darcy_start_saturation.reset();
}

TEST(StartTemperature, CosineOfTheStartDay) {
  sysstat s;
  init_soil_temperature("04.02.2001", s, 0, 8);  // day 35
  EXPECT_NEAR(s.ks.botem[1], 0, 1e-12);
  // Temperature runs in a straight line from the top layer to the given 8 degrees 29 layers
  // further down, so layer 20 has 19 * 8 / 29.
  EXPECT_NEAR(s.ks.botem[20], 5.24138, 1e-5);
  EXPECT_NEAR(s.ks.botem[11], 10 * 8 / 29.0, 1e-12);

  init_soil_temperature("06.08.2001", s, 0, 8);  // day 218
  EXPECT_NEAR(s.ks.botem[1], 15.9997, 1e-4);
  EXPECT_NEAR(s.ks.botem[20], 15.9997 + 19 * (8 - 15.9997) / 29, 1e-4);
}

TEST(StartNitrogen, FromTheNLevel) {
  soilprofil p;
  p.layer_count = 2;
  p.nin0[1] = 5;
  p.k_nin[1] = 2;
  p.nin0[2] = 1;
  p.k_nin[2] = 2;
  sysstat s;
  for (double& a : s.ks.amn) a = 3;
  for (double& n : s.ks.nin) n = 3;
  init_mineral_n(p, s, 3);
  // The level shifts the base value by k_nin per step away from level 2: 5 + 2 * (3 - 2) = 7, and
  // 5 - 2 = 3 at level 1.
  EXPECT_EQ(s.ks.nin[1], 7);
  EXPECT_EQ(s.ks.nin[2], 3);
  init_mineral_n(p, s, 1);
  EXPECT_EQ(s.ks.nin[1], 3);
  EXPECT_EQ(s.ks.nin[2], 0.1);  // never below 0.1
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(s.ks.amn[i], 0) << i;
  for (int i = 3; i <= 20; ++i) EXPECT_EQ(s.ks.nin[i], 0) << i;
}

class Pools : public ::testing::Test {
 protected:
  Pools() : env_(TestEnv::with_schema, "insert into GVOAPARM (ITEM_IX, PARMSATZ, K_STAB, K_AKT) values (1, 'NORM', 4, 2);") {
    aparm_tab = ado_table_open("GVOAPARM", false);
    parmsatz = aparm_tab.get();
    parmsatz->first();
    msg_list.clear();
  }
  ~Pools() override {
    // The record pointer comes from the table, so it is cleared before the table goes; the
    // environment, a member, outlives both.
    parmsatz = nullptr;
    aparm_tab.reset();
    msg_list.clear();
  }
  TestEnv env_;
};

TEST_F(Pools, SplitIntoActiveAndStable) {
  init_messages();
  soilprofil p;
  p.cim = "RU";
  p.fat[1] = 20;
  sysstat s;
  s.ks.aos[4] = 7;
  double bat = 25;
  estimate_som_pools(bat, p, s, 600, 8, 20);
  EXPECT_EQ(bat, 25);
  for (int z = 1; z <= 3; ++z) {
    // 20 * 683 / 25 * 100 / 3 = 18213.33 is split by K_AKT and K_STAB, 2 to 4, so a third is
    // active.
    EXPECT_NEAR(s.ks.aos[z], 6071.111, 1e-3) << z;
    EXPECT_NEAR(s.ks.sos[z], 12142.222, 1e-3) << z;
  }
  EXPECT_EQ(s.ks.aos[4], 7);
  ASSERT_EQ(msg_list.size(), 3u);
  EXPECT_EQ(msg_list[1], "  1: estimated BAT :    25.0 d");
  EXPECT_EQ(msg_list[2], "  2: estimated Crep:  20.000 dt/ha");
  EXPECT_EQ(p.c_inert, 0);
}

TEST_F(Pools, EstimatedActiveTimeAndPoreSpaceCarbon) {
  soilprofil p;
  p.cim = "PS";
  p.fat[1] = 20;
  for (int z = 1; z <= 20; ++z) p.fine_pore_share[z] = -99;
  p.fine_pore_share[1] = 0.5;
  p.fine_pore_share[2] = 0.6;
  p.bd_horizon[1] = p.bd_horizon[2] = 1.5;
  sysstat s;
  // A time of 0 asks for an estimate, which is written back; the 25 in the test above is kept.
  double bat = 0;
  estimate_som_pools(bat, p, s, 600, 8, 9);  // no message list: no lines
  EXPECT_DOUBLE_EQ(bat, interpolate_coeffs(8, 600, 20));
  double q = 9 * 683 / bat * 100 / 3;
  EXPECT_NEAR(s.ks.aos[1], q / 3, 1e-9);
  // Each layer weighs in with share / (1 - share): 0.5 gives 1 and 0.6 gives 1.5. Layers at -99
  // add nothing.
  double expected = q * 1 / 45000 + q * 1.5 / 45000;
  EXPECT_NEAR(p.c_inert, expected, 1e-12);
  EXPECT_TRUE(msg_list.empty());

  // The run's own profile, built after this one is released, takes the
  // inert carbon over, once.
  ASSERT_TRUE(ps_start_inert_carbon);
  soilprofil run;
  run.cim = "PS";
  run.topsoil_depth = 2;
  run.bd_horizon[2] = 1.4;
  take_start_inert_carbon(run);
  EXPECT_NEAR(run.c_inert, expected, 1e-12);
  EXPECT_NEAR(run.c_inert_stock, 10000 * expected * 1.4, 1e-8);
  EXPECT_FALSE(ps_start_inert_carbon);
  take_start_inert_carbon(run);
  EXPECT_NEAR(run.c_inert, expected, 1e-12);
}

TEST_F(Pools, OtherInertCarbonMethodsHandNothingOver) {
  soilprofil p;
  p.cim = "RU";
  p.fat[1] = 20;
  p.fine_pore_share[1] = 0.5;
  p.bd_horizon[1] = 1.5;
  sysstat s;
  double bat = 25;
  ps_start_inert_carbon = 0.3;  // left by an earlier run
  estimate_som_pools(bat, p, s, 600, 8, 9);
  EXPECT_FALSE(ps_start_inert_carbon);
}

TEST(StateHeader, ClearsForANewStart) {
  soilprofil p;
  p.layer_count = 2;
  sysstat s;
  for (int i = 1; i <= 20; ++i) s.ks.bofeu[i] = s.ks.nin[i] = s.ks.amn[i] = s.perko[i] = s.entz[i] = 1;
  s.ks.snow = 5;
  s.ks.ops[2].kind = 3;
  s.opsfra = 4;
  s.dnz[6] = 1;
  s.wmz[6] = 1;
  s.wmz[7] = 1;
  init_state_header("01.01.2001", "___10xyz", p, s);
  EXPECT_EQ(s.ks.tag, 0);
  EXPECT_EQ(s.ks.jahr, 2001);
  // The plot key keeps only its first six characters.
  EXPECT_EQ(s.ks.schlag.str(), "___10x");
  // Moisture survives within the two profile layers and is zeroed below them.
  EXPECT_EQ(s.ks.bofeu[2], 1);
  EXPECT_EQ(s.ks.bofeu[3], 0);
  EXPECT_EQ(s.ks.nin[20], 0);
  EXPECT_EQ(s.ks.snow, 0);
  EXPECT_EQ(s.ks.ops[2].kind, 0);
  EXPECT_TRUE(s.ks.besruh);
  EXPECT_EQ(s.opsfra, 0);
  EXPECT_EQ(s.plantparm2, 1.0);
  EXPECT_EQ(s.dnz[6], 0);
  EXPECT_EQ(s.wmz[6], 0);
  EXPECT_EQ(s.wmz[7], 1);
  EXPECT_EQ(s.perko[20], 0);
  EXPECT_EQ(s.entz[1], 0);
}

}  // namespace
