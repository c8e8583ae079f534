// The standard crop: the season's targets at sowing, the daily N demand by
// crop kind, the harvest lines, and its registration with the factory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crops/standard_crop.h"
#include "frame/crop_interface.h"
#include "frame/management_schedule.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "soil/n_input.h"
#include "tests/support/test_env.h"

namespace {

// One crop per kind, all with VEGDAU 130, STEIL 3, CEWR 10, FEWR 0.2 and
// N_GEHALT 2: a sowing of 120 expects n_pot = 1.2 x 120 + 10 = 154.
constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, CZEP, XSI, ZETB, CNR_OBS) values (1, 'NORM', 0.2, 0.6, 0, 10);
insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS) values
  (21, 'wheat residues', 0.05, 0.3, 50, 50, 0.9, 0.45);
insert into GVOPFLAN (ITEM_IX, NAME, ART, MODELL, STEIL, VEGDAU, NBOK, LNUB, WTMAX, WWG, DBHMAX, BHMAX,
                      MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT, EWR_IX, GRD_IX, KOP_IX, HI) values
  (1, 'Sommergerste', 1, 'GORVO_S', 3, 130, 1, 0, 12, 10, 50, 80, 20, 10, 0.9, 60, 10, 0.2, 2, 21, 21, 0, 0),
  (2, 'Winterweizen', 2, 'GORVO_S', 3, 130, 1, 0, 12, 10, 50, 80, 20, 10, 0.9, 60, 10, 0.2, 2, 21, 21, 0, 0),
  (3, 'Erbsen', 3, 'GORVO_S', 3, 130, 0.6, 0, 12, 10, 50, 80, 20, 10, 0.9, 60, 10, 0.2, 2, 21, 21, 0, 0),
  (4, 'Kleegras', 4, 'GORVO_S', 3, 130, 0.5, 0, 12, 10, 50, 80, 20, 10, 0.9, 60, 10, 0.2, 2, 21, 21, 0, 0),
  (5, 'Ackergras', 5, 'GORVO_S', 3, 130, 1, 0, 12, 10, 50, 80, 20, 10, 0.9, 60, 10, 0.2, 2, 21, 21, 0, 0);
)sql";

// Fixture with a three-entry schedule of sowing, harvest and end mark. Tests move the harvest date
// or change the state, then call sow, which reads both.
class StandardCrop : public ::testing::Test {
 protected:
  // Being the first member, the database with its rows exists before SetUp opens the parameter
  // tables on it.
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};
  sysstat s{};
  // The entries are linked by plain pointers to each other, and crops are given their addresses.
  // As members of the fixture they outlive the crops that the test bodies hold.
  Tmmtent sowing, harvest_entry, end_mark;

  void SetUp() override {
    open_parm_tables();
    ess_connex = std::make_unique<TEssGvoConnex>();
    init_messages();
    n_input = std::make_unique<n_input_acc>();
    reset_crop_interface();
    // Registrations are kept globally, so they are emptied here. A test that wants the factory has
    // to register the crop itself.
    clear_crop_models();
    s.ks.tag = 105;  // 15.04.2011
    s.ks.jahr = 2011;
    // The crop number given here is a placeholder that sow replaces. The 120 is the expected yield
    // behind the target of 154.
    sowing.mmt = TmmtRec{"15.04.2011", 1, 120, 1, "*", false};
    harvest_entry.mmt = TmmtRec{"23.08.2011", 2, 0, 0, "*", false};  // day 235 = 105 + VEGDAU
    end_mark.mmt.datum = schedule_end_mark;
    sowing.next = &harvest_entry;
    harvest_entry.next = &end_mark;
  }
  void TearDown() override {
    // The crop interface is reset first, while the message lists and parameter tables are still
    // there.
    reset_crop_interface();
    clear_crop_models();
    n_input.reset();
    ess_connex.reset();
    close_parm_tables();
    msg_list.clear();
  }

  std::unique_ptr<stdplantobj> sow(int crop) {
    sowing.mmt.qual = static_cast<std::uint16_t>(crop);
    // Crop number 0 means that no crop stands, which makes init_std_plant treat the call as a new
    // sowing. The caller owns the crop it gets back.
    s.ks.pnr = 0;
    return init_std_plant(s, &sowing);
  }
  // Leaves out entry 0 and cuts the first five characters off each message, so that tests compare
  // the bare text.
  std::vector<std::string> written() const {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < msg_list.size(); ++i) out.push_back(msg_list[i].substr(5));
    return out;
  }
  // Follows the linked list of messages waiting in the exchange object, in the order they were
  // queued. These are separate from the ones in msg_list.
  std::vector<std::string> queued() const {
    std::vector<std::string> out;
    for (const TMsg_rec* q = ess_connex->first_msg; q; q = q->next) out.push_back(q->message);
    return out;
  }
};

