// The station source: loading a station-year from gvo_cldat (daily and
// monthly rows), radiation from sunshine, the latitude tables, and the demo
// station's ten years.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame/message_dialog.h"
#include "frame/model_utils.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/station_climate.h"
#include "frame/weather.h"
#include "frame/weather_generator.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::TestEnv;

// Compares the whole text behind the first ": " of a line, so the prefix does not matter but a
// longer message is no match. The search starts at entry 1, and a line without ": " is passed
// over.
bool has_message(const std::string& text) {
  for (std::size_t i = 1; i < msg_list.size(); ++i) {
    const std::string& line = msg_list[i];
    std::size_t colon = line.find(": ");
    if (colon != std::string::npos && line.substr(colon + 2) == text) return true;
  }
  return false;
}

// Starts from a fresh record on each call, so no value of a day asked for earlier can pass for a
// result.
wettrec ask(wetterobj& w, const std::string& date) {
  wettrec r;
  r.datum = date;
  w.get_day(r, false, false);
  return r;
}

// Turns a day of the year into the date form stored in DATUM: day 69 of 2001 gives 2001-03-10. The
// result is dereferenced unchecked, so day and year must form a real date.
std::string iso(int day, int year) {
  return *gorvo::platform::dmy_to_iso(day_to_date(day, year));
}

// Gives each test its own TestEnv and puts back the globals that loading touches: the message
// list, the stop flag abbruch and the current source wetter.
class StationClimate : public testing::Test {
 protected:
  void SetUp() override {
    init_messages();
    abbruch = false;
  }
  void TearDown() override {
    msg_list.clear();
    abbruch = false;
    // The global source is released here, while env still exists; members of the fixture are
    // destroyed only after TearDown.
    wetter.reset();
  }
  // Daily rows of the whole year for a station: LTEM = day, NIED = day / 10, GLOB 500.
  void daily_rows(const std::string& station, int year) {
    gorvo::platform::transaction t(env.db());
    gorvo::platform::statement ins(env.db(),
                                   "INSERT INTO gvo_cldat (wstat, DATUM, LTEM, NIED, GLOB) VALUES (?, ?, ?, ?, 500)");
    // Dividing by 10.0 keeps the tenths: day 365 gets 36.5 mm. The rows make a day recognisable by
    // its temperature, which the order checks rely on.
    for (int d = 1; d <= (is_leap_year(year) ? 366 : 365); ++d) ins.exec({station, iso(d, year), d, d / 10.0});
    t.commit();
  }
  TestEnv env;
};

// ---- latitude tables and radiation --------------------------------------------------

TEST(LatitudeTables, ColumnsAndInterpolation) {
  std::array<int, 32> dl{}, r0{};
  // 45 lies below the first column, 48.5, and takes that column's values unchanged.
  fill_latitude_tables(45, dl, r0);
  EXPECT_EQ(dl[0], 835);
  EXPECT_EQ(r0[0], 757);
  fill_latitude_tables(48.5, dl, r0);
  EXPECT_EQ(dl[15], 1609);
  fill_latitude_tables(54.5, dl, r0);
  EXPECT_EQ(dl[0], 735);
  // Beyond 54.5 the last column holds; 60 gives the same 735 and nothing is extrapolated.
  fill_latitude_tables(60, dl, r0);
  EXPECT_EQ(dl[0], 735);
  EXPECT_EQ(r0[31], 448);
  fill_latitude_tables(51.5, dl, r0);  // halfway between 50.5 and 52.5
  EXPECT_EQ(dl[0], 788);               // 805 - 33/2 = 788.5: halves to even
  EXPECT_EQ(r0[0], 598);               // 650 - 105/2 = 597.5
  // Halfway between 48.5 and 50.5: (835 + 805) / 2 = 820 and (757 + 650) / 2 = 703.5. Rounding
  // halves to even takes 703.5 up to 704 but 878.5 down to 878.
  fill_latitude_tables(49.5, dl, r0);
  EXPECT_EQ(dl[0], 820);
  EXPECT_EQ(r0[0], 704);  // 703.5
  EXPECT_EQ(dl[2], 878);  // 878.5
}

