// The demo plot's ten years as a regression guard: the monthly values of a
// dozen key results must stay what tests/fixtures/demo_golden.csv holds,
// each to 1e-9 of itself.
//
// A change of the model that moves them updates the fixture in the same
// commit, with the reason in the commit message:
//   GORVO_UPDATE_GOLDEN=1 build/test_e2e --gtest_filter='DemoGolden.*'
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/demo_plot.h"
#include "tests/e2e/golden_table.h"

using gorvo::e2e::demo_plot;
namespace golden = gorvo::e2e::golden;

TEST(DemoGolden, MonthlyKeyResultsOfTheTenYearsMatchTheFixture) {
  demo_plot plot;
  const golden::monthly_table now = golden::run(
      plot, plot.run_line("01.01.2001", "31.12.2010", "RS_GOLDEN", 30), "RS_GOLDEN", golden::key_variables());
  ASSERT_EQ(now.size(), 120u) << "one row per month of 2001-2010";
  golden::compare_or_update(
      gorvo::test::TestEnv::source_dir() + "/tests/fixtures/demo_golden.csv",
      "Monthly results of the demo plot 2001-2010 (D=DEMO_ S=___10 P=LOESS1 W=DEM OF=30 S+), made by\n"
      "tests/e2e/test_golden.cpp; regenerate with GORVO_UPDATE_GOLDEN=1 and say why in the commit message.",
      golden::key_variables(), now);
}