// ---- set-up at sowing -----------------------------------------------------------------------

TEST_F(StandardCrop, NewSowingOfKind1SetsTargetAndDailyMaximum) {
  auto p = sow(1);
  EXPECT_TRUE(p->new_sowing);
  EXPECT_EQ(s.ks.pnr, 1);
  // The end of vegetation is the day of the harvest entry that follows the sowing in the schedule.
  EXPECT_EQ(s.ks.vegend, 235);
  EXPECT_DOUBLE_EQ(p->n_pot, 154);
  EXPECT_DOUBLE_EQ(s.fvirt, 1);  // the curve is complete at the end of a standard season
  EXPECT_DOUBLE_EQ(s.ks.nvirt, 154);
  // The daily maximum is STEIL x target / VEGDAU, close to the steepest slope of the tanh curve at
  // mid-season.
  EXPECT_NEAR(s.ks.maxpflent, 3 * 154 / 130.0, 1e-12);  // 3.554
  EXPECT_EQ(p->n_fix_sum, 0);
  EXPECT_EQ(p->transp_sum, 0);
}

TEST_F(StandardCrop, AShorterSeasonRaisesTheTargetByTheCurve) {
  harvest_entry.mmt.datum = "20.08.2011";  // day 232: 127 of 130 days
  auto p = sow(1);
  // Maps the season onto -3 to 3. Here x = 2.862, the curve reaches 0.99921 and the target becomes
  // 154 / 0.99921 = 154.12. The crop thus still gets to 154 on the earlier harvest day.
  const double x = (2.0 * 127 / 130 - 1) * 3;
  const double fvirt = (std::tanh(x) / std::tanh(3.0) + 1) / 2;
  EXPECT_NEAR(s.fvirt, fvirt, 1e-12);
  EXPECT_NEAR(s.ks.nvirt, 154 / fvirt, 1e-9);
  EXPECT_GT(s.ks.nvirt, 154);
}

TEST_F(StandardCrop, ASeasonWithoutLengthUsesCurveValueOne) {
  // With no days between sowing and harvest x is -3 and the curve is exactly 0. Dividing the
  // target by it would give infinity, hence the substitute 1 and the message.
  harvest_entry.mmt.datum = "15.04.2011";  // harvest on the sowing day: the curve is 0
  auto p = sow(3);
  EXPECT_DOUBLE_EQ(s.fvirt, 1);
  EXPECT_DOUBLE_EQ(s.ks.nvirt, 154);
  EXPECT_TRUE(std::isfinite(s.ks.maxpflent));
  ASSERT_FALSE(written().empty());
  EXPECT_EQ(written().back(), "15.04.2011 Erbsen: season curve 0 at the end of vegetation; 1 used");
}

TEST_F(StandardCrop, TargetsOfTheOtherKinds) {
  {
    auto p = sow(2);
    EXPECT_DOUBLE_EQ(s.ks.nvirt, 154);
    // Kind 2 starts with a fixed daily maximum instead of the 3.554 that kind 1 derives from the
    // same figures.
    EXPECT_DOUBLE_EQ(s.ks.maxpflent, 2.0);
  }
  for (int kind : {4, 5}) {
    SCOPED_TRACE(kind);
    // Cleared in each pass, so that the value left by kind 4 can't make kind 5 pass.
    s.ks.mtna = 0;
    auto p = sow(kind);
    EXPECT_NEAR(s.ks.mtna, 154 / 130.0, 1e-12);
    EXPECT_DOUBLE_EQ(s.ks.nvirt, 154);
  }
}

