// The transpiration-coefficient crop: its record of PLPTRAN.dbf, dry matter
// from transpiration within the N limits, the canopy from the dry matter,
// the mass-flow N beyond the uptake, dormancy, and the harvest lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crops/transpiration_crop.h"
#include "frame/crop_interface.h"
#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/dbase.h"
#include "platform/program_end.h"
#include "soil/n_input.h"
#include "tests/crops/crop_run_objects.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::fatal_text;
using gorvo::test::written_messages;

std::vector<std::string> written() { return written_messages(); }

using gorvo::platform::dbase_file;
using gorvo::platform::dbf_kind;

constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, CZEP, XSI, ZETB, CNR_OBS) values (1, 'NORM', 0.2, 0.6, 0, 10);
insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS) values
  (21, 'maize stubble', 0.05, 0.3, 50, 50, 0.9, 0.45);
insert into GVOPFLAN (ITEM_IX, NAME, ART, MODELL, STEIL, VEGDAU, NBOK, LNUB, WTMAX, WWG, DBHMAX, BHMAX,
                      MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT, EWR_IX, GRD_IX) values
  (2, 'Silomais', 1, 'GORVO_T', 3, 150, 1, 0, 12, 10, 50, 200, 20, 10, 0.9, 60, 10, 0.2, 2, 21, 21),
  (3, 'Wintergerste T', 2, 'GORVO_T', 3, 150, 1, 0, 12, 10, 50, 80, 20, 10, 0.9, 60, 10, 0.2, 2, 21, 21),
  (5, 'ohne Datensatz', 1, 'GORVO_T', 3, 150, 1, 0, 12, 10, 50, 80, 20, 10, 0.9, 60, 10, 0.2, 2, 21, 21);
)sql";

struct plptran_record {
  const char* name;
  double copt, cmin, cmax, ctox, knsel, tm_bgmax, ts_mat, k_ndem, t_eff, transko;
};

// Records 1..3 for crops 1..3: crop 2 has TRANSKO 50 and T_EFF 3, crop 3 the
// same on a winter crop; crop 1 has COPT 0.
const plptran_record records[] = {
    {"kein COPT", 0, 0.01, 0.05, 0.03, 0.5, 1000, 1000, 0.5, 3, 50},
    {"Silomais", 0.02, 0.01, 0.05, 0.03, 2, 1000, 1000, 0.5, 3, 50},
    {"Wintergerste", 0.02, 0.01, 0.05, 0.03, 2, 1000, 1000, 0.5, 3, 50},
};

void write_plptran(const std::string& path) {
  dbase_file f = dbase_file::create(path);
  f.add_field("NAME", dbf_kind::text, 20);
  for (const char* n : {"COPT", "CMIN", "CMAX", "CTOX", "KNSEL", "TM_BGMAX", "TS_MAT", "K_NDEM", "T_EFF", "TRANSKO"})
    f.add_field(n, dbf_kind::number, 12, 5);
  for (const plptran_record& r : records) {
    const int k = f.add_record();
    f.write_string(k, "NAME", r.name);
    const double v[] = {r.copt, r.cmin, r.cmax, r.ctox, r.knsel, r.tm_bgmax, r.ts_mat, r.k_ndem, r.t_eff, r.transko};
    for (int i = 0; i < 10; ++i) f.write_double(k, i + 1, v[i]);
  }
  f.close();
}

