// Sugar beet: the curves of its daily growth, the choice of the variety
// record, the N uptake of the rooted layers, and its daily listing
// ZRRESULT.txt, hand-checked where the numbers allow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crops/sugar_beet.h"
#include "frame/crop_interface.h"
#include "frame/management_schedule.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/weather.h"
#include "platform/dbase.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "tests/crops/crop_test_support.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::fatal_text;
using gorvo::test::stub_weather;

// The six beets differ in MODELL and in WTMAX. MODELL with seven characters asks for no particular
// variety, while an eighth character names one. No variety record exists for z, and crop 6 may
// root just 6 dm deep. The name Rübenblatt matters, because the sowing looks that residue up by
// name.
constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, CZEP, XSI, ZETB, CNR_OBS) values (1, 'NORM', 0.02, 0.6, 0, 10);
insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS) values
  (4, 'beet roots and crowns', 0.3, 0.2, 20, 20, 0.2, 0.42),
  (5, 'Rübenblatt', 0.35, 0.15, 15, 15, 0.16, 0.40);
insert into GVOPFLAN (ITEM_IX, NAME, ART, MODELL, STEIL, VEGDAU, NBOK, LNUB, WTMAX, WWG, DBHMAX, BHMAX,
                      MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT, EWR_IX, GRD_IX, KOP_IX, HI) values
  (1, 'Zuckerrübe', 1, 'KELM_ZR', 3, 180, 1, 0, 12, 10, 80, 50, 30, 20, 1, 70, 10, 0.1, 0.38, 4, 4, 5, 0.5),
  (2, 'Rübe b', 1, 'KELM_ZRb', 3, 180, 1, 0, 12, 10, 80, 50, 30, 20, 1, 70, 10, 0.1, 0.38, 4, 4, 5, 0.5),
  (3, 'Rübe z', 1, 'KELM_ZRz', 3, 180, 1, 0, 12, 10, 80, 50, 30, 20, 1, 70, 10, 0.1, 0.38, 4, 4, 5, 0.5),
  (4, 'Rübe c', 1, 'KELM_ZRc', 3, 180, 1, 0, 12, 10, 80, 50, 30, 20, 1, 70, 10, 0.1, 0.38, 4, 4, 5, 0.5),
  (5, 'Rübe d', 1, 'KELM_ZRd', 3, 180, 1, 0, 12, 10, 80, 50, 30, 20, 1, 70, 10, 0.1, 0.38, 4, 4, 5, 0.5),
  (6, 'Rübe flach', 1, 'KELM_ZR', 3, 180, 1, 0, 6, 10, 80, 50, 30, 20, 1, 70, 10, 0.1, 0.38, 4, 4, 5, 0.5);
)sql";

// Variety records: A (first), B, C (LAIKNH above 1) and D (below 0).
struct variety_row {
  const char* key;
  double laigr7, laiknh;
};
// The order counts: an ordinary sowing takes the first record, so A must stay on top.
constexpr variety_row varieties[] = {{"A", 1.2, 0.8}, {"B", 3.0, 0.5}, {"C", 2.0, 1.4}, {"D", 2.0, -0.2}};

// Writes the variety file the way the model expects to read it, as a dBASE table with one record
// per variety.
void write_zrparm(const std::string& path) {
  namespace plat = gorvo::platform;
  plat::dbase_file f = plat::dbase_file::create(path);
  f.add_field("SORTE", plat::dbf_kind::text, 8);
  // The names run in step with the values array below, 16 entries each. Adding or moving a field
  // means changing both at the same position.
  const char* numbers[] = {"LAIGR7", "LAIKNH", "CO2TMRK1", "CO2TMRB5", "CO2TMRB6", "LAI_F1", "LAI_F2", "LAI_F3",
                           "LAI_F4", "LAI_F5", "LAI_F6", "MIN_N_RK", "DIFF_N_RK", "MIN_N_RB", "DIFF_N_RB", "TRANSKO"};
  // Six decimals are needed for LAI_F2, whose value 0.000837 would otherwise be rounded.
  for (const char* n : numbers) f.add_field(n, plat::dbf_kind::number, 12, 6);
  for (const variety_row& v : varieties) {
    const int r = f.add_record();
    f.write_string(r, "SORTE", v.key);
    const double values[] = {v.laigr7, v.laiknh, 24, 0.5, 0.1, 2.5, 0.000837, 2, 1200, 5, 0.5, 0.5, 0.3, 2, 1, 1};
    for (std::size_t i = 0; i < std::size(numbers); ++i) f.write_double(r, numbers[i], values[i]);
  }
  f.close();
}

