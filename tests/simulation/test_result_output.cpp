// The result output: output days and row dates, the opening of a run's
// result table, and the rows a run writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/result_output.h"
#include "frame/result_registry.h"
#include "frame/run_control.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/db.h"
#include "simulation/result_variables.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::platform::db_error;
using gorvo::test::TestEnv;

// ---- output days ---------------------------------------------------------------

// The output days ("dd.mm") of a management year.
std::vector<std::string> output_days(const output_day_rule& rule, int year, int climate_year = 0) {
  std::vector<std::string> out;
  int days = is_leap_year(year) ? 366 : 365;
  for (int t = 1; t <= days; ++t)
    if (is_output_day(rule, t, climate_year ? climate_year : year, year))
      out.push_back(day_to_date(t, year).substr(0, 5));
  return out;
}

// Those of one month.
std::vector<std::string> in_month(const std::vector<std::string>& days, const std::string& mm) {
  std::vector<std::string> out;
  for (const auto& d : days)
    if (d.substr(3, 2) == mm) out.push_back(d.substr(0, 2));
  return out;
}

using strings = std::vector<std::string>;

output_day_rule with_frequency(output_frequency f, std::string y_end = "31.12") {
  output_day_rule r;
  r.frequency = f;
  r.y_end = std::move(y_end);
  return r;
}

TEST(OutputDays, ByFrequency) {
  auto daily = output_days(with_frequency(output_frequency::daily), 2001);
  EXPECT_EQ(daily.size(), 365u);
  EXPECT_EQ(output_days(with_frequency(output_frequency::daily), 2004).size(), 366u);

  auto pentade = output_days(with_frequency(output_frequency::pentade), 2001);
  EXPECT_EQ(in_month(pentade, "01"), (strings{"05", "10", "15", "20", "25", "31"}));
  EXPECT_EQ(in_month(pentade, "02"), (strings{"05", "10", "15", "20", "25", "28"}));
  EXPECT_EQ(in_month(pentade, "04"), (strings{"05", "10", "15", "20", "25", "30"}));
  EXPECT_EQ(in_month(output_days(with_frequency(output_frequency::pentade), 2004), "02"),
            (strings{"05", "10", "15", "20", "25", "29"}));

  auto dekade = output_days(with_frequency(output_frequency::dekade), 2001);
  EXPECT_EQ(in_month(dekade, "01"), (strings{"10", "20", "31"}));
  EXPECT_EQ(in_month(dekade, "02"), (strings{"10", "20", "28"}));
  EXPECT_EQ(dekade.size(), 36u);

  auto monthly = output_days(with_frequency(output_frequency::monthly), 2004);
  EXPECT_EQ(monthly, (strings{"31.01", "29.02", "31.03", "30.04", "31.05", "30.06", "31.07", "31.08", "30.09",
                              "31.10", "30.11", "31.12"}));

  EXPECT_EQ(output_days(with_frequency(output_frequency::annual), 2001), (strings{"31.12"}));
  EXPECT_EQ(output_days(with_frequency(output_frequency::annual, "30.06"), 2004), (strings{"30.06"}));
  // The dialog's caption form and short forms of the year end are understood.
  EXPECT_EQ(output_days(with_frequency(output_frequency::annual, "31.12."), 2001), (strings{"31.12"}));
  EXPECT_EQ(output_days(with_frequency(output_frequency::annual, " 1.7"), 2001), (strings{"01.07"}));
  EXPECT_TRUE(output_days(with_frequency(output_frequency::annual, ""), 2001).empty());

  EXPECT_TRUE(output_days(with_frequency(output_frequency::none), 2001).empty());
}

TEST(OutputDays, RiskAnalysisWritesOnTheEndDateOfTheClimateYear) {
  output_day_rule r = with_frequency(output_frequency::daily);
  r.risk_ana = true;
  r.simend = "30.09.2003";
  EXPECT_EQ(output_days(r, 2001, 2003), (strings{"30.09"}));
  EXPECT_TRUE(output_days(r, 2001, 2001).empty());
}

TEST(OutputDays, RandomFertiliserWritesOnItsYearEnd) {
  output_day_rule r = with_frequency(output_frequency::daily, "30.06");
  r.random_fert = true;
  r.yr_end = "31.12";
  EXPECT_EQ(output_days(r, 2001), (strings{"31.12"}));
  r.yr_end = "";  // not set: the year end of the annual output
  EXPECT_EQ(output_days(r, 2001), (strings{"30.06"}));
}

TEST(OutputDays, CurrentFrequencyComesFromTheOutputFlags) {
  out_daily = out_pentade = out_dekade = out_monthly = out_annual = false;
  EXPECT_EQ(current_output_frequency(), output_frequency::none);
  out_annual = true;
  EXPECT_EQ(current_output_frequency(), output_frequency::annual);
  out_monthly = true;
  EXPECT_EQ(current_output_frequency(), output_frequency::monthly);
  out_monthly = false;
}

