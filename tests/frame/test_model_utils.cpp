// Dates, numbers, texts, state sums and the day loop's pause poll.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <numbers>
#include <random>
#include <vector>

#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "platform/program_end.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::platform::program_end;

constexpr double pi = std::numbers::pi;

// ---- dates --------------------------------------------------------------

TEST(Dates, LeapRuleIsGregorian) {
  // Years divisible by 400 are leap years, other full centuries are not: 2400 is one, while 3000
  // is not, as 3000 / 400 = 7.5.
  for (int y : {1996, 2000, 2400, 1600, 2004}) EXPECT_TRUE(is_leap_year(y)) << y;
  for (int y : {1900, 2100, 2200, 2300, 3000, 2001}) EXPECT_FALSE(is_leap_year(y)) << y;
}

TEST(Dates, DayToDateAndDatestrEdges) {
  struct Case {
    int day, year;
    const char* date;
    const char* datestr;
  };
  // The two functions part at the year's ends. For day 0 day_to_date writes a two-digit year and
  // day_to_datestr a full one. Day 366 of a common year rolls over to 1 January in day_to_date,
  // but day_to_datestr holds it at 31 December. Day 367 of a leap year rolls over in both.
  const Case cases[] = {
      {0, 2001, "31.12.00", "31.12.2000"},
      {366, 2001, "01.01.2002", "31.12.2001"},
      {367, 2000, "01.01.2001", "01.01.2001"},
      {366, 2000, "31.12.2000", "31.12.2000"},
      {60, 1900, "01.03.1900", "01.03.1900"},
      {60, 2000, "29.02.2000", "29.02.2000"},
      {59, 2100, "28.02.2100", "28.02.2100"},
      {60, 2100, "01.03.2100", "01.03.2100"},
      {365, 2100, "31.12.2100", "31.12.2100"},
      {366, 2100, "01.01.2101", "31.12.2100"},
      {59, 1900, "28.02.1900", "28.02.1900"},
      {59, 2000, "28.02.2000", "28.02.2000"},
      {61, 2000, "01.03.2000", "01.03.2000"},
      {60, 3000, "01.03.3000", "01.03.3000"},
      {1, 1999, "01.01.1999", "01.01.1999"},
      {365, 1999, "31.12.1999", "31.12.1999"},
      {1, 0, "01.01.0000", "01.01.0000"},    // years as "%04d" writes them
      {1, 10000, "01.01.10000", "01.01.10000"},
      {1, -5, "01.01.-005", "01.01.-005"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(day_to_date(c.day, c.year), c.date) << c.day << "/" << c.year;
    EXPECT_EQ(day_to_datestr(c.day, c.year), c.datestr) << c.day << "/" << c.year;
  }
}

// Roll-overs from the first and the last year an int holds: the year before
// INT_MIN and the year after INT_MAX are written in full, never wrapped.
TEST(Dates, RollOverAtTheEndsOfTheYearRange) {
  constexpr int lo = std::numeric_limits<int>::min();
  constexpr int hi = std::numeric_limits<int>::max();
  struct Case {
    int day, year;
    const char* date;
    const char* datestr;
  };
  const Case cases[] = {
      {0, lo, "31.12.51", "31.12.-2147483649"},  // 2147483649 ends in 49: 100 - 49 = 51
      {0, lo + 1, "31.12.52", "31.12.-2147483648"},
      {-5, lo, "26.12.-2147483649", "26.12.-2147483649"},  // a common year: day 360
      {366, hi, "01.01.2147483648", "31.12.2147483647"},   // 2147483647 is a common year
      {1, lo, "01.01.-2147483648", "01.01.-2147483648"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(day_to_date(c.day, c.year), c.date) << c.day << "/" << c.year;
    EXPECT_EQ(day_to_datestr(c.day, c.year), c.datestr) << c.day << "/" << c.year;
  }
  // The years these two days fall in do not fit an int, so calendar_of_day throws. Month and day
  // alone still have an answer, 12 and 1, so the two functions below return it.
  EXPECT_THROW(calendar_of_day(0, lo), std::out_of_range);
  EXPECT_THROW(calendar_of_day(366, hi), std::out_of_range);
  EXPECT_EQ(month_of_day(0, lo), 12);
  EXPECT_EQ(day_of_month(366, hi), 1);
}

TEST(Dates, DateToDayTakesLeapFlagFromTheYear) {
  struct Case {
    const char* text;
    int day;
  };
  // This reader is lenient: one-digit days and months are taken, and an unreadable day counts as
  // 0, so "xx.03.2001" gives 31 + 28 + 0 = 59.
  const Case cases[] = {
      {"28.02.1900", 59}, {"01.03.1900", 60}, {"28.02.2000", 59}, {"01.03.2000", 61},
      {"28.02.2100", 59}, {"01.03.2100", 60}, {"15.03.2100", 74}, {"31.12.2100", 365},
      {"01.03.2001", 60}, {"31.12.2001", 365}, {"31.12.2000", 366}, {"01.01.2001", 1},
      {"1.3.2001", 60},   {"1.3.2100", 60},   {"xx.03.2001", 59},  {"01.03.00", 61},  // two digits: 2000
  };
  for (const Case& c : cases) EXPECT_EQ(date_to_day(c.text), c.day) << c.text;
}

TEST(Dates, YearsMonthsAndDaysOfDayNumbers) {
  EXPECT_EQ(sdate_year("01.03.2000"), 2000);
  // The two digits are returned as they stand, giving year 0, whereas date_to_day reads a year 00
  // as 2000.
  EXPECT_EQ(sdate_year("31.12.00"), 0);  // the two-digit text of day 0
  EXPECT_EQ(datestr_year("01.03.2000"), 2000);
  // Day 60 is 31 + 29 in a leap year, hence still February. Day 0 belongs to the December before.
  EXPECT_EQ(month_of_day(60, 2000), 2);
  EXPECT_EQ(day_of_month(60, 2000), 29);
  EXPECT_EQ(month_of_day(0, 2001), 12);
  EXPECT_EQ(day_of_month(0, 2001), 31);
  EXPECT_EQ(month_of_day(365, 2001), 12);
}

TEST(Dates, CalendarOfDayIsTheDateOfDayToDate) {
  for (int year : {1999, 2000, 2100, 3000}) {
    // Day 0 is checked by its parts, because day_to_date writes that day with a two-digit year and
    // the text comparison below would not match.
    const calendar_date eve = calendar_of_day(0, year);
    EXPECT_TRUE(eve.day == 31 && eve.month == 12 && eve.year == year - 1) << year;
    // 800 days cross two year ends, so the lengths of the following years are tested too, not only
    // that of the starting year.
    for (int day = 1; day <= 800; ++day) {  // on into the following years
      const calendar_date c = calendar_of_day(day, year);
      char text[32];
      std::snprintf(text, sizeof text, "%02d.%02d.%04d", c.day, c.month, c.year);
      EXPECT_EQ(text, day_to_date(day, year)) << day << "/" << year;
    }
  }
}

TEST(Dates, SdateToDaynrUsesTheCivilCalendar) {
  struct Case {
    const char* text;
    int day;
  };
  // Unlike date_to_day, this reader wants two-digit days and months, dots between them and a day
  // that exists. Anything else gives -99, as 31 February does.
  const Case cases[] = {
      {"01.03.2000", 61}, {"01.03.1900", 60}, {"31.12.1900", 365}, {"01.01.2024", 1},
      {"1.3.2000", -99},  {"31.02.2000", -99}, {"01-03-2000", -99}, {"ab.03.2000", -99},
  };
  for (const Case& c : cases) EXPECT_EQ(sdate_to_daynr(c.text), c.day) << c.text;
}

TEST(Dates, DayCountAndDateDiff) {
  // 1 March 2000 and 28 February 2000 lie two numbers apart, because 29 February takes the number
  // 109573 between them.
  EXPECT_EQ(day_count(1, 3, 2000), 109574);
  EXPECT_EQ(day_count(28, 2, 2000), 109572);
  EXPECT_EQ(date_diff("01.03.2000", "28.02.2000"), 2);
  // 2100 and 1900 have no 29 February, so the same two dates are one day apart there, against two
  // in 2000.
  EXPECT_EQ(date_diff("01.03.2100", "28.02.2100"), 1);
  EXPECT_EQ(date_diff("01.03.1900", "28.02.1900"), 1);
  EXPECT_EQ(date_diff("01.01.2101", "01.01.2100"), 365);
  EXPECT_EQ(date_diff("01.01.2401", "01.01.2400"), 366);
  EXPECT_EQ(date_diff("01.01.2100", "01.01.1900"), 73049);  // 200·365 + 49 leap days
  // The serial numbers of 1901-2099 are those of the plain formula.
  EXPECT_EQ(day_count(1, 1, 1901), 73355);
  EXPECT_EQ(day_count(31, 12, 2099), 146038);
  EXPECT_EQ(date_diff("01.03.2001", "28.02.2001"), 1);
  EXPECT_EQ(date_diff("01.01.2001", "31.12.2000"), 1);
  EXPECT_EQ(date_diff("31.12.2000", "01.01.2000"), 365);
  // A year from June to June holds 366 days here, since 29 February 2000 lies within it.
  EXPECT_EQ(date_diff("01.06.2000", "01.06.1999"), 366);
}

TEST(Dates, DateDiffWithUnreadableDateEndsProgram) {
  // The error text goes to standard output before the exception is thrown, so the capture must
  // begin before the call.
  testing::internal::CaptureStdout();
  try {
    date_diff("01.03.2000", "xx.02.2000");
    ADD_FAILURE() << "date_diff returned";
  } catch (const program_end& e) {
    EXPECT_NE(e.status, 0);
  }
  // Fetching the text also ends the capture. GoogleTest allows one capture of standard output at a
  // time, so this has to happen before the next one starts.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Datumfehler (d2)"), std::string::npos);

  testing::internal::CaptureStdout();
  // A one-digit month is already unreadable here. The text names the argument at fault: d1 is the
  // first date, d2 the second.
  EXPECT_THROW(date_diff("01.3.2000", "01.02.2000"), program_end);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Datumfehler (d1)"), std::string::npos);
}

// ---- numbers ------------------------------------------------------------

TEST(Numbers, PowerOf) {
  // The exponent comes first, the base second. Base 0 gives 1 for every exponent tried here, even
  // for 2 and for the negative -3.
  EXPECT_EQ(power_of(2, 0), 1.0);    // exponent 2, base 0
  EXPECT_EQ(power_of(-3, 0), 1.0);
  EXPECT_NEAR(power_of(0.5, 4), 2.0, 1e-12);
  // Exponent 3 with base 2 gives 8. Swapped arguments would give 9, so this case fixes their
  // order.
  EXPECT_NEAR(power_of(3, 2), 8.0, 1e-12);
}

TEST(Numbers, PowerOfNegativeBaseEndsWithStatus5) {
  testing::internal::CaptureStdout();
  try {
    // A negative base is refused even with a whole exponent, although -1.5 squared would have a
    // value.
    power_of(2, -1.5);
    ADD_FAILURE() << "power_of returned";
  } catch (const program_end& e) {
    EXPECT_EQ(e.status, 5);
  }
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Fehler beim Potenzieren: Basis war -1.5"),
            std::string::npos);
}

TEST(Numbers, ArcCosIsDefinedAtZeroAndClampsItsArgument) {
  struct Case {
    double x, expected;
  };
  // Arguments just outside -1 to 1, as rounding can produce them, are drawn back to the nearer
  // end: 1.0000001 gives 0 and -3 gives pi.
  const Case cases[] = {{0.5, pi / 3}, {-0.5, 2 * pi / 3}, {1, 0},  {-1, pi},
                        {0, pi / 2},   {1.0000001, 0},     {-3, pi}};
  for (const Case& c : cases) EXPECT_NEAR(arc_cos(c.x), c.expected, 1e-12) << c.x;
}

TEST(Numbers, SeasonCurve) {
  // The arguments are day, start day, steepness and length. The curve rises from 0 at the start to
  // 1 after the full length and passes 0.5 halfway, here on day 125.
  EXPECT_NEAR(season_curve(100, 100, 2, 50), 0.0, 1e-12);
  EXPECT_NEAR(season_curve(150, 100, 2, 50), 1.0, 1e-12);
  EXPECT_NEAR(season_curve(125, 100, 2, 50), 0.5, 1e-12);
  // Day 10 counts as 10 + 365 = 375, which is 75 of 100 days after the start. At steepness 1 that
  // gives 0.5 * (1 + tanh(0.5) / tanh(1)) = 0.80339.
  EXPECT_NEAR(season_curve(10, 300, 1, 100), 0.80339, 1e-5);  // day before start: next year
  // Steepness 0 is the straight rise (the limit of the curve), not 0/0.
  EXPECT_NEAR(season_curve(110, 100, 0, 50), 0.2, 1e-12);
}

TEST(Numbers, TanhOfStaysFiniteForLargeArguments) {
  EXPECT_NEAR(tanh_of(0.5), 0.4621171572600098, 1e-15);
  // The exponential of 1000 overflows a double, and a plain quotient of exponentials would become
  // infinity over infinity, which is not a number. The result has to be exactly 1.
  EXPECT_EQ(tanh_of(1000), 1.0);
  EXPECT_EQ(tanh_of(-1000), -1.0);
}

TEST(Numbers, InterpolateCoeffs) {
  struct Case {
    double a, b, x, expected;
  };
  // x is limited as well as b. For x = 2 the result is that of x = 6, and x = 50 uses the
  // coefficients of x = 44: 1.8676 - 500 * 0.03178 + 22.93 = 8.9076.
  const Case cases[] = {
      {1, 500, 6, 20.2901},   {1, 500, 7, 20.1605}, {1, 800, 6, 23.4297},  // b limited to 700
      {1, 300, 6, 19.5052},                                                // b raised to 450
      {1, 500, 50, 8.9076},   {1, 500, 2, 20.2901}, {2, 600, 44, 2 * 1.8676 - 600 * 0.03178 + 22.93},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(interpolate_coeffs(c.a, c.b, c.x), c.expected, 1e-4) << c.a << " " << c.b << " " << c.x;
}

TEST(Numbers, RandomDeviateFromInjectedDraws) {
  // The size of the deviate for a draw u is ln((1 + u) / (1 - u)) / sqrt(8 / pi). With u = 0.5 the
  // logarithm is ln 3.
  const double g = std::log(3.0) / std::sqrt(8 / pi);  // u = 0.5
  EXPECT_NEAR(g, 0.68845, 1e-5);
  struct Case {
    double v, m, u1, u2, expected;
  };
  // The first draw sets the size and the second the sign: 0.7 adds and 0.3 subtracts. With v = 4
  // the deviate is scaled by sqrt(4), so 10 + 2 * 0.68845 = 11.3769. The pair v = 0, m = 1 returns
  // the bare deviate, while v = 0, m = 5 returns 5 unchanged.
  const Case cases[] = {
      {4, 10, 0.5, 0.7, 11.3769}, {4, 10, 0.5, 0.3, 8.6231}, {0, 1, 0.5, 0.7, g}, {0, 1, 0.5, 0.2, -g},
      {0, 5, 0.5, 0.2, 5.0},
  };
  for (const Case& c : cases) {
    std::vector<double> draws{c.u1, c.u2};
    std::size_t next = 0;
    // A third draw would make at() throw, and the check of next below demands that both were used.
    // Code that draws more or fewer numbers per call therefore fails here.
    set_uniform_draw([&] { return draws.at(next++); });
    EXPECT_NEAR(random_deviate(c.v, c.m), c.expected, 1e-4);
    EXPECT_EQ(next, 2u);
  }
  // The lambda refers to variables of the loop body, so it is taken out before anything else can
  // draw through it.
  set_uniform_draw({});
}

TEST(Numbers, RandomDeviateDrawsFromOneRunningGenerator) {
  set_uniform_draw({});
  // Calls in quick succession must not repeat one value (as a generator
  // reseeded from the clock would).
  std::vector<double> values;
  for (int i = 0; i < 5; ++i) values.push_back(random_deviate(1, 0));
  for (std::size_t i = 1; i < values.size(); ++i) EXPECT_NE(values[i], values[0]);
}

// ---- texts --------------------------------------------------------------

TEST(Texts, FixedWidthNumbers) {
  struct Case {
    int width, decimals;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {3, 0, 1, "  1"},
      {1, 8, 0.0011, "0.00110000"},
      {5, 1, 12.345, " 12.3"},
      {6, 4, 0.5, "0.5000"},
      {1, 0, 2.5, "3"},         // halves away from zero, not to even
      {1, 0, -2.5, "-3"},
      {1, 0, 0.5, "1"},
      {0, 2, 0.125, "0.13"},
      {0, 1, -0.25, "-0.3"},
      {0, 0, 999.5, "1000"},   // carry into a new digit
      {0, 2, 9.995, "9.99"},   // 9.995 is stored just below the half
      {2, 0, 12345, "12345"},  // never cut
      {5, 1, -1.04, " -1.0"},
      {0, 1, -0.04, "-0.0"},  // the sign of a negative value that rounds to zero stays
      {0, 1, 1e20, "100000000000000000000.0"},
      {0, 3, 2.0e-300, "0.000"},
  };
  for (const Case& c : cases) EXPECT_EQ(real_to_str2(c.width, c.decimals, c.value), c.text) << c.value;

  // The same texts when the C library's numbers follow a decimal-comma locale.
  gorvo::test::decimal_comma_scope comma;
  // Without the locale the second pass would only repeat the first and prove nothing, so its
  // absence fails the test instead of passing unnoticed.
  ASSERT_TRUE(comma.active()) << gorvo::test::decimal_comma_locale << " is missing: scripts/setup makes it";
  for (const Case& c : cases) EXPECT_EQ(real_to_str2(c.width, c.decimals, c.value), c.text) << c.value;
  EXPECT_EQ(real_to_str(3, 1), "  1");
  // real_to_str writes no decimals and rounds halves away from zero. A width of 3 pads short
  // numbers but never cuts the four digits of 1235.
  EXPECT_EQ(real_to_str(3, 1234.5), "1235");
}

// The appending form writes the very text of real_to_str2: on the cases
// above, on exact halves and their neighbours, on signed zeros and on many
// values of the weather file's ranges.
TEST(Texts, AppendedNumbersAreThoseOfRealToStr2) {
  // Each pair is the number of decimals, then the value. Not-a-number can be in the list because
  // the texts are compared, not the values.
  std::vector<std::pair<int, double>> values = {
      {1, 12.345}, {4, 0.5},    {0, 2.5},  {0, -2.5},    {0, 0.5},     {2, 0.125}, {1, -0.25}, {0, 999.5},
      {2, 9.995},  {1, -1.04},  {1, -0.04}, {1, 1e20},   {3, 2.0e-300}, {1, 0.0},   {1, -0.0},  {1, 0.05},
      {1, 0.35},   {1, -0.35},  {2, 1.005}, {0, 1e15},   {1, std::nan("")}, {1, 999999999999.95}};
  for (int decimals = 0; decimals <= 3; ++decimals)
    for (long long k = -2000; k <= 2000; ++k) {
      // With k = 3 and one decimal this is 3.5 / 10 = 0.35. The next double on either side is
      // added, since a wrong rounding decision shows first right at the half.
      const double half = (static_cast<double>(k) + 0.5) / std::pow(10.0, decimals);
      for (double v : {half, std::nextafter(half, 1e300), std::nextafter(half, -1e300)}) values.push_back({decimals, v});
    }
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-1, 1);
  for (int i = 0; i < 200000; ++i) {
    // The factor runs from 0.1 to 1000000, which varies the number of digits before the point.
    const double v = spread(random) * std::pow(10.0, i % 8 - 1);
    values.push_back({i % 4, v});
  }
  for (const auto& [decimals, v] : values)
    for (int width : {0, 6, 7}) {
      // The text starts with a letter to show that the function appends and leaves what is already
      // there.
      std::string out = "x";
      append_real_to_str2(out, width, decimals, v);
      ASSERT_EQ(out, "x" + real_to_str2(width, decimals, v)) << v << " with " << decimals << " decimals";
    }
}

TEST(Texts, GeneralFormat) {
  struct Case {
    double value;
    const char* text;
  };
  // At most 15 significant digits are written, without trailing zeros. The exponent form begins at
  // 1E15 and is also used below 0.0001, as 0.0001 is still written out but 0.00001 becomes 1E-5.
  // The exponent has no plus sign and no leading zeros.
  const Case cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {-2, "-2"},
      {0.1, "0.1"},
      {52.5, "52.5"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-1.5e-7, "-1.5E-7"},
      {123456789012345, "123456789012345"},
      {1e15, "1E15"},
      {1234567890123456, "1.23456789012346E15"},
      {100, "100"},
  };
  for (const Case& c : cases) EXPECT_EQ(general_format(c.value), c.text) << c.value;

  // The same texts when the C library's numbers follow a decimal-comma locale.
  gorvo::test::decimal_comma_scope comma;
  ASSERT_TRUE(comma.active()) << gorvo::test::decimal_comma_locale << " is missing: scripts/setup makes it";
  for (const Case& c : cases) EXPECT_EQ(general_format(c.value), c.text) << c.value;
}