// Fixture for a beet sown on 15.04.2011 with its own variety file and weather. The variety file
// and the listing share one temporary folder.
class SugarBeet : public ::testing::Test {
 protected:
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};
  sysstat s{};
  Tmmtent sowing, end_mark;
  // A plain pointer for changing the weather during a test. The object belongs to wetter, so the
  // pointer is valid until TearDown resets that.
  stub_weather* weather = nullptr;

  void SetUp() override {
    open_parm_tables();
    ess_connex = std::make_unique<TEssGvoConnex>();
    init_messages();
    reset_crop_interface();
    std::filesystem::create_directories(env.data_path() + "sysdat");
    // Must be written before the first sowing, which reads the variety from it.
    write_zrparm(env.data_path() + "sysdat/ZRPARM.dbf");
    auto w = std::make_unique<stub_weather>();
    // The address is taken before the move, as w is empty afterwards.
    weather = w.get();
    wetter = std::move(w);
    s.ks.tag = 105;  // 15.04.2011
    s.ks.jahr = 2011;
    sowing.mmt = TmmtRec{"15.04.2011", 1, 600, 1, "*", false};
    end_mark.mmt.datum = schedule_end_mark;
    sowing.next = &end_mark;
  }
  void TearDown() override {
    wetter.reset();
    reset_crop_interface();
    ess_connex.reset();
    close_parm_tables();
    msg_list.clear();
  }

  // Clears the crop number so that each call is a new sowing. The listing is created in the same
  // call, and an existing one is started anew.
  std::unique_ptr<zrkelmobj> sow(int crop, const std::string& variant = "") {
    sowing.mmt.qual = static_cast<std::uint16_t>(crop);
    s.ks.pnr = 0;
    return init_zr_plant(s, variant, &sowing, env.data_path(), env.data_path());
  }
  std::string result_file() const { return env.data_path() + "ZRRESULT.txt"; }
  std::vector<std::string> result_lines() const { return gorvo::platform::read_lines(result_file()); }

  // Sets the simulation date from the state and grows one day. It doesn't advance s.ks.tag, so
  // tests that need several dates move it themselves.
  void day(zrkelmobj& p) {
    sim_datum.datum = day_to_date(s.ks.tag, s.ks.jahr);
    p.grow_day(s, nullptr);
  }

};

// ---- the curves -----------------------------------------------------------------------------

TEST(SugarBeetCurves, TemperatureSumDropsAboveNineteenDegrees) {
  const struct {
    double dT, gain;
  } cases[] = {{10, 10}, {19, 19}, {20, 0.952381}, {38, 0.095238}, {45, 0}, {0, 0}, {-3, 0}};
  // Up to 19 degrees the whole mean counts. Above that the expected values lie on (40 - dT) / 21:
  // 20 / 21 = 0.952 at 20 degrees and 2 / 21 = 0.095 at 38. Heat beyond 40 and frost add nothing
  // rather than a negative amount.
  for (const auto& c : cases) EXPECT_NEAR(zr_temp_sum_gain(c.dT), c.gain, 1e-6) << "dT " << c.dT;
}

TEST(SugarBeetCurves, RootingDepthByCropAge) {
  EXPECT_DOUBLE_EQ(zr_root_depth_cm(20), 35);
  EXPECT_DOUBLE_EQ(zr_root_depth_cm(40), 50);
  EXPECT_DOUBLE_EQ(zr_root_depth_cm(60), 80);
  EXPECT_DOUBLE_EQ(zr_root_depth_cm(80), 110);
  // The depth has reached its plateau of 110 cm by day 80 and doesn't grow further.
  EXPECT_DOUBLE_EQ(zr_root_depth_cm(100), 110);
}

TEST(SugarBeetCurves, StressWeightsAndTheirSum) {
  // The values follow 1.1 x (0.0001643 x |j - 14|^3 - 0.0455). For j = 1 the cube is 13^3 = 2197;
  // at j = 14 it vanishes and leaves -0.05005. The recent days therefore weigh most, and those
  // around day 14 count slightly against them.
  EXPECT_NEAR(zr_stress_weight(1), 0.34701381, 1e-9);
  EXPECT_NEAR(zr_stress_weight(14), -0.05005, 1e-9);
  EXPECT_NEAR(zr_stress_weight(20), -0.01101232, 1e-9);
  double sum = 0;
  // 8722 is the sum of the cubes on both sides of day 14: 8281 for 1 to 13 and 441 for 1 to 6.
  for (int j = 1; j <= 20; ++j) sum += zr_stress_weight(j);
  // 1.1 x (0.0001643 x 8722 - 20 x 0.0455)
  EXPECT_NEAR(sum, 0.57532706, 1e-9);
}