class TranspirationCrop : public ::testing::Test {
 protected:
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};
  gorvo::test::crop_run_objects run;
  sysstat s{};
  Tmmtent sowing, harvest_entry, end_mark;

  void SetUp() override {
    // The folder and file as another system wrote them: found without regard to case.
    std::filesystem::create_directories(env.data_path() + "SYSDAT");
    write_plptran(env.data_path() + "SYSDAT/plptran.DBF");
    s.ks.tag = 115;  // 25.04.2011
    s.ks.jahr = 2011;
    sowing.mmt = TmmtRec{"25.04.2011", 1, 150, 2, "*", false};
    harvest_entry.mmt = TmmtRec{"25.09.2011", 2, 0, 0, "*", false};
    end_mark.mmt.datum = schedule_end_mark;
    sowing.next = &harvest_entry;
    harvest_entry.next = &end_mark;
  }

  std::unique_ptr<trkplantobj> sow(int crop, double scale = 1.0) {
    sowing.mmt.qual = static_cast<std::uint16_t>(crop);
    s.ks.pnr = 0;
    return init_trk2_plant(s, &sowing, scale, env.data_path());
  }
  // One layer, rooted, watered by the day's infiltration alone: the crop
  // transpires `trans` mm from layer 1 (cover 1, no height).
  void watered_day(trkplantobj& p, double trans) {
    s.ks.wutief = 1;
    s.ks.bedgrd = 1;
    s.ks.bestho = 0;
    p.bhmax = 0;
    s.wett.lt = s.wett.ltg = s.wett.ltvg = 15;
    s.trnsp_soll = trans;
    s.Infilt = 100;
    s.ks.nin[1] = 21;
    s.ks.amn[1] = 0;
    s.ks.bofeu[1] = 20;
  }
};

// ---- set-up ----------------------------------------------------------------------------------

TEST_F(TranspirationCrop, ReadsTheRecordOfItsCropNumberAndStartsWithOneKgN) {
  auto p = sow(2, 2.0);
  EXPECT_EQ(p->trk_name, "Silomais");
  EXPECT_DOUBLE_EQ(p->copt, 0.02);
  EXPECT_DOUBLE_EQ(p->cmin, 0.01);
  EXPECT_DOUBLE_EQ(p->cmax, 0.05);
  EXPECT_DOUBLE_EQ(p->ctox, 0.03);
  EXPECT_DOUBLE_EQ(p->knsel, 2);
  EXPECT_DOUBLE_EQ(p->tm_bgmax, 1000);
  EXPECT_DOUBLE_EQ(p->t_eff, 3);
  EXPECT_DOUBLE_EQ(p->transko, 100);  // TRANSKO x scale
  EXPECT_DOUBLE_EQ(p->plant_n, 1.0);
  EXPECT_DOUBLE_EQ(p->dm, 50);  // plant N at the optimal concentration
  EXPECT_DOUBLE_EQ(s.ks.kumpflent, 1.0);
  EXPECT_DOUBLE_EQ(s.ks.nvirt, 0);
  EXPECT_TRUE(p->new_sowing);
}

TEST_F(TranspirationCrop, ACropWithoutRecordOrOptimalConcentrationIsFatal5) {
  EXPECT_EQ(fatal_text([&] { sow(5); }), fatal_error_text(5) + "PLPTRAN.dbf, crop 5");
  // crop 1: the crop row exists, its record has COPT 0
  env.exec("insert into GVOPFLAN (ITEM_IX, NAME, ART, MODELL, VEGDAU, WTMAX, WWG, DBHMAX, DBGMAX, N_GEHALT)"
           " values (1, 'kein COPT', 1, 'GORVO_T', 150, 12, 10, 50, 60, 2)");
  close_parm_tables();
  open_parm_tables();
  EXPECT_EQ(fatal_text([&] { sow(1); }), fatal_error_text(5) + "PLPTRAN.dbf, crop 1: COPT 0");
}

TEST_F(TranspirationCrop, AMissingFileIsReportedAndFatal5) {
  std::filesystem::remove_all(env.data_path() + "SYSDAT");
  EXPECT_EQ(fatal_text([&] { sow(2); }), fatal_error_text(5) + "PLPTRAN.dbf, crop 2");
  ASSERT_FALSE(env.dialogs().log().empty());
  EXPECT_EQ(env.dialogs().log()[0].caption, "Severe Error");
}

// ---- growth potential and N demand ---------------------------------------------------------------

