// Harvest, cut, ploughing-in and end of a crop on a small state: the N split
// with its messages in order, the booking into the organic-matter
// fractions, the by-product yields and the cut of a cut crop.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "crops/base_crop.h"
#include "crops/base_harvest.h"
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
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "tests/crops/mulch_additions.h"
#include "tests/support/test_env.h"

namespace {

// Kinds 1..6 differ in K only; 21 is the wheat residue, 24 a residue with the
// same K, ETA and CNR under another number; 22 the straw, 23 the green manure.
constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, CZEP, XSI, ZETB, CNR_OBS) values (1, 'NORM', 0.2, 0.6, 0, 10);
insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS) values
  (1, 'k1', 0.1, 0.2, 20, 20, 0.5, 0.4), (2, 'k2', 0.2, 0.2, 20, 20, 0.5, 0.4),
  (3, 'k3', 0.3, 0.2, 20, 20, 0.5, 0.4), (4, 'k4', 0.4, 0.2, 20, 20, 0.5, 0.4),
  (5, 'k5', 0.5, 0.2, 20, 20, 0.5, 0.4), (6, 'k6', 0.6, 0.2, 20, 20, 0.5, 0.4),
  (21, 'wheat residues', 0.05, 0.3, 50, 50, 0.9, 0.45),
  (22, 'straw', 0.04, 0.25, 80, 80, 0.85, 0.45),
  (23, 'green manure', 0.3, 0.2, 12, 10.1, 0.2, 0.4),
  (24, 'other residues', 0.05, 0.3, 50, 50, 0.9, 0.45);
insert into GVOPFLAN (ITEM_IX, NAME, ART, EWR_IX, KOP_IX, GRD_IX, HI, DM_nat, N_GEHALT) values
  (7, 'Winterweizen', 1, 21, 22, 23, 0, 0.86, 2),
  (8, 'Weizen HI', 1, 21, 22, 23, 0.8, 0.86, 2),
  (9, 'Kleegras', 4, 21, 0, 23, 0, 0.2, 2),
  (10, 'no residues', 1, 99, 0, 23, 0, 0.86, 2);
)sql";

class Harvest : public ::testing::Test {
 protected:
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};
  sysstat s{};
  base_plantobj p;

  // The harvest measure's detail text, on the current node of the run's
  // schedule.
  void set_spez(const std::string& text) { cur_scenario.mnmt->current->mmt.spez = text; }

  void SetUp() override {
    open_parm_tables();
    ess_connex = std::make_unique<TEssGvoConnex>();
    init_messages();
    n_input = std::make_unique<n_input_acc>();
    cur_scenario.mnmt = std::make_unique<mndobj>();
    cur_scenario.mnmt->head = cur_scenario.mnmt->current = cur_scenario.mnmt->make_node();
    set_spez("*");
    vesk_rec = vesk_coupling{};
    harvest_rec = harvest_data{};
    s.ks.tag = 227;  // 15.08.2011
    s.ks.jahr = 2011;
    s.ks.pnr = 7;
    s.ks.kumpflent = 150;
    s.ks.bedgrd = 0.9;
    s.ks.bestho = 80;
    s.ks.wutief = 9;
    s.plantparm1 = 0.9;
    s.plantparm2 = 0;
    p.art = 1;
    p.cewr = 10;
    p.fewr = 0.2;
    p.n_gehalt_inv = 0.5;
    p.ewr_ix = 21;
    p.grd_ix = 23;
    p.days_active = 120;
    p.nlay = 6;
    p.vegdau = 150;
    p.name = "Winterweizen";
  }
  void TearDown() override {
    cur_scenario.mnmt.reset();
    vesk_rec = vesk_coupling{};
    soil_profile.reset();
    mulch.reset();
    n_input.reset();
    ess_connex.reset();
    close_parm_tables();
    msg_list.clear();
    subtext.clear();
  }

  std::vector<std::string> queued() const {
    std::vector<std::string> out;
    for (const TMsg_rec* q = ess_connex->first_msg; q; q = q->next) out.push_back(q->message);
    return out;
  }
  // The message list without its numbers.
  std::vector<std::string> written() const {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < msg_list.size(); ++i) out.push_back(msg_list[i].substr(5));
    return out;
  }
  // Runs `f`, which must end the program; returns the end's text.
  template <class F>
  std::string fatal_text(F f) {
    try {
      f();
    } catch (const gorvo::platform::program_end& e) {
      return e.text;
    }
    ADD_FAILURE() << "no fatal error";
    return {};
  }
};

