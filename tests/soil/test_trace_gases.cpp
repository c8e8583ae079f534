#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame/message_dialog.h"
#include "frame/result_registry.h"
#include "soil/trace_gases.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::TestEnv;

profil_t filled(double v) {
  profil_t p{};
  for (int i = 1; i <= 20; ++i) p[i] = v;
  return p;
}

// The gas a column holds in its air and soil cells, kg N/ha.
double held(const gas_obj& g) {
  long double sum = 0;
  for (int k = 1; k <= g.n_cells(); ++k) sum += g.amount[k];
  return static_cast<double>(sum);
}

int boxes_with(TestEnv& env, const std::string& caption, const std::string& text) {
  int n = 0;
  for (const auto& b : env.dialogs().log())
    if (b.caption == caption && b.text == text) ++n;
  return n;
}

TEST(GasColumn, DiffusivityOfASoilCell) {
  EXPECT_NEAR(soil_gas_diffusivity(1.39e-5, 20, 45), 6.86052e-9, 1e-14);
  EXPECT_DOUBLE_EQ(soil_gas_diffusivity(1.39e-5, 100, 100), 1.39e-5);
  // A layer without pores does not let gas through (instead of dividing by 0).
  EXPECT_EQ(soil_gas_diffusivity(1.39e-5, 0.01, 0), 0);
}

TEST(GasColumn, TwentyLayersUnderFiftyCentimetresOfAirMakeTwentyFiveCells) {
  gas_obj co2("CO2", true, 1, 200, 50, filled(20), filled(45));
  EXPECT_EQ(co2.n_cells(), 25);
  EXPECT_EQ(co2.air_cells(), 5);
  EXPECT_EQ(co2.cells_per_layer(), 1);
  // An air cell at 3000: 3000 * 0.1 m * 100 % / 10 * 1.98e-6.
  EXPECT_NEAR(co2.gas_value(1, 1), 5.94e-3, 1e-15);
  // A soil cell with 25 % air.
  EXPECT_NEAR(co2.gas_value(6, 6), 3000 * 0.1 * 25 / 10 * 1.98e-6, 1e-15);
  EXPECT_NEAR(co2.gas_value(1, 25), 5 * 5.94e-3 + 20 * 1.485e-3, 1e-14);
  EXPECT_DOUBLE_EQ(co2.gas_value(-4, 99), co2.gas_value(1, 25));
  EXPECT_DOUBLE_EQ(co2.gas_value(3, 2), 0);
}

TEST(GasColumn, WithoutProductionTheColumnStaysAtTheAirConcentration) {
  gas_obj co2("CO2", true, 1, 200, 50, filled(20), filled(45));
  double emission = -1, column = -1;
  co2.gas_diffuse(filled(45), filled(20), profil_t{}, emission, column);
  for (int k = 1; k <= 25; ++k) EXPECT_NEAR(static_cast<double>(co2.conc[k]), 3000, 3000 * 1e-12) << k;
  EXPECT_NEAR(emission, 0, 1e-12);
  EXPECT_NEAR(column, co2.gas_value(1, 25), 1e-15);
  EXPECT_DOUBLE_EQ(co2.col_amount(), column);
}

TEST(GasColumn, ProductionRaisesTheSoilAndLeavesThroughTheTop) {
  gas_obj co2("CO2", true, 1, 200, 50, filled(20), filled(45));
  profil_t prod{};
  prod[1] = 1e-3;
  prod[2] = 5e-4;
  const double before = co2.gas_value(1, 25);
  double emission = 0, column = 0;
  co2.gas_diffuse(filled(45), filled(20), prod, emission, column);
  EXPECT_GT(emission, 0);
  EXPECT_GT(column, before);
  EXPECT_GT(co2.conc[6], co2.conc[5]);
  EXPECT_DOUBLE_EQ(static_cast<double>(co2.conc[1]), 3000);
  for (int k = 1; k <= 25; ++k) EXPECT_TRUE(std::isfinite(static_cast<double>(co2.conc[k])));
}

