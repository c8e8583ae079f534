// Permanent grassland: the set-up of a new and a continued sward, the
// transpiration coefficient of the temperature sum, demand with litter, the
// herd and its grazing, cuts, frost, the yearly events and reports, harvest,
// elimination and the values the status keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crops/grassland.h"
#include "frame/autofert_record.h"
#include "frame/crop_interface.h"
#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/program_end.h"
#include "soil/mulch.h"
#include "soil/n_input.h"
#include "tests/crops/crop_run_objects.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::fatal_text;
using gorvo::test::queued_classes;
using gorvo::test::written_messages;

std::vector<std::string> queued() { return gorvo::test::queued_messages(); }
std::vector<std::string> written() { return written_messages(); }

// Crop 91 with its GVOGRAS row: TRANSK 0.1 until a sum of 200, 0.05 from 600;
// litter 73 kg N over 365 days at C:N 20 (0.2 kg N a day); no height, full
// cover. Crop 92's row has VEGDAU 0, crop 93 has none.
constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, CZEP, XSI, ZETB, CNR_OBS, K_MULCH) values (1, 'NORM', 0.2, 0.6, 0, 10, 0);
insert into GVOOPSPA (ITEM_IX, NAME, OD, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS, MOR) values
  (10, 'Rindermist', 1, 0.08, 0.35, 12, 18, 0.25, 0.4, 0.25),
  (61, 'Schnittgut', 0, 0.3, 0.2, 15, 15, 0.2, 0.42, 0),
  (62, 'Streu', 0, 0.15, 0.25, 20, 20, 0.85, 0.42, 0);
insert into GVOPFLAN (ITEM_IX, NAME, ART, MODELL, TRANSK, STEIL, VEGDAU, NBOK, LNUB, WTMAX, WWG, DBHMAX, BHMAX,
                      MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT, EWR_IX, GRD_IX) values
  (91, 'Weide', 5, 'GVODGRN', 0.5, 3, 365, 0.75, 0, 8, 10, 30, 30, 0, 0, 1, 20, 73, 0, 2.5, 62, 61),
  (92, 'Weide ohne Dauer', 5, 'GVODGRN', 0.5, 3, 365, 0.75, 0, 8, 10, 30, 30, 0, 0, 1, 20, 73, 0, 2.5, 62, 61),
  (93, 'Weide ohne Zeile', 5, 'GVODGRN', 0.5, 3, 365, 0.75, 0, 8, 10, 30, 30, 0, 0, 1, 20, 73, 0, 2.5, 62, 61);
insert into GVOGRAS (ITEM_IX, NAME, WTMAX, BHMAX, BGMAX, CEWR, VEGDAU, GRD_IX, EWR_IX, TRANSK, TK_MIN, TS1, TS2) values
  (91, 'Weide', 25, 0, 1, 73, 365, 61, 62, 0.1, 0.05, 200, 600),
  (92, 'Weide ohne Dauer', 8, 0, 1, 73, 0, 61, 62, 0.1, 0.05, 200, 600),
  (90, 'Gras', 8, 0, 1, 73, 365, 61, 62, 0.1, 0.05, 200, 600);
insert into GVOLIVES (ITEM_IX, NAME, OD_ID, C_INP, N_UPT) values
  (1, 'Kuh', 10, 2, 0.1),
  (2, 'Schaf', 10, 0.5, 0.05);
)sql";