TEST(Texts, ShortestGeneralFormatOfSinglePrecisionValues) {
  struct Case {
    double value;
    const char* text;
  };
  // A value that a float holds exactly gets the fewest digits that lead back to that float. Other
  // values are written as general_format does, so 0.1 + 1e-9 keeps its ninth decimal.
  const Case cases[] = {
      {static_cast<double>(0.1f), "0.1"},   // general_format: 0.100000001490116
      {static_cast<double>(-2.3f), "-2.3"},
      {static_cast<double>(1.5e-7f), "1.5E-7"},
      {static_cast<double>(123456.7f), "123456.7"},
      {static_cast<double>(3e20f), "3E20"},
      {2.5, "2.5"},
      {2, "2"},
      {0, "0"},
      {0.1, "0.1"},                         // a double that is no float keeps 15 digits
      {1.0 / 3, "0.333333333333333"},
      {0.1 + 1e-9, "0.100000001"},
      {1e300, "1E300"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortest_general_format(c.value), c.text) << c.value;
  EXPECT_EQ(general_format(static_cast<double>(0.1f)), "0.100000001490116");
}

TEST(Texts, BlanksCaseAndFileStems) {
  // Blanks inside the text go too, not only those at its ends.
  EXPECT_EQ(strip_blanks(" a b  c "), "abc");
  // Only the letters a to z change. The bytes of the degree sign must pass through untouched.
  EXPECT_EQ(upper_ascii("aBz1 °c"), "ABZ1 °C");

  Tsimparm p;
  p.datenbank = "reg1";
  p.objekt_id = "17";
  EXPECT_EQ(gis_file_stem(p, "/d/x/"), "/d/x/GISreg117");
  EXPECT_EQ(gis_file_stem(p, "/d/x/run.bat"), "/d/x/runGISreg117");
  // The file name is cut at its first dot, so "run.a.bat" leaves "run". The dot in the folder name
  // must not count.
  EXPECT_EQ(gis_file_stem(p, "/d/x.y/run.a.bat"), "/d/x.y/runGISreg117");
  EXPECT_EQ(gis_file_stem(p, "run"), "runGISreg117");
}

TEST(Texts, FileReady) {
  auto dir = std::filesystem::temp_directory_path() / "gorvo_file_ready";
  std::filesystem::create_directories(dir);
  auto file = dir / "a.txt";
  std::ofstream(file) << "x\n";
  EXPECT_TRUE(file_ready(file.string()));
  EXPECT_FALSE(file_ready((dir / "missing.txt").string()));
  // A folder exists under its name but is no file that can be read.
  EXPECT_FALSE(file_ready(dir.string()));
  std::filesystem::remove_all(dir);
}

// ---- sums over a system state --------------------------------------------

class StateSums : public testing::Test {
 protected:
  // The member env is built before SetUp runs, so the rows are in place when the tables are
  // opened. The message list is started here, so its heading is entry 0 and the first line a test
  // causes is entry 1.
  void SetUp() override {
    opspa_tab = ado_table_open("GVOOPSPA", false);
    aparm_tab = ado_table_open("GVOAPARM", false);
    parmsatz = aparm_tab.get();
    init_messages();
    cycle_exists = false;
  }
  void TearDown() override {
    // parmsatz only borrows the table that aparm_tab owns, so it is set to null before the table
    // goes.
    parmsatz = nullptr;
    aparm_tab.reset();
    opspa_tab.reset();
    msg_list.clear();
  }
  // Kind 4 has the values of kind 1, kind 5 those of the fixed kind BBM.
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema,
                           "insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR) values (1, 'STROH', 0.1, 0.3, 20),"
                           " (2, 'GUELLE', 0.01, 0.3, 25), (3, 'MIST', 0.2, 0.4, 10), (4, 'STROH2', 0.1, 0.3, 20),"
                           " (5, 'LIKEBBM', 0.5, 0.5, 8.5);"
                           "insert into GVOAPARM (ITEM_IX, PARMSATZ, CNR_OBS) values (1, 'NORM', 10);"};
  // The state starts with zeros and is new for each test, so a test sets only the values it needs.
  sysstat s{};
};