TEST(RowDates, DayAndMonthOfTheManagementYearAndTheClimateYear) {
  struct date_case {
    int t, climate, management;
    bool monthly;
    std::optional<std::string> text;
  };
  const date_case cases[] = {
      {60, 2005, 2004, true, "28.02.2005"},    // 29 February in a common climate year
      {60, 2008, 2004, true, "29.02.2008"},
      {60, 2008, 2004, false, "29.02.2008"},
      {60, 2005, 2004, false, std::nullopt},   // no such day: folds into the next row
      {0, 1999, 2001, false, "31.12.1999"},    // day 0: 31 December of the climate year
      {0, 1999, 2001, true, "31.12.1999"},
      {59, 1985, 2001, false, "28.02.1985"},
      {61, 1985, 2004, false, "01.03.1985"},   // 01.03 of 2004, though day 61 of 1985 is 02.03
      {365, 1985, 2001, false, "31.12.1985"},
      {365, 9998, 2001, false, "31.12.9998"},  // the last year made from numbers
      {1, 9999, 2001, false, "01.01.9999"},    // made from the texts of the dates
      {5, 0, 2001, false, std::nullopt},       // year 0 is no date
  };
  for (const date_case& c : cases)
    EXPECT_EQ(result_date_text(c.t, c.climate, c.management, c.monthly), c.text)
        << c.t << " " << c.climate << " " << c.management;
}

TEST(RowDates, YearEndTextIsNormalised) {
  EXPECT_EQ(normalise_day_month("31.12"), "31.12");
  EXPECT_EQ(normalise_day_month("31.12."), "31.12");
  EXPECT_EQ(normalise_day_month(" 1.7 "), "01.07");
  EXPECT_EQ(normalise_day_month("30.06.2001"), "30.06");
  EXPECT_EQ(normalise_day_month("x"), "x");
  EXPECT_EQ(normalise_day_month(""), "");
}

// ---- a run's rows -------------------------------------------------------------------

struct row {
  std::string datum;
  long long objekt_id;
  int merkmal_id;
  double wert;
  bool operator==(const row&) const = default;
};

void PrintTo(const row& r, std::ostream* os) {
  *os << "{" << r.datum << ", " << r.objekt_id << ", " << r.merkmal_id << ", " << r.wert << "}";
}

// A result table holding one earlier row each of objects 7 and 8.
const char* const earlier_rows_of_7_and_8 =
    "create table RS_TEST (id INTEGER PRIMARY KEY AUTOINCREMENT, datum TEXT, merkmal_id INTEGER, "
    "objekt_id INTEGER, wert REAL);"
    "insert into RS_TEST (datum, merkmal_id, objekt_id, wert) values ('2000-12-31', 139, 7, 1), "
    "('2000-12-31', 139, 8, 1)";

class ResultOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_sources = result_sources_of_run;
    clean();
    result_sources_of_run = [this] {
      result_sources s;
      s.state = &state;
      s.profile_layers = profile_layers;
      return s;
    };
    ess_connex = std::make_unique<TEssGvoConnex>();
    init_messages();
    out_annual = false;
    out_monthly = true;
    y_end = "31.12";
    parms.ergfile = "RS_TEST";
    parms.objekt_id = "7";
    parms.simend = "31.12.2010";
  }
  void TearDown() override {
    clean();
    result_sources_of_run = saved_sources;
  }
  void clean() {
    rlist.reset();
    result_src = {};
    result_sources_of_run = nullptr;
    ess_connex.reset();
    msg_list.clear();
    out_daily = out_pentade = out_dekade = out_monthly = false;
    out_annual = true;
    y_end = "31.12";
    run_abort = false;
    reset_run_control();
  }

  // A database with the registry's definitions; `marked` are selected.
  void start(std::vector<int> marked, std::string_view extra = {}) {
    env = std::make_unique<TestEnv>();
    register_results();
    for (int n : marked) env->db().exec("update GVO_RSLT set AUSWAHL = '*' where RESULTNR = ?", {n});
    if (!extra.empty()) env->exec(extra);
  }

  // Days first..last of one year, the value of every day set by `day`.
  template <class F>
  void run_days(int first, int last, int year, F day, int climate_year = 0) {
    for (int t = first; t <= last; ++t) {
      state.ks.tag = t;
      day(t);
      write_results(*rlist, climate_year ? climate_year : year, year, parms);
    }
  }
  void run_year(int year, int climate_year = 0) {
    run_days(1, is_leap_year(year) ? 366 : 365, year, [this](int t) { set_values(t); }, climate_year);
  }
  void set_values(double v) {
    state.c_min = v;     // 139, "FP"
    state.ks.nobfl = v;  // 111, "ZP"
    state.wett.lt = v;   // 141, "MP"
  }

  std::vector<row> rows(const std::string& table = "RS_TEST", std::string_view where = "1") const {
    std::vector<row> out;
    auto c = env->db().query("select datum, objekt_id, merkmal_id, wert from " + table + " where " +
                             std::string(where) + " order by id");
    while (c.next())
      out.push_back({c.as_string("datum"), c.as_int64("objekt_id"), c.as_int("merkmal_id"), c.as_double("wert")});
    return out;
  }
  long long count(const std::string& table = "RS_TEST") const {
    return env->db().query_value("select count(*) from " + table)->integer();
  }
  bool message_contains(const std::string& text) const {
    for (const auto& line : msg_list)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::function<result_sources()> saved_sources;
  std::unique_ptr<TestEnv> env;
  sysstat state{};
  int profile_layers = 0;
  Tsimparm parms;
};