// Each test gets a fresh fixture: tables filled from rows, the shared run objects, a zeroed state
// and a three-node schedule. The tests then set the state fields and sward members they need and
// call the sward's methods directly, so a day's result depends on the few values written just
// before it.
class Grassland : public ::testing::Test {
 protected:
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};
  gorvo::test::crop_run_objects run;
  sysstat s{};
  Tmmtent termination, sowing, end_mark;

  void SetUp() override {
    init_autofert(autofert);
    // The mulch is a global that the sward's methods write to. A new one for each test, released
    // in TearDown, keeps one test's pools out of the next test's N totals.
    mulch = mulch_create();
    s.ks.tag = 79;  // 20.03.2011
    s.ks.jahr = 2011;
    // A termination sorts before the sowing on the sowing day.
    termination.mmt = TmmtRec{"20.03.2011", 0, 30, 1, "*", false};
    sowing.mmt = TmmtRec{"20.03.2011", 1, 200, 91, "*", false};
    end_mark.mmt.datum = schedule_end_mark;
    // The nodes are fixture members joined by plain pointers, so the list lives as long as the
    // test. It has to close with the node dated schedule_end_mark, which the daily calls also
    // receive as their position in the schedule.
    termination.next = &sowing;
    sowing.next = &end_mark;
  }
  void TearDown() override {
    mulch.reset();
  }

  // Makes a sward as on the sowing day. The crop number goes into the sowing node, and the search
  // starts one node earlier, at the termination, so grass_init has to find the sowing itself. pnr
  // is cleared because a set pnr with no schedule node is how the tests ask for a continued sward.
  std::unique_ptr<grasobj> sow(int crop = 91) {
    sowing.mmt.qual = static_cast<std::uint16_t>(crop);
    s.ks.pnr = 0;
    return grass_init(s, &termination, 1.0, "");
  }
  // A day too cool for water uptake and above freezing.
  void cool_day(int tag) {
    s.ks.tag = tag;
    // 1 °C is below the 4 °C from which days count, so temp_sum and transk stay as they are; with
    // no transpiration demand either, sums set by a test are not blurred by growth.
    s.wett.lt = s.wett.ltg = s.wett.ltvg = 1;
    s.trnsp_soll = 0;
  }
  // A warm day on which the sward transpires `trans` mm from layer 1, which
  // holds 50 kg nitrate.
  void warm_day(int tag, double trans) {
    s.ks.tag = tag;
    // 10 °C adds 6 to the temperature sum. A new sward is then still far below TS1 = 200, so its
    // coefficient is 0.1 and the N demand before litter is 0.1 x trans.
    s.wett.lt = s.wett.ltg = s.wett.ltvg = 10;
    s.trnsp_soll = trans;
    s.Infilt = 1000;
    s.ks.nin[1] = 50;
    s.ks.bofeu[1] = 30;
  }
};

// ---- set-up ------------------------------------------------------------------------------------

TEST_F(Grassland, ANewSwardTakesItsRowAndTheSowingsQuantity) {
  auto p = sow();
  EXPECT_TRUE(p->new_sowing);
  EXPECT_DOUBLE_EQ(p->fert_quan, 200);  // the sowing's, not the termination's sorting first
  EXPECT_DOUBLE_EQ(p->transk, 0.5);     // TRANSK of the crop row until the first warm day
  EXPECT_DOUBLE_EQ(s.ks.maxpflent, 1.0);
  EXPECT_DOUBLE_EQ(s.fvirt, 0.5);
  // From here on the values come from the GVOGRAS row, not the crop row: the coefficient's limits
  // are 0.1 and 0.05, and the rooting depth starts from 25 although GVOPFLAN has 8 for the same
  // crop.
  EXPECT_DOUBLE_EQ(p->tk_max, 0.1);
  EXPECT_DOUBLE_EQ(p->tk_min, 0.05);
  EXPECT_EQ(p->cut_kind, 61);
  EXPECT_DOUBLE_EQ(p->cut_cnr, 15);
  EXPECT_EQ(p->litter_kind, 62);
  EXPECT_DOUBLE_EQ(p->litter_cnr, 20);
  // 73 kg N over 365 days is 0.2 kg N a day, and at C:N 20 that makes 4 kg C.
  EXPECT_NEAR(p->litter_c_day, 4, 1e-12);
  EXPECT_DOUBLE_EQ(s.ks.wutief, 20);  // WTMAX 25 within the 20 layers
  EXPECT_EQ(p->wtmax, 20);
  EXPECT_EQ(s.ks.matanf, 366);
  EXPECT_DOUBLE_EQ(s.ks.bedgrd, 1);
  EXPECT_FALSE(s.ks.legans);
  EXPECT_DOUBLE_EQ(p->nbok, 0.75);
  EXPECT_FALSE(p->grazing);
}