// ---- the harvest split ---------------------------------------------------------------

TEST_F(Harvest, SplitsUptakeIntoOfftakeAndResiduesWithItsMessagesInOrder) {
  n_input->min_n = 100;
  n_input->org_n = 30;
  p.plant_harvest(s);

  // R = (150 x 0.2 + 10) / 1.2
  EXPECT_NEAR(p.n_res, 33.3333333, 1e-6);
  EXPECT_NEAR(p.n_offtake, 116.6666667, 1e-6);
  EXPECT_NEAR(p.n_offtake_net, 116.6666667, 1e-6);
  EXPECT_DOUBLE_EQ(p.n_total, 150);
  EXPECT_EQ(p.n_offtake_text, "116.7");
  EXPECT_EQ(p.residue_name, "wheat residues");
  EXPECT_NEAR(s.oDng_n, 33.3333333, 1e-6);
  EXPECT_EQ(queued(), (std::vector<std::string>{
                          "15.08.2011 harvest ",
                          "15.08.2011 120 days active  Winterweizen",
                          "15.08.2011 116.7 kg N/ha uptake by crop (above ground) Winterweizen",
                          "15.08.2011 -20.0 kg N/ha balance(input-uptake)",  // 130 in - 150 up
                          "15.08.2011  33.3 kg N/ha Residue-Input of wheat residues",
                          "15.08.2011 500 kg Crep/ha of wheat residues",  // R x CNR 50 x ETA 0.3
                      }));
  // The input sums start anew.
  EXPECT_DOUBLE_EQ(n_input->min_n, 0);
  EXPECT_DOUBLE_EQ(n_input->org_n, 0);

  // Residue carbon R x CNR in a new fraction, 50/25/25 %.
  ASSERT_EQ(s.opsfra, 1);
  EXPECT_TRUE(s.new_ops);
  EXPECT_EQ(s.ks.ops[1].kind, 21);
  EXPECT_NEAR(s.ks.ops[1].amount[1], 833.3333333, 1e-6);
  EXPECT_NEAR(s.ks.ops[1].amount[2], 416.6666667, 1e-6);
  EXPECT_NEAR(s.ks.ops[1].amount[3], 416.6666667, 1e-6);

  // The crop has left the plot.
  EXPECT_EQ(s.ks.pnr, 0);
  EXPECT_EQ(s.ks.bedgrd, 0);
  EXPECT_EQ(s.ks.bestho, 0);
  EXPECT_EQ(s.ks.wutief, 0);
  EXPECT_EQ(s.ks.kumpflent, 0);
  EXPECT_EQ(s.plantparm1, 0);
  EXPECT_EQ(s.plantparm2, 1);
  EXPECT_EQ(p.n_upt_crop, 0);

  // Yields without a by-product: fresh main product from the N offtake.
  EXPECT_TRUE(harvest_rec.harvested);
  EXPECT_NEAR(harvest_rec.nat_yld_mp, 58.3333333, 1e-6);
  EXPECT_DOUBLE_EQ(harvest_rec.nat_yld_byp, 0);
  EXPECT_NEAR(harvest_rec.n_yield, 116.6666667, 1e-6);
  EXPECT_TRUE(p.hrec.harvested);
}

TEST_F(Harvest, ResidueNitrogenCases) {
  struct tcase {
    double uptake, c, f, deduct, expected;
  };
  const tcase cases[] = {
      {150, 10, 0.2, 0, 33.3333333},   // the plain split
      {150, 10, 0.06, 0, 17.9245283},  // f of spez "150" with N_GEHALT 2
      {0, 10, 0.2, 0, 0},              // nothing taken up: no residues
      {5, 100, 0.2, 0, 5},             // never more than the uptake
      {10, 10, 0.2, 50, 0},            // a deduction larger than the residues: none, not negative
      {150, 10, 0.2, 3, 30.3333333},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_NEAR(harvest_residue_n(c.uptake, c.c, c.f, c.deduct), c.expected, 1e-6);
  }
}

