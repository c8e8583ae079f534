// The REDODEZ crop: construction from GVOSIWAP, development and the DC
// scale, the pieces of the daily growth, water factors, N uptake and the
// fertilisation requests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "crops/redodez_crop.h"
#include "frame/crop_interface.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_options.h"
#include "soil/soil_profile.h"
#include "tests/crops/redodez_fixture.h"

namespace redodez_test {
namespace {

// Drives a sown REDODEZ crop in two ways: through whole days with next_day, or by setting a few
// fields and calling one step of the day by hand. The steps share state on the crop object and in
// s, so a case often has to set what an earlier step would have left there, and several results
// show up one call later. In partitioning tests that go as far as the pools, the order is
// partitioning, leaves, pools. Expected values are worked out from the rules and written as
// formulas where that keeps the numbers traceable.
constexpr const char* gve5 = " GVE  5:  error reading crop parameters  ";

// Searching backwards from position 0 can match at the very start and nowhere else, so a head
// found later in the text gives false.
bool starts_with(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// ---- set-up ----------------------------------------------------------------------------

TEST_F(Redodez, InitialValues) {
  auto p = sow();
  EXPECT_EQ(p->siwa_id, 1);
  EXPECT_EQ(p->name, "Sommergerste");
  EXPECT_EQ(p->art, 1);
  EXPECT_DOUBLE_EQ(s.ks.kumpflent, 3);  // NSAAT
  EXPECT_DOUBLE_EQ(s.ks.bedgrd, 0.01);
  EXPECT_DOUBLE_EQ(s.ks.wutief, 1);
  EXPECT_DOUBLE_EQ(s.ks.bestho, 1);
  EXPECT_DOUBLE_EQ(s.ks.nvirt, 0);
  EXPECT_DOUBLE_EQ(s.fvirt, 0);
  EXPECT_DOUBLE_EQ(p->siwa_lai, 0.05);
  EXPECT_DOUBLE_EQ(p->w_root, 0);
  for (double w : {p->w_leaf, p->w_leaf_dead, p->w_stem, p->w_storage, p->w_leaf_made, p->w_above, p->w_total})
    EXPECT_DOUBLE_EQ(w, 0.01);
  // Growth rates start at 0.01, not 0. A kind that partitioning leaves alone keeps adding these
  // amounts to its pools, which OtherKindsKeepTheirInitialGrowthShares relies on.
  for (double g : {p->g_leaf_green, p->g_leaf_dead, p->g_storage, p->g_leaf, p->g_root, p->g_stem})
    EXPECT_DOUBLE_EQ(g, 0.01);
  EXPECT_DOUBLE_EQ(p->conv, 1);
  EXPECT_DOUBLE_EQ(p->aphotsr, 1);
  EXPECT_DOUBLE_EQ(p->btemp, 4);
  EXPECT_EQ(p->wtmax, 12);
  EXPECT_EQ(p->bhmax, 90);
  EXPECT_EQ(p->xl_row, 1);
  EXPECT_EQ(p->autofert_ix, 1);
  EXPECT_DOUBLE_EQ(p->dc_state, 0);
  EXPECT_DOUBLE_EQ(p->devstg, 0);
  EXPECT_FALSE(p->emerged);
  EXPECT_FALSE(p->debug_on);
  EXPECT_FALSE(p->sheet);
  EXPECT_DOUBLE_EQ(p->step[5], 8);
  EXPECT_DOUBLE_EQ(p->fso[5], 0.7);
}

// An absent column and a NULL one differ for WSTRESS: absent gives the neutral 1.0, NULL gives 0.
// The fertilisation requests need both the switch and DC1, so enable_autofert = 1 without DC1
// stays off. The thresholds are checked just where the requests are on.
TEST_F(Redodez, OptionalColumns) {
  struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> drop;
    bool legum, autofert;
    double wstress;
  } cases[] = {
      {"none of them", {}, {"LEGUM", "WSTRESS", "DC1", "DC2", "DC3", "DC4", "enable_autofert"}, false, false, 1.0},
      {"enable_autofert without DC1", {{"enable_autofert", "1"}}, {"DC1"}, false, false, 1.0},
      {"all of them",
       {{"enable_autofert", "1"}, {"DC1", "30"}, {"DC2", "50.5"}, {"DC3", "70"}, {"DC4", "0"}, {"LEGUM", "1"},
        {"WSTRESS", "0.8"}},
       {},
       true,
       true,
       0.8},
      {"NULL values", {{"enable_autofert", "NULL"}, {"LEGUM", "NULL"}, {"WSTRESS", "NULL"}}, {}, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    siwap_row row = default_siwap();
    for (const auto& [col, v] : c.set) set_column(row, col, v);
    for (const auto& col : c.drop) drop_column(row, col);
    use_siwap(row);
    auto p = sow();
    EXPECT_EQ(p->legum, c.legum);
    EXPECT_EQ(p->autofert_on, c.autofert);
    EXPECT_DOUBLE_EQ(p->wstress, c.wstress);
    if (c.autofert) {
      EXPECT_DOUBLE_EQ(p->dc_thr[1], 30);
      EXPECT_DOUBLE_EQ(p->dc_thr[2], 50.5);
      EXPECT_DOUBLE_EQ(p->dc_thr[3], 70);
      EXPECT_DOUBLE_EQ(p->dc_thr[4], 0);
    }
  }
}

// The columns are read in a fixed order and reading stops at the first gap. FBL4 comes before FSO3
// and keeps its 0.1, while FSO4, FSO5 and the five steps come after it and stay 0 although the row
// holds them. The run goes on with a message instead of ending.
TEST_F(Redodez, AMissingColumnOfTheSecondGroupLeavesItAndTheFollowingZeroAndSaysSo) {
  siwap_row row = default_siwap();
  // Non-zero values here make the two shares read before the gap distinguishable from the zeros
  // after it.
  set_column(row, "FSO1", "0.05");
  set_column(row, "FSO2", "0.07");
  drop_column(row, "FSO3");
  use_siwap(row);
  auto p = sow();
  EXPECT_DOUBLE_EQ(p->fso[1], 0.05);
  EXPECT_DOUBLE_EQ(p->fso[2], 0.07);
  EXPECT_DOUBLE_EQ(p->fbl[4], 0.1);
  for (int i : {3, 4, 5}) EXPECT_DOUBLE_EQ(p->fso[i], 0) << i;
  for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(p->step[i], 0) << i;
  EXPECT_TRUE(was_written("GVOSIWAP: column FSO3 missing; it and the following columns are 0"));
}

// A required column can fail by being absent or, for the photothermal sums, by not being positive.
// NULL in ROOTING ends the run just as -1 does. The message has to name the column, since the
// error code is the same in all six cases.
TEST_F(Redodez, RequiredColumnsAndPhotothermalSumsEndTheRunWithError5NamingTheColumn) {
  struct {
    const char* column;
    const char* value;  // nullptr: the column is missing
  } cases[] = {{"RIPING", nullptr}, {"BTEMP1", nullptr}, {"wfak", nullptr},
               {"RIPING", "0"},     {"ROOTING", "-1"},   {"ROOTING", "NULL"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " " + (c.value ? c.value : "missing"));
    siwap_row row = default_siwap();
    if (c.value)
      set_column(row, c.column, c.value);
    else
      drop_column(row, c.column);
    use_siwap(row);
    const std::string t = fatal_text([&] { sow(); });
    EXPECT_TRUE(starts_with(t, gve5)) << t;
    EXPECT_NE(t.find(c.column), std::string::npos) << t;
  }
}

TEST_F(Redodez, NoParameterRowIsError5) {
  // The parameter row is filed under 5 while crop 1 is sown, so the lookup finds nothing.
  use_siwap(default_siwap(), {5});
  const std::string t = fatal_text([&] { sow(1); });
  EXPECT_TRUE(starts_with(t, gve5)) << t;
}

// The order matters: 12.6 is first rounded to 13 and then compared with the profile depth, here
// cut to 10 dm, which wins and is reported. The maximum height is rounded too, and 84.5 gives 84
// where rounding halves up would give 85.
TEST_F(Redodez, RootingDepthIsRoundedThenLimitedByTheSoil) {
  siwap_row row = default_siwap();
  set_column(row, "WTMAX", "12.6");
  set_column(row, "BHMAX", "84.5");
  use_siwap(row);
  {
    auto p = sow();
    EXPECT_EQ(p->wtmax, 13);
    EXPECT_EQ(p->bhmax, 84);  // halves to even
  }
  soil_profile->profile_depth = 10;
  msg_list.clear();
  init_messages();
  auto p = sow();
  EXPECT_EQ(p->wtmax, 10);
  EXPECT_TRUE(was_written("restricted rooting depth= 10 dm"));
}

TEST_F(Redodez, DebugTableIsOpenedForAnyModuleChoice) {
  for (const char* choice : {"x", "PDX"}) {
    SCOPED_TRACE(choice);
    // A new connection object for each sowing starts with an empty queue, so the lines counted
    // below come from that sowing alone.
    ess_connex = std::make_unique<TEssGvoConnex>();
    prmdlgf.dbg_table = choice;
    auto p = sow();
    EXPECT_TRUE(p->debug_on);
    ASSERT_FALSE(queued().empty());
    EXPECT_EQ(queued().front(), std::make_pair(std::string(" REDODEZ PLUS16.09.2010"), 0));
  }
  // Without the table: the line, but no debug record.
  env.exec("drop table REDODEZ_DEBUG");
  ess_connex = std::make_unique<TEssGvoConnex>();
  auto p = sow();
  EXPECT_FALSE(p->debug_on);
  EXPECT_EQ(queued().size(), 1u);

  prmdlgf.dbg_table = "?";
  ess_connex = std::make_unique<TEssGvoConnex>();
  auto q = sow();
  EXPECT_FALSE(q->debug_on);
  EXPECT_TRUE(queued().empty());
}

// The crop kind must be registered before create_crop_model can find code 10. Both global pointers
// have to refer to the one new object, so code using either sees the same crop.
TEST_F(Redodez, TheFactoryMakesItForCode10) {
  register_redodez_crop();
  sowing->mmt.qual = 1;
  s.ks.tag = 105;
  s.ks.jahr = 2011;
  create_crop_model(env.data_path(), result_path, 10, "", sowing, 1.0, s);
  ASSERT_NE(cur_crop, nullptr);
  EXPECT_EQ(siwa_plant, cur_crop);
  EXPECT_EQ(cur_crop->model, 10);
  EXPECT_EQ(cur_crop->name, "Sommergerste");
}

// ---- development -----------------------------------------------------------------------------

TEST_F(Redodez, DcStateOfTheStage) {
  struct {
    double stage, dc;
  } cases[] = {{0, 0}, {0.85, 10.60}, {1.1, 12.95}, {5, 59.87}, {10, 96.24}};
  for (const auto& c : cases) EXPECT_NEAR(redodez_dc_state(c.stage), c.dc, 0.005) << c.stage;
  // The two quadratics do not meet at 1.1.
  EXPECT_NEAR(redodez_dc_state(1.1), 12.9514, 5e-5);
  EXPECT_NEAR(redodez_dc_state(1.1 + 1e-12), 12.9223, 5e-5);
}

// A day adds (temperature - base temperature) x day length: (14 - 4) x 14 = 140. A nitrogen factor
// of 0.5 adds 25 more, even at the base temperature where the warmth gives nothing, while 0 and 1
// add none. A day counts as active by its warmth, not by the bonus. The sum carries over from case
// to case, so differences are compared.
TEST_F(Redodez, PhotothermalUnitsAndTheNitrogenBonus) {
  auto p = sow();
  p->daylen = 14;
  struct {
    double t, nlim, added;
    int active;
  } cases[] = {{4, 0, 0, 0}, {4, 0.5, 25, 0}, {4, 1, 0, 0}, {14, 0, 140, 1}, {14, 0.5, 165, 1}};
  for (const auto& c : cases) {
    p->t_air = c.t;
    p->nlim = c.nlim;
    const double before = p->pt_sum;
    const int active = p->days_active;
    p->redodez_development(s);
    EXPECT_NEAR(p->pt_sum - before, c.added, 1e-9) << c.t << " " << c.nlim;
    EXPECT_EQ(p->days_active - active, c.active);
  }
}

// The limit is exceeded on day 21, not reached on day 20. The sum is then lifted to the value that
// gives stage 0.8501, just past the emergence threshold of 0.85, so stage and sum still agree. The
// day of emergence already counts as the first emerged day.
TEST_F(Redodez, EmergenceIsForcedAfterMaxAufgDays) {
  siwap_row row = default_siwap();
  set_column(row, "MAX_AUFG", "20");
  use_siwap(row);
  weather->make = [](int, int) { return synthetic_day{2, 500}; };  // below the base temperature
  auto p = sow();
  for (int d = 1; d <= 20; ++d) next_day(*p);
  EXPECT_FALSE(p->emerged);
  EXPECT_DOUBLE_EQ(p->devstg, 0);
  next_day(*p);
  EXPECT_EQ(p->days_sown, 21);
  EXPECT_TRUE(p->emerged);
  EXPECT_NEAR(p->pt_sum, 0.8501 * 18000, 1e-9);
  EXPECT_NEAR(p->devstg, 0.8501, 1e-12);
  EXPECT_DOUBLE_EQ(p->days_emerged, 1);
}

// With a factor of 0 no sum can give stage 0.8501, so there is no value to lift it to. The sum
// stays at 100, the stage at 0 and the crop does not emerge, although day 21 is past the limit of
// 20.
TEST_F(Redodez, WithoutFirstPhaseFactorForcedEmergenceLeavesTheSum) {
  auto p = sow();
  p->of_30 = 0;
  p->max_aufg = 20;
  p->days_sown = 21;
  p->pt_sum = 100;
  p->t_air = 0;
  p->redodez_development(s);
  EXPECT_DOUBLE_EQ(p->pt_sum, 100);
  EXPECT_DOUBLE_EQ(p->devstg, 0);
  EXPECT_FALSE(p->emerged);
}

// The stage is factor x sum / 18000, with the factor chosen by the stage reached so far. The first
// call gives 1 x 27000 / 18000 = 1.5, which is beyond phase1 = 1, so the next call uses 0.5 and
// must not fall back to 0.75. Air at 0 °C keeps the sum fixed between calls. The huge sum at the
// end shows the ceiling of 10.
TEST_F(Redodez, TheStageNeverFallsWhenTheNextPhaseIsSlower) {
  auto p = sow();
  p->phase1 = 1;
  p->of_30 = 1;
  p->of_60 = 0.5;
  p->t_air = 0;
  p->pt_sum = 27000;
  p->redodez_development(s);
  EXPECT_DOUBLE_EQ(p->devstg, 1.5);
  p->redodez_development(s);  // 0.5 x 27000 / 18000 = 0.75
  EXPECT_DOUBLE_EQ(p->devstg, 1.5);
  p->pt_sum = 60000;
  p->redodez_development(s);
  EXPECT_NEAR(p->devstg, 0.5 * 60000 / 18000, 1e-12);
  p->pt_sum = 1e7;
  p->redodez_development(s);
  EXPECT_DOUBLE_EQ(p->devstg, 10);
}

// The reduction to 0.85 needs kind 2 and a sowing day after 285; day 285 itself and kind 1 keep
// 1.0. The second call, on day 100 at stage 5, checks that a later date or stage does not change
// the factor again.
TEST_F(Redodez, AutumnSowingOfKind2LowersPhotosynthesisForLife) {
  struct {
    int crop, day;
    double aphotsr;
  } cases[] = {{2, 286, 0.85}, {2, 285, 1.0}, {1, 290, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.crop) + " " + std::to_string(c.day));
    auto p = sow(c.crop, c.day);
    p->redodez_development(s);
    EXPECT_DOUBLE_EQ(p->aphotsr, c.aphotsr);
    s.ks.tag = 100;
    p->devstg = 5;
    p->redodez_development(s);
    EXPECT_DOUBLE_EQ(p->aphotsr, c.aphotsr);
  }
}

// ---- the daily growth -------------------------------------------------------------------------

TEST_F(Redodez, TemperatureFactorOfPhotosynthesis) {
  struct {
    double t, f;
  } cases[] = {{-1, 0.01}, {0, 0.01}, {5, 0.5}, {15, 1}, {30, 1.0 / 3}, {35, 0.01}};
  for (const auto& c : cases) EXPECT_NEAR(redodez_tfass(c.t, 0, 10, 20, 35), c.f, 1e-12) << c.t;
}

// Assimilation uses the radiation absorbed on the previous day, and at sowing there is none, so
// the first day has no growth even in warm, bright weather. The respiration factor and the
// absorbed radiation are worked out for the day after. The above-ground total of 0.04 is the four
// 0.01 pools of leaves, dead leaves, stems and storage.
TEST_F(Redodez, TheFirstDayGrowsNothingButPreparesTheNext) {
  weather->make = [](int, int) { return synthetic_day{15, 1500}; };
  auto p = sow();
  next_day(*p);
  EXPECT_DOUBLE_EQ(p->p_gross, 0);
  EXPECT_DOUBLE_EQ(p->growth, 0);
  EXPECT_DOUBLE_EQ(p->w_above, 0.04);
  EXPECT_DOUBLE_EQ(p->w_root, 0);
  EXPECT_DOUBLE_EQ(p->resp_tfac, 2);  // |2 (15 - 25) / 10|
  // (1 - e^(-0.6 x 0.05)) x 0.94 x 0.48 x 1500 / 10000 x 86400
  EXPECT_NEAR(p->par_abs, (1 - std::exp(-0.03)) * 0.94 * 0.48 * 12960, 1e-9);
  EXPECT_EQ(weather->asked.back(), "16.04.2011");
  EXPECT_NEAR(p->rad, 12960, 1e-9);
}

TEST_F(Redodez, AColdDayGrowsNothingButUpdatesTheFactors) {
  weather->make = [](int, int) { return synthetic_day{15, 1500}; };
  auto p = sow();
  next_day(*p);
  // The leaf area has to be saved before the day runs, because absorption uses the value from
  // before the day's leaf step.
  const double lai = p->siwa_lai;  // the canopy that absorbs today
  weather->make = [](int, int) { return synthetic_day{3, 800}; };
  next_day(*p);
  // Assimilates come from yesterday's absorbed radiation, so they are positive although today's 3
  // °C stops growth. The respiration factor follows the same rule as before: |2 x (3 - 25) / 10| =
  // 4.4.
  EXPECT_GT(p->assim, 0);
  EXPECT_DOUBLE_EQ(p->growth, 0);
  EXPECT_NEAR(p->resp_tfac, 4.4, 1e-12);
  EXPECT_NEAR(p->par, 0.48 * 800 / 10000.0 * 86400, 1e-9);
  EXPECT_NEAR(p->par_abs, (1 - std::exp(-0.6 * lai)) * 0.94 * p->par, 1e-9);
  EXPECT_DOUBLE_EQ(p->par_sum, 0.48 * 12960);  // only days of 5 °C and more
}

// The reserves are chosen so that uncapped growth is 950. Kind 1 is held to 900 at stage 5.0 and
// to 700 at 5.2, but at 5.1 neither cap applies and the full 950 passes. Kind 2 has no cap at 5.0.
TEST_F(Redodez, GrowthCapsOfKind1) {
  // Conversion from reserves to growth; dividing 950 by it makes respiration_and_growth return
  // exactly 950 before the caps.
  const double k = 0.9475 * 0.494 * 30 / 12;
  struct {
    int crop;
    double stage, growth;
  } cases[] = {{1, 5.0, 900}, {1, 5.1, 950}, {1, 5.2, 700}, {2, 5.0, 950}};
  for (const auto& c : cases) {
    auto p = sow(c.crop);
    p->t_air = 15;
    p->devstg = c.stage;
    p->remob = 950 / k;  // no assimilates, no respiration: the reserves alone
    p->respiration_and_growth();
    EXPECT_NEAR(p->growth, c.growth, 1e-9) << c.crop << " " << c.stage;
  }
}

// The stems get what roots, leaves and storage leave over: 1 - 0.2 - 0.5 - 0 = 0.3 of the growth.
// Because the conversion factor uses the stem share of the previous call, it is 0.288 on the first
// call and 0.396 on the second with unchanged inputs.
TEST_F(Redodez, PartitioningOfKind1) {
  auto p = sow();
  p->devstg = 3;  // phase 2
  p->growth = 100;
  p->partitioning(s);
  EXPECT_EQ(p->partition_phase(3), 2);
  EXPECT_NEAR(p->g_root, 20, 1e-12);
  EXPECT_NEAR(p->g_leaf, 50, 1e-12);
  EXPECT_NEAR(p->g_storage, 0, 1e-12);  // FSO2 0
  EXPECT_NEAR(p->g_stem, 30, 1e-12);
  // The conversion factor takes the stem share as last computed.
  EXPECT_NEAR(p->conv, 0.36 * 0.5 + 0.54 * 0.2, 1e-12);
  p->partitioning(s);
  EXPECT_NEAR(p->conv, 0.36 * 0.5 + 0.36 * 0.3 + 0.54 * 0.2, 1e-12);

  p->fso[2] = 0.1;
  p->partitioning(s);
  EXPECT_NEAR(p->g_storage, 10, 1e-12);
  EXPECT_NEAR(p->g_stem, 20, 1e-12);

  // From stage 5.6 a fifth of the stems is remobilised and leaves g_stem.
  p->step = {0.85, 2, 7, 8, 9};
  p->devstg = 5.7;
  p->w_stem = 100;
  p->partitioning(s);
  EXPECT_DOUBLE_EQ(p->remob, 20);
  EXPECT_NEAR(p->g_stem, 0, 1e-12);
}

TEST_F(Redodez, RemobilisedStemReservesAreTakenFromTheStemsTwice) {
  // A fifth of the 100 kg stems (20 kg) is remobilised: it leaves g_stem and,
  // once more, the stem pool. Phase 2 (stage 5.7) gives the stems 0.3 of the
  // growth, phase 5 (stage 9.5, beyond the stems' fall of a tenth a day) 0.1.
  struct {
    double stage, growth, stems_after, g_stem;
  } cases[] = {
      {5.7, 100, 100 + (30 - 20) - 20, 10},
      {5.7, 20, 100 + 0 - 20, 0},  // g_stem 6 - 20 is raised to 0
      {9.5, 300, 100 - 10 + (30 - 20) - 20, 10},
      {9.5, 100, 100 - 10 + 0 - 20, 0},
  };
  for (const auto& c : cases) {
    auto p = sow();
    p->step = {0.85, 2, 7, 8, 9};
    p->devstg = c.stage;
    p->w_stem = 100;
    p->growth = c.growth;
    p->partitioning(s);
    p->leaves(s);
    p->pools();
    EXPECT_NEAR(p->w_stem, c.stems_after, 1e-9) << c.stage << " " << c.growth;
    EXPECT_NEAR(p->g_stem, c.g_stem, 1e-9) << c.stage << " " << c.growth;
  }
}

// The sink is about 322.5 and storage nearly empty, so the shift is almost 1 and is taken half
// from leaves and half from stems. Of a growth of 100, roots get 20, storage about 110, leaves
// about -20 and stems about -10, which still adds up to 100. Negative amounts are passed on for
// the day; just the stored stem share is clipped.
TEST_F(Redodez, StorageOfKind2FollowsTheSink) {
  auto p = sow(2);
  p->devstg = 5;  // phase 3
  p->growth = 100;
  p->rad = 20000;
  p->rad_sum_so = 9;  // 29 after today: sink (0.1613 x 29 - 1.4523) x 100
  p->w_storage = 0.01;
  p->partitioning(s);
  const double sink = (0.1613 * 29 - 1.4523) * 100;
  EXPECT_NEAR(p->sink_cap, sink, 1e-9);
  const double shift = 1 - 0.01 / sink;
  EXPECT_NEAR(p->g_storage, (0.1 + shift) * 100, 1e-9);
  EXPECT_NEAR(p->g_leaf, (0.3 - shift / 2) * 100, 1e-9);
  EXPECT_NEAR(p->g_stem, (1 - 0.2 - 0.3 - 0.1 - shift / 2) * 100, 1e-9);
  // The stem share goes negative and is kept within 0..1 for tomorrow.
  EXPECT_DOUBLE_EQ(p->fst[3], 0);
}

// The two limits can contradict each other. A leaf area of 0.01 is first raised to 0.05, and a
// maximum of 0.03 then cuts it below that minimum.
TEST_F(Redodez, LeafAreaStaysWithinItsBounds) {
  auto p = sow();
  p->t_air = 0;
  p->siwa_lai = 0.01;
  p->leaves(s);
  EXPECT_DOUBLE_EQ(p->siwa_lai, 0.05);
  p->maxlai = 0.03;  // the upper limit is applied last
  p->leaves(s);
  EXPECT_DOUBLE_EQ(p->siwa_lai, 0.03);
}

// Each call splits the leaf growth with the green share left by the call before and then renews
// that share. That is why stage 1 needs two calls: the first still gives 0 green, the second gives
// 2/3 of 10.
TEST_F(Redodez, LeafGrowthBeforeStage086GoesToTheDeadLeaves) {
  auto p = sow();
  p->devstg = 0.5;
  p->g_leaf = 10;
  p->leaves(s);
  EXPECT_DOUBLE_EQ(p->g_leaf_green, 0);
  EXPECT_DOUBLE_EQ(p->g_leaf_dead, 10);
  EXPECT_DOUBLE_EQ(p->w_leaf_dead, 10.01);
  p->devstg = 1;
  p->par_sum = 0.5e6;
  p->t_air = 0;
  p->wsf_a = 1;  // no water stress, no senescence
  p->leaves(s);  // green share 2/3 from tomorrow on
  EXPECT_DOUBLE_EQ(p->g_leaf_green, 0);
  EXPECT_NEAR(p->green_frac, 2.0 / 3, 1e-12);
  p->leaves(s);
  EXPECT_NEAR(p->g_leaf_green, 20.0 / 3, 1e-12);
}

// At stage 3 cover follows the leaf area, with a different curve for each kind and a ceiling of 1.
// At 7.5 it is derived from yesterday's cover instead, so both kinds go from 0.5 to 0.49 at the
// same leaf area. It does not fall below 0.01.
TEST_F(Redodez, Cover) {
  struct {
    int crop;
    double lai, stage, before, cover;
  } cases[] = {{1, 1, 3, 0, 0.4997}, {2, 1, 3, 0, 0.6871}, {1, 1, 7.5, 0.5, 0.49},
               {2, 1, 7.5, 0.5, 0.49}, {1, 1, 8, 0.005, 0.01}, {1, 30, 3, 0, 1}};
  for (const auto& c : cases) {
    auto p = sow(c.crop);
    p->siwa_lai = c.lai;
    p->devstg = c.stage;
    p->cover = c.before;
    p->height_roots_cover(s);
    EXPECT_NEAR(p->cover, c.cover, 1e-12) << c.crop << " " << c.stage;
    EXPECT_DOUBLE_EQ(s.ks.bedgrd, p->cover);
    EXPECT_DOUBLE_EQ(p->lai, c.lai);
  }
}

// Potential height is bhmax - 10 x height_red / 4, held to 110, then scaled by the share of the
// rooting sum reached, at most 1. So 100 - 10 = 90, while 150 - 2.5 is cut to 110 and half the sum
// gives 55. Rooting depth uses the same share of 12 dm. Interception counts height up to 100.
TEST_F(Redodez, HeightRootingDepthAndInterception) {
  struct {
    int bhmax;
    double height_red, pt_share, height;
  } cases[] = {{100, 4, 1.2, 90}, {150, 1, 1.2, 110}, {150, 1, 0.5, 55}};
  for (const auto& c : cases) {
    auto p = sow();
    p->bhmax = c.bhmax;
    p->height_red = c.height_red;
    // No leaf growth means the stress rule cannot change height_red, so the preset value enters
    // the height unchanged.
    p->g_leaf = 0;
    p->devstg = 3;
    p->siwa_lai = 3;
    p->pt_sum = c.pt_share * p->rooting;
    p->height_roots_cover(s);
    EXPECT_NEAR(s.ks.bestho, c.height, 1e-9) << c.bhmax << " " << c.height_red;
    EXPECT_NEAR(s.ks.wutief, 12 * std::min(c.pt_share, 1.0), 1e-9);
    EXPECT_NEAR(p->int_cap, std::min(c.height, 100.0) * 0.2 * s.ks.bedgrd, 1e-9);
  }
  // A stressed day with leaf growth lowers the potential height.
  auto p = sow();
  p->devstg = 3;
  p->siwa_lai = 3;
  p->g_leaf = 5;
  p->wsf_a = 0.4;
  p->pt_sum = p->rooting;
  p->height_roots_cover(s);
  EXPECT_NEAR(p->height_red, 0.02, 1e-12);
  EXPECT_NEAR(s.ks.bestho, 90 - 10 * 0.02 / 4, 1e-9);
}

TEST_F(Redodez, OtherKindsKeepTheirInitialGrowthShares) {
  env.exec("update GVOPFLAN set ART = 3 where ITEM_IX = 1");
  // The parameter tables are reopened so that sowing sees the changed ART.
  close_parm_tables();
  open_parm_tables();
  auto p = sow();
  p->devstg = 3;
  p->growth = 100;
  p->partitioning(s);
  p->leaves(s);
  p->pools();
  EXPECT_DOUBLE_EQ(p->w_root, 0.01);
  EXPECT_DOUBLE_EQ(p->w_stem, 0.02);
  EXPECT_DOUBLE_EQ(p->w_storage, 0.02);
  EXPECT_DOUBLE_EQ(p->w_leaf, 0.01);
  EXPECT_DOUBLE_EQ(p->w_leaf_dead, 0.01);
}

TEST_F(Redodez, PublishedValues) {
  auto p = sow();
  p->w_above = 400;
  p->w_storage = 120;
  p->n_mf_sum = 17;
  s.ks.kumpflent = 8;
  p->publish(s);
  EXPECT_DOUBLE_EQ(p->n_upt_crop, 8);
  EXPECT_DOUBLE_EQ(p->dm_crop, 400);
  EXPECT_DOUBLE_EQ(p->dm_mp, 120);
  EXPECT_DOUBLE_EQ(p->dm_byp, 17);
  EXPECT_DOUBLE_EQ(p->model_out, 0.02);
  EXPECT_DOUBLE_EQ(p->n_total, -99);
}

// The soil reads these amounts after the crop step, so values left from before must be cleared
// rather than merely not renewed. They are filled with non-zero numbers first to prove that the
// mature crop resets them. Unchanged stems show that growth is skipped, while publishing still
// takes place.
TEST_F(Redodez, AMatureCropTakesNoWaterAndNoNitrogen) {
  weather->make = [](int, int) { return synthetic_day{15, 1500}; };
  auto p = sow();
  p->emerged = true;
  p->devstg = 10;
  p->w_above = 800;
  const double stems = p->w_stem;
  for (int i = 1; i <= 20; ++i) s.entz[i] = 0.5;  // the soil evaporation's amounts
  s.wett.trans = 2;
  s.nupt = 1;
  p->n_demand_day = 3;
  next_day(*p);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(s.entz[i], 0) << i;
  EXPECT_EQ(s.wett.trans, 0);
  EXPECT_EQ(s.nupt, 0);
  EXPECT_EQ(p->n_demand_day, 0);
  EXPECT_DOUBLE_EQ(p->w_stem, stems);
  EXPECT_DOUBLE_EQ(p->dm_crop, 800);  // still published
  EXPECT_DOUBLE_EQ(p->n_total, -99);
}

// ---- water factors ----------------------------------------------------------------------------

TEST_F(Redodez, DroughtIndexRules) {
  struct {
    double edi, theta, pwp, awri, wf;
  } cases[] = {
      {0.5, 30, 12, 100, 1.0},   {-0.3, 10, 12, 100, 0.9},  {2.0, 30, 12, 100, 0.75}, {-99.9, 20, 12, 100, 0.7},
      {-2, 30, 30, 100, 0.75},   {-2, 30, 12, 100, 0.9},    {-0.8, 10, 12, 100, 0.8}, {-0.8, 30, 12, 100, 1.0},
      {-0.3, 30, 12, 100, 0.95}, {0.5, 30, 12, 180, 0.75},
  };
  for (const auto& c : cases) {
    auto p = sow();
    p->devstg = 1;
    p->edi = c.edi;
    p->awri = c.awri;
    p->theta_mean = c.theta;
    p->pwp_mean = c.pwp;
    p->redodez_water_factors(s);
    EXPECT_DOUBLE_EQ(p->wf_edi, c.wf) << c.edi << " " << c.theta << " " << c.pwp << " " << c.awri;
  }
  // Before emergence the indices do not count.
  auto p = sow();
  // Stage 0.85 exactly still counts as not emerged, so the index of 2 that would give 0.75 is
  // ignored.
  p->devstg = 0.85;
  p->edi = 2;
  p->redodez_water_factors(s);
  EXPECT_DOUBLE_EQ(p->wf_edi, 1.0);
}

// A wfak of 0 is replaced by 0.001 on the crop itself. With so small a value the curve hardly
// bends the index factor of 0.9, hence the tolerance of 0.03 %. The curve value goes into r, while
// r_sum collects a different factor, 1.0 on this day.
TEST_F(Redodez, WaterCurveWithWfakZero) {
  auto p = sow();
  p->wfak = 0;
  p->devstg = 1;
  p->awri = 100;
  p->edi = -0.3;
  p->theta_mean = 10;
  p->pwp_mean = 12;
  p->redodez_water_factors(s);
  EXPECT_DOUBLE_EQ(p->wfak, 0.001);
  EXPECT_NEAR(p->wf_curve, 0.9, 0.9 * 0.0003);
  EXPECT_DOUBLE_EQ(p->r, p->wf_curve);
  EXPECT_DOUBLE_EQ(p->r_sum, 1.0);  // the dry-season factor of the day
}

// Both calls have the same inputs, so the change comes from carried state. The first gives about
// 0.5 and leaves low_days at 0; the second raises low_days to 1 and the flag of 2 then lifts the
// factor back to 1.0.
TEST_F(Redodez, RecoveryAfterTwoStressedDays) {
  auto p = sow();
  p->wfak = 0.001;
  p->devstg = 1;
  p->siwa_lai = 2;
  p->leaf_dry_flag = 2;
  p->edi = 0;
  p->awri = 50;
  p->theta_mean = 30;
  p->pwp_mean = 12;
  p->redodez_water_factors(s);
  EXPECT_NEAR(p->wf_curve, 0.5, 1e-3);
  EXPECT_DOUBLE_EQ(p->low_days, 0);
  p->redodez_water_factors(s);
  EXPECT_DOUBLE_EQ(p->low_days, 1);
  EXPECT_DOUBLE_EQ(p->wf_curve, 1.0);
}

// The same index and soil water give a factor of 0.7 in DroughtIndexRules, and nlim is set to 0.4,
// so both values of 1.0 must come from the winter rule.
TEST_F(Redodez, WinterDaysOfKind2HaveNoWaterOrNitrogenLimit) {
  auto p = sow(2, 290);
  p->devstg = 1;
  p->edi = -99.9;
  p->theta_mean = 20;
  p->nlim = 0.4;
  s.ks.tag = 310;
  p->redodez_water_factors(s);
  EXPECT_DOUBLE_EQ(p->wf_curve, 1.0);
  EXPECT_DOUBLE_EQ(p->nlim, 1.0);
}

// ---- nitrogen ------------------------------------------------------------------------------------

TEST_F(Redodez, DemandOfTheDayIsLimited) {
  struct {
    double nct0, demand;
  } cases[] = {{-1, 0}, {1.8, 1.8}, {2.0, 2.0}, {2.5, 1.5}};
  for (const auto& c : cases) {
    auto p = sow();
    p->devstg = 1;
    p->nct0 = c.nct0;
    double d = 0;
    p->redodez_n_uptake(s, d);
    EXPECT_DOUBLE_EQ(p->n_dem_day, c.demand) << c.nct0;
    EXPECT_EQ(d, -9999);
  }
}

// Every call adds nct0 = 1.2 to the target: 4.2, 5.4, 6.6, 7.8. At stage 2 the limit is uptake
// over target, 4 / 6.6 = 0.61 in the third call. In the fourth, 7.4 / 7.8 is above 0.9 and no
// limit applies.
TEST_F(Redodez, TargetGrowsByNct0PerDayAfterEmergence) {
  auto p = sow();
  p->devstg = 1;
  p->emerg_days = 5;
  double d = 0;
  p->redodez_n_uptake(s, d);
  EXPECT_EQ(p->emerg_days, 7);
  EXPECT_DOUBLE_EQ(p->n_target, 3.5 * 1.2);
  p->redodez_n_uptake(s, d);
  EXPECT_DOUBLE_EQ(p->n_target, 4.5 * 1.2);
  // Behind the target beyond stage 1.2: the ratio limits; from 0.9 it counts as 1.
  p->devstg = 2;
  s.ks.kumpflent = 4;
  p->redodez_n_uptake(s, d);  // target 5.5 x 1.2 = 6.6
  EXPECT_NEAR(p->nlim, 4 / 6.6, 1e-12);
  s.ks.kumpflent = 7.4;
  p->redodez_n_uptake(s, d);  // target 7.8: 0.949
  EXPECT_DOUBLE_EQ(p->nlim, 1.0);
}

// Mass flow is served first and the remaining demand of 1 is spread over the rooted layers by
// their nitrate. Layer 1 loses 1 by mass flow and 0.45 actively, leaving 8.55; layer 2 loses 0.5.
// The active part adds up to 0.95, not 1, because the shares divide by the 20 present before the
// mass flow.
TEST_F(Redodez, MassFlowAndActiveUptake) {
  auto p = sow_taking_n(20, 12, 10);
  s.entz[1] = 2;
  p->redodez_n_uptake(s, p->n_demand_day);
  EXPECT_DOUBLE_EQ(s.n2crop[1], 1);  // min(2 / 20 x 10, 10 - 1)
  EXPECT_DOUBLE_EQ(s.n2crop[2], 0);
  EXPECT_DOUBLE_EQ(p->n_rest, 1);
  EXPECT_DOUBLE_EQ(p->nin_rooted, 20);
  EXPECT_DOUBLE_EQ(p->upt_share[1], 0.45);  // 9 of the 20 before the mass flow
  EXPECT_DOUBLE_EQ(p->upt_act[1], 0.45);
  EXPECT_DOUBLE_EQ(p->upt_act[2], 0.5);
  EXPECT_NEAR(s.ks.nin[1], 8.55, 1e-12);
  EXPECT_NEAR(s.ks.nin[2], 9.5, 1e-12);
  EXPECT_DOUBLE_EQ(p->theta_mean, 20);
  EXPECT_DOUBLE_EQ(p->pwp_mean, 12);
  EXPECT_DOUBLE_EQ(p->trans_sum, 2);
  // nupt = mass flow + active + NSAAT - kumpflent
  EXPECT_NEAR(s.nupt, 1 + 0.95 + 3 - 3, 1e-12);
  EXPECT_DOUBLE_EQ(p->n_demand_day, -9999);
}

// A stony layer holds (1 - stones/100) x bofeu mm: its mass flow is that of a
// stone-free layer holding the same water.
TEST_F(Redodez, MassFlowOfAStonyLayerIsThatOfTheWaterItHolds) {
  const struct {
    double stones, mm, taken;
  } cases[] = {{0, 20, 1}, {40, 20, 1}, {75, 20, 1}, {40, 8, 2.5}, {50, 1, 9}};  // min(2 / mm x 10, 10 - 1)
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stones) + " % stones, " + std::to_string(c.mm) + " mm");
    auto p = sow_taking_n(20, 12, 10);
    soil_profile->stone_content[1] = c.stones;
    s.ks.bofeu[1] = c.mm / (1 - c.stones / 100);
    s.entz[1] = 2;
    s.entz[2] = 0;
    p->redodez_n_uptake(s, p->n_demand_day);
    EXPECT_NEAR(s.n2crop[1], c.taken, 1e-12);
  }
}