// Both refusals share number 56 and differ in the detail: a missing row gives the bare crop
// number, a zero period also names the column. The period must be positive because the yearly
// litter N is spread over it.
TEST_F(Grassland, AMissingRowOrVegetationPeriodIsFatal56) {
  EXPECT_EQ(fatal_text([&] { sow(93); }), fatal_error_text(56) + "93");
  EXPECT_EQ(fatal_text([&] { sow(92); }), fatal_error_text(56) + "92: VEGDAU 0");
}

// Round trip of a sward through the stored state. Three numbers travel in apool, mtna and
// maxpflent, and the litter mulch travels as carbon in nobfl, so all four have to be written
// before grass_init reads them back.
TEST_F(Grassland, TheStatusValuesComeBackWithTheLitterMulch) {
  auto p = sow();
  p->fert_quan = 180;
  p->transk = 0.07;
  p->trnsp_sum = 123;
  mulch->add(62, 400);
  grass_status_values g;
  ASSERT_TRUE(p->status_values(g));
  EXPECT_EQ(g.litter_kind, 62);
  // What the status writer stores, and a run that starts from it.
  s.ks.apool = g.apool;
  s.ks.mtna = g.mtna;
  s.ks.maxpflent = g.maxpflent;
  s.ks.nobfl = mulch->pool_value(g.litter_kind);
  EXPECT_DOUBLE_EQ(s.ks.nobfl, 400);
  // The mulch and the expected yield are emptied first, so that what is found after grass_init can
  // only have come from the state.
  mulch = mulch_create();
  autofert.exp_yield = 0;
  // Without a schedule node the crop is known only from pnr.
  s.ks.pnr = 91;
  auto q = grass_init(s, nullptr, 1.0, "");
  EXPECT_FALSE(q->new_sowing);
  EXPECT_DOUBLE_EQ(q->fert_quan, 180);
  EXPECT_DOUBLE_EQ(q->transk, 0.07);
  EXPECT_DOUBLE_EQ(q->trnsp_sum, 123);
  EXPECT_DOUBLE_EQ(mulch->pool_value(62), 400);
  // 400 kg C of the litter kind at C:N 20 is 20 kg N.
  EXPECT_NEAR(mulch->total_n(), 20, 1e-12);
  // The carbon has moved into the mulch; left in nobfl as well, it would exist twice.
  EXPECT_DOUBLE_EQ(s.ks.nobfl, 0);
  EXPECT_DOUBLE_EQ(autofert.exp_yield, 180);
  // Sward N and herd are not among the stored values: a continued sward starts with neither.
  EXPECT_DOUBLE_EQ(q->sward_n, 0);
  EXPECT_TRUE(q->herd.empty());
}

TEST_F(Grassland, AContinuedSwardFixesNLikeANewOne) {
  auto fresh = sow();
  warm_day(150, 18);
  fresh->grass_grow_day(s, &end_mark);
  const double n_extra_new = fresh->n_extra;

  // A blank state removes the first sward's uptake and soil changes, so both swards meet the same
  // warm day.
  s = sysstat{};
  s.ks.jahr = 2011;
  s.ks.pnr = 91;
  s.ks.mtna = 0.5;
  auto continued = grass_init(s, nullptr, 1.0, "");
  EXPECT_DOUBLE_EQ(continued->nbok, 0.75);  // a share, as for a new sowing
  warm_day(150, 18);
  continued->grass_grow_day(s, &end_mark);
  EXPECT_NEAR(continued->n_extra, n_extra_new, 1e-12);
  // Demand is 0.1 x 18 + 0.2 litter = 2 kg N; the soil is asked for nbok = 0.75 of it and the
  // remaining quarter, 0.5, is fixed.
  EXPECT_NEAR(n_extra_new, 0.5, 1e-12);
}