TEST_F(ResultOutput, MonthlyRowsFoldSumsMeansAndLastValues) {
  start({139, 111, 141});
  result_list_open(*rlist, parms);
  ASSERT_EQ(rlist->selected_count, 3);
  run_days(1, 59, 2001, [this](int t) { set_values(t); });
  result_list_flush(*rlist);
  // January: sum 1..31 = 496, last 31, mean 16; February: sum 32..59 = 1274,
  // last 59, mean 45.5.
  // A day's rows go by result number (the index's order), not by GVO_RSLT's
  // 139, 141, 111.
  EXPECT_EQ(rows(), (std::vector<row>{{"2001-01-31", 7, 111, 31},
                                      {"2001-01-31", 7, 139, 496},
                                      {"2001-01-31", 7, 141, 16},
                                      {"2001-02-28", 7, 111, 59},
                                      {"2001-02-28", 7, 139, 1274},
                                      {"2001-02-28", 7, 141, 45.5}}));
}

TEST_F(ResultOutput, RowsReachTheTableAtTheYearEndAndOnFlush) {
  start({139});
  out_monthly = false;
  out_daily = true;
  result_list_open(*rlist, parms);
  run_days(1, 40, 2001, [this](int t) { set_values(t); });
  EXPECT_EQ(count(), 0);  // held back within the year
  EXPECT_EQ(reconnect_result_table(*rlist), 40);
  run_days(41, 365, 2001, [this](int t) { set_values(t); });
  EXPECT_EQ(count(), 365);
  run_days(1, 10, 2002, [this](int t) { set_values(t); });
  EXPECT_EQ(count(), 365);
  ASSERT_TRUE(on_fatal_commit);
  on_fatal_commit();  // a fatal error keeps the rows written so far
  EXPECT_EQ(count(), 375);
  run_days(11, 12, 2002, [this](int t) { set_values(t); });
  result_list_close(*rlist);
  EXPECT_EQ(count(), 377);
}

TEST_F(ResultOutput, TheRunsLastDayAndAHeldRunFlush) {
  start({139});
  out_monthly = false;
  out_daily = true;
  parms.simend = "10.02.2001";
  result_list_open(*rlist, parms);
  run_days(1, 40, 2001, [this](int t) { set_values(t); });
  EXPECT_EQ(count(), 0);
  run_days(41, 41, 2001, [this](int t) { set_values(t); });
  EXPECT_EQ(count(), 41);
  run_control.step_mode = true;
  run_days(42, 42, 2001, [this](int t) { set_values(t); });
  EXPECT_EQ(count(), 42);
  run_control.step_mode = false;
  run_days(43, 43, 2001, [this](int t) { set_values(t); });
  EXPECT_EQ(count(), 42);
  run_abort = true;  // the run ends after this day
  run_days(44, 44, 2001, [this](int t) { set_values(t); });
  EXPECT_EQ(count(), 44);
  run_abort = false;
  run_days(45, 45, 2001, [this](int t) { set_values(t); });
  EXPECT_EQ(count(), 44);
  result_list_flush(*rlist);  // the user holds the run after this day
  EXPECT_EQ(count(), 45);
}

TEST_F(ResultOutput, FatalErrorCommitKeepsAnEarlierConnection) {
  int earlier = 0;
  on_fatal_commit = [&] { ++earlier; };
  start({139});
  out_monthly = false;
  out_daily = true;
  result_list_open(*rlist, parms);
  run_days(1, 2, 2001, [this](int t) { set_values(t); });
  on_fatal_commit();
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(earlier, 1);
  on_fatal_commit = nullptr;
}

TEST_F(ResultOutput, ValuesAreStoredAsDoubles) {
  start({139});
  out_monthly = false;
  out_daily = true;
  result_list_open(*rlist, parms);
  run_days(1, 1, 2001, [this](int) { set_values(1.0 / 3.0); });
  result_list_flush(*rlist);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].wert, 1.0 / 3.0);
}

TEST_F(ResultOutput, LeapDayOfACommonClimateYearFoldsIntoTheNextRow) {
  start({139, 111});
  out_monthly = false;
  out_daily = true;
  result_list_open(*rlist, parms);
  run_days(59, 61, 2004, [this](int t) { set_values(t); }, 2005);  // 28.02, 29.02, 01.03
  result_list_flush(*rlist);
  EXPECT_EQ(rows(), (std::vector<row>{{"2005-02-28", 7, 111, 59},
                                      {"2005-02-28", 7, 139, 59},
                                      {"2005-03-01", 7, 111, 61},
                                      {"2005-03-01", 7, 139, 60 + 61}}));
}

