// The nitrogen forecast's arithmetic, hand-checked on small cases, and the
// report's layout against golden files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "results/n_forecast.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::TestEnv;

// Checks the nitrogen forecast from its single formulas up to the printed report. Helpers build
// small states with just the fields a case needs; the tests pass them to the calculation functions
// and compare the results with numbers that can be worked out by hand. The report cases against
// golden files chain two calls: forecast_numbers turns state, crop, pools, layers and parameters
// into an outcome, and forecast_report_lines prints its report. Plot name and record number are
// filled in between the two. Layers, zones and organic matter entries count from 1.
struct fresh_pool {
  double c, k, eta, cnr;
};

// A state whose first pool(s) hold `c` in zone 1 and kind i.
fom_pools pools_of(statrec& s, const std::vector<fresh_pool>& fresh) {
  fom_pools p;
  // The carbon goes both into the state and into the pool, because n_summe reads the amounts from
  // the state while Progn_N_MIN decomposes the pools. An empty list leaves fraz at its default.
  for (std::size_t j = 0; j < fresh.size(); ++j) {
    const int i = static_cast<int>(j) + 1;
    s.ops[i].kind = i;
    s.ops[i].amount[1] = fresh[j].c;
    p.sops[i].c = fresh[j].c;
    p.sops[i].parm = om_kind_parms{"pool", fresh[j].k, fresh[j].eta, fresh[j].cnr};
    p.fraz = i;
  }
  return p;
}

TEST(NForecast, BiologicallyActiveTime) {
  EXPECT_NEAR(bat_share(206.5), 0.5125, 1e-12);
  EXPECT_NEAR(zeit(0, 365, 30), 29.7565, 1e-4);
  EXPECT_NEAR(zeit(100, 130, 40), 2.7394, 1e-4);
}

// N comes from carbon lost by first-order decay. 1000 kg at 0.1 over 2 units lose 1000 x (1 -
// e^-0.2) = 181.27, and divided by the C/N ratio of 10 that is 18.127.
TEST(NForecast, MineralisationTable) {
  struct row {
    double a, s;
    std::vector<fresh_pool> fresh;
    double k_aos, k_stab, k_akt, wmz;
    double n;
    int steps;
    double last_step;
  };
  // A fresh pool gives N by its own C/N ratio and ties up the share eta at that of the soil:
  // 393.47 decomposed give 393.47 / 20 - 0.2 x 393.47 / 10 = 11.804. A fractional time ends in a
  // shorter last step, so 2.5 takes 3 steps with the last 0.5. Exchange between the active and
  // stable parts alone releases nothing, and a negative time runs as one backward step.
  const row rows[] = {
      {1000, 0, {}, 0.1, 0, 0, 2, 18.1269, 2, 1},
      {1000, 0, {}, 0.1, 0, 0, 2.5, 22.1199, 3, 0.5},
      {1000, 0, {}, 0.1, 0, 0, 3.0, 25.9182, 3, 1},
      {0, 0, {{1000, 0.5, 0.2, 20}}, 0, 0, 0, 1, 11.8041, 1, 1},
      {0, 0, {{1000, 0.5, 0.2, 20}}, 0, 0, 0, 0.4, 5.4381, 1, 0.4},
      {1000, 500, {}, 0, 0.1, 0.05, 1, 0, 1, 1},
      {1000, 0, {}, 0.1, 0, 0, -1, -10.517, 1, -1},
  };
  for (const row& r : rows) {
    statrec s;
    // Active and stable matter sit in different zones on purpose: the calculation works on the
    // sums of the upper three zones, not zone by zone.
    s.aos[1] = r.a;
    s.sos[2] = r.s;
    const fom_pools pools = pools_of(s, r.fresh);
    // The parameter order puts k_akt before k_stab, the reverse of the columns in the table above.
    const forecast_parms p{10, r.k_aos, r.k_akt, r.k_stab, 0};
    const mineralisation m = Progn_N_MIN(s, pools, r.wmz, p);
    SCOPED_TRACE(r.wmz);
    EXPECT_NEAR(m.n, r.n, 1e-4);
    EXPECT_EQ(m.steps, r.steps);
    EXPECT_DOUBLE_EQ(m.last_step, r.last_step);
    // Every call starts again from the state.
    EXPECT_DOUBLE_EQ(Progn_N_MIN(s, pools, r.wmz, p).n, m.n);
  }
  statrec s;
  const fom_pools pools = pools_of(s, {{1000, 0.5, 0.2, 20}});
  // What is left of the pool after one unit: 1000 x e^-0.5 = 606.53.
  EXPECT_NEAR(Progn_N_MIN(s, pools, 1, {10, 0, 0, 0, 0}).sops[1].c, 606.53, 0.01);
  s.aos[3] = 1000;
  s.sos[1] = 500;
  s.aos[4] = s.sos[4] = 1e6;  // zones below the third take no part
  // Both flows are taken from the amounts at the start of the step: 1000 x e^-0.1 + 500 x (1 -
  // e^-0.05) = 929.22. Solving the two flows together would give about 930.35. Active and stable
  // still add up to the 1500 put in.
  const mineralisation m = Progn_N_MIN(s, fom_pools{}, 1, {10, 0, 0.05, 0.1, 0});
  EXPECT_NEAR(m.a, 929.22, 0.01);
  EXPECT_NEAR(m.s, 570.78, 0.01);
  // An endless time has no last step, so it must end in an exception instead of a loop.
  EXPECT_THROW(Progn_N_MIN(s, fom_pools{}, INFINITY, {10, 0, 0, 0, 0}), forecast_stop);
}

