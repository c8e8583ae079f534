// Winter wheat: the stage code, temperature response and day length, the
// stages of a season (emergence, winter, growth to ripeness), the drought
// acclimation, and the harvest with its residues and N offtake.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crops/winter_wheat.h"
#include "frame/crop_interface.h"
#include "frame/management_schedule.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/weather.h"
#include "tests/crops/crop_test_support.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::fatal_text;
using gorvo::test::stub_weather;

// Two layers of checks share these parameter rows. The plain functions for stage code, temperature
// response, day length and the like are tested on numbers alone, while the plant object runs on a
// fixture that opens the tables before a crop is sown. Most plant tests put the object into a
// chosen stage with chosen pools, set the weather and water in the shared state s, call grow for
// one or more days and compare the pools. The season test goes through grow_day instead, which
// also needs the global weather object. The harvest test calls harvest on pools set by hand.
constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, CZEP, XSI, ZETB, CNR_OBS) values (1, 'NORM', 0.02, 0.6, 0, 10);
insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS) values
  (1, 'cereal stubble and roots', 0.12, 0.3, 40, 40, 0.86, 0.45),
  (3, 'cereal straw', 0.10, 0.25, 80, 80, 0.86, 0.45);
insert into GVOPFLAN (ITEM_IX, NAME, ART, MODELL, STEIL, VEGDAU, NBOK, LNUB, WTMAX, WWG, DBHMAX, BHMAX,
                      MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT, EWR_IX, GRD_IX, KOP_IX, HI) values
  (12, 'Winterweizen', 2, 'KELM_WW', 4, 300, 1, 0, 12, 8, 70, 90, 25, 10, 0.95, 60, 20, 0.35, 2, 1, 1, 3, 0.9),
  (13, 'ohne Parameter', 2, 'KELM_WW', 4, 300, 1, 0, 12, 8, 70, 90, 25, 10, 0.95, 60, 20, 0.35, 2, 1, 1, 3, 0.9),
  (14, 'ohne Saat', 2, 'KELM_WW', 4, 300, 1, 0, 12, 8, 70, 90, 25, 10, 0.95, 60, 20, 0.35, 2, 1, 1, 3, 0.9),
  (15, 'Reife halb', 2, 'KELM_WW', 4, 300, 1, 0, 12, 8, 70, 90, 25, 10, 0.95, 60, 20, 0.35, 2, 1, 1, 3, 0.9);
insert into GVOWWPRM (ITEM_IX, SAAT, WBM_MWTIEF, MAXWTIEFE, GBM_MBSTHO, GBM_MBDGRD, STOPPEL, TEMPSUMM,
                      LAIBDGRD, C_N_STROH, N_TM_STROH, ERNTEDC) values
  (12, 8, 60, 12, 150, 120, 0.2, 150, 6, 50, 2.0, 87),
  (14, 0, 60, 12, 150, 120, 0.2, 150, 6, 50, 2.0, 87),
  (15, 8, 60, 12, 150, 120, 0.2, 150, 6, 50, 2.0, 86.5);
)sql";

// The schedule is a linked list of the members sowing and end_mark, so its pointers stay valid for
// the whole test. Tables, message queue, weather and crop interface are globals, which is why
// TearDown has to reset them before the next test.
class WinterWheat : public ::testing::Test {
 protected:
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};
  sysstat s{};
  Tmmtent sowing, end_mark;

  void SetUp() override {
    open_parm_tables();
    ess_connex = std::make_unique<TEssGvoConnex>();
    init_messages();
    reset_crop_interface();
    s.ks.tag = 288;  // 15.10.2011
    s.ks.jahr = 2011;
    sowing.mmt = TmmtRec{"15.10.2011", 1, 80, 12, "*", false};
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

  // The crop number travels in the sowing entry's qual, as in a real schedule. Zeroing pnr lets a
  // test sow again on the same s, as the maintenance test does for its two root masses.
  std::unique_ptr<wwobj> sow(int crop = 12) {
    sowing.mmt.qual = static_cast<std::uint16_t>(crop);
    s.ks.pnr = 0;
    return init_ww_plant(s, &sowing);
  }
  // Copies the texts in list order, so back() is the message queued last.
  std::vector<std::string> queued() const {
    std::vector<std::string> out;
    for (const TMsg_rec* q = ess_connex->first_msg; q; q = q->next) out.push_back(q->message);
    return out;
  }
  // A day of the given mean temperature (today, yesterday, the day before).
  void weather(double lt, double ltg, double ltvg, double glob = 10) {
    s.wett.lt = lt;
    s.wett.ltg = ltg;
    s.wett.ltvg = ltvg;
    s.wett.glob = glob;
  }
};

