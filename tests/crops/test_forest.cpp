// The forest stand: construction from the crop start, the tree types'
// phenology, class passages, cover, litter, the merge of both tree types'
// days into the state, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "crops/forest.h"
#include "frame/crop_interface.h"
#include "frame/management_schedule.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/weather.h"
#include "platform/program_end.h"
#include "soil/soil_profile.h"
#include "soil/soil_water.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::platform::program_end;

// Stand 1 starts both types at record 1; stand 2 at record 2 (whose class has
// no passage); stand 3 starts the deciduous type at a missing record. The
// deciduous rows with XS 0 and XW 1 keep the phenology at 1.
constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, CZEP, XSI, ZETB, CNR_OBS) values (1, 'NORM', 0.2, 0.6, 0, 10);
insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS, MOR) values
  (31, 'leaf litter', 0.05, 0.3, 50, 50, 0.9, 0.5, 0.1),
  (32, 'needle litter', 0.05, 0.3, 60, 60, 0.9, 0.5, 0.0);
insert into GVOPFLAN (ITEM_IX, NAME, ART, MODELL, STEIL, VEGDAU, NBOK, LNUB, WTMAX, WWG, DBHMAX, BHMAX,
                      MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT, EWR_IX, GRD_IX, KOP_IX, HI) values
  (41, 'beech', 1, 'GORVO_S', 3, 365, 1, 0, 10, 10, 50, 2000, 20, 10, 0.9, 60, 0, 0, 1, 31, 31, 0, 0),
  (42, 'spruce', 1, 'GORVO_S', 3, 365, 1, 0, 8, 10, 50, 1500, 20, 10, 0.9, 60, 0, 0, 1, 32, 32, 0, 0);
insert into gvoforst (ITEM_IX, NAME, decf_ID, decf_item, conf_ID, conf_item) values
  (1, 'mixed', 1, 41, 1, 42), (2, 'old', 2, 41, 2, 42), (3, 'broken', 9, 41, 1, 42);
insert into gvolwprm (ITEM_IX, NAME, RELWUTI, ONTKRIT, WK_MAX, D_ONTO, T_MIN, N_UPTAKE, XS, XW, PHENO_A, PHENO_E,
                      STREUFALL, IZEPMAX, STREU_ID) values
  (1, 'BEECH_A', 0.5, 1, 0.3, 0.01, 5, 0.3, 0, 1, 100, 280, 1000, 2, 31),
  (2, 'BEECH_B', 0.8, 0, 0.6, 0.01, 5, 0.3, 0, 1, 100, 280, 1000, 2, 31);
insert into gvokfprm (ITEM_IX, NAME, RELWUTI, ONTKRIT, WK_MAX, D_ONTO, T_MIN, N_UPTAKE, MAIWUCHS, PHENO_A, PHENO_E,
                      STREUFALL, IZEPMAX, STREU_ID) values
  (1, 'SPRUCE_A', 0.5, 1, 0.4, 0.01, 3, 0.2, 160, 100, 300, 1200, 3, 32),
  (2, 'SPRUCE_B', 0.8, 0, 0.7, 0.01, 3, 0.2, 160, 100, 300, 1200, 3, 32);
)sql";

class Forest : public ::testing::Test {
 protected:
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};
  sysstat s{};
  Tmmtent fert, start, end_mark;

  void SetUp() override {
    open_parm_tables();
    ess_connex = std::make_unique<TEssGvoConnex>();
    init_messages();
    reset_crop_interface();
    clear_crop_models();
    register_forest_model();
    wetter.reset();
    s.ks.tag = 40;
    s.ks.jahr = 2001;
    s.wett.lt = 20;
    s.trnsp_soll = 2;
    for (int i = 1; i <= 20; ++i) {
      s.ks.bofeu[i] = 30;
      s.ks.nin[i] = 20;
      s.ks.amn[i] = 2;
    }
    sim_datum.datum = "09.02.2001";
    // A mineral fertilisation sorts before the crop start on the same day.
    fert.mmt = TmmtRec{"09.02.2001", 4, 40, 1, "", false};
    start.mmt = TmmtRec{"09.02.2001", 23, 70, 1, "", false};
    end_mark.mmt.datum = schedule_end_mark;
    fert.next = &start;
    start.next = &end_mark;
  }
  void TearDown() override {
    reset_crop_interface();
    clear_crop_models();
    ess_connex.reset();
    close_parm_tables();
    msg_list.clear();
    sim_datum.datum.clear();
  }

  forstobj& make_stand(int stand = 1, double percent = 70) {
    start.mmt.qual = static_cast<std::uint16_t>(stand);
    start.mmt.quan = static_cast<float>(percent);
    create_crop_model(env.data_path(), "", 23, std::to_string(stand), &fert, 1.0, s);
    return *dynamic_cast<forstobj*>(forst_plant);
  }
  std::vector<std::string> written() const {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < msg_list.size(); ++i) out.push_back(msg_list[i].substr(5));
    return out;
  }
  bool was_written(const std::string& text) const {
    for (const std::string& line : written())
      if (line == text) return true;
    return false;
  }
  // The next day of the stand (or of one tree type) on the state.
  void day(tree_base& t, int tag) {
    s.ks.tag = tag;
    sim_datum.datum = day_to_date(tag, s.ks.jahr);
    s.nupt = 0;
    t.grow_day(s, nullptr);
  }
};

