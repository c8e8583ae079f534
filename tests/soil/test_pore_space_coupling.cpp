// The coupling of the pore-space submodel on a small profile: set-up per
// run, start pools from the soil's carbon, the input queue, the transfer
// between pore classes and the daily outputs.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "frame/message_list.h"
#include "frame/parameter_tables.h"
#include "frame/state_records.h"
#include "platform/settings.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "tests/support/test_env.h"

using namespace vesk_rows;
using gorvo::test::TestEnv;
namespace settings = gorvo::platform::settings;

namespace {

// The two fresh-matter kinds leave 1 - p_l - p_s undivided: 0.1 each for straw (1 - 0.2 - 0.7) and
// slurry (1 - 0.6 - 0.3). The tests expect that rest in the dissolved pool.
constexpr const char* tables = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ) values (1, 'NORM');
insert into GVOOPSPA (ITEM_IX, NAME, OD, p_l, p_s) values (3, 'straw', 0, 0.2, 0.7), (8, 'slurry', 1, 0.6, 0.3);
insert into GVO_vesk (ITEM_IX, cnr_fom1, cnr_fom2, cnr_fom3, cnr_fom4, cnr_fom5, cnr_aom, cnr_rom, cnr_dom)
  values (1, 10, 20, 10, 80, 25, 8.5, 11, 12);
)sql";

// The pools live in the global vesk and the messages in the global msg_list, while rec, the
// profile and the database are new for each test. A test gets empty pools only because SetUp
// begins a run and then reads the ratios.
class PoreSpaceCoupling : public ::testing::Test {
 protected:
  TestEnv env{TestEnv::with_schema, tables};
  soilprofil profile;
  vesk_coupling rec;
  sysstat s{};
  profil_t wmz{}, f_mic{}, f_mac{}, f_mes{};

  // The order matters: the switch and the open tables must be in place before read_vesk_cn_ratios,
  // which decides whether the submodel is active and empties the pools on its first call after
  // vesk_begin_run.
  void SetUp() override {
    settings::write_bool(settings::switches_key, "vesk", true);
    open_parm_tables();
    init_messages();
    profile.topsoil_depth = 3;
    // Layers count from 1. The contents leave 15 vol % each for macro pores (45 - 30), meso pores
    // (30 - 15) and micro pores (below 15), so class weights differ only by their factors.
    for (int i = 1; i <= 3; ++i) {
      profile.fc_layer[i] = 30;
      profile.pwp_layer[i] = 15;
      profile.pv_layer[i] = 45;
      profile.bd_layer[i] = 1.5;
    }
    s.ks.tag = 156;
    s.ks.jahr = 2001;
    vesk_begin_run(rec);
    read_vesk_cn_ratios(rec, 3, env.data_path());
  }
  // Runs before the members are destroyed, so the tables close while the test database still
  // exists.
  void TearDown() override {
    close_parm_tables();
    msg_list.clear();
  }
  // With the pore-time arrays still zero this is an inactive day: inputs and transfers are
  // handled, but no turnover changes the pools.
  void day() { vesk_fom_daily(rec, profile, s, wmz, f_mic, f_mac, f_mes); }
  void active_day(double w) {
    for (int i = 1; i <= 3; ++i) {
      wmz[i] = w;
      f_mic[i] = 0.2;
      f_mac[i] = 0.5;
      f_mes[i] = 0.3;
    }
    day();
  }
  // Counts the co2 row as well, so respired carbon stays in the sum and the total can only grow by
  // the inputs.
  static double sum_all() {
    double t = 0;
    for (int r = 1; r <= 9; ++r)
      for (int c = 1; c <= 3; ++c) t += vesk.vesk_pool[r][c];
    return t;
  }
};

}  // namespace