// ---- pure pieces ------------------------------------------------------------------------------

TEST(WinterWheatScale, StageCodeByDevelopmentStage) {
  // Stage 2.0 lies 0.6 into a piece 0.7 stages wide that starts at code 14.5 and rises by 6.5:
  // 14.5 + 5.5714 = 20.0714. Beyond stage 20 the code stays at 100.
  const struct {
    double ds, code;
  } cases[] = {{-0.1, -5}, {0, 0}, {1.1, 10}, {2.0, 14.5 + 6.5 * 0.6 / 0.7}, {18.5, 88.5}, {20, 100}, {25, 100}};
  for (const auto& c : cases) EXPECT_NEAR(ww_dev_code(c.ds), c.code, 1e-12) << "stage " << c.ds;
  EXPECT_NEAR(ww_dev_code(2.0), 20.0714, 1e-4);
  EXPECT_NEAR(ww_dev_code(16.15), 63, 1e-9);
}

TEST(WinterWheatScale, TemperatureResponseIsOneAtTheOptimumAndZeroOutside) {
  EXPECT_DOUBLE_EQ(ww_temp_response(12, 12, 2.0, 0.4, 7, 30, -2), 1.0);
  EXPECT_NEAR(ww_temp_response(-2 + 1e-9, 12, 2.0, 0.4, 7, 30, -2), 0.0, 1e-6);
  // At the minimum itself and above the maximum the result must be exactly 0, hence EXPECT_EQ. At
  // the maximum only rounding noise below 0 is allowed.
  EXPECT_EQ(ww_temp_response(-2, 12, 2.0, 0.4, 7, 30, -2), 0.0);
  EXPECT_EQ(ww_temp_response(30.1, 12, 2.0, 0.4, 7, 30, -2), 0.0);
  EXPECT_GT(ww_temp_response(30, 12, 2.0, 0.4, 7, 30, -2), -1e-12);
  const struct {
    double t_opt, t_max, t_min;
  } sets[] = {{12, 30, -2}, {20, 34.4, -0.133}, {16, 43.5, 5}};
  for (const auto& p : sets) {
    double before = 0;
    // The sweep runs one degree past the maximum, so it also crosses the edge where the curve is
    // cut off. A NaN from a power of a negative base would show up there.
    for (double t = p.t_min; t <= p.t_max + 1; t += 0.25) {
      const double f = ww_temp_response(t, p.t_opt, 2.0, 0.4, 7, p.t_max, p.t_min);
      ASSERT_TRUE(std::isfinite(f)) << t;
      ASSERT_GE(f, -1e-12) << t;
      ASSERT_LE(f, 1 + 1e-12) << t;
      if (t <= p.t_opt) {
        EXPECT_GE(f, before - 1e-12) << t;  // rising to the optimum
      }
      before = f;
    }
  }
}

TEST(WinterWheatScale, DayLengthAtTheModelsLatitude) {
  // Days 172 and 355 of a 365-day year are 21 June and 21 December, so these are the longest and
  // shortest days.
  EXPECT_NEAR(ww_day_length(172, 365, 52.3), 16.5536, 1e-4);
  EXPECT_NEAR(ww_day_length(355, 365, 52.3), 7.4537, 1e-4);
  // beyond the polar circle: polar day and night, never NaN
  EXPECT_DOUBLE_EQ(ww_day_length(172, 365, 80), 24.0);
  // At latitude 80 the cosine of the sunset hour angle leaves the range -1 to 1, where a plain
  // acos gives NaN.
  EXPECT_DOUBLE_EQ(ww_day_length(355, 365, 80), 0.0);
}

TEST(WinterWheatScale, YearDaysByTheGregorianRule) {
  // Century years are leap years only when divisible by 400, so 2000 has 366 days but 1900 and
  // 2100 have 365.
  EXPECT_EQ(ww_year_days(2000), 366);
  EXPECT_EQ(ww_year_days(1900), 365);
  EXPECT_EQ(ww_year_days(2004), 366);
  EXPECT_EQ(ww_year_days(2100), 365);
  EXPECT_EQ(ww_year_days(2003), 365);
}

TEST(WinterWheatScale, CriticalNConcentration) {
  EXPECT_DOUBLE_EQ(ww_critical_n(3.0), 0.041);
  EXPECT_NEAR(ww_critical_n(8.0), 0.0207721, 1e-7);
}