// A crop from day 100 to 200 that needs 200 kg N/ha and has taken 50.
statrec crop_state() {
  statrec s;
  s.tag = 150;
  s.jahr = 2001;
  s.nvirt = 200;
  s.kumpflent = 50;
  s.veganf = 100;
  s.vegend = 200;
  return s;
}

// The result is the uptake reached by that day less the 50 kg already taken. Halfway through the
// season the curve stands at half of 200, which leaves 50.
TEST(NForecast, CropDemand) {
  const statrec s = crop_state();
  EXPECT_NEAR(pflanzenbedarf(150, s, 100, 3), 50, 1e-9);
  EXPECT_NEAR(pflanzenbedarf(250, s, 100, 3), 150, 1e-9);  // taken at vegend
  // The uptake follows an S-curve with steepness 3: 200 x 0.5 x (1 - tanh(1.5) / tanh(3)) = 9.035
  // at a quarter of the season. The result may be negative when the crop is ahead of the curve.
  EXPECT_NEAR(pflanzenbedarf(125, s, 100, 3), -40.965, 1e-3);
}

TEST(NForecast, RootingDepth) {
  // Days times rate gives 20 layers, cut to the crop's 12; the third case is cut to 9 by the last
  // argument instead. There is no lower bound, so days before the start give a negative depth.
  EXPECT_DOUBLE_EQ(wahrscheinliche_wurzeltiefe(100, 0.2, 0, 12, 15), 12);
  EXPECT_DOUBLE_EQ(wahrscheinliche_wurzeltiefe(30, 0.2, 0, 12, 15), 6);
  EXPECT_DOUBLE_EQ(wahrscheinliche_wurzeltiefe(100, 0.2, 0, 12, 9), 9);
  EXPECT_DOUBLE_EQ(wahrscheinliche_wurzeltiefe(-10, 0.2, 0, 12, 15), -2);
  // Half to even.
  EXPECT_EQ(rounded_layers(wahrscheinliche_wurzeltiefe(10, 0.25, 0, 12, 15)), 2);
  // 14 x 0.25 = 3.5 goes up to 4, while the 2.5 above goes down to 2.
  EXPECT_EQ(rounded_layers(wahrscheinliche_wurzeltiefe(14, 0.25, 0, 12, 15)), 4);
  // WWG 0: the whole depth at once, nothing before the start.
  const double no_limit = 1 / 0.0;
  EXPECT_DOUBLE_EQ(wahrscheinliche_wurzeltiefe(5, no_limit, 0, 12, 15), 12);
  EXPECT_DOUBLE_EQ(wahrscheinliche_wurzeltiefe(5, no_limit, 0, 12, 8), 8);
  // Zero days times an infinite rate would be NaN, so this case needs its own answer.
  EXPECT_DOUBLE_EQ(wahrscheinliche_wurzeltiefe(0, no_limit, 0, 12, 15), 0);
  EXPECT_DOUBLE_EQ(wahrscheinliche_wurzeltiefe(-3, no_limit, 0, 12, 15), 0);
  EXPECT_EQ(rounded_layers(NAN), 0);
  // Huge depths are held at 21, one past the last layer, so the conversion to an integer cannot
  // overflow. Nan_Summe cuts such a depth to 20 itself.
  EXPECT_EQ(rounded_layers(1e300), 21);
}