// ---- transpiration coefficient and demand ------------------------------------------------------------

TEST_F(Grassland, TranskFallsWithTheTemperatureSum) {
  auto p = sow();
  struct row {
    double sum, transk;
  };
  // Constant up to TS1 and from TS2, linear between: at 400, half of the way from 200 to 600, the
  // value is 0.1 - 0.05 x 200 / 400 = 0.075.
  for (const row& r : {row{0, 0.1}, row{200, 0.1}, row{400, 0.075}, row{600, 0.05}, row{900, 0.05}})
    EXPECT_NEAR(p->transk_of(r.sum), r.transk, 1e-15) << r.sum;
  // Only days above 4 °C count; on others transk stays.
  p->transk = 0.09;
  // A sum of 300 would give 0.0875, so a transk still at 0.09 after the 3 °C day shows that it was
  // not recalculated.
  p->temp_sum = 300;
  s.ks.tag = 100;
  s.wett.lt = s.wett.ltg = s.wett.ltvg = 3;
  p->grass_grow_day(s, &end_mark);
  EXPECT_DOUBLE_EQ(p->transk, 0.09);
  EXPECT_DOUBLE_EQ(p->temp_sum, 300);
  // Only the excess over 4 °C is added: 104 gives 100.
  s.wett.lt = 104;  // 300 + 100: halfway
  p->grass_grow_day(s, &end_mark);
  EXPECT_NEAR(p->transk, 0.075, 1e-15);
}

// The demand would be 6 + 0.2 = 6.2 kg N and is cut to 4 first, then split 3 to 1. Splitting
// before the cap would give other shares, with 1.55 fixed instead of 1.
TEST_F(Grassland, DemandWithLitterIsCappedAt4BeforeTheSymbioticShare) {
  auto p = sow();
  warm_day(150, 60);  // 0.1 x 60 mm + 0.2 litter
  p->grass_grow_day(s, &end_mark);
  EXPECT_NEAR(p->n_extra, 0.25 * 4.0, 1e-12);
  EXPECT_NEAR(p->n_demand_day, 0.75 * 4.0, 1e-12);
  EXPECT_NEAR(s.symb_n, 1.0, 1e-12);
}

TEST_F(Grassland, TheLitterShareOfTheUptakeLeavesTheSward) {
  auto p = sow();
  // The coefficient is renewed from the temperature sum before the demand is formed; with the
  // starting value of 0.5 this day would ask for 9 kg N and run into the cap.
  warm_day(150, 18);  // demand 1.8 + 0.2 = 2: 1.5 from the soil, 0.5 fixed
  const double nitrate = s.ks.nin[1];
  p->grass_grow_day(s, &end_mark);
  EXPECT_NEAR(p->n_demand_day, 1.5, 1e-12);
  EXPECT_NEAR(p->n_extra, 0.5, 1e-12);
  EXPECT_NEAR(s.nupt, 2, 1e-12);
  EXPECT_NEAR(nitrate - s.ks.nin[1], 1.5, 1e-12);
  EXPECT_NEAR(p->sward_n, 1.8, 1e-12);  // l = 2 / 2 x 0.2
  EXPECT_NEAR(p->litter_n_sum, 0.2, 1e-12);
  EXPECT_NEAR(p->trnsp_sum, 18, 1e-12);
  // the litter is worked in: 0.2 kg N at C:N 20
  EXPECT_NEAR(s.oDng_n + s.mDng_n, 0.2, 1e-12);
}

// Transpiration is set as on an ordinary warm day and would add 1.8 kg N, but on day 366 it does
// not count. The sum of soil and fixed demand is checked, so the split by nbok plays no part.
TEST_F(Grassland, OnLeapDay366OnlyTheLitterIsDemanded) {
  auto p = sow();
  s.ks.jahr = 2012;
  warm_day(366, 18);
  p->grass_grow_day(s, &end_mark);
  EXPECT_NEAR(p->n_demand_day + p->n_extra, 0.2, 1e-12);
}

