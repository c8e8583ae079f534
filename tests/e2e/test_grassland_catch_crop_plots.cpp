// Plots 2 and 3 of the demo for five years, as a user runs them: permanent
// grassland with cuts, grazing and frost; spring barley, catch crops killed
// by frost, silage maize on the transpiration-coefficient model and winter
// wheat. The runs end cleanly, every result is a number, the daily N-budget
// check never fires, and each model leaves its lines and takes up N. The
// grassland also goes through a stored state and on from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "frame/crop_interface.h"
#include "frame/model_utils.h"
#include "frame/state_records.h"
#include "frame/status_catalogue.h"
#include "simulation/cycle.h"
#include "frame/stand_in.h"
#include "simulation/day_modules.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/harvest_recorder.h"

using gorvo::e2e::demo_plot;
using gorvo::e2e::harvest_recorder;
using gorvo::e2e::harvest_seen;

namespace {

bool listed(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

std::vector<std::string> containing(const std::vector<std::string>& lines, const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) out.push_back(l);
  return out;
}

// One plot, 2001-2005, daily output of N uptake (122).
struct plot_run {
  explicit plot_run(const std::string& key) {
    plot.select_results({122});
    ran = plot.run(plot.run_line("01.01.2001", "31.12.2005", "RS_PLOT", 1, {}, key));
    lines = plot.message_lines();
  }
  // N uptake of the months (two digits each) of a year.
  double uptake(const std::string& year, const std::string& months) const {
    return plot.env.db()
        .query_value("select coalesce(sum(wert), 0) from RS_PLOT where merkmal_id = 122 and substr(datum, 1, 4) = ? "
                     "and instr(?, substr(datum, 6, 2)) > 0",
                     {year, months})
        ->real();
  }
  demo_plot plot;
  bool ran = false;
  std::vector<std::string> lines;
};

void runs_cleanly(const plot_run& r) {
  ASSERT_TRUE(r.ran) << ::testing::PrintToString(r.lines);
  EXPECT_TRUE(listed(r.lines, " GORVO finished  "));
  const auto diffs = containing(r.lines, "Diff. in N-Budget");
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " days, first: " << diffs.front();
  const auto bad = r.plot.env.db().query_value(
      "select count(*) from RS_PLOT where wert is null or typeof(wert) <> 'real' or wert > 1e300 or wert < -1e300");
  EXPECT_EQ(bad->integer(), 0);
  EXPECT_EQ(r.plot.env.db().query_value("select count(*) from RS_PLOT")->integer(), 1826);
  EXPECT_TRUE(containing(r.lines, "is not a finite number").empty());
  EXPECT_FALSE(listed(r.lines, "GVE"));
  EXPECT_FALSE(listed(r.lines, "no crop made"));
  EXPECT_FALSE(listed(r.lines, "could not be initialized"));
}

}  // namespace

TEST(DemoGrasslandPlot, FiveYearsOfCutsGrazingAndFrost) {
  plot_run r("___20");
  runs_cleanly(r);
  for (const char* line :
       {"20.03.2001Start Dauergruenland", "cutting(harvest) at 15.05.2001:", "cutting ( leave ) at 05.11.2001:",
        "10.09.2001  1.0 Kuh auf Weide; total= 1.0", "20.09.2001  2.0 Rind auf Weide; total= 2.0",
        "15.10.2001  1.0 Kuh von Weide; total= 0.0", "31.10.2001  2.0 Rind von Weide; total= 0.0",
        "31.12.2001: annual N-offt. S/W/M (kg N/ha)=", "31.12.2005: annual N-offt. S/W/M (kg N/ha)=",
        "kg N/ha Saldo(Input-Uptake)", " : Abfrieren bei -"})
    EXPECT_TRUE(listed(r.lines, line)) << line;
  // The sward takes up N every summer, also after the first cuts.
  for (const char* year : {"2001", "2002", "2003", "2004", "2005"}) {
    EXPECT_GT(r.uptake(year, "0506"), 20) << year;
    EXPECT_GT(r.uptake(year, "0708"), 5) << year;
  }
}

TEST(DemoCatchCropPlot, FiveYearsOfCatchCropsMaizeAndWheat) {
  plot_run r("___30");
  runs_cleanly(r);
  for (const char* line : {"10.08.2001 starting phacelia(KELM_ZF)", "  crop->mulch ", "   frost: crop->mulch ",
                           " total crop->soil ", "25.04.2002 starting silage maize(GORVO)", "-> dbf NERT=",
                           " DMY=", "-> dbf TSUM=", "25.04.2004 starting silage maize(GORVO)"})
    EXPECT_TRUE(listed(r.lines, line)) << line;
  // Killing frosts in the winters 2001/02 and 2005/06; the catch crop of
  // 2003/04 outlives its winter and is ploughed in March.
  EXPECT_EQ(containing(r.lines, "   frost: crop->mulch ").size(), 2u);
  // Barley, the catch crops, maize and wheat take up N in their seasons.
  EXPECT_GT(r.uptake("2001", "0506"), 20);
  EXPECT_GT(r.uptake("2001", "08"), 10);
  EXPECT_GT(r.uptake("2002", "06070809"), 50);
  EXPECT_GT(r.uptake("2003", "040506"), 30);
  EXPECT_GT(r.uptake("2004", "06070809"), 50);
}

