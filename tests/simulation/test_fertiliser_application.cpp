// Organic and mineral fertilisers on a small state: hand-checked amounts,
// the exact messages, the slot rules, sample adaptation and the mixing of
// tilled layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/manure_samples.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "simulation/autofert.h"
#include "simulation/cycle.h"
#include "simulation/day_modules.h"
#include "simulation/fertiliser_application.h"
#include "simulation/management_step.h"
#include "soil/pore_space.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_turnover.h"
#include "tests/support/test_env.h"

namespace {

// Material rows give dry matter and carbon as fractions (0.25, 0.4), while the samples in
// gvo_sldat give percent (20, 35). Kinds 1 to 7 differ only in name and K, so K alone sets them
// apart when a slot must go. Their MOR is 0; kind 8 has 0.5. Kind 12 has zero dry matter for the
// refusal case.
constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, TBED, TUNB, K_STAB, K_AKT, CNR_OBS) values (1, 'NORM', 1, 1, 0.002, 0.02, 10);
insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, TS_GEHALT, C_GEH_TS, MOR) values
  (1, 'k1', 0.1, 0.2, 20, 0.5, 0.4, 0), (2, 'k2', 0.2, 0.2, 20, 0.5, 0.4, 0), (3, 'k3', 0.3, 0.2, 20, 0.5, 0.4, 0),
  (4, 'k4', 0.4, 0.2, 20, 0.5, 0.4, 0), (5, 'k5', 0.5, 0.2, 20, 0.5, 0.4, 0), (6, 'k6', 0.6, 0.2, 20, 0.5, 0.4, 0),
  (7, 'k7', 0.7, 0.2, 20, 0.5, 0.4, 0),
  (8, 'Guelle', 0.1, 0.2, 10, 0.25, 0.4, 0.5),
  (11, 'cattle slurry#1', 0.2, 0.25, 10, 0.08, 0.4, 1.0),
  (12, 'dry nothing', 0.2, 0.25, 10, 0, 0.4, 1.0);
insert into GVOMINDG (ITEM_IX, NAME, AMMANTEIL, NINHITI) values (1, 'KAS', 50, 0.05), (2, 'Harnstoff', 100, NULL);
insert into gvo_sldat (rec_nr, fname, DATUM, TS_GEHALT, NT_GEHALT, CT_GEHALT, STX) values
  (1, 'DEMO_', '2001-03-01', 20, 2.5, 35, 1),
  (2, 'DEMO_', '2001-03-02', 10, 0, 30, 11),
  (3, 'DEMO_', '2001-03-03', 50, 0, 40, 8);
)sql";

class Application : public ::testing::Test {
 protected:
  // Built before SetUp runs and destroyed after TearDown, so the tables are opened and closed
  // while the test database exists.
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};
  sysstat s{};
  // The run's turnover object, which takes the inhibitor.
  soilprofil profile;
  turnover_parms parms;

  // Much of what the applications use is global: the message queue, the automatic fertilisation,
  // the crop results and the turnover object. Each is set afresh here so that no test depends on
  // the one before it. The parameter tables come first, on the database that env has filled.
  void SetUp() override {
    open_parm_tables();
    ess_connex = std::make_unique<TEssGvoConnex>();
    init_messages();
    init_autofert(autofert);
    // Day 74 of a year without a leap day: 31 + 28 + 15.
    s.ks.tag = 74;  // 15.03.2001
    s.ks.jahr = 2001;
    crop_results.clear();
    // ANegativeAmountIsTheCarbonOfTheLastByProducts overwrites this entry by index, so it must
    // stay the first. The value -99 stands for no by-products.
    crop_results.push_back(cr_res_lst{"C-Pool(NP)", -99, nullptr});
    profile.layer_count = 3;
    soil_obj = std::make_unique<boden>(s, 0, parms, profile, "-");
    soil_obj->inhib_rate = -1;  // no fertiliser has set it
  }
  // Only some tests create manure_adapt, but it is dropped after each one: a leftover would let
  // the sampled manure be adapted in the test that expects it to be ignored. The unattended
  // switch, set by the fatal error test, is put back for the same reason.
  void TearDown() override {
    soil_obj.reset();
    manure_adapt.reset();
    crop_results.clear();
    ess_connex.reset();
    close_parm_tables();
    msg_list.clear();
    gorvo::platform::set_unattended(false);
  }

  // Copies the texts in queue order and leaves out the message class, which
  // TheMessageClassIsTheCallers checks by itself.
  std::vector<std::string> queued() const {
    std::vector<std::string> out;
    for (const TMsg_rec* q = ess_connex->first_msg; q; q = q->next) out.push_back(q->message);
    return out;
  }
};