TEST_F(Harvest, SpezScalesTheResidueShareByTheNitrogenContent) {
  set_spez("150");  // f = 0.001 x 0.2 x 150 x 2 = 0.06
  p.plant_harvest(s);
  EXPECT_NEAR(p.n_res, 17.9245283, 1e-6);
  EXPECT_NEAR(p.n_offtake, 150 - 17.9245283, 1e-6);

  for (const char* keeps : {"*", "", "abc", "-5", "0"}) {
    SCOPED_TRACE(keeps);
    sysstat t = s;
    t.ks.pnr = 7;
    t.ks.kumpflent = 150;
    set_spez(keeps);
    p.plant_harvest(t);
    EXPECT_NEAR(p.n_res, 33.3333333, 1e-6);
  }
}

TEST_F(Harvest, NoUptakeGivesNoResiduesAndNoOfftake) {
  s.ks.kumpflent = 0;
  p.plant_harvest(s);
  EXPECT_EQ(p.n_res, 0);
  EXPECT_EQ(p.n_offtake, 0);
  EXPECT_EQ(s.oDng_n, 0);
}

TEST_F(Harvest, DeductionOfCropKind3AndItsDeepNitrateShare) {
  p.art = 3;
  p.lnub = 0.3;
  p.n_res_deduct = 3.3333333333333333;  // R = 30
  p.plant_harvest(s);
  EXPECT_NEAR(p.n_res, 30, 1e-9);
  EXPECT_NEAR(s.oDng_n, 30, 1e-9);
  EXPECT_NEAR(p.n_offtake, 120, 1e-9);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.ks.nin[k], 0);
  for (int k = 4; k <= 6; ++k) EXPECT_NEAR(s.ks.nin[k], 3, 1e-9);  // R x 0.3 / 3
  EXPECT_EQ(s.ks.nin[7], 0);
  // Only the rest becomes organic matter: 21 x CNR 50.
  EXPECT_NEAR(s.ks.ops[1].amount[1] + s.ks.ops[1].amount[2] + s.ks.ops[1].amount[3], 1050, 1e-9);
  EXPECT_EQ(queued().back(), "15.08.2011 315 kg Crep/ha of wheat residues");  // 21 x 50 x 0.3
}

TEST_F(Harvest, ShallowProfilesKeepTheResidueNitrogenWhole) {
  for (int nlay : {0, 1, 3}) {
    SCOPED_TRACE(nlay);
    sysstat t{};
    EXPECT_DOUBLE_EQ(deep_nitrate_share(t, nlay, 30, 0.3), 30);
    for (int k = 1; k <= 20; ++k) EXPECT_EQ(t.ks.nin[k], 0);
  }
  sysstat t{};
  EXPECT_DOUBLE_EQ(deep_nitrate_share(t, 4, 30, 0.3), 21);
  EXPECT_DOUBLE_EQ(t.ks.nin[4], 9);

  // Through the harvest: the whole residue N is booked as organic matter.
  p.art = 3;
  p.lnub = 0.3;
  p.nlay = 3;
  p.plant_harvest(s);
  EXPECT_NEAR(s.ks.ops[1].amount[1] + s.ks.ops[1].amount[2] + s.ks.ops[1].amount[3], 33.3333333 * 50, 1e-5);
}

TEST_F(Harvest, MissingResidueRowIsFatal6NamingIt) {
  s.ks.pnr = 10;  // its EWR_IX 99 is no GVOOPSPA row
  EXPECT_EQ(fatal_text([&] { p.plant_harvest(s); }), fatal_error_text(6) + "ewr_id:99 not found");
}

TEST_F(Harvest, ACropWithoutNumberTakesTheRowOfTheCropSownLast) {
  // The crop supplied through the run context has no crop number and no
  // parameters; the crop table still stands on the row of its sowing.
  base_plantobj ess;
  int key = 8;
  std::string row_name;
  bool found = false;
  ado_table_find(*pflan_tab, key, row_name, found);
  ASSERT_TRUE(found);
  s.ks.pnr = 0;
  s.ks.kumpflent = 0;
  ess.plant_harvest(s);
  EXPECT_EQ(ess.residue_name, "wheat residues");
  EXPECT_EQ(queued().size(), 6u);
  EXPECT_TRUE(harvest_rec.harvested);
  EXPECT_EQ(harvest_rec.n_yield, 0);
}