TEST_F(StateSums, MineralAndPoolSums) {
  s.ks.nobfl = 1;
  for (int i = 1; i <= 20; ++i) {
    s.ks.nin[i] = 2;
    s.ks.amn[i] = 1;
  }
  // Each layer adds 2 + 1 = 3 and nobfl adds 1 once: two layers give 7, no layer gives 1, and 25
  // layers are limited to 20, giving 61.
  EXPECT_DOUBLE_EQ(total_min_n(s, 2), 7);
  EXPECT_DOUBLE_EQ(total_min_n(s, 25), 61);  // at most 20 layers
  EXPECT_DOUBLE_EQ(total_min_n(s, 0), 1);

  for (int z = 1; z <= 6; ++z) {
    s.ks.aos[z] = z;
    s.ks.sos[z] = 10;
  }
  // The first sum takes the aos values alone, 1 + 2 + ... + 6 = 21. The second adds the sos
  // values, 21 + 6 * 10 = 81.
  EXPECT_DOUBLE_EQ(sum_pool_c3(s), 21);
  EXPECT_DOUBLE_EQ(sum_pool_c2(s), 81);

  s.opsfra = 2;
  s.ks.ops[1] = {{}, 1};
  s.ks.ops[1].amount[1] = 40;
  s.ks.ops[1].amount[6] = 20;
  s.ks.ops[2] = {{}, -1};
  s.ks.ops[2].amount[2] = 17;
  s.ks.ops[3] = {{}, 3};  // stale slot beyond opsfra: never read
  s.ks.ops[3].amount[1] = 1000;
  EXPECT_DOUBLE_EQ(sum_pool_c(s), 77);
  // Each fraction is divided by the CNR of its own kind: 60 / 20 = 3, and 17 / 8.5 = 2 for the
  // fixed kind -1, which has no table row of its own.
  EXPECT_DOUBLE_EQ(fom_n_total(s), 60.0 / 20 + 17 / 8.5);
}