// A folded leap day is one more day of the row it joins: a sum (139 "F") or
// a mean (141 "M") takes the row's days with a value and is the marker only
// when none has one; a state (111 "Z") is its last day's; the placeholder 0
// sums its -9999 of every day, the folded one included. The row after is a
// row of its own again.
TEST_F(ResultOutput, AFoldedDayIsOneMoreDayOfTheRowItJoins) {
  constexpr double no = result_missing;
  struct fold_case {
    const char* name;
    bool pentades;
    std::vector<int> marked_days;  // day numbers of 2004 whose values are -99
    std::vector<row> expected;     // the rows of 01.03 and 02.03, or of 05.03 with pentades
  };
  const fold_case cases[] = {
      {"no marker", false, {}, {{"2005-03-01", 7, 0, -19998}, {"2005-03-01", 7, 111, 61},
                                {"2005-03-01", 7, 139, 121}, {"2005-03-01", 7, 141, 60.5},
                                {"2005-03-02", 7, 0, -9999}, {"2005-03-02", 7, 111, 62},
                                {"2005-03-02", 7, 139, 62}, {"2005-03-02", 7, 141, 62}}},
      {"marker on the leap day", false, {60}, {{"2005-03-01", 7, 0, -19998}, {"2005-03-01", 7, 111, 61},
                                               {"2005-03-01", 7, 139, 61}, {"2005-03-01", 7, 141, 61},
                                               {"2005-03-02", 7, 0, -9999}, {"2005-03-02", 7, 111, 62},
                                               {"2005-03-02", 7, 139, 62}, {"2005-03-02", 7, 141, 62}}},
      {"marker on 1 March", false, {61}, {{"2005-03-01", 7, 0, -19998}, {"2005-03-01", 7, 111, no},
                                          {"2005-03-01", 7, 139, 60}, {"2005-03-01", 7, 141, 60},
                                          {"2005-03-02", 7, 0, -9999}, {"2005-03-02", 7, 111, 62},
                                          {"2005-03-02", 7, 139, 62}, {"2005-03-02", 7, 141, 62}}},
      {"marker on both days", false, {60, 61}, {{"2005-03-01", 7, 0, -19998}, {"2005-03-01", 7, 111, no},
                                                {"2005-03-01", 7, 139, no}, {"2005-03-01", 7, 141, no},
                                                {"2005-03-02", 7, 0, -9999}, {"2005-03-02", 7, 111, 62},
                                                {"2005-03-02", 7, 139, 62}, {"2005-03-02", 7, 141, 62}}},
      // The pentade of 26.02 to 05.03 took the leap day in: 9 days, 8 of them
      // with a value (57 + … + 65 − 58 = 491).
      {"pentades, marker on 27 February", true, {58}, {{"2005-03-05", 7, 0, -89991}, {"2005-03-05", 7, 111, 65},
                                                       {"2005-03-05", 7, 139, 491}, {"2005-03-05", 7, 141, 61.375}}},
  };
  for (const fold_case& c : cases) {
    SCOPED_TRACE(c.name);
    env.reset();  // the earlier case's database closes before the next opens
    start({0, 139, 111, 141});
    out_monthly = out_daily = out_pentade = false;
    (c.pentades ? out_pentade : out_daily) = true;
    result_list_open(*rlist, parms);
    // 2004's days from the day after the last row before the leap day, on a
    // common climate year.
    const int first = c.pentades ? 57 : 60, last = c.pentades ? 65 : 62;
    auto value = [&](int t) {
      bool marked = std::find(c.marked_days.begin(), c.marked_days.end(), t) != c.marked_days.end();
      set_values(marked ? no : t);
    };
    run_days(first, last, 2004, value, 2005);
    result_list_flush(*rlist);
    EXPECT_EQ(rows(), c.expected);
  }
}