TEST_F(TranspirationCrop, DryMatterFromTranspirationWithinTheNLimits) {
  auto p = sow(2);
  struct row {
    double trans, ncon, dm_day;
  };
  // TRANSKO 50, T_EFF 3: each mm above 3 counts a quarter; the N factor is
  // 1 below CTOX 0.03, 0.75 at 0.04, 0.5 from CMAX 0.05 on.
  for (const row& r : {row{2, 0, 100}, row{5, 0, 175}, row{2, 0.04, 75}, row{2, 0.05, 50}, row{2, 0.07, 50}}) {
    SCOPED_TRACE(r.trans);
    SCOPED_TRACE(r.ncon);
    p->ncon = r.ncon;
    s.wett.trans = r.trans;
    p->trk2_n_demand(s);
    EXPECT_NEAR(p->dm_day, r.dm_day, 1e-12);
  }
  EXPECT_DOUBLE_EQ(p->transp_sum, 13);
}

TEST_F(TranspirationCrop, DemandIsGrowthAtTheOptimumPlusTheDeficitAndStopsAtMaturity) {
  auto p = sow(2);
  p->dm = 200;  // optimum 0.02 x 200 = 4 kg N, the plant holds 1
  s.wett.trans = 2;
  p->trk2_n_demand(s);
  EXPECT_NEAR(p->n_demand_day, 0.02 * 100 + 3 * 0.5, 1e-12);
  s.ks.tag = s.ks.matanf;
  p->trk2_n_demand(s);
  EXPECT_NEAR(p->n_dem_day, 3.5, 1e-12);
  EXPECT_DOUBLE_EQ(p->n_demand_day, 0);
}

TEST_F(TranspirationCrop, RipeningAfterTheMaturitySumShrinksTheCoverADayLate) {
  auto p = sow(2);
  p->tsum = 1100;
  s.wett.trans = 0;
  p->trk2_n_demand(s);
  EXPECT_NEAR(p->ripen, 1 - std::exp(-0.2), 1e-12);  // 0.1813
  EXPECT_NEAR(1 - p->ripen, 0.8187, 1e-4);
  // The next growth day's cover uses this share.
  p->dm = 500;
  watered_day(*p, 0);
  s.wett.lt = 15;
  p->trk2_grow_day(s, &harvest_entry);
  EXPECT_NEAR(s.ks.bedgrd, 0.8187307530779818 * 0.5 * 0.9, 1e-12);
}

TEST_F(TranspirationCrop, DryMatterGrowsAsFarAsThePlantNAllowsAndShrinksBelow) {
  auto p = sow(2);
  p->plant_n = 1;
  p->dm = 120;
  p->dm_day = 10;
  p->grow_with_n(0);  // 1 kg N carries 100 at CMIN 0.01: q = -2
  EXPECT_NEAR(p->dm, 100, 1e-12);
  EXPECT_NEAR(p->ncon, 0.01, 1e-12);
  p->grow_with_n(1.5);  // room for 150 more: the full potential
  EXPECT_NEAR(p->dm, 110, 1e-12);
  EXPECT_NEAR(p->plant_n, 2.5, 1e-12);
}

TEST_F(TranspirationCrop, RootingDepthFollowsTheDryMatterAndMayShrink) {
  auto p = sow(2);
  watered_day(*p, 0);
  s.ks.wutief = 6;
  p->dm = 100;  // r = 0.1 of WTMAX 12
  p->trk2_grow_day(s, &harvest_entry);
  EXPECT_NEAR(s.ks.wutief, 1.2, 1e-12);
  p->dm = 10;
  p->trk2_grow_day(s, &harvest_entry);
  EXPECT_DOUBLE_EQ(s.ks.wutief, 1.0);  // never below 1
}

// ---- mass-flow N beyond the uptake -----------------------------------------------------------------

TEST_F(TranspirationCrop, TheMassFlowShareBeyondTheUptakeLeavesTheLayersAndTheBudgetCloses) {
  auto p = sow(2);
  watered_day(*p, 2);  // 20 kg mineral N above 1, 2 mm from 20 vol%: mass flow 2 kg
  const double before = s.ks.nin[1] + s.ks.amn[1];
  p->trk2_grow_day(s, &harvest_entry);
  // demand 0.02 x 100 = 2 is taken up; KNSEL 2 x mass flow 2 = 4: 2 more as nitrate
  EXPECT_NEAR(s.nupt, 4, 1e-9);
  EXPECT_NEAR(s.n2crop[1], 4, 1e-9);
  EXPECT_NEAR(before - s.ks.nin[1] - s.ks.amn[1], s.nupt, 1e-9);
  EXPECT_NEAR(p->plant_n, 5, 1e-9);
  EXPECT_NEAR(s.ks.kumpflent, 5, 1e-9);
}