TEST_F(StateSums, TotalOrgN) {
  s.ks.aos[1] = 600;
  s.ks.sos[2] = 400;
  s.opsfra = 1;
  s.ks.ops[1].kind = 1;  // CNR 20
  s.ks.ops[1].amount[1] = 40;
  // The aos and sos pools share CNR_OBS of the parameter set: (600 + 400) / 10 = 100. The fraction
  // adds 40 / 20 = 2 by its own CNR.
  EXPECT_DOUBLE_EQ(total_org_n(s), 102);
}

TEST_F(StateSums, SameOmParms) {
  // Kind 0 stands for an empty slot and matches no kind. Kinds 1 and 4 are different rows but
  // agree in K, ETA and CNR, which is enough.
  EXPECT_FALSE(same_om_parms(0, 1));
  EXPECT_TRUE(same_om_parms(1, 4));
  EXPECT_TRUE(same_om_parms(1, 1));
  EXPECT_FALSE(same_om_parms(1, 2));
  EXPECT_TRUE(same_om_parms(-1, 5));  // the fixed kind BBM against an equal row
  EXPECT_ANY_THROW(same_om_parms(1, 99));  // unknown kind: fatal error 6
}

TEST_F(StateSums, ReportMinKDissolvesTheWeakestFraction) {
  s.ks.tag = 61;
  s.ks.jahr = 2000;
  s.opsfra = 3;
  s.ks.ops[1].kind = 1;  // K 0.1: 10 -> 1.0
  s.ks.ops[1].amount[1] = 10;
  s.ks.ops[2].kind = 2;  // K 0.01, CNR 25: 50 + 10 + 4 -> 0.64
  // The first value belongs to zone 1. Zones 4 to 6 are filled as well, but must not count: with
  // them the message would show 0.9100 instead of 0.6400.
  s.ks.ops[2].amount = {50, 10, 4, 9, 9, 9};
  s.ks.ops[3].kind = 3;  // K 0.2: 20 -> 4.0
  s.ks.ops[3].amount = {20, 0, 0, 7, 7, 7};
  s.ks.amn[1] = 1;

  report_min_k(s);

  EXPECT_EQ(s.opsfra, 2);
  // The dissolved carbon divided by CNR 25 is added to amn of the same zone, on top of what is
  // there: 1 + 2 = 3.
  EXPECT_DOUBLE_EQ(s.ks.amn[1], 1 + 50.0 / 25);
  EXPECT_DOUBLE_EQ(s.ks.amn[2], 10.0 / 25);
  EXPECT_DOUBLE_EQ(s.ks.amn[3], 4.0 / 25);
  EXPECT_DOUBLE_EQ(s.ks.amn[4], 0);  // zones 4..6 are dropped
  EXPECT_EQ(s.ks.ops[1].kind, 1);
  // The slots stay without a gap: kind 3 moves from slot 3 to slot 2 with all its zones. Readers
  // go by opsfra and rely on this.
  EXPECT_EQ(s.ks.ops[2].kind, 3);
  EXPECT_DOUBLE_EQ(s.ks.ops[2].amount[4], 7);
  // The freed slot is empty in all six zones, not only in the first three.
  EXPECT_EQ(s.ks.ops[3].kind, 0);
  for (int z = 1; z <= 6; ++z) EXPECT_EQ(s.ks.ops[3].amount[z], 0) << z;
  ASSERT_EQ(msg_list.size(), 2u);
  EXPECT_EQ(msg_list[1], "  1: 01.03.2000 CANCEL GUELLE at 0.6400");
}

