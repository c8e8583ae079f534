// The catch crop with winter kill: its parameters and their faults, growth
// towards the N-set biomass limit, frost losses to the mulch, the kill test
// and the kill day's transfer of all its N to the mulch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crops/catch_crop.h"
#include "frame/crop_interface.h"
#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/weather.h"
#include "platform/program_end.h"
#include "soil/n_input.h"
#include "tests/crops/crop_run_objects.h"
#include "tests/crops/mulch_additions.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::fatal_text;

std::vector<std::string> queued() { return gorvo::test::queued_messages(); }

// Crop 24 with VARIANTE padded by blanks; 25 of another variant, 26 without
// N content, 27 without parameter row, 28 with a residue kind GVOOPSPA
// lacks, 29 with a residue kind of CNR 0.
constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, CZEP, XSI, ZETB, CNR_OBS) values (1, 'NORM', 0.2, 0.6, 0, 10);
insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS) values
  (6, 'green manure', 0.3, 0.2, 15, 15, 0.15, 0.4),
  (7, 'no C:N', 0.3, 0.2, 0, 15, 0.15, 0.4);
insert into GVOPFLAN (ITEM_IX, NAME, ART, MODELL, STEIL, VEGDAU, NBOK, LNUB, WTMAX, WWG, DBHMAX, BHMAX,
                      MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT, EWR_IX, GRD_IX) values
  (24, 'Phacelia', 1, 'KELM_ZF', 2, 100, 1, 0, 6, 8, 40, 60, 10, 5, 0.9, 40, 10, 0.1, 3, 6, 6),
  (25, 'Senf', 1, 'KELM_ZF', 2, 100, 1, 0, 6, 8, 40, 60, 10, 5, 0.9, 40, 10, 0.1, 3, 6, 6),
  (26, 'Rettich', 1, 'KELM_ZF', 2, 100, 1, 0, 6, 8, 40, 60, 10, 5, 0.9, 40, 10, 0.1, 3, 6, 6),
  (27, 'Klee', 1, 'KELM_ZF', 2, 100, 1, 0, 6, 8, 40, 60, 10, 5, 0.9, 40, 10, 0.1, 3, 6, 6),
  (28, 'Wicke', 1, 'KELM_ZF', 2, 100, 1, 0, 6, 8, 40, 60, 10, 5, 0.9, 40, 10, 0.1, 3, 6, 99),
  (29, 'Lupine', 1, 'KELM_ZF', 2, 100, 1, 0, 6, 8, 40, 60, 10, 5, 0.9, 40, 10, 0.1, 3, 6, 7);
insert into gvoZFPRM (ITEM_IX, VARIANTE, K_STR, K_TOT, T_MIN, T_KIL, SNOW_KRIT, T_KIL_SNOW, N_GEHALT_T) values
  (24, ' *  ', 10, 2, 0, -6, 10, -3, 2),
  (25, 'x', 10, 2, 0, -6, 10, -3, 2),
  (26, '*', 10, 2, 0, -6, 10, -3, 0),
  (28, '*', 10, 2, 0, -6, 10, -3, 2),
  (29, '*', 10, 2, 0, -6, 10, -3, 2);
)sql";

// The weather source of a run, delivering the same air temperature and
// radiation for every date it is asked.
class fixed_weather : public wetterobj {
 public:
  void get_day(wettrec& d, bool /*scale*/, bool /*korr*/) override {
    asked.push_back(d.datum);
    d.lt = lt;
    d.glob = glob;
    d.valid = true;
  }
  void load_year(int /*year*/) override {}
  double lt = 10;
  double glob = 0;  // J/cm²
  std::vector<std::string> asked;
};