TEST_F(PoreSpaceCoupling, SetUpReadsSwitchAndRatiosAndStartsTheSubmodelOncePerRun) {
  EXPECT_TRUE(rec.active);
  EXPECT_TRUE(rec.initialised_in_run);
  EXPECT_TRUE(vesk.cnr_present);
  EXPECT_EQ(vesk.vesk_cnr[fom_r_cr], 80);
  EXPECT_EQ(vesk.vesk_cnr[dom], 12);
  EXPECT_EQ(vesk.vesk_cnr[co2], 0);
  EXPECT_EQ(vesk.vesk_age[aom][1], 730000);

  // The cycle's profile set-up in the same run keeps the pools.
  vesk.vesk_pool[aom][1] = 77;
  // A leftover share and a queued input, to show that a repeated read within a run clears both
  // although it keeps the pools.
  rec.sh_mic_mes = 0.3;
  add_fom_input(rec, profile, 3, 10);
  read_vesk_cn_ratios(rec, 3, env.data_path());
  EXPECT_EQ(vesk.vesk_pool[aom][1], 77);
  EXPECT_EQ(rec.sh_mic_mes, 0);
  EXPECT_TRUE(rec.inputs.empty());

  // The next run starts again.
  vesk_begin_run(rec);
  EXPECT_FALSE(rec.active);
  read_vesk_cn_ratios(rec, 3, env.data_path());
  EXPECT_EQ(vesk.vesk_pool[aom][1], 0);
}

TEST_F(PoreSpaceCoupling, SwitchOffOrNoPloughLayerLeavesTheSubmodelOff) {
  settings::write_bool(settings::switches_key, "vesk", false);
  vesk_begin_run(rec);
  read_vesk_cn_ratios(rec, 3, env.data_path());
  EXPECT_FALSE(rec.active);
  EXPECT_FALSE(rec.initialised_in_run);

  settings::write_bool(settings::switches_key, "vesk", true);
  read_vesk_cn_ratios(rec, 0, env.data_path());
  EXPECT_FALSE(rec.active);
  EXPECT_NE(msg_list.back().find("pore-space submodel off: profile has no topsoil layer"), std::string::npos);
}

TEST_F(PoreSpaceCoupling, WithoutTheRatioTableThereIsNoNitrogenMineralisation) {
  // Preset to a nonzero value, so that the 0 below must come from the read.
  rec.vesk_nmin = 3;
  env.exec("delete from GVO_vesk");
  // The tables are reopened so that the deleted row cannot linger in a table that was opened
  // before the delete.
  close_parm_tables();
  open_parm_tables();
  read_vesk_cn_ratios(rec, 3, env.data_path());
  EXPECT_FALSE(vesk.cnr_present);
  EXPECT_EQ(rec.vesk_nmin, 0);
  init_pore_class_pools(rec, profile, 3, 60000);
  active_day(0.8);
  EXPECT_EQ(rec.vesk_nmin_copy, 0);
  // Carbon turnover goes on without the ratios; only the nitrogen side is switched off.
  EXPECT_GT(rec.co2_prod, 0);
}

TEST_F(PoreSpaceCoupling, CarbonSplitsOverThePoreClassesByTheirWeights) {
  // 1 % carbon is 10000 in pool units. The weights 6, 3 and 0.06 sum to 9.06, so the micro class
  // gets 10000·6/9.06 = 6622.52. Empty pools are filled 0.9 to rom and 0.1 to aom.
  distribute_pore_class_carbon(rec, profile, 1);
  // Weights: macro (45 - 30)·2/500, meso (30 - 15)·2/10, micro 15·2/5.
  const vesk_classes c{6622.52, 3311.26, 66.23};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NEAR(vesk.vesk_pool[rom][k], 0.9 * c[k], 0.01) << k;
    EXPECT_NEAR(vesk.vesk_pool[aom][k], 0.1 * c[k], 0.01) << k;
  }
  EXPECT_EQ(vesk.vesk_pool[dom][1], 0);
  EXPECT_NEAR(total_pool_carbon(rec), 1, 1e-12);

  // Present pools keep their ratio; DOM takes its share of the total.
  vesk.vesk_pool = vesk_table{};
  // dom holds 1000 of 1400 and so takes 7142.86 of the 10000. Of the remaining 2857.14 the micro
  // class gets 1892.15, split 100 : 300 into 473.04 aom and 1419.11 rom.
  vesk.vesk_pool[dom][1] = 1000;
  vesk.vesk_pool[aom][1] = 100;
  vesk.vesk_pool[rom][1] = 300;
  distribute_pore_class_carbon(rec, profile, 1);
  EXPECT_NEAR(vesk.vesk_pool[dom][1], 10000 * 1000 / 1400.0, 1e-9);
  const double micro = (10000 - 10000 * 1000 / 1400.0) * 6 / 9.06;
  EXPECT_NEAR(vesk.vesk_pool[aom][1], 0.25 * micro, 1e-9);
  EXPECT_NEAR(vesk.vesk_pool[rom][1], 0.75 * micro, 1e-9);
}

