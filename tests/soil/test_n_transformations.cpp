/*
 * Checks the nitrogen steps of the soil turnover in two layers. The first tests call the bare
 * formulas for nitrification, deposition, nitrate transport and denitrification with numbers that
 * can be followed by hand. The NitrogenSteps tests then run the methods of boden on a small
 * profile, where the same formulas act on the shared state record s and leave daily sums, messages
 * and debug rows. Global objects choose the water model and the debug table, so the fixture resets
 * them around each test, and a test sets them before it builds its boden.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "frame/job_record.h"
#include "frame/message_list.h"
#include "frame/run_options.h"
#include "soil/darcy.h"
#include "soil/n_transformations.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_turnover.h"
#include "soil/soil_water.h"

namespace {

// ---- arithmetic ----------------------------------------------------------------

TEST(Nitrification, RateAndInhibitor) {
  // 1 - exp(-0.1 · 5): the factor climbs from 0 towards 1 as active time passes, so a fresh
  // inhibitor stops nitrification entirely.
  EXPECT_NEAR(inhibitor_factor(0.1, 5), 0.3934693403, 1e-10);
  EXPECT_EQ(inhibitor_factor(0.1, 0), 0);
  EXPECT_NEAR(inhibitor_factor(99, 0.5), 1, 1e-15);  // no inhibitor: practically 1
  // Saturation kinetics on the concentration c = 10 / 1.5 = 6.667: 40 · c / (90 + c) · 1.5 =
  // 4.1379. The first argument scales this, as the next line shows.
  EXPECT_NEAR(nitrified(1, 40, 90, 1.5, 10, 1), 4.137931034, 1e-9);
  EXPECT_NEAR(nitrified(0.5, 40, 90, 1.5, 10, 1), 2.068965517, 1e-9);
  // Five times the rate would be 20.7, more than the 10 available.
  EXPECT_DOUBLE_EQ(nitrified(1, 40, 90, 1.5, 10, 5), 10);  // never more than there is
  EXPECT_EQ(nitrified(1, 40, 90, 1.5, 0, 1), 0);
}

TEST(Deposition, SeasonalPartition) {
  const double daily = 20 / 365.25;  // 0.0547570
  // Summer days, 121 to 303, weigh 2 · 0.6 = 1.2 and the others 2 · 0.4 = 0.8. Crop number 0
  // multiplies by 1 - 0.2, a positive one by 1 + 0.2. Day 150 with crop 5 thus gets 1.2 · 1.2 =
  // 1.44 times the daily amount.
  const double a = 0.6, b = 0.2;
  struct row {
    int day, pnr;
    double expected;
  } rows[] = {
      {121, 0, 0.0525667351}, {200, 0, 0.0525667351}, {303, 0, 0.0525667351},
      {120, 0, 0.0350444901}, {304, 0, 0.0350444901}, {1, 0, 0.0350444901},
      {20, 5, 0.0525667351},  {365, 5, 0.0525667351}, {150, 5, 0.0788501027},
      {150, -1, 0.123},       {10, -3, 0.123},  // a negative crop number keeps the value
  };
  for (const row& r : rows)
    EXPECT_NEAR(seasonal_deposition(r.day, r.pnr, daily, a, b, 0.123), r.expected, 1e-9) << r.day << " " << r.pnr;
}

TEST(Deposition, YearMessageAndWashIn) {
  EXPECT_EQ(immission_year_message(2001, 20.0), "2001: total N-Immission = 20.0 kg/ha");
  EXPECT_EQ(immission_year_message(2001, 15.99781), "2001: total N-Immission = 16.0 kg/ha");
  // The number fills five places, so a three-digit total uses up the blank after the equals sign.
  EXPECT_EQ(immission_year_message(1999, 123.46), "1999: total N-Immission =123.5 kg/ha");
  EXPECT_DOUBLE_EQ(wash_in(10, 1), 5);   // 5 × precipitation
  EXPECT_DOUBLE_EQ(wash_in(10, 3), 10);  // all there is
  EXPECT_EQ(wash_in(10, 0), 0);
}

class Transport : public ::testing::Test {
 protected:
  sysstat s;
  profil_t mobile{};
  void SetUp() override {
    for (int l = 1; l <= 20; ++l) {
      mobile[l] = l < 3 ? 0.8 : 0.1;
      s.ks.bofeu[l] = 30;
      // Stale values on purpose: the transport must overwrite or clear them in all layers,
      // including those below the profile.
      s.nllay[l] = 9;  // yesterday's
    }
    s.ks.nin[1] = 10;
    s.ks.nin[2] = 5;
    s.ks.nin[3] = 2;
    s.ks.nin[4] = 7;  // below the profile: untouched
    s.perko[1] = 10;
    s.perko[2] = 10;
    s.perko[3] = 5;
  }
  // Stops at layer 3, the last of the profile in these tests. Together with what leaves the
  // profile it must equal the earlier content plus the wash-in.
  double profile_n() const { return s.ks.nin[1] + s.ks.nin[2] + s.ks.nin[3]; }
};

TEST_F(Transport, NitrateFollowsThePercolation) {
  const double before = profile_n() + 2;
  // From the top down, each layer first receives what the one above lost, then passes on content ·
  // mobile share · percolation / (water + percolation). The -99 means that no layer has a drain.
  nitrate_transport t = capacity_transport(s, 3, -99, mobile, 2);
  // layer 1: 12·0.8·10/40 = 2.4; layer 2: 7.4·0.8·10/40 = 1.48; layer 3: 3.48·0.1·5/35
  EXPECT_NEAR(s.nllay[1], 2.4, 1e-12);
  EXPECT_NEAR(s.nllay[2], 1.48, 1e-12);
  EXPECT_NEAR(s.nllay[3], 0.0497142857, 1e-10);
  EXPECT_NEAR(s.ks.nin[1], 9.6, 1e-12);
  EXPECT_NEAR(s.ks.nin[3], 3.4302857143, 1e-10);
  EXPECT_DOUBLE_EQ(t.n_leach, s.nllay[3]);
  EXPECT_EQ(t.n_drain, 0);
  EXPECT_EQ(s.nllay[4], 0);
  EXPECT_EQ(s.ks.nin[4], 7);
  EXPECT_NEAR(profile_n() + t.n_leach, before, 1e-12);
}

// The nitrate is dissolved in the water the fine earth holds: 40 % stones
// leave 18 mm of a content of 30 %.
TEST_F(Transport, StonesLeaveLessWaterToDiluteTheNitrate) {
  soilprofil p;
  p.stone_content[1] = 40;
  const double before = profile_n() + 2;
  nitrate_transport t = capacity_transport(s, 3, -99, mobile, 2, &p);
  // 30 · (1 - 0.4) = 18 mm of water plus 10 mm of percolation make the divisor 28 instead of 40,
  // so more nitrate moves.
  EXPECT_NEAR(s.nllay[1], 12 * 0.8 * 10 / 28, 1e-12);
  EXPECT_NEAR(s.nllay[2], (5 + 12 * 0.8 * 10 / 28) * 0.8 * 10 / 40, 1e-12);  // no stones there
  EXPECT_NEAR(profile_n() + t.n_leach, before, 1e-12);
}

TEST_F(Transport, LayerWithoutPercolationPassesNothing) {
  s.perko[2] = 0;
  nitrate_transport t = capacity_transport(s, 3, -99, mobile, 0);
  EXPECT_EQ(s.nllay[2], 0);
  // It still receives 10 · 0.8 · 10 / 40 = 2 from above and keeps all of it.
  EXPECT_NEAR(s.ks.nin[2], 5 + 2, 1e-12);
  EXPECT_NEAR(t.n_leach, 2 * 0.1 * 5 / 35, 1e-12);  // layer 3 still drains its own nitrate
}

TEST_F(Transport, DrainLayerSplitsBetweenDrainAndPercolation) {
  // Drain water also dilutes: the divisor becomes 30 + 10 + 5 = 45 for both outflows.
  s.drain_flow = 5;
  const double before = profile_n() + 2;
  nitrate_transport t = capacity_transport(s, 3, 2, mobile, 2);
  // layer 2 holds 7.4: down 7.4·0.8·10/45, to the drain 7.4·0.8·5/45
  EXPECT_NEAR(s.nllay[2], 59.2 / 45, 1e-12);
  EXPECT_NEAR(t.n_drain, 29.6 / 45, 1e-12);
  EXPECT_NEAR(s.ks.nin[2], 7.4 - 88.8 / 45, 1e-12);
  EXPECT_NEAR(profile_n() + t.n_leach + t.n_drain, before, 1e-12);

  s.drain_flow = 0;  // no drain water: an ordinary layer
  EXPECT_EQ(capacity_transport(s, 3, 2, mobile, 0).n_drain, 0);
}

TEST(Denitrification, Limits) {
  // rate term dnz·k·NO3·aos = 0.5·0.001·10·1000 = 5
  EXPECT_DOUBLE_EQ(denitrified(10, 0.5, 0.001, 1000, 20), 5);
  EXPECT_DOUBLE_EQ(denitrified(10, 0.5, 0.001, 1000, 2), 2);        // maxdeni
  // The rate term is 50 here, above both limits; the smaller limit wins. The 90 % rule always
  // leaves some nitrate behind.
  EXPECT_DOUBLE_EQ(denitrified(10, 0.5, 0.01, 1000, 20), 9);        // 90 % of the nitrate
  EXPECT_EQ(denitrified(0, 0.5, 0.01, 1000, 20), 0);                // no nitrate
  EXPECT_EQ(denitrified(10, 0, 0.01, 1000, 20), 0);                 // dry zone
  EXPECT_EQ(denitrified(-1, 0.5, 0.01, 1000, 20), 0);               // never negative
}

TEST(Denitrification, NitrousOxideSplit) {
  // WFPS 40/45, cumulative C 500, nitrate 30 kg/ha at 1.5 g/cm³
  n2o_factors f = n2o_split_factors(40.0 / 45.0, 500, 20);
  EXPECT_NEAR(f.f_wfps, 1.0484413719, 1e-9);
  EXPECT_NEAR(f.f_co2, 28.2985193487, 1e-9);
  EXPECT_NEAR(f.f_no3, 23.5270381880, 1e-9);
  // The three factors form the ratio of N2 to N2O, sqrt(f_no3 · f_co2) · f_wfps = 27.0526, and the
  // N2O share is 1 / (1 + 27.0526).
  EXPECT_NEAR(n2o_of(1, f), 0.0356472703, 1e-10);

  f = n2o_split_factors(0.5, 13, 20);
  EXPECT_DOUBLE_EQ(f.f_co2, 13);
  EXPECT_NEAR(n2o_of(1, f), 0.3537245362, 1e-10);
  EXPECT_EQ(n2o_of(0, f), 0);

  // the N2O share stays within 0..e
  for (double w : {0.0, 0.3, 0.7, 1.0})
    for (double k : {0.0, 50.0, 5000.0})
      for (double x : {0.0, 190.0, 5000.0}) {
        const double n2o = n2o_of(2, n2o_split_factors(w, k, x));
        EXPECT_GE(n2o, 0);
        EXPECT_LE(n2o, 2);
      }
}

// ---- the steps of the turnover ---------------------------------------------------

class NitrogenSteps : public ::testing::Test {
 protected:
  soilprofil prof;
  turnover_parms parms;
  sysstat s;

  void SetUp() override {
    // No water object means the capacity model: n_deposition then moves the nitrate itself.
    water_obj.reset();
    vesk_rec.active = false;
    // A name that selects no debug table; tests that want rows replace it before calling make.
    prmdlgf.dbg_table = "?";
    xla.stop();
    xla.xlalastline = 0;
    // Leaves one entry in msg_list, so a test's own messages start at index 1.
    init_messages();
    prof.layer_count = 3;
    prof.drain_depth = -99;
    for (int i = 1; i <= 20; ++i) {
      prof.bd_layer[i] = 1.5;
      prof.fc_layer[i] = 30;
      prof.pwp_layer[i] = 10;
      prof.pv_layer[i] = 45;
    }
    parms.cnr_obs = 8.5;
    parms.k_deni = 0.001;
    parms.maxdeni = 3;
    parms.disp_kf = 0;
  }
  // The same globals are cleared again so that a debug table or water model can't leak into later
  // tests.
  void TearDown() override {
    prmdlgf.dbg_table = "?";
    xla.stop();
    xla.xlalastline = 0;
    water_obj.reset();
  }
  // Called inside the tests and not in SetUp, because parameters and the debug table must be
  // settled first: construction already writes the table's header.
  std::unique_ptr<boden> make(double deposition = 0) {
    return std::make_unique<boden>(s, deposition, parms, prof, "-");
  }
};

TEST_F(NitrogenSteps, InhibitorClockAfterAFertilisation) {
  xla.start();
  prmdlgf.dbg_table = "INH";
  auto b = make();
  ASSERT_EQ(xla.xlalastline, 1);  // header
  // a fertiliser with inhibitor: decay 0.1, clock back to 0
  b->inhib_rate = 0.1;
  for (int z = 1; z <= 3; ++z) b->inhib_time[z] = 0;
  s.ks.tag = 10;
  s.ks.jahr = 2001;
  for (int day = 1; day <= 5; ++day) {
    // Refilled daily, so the final values show the fifth day's nitrification alone.
    s.ks.amn[1] = 10;
    s.ks.nin[1] = 0;
    s.wmz[1] = 1;
    b->nitrification(s);
  }
  // The clock advances by wmz, here 1 a day, and before the rate is taken: the fifth day already
  // works with 1 - exp(-0.5).
  EXPECT_DOUBLE_EQ(b->inhib_time[1], 5);
  EXPECT_EQ(b->inhib_time[2], 0);  // no active time there
  const double x = 0.3934693403;
  const double r = x * 4.137931034;
  EXPECT_NEAR(s.ks.nin[1], r, 1e-8);
  EXPECT_NEAR(s.ks.amn[1], 10 - r, 1e-8);

  // the row of the fifth day
  const auto& book = xla.book();
  EXPECT_EQ(xla.xlalastline, 6);
  // Row 0 is the header, so day five is in row 5. Day 10 of the year becomes a calendar date.
  EXPECT_EQ(book.text_at(0, 5, 0), "10.01.2001");
  EXPECT_EQ(book.number_at(0, 5, 1), 5);
  EXPECT_NEAR(*book.number_at(0, 5, 2), x, 1e-9);
  EXPECT_NEAR(*book.number_at(0, 5, 3), 10 - r, 1e-8);
  EXPECT_NEAR(*book.number_at(0, 5, 4), r, 1e-8);
  EXPECT_NEAR(*book.number_at(0, 5, 5), r, 1e-8);
  EXPECT_EQ(book.number_at(0, 5, 6), 0);  // zone 2: no active time
}

TEST_F(NitrogenSteps, WithoutInhibitorTheClockIsPracticallyFull) {
  auto b = make();
  s.ks.amn[2] = 10;
  s.wmz[2] = 1;
  // No inhibitor was set, so the factor is practically 1 and the full 4.1379 is converted.
  b->nitrification(s);
  EXPECT_NEAR(s.ks.nin[2], 4.137931034, 1e-9);
}

TEST_F(NitrogenSteps, SeasonalDepositionOverAYear) {
  parms.seasonal = true;
  parms.im_som = 0.6;
  parms.im_bew = 0.2;
  auto b = make(20);
  s.ks.jahr = 2001;
  double sum = 0;
  for (int day = 1; day <= 365; ++day) {
    s.ks.tag = day;
    // Cleared daily so that each deposit is counted once in the sum.
    s.mDng_n = 0;
    b->n_deposition(s);
    sum += s.mDng_n;
  }
  // 183 summer days at 0.96 and 182 others at 0.64 make 292.16 daily amounts of 20/365.25. The
  // partition shifts the yearly total as well as its timing.
  EXPECT_NEAR(sum, 15.9978097194, 1e-9);
  ASSERT_EQ(msg_list.size(), 3u);
  EXPECT_EQ(msg_list[1], "  1: seasonal partition of N-immissions activ");
  EXPECT_EQ(msg_list[2], "  2: 2001: total N-Immission = 16.0 kg/ha");
  // The message on day 365 closes the year, and the total restarts from 0.
  EXPECT_EQ(b->immi_total, 0);
}

TEST_F(NitrogenSteps, ConstantDepositionWithoutThePartition) {
  auto b = make(20);
  s.ks.tag = 365;
  s.ks.nobfl = 1;
  s.wett.niedk = 0;
  b->n_deposition(s);
  EXPECT_NEAR(s.mDng_n, 20 / 365.25, 1e-15);
  EXPECT_NEAR(s.ks.nobfl, 1 + 20 / 365.25, 1e-15);  // no rain: nothing washed in
  EXPECT_EQ(msg_list.size(), 1u);                    // no year message
}

TEST_F(NitrogenSteps, CapacityModeWashesInAndLeaches) {
  parms.disp_kf = 0;  // mobile 1 above the last layer
  auto b = make();
  s.ks.nobfl = 3;
  s.wett.niedk = 0.2;  // at most 1 kg washed in
  s.perko[1] = 10;
  s.perko[2] = 10;
  s.perko[3] = 10;
  for (int l = 1; l <= 3; ++l) s.ks.bofeu[l] = 30;
  // A leftover value that the call must replace, as the profile has no drain.
  s.n_drain = 5;
  b->n_deposition(s);
  EXPECT_NEAR(s.ks.nobfl, 2, 1e-12);
  // Wash-in is 5 · 0.2 = 1 kg, and with a mobile share of 1 a quarter of it leaves layer 1.
  EXPECT_NEAR(s.nllay[1], 1 * 10.0 / 40, 1e-12);
  EXPECT_NEAR(s.ninauswasch, s.nllay[3], 1e-15);
  EXPECT_EQ(s.n_drain, 0);  // the day's value
}

TEST_F(NitrogenSteps, DarcyModeOnlyPlacesTheWashIn) {
  // This object switches n_deposition to the flux model, which moves nitrate by itself. Moving it
  // here too would count the transport twice.
  water_obj = std::make_unique<BWTVSS>(prof, water_parms{}, s.ks, "DARCY", false);
  auto b = make();
  b->n_drain = 0.7;  // from an earlier day
  s.ks.nobfl = 3;
  s.wett.niedk = 10;
  s.ks.nin[1] = 4;
  s.ks.nin[2] = 6;
  s.perko[1] = 10;
  // The flux model's leaching is what left its grid; the state's field
  // holds what left the deep storage layers below it.
  darcy = std::make_unique<darcy_grid>();
  darcy->no3_leach = 1.25;
  s.ninauswasch = 0.4;
  b->n_deposition(s);
  // TearDown leaves this global alone, so the test clears it.
  darcy.reset();
  EXPECT_EQ(s.ks.nobfl, 0);
  EXPECT_DOUBLE_EQ(s.ks.nin[1], 7);
  // Unchanged in spite of the 10 mm percolating from layer 1.
  EXPECT_DOUBLE_EQ(s.ks.nin[2], 6);
  EXPECT_DOUBLE_EQ(s.ninauswasch, 1.25);
  EXPECT_DOUBLE_EQ(b->n_leach, 1.25);
  EXPECT_DOUBLE_EQ(s.n_drain, 0.7);
}

TEST_F(NitrogenSteps, DenitrificationOfTheZones) {
  auto b = make();
  s.ks.nin[1] = 10;
  s.ks.aos[1] = 1000;
  s.dnz[1] = 0.5;  // rate term 5, cut to maxdeni 3
  s.ks.nin[2] = 10;
  s.ks.aos[2] = 100;
  s.dnz[2] = 0.5;  // rate term 0.5
  s.ks.nin[3] = 0;
  // Wet enough to denitrify, but without nitrate nothing is lost.
  s.dnz[3] = 1;
  for (int z = 1; z <= 3; ++z) s.ks.bofeu[z] = 40;
  b->co2c_cum[1] = 500;
  b->co2c_cum[2] = 13;
  s.c_min = 12;
  b->denitrification(s);
  EXPECT_NEAR(s.ngfv, 3.5, 1e-12);
  EXPECT_NEAR(s.ks.nin[1], 7, 1e-12);
  EXPECT_NEAR(s.ks.nin[2], 9.5, 1e-12);
  EXPECT_EQ(s.ks.nin[3], 0);
  // the split uses the nitrate left after the removal
  const double n2o = n2o_of(3, n2o_split_factors(40.0 / 45.0, 500, 7 / 1.5)) +
                     n2o_of(0.5, n2o_split_factors(40.0 / 45.0, 13, 9.5 / 1.5));
  EXPECT_NEAR(b->n2o_day, n2o, 1e-12);
  EXPECT_NEAR(b->n2_day, 3.5 - n2o, 1e-12);
  // Carbon is converted to carbon dioxide by mass: 12 · 44 / 12.
  EXPECT_NEAR(b->co2_day, 44, 1e-12);
}

TEST_F(NitrogenSteps, DenitrificationDebugRow) {
  xla.start();
  prmdlgf.dbg_table = "TRG";
  auto b = make();
  s.ks.tag = 33;
  s.ks.jahr = 2002;
  s.ks.nin[1] = 10;
  s.ks.aos[1] = 1000;
  s.dnz[1] = 0.5;
  s.ks.nin[3] = 2;
  s.dnz[3] = 0.25;
  for (int z = 1; z <= 3; ++z) s.ks.bofeu[z] = 40;
  b->denitrification(s);
  ASSERT_EQ(xla.xlalastline, 2);
  const auto& book = xla.book();
  // The row has room for one set of factors, and the last zone's remain. Its carbon sum is still
  // 0.
  const n2o_factors f3 = n2o_split_factors(40.0 / 45.0, 0, 2 / 1.5);  // zone 3
  EXPECT_EQ(book.number_at(0, 1, 1), 33);
  EXPECT_EQ(book.number_at(0, 1, 2), 2002);
  EXPECT_NEAR(*book.number_at(0, 1, 3), f3.f_no3, 1e-12);
  EXPECT_NEAR(*book.number_at(0, 1, 4), f3.f_co2, 1e-12);
  EXPECT_NEAR(*book.number_at(0, 1, 5), f3.f_wfps, 1e-12);
  // Zone 1 alone contributes, cut to maxdeni; zone 3 has aos 0 and so a rate of 0.
  EXPECT_NEAR(*book.number_at(0, 1, 6), 3, 1e-12);
  EXPECT_EQ(book.number_at(0, 1, 7), 0.5);
  EXPECT_EQ(book.number_at(0, 1, 9), 0.25);
  // Nitrate left in the profile after the loss: 10 - 3 in zone 1 and the untouched 2 in zone 3.
  EXPECT_NEAR(*book.number_at(0, 1, 10), 7 + 2, 1e-12);
}

}  // namespace