TEST(WinterWheatScale, AcclimationRisesWithTheDroughtAndFallsAfterEighteenDays) {
  // A drought of 0.3 a day (water ratio 0.5) for 25 days.
  ww_acclimation a;
  double sum = 0;
  std::vector<double> seen;
  for (int d = 1; d <= 25; ++d) {
    sum += 0.3;
    // step takes the running drought sum, not the day's increment. The factor rises by 0.2 for
    // each unit of the sum above 1: day 4 has 1.2 and gives 1.04, day 6 has 1.8 and gives 1.16,
    // and day 7 with 2.1 would give 1.22 but is held at 1.2.
    a.step(sum);
    seen.push_back(a.acc_fac);
  }
  const std::vector<double> expected{1,   1,   1,   1.04, 1.1, 1.16, 1.2, 1.2,   1.2,  1.2,   1.2, 1.2, 1.2,
                                     1.2, 1.2, 1.2, 1.2,  1.2, 1.2,  1.2, 1.2,   1.2,  1.195, 1.19, 1.185};
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-9) << "day " << i + 1;
  // The decline is the gain of 0.2 spread over 40 days, 0.005 a day, which gives 1.195 on day 23
  // and 1.185 on day 25.
  EXPECT_NEAR(a.acc_step, 0.2 / 40, 1e-12);
}

// ---- set-up --------------------------------------------------------------------------------------

TEST_F(WinterWheat, StartPoolsComeFromTheSeed) {
  auto p = sow();
  EXPECT_EQ(p->name, "Winterweizen");
  EXPECT_EQ(p->item_ix, 12);
  // With SAAT 8 the root gets 0.15 x 8 and the shoot 0.85 x 8. A tenth of the shoot is reserve,
  // the rest leaf, and the plant N is 0.05 x 8.
  EXPECT_DOUBLE_EQ(p->root, 1.2);
  EXPECT_DOUBLE_EQ(p->shoot, 6.8);
  EXPECT_DOUBLE_EQ(p->reserve, 0.68);
  EXPECT_DOUBLE_EQ(p->leaf, 6.8 - 0.68);
  EXPECT_DOUBLE_EQ(p->n_plant, 0.4);
  EXPECT_TRUE(p->own_harvest);
  EXPECT_DOUBLE_EQ(p->prm.erntedc, 87);
  EXPECT_TRUE(p->before_jan1);
}

TEST_F(WinterWheat, HarvestStageIsRoundedHalfToEven) {
  // Row 15 has ERNTEDC 86.5. Rounding half up would give 87 and so a later harvest stage.
  EXPECT_DOUBLE_EQ(sow(15)->prm.erntedc, 86);
}

TEST_F(WinterWheat, AMissingParameterRowOrSeedIsFatal5) {
  // Crop 13 has a plant row but no wheat parameter row; crop 14 has one with SAAT 0. Comparing
  // rfind(..., 0) with 0 tests that the text begins with the error number.
  std::string t = fatal_text([&] { sow(13); });
  EXPECT_EQ(t.rfind(" GVE  5:", 0), 0u) << t;
  EXPECT_NE(t.find("ITEM_IX 13"), std::string::npos) << t;
  t = fatal_text([&] { sow(14); });
  EXPECT_EQ(t.rfind(" GVE  5:", 0), 0u) << t;
  EXPECT_NE(t.find("SAAT"), std::string::npos) << t;
}

// ---- the stages ----------------------------------------------------------------------------------

TEST_F(WinterWheat, EmergesAfterItsTemperatureSum) {
  auto p = sow();  // TEMPSUMM 150
  weather(0.5, 0.5, 0.5);
  p->grow(s, "15.10.2011", 2);
  EXPECT_EQ(p->dev_stage, 0);  // below 1 °C nothing counts
  weather(10, 10, 10);
  // Fourteen days at 10 °C make 140 of the 150 needed, so only the fifteenth warm day brings
  // emergence.
  for (int d = 1; d <= 14; ++d) p->grow(s, "16.10.2011", 2);
  EXPECT_LT(p->dev_stage, 1.1);
  p->grow(s, "30.10.2011", 2);
  EXPECT_NEAR(p->dev_stage, 1.1, 1e-12);
  EXPECT_NEAR(p->dc_state, 10, 1e-9);
}