TEST_F(PoreSpaceCoupling, StartPoolsFromTheSoilCarbon) {
  // The cap is inert plus decomposable carbon: 3 + 60000/3/15000 = 4.33 %, above the 3.95 %
  // expected here.
  profile.c_inert = 3;  // room above the start
  init_pore_class_pools(rec, profile, 3, 60000);
  // y = (6 / 3.06 + 1)·60000 / 3 / (10000·1.5)
  EXPECT_NEAR(total_pool_carbon(rec), 3.947712, 1e-6);
  // The first day's outputs start from these pools.
  EXPECT_EQ(rec.pool_copy[rom][2], vesk.vesk_pool[rom][2]);
}

TEST_F(PoreSpaceCoupling, InputsAreQueuedPerLayerAndDensityAndKindZeroIsRefused) {
  // Only layer 3 differs in density, which shows that the deepest topsoil layer's value is used:
  // 42/3/1.4 = 10, where 1.5 would give 9.33.
  profile.bd_layer[3] = 1.4;
  add_fom_input(rec, profile, 8, 42);
  ASSERT_EQ(rec.inputs.size(), 1u);
  EXPECT_NEAR(rec.inputs[0].amount, 10, 1e-12);
  EXPECT_EQ(rec.inputs[0].kind, 8);
  add_fom_input(rec, profile, 0, 42);
  add_fom_input(rec, profile, 3, 4.2);
  ASSERT_EQ(rec.inputs.size(), 2u);
  EXPECT_NE(msg_list.back().find("pore-space input of kind 0 ignored"), std::string::npos);
}

TEST_F(PoreSpaceCoupling, ADayWithoutActivityTakesTheInputsButDoesNotStep) {
  profile.bd_layer[3] = 1.4;
  profile.c_inert = 0.3;
  vesk.vesk_pool[aom][2] = 500;
  add_fom_input(rec, profile, 8, 42);   // slurry: 0.6 labile, 0.3 resistant, 0.1 dissolved
  add_fom_input(rec, profile, 3, 4.2);  // straw
  day();
  EXPECT_TRUE(rec.inputs.empty());
  // The slurry arrives as 10 and the straw as 4.2/3/1.4 = 1. Labile and resistant parts go half to
  // meso and half to macro, so 10·0.6/2 = 3 here and 1·0.7/2 = 0.35 for the straw; the dissolved
  // rest goes to the micro class.
  EXPECT_NEAR(vesk.vesk_pool[fom_l_om][2], 3, 1e-12);
  EXPECT_NEAR(vesk.vesk_pool[fom_r_om][3], 1.5, 1e-12);
  EXPECT_NEAR(vesk.vesk_pool[fom_sol][1], 1 + 0.1 * 1, 1e-12);
  EXPECT_NEAR(vesk.vesk_pool[fom_r_cr][2], 0.35, 1e-12);
  EXPECT_NEAR(vesk.fom_input_day, 11, 1e-12);
  EXPECT_EQ(vesk.vesk_pool[aom][2], 500);
  EXPECT_EQ(vesk.vesk_pool[co2][1], 0);
  EXPECT_EQ(profile.c_inert, 0);
  EXPECT_EQ(rec.act, (vesk_classes{0, 0, 0}));
}