TEST(GasColumn, CarbonDioxideIsKeptWhenTheLayersWetAndDry) {
  // Over days whose water changes the air of the layers, what was produced
  // either left through the top or is still in the column.
  gas_obj co2("CO2", true, 1, 200, 50, filled(20), filled(45));
  profil_t prod{};
  for (int l = 1; l <= 5; ++l) prod[l] = 2e-3 / l;
  double produced = 0;
  for (int l = 1; l <= 20; ++l) produced += prod[l] * 171.072;  // kg CO2/ha a day
  const double start = co2.gas_value(1, 25);
  double emitted = 0, column = 0;
  const double water_of_day[] = {20, 38, 41, 30, 12, 25};
  for (double w : water_of_day) {
    double e = 0;
    co2.gas_diffuse(filled(45), filled(w), prod, e, column);
    emitted += e;
  }
  const double produced_total = 6 * produced;
  EXPECT_NEAR(column - start + emitted, produced_total, 1e-4 * produced_total);
  // A rain day alone: the layers' air shrinks from 25 to 4 %, the gas stays.
  gas_obj wet("CO2", true, 1, 200, 50, filled(20), filled(45));
  wet.conc[8] = 90000;
  const double held = wet.gas_value(6, 25);
  profil_t rain = filled(20);
  for (int l = 1; l <= 5; ++l) rain[l] = 41;
  double e = 0, c = 0;
  wet.gas_diffuse(filled(45), rain, profil_t{}, e, c);
  EXPECT_NEAR(c + e, held + 5 * 5.94e-3, 1e-4 * held);
}

TEST(GasColumn, ASaturatedLayerKeepsATraceOfAir) {
  profil_t water = filled(20);
  water[3] = 45;
  water[4] = 50;
  gas_obj co2("CO2", true, 1, 200, 50, water, filled(45));
  EXPECT_DOUBLE_EQ(static_cast<double>(co2.air[5 + 3]), 0.01);
  EXPECT_DOUBLE_EQ(static_cast<double>(co2.air[5 + 4]), 0.01);
  EXPECT_DOUBLE_EQ(static_cast<double>(co2.air[5 + 5]), 25);
  EXPECT_DOUBLE_EQ(static_cast<double>(co2.air[1]), 100);
}

// One air cell over one saturated soil layer (45 % pores full of water: 0.01 %
// air) that holds 1e-6 kg N/ha of N2, no gas formed. The soil cell's face to
// the air exchanges r = 60 s × (1.43e-5 + 7.04e-9) / (4 × 0.01 × 0.1²) =
// 2.146 of its content a minute: one Crank–Nicolson step of a minute
// overshoots the cell to −0.36 of its content, and setting that to zero made
// gas. As 3 steps of 20 s (r = 0.715 each) the cell empties into the air
// cell without overshoot; by the 2×2 systems the soil holds 4.664928669795150e-9
// after the first minute and 1.206996681076729e-10 after the second, and the
// column (air cell and soil) 9.993413e-7 and 9.984853e-7. The emission is what
// crossed the soil surface: 1e-6 − 4.6649e-9 and 4.6649e-9 − 1.2070e-10.
TEST(GasColumn, ASaturatedTopLayerEmptiesIntoTheAirWithoutOvershoot) {
  gas_obj n2("N2", true, 1, 10, 10, filled(45), filled(45));
  ASSERT_EQ(n2.n_cells(), 2);
  ASSERT_DOUBLE_EQ(static_cast<double>(n2.air[2]), 0.01);
  n2.amount[2] = 1e-6;
  const double in_column[] = {9.993413051605715e-07, 9.984852653795718e-07};
  const double in_soil[] = {4.664928669795150e-09, 1.206996681076729e-10};
  const double emitted[] = {1e-6 - in_soil[0], in_soil[0] - in_soil[1]};
  double column = 0;
  for (int minute = 0; minute < 2; ++minute) {
    SCOPED_TRACE(minute);
    EXPECT_NEAR(n2.gas_substep(filled(45), filled(45), profil_t{}, column), emitted[minute], 1e-18);
    EXPECT_NEAR(held(n2), in_column[minute], 1e-19);
    EXPECT_NEAR(static_cast<double>(n2.soil_amount()), in_soil[minute], 1e-19);
    EXPECT_GE(n2.conc[1], 0);
    EXPECT_GE(n2.conc[2], 0);
  }
}