// The grassland kept in a stored state at the end of 2001 and continued from
// it: the status writer keeps the grassland's values and its litter mulch,
// and the continued sward goes on being cut and fixing N.
TEST(DemoGrasslandPlot, ContinuesFromAStoredStateWithItsValuesAndLitterMulch) {
  demo_plot plot;
  plot.select_results({122});
  const std::string catalogue = plot.env.data_path() + "S__DEMO_";
  stc_create(catalogue + ".stc");
  // The first run stores its state of 31 December as the frame does for
  // runs from a stored state.
  int record = -1;
  double litter_c = -1;
  grass_status_values kept;
  // The day's last module hands the day's end to the test.
  struct day_end : n_input_module {
    std::function<void(const sysstat&)> then;
    void add(const sysstat& s) override {
      n_input_module::add(s);
      then(s);
    }
  } watch;
  watch.then = [&](const sysstat& s) {
    if (grv_cycle && day_to_date(s.ks.tag, s.ks.jahr) == "31.12.2001") {
      ASSERT_TRUE(cur_crop && cur_crop->model == 90 && cur_crop->status_values(kept));
      litter_c = modules_of_day().mulch.pool_value(kept.litter_kind);
      save_status(*grv_cycle, "*");
      record = grv_cycle->strec_no;
    }
  };
  {
    day_modules watched{.n_input = watch};
    stand_in<day_modules> guard(watched);
    ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2001", "RS_PLOT", 1, {}, "___20")));
  }
  ASSERT_GT(record, 0);
  EXPECT_GT(litter_c, 0);
  const statrec stored = stc_read(catalogue + ".stc", record);
  EXPECT_EQ(stored.pic_point, 90);
  EXPECT_DOUBLE_EQ(stored.apool, 200);  // the sowing's yearly N amount
  EXPECT_DOUBLE_EQ(stored.mtna, kept.mtna);
  EXPECT_DOUBLE_EQ(stored.maxpflent, kept.maxpflent);
  EXPECT_DOUBLE_EQ(stored.nobfl, litter_c);

  // The second run starts from it: the litter carbon is back in its mulch
  // pool on the first day.
  double first_day_litter_c = -1;
  watch.then = [&](const sysstat&) {
    if (first_day_litter_c < 0) first_day_litter_c = modules_of_day().mulch.pool_value(62);
  };
  std::string line = plot.run_line("01.01.2002", "31.12.2002", "RS_PLOT", 1,
                                   "ST=" + catalogue + "#" + std::to_string(record), "___20");
  line.replace(line.find(" S+ "), 4, " ");  // the start state is the stored one
  bool ran = false;
  {
    day_modules watched{.n_input = watch};
    stand_in<day_modules> guard(watched);
    ran = plot.run(line);
  }
  const auto lines = plot.message_lines();
  ASSERT_TRUE(ran) << ::testing::PrintToString(lines);
  EXPECT_NEAR(first_day_litter_c, litter_c, 0.05 * litter_c);  // less one day's decomposition
  EXPECT_FALSE(listed(lines, "Start Dauergruenland"));
  EXPECT_TRUE(listed(lines, "cutting(harvest) at 15.05.2002:"));
  EXPECT_TRUE(listed(lines, "31.12.2002: annual N-offt. S/W/M (kg N/ha)="));
  EXPECT_TRUE(containing(lines, "Diff. in N-Budget").empty());
  const double uptake = plot.env.db()
                            .query_value("select coalesce(sum(wert), 0) from RS_PLOT where merkmal_id = 122 "
                                         "and substr(datum, 1, 4) = '2002'")
                            ->real();
  EXPECT_GT(uptake, 100);
}

// Ten years of the meadow against a cut meadow on loess: 8-14 t DM/ha a year
// from three removed cuts and the autumn grazing (four uses), and mineral N
// that does not build up. The topping after the grazing stays on the field:
// the day's N offtake (201) books only what the removed cuts took away.
TEST(DemoGrasslandPlot, TenYearsYieldLikeACutMeadowWithoutBuildingUpMineralN) {
  demo_plot plot;
  plot.select_results({125, 201});  // mineral N of the profile, N offtake of the day
  harvest_recorder recorder;
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2010", "RS_MEADOW", 1, {}, "___20")));
  const std::vector<std::string> lines = plot.message_lines();
  EXPECT_TRUE(containing(lines, "Diff. in N-Budget").empty());
  auto db = plot.env.db();
  for (int year = 2001; year <= 2010; ++year) {
    const std::string y = std::to_string(year);
    double dm = 0, removed_n = 0;
    int cuts = 0;
    for (const harvest_seen& h : recorder.harvests)
      if (h.year() == year) {
        ++cuts;
        dm += h.record.dm_yld_mp / 10;  // dt/ha to t/ha
        removed_n += h.record.n_yld_mp;
      }
    const int grazing = static_cast<int>(containing(lines, "." + y + "  1.0 Kuh auf Weide").size());
    EXPECT_EQ(cuts, 3) << y;
    EXPECT_EQ(grazing, 1) << y;
    EXPECT_GE(dm, 8) << y;
    EXPECT_LE(dm, 14) << y;
    const double booked =
        db.query_value("select coalesce(sum(wert), 0) from RS_MEADOW where merkmal_id = 201 and substr(datum, 1, 4) = ?",
                       {y})
            ->real();
    EXPECT_NEAR(booked, removed_n, 0.05) << y;
    EXPECT_TRUE(listed(lines, "cutting ( leave ) at 05.11." + y + ":")) << y;
  }
  // The highest mineral N of a year: ten years on no higher than in the first.
  auto highest = [&](const std::string& year) {
    return db.query_value("select max(wert) from RS_MEADOW where merkmal_id = 125 and substr(datum, 1, 4) = ?", {year})
        ->real();
  };
  EXPECT_LT(highest("2001"), 200);
  EXPECT_LE(highest("2010"), highest("2001") + 10);
}