TEST_F(Harvest, PoreSpaceSubmodelGetsTheResidueCarbon) {
  vesk_rec.active = true;
  // A plough layer of one layer of density 1: the input waits as the carbon itself.
  vesk_rec.n_top = 1;
  soil_profile = std::make_unique<soilprofil>();
  soil_profile->bd_layer[1] = 1;
  p.plant_harvest(s);
  ASSERT_EQ(written().size(), 1u);
  EXPECT_EQ(written()[0], " ops_gvo:  D=15.08.2011   X=1666.66666666667  ID=21 is_od= nein");
  ASSERT_EQ(vesk_rec.inputs.size(), 1u);
  EXPECT_EQ(vesk_rec.inputs[0].kind, 21);
  EXPECT_NEAR(vesk_rec.inputs[0].amount, 1666.6666667, 1e-6);
}

TEST_F(Harvest, PoreSpaceSubmodelOffWritesNothing) {
  vesk_rec.active = false;
  p.plant_harvest(s);
  EXPECT_TRUE(written().empty());
}

// ---- by-product yields -------------------------------------------------------------------

TEST_F(Harvest, ByproductYieldsHandCase) {
  harvest_data h{};
  h.nat_yld_mp = 50;   // 100 x 0.5
  h.nat_yld_byp = 40;  // x HI 0.8
  byproduct_yields(h, 100, byproduct_parms{80, 0.85, 0.45, 0.86});
  EXPECT_DOUBLE_EQ(h.dm_yld_mp, 43);
  EXPECT_DOUBLE_EQ(h.dm_yld_byp, 34);
  EXPECT_DOUBLE_EQ(h.c_yld_byp, 1530);
  EXPECT_DOUBLE_EQ(h.n_yld_byp, 19.125);
  EXPECT_DOUBLE_EQ(h.c_yld_mp, 18.92);
  EXPECT_DOUBLE_EQ(h.n_yld_mp, 80.875);
}

TEST_F(Harvest, HarvestWithByproductReadsCropAndByproductRows) {
  s.ks.pnr = 8;
  s.ks.kumpflent = 120;
  p.cewr = 20;
  p.fewr = 0;  // R = 20, offtake 100
  p.hi = 0.8;
  p.plant_harvest(s);
  EXPECT_EQ(p.name, "Weizen HI");
  EXPECT_EQ(p.byprod_name, "straw");
  const harvest_data& h = harvest_rec;
  EXPECT_DOUBLE_EQ(h.nat_yld_mp, 50);
  EXPECT_DOUBLE_EQ(h.nat_yld_byp, 40);
  EXPECT_DOUBLE_EQ(h.dm_yld_mp, 43);
  EXPECT_DOUBLE_EQ(h.dm_yld_byp, 34);
  EXPECT_DOUBLE_EQ(h.c_yld_byp, 1530);
  EXPECT_DOUBLE_EQ(h.n_yld_byp, 19.125);
  EXPECT_DOUBLE_EQ(h.c_yld_mp, 18.92);
  EXPECT_DOUBLE_EQ(h.n_yld_mp, 80.875);
  EXPECT_DOUBLE_EQ(h.n_yield, 100);
}

// ---- fraction booking ---------------------------------------------------------------------

TEST_F(Harvest, ResiduesJoinAFractionOfTheSameParameters) {
  s.opsfra = 2;
  s.ks.ops[1].kind = 1;
  s.ks.ops[1].amount[1] = 5;
  s.ks.ops[2].kind = 24;  // same K, ETA and CNR as 21
  s.ks.ops[2].amount[1] = 10;
  book_om_fraction(s, 100, 21, "x");
  EXPECT_EQ(s.opsfra, 2);
  EXPECT_FALSE(s.new_ops);
  EXPECT_EQ(s.ks.ops[2].kind, 24);
  EXPECT_DOUBLE_EQ(s.ks.ops[2].amount[1], 60);
  EXPECT_DOUBLE_EQ(s.ks.ops[2].amount[2], 25);
  EXPECT_DOUBLE_EQ(s.ks.ops[2].amount[3], 25);
  EXPECT_DOUBLE_EQ(s.ks.ops[1].amount[1], 5);
}

