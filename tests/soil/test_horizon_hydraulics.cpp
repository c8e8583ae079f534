/*
 * Checks how texture, bulk density and carbon turn into the water contents, conductivity and
 * capillary share of a soil horizon, and how the finished record leaves the program. The Derive
 * tests start from a horizon_rec with a few given values, run derive_hydraulics over it and
 * compare the filled gaps with fixed numbers. The single formulas, the limits on the water
 * contents and the vg_rec curve have tests of their own, so a failure points to one step. The last
 * tests cover the report text, the database row and the keyed lookup in a dBase parameter table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "frame/message_dialog.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "soil/horizon_hydraulics.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::TestEnv;

// Binary mode keeps line ends as they are on disk, so the report comparison is byte for byte. A
// file that can't be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Clay 20, silt 40 and bulk density 1.5 from the table, everything else missing.
horizon_rec loam(double pv = hmissing) {
  horizon_rec rec;
  // Must come first: it marks the fields as missing and would wipe values set earlier.
  init_hparams(rec);
  set_hparam(rec.clay, 20);
  set_hparam(rec.silt, 40);
  set_hparam(rec.bd, 1.5);
  // With the default, PV stays missing and has to be derived; with 45 it counts as given and,
  // together with bulk density, fixes the particle density.
  set_hparam(rec.pv, pv);
  return rec;
}

TEST(Texture, LogInterpolation) {
  // Linear in the logarithm of the grain size, and the target may lie outside the two points: 10 +
  // 10 · ln(31.5) / ln(3.15) = 40.06781.
  EXPECT_NEAR(texture_interpol(10, 20, 0.002, 0.0063, 0.063), 40.06781, 1e-5);
  // silt counts as the cumulative share below 0.063 mm here
  EXPECT_NEAR(fraction_below_005(20, 40), 38.66022, 1e-5);
  // The rest after clay and the share below 0.05 mm: 100 - 20 - 38.66022.
  EXPECT_NEAR(sand_above_005(20, 40), 41.33978, 1e-5);
}

TEST(Densities, BulkDensityFromCarbonWritesTheExponentBack) {
  double p = 0;
  // An exponent of 0 asks the function to work it out from clay and store it in p. Without carbon
  // the exponential factor is 1, which leaves 2.684 + 140.943 · p.
  EXPECT_NEAR(bd_from_corg(p, 20, 0), 1.62145, 1e-6);
  EXPECT_NEAR(p, -0.00753886, 1e-8);
  // p is no longer 0, so this call reuses it: 1.62145 · exp(10 · 1.5 · p) = 1.448079.
  EXPECT_NEAR(bd_from_corg(p, 20, 1.5), 1.448079, 1e-6);
  double q = -0.0071888;  // a known exponent is used as is
  // Clay 99 would give another exponent; the result shows that clay is ignored once q is set.
  EXPECT_NEAR(bd_from_corg(q, 99, 1.5), (2.684 + 140.943 * q) * std::exp(15 * q), 1e-12);
  EXPECT_EQ(q, -0.0071888);
}

TEST(Densities, ParticleDensity) {
  EXPECT_NEAR(pd_from_corg(0, 20, 1.3), 2.632277, 1e-6);
  EXPECT_DOUBLE_EQ(pd_from_corg(2.65, 20, 0), 2.65);  // given mineral density, no carbon
}

TEST(Hparams, OnlyTableValuesAreGiven) {
  hparam p;
  set_hparam(p, 12.5);
  EXPECT_TRUE(p.given);
  // The missing mark is stored like a number but clears the flag that the 12.5 had set.
  set_hparam(p, -99);
  EXPECT_EQ(p.value, -99);
  EXPECT_FALSE(p.given);
}

// Field capacity and wilting point per method for clay 20, silt 40, c 1.5,
// bulk density 1.5 (methods 1 and 3 with pore volume 45).
TEST(Derive, WaterContentsPerMethod) {
  struct row {
    int method;
    double pv;
    double fc, pwp;
  } rows[] = {
      // The curve of method 0 read with m = 1 - 1/n (its n regresses n - 1):
      // method 5's water contents; with the stored m = 1 it gave PWP 0.056.
      {0, hmissing, 37.27116, 15.50775},
      {1, 45, 29.42092, 11.87285},
      {2, hmissing, 35.98920, 15.78008},
      {3, 45, 31.74180, 16.03},
      {4, hmissing, 35.70786, 15.93869},
      {5, hmissing, 37.27116, 15.50775},
      {9, 45, 31.74180, 16.03},  // unknown method: the linear one
  };
  for (const row& r : rows) {
    // Names the method in a failure message, since the rows share the same assertions.
    SCOPED_TRACE(r.method);
    horizon_rec rec = loam(r.pv);
    derive_hydraulics(r.method, rec, 1.5, 5, 10, 500, 4.2, 1.8);
    // FAT and KS come out the same for each row: they depend on texture here and not on the chosen
    // method.
    EXPECT_NEAR(rec.fat.value, 26.65163, 1e-5);
    EXPECT_NEAR(rec.fc.value, r.fc, 1e-4);
    EXPECT_NEAR(rec.pwp.value, r.pwp, 1e-4);
    EXPECT_NEAR(rec.ks.value, 378.378, 1e-3);
    // A derived value must not pass for a table value, or later steps would refuse to adjust it.
    EXPECT_FALSE(rec.fc.given);
  }
}

TEST(Derive, MethodZeroFillsTheRetentionBlock) {
  horizon_rec rec = loam();
  derive_hydraulics(0, rec, 1.5, 5, 10, 500, 4.2, 1.8);
  EXPECT_EQ(rec.theta_r, 0);
  EXPECT_NEAR(rec.theta_s, 0.41685, 1e-9);
  EXPECT_NEAR(rec.alpha, 0.017351, 1e-9);
  EXPECT_NEAR(rec.n, 1.176009, 1e-9);
  EXPECT_EQ(rec.m, 1);

  horizon_rec other = loam();
  derive_hydraulics(5, other, 1.5, 5, 10, 500, 4.2, 1.8);
  // Method 5 leaves the block at its initial zeros, so n = 0 tells a reader that no curve
  // parameters were stored.
  EXPECT_EQ(other.n, 0);  // only method 0 fills it
}

TEST(Derive, CipOfThePoreClasses) {
  horizon_rec rec = loam(45);
  derive_hydraulics(3, rec, 1.5, 5, 10, 500, 4.2, 1.8);
  // PWP/5 over the sum PWP/5 + (FC - PWP)/10 + (PV - FC)/500: 3.206 / (3.206 + 1.57118 + 0.02652)
  // = 0.667403.
  EXPECT_NEAR(rec.cip.value, 0.667403, 1e-6);
  EXPECT_NEAR(rec.pd.value, 1.5 / 0.55, 1e-12);  // from bulk density and pore volume
}

TEST(Derive, OnlyClayAndSiltGiven) {
  horizon_rec rec;
  init_hparams(rec);
  set_hparam(rec.clay, 20);
  set_hparam(rec.silt, 40);
  derive_hydraulics(3, rec, 0, 5, 10, 500, 4.2, 1.8);  // carbon 0: 0.04·FAT + 0.5
  // FAT 26.65163 gives a carbon content of 1.56607, and 1.62145 · exp(10 · 1.56607 · -0.00753886)
  // = 1.440885.
  EXPECT_NEAR(rec.bd.value, 1.440885, 1e-6);
  EXPECT_NEAR(rec.pd.value, 2.615477, 1e-6);
  // Follows from the two densities just derived: 100 · (1 - 1.440885 / 2.615477).
  EXPECT_NEAR(rec.pv.value, 44.90930, 1e-5);
  EXPECT_NEAR(rec.fc.value, 31.74180, 1e-5);
  EXPECT_NEAR(rec.pwp.value, 16.03, 1e-9);
  EXPECT_NEAR(rec.cip.value, 0.667428, 1e-6);
  EXPECT_NEAR(rec.ks.value, 378.378, 1e-3);
  // Clay and silt are the first two parameters; from the third on, everything here was estimated.
  for (int k = 3; k <= horizon_param_count; ++k) EXPECT_FALSE(horizon_param(rec, k).given) << k;
  EXPECT_TRUE(rec.clay.given);
  EXPECT_TRUE(rec.silt.given);
}

// Method 5 would yield 37.27 and 15.51 for this soil. The given 30 and 12 also lie within the
// limits, so neither the estimate nor the limiting step may touch them.
TEST(Derive, GivenValuesStay) {
  horizon_rec rec = loam();
  set_hparam(rec.fc, 30);
  set_hparam(rec.pwp, 12);
  set_hparam(rec.ks, 100);
  set_hparam(rec.cip, 0.2);
  derive_hydraulics(5, rec, 1.5, 5, 10, 500, 4.2, 1.8);
  EXPECT_EQ(rec.fc.value, 30);
  EXPECT_EQ(rec.pwp.value, 12);
  EXPECT_EQ(rec.ks.value, 100);
  EXPECT_EQ(rec.cip.value, 0.2);
}

// Field capacity at most PV - 1, wilting point at most FC - 1; what already
// lies within stays as it is. CIP by hand for PV 41.5, FC 40.5, PWP 20.1:
// 4.02 / (4.02 + 20.4/10 + 1/500) = 0.663147.
TEST(LimitWaterContents, FieldCapacityBelowPoreVolumeAndWiltingPointBelowIt) {
  struct Case {
    double pv, fc, pwp;
    bool changed;
    double fc_after, pwp_after;
  };
  // Field capacity is cut first and the wilting point is measured against the result: in the
  // second case 41.0 becomes 40.5, so 40.8 drops to 40.5 - 1 = 39.5 and not to 40.
  const Case cases[] = {
      {41.5, 50.4, 20.1, true, 40.5, 20.1},   // the linear PTF of a dense loess
      {41.5, 41.0, 40.8, true, 40.5, 39.5},   // both too high
      {41.5, 40.5, 39.5, false, 40.5, 39.5},  // exactly at the limits
      {45, 30, 15, false, 30, 15},
      {45, 30, 35, true, 30, 29},             // wilting point above field capacity
  };
  for (const Case& c : cases) {
    horizon_rec rec;
    init_hparams(rec);
    // Writing value directly, without set_hparam, leaves the fields marked as estimated.
    rec.pv.value = c.pv;
    rec.fc.value = c.fc;
    rec.pwp.value = c.pwp;
    rec.cip.value = 0.7;
    EXPECT_EQ(limit_water_contents(rec, 5, 10, 500), c.changed) << c.fc << " " << c.pwp;
    EXPECT_DOUBLE_EQ(rec.fc.value, c.fc_after) << c.fc;
    EXPECT_DOUBLE_EQ(rec.pwp.value, c.pwp_after) << c.pwp;
    EXPECT_DOUBLE_EQ(rec.pv.value, c.pv);
    // CIP is recalculated after a change alone; the arbitrary 0.7 would not survive a needless
    // recalculation.
    if (!c.changed) {
      EXPECT_EQ(rec.cip.value, 0.7);
    }
  }
  horizon_rec rec;
  init_hparams(rec);
  rec.pv.value = 41.5;
  rec.fc.value = 50.4;
  rec.pwp.value = 20.1;
  ASSERT_TRUE(limit_water_contents(rec, 5, 10, 500));
  EXPECT_NEAR(rec.cip.value, 0.663147, 1e-6);  // an estimated share follows
  set_hparam(rec.cip, 0.2);
  // The first call cut this to 40.5. Without raising it again the second call would find nothing
  // to change and return false.
  rec.fc.value = 50.4;
  ASSERT_TRUE(limit_water_contents(rec, 5, 10, 500));
  EXPECT_EQ(rec.cip.value, 0.2);  // a given one stays
}

TEST(Retention, Method0Parameters) {
  vg_rec vg;
  double s = 0;
  ptf_retention(s, vg, 250, 1.5, 1.5, 20, 40, -1);
  // 100 - 20 - 40 · ln(25) / ln(31.5), the sand share with its limit at 0.05 mm.
  EXPECT_NEAR(s, 42.67957, 1e-5);
  EXPECT_NEAR(vg.theta_s, 0.41685, 1e-12);
  EXPECT_EQ(vg.theta_s_est, vg.theta_s);
  EXPECT_EQ(vg.theta_s_copy, vg.theta_s);
  EXPECT_EQ(vg.alpha, 0.017351);  // rounded to 6 decimals
  EXPECT_EQ(vg.n, 1.176009);
  // A conductivity passed in is taken over unchanged; other tests pass hmissing instead.
  EXPECT_EQ(vg.ks, 250);
  EXPECT_EQ(vg.ks_copy, 250);
  EXPECT_EQ(vg.k0, 8.302284);
  EXPECT_NEAR(vg.k_exp, -4.212247, 1e-6);
  EXPECT_EQ(vg.l, 0.5);
}

TEST(Retention, ClassBoundaryAtSand66point6) {
  // S just below and just above 66.6 (clay 5): the class changes the θs formula.
  const double k = std::log(25.0) / std::log(31.5);
  for (double target : {66.5, 66.7}) {
    // Solves sand_above_005 for silt: with clay 5 it is 100 - 5 - 5 - k · (silt - 5), hence the
    // 90. The targets give silt of about 30.19 and 29.97.
    double silt = 5 + (90 - target) / k;
    ASSERT_NEAR(sand_above_005(5, silt), target, 1e-9);
    vg_rec vg;
    ptf_classes(vg, hmissing, 1.4, 5, silt, 0);
    // The two formulas give 0.4248 and 0.4442 here, far enough apart to show which class was
    // taken.
    double expected = target < 66.6 ? 0.788 - 0.263 * 1.4 + 0.005 : 0.89 - 0.322 * 1.4 + 0.005;
    EXPECT_NEAR(vg.theta_s, expected, 1e-12) << target;
    EXPECT_NEAR(vg.m, 1 - 1 / vg.n, 1e-15);
  }
}

TEST(Curve, SaturationAndInverse) {
  vg_rec vg;
  double s = 0;
  ptf_vg_m(s, vg, hmissing, 1.5, 1.5, 20, 40, 0);
  // vg_theta takes a pressure head, negative when the soil is unsaturated; zero and positive heads
  // mean saturation. vg_head answers with a positive suction.
  EXPECT_EQ(vg_theta(vg, 0), vg.theta_s);
  EXPECT_EQ(vg_theta(vg, 10), vg.theta_s);
  EXPECT_EQ(vg_head(vg, vg.theta_s), 0);
  EXPECT_EQ(vg_head(vg, vg.theta_s + 0.01), 0);
  // 63.0957 and 15848.9 are 10^1.8 and 10^4.2, matching the last two arguments of
  // derive_hydraulics in the tests above. The tolerance grows with h because the suctions span
  // three orders of magnitude.
  for (double h : {10.0, 63.0957, 15848.9}) EXPECT_NEAR(vg_head(vg, vg_theta(vg, -h)), h, 1e-6 * h);
  EXPECT_TRUE(std::isfinite(vg_head(vg, vg.theta_r)));  // dry end stays finite
  // Just above θr too: no suction beyond that of θr + 1e-6.
  EXPECT_EQ(vg_head(vg, vg.theta_r + 1e-200), vg_head(vg, vg.theta_r));
  // Where θr is 0, the tiny offset is a real number, and its negative power would overflow without
  // the lower bound on the water content.
  EXPECT_TRUE(std::isfinite(vg_head(vg, vg.theta_r + 1e-200)));

  // Method 0 stores m = 1 while the inverse takes 1 - 1/n: no round trip.
  vg_rec vg0;
  ptf_retention(s, vg0, hmissing, 1.5, 1.5, 20, 40, 0);
  EXPECT_GT(std::fabs(vg_head(vg0, vg_theta(vg0, -1000)) - 1000), 100);
}

TEST(Curve, ConductivityFallsWithSuction) {
  vg_rec vg;
  vg.alpha = 0.02;
  vg.n = 1.5;
  vg.k0 = 10;
  vg.k_exp = -2;
  EXPECT_EQ(vg_conductivity(vg, 10, 0), 10);
  EXPECT_EQ(vg_conductivity(vg, 10, -5), 10);
  // α · h is 1, so with m = 1 - 1/1.5 = 1/3 the value is 10 · 2^(-2/3) · (1 - 2^(-1/3))² =
  // 0.26811.
  EXPECT_NEAR(vg_conductivity(vg, 10, 50), 0.2681079, 1e-7);
  EXPECT_NEAR(vg_conductivity(vg, 10, 100), 0.03764792, 1e-8);
  EXPECT_EQ(vg_conductivity(vg, 25, 100), vg_conductivity(vg, 0, 100));  // no viscosity factor

  // A method-0 record over the whole suction range: real, positive, falling.
  vg_rec r;
  double s = 0;
  ptf_retention(s, r, hmissing, 1.5, 1.5, 20, 40, 0);
  // Starting from k0 makes the first step, at suction 1, prove a fall from saturation too.
  // Tripling then reaches 59049 in eleven steps.
  double prev = r.k0;
  for (double h = 1; h < 1e5; h *= 3) {
    double k = vg_conductivity(r, 10, h);
    ASSERT_TRUE(std::isfinite(k)) << h;
    EXPECT_GT(k, 0) << h;
    EXPECT_LT(k, prev) << h;
    prev = k;
  }
}

TEST(Ks, Regression) {
  horizon_rec rec = loam();
  vg_rec vg;
  estimate_ks(0, rec, vg, 1.5);
  EXPECT_NEAR(vg.ks, 378.3783, 1e-4);
}

TEST(Report, ScientificFormatOf23Characters) {
  struct row {
    double x;
    const char* text;
  } rows[] = {
      {1.5, " 1.50000000000000E+0000"},      {-0.0075389, "-7.53890000000000E-0003"},
      {0, " 0.00000000000000E+0000"},        {-99, "-9.90000000000000E+0001"},
      {1e100, " 1.00000000000000E+0100"},    {378.37830138273654, " 3.78378301382737E+0002"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(sci23(r.x), r.text);
    // Sign or blank, one digit, the point, 14 decimals, E, exponent sign and four exponent digits
    // make 23, so columns line up whatever the magnitude.
    EXPECT_EQ(sci23(r.x).size(), 23u);
  }
  // The same texts when the C library's numbers follow a decimal-comma locale.
  gorvo::test::decimal_comma_scope comma;
  // Without the locale the loop below would repeat the first one and prove nothing, so its absence
  // stops the test.
  ASSERT_TRUE(comma.active()) << gorvo::test::decimal_comma_locale << " is missing: scripts/setup makes it";
  for (const row& r : rows) EXPECT_EQ(sci23(r.x), r.text);
}

TEST(Report, FirstCallRewritesLaterCallsAppend) {
  TestEnv env;
  std::string path = env.path("LOESS1.spm");
  gorvo::platform::write_text_file(path, "old content\n");

  horizon_rec a;
  init_hparams(a);
  set_hparam(a.clay, 15);
  set_hparam(a.silt, 70);
  a.sand.value = 15;
  set_hparam(a.fat, 38.3);
  set_hparam(a.bd, 1.45);
  set_hparam(a.pd, 2.6);
  set_hparam(a.fc, 33);
  set_hparam(a.pwp, 12);
  a.cip.value = 0.5;
  set_hparam(a.ks, 300);
  horizon_rec b = a;
  // 100 · (1 - 1.45 / 2.6); horizon a keeps PV missing, so the report covers both cases.
  b.pv.value = 44.2307692307692;
  b.ks = hparam{-0.0075389, false};
  b.cip.value = 1e-5;

  // The caller owns this flag: true makes the call replace the old file, and the call clears it so
  // that the next horizon is appended.
  bool first = true;
  write_horizon_report(a, "Ap_L", path, first);
  EXPECT_FALSE(first);
  write_horizon_report(b, "Bt_L", path, first);
  EXPECT_EQ(read_file(path), read_file(TestEnv::source_dir() + "/tests/fixtures/horizon_report.spm"));
}

TEST(Store, RowOfTheCompletedHorizon) {
  TestEnv env;
  horizon_rec rec = loam();
  derive_hydraulics(3, rec, 1.5, 5, 10, 500, 4.2, 1.8);
  rec.cip.value = hmissing;
  // The apostrophe would end an SQL text literal early if it were not escaped.
  store_horizon(rec, "O'Horizon", env.db());
  auto c = env.db().query("select * from tmphrzn");
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.as_string("NAME"), "O'Horizon");
  EXPECT_EQ(c.as_double("clay"), 20);
  EXPECT_EQ(c.as_double("silt"), 40);
  EXPECT_EQ(c.as_double("FAT"), rec.fat.value);
  EXPECT_EQ(c.as_double("BD"), 1.5);
  EXPECT_EQ(c.as_double("PD"), rec.pd.value);
  EXPECT_EQ(c.as_double("PV"), rec.pv.value);
  EXPECT_EQ(c.as_double("FC"), rec.fc.value);
  EXPECT_EQ(c.as_double("PWP"), rec.pwp.value);
  EXPECT_EQ(c.as_double("CIP"), -99);  // the missing mark is kept
  EXPECT_EQ(c.as_double("KS"), rec.ks.value);
  EXPECT_FALSE(c.next());
}

class Dbparm : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = env_.path("PARM.dbf");
    auto f = gorvo::platform::dbase_file::create(path_);
    f.add_field("SORTE", gorvo::platform::dbf_kind::text, 10);
    f.add_field("FAKTOR", gorvo::platform::dbf_kind::number, 8, 3);
    f.add_field("BEMERK", gorvo::platform::dbf_kind::text, 10);
    const char* keys[] = {"ALPHA", "BETA", "GAMMA"};
    for (int i = 0; i < 3; ++i) {
      int r = f.add_record();
      f.write_string(r, 0, keys[i]);
      f.write_double(r, 1, i + 0.25);
      f.write_string(r, 2, "1,5");
    }
    // Rows count from 0 here, so this replaces BETA's 1.25 by text with a decimal comma.
    // dbparm_goto counts from 1 and calls the same row 2.
    f.write_string(1, 1, "1,5");
    f.close();
    abbruch = false;
  }
  TestEnv env_;
  std::string path_;
};

TEST_F(Dbparm, GotoByKeyAndByNumber) {
  dbparm_file f = dbparm_open(path_);
  EXPECT_EQ(f.key_field, "SORTE");
  // Record number 0 means search by key; the number found is written back.
  int recno = 0;
  std::string key = "BETA";
  bool found = false;
  dbparm_goto(f, recno, key, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(recno, 2);
  EXPECT_EQ(dbparm_real(f, "FAKTOR"), 1.5);  // decimal comma

  // A number other than 0 wins over the key, which still says BETA and is overwritten with that of
  // the third record.
  recno = 3;
  dbparm_goto(f, recno, key, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(key, "GAMMA");
  EXPECT_EQ(dbparm_real(f, "faktor"), 2.25);

  // One past the last record: reported through found, without ending the program.
  recno = 4;
  dbparm_goto(f, recno, key, found);
  EXPECT_FALSE(found);
  dbparm_close(f);
  EXPECT_FALSE(f.file);
}

TEST_F(Dbparm, FieldWithoutNumberEndsTheProgram) {
  for (const char* field : {"BEMERK", "NOFIELD"}) {
    dbparm_file f = dbparm_open(path_);
    // Emptied for each field, so that entry 0 below belongs to this pass.
    env_.dialogs().clear_log();
    EXPECT_THROW(dbparm_real(f, field), gorvo::platform::program_end);
    // The flag is set before the exception leaves, so a caller that catches it can still see the
    // failure.
    EXPECT_TRUE(f.error);
    ASSERT_FALSE(env_.dialogs().log().empty());
    EXPECT_EQ(env_.dialogs().log()[0].caption, "Error in modul dbparm");
    EXPECT_EQ(env_.dialogs().log()[0].text, std::string("for ") + field + " no value available !");
  }
}

}  // namespace
