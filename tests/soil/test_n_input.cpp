/*
 * Checks the nitrogen account of a crop period: daily inputs are added up by kind, and result
 * subtracts uptake for the surplus, then removal for the balance. Reset separates one period from
 * the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "frame/state_records.h"
#include "soil/n_input.h"
#include "tests/soil/n_input_fixture.h"

namespace {

using namespace gorvo::test::n_input_fixture;

// -999 marks results not yet calculated; the sums start at 0.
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
  // Second row: 60.05 + 30 + 3.5 - 80 = 13.55, and 13.55 - 60 = -46.45.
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
  // 6 - 1 gives 5 again, newly calculated and not left over.
  EXPECT_DOUBLE_EQ(acc.balance, 5);
}

}  // namespace
