#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/autofert_record.h"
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

// One queued message with its class.
struct queued_msg {
  std::string text;
  int msg_class;
  bool operator==(const queued_msg&) const = default;
};

// Kinds 1 (straw, CNR 20, 80 % dry matter with 50 % carbon, no ammonium)
// and 2 (beet leaves, CNR 10, 20 % dry matter with 40 % carbon, ammonium
// 0.4 of the organic N). Carbon leaving the mulch enters the state's fresh
// organic matter.
class Mulch : public testing::Test {
 protected:
  void SetUp() override {
    opspa_tab = ado_table_open("GVOOPSPA", false);
    ess_connex = std::make_unique<TEssGvoConnex>();
    init_autofert(autofert);
    s.ks.tag = 100;
    s.ks.jahr = 2001;
  }
  void TearDown() override {
    opspa_tab.reset();
    ess_connex.reset();
    mulch.reset();
    init_autofert(autofert);
  }
  // The state's fresh organic-matter slots, in order: kind and zone-1 carbon.
  void expect_slots(const std::vector<std::pair<int, double>>& slots) const {
    ASSERT_EQ(s.opsfra, static_cast<int>(slots.size()));
    for (std::size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(s.ks.ops[i + 1].kind, slots[i].first) << i;
      EXPECT_NEAR(s.ks.ops[i + 1].amount[1], slots[i].second, 1e-12) << i;
    }
  }
  std::vector<queued_msg> queued() const {
    std::vector<queued_msg> out;
    for (TMsg_rec* m = ess_connex->first_msg; m; m = m->next) out.push_back({m->message, m->code});
    return out;
  }

  TestEnv env{TestEnv::with_schema,
              "insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, TS_GEHALT, C_GEH_TS, MOR) values"
              " (1, 'STROH', 0.1, 0.3, 20, 0.8, 0.5, 0), (2, 'RUEBENBLATT', 0.2, 0.4, 10, 0.2, 0.4, 0.4);"};
  sysstat s{};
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
  // Each kind's decomposed carbon becomes a fresh organic-matter slot of the
  // top zone, with its organic N (C / CNR), its ammonium (MOR x organic N;
  // worked in at once, so none lost) and its water
  // ((100 - TS) x C / (TS x 100 x C_GEH)).
  expect_slots({{1, 2}, {2, 1}});
  EXPECT_DOUBLE_EQ(s.oDng_n, 2.0 / 20 + 1.0 / 10);
  EXPECT_DOUBLE_EQ(s.mDng_n, 0.04);
  EXPECT_DOUBLE_EQ(s.ks.amn[1], 0.04);
  EXPECT_EQ(s.nh4verl, 0);
  EXPECT_DOUBLE_EQ(s.z_wasser, 20 * 2.0 / (80 * 100 * 50) + 80 * 1.0 / (20 * 100 * 40));
  EXPECT_EQ(queued(), (std::vector<queued_msg>{{"10.04.2001   0.1 kg N/ha OM:STROH    2 kg C/ha", 9},
                                               {"10.04.2001   0.1 kg N/ha OM:RUEBENBLATT    1 kg C/ha", 9}}));
  EXPECT_DOUBLE_EQ(m.pools()[0].c, 98);
  EXPECT_DOUBLE_EQ(m.pools()[0].n, 4.9);
  EXPECT_DOUBLE_EQ(m.pools()[1].n, 4.9);

  // at 25 °C the rate is 0.02/2.1; the same kinds add to their slots
  s.wett.lt = 25;
  m.decompose(s);
  expect_slots({{1, 2 + 98 * 0.02 / 2.1}, {2, 1 + 49 * 0.02 / 2.1}});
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
  EXPECT_EQ(s.opsfra, 0);
  EXPECT_TRUE(queued().empty());
  EXPECT_DOUBLE_EQ(m.pools()[0].c, 100);
  EXPECT_DOUBLE_EQ(none.pools()[0].c, 100);
}

TEST_F(Mulch, ARateAboveOneGivesNoMoreThanThePoolHolds) {
  mulch_layer m(1.5);
  m.add(1, 100);
  s.wett.lt = 35;
  m.decompose(s);
  expect_slots({{1, 100}});
  EXPECT_EQ(m.pools()[0].c, 0);
  EXPECT_EQ(m.pools()[0].n, 0);
}

TEST_F(Mulch, TillageWorksInEveryPoolAndLeavesItEmpty) {
  mulch_layer m(0.02);
  m.add(2, 50);
  m.add(1, 100);
  m.incorporate(s);
  expect_slots({{2, 50}, {1, 100}});
  EXPECT_DOUBLE_EQ(s.oDng_n, 50.0 / 10 + 100.0 / 20);
  EXPECT_DOUBLE_EQ(s.ks.amn[1], 0.4 * 50 / 10);  // worked in at once: no ammonia lost
  EXPECT_EQ(queued(), (std::vector<queued_msg>{{"10.04.2001   7.0 kg N/ha OM:RUEBENBLATT   50 kg C/ha", 99},
                                               {"10.04.2001   5.0 kg N/ha OM:STROH  100 kg C/ha", 99}}));
  // The application brought the nitrogen of the worked-in carbon; none may
  // stay on the surface.
  EXPECT_EQ(m.total_n(), 0);
  EXPECT_EQ(m.pool_value(1), 0);

  // Empty pools hand nothing over, neither by decomposition nor by tillage.
  s.wett.lt = 35;
  m.decompose(s);
  m.incorporate(s);
  expect_slots({{2, 50}, {1, 100}});
  EXPECT_EQ(queued().size(), 2u);

  // A later residue of the same kind starts from an empty pool.
  m.add(1, 40);
  EXPECT_DOUBLE_EQ(m.total_n(), 2);
  m.incorporate(s);
  expect_slots({{2, 50}, {1, 140}});
}

TEST(MulchCreate, RateComesFromTheParameterSet) {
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
  expect_slots({{1, 100}});  // 2 decomposed, 98 worked in
  EXPECT_EQ(queued().back().msg_class, 99);

  m.create();  // every run starts with an empty mulch
  EXPECT_TRUE(mulch->pools().empty());
  m.release();
  EXPECT_FALSE(mulch);
}

}  // namespace
