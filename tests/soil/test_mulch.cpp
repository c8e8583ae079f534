#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/program_end.h"
#include "simulation/day_modules.h"
#include "soil/mulch.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::platform::program_end;
using gorvo::test::TestEnv;

struct om_call {
  int msg_class;
  int kind;
  int days;
  std::string sample;
  double amount;
};

// Kinds 1 (straw, CNR 20) and 2 (beet leaves, CNR 10); the application is
// recorded instead of carried out.
class Mulch : public testing::Test {
 protected:
  void SetUp() override {
    om_parms_lookup = [](int kind) -> const om_kind_parms* {
      static const om_kind_parms kinds[] = {{"STROH", 0.1, 0.3, 20}, {"RUEBENBLATT", 0.2, 0.4, 10}};
      return kind >= 1 && kind <= 2 ? &kinds[kind - 1] : nullptr;
    };
    mulch_apply_om = [this](int cls, int kind, int days, const std::string& sample, sysstat&, double amount) {
      calls.push_back({cls, kind, days, sample, amount});
    };
    ess_connex = std::make_unique<TEssGvoConnex>();
    s.ks.tag = 100;
    s.ks.jahr = 2001;
  }
  void TearDown() override {
    om_parms_lookup = {};
    mulch_apply_om = {};
    ess_connex.reset();
    mulch.reset();
  }
  std::vector<std::string> queued() const {
    std::vector<std::string> out;
    for (TMsg_rec* m = ess_connex->first_msg; m; m = m->next) out.push_back(m->message);
    return out;
  }

  sysstat s{};
  std::vector<om_call> calls;
};

TEST(MulchTempFactor, RisesWithTemperatureUpTo35Degrees) {
  struct row {
    double t, f;
  } rows[] = {
      {35, 1},          {40, 1},                  // capped
      {25, 1 / 2.1},    {30, 0.690065559342354},  // 2.1^-0.5
      {0, 0.0745130720}, {-0.1, 0},               // 2.1^-3.5; frost stops it
      {-20, 0},
  };
  for (const row& r : rows) EXPECT_NEAR(mulch_temp_factor(r.t), r.f, 1e-9) << r.t;
}

TEST_F(Mulch, SameKindSumsIntoOnePoolAndNewKindsAreAppended) {
  mulch_layer m(0.02);
  m.add(1, 100);  // N 100/20
  m.add(2, 30);   // N 30/10
  m.add(1, 60);
  ASSERT_EQ(m.pools().size(), 2u);
  EXPECT_EQ(m.pools()[0].type_ix, 1);
  EXPECT_DOUBLE_EQ(m.pools()[0].c, 160);
  EXPECT_DOUBLE_EQ(m.pools()[0].n, 8);
  EXPECT_EQ(m.pools()[1].type_ix, 2);
  EXPECT_DOUBLE_EQ(m.pools()[1].n, 3);
  EXPECT_DOUBLE_EQ(m.total_n(), 11);
  EXPECT_DOUBLE_EQ(m.pool_value(2), 30);
  EXPECT_EQ(m.pool_value(7), 0);  // no pool of that kind
}

TEST_F(Mulch, UnknownKindIsFatalError6) {
  TestEnv env;
  mulch_layer m;
  try {
    m.add(99, 10);
    ADD_FAILURE() << "add returned";
  } catch (const program_end& e) {
    EXPECT_EQ(e.text.rfind(" GVE  6:  fos parameters not found  ", 0), 0u) << e.text;
  }
  EXPECT_TRUE(m.pools().empty());
}

TEST_F(Mulch, DecompositionHandsTheDecomposedCarbonToTheSoil) {
  mulch_layer m(0.02);
  m.add(1, 100);  // c 100, n 5
  m.add(2, 50);   // c 50, n 5
  s.wett.lt = 35;
  m.decompose(s);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].msg_class, 9);
  EXPECT_EQ(calls[0].kind, 1);
  EXPECT_EQ(calls[0].days, 0);
  EXPECT_EQ(calls[0].sample, "0");
  EXPECT_DOUBLE_EQ(calls[0].amount, 2);
  EXPECT_EQ(calls[1].kind, 2);
  EXPECT_DOUBLE_EQ(calls[1].amount, 1);
  EXPECT_DOUBLE_EQ(m.pools()[0].c, 98);
  EXPECT_DOUBLE_EQ(m.pools()[0].n, 4.9);
  EXPECT_DOUBLE_EQ(m.pools()[1].n, 4.9);

  // at 25 °C the rate is 0.02/2.1
  calls.clear();
  s.wett.lt = 25;
  m.decompose(s);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NEAR(calls[0].amount, 98 * 0.02 / 2.1, 1e-12);
  EXPECT_NEAR(m.pools()[0].n, 4.9 * (1 - 0.02 / 2.1), 1e-12);
}