// ---- organic materials ----------------------------------------------------------------

TEST_F(Application, SlurryHandCase) {
  // 1000 kg C at C/N 10 carry 100 kg organic N, and MOR 0.5 adds 50 kg mineral N. Five days
  // without tillage lose a fifth of the mineral part, 10 kg, so 40 kg reach the ammonium of layer
  // 1. The first message reports 150 kg, the sum before the loss.
  apply_om(0, 8, 5, "0", s, 1000);
  EXPECT_DOUBLE_EQ(s.z_wasser, 0.75);  // (100 - 25) x 1000 / (25 x 100 x 40)
  EXPECT_DOUBLE_EQ(s.ks.bofeu[1], 0.75);
  EXPECT_DOUBLE_EQ(s.oDng_n, 100);
  EXPECT_DOUBLE_EQ(s.mDng_n, 50);
  EXPECT_DOUBLE_EQ(s.ngfv, 10);
  EXPECT_DOUBLE_EQ(s.ks.amn[1], 40);
  EXPECT_DOUBLE_EQ(s.nh4verl, 10);
  EXPECT_EQ(s.opsfra, 1);
  EXPECT_TRUE(s.new_ops);
  EXPECT_EQ(s.ks.ops[1].kind, 8);
  EXPECT_DOUBLE_EQ(s.ks.ops[1].amount[1], 1000);
  EXPECT_EQ(queued(), (std::vector<std::string>{"15.03.2001 150.0 kg N/ha OM:Guelle 1000 kg C/ha",
                                                "    NH4-loss:  10.0 kg N/ha"}));
  ASSERT_EQ(autofert.events.size(), 1u);
  EXPECT_EQ(autofert.events[0].date, "15.03.2001");
  EXPECT_EQ(autofert.events[0].kind, 8);
  EXPECT_DOUBLE_EQ(autofert.events[0].n_amount, 100);  // organic N only
}

TEST_F(Application, AmmoniaIsLostUnlessWorkedInWithinTwoDays) {
  struct tcase {
    int days;
    double amn, loss;
  };
  // The third argument is the number of days until tillage. The step lies between 2 and 3 days,
  // and a negative number counts as not worked in, so -5 loses the same 10 kg as 30 does.
  for (const tcase& c : {tcase{0, 50, 0}, tcase{1, 50, 0}, tcase{2, 50, 0}, tcase{3, 40, 10}, tcase{30, 40, 10},
                         tcase{-5, 40, 10}}) {
    SCOPED_TRACE(c.days);
    sysstat t{};
    t.ks.tag = 74;
    t.ks.jahr = 2001;
    // The state is new for each case but the queue is shared, so it is emptied before the messages
    // are counted.
    clear_messages(*ess_connex);
    apply_om(0, 8, c.days, "0", t, 1000);
    EXPECT_DOUBLE_EQ(t.ks.amn[1], c.amn);
    EXPECT_DOUBLE_EQ(t.ngfv, c.loss);
    EXPECT_DOUBLE_EQ(t.nh4verl, c.loss);
    // The loss has a message of its own, which is left out when nothing is lost.
    EXPECT_EQ(queued().size(), c.loss > 0 ? 2u : 1u);
  }
}

TEST_F(Application, TheMessageClassIsTheCallers) {
  // Five days bring the loss message as well, so both lines are checked for class 9.
  apply_om(9, 8, 5, "0", s, 1000);
  for (const TMsg_rec* q = ess_connex->first_msg; q; q = q->next) EXPECT_EQ(q->code, 9);
}

TEST_F(Application, SameKindTwiceAddsUpInOneSlot) {
  apply_om(0, 8, 0, "0", s, 1000);
  apply_om(0, 8, 0, "0", s, 500);
  EXPECT_EQ(s.opsfra, 1);
  EXPECT_DOUBLE_EQ(s.ks.ops[1].amount[1], 1500);
}