TEST(SugarBeetCurves, AssimilationCurveReachesItsPlateauAtSixMillimetres) {
  // Approaches 6 mm from below, to show that the curve runs into the plateau without a jump.
  EXPECT_NEAR(zr_assimilation_curve(6.0 - 1e-9), 95.0, 0.01);
  EXPECT_DOUBLE_EQ(zr_assimilation_curve(6.0), 95.0);
  EXPECT_DOUBLE_EQ(zr_assimilation_curve(9.0), 95.0);
  EXPECT_NEAR(zr_assimilation_curve(1.1), 55 - 10.9 + 0.73, 1e-12);
}

TEST(SugarBeetCurves, YouthTermFadesByTheSowingDay) {
  EXPECT_DOUBLE_EQ(zr_youth_exponent(100), 0.9931);
  // 60 is the starting value of the youth term; the exponent is applied to it again on each growth
  // day. Being below 1 it makes the term shrink.
  EXPECT_NEAR(std::pow(60.0, zr_youth_exponent(100)), 58.3287, 1e-4);
  EXPECT_DOUBLE_EQ(zr_youth_exponent(133), 0.95);
  // later sowings fade faster
  EXPECT_LT(zr_youth_exponent(140), zr_youth_exponent(130));
}

// ---- the variety ------------------------------------------------------------------------------

TEST_F(SugarBeet, OrdinarySowingTakesTheFirstRecordAsStarDoes) {
  auto p = sow(1);
  EXPECT_DOUBLE_EQ(p->var.laigr7, 1.2);
  // The highest N contents are sums of two fields, the minimum and the span: 0.5 + 0.3 for the
  // beet and 2 + 1 for the leaf.
  EXPECT_DOUBLE_EQ(p->var.n_max_beet, 0.8);
  EXPECT_DOUBLE_EQ(p->var.n_max_leaf, 3.0);
  // This is the CNR of the Rübenblatt row, not of the residue rows named in GVOPFLAN for roots.
  EXPECT_DOUBLE_EQ(p->leaf_cnr, 15);
  // The first beet is released before the next one opens the same listing.
  p.reset();
  EXPECT_DOUBLE_EQ(sow(1, "*")->var.laigr7, 1.2);
}

TEST_F(SugarBeet, TheVarietyFileIsFoundWithoutRegardToCase) {
  // Both the folder and the file get another spelling, so the search has to ignore case at each
  // level of the path. The sowing uses crop 2, whose value 3.0 also proves that the record was
  // read.
  std::filesystem::rename(env.data_path() + "sysdat", env.data_path() + "SysDat");
  std::filesystem::rename(env.data_path() + "SysDat/ZRPARM.dbf", env.data_path() + "SysDat/zrparm.DBF");
  EXPECT_DOUBLE_EQ(sow(2)->var.laigr7, 3.0);
}

TEST_F(SugarBeet, EighthCharacterOfTheModelSelectsTheKey) {
  EXPECT_DOUBLE_EQ(sow(2)->var.laigr7, 3.0);  // "KELM_ZRb" -> "B"
}

TEST_F(SugarBeet, AnAbsentKeyIsFatal19) {
  const std::string t = fatal_text([&] { sow(3); });
  EXPECT_EQ(t.rfind(" GVE 19:  unknown parameter  ", 0), 0u) << t;
  // The key is reported in upper case although the model name ends in a small z.
  EXPECT_NE(t.find("'Z'"), std::string::npos) << t;
}

TEST_F(SugarBeet, MissingBeetLeavesAreFatal6) {
  // Renaming the row makes the lookup by name fail. The tables are then reopened so that the
  // sowing sees the change.
  env.exec("update GVOOPSPA set NAME = 'leaves' where ITEM_IX = 5");
  close_parm_tables();
  open_parm_tables();
  const std::string t = fatal_text([&] { sow(1); });
  EXPECT_EQ(t.rfind(" GVE  6:", 0), 0u) << t;
  EXPECT_NE(t.find("Rübenblatt"), std::string::npos) << t;
}