TEST_F(Harvest, ANewKindOpensTheNextFraction) {
  s.opsfra = 3;
  for (int k = 1; k <= 3; ++k) s.ks.ops[k].kind = k;
  s.ks.ops[4].amount[5] = 7;  // stale carbon of an earlier fraction
  book_om_fraction(s, 100, 21, "x");
  EXPECT_EQ(s.opsfra, 4);
  EXPECT_TRUE(s.new_ops);
  EXPECT_EQ(s.ks.ops[4].kind, 21);
  EXPECT_DOUBLE_EQ(s.ks.ops[4].amount[1], 50);
  EXPECT_DOUBLE_EQ(s.ks.ops[4].amount[2], 25);
  EXPECT_DOUBLE_EQ(s.ks.ops[4].amount[3], 25);
  EXPECT_DOUBLE_EQ(s.ks.ops[4].amount[5], 0);
}

TEST_F(Harvest, WithoutFractionsInUseAStaleSlotDoesNotTakeTheCarbon) {
  s.opsfra = 0;
  s.ks.ops[1].kind = 21;
  s.ks.ops[1].amount[1] = 40;
  book_om_fraction(s, 100, 21, "x");
  EXPECT_EQ(s.opsfra, 1);
  EXPECT_TRUE(s.new_ops);
  EXPECT_DOUBLE_EQ(s.ks.ops[1].amount[1], 50);
}

TEST_F(Harvest, SixFractionsOfOtherKindsDissolveTheSlowestFirst) {
  s.opsfra = 6;
  for (int k = 1; k <= 6; ++k) {
    s.ks.ops[k].kind = k;
    s.ks.ops[k].amount[1] = 100;  // K x 100: fraction 1 (K 0.1) is the slowest
  }
  s.ks.ops[1].amount[1] = 400;    // 40: now fraction 2 (K 0.2, 20) is the slowest
  book_om_fraction(s, 100, 21, "x");
  EXPECT_EQ(s.opsfra, 6);
  const int kinds[] = {1, 3, 4, 5, 6, 21};
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(s.ks.ops[k].kind, kinds[k - 1]) << k;
  EXPECT_DOUBLE_EQ(s.ks.ops[6].amount[1], 50);
  EXPECT_DOUBLE_EQ(s.ks.amn[1], 5);  // 100 / CNR 20
  ASSERT_FALSE(written().empty());
  EXPECT_NE(written()[0].find(" CANCEL k2 at "), std::string::npos);
}

TEST_F(Harvest, NoFractionToDissolveIsFatal7AfterTheCallersMessage) {
  s.opsfra = 6;
  for (int k = 1; k <= 6; ++k) {
    s.ks.ops[k].kind = k;
    s.ks.ops[k].amount[1] = 1e8;  // every rate-weighted sum above the limit
  }
  EXPECT_EQ(fatal_text([&] { p.plant_harvest(s); }), fatal_error_text(7));
  ASSERT_FALSE(written().empty());
  EXPECT_EQ(written().back(), "zu viele OPS-Fraktionen ! - Abbruch");
}

// ---- the cut of a cut crop -------------------------------------------------------------------

class Cut : public Harvest {
 protected:
  void SetUp() override {
    Harvest::SetUp();
    s.ks.pnr = 9;
    s.ks.kumpflent = 50;
    p.art = 4;
    p.days_since_cut = 30;
    p.n_ewr = 34;
    p.vegdau = 150;
  }
};

TEST_F(Cut, BooksTheResiduesOfTheGrowthSinceTheLastCut) {
  p.plant_residues(s, true);
  EXPECT_NEAR(p.n_res, 6.8, 1e-12);  // 30 x 34 / 150
  EXPECT_NEAR(p.n_offtake, 43.2, 1e-12);
  EXPECT_EQ(p.n_offtake_text, " 43.2");
  EXPECT_NEAR(s.oDng_n, 6.8, 1e-12);
  EXPECT_EQ(s.ks.kumpflent, 0);
  EXPECT_DOUBLE_EQ(s.ks.bedgrd, 0.2);
  EXPECT_EQ(s.ks.bestho, 0);
  EXPECT_EQ(s.plantparm1, 0);
  EXPECT_EQ(s.plantparm2, 1);
  EXPECT_EQ(p.days_since_cut, 0);
  EXPECT_EQ(s.ks.pnr, 9);  // the crop stays
  EXPECT_EQ(s.ks.ops[1].kind, 21);
  EXPECT_NEAR(s.ks.ops[1].amount[1], 0.5 * 6.8 * 50, 1e-9);
  EXPECT_EQ(written(), (std::vector<std::string>{"cutting at 15.08.2011:  43.2kg N/ha  Newr=  7"}));
  EXPECT_TRUE(queued().empty());
}