TEST(RadiationFromSunshine, HandChecked) {
  dbfwetter w("DEM", 1, 1, 1, 48.0);
  // 4.175 hours are 250.5 minutes; 250.5 / 835 = 0.3, plus 0.2 is 0.5, and 0.5 * 757 = 378.5.
  EXPECT_NEAR(w.rad_from_sunshine(1, 4.175), 378.5, 1e-9);
  // Day 5: S0 = 835 + 21 * 4/9 = 844.33, R0 = 757 + 62 * 4/9 = 784.56.
  double s0 = 835 + 21 * 4.0 / 9, r0 = 757 + 62 * 4.0 / 9;
  // Day 5 is four of the nine days from table day 1 to table day 10, and the 300 is 5 hours in
  // minutes.
  EXPECT_NEAR(w.rad_from_sunshine(5, 5), (300 / s0 + 0.2) * r0, 1e-9);
  EXPECT_NEAR(w.rad_from_sunshine(5, 5), 435.67, 0.005);
  // Day 366 lies between the table days 356 and 367.
  EXPECT_NEAR(w.rad_from_sunshine(366, 0), 0.2 * (732 + 30 * 10.0 / 11), 1e-9);
}

TEST(StationNames, WeatherFilePathsAndIncubation) {
  // A bare station code passes through unchanged. From a path the folder, the "wet" prefix, the
  // year and the extension are taken off, with either kind of slash and with or without a year.
  EXPECT_EQ(station_of("DEM"), "DEM");
  EXPECT_EQ(station_of("c:\\gorvo\\wetDEM2001"), "DEM");
  EXPECT_EQ(station_of("/data/wetGOE1998.dbf"), "GOE");
  EXPECT_EQ(station_of("c:\\gorvo\\wetDEM"), "DEM");
}

TEST_F(StationClimate, IncubationStation) {
  dbfwetter w("INKUB", 1, 1, 1, 52);
  EXPECT_TRUE(w.inkub);
  EXPECT_EQ(w.station, "INKUB");
  // The incubation flag needs the exact name; a station whose name merely begins with INKUB is an
  // ordinary one.
  dbfwetter v("INKUB2", 1, 1, 1, 52);
  EXPECT_FALSE(v.inkub);
}

// ---- monthly rows --------------------------------------------------------------------

TEST(MonthRainDay, Rules) {
  auto days = [](int month_days, int n) {
    std::vector<int> out;
    for (int m = 1; m <= month_days; ++m)
      if (month_rain_day(m, month_days, n)) out.push_back(m);
    return out;
  };
  // Twelve rain days are asked for and eleven come back. The missing one is the last day of the
  // month, which receives the rest of the rain when the total is shared out.
  EXPECT_EQ(days(30, 12), (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}));
  EXPECT_EQ(days(28, 10), (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 18}));
  // A count of zero or below marks no day; the month's total then falls on the last day, as the
  // second monthly case shows.
  EXPECT_EQ(days(30, 0), std::vector<int>{});
  EXPECT_EQ(days(30, -3), std::vector<int>{});
  EXPECT_EQ(days(31, 31).size(), 31u);
  // With more rain days than dry ones the rule spaces the dry days instead: 30 - 20 = 10, one
  // every third day.
  auto dry20 = days(30, 20);  // ten dry days: 3, 6, ..., 27 (and 30 counts as rain)
  EXPECT_EQ(dry20.size(), 21u);
  for (int m : {3, 6, 9, 27}) EXPECT_EQ(std::count(dry20.begin(), dry20.end(), m), 0) << m;
}

// One monthly row of 2001 and the daily rain it must become. The length of expected also sets how
// many days the test asks for, so it has to match the month.
struct monthly_case {
  int month;
  double nied;
  int n;
  std::vector<double> expected;  // one value per day of the month
};