class CatchCrop : public ::testing::Test {
 protected:
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};
  gorvo::test::crop_run_objects run;
  sysstat s{};
  Tmmtent termination, sowing, end_mark;
  fixed_weather* weather = nullptr;
  static std::vector<std::pair<int, double>> added() { return gorvo::test::mulch_additions(); }

  void SetUp() override {
    mulch = std::make_unique<mulch_layer>();
    auto w = std::make_unique<fixed_weather>();
    weather = w.get();
    wetter = std::move(w);
    sim_datum.datum = "20.11.2011";
    s.ks.tag = 222;  // 10.08.2011
    s.ks.jahr = 2011;
    // A termination sorts before the sowing on the sowing day.
    termination.mmt = TmmtRec{"10.08.2011", 0, 30, 1, "*", false};
    sowing.mmt = TmmtRec{"10.08.2011", 1, 200, 24, "*", false};
    end_mark.mmt.datum = schedule_end_mark;
    termination.next = &sowing;
    sowing.next = &end_mark;
  }
  void TearDown() override {
    wetter.reset();
    mulch.reset();
  }

  std::unique_ptr<zfkelmobj> sow(int crop) {
    sowing.mmt.qual = static_cast<std::uint16_t>(crop);
    s.ks.pnr = 0;
    return init_zf_plant(s, "*", &termination, "");
  }
  // A day in late autumn: too cold for water uptake, so the crop takes up
  // nothing and frost losses stand alone.
  void cold_day(double t_air) {
    weather->lt = t_air;
    s.wett.lt = s.wett.ltg = s.wett.ltvg = t_air;
    s.ks.tag = 324;  // 20.11.2011
  }
};

// ---- set-up ----------------------------------------------------------------------------------

TEST_F(CatchCrop, TakesItsLimitFromTheSowingAndStartsWithACoverOfOnePerCent) {
  auto p = sow(24);  // VARIANTE " *  " matches "*" once the blanks are gone
  EXPECT_DOUBLE_EQ(p->n_max, 200);  // the sowing's quantity, not the termination's
  EXPECT_DOUBLE_EQ(p->biomass_limit(), 100);
  EXPECT_DOUBLE_EQ(p->k_str, 10);
  EXPECT_DOUBLE_EQ(p->t_kil, -6);
  EXPECT_EQ(p->res_kind, 6);
  EXPECT_DOUBLE_EQ(p->res_c, 0.4);
  EXPECT_DOUBLE_EQ(p->res_cnr, 15);
  EXPECT_TRUE(p->alive);
  EXPECT_DOUBLE_EQ(s.ks.bedgrd, 0.01);
  EXPECT_DOUBLE_EQ(s.ks.wutief, 1.0);
  EXPECT_DOUBLE_EQ(s.ks.bestho, 1.0);
  EXPECT_DOUBLE_EQ(s.ks.kumpflent, 0);
  EXPECT_DOUBLE_EQ(p->n_byprod, 0.01);
  EXPECT_GT(p->cover_rate, 0);  // the cover grows from its one per cent
}

TEST_F(CatchCrop, ParameterFaultsAreFatal5WithTheirDetail) {
  struct row {
    int crop;
    std::string detail;
  };
  for (const row& r : {row{25, "gvoZFPRM, crop 25: VARIANTE 'x'"}, row{26, "gvoZFPRM, crop 26: N_GEHALT_T 0"},
                       row{27, "gvoZFPRM, crop 27"}, row{28, "GVOOPSPA, residue kind 99 of crop 28"},
                       row{29, "GVOOPSPA, residue kind 7: CNR 0"}}) {
    SCOPED_TRACE(r.crop);
    EXPECT_EQ(fatal_text([&] { sow(r.crop); }), fatal_error_text(5) + r.detail);
  }
}

TEST_F(CatchCrop, ACatchCropOfAStoredStateIsFatal5) {
  register_catch_crop();
  s.ks.pnr = 24;
  EXPECT_EQ(fatal_text([&] { create_crop_model("", "", 4, "", nullptr, 1.0, s); }),
            fatal_error_text(5) + "catch crop cannot continue from a stored state");
  EXPECT_EQ(cur_crop, nullptr);
}

