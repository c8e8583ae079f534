// Numbers read on screen, round value axes and round date ticks.
#include <gtest/gtest.h>

#include <QCategoryAxis>
#include <QLocale>
#include <QValueAxis>

#include <memory>
#include <string>
#include <vector>

#include "results/chart_format.h"

namespace {

TEST(ReadableNumber, AtMostFourSignificantDigits) {
  struct number_case {
    double value;
    const char* text;
  };
  // Digits beyond the fourth are rounded, not cut: 12345.6 gives 12350 and 99995 carries over to
  // 100000. Trailing zeros go, negative zero loses its sign, and very large or small values take
  // an exponent.
  const number_case cases[] = {
      {14.6507414492753, "14.65"},  {6.91626666666667, "6.916"}, {0, "0"},
      {-0.0, "0"},                  {2, "2"},                    {1.5, "1.5"},
      {0.1f, "0.1"},                {-0.000123456, "-0.0001235"}, {123456, "123500"},
      {12345.6, "12350"},           {99995, "100000"},           {0.125, "0.125"},
      {2.5e20, "2.5e+20"},          {1.23456e-9, "1.235e-09"},   {-7.77777, "-7.778"},
  };
  QLocale::setDefault(QLocale(QLocale::German));  // "," there: never used
  for (const number_case& c : cases) EXPECT_EQ(readable_number(c.value), c.text) << c.value;
  // The default locale holds for the whole process, so it must not stay German for the tests that
  // run after this one.
  QLocale::setDefault(QLocale::c());
}

TEST(RoundValueRange, RoundStepsAndNoRoomBelowZeroForValuesThatAreNot) {
  struct range_case {
    const char* what;
    double lo, hi;
    double low, high, step;
    int decimals;
  };
  // The ends are rounded outward to multiples of the step: 3.1 to 27.1 with step 5 becomes 0 to
  // 30. A single value gets about a tenth of itself on either side, so 290 gives 261 to 319 and,
  // with step 10, 260 to 320. Zeros alone have no size to go by and get 0 to 1.
  const range_case cases[] = {
      {"days of a year", 3.1, 27.1, 0, 30, 5, 0},
      {"a flux of zeros", 0, 0, 0, 1, 0.2, 1},
      {"one positive value", 290, 290, 260, 320, 10, 0},
      {"a sum from zero", 0, 187.3, 0, 200, 50, 0},
      {"a balance around zero", -3, 7, -4, 8, 2, 0},
      {"small values", 1.5, 2.5, 1.4, 2.6, 0.2, 1},
      {"one negative value", -2, -2, -2.2, -1.8, 0.1, 1},
  };
  for (const range_case& c : cases) {
    const value_axis_range r = round_value_range(c.lo, c.hi);
    EXPECT_NEAR(r.low, c.low, 1e-9) << c.what;
    EXPECT_NEAR(r.high, c.high, 1e-9) << c.what;
    EXPECT_NEAR(r.step, c.step, 1e-12) << c.what;
    EXPECT_EQ(r.decimals, c.decimals) << c.what;
    // One tick more than there are steps, for example (320 - 260) / 10 + 1 = 7. The quotient is
    // rounded because (2.6 - 1.4) / 0.2 need not come out as exactly 6 in floating point.
    EXPECT_EQ(r.ticks(), static_cast<int>(std::lround((c.high - c.low) / c.step)) + 1) << c.what;
  }
}

TEST(RoundValueRange, TheAxisTakesTheRangeTicksAndDecimals) {
  QValueAxis axis;
  set_value_axis(axis, std::make_pair(1.5, 2.5));
  EXPECT_NEAR(axis.min(), 1.4, 1e-9);
  EXPECT_NEAR(axis.max(), 2.6, 1e-9);
  EXPECT_EQ(axis.tickCount(), 7);
  EXPECT_EQ(axis.labelFormat(), "%.1f");
  EXPECT_TRUE(axis.labelsVisible());
  // Without a range the axis stays but shows no numbers.
  set_value_axis(axis, std::nullopt);
  EXPECT_FALSE(axis.labelsVisible());
}

std::vector<std::string> labels(const std::vector<date_tick>& ticks) {
  std::vector<std::string> out;
  for (const date_tick& t : ticks) out.push_back(t.label.toStdString());
  return out;
}

TEST(RoundDateTicks, TheFinestRoundDatesThatFit) {
  struct date_case {
    const char* what;
    QDate first, last;
    std::vector<std::string> ticks;
  };
  // Ticks lie inside the range, so the first one may come after the first day. From 31.01.2001 the
  // year 2001 is left out, as its 1 January is already past, and every second year from 2002
  // follows. The century takes steps of 20 years and starts at 1960. Ticks on whole years are
  // labelled with the year alone.
  const date_case cases[] = {
      {"two days", {2001, 3, 5}, {2001, 3, 6}, {"05.03.2001", "06.03.2001"}},
      {"one day", {2001, 3, 5}, {2001, 3, 5}, {"05.03.2001"}},
      {"three weeks", {2001, 3, 5}, {2001, 3, 26}, {"06.03.2001", "11.03.2001", "16.03.2001", "21.03.2001", "26.03.2001"}},
      {"a year", {2001, 1, 1}, {2001, 12, 31},
       {"01.01.2001", "01.03.2001", "01.05.2001", "01.07.2001", "01.09.2001", "01.11.2001"}},
      {"ten years of month ends", {2001, 1, 31}, {2010, 12, 31}, {"2002", "2004", "2006", "2008", "2010"}},
      {"a century", {1950, 6, 1}, {2049, 1, 1}, {"1960", "1980", "2000", "2020", "2040"}},
  };
  for (const date_case& c : cases) EXPECT_EQ(labels(round_date_ticks(c.first, c.last)), c.ticks) << c.what;
  // A last day before the first gives no ticks rather than an error.
  EXPECT_TRUE(round_date_ticks(QDate(2001, 2, 1), QDate(2001, 1, 1)).empty());
}

// The texts of the axis' ticks that are not blank.
QStringList dates_of(QCategoryAxis& axis) {
  QStringList out;
  for (const QString& label : axis.categoriesLabels())
    if (!label.trimmed().isEmpty()) out << label;
  return out;
}

TEST(DateAxis, EmptyShowsNoDateAndDataShowsRoundOnes) {
  // The axis belongs to no chart here, so the test has to delete it.
  std::unique_ptr<QCategoryAxis> axis(new_date_axis());
  EXPECT_EQ(axis->titleText(), "date");
  EXPECT_EQ(dates_of(*axis), QStringList());
  set_date_axis(*axis, std::make_pair(chart_msecs(QDate(2001, 1, 1)), chart_msecs(QDate(2001, 12, 31))));
  EXPECT_EQ(dates_of(*axis).size(), 6);
  EXPECT_EQ(dates_of(*axis).front(), "01.01.2001");  // a tick on the first day
  // The category ends exactly on the day it names, which puts the tick on 1 March itself.
  EXPECT_EQ(axis->endValue("01.03.2001"), chart_msecs(QDate(2001, 3, 1)));
  // 3 % of the days on either side, for the labels at the ends.
  EXPECT_NEAR(axis->min(), chart_msecs(QDate(2001, 1, 1)) - 0.03 * 364 * 86400000.0, 1);
  // From 1 January to 31 December 2001 are 364 days of 86400000 ms, so the margin is 10.92 days;
  // the test allows 1 ms of rounding.
  EXPECT_NEAR(axis->max(), chart_msecs(QDate(2001, 12, 31)) + 0.03 * 364 * 86400000.0, 1);
  set_date_axis(*axis, std::nullopt);
  EXPECT_EQ(dates_of(*axis), QStringList());
  // A day turned into chart milliseconds and back must stay the same day.
  EXPECT_EQ(chart_day(chart_msecs(QDate(1999, 12, 31))), QDate(1999, 12, 31));
}

TEST(AxisTitle, CodeAndUnit) {
  EXPECT_EQ(axis_title("NMIN", "kg/ha"), "NMIN [kg/ha]");
  // A unit of blanks only leaves out the brackets.
  EXPECT_EQ(axis_title(" NMIN ", " "), "NMIN");
}

}  // namespace