// ---- yearly events ---------------------------------------------------------------------------------

TEST_F(Grassland, Day1StartsTheTargetFromTheSwardAndDay258RestartsTheFertilisation) {
  auto p = sow();
  p->sward_n = 7;
  p->n_cut_sum = p->n_graze_sum = p->n_mulch_sum = p->litter_n_sum = p->temp_sum = 5;
  // A cool day adds nothing after the reset, so the sums can be compared with exactly 0.
  cool_day(1);
  s.ks.jahr = 2012;
  p->grass_grow_day(s, &end_mark);
  EXPECT_DOUBLE_EQ(s.ks.nvirt, 7);
  EXPECT_DOUBLE_EQ(p->n_cut_sum, 0);
  EXPECT_DOUBLE_EQ(p->n_graze_sum, 0);
  EXPECT_DOUBLE_EQ(p->n_mulch_sum, 0);
  EXPECT_DOUBLE_EQ(p->temp_sum, 0);

  // The event is dated before day 258, which is 14 September in the leap year 2012, so it belongs
  // to the fertilisation that ends there. The expected yield then returns to the sowing's
  // quantity, 200.
  add_autofert_event(autofert, "01.09.2012", 10, 30);
  autofert.done_1a = true;
  autofert.exp_yield = 0;
  cool_day(258);
  p->grass_grow_day(s, &end_mark);
  EXPECT_DOUBLE_EQ(autofert.exp_yield, 200);
  for (const autofert_event& e : autofert.events) EXPECT_NE(e.kind, 10) << "the year's events are released";
  EXPECT_FALSE(autofert.done_1a);
}

TEST_F(Grassland, The31DecemberReportAndTheNextBalancePeriod) {
  auto p = sow();
  p->nbok = 1;  // nothing fixed, so that no litter enters today
  p->n_cut_sum = 120.5;
  p->n_graze_sum = 30;
  p->n_mulch_sum = 45.25;
  p->n_out_sum = 200;
  p->litter_n_sum = 8;
  mulch->add(61, 180);  // 12 kg N in the mulch
  n_input->min_n = 300;
  cool_day(365);
  p->grass_grow_day(s, &end_mark);
  const auto q = queued();
  ASSERT_GE(q.size(), 2u);
  // The three figures are cut, grazed and mulched N. 45.25 lies exactly halfway and is printed as
  // 45.3, so halves are rounded away from zero, not to the even digit.
  EXPECT_EQ(q[q.size() - 2], "31.12.2011: annual N-offt. S/W/M (kg N/ha)=120.5/ 30.0/ 45.3");
  EXPECT_EQ(q.back(), "31.12.2011  104.0 kg N/ha Saldo(Input-Uptake)");  // 300 - (200 - 12 + 8)
  // The new period opens with the 12 kg N still lying in the mulch as output. The balance
  // subtracts the mulch from the output, so it starts at 0 - (12 - 12 + 0) = 0.
  EXPECT_NEAR(p->n_out_sum, 12, 1e-12);
  EXPECT_DOUBLE_EQ(p->litter_n_sum, 0);
  EXPECT_DOUBLE_EQ(n_input->min_n, 0);
  // 30 December is no year end.
  clear_messages(*ess_connex);
  cool_day(364);
  p->grass_grow_day(s, &end_mark);
  EXPECT_TRUE(queued().empty());
}

// ---- herd and grazing ----------------------------------------------------------------------------------