TEST_F(Application, AnAdaptedMaterialGetsASlotOfItsOwn) {
  manure_adapt = std::make_unique<manure_adapt_obj>("DEMO_");
  apply_om(0, 8, 0, "0", s, 1000);
  // Sample text "1": the samples of type "8" (the kind), TS 50 and CT 40.
  apply_om(0, 8, 0, "1", s, 1000);
  // Both slots hold kind 8, so the kind alone does not decide where an application goes once a
  // sample has changed the material.
  EXPECT_EQ(s.opsfra, 2);
  EXPECT_EQ(s.ks.ops[2].kind, 8);
  // fresh 1000 x 10000 / (25 x 40) = 10000 kg/ha; 10000 x 50 x 40 / 10000
  EXPECT_DOUBLE_EQ(s.ks.ops[2].amount[1], 2000);
}

TEST_F(Application, ASampleTextWithoutSampleAddsToTheKindsSlot) {
  manure_adapt = std::make_unique<manure_adapt_obj>("DEMO_");
  apply_om(0, 1, 0, "0", s, 1000);
  apply_om(0, 1, 0, "4", s, 1000);  // the samples of type "1" (kind 1): adapted, new slot
  apply_om(0, 7, 0, "0", s, 100);
  apply_om(0, 7, 0, "4", s, 100);  // no sample of type "7": not adapted
  // One slot for plain kind 1, one for the adapted kind 1 and one shared by both applications of
  // kind 7.
  EXPECT_EQ(s.opsfra, 3);
  EXPECT_EQ(s.ks.ops[3].kind, 7);
  EXPECT_DOUBLE_EQ(s.ks.ops[3].amount[1], 200);
  EXPECT_EQ(msg_list.back(), "  2: 15.03.2001: manure parameter not adapted");
}

TEST_F(Application, ASeventhKindCancelsTheSlotWithTheSmallestRateWeightedCarbon) {
  // Kind 3 is the smallest only because of its 100 kg: 0.3 x 100 = 30. With 1000 kg it would stand
  // at 300 and kind 1, at 100, would be the one to go.
  for (int k = 1; k <= 6; ++k) apply_om(0, k, 0, "0", s, k == 3 ? 100 : 1000);
  // K x C of zones 1-3: 100, 200, 30, 400, 500, 600: kind 3 goes.
  ASSERT_EQ(s.opsfra, 6);
  apply_om(0, 7, 0, "0", s, 700);
  EXPECT_EQ(s.opsfra, 6);
  std::vector<int> kinds;
  for (int k = 1; k <= 6; ++k) kinds.push_back(s.ks.ops[k].kind);
  // The slots behind the cancelled one move up and the new kind takes the last place, so the slots
  // in use stay without a gap.
  EXPECT_EQ(kinds, (std::vector<int>{1, 2, 4, 5, 6, 7}));
  EXPECT_DOUBLE_EQ(s.ks.ops[6].amount[1], 700);
}

TEST_F(Application, ANegativeAmountIsTheCarbonOfTheLastByProducts) {
  struct tcase {
    double pool, carbon;
  };
  for (const tcase& c : {tcase{800, 800}, tcase{-99, 0}}) {
    sysstat t{};
    t.ks.tag = 74;
    t.ks.jahr = 2001;
    // The pool value is taken as the amount in kg C/ha; the marker -99 must become 0 and not a
    // negative amount.
    crop_results[0].p_val = c.pool;
    apply_om(0, 1, 0, "0", t, -1);
    EXPECT_DOUBLE_EQ(t.ks.ops[1].amount[1], c.carbon) << c.pool;
  }
}

