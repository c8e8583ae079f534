// The pore-space submodel on hand-made pools: start values with and without
// the start file, the partition of fresh inputs, the Runge-Kutta step, the
// carbon balance, N mineralisation and the ages.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "frame/fatal_error.h"
#include "frame/message_dialog.h"
#include "frame/parameter_tables.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "soil/pore_space.h"
#include "tests/support/test_env.h"

using namespace vesk_rows;
using gorvo::test::TestEnv;

namespace {

double total(const vesk_state& v) {
  double s = 0;
  for (int r = 1; r <= 9; ++r)
    for (int c = 1; c <= 3; ++c) s += v.vesk_pool[r][c];
  return s;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

TEST(PoreSpaceStart, WithoutAFileThePoolsAreEmptyAndTheAgesTheirStartValues) {
  TestEnv env;
  vesk_state v;
  v.vesk_pool[aom][1] = 5;
  v.fom_input_day = 3;
  vesk_init(v, env.data_path(), nullptr);
  EXPECT_EQ(total(v), 0);
  EXPECT_EQ(v.fom_input_day, 0);
  const vesk_classes aom_ages{730000, 365000, 365000}, rom_ages{1825000, 730000, 803000};
  EXPECT_EQ(v.vesk_age[aom], aom_ages);
  EXPECT_EQ(v.vesk_age[rom], rom_ages);
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(v.vesk_age[dom][c], 438000);
    EXPECT_EQ(v.vesk_age[co2][c], 182500);
    EXPECT_EQ(v.vesk_age[fom_l_cr][c], 0);
  }
  EXPECT_EQ(v.eta_l_cr, 0.5);
  EXPECT_EQ(v.eta_l_om, 0.4);
  EXPECT_EQ(v.eta_r_cr, 0.7);
  EXPECT_EQ(v.eta_r_om, 0.55);
}

TEST(PoreSpaceStart, AFileWithOnlyTheFreshPoolKeepsTheTableDefaultsForTheRest) {
  TestEnv env;
  // Names in any case, as a file written on Windows may have them.
  write_file(env.data_path() + "VESK_I.INI", "[Fom]\nSize=800\n");
  vesk_state v;
  vesk_init(v, env.data_path(), nullptr);
  EXPECT_EQ(v.vesk_pool[fom_r_om][2], 400);
  EXPECT_EQ(v.vesk_pool[fom_r_om][3], 400);
  EXPECT_EQ(v.vesk_age[fom_r_om][2], 10);
  EXPECT_EQ(v.vesk_age[fom_r_om][3], 10);
  EXPECT_EQ(v.vesk_pool[fom_r_om][1], 0);
  EXPECT_EQ(v.vesk_pool[rom][1], 3000);
  EXPECT_EQ(v.vesk_age[rom][1], 6500.0 * 365);
  EXPECT_EQ(v.vesk_pool[rom][2], 6200);
  EXPECT_EQ(v.vesk_age[rom][2], 5000.0 * 365);
  EXPECT_EQ(v.vesk_pool[rom][3], 2600);
  EXPECT_EQ(v.vesk_age[rom][3], 3500.0 * 365);
  EXPECT_EQ(v.vesk_pool[aom][1], 3000);
  EXPECT_EQ(v.vesk_pool[aom][2], 6200);
  EXPECT_EQ(v.vesk_pool[aom][3], 2600);
  EXPECT_EQ(v.vesk_age[aom][3], 3500.0 * 365);
  EXPECT_EQ(v.vesk_pool[dom][1], 3000);
  EXPECT_EQ(v.vesk_age[dom][1], 6500.0 * 365);
  // What the file does not hold keeps its start age.
  EXPECT_EQ(v.vesk_age[co2][1], 182500);
}

TEST(PoreSpaceStart, FileValuesWithPointDecimalsAndUnreadableValuesTakingTheirDefault) {
  TestEnv env;
  write_file(env.data_path() + "vesk_i.ini",
             "[rom]\r\nsize_mic=2500.5\r\nSIZE_MES=1234.5\r\nage_mes=2.5\r\n[DOM]\r\nSIZE=abc\r\n");
  vesk_state v;
  vesk_init(v, env.data_path(), nullptr);
  EXPECT_EQ(v.vesk_pool[rom][1], 3000);  // a whole number is asked for
  EXPECT_EQ(v.vesk_pool[rom][2], 1234.5);
  EXPECT_EQ(v.vesk_age[rom][2], 2.5 * 365);
  EXPECT_EQ(v.vesk_pool[dom][1], 3000);
}

TEST(PoreSpaceStart, EfficienciesComeFromTheParameterSet) {
  TestEnv env{TestEnv::with_schema,
              "insert into GVOAPARM (ITEM_IX, PARMSATZ, eta_l_cr, eta_l_om, eta_r_cr, eta_r_om) "
              "values (1, 'NORM', 0.45, 0.35, NULL, 0.6);"};
  ado_table set(env.db(), "GVOAPARM");
  set.first();
  vesk_state v;
  vesk_init(v, env.data_path(), &set);
  EXPECT_EQ(v.eta_l_cr, 0.45);
  EXPECT_EQ(v.eta_l_om, 0.35);
  EXPECT_EQ(v.eta_r_cr, 0.7);  // empty: the default
  EXPECT_EQ(v.eta_r_om, 0.6);
}

// ---- fresh inputs -----------------------------------------------------------------------

TEST(PoreSpaceInput, HalvesGoToMesoAndMacroAndTheRestToTheDissolvedShare) {
  TestEnv env;
  vesk_state v;
  vesk_init(v, env.data_path(), nullptr);
  vesk_add_fom(v, {0.3, 0.5, false}, 100);
  EXPECT_DOUBLE_EQ(v.vesk_pool[fom_sol][1], 20);
  EXPECT_DOUBLE_EQ(v.vesk_pool[fom_l_cr][2], 15);
  EXPECT_DOUBLE_EQ(v.vesk_pool[fom_l_cr][3], 15);
  EXPECT_DOUBLE_EQ(v.vesk_pool[fom_r_cr][2], 25);
  EXPECT_DOUBLE_EQ(v.vesk_pool[fom_r_cr][3], 25);
  EXPECT_EQ(v.vesk_pool[fom_l_cr][1], 0);
  EXPECT_EQ(v.vesk_pool[fom_l_om][2], 0);
  // First carbon of a pool: age 0. DOM was empty: its age becomes 0 too.
  EXPECT_EQ(v.vesk_age[fom_l_cr][2], 0);
  EXPECT_EQ(v.vesk_age[dom][1], 0);

  // A manure into the manure pools; an older pool gets younger by mass.
  v.vesk_age[fom_l_om][2] = 10;
  v.vesk_pool[fom_l_om][2] = 30;
  vesk_add_fom(v, {0.6, 0.4, true}, 100);
  EXPECT_DOUBLE_EQ(v.vesk_pool[fom_l_om][2], 60);
  EXPECT_DOUBLE_EQ(v.vesk_age[fom_l_om][2], 5);
  EXPECT_DOUBLE_EQ(v.vesk_pool[fom_r_om][3], 20);
  EXPECT_DOUBLE_EQ(v.vesk_pool[fom_sol][1], 20);
}

TEST(PoreSpaceInput, EqualHalvesPutNothingIntoTheDissolvedShareAndDomTakesAge50) {
  TestEnv env;
  vesk_state v;
  vesk_init(v, env.data_path(), nullptr);
  vesk_add_fom(v, fom_partition{}, 80);
  EXPECT_EQ(v.vesk_pool[fom_sol][1], 0);
  EXPECT_EQ(v.vesk_age[dom][1], 50);
  EXPECT_DOUBLE_EQ(v.vesk_pool[fom_l_cr][2] + v.vesk_pool[fom_r_cr][3], 40);
}

TEST(PoreSpaceInput, SharesAboveOneAreReportedAndScaledSoNoCarbonIsMade) {
  TestEnv env;
  gorvo::platform::set_unattended(true);
  abbruch = false;
  vesk_state v;
  vesk_init(v, env.data_path(), nullptr);
  vesk_add_fom(v, {0.8, 0.4, false}, 90);
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "VESK-ERROR");
  EXPECT_EQ(env.dialogs().log()[0].text, "error in FOM partitioning");
  EXPECT_FALSE(abbruch);
  EXPECT_DOUBLE_EQ(v.vesk_pool[fom_l_cr][2], 90 * 2.0 / 3 / 2);
  EXPECT_DOUBLE_EQ(v.vesk_pool[fom_r_cr][3], 90 * 1.0 / 3 / 2);
  EXPECT_EQ(v.vesk_pool[fom_sol][1], 0);
  EXPECT_DOUBLE_EQ(total(v), 90);