// Layer 1 gives 0.5 / 14 x 14 = 0.5 by mass flow and then counts with 13.5, not 14. Layer 2 has no
// water uptake but still supplies its 1/15 of the remaining 1.5.
TEST_F(Redodez, ActiveShareFollowsTheNitrateLeftAfterTheMassFlow) {
  auto p = sow_taking_n(14, 12, 0);
  s.ks.nin[1] = 14;
  s.ks.nin[2] = 1;
  s.entz[1] = 0.5;
  p->redodez_n_uptake(s, p->n_demand_day);
  EXPECT_DOUBLE_EQ(s.n2crop[1], 0.5);
  EXPECT_DOUBLE_EQ(p->n_rest, 1.5);
  EXPECT_NEAR(p->upt_act[1], 1.35, 1e-12);  // 1.5 x 13.5 / 15
  EXPECT_NEAR(p->upt_act[2], 0.1, 1e-12);
}

// With 0.8 nitrate the reserve of 1 would make the limit negative, so nothing is taken. Without
// growth yesterday there is no mass flow. With no water the division by 0 must end at the limit of
// 10 - 1 = 9 and leave finite numbers in the soil and in nupt.
TEST_F(Redodez, MassFlowEdgeCases) {
  struct {
    const char* what;
    double nin, bofeu, g_above, taken;
  } cases[] = {{"little nitrate", 0.8, 20, 10, 0}, {"no growth yesterday", 10, 20, 0, 0},
               {"no water left", 10, 0, 10, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = sow();
    p->devstg = 1;
    p->g_above = c.g_above;
    s.ks.wutief = 1;
    set_soil(c.bofeu, 12, c.nin);
    s.n2crop = {};
    s.entz = {};
    s.entz[1] = 2;
    p->redodez_n_uptake(s, p->n_demand_day);
    EXPECT_DOUBLE_EQ(s.n2crop[1], c.taken);
    EXPECT_TRUE(std::isfinite(s.ks.nin[1]));
    EXPECT_TRUE(std::isfinite(s.nupt));
  }
}

// A rooting depth of 15 exceeds the profile, and the layers summed stop at 10. Their nitrate of 5
// each gives 50.
TEST_F(Redodez, RootedLayersStopAtTheProfile) {
  auto p = sow();
  s.ks.wutief = 15;
  double d = 0;
  p->redodez_n_uptake(s, d);
  EXPECT_EQ(p->n_rooted, 10);
  EXPECT_DOUBLE_EQ(p->nin_rooted, 50);
}

// Demand above 0.4 is split by the season curve: of the 1.0 above it, the share w goes to fixation
// and the rest stays as soil demand. Both parts together remain 1.4, and the fixed part is handed
// to the soil as symb_n.
TEST_F(Redodez, LegumeRuleAsItStands) {
  siwap_row row = default_siwap();
  set_column(row, "LEGUM", "1");
  use_siwap(row);
  auto p = sow();
  p->pt_day = 150;
  p->n_demand_day = 1.4;
  p->redodez_n_demand(s);
  const double w = season_curve(150, 0, 2.66, 9000);
  EXPECT_NEAR(p->n_demand_day, (1 - w) * 1.0 + 0.4, 1e-12);
  EXPECT_NEAR(p->n_extra, 1.4 - p->n_demand_day, 1e-12);
  EXPECT_DOUBLE_EQ(s.symb_n, p->n_extra);
  // In the day the demand handed on is never above 0.4: no fixation.
  p->n_demand_day = 0;
  weather->make = [](int, int) { return synthetic_day{15, 1500}; };
  for (int d = 0; d < 40; ++d) {
    next_day(*p);
    EXPECT_EQ(p->n_extra, 0);
  }
}

// ---- fertilisation requests ---------------------------------------------------------------------

TEST_F(Redodez, RequestsAtTheDcThresholds) {
  auto p = sow();
  p->autofert_on = true;
  p->dc_thr = {30, 50, 0, 0};
  struct {
    double dc;
    bool req;
    int ix;
  } days[] = {{25, false, 1}, {31, true, 2}, {32, false, 2}, {51, true, 3}, {60, false, 3}};
  for (const auto& d : days) {
    p->autofert_req = false;  // the frame clears it
    p->dc_state = d.dc;
    p->fertilisation_request(s);
    EXPECT_EQ(p->autofert_req, d.req) << d.dc;
    EXPECT_EQ(p->autofert_ix, d.ix) << d.dc;
  }
  EXPECT_FALSE(p->autofert_on);
  const auto q = queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0], std::make_pair(std::string("autofert1 at DC=31"), 1));
  EXPECT_EQ(q[1], std::make_pair(std::string("autofert2 at DC=51"), 1));
}