TEST_F(Application, ASampledManureKeepsItsFreshMassAndGetsANewSlot) {
  manure_adapt = std::make_unique<manure_adapt_obj>("DEMO_");
  // The 320 kg C are turned back into fresh mass with the table's values, 320 / (0.08 x 0.4) =
  // 10000 kg/ha, and then into carbon with the sample's: 10000 x 0.20 x 0.35 = 700.
  apply_om(0, 11, 0, "0", s, 320);  // 10000 kg/ha fresh; 15.03.: the March sample, TS 20, CT 35
  apply_om(0, 11, 0, "0", s, 320);
  // Even two equal applications with the same sample are not added together, unlike those of an
  // unadapted kind.
  ASSERT_EQ(s.opsfra, 2);
  EXPECT_DOUBLE_EQ(s.ks.ops[1].amount[1], 700);
  EXPECT_DOUBLE_EQ(s.ks.ops[2].amount[1], 700);
  // C/N of the sample 14 is above the material's CNR 10: no mineral N, CNR 14.
  EXPECT_DOUBLE_EQ(s.oDng_n, 100);
  EXPECT_DOUBLE_EQ(s.mDng_n, 0);
  EXPECT_DOUBLE_EQ(s.z_wasser, 1.6);  // 2 x (100 - 20) x 700 / (20 x 100 x 35)
  EXPECT_EQ(queued()[0], "15.03.2001  50.0 kg N/ha OM:cattle slurry#1  700 kg C/ha");
}

TEST_F(Application, ASampledManureWithASampleTextIsAdaptedTwiceFromTheSameFreshMass) {
  manure_adapt = std::make_unique<manure_adapt_obj>("DEMO_");
  // "#1" gives TS 20 and CT 35, then sample type "11" (the kind) TS 10 and
  // CT 30, both on the 10000 kg/ha applied.
  apply_om(0, 11, 0, "x", s, 320);
  // 10000 x 0.10 x 0.30 = 300. Working back from the 700 kg of the first step with the table's
  // 0.08 and 0.4 would give 656.25 instead.
  EXPECT_DOUBLE_EQ(s.ks.ops[1].amount[1], 300);
}

TEST_F(Application, ASampledManureWithoutTheRunsAdaptationIsIgnored) {
  // The fixture leaves manure_adapt empty, and this test does not fill it. Kind 11 then has no
  // sample to draw on, and neither the state nor the queue nor the list of events may change.
  apply_om(0, 11, 0, "0", s, 320);
  EXPECT_EQ(s.opsfra, 0);
  EXPECT_DOUBLE_EQ(s.z_wasser, 0);
  EXPECT_DOUBLE_EQ(s.oDng_n, 0);
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(autofert.events.empty());
  EXPECT_EQ(msg_list.back(), "  1: application is ignored");
}

TEST_F(Application, AMaterialWithoutDryMatterIsRefused) {
  // Dry matter is a divisor in both the water and the fresh mass, so zero has to be refused before
  // any amount is booked.
  apply_om(0, 12, 0, "0", s, 1000);
  EXPECT_EQ(s.opsfra, 0);
  EXPECT_DOUBLE_EQ(s.oDng_n, 0);
  EXPECT_DOUBLE_EQ(s.ks.bofeu[1], 0);
  EXPECT_TRUE(queued().empty());
  EXPECT_NE(msg_list.back().find("application is ignored"), std::string::npos);
}

TEST_F(Application, AKindMissingFromTheTableIsFatalError6) {
  // In unattended mode the fatal error arrives as a program_end exception that the test can catch.
  gorvo::platform::set_unattended(true);
  try {
    apply_om(0, 99, 0, "0", s, 1000);
    FAIL() << "no fatal error";
  } catch (const gorvo::platform::program_end& e) {
    EXPECT_EQ(e.text, fatal_error_text(6) + " kind 99");
  }
  EXPECT_EQ(s.opsfra, 0);
}

// ---- mineral fertilisers ----------------------------------------------------------------

