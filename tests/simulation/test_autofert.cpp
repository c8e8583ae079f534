// Automatic fertilisation on one hand-checked rule: the four stages, the
// corrections and their clamp, the N-min credit with stone factors, organic
// credits, the fatal stops and the reset between runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/message_list.h"
#include "frame/parameter_tables.h"
#include "frame/state_records.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "simulation/autofert.h"
#include "simulation/day_modules.h"
#include "simulation/management_step.h"
#include "soil/soil_profile.h"
#include "tests/support/test_env.h"

namespace {

// Rule 1: the base case. Rule 2: the previous crop's by-products.
constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, TBED, TUNB, K_STAB, K_AKT, CNR_OBS) values (1, 'NORM', 1, 1, 0.002, 0.02, 10);
insert into sbacrop (sba_crop_id, N2, N3_m, N3_l, N3_h, yield_low, yield_high, N_decrease, N_increase, nominal_N,
                     sample_depth, N_p_crop_bp_rem, N_p_crop_bp_left, min_N_top, max_N1) values
  (1, 40, 30, 20, 50, 60, 90, 10, 20, 160, 60, 0, 10, 40, 80),
  (2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60, 15, 10, 0, 0);
insert into GVOPFLAN (ITEM_IX, NAME, SBA_ID, N_GEHALT) values
  (8, 'Weizen', 1, 1), (9, 'Raps', 2, 1), (5, 'ohne Regel', NULL, 1), (6, 'ohne N', 1, 0);
insert into GVOOPSPA (ITEM_IX, NAME, sba_id, OD, CNR, K, ETA) values
  (10, 'Guelle', 3, 1, 12, 0.1, 0.2), (4, 'Stroh', 4, 0, 80, 0.1, 0.2), (35, 'Sonder', 3, 1, 10, 0.1, 0.2);
insert into sbamanure (sba_crop_id, sba_om_id, T1, T2, mdae_T1, mdae_T2) values (1, 3, 400, 500, 20, 60);
)sql";

// Each test starts from crop 8 sown with an expected yield of 70, under rule 1, on day 100 of
// 2001. The record autofert, soil_profile, cur_scenario and msg_list are globals that outlive a
// test, so SetUp builds them and TearDown takes them down again.
class Autofert : public ::testing::Test {
 protected:
  // The database is opened and filled when the fixture is constructed, which is before SetUp runs,
  // so the sowing there already finds its rows.
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};
  sysstat s{};

  void SetUp() override {
    init_messages();
    init_autofert(autofert);
    soil_profile = std::make_unique<soilprofil>();
    soilprofil& p = *soil_profile;
    p.layer_count = 9;
    p.fat[1] = 40;
    p.mdae00_30 = p.mdae30_60 = p.mdae60_90 = 100;
    // N-min: 30 kg in layers 1-3, 20 kg in layers 4-6, 5 kg in layer 7.
    s.ks.tag = 100;  // 10.04.2001
    s.ks.jahr = 2001;
    for (int i = 1; i <= 3; ++i) s.ks.nin[i] = 10;
    // Ammonium here and nitrate in the layers above show that both kinds enter the credit. Layer 7
    // matters only for a sample depth of 90, since the base rule samples down to 60 and so counts
    // 30 + 20 = 50.
    s.ks.amn[4] = 20;
    s.ks.nin[7] = 5;
    // A yield of 70 lies between yield_low 60 and yield_high 90, so the base case carries no yield
    // correction.
    autofert_sowing(autofert, 8, 70);
  }
  void TearDown() override {
    soil_profile.reset();
    cur_scenario.mnmt.reset();
    init_autofert(autofert);
    close_parm_tables();
    msg_list.clear();
    // fatal_text switches unattended mode on and leaves it on, so it is switched off here for the
    // tests that follow.
    gorvo::platform::set_unattended(false);
  }

  // The calls share the record autofert, and each one moves it on by a stage. The position in the
  // result therefore names the stage: 1a, 1b, 2, 3, and then a request after the last stage.
  std::vector<double> requests(int n) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(autofert_amount(autofert, s));
    return out;
  }

  // The text of the program end of one request.
  std::string fatal_text() {
    // In unattended mode the fatal stop arrives as a program_end exception whose text can be
    // compared. A request that returns normally yields "no end", which makes the comparison fail
    // with a readable value.
    gorvo::platform::set_unattended(true);
    try {
      autofert_amount(autofert, s);
    } catch (const gorvo::platform::program_end& e) {
      return e.text;
    }
    return "no end";
  }
};