class MonthlyRows : public StationClimate, public testing::WithParamInterface<monthly_case> {};

TEST_P(MonthlyRows, Distribution) {
  const monthly_case& c = GetParam();
  char date[32];
  std::snprintf(date, sizeof date, "2001-%02d-01", c.month);
  // KIND 'M' makes this single row, dated the first, stand for the whole month. N is the number of
  // rain days and NIED the month's total.
  env.db().exec("INSERT INTO gvo_cldat (wstat, DATUM, KIND, LTEM, NIED, N, GLOB) VALUES ('MON', ?, 'M', 7.5, ?, ?, 900)",
                {date, c.nied, c.n});
  dbfwetter w("MON", 1, 1, 1, 52.5);
  std::vector<double> got;
  for (int d = 1; d <= static_cast<int>(c.expected.size()); ++d) {
    char dmy[32];
    std::snprintf(dmy, sizeof dmy, "%02d.%02d.2001", d, c.month);
    wettrec r = ask(w, dmy);
    ASSERT_TRUE(r.valid) << dmy;
    // Temperature and radiation are the same on each day of the month; only the rain is
    // distributed.
    EXPECT_DOUBLE_EQ(r.lt, 7.5);
    EXPECT_DOUBLE_EQ(r.glob, 900);
    got.push_back(r.nied);
  }
  ASSERT_EQ(got.size(), c.expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-9) << "day " << i + 1;
  EXPECT_TRUE(has_message("Wetter in Monatswerten"));
}

// A dry month except for the given pairs of day and millimetres; days count from 1, the vector
// from 0.
std::vector<double> month_of(int days, std::initializer_list<std::pair<int, double>> rain) {
  std::vector<double> v(static_cast<std::size_t>(days), 0.0);
  for (auto [d, mm] : rain) v[static_cast<std::size_t>(d - 1)] = mm;
  return v;
}

// Rain of mm on each step-th day up to and including until. The last day is written after the
// loop, so last_mm wins if both fall on the same day.
std::vector<double> every(int days, int step, int until, double mm, int last_day, double last_mm) {
  std::vector<double> v(static_cast<std::size_t>(days), 0.0);
  for (int d = step; d <= until; d += step) v[static_cast<std::size_t>(d - 1)] = mm;
  v[static_cast<std::size_t>(last_day - 1)] = last_mm;
  return v;
}

std::vector<double> twenty_rain_days() {
  // 60 mm over 20 days is 3 mm a day. The rule marks 21 days, so the 20 before day 30 already use
  // up the 60 mm.
  std::vector<double> v(30, 3.0);
  for (int d = 3; d <= 27; d += 3) v[static_cast<std::size_t>(d - 1)] = 0;
  v[29] = 0;  // the total is used up before the last day
  return v;
}

// The amount per rain day is NIED / N, and the last day gets what is left: 60 / 12 = 5 on eleven
// days makes 55 and leaves 5 for day 30. In February 30 / 10 = 3 on nine days makes 27 and leaves
// 3 for day 28.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonthlyRows,
    testing::Values(monthly_case{4, 60, 12, every(30, 2, 22, 5, 30, 5)},
                    monthly_case{4, 60, 0, month_of(30, {{30, 60}})},
                    monthly_case{4, 60, 20, twenty_rain_days()},
                    monthly_case{1, 62, 31, std::vector<double>(31, 2.0)},
                    monthly_case{2, 30, 10, every(28, 2, 18, 3, 28, 3)}));