TEST_F(WinterWheat, WinterEndsOnThreeWarmDaysAfterNewYear) {
  auto p = sow();
  p->dev_stage = 1.5;
  weather(8, 8, 8);
  // From 1.5 the stage needs 20 days at 0.02 to reach 1.9; the other ten days show that it is held
  // there. The days are warm enough to end winter, but the new year has not come.
  for (int d = 0; d < 30; ++d) p->grow(s, "01.12.2011", 2);
  EXPECT_NEAR(p->dev_stage, 1.9, 1e-12);  // 0.02 a day, then held
  EXPECT_TRUE(p->before_jan1);
  weather(0, 0, 0);
  p->grow(s, "01.01.2012", 2);
  EXPECT_FALSE(p->before_jan1);
  EXPECT_NEAR(p->dev_stage, 1.9, 1e-12);
  // the pools follow the plant N
  EXPECT_NEAR(p->shoot, 0.85 * p->n_plant / 0.05, 1e-12);
  EXPECT_NEAR(p->root, 0.15 * p->n_plant / 0.05, 1e-12);

  // The limit is 5 °C, but it differs by day: 5.0 is enough for the day before yesterday, while
  // yesterday and today must be above it. The same plant passes through all cases, so the one that
  // ends winter has to come last.
  const struct {
    double ltvg, ltg, lt;
    bool ends;
  } days[] = {{5.1, 5.0, 5.1, false}, {5.1, 5.1, 5.0, false}, {4.9, 5.1, 5.1, false}, {5.0, 5.1, 5.1, true}};
  for (const auto& d : days) {
    weather(d.lt, d.ltg, d.ltvg);
    p->grow(s, "10.01.2012", 2);
    EXPECT_EQ(p->dev_stage == 2.0, d.ends) << d.ltvg << " " << d.ltg << " " << d.lt;
  }
}

TEST_F(WinterWheat, HalfTheWaterGivesTheWaterFactorAndTheDroughtIncrement) {
  auto p = sow();
  p->dev_stage = 2.5;
  // Pools set by hand must keep shoot equal to leaf plus reserve plus dead leaf plus grain, here
  // 40 + 5, because the balance is checked after the day.
  p->leaf = 40, p->reserve = 5, p->root = 10, p->shoot = 45, p->n_plant = 2;
  weather(12, 12, 12, 15);
  // An aet of 1 against the 2 passed to grow is a water ratio of 0.5, the same drought of 0.3 a
  // day as in the acclimation test.
  s.aet = 1;
  p->grow(s, "10.04.2012", 2);
  EXPECT_NEAR(p->w_fac, 0.35 / 0.65, 1e-12);  // 0.53846
  EXPECT_NEAR(p->drought_sum, 0.3, 1e-12);
  EXPECT_NEAR(p->shoot, p->leaf + p->reserve + p->dead_leaf + p->grain, 1e-12);
}

TEST_F(WinterWheat, LeafDeathNeverTakesMoreThanTheGreenLeaves) {
  auto p = sow();
  p->dev_stage = 18.9;
  p->leaf = 100, p->reserve = 10, p->root = 50, p->grain = 300, p->n_plant = 5;
  p->shoot = 410;
  weather(18, 18, 18, 20);
  s.aet = 0;  // water ratio 0: twice the leaf death
  const double green = p->leaf, dead = p->dead_leaf;
  p->grow(s, "20.07.2012", 5);
  EXPECT_LE(p->dead_leaf - dead, green + 1e-12);
  EXPECT_GE(p->leaf, 0);
  EXPECT_NEAR(p->shoot, p->leaf + p->reserve + p->dead_leaf + p->grain, 1e-12);
}