std::string end_text(const program_end& e) { return e.text; }

// ---- construction -------------------------------------------------------------------

TEST_F(Forest, SharesComeFromTheCropStartAndItsNodeStaysUnchanged) {
  forstobj& f = make_stand();
  EXPECT_DOUBLE_EQ(f.decid_share, 0.7);
  EXPECT_DOUBLE_EQ(f.decid->share, 0.7);
  EXPECT_NEAR(f.conif->share, 0.3, 1e-12);
  EXPECT_TRUE(was_written("...dec. tree type:BEECH_A; A=0.7"));
  EXPECT_TRUE(was_written("...con. tree type:SPRUCE_A; A=0.3"));
  // The schedule's nodes are as they were: the first open measure of the day
  // (a fertilisation) did not give the share, and the crop start is still one.
  EXPECT_EQ(fert.mmt.code, 4);
  EXPECT_EQ(start.mmt.code, 23);
  EXPECT_EQ(start.mmt.qual, 1);
  EXPECT_EQ(s.ks.pnr, 41);  // the deciduous crop row
  EXPECT_EQ(f.decid->stand_no, 1);
  EXPECT_EQ(f.conif->stand_no, 1);
}

TEST_F(Forest, AFullDeciduousShareLeavesTheConiferousTypeWithoutUptakeOrLitter) {
  forstobj& f = make_stand(1, 100);
  EXPECT_DOUBLE_EQ(f.conif->share, 0);
  const int before = s.opsfra;
  for (int d = 301; d <= 303; ++d) {  // after the coniferous season: its litter would be due
    s.ks.tag = d;
    sim_datum.datum = day_to_date(d, 2001);
    f.grow_day(s, nullptr);
  }
  EXPECT_EQ(f.conif->cover, 0);
  EXPECT_EQ(f.conif->n_demand_day, 0);
  EXPECT_FALSE(f.conif->litter_due);  // its fall came and brought nothing
  // Only the deciduous litter arrived.
  EXPECT_EQ(s.opsfra, before + 1);
  EXPECT_EQ(s.ks.ops[s.opsfra].kind, 31);
}

TEST_F(Forest, AStoredStateCannotContinueAForest) {
  try {
    create_crop_model(env.data_path(), "", 23, "", nullptr, 1.0, s);
    FAIL() << "no end";
  } catch (const program_end& e) {
    EXPECT_NE(end_text(e).find("GVE  5"), std::string::npos);
    EXPECT_NE(end_text(e).find("forest cannot continue from a stored state"), std::string::npos) << e.text;
  }
}

TEST_F(Forest, MissingStandOrStartRecordEndsTheRunNamingTableAndRecord) {
  for (auto [stand, detail] : {std::pair<int, std::string>{5, "gvoforst: ITEM_IX 5 not found"},
                               std::pair<int, std::string>{3, "gvolwprm: ITEM_IX 9 not found"}}) {
    SCOPED_TRACE(stand);
    s.ks.pnr = 0;
    try {
      make_stand(stand);
      FAIL() << "no end";
    } catch (const program_end& e) {
      EXPECT_NE(e.text.find(detail), std::string::npos) << e.text;
    }
  }
}

TEST_F(Forest, AnEmptySeasonInAClassRowEndsTheRun) {
  env.exec("update gvolwprm set PHENO_E = 100 where ITEM_IX = 1");
  try {
    make_stand();
    FAIL() << "no end";
  } catch (const program_end& e) {
    EXPECT_NE(e.text.find("gvolwprm: ITEM_IX 1"), std::string::npos) << e.text;
  }
}

// ---- phenology ------------------------------------------------------------------------