TEST_F(StationClimate, MonthlyRowsOfALeapYearFollowTheCalendar) {
  env.exec(
      "INSERT INTO gvo_cldat (wstat, DATUM, KIND, LTEM, NIED, N, GLOB) VALUES "
      "('MON', '2004-02-01', 'M', 1, 30, 10, 500), ('MON', '2004-03-01', 'M', 5, 31, 0, 800)");
  dbfwetter w("MON", 1, 1, 1, 52.5);
  double feb = 0;
  for (int d = 1; d <= 29; ++d) {
    char dmy[32];
    std::snprintf(dmy, sizeof dmy, "%02d.02.2004", d);
    wettrec r = ask(w, dmy);
    ASSERT_TRUE(r.valid) << dmy;
    EXPECT_DOUBLE_EQ(r.lt, 1) << dmy;  // 29 February is still February
    feb += r.nied;
  }
  // The 29 days together give the stored total: 27 mm before the last day and 3 mm on it.
  EXPECT_NEAR(feb, 30, 1e-9);
  EXPECT_DOUBLE_EQ(ask(w, "29.02.2004").nied, 3);  // the rest on the last day
  EXPECT_DOUBLE_EQ(ask(w, "01.03.2004").lt, 5);
  EXPECT_DOUBLE_EQ(ask(w, "31.03.2004").nied, 31);
  // A month without a row is invalid by itself, although the other months of that year were
  // loaded.
  EXPECT_FALSE(ask(w, "01.04.2004").valid);  // no row for April
}

// ---- daily rows -------------------------------------------------------------------------

TEST_F(StationClimate, DailyYearFillsTheListInOrder) {
  daily_rows("DAY", 2001);
  daily_rows("DAY", 2002);
  dbfwetter w("DAY", 1, 1, 1, 52.5);
  // Asking for the last day first shows that the whole year is loaded at once, not day by day.
  wettrec r = ask(w, "31.12.2001");
  ASSERT_TRUE(r.valid);
  EXPECT_DOUBLE_EQ(r.lt, 365);
  EXPECT_DOUBLE_EQ(r.nied, 36.5);
  // The list counts from 0, so day 365 is item 364, and an entry dated "*" follows the last day.
  EXPECT_EQ(w.items[364].datum, "31.12.2001");
  EXPECT_EQ(w.items[365].datum, "*");
  EXPECT_EQ(climate_year, 2001);
  EXPECT_TRUE(has_message("calculated PET"));  // the column exists but holds no value this year
  EXPECT_FALSE(has_message("PET from dbf"));
  // Without a PET value the evapotranspiration is computed from that day's temperature, 365, and
  // radiation, 500.
  EXPECT_DOUBLE_EQ(r.pe, 1 * potential_evapotranspiration(365, 500));
  // Absent columns.
  EXPECT_DOUBLE_EQ(r.ltmax, weather_absent);
  EXPECT_DOUBLE_EQ(r.sonn, weather_absent);
  EXPECT_DOUBLE_EQ(r.edi, weather_absent);
  // 6000 is the groundwater depth used when neither the table nor the GWD setting gives one.
  EXPECT_DOUBLE_EQ(r.gwd, 6000);
  EXPECT_DOUBLE_EQ(r.ncgw, 0);
  // A date from another year makes the source load that year, and climate_year moves along with
  // it.
  EXPECT_TRUE(ask(w, "01.01.2002").valid);
  EXPECT_EQ(climate_year, 2002);
}

TEST_F(StationClimate, GroundwaterDefaultFromTheSetting) {
  // The setting is written before the source is built and before its first load; it takes the
  // place of the default 6000.
  gorvo::platform::settings::write_int(gorvo::platform::settings::switches_key, "GWD", 180);
  daily_rows("DAY", 2001);
  dbfwetter w("DAY", 1, 1, 1, 52.5);
  EXPECT_DOUBLE_EQ(ask(w, "05.05.2001").gwd, 180);
}