TEST_F(Grassland, HerdComesAndGoesKindByKindInTheOrderOfArrival) {
  auto p = sow();
  s.ks.tag = 244;  // 01.09.2011
  p->start_grazing(1, s, 10);
  EXPECT_EQ(queued().back(), "01.09.2011 10.0 Kuh auf Weide; total=10.0");
  EXPECT_TRUE(p->grazing);
  p->start_grazing(2, s, 4);
  p->start_grazing(1, s, 5);
  // The total is that of the kind, 10 + 5 cows; the 4 sheep are not in it.
  EXPECT_EQ(queued().back(), "01.09.2011  5.0 Kuh auf Weide; total=15.0");
  ASSERT_EQ(p->herd.size(), 2u);
  EXPECT_EQ(p->herd[0], (std::pair<std::string, double>{"Kuh", 15}));
  EXPECT_EQ(p->herd[1], (std::pair<std::string, double>{"Schaf", 4}));

  const auto before = queued().size();
  p->end_grazing(9, s, 3);  // no such kind: only the count of the event is kept
  EXPECT_EQ(queued().size(), before);
  EXPECT_DOUBLE_EQ(p->graze_count, 3);
  EXPECT_EQ(p->herd.size(), 2u);

  // More cows leave than the 15 present: the message repeats the requested 20, the count stops at
  // 0 and the kind's line is removed. Grazing goes on while another kind remains.
  p->end_grazing(1, s, 20);
  EXPECT_EQ(queued().back(), "01.09.2011 20.0 Kuh von Weide; total= 0.0");
  ASSERT_EQ(p->herd.size(), 1u);
  EXPECT_TRUE(p->grazing);
  p->end_grazing(2, s, 1);
  EXPECT_EQ(queued().back(), "01.09.2011  1.0 Schaf von Weide; total= 3.0");
  p->end_grazing(2, s, 3);
  EXPECT_TRUE(p->herd.empty());
  EXPECT_FALSE(p->grazing);
  p->end_grazing(1, s, 2);  // a kind that is not on the pasture
  EXPECT_EQ(queued().back(), "01.09.2011  2.0 Kuh von Weide; total= 0.0");
}

TEST_F(Grassland, AnimalsEatingMoreThanTheSwardGetAdditionalNutrition) {
  auto p = sow();
  s.ks.tag = 244;
  p->start_grazing(1, s, 30);  // 30 x 0.1 kg N a day
  p->sward_n = 2;
  clear_messages(*ess_connex);
  cool_day(245);
  p->grass_grow_day(s, &end_mark);
  const auto q = queued();
  const auto c = queued_classes();
  // The message is searched for, not expected at a fixed place, since the day may queue others.
  // Texts and classes are parallel lists, so the position found also gives the class.
  const auto at = std::find(q.begin(), q.end(), "02.09.2011 additional nutrition : 1.0 kg N/ha");
  ASSERT_NE(at, q.end()) << ::testing::PrintToString(q);
  EXPECT_EQ(c[static_cast<std::size_t>(at - q.begin())], 1);
  EXPECT_DOUBLE_EQ(p->sward_n, 0);
  // The whole intake of 3 kg N is booked, although the sward held only 2 and the missing 1 was
  // fed.
  EXPECT_NEAR(p->n_graze_sum, 3, 1e-12);
  EXPECT_NEAR(p->n_out_sum, 3, 1e-12);
  // the excreta on the surface: 30 x 2 kg C of the manure kind with its
  // ammonium, MOR 0.25 x 60 / 12, of which a fifth escapes
  EXPECT_NEAR(s.ks.amn[1], 0.8 * 1.25, 1e-9);
}

TEST_F(Grassland, AHerdLineWhoseKindIsGoneIsSkippedWithAMessage) {
  auto p = sow();
  s.ks.tag = 244;
  p->start_grazing(1, s, 10);
  p->sward_n = 20;
  // The herd keeps its animals by name, so renaming the table row leaves a line that can no longer
  // be looked up. The tables are closed and opened again before the day runs on the changed row.
  env.exec("update GVOLIVES set NAME = 'Milchkuh' where ITEM_IX = 1");
  close_parm_tables();
  open_parm_tables();
  clear_messages(*ess_connex);
  cool_day(245);
  p->grass_grow_day(s, &end_mark);
  EXPECT_EQ(queued().front(), "02.09.2011 grazing: livestock kind Kuh not found");
  EXPECT_DOUBLE_EQ(p->sward_n, 20);
  EXPECT_DOUBLE_EQ(p->n_graze_sum, 0);
}