// Gas in the air above a soil that holds none diffuses back into it: the
// emission through the soil surface is below zero, exactly what the soil
// took up. One air cell with 1e-6 kg N/ha of N2 over one layer with 25 % air
// (45 % pores, 20 % water), one step of a minute: by the 2×2 Crank–Nicolson
// system the soil holds 4.2856788190147306e-10 after it.
TEST(GasColumn, TheSoilTakingGasBackFromTheAirAboveIsAnEmissionBelowZero) {
  gas_obj n2("N2", true, 1, 10, 10, filled(20), filled(45));
  ASSERT_EQ(n2.n_cells(), 2);
  n2.amount[1] = 1e-6;
  double column = 0;
  const double emission = n2.gas_substep(filled(45), filled(20), profil_t{}, column);
  EXPECT_NEAR(emission, -4.2856788190147306e-10, 1e-22);
  EXPECT_NEAR(emission, -static_cast<double>(n2.soil_amount()), 1e-22);
  // What the air cell lost besides went to the free air, which no emission counts.
  EXPECT_LT(held(n2), 1e-6 - 4.2856788190147306e-10);
}

TEST(GasColumn, AnUnknownGasIsReportedAndHasNoCells) {
  TestEnv env;
  abbruch = false;
  gas_obj g("CH4", true, 1, 200, 50, filled(20), filled(45));
  EXPECT_EQ(boxes_with(env, "gas module error", "unknown gas"), 1);
  EXPECT_FALSE(abbruch);
  EXPECT_EQ(g.n_cells(), 0);
  EXPECT_EQ(g.gas_value(1, 25), 0);
  double emission = 1, column = 1;
  g.gas_diffuse(filled(45), filled(20), filled(1), emission, column);
  EXPECT_EQ(emission, 0);
  EXPECT_EQ(column, 0);
}

TEST(GasColumn, ThomasSolverMatchesADenseSolve) {
  const int n = 6;
  gas_cells sub{}, diag{}, sup{}, rhs{}, u{};
  const double a[] = {0, 4.0, 5.0, 3.5, 6.0, 4.2, 3.3};
  for (int j = 1; j <= n; ++j) {
    diag[j] = a[j];
    sub[j] = j > 1 ? -1.0 - 0.1 * j : 0;
    sup[j] = j < n ? -0.5 * j : 0;
    rhs[j] = 2.0 * j - 3;
  }
  int which = 0;
  ASSERT_TRUE(gas_tridiag(n, sub, diag, sup, rhs, u, which));
  // Dense Gaussian elimination of the same matrix.
  std::vector<std::vector<double>> m(n, std::vector<double>(n + 1, 0));
  for (int j = 1; j <= n; ++j) {
    m[j - 1][j - 1] = static_cast<double>(diag[j]);
    if (j > 1) m[j - 1][j - 2] = static_cast<double>(sub[j]);
    if (j < n) m[j - 1][j] = static_cast<double>(sup[j]);
    m[j - 1][n] = static_cast<double>(rhs[j]);
  }
  for (int c = 0; c < n; ++c)
    for (int r = c + 1; r < n; ++r) {
      const double f = m[r][c] / m[c][c];
      for (int k = c; k <= n; ++k) m[r][k] -= f * m[c][k];
    }
  std::vector<double> x(n);
  for (int r = n - 1; r >= 0; --r) {
    double s = m[r][n];
    for (int k = r + 1; k < n; ++k) s -= m[r][k] * x[k];
    x[r] = s / m[r][r];
  }
  for (int j = 1; j <= n; ++j) EXPECT_NEAR(static_cast<double>(u[j]), x[j - 1], 1e-12) << j;
}