TEST_F(StandardCrop, AContinuedCropKeepsItsTargetsAndStartsItsSumsAtZero) {
  // A crop number other than 0, together with a null schedule entry, stands for a crop already
  // growing when the run starts. Its season runs over New Year, from day 300 to day 200, and today
  // is day 40.
  s.ks.pnr = 1;
  s.ks.tag = 40;
  s.ks.veganf = 300;
  s.ks.vegend = 200;
  s.ks.nvirt = 99;
  s.ks.maxpflent = 1.5;
  s.ks.kumpflent = 20;
  auto p = init_std_plant(s, nullptr);
  EXPECT_FALSE(p->new_sowing);
  // The targets come from the state and must not be worked out again, as there is no sowing entry
  // to derive them from.
  EXPECT_DOUBLE_EQ(s.ks.nvirt, 99);
  EXPECT_DOUBLE_EQ(s.ks.maxpflent, 1.5);
  EXPECT_EQ(p->n_fix_sum, 0);
  EXPECT_EQ(p->transp_sum, 0);
}

// ---- daily N demand ---------------------------------------------------------------------------

TEST_F(StandardCrop, DailyDemandByCropKind) {
  // One row is one day of one crop kind. With the curve at 0.5 and nvirt 150, the expected uptake
  // so far is 75. Kind 1 with 60 taken up lacks 15 and is capped at 3; with 80 taken up and 10 in
  // apool it needs 75 - 80 + 10 = 5. At 100 the demand is -25, so it isn't cut off at zero.
  struct tcase {
    const char* what;
    int art;
    double lt;
    bool besruh;
    int forts;
    // nbok is the share of a legume's demand that the soil supplies. A gap of 75 - 70 = 5 with
    // nbok 0.6 gives 3 from the soil and 2 fixed. Kinds 4 and 5 use mtna in place of the curve,
    // and of these two just kind 4 splits it: 1.2 becomes 0.6 and 0.6.
    double nvirt, apool, kumpflent, maxpflent, mtna, nbok;
    // nvirt changes in a single row: after winter a target of 100 is raised to the 120 in apool.
    double demand, extra, nvirt_after;
  };
  // Day 170 is mid-season (105 + 130 / 2): the curve stands at 0.5.
  const tcase cases[] = {
      {"cold day", 1, 4.9, false, 0, 150, 0, 60, 3, 0, 1, 0, 0, 150},
      {"dormant", 1, 10, true, 0, 150, 0, 60, 3, 0, 1, 0, 0, 150},
      {"kind 1 capped", 1, 10, false, 0, 150, 0, 60, 3, 0, 1, 3, 0, 150},
      {"kind 1 below the cap", 1, 10, false, 0, 150, 10, 80, 20, 0, 1, 5, 0, 150},
      {"kind 1 above its curve", 1, 10, false, 0, 150, 0, 100, 3, 0, 1, -25, 0, 150},
      {"winter crop before winter", 2, 10, false, 0, 150, 0, 60, 2, 0, 1, 0.68, 0, 150},
      {"winter crop after winter", 2, 10, false, 1, 100, 120, 110, 20, 0, 1, 10, 0, 120},
      {"legume", 3, 10, false, 0, 150, 0, 70, 10, 0, 0.6, 3, 2, 150},
      {"legume fixing all", 3, 10, false, 0, 150, 0, 70, 10, 0, 0, 0, 5, 150},
      {"legume above its curve", 3, 10, false, 0, 150, 0, 100, 10, 0, 0.6, -25, 0, 150},
      {"cut legume", 4, 10, false, 0, 150, 0, 0, 0, 1.2, 0.5, 0.6, 0.6, 150},
      {"cut crop", 5, 10, false, 0, 150, 0, 0, 0, 1.2, 0.5, 1.2, 0, 150},
      {"other kind", 0, 10, false, 0, 150, 0, 0, 3, 1.2, 0.5, 0, 0, 150},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // The crop is built without a sowing, so the row and the lines below supply what n_demand
    // works with.
    stdplantobj p;
    p.art = c.art;
    p.steil = 3;
    p.vegdau = 130;
    p.nbok = c.nbok;
    // 99 is a marker. The method has to overwrite it, and symb_n below, even on days when nothing
    // is fixed.
    p.n_extra = 99;
    sysstat t{};
    t.ks.tag = 170;
    t.ks.jahr = 2011;
    t.ks.veganf = 105;
    t.wett.lt = c.lt;
    t.ks.besruh = c.besruh;
    t.ks.forts = c.forts;
    t.ks.nvirt = c.nvirt;
    t.ks.apool = c.apool;
    t.ks.kumpflent = c.kumpflent;
    t.ks.maxpflent = c.maxpflent;
    t.ks.mtna = c.mtna;
    t.symb_n = 99;
    p.n_demand(t);
    EXPECT_NEAR(p.n_demand_day, c.demand, 1e-12);
    EXPECT_NEAR(p.n_extra, c.extra, 1e-12);
    EXPECT_NEAR(t.symb_n, c.extra, 1e-12);
    EXPECT_NEAR(t.ks.nvirt, c.nvirt_after, 1e-12);
    EXPECT_EQ(p.day, 170);
  }
}