  // A negative share counts as 0; the rest goes to the dissolved share.
  vesk_state w;
  vesk_init(w, env.data_path(), nullptr);
  vesk_add_fom(w, {-0.2, 0.5, false}, 10);
  EXPECT_EQ(env.dialogs().log().size(), 2u);
  EXPECT_EQ(w.vesk_pool[fom_l_cr][2], 0);
  EXPECT_DOUBLE_EQ(w.vesk_pool[fom_sol][1], 5);
  EXPECT_DOUBLE_EQ(total(w), 10);
  gorvo::platform::set_unattended(false);
}

TEST(PoreSpaceInput, PartitionOfAKind) {
  TestEnv env{TestEnv::with_schema,
              "insert into GVOAPARM (ITEM_IX, PARMSATZ) values (1, 'NORM');"
              "insert into GVOOPSPA (ITEM_IX, NAME, OD, p_l, p_s) values (3, 'straw', 0, 0.2, 0.7), "
              "(8, 'slurry', 1, 0.6, 0.3);"};
  open_parm_tables();
  opspa_tab->first();
  const fom_partition straw = fom_partition_of(3);
  EXPECT_EQ(straw.p_l, 0.2);
  EXPECT_EQ(straw.p_s, 0.7);
  EXPECT_FALSE(straw.manure);
  EXPECT_TRUE(fom_partition_of(8).manure);
  EXPECT_EQ(opspa_tab->row(), 0);  // the table stays where it was
  const fom_partition bbm = fom_partition_of(-1);
  EXPECT_EQ(bbm.p_l, 0.5);
  EXPECT_EQ(bbm.p_s, 0.5);
  EXPECT_FALSE(bbm.manure);
  gorvo::platform::set_unattended(true);
  try {
    fom_partition_of(99);
    FAIL() << "no fatal error";
  } catch (const gorvo::platform::program_end& e) {
    EXPECT_EQ(e.text, fatal_error_text(6) + " kind 99");
  }
  gorvo::platform::set_unattended(false);
  close_parm_tables();
}