TEST_F(StationClimate, OptionalColumnsAndTheTablePet) {
  env.exec(
      "INSERT INTO gvo_cldat (wstat, DATUM, LTEM, NIED, GLOB, SONN, LTMAX, LTMIN, WINDSPEED, LFEU, PET, GWD, NCGW,"
      " soil_temp, soil_theta, EDI, AWRI) VALUES "
      "('ALL', '2001-07-01', 18, 3, 2000, 9, 24, 12, 2.5, 70, 4.1, 120, 15, 16, 0.3, 0.7, 0.8),"
      "('ALL', '2001-07-02', 19, 0, NULL, 9.5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  dbfwetter w("ALL", 1, 1, 1, 52.5);
  wettrec r = ask(w, "01.07.2001");
  ASSERT_TRUE(r.valid);
  EXPECT_TRUE(has_message("PET from dbf"));
  EXPECT_DOUBLE_EQ(r.sonn, 9);
  EXPECT_DOUBLE_EQ(r.ltmax, 24);
  EXPECT_DOUBLE_EQ(r.ltmin, 12);
  EXPECT_DOUBLE_EQ(r.wspeed, 2.5);
  EXPECT_DOUBLE_EQ(r.lfeu, 70);
  EXPECT_DOUBLE_EQ(r.pet, 4.1);
  // A PET value in the table goes into pe directly and replaces the calculated one.
  EXPECT_DOUBLE_EQ(r.pe, 4.1);
  EXPECT_DOUBLE_EQ(r.gwd, 120);
  EXPECT_DOUBLE_EQ(r.ncgw, 15);
  EXPECT_DOUBLE_EQ(r.btem, 16);
  EXPECT_DOUBLE_EQ(r.theta, 0.3);
  EXPECT_DOUBLE_EQ(r.edi, 0.7);
  EXPECT_DOUBLE_EQ(r.awri, 0.8);
  EXPECT_FALSE(r.theta_opt);
  // Empty cells are absent values; a day without GLOB takes its sunshine.
  r = ask(w, "02.07.2001");
  ASSERT_TRUE(r.valid);
  EXPECT_DOUBLE_EQ(r.ltmax, weather_absent);
  EXPECT_DOUBLE_EQ(r.gwd, 6000);
  EXPECT_DOUBLE_EQ(r.ncgw, 0);
  // 2 July is day 183 of 2001: 181 days up to the end of June, plus 2.
  EXPECT_NEAR(r.glob, w.rad_from_sunshine(183, 9.5), 1e-9);
  EXPECT_GT(r.glob, 0);
}

TEST_F(StationClimate, RadiationFromSunshineWhenGlobIsMissing) {
  env.exec(
      "INSERT INTO gvo_cldat (wstat, DATUM, LTEM, NIED, GLOB, SONN) VALUES "
      "('SUN', '2001-01-01', 1, 0, -999, 4.175), ('SUN', '2001-01-02', 1, 0, -999, NULL),"
      "('SUN', '2001-01-03', 1, 0, -999, -999), ('SUN', '2001-01-04', 1, 0, 321, NULL)");
  dbfwetter w("SUN", 1, 1, 1, 48.5);
  // -999 in GLOB means no value, so the radiation comes from the 4.175 hours of sunshine.
  EXPECT_NEAR(ask(w, "01.01.2001").glob, 378.5, 1e-9);
  // Neither radiation nor sunshine: a day without data, not a negative radiation.
  EXPECT_FALSE(ask(w, "02.01.2001").valid);
  // -999 in SONN counts as missing just like NULL, so nothing is left to derive radiation from.
  EXPECT_FALSE(ask(w, "03.01.2001").valid);
  wettrec r = ask(w, "04.01.2001");
  ASSERT_TRUE(r.valid);
  EXPECT_DOUBLE_EQ(r.glob, 321);
  EXPECT_DOUBLE_EQ(r.ltg, 1);
}

TEST_F(StationClimate, TableWithoutGlobColumn) {
  env.exec(
      "DROP TABLE gvo_cldat; CREATE TABLE gvo_cldat (wstat TEXT, DATUM TEXT, LTEM REAL, NIED REAL, SONN REAL);"
      "INSERT INTO gvo_cldat VALUES ('SUN', '2001-01-01', 1, 0, 4.175)");
  dbfwetter w("SUN", 1, 1, 1, 48.5);
  // A missing GLOB column is treated like missing values: sunshine gives the radiation, and the
  // result equals that of the -999 row.
  EXPECT_NEAR(ask(w, "01.01.2001").glob, 378.5, 1e-9);
  EXPECT_FALSE(w.has_glob);
  EXPECT_TRUE(has_message("calculated PET"));
}

TEST_F(StationClimate, GroundwaterNitrogenUnderItsOtherName) {
  env.exec(
      "DROP TABLE gvo_cldat; CREATE TABLE gvo_cldat (wstat TEXT, DATUM TEXT, LTEM REAL, NIED REAL, GLOB REAL, GWN REAL);"
      "INSERT INTO gvo_cldat VALUES ('GW', '2001-01-01', 1, 0, 300, 22)");
  dbfwetter w("GW", 1, 1, 1, 52);
  // The table has a GWN column and no NCGW; its value arrives in the same field, ncgw.
  EXPECT_DOUBLE_EQ(ask(w, "01.01.2001").ncgw, 22);
}

TEST_F(StationClimate, DuplicateDateIsReportedAndTheYearStaysWhole) {
  // The table is made anew without a key, so that the second row for 10 March can be inserted at
  // all.
  env.exec(
      "DROP TABLE gvo_cldat; CREATE TABLE gvo_cldat (wstat TEXT, DATUM TEXT, LTEM REAL, NIED REAL, GLOB REAL)");
  daily_rows("DUP", 2001);
  env.exec("INSERT INTO gvo_cldat VALUES ('DUP', '2001-03-10', 69, 6.9, 500)");
  dbfwetter w("DUP", 1, 1, 1, 52);
  wettrec r = ask(w, "31.12.2001");
  ASSERT_TRUE(r.valid);
  // Temperature equals day number in these rows. Had the extra row taken a place in the list, the
  // last day would no longer read 365.
  EXPECT_DOUBLE_EQ(r.lt, 365);
  EXPECT_TRUE(has_message("climate data of DUP: date 10.03.2001 occurs more than once; the first row is used"));
  wettrec m = ask(w, "11.03.2001");
  // 69 is the temperature of 10 March, the day before the one asked for.
  EXPECT_DOUBLE_EQ(m.ltg, 69);
}

TEST_F(StationClimate, TenDayRowsAreRefused) {
  env.exec(
      "DROP TABLE gvo_cldat; CREATE TABLE gvo_cldat (wstat TEXT, DATUM TEXT, KIND TEXT, LTEM REAL, NIED REAL, GLOB REAL);"
      "INSERT INTO gvo_cldat VALUES ('DEK', '2001-01-01', 'D', 1, 10, 300)");
  dbfwetter w("DEK", 1, 1, 1, 52);
  // Rows of KIND 'D' stop the load with an exception, instead of being read as daily values or as
  // an invalid day.
  EXPECT_THROW(ask(w, "01.01.2001"), weather_data_error);
  EXPECT_TRUE(has_message("10-day/5-day climate rows not supported (DEK, 2001)"));
}

TEST_F(StationClimate, MissingRequiredColumn) {
  env.exec(
      "DROP TABLE gvo_cldat; CREATE TABLE gvo_cldat (wstat TEXT, DATUM TEXT, NIED REAL, GLOB REAL);"
      "INSERT INTO gvo_cldat VALUES ('X', '2001-01-01', 1, 300)");
  dbfwetter w("X", 1, 1, 1, 52);
  // LTEM has no substitute, unlike GLOB, so its absence throws even though the row itself exists.
  EXPECT_THROW(ask(w, "01.01.2001"), weather_data_error);
}

TEST_F(StationClimate, NoRowsForTheYear) {
  daily_rows("XYZ", 2000);
  dbfwetter w("XYZ", 1, 1, 1, 52);
  // Loads 2000 first, so that the failed request for 2001 has a list it could damage.
  ASSERT_TRUE(ask(w, "31.12.2000").valid);
  // Clearing the log makes the single entry counted below belong to the request for 2001.
  env.dialogs().clear_log();
  wettrec r = ask(w, "01.01.2001");
  EXPECT_FALSE(r.valid);
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "missing data");
  EXPECT_EQ(env.dialogs().log()[0].text, "no climate data found for XYZ in 2001");
  EXPECT_FALSE(abbruch);  // the driver decides: generator or fatal stop
  // The list keeps the year it held.
  EXPECT_TRUE(ask(w, "30.12.2000").valid);
}