TEST_F(StandardCrop, GrowthDaySumsFixation) {
  auto p = sow(4);  // cut legume: mtna 154 / 130, half fixed
  s.ks.tag = 120;
  s.wett.lt = 12;
  // The first call fixes half of 154 / 130 = 1.185, which is 0.592. The second call runs on the
  // same date and adds as much again, so grow_day doesn't guard against a repeated day. symb_n
  // holds the amount of one day, n_fix_sum the running total.
  p->grow_day(s, &harvest_entry);
  EXPECT_NEAR(p->n_fix_sum, 0.5 * 154 / 130, 1e-12);
  EXPECT_NEAR(s.symb_n, 0.5 * 154 / 130, 1e-12);
  p->grow_day(s, &harvest_entry);
  EXPECT_NEAR(p->n_fix_sum, 154 / 130.0, 1e-12);
  EXPECT_EQ(p->transp_sum, 0);  // no roots yet: no transpiration
}

// ---- harvest ------------------------------------------------------------------------------------

TEST_F(StandardCrop, HarvestWritesFixationAndTranspirationAtOnceAndQueuesTheBaseLines) {
  auto p = sow(1);
  // Keeps entry 0, which written() skips, and drops the sowing messages. The queue is emptied too,
  // so what follows comes from the harvest alone.
  msg_list.resize(1);
  clear_messages(*ess_connex);
  s.ks.tag = 227;  // 15.08.2011
  s.ks.kumpflent = 150;
  p->n_fix_sum = 12.3;
  p->transp_sum = 4;
  p->harvest(s);
  // These two lines go straight to the message list, while the lines of the base harvest wait in
  // the queue. Both figures are printed with one decimal.
  EXPECT_EQ(written(), (std::vector<std::string>{"15.08.2011 symb. N-Fix.=12.3 kg/ha ",
                                                 "15.08.2011 Transpiration= 4.0 mm "}));
  const std::vector<std::string> q = queued();
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(q[0], "15.08.2011 harvest ");
  // The above-ground part is the target formula turned round: (150 - 10) / 1.2 = 116.7, with CEWR
  // 10 and FEWR 0.2.
  EXPECT_EQ(q[2], "15.08.2011 116.7 kg N/ha uptake by crop (above ground) Sommergerste");
  EXPECT_EQ(s.ks.pnr, 0);
}

TEST_F(StandardCrop, CropEndClearsTheCrop) {
  auto p = sow(1);
  s.ks.bedgrd = 0.5;
  p->crop_end(s);
  EXPECT_EQ(s.ks.pnr, 0);
  // The ground cover must go with the crop, or the soil would still count as covered.
  EXPECT_EQ(s.ks.bedgrd, 0);
}

// ---- the factory -------------------------------------------------------------------------------

TEST_F(StandardCrop, RegisteredForCodes0And1WithTheCodePassed) {
  // SetUp has emptied the list of models, so the registration belongs to the test.
  register_standard_crop();
  for (int code : {0, 1}) {
    SCOPED_TRACE(code);
    // The first pass leaves a standing crop behind. Without this reset the second would not be a
    // new sowing.
    s.ks.pnr = 0;
    sowing.mmt.qual = 1;
    create_crop_model("", "", code, "", &sowing, 1.0, s);
    ASSERT_NE(cur_crop, nullptr);
    EXPECT_NE(dynamic_cast<stdplantobj*>(cur_crop), nullptr);
    EXPECT_EQ(cur_crop->model, code);
    // The typed global pointer and the general one must refer to the same object.
    EXPECT_EQ(std_plant, cur_crop);
    EXPECT_EQ(s.ks.pnr, 1);
    EXPECT_DOUBLE_EQ(s.ks.nvirt, 154);
  }
}

}  // namespace