TEST(GasColumn, ZeroPivotsAreNamedByPlace) {
  gas_cells sub{}, diag{}, sup{}, rhs{}, u{};
  diag[1] = 0;
  diag[2] = 1;
  int which = 0;
  EXPECT_FALSE(gas_tridiag(2, sub, diag, sup, rhs, u, which));
  EXPECT_EQ(which, 1);
  diag[1] = 1;
  sup[1] = 1;
  sub[2] = 1;
  EXPECT_FALSE(gas_tridiag(2, sub, diag, sup, rhs, u, which));
  EXPECT_EQ(which, 2);
}

TEST(TraceGasFactors, TemperatureAndWaterFilledPores) {
  EXPECT_EQ(gas_temp_factor(-21), 0);
  EXPECT_NEAR(gas_temp_factor(15), std::pow(2.1, -2.0), 1e-15);
  EXPECT_EQ(gas_temp_factor(40), 1);
  EXPECT_EQ(wfps_factor(45, 20), 1);   // pore over water: 1 in unsaturated soil
  EXPECT_DOUBLE_EQ(wfps_factor(10, 40), 0.75);
}

// ---- the trace-gas module ---------------------------------------------------------

class TraceGas : public ::testing::Test {
 protected:
  void SetUp() override {
    abbruch = false;
    tg_loaded = false;
  }
  void TearDown() override { tg_loaded = false; }
  static trace_gas_obj* module(const std::unique_ptr<trace_gas_module>& made) {
    return dynamic_cast<trace_gas_obj*>(made.get());
  }

  static sysstat day_state() {
    sysstat s;
    s.ks.tag = 150;
    for (int i = 1; i <= 20; ++i) {
      s.ks.botem[i] = 12;
      s.ks.bofeu[i] = 20;
      s.ks.amn[i] = 1.0 + i;
      s.ks.nin[i] = 10.0 - 0.3 * i;
    }
    s.ngfv = 7;
    return s;
  }
};

TEST_F(TraceGas, WithoutTheParameterTableThereAreNoTraceGases) {
  for (const char* rows : {"", "drop table GVOTGPRM;"}) {
    TestEnv env{TestEnv::with_schema, rows};
    tg_loaded = true;
    auto tg = gas_module().gas_init("*", true, 1, 200, 50, filled(20), filled(45));
    EXPECT_EQ(tg, nullptr) << rows;
    EXPECT_FALSE(tg_loaded);
    EXPECT_EQ(boxes_with(env, "TRACEGAS subsystem can not be initialized", " GVOTGPRM table not available"), 1)
        << rows;
    EXPECT_FALSE(abbruch);
  }
}

TEST_F(TraceGas, ZeroPoolRatesLeaveTheNitrogenAndTheGasesStartFromNothing) {
  TestEnv env{TestEnv::with_schema,
              "insert into GVOTGPRM values (2, 1,1,1,1,1,1,1,1,1, 0.1,0.2,0.3,0.4,0.01,0.02);"
              "insert into GVOTGPRM values (1, 0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5, 0.1,0.2,0.3,0.4,0.01,0.02);"};
  auto made = gas_module().gas_init("*", true, 1, 200, 50, filled(20), filled(45));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(tg_loaded);
  auto* tg = dynamic_cast<trace_gas_obj*>(made.get());
  ASSERT_NE(tg, nullptr);
  EXPECT_DOUBLE_EQ(tg->parm.k[3], 12);  // the row with the lowest key, per hour to per day
  EXPECT_DOUBLE_EQ(tg->parm.leak_n2o, 0.02);
  EXPECT_NEAR(tg->parm.kh_no, 0.0019 * 293 / 12.2, 1e-15);

  sysstat s = day_state();
  const sysstat start = s;
  profil_t anox = filled(0.3);
  tg->gas_rate_factors(s, anox);
  // h = 285.15 * 20 / 293, g = 25
  const double h = 285.15 * 20 / 293;
  EXPECT_NEAR(tg->parm.sol_n2o[4], h * tg->parm.kh_n2o / 25, 1e-12);
  EXPECT_NEAR(tg->parm.gasfr_no[4], 25 / (h * tg->parm.kh_no + 25), 1e-12);
  EXPECT_NEAR(tg->parm.fac[3][4], std::pow(2.1, -2.3) * 0.3, 1e-12);
  EXPECT_NEAR(tg->parm.rate[1][4], 12 * std::pow(2.1, -2.3) * 0.7, 1e-12);

  EXPECT_EQ(tg->gas_step(filled(45), filled(20), s), 0);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_EQ(s.ks.amn[i], start.ks.amn[i]) << i;
    EXPECT_EQ(s.ks.nin[i], start.ks.nin[i]) << i;
  }
  EXPECT_EQ(s.ngfv, 0);
  // The gases enter from the air: uptake, and the top soil before the subsoil.
  EXPECT_LT(tg->em_no, 0);
  EXPECT_LT(tg->em_n2o, 0);
  EXPECT_LT(tg->em_n2, 0);
  EXPECT_GT(tg->no_gas->conc[6], tg->no_gas->conc[20]);
  EXPECT_LT(tg->no_gas->conc[6], 2e-5);
  EXPECT_GT(tg->am_n2o, 0);
}