TEST_F(StateSums, ReportMinKOfTwoFractions) {
  s.ks.tag = 61;
  s.ks.jahr = 2000;
  s.opsfra = 2;
  s.ks.ops[1].kind = 1;
  s.ks.ops[1].amount[1] = 10;  // 1.0
  s.ks.ops[2].kind = 2;
  s.ks.ops[2].amount[1] = 50;  // 0.5
  report_min_k(s);
  EXPECT_EQ(s.opsfra, 1);
  // Here the weakest fraction is the last one, so nothing has to move and slot 1 keeps its kind.
  EXPECT_DOUBLE_EQ(s.ks.amn[1], 50.0 / 25);
  EXPECT_EQ(s.ks.ops[1].kind, 1);
  EXPECT_EQ(msg_list.back(), "  1: 01.03.2000 CANCEL GUELLE at 0.5000");
}

TEST_F(StateSums, ReportMinKTieTakesTheEarlierFraction) {
  s.opsfra = 2;
  s.ks.ops[1].kind = 1;
  s.ks.ops[1].amount[1] = 10;
  s.ks.ops[2].kind = 4;  // same K
  s.ks.ops[2].amount[1] = 10;
  report_min_k(s);
  EXPECT_EQ(s.opsfra, 1);
  // Both fractions weigh 10 * 0.1 = 1. The first one goes, and kind 4 moves up into slot 1.
  EXPECT_EQ(s.ks.ops[1].kind, 4);
}