// One rule for "no value" at every output frequency. 920 (a pore-space flux,
// "F") has no source in a run without the pore-space model: -99 every day,
// and -99 once in every row. 139 ("F") and 141 ("M") are -99 on the days 1 to
// 40 of 2001 and on every even day after: a row sums (or averages) its odd
// days from 41 on, and a row without one is -99. The placeholder 0 sums its
// -9999 of every day. 2001: January 1..31, February 32..59, March 60..90.
TEST_F(ResultOutput, AMarkerIsNeverSummedAtAnyOutputFrequency) {
  constexpr double no = result_missing;
  struct frequency_case {
    const char* name;
    bool* flag;
    std::size_t rows_per_item;
    std::vector<row> some;  // rows among those written
  };
  const frequency_case cases[] = {
      {"OF=1", &out_daily, 365, {{"2001-01-01", 7, 0, -9999}, {"2001-01-01", 7, 139, no},
                                 {"2001-01-01", 7, 141, no}, {"2001-02-10", 7, 139, 41},
                                 {"2001-02-10", 7, 141, 41}, {"2001-02-11", 7, 139, no}}},
      {"OF=5", &out_pentade, 72, {{"2001-01-31", 7, 0, -59994},    // 26..31
                                  {"2001-02-05", 7, 0, -49995},    // 32..36
                                  {"2001-02-05", 7, 139, no},      {"2001-02-05", 7, 141, no},
                                  {"2001-02-10", 7, 139, 41},      {"2001-02-10", 7, 141, 41},  // 37..41
                                  {"2001-02-15", 7, 139, 43 + 45}, {"2001-02-15", 7, 141, 44}}},
      {"OF=10", &out_dekade, 36, {{"2001-01-31", 7, 0, -109989},  // 21..31
                                  {"2001-01-31", 7, 139, no},     {"2001-01-31", 7, 141, no},
                                  {"2001-02-10", 7, 139, 41},     {"2001-02-10", 7, 141, 41},  // 32..41
                                  {"2001-02-20", 7, 139, 235},    {"2001-02-20", 7, 141, 47},  // 43..51 odd
                                  {"2001-02-28", 7, 0, -79992},   // 52..59
                                  {"2001-02-28", 7, 139, 224},    {"2001-02-28", 7, 141, 56}}},
      {"OF=30", &out_monthly, 12, {{"2001-01-31", 7, 0, -309969}, {"2001-01-31", 7, 139, no},
                                   {"2001-01-31", 7, 141, no},     {"2001-02-28", 7, 0, -279972},
                                   {"2001-02-28", 7, 139, 500},    {"2001-02-28", 7, 141, 50},  // 41..59 odd
                                   {"2001-03-31", 7, 139, 1125},   {"2001-03-31", 7, 141, 75}}},  // 61..89 odd
      // 163 odd days from 41 to 365, 203 on average.
      {"yearly", &out_annual, 1, {{"2001-12-31", 7, 0, -3649635}, {"2001-12-31", 7, 139, 33089},
                                  {"2001-12-31", 7, 141, 203},    {"2001-12-31", 7, 920, no}}},
  };
  for (const frequency_case& c : cases) {
    SCOPED_TRACE(c.name);
    env.reset();
    start({0, 139, 141, 920});
    out_daily = out_pentade = out_dekade = out_monthly = out_annual = false;
    *c.flag = true;
    result_list_open(*rlist, parms);
    run_days(1, 365, 2001, [this](int t) { set_values(t <= 40 || t % 2 == 0 ? no : t); });
    result_list_flush(*rlist);
    const std::vector<row> written = rows();
    for (int item : {0, 139, 141, 920})
      EXPECT_EQ(std::count_if(written.begin(), written.end(), [&](const row& r) { return r.merkmal_id == item; }),
                static_cast<long>(c.rows_per_item))
          << item;
    for (const row& r : written) {
      if (r.merkmal_id == 920) {
        EXPECT_EQ(r.wert, no) << r.datum;
      }
    }
    for (const row& r : c.some)
      EXPECT_NE(std::find(written.begin(), written.end(), r), written.end()) << r.datum << " " << r.merkmal_id;
  }
}

TEST_F(ResultOutput, MonthlyLeapDayIsWrittenAsTheLastDayOfFebruary) {
  start({139});
  result_list_open(*rlist, parms);
  run_days(32, 60, 2004, [this](int) { set_values(1); }, 2005);
  result_list_flush(*rlist);
  EXPECT_EQ(rows(), (std::vector<row>{{"2005-02-28", 7, 139, 29}}));
}

TEST_F(ResultOutput, MissingTableIsCreatedWithItsIndex) {
  start({139});
  EXPECT_FALSE(env->db().table_exists("RS_TEST"));
  result_list_open(*rlist, parms);
  EXPECT_TRUE(env->db().table_exists("RS_TEST"));
  EXPECT_EQ(env->db().columns("RS_TEST"),
            (std::vector<std::string>{"id", "datum", "merkmal_id", "objekt_id", "wert"}));
  auto index = env->db().query_value(
      "select group_concat(name, ',') from pragma_index_info((select name from sqlite_master "
      "where type = 'index' and tbl_name = 'RS_TEST'))");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->text(), "objekt_id,datum,merkmal_id");
}

TEST_F(ResultOutput, ShortNameOfAMissingTableBecomesRS0) {
  start({139});
  parms.ergfile = "ab";
  result_list_open(*rlist, parms);
  EXPECT_EQ(rlist->table, "RS_0");
  EXPECT_TRUE(env->db().table_exists("RS_0"));
  EXPECT_FALSE(env->db().table_exists("ab"));

  // A short name that is a table is used as it is.
  env->exec("create table ab (id INTEGER PRIMARY KEY, datum TEXT, merkmal_id INTEGER, objekt_id INTEGER, wert REAL)");
  result_list_open(*rlist, parms);
  EXPECT_EQ(rlist->table, "ab");
}