TEST_F(Application, MineralFertiliserAmounts) {
  // A negative amount is a target for the mineral N already present plus the fertiliser. The
  // factor scales what is left after the subtraction: (150 - 60) x 0.8 = 72, not 150 x 0.8 - 60 =
  // 60. A target below the present N gives 0, never a withdrawal.
  struct tcase {
    double amount, factor, present, applied;
  };
  const std::vector<tcase> cases = {
      {80, 1, 0, 80},
      {80, 0.8, 0, 64},
      {-150, 1, 60, 90},   // a target minus the mineral N of layers 1-9
      {-150, 0.8, 60, 72},
      {-50, 1, 60, 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.amount);
    sysstat t{};
    t.ks.tag = 74;
    t.ks.jahr = 2001;
    // Layers 1 to 6 share the present N, 10 kg each for 60. If the 100 kg in layer 10 were counted
    // too, the target of 150 would already be met and the third case would apply nothing.
    for (int i = 1; i <= 6; ++i) t.ks.nin[i] = c.present / 6;
    t.ks.nin[10] = 100;  // below the target's depth
    clear_messages(*ess_connex);
    apply_min_fert(1, t, c.factor, c.amount);
    EXPECT_DOUBLE_EQ(t.mDng_n, c.applied);
    // AMMANTEIL is 50 for this fertiliser, so half goes to nitrate and half to ammonium.
    EXPECT_DOUBLE_EQ(t.ks.nin[1], c.present / 6 + c.applied / 2);
    EXPECT_DOUBLE_EQ(t.ks.amn[1], c.applied / 2);
    ASSERT_EQ(queued().size(), 1u);
  }
  sysstat t{};
  t.ks.tag = 74;
  t.ks.jahr = 2001;
  clear_messages(*ess_connex);
  apply_min_fert(1, t, 1, 80);
  EXPECT_EQ(queued(), std::vector<std::string>{"15.03.2001  80.0 kg N/ha min.Fert."});
  // The 80 kg just applied lie as 40 nitrate and 40 ammonium. The target of 50 is exceeded only if
  // both are counted; nitrate alone would still ask for 10. An application of zero is reported all
  // the same.
  apply_min_fert(1, t, 1, -50);
  EXPECT_EQ(queued().back(), "15.03.2001   0.0 kg N/ha min.Fert.");
}

TEST_F(Application, AnAmmoniumFertiliserGoesToAmmoniumOnly) {
  apply_min_fert(2, s, 1, 40);
  EXPECT_DOUBLE_EQ(s.ks.amn[1], 40);
  EXPECT_DOUBLE_EQ(s.ks.nin[1], 0);
}

TEST_F(Application, MinusNineHundredNinetyNineAsksTheAutomaticFertilisation) {
  // With both parts of the first stage done, the request falls to stage 2, whose 40 kg are scaled
  // by the factor 0.5 to 20.
  autofert.done_1a = autofert.done_1b = true;
  autofert.stage2_amount = 40;
  apply_min_fert(1, s, 0.5, -999);
  EXPECT_TRUE(autofert.done_2);
  EXPECT_DOUBLE_EQ(s.mDng_n, 20);
  EXPECT_EQ(msg_list.back(), "  1: autofert 2");
}

TEST_F(Application, TheInhibitorRateComesFromNinhiti) {
  // Nonzero times in two layers make the restart visible.
  soil_obj->inhib_time[1] = soil_obj->inhib_time[3] = 5;
  apply_min_fert(1, s, 1, 10);
  EXPECT_EQ(soil_obj->inhib_rate, 0.05);
  EXPECT_EQ(soil_obj->inhib_time[1], 0);  // the inhibitor starts anew
  EXPECT_EQ(soil_obj->inhib_time[3], 0);
  apply_min_fert(2, s, 1, 10);  // empty NINHITI
  EXPECT_EQ(soil_obj->inhib_rate, 99.0);

  // The tables are closed and opened again so that they are read without the column. A missing
  // column must give the same 99 as an empty field.
  env.exec("alter table GVOMINDG drop column NINHITI");
  close_parm_tables();
  open_parm_tables();
  // Back to the marker, since the 99 left by the application before would hide a rate that was not
  // set.
  soil_obj->inhib_rate = -1;
  apply_min_fert(1, s, 1, 10);
  EXPECT_EQ(soil_obj->inhib_rate, 99.0);
}