TEST_F(Forest, ConiferousPhenologyFallsOverWinterAndRecoversBySpring) {
  kfobj k;
  k.pheno_a = 100;
  k.pheno_e = 280;
  k.maiwuchs = 160;
  k.tree_day = 279;
  const struct {
    int day;
    double pheno;
  } cases[] = {{280, 1.0}, {281, 1 - 0.2 / 185}, {365, 1 - 85 * 0.2 / 185}, {100, 0.8}, {130, 0.9}, {160, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    s.ks.tag = c.day;
    k.phenology(s);
    EXPECT_NEAR(k.pheno, c.pheno, 1e-12);
  }
  EXPECT_NEAR(1 - 0.2 / 185, 0.998919, 1e-6);
}

TEST_F(Forest, AStandBuiltBeforeTheSeasonStartsWithinTheWinterRange) {
  env.exec("update gvokfprm set PHENO_E = 280");
  s.ks.tag = 30;
  forstobj& f = make_stand();
  f.conif->phenology(s);
  EXPECT_NEAR(f.conif->pheno, 1 - 115 * 0.2 / 185, 1e-12);  // 0.875676, not 1.270270
  EXPECT_NEAR(f.conif->pheno, 0.875676, 1e-6);
}

TEST_F(Forest, DeciduousPhenologyIsASineOverTheSeasonAndNeverNegative) {
  lwobj l;
  l.pheno_a = 100;
  l.pheno_e = 280;
  l.xs = 0.5;
  l.xw = 0.5;
  s.ks.tag = 280;
  l.phenology(s);
  EXPECT_NEAR(l.pheno, 1.0, 1e-9);  // 1.5708 is not pi/2
  EXPECT_NEAR(l.pheno, 0.99999999999663, 1e-13);
  s.ks.tag = 190;
  l.phenology(s);
  EXPECT_NEAR(l.pheno, 0.853554, 1e-6);
  // Before the season, with a base below the amplitude, the sine turns negative.
  l.xs = 0.8;
  l.xw = 0.2;
  s.ks.tag = 20;
  l.phenology(s);
  EXPECT_EQ(l.pheno, 0);
}

// ---- growth classes, cover ---------------------------------------------------------------

TEST_F(Forest, ClassPassageAfterFiveDaysAtTwentyDegrees) {
  forstobj& f = make_stand();
  lwobj& l = *f.decid;
  EXPECT_EQ(l.dev_sum, 0);
  for (int d = 41; d <= 44; ++d) day(l, d);
  EXPECT_EQ(l.stand_no, 1);
  EXPECT_NEAR(l.dev_sum, 0.8, 1e-12);
  day(l, 45);  // 0.2 x 5 = 1.0 = ONTKRIT
  EXPECT_EQ(l.stand_no, 2);
  EXPECT_TRUE(was_written("14.02.2001Bestand:BEECH_B"));
  EXPECT_DOUBLE_EQ(s.ks.wutief, 10 * 0.8);
  EXPECT_DOUBLE_EQ(s.ks.bestho, 2000 * 0.8);
  EXPECT_EQ(l.ontkrit, 0);
  EXPECT_EQ(l.wk_slope, 0);  // the last class: no passage, no slope
  for (int d = 46; d <= 50; ++d) day(l, d);
  EXPECT_TRUE(std::isfinite(l.int_cap));
  EXPECT_TRUE(std::isfinite(l.wk));
}

TEST_F(Forest, AStandStartingInAClassWithoutPassageKeepsFiniteValues) {
  forstobj& f = make_stand(2);
  EXPECT_EQ(f.decid->wk_slope, 0);
  EXPECT_DOUBLE_EQ(f.decid->wk, (0.3 + 0.6) / 2);
  day(f, 41);
  EXPECT_TRUE(std::isfinite(f.int_cap));
  EXPECT_TRUE(std::isfinite(s.ks.bedgrd));
}

TEST_F(Forest, APassageToAMissingClassKeepsTheClassAndSaysSoOnce) {
  env.exec("update gvolwprm set ONTKRIT = 1 where ITEM_IX = 2");
  forstobj& f = make_stand(2);
  lwobj& l = *f.decid;
  l.dev_sum = 0;
  l.ontkrit = 0.2;
  l.wk_slope = 0.5;
  day(l, 41);
  day(l, 42);
  EXPECT_EQ(l.stand_no, 2);
  EXPECT_EQ(l.wk_slope, 0);
  int said = 0;
  for (const std::string& line : written()) said += line.find("class 3 not found; class kept") != std::string::npos;
  EXPECT_EQ(said, 1);
}

TEST_F(Forest, CoverGrowsWithTheCanopyUpToTheShareWhileInterceptionGrowsOn) {
  forstobj& f = make_stand();
  lwobj& l = *f.decid;
  s.wett.lt = 0;  // below T_MIN: no development, wk stays
  l.wk = 0.2;
  day(l, 150);
  EXPECT_DOUBLE_EQ(l.cover, 0.35);
  EXPECT_DOUBLE_EQ(s.ks.bedgrd, 0.35);
  l.wk = 0.6;
  day(l, 151);
  EXPECT_DOUBLE_EQ(l.cover, 0.7);
  EXPECT_DOUBLE_EQ(l.int_cap, 0.6 * 2 * 0.7);
  l.wk = 0.02;
  day(l, 152);
  EXPECT_DOUBLE_EQ(l.cover, 0.035);
  EXPECT_DOUBLE_EQ(s.ks.bedgrd, 0.08);  // inside the tree type's own day only
}

// ---- the stand's day -----------------------------------------------------------------------

TEST_F(Forest, TheStandSumsUptakeAndCoverOfBothTypes) {
  forstobj& f = make_stand();
  f.decid->wk = f.conif->wk = 0.4;
  day(f, 150);  // the first day starts without cover: nothing is taken up yet
  const double n_before = s.ks.nin[1] + s.ks.amn[1];
  s.ks.kumpflent = 0;
  day(f, 151);
  EXPECT_DOUBLE_EQ(s.ks.bedgrd, f.decid->cover + f.conif->cover);
  EXPECT_DOUBLE_EQ(f.int_cap, f.decid->int_cap + f.conif->int_cap);
  EXPECT_GT(s.nupt, 0);
  EXPECT_DOUBLE_EQ(s.ks.kumpflent, s.nupt);
  EXPECT_NEAR(s.nupt, 0.3 * 0.7 + 0.2 * 0.3, 1e-9);  // both demands met
  EXPECT_LT(s.ks.nin[1] + s.ks.amn[1], n_before);
  double entz = 0;
  for (int i = 1; i <= 20; ++i) entz += s.entz[i];
  EXPECT_NEAR(entz, s.wett.trans, 1e-9);
}

// The tree types grow on copies of the day's state: the soil is not asked
// on a copy, whose answer would be lost with it; the forest's requests are
// checked together after both have grown. A tree type growing on the day's
// own state is answered when it asks.
TEST_F(Forest, TheTreeTypesDoNotAskTheSoilOnTheirCopies) {
  forstobj& f = make_stand();
  f.decid->wk = f.conif->wk = 0.4;
  soilprofil p;
  p.layer_count = 20;
  for (int i = 1; i <= 20; ++i) {
    p.fc_layer[i] = 30;
    p.pwp_layer[i] = 10;
    p.pv_layer[i] = 45;
  }
  statrec start_status;
  water_obj = std::make_unique<BWTVSS>(p, water_parms{}, start_status, "KoGl", false);
  day(f, 150);
  day(f, 151);
  EXPECT_GT(s.wett.trans, 0);
  EXPECT_FALSE(water_obj->answered);
  EXPECT_FALSE(f.decid->soil_answers);
  EXPECT_FALSE(f.conif->soil_answers);
  f.decid->soil_answers = true;
  day(*f.decid, 152);
  EXPECT_TRUE(water_obj->answered);
  water_obj.reset();
}

TEST_F(Forest, LitterFallsOnceAYearAndCountsOnceInTheDaysInputs) {
  forstobj& f = make_stand();
  for (int d = 275; d <= 280; ++d) day(f, d);  // in the season: litter is due
  EXPECT_TRUE(f.decid->litter_due);
  // An organic input earlier on the litter day.
  s.ks.tag = 281;
  sim_datum.datum = day_to_date(281, 2001);
  s.oDng_n = 5;
  s.mDng_n = 1;
  const int before = s.opsfra;
  f.grow_day(s, nullptr);
  const double c = 0.7 * 1000;
  EXPECT_NEAR(s.oDng_n, 5 + c / 50, 1e-9);
  EXPECT_NEAR(s.mDng_n, 1 + 0.1 * c / 50, 1e-9);
  EXPECT_EQ(s.opsfra, before + 1);
  EXPECT_EQ(s.ks.ops[s.opsfra].kind, 31);
  EXPECT_TRUE(s.new_ops);
  // No second fall until the next season has run.
  for (int d = 282; d <= 300; ++d) day(f, d);
  EXPECT_EQ(s.opsfra, before + 1);
  day(f, 301);  // the spruce's fall after its own season
  EXPECT_EQ(s.opsfra, before + 2);
  EXPECT_EQ(s.ks.ops[s.opsfra].kind, 32);
}

}  // namespace