TEST_F(ResultOutput, ARunReplacesOnlyTheRowsOfItsObject) {
  start({139});
  result_list_open(*rlist, parms);
  run_year(2001);
  EXPECT_EQ(count(), 12);

  parms.objekt_id = "8";
  result_list_open(*rlist, parms);
  run_year(2001);
  EXPECT_EQ(count(), 24);

  parms.objekt_id = "7";
  result_list_open(*rlist, parms);
  run_days(1, 31, 2002, [this](int t) { set_values(t); });
  result_list_close(*rlist);
  EXPECT_EQ(rows("RS_TEST", "objekt_id = 7"), (std::vector<row>{{"2002-01-31", 7, 139, 496}}));
  EXPECT_EQ(rows("RS_TEST", "objekt_id = 8").size(), 12u);
}

TEST_F(ResultOutput, RowsOfSeveralYearsTakeConsecutiveIdsInTheOrderOfTheIndex) {
  // 2 items x 20 days, in two writes.
  start({139, 111});
  out_monthly = false;
  out_daily = true;
  result_list_open(*rlist, parms);
  run_days(1, 10, 2001, [this](int t) { set_values(t + 0.25); });
  result_list_flush(*rlist);
  run_days(11, 20, 2001, [this](int t) { set_values(t + 0.25); });
  result_list_flush(*rlist);
  std::vector<row> expected;
  for (int t = 1; t <= 20; ++t) {
    char datum[16];
    std::snprintf(datum, sizeof datum, "2001-01-%02d", t);
    expected.push_back({datum, 7, 111, t + 0.25});
    expected.push_back({datum, 7, 139, t + 0.25});
  }
  EXPECT_EQ(rows(), expected);
  auto ids = env->db().query_value("select group_concat(id, ',') from (select id from RS_TEST order by id)");
  std::string consecutive;
  for (int id = 1; id <= 40; ++id) consecutive += (id > 1 ? "," : "") + std::to_string(id);
  EXPECT_EQ(ids->text(), consecutive);
}

TEST_F(ResultOutput, RowsAreWrittenAfterTheConnectionWasOpenedAgain) {
  start({139});
  out_monthly = false;
  out_daily = true;
  result_list_open(*rlist, parms);
  run_days(1, 3, 2001, [this](int t) { set_values(t); });
  result_list_flush(*rlist);
  // A new handle of SQLite: what the writes set up on the old one is gone.
  env->db().close();
  env->db().open(env->db_path());
  run_days(4, 5, 2001, [this](int t) { set_values(t); });
  result_list_flush(*rlist);
  EXPECT_EQ(count(), 5);
  EXPECT_EQ(rows("RS_TEST", "datum = '2001-01-05'"), (std::vector<row>{{"2001-01-05", 7, 139, 5}}));
}

// A write the table refuses is undone as a whole: no row of the year, and
// the object's earlier rows stay.
TEST_F(ResultOutput, AWriteThatFailsLeavesTheTableAsItWas) {
  start({139, 111});
  out_monthly = false;
  out_daily = true;
  env->exec("create table RS_TEST (id INTEGER PRIMARY KEY AUTOINCREMENT, datum TEXT, merkmal_id INTEGER, "
            "objekt_id INTEGER, wert REAL check (wert < 3));"
            "insert into RS_TEST (datum, merkmal_id, objekt_id, wert) values ('1999-12-31', 139, 7, 1)");
  result_list_open(*rlist, parms);
  run_days(1, 5, 2001, [this](int t) { set_values(t); });  // the rows of days 3 to 5 break the check
  try {
    result_list_flush(*rlist);
    ADD_FAILURE() << "rows that break the table's check were written";
  } catch (const db_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot be written"), std::string::npos) << e.what();
    EXPECT_NE(e.driver_text().find("CHECK"), std::string::npos) << e.driver_text();
  }
  EXPECT_EQ(rows(), (std::vector<row>{{"1999-12-31", 7, 139, 1}}));
}

TEST_F(ResultOutput, ARerunReplacesItsRowsWhetherOrNotOthersShareTheTable) {
  // Rows that are not the object's (no id, a text, a fraction, another id)
  // stay; the new rows take ids after every earlier one.
  for (const char* other : {"", "NULL", "'x'", "7.5", "8"}) {
    SCOPED_TRACE(other);
    env.reset();  // a fresh database for each case
    start({139});
    result_list_open(*rlist, parms);
    if (*other)
      env->exec("insert into RS_TEST (datum, merkmal_id, objekt_id, wert) values ('2000-12-31', 139, " +
                std::string(other) + ", 1)");
    run_year(2001);
    result_list_open(*rlist, parms);  // the rerun
    run_days(1, 31, 2002, [this](int t) { set_values(t); });
    result_list_close(*rlist);
    EXPECT_EQ(rows("RS_TEST", "objekt_id = 7"), (std::vector<row>{{"2002-01-31", 7, 139, 496}}));
    EXPECT_EQ(count(), *other ? 2 : 1);
    EXPECT_EQ(env->db().query_value("select max(id) from RS_TEST")->integer(), *other ? 14 : 13);
  }
}