TEST_F(WinterWheat, MaintenanceBeyondTheReservesIsTakenAtTheNextHalfDay) {
  // Warm dark days (no assimilation) in phase 2 (rm_rate 0.0085; no grain,
  // no leaf death) on stands with 100 kg leaves and 1 kg reserves. The day's
  // deficit lifts the reserves to a tenth of the leaves (10 kg) before the
  // day's maintenance M_d (> 10) takes them below 0; the night's deficit takes
  // that shortfall from leaves and roots, and the night's maintenance M_n
  // leaves 10 - M_n. With 1000 kg roots M_n exceeds 10 as well: the day ends
  // with negative reserves, and the next day's deficit takes the shortfall.
  const double t_day = 1.05 * 28 + 0.9, t_night = 0.98 * 28 - 0.4;
  // The rate is 1 at 18 °C and doubles every 12.5 degrees. At the day temperature of 30.3 it is
  // about 1.98, so 500 kg of living matter cost about 8.4 kg in a twelve-hour half.
  auto maintenance = [](double t, double alive, double factor) {
    return std::pow(2, (t - 18) * 0.08) * alive * 0.0085 * factor;
  };
  for (const double roots : {400.0, 1000.0}) {
    SCOPED_TRACE(roots);
    double leaf = 100, reserve = 1, root = roots;
    auto p = sow();
    p->dev_stage = 5;
    p->leaf = 100, p->reserve = 1, p->root = root, p->shoot = 101, p->n_plant = 10;
    weather(28, 28, 28, 0);  // no light
    s.aet = 2;
    s.ks.jahr = 2012;
    for (int doy : {131, 132}) {
      const double dl = ww_day_length(doy, 366, 52.3);
      const double m_day = maintenance(t_day, leaf + root, dl / 12);
      // The factors dl / 12 and 2 - dl / 12 add up to 2, so a long day takes its extra hours from
      // the night.
      const double m_night = maintenance(t_night, leaf + root, 2 - dl / 12);
      // Guards the scenario: the deficit formula below holds only if the day's maintenance drives
      // the reserves below 0.
      ASSERT_GT(m_day, 0.1 * leaf);
      const double deficit = (0.1 * leaf - reserve) + m_day;  // day's and night's
      p->grow(s, day_to_date(doy, 2012), 2);
      reserve = 0.1 * leaf - m_night;
      // The living mass is taken before either pool shrinks, so leaf and root share the deficit by
      // their weights at the start of the day. The new reserve above likewise needs the old leaf
      // mass. Roots also lose 0.005 of themselves a day.
      const double alive = leaf + root;
      leaf -= deficit * leaf / alive;
      root -= 0.005 * root + deficit * root / alive;
      EXPECT_NEAR(p->reserve, reserve, 1e-9) << doy;
      EXPECT_NEAR(p->leaf, leaf, 1e-9) << doy;
      EXPECT_NEAR(p->root, root, 1e-9) << doy;
      EXPECT_NEAR(p->shoot, p->leaf + p->reserve + p->dead_leaf + p->grain, 1e-12);
    }
    if (roots > 500) {
      EXPECT_LT(p->reserve, 0);
    }
  }
}

TEST_F(WinterWheat, AStandWithoutPoolsStaysFinite) {
  auto p = sow();
  p->dev_stage = 2.5;
  // With every pool at 0, a pool's share of the living mass would be 0 / 0, and the NaN would
  // spread through all later days.
  p->leaf = p->reserve = p->root = p->shoot = 0;
  weather(12, 12, 12, 15);
  s.aet = 2;
  p->grow(s, "10.04.2012", 2);
  for (double v : {p->leaf, p->reserve, p->root, p->shoot, p->grain, p->dev_stage, p->n_fac})
    EXPECT_TRUE(std::isfinite(v)) << v;
  EXPECT_EQ(p->growth_pool, 0);
}

TEST_F(WinterWheat, ASeasonRunsToRipenessWithItsPoolsInBalance) {
  auto w = std::make_unique<stub_weather>();
  // Ownership moves to the global wetter, so this raw pointer is kept to change the stub's pet
  // each day. It is valid until TearDown resets wetter.
  stub_weather* sw = w.get();
  wetter = std::move(w);
  auto p = sow();
  for (int i = 1; i <= 12; ++i) s.ks.bofeu[i] = 30;
  int days = 0;
  bool spring = false;
  // The day limit ends the loop if the crop never ripens; the ripe check after it then reports the
  // stage reached.
  while (!p->ripe && days < 400) {
    const std::string date = day_to_date(s.ks.tag, s.ks.jahr);
    sim_datum.datum = date;
    const double season = std::cos(2 * 3.14159265 * (s.ks.tag - 200) / 365);  // 1 in July, -1 in January
    const double lt = 9 + 9 * season;
    weather(lt, lt, lt, 11 + 9 * season);
    sw->pet = std::max(0.2, 2 + 2 * season);
    s.trnsp_soll = 0.8 * sw->pet;
    s.aet = 0.85 * sw->pet;
    // Topping up the nitrate of the twelve layers daily keeps the crop from running out of N
    // before it ripens.
    for (int i = 1; i <= 12; ++i) s.ks.nin[i] = std::max(s.ks.nin[i], 15.0);
    // A marker value that grow_day must overwrite with 0; without it, a request array left
    // untouched could pass unnoticed.
    s.entz[20] = 99;
    p->grow_day(s, nullptr);
    ASSERT_EQ(s.entz[20], 0) << date;  // the day's water requests are written
    ASSERT_LE(p->dev_stage, 20) << date;
    ASSERT_NEAR(p->shoot, p->leaf + p->reserve + p->dead_leaf + p->grain, 1e-9) << date;
    ASSERT_TRUE(std::isfinite(p->shoot) && std::isfinite(p->root)) << date;
    if (p->dev_stage >= 2) spring = true;
    if (++s.ks.tag > ww_year_days(s.ks.jahr)) s.ks.tag = 1, ++s.ks.jahr;
    ++days;
  }
  EXPECT_TRUE(spring);
  ASSERT_TRUE(p->ripe) << "stage " << p->dev_stage;
  EXPECT_GE(p->dc_state, 87);
  EXPECT_GT(p->grain, 0);
  EXPECT_GT(s.ks.kumpflent, 0);
  EXPECT_GT(p->lai, 0);
  EXPECT_EQ(s.ks.jahr, 2012);
}