TEST(NForecast, MineralNSums) {
  statrec s;
  for (int i = 1; i <= 20; ++i) {
    s.nin[i] = i;
    s.amn[i] = 0.5;
  }
  EXPECT_DOUBLE_EQ(Nan_Summe(-2, s), 0);
  EXPECT_DOUBLE_EQ(Nan_Summe(0, s), 0);
  // Nitrate 1 + 2 + 3 plus ammonium 3 x 0.5.
  EXPECT_DOUBLE_EQ(Nan_Summe(3, s), 7.5);
  EXPECT_DOUBLE_EQ(Nan_Summe(20, s), 220);
  EXPECT_DOUBLE_EQ(Nan_Summe(25, s), 220);

  // Total N: 220 mineral + 4 surface + (aos + sos of zones 1-3) / 10 + each
  // pool's carbon of all six zones by its CNR.
  s.nobfl = 4;
  s.aos[1] = 600;
  s.sos[3] = 400;
  s.aos[5] = 1e6;
  fom_pools p = pools_of(s, {{200, 0.1, 0.2, 20}});
  // Added after pools_of copied the carbon, so the pool still says 200. The expected 15 is (200 +
  // 100) / 20 and proves that the amounts come from the state and only the C/N ratio from the
  // pool.
  s.ops[1].amount[6] = 100;
  EXPECT_DOUBLE_EQ(n_summe(s, p, 10), 220 + 4 + 100 + 15);
}

// Loading stops at the first entry it cannot use. Kind -1 needs no table row, as its parameters
// are built in; an unknown kind is handed back in missing_kind, and the entries after it are left
// out even if their kind is known.
TEST(NForecast, OrganicMatterKinds) {
  statrec s;
  s.ops[1].kind = 3;
  s.ops[1].amount[2] = 10;
  s.ops[1].amount[4] = 99;  // zones below the third are not decomposed
  s.ops[2].kind = -1;
  s.ops[3].kind = 42;  // unknown
  s.ops[4].kind = 3;
  const om_kind_parms three{"three", 0.2, 0.3, 25};
  auto lookup = [&](int kind) -> const om_kind_parms* { return kind == 3 ? &three : nullptr; };
  const fom_pools p = load_fom_pools(s, lookup);
  EXPECT_EQ(p.fraz, 2);
  ASSERT_TRUE(p.missing_kind);
  EXPECT_EQ(*p.missing_kind, 42);
  EXPECT_DOUBLE_EQ(p.sops[1].c, 10);
  EXPECT_DOUBLE_EQ(p.sops[1].parm.cnr, 25);
  EXPECT_EQ(p.sops[2].parm.name, "BBM");
  EXPECT_DOUBLE_EQ(p.sops[2].parm.k, 0.5);
  EXPECT_DOUBLE_EQ(p.sops[2].parm.eta, 0.5);
  EXPECT_DOUBLE_EQ(p.sops[2].parm.cnr, 8.5);

  statrec none;
  none.ops[2].kind = 3;  // after the first empty entry
  EXPECT_EQ(load_fom_pools(none, lookup).fraz, 0);
}

