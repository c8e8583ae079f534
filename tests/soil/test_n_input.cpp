#include <gtest/gtest.h>

#include <vector>

#include "frame/state_records.h"
#include "simulation/day_modules.h"
#include "soil/n_input.h"

namespace {

sysstat inputs(double mineral, double organic, double fixation) {
  sysstat s{};
  s.mDng_n = mineral;
  s.oDng_n = organic;
  s.symb_n = fixation;
  return s;
}

TEST(NInput, StartsWithoutSumsAndWithUnknownSurplus) {
  n_input_acc acc;
  EXPECT_EQ(acc.surplus, -999);
  EXPECT_EQ(acc.balance, -999);
  EXPECT_EQ(acc.min_n + acc.org_n + acc.fix_n, 0);
}

TEST(NInput, SurplusAndBalanceOfACropPeriod) {
  struct row {
    const char* name;
    std::vector<sysstat> days;
    double uptake, removal;
    double min_n, org_n, fix_n, surplus, balance;
  } rows[] = {
      {"no inputs", {}, 50, 20, 0, 0, 0, -50, -70},
      {"every kind summed separately",
       {inputs(40, 0, 0), inputs(0.05, 30, 1.5), inputs(20, 0, 2)},
       80, 60, 60.05, 30, 3.5, 13.55, -46.45},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    n_input_acc acc;
    for (const sysstat& d : r.days) acc.add(d);
    EXPECT_NEAR(acc.min_n, r.min_n, 1e-12);
    EXPECT_NEAR(acc.org_n, r.org_n, 1e-12);
    EXPECT_NEAR(acc.fix_n, r.fix_n, 1e-12);
    EXPECT_NEAR(acc.result(r.uptake, r.removal), r.surplus, 1e-12);
    EXPECT_NEAR(acc.surplus, r.surplus, 1e-12);
    EXPECT_NEAR(acc.balance, r.balance, 1e-12);
  }
}

TEST(NInput, ResetStartsANewPeriodAndKeepsTheLastResult) {
  n_input_acc acc;
  acc.add(inputs(40, 30, 5));
  acc.result(50, 20);  // surplus 25, balance 5
  acc.reset();
  EXPECT_EQ(acc.min_n, 0);
  EXPECT_EQ(acc.org_n, 0);
  EXPECT_EQ(acc.fix_n, 0);
  EXPECT_DOUBLE_EQ(acc.surplus, 25);
  EXPECT_DOUBLE_EQ(acc.balance, 5);

  acc.add(inputs(10, 0, 0));
  EXPECT_DOUBLE_EQ(acc.result(4, 1), 6);  // only the new period counts
  EXPECT_DOUBLE_EQ(acc.balance, 5);
}

TEST(NInput, TheDaysModuleWorksOnTheRunsAccumulator) {
  n_input_module& m = modules_of_day().n_input;
  m.create();
  ASSERT_TRUE(n_input);
  m.add(inputs(40, 30, 5));
  m.add(inputs(2, 0, 0));
  EXPECT_DOUBLE_EQ(n_input->min_n, 42);
  EXPECT_DOUBLE_EQ(n_input->org_n, 30);
  EXPECT_DOUBLE_EQ(n_input->fix_n, 5);
  n_input->result(10, 0);
  m.create();  // a new run starts afresh
  EXPECT_EQ(n_input->min_n, 0);
  EXPECT_EQ(n_input->surplus, -999);
  m.release();
  EXPECT_FALSE(n_input);
}

}  // namespace