TEST_F(PoreSpaceCoupling, ClassWeightsStepAndOutputs) {
  init_pore_class_pools(rec, profile, 3, 60000);
  // 450/3/1.5 = 100 pool units, the amount by which the balance below must rise.
  add_fom_input(rec, profile, 3, 450);
  const double before = sum_all();
  active_day(0.5);
  // The macro-pore time drives the meso class, the meso-pore time the macro class.
  EXPECT_NEAR(rec.act[1], 0.2, 1e-15);
  EXPECT_NEAR(rec.act[2], 0.5, 1e-15);
  EXPECT_NEAR(rec.act[3], 0.3, 1e-15);
  EXPECT_NEAR(sum_all(), before + 100, 1e-9 * before);
  EXPECT_GT(rec.co2_prod, 0);
  EXPECT_NE(rec.vesk_nmin_copy, 0);
  // An active day uses up the day's input sum, whereas the inactive day above leaves it at 11.
  EXPECT_EQ(vesk.fom_input_day, 0);
  // Fresh carbon and ages lag a day: yesterday's copies held no fresh carbon.
  EXPECT_EQ(rec.fom_total, 0);
  double a = 0, r = 0;
  for (int c = 1; c <= 3; ++c) {
    a += vesk.vesk_pool[aom][c];
    r += vesk.vesk_pool[rom][c];
    EXPECT_EQ(rec.pool_copy[aom][c], vesk.vesk_pool[aom][c]);
  }
  EXPECT_EQ(rec.row_sum[aom], a);
  // Each of the three entries holds the sum over all classes, not the value of its own class.
  EXPECT_EQ(rec.aom_sum, (vesk_classes{a, a, a}));
  const double aos = 0.1 * (a + vesk.vesk_pool[dom][1]) * 10 * 1.5;
  EXPECT_EQ(rec.aos_obs, (vesk_classes{aos, aos, aos}));
  EXPECT_DOUBLE_EQ(rec.sos_obs[2], 0.1 * r * 10 * 1.5);
  // Fresh matter and co2 are left out of the total; only aom, rom and dom count.
  EXPECT_NEAR(total_pool_carbon(rec), (a + r + vesk.vesk_pool[dom][1]) / 10000, 1e-15);

  active_day(0.5);
  EXPECT_GT(rec.fom_total, 90);
  EXPECT_NEAR(rec.fom_total, rec.fom_class[1] + rec.fom_class[2] + rec.fom_class[3], 1e-9);
  EXPECT_GT(rec.fom_age, 0);
}

TEST_F(PoreSpaceCoupling, SharesMoveAPartOfEveryPoolBetweenClasses) {
  for (int r = fom_sol; r <= rom; ++r) {
    vesk.vesk_pool[r][1] = 100;
    vesk.vesk_age[r][1] = 10;
    vesk.vesk_pool[r][2] = 50;
    vesk.vesk_age[r][2] = 40;
  }
  // dom takes no part in the transfer, so its 70 must survive a share that moves 10 % of the other
  // pools.
  vesk.vesk_pool[dom][1] = 70;
  rec.sh_mic_mes = 0.1;
  day();
  for (int r = fom_sol; r <= rom; ++r) {
    EXPECT_DOUBLE_EQ(vesk.vesk_pool[r][1], 90) << r;
    EXPECT_DOUBLE_EQ(vesk.vesk_pool[r][2], 60) << r;
    // Ages mix by mass: 50 units aged 40 and 10 units aged 10 give 2100/60 = 35.
    EXPECT_DOUBLE_EQ(vesk.vesk_age[r][2], (50 * 40 + 10 * 10) / 60.0) << r;
  }
  EXPECT_EQ(vesk.vesk_pool[dom][1], 70);

  rec.sh_mic_mes = 0;
  // A negative share reverses the direction, from macro to meso: 0.1·20 = 2 units move, leaving 18
  // and making 60 + 2 = 62.
  rec.sh_mes_mac = -0.1;
  vesk.vesk_pool[aom][3] = 20;
  vesk.vesk_age[aom][3] = 100;
  day();
  EXPECT_DOUBLE_EQ(vesk.vesk_pool[aom][3], 18);
  EXPECT_DOUBLE_EQ(vesk.vesk_pool[aom][2], 62);
  EXPECT_DOUBLE_EQ(vesk.vesk_age[aom][2], (60 * 35.0 + 2 * 100) / 62);
}