TEST_F(StateSums, ReportMinKWithoutFractionsChangesNothing) {
  s.opsfra = 0;
  report_min_k(s);
  EXPECT_EQ(s.opsfra, 0);
  // Only the heading is in the list, so no message was written for a state without fractions.
  EXPECT_EQ(msg_list.size(), 1u);
}

// ---- pause and step ------------------------------------------------------

class Pause : public testing::Test {
 protected:
  void SetUp() override {
    reset_run_control();
    run_abort = false;
    up_calls.dialog_abort_set = {};  // an earlier test may have left the dialog's abort flag connected
  }
  void TearDown() override {
    // The handlers refer to local variables of the test that set them, so they must be emptied
    // before a later test can call them.
    up_calls.process_pending_events = {};
    up_calls.dialog_abort_set = {};
    reset_run_control();
    run_abort = false;
  }
};

TEST_F(Pause, StepModeHoldsOnTheLastStep) {
  int call = 0;
  int held_at = 0;
  up_calls.process_pending_events = [&](bool wait) {
    // A call with false only processes what is waiting. A call with true comes from the hold
    // itself, so only that one marks the step at which the run stopped.
    if (!wait) return;
    held_at = call;
    // The hold lasts until the run is resumed, so the handler has to clear the pause or
    // check_pause would not return. Step mode is switched off too, so that calls 4 and 5 run
    // through.
    run_control.run_paused = false;  // the user resumes
    run_control.step_mode = false;
  };
  run_control.step_mode = true;
  run_control.steps_left = 3;
  // Starting with true shows that check_pause sets the flag itself and does not merely leave it
  // alone.
  bool aborted = true;
  for (call = 1; call <= 5; ++call) {
    check_pause(aborted);
    EXPECT_FALSE(aborted);
  }
  EXPECT_EQ(held_at, 3);
}

