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
#include "soil/mulch.h"
#include "tests/support/test_env.h"
#include "tests/soil/mulch_fixture.h"

namespace {

using gorvo::platform::program_end;
using gorvo::test::TestEnv;
using namespace gorvo::test::mulch_fixture;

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

}  // namespace