TEST_F(ResultOutput, NoSelectionOpensTheTableAndWritesNothing) {
  start({});
  env->exec(earlier_rows_of_7_and_8);
  result_list_open(*rlist, parms);
  EXPECT_EQ(rlist->selected_count, 0);
  run_year(2001);
  result_list_close(*rlist);
  EXPECT_EQ(count(), 2);
}

// The object's earlier rows go only with the run's first rows: a run that
// stops before it wrote any (a fatal error, an abandoned job) leaves them.
TEST_F(ResultOutput, EarlierRowsStayUntilTheRunWritesItsFirstRows) {
  start({139});
  env->exec(earlier_rows_of_7_and_8);
  result_list_open(*rlist, parms);
  ASSERT_TRUE(on_fatal_commit);
  on_fatal_commit();
  result_list_close(*rlist);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(reconnect_result_table(*rlist), 2);

  run_days(1, 31, 2001, [this](int t) { set_values(t); });
  EXPECT_EQ(count(), 2);  // still held back
  result_list_flush(*rlist);
  EXPECT_EQ(rows(), (std::vector<row>{{"2000-12-31", 8, 139, 1}, {"2001-01-31", 7, 139, 496}}));
  run_days(32, 59, 2001, [this](int t) { set_values(t); });
  result_list_flush(*rlist);  // later writes add to the run's rows
  EXPECT_EQ(rows("RS_TEST", "objekt_id = 7").size(), 2u);
}

// A run that reaches its end without an output day (monthly output over a
// fortnight) has replaced the object's earlier rows all the same; one ended
// by the user keeps them, as one that fails does.
TEST_F(ResultOutput, ARunThatEndsWithoutRowsReplacesTheEarlierOnes) {
  for (const bool ended_by_user : {false, true}) {
    SCOPED_TRACE(ended_by_user ? "ended by the user" : "reached its end");
    env.reset();  // a fresh database for each case
    start({139});
    env->exec(earlier_rows_of_7_and_8);
    result_list_open(*rlist, parms);
    run_days(1, 15, 2001, [this](int t) { set_values(t); });
    run_abort = ended_by_user;
    result_list_run_ended(*rlist);
    result_list_close(*rlist);
    EXPECT_EQ(rows("RS_TEST", "objekt_id = 7").size(), ended_by_user ? 1u : 0u);
    EXPECT_EQ(rows("RS_TEST", "objekt_id = 8").size(), 1u);
    run_abort = false;
  }
}

// Another run of the same object has replaced this run's rows: this run's
// further rows would mix with the other's, so it stops writing, and the
// table keeps the other run's rows.
TEST_F(ResultOutput, ARunWhoseRowsWereReplacedStopsAtItsNextWrite) {
  start({139});
  result_list_open(*rlist, parms);
  run_days(1, 31, 2001, [this](int t) { set_values(t); });
  result_list_flush(*rlist);
  env->exec("delete from RS_TEST where objekt_id = 7;"
            "insert into RS_TEST (datum, merkmal_id, objekt_id, wert) values ('2001-01-31', 139, 7, 5)");
  run_days(32, 59, 2001, [this](int t) { set_values(t); });
  try {
    result_list_flush(*rlist);
    ADD_FAILURE() << "rows written after the object's rows were replaced";
  } catch (const db_error& e) {
    EXPECT_NE(std::string(e.what()).find("replaced by another run"), std::string::npos) << e.what();
  }
  EXPECT_EQ(rows(), (std::vector<row>{{"2001-01-31", 7, 139, 5}}));
}

