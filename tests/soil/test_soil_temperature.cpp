/*
 * Checks the daily soil temperature model from its parameters to the frost flags. Values read from
 * GVOBTPRM or set by hand go with a profile into a btobj, whose constructor derives the
 * conductivity coefficients and the lower boundary wave. Its step then sets the surface from air,
 * snow and infiltration, solves the heat conduction through 20 layers and marks those that froze.
 * The temperatures live in the sysstat passed in, so each day starts from what the day before left
 * there. Tests that call bt_init must first set up the global parameter table, its current record
 * and the soil profile, and they release them at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "platform/program_end.h"
#include "soil/soil_profile.h"
#include "soil/soil_temperature.h"
#include "soil/soil_water.h"
#include "tests/support/test_env.h"
#include "tests/soil/soil_temperature_fixture.h"

namespace {

using gorvo::test::TestEnv;
using namespace gorvo::test::soil_temperature_fixture;

TEST(TemperatureSetup, ConductivityCoefficients) {
  soilprofil p = test_profile(3);
  // A density below 0.6 is raised to 0.6 before the coefficients are formed: a = 259.2 · 0.6 -
  // 146.88 = 8.64 and b = 11.5 - 5 · 0.6 = 8.5. Left at 0.5, a would be negative.
  p.bd_layer[1] = 0.5;
  btobj bt(p, test_parms());
  EXPECT_DOUBLE_EQ(bt.bd[1], 0.6);
  EXPECT_NEAR(bt.lam_a[1], 8.64, 1e-12);
  EXPECT_NEAR(bt.lam_b[1], 8.5, 1e-12);
  EXPECT_NEAR(bt.c_solid[1], 0.12, 1e-12);
  EXPECT_NEAR(bt.lam_a[2], 241.92, 1e-12);
  EXPECT_DOUBLE_EQ(bt.bd[4], 1.475);  // below the profile
  EXPECT_NEAR(bt.lam_a[4], 235.44, 1e-12);
  EXPECT_NEAR(bt.lam_b[4], 4.125, 1e-12);
  EXPECT_NEAR(bt.c_solid[4], 1.475 * 0.2, 1e-12);
  // The profile's own depth is kept apart from the column that is solved: coefficients are filled
  // below layer 3 too, with the fixed density 1.475.
  EXPECT_EQ(bt.n_lay, 3);
  EXPECT_EQ(bt.n_solve, 2);

  // Dry soil with these coefficients conducts 241.92/(1 + 4) = 48.384; at a water content of 0.3
  // the value comes close to a itself.
  EXPECT_NEAR(layer_conductivity(241.92, 4, 1.5, 0.3), 231.3493, 1e-4);
}

TEST(TemperatureSetup, DerivedLowerBoundaryAndText) {
  btprm_values v = test_parms();
  // The lower wave is not given here, so it is derived from the surface wave 2 m higher up: the
  // amplitude is damped from 11 to 5.07 and the phase moves by about 45 days, from 170 to 124.97.
  btobj bt(test_profile(20), v);
  EXPECT_NEAR(bt.diff, 8.37738e-7 * 68400, 1e-15);
  EXPECT_NEAR(bt.am_lo, 5.0671, 1e-4);    // 11·exp(-0.387567·2)
  EXPECT_NEAR(bt.ph_lo, 124.971, 1e-3);   // 170 - 0.387567·2·365/(2π)
  EXPECT_EQ(bt.parm_text, "mv=2, amp_u=11, pha_u=170, amp_l=5.07, pha_l=124.97, avr_T=8.5");

  // Given boundary values are taken as they are instead of being derived. The text rounds to two
  // decimals and drops trailing zeros, so 12.346 shows as 12.35 and 4 as 4; a missing mean shows
  // as its marker -999.
  v.am_lo = 4;
  v.ph_lo = 120;
  v.am_up = 12.346;
  v.ph_up = 160;
  v.mt_up = -999;
  btobj given(test_profile(20), v);
  EXPECT_EQ(given.am_lo, 4);
  EXPECT_EQ(given.ph_lo, 120);
  EXPECT_EQ(given.parm_text, "mv=2, amp_u=12.35, pha_u=160, amp_l=4, pha_l=120, avr_T=-999");
}

// ---- parameter reading ----------------------------------------------------------

TEST(TemperatureParameters, WithoutProfileColumn) {
  TestEnv env{TestEnv::plain,
              "create table GVOBTPRM (VERSION integer, MODEL text, P_NAME text, VALUE real);"
              "insert into GVOBTPRM values (2, 'high_1', 'f_bt', 0.4);"
              "insert into GVOBTPRM values (2, 'HIGH_1', 'F_LT', 0.6);"
              "insert into GVOBTPRM values (1, 'high_1', 'F_GS', 9);"  // another version
              "insert into GVOBTPRM values (2, 'low_1', 'F_BT', 0.7);"
              "insert into GVOBTPRM values (2, 'gen', 'am_LO', 6.5);"
              "insert into GVOBTPRM values (2, 'gen', 'MT_up', 9.1);"};
  // Model and parameter names match in any case, and the row of version 1 must not fill F_GS. What
  // no row supplies stays at -999.
  btprm_values v = read_btprm(env.db(), 2, "LOESS1");
  EXPECT_EQ(v.high.f_bt, 0.4);
  EXPECT_EQ(v.high.f_lt, 0.6);
  EXPECT_EQ(v.high.f_gs, -999);
  EXPECT_EQ(v.low.f_bt, 0.7);
  EXPECT_EQ(v.low.f_lt, -999);
  EXPECT_EQ(v.am_lo, 6.5);
  EXPECT_EQ(v.ph_lo, -999);
  EXPECT_EQ(v.am_up, -999);
  EXPECT_EQ(v.mt_up, 9.1);
  // E_GS and F_ET of high_1 and four values of low_1 are missing as well; only the first gap is
  // named.
  EXPECT_EQ(missing_surface_coeff(v), "F_GS of high_1");
}

TEST(TemperatureParameters, ProfileValuesOverrideGeneralOnes) {
  TestEnv env{TestEnv::with_schema,
              "insert into GVOBTPRM (VERSION, MODEL, P_NAME, VALUE, profile) values"
              " (2, 'high_1', 'F_BT', 0.4, '*'), (2, 'high_1', 'F_LT', 0.6, '*'),"
              " (2, 'high_1', 'F_BT', 0.45, 'loess1'), (2, 'high_1', 'F_BT', 0.1, 'SAND'),"
              " (2, 'x', 'PH_up', 150, 'LOESS1'), (2, 'x', 'AM_up', 10, '*');"};
  // The profile name also matches in any case, and rows of other profiles, such as SAND, are
  // ignored. The wave parameters are found by name under a model such as 'x', whereas the surface
  // coefficients depend on high_1 or low_1.
  btprm_values v = read_btprm(env.db(), 2, "LOESS1");
  EXPECT_EQ(v.high.f_bt, 0.45);  // the profile's own value
  EXPECT_EQ(v.high.f_lt, 0.6);   // the general value stays
  EXPECT_EQ(v.ph_up, 150);
  EXPECT_EQ(v.am_up, 10);
  EXPECT_EQ(v.low.f_bt, -999);
}

TEST(TemperatureParameters, MissingTableIsADatabaseError) {
  TestEnv env{TestEnv::plain};
  // A missing table is not treated like an empty one: the error reaches the caller instead of a
  // set of -999 values.
  EXPECT_THROW(read_btprm(env.db(), 2, "LOESS1"), gorvo::platform::db_error);
}

TEST(TemperatureParameters, SurfaceDefaultsOnlyForTheUpperWave) {
  btprm_values v = test_parms();  // AM_up and PH_up missing
  btobj bt(test_profile(10), v);
  EXPECT_NE(bt.parm_text.find("amp_u=11, pha_u=170"), std::string::npos);
  // The check covers the surface coefficients alone. The missing AM_up and PH_up do not count,
  // because the constructor replaces them with 11 and 170.
  EXPECT_FALSE(missing_surface_coeff(v));
  v.low.f_et = -999;
  EXPECT_EQ(missing_surface_coeff(v), "F_ET of low_1");
}

TEST(TemperatureInit, MissingCoefficientEndsTheRunNamingIt) {
  // Nine of the ten surface coefficients are present; F_ET of low_1 is left out on purpose.
  TestEnv env{TestEnv::with_schema,
              "insert into GVOAPARM (ITEM_IX, PARMSATZ, BT_MODELL) values (1, 'NORM', 7);"
              "insert into GVOBTPRM (VERSION, MODEL, P_NAME, VALUE) values"
              " (2, 'high_1', 'F_BT', 0.3), (2, 'high_1', 'F_LT', 0.7), (2, 'high_1', 'F_GS', 0.05),"
              " (2, 'high_1', 'E_GS', 1), (2, 'high_1', 'F_ET', -0.2), (2, 'low_1', 'F_BT', 0.5),"
              " (2, 'low_1', 'F_LT', 0.5), (2, 'low_1', 'F_GS', 0.02), (2, 'low_1', 'E_GS', 1);"};
  aparm_tab = ado_table_open("GVOAPARM", false);
  parmsatz = aparm_tab.get();
  parmsatz->first();
  soil_profile = std::make_unique<soilprofil>(test_profile(20));
  ess_connex = std::make_unique<TEssGvoConnex>();
  // The end of the run arrives here as an exception, so the test can read its text; returning
  // normally from bt_init is the failure.
  try {
    bt_init(env.data_path());
    ADD_FAILURE() << "no end";
  } catch (const gorvo::platform::program_end& e) {
    EXPECT_NE(e.text.find("F_ET of low_1"), std::string::npos) << e.text;
  }

  // A stored 0 is a real value and completes the set; only -999 means missing.
  env.exec("insert into GVOBTPRM (VERSION, MODEL, P_NAME, VALUE) values (2, 'low_1', 'F_ET', 0);");
  std::unique_ptr<btobj> bt = bt_init(env.data_path());
  EXPECT_EQ(bt->model, 2);  // whatever BT_MODELL says
  EXPECT_EQ(bt->par_low.f_et, 0);
  EXPECT_EQ(bt->mt_up, -999);

  // parmsatz merely points into aparm_tab, so it is cleared before the table is destroyed. The
  // globals are emptied here because they would otherwise outlive env and reach the next test.
  ess_connex.reset();
  soil_profile.reset();
  parmsatz = nullptr;
  aparm_tab.reset();
}

TEST(TemperatureInit, ModelColumnMustExist) {
  TestEnv env{TestEnv::plain,
              "create table GVOAPARM (ITEM_IX integer primary key, PARMSATZ text);"
              "insert into GVOAPARM values (1, 'NORM');"};
  aparm_tab = ado_table_open("GVOAPARM", false);
  parmsatz = aparm_tab.get();
  parmsatz->first();
  soil_profile = std::make_unique<soilprofil>(test_profile(20));
  // BT_MODELL has to exist even though its value does not choose the model.
  EXPECT_THROW(bt_init(env.data_path()), ado_table_error);
  soil_profile.reset();
  parmsatz = nullptr;
  aparm_tab.reset();
}

// ---- surface ----------------------------------------------------------------------

TEST_F(Temperature, SurfaceRules) {
  // Yesterday's temperature of layer 1 selects the coefficients: high_1 from 2.0 °C up, low_1
  // below. More than 5 mm of snow replaces the relation by the mean of layers 1 and 2, and
  // infiltration under snow of either depth takes precedence over both by mixing in water at 0 °C.
  struct row {
    const char* what;
    double top, snow, infil;
    double expected;
    double stones = 0;  // of layer 1, per cent
  } rows[] = {
      // high_1: 0.5·2 + 0.3·10 + 0.1·4 - 0.2·1.5
      {"2.0 °C uses high_1", 2.0, 0, 0, 1 + 3 + 0.4 - 0.3},
      // low_1: 0.9·1.99 + 0.1·10
      {"below uses low_1", 1.99, 0, 0, 0.9 * 1.99 + 1},
      {"5 mm of snow: relation", 1.0, 5, 0, 0.9 + 1},
      {"5.1 mm of snow: mean of layers 1 and 2", 1.0, 5.1, 0, (1.0 + 3.0) / 2},
      {"snow and infiltration: mixed with melt water", 1.0, 5.1, 3, 1.0 * 30 / 33},
      {"thin snow with infiltration: mixed", 1.0, 2, 3, 1.0 * 30 / 33},
      // 30 % of the fine earth in 60 % of the layer: 18 mm of water
      {"stones: the water the layer holds is mixed", 1.0, 5.1, 3, 1.0 * 18 / 21, 40},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    soilprofil profile = test_profile(20);
    profile.stone_content[1] = r.stones;
    btobj bt(profile, test_parms());
    // 30 vol % in a 10 cm layer is 30 mm of water, so 3 mm of melt water cool 1 °C to 30/33 =
    // 0.909 °C. The other layers stay at 3 °C, which gives the mean (1 + 3)/2.
    sysstat s = uniform_day(100, 3, 30);
    s.ks.botem[1] = r.top;
    s.ks.snow = r.snow;
    s.wett.lt = 10;
    s.wett.glob = 4;
    bt.step(s, r.infil, 1.5);
    EXPECT_NEAR(s.ks.botem[1], r.expected, 1e-12);
  }

  // radiation of 0 or less counts as 1e-6
  btprm_values v = test_parms();
  // With factor 1000 and exponent 0.5 the floor gives 1000 · sqrt(1e-6) = 1; a root of the raw -5
  // would not be a number.
  v.low = coeffs(0, 0, 1000, 0.5, 0);
  btobj root(test_profile(20), v);
  sysstat s = uniform_day(100, 0, 30);
  s.wett.glob = -5;
  root.step(s, 0, 0);
  EXPECT_NEAR(s.ks.botem[1], 1, 1e-9);
}

TEST_F(Temperature, IncubationSetsEveryLayer) {
  btobj bt(test_profile(20), test_parms());
  sysstat s = uniform_day(100, 3, 30);
  s.wett.inkub = true;
  s.wett.btem = 20;
  // The incubation temperature goes into all 20 layers directly, without a surface rule or
  // conduction, hence the exact comparison.
  bt.step(s, 0, 0);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(s.ks.botem[i], 20);
}

// ---- statistic ----------------------------------------------------------------------

TEST_F(Temperature, YearlyRangeStatistic) {
  btprm_values v = test_parms();
  v.high = v.low = coeffs(0, 1, 0, 1, 0);  // the top layer follows the air
  btobj bt(test_profile(20), v);
  sysstat s = uniform_day(300, 5, 30);
  auto run = [&](int tag, double air) {
    s.ks.tag = tag;
    s.wett.lt = air;
    bt.step(s, 0, 0);
  };
  // If this 40 °C entered the statistic, the first yearly range would be 40 instead of 25.
  run(300, 40);  // before the first 1 January: not counted
  EXPECT_FALSE(bt.stats_on);
  run(1, 0);
  run(200, 25);
  // Day 365 closes the year and adds its range, 25 - 0, to the sum.
  run(365, 5);
  EXPECT_EQ(bt.amp_years, 1);
  EXPECT_DOUBLE_EQ(bt.amp_sum, 25);
  run(366, -3);  // leap year: day 366 already counts for the next range
  run(1, 2);
  run(200, 12);
  run(365, 4);
  // The second range runs from the -3 of day 366 to 12, which makes 15; without day 366 it would
  // be only 12 - 2 = 10.
  EXPECT_EQ(bt.amp_years, 2);
  EXPECT_DOUBLE_EQ(bt.amp_sum, 25 + 15);  // each year's own range
}

// ---- conduction -------------------------------------------------------------------

TEST(Tridag, AgreesWithDenseSolve) {
  // a lower, b diagonal, c upper
  std::vector<double> a{0, 0, -1.5, 2}, b{0, 4, 5, -3}, c{0, 1, 0.5, 0}, r{0, 3, -2, 7}, u;
  // Element 0 of each vector is unused, as are a[1] and c[3], which would lie outside the matrix.
  ASSERT_TRUE(tridag(a, b, c, r, u));
  // dense: [[4, 1, 0], [-1.5, 5, 0.5], [0, 2, -3]]
  const double m[3][3] = {{4, 1, 0}, {-1.5, 5, 0.5}, {0, 2, -3}};
  auto det = [](const double x[3][3]) {
    return x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) - x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
           x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
  };
  const double d = det(m);
  // Cramer's rule gives each unknown independently of the elimination: column col is replaced by
  // the right side and the two determinants are divided.
  for (int col = 0; col < 3; ++col) {
    double mc[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) mc[i][j] = j == col ? r[static_cast<std::size_t>(i + 1)] : m[i][j];
    EXPECT_NEAR(u[static_cast<std::size_t>(col + 1)], det(mc) / d, 1e-12) << col;
  }
}

TEST_F(Temperature, ZeroPivotsAreReported) {
  std::vector<double> u;
  // A zero in the first diagonal element fails at once, with the first message. The next system
  // starts with a good pivot and loses it in the elimination, which gives the second message.
  EXPECT_FALSE(tridag({0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, u));
  EXPECT_FALSE(tridag({0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 1, 1}, u));  // 1 - 1·1/1 = 0
  ASSERT_EQ(queued().size(), 2u);
  EXPECT_EQ(queued()[0], std::make_pair(std::string("pause1 in tridag"), 1));
  EXPECT_EQ(queued()[1], std::make_pair(std::string("pause2 in tridag"), 1));
}

TEST_F(Temperature, ZeroPivotKeepsYesterdaysTemperatures) {
  soilprofil p = test_profile(20);
  // Without heat capacity of the solids, water or conduction, every term of the equations is 0, so
  // the first pivot vanishes.
  for (int i = 1; i <= 20; ++i) p.hkap[i] = 0;
  btobj bt(p, test_parms());
  for (int i = 1; i <= 20; ++i) bt.lam_a[i] = 0;  // no conduction and no heat capacity
  sysstat s = uniform_day(100, 3, 0);
  s.ks.botem[5] = 0.5;
  s.wett.lt = -20;
  const profil_t before = s.ks.botem;
  bt.step(s, 0, 0);
  // The surface must not keep the -20 °C of the air either: a failed solve discards the whole day,
  // flags no frost and stops before a second solve, so just one message is queued.
  EXPECT_EQ(s.ks.botem, before);
  for (int i = 1; i <= 20; ++i) EXPECT_FALSE(bt.frost[i]);
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].first, "pause1 in tridag");
}

TEST_F(Temperature, ConductionSolvesTheDaysEquations) {
  // One solve: every row of layers 2..20 must hold with the conductances of
  // the layers' water contents, a dry top layer at its θ = 0 value.
  btprm_values v = test_parms();
  v.high = v.low = coeffs(0, 1, 0, 1, 0);
  soilprofil p = test_profile(12);
  btobj bt(p, v);
  // A second solve would start from the first one's result, and the rows below could no longer be
  // checked against yesterday's temperatures.
  bt.n_solve = 1;
  sysstat s = uniform_day(100, 0, 0);
  for (int i = 1; i <= 20; ++i) s.ks.botem[i] = 12 - 0.5 * i;
  // Layers 1 and 2 stay dry to reach the two special cases of the conductivity; layers 3 to 12
  // hold 23 to 32 vol %.
  for (int i = 3; i <= 12; ++i) s.ks.bofeu[i] = 20 + i;
  s.wett.lt = 15;
  const profil_t old = s.ks.botem;
  bt.step(s, 0, 0);

  profil_t lam{}, cap{};
  for (int i = 1; i <= 20; ++i) {
    // Below the profile the water content of its last layer, 12, is used.
    const double theta = (i <= 12 ? s.ks.bofeu[i] : s.ks.bofeu[12]) / 100;
    const double bd = i <= 12 ? 1.5 : 1.475;
    const double la = 259.2 * bd - 146.88, lb = 11.5 - 5 * bd;
    // A dry top layer uses a/(1 + b); a dry layer further down takes over the conductivity of the
    // one above, so the order from top to bottom matters.
    lam[i] = theta > 0 ? layer_conductivity(la, lb, bd, theta) : (i == 1 ? la / (1 + lb) : lam[i - 1]);
    cap[i] = (bd * 0.2 + theta) * 20;
  }
  EXPECT_DOUBLE_EQ(lam[2], 241.92 / 5);  // copies layer 1's dry value
  // Two neighbours conduct in series, so the poorer one limits the flow; equal conductivities λ
  // give 0.1 · λ.
  auto k = [&](int i) { return 0.2 * lam[i] * lam[i + 1] / (lam[i] + lam[i + 1]); };
  const double t_low = bt.lower_boundary(100);
  EXPECT_NEAR(t_low, bt.am_lo * std::sin((100 + bt.ph_lo) * 2 * std::numbers::pi / 365) + 8.5, 1e-12);
  const auto& t = s.ks.botem;
  EXPECT_EQ(t[1], 15);
  for (int i = 2; i <= 19; ++i) {
    // The scheme is implicit: the heat flows use the new temperatures, and only the storage term
    // on the right uses the old one.
    const double lhs = -k(i - 1) * t[i - 1] + (k(i - 1) + k(i) + cap[i]) * t[i] - k(i) * t[i + 1];
    EXPECT_NEAR(lhs, cap[i] * old[i], 1e-9) << i;
  }
  // The last layer has no neighbour below, so the conductance above it is used again towards the
  // boundary temperature; this is why k(19) counts twice on the diagonal.
  EXPECT_NEAR(-k(19) * t[19] + (2 * k(19) + cap[20]) * t[20], cap[20] * old[20] + k(19) * t_low, 1e-9);
}

// A column at the lower boundary's temperature, its surface held there
// too, stays at it; and under a long frost with snow (the surface takes the
// mean of layers 1 and 2, no heat leaves at the top) no layer gets warmer
// than the warmest of the column and the boundary.
TEST_F(Temperature, LowerBoundaryAddsNoHeat) {
  btprm_values v = test_parms();
  v.high = v.low = coeffs(0, 1, 0, 1, 0);  // the surface takes the air temperature
  // An amplitude of 0 removes the yearly wave, leaving the boundary at its mean of 8.5 °C every
  // day.
  v.am_lo = 0;
  v.ph_lo = 0;
  soilprofil p = test_profile(20);
  btobj bt(p, v);
  sysstat s = uniform_day(1, 8.5, 25);
  s.wett.lt = 8.5;
  for (int d = 1; d <= 90; ++d) {
    s.ks.tag = d;
    bt.step(s, 0, 0);
  }
  for (int i = 1; i <= 20; ++i) EXPECT_NEAR(s.ks.botem[i], 8.5, 1e-9) << i;

  // December to February under snow: 0-30 cm start at 4 °C over a column
  // that warms with depth to the boundary's 8.5 °C.
  sysstat f = uniform_day(335, 4, 25);
  for (int i = 4; i <= 20; ++i) f.ks.botem[i] = 4 + 4.5 * (i - 3) / 17.0;
  // 50 mm is above the 5 mm limit, so the air at -12 °C does not reach the surface and cannot hide
  // heat added from below.
  f.ks.snow = 50;
  f.wett.lt = -12;
  for (int d = 0; d < 90; ++d) {
    // The day number runs from 335 to 365 and starts again at 1 when d is 31, ending on day 59.
    f.ks.tag = d < 31 ? 335 + d : d - 30;
    bt.step(f, 0, 0);
    for (int i = 1; i <= 20; ++i) EXPECT_LE(f.ks.botem[i], 8.5 + 1e-9) << d << " " << i;
  }
  EXPECT_LT((f.ks.botem[1] + f.ks.botem[2] + f.ks.botem[3]) / 3, 8.5);
}

// ---- frost ----------------------------------------------------------------------

TEST_F(Temperature, FrostFlags) {
  btobj bt(test_profile(20), test_parms());
  sysstat s = uniform_day(100, 0, 30);
  s.ks.botem[1] = 0.1;
  s.ks.botem[2] = 0.0;
  s.ks.botem[3] = 2;
  // Incubation puts a chosen temperature into every layer, so the flags can be tested without
  // conduction. A flag needs a change from above 0 to 0 or below, not just a frozen layer.
  s.wett.inkub = true;
  s.wett.btem = 0.0;
  bt.step(s, 0, 0);
  EXPECT_TRUE(bt.frost[1]);   // 0.1 → 0.0
  EXPECT_FALSE(bt.frost[2]);  // 0.0 → 0.0
  EXPECT_TRUE(bt.frost[3]);
  s.wett.btem = -1;
  bt.step(s, 0, 0);
  // The flags are worked out afresh each day: layers 1 and 3 lose theirs because they were already
  // at 0 °C.
  for (int i = 1; i <= 20; ++i) EXPECT_FALSE(bt.frost[i]) << i;  // 0 → -1

  // A cold day freezes the top layer through the surface relation.
  btprm_values v = test_parms();
  v.high = v.low = coeffs(0, 1, 0, 1, 0);
  btobj cold(test_profile(20), v);
  sysstat d = uniform_day(20, 1, 30);
  d.wett.lt = -5;
  cold.step(d, 0, 0);
  // The layer starts at 1 °C and takes the air's -5 °C, so the flag also follows from a normal day
  // with conduction.
  EXPECT_TRUE(cold.frost[1]);
  EXPECT_EQ(d.ks.botem[1], -5);
}

// ---- the run's object -------------------------------------------------------------

}  // namespace