// ---- the step ---------------------------------------------------------------------------

TEST(PoreSpaceStep, OneLabilePoolDecaysByTheRungeKuttaFactor) {
  vesk_state v;
  v.vesk_pool[fom_l_cr][1] = 1;
  vesk_rk4(v, {1, 0, 0}, 1);
  // 1 - x + x²/2 - x³/6 + x⁴/24 with x = 0.25
  EXPECT_NEAR(v.vesk_pool[fom_l_cr][1], 0.7788086, 5e-8);
  const double decayed = 1 - v.vesk_pool[fom_l_cr][1];
  EXPECT_NEAR(v.vesk_flux.fom_l_cr_aom[1], 0.5 * decayed, 1e-6);
  EXPECT_NEAR(v.vesk_flux.fom_l_cr_co2[1], 0.5 * decayed, 1e-12);
}

TEST(PoreSpaceStep, WithoutActivityOnlyTheDissolvedShareMovesIntoDom) {
  vesk_state v;
  v.vesk_pool[fom_sol][1] = 1;
  v.vesk_pool[aom][2] = 50;
  vesk_rk4(v, {0, 0, 0}, 1);
  EXPECT_NEAR(v.vesk_pool[fom_sol][1], 0.375, 1e-15);
  EXPECT_NEAR(v.vesk_pool[dom][1], 0.625, 1e-15);
  EXPECT_EQ(v.vesk_pool[aom][2], 50);
  EXPECT_EQ(v.vesk_pool[co2][1], 0);
  // Nothing respired: the age of the respired carbon is missing.
  EXPECT_EQ(v.vesk_age[co2][1], -999);
}

TEST(PoreSpaceStep, CarbonIsConservedOverAStep) {
  vesk_state v;
  double x = 1;
  for (int r = 1; r <= 8; ++r)
    for (int c = 1; c <= 3; ++c) {
      if ((r == fom_sol || r == dom) && c > 1) continue;
      v.vesk_pool[r][c] = x;
      x *= 1.3;
    }
  const double before = total(v);
  double n_min = 0;
  vesk_step(v, "05.06.2001", {0.2, 0.5, 0.3}, n_min, 0.8);
  EXPECT_NEAR(total(v), before, 1e-9);
  EXPECT_GT(v.vesk_pool[co2][1], 0);
  EXPECT_EQ(n_min, 0);  // no C:N ratios: left as it was
}