TEST_F(ResultOutput, ObjectIdMustBeAWholeNumber) {
  start({139});
  env->exec("create table RS_TEST (id INTEGER PRIMARY KEY AUTOINCREMENT, datum TEXT, merkmal_id INTEGER, "
            "objekt_id INTEGER, wert REAL);"
            "insert into RS_TEST (datum, merkmal_id, objekt_id, wert) values ('2000-12-31', 139, 9, 1), "
            "('2000-12-31', 139, 12, 1)");
  for (const char* id : {"12-3", "", "abc", "1 2"}) {
    parms.objekt_id = id;
    try {
      result_list_open(*rlist, parms);
      ADD_FAILURE() << "object id \"" << id << "\" was taken";
    } catch (const db_error& e) {
      EXPECT_NE(std::string(e.what()).find("not a whole number"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(count(), 2);  // "12-3" did not delete the rows of object 9
  parms.objekt_id = " 12 ";
  result_list_open(*rlist, parms);
  EXPECT_EQ(rlist->objekt_id, 12);
  run_year(2001);
  EXPECT_EQ(rows("RS_TEST", "objekt_id = 12").size(), 12u);
  EXPECT_EQ(count(), 13);
}

TEST_F(ResultOutput, TableNameMustBeAnIdentifier) {
  start({139});
  parms.ergfile = "RS_x; drop table GVO_RSLT";
  EXPECT_THROW(result_list_open(*rlist, parms), db_error);
  EXPECT_TRUE(env->db().table_exists("GVO_RSLT"));
}

TEST_F(ResultOutput, TypeFromTheDatabaseWinsWithANoticeInTheMessageList) {
  start({139}, "update GVO_RSLT set I_TYPE = 2 where RESULTNR = 139");
  result_list_open(*rlist, parms);
  EXPECT_TRUE(message_contains(" i_type will be changed for C-Mineralisation from F to M"));
  EXPECT_FALSE(run_abort);
  EXPECT_TRUE(env->dialogs().log().empty());  // nothing waits for the user
  run_days(1, 31, 2001, [this](int t) { set_values(t); });
  result_list_flush(*rlist);
  EXPECT_EQ(rows(), (std::vector<row>{{"2001-01-31", 7, 139, 16}}));
  // The item now carries its short name in later notices.
  EXPECT_EQ(rlist->selected_items[0]->def.long_name, "C_MIN");
}

TEST_F(ResultOutput, UnknownTypeKeepsTheRegisteredOne) {
  start({139}, "update GVO_RSLT set I_TYPE = NULL where RESULTNR = 139");
  result_list_open(*rlist, parms);
  EXPECT_TRUE(message_contains("i_type of C-Mineralisation"));
  EXPECT_EQ(rlist->selected_items[0]->fold_letter(), 'F');
}

TEST_F(ResultOutput, SelectionFollowsTheRowOrderOfTheDefinitions) {
  start({111, 139}, "update GVO_RSLT set AUSWAHL = '*' where RESULTNR = 123456");
  result_list_open(*rlist, parms);
  ASSERT_EQ(rlist->selected_count, 2);
  EXPECT_EQ(rlist->selected_items[0]->def.number, 139);  // ITEM_IX 1
  EXPECT_EQ(rlist->selected_items[1]->def.number, 111);
}

TEST_F(ResultOutput, ProfileItemsArePreparedAtTheOpening) {
  start({115});
  profile_layers = 4;
  result_list_open(*rlist, parms);
  for (int i = 1; i <= 20; ++i) state.ks.bofeu[i] = 10;
  run_days(1, 31, 2001, [](int) {});
  result_list_flush(*rlist);
  EXPECT_EQ(rows(), (std::vector<row>{{"2001-01-31", 7, 115, 40}}));
}

TEST_F(ResultOutput, NonFiniteValueIsWrittenAsMissingWithAMessage) {
  start({139, 111});
  out_monthly = false;
  out_daily = true;
  result_list_open(*rlist, parms);
  run_days(1, 3, 2001, [this](int t) {
    set_values(t);
    state.c_min = t == 2 ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
  });
  result_list_flush(*rlist);
  EXPECT_EQ(rows("RS_TEST", "merkmal_id = 139"), (std::vector<row>{{"2001-01-01", 7, 139, -99},
                                                                   {"2001-01-02", 7, 139, -99},
                                                                   {"2001-01-03", 7, 139, -99}}));
  EXPECT_EQ(rows("RS_TEST", "merkmal_id = 111").size(), 3u);
  int reported = 0;
  for (const auto& line : msg_list) reported += line.find("C_MIN") != std::string::npos;
  EXPECT_EQ(reported, 1);
}

TEST_F(ResultOutput, RepetitionsOfOneRiskAnalysisKeepEachOthersRows) {
  start({139});
  out_monthly = false;
  out_daily = true;
  parms.risk_ana = true;
  parms.simend = "31.12.2001";
  env->exec("create table RS_TEST (id INTEGER PRIMARY KEY AUTOINCREMENT, datum TEXT, merkmal_id INTEGER, "
            "objekt_id INTEGER, wert REAL);"
            "insert into RS_TEST (datum, merkmal_id, objekt_id, wert) values ('1999-12-31', 139, 7, 1)");
  for (int left = 3; left >= 1; --left) {
    parms.n_risk_ana = left;
    result_list_open(*rlist, parms);
    EXPECT_EQ(rlist->selected_count, 1);
    run_year(2001);
  }
  EXPECT_EQ(rows(), (std::vector<row>(3, {"2001-12-31", 7, 139, 66795})));  // 1 + ... + 365

  // A new risk analysis of the same object replaces them.
  ess_connex = std::make_unique<TEssGvoConnex>();
  parms.n_risk_ana = 3;
  result_list_open(*rlist, parms);
  run_days(1, 365, 2001, [this](int) { set_values(1); });
  EXPECT_EQ(rows(), (std::vector<row>{{"2001-12-31", 7, 139, 365}}));
}

TEST_F(ResultOutput, DaysWithoutACycleWriteNothing) {
  start({139});
  result_list_open(*rlist, parms);
  result_sources_of_run = nullptr;
  write_results(*rlist, 2001, 2001, parms);
  EXPECT_EQ(rlist->selected_items[0]->count, 0);
  EXPECT_TRUE(rlist->pending.empty());
}

}  // namespace