// ---- growth and frost loss ---------------------------------------------------------------------

TEST_F(CatchCrop, GrowthSlowsNearTheLimitAndNeverPassesIt) {
  auto p = sow(24);  // limit 100, K_STR 10
  p->t_air = 5;
  struct row {
    double biomass, rad, growth;
  };
  for (const row& r : {row{80, 1, 2}, row{99, 0.5, 0.05}, row{70, 4, 30}, row{10, 1, 10}}) {
    SCOPED_TRACE(r.biomass);
    p->biomass = r.biomass;
    p->rad = r.rad;
    p->zf_n_demand(s);
    EXPECT_NEAR(p->growth, r.growth, 1e-12);
    EXPECT_NEAR(p->biomass, r.biomass + r.growth, 1e-12);
    EXPECT_NEAR(p->n_demand_day, p->biomass * 2, 1e-12);
  }
  EXPECT_DOUBLE_EQ(s.symb_n, 0);
  EXPECT_DOUBLE_EQ(p->n_extra, 0);
}

TEST_F(CatchCrop, FrostLosesPerDegreeBelowTMinButNeverMoreThanTheBiomass) {
  auto p = sow(24);
  p->rad = 0;
  p->t_air = -3;  // K_TOT 2 x 3 degrees
  p->biomass = 50;
  p->zf_n_demand(s);
  EXPECT_DOUBLE_EQ(p->loss, 6);
  EXPECT_DOUBLE_EQ(p->biomass, 44);
  p->biomass = 4;
  p->zf_n_demand(s);
  EXPECT_DOUBLE_EQ(p->loss, 4);
  EXPECT_DOUBLE_EQ(p->biomass, 0);
}

TEST_F(CatchCrop, NothingGrowsUnderSnowOrWithoutSownN) {
  auto p = sow(24);
  p->t_air = 5;
  p->rad = 3;
  s.ks.snow = 20;  // above SNOW_KRIT 10
  p->zf_n_demand(s);
  EXPECT_DOUBLE_EQ(p->growth, 0);
  s.ks.snow = 0;
  p->n_max = 0;  // a limit of 0: no growth and no 0/0
  p->rad = 3;
  p->zf_n_demand(s);
  EXPECT_DOUBLE_EQ(p->growth, 0);
  EXPECT_DOUBLE_EQ(p->biomass, 0);
  EXPECT_FALSE(std::isnan(p->n_demand_day));
}

// ---- frost losses to the mulch --------------------------------------------------------------------

TEST_F(CatchCrop, ANetFrostLossGoesToTheMulchWithItsN) {
  struct row {
    double t_air;
    std::string text;
    double n;
  };
  // net loss 0.45 dt: 100 x 0.45 x 0.4 / 15 = 1.2 kg N; 0.375 dt: 1.0 kg N, written "1"
  for (const row& r : {row{-0.225, "1.2", 1.2}, row{-0.1875, "1", 1.0}}) {
    SCOPED_TRACE(r.t_air);
    auto p = sow(24);
    p->biomass = 50;
    s.ks.kumpflent = 100;
    mulch = std::make_unique<mulch_layer>();
    clear_messages(*ess_connex);
    cold_day(r.t_air);
    p->zf_grow_day(s, &end_mark);
    EXPECT_TRUE(p->alive);
    EXPECT_NEAR(p->biomass, 50 + r.t_air * 2, 1e-12);
    EXPECT_NEAR(s.ks.kumpflent, 100 - r.n, 1e-9);
    EXPECT_NEAR(p->n_returned, r.n, 1e-9);
    ASSERT_EQ(added().size(), 1u);
    EXPECT_EQ(added()[0].first, 6);
    EXPECT_NEAR(added()[0].second, r.n * 15, 1e-9);
    EXPECT_EQ(queued().back(), "20.11.2011  crop->mulch " + r.text + " kg N/ha");
  }
  EXPECT_EQ(weather->asked.back(), "20.11.2011");  // the driver's date
}