TEST(PoreSpaceStep, TheRespirationFlowsAddUpToWhatThePoolsLost) {
  // DOM respires in all three classes; the flows (the CO2 production and N
  // mineralisation the results report) must hold all of it.
  vesk_state v;
  v.vesk_pool[dom][1] = 400;
  v.vesk_pool[aom][1] = 900;
  v.vesk_pool[aom][2] = 700;
  v.vesk_pool[rom][3] = 5000;
  v.vesk_pool[fom_l_cr][2] = 80;
  double n_min = 0;
  vesk_step(v, "05.06.2001", {0.2, 0.5, 0.3}, n_min, 0.8);
  const vesk_flux_rec& f = v.vesk_flux;
  double flows = f.dom_co2;
  for (int c = 1; c <= 3; ++c)
    flows += f.rom_co2[c] + f.fom_l_cr_co2[c] + f.fom_r_cr_co2[c] + f.fom_l_om_co2[c] + f.fom_r_om_co2[c];
  EXPECT_NEAR(flows, v.vesk_pool[co2][1], 1e-9);
  // one rate evaluation at the start: DOM respires 0.09867·400·(0.2 + 0.5 + 0.3)
  vesk_table rate;
  vesk_flux_rec f0;
  vesk_rates(v, {0.2, 0.5, 0.3}, v.vesk_pool, rate, f0);
  EXPECT_NEAR(f0.dom_co2, 0.09867 * v.vesk_pool[dom][1], 1e-12);
}

TEST(PoreSpaceStep, TheRespiredCarbonHasTheAgeOfItsSource) {
  vesk_state v;
  v.vesk_pool[rom][1] = 1000;
  v.vesk_age[rom][1] = 4000;
  vesk_table rate;
  vesk_flux_rec f;
  vesk_rates(v, {1, 0, 0}, v.vesk_pool, rate, f);
  EXPECT_EQ(v.vesk_age[co2][1], 4000);
  EXPECT_DOUBLE_EQ(rate[co2][1], 0.000385 * 1000);
  EXPECT_DOUBLE_EQ(rate[aom][1], 0.000715 * 1000);
}

TEST(PoreSpaceStep, NitrogenMineralisationFromTheRatios) {
  vesk_state v;
  v.vesk_pool[rom][3] = 1000;
  v.vesk_pool[fom_l_cr][3] = 200;
  // Equal ratios in every pool: only the carbon respired frees nitrogen.
  v.cnr_present = true;
  for (int r = 1; r <= 8; ++r) v.vesk_cnr[r] = 10;
  double n_min = -5;
  vesk_step(v, "05.06.2001", {0, 0, 1}, n_min, 1);
  EXPECT_NEAR(n_min, v.vesk_pool[co2][1] / 10, 1e-12);

  // Immobilisation: residues of C:N 50 become AOM of C:N 8.
  vesk_state w;
  w.vesk_pool[fom_l_cr][2] = 100;
  w.cnr_present = true;
  for (int r = 1; r <= 8; ++r) w.vesk_cnr[r] = 10;
  w.vesk_cnr[fom_l_cr] = 50;
  w.vesk_cnr[aom] = 8;
  vesk_step(w, "05.06.2001", {0, 1, 0}, n_min, 1);
  const double decayed = 100 - w.vesk_pool[fom_l_cr][2];
  // Half of the decayed carbon goes to AOM (1/50 - 1/8 per unit), half is
  // respired (1/50); the little AOM turned over within the day adds the rest.
  EXPECT_NEAR(n_min, decayed / 2 * (1.0 / 50 - 1.0 / 8) + decayed / 2 / 50, 0.02);
  EXPECT_LT(n_min, 0);
}

TEST(PoreSpaceStep, AgesGrowByADayAndFollowTheirInflows) {
  vesk_state v;
  v.vesk_pool[fom_r_cr][2] = 10;
  v.vesk_age[fom_r_cr][2] = 3;
  v.vesk_age[fom_r_cr][3] = 7;  // empty: its age stays
  v.vesk_pool[aom][1] = 100;
  v.vesk_age[aom][1] = 500;
  v.vesk_age[rom][2] = 900;     // empty before and after: keeps its age
  double n_min = 0;
  vesk_step(v, "05.06.2001", {0, 0, 0}, n_min, 1);
  EXPECT_EQ(v.vesk_age[fom_r_cr][2], 4);
  EXPECT_EQ(v.vesk_age[fom_r_cr][3], 7);
  EXPECT_EQ(v.vesk_age[aom][1], 501);
  EXPECT_EQ(v.vesk_age[rom][2], 900);

  // ROM fed by AOM only: the new ROM carbon carries the age of the AOM.
  vesk_state w;
  w.vesk_pool[aom][1] = 1000;
  w.vesk_age[aom][1] = 200;
  w.vesk_age[rom][1] = 0;
  vesk_step(w, "05.06.2001", {1, 0, 0}, n_min, 1);
  EXPECT_NEAR(w.vesk_age[rom][1], 201, 0.2);
  EXPECT_GT(w.vesk_pool[rom][1], 0);
}
