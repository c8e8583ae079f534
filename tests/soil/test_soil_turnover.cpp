/*
 * Checks the daily turnover of soil carbon and nitrogen, first through free functions for rates
 * and limits, then through a boden object built on a small artificial profile. The fixture holds
 * the state, the parameters and the profile; a test changes these, builds the object with make()
 * and runs either one step or the whole day with soil_turnover. Expected values are mostly
 * recomputed by hand or taken from mass balances. The gas objects, the fresh-matter table and the
 * debug sheet are globals, so the fixture resets them around each test. The last tests read the
 * parameters from a database table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/job_record.h"
#include "frame/message_dialog.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_options.h"
#include "frame/stand_in.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_turnover.h"
#include "soil/trace_gases.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::platform::program_end;

// ---- rate modifiers ------------------------------------------------------------

TEST(TurnoverFactors, TemperatureFactor) {
  // The expected values follow 2.1^((t - 35) / 10): 15 degrees gives 2.1^-2 = 0.22676. The rows at
  // -20.5 and -20 pin the jump to exactly 0 below -20, and the row at 100 pins the cap of 1 above
  // 35.
  struct row {
    double t, f;
  } rows[] = {
      {-20.5, 0}, {-20, 0.0168963882}, {15, 0.2267573696}, {10, 0.1564774511}, {35, 1}, {100, 1},
  };
  for (const row& r : rows) EXPECT_NEAR(temp_factor(r.t), r.f, 1e-10) << r.t;
}

TEST(TurnoverFactors, MoistureFactor) {
  // With x as the second argument over the first, the results fit 4x(1 - x) up to x = 0.5 and stay
  // at 1 beyond: 10/40 gives 4 * 0.25 * 0.75 = 0.75. Without the plateau, 39/40 would drop to
  // about 0.1.
  EXPECT_DOUBLE_EQ(moisture_factor(40, 10), 0.75);
  EXPECT_DOUBLE_EQ(moisture_factor(40, 20), 1);
  EXPECT_DOUBLE_EQ(moisture_factor(40, 39), 1);
  EXPECT_DOUBLE_EQ(moisture_factor(40, 0), 0);
}

TEST(TurnoverFactors, SafeExpHoldsItsLimits) {
  EXPECT_DOUBLE_EQ(safe_exp(37), std::exp(37.0));
  // The two ends differ: an exponent above 37 is held at exp(37), while one below -37 gives
  // exactly 0 and not exp(-37). Decay terms can therefore vanish completely, and the aeration test
  // with no air relies on that.
  EXPECT_DOUBLE_EQ(safe_exp(500), std::exp(37.0));
  EXPECT_DOUBLE_EQ(safe_exp(-37), std::exp(-37.0));
  EXPECT_EQ(safe_exp(-37.5), 0);
  EXPECT_DOUBLE_EQ(safe_exp(1), std::exp(1.0));
}

TEST(TurnoverFactors, PoreClassFractions) {
  struct row {
    double w;
    double mac, mes, mic;
  } rows[] = {
      {30, 1, 0, 0},        // at field capacity
      {44, 1, 0, 0},        // above
      {45, 1, 0, 0},        // saturated
      {25, 0.75, 0.25, 0},  // between wilting point and field capacity
      {10, 0, 1, 0},        // at the wilting point
      {5, 0, 0.5, 0.5},     // below
      {0, 0, 0, 1},
  };
  for (const row& r : rows) {
    // The arguments are water content, pore volume, field capacity and wilting point. For 25 the
    // macro share is (25 - 10) / (30 - 10) = 0.75; for 5, below the wilting point, the meso share
    // is 5 / 10 and the rest is micro. The three shares add up to 1 in each row.
    pore_fractions f = pore_class_fractions(r.w, 45, 30, 10);
    EXPECT_DOUBLE_EQ(f.mac, r.mac) << r.w;
    EXPECT_DOUBLE_EQ(f.mes, r.mes) << r.w;
    EXPECT_DOUBLE_EQ(f.mic, r.mic) << r.w;
  }
}

TEST(TurnoverFactors, DenitrificationZoneFactor) {
  EXPECT_NEAR(denit_zone_factor(28, 45, 30, 10), 0.1112854005, 1e-9);
  EXPECT_EQ(denit_zone_factor(17, 45, 30, 10), 0);    // b - d = 17.235 >= w
  // Once the water term is capped at 1, only the temperature factor is left, so the result must
  // equal temp_factor(10).
  EXPECT_NEAR(denit_zone_factor(40, 45, 30, 10), temp_factor(10), 1e-12);  // x > 1 is capped
  // The water content is the one that gave a positive factor above; only the temperature of -25,
  // below the cut-off at -20, brings the product to 0.
  EXPECT_EQ(denit_zone_factor(28, 45, 30, -25), 0);   // frozen
}

TEST(TurnoverFactors, FomDecayAndImmobilisationLimit) {
  // Arguments are k, eta, C/N of the matter, C/N of the humus, carbon amount and activity.
  // Decomposed carbon f is (1 - exp(-0.5)) * 1000 = 393.47, and eta splits it into equal halves of
  // humus and CO2. The nitrogen balance h is 393.47/20 - 196.73/8.5 = -3.47, and a negative h
  // means that mineral N is taken up.
  fom_split d = fom_decay(0.5, 0.5, 20, 8.5, 1000, 1);
  EXPECT_NEAR(d.f, 393.469340, 1e-6);
  EXPECT_NEAR(d.co2, 196.734670, 1e-6);
  EXPECT_NEAR(d.hum, 196.734670, 1e-6);
  EXPECT_NEAR(d.h, -3.471788, 1e-6);

  // m = -0.99·(2 + 1) = -2.97 scales all four by 0.855467
  fom_split l = limit_immobilisation(d, 2, 1);
  EXPECT_NEAR(l.h, -2.97, 1e-12);
  EXPECT_NEAR(l.f, 393.469340 * 0.8554669, 1e-4);
  EXPECT_NEAR(l.co2, 168.3, 1e-9);
  EXPECT_NEAR(l.hum, 168.3, 1e-9);

  // enough mineral N: unchanged; mineralisation is never limited
  fom_split free = limit_immobilisation(d, 20, 0);
  EXPECT_DOUBLE_EQ(free.h, d.h);
  // C/N 8 is low enough that the matter releases more N than the new humus binds: 393.47/8 -
  // 196.73/8.5 is about 26. A positive h must pass through even when there is no mineral N at all.
  fom_split minz = fom_decay(0.5, 0.5, 8, 8.5, 1000, 1);
  EXPECT_GT(minz.h, 0);
  EXPECT_DOUBLE_EQ(limit_immobilisation(minz, 0, 0).h, minz.h);
}

// ---- the object ------------------------------------------------------------------

struct fake_gas : gas_column {
  int air = 5, per = 1;
  double cell_value = 0.1;  // 10 % CO2
  double emission = 7, column = 3;
  int diffuse_calls = 0, value_calls = 0;
  profil_t production{};
  double gas_value(int, int) const override {
    // The interface makes this method const, so the counter is raised through a cast. This is well
    // defined because the tests create the object as non-const.
    ++const_cast<fake_gas*>(this)->value_calls;
    return cell_value;
  }
  int air_cells() const override { return air; }
  int cells_per_layer() const override { return per; }
  void gas_diffuse(const profil_t&, const profil_t&, const profil_t& p, double& e, double& c) override {
    ++diffuse_calls;
    production = p;
    e = emission;
    c = column;
  }
};

// Replaces the trace gas module and records what the turnover passes to it: the anoxic profile,
// the gases formed per zone and the loss written to the table row. Its emissions are derived from
// the formed gases, so set_formed_gases has to run before day_emissions for them to be other than
// 0.
struct fake_trace : trace_gas_module {
  profil_t anox{};
  int rows = 0;
  double loss_seen = -1;
  profil_t formed_n2o{}, formed_n2{};
  void gas_rate_factors(const sysstat&, const profil_t& a) override { anox = a; }
  double gas_step(const profil_t&, const profil_t&, sysstat& s) override {
    s.ngfv = 0;  // the module's own pools move nothing
    return 0;
  }
  void gas_excel_row(int, double loss) override {
    ++rows;
    loss_seen = loss;
  }
  void set_formed_gases(const profil_t&, const profil_t& n2o, const profil_t& n2) override {
    formed_n2o = n2o;
    formed_n2 = n2;
  }
  // Half of what was formed has reached the surface.
  gas_emissions day_emissions() const override {
    double a = 0, b = 0;
    for (int z = 1; z <= 3; ++z) {
      a += formed_n2o[z] / 2;
      b += formed_n2[z] / 2;
    }
    return {0.001, a, b};
  }
};

class Turnover : public ::testing::Test {
 protected:
  // The table rows must exist before SetUp opens GVOOPSPA. As a member, env is built before SetUp
  // runs and destroyed after TearDown has released the table.
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema,
                           "insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR) values (1, 'straw', 0.5, 0.5, 20),"
                           " (2, 'slurry', 0.1, 0.3, 8);"};
  soilprofil prof;
  turnover_parms parms;
  sysstat s;

  void SetUp() override {
    vesk_rec.active = false;
    co2_gas.reset();
    tracegas.reset();
    tg_loaded = false;
    prmdlgf.dbg_table = "?";
    xla.stop();
    xla.xlalastline = 0;
    opspa_tab = ado_table_open("GVOOPSPA", false);
    prof.layer_count = 5;
    prof.topsoil_depth = 3;
    prof.drain_depth = -99;
    // All 20 layers get the same values although the profile has only 5, so a result that stops at
    // layer 5 comes from layer_count and not from missing data. Air space is pore volume minus
    // water, 45 - 25 = 20.
    for (int i = 1; i <= 20; ++i) {
      prof.bd_layer[i] = 1.5;
      prof.fc_layer[i] = 30;
      prof.pwp_layer[i] = 10;
      prof.pv_layer[i] = 45;
      prof.fat[i] = 20;
      prof.fc_aeration[i] = 30;
      prof.pwp_aeration[i] = 10;
    }
    parms.k_aos = 0.01;
    parms.k_akt = 0.001;
    parms.k_stab = 0.002;
    parms.k_deni = 0.0001;
    parms.maxdeni = 5;
    parms.cnr_obs = 8.5;
    parms.disp_kf = 0.5;
    for (int i = 1; i <= 20; ++i) {
      s.ks.bofeu[i] = 25;
      s.ks.botem[i] = 15;
    }
  }
  void TearDown() override {
    opspa_tab.reset();
    co2_gas.reset();
    tracegas.reset();
    tg_loaded = false;
    prmdlgf.dbg_table = "?";
    xla.stop();
    xla.xlalastline = 0;
  }

  // The constructor looks up the fresh-matter kinds present in s and derives its layer terms from
  // parms and prof, so a test sets these up before calling make(). The object keeps working on
  // prof itself: later changes to prof are seen, and the turnover writes the inert carbon back
  // there.
  std::unique_ptr<boden> make(const std::string& gdmode = "-", double deposition = 0) {
    return std::make_unique<boden>(s, deposition, parms, prof, gdmode);
  }

  // Mineral N of zones 1..3, organic N of the pools and the fresh matter.
  double zone_n(const boden& b) const {
    double n = 0;
    for (int z = 1; z <= 6; ++z) n += s.ks.amn[z] + s.ks.nin[z] + (s.ks.aos[z] + s.ks.sos[z]) / parms.cnr_obs;
    for (int i = 1; i <= s.opsfra; ++i)
      for (int z = 1; z <= 6; ++z) n += s.ks.ops[i].amount[z] / b.opspar[i].CNR;
    return n;
  }
};

TEST_F(Turnover, SetUpCopiesTheProfileAndDerivesTermsPerLayer) {
  // With fat = 3 the formula would give 0.2844 * 3 - 1.4586, a negative term; the lower bound of 6
  // keeps it at 0.2478.
  prof.fat[2] = 3;  // below 6: the term uses 6
  auto b = make("-", 20);
  EXPECT_EQ(b->n_lay, 5);
  EXPECT_DOUBLE_EQ(b->inhib_rate, 99.0);
  EXPECT_DOUBLE_EQ(b->nit1, 40);
  EXPECT_DOUBLE_EQ(b->nit2, 90);
  EXPECT_NEAR(b->fat_term[1], 4.2294, 1e-12);
  EXPECT_NEAR(b->fat_term[2], 0.2844 * 6 - 1.4586, 1e-12);
  EXPECT_DOUBLE_EQ(b->pv_fk[1], 1350);
  EXPECT_NEAR(b->immi_daily, 20 / 365.25, 1e-15);
  EXPECT_DOUBLE_EQ(b->n_immi, b->immi_daily);
  // 1 - 0.5·10/30 above the last layer; 0.1 from the last layer on
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(b->mobile[i], 1 - 0.5 / 3, 1e-12) << i;
  for (int i = 5; i <= 20; ++i) EXPECT_DOUBLE_EQ(b->mobile[i], 0.1) << i;

  parms.disp_kf = 3;  // 1 - 3·10/30 = 0: raised to the floor
  EXPECT_DOUBLE_EQ(make()->mobile[1], 0.1);
}

TEST_F(Turnover, AerationOfTheTopLayers) {
  auto b = make();
  s.ks.bofeu[6] = s.ks.bofeu[7] = 35;  // air 10: no aeration reaches further down
  // Starting bat at 1 instead of 0 shows that the day's activity is added to the running sum and
  // does not replace it.
  s.bat[1] = 1;
  b->soil_aeration(s);
  // T = 2.1^-2, M = 1, air = 20: z1 = 0.0282702, wmz1 = T·exp(-0.141351)
  EXPECT_NEAR(s.wmz[1], 0.1968672021, 1e-9);
  EXPECT_NEAR(s.wmz[2], 0.1234150899, 1e-9);
  EXPECT_NEAR(s.bat[1], 1.1968672021, 1e-9);  // summed for layer 1 only
  EXPECT_EQ(s.bat[2], 0);
  for (int l = 6; l <= 20; ++l) EXPECT_EQ(s.wmz[l], 0) << l;  // below the profile
  // w = 25 between wilting point 10 and field capacity 30
  EXPECT_DOUBLE_EQ(b->f_mac[1], 0.75);
  EXPECT_DOUBLE_EQ(b->f_mes[1], 0.25);
  EXPECT_DOUBLE_EQ(b->act_mac[1], s.wmz[1] * 0.75);
  EXPECT_DOUBLE_EQ(b->act_mes[1], s.wmz[1] * 0.25);
  EXPECT_EQ(b->act_mic[1], 0);
}

TEST_F(Turnover, WetTopLayerShutsTheAerationOff) {
  auto b = make();
  s.ks.bofeu[1] = 31;  // air 14
  b->soil_aeration(s);
  EXPECT_EQ(s.wmz[1], 0);
  // Layers 2 to 5 still have an air space of 20, which was enough in the test before. They drop to
  // 0 because the top layer closes off the air supply to everything beneath it.
  for (int l = 2; l <= 5; ++l) EXPECT_EQ(s.wmz[l], 0) << l;
  EXPECT_EQ(b->act_mac[1], 0);  // at field capacity: all of it macro pores
  EXPECT_DOUBLE_EQ(b->f_mac[1], 1);
}

TEST_F(Turnover, DenitrificationFactorsOfTheThreeZones) {
  auto b = make();
  s.ks.bofeu[1] = 28;
  s.ks.botem[1] = 10;
  s.ks.bofeu[2] = 17;
  b->denit_zone_factors(s);
  EXPECT_NEAR(s.dnz[1], 0.1112854005, 1e-9);
  EXPECT_EQ(s.dnz[2], 0);
  // Entry 4 stays 0 although its water content of 25 lies above the threshold of 17.235 and would
  // give a positive factor: only three zones are filled.
  EXPECT_EQ(s.dnz[4], 0);
}

TEST_F(Turnover, FreshMatterDecompositionWithTheImmobilisationLimit) {
  s.opsfra = 1;
  s.ks.ops[1].kind = 1;  // k 0.5, eta 0.5, CNR 20
  s.ks.ops[1].amount[1] = 1000;
  s.ks.amn[1] = 2;
  s.ks.nin[1] = 1;
  s.ks.amn[2] = 4;
  auto b = make();
  s.wmz[1] = 1;  // zones 2 and 3 inactive
  // Taken after make(), since zone_n reads the CNR values that the constructor loaded.
  const double n_before = zone_n(*b);
  b->fom_decomposition(s);

  // The uptake of 2.97 empties ammonium first, 2 of 2, and takes the remaining 0.97 from nitrate,
  // leaving 0.03. Zone 2 keeps its ammonium, so the demand of one zone is not met from its
  // neighbour.
  EXPECT_NEAR(s.ks.amn[1], 0, 1e-12);
  EXPECT_NEAR(s.ks.nin[1], 0.03, 1e-12);
  EXPECT_DOUBLE_EQ(s.ks.amn[2], 4);
  EXPECT_NEAR(s.ks.aos[1], 168.3, 1e-9);
  EXPECT_NEAR(b->humus_new[1], 168.3, 1e-9);
  EXPECT_NEAR(s.ks.ops[1].amount[1], 1000 - 336.6, 1e-9);
  EXPECT_NEAR(b->co2c_cum[1], 168.3, 1e-9);
  EXPECT_NEAR(b->co2_conv[1], 168.3 * 44 / 12 / 171.072, 1e-9);
  EXPECT_NEAR(s.c_rep, 168.3, 1e-9);
  EXPECT_NEAR(b->n_release[1], 393.46934 / 20, 1e-5);  // before the limit
  // The numbers close: the matter loses 336.6 kg C at C/N 20, which is 16.83 N, and 2.97 mineral N
  // is added; the new humus of 168.3 at C/N 8.5 holds 19.8.
  EXPECT_NEAR(zone_n(*b), n_before, 1e-9);            // nitrogen only changes its pool
}

TEST_F(Turnover, MineralisationGoesToAmmonium) {
  s.opsfra = 1;
  s.ks.ops[1].kind = 2;  // k 0.1, eta 0.3, CNR 8
  s.ks.ops[1].amount[2] = 500;
  auto b = make();
  s.wmz[2] = 2;
  const double n_before = zone_n(*b);
  b->fom_decomposition(s);
  // Activity 2 doubles the exponent: 0.1 * 2 = 0.2, so about 90.6 of 500 decomposes. It releases
  // 11.33 N, the humus binds 3.20, and the surplus of 8.13 becomes ammonium.
  const double f = (1 - std::exp(-0.2)) * 500;
  EXPECT_NEAR(s.ks.amn[2], f / 8 - 0.3 * f / 8.5, 1e-12);
  EXPECT_NEAR(s.ks.aos[2], 0.3 * f, 1e-12);
  EXPECT_NEAR(zone_n(*b), n_before, 1e-9);
}

TEST_F(Turnover, ActiveAndStablePoolsTurnOver) {
  auto b = make();
  s.ks.aos[1] = 1000;
  s.ks.sos[1] = 30000;
  s.wmz[1] = 1;
  b->som_turnover(s);
  const double d = (1 - std::exp(-0.01)) * 1000;
  // The order matters: stabilisation acts on what decomposition has left, 1000 - 9.95, while
  // activation acts on the stable pool as it stood before this day's gain. Reordering the steps
  // would shift the pools slightly and fail the tight tolerances.
  const double stab = (1 - std::exp(-0.002)) * (1000 - d);
  const double act = (1 - std::exp(-0.001)) * 30000;
  EXPECT_NEAR(s.ks.amn[1], d / 8.5, 1e-12);
  EXPECT_NEAR(s.ks.aos[1], 1000 - d - stab + act, 1e-9);
  EXPECT_NEAR(s.ks.sos[1], 30000 + stab - act, 1e-9);
  EXPECT_NEAR(s.c_min, d, 1e-12);
  EXPECT_NEAR(s.n_min, d / 8.5, 1e-12);
  EXPECT_EQ(b->n_inert, 0);  // no change of the wilting point
}

TEST_F(Turnover, InertCarbonReleaseReachesAtMostSixZones) {
  prof.ps_carbon[1] = 2;
  // q is the carbon factor 2 times the wilting point change 3. The inert stock is 1 % of 10000 *
  // 1.5 kg in each of 8 plough layers, 120000 kg, and loses q = 6. The gain is shared by six zones
  // at most, so each active pool receives 1 although the plough layer is 8 deep.
  prof.pwp_change[1] = 3;  // q = 6
  prof.c_inert = 1;
  prof.topsoil_depth = 8;
  auto b = make();
  b->som_turnover(s);  // wmz 0: only the inert exchange
  EXPECT_NEAR(b->n_inert, 6 / 8.5, 1e-12);
  EXPECT_NEAR(prof.c_inert_stock, 120000 - 6, 1e-9);
  EXPECT_NEAR(prof.c_inert, (120000 - 6) / 120000.0, 1e-12);
  for (int z = 1; z <= 6; ++z) EXPECT_NEAR(s.ks.aos[z], 1, 1e-12) << z;

  // Without a plough layer the exchange counts one layer.
  sysstat t;
  prof.topsoil_depth = 0;
  prof.c_inert = 1;
  b->som_turnover(t);
  EXPECT_NEAR(t.ks.aos[1], 6, 1e-12);
  EXPECT_NEAR(prof.c_inert, (15000 - 6) / 15000.0, 1e-12);
}

TEST_F(Turnover, DayWithoutFreshMatterStillTurnsThePoolsOver) {
  s.ks.aos[1] = 1000;
  auto b = make();
  // A leftover value shows that the day clears c_rep even when there is no fresh matter to
  // decompose; otherwise the old respiration would be counted again in the CO2 of the day.
  s.c_rep = 55;  // yesterday's
  b->soil_turnover(s);
  EXPECT_GT(s.c_min, 0);
  EXPECT_EQ(s.c_rep, 0);
  EXPECT_NEAR(b->co2_day, 44.0 / 12.0 * s.c_min, 1e-12);  // no gas module
}

TEST_F(Turnover, NitrogenOfTheDayBalances) {
  s.opsfra = 2;
  s.ks.ops[1].kind = 1;
  // Kind -1 is built in and needs no table row, so the balance covers both sources of fresh-matter
  // parameters.
  s.ks.ops[2].kind = -1;
  for (int z = 1; z <= 3; ++z) {
    s.ks.ops[1].amount[z] = 800;
    s.ks.ops[2].amount[z] = 200;
    s.ks.aos[z] = 1500;
    s.ks.sos[z] = 20000;
    s.ks.amn[z] = 3;
    s.ks.nin[z] = 20;
  }
  s.wett.niedk = 4;
  s.perko[1] = 5;
  s.perko[2] = 3;
  auto b = make("-", 15);
  const double total_before = zone_n(*b) + s.ks.nobfl;  // zones cover the five layers of the profile
  s.mDng_n = 0;
  b->soil_turnover(s);
  const double total_after = zone_n(*b) + s.ks.nobfl;
  EXPECT_GT(s.ngfv, 0);
  // The gain is read from mDng_n; the losses are the gaseous loss, the leaching and the drain.
  // Surface nitrogen is part of both totals, so its movement into the soil must not show up as a
  // gain. Any step that moves N without booking it breaks this equality.
  EXPECT_NEAR(total_after, total_before + s.mDng_n - s.ngfv - s.ninauswasch - b->n_drain, 1e-9);
  for (int z = 1; z <= 3; ++z) {
    EXPECT_GE(s.ks.amn[z], 0);
    EXPECT_GE(s.ks.nin[z], 0);
  }
}

TEST_F(Turnover, MeanOrganicCarbonOfTheTopZones) {
  prof.c_inert = 0.2;
  s.ks.aos[1] = 3000;
  s.ks.sos[1] = 12000;  // 15000 kg C in 1.5·10^6 kg soil: 1 %
  s.ks.sos[2] = 30000;  // 2 %
  s.ks.aos[4] = 90000;  // below the zones that count
  for (int z = 1; z <= 3; ++z) s.ks.botem[z] = -30;  // no activity: the pools stay as they are
  auto b = make();
  b->soil_turnover(s);
  // The mean is taken over three zones even when one is empty: (1 + 2 + 0) / 3 plus the inert 0.2
  // gives 1.2. The 90000 in zone 4 must not raise it.
  EXPECT_NEAR(b->c_org, 0.2 + (1.0 + 2.0 + 0.0) / 3, 1e-12);
}

// The submodel as the turnover sees it: switched by the test, its day
// recorded, its carbon fixed.
struct recorded_pore_space : pore_space_parts {
  bool on = true;
  int calls = 0;
  profil_t seen_mac{};
  bool active() override { return on; }
  void fom_daily(const sysstat&, const profil_t&, const profil_t&, const profil_t& mac, const profil_t&) override {
    ++calls;
    seen_mac = mac;
  }
  double total_pool_carbon() override { return 1.75; }
};

TEST_F(Turnover, PoreSpaceSubmodelGetsTheDayAndGivesTheCarbon) {
  recorded_pore_space pores;
  // The guard is declared after pores, so it is destroyed first and the recorder outlives its use
  // as a replacement.
  stand_in<pore_space_parts> guard(pores);
  int& calls = pores.calls;
  auto b = make();
  b->soil_turnover(s);
  EXPECT_EQ(calls, 1);
  // 0.75 is the macro share for water content 25, so the pore fractions of this day were computed
  // before the submodel was called.
  EXPECT_DOUBLE_EQ(pores.seen_mac[1], 0.75);
  EXPECT_DOUBLE_EQ(b->c_org, 1.75);

  pores.on = false;
  b->soil_turnover(s);
  // With the submodel off the day is no longer handed over, and c_org comes from the turnover's
  // own pools again. The switch is read on each day, not only at set-up.
  EXPECT_EQ(calls, 1);
  EXPECT_NE(b->c_org, 1.75);
}

TEST_F(Turnover, KindsAtSetUpAndReload) {
  s.opsfra = 1;
  s.ks.ops[1].kind = -1;
  auto b = make();
  EXPECT_EQ(b->opspar[1].name, "BBM");
  EXPECT_DOUBLE_EQ(b->opspar[1].k, 0.5);
  EXPECT_DOUBLE_EQ(b->opspar[1].eta, 0.5);
  EXPECT_DOUBLE_EQ(b->opspar[1].CNR, 8.5);

  s.opsfra = 2;
  s.ks.ops[2].kind = 1;
  // The flag asks the next day to reload the kinds. Without it, the entry for the matter just
  // added would not match the state; the day clears it once the reload is done.
  s.new_ops = true;
  b->soil_turnover(s);
  EXPECT_FALSE(s.new_ops);
  EXPECT_EQ(b->opspar[1].name, "BBM");
  EXPECT_EQ(b->opspar[2].name, "straw");

  // A kind the table lacks ends the run at the reload as at the set-up.
  s.opsfra = 3;
  s.ks.ops[3].kind = 77;
  s.new_ops = true;
  try {
    b->soil_turnover(s);
    FAIL() << "no fatal error";
  } catch (const program_end& e) {
    EXPECT_NE(std::string(e.what()).find("GVE  6"), std::string::npos) << e.what();
  }
  EXPECT_THROW(make(), program_end);
  // The fatal error leaves this global flag set, so it is cleared here to keep it out of the tests
  // that follow.
  abbruch = false;
}

// A state that no day can turn over stops the run at the turnover, naming
// the state and the first layer that holds it; a water content a rounding
// error below 0 is read as dry.
TEST_F(Turnover, LayerStateThatIsNoNumberStopsTheRunNamingIt) {
  struct row {
    int layer;
    double water, nitrate, ammonium;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const row rows[] = {
      {3, -0.4, 1, 1, ": turnover: water content of layer 3 is -0.4 vol %"},
      {2, nan, 1, 1, ": turnover: water content of layer 2 is nan vol %"},
      {4, 25, nan, 1, ": turnover: nitrate of layer 4 is nan kg N/ha"},
      {1, 25, 1, std::numeric_limits<double>::infinity(), ": turnover: ammonium of layer 1 is inf kg N/ha"},
  };
  gorvo::platform::set_unattended(true);
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    auto b = make();
    s.ks.bofeu[r.layer] = r.water;
    s.ks.nin[r.layer] = r.nitrate;
    s.ks.amn[r.layer] = r.ammonium;
    // Layer 5 is wrong as well in each row, so the message shows that layers are checked from the
    // top down and that the first bad one is reported. The state is repaired after each row, or
    // the next row would stop on the old fault.
    s.ks.bofeu[5] = -0.5;  // a deeper layer is not reached first
    try {
      b->soil_turnover(s);
      ADD_FAILURE() << "no fatal error";
    } catch (const gorvo::platform::program_end& e) {
      EXPECT_EQ(e.text, fatal_error_text(51) + r.text);
    }
    abbruch = false;
    s.ks.bofeu[r.layer] = 25;
    s.ks.nin[r.layer] = 0;
    s.ks.amn[r.layer] = 0;
    s.ks.bofeu[5] = 25;
  }
  gorvo::platform::set_unattended(false);

  s.ks.bofeu[2] = -3e-15;
  auto b = make();
  b->soil_turnover(s);
  for (int l = 1; l <= 5; ++l) EXPECT_TRUE(std::isfinite(s.wmz[l])) << l;
  // Read as dry, the layer gets moisture factor 0 and so no activity, without a NaN reaching the
  // layers around it.
  EXPECT_EQ(s.wmz[2], 0);
}

// Makes the test's gas objects in place of the real ones.
struct fake_gas_makers : gas_module_parts {
  fake_gas* gas = nullptr;
  fake_trace* trace = nullptr;
  std::string created, initialised;
  std::unique_ptr<gas_column> gas_create(const std::string& name, bool top, int per, int soil, int air,
                                         const profil_t&, const profil_t&) override {
    EXPECT_TRUE(top);
    EXPECT_EQ(per, 1);
    EXPECT_EQ(soil, 50);
    EXPECT_EQ(air, 50);
    created += name;
    return std::unique_ptr<gas_column>(std::exchange(gas, nullptr));
  }
  std::unique_ptr<trace_gas_module> gas_init(const std::string& name, bool, int, int, int, const profil_t&,
                                             const profil_t&) override {
    initialised += name;
    tg_loaded = true;
    return std::unique_ptr<trace_gas_module>(std::exchange(trace, nullptr));
  }
};

TEST_F(Turnover, CarbonDioxideThroughTheGasModule) {
  auto* gas = new fake_gas;
  fake_gas_makers makers;
  makers.gas = gas;
  stand_in<gas_module_parts> guard(makers);
  s.ks.aos[1] = 1000;
  auto b = make("CO2");
  ASSERT_EQ(co2_gas.get(), gas);
  EXPECT_EQ(makers.created, "CO2");
  EXPECT_EQ(makers.initialised, "");  // no trace gases asked for
  EXPECT_EQ(tracegas, nullptr);
  b->soil_turnover(s);
  EXPECT_EQ(gas->diffuse_calls, 1);
  EXPECT_EQ(gas->value_calls, 2);  // before and after the day
  EXPECT_NEAR(gas->production[1], s.c_min * 44 / 12 / 171.072, 1e-12);
  // The diffusion emission of 7 does not remain in co2_day here: without the trace gas module, the
  // nitrogen steps overwrite it with the mineralised carbon times 44/12.
  EXPECT_DOUBLE_EQ(b->co2_column, 3);
  // the nitrogen steps run and book the mineralised carbon as CO2
  EXPECT_NEAR(b->co2_day, 44.0 / 12.0 * s.c_min, 1e-12);

  // a new set-up without gases finds none
  auto c = make("-");
  // Building this object resets the global and destroys the fake, so the gas pointer must not be
  // used after this point.
  EXPECT_EQ(co2_gas, nullptr);
}

TEST_F(Turnover, WithTheTraceGasModuleNitrogenStillTurnsOverAndItsGasesLeaveThroughTheModule) {
  auto* gas = new fake_gas;
  auto* trace = new fake_trace;
  fake_gas_makers makers;
  makers.gas = gas;
  makers.trace = trace;
  stand_in<gas_module_parts> guard(makers);
  for (int z = 1; z <= 3; ++z) {
    s.ks.amn[z] = 10;
    s.ks.nin[z] = 50;
    s.ks.aos[z] = 5000;
  }
  s.wett.niedk = 0;
  s.perko = profil_t{};
  // the same day without the module
  sysstat plain = s;
  {
    sysstat keep = s;
    s = plain;
    // This reference run asks for no gases, so it leaves the prepared fakes for the real run
    // below. Afterwards plain holds the result and s is back at the same starting state.
    make("-", 10)->soil_turnover(s);
    plain = s;
    s = keep;
  }
  auto b = make("CO2TRG", 10);
  ASSERT_TRUE(tg_loaded);
  EXPECT_EQ(makers.initialised, "*");
  b->soil_turnover(s);
  // the nitrogen moves as it does without the module
  for (int z = 1; z <= 5; ++z) {
    EXPECT_DOUBLE_EQ(s.ks.amn[z], plain.ks.amn[z]) << z;
    EXPECT_DOUBLE_EQ(s.ks.nin[z], plain.ks.nin[z]) << z;
  }
  EXPECT_DOUBLE_EQ(s.ngfv, plain.ngfv);
  double formed = 0, n2o = 0;
  for (int z = 1; z <= 3; ++z) {
    EXPECT_GT(trace->formed_n2o[z], 0) << z;
    EXPECT_GT(trace->formed_n2[z], trace->formed_n2o[z]) << z;
    formed += trace->formed_n2o[z] + trace->formed_n2[z];
    n2o += trace->formed_n2o[z];
  }
  // the gaseous loss of the day is what left the mineral N ...
  EXPECT_GT(formed, 0.01);
  // The fake sets ngfv to 0 in gas_step, so this equality also shows that the denitrification loss
  // still stands in ngfv after that call.
  EXPECT_NEAR(s.ngfv, formed, 1e-12);
  EXPECT_NEAR(trace->loss_seen, formed, 1e-12);
  // ... and the emissions are what the module let out of the soil
  EXPECT_NEAR(b->n2o_day, n2o / 2, 1e-12);
  EXPECT_NEAR(b->n2_day, (formed - n2o) / 2, 1e-12);
  EXPECT_DOUBLE_EQ(b->no_day, 0.001);
  EXPECT_DOUBLE_EQ(b->co2_day, 7);  // the emission of the gas module stays
  EXPECT_EQ(trace->rows, 1);
  // The CO2 cell value 0.1 counts as 10 %, which gives 1 + 10 = 11 in the logarithm and an anoxic
  // share of about 0.657 in every layer of the profile.
  for (int l = 1; l <= 5; ++l) EXPECT_NEAR(trace->anox[l], 0.4765 + 0.0752 * std::log(11.0), 1e-12) << l;
  EXPECT_NEAR(s.ks.nobfl, 10 / 365.25, 1e-12);  // deposition still arrives

  // The gas objects are globals and are not owned by b, so they are released here while b still
  // exists.
  soil_done(soil_obj);  // the run's end releases the gases
  EXPECT_EQ(co2_gas, nullptr);
  EXPECT_EQ(tracegas, nullptr);
  EXPECT_FALSE(tg_loaded);
}

TEST_F(Turnover, EachDayReadsThePoreVolumeFieldCapacityAndDensityTheProfileHasNow) {
  auto b = make();
  // the soil structure has compacted layer 1: less pore space than water
  prof.pv_layer[1] = 24;
  prof.fc_layer[1] = 22;
  prof.bd_layer[1] = 1.9;
  b->soil_turnover(s);
  EXPECT_DOUBLE_EQ(b->pv[1], 24);
  EXPECT_DOUBLE_EQ(b->fk[1], 22);
  EXPECT_DOUBLE_EQ(b->trd[1], 1.9);
  EXPECT_DOUBLE_EQ(b->pv_fk[1], 24 * 22);
  EXPECT_NEAR(b->mobile[1], 1 - 0.5 * 10 / 22, 1e-12);
  // no air: the aeration depth is 100 and the layer sits above field capacity
  EXPECT_NEAR(s.wmz[1], temp_factor(15) * safe_exp(-10 * 100 * 0.5), 1e-300);
  EXPECT_DOUBLE_EQ(b->f_mac[1], 1);
}

TEST_F(Turnover, TheCarbonIsKnownFromTheSetUpOn) {
  for (int z = 1; z <= 3; ++z) {
    s.ks.aos[z] = 9000;
    s.ks.sos[z] = 36000;
  }
  prof.c_inert = 0.2;
  auto b = make();
  // 0.2 + 45000/(10000·1.5) = 3.2 per cent, before the first day
  EXPECT_NEAR(b->c_org, 3.2, 1e-12);
}

TEST_F(Turnover, DebugHeadersForTheNamedModule) {
  xla.start();
  prmdlgf.dbg_table = "INH";
  auto b = make();
  EXPECT_EQ(xla.xlalastline, 1);
  const auto& book = xla.book();
  EXPECT_EQ(book.text_at(0, 0, 0), "DATE");
  EXPECT_EQ(book.text_at(0, 0, 1), "BAT1");
  // After the date each zone has five columns, so zone z starts at 1 + 5(z - 1) and the last
  // column of zone 3 is 15.
  EXPECT_EQ(book.text_at(0, 0, 5), "NIRA1");
  EXPECT_EQ(book.text_at(0, 0, 6), "BAT2");
  EXPECT_EQ(book.text_at(0, 0, 15), "NIRA3");

  xla.stop();
  xla.start();
  // The row counter is set back by hand so that the second header goes into the first row again.
  xla.xlalastline = 0;
  prmdlgf.dbg_table = "TRG";
  auto c = make();
  EXPECT_EQ(xla.xlalastline, 1);
  EXPECT_FALSE(xla.book().text_at(0, 0, 0).has_value());
  EXPECT_EQ(xla.book().text_at(0, 0, 1), "JDAY");
  EXPECT_EQ(xla.book().text_at(0, 0, 5), "f_wfpv");
}

// ---- parameters and the run's object ---------------------------------------------

TEST(TurnoverParms, ReadFromTheParameterSet) {
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema,
                           "insert into GVOAPARM (ITEM_IX, PARMSATZ, K_AOS, K_STAB, K_AKT, K_DENI, MAXDENI, "
                           "CNR_OBS, DISP_KF, NIT1, NIT2, N_IM_SOM, N_IM_BEW) values "
                           "(1, 'NORM', 0.0056, 0.002, 0.0007, 0.0001, 3, 8.5, 0.4, NULL, 70, NULL, NULL),"
                           "(2, 'SEAS', 0.0056, 0.002, 0.0007, 0.0001, 3, 8.5, 0.4, 35, 70, 0.6, 0.2),"
                           "(3, 'ZERO', 0.0056, 0.002, 0.0007, 0.0001, 3, 8.5, 0.4, 35, 70, 0, 0.2)"};
  ado_table t(env.db(), "GVOAPARM");
  ASSERT_TRUE(t.is_open());
  t.first();
  turnover_parms p = read_turnover_parms(t);
  EXPECT_DOUBLE_EQ(p.k_aos, 0.0056);
  EXPECT_DOUBLE_EQ(p.k_stab, 0.002);
  EXPECT_DOUBLE_EQ(p.k_akt, 0.0007);
  EXPECT_DOUBLE_EQ(p.maxdeni, 3);
  EXPECT_DOUBLE_EQ(p.cnr_obs, 8.5);
  EXPECT_DOUBLE_EQ(p.disp_kf, 0.4);
  // NULL in NIT1 falls back to 40, while the filled NIT2 of the same row is used, so each column
  // has its own default. The seasonal shares are both empty here and leave the seasonal mode off.
  EXPECT_DOUBLE_EQ(p.nit1, 40);  // empty: the default
  EXPECT_DOUBLE_EQ(p.nit2, 70);
  EXPECT_FALSE(p.seasonal);
  t.next();
  p = read_turnover_parms(t);
  EXPECT_DOUBLE_EQ(p.nit1, 35);
  EXPECT_TRUE(p.seasonal);
  EXPECT_DOUBLE_EQ(p.im_som, 0.6);
  EXPECT_DOUBLE_EQ(p.im_bew, 0.2);
  t.next();
  EXPECT_FALSE(read_turnover_parms(t).seasonal);  // a summer share of 0 is off

}

TEST(TurnoverParms, OptionalColumnsMayBeMissingRequiredOnesMayNot) {
  {
    gorvo::test::TestEnv bare{gorvo::test::TestEnv::plain,
                              "create table GVOAPARM (ITEM_IX integer primary key, K_AOS real, K_STAB real, "
                              "K_AKT real, K_DENI real, MAXDENI real, CNR_OBS real, DISP_KF real);"
                              "insert into GVOAPARM values (1, 1, 1, 1, 1, 1, 8, 0.5)"};
    ado_table u(bare.db(), "GVOAPARM");
    u.first();
    turnover_parms p = read_turnover_parms(u);
    EXPECT_DOUBLE_EQ(p.nit1, 40);
    EXPECT_DOUBLE_EQ(p.nit2, 90);
    // A missing column is treated like an empty one: both limits take their defaults and the
    // seasonal mode stays off.
    EXPECT_FALSE(p.seasonal);
  }
  gorvo::test::TestEnv lacking{gorvo::test::TestEnv::plain,
                               "create table GVOAPARM (ITEM_IX integer primary key, K_AOS real);"
                               "insert into GVOAPARM values (1, 1)"};
  ado_table v(lacking.db(), "GVOAPARM");
  v.first();
  // Only K_AOS exists here, so the read must fail and not carry on with rates of 0.
  EXPECT_THROW(read_turnover_parms(v), ado_table_error);
}

}  // namespace