// Stage 1a is capped at max_N1 80, 1b hands out the rest, stage 2 gives N2 40 and stage 3 gives
// N3_m 30. The fifth request repeats the 30 but writes no message, because the four stage lines
// are still the last ones in the list.
TEST_F(Autofert, FourStagesOfTheBaseRule) {
  // nominal 160 - credit (30 + 20) = 110: 80 now, 30 deferred.
  EXPECT_EQ(requests(5), (std::vector<double>{80, 30, 40, 30, 30}));
  EXPECT_DOUBLE_EQ(autofert.nmin_credit, 50);
  EXPECT_DOUBLE_EQ(autofert.exp_yield, 70);
  std::vector<std::string> tail(msg_list.end() - 4, msg_list.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"  1: autofert 1a", "  2: autofert 1b", "  3: autofert 2",
                                            "  4: autofert 3"}));
}

// The correction is added to nominal_N before the credit of 50 is taken off. By-products removed
// gives 160 - 15 - 50 = 95, that is 80 now and 15 deferred. The sum of 25 is high yield 20 + heavy
// soil 20 - by-products 15, and then 160 + 25 - 50 = 135 leaves 55 for stage 1b.
TEST_F(Autofert, CorrectionsOfStage1a) {
  struct tcase {
    const char* what;
    double sowing;
    int prev_crop;
    bool removed;
    double fat;
    bool early;
    // The field third is compared with the fourth request, stage 3, whose amount follows the
    // yield: 20 when low, 30 in between, 50 when high. Stage 2 is requested on the way but not
    // compared.
    double correction, first, second, third;
  };
  const std::vector<tcase> cases = {
      {"previous crop, by-products left", 70, 9, false, 40, false, -10, 80, 20, 30},
      {"previous crop, by-products removed", 70, 9, true, 40, false, -15, 80, 15, 30},
      {"low yield", 55, 0, true, 40, false, -10, 80, 20, 20},
      {"high yield", 95, 0, true, 40, false, 20, 80, 50, 50},
      {"heavy soil", 70, 0, true, 60, false, 20, 80, 50, 30},
      {"early preceding crop", 70, 0, true, 40, true, -8, 80, 22, 30},
      {"sum 25", 95, 9, true, 60, false, 25, 80, 55, 50},
      {"sum exactly 40", 95, 0, true, 60, false, 40, 80, 70, 50},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a fresh record the stages done by the previous row would still count, and the first
    // request would not be stage 1a.
    init_autofert(autofert);
    autofert_sowing(autofert, 8, c.sowing);
    autofert.prev_crop = c.prev_crop;
    autofert.bp_removed = c.removed;
    autofert.early_crop = c.early;
    // The profile is not part of the autofert record and keeps the value of the previous row, so
    // each row sets it again.
    soil_profile->fat[1] = c.fat;
    const auto got = requests(4);
    EXPECT_DOUBLE_EQ(autofert.correction, c.correction);
    EXPECT_DOUBLE_EQ(got[0], c.first);
    EXPECT_DOUBLE_EQ(got[1], c.second);
    EXPECT_DOUBLE_EQ(got[3], c.third);
  }
}

// Day 140 of the year before counts as 140 + 365 = 505, beyond T2 500, so the share stays at
// mdae_T2, 60 percent. Without the clamp the amount would be 160 - 55 - 50 = 55 instead of 70.
TEST_F(Autofert, TheCorrectionIsClampedTo40) {
  // Organic credit 0.6 x 75 = 45 (day 140 lies past T2) and by-products
  // left 10: -55 becomes -40.
  add_autofert_event(autofert, "19.05.2000", 10, 75);
  autofert.prev_crop = 9;
  autofert.bp_removed = false;
  EXPECT_DOUBLE_EQ(autofert_amount(autofert, s), 70);  // 160 - 40 - 50
  EXPECT_DOUBLE_EQ(autofert.correction, -40);
}