// ---- the harvest -------------------------------------------------------------------------------------

TEST_F(WinterWheat, HarvestLeavesStubbleAndRootsAndReportsTheOfftake) {
  auto p = sow();
  s.ks.tag = 215;  // 02.08.2012
  s.ks.jahr = 2012;
  p->shoot = 600, p->grain = 250, p->root = 80;
  p->prm.c_n_stroh = 50;
  p->dm_mp = 250 * 2.22 / 10, p->dm_byp = 350 * 2.38 / 10;
  s.ks.kumpflent = 180;
  p->ripe = true;
  p->harvest(s);
  EXPECT_FALSE(p->ripe);
  EXPECT_DOUBLE_EQ(p->n_res, 30);  // (350 x 0.2 + 80) x 10 / 50
  // The offtake is the crop's cumulative N less what stays in the residues: 180 - 30 = 150.
  EXPECT_DOUBLE_EQ(p->n_offtake, 150);
  EXPECT_DOUBLE_EQ(p->n_offtake_net, 150);
  EXPECT_DOUBLE_EQ(p->n_total, 180);
  EXPECT_DOUBLE_EQ(s.oDng_n, 30);
  // Straw is shoot less grain, 350; the fifth left as stubble is deducted, and 280 / 10 gives 28.
  EXPECT_DOUBLE_EQ(p->hrec.c_yld_byp, 28);
  EXPECT_DOUBLE_EQ(p->hrec.nat_yld_byp, 0.8 * p->dm_byp);
  EXPECT_DOUBLE_EQ(p->hrec.yld_x2, p->dm_mp / 0.86);
  EXPECT_DOUBLE_EQ(p->hrec.n_yld_mp, 2.0 * p->dm_mp);
  EXPECT_TRUE(harvest_rec.harvested);
  EXPECT_EQ(p->residue_name, "cereal stubble and roots");
  // the residue carbon (N x C:N 40) in the first fraction, 50/25/25
  ASSERT_EQ(s.opsfra, 1);
  EXPECT_EQ(s.ks.ops[1].kind, 1);
  EXPECT_DOUBLE_EQ(s.ks.ops[1].amount[1], 600);
  EXPECT_DOUBLE_EQ(s.ks.ops[1].amount[2], 300);
  EXPECT_EQ(s.ks.pnr, 0);
  EXPECT_EQ(s.ks.kumpflent, 0);
  EXPECT_EQ(s.plantparm2, 1.0);
  EXPECT_EQ(p->int_cap, 0);
  EXPECT_EQ(queued().back(), "02.08.2012 150.0 kg N/ha Ernteentzug Winterweizen");

  // a second harvest of the same residue kind joins its fraction
  p->harvest(s);
  // The pools set above still yield the same residues, so another 600 is added to the existing
  // entry and opsfra does not grow.
  EXPECT_EQ(s.opsfra, 1);
  EXPECT_DOUBLE_EQ(s.ks.ops[1].amount[1], 1200);
}

TEST_F(WinterWheat, TheFactoryMakesTheWheatForCodeFive) {
  register_winter_wheat();
  // The factory must be registered before this call. The crop number 12 comes from the sowing
  // entry that SetUp filled, since sow is not used here.
  create_crop_model(env.data_path(), env.data_path(), 5, "", &sowing, 1.0, s);
  ASSERT_NE(cur_crop, nullptr);
  EXPECT_EQ(ww_plant, cur_crop);
  EXPECT_TRUE(cur_crop->own_harvest);
  clear_crop_models();
}

}  // namespace