// The line says the day and the nitrogen the field did not get; nothing is
// applied and the automatic fertilisation stays at its stage.
TEST_F(Application, AnUnknownFertiliserIsNotAppliedAndTheLineSaysWhenAndHowMuch) {
  struct tcase {
    double amount, factor;
    const char* line;
  };
  const std::vector<tcase> cases = {
      {80, 1, "15.03.2001 unknown fertiliser 99: 80.0 kg N/ha not applied"},
      {80, 0.5, "15.03.2001 unknown fertiliser 99: 40.0 kg N/ha not applied"},
      {-150, 1, "15.03.2001 unknown fertiliser 99: 90.0 kg N/ha not applied"},  // 150 - 60 present
      {-999, 1, "15.03.2001 unknown fertiliser 99: the automatic amount not applied"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.amount);
    sysstat t{};
    t.ks.tag = 74;
    t.ks.jahr = 2001;
    for (int i = 1; i <= 6; ++i) t.ks.nin[i] = 10;
    // Each case starts with no stage done, so done_1a at the end shows whether the -999 request
    // used one up.
    init_autofert(autofert);
    clear_messages(*ess_connex);
    apply_min_fert(99, t, c.factor, c.amount);
    EXPECT_EQ(queued(), std::vector<std::string>{c.line});
    EXPECT_DOUBLE_EQ(t.mDng_n, 0);
    EXPECT_DOUBLE_EQ(t.ks.nin[1], 10);
    EXPECT_DOUBLE_EQ(t.ks.amn[1], 0);
    EXPECT_FALSE(autofert.done_1a);
  }
  // Still the marker from SetUp: none of the cases may touch the inhibitor of the turnover object.
  EXPECT_EQ(soil_obj->inhib_rate, -1);
}

// ---- tilled layers ------------------------------------------------------------------------

TEST(MixTilledLayers, TheTilledLayersTakeTheirMean) {
  // Every quantity rises linearly with depth, so the mean of layers 1 to 3 is the value of layer
  // 2, for example (10 + 20 + 30) / 3 = 20, and the sum over the tilled layers is kept.
  sysstat s{};
  s.opsfra = 2;
  for (int i = 1; i <= 4; ++i) {
    s.ks.bofeu[i] = 10.0 * i;
    s.ks.nin[i] = 1.0 * i;
    s.ks.amn[i] = 2.0 * i;
    s.ks.aos[i] = 100.0 * i;
    s.ks.sos[i] = 1000.0 * i;
    s.ks.ops[1].amount[i] = 3.0 * i;
    s.ks.ops[2].amount[i] = 6.0 * i;
    s.ks.ops[3].amount[i] = 9.0 * i;  // not in use
  }
  sysstat unchanged = s;
  // A depth of 0 layers must leave the state alone.
  mix_tilled_layers(0, s);
  EXPECT_EQ(s.ks.bofeu, unchanged.ks.bofeu);

  mix_tilled_layers(3, s);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_DOUBLE_EQ(s.ks.bofeu[i], 20);
    EXPECT_DOUBLE_EQ(s.ks.nin[i], 2);
    EXPECT_DOUBLE_EQ(s.ks.amn[i], 4);
    EXPECT_DOUBLE_EQ(s.ks.aos[i], 200);
    EXPECT_DOUBLE_EQ(s.ks.sos[i], 2000);
    EXPECT_DOUBLE_EQ(s.ks.ops[1].amount[i], 6);
    EXPECT_DOUBLE_EQ(s.ks.ops[2].amount[i], 12);
    // Slots above opsfra are not mixed, so slot 3 keeps its gradient.
    EXPECT_DOUBLE_EQ(s.ks.ops[3].amount[i], 9.0 * i);
  }
  EXPECT_DOUBLE_EQ(s.ks.bofeu[4], 40);
  EXPECT_DOUBLE_EQ(s.ks.aos[4], 400);
}

TEST(MixTilledLayers, TillageLeavesThePoreClassesOfARunningSubmodelAsTheyAre) {
  // The pore classes are global, so they are saved here and put back at the end, together with the
  // active flag, for the tests that follow.
  const vesk_state before = vesk;
  vesk.vesk_pool[1][2] = 40;
  vesk.vesk_pool[2][3] = 7;
  const vesk_table pools = vesk.vesk_pool;
  vesk_rec.active = true;
  sysstat s{};
  s.ks.aos[1] = 100;
  mix_tilled_layers(3, s);
  // Proof that the mixing did run; without it the unchanged pools would say nothing.
  EXPECT_DOUBLE_EQ(s.ks.aos[1], 100.0 / 3);  // the layers are mixed
  EXPECT_EQ(vesk.vesk_pool, pools);
  vesk_rec.active = false;
  vesk = before;
}

// ---- wiring ----------------------------------------------------------------------------