TEST_F(CatchCrop, AFrostLossLargerThanTheCropsNCreatesNoN) {
  auto p = sow(24);
  p->biomass = 50;
  s.ks.kumpflent = 0.5;  // the loss holds 1.2 kg N
  cold_day(-0.225);
  p->zf_grow_day(s, &end_mark);
  EXPECT_DOUBLE_EQ(s.ks.kumpflent, 0);
  EXPECT_DOUBLE_EQ(p->n_returned, 0.5);
  ASSERT_EQ(added().size(), 1u);
  EXPECT_DOUBLE_EQ(added()[0].second, 0.5 * 15);  // the kind's C:N kept
  EXPECT_EQ(queued().back(), "20.11.2011  crop->mulch 0.5 kg N/ha");
}

// ---- the killing frost -------------------------------------------------------------------------

TEST_F(CatchCrop, KillTest) {
  struct row {
    double snow, t_air, t_soil;
    bool alive;
  };
  // no snow: the air decides; snow above SNOW_KRIT: the top soil layer
  for (const row& r : {row{0, -6.5, 5, false}, row{0, -5.5, -10, true}, row{20, -3, -4, false},
                       row{20, -20, -1, true}}) {
    SCOPED_TRACE(r.t_air);
    auto p = sow(24);
    p->biomass = 30;
    s.ks.kumpflent = 60;
    s.ks.snow = r.snow;
    s.ks.botem[1] = r.t_soil;
    cold_day(r.t_air);
    weather->glob = 500;
    p->zf_grow_day(s, &end_mark);
    EXPECT_EQ(p->alive, r.alive);
    if (r.alive) {
      EXPECT_LE(p->growth, 0) << "nothing grows in the cold or under snow";
    }
  }
}

TEST_F(CatchCrop, TheKillHarvestsTheCropIntoTheMulchAndLeavesItIdle) {
  auto p = sow(24);
  p->biomass = 30;
  s.ks.kumpflent = 60;
  cold_day(-7);
  p->zf_grow_day(s, &end_mark);
  EXPECT_FALSE(p->alive);
  EXPECT_DOUBLE_EQ(p->biomass, 0);
  EXPECT_EQ(s.ks.pnr, 0);  // the base harvest: the frame grows it no more
  // residues (60 x 0.1 + 10) / 1.1 stay as crop residues; the rest goes to the mulch
  const double n = 60 - 16 / 1.1;
  EXPECT_NEAR(p->n_offtake_net, n, 1e-9);
  ASSERT_EQ(added().size(), 1u);
  EXPECT_NEAR(added()[0].second, n * 15, 1e-9);
  EXPECT_NEAR(p->n_returned, n, 1e-9);
  const auto q = queued();
  ASSERT_GE(q.size(), 3u);
  EXPECT_EQ(q.front(), "20.11.2011 harvest ");
  EXPECT_EQ(q[q.size() - 2], "20.11.2011 total crop->soil 0 kg N/ha");
  EXPECT_EQ(q.back(), "20.11.2011   frost: crop->mulch 45.5 kg N/ha");
  // A later harvest reports what the frost gave to the soil.
  clear_messages(*ess_connex);
  p->harvest(s);
  EXPECT_EQ(queued().back(), "20.11.2011 total crop->soil 45.5 kg N/ha");
  EXPECT_DOUBLE_EQ(p->n_returned, 0);
}

TEST_F(CatchCrop, IsMadeByTheFactoryForCode4WithTheStandVariant) {
  register_catch_crop();
  sowing.mmt.qual = 24;
  create_crop_model("", "", 4, "*", &termination, 1.0, s);
  ASSERT_NE(cur_crop, nullptr);
  EXPECT_EQ(cur_crop, zf_plant);
  EXPECT_EQ(cur_crop->name, "Phacelia");
}

}  // namespace