// One layer at field capacity 30 (wilting point 10) with 10 kg nitrate N.
statrec one_layer_state() {
  statrec s;
  s.bofeu[1] = 30;
  s.nin[1] = 10;
  return s;
}
forecast_layers one_layer(double stones = 0) {
  forecast_layers layers;
  layers.tiefe = 1;
  layers.fk[1] = 30;
  layers.pwp[1] = 10;
  layers.kp[1] = 1;
  layers.stones[1] = stones;
  return layers;
}

TEST(NForecast, LeachingOfOneLayer) {
  statrec s = one_layer_state();
  forecast_layers layers = one_layer();
  const leaching l = leaching_risk(s, layers, 0.5);
  ASSERT_EQ(l.points.size(), 100u);
  EXPECT_NEAR(l.points[0], 0.134409, 1e-6);
  // The points are running totals. After the first mm 0.5 mm stays above field capacity; the
  // second makes it 1.5, of which 1.5² / 2.5 = 0.9 mm drains. It carries 0.8333 x 9.8656 x 0.9 /
  // 31.5 = 0.2349, added to the 0.1344 before.
  EXPECT_NEAR(l.points[1], 0.369304, 1e-6);
  EXPECT_NEAR(l.l, 9.2968, 1e-4);
  // The missing 0.618 mm stays in the layer. In the steady state each mm added drains again, so x²
  // / (x + 1) = 1 gives x = 1.618 before draining and 0.618 after it.
  EXPECT_NEAR(l.p, 99.382, 1e-3);
  // The mean concentration is the leached N per 100 mm of percolate: 9.2968 / 99.382 x 100.
  EXPECT_NEAR(l.c, 9.3546, 1e-4);
  EXPECT_EQ(l.scale, 39);

  // Nothing percolates from dry layers, and the empty one below moves no
  // nitrate: no concentration, no NaN.
  layers.tiefe = 2;
  // 30 mm of water plus the 100 mm added stay far below 500, so neither layer can drain.
  layers.fk[1] = layers.fk[2] = 500;
  layers.pwp[2] = 10;
  layers.kp[2] = 1;
  s.bofeu[2] = 0;
  s.nin[2] = 5;
  const leaching dry = leaching_risk(s, layers, 0.5);
  EXPECT_EQ(dry.p, 0);
  EXPECT_EQ(dry.l, 0);
  EXPECT_EQ(dry.c, 0);
  EXPECT_EQ(dry.scale, 80);

  // The reason for a stop must name the layer, here the second, since the first still has a valid
  // field capacity.
  layers.fk[2] = 0;
  try {
    leaching_risk(s, layers, 0.5);
    ADD_FAILURE() << "no stop";
  } catch (const forecast_stop& e) {
    EXPECT_STREQ(e.what(), "forecast impossible: field capacity of layer 2 is 0");
  }
}

// The state keeps the fine earth's water; infiltration and seepage are water
// over the whole layer. Half stones: the first mm raises the fine earth by
// 2; it drains 0.5 x 2²/(2 + 1) and carries m·10·q/(0.5 x 32) of the nitrate.
TEST(NForecast, LeachingThroughAStonyLayer) {
  const struct {
    double stones, first_point;
  } cases[] = {{0, 0.8333333333 * 10 * 0.5 / 31}, {50, 0.8333333333 * 10 * (2.0 / 3) / 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stones) + " % stones");
    const leaching l = leaching_risk(one_layer_state(), one_layer(c.stones), 0.5);
    EXPECT_NEAR(l.points[0], c.first_point, 1e-9);
    // The water balance of the 100 mm: what stays raised the fine earth.
    EXPECT_LT(l.p, 100);
    EXPECT_GT(l.p, 90);
  }
}

// ---- report ---------------------------------------------------------------------

forecast_layers fifteen_layers() {
  forecast_layers l;
  l.tiefe = 15;
  // Values are set for all 20 layers although the profile ends at 15, so that a calculation
  // running past tiefe would change the results.
  for (int i = 1; i <= 20; ++i) {
    l.fk[i] = i <= 3 ? 36 : 33;
    l.pwp[i] = i <= 3 ? 14 : 12;
    l.kp[i] = 0.5;
  }
  return l;
}