// Between T1 400 and T2 500 the share rises in a straight line from 20 to 60 percent, and day 465
// is 65 hundredths of the way. Kind 4 is recorded but finds no row in sbamanure and adds nothing.
// Kind 35 is dropped although it has the same sba_id as kind 10, so the kind number itself
// decides.
TEST_F(Autofert, OrganicCreditWithinTheRuleWindow) {
  // Day 100 counts as 465: (0.2 + 0.4 x 65 / 100) x 50 = 23.
  add_autofert_event(autofert, "09.04.2000", 10, 50);
  add_autofert_event(autofert, "09.04.2000", 4, 50);   // no rule for the kind
  add_autofert_event(autofert, "09.04.2000", 35, 50);  // never recorded
  EXPECT_EQ(autofert.events.size(), 2u);
  autofert_amount(autofert, s);
  EXPECT_NEAR(autofert.correction, -23, 1e-12);
  EXPECT_NEAR(autofert.deferred, 7, 1e-12);  // 137 - 50 = 87: 80 now
}

// Stage 1a gives nothing here and the whole amount moves to stage 1b. There it comes out in one
// piece: 88 is above max_N1 80, so that cap does not apply to a deferred amount.
TEST_F(Autofert, ARecentOrganicApplicationDefersTheWholeAmount) {
  // Day 95 of the same year, five days before the request: credit
  // (0.2 + 0.4 x 60 / 100) x 50 = 22, amount 160 - 22 - 50 = 88.
  add_autofert_event(autofert, "05.04.2001", 10, 50);
  EXPECT_NEAR(autofert_amount(autofert, s), 0, 1e-12);
  EXPECT_NEAR(autofert_amount(autofert, s), 88, 1e-12);
}

// The deferred part shows the credit: 160 - 30 = 130 leaves 50 after the first 80, 160 - 50 = 110
// leaves 30, and 160 - 55 = 105 leaves 25.
TEST_F(Autofert, CreditsOfTheSampledDepths) {
  struct tcase {
    double depth, first, second;
  };
  // 30: only 30 kg; 60: 50 kg; 90: 55 kg.
  for (const tcase& c : {tcase{30, 80, 50}, tcase{60, 80, 30}, tcase{90, 80, 25}}) {
    SCOPED_TRACE(c.depth);
    env.db().exec("update sbacrop set sample_depth = ? where sba_crop_id = 1", {c.depth});
    init_autofert(autofert);
    autofert_sowing(autofert, 8, 70);
    const auto got = requests(2);
    EXPECT_DOUBLE_EQ(got[0], c.first);
    EXPECT_DOUBLE_EQ(got[1], c.second);
  }
}

TEST_F(Autofert, TheDemandIsRaisedToTheMinimumTopValue) {
  // The rule is changed after SetUp has already sown, so the request has to work with the row as
  // it stands now and not with values from the time of sowing.
  env.exec("update sbacrop set nominal_N = 60, min_N_top = 80 where sba_crop_id = 1");
  // 60 - 50 = 10, raised so that amount + credit = 80.
  EXPECT_EQ(requests(2), (std::vector<double>{30, 0}));
}

// The upper limits belong to the better class: exactly 10 still gives the full factor and exactly
// 30 still gives 0.8.
TEST_F(Autofert, StoneFactors) {
  EXPECT_DOUBLE_EQ(stone_factor(10), 1.0);
  EXPECT_DOUBLE_EQ(stone_factor(10.01), 0.8);
  EXPECT_DOUBLE_EQ(stone_factor(30), 0.8);
  EXPECT_DOUBLE_EQ(stone_factor(30.01), 0.6);
}