TEST_F(Pause, HoldEndsWhenTheRunIsEnded) {
  int waits = 0;
  up_calls.process_pending_events = [&](bool wait) {
    // The hold waits again and again, and looks at run_abort after each wait: set during the
    // fourth, it prevents a fifth.
    if (wait && ++waits == 4) run_abort = true;  // "end" pressed while held
  };
  run_control.run_paused = true;
  bool aborted = false;
  check_pause(aborted);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(waits, 4);
}

TEST_F(Pause, ConfirmedSevereMessageEndsTheRun) {
  int pumps = 0;
  up_calls.process_pending_events = [&](bool) { ++pumps; };
  up_calls.dialog_abort_set = [] { return true; };
  run_control.run_paused = true;
  bool aborted = false;
  check_pause(aborted);
  EXPECT_TRUE(aborted);
  // The abort flag of the dialog is looked at before the hold begins, so the run ends although
  // run_paused is set.
  EXPECT_EQ(pumps, 1);  // processed once, no hold
}

TEST_F(Pause, NoWindowNeverHolds) {
  // No event handler is connected here. A hold could never be ended by a user, so the pause
  // request is passed over.
  run_control.run_paused = true;
  bool aborted = true;
  check_pause(aborted);
  EXPECT_FALSE(aborted);
}

}  // namespace