TEST_F(TranspirationCrop, FromMaturityOnOnlyTheMassFlowShareIsTakenAndStillBooked) {
  auto p = sow(2);
  watered_day(*p, 2);
  s.ks.tag = s.ks.matanf;
  const double before = s.ks.nin[1];
  p->trk2_grow_day(s, &harvest_entry);
  EXPECT_NEAR(s.nupt, 4, 1e-9);
  EXPECT_NEAR(s.n2crop[1], 4, 1e-9);
  EXPECT_NEAR(before - s.ks.nin[1], 4, 1e-9);
}

TEST_F(TranspirationCrop, TheMassFlowShareIsSpreadByLayerAndNoLayerGivesMoreThanItsNitrate) {
  auto p = sow(2);
  p->knsel = 1;
  arr1<double, 20> w{};
  w[1] = 3;
  w[2] = 1;  // mass flow 4, nothing taken up yet: 4 wanted, 3 : 1
  s.ks.nin[1] = 10;
  s.ks.nin[2] = 0.4;
  s.nupt = 0;
  p->take_mass_flow_n(s, w, 4);
  EXPECT_NEAR(s.ks.nin[1], 7, 1e-12);
  EXPECT_NEAR(s.ks.nin[2], 0, 1e-12);
  EXPECT_NEAR(s.n2crop[1], 3, 1e-12);
  EXPECT_NEAR(s.n2crop[2], 0.4, 1e-12);
  EXPECT_NEAR(s.nupt, 3.4, 1e-12);  // what was taken, not what was wanted
  // With the concentration at CMAX the crop takes only its uptake.
  auto q = sow(2);
  watered_day(*q, 2);
  q->ncon = 0.05;
  q->trk2_grow_day(s, &harvest_entry);
  EXPECT_LT(s.nupt, 2 + 1e-9);
}

// ---- dormancy ----------------------------------------------------------------------------------------

TEST_F(TranspirationCrop, AWarmDay365StartsNoDormancyAndARestingDayTakesNothing) {
  auto p = sow(3);  // winter crop
  watered_day(*p, 2);
  s.ks.tag = 365;
  p->trk2_grow_day(s, &harvest_entry);
  EXPECT_FALSE(s.ks.besruh);
  EXPECT_GT(s.nupt, 0);
  s.wett.lt = s.wett.ltg = s.wett.ltvg = 3;
  s.ks.tag = 1;
  s.ks.jahr = 2012;
  const double kum = s.ks.kumpflent;
  p->trk2_grow_day(s, &harvest_entry);
  EXPECT_TRUE(s.ks.besruh);
  EXPECT_DOUBLE_EQ(s.nupt, 0);  // yesterday's uptake is not booked again
  EXPECT_DOUBLE_EQ(s.ks.kumpflent, kum);
}

// ---- harvest ---------------------------------------------------------------------------------------

TEST_F(TranspirationCrop, HarvestWritesDryMatterConcentrationAndTranspiration) {
  auto p = sow(2);
  s.ks.kumpflent = 121;
  p->dm = 8123.46;
  p->ncon = 0.0149;
  p->transp_sum = 312.26;
  p->trk2_harvest(s);
  const auto w = written();
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[w.size() - 2], "-> dbf NERT=" + p->n_offtake_text + " DMY=8123.5 NCON=0.01");
  EXPECT_EQ(w.back(), "-> dbf TSUM=312.3");
  EXPECT_EQ(s.ks.pnr, 0);
}

TEST_F(TranspirationCrop, IsMadeByTheFactoryForCode2) {
  register_transpiration_crop();
  sowing.mmt.qual = 2;
  create_crop_model(env.data_path(), "", 2, "", &sowing, 1.0, s);
  ASSERT_NE(cur_crop, nullptr);
  EXPECT_EQ(cur_crop, trk_plant);
  EXPECT_EQ(cur_crop->model, 2);
  EXPECT_EQ(cur_crop->name, "Silomais");
}

}  // namespace