// The factor belongs to each 30 cm section: 20 percent stones turn 30 kg into 24, 40 percent turn
// 20 kg into 12, so 36 kg are credited.
TEST_F(Autofert, StoneContentsReduceTheCredit) {
  soilprofil& p = *soil_profile;
  for (int i = 1; i <= 3; ++i) p.stone_content[i] = 20;
  for (int i = 4; i <= 6; ++i) p.stone_content[i] = 40;
  autofert_amount(autofert, s);
  EXPECT_DOUBLE_EQ(autofert.stone[1], 20);
  EXPECT_DOUBLE_EQ(autofert.stone[2], 40);
  EXPECT_DOUBLE_EQ(autofert.nmin_credit, 0.8 * 30 + 0.6 * 20);

  struct tcase {
    int layers;
    double s1, s2, s3;
  };
  // Each layer holds its own number, so the mean tells which layers went into it. With 5 layers
  // the second section is (4 + 5) / 2 = 4.5, with 8 the third is (7 + 8) / 2 = 7.5, and a section
  // without layers gives 0.
  for (int i = 1; i <= 9; ++i) p.stone_content[i] = i;
  for (const tcase& c : {tcase{0, 0, 0, 0}, tcase{2, 1.5, 0, 0}, tcase{5, 2, 4.5, 0}, tcase{8, 2, 5, 7.5}}) {
    SCOPED_TRACE(c.layers);
    p.layer_count = c.layers;
    init_autofert(autofert);
    autofert_sowing(autofert, 8, 70);
    autofert_amount(autofert, s);
    EXPECT_DOUBLE_EQ(autofert.stone[1], c.s1);
    EXPECT_DOUBLE_EQ(autofert.stone[2], c.s2);
    EXPECT_DOUBLE_EQ(autofert.stone[3], c.s3);
  }
}

// The entry with code 12 comes first and names crop 9, yet the search passes over it to the entry
// with code 1. Crop 8 and yield 70 from there give the same 80 as a real sowing.
TEST_F(Autofert, WithoutACropTheNextSowingOfTheScheduleCounts) {
  init_autofert(autofert);
  cur_scenario.mnmt = init_management("", "DEMO_");
  mndobj& m = *cur_scenario.mnmt;
  Tmmtent* sowing12 = m.make_node();
  Tmmtent* sowing1 = m.make_node();
  sowing12->mmt = TmmtRec{"01.04.2001", 12, 50, 9, "*", false};
  sowing1->mmt = TmmtRec{"02.04.2001", 1, 70, 8, "*", false};
  sowing12->next = sowing1;
  sowing1->next = m.tail;
  m.head = m.current = sowing12;
  EXPECT_DOUBLE_EQ(autofert_amount(autofert, s), 80);
  EXPECT_EQ(autofert.crop, 8);
}

TEST_F(Autofert, NoSowingAheadIsFatalError121) {
  init_autofert(autofert);
  cur_scenario.mnmt = init_management("", "DEMO_");
  mndobj& m = *cur_scenario.mnmt;
  Tmmtent* sowing12 = m.make_node();
  sowing12->mmt = TmmtRec{"01.04.2001", 12, 50, 9, "*", false};  // code 12 does not count
  sowing12->next = m.tail;
  m.head = m.current = sowing12;
  EXPECT_EQ(fatal_text(), fatal_error_text(121));

  m.current = nullptr;  // every measure lay before the start
  EXPECT_EQ(fatal_text(), fatal_error_text(121));
}

// Crop 5 has no rule at all, while crop 6 has rule 1 but an N content of 0. Both end in the same
// stop, with the crop number appended to the text.
TEST_F(Autofert, ACropWithoutRuleOrNContentIsFatalError122) {
  autofert_sowing(autofert, 5, 70);
  EXPECT_EQ(fatal_text(), fatal_error_text(122) + " 5");
  autofert_sowing(autofert, 6, 70);
  EXPECT_EQ(fatal_text(), fatal_error_text(122) + " 6");
}

TEST_F(Autofert, SowingStartsTheStagesAnewAndKeepsTheEvents) {
  requests(3);
  add_autofert_event(autofert, "01.04.2001", 10, 10);
  autofert_sowing(autofert, 8, 70);
  EXPECT_FALSE(autofert.done_1a || autofert.done_1b || autofert.done_2 || autofert.done_3);
  EXPECT_DOUBLE_EQ(autofert.deferred, 0);
  EXPECT_EQ(autofert.events.size(), 1u);
}