TEST_F(Cut, OfftakeComesFromTheWholeResidueNitrogenBeforeTheDeepShare) {
  p.lnub = 0.3;
  p.plant_residues(s, false);
  EXPECT_NEAR(p.n_offtake, 43.2, 1e-12);  // 50 - 6.8, not 50 - 4.76
  for (int k = 4; k <= 6; ++k) EXPECT_NEAR(s.ks.nin[k], 0.68, 1e-12);
  EXPECT_NEAR(p.n_res, 4.76, 1e-12);
  // Every kg taken up is accounted for once: offtake + deep nitrate + booked residues.
  const double booked_n = (s.ks.ops[1].amount[1] + s.ks.ops[1].amount[2] + s.ks.ops[1].amount[3]) / 50;
  EXPECT_NEAR(p.n_offtake + 3 * 0.68 + booked_n, 50, 1e-9);
  EXPECT_EQ(written().back(), "cutting at 15.08.2011:  43.2kg N/ha  Newr=  5");
}

TEST_F(Cut, ResiduesNeverExceedTheUptake) {
  s.ks.kumpflent = 4;
  p.plant_residues(s, true);
  EXPECT_DOUBLE_EQ(p.n_res, 4);
  EXPECT_DOUBLE_EQ(p.n_offtake, 0);
}

TEST_F(Cut, OtherCropKindsAreNotCut) {
  p.art = 3;
  const sysstat before = s;
  p.plant_residues(s, true);
  EXPECT_EQ(s.ks.kumpflent, before.ks.kumpflent);
  EXPECT_EQ(s.ks.bedgrd, before.ks.bedgrd);
  EXPECT_TRUE(written().empty());
}

TEST_F(Cut, MissingResidueRowIsFatal6NamingIt) {
  p.ewr_ix = 77;
  EXPECT_EQ(fatal_text([&] { p.plant_residues(s, true); }), fatal_error_text(6) + "ewr_id:77 not found");
}

TEST_F(Cut, HarvestOfACutCropBooksTheCutAndWritesOnlyItsFirstLine) {
  p.plant_harvest(s);
  EXPECT_EQ(queued(), (std::vector<std::string>{"15.08.2011 harvest "}));
  EXPECT_EQ(written(), (std::vector<std::string>{"cutting at 15.08.2011:  43.2kg N/ha  Newr=  7"}));
  EXPECT_NEAR(p.n_offtake_net, 43.2, 1e-12);
  EXPECT_EQ(p.n_total, 0);
  EXPECT_NEAR(harvest_rec.nat_yld_mp, 21.6, 1e-12);
  EXPECT_NEAR(harvest_rec.n_yield, 43.2, 1e-12);
  EXPECT_TRUE(harvest_rec.harvested);
  EXPECT_EQ(s.ks.pnr, 0);
}

// ---- ploughing in and the end of a crop -----------------------------------------------------------

TEST_F(Harvest, BiomassInputHarvestsThenPutsTheOfftakeOnTheMulch) {
  mulch = std::make_unique<mulch_layer>();
  p.biomass_input(s);
  const std::vector<std::pair<int, double>> added = gorvo::test::mulch_additions();
  const double a = static_cast<float>(10.1 * (150 - 40 / 1.2));  // CNR_ALT x offtake, single precision
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].first, 23);
  EXPECT_EQ(added[0].second, a);
  EXPECT_EQ(queued().front(), "15.08.2011 harvest ");
  EXPECT_EQ(queued().back(), "    biomass input : 1178kg/ha");
  EXPECT_EQ(s.ks.pnr, 0);
}

TEST_F(Harvest, BiomassInputWithoutItsRowIsFatal6) {
  p.grd_ix = 55;
  EXPECT_EQ(fatal_text([&] { p.biomass_input(s); }), fatal_error_text(6) + "grd_id:55 not found");
}

TEST_F(Harvest, CropEndClearsTheCropFromThePlot) {
  p.plant_crop_end(s);
  EXPECT_EQ(s.ks.pnr, 0);
  EXPECT_EQ(s.ks.bedgrd, 0);
  EXPECT_EQ(s.ks.bestho, 0);
  EXPECT_EQ(s.ks.wutief, 0);
  EXPECT_EQ(s.ks.kumpflent, 0);
}

}  // namespace