// One call makes at most one request, so the second threshold waits for the next day although
// 55.25 is already past both. Both messages therefore show the same DC value.
TEST_F(Redodez, AJumpOverTwoThresholdsAsksOnTwoDays) {
  auto p = sow();
  p->autofert_on = true;
  p->dc_thr = {30, 50, 0, 0};
  p->dc_state = 25;
  p->fertilisation_request(s);
  p->dc_state = 55.25;
  p->fertilisation_request(s);
  EXPECT_TRUE(p->autofert_req);
  p->autofert_req = false;
  p->fertilisation_request(s);
  EXPECT_TRUE(p->autofert_req);
  p->autofert_req = false;
  p->fertilisation_request(s);
  EXPECT_FALSE(p->autofert_req);
  const auto q = queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].first, "autofert1 at DC=55.25");
  EXPECT_EQ(q[1].first, "autofert2 at DC=55.25");
}

// After the fourth request the index is 5, past the last threshold. Switching the requests off
// there keeps a later DC value of 90 from looking up a fifth one.
TEST_F(Redodez, AfterTheFourthThresholdRequestsStop) {
  auto p = sow();
  p->autofert_on = true;
  p->dc_thr = {10, 20, 30, 40};
  for (double dc : {11, 21, 31, 41}) {
    p->dc_state = dc;
    p->fertilisation_request(s);
    EXPECT_TRUE(p->autofert_req) << dc;
  }
  EXPECT_EQ(p->autofert_ix, 5);
  EXPECT_FALSE(p->autofert_on);
  p->autofert_req = false;
  p->dc_state = 90;
  p->fertilisation_request(s);
  EXPECT_FALSE(p->autofert_req);
  EXPECT_EQ(queued().size(), 4u);
}

}  // namespace
}  // namespace redodez_test