// The harvested crop 8 becomes the previous crop of the next one, and the second argument goes
// into bp_removed. Both feed the by-product correction of the following stage 1a.
TEST_F(Autofert, HarvestClearsEventsAndStages) {
  add_autofert_event(autofert, "01.04.2001", 10, 10);
  requests(2);
  autofert.early_crop = true;
  autofert_harvest(autofert, false);
  EXPECT_EQ(autofert.prev_crop, 8);
  EXPECT_FALSE(autofert.bp_removed);
  EXPECT_TRUE(autofert.events.empty());
  EXPECT_FALSE(autofert.done_1a || autofert.done_1b);
  EXPECT_FALSE(autofert.early_crop);
  EXPECT_EQ(autofert.crop, 0);  // no crop object
}

TEST_F(Autofert, EveryRunStartsClean) {
  // Run A ends in the middle of its crop, after stage 1b.
  add_autofert_event(autofert, "01.04.2001", 10, 10);
  requests(2);
  autofert.early_crop = true;
  autofert.prev_crop = 9;

  // Run B: its set-up seeds from a state without organic matter.
  sysstat b{};
  // Day 0 of 2001 stands for 31.12.2000, the state before the first simulated day.
  b.ks.tag = 0;
  b.ks.jahr = 2001;
  seed_autofert_events(autofert, b);
  EXPECT_TRUE(autofert.events.empty());
  EXPECT_EQ(autofert.prev_crop, 0);
  EXPECT_FALSE(autofert.early_crop);
  EXPECT_TRUE(autofert.bp_removed);
  EXPECT_DOUBLE_EQ(autofert.deferred, 0);

  // The seeding state has no crop, so one must be sown before the request. The message list is
  // restarted as well, so that the stage line gets number 1 and shows that stage 1a was reached
  // again.
  autofert_sowing(autofert, 8, 70);
  init_messages();
  EXPECT_DOUBLE_EQ(autofert_amount(autofert, s), 80);
  EXPECT_EQ(msg_list.back(), "  1: autofert 1a");
}

// The amount is the sum of the first three zones divided by the kind's CNR: 3 x 120 / 12 = 30.
// Events are dated to the day of the state, here day 0 of 2001, and the slots of kind -1, 0 and 35
// leave no event.
TEST_F(Autofert, SeedingRecordsTheStatesOrganicMatter) {
  open_parm_tables();
  sysstat b{};
  b.ks.tag = 0;
  b.ks.jahr = 2001;
  b.ks.pnr = 9;
  b.ks.ops[1].kind = 10;  // organic fertiliser, CNR 12
  for (int z = 1; z <= 3; ++z) b.ks.ops[1].amount[z] = 120;
  b.ks.ops[1].amount[4] = 999;  // below the counted zones
  b.ks.ops[2].kind = 4;  // residue: counts 0
  b.ks.ops[2].amount[1] = 800;
  b.ks.ops[3].kind = -1;  // the built-in kind has no row
  b.ks.ops[5].kind = 35;  // never recorded
  seed_autofert_events(autofert, b);
  EXPECT_EQ(autofert.crop, 9);
  ASSERT_EQ(autofert.events.size(), 2u);
  EXPECT_EQ(autofert.events[0].date, "31.12.2000");
  EXPECT_EQ(autofert.events[0].kind, 10);
  EXPECT_DOUBLE_EQ(autofert.events[0].n_amount, 30);
  EXPECT_EQ(autofert.events[1].kind, 4);
  EXPECT_DOUBLE_EQ(autofert.events[1].n_amount, 0);
}

// The module is checked through a side effect: the seeding clears the stages of the global record,
// so a done_1a set beforehand must be gone.
TEST_F(Autofert, TheDaysFertilisationModuleSeedsTheRunsEvents) {
  autofert.done_1a = true;
  modules_of_day().fertilisation.seed_autofert_events(s);
  EXPECT_FALSE(autofert.done_1a);
}

}  // namespace