// ---- cuts, frost, harvest, elimination ------------------------------------------------------------------

TEST_F(Grassland, ACutThatRemovesTheSwardFillsTheHarvestRecords) {
  auto p = sow();
  s.ks.tag = 166;  // 15.06.2011
  p->sward_n = 45;
  p->trnsp_sum = 123.2;
  p->days_since_cut = 17;
  p->residues(s, false);
  EXPECT_EQ(written().back(), "cutting(harvest) at 15.06.2011:  45.0kg N/ha TrnspS=123mm");
  EXPECT_DOUBLE_EQ(p->n_offtake, 45);
  EXPECT_DOUBLE_EQ(p->n_cut_sum, 45);
  EXPECT_DOUBLE_EQ(p->n_out_sum, 45);
  EXPECT_DOUBLE_EQ(harvest_rec.dm_yld_mp, 18);  // 45 / N_GEHALT 2.5
  EXPECT_DOUBLE_EQ(harvest_rec.n_yld_mp, 45);
  EXPECT_TRUE(harvest_rec.harvested);
  EXPECT_EQ(p->days_since_cut, 0);
  EXPECT_DOUBLE_EQ(p->sward_n, 0);
  EXPECT_DOUBLE_EQ(p->trnsp_sum, 0);
  EXPECT_DOUBLE_EQ(s.ks.bedgrd, 0.2);
  EXPECT_DOUBLE_EQ(mulch->total_n(), 0);
}

TEST_F(Grassland, ACutLeftOnTheFieldGoesToTheMulchAndLeavesTheHarvestRecords) {
  auto p = sow();
  s.ks.tag = 166;
  p->sward_n = 45;
  p->trnsp_sum = 123.2;
  p->days_since_cut = 17;
  // -99 and false are marks: a cut left on the field must not write the harvest records, so both
  // have to survive the call.
  harvest_rec.dm_yld_mp = -99;
  harvest_rec.harvested = false;
  p->residues(s, true);
  EXPECT_EQ(written().back(), "cutting ( leave ) at 15.06.2011:  45.0kg N/ha TrnspS=123mm");
  EXPECT_DOUBLE_EQ(p->n_offtake, 0);  // the frame books it as the day's offtake: nothing left the field
  EXPECT_TRUE(p->cut_left);
  EXPECT_DOUBLE_EQ(p->n_mulch_sum, 45);
  EXPECT_DOUBLE_EQ(p->n_cut_sum, 0);
  EXPECT_DOUBLE_EQ(mulch->pool_value(61), 45 * 15);
  EXPECT_DOUBLE_EQ(harvest_rec.dm_yld_mp, -99);
  EXPECT_FALSE(harvest_rec.harvested);
  // Only a cut that is carried off restarts the count of days.
  EXPECT_EQ(p->days_since_cut, 17);
  EXPECT_DOUBLE_EQ(p->sward_n, 0);
}