TEST_F(Application, TheDaysModulesReachTheApplications) {
  // Worked in on the same day, the slurry keeps its 50 kg mineral N; the 10 kg given through the
  // day's modules bring it to 60, on the same state.
  apply_om(9, 8, 0, "0", s, 1000);
  modules_of_day().fertilisation.apply_min_fert(1, s, 1, 10);
  EXPECT_DOUBLE_EQ(s.oDng_n, 100);
  EXPECT_DOUBLE_EQ(s.mDng_n, 60);
}

// ---- the demo plot ------------------------------------------------------------------------

std::string demo_rows() {
  // The demo scripts are joined into one text, with a line break after each so that the last
  // statement of one cannot run into the next.
  std::string all;
  for (const char* f : {"10_parameters.sql", "30_site_soil.sql", "40_management.sql", "50_measured.sql"}) {
    const std::string path = gorvo::test::TestEnv::source_dir() + "/data/demo/" + f;
    std::ifstream in(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(in) << path;
    all += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) + "\n";
  }
  return all;
}

// Runs without the fixture, so it sets up the globals itself and clears them at its end. It
// creates no soil_obj.
TEST(DemoPlot, FertilisationsOfTheRotation) {
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, demo_rows()};
  open_parm_tables();
  ess_connex = std::make_unique<TEssGvoConnex>();
  init_messages();
  init_autofert(autofert);
  manure_adapt = std::make_unique<manure_adapt_obj>("DEMO_");
  std::unique_ptr<mndobj> m = init_management("", "DEMO_");
  read_management(*m, "01.01.2001", "31.12.2010", "___10");
  skip_to_date(*m, "01.01.2001");

  sysstat s{};
  for (int year = 2001; year <= 2010; ++year) {
    for (int day = 1; day <= 365; ++day) {
      s.ks.tag = day;
      s.ks.jahr = year;
      const std::string today = day_to_date(day, year);
      // A day can hold several measures. next_open_measure has to move on in each pass, whatever
      // the measure was, or the loop would stay on the same one.
      while (has_measure_today(*m, today)) {
        double a = 0;
        std::string spez;
        // Zero means that the open measure is not of this sort, so both calls can be tried in turn
        // on each measure.
        if (int fert = take_mineral_fert(*m, today, a)) apply_min_fert(fert, s, 1, a);
        // days_to_tillage is asked before next_open_measure moves on, while the fertilisation is
        // still the open measure.
        if (int kind = take_organic_fert(*m, today, a, spez)) apply_om(0, kind, days_to_tillage(*m), spez, s, a);
        next_open_measure(*m);
      }
    }
  }
  std::vector<std::string> q;
  for (const TMsg_rec* r = ess_connex->first_msg; r; r = r->next) q.push_back(r->message);
  auto has = [&q](const std::string& text) { return std::find(q.begin(), q.end(), text) != q.end(); };
  EXPECT_TRUE(has("61 records received"));
  EXPECT_TRUE(has("01.03.2001 312.5 kg N/ha OM:cattle manure 3000 kg C/ha"));
  EXPECT_TRUE(has("    NH4-loss:  12.5 kg N/ha"));  // tillage four days later
  EXPECT_TRUE(has("25.03.2001  60.0 kg N/ha min.Fert."));
  // The slurry of 2008 with its sample of 01.10.2008: C/N 40 / 5.5, mineral
  // share 0.375 of 128 kg organic N.
  EXPECT_TRUE(has("15.10.2008 176.0 kg N/ha OM:cattle slurry#1 1280 kg C/ha"));
  // 1280 kg C at C/N 10 give 128 kg organic N. The share is 10 / (40 / 5.5) - 1 = 0.375, so 48 kg
  // are mineral: 128 + 48 = 176 in the message, and a fifth of 48 is lost.
  EXPECT_TRUE(has("    NH4-loss:   9.6 kg N/ha"));
  // The whole list is searched, since later applications may have added lines after this one.
  EXPECT_NE(std::find(msg_list.begin(), msg_list.end(), "  1: 15.10.2008: manure adapted; sampling date=01.10.2008"),
            msg_list.end());

  manure_adapt.reset();
  ess_connex.reset();
  close_parm_tables();
  msg_list.clear();
}

}  // namespace