TEST_F(StationClimate, ClimateToolLoadsByTheYearArgument) {
  daily_rows("TOOL", 2003);
  dbfwetter w("TOOL", 1, 1, 1, 52);
  // The year is handed over as text. No day is asked for; the call alone fills the list, and first
  // then stands on 1 January.
  load_climate_year(w, "TOOL", "2003");
  EXPECT_EQ(w.first->datum, "01.01.2003");
  EXPECT_EQ(climate_year, 2003);
}

// ---- the demo station ---------------------------------------------------------------------

std::string read_file(const std::string& path) {
  // Binary mode hands the script over byte for byte; a file that cannot be opened gives an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(StationClimate, DemoStationDeliversTenYearsThenTheGeneratorTakesOver) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(TestEnv::source_dir() + "/data/demo"))
    if (e.path().extension() == ".sql") files.push_back(e.path().string());
  // A directory iterator promises no order; sorting runs the scripts in the same order everywhere.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) env.db().exec_script(read_file(f));

  // simparm is a global that the fixture does not reset, so the test itself puts the saved copy
  // back at its end.
  Tsimparm saved = simparm;
  simparm.wet_path = env.data_path();
  simparm.wetterst = "DEM";
  simparm.r_faktor = 1;
  simparm.wett_fix.clear();
  std::filesystem::copy_file(TestEnv::source_dir() + "/data/demo/DEM.per", env.data_path() + "DEM.per");

  // get_sim_day takes no source or record as argument: it works on the globals wetter and
  // sim_datum, which therefore have to be set up before the loop.
  wetter = make_station_source(simparm, 1, 1, 51.5);
  sim_datum = wettrec{};
  int valid = 0;
  double rain = 0;
  for (int year = 2001; year <= 2010; ++year) {
    for (int d = 1; d <= (is_leap_year(year) ? 366 : 365); ++d) {
      sim_datum.datum = day_to_date(d, year);
      // The result is false as long as the station's own data serve the day; it turns true below,
      // where the generator steps in.
      EXPECT_FALSE(get_sim_day(false)) << sim_datum.datum;
      if (sim_datum.valid) ++valid;
      rain += sim_datum.nied;
      ASSERT_GT(sim_datum.glob, 0) << sim_datum.datum;  // the sunshine days included
    }
  }
  // Ten years of 365 days plus 29 February in 2004 and 2008.
  EXPECT_EQ(valid, 3652);
  // The yearly mean may lie between 450 and 750 mm.
  EXPECT_NEAR(rain / 10, 600, 150);
  EXPECT_NE(dynamic_cast<dbfwetter*>(wetter.get()), nullptr);

  sim_datum.datum = "01.01.2011";
  // The first day without station rows replaces the object behind wetter, yet the same call still
  // delivers a valid day.
  EXPECT_TRUE(get_sim_day(false));
  EXPECT_TRUE(sim_datum.valid);
  EXPECT_NE(dynamic_cast<genwetter*>(wetter.get()), nullptr);
  EXPECT_TRUE(has_message("climate generator activ"));
  ASSERT_FALSE(env.dialogs().log().empty());
  EXPECT_EQ(env.dialogs().log().back().text, "no climate data found for DEM in 2011");
  simparm = saved;
}

}  // namespace