TEST_F(Mulch, NothingDecomposesInFrostOrWithoutRate) {
  mulch_layer m(0.02);
  m.add(1, 100);
  s.wett.lt = -0.1;
  m.decompose(s);
  mulch_layer none(0);
  none.add(1, 100);
  s.wett.lt = 35;
  none.decompose(s);
  EXPECT_TRUE(calls.empty());
  EXPECT_DOUBLE_EQ(m.pools()[0].c, 100);
  EXPECT_DOUBLE_EQ(none.pools()[0].c, 100);
}

TEST_F(Mulch, ARateAboveOneGivesNoMoreThanThePoolHolds) {
  mulch_layer m(1.5);
  m.add(1, 100);
  s.wett.lt = 35;
  m.decompose(s);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_DOUBLE_EQ(calls[0].amount, 100);
  EXPECT_EQ(m.pools()[0].c, 0);
  EXPECT_EQ(m.pools()[0].n, 0);
}

TEST_F(Mulch, TillageWorksInEveryPoolAndLeavesItEmpty) {
  mulch_layer m(0.02);
  m.add(2, 50);
  m.add(1, 100);
  m.incorporate(s);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].msg_class, 99);
  EXPECT_EQ(calls[0].kind, 2);
  EXPECT_EQ(calls[0].days, 0);
  EXPECT_EQ(calls[0].sample, "0");
  EXPECT_DOUBLE_EQ(calls[0].amount, 50);
  EXPECT_EQ(calls[1].kind, 1);
  EXPECT_DOUBLE_EQ(calls[1].amount, 100);
  // The application brought the nitrogen of the worked-in carbon; none may
  // stay on the surface.
  EXPECT_EQ(m.total_n(), 0);
  EXPECT_EQ(m.pool_value(1), 0);

  // Empty pools hand nothing over, neither by decomposition nor by tillage.
  calls.clear();
  s.wett.lt = 35;
  m.decompose(s);
  m.incorporate(s);
  EXPECT_TRUE(calls.empty());

  // A later residue of the same kind starts from an empty pool.
  m.add(1, 40);
  EXPECT_DOUBLE_EQ(m.total_n(), 2);
  m.incorporate(s);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, 1);
  EXPECT_DOUBLE_EQ(calls[0].amount, 40);
}

TEST_F(Mulch, WithoutApplicationTheMulchStaysAndTheRunIsToldOnce) {
  mulch_apply_om = {};
  mulch_layer m(0.02);
  m.add(1, 100);
  s.wett.lt = 35;
  m.decompose(s);
  m.decompose(s);
  m.incorporate(s);
  m.incorporate(s);
  EXPECT_DOUBLE_EQ(m.pool_value(1), 100);
  EXPECT_DOUBLE_EQ(m.total_n(), 5);
  EXPECT_EQ(queued(), (std::vector<std::string>{
                          "10.04.2001: organic-matter application not connected; mulch does not decompose",
                          "10.04.2001: organic-matter application not connected; mulch not worked in"}));
}

TEST_F(Mulch, RateComesFromTheParameterSet) {
  {
    TestEnv env{TestEnv::with_schema, "insert into GVOAPARM (ITEM_IX, PARMSATZ, K_MULCH) values (1, 'NORM', 0.05);"};
    aparm_tab = ado_table_open("GVOAPARM", false);
    parmsatz = aparm_tab.get();
    EXPECT_DOUBLE_EQ(mulch_create()->k_mulch, 0.05);
    parmsatz = nullptr;
    aparm_tab.reset();
  }
  {
    TestEnv env{TestEnv::plain, "create table GVOAPARM (ITEM_IX integer, PARMSATZ text);"
                                "insert into GVOAPARM values (1, 'NORM');"};
    aparm_tab = ado_table_open("GVOAPARM", false);
    parmsatz = aparm_tab.get();
    EXPECT_EQ(mulch_create()->k_mulch, 0);  // no column: nothing decomposes
    parmsatz = nullptr;
    aparm_tab.reset();
  }
  EXPECT_EQ(mulch_create()->k_mulch, 0);  // no parameter set
}

TEST_F(Mulch, TheDaysModuleWorksOnTheRunsMulch) {
  mulch_module& m = modules_of_day().mulch;
  m.create();
  ASSERT_TRUE(mulch);
  mulch->k_mulch = 0.02;
  mulch->add(1, 100);
  EXPECT_DOUBLE_EQ(m.total_n(), 5);
  EXPECT_DOUBLE_EQ(m.pool_value(1), 100);
  s.wett.lt = 35;
  m.decompose(s);
  EXPECT_DOUBLE_EQ(m.pool_value(1), 98);
  m.incorporate(s);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].msg_class, 99);

  m.create();  // every run starts with an empty mulch
  EXPECT_TRUE(mulch->pools().empty());
  m.release();
  EXPECT_FALSE(mulch);
}

}  // namespace