TEST_F(TraceGas, GasFormedInTheSoilLeavesItOrStaysInItsPores) {
  TestEnv env{TestEnv::with_schema, "insert into GVOTGPRM (ITEM_IX, K1) values (1, 0);"};
  auto made = gas_module().gas_init("*", true, 1, 200, 50, filled(20), filled(45));
  trace_gas_obj* tg = module(made);
  ASSERT_NE(tg, nullptr);
  sysstat s = day_state();
  profil_t n2o{}, n2{};
  n2o[1] = 0.05;
  n2o[2] = 0.02;
  n2[1] = 0.6;
  n2[3] = 0.3;
  double held_n2o = 0, held_n2 = 0, out_n2o = 0, out_n2 = 0;
  for (int day = 1; day <= 3; ++day) {
    tg->gas_rate_factors(s, filled(0.5));
    tg->set_formed_gases(profil_t{}, n2o, n2);
    const double loss = tg->gas_step(filled(45), filled(20 + 5 * day), s);
    EXPECT_EQ(loss, 0);  // the module's own pools move no nitrogen
    out_n2o += tg->em_n2o;
    out_n2 += tg->em_n2;
    EXPECT_GT(tg->em_n2o, 0) << day;
    EXPECT_GT(tg->em_n2, tg->em_n2o) << day;
  }
  held_n2o = static_cast<double>(tg->n2o_gas->soil_amount());
  held_n2 = static_cast<double>(tg->n2_gas->soil_amount());
  // kg N/ha formed = kg N/ha emitted through the soil surface + kg N/ha in
  // the soil's pores (the uptake of the air's own 2e-5 is far below the
  // tolerance); the air above the soil holds part of what was emitted.
  EXPECT_NEAR(out_n2o + held_n2o, 3 * 0.07, 1e-9);
  EXPECT_NEAR(out_n2 + held_n2, 3 * 0.9, 1e-9);
  EXPECT_GT(held(*tg->n2_gas), held_n2);
  // the sources are for one day only
  tg->gas_step(filled(45), filled(20), s);
  EXPECT_NEAR(tg->em_n2o + static_cast<double>(tg->n2o_gas->soil_amount()), held_n2o, 1e-9);
}

TEST_F(TraceGas, ANegativeConcentrationIsShownOnceAndEndsTheDaysStep) {
  TestEnv env{TestEnv::with_schema, "insert into GVOTGPRM (ITEM_IX, K1) values (1, 1);"};
  auto made = gas_module().gas_init("*", true, 1, 200, 50, filled(20), filled(45));
  trace_gas_obj* tg = module(made);
  ASSERT_NE(tg, nullptr);
  sysstat s = day_state();
  tg->gas_rate_factors(s, filled(0.5));
  tg->n2o_gas->conc[8] = -1;
  tg->gas_step(filled(45), filled(20), s);
  EXPECT_EQ(boxes_with(env, "error", "day=150, i=1, k=8"), 1);
  EXPECT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_FALSE(abbruch);
  EXPECT_EQ(tg->em_no, 0);  // no step ran
  EXPECT_EQ(s.ngfv, 0);
}

}  // namespace