statrec fifteen_layer_state() {
  statrec s;
  s.tag = 120;
  s.jahr = 2001;
  for (int i = 1; i <= 20; ++i) {
    s.bofeu[i] = i <= 15 ? 30 : 0;
    s.nin[i] = i <= 15 ? 16.0 - i : 0;
    s.amn[i] = i <= 3 ? 1.5 : 0.2;  // layers below the profile count in the total only
  }
  s.nobfl = 2;
  for (int z = 1; z <= 6; ++z) {
    s.aos[z] = 1500;
    s.sos[z] = 25000;
  }
  s.ops[1].kind = 1;
  // Only the upper three zones feed the pool, 3 x 400 = 1200, which is the carbon the crop test
  // puts into its pool. The 50 of the deeper zones counts towards total N.
  for (int z = 1; z <= 6; ++z) s.ops[1].amount[z] = z <= 3 ? 400 : 50;
  s.pnr = 4;
  s.veganf = 90;
  s.vegend = 210;
  s.nvirt = 180;
  s.kumpflent = 20;
  return s;
}

// Read in binary so that line ends are compared as they are. A fixture that cannot be opened
// yields an empty text, which fails the comparison rather than passing unnoticed.
std::string golden(const std::string& name) {
  std::ifstream in(TestEnv::source_dir() + "/tests/fixtures/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

const forecast_parms demo_parms{8.5, 0.0056, 0.001, 0.0028, 0.5};

TEST(NForecastReport, CropStateOnFifteenLayers) {
  const statrec s = fifteen_layer_state();
  fom_pools pools;
  pools.fraz = 1;
  pools.sops[1] = {1200, {"cereal stubble and roots", 0.12, 0.3, 40}};
  const forecast_crop crop{"spring barley", 115, 3, 10, 1.0 / 8};
  // The last three numbers are the mineralisation time, the deposition and the tolerable rest, in
  // the order the window passes on its own fields.
  forecast_outcome o = forecast_numbers(s, crop, pools, fifteen_layers(), demo_parms, 40, 20, 60);
  o.report.schlagbez = "demo plot";
  o.report.recno = 7;
  EXPECT_FALSE(o.leached);
  EXPECT_EQ(joined(forecast_report_lines(o.report, s, fifteen_layers())), golden("prognose_crop.txt"));
}

TEST(NForecastReport, BareStateOfDayZeroWithoutPools) {
  statrec s = fifteen_layer_state();
  // Day 0 of a year is printed as 31 December of the year before.
  s.tag = 0;
  s.pnr = 0;
  s.ops[1].kind = 0;
  forecast_outcome o = forecast_numbers(s, forecast_crop{}, fom_pools{}, fifteen_layers(), demo_parms, 40, 20, 60);
  o.report.schlagbez = "demo plot";
  o.report.recno = 8;
  // A bare soil gets a leaching curve, which the crop case above must not have.
  ASSERT_TRUE(o.leached);
  EXPECT_EQ(o.leached->points.size(), 100u);
  EXPECT_EQ(joined(forecast_report_lines(o.report, s, fifteen_layers())), golden("prognose_bare.txt"));
}

// Plant-available water is what the fine earth holds above the wilting point:
// 40 % stones in 0-30 cm leave 0.6 x (30 - 14) mm a layer, 28.8 mm of 48; the
// percent of the usable capacity stays 16 of 22 there, and 0-60 cm holds
// 28.8 + 3 x 18 = 82.8 mm of 39.6 + 63.
TEST(NForecastReport, PlantAvailableWaterOfStonyLayers) {
  const struct {
    double stones;
    const char* top, *second;
  } cases[] = {
      {0, "  0 -  30:   4  42  46   73   48 \xC2\xA6", " 30 -  60:   1  33  34   86   54 \xC2\xA6 0 -  60:  80   79  102"},
      {40, "  0 -  30:   4  42  46   73   29 \xC2\xA6", " 30 -  60:   1  33  34   86   54 \xC2\xA6 0 -  60:  80   81   83"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stones) + " % stones");
    const statrec s = fifteen_layer_state();
    forecast_layers layers = fifteen_layers();
    for (int i = 1; i <= 3; ++i) layers.stones[i] = c.stones;
    const std::vector<std::string> lines = forecast_report_lines(forecast_report{}, s, layers);
    ASSERT_GE(lines.size(), 10u);
    // These are the first two rows of the layer table. Ammonium 3 x 1.5 = 4.5 prints as 4 and the
    // sum 46.5 as 46, both rounded half to even. Stones change only the millimetres and the
    // percent taken over both depths, 82.8 of 102.6 = 81.
    EXPECT_EQ(lines[8], c.top);
    EXPECT_EQ(lines[9], c.second);
  }
}

TEST(NForecastReport, TheLargestSoundApplication) {
  const statrec s = crop_state();
  forecast_report r;
  r.crop = true;
  r.a_rest = 60;
  r.summe = 150;
  // The open need is 200 - 50 = 150; with the tolerable rest of 60 and a supply of 150 there is
  // room for 60 kg. A supply of 210 leaves exactly 0, which already counts as no application. The
  // date is vegend, day 200.
  EXPECT_EQ(forecast_report_lines(r, s, {})[5], "maximum environmentally sound N-application until 19.07.2001 :  60 kg/ha");
  r.summe = 210;  // exactly nvirt + a_rest
  EXPECT_EQ(forecast_report_lines(r, s, {})[5], "no environmentally sound N applications possible until 19.07.2001");
}

// Each of these values is used as a divisor or shapes a curve, so a zero stops the forecast with
// the table and column named. Every row zeroes one value only, which ties each text to its cause.
TEST(NForecastReport, ZeroParametersStopTheForecast) {
  const statrec s = fifteen_layer_state();
  fom_pools pools;
  pools.fraz = 1;
  pools.sops[1] = {1200, {"x", 0.12, 0.3, 40}};
  const forecast_crop crop{"spring barley", 115, 3, 10, 1.0 / 8};
  struct row {
    forecast_parms p;
    forecast_crop c;
    double pool_cnr;
    const char* text;
  };
  forecast_parms no_cnr_obs = demo_parms;
  no_cnr_obs.cnr_obs = 0;
  forecast_crop no_vd = crop, no_steil = crop;
  no_vd.vd = 0;
  no_steil.steil = 0;
  const row rows[] = {
      {no_cnr_obs, crop, 40, "forecast impossible: GVOAPARM.CNR_OBS is 0"},
      {demo_parms, crop, 0, "forecast impossible: GVOOPSPA.CNR of kind 1 is 0"},
      {demo_parms, no_vd, 40, "forecast impossible: GVOPFLAN.VEGDAU of crop 4 is 0"},
      {demo_parms, no_steil, 40, "forecast impossible: GVOPFLAN.STEIL of crop 4 is 0"},
  };
  for (const row& r : rows) {
    // The pools are shared by the rows, so the ratio is set again each time, otherwise the zero of
    // the second row would spoil the later ones.
    pools.sops[1].parm.cnr = r.pool_cnr;
    try {
      forecast_numbers(s, r.c, pools, fifteen_layers(), r.p, 40, 20, 60);
      ADD_FAILURE() << r.text;
    } catch (const forecast_stop& e) {
      EXPECT_STREQ(e.what(), r.text);
    }
  }
}

TEST(NForecastReport, WholeNumbersRoundHalfToEven) {
  EXPECT_EQ(whole_number_text(4, 2.5), "   2");
  EXPECT_EQ(whole_number_text(4, 3.5), "   4");
  // A small negative number must not print as -0.
  EXPECT_EQ(whole_number_text(3, -0.4), "  0");
  // The width is a minimum: a longer number pushes the column out instead of losing digits.
  EXPECT_EQ(whole_number_text(2, 12345), "12345");
}

}  // namespace
