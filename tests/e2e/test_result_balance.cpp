// The demo's ten years as scripts/demo runs them (its output selection with
// corrected rain and actual evapotranspiration, monthly rows), plus the
// water stores: the water balance of every year from the rows of the result
// table. Rain = evapotranspiration + percolation + change of the stores,
// but for the two water terms of the model that no result variable holds:
// surface runoff and the water of organic amendments.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "frame/state_records.h"
#include "tests/e2e/day_observer.h"
#include "tests/e2e/demo_plot.h"

using gorvo::e2e::day_observer;
using gorvo::e2e::demo_plot;

TEST(DemoResultTable, WaterBalanceOfEveryYearClosesFromTheRows) {
  demo_plot plot;
  // Soil water of the whole profile and the water above the soil (snow,
  // its liquid water, the canopy store) as the stores.
  plot.env.exec("update GVO_RSLT set AUSWAHL = '*' where RESULTNR in (100, 142, 115, 140)");
  day_observer observer;
  struct outside_the_table {
    double runoff = 0, added = 0, corrections = 0;
  };
  std::map<int, outside_the_table> outside;
  double added_before = 0, corrections_before = 0;
  observer.on_day_end = [&](const sysstat& s) {
    outside_the_table& t = outside[s.ks.jahr];
    t.runoff += s.obflflux;
    t.added += observer.management_water - added_before;
    t.corrections += observer.corrections - corrections_before;
    added_before = observer.management_water;
    corrections_before = observer.corrections;
  };
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2010", "RS_DEMO_", 30)));
  const auto con = plot.env.db();
  auto year_sum = [&](int number, int year) {
    return con
        .query_value("select coalesce(sum(wert), 0) from RS_DEMO_ where merkmal_id = ? and substr(datum, 1, 4) = ?",
                     {number, std::to_string(year)})
        ->real();
  };
  auto store_at_end = [&](int year) {
    auto v = con.query_value("select sum(wert) from RS_DEMO_ where merkmal_id in (115, 140) and datum = ?",
                             {std::to_string(year) + "-12-31"});
    return v ? v->real() : -1e9;
  };
  // No row holds the start state: the first year starts from the model's.
  double before = observer.first_store;
  for (int year = 2001; year <= 2010; ++year) {
    const double rain = year_sum(100, year), aet = year_sum(142, year), percolation = year_sum(103, year);
    const double store = store_at_end(year);
    const outside_the_table& o = outside[year];
    const double residual = rain + o.added + o.corrections - aet - percolation - o.runoff - (store - before);
    std::printf("%d: rain %.1f + amendment water %.1f = AET %.1f + percolation %.1f + runoff %.1f + change of "
                "store %.1f; residual %.3f\n",
                year, rain, o.added, aet, percolation, o.runoff, store - before, residual);
    EXPECT_NEAR(residual, 0, 0.1) << year;
    before = store;
  }
}