TEST_F(SugarBeet, LeafAreaShareAtIndexThreeIsTakenWithinZeroToOne) {
  auto c = sow(4);
  // Record C holds 1.4, which is cut to 1. The factor at index 3 is then 1 x LAIGR7 = 2.
  EXPECT_DOUBLE_EQ(c->var.laiknh, 1.0);
  EXPECT_DOUBLE_EQ(c->laif_mid, 2.0);
  c.reset();
  auto d = sow(5);
  EXPECT_DOUBLE_EQ(d->var.laiknh, 0.0);
  // Record D holds -0.2, raised to 0. Without the lower limit the leaf area factor would turn
  // negative.
  EXPECT_DOUBLE_EQ(d->leaf_area_factor(2.0), 0.0);
}

TEST_F(SugarBeet, LeafAreaFactorAndLeafConversionAreContinuous) {
  auto p = sow(2);  // LAIGR7 3, LAIKNH 0.5
  // At index 3 the factor is LAIKNH x LAIGR7 = 0.5 x 3 = 1.5, and it is approached from both
  // sides. From there it climbs to the full 3.0 at index 7 and stays at that value.
  EXPECT_NEAR(p->leaf_area_factor(3 - 1e-9), 1.5, 1e-8);
  EXPECT_NEAR(p->leaf_area_factor(3), 1.5, 1e-12);
  EXPECT_NEAR(p->leaf_area_factor(7), 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(p->leaf_area_factor(7.5), 3.0);
  // both branches of the leaf conversion meet at crop age 71
  const double late_at_71 = 0.5 - 0.1 * std::atan((71 - 100) * 0.08);
  EXPECT_NEAR(p->leaf_conversion(71), late_at_71, 1e-12);
  EXPECT_NEAR(p->leaf_conversion(72), 0.5 - 0.1 * std::atan((72 - 100) * 0.08), 1e-12);
  // The 24 is CO2TMRK1 from the variety record, giving 0.637 at crop age 100.
  EXPECT_NEAR(p->beet_conversion(100), 24 / 37.7, 1e-12);
}

// ---- the day ------------------------------------------------------------------------------------

TEST_F(SugarBeet, SowingDayWritesOneLineOfRawValuesAndTakesNothing) {
  auto p = sow(1);
  // Nitrate is on offer, so an uptake of 0 comes from the crop and not from an empty soil.
  for (int i = 1; i <= 3; ++i) s.ks.nin[i] = 20;
  s.aet = 0;
  day(*p);
  EXPECT_EQ(result_lines(), std::vector<std::string>{"105  2.5  0.0     0.0     0.0     0.0  0.0"});
  EXPECT_EQ(s.nupt, 0);
  EXPECT_EQ(s.ks.wutief, 0);
  EXPECT_DOUBLE_EQ(s.ks.bedgrd, 0.08);  // a cover of 0.001 % counts as 0.08
  EXPECT_EQ(s.ks.bestho, 0);
}

TEST_F(SugarBeet, RootsFollowTheCropAgeUpToTheCropsLimit) {
  auto p = sow(1);
  s.ks.tag = 125;  // crop day 20
  p->growth_step(s, 125, 1, 150, 2, 3, 12);
  // growth_step sets the rooting depth in cm; take_up_n is the step that passes it to the state in
  // whole dm. Calling just the first would leave wutief at its old value.
  p->take_up_n(s);
  EXPECT_DOUBLE_EQ(p->root_depth, 35);
  EXPECT_EQ(s.ks.wutief, 4);  // 3.5 dm rounded half to even
  // Days 165 and 205 are crop ages 60 and 100, which the depth curve maps to 80 and 110 cm.
  p->growth_step(s, 165, 1, 150, 2, 3, 12);
  EXPECT_DOUBLE_EQ(p->root_depth, 80);
  p->growth_step(s, 205, 1, 150, 2, 3, 12);
  EXPECT_DOUBLE_EQ(p->root_depth, 110);
  p.reset();
  auto flat = sow(6);  // WTMAX 6
  flat->growth_step(s, 205, 1, 150, 2, 3, 12);
  // WTMAX is in dm, so 6 limits the curve's 110 cm to 60 cm.
  EXPECT_DOUBLE_EQ(flat->root_depth, 60);
}

TEST_F(SugarBeet, YouthTermStartsOnTheFirstGrowthDayOnly) {
  auto p = sow(1);  // sown on day 105: exponent 0.9931
  p->growth_step(s, 106, 1, 150, 2, 3, 12);
  // On the first growth day the term is 60 ^ 0.9931 = 58.3287. The day after raises that result to
  // the same exponent again.
  EXPECT_NEAR(p->youth, 58.3287, 1e-4);
  p->growth_step(s, 107, 1, 150, 2, 3, 12);
  EXPECT_NEAR(p->youth, std::pow(std::pow(60.0, 0.9931), 0.9931), 1e-9);
  p.reset();
  // a beet whose first growth day was missed keeps a youth term of 0
  auto q = sow(1);
  // The first step comes at crop age 5. The term is set at age 1 and is not made up for later.
  q->growth_step(s, 110, 1, 150, 2, 3, 12);
  EXPECT_EQ(q->youth, 0);
}

TEST_F(SugarBeet, LeafAreaIndexRisesAtMostByAHundredAndFiftiethADay) {
  auto p = sow(1);
  p->lai = 1.0;
  // With so much leaf in the pool the limit decides and not the growth: one step takes the index
  // from 1.0 to 1.15.
  p->pool_leaf = 400;  // a leaf area value far above the index
  p->growth_step(s, 200, 1, 150, 2, 3, 12);
  EXPECT_DOUBLE_EQ(p->lai, 1.15);
}

TEST_F(SugarBeet, ConstantStressGivesAMemoryOfTheWeightSum) {
  auto p = sow(1);
  s.ks.bedgrd = 1;
  // The memory covers 20 days, so 25 steps are enough to fill it with the same stress.
  for (int d = 106; d <= 130; ++d) {
    // Set again in each pass, because growth_step changes the index itself.
    p->lai = 3.5;  // full cover: the day's stress is 1 - ratio
    p->growth_step(s, d, 1, 150, 0.5, 5, 12);  // ratio 0.1 every day
  }
  // A ratio of 0.5 / 5 = 0.1 means a stress of 0.9, which multiplies the sum of the 20 weights:
  // 0.5178.
  EXPECT_NEAR(p->stress_mem, 0.57532706 * 0.9, 1e-9);
}

TEST_F(SugarBeet, UptakeSharesTheRootedLayersMineralNNitrateFirst) {
  auto p = sow(1);
  p->root_depth = 30;  // three rooted layers
  s.ks.nin[1] = 2, s.ks.amn[1] = 3;  // 5 kg
  s.ks.nin[2] = 3, s.ks.amn[2] = 0;  // 3 kg
  s.ks.nin[3] = 1, s.ks.amn[3] = 0.5;  // 1.5 kg
  s.ks.nin[4] = 50;  // not rooted
  p->n_demand_total = 10;
  p->take_up_n(s);
  // The supply of 6.5 is below the demand of 10 and sets the uptake.
  EXPECT_NEAR(p->n_upt_day, 6.5, 1e-12);  // 9.5 less 1 kg per rooted layer
  // Each layer gives in proportion to its mineral N: 6.5 x 5 / 9.5 = 3.42, 6.5 x 3 / 9.5 = 2.05
  // and 6.5 x 1.5 / 9.5 = 1.03.
  EXPECT_NEAR(s.n2crop[1], 3.421053, 1e-6);
  EXPECT_NEAR(s.n2crop[2], 2.052632, 1e-6);
  EXPECT_NEAR(s.n2crop[3], 1.026316, 1e-6);
  EXPECT_DOUBLE_EQ(s.ks.nin[1], 0);  // nitrate first, then ammonium
  // Layer 1 gives its 2 kg of nitrate and then 1.42 kg of ammonium, so 1.58 kg of ammonium remain.
  EXPECT_NEAR(s.ks.amn[1], 3 - (3.421053 - 2), 1e-6);
  EXPECT_NEAR(s.ks.nin[2], 3 - 2.052632, 1e-6);
  EXPECT_DOUBLE_EQ(s.ks.amn[2], 0);
  EXPECT_DOUBLE_EQ(s.ks.nin[4], 50);
  EXPECT_NEAR(s.n2crop[1] + s.n2crop[2] + s.n2crop[3], 6.5, 1e-12);
}

TEST_F(SugarBeet, NothingIsTakenWithLessThanOneKiloPerRootedLayer) {
  auto p = sow(1);
  p->root_depth = 30;
  // Three layers hold 2.7 kg, less than the 3 kg that must stay behind. The difference is negative
  // and has to count as 0, not as N returned to the soil.
  for (int i = 1; i <= 3; ++i) s.ks.nin[i] = 0.9;
  p->n_demand_total = 10;
  p->take_up_n(s);
  EXPECT_EQ(p->n_upt_day, 0);
  EXPECT_DOUBLE_EQ(s.ks.nin[1], 0.9);
}

TEST_F(SugarBeet, MassFlowDrivesTheUptakeAndADryLayerAddsNone) {
  auto p = sow(1);
  p->root_depth = 20;
  // Mass flow is nitrate x water taken / water held, here 20 x 2 / 40 = 1 kg.
  s.ks.nin[1] = 20, s.ks.bofeu[1] = 40, s.entz[1] = 2;
  s.ks.nin[2] = 20, s.ks.bofeu[2] = 0, s.entz[2] = 2;  // no water: no mass flow, no 0/0
  // Without demand, whatever is taken up has come with the water.
  p->n_demand_total = 0;
  p->take_up_n(s);
  EXPECT_NEAR(p->n_massflow, 1.0 * 20 * 2 / 40, 1e-12);
  EXPECT_NEAR(p->n_upt_day, 1.0, 1e-12);
}

TEST_F(SugarBeet, AfterNewYearTheBeetStopsGrowingButWritesAndTakesUpN) {
  s.ks.tag = 300;
  auto p = sow(1);
  for (int d = 301; d <= 310; ++d) {
    s.ks.tag = d;
    day(*p);
  }
  // Makes sure that some leaf has grown. Otherwise the comparisons after New Year would merely set
  // 0 against 0.
  ASSERT_GT(p->dm_leaf, 0);
  const double beet = p->dm_beet, leaf = p->dm_leaf, sum = p->temp_sum;
  // The day number falls from 310 to 5, below that of the sowing. A crop age taken from the day
  // number alone would be negative here.
  s.ks.jahr = 2012;
  s.ks.tag = 5;
  for (int i = 1; i <= 11; ++i) s.ks.nin[i] = 20, s.ks.bofeu[i] = 30;
  // Water taken from the rain of the day: all of it from layer 1.
  s.wett.lt = 10, s.trnsp_soll = 2, s.Infilt = 10;
  const std::size_t lines = result_lines().size();
  day(*p);
  EXPECT_EQ(result_lines().size(), lines + 1);
  EXPECT_DOUBLE_EQ(p->dm_beet, beet);
  EXPECT_DOUBLE_EQ(p->dm_leaf, leaf);
  EXPECT_DOUBLE_EQ(p->temp_sum, sum);
  EXPECT_EQ(p->n_demand_total, 0);
  // Without water from layer 1 the mass flow would be 0 and the next two checks would say little.
  ASSERT_GT(s.entz[1], 0);
  EXPECT_NEAR(p->n_massflow, 20 * s.entz[1] / 30, 1e-12);
  EXPECT_GT(s.nupt, 0);
  // With no demand left, the uptake reported to the state is the mass flow alone.
  EXPECT_DOUBLE_EQ(s.nupt, p->n_massflow);
}

TEST_F(SugarBeet, TheUptakeReachesTheStateAndTheLayers) {
  auto p = sow(1);
  for (int d = 106; d <= 160; ++d) {
    s.ks.tag = d;
    // Refills each layer to at least 10 kg of nitrate, so that the crop doesn't run the soil empty
    // over the 55 days.
    for (int i = 1; i <= 12; ++i) s.ks.nin[i] = std::max(s.ks.nin[i], 10.0), s.ks.bofeu[i] = 30;
    s.aet = 2;
    day(*p);
    double layers = 0;
    for (int i = 1; i <= 20; ++i) layers += s.n2crop[i];
    // What leaves the layers must equal what the state reports, day by day. An error in a single
    // day would be hard to find in the season's sum.
    ASSERT_NEAR(layers, s.nupt, 1e-9) << d;
  }
  EXPECT_GT(s.ks.kumpflent, 0);
  EXPECT_DOUBLE_EQ(s.ks.kumpflent, p->n_upt_sum);
  // The uptake is divided between main product and by-product without remainder.
  EXPECT_NEAR(p->n_mainprod + p->n_byprod, p->n_upt_sum, 1e-9);
  EXPECT_DOUBLE_EQ(p->hrec.n_yield, p->n_upt_sum);
}

// ---- the listing ----------------------------------------------------------------------------

TEST_F(SugarBeet, ListingOfASeasonIsCompleteWithoutTheEndOfTheCrop) {
  auto p = sow(1);
  for (int d = 0; d < 180; ++d) {
    s.ks.tag = 105 + d;
    // Half a sine wave: 0 on the sowing day, 1 after 90 days and close to 0 again at the end. The
    // temperature thus goes from 8 to 18 and back, pet from 1 to 5.
    const double season = std::sin(3.14159 * d / 180);
    weather->lt = 8 + 10 * season;
    weather->pet = 1 + 4 * season;
    weather->glob = 800 + 1400 * season;
    s.aet = 0.7 * weather->pet;
    for (int i = 1; i <= 12; ++i) s.ks.nin[i] = 15, s.ks.bofeu[i] = 30;
    day(*p);
  }
  // read while the crop still exists: every line is already in the file
  const std::vector<std::string> lines = result_lines();
  // One line per day. It is checked first, so a wrong length stops the test before the fixture
  // could be rewritten.
  ASSERT_EQ(lines.size(), 180u);

  const std::string golden = gorvo::test::TestEnv::source_dir() + "/tests/fixtures/zrresult_180.txt";
  // Any value of the variable rewrites the fixture. The comparison below still runs, against the
  // lines just written.
  if (std::getenv("GORVO_UPDATE_GOLDEN")) gorvo::platform::write_lines(golden, lines);
  EXPECT_EQ(lines, gorvo::platform::read_lines(golden));

  // Opened in binary mode, since text mode on some platforms would turn CR LF into LF and hide
  // what is being looked for.
  std::ifstream raw(result_file(), std::ios::binary);
  std::stringstream bytes;
  bytes << raw.rdbuf();
  EXPECT_EQ(bytes.str().find('\r'), std::string::npos);  // LF line ends
}

TEST_F(SugarBeet, EachBeetStartsTheListingAnewAndTheEndClosesIt) {
  auto p = sow(1);
  day(*p);
  // The date hasn't moved, yet a second line appears: the listing gets a line per call, not per
  // date.
  day(*p);
  EXPECT_EQ(result_lines().size(), 2u);
  p->crop_end(s);
  day(*p);  // closed: nothing more is written
  EXPECT_EQ(result_lines().size(), 2u);
  EXPECT_EQ(s.ks.pnr, 0);
  p.reset();
  auto q = sow(1);
  // The sowing itself empties the file, before any day has been written.
  EXPECT_TRUE(result_lines().empty());
}

TEST_F(SugarBeet, AListingThatCannotBeCreatedIsFatal1WithItsPath) {
  // sow() isn't used here because it passes the ordinary result folder, so the crop number must be
  // set by hand.
  sowing.mmt.qual = 1;
  const std::string missing = env.data_path() + "no/such/folder/";
  // The listing is opened at sowing, so the bad folder already shows there and not on the first
  // day.
  const std::string t = fatal_text([&] { init_zr_plant(s, "", &sowing, env.data_path(), missing); });
  EXPECT_EQ(t.rfind(" GVE  1:", 0), 0u) << t;
  EXPECT_NE(t.find(missing + "ZRRESULT.txt"), std::string::npos) << t;
}

TEST_F(SugarBeet, AListingThatCannotBeWrittenIsFatal1WithItsPath) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto p = sow(1);
  // Replaces the listing opened by sow. Opening the device succeeds, and the failure comes with
  // the writing, which has to reach the device on the same day for the error to be seen.
  p->open_result_file("/dev/full");  // every write fails: the device is full
  const std::string t = fatal_text([&] { day(*p); });
  EXPECT_EQ(t.rfind(" GVE  1:", 0), 0u) << t;
  EXPECT_NE(t.find("/dev/full"), std::string::npos) << t;
}

TEST_F(SugarBeet, TheFactoryMakesTheBeetForCodeThree) {
  register_sugar_beet();
  sowing.mmt.qual = 1;
  create_crop_model(env.data_path(), env.data_path(), 3, "", &sowing, 1.0, s);
  ASSERT_NE(cur_crop, nullptr);
  EXPECT_EQ(zr_plant, cur_crop);
  EXPECT_EQ(cur_crop->name, "Zuckerrübe");
  // TearDown in this fixture doesn't empty the list of models, so the test takes its registration
  // back itself.
  clear_crop_models();
}

}  // namespace