// ---- numbers and dates read from texts -----------------------------------------

TEST(TextReaders, WholeTextsOnly) {
  EXPECT_EQ(real_of_text("12.5"), 12.5);
  EXPECT_EQ(real_of_text("-0.25"), -0.25);
  EXPECT_FALSE(real_of_text("12,5"));
  // A decimal comma is taken only when the second argument allows it.
  EXPECT_EQ(real_of_text("12,5", true), 12.5);
  // The whole text must be the number: blanks at either end, trailing letters, a leading plus sign
  // and an empty text all give no value.
  for (const char* bad : {"", " 1", "1 ", "1.5x", "+1", "abc"}) EXPECT_FALSE(real_of_text(bad)) << bad;
  EXPECT_EQ(int_of_text("455"), 455);
  EXPECT_EQ(int_of_text("-3"), -3);
  for (const char* bad : {"", "4.5", "12a", " 7"}) EXPECT_FALSE(int_of_text(bad)) << bad;
  const auto d = dmy_of_text("29.02.2000");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->day, 29);
  EXPECT_EQ(d->month, 2);
  EXPECT_EQ(d->year, 2000);
  // Exactly two, two and four digits with dots are required. "01.03.00" is refused here, although
  // date_to_day reads it as 2000.
  for (const char* bad : {"1.3.2000", "01-03-2000", "01.03.00", "xx.03.2000", "01.03.20000"})
    EXPECT_FALSE(dmy_of_text(bad)) << bad;
}