// Nearly all pores fine: the micro pores' carbon on top of the decomposable
// carbon would be many times the soil's; the start stops at what the
// turnover holds, inert and decomposable.
TEST_F(PoreSpaceCoupling, TheStartHoldsNoMoreThanTheSoilsCarbon) {
  for (int i = 1; i <= 3; ++i) {
    profile.pv_layer[i] = 20.6;
    profile.fc_layer[i] = 19.6;
    profile.pwp_layer[i] = 18.6;
    profile.bd_layer[i] = 2.15;
  }
  profile.c_inert = 1.06;
  const std::size_t lines = msg_list.size();
  init_pore_class_pools(rec, profile, 3, 15000);
  // decomposable 15000 / 3 / 21500 = 0.232558; weights micro 7.44, meso 0.2,
  // macro 0.004: (7.44 / 0.204 + 1)·0.232558 = 8.71 % would be the start.
  EXPECT_NEAR(total_pool_carbon(rec), 1.06 + 0.232558, 1e-6);
  ASSERT_EQ(msg_list.size(), lines + 1);
  EXPECT_NE(msg_list.back().find("pore-space start carbon 8.71 % is more than the soil's organic carbon 1.29 %"),
            std::string::npos)
      << msg_list.back();
  // Cutting the start down to the cap must not push a pool below zero.
  for (int r = 1; r <= 9; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_GE(vesk.vesk_pool[r][c], 0) << r << c;
}

// Field capacity above the pores gives the macro class no weight, not a
// negative one.
TEST_F(PoreSpaceCoupling, AClassWithoutRoomGetsNoCarbon) {
  // The macro weight would be (45 - 50)·2/500 = -0.02; it counts as 0, and the other two classes
  // share all the carbon.
  for (int i = 1; i <= 3; ++i) profile.fc_layer[i] = 50;  // PV 45
  distribute_pore_class_carbon(rec, profile, 1);
  EXPECT_EQ(vesk.vesk_pool[rom][3], 0);
  EXPECT_EQ(vesk.vesk_pool[aom][3], 0);
  // micro 15·2/5 = 6, meso 35·2/10 = 7
  EXPECT_NEAR(vesk.vesk_pool[rom][1], 0.9 * 10000 * 6 / 13, 1e-9);
  EXPECT_NEAR(vesk.vesk_pool[rom][2], 0.9 * 10000 * 7 / 13, 1e-9);
}

// A share beyond 1 either way moves a whole pool and no more.
TEST_F(PoreSpaceCoupling, NoShareMovesMoreThanAPoolHolds) {
  for (int r = fom_sol; r <= rom; ++r) {
    vesk.vesk_pool[r][1] = 100;
    vesk.vesk_pool[r][2] = 50;
    vesk.vesk_pool[r][3] = 30;
  }
  // Taken literally, 1.5 would leave the micro pool at -50. Held at a whole pool each way, meso
  // ends with 50 + 100 + 30 = 180.
  rec.sh_mic_mes = 1.5;
  rec.sh_mes_mac = -3;
  day();
  for (int r = fom_sol; r <= rom; ++r) {
    EXPECT_EQ(vesk.vesk_pool[r][1], 0) << r;
    EXPECT_DOUBLE_EQ(vesk.vesk_pool[r][2], 180) << r;
    EXPECT_EQ(vesk.vesk_pool[r][3], 0) << r;
  }
}