TEST_F(Grassland, FrostKillsTheSwardIntoTheMulch) {
  auto p = sow();
  s.ks.tag = 10;
  s.ks.jahr = 2012;
  struct row {
    double lt;
    std::string text;
  };
  // Both rounds run on one sward, so the sums checked after the loop are 4 + 4 = 8 kg N. The
  // killed sward goes to the litter kind 62 at C:N 20, not to the cut kind 61. A whole temperature
  // is written without a decimal.
  for (const row& r : {row{-3.46, "-3.5"}, row{-3.0, "-3"}}) {
    p->sward_n = 4;
    s.ks.kumpflent = 9;
    s.wett.lt = r.lt;
    p->grass_frost_kill(s);
    EXPECT_EQ(queued().back(), "10.01.2012 : Abfrieren bei " + r.text + "°C");
    EXPECT_EQ(queued_classes().back(), 5);
    EXPECT_DOUBLE_EQ(p->sward_n, 0);
    EXPECT_DOUBLE_EQ(s.ks.kumpflent, 0);
  }
  EXPECT_DOUBLE_EQ(p->n_mulch_sum, 8);
  EXPECT_DOUBLE_EQ(p->n_out_sum, 8);
  EXPECT_DOUBLE_EQ(mulch->pool_value(62), 8 * 20);
  // An empty sward: nothing to kill, nothing said.
  const auto n = queued().size();
  p->grass_frost_kill(s);
  EXPECT_EQ(queued().size(), n);
}

// The 45 kg N of the sward has to be added to the output before the balance is formed, giving 10 +
// 45 = 55. The crop number falls to 0, which leaves the field without a crop.
TEST_F(Grassland, TheHarvestEndsTheGrasslandAndBooksTheSwardAsOfftake) {
  auto p = sow();
  s.ks.tag = 273;  // 30.09.2011
  p->sward_n = 45;
  p->n_out_sum = 10;
  p->litter_n_sum = 2;
  mulch->add(61, 75);  // 5 kg N
  n_input->min_n = 100;
  p->harvest(s);
  const auto q = queued();
  ASSERT_GE(q.size(), 2u);
  EXPECT_EQ(q[q.size() - 2], "30.09.2011   45.0 kg N/ha N-Entzug im Erntejahr ");
  EXPECT_EQ(q.back(), "30.09.2011   48.0 kg N/ha Saldo(Input-Uptake)");  // 100 - (55 - 5 + 2)
  EXPECT_DOUBLE_EQ(p->n_offtake, 45);
  EXPECT_DOUBLE_EQ(p->n_offtake_net, 45);
  EXPECT_DOUBLE_EQ(p->n_res, 0);
  EXPECT_EQ(s.ks.pnr, 0);
  EXPECT_TRUE(harvest_rec.harvested);
  EXPECT_DOUBLE_EQ(harvest_rec.dm_yld_mp, 18);
  EXPECT_DOUBLE_EQ(p->sward_n, 0);
}

TEST_F(Grassland, EliminationPutsTheSwardIntoTheMulch) {
  auto p = sow();
  s.ks.tag = 273;
  p->sward_n = 6;
  p->litter_n_sum = 3;
  n_input->min_n = 10;
  p->eliminate(s);
  const auto q = queued();
  const auto c = queued_classes();
  ASSERT_GE(q.size(), 2u);
  EXPECT_EQ(q[q.size() - 2], "30.09.2011 : Crop eliminated");
  EXPECT_EQ(c[c.size() - 2], 5);
  // The 6 kg N of the sward enters output and mulch alike and cancels out, so only the litter
  // counts: 10 - (6 - 6 + 3) = 7.
  EXPECT_EQ(q.back(), "30.09.2011    7.0 kg N/ha Saldo(Input-Uptake)");
  EXPECT_DOUBLE_EQ(mulch->pool_value(62), 6 * 20);
  EXPECT_DOUBLE_EQ(p->n_mulch_sum, 6);
  EXPECT_DOUBLE_EQ(n_input->min_n, 10);  // the period goes on
}

TEST_F(Grassland, IsMadeByTheFactoryForCode90) {
  // The factory has to know the grassland model before a crop is requested. The code 90 comes from
  // the call, while the sowing node itself carries code 1, and the new sward is reachable both as
  // the current crop and as gras_plant.
  register_grassland();
  sowing.mmt.qual = 91;
  create_crop_model("", "", 90, "", &termination, 1.0, s);
  ASSERT_NE(cur_crop, nullptr);
  EXPECT_EQ(cur_crop, gras_plant);
  EXPECT_EQ(cur_crop->name, "Weide");
}

}  // namespace
