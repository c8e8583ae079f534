// Weather-generator parameters from daily climate rows: the ".per" layout,
// hand-checked moments, pairs and Weibull fit, the halts that leave no file,
// the sunshine radiation of missing GLOB days, and the demo's DEM.per.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/message_list.h"
#include "frame/weather_generator.h"
#include "platform/files.h"
#include "tests/support/test_env.h"
#include "workbench/wg_estimation.h"

using gorvo::test::TestEnv;
using namespace gorvo::workbench;

namespace {

std::string date(int y, int m, int d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

// Every month: two dry days (10 and 12 degC, radiation 100 and 300) and two
// wet days (4 and 6 degC, 5 and 3 mm, radiation 50 and 150), in this order.
std::vector<wg_day_row> four_day_months(int year = 2001) {
  std::vector<wg_day_row> rows;
  for (int m = 1; m <= 12; ++m) {
    rows.push_back({date(year, m, 1), 10, 0, 100, {}});
    rows.push_back({date(year, m, 2), 12, 0, 300, {}});
    rows.push_back({date(year, m, 3), 4, 5, 50, {}});
    rows.push_back({date(year, m, 4), 6, 3, 150, {}});
  }
  return rows;
}

// The twelve fields of a line as numbers.
std::vector<double> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

std::string field(const std::string& line, int month) { return line.substr(8 * (month - 1), 7); }

bool has_line(const std::vector<std::string>& protocol, const std::string& line) {
  return std::find(protocol.begin(), protocol.end(), line) != protocol.end();
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(WgEstimation, FieldsAndLineLayout) {
  struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{-1.5, 4, "-1.5000"}, {0.5, 4, " 0.5000"}, {-123.45, 4, "-123.4500"}, {1234.56, 1, " 1234.6"}};
  for (const auto& c : cases) EXPECT_EQ(per_field(c.value, c.decimals), c.text);

  std::vector<std::string> protocol;
  const auto lines = estimate_wg_parameters(four_day_months(), 51.0, protocol);
  ASSERT_TRUE(lines) << protocol.back();
  ASSERT_EQ(lines->size(), 18u);
  for (int k = 0; k < 17; ++k) {
    EXPECT_EQ((*lines)[k].size(), 96u) << k + 1;
    EXPECT_EQ((*lines)[k].back(), ' ');
  }
  EXPECT_EQ((*lines)[17], " 0.5000");  // two wet days of four in December, no trailing blank
  EXPECT_TRUE(has_line(protocol, "   NEWTON-procedure for the WEIBULL parameters for month 12 :"));
}

TEST(WgEstimation, HandCheckedMomentsAndPairs) {
  std::vector<std::string> protocol;
  const auto lines = estimate_wg_parameters(four_day_months(), 51.0, protocol);
  ASSERT_TRUE(lines) << protocol.back();
  const auto& l = *lines;
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(field(l[0], m), " 5.0000");   // wet mean of 4 and 6
    EXPECT_EQ(field(l[1], m), "11.0000");   // dry mean of 10 and 12
    EXPECT_EQ(field(l[2], m), " 1.4142");   // sqrt(2)
    EXPECT_EQ(field(l[3], m), " 1.4142");
    EXPECT_EQ(field(l[4], m), "  100.0");
    EXPECT_EQ(field(l[5], m), "  200.0");
    EXPECT_EQ(field(l[6], m), "   70.7");
    EXPECT_EQ(field(l[7], m), "  141.4");
    // pairs (dry,dry) (dry,wet) (wet,wet): one of two dry days turns wet, no wet day turns dry
    EXPECT_EQ(field(l[8], m), " 0.5000");
    EXPECT_EQ(field(l[9], m), " 0.0000");
    // standardised residuals -1/sqrt2, +1/sqrt2 in both classes
    EXPECT_EQ(field(l[12], m), " 0.5000");  // same day
    EXPECT_EQ(field(l[13], m), "-0.5000");  // temperature lag 1
    // radiation lag 1: the wet day after a dry one is scaled with the dry deviation
    EXPECT_EQ(field(l[16], m), "-0.4167");
  }
}

TEST(WgEstimation, PairsRunAcrossTheStationYearsOfAMonth) {
  // January of two years, two days each: 31.1.2001 and 1.1.2002 are a pair.
  auto rows = four_day_months();
  std::erase_if(rows, [](const wg_day_row& r) { return r.datum.substr(5, 2) == "01"; });
  rows.insert(rows.begin(), {{"2001-01-30", 10, 0, 100, {}}, {"2001-01-31", 12, 0, 300, {}}});
  rows.push_back({"2002-01-01", 4, 5, 50, {}});
  rows.push_back({"2002-01-02", 6, 3, 150, {}});
  std::vector<std::string> protocol;
  const auto lines = estimate_wg_parameters(rows, 51.0, protocol);
  ASSERT_TRUE(lines) << protocol.back();
  EXPECT_EQ(field((*lines)[8], 1), " 0.5000");
  EXPECT_EQ(field((*lines)[13], 1), "-0.5000");
}

TEST(WgEstimation, StartProbabilityFromDecember) {
  auto rows = four_day_months();
  std::erase_if(rows, [](const wg_day_row& r) { return r.datum.substr(5, 2) == "12"; });
  for (int i = 0; i < 62; ++i) {
    const bool wet = i % 6 == 0 && i < 60;  // 10 wet days
    rows.push_back({date(2001 + i / 31, 12, i % 31 + 1), 1.0 + i % 5, wet ? 2.0 + i % 4 : 0.0, 100.0 + i, {}});
  }
  std::vector<std::string> protocol;
  const auto lines = estimate_wg_parameters(rows, 51.0, protocol);
  ASSERT_TRUE(lines) << protocol.back();
  EXPECT_EQ((*lines)[17], " 0.1613");
}

TEST(WgEstimation, WeibullFitGivesTheGeneratorsScaleAndShape) {
  // 20 000 January amounts drawn as the run draws them: p = (-ln v / 0.3)^(1/0.8).
  auto rows = four_day_months();
  std::erase_if(rows, [](const wg_day_row& r) { return r.datum.substr(5, 2) == "01"; });
  std::uint32_t x = 1;
  auto uniform = [&x] {
    x = x * 134775813u + 1u;
    return (x + 0.5) / 4294967296.0;
  };
  rows.push_back({"2001-01-01", 10, 0, 100, {}});
  rows.push_back({"2001-01-02", 12, 0, 300, {}});
  for (int i = 0; i < 20000; ++i)
    rows.push_back({"2001-01-03", 5.0 + i % 3, std::pow(-std::log(uniform()) / 0.3, 1 / 0.8), 100.0 + i % 7, {}});
  std::vector<std::string> protocol;
  const auto lines = estimate_wg_parameters(rows, 51.0, protocol);
  ASSERT_TRUE(lines) << protocol.back();
  const double alpha = fields((*lines)[10])[0], beta = fields((*lines)[11])[0];
  EXPECT_NEAR(beta, 0.8, 0.03);
  EXPECT_NEAR(alpha, 0.3, 0.03);
}

TEST(WgEstimation, SlowNewtonWarnsAndStillGivesValues) {
  // Two nearly equal amounts: the shape is huge, and Newton climbs to it slowly.
  auto rows = four_day_months();
  for (auto& r : rows)
    if (r.datum == "2001-03-03") r.nied = 10;
    else if (r.datum == "2001-03-04") r.nied = 10.0001;
  std::vector<std::string> protocol;
  const auto lines = estimate_wg_parameters(rows, 51.0, protocol);
  ASSERT_TRUE(lines) << protocol.back();
  EXPECT_TRUE(has_line(protocol, "  Warning: Too much iterations in the Newton procedure for"));
  EXPECT_TRUE(has_line(protocol, "           m=3. Results have to be taken with care! "));
  EXPECT_GT(fields((*lines)[11])[2], 1000.0);
}

TEST(WgEstimation, HaltsWriteTheirLineAndNoFile) {
  TestEnv env;
  struct {
    const char* name;
    std::vector<wg_day_row> rows;
    const char* line;
  } cases[] = {
      {"equal amounts", four_day_months(), " Halt: no finite generator parameters for month 5."},
      {"one dry day", four_day_months(), " moments for temperature and radiation (not enough data)."},
      {"bad date", four_day_months(), " Error during file input. Execution terminated!"},
      {"nothing", {}, " Halt: Not enough weather data available."},
  };
  for (auto& r : cases[0].rows)
    if (r.datum.starts_with("2001-05") && r.nied > 0) r.nied = 4;
  cases[1].rows[8].nied = 2;  // 1 March becomes wet
  cases[2].rows[5].datum = "2001-13-02";
  for (const auto& c : cases) {
    std::vector<std::string> protocol;
    EXPECT_FALSE(estimate_wg_parameters(c.rows, 51.0, protocol)) << c.name;
    EXPECT_TRUE(has_line(protocol, c.line)) << c.name;
  }
  std::vector<std::string> protocol;
  EXPECT_FALSE(build_wg_file(env.db().qt(), {}, 51.0, env.data_path(), "NIX", protocol));
  EXPECT_TRUE(has_line(protocol, " Halt: Not enough weather data available."));
  EXPECT_FALSE(gorvo::platform::find_existing(env.data_path() + "NIX.per"));
  for (const char* bad : {"", "a/b", "a\\b", "a b"}) {
    protocol.clear();
    EXPECT_FALSE(build_wg_file(env.db().qt(), {}, 51.0, env.data_path(), bad, protocol)) << bad;
  }
}

TEST(WgEstimation, MissingRadiationFromSunshineOrLeftOut) {
  const double lat = 51.0;
  auto rows = four_day_months();
  // a third dry January day with radiation from 6 h of sunshine, a fourth with nothing
  rows.insert(rows.begin() + 2, {{"2001-01-05", 14, 0, -999.0, 6.0}, {"2001-01-06", 16, 0, std::nullopt, -999.0}});
  std::vector<std::string> protocol;
  const auto lines = estimate_wg_parameters(rows, lat, protocol);
  ASSERT_TRUE(lines) << protocol.back();
  const double sun = glob_from_sunshine(5, lat, 6.0);
  EXPECT_EQ(field((*lines)[5], 1), per_field((100 + 300 + sun) / 3, 1));
  EXPECT_EQ(field((*lines)[1], 1), "13.0000");  // the temperature of all four dry days
}

TEST(WgEstimation, GlobalRadiationFromSunshine) {
  struct {
    int day;
    double lat, sun, s0, rad;
  } cases[] = {{172, 51, 0, 16.546, 661.6}, {172, 51, 8, 16.546, 1901.1}, {1, 51, 0, 8.005, 112.9}};
  for (const auto& c : cases) {
    const auto r = sunshine_to_radiation(c.day, c.lat, c.sun);
    EXPECT_NEAR(r.day_length, c.s0, 0.0005) << c.day;
    EXPECT_NEAR(r.radiation, c.rad, 0.05) << c.day;
  }
  EXPECT_EQ(glob_from_sunshine(1, 80, 0), 0.0);  // polar night
  EXPECT_TRUE(std::isfinite(glob_from_sunshine(172, 80, 10)));  // midnight sun
}

TEST(WgEstimation, DemoStationYearsGiveTheDemoFile) {
  TestEnv env{TestEnv::with_schema, TestEnv::demo_rows()};
  std::vector<std::string> years;
  for (int y = 2001; y <= 2010; ++y) years.push_back("DEM_" + std::to_string(y));
  std::vector<std::string> protocol;
  ASSERT_TRUE(build_wg_file(env.db().qt(), years, 51.5, env.data_path(), "DEM", protocol));
  EXPECT_EQ(file_bytes(env.data_path() + "DEM.per"), file_bytes(TestEnv::source_dir() + "/data/demo/DEM.per"));
  EXPECT_EQ(protocol.back(), " End of Calculation.");
}

TEST(WgEstimation, ThirtyGeneratedYearsGiveTheirFileBack) {
  TestEnv env;
  init_messages();
  const std::string per = TestEnv::source_dir() + "/data/demo/DEM.per";
  auto generator = init_weather_generator(per, 1, 1, 1, 51.5, 20260101);
  std::vector<wg_day_row> rows;
  for (int year = 1981; year <= 2010; ++year) {
    generator->load_year(year);
    for (const wett_item* e = generator->first; e && e->datum != "*"; e = e->next)
      rows.push_back({e->datum.substr(6, 4) + "-" + e->datum.substr(3, 2) + "-" + e->datum.substr(0, 2), e->lt,
                      e->nied, e->glob, {}});
  }
  std::vector<std::string> protocol;
  const auto lines = estimate_wg_parameters(rows, 51.5, protocol);
  ASSERT_TRUE(lines) << protocol.back();
  const auto file = gorvo::platform::read_lines(per);
  const auto wet_mean = fields(file[0]), dry_mean = fields(file[1]);
  const auto alpha = fields(file[10]), beta = fields(file[11]);
  const auto est_wet = fields((*lines)[0]), est_dry = fields((*lines)[1]);
  const auto est_alpha = fields((*lines)[10]), est_beta = fields((*lines)[11]);
  // The mean wet-day amount of the law p = (-ln v / alpha)^(1 / beta).
  auto amount = [](double a, double b) { return std::pow(a, -1 / b) * std::tgamma(1 + 1 / b); };
  // Thirty years hold some 450 wet days a month, with days that follow each
  // other alike: a month's wet-day mean scatters by about 0.3 degC and its
  // amount by about 5 %. Each month is held to the season; the year's
  // averages of the twelve months to the tight bounds.
  double wet_off = 0, dry_off = 0, amount_off = 0;
  for (std::size_t m = 0; m < 12; ++m) {
    EXPECT_NEAR(est_wet[m], wet_mean[m], 1.5) << "month " << m + 1;
    EXPECT_NEAR(est_dry[m], dry_mean[m], 1.5) << "month " << m + 1;
    const double expected = amount(alpha[m], beta[m]);
    const double got = amount(est_alpha[m], est_beta[m]);
    EXPECT_NEAR(got, expected, 0.3 * expected) << "month " << m + 1;
    wet_off += (est_wet[m] - wet_mean[m]) / 12;
    dry_off += (est_dry[m] - dry_mean[m]) / 12;
    amount_off += (got / expected - 1) / 12;
  }
  EXPECT_LT(std::abs(wet_off), 0.5);
  EXPECT_LT(std::abs(dry_off), 0.5);
  EXPECT_LT(std::abs(amount_off), 0.1);
}

TEST(WgEstimation, MissingValuesLeaveTheirDaysOutOfTheirStatistics) {
  // Four more dry January days after the usual four: two without
  // temperature (-999, NULL), two without rain (-999, NULL) and at 30 degC.
  auto rows = four_day_months();
  rows.insert(rows.begin() + 4, {{"2001-01-05", -999.0, 0, 200, {}},
                                 {"2001-01-06", std::nullopt, 0, 200, {}},
                                 {"2001-01-07", 30, -999.0, 200, {}},
                                 {"2001-01-08", 30, std::nullopt, 200, {}}});
  EXPECT_EQ(count_missing(rows).ltem, 2);
  EXPECT_EQ(count_missing(rows).nied, 2);
  EXPECT_EQ(count_missing(rows).glob, 0);
  std::vector<std::string> protocol;
  const auto lines = estimate_wg_parameters(rows, 51.0, protocol);
  ASSERT_TRUE(lines) << protocol.back();
  const auto& l = *lines;
  EXPECT_EQ(field(l[0], 1), " 5.0000");  // wet days as before
  EXPECT_EQ(field(l[1], 1), "11.0000");  // the dry days with a temperature: 10 and 12
  EXPECT_EQ(field(l[3], 1), " 1.4142");
  // Radiation of the dry days 100, 300, 200, 200: the two days without
  // temperature count, the two without rain belong to no class.
  EXPECT_EQ(field(l[5], 1), "  200.0");
  EXPECT_EQ(field(l[7], 1), "   81.6");  // sqrt(20000 / 3)
  // Pairs dry-dry, dry-wet, wet-wet, wet-dry, dry-dry; the pairs with a day
  // without rain are none.
  EXPECT_EQ(field(l[8], 1), " 0.3333");
  EXPECT_EQ(field(l[9], 1), " 0.5000");
  for (int m = 2; m <= 12; ++m) EXPECT_EQ(field(l[1], m), "11.0000") << m;
}

TEST(WgEstimation, ImpossibleDatesAreRefused) {
  for (const char* bad : {"2001-02-30", "2001-02-29", "2001-04-31", "31.06.2001", "2001-01-00"}) {
    auto rows = four_day_months();
    rows[5].datum = bad;
    std::vector<std::string> protocol;
    EXPECT_FALSE(estimate_wg_parameters(rows, 51.0, protocol)) << bad;
    EXPECT_TRUE(has_line(protocol, " \"" + std::string(bad) + "\" is no date of the calendar.")) << bad;
    EXPECT_EQ(protocol.back(), " Error during file input. Execution terminated!") << bad;
  }
  auto rows = four_day_months(2004);
  rows[5].datum = "2004-02-29";  // a leap day
  std::vector<std::string> protocol;
  EXPECT_TRUE(estimate_wg_parameters(rows, 51.0, protocol)) << protocol.back();
}

TEST(WgEstimation, StoredMissingValuesAreCountedPerStationYear) {
  TestEnv env;
  // Two station-years of four-day months; in the first, NULL temperature on
  // two extra July days and -999 rain on an extra January day, both at 40 degC.
  auto store = [&](const std::string& widx, const std::vector<wg_day_row>& rows) {
    for (const wg_day_row& r : rows)
      env.db().exec("insert into gvo_cldat (wstat, DATUM, WIDX, LTEM, NIED, GLOB) values ('TST', ?, ?, ?, ?, ?)",
                    {r.datum, widx, r.ltem, r.nied, r.glob});
  };
  auto first = four_day_months(2001);
  first.push_back({"2001-07-10", std::nullopt, 0, 200, {}});
  first.push_back({"2001-07-11", std::nullopt, 0, 200, {}});
  first.push_back({"2001-01-20", 40, -999.0, 200, {}});
  store("TST_2001", first);
  store("TST_2002", four_day_months(2002));
  std::vector<std::string> protocol;
  ASSERT_TRUE(build_wg_file(env.db().qt(), {"TST_2001", "TST_2002"}, 51.0, env.data_path(), "TST", protocol))
      << protocol.back();
  EXPECT_TRUE(has_line(protocol, " TST_2001: days left out for missing values: LTEM 2, NIED 1, GLOB 0"));
  EXPECT_TRUE(has_line(protocol, " TST_2002: days left out for missing values: LTEM 0, NIED 0, GLOB 0"));
  const auto file = gorvo::platform::read_lines(env.data_path() + "TST.per");
  ASSERT_EQ(file.size(), 18u);
  EXPECT_EQ(field(file[1], 7), "11.0000");  // July's dry days: NULL is no 0 degC
  EXPECT_EQ(field(file[1], 1), "11.0000");  // the rainless -999 day is no dry day

  // A stored date that is no day of the calendar halts before any file.
  env.db().exec("update gvo_cldat set DATUM = '2002-02-30' where WIDX = 'TST_2002' and DATUM = '2002-02-03'");
  protocol.clear();
  EXPECT_FALSE(build_wg_file(env.db().qt(), {"TST_2001", "TST_2002"}, 51.0, env.data_path(), "BAD", protocol));
  EXPECT_TRUE(has_line(protocol, " \"2002-02-30\" is no date of the calendar."));
  EXPECT_FALSE(gorvo::platform::find_existing(env.data_path() + "BAD.per"));
}
