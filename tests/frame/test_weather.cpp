// The weather day record, the day list, the shared formulas, the monthly
// climate of the unit mode, the summary file and the driver's day.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "frame/fatal_error.h"
#include "frame/message_dialog.h"
#include "frame/model_utils.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/station_climate.h"
#include "frame/weather.h"
#include "frame/weather_generator.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::TestEnv;

// The text of a numbered message line ("  3: text" gives "text").
std::vector<std::string> messages() {
  std::vector<std::string> out;
  // The first entry is skipped because init_messages() leaves one entry in msg_list; a list
  // without messages therefore has size 1, not 0.
  for (std::size_t i = 1; i < msg_list.size(); ++i) {
    const std::string& line = msg_list[i];
    // Only the first ": " is cut off, so a text with a colon of its own stays whole: "climate data
    // of DEM on 02.01.2001: LTEM is NULL" keeps both its parts. A line without that mark is taken
    // as it is.
    std::size_t colon = line.find(": ");
    out.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
  }
  return out;
}

// Compares whole texts, not parts of them, so a leading blank counts, as in " required climate
// data not available".
bool has_message(const std::string& text) {
  for (const auto& m : messages())
    if (m == text) return true;
  return false;
}

// A list-based source whose years are made by the test: day i of year y gets
// lt = i + 1000 * (y - 2000), nied 1 and glob 1500 unless `shape` says otherwise;
// `leave_out` names a date the list does not hold.
class list_source : public wetterobj {
 public:
  explicit list_source(double pet_fak_ = 1, double pe_fak_ = 1, double nied_fak_ = 1, double lat_ = 52.5) {
    init_day_list(pet_fak_, pe_fak_, nied_fak_, lat_);
  }
  void get_day(wettrec& d, bool scale, bool korr) override { day_list_get_day(d, scale, korr); }
  // Notes each call in `loads`, so a test can tell a step within the list from a fresh fill.
  // Unless `shape` changes them, the values depend on the date alone: 05.03.2002 is day 64 and
  // gets lt 64 + 2000 = 2064 however often the year is loaded.
  void load_year(int year) override {
    loads.push_back(year);
    reset_day_list();
    wett_item* e = first;
    for (int i = 1; i <= (is_leap_year(year) ? 366 : 365); ++i) {
      std::string date = day_to_date(i, year);
      // The entry pointer does not advance here, so a left-out date makes no gap: the following
      // date takes the same entry, and one more entry at the end of the list stays unfilled.
      if (date == leave_out) continue;
      e->datum = date;
      e->lt = i + 1000.0 * (year - 2000);
      e->nied = 1;
      e->glob = 1500;
      // A day without a PET of its own gets pet and pe computed from temperature and radiation on
      // delivery. A `shape` that sets e.pet replaces that computation.
      e->pet = weather_absent;
      // Runs after the defaults are set, so it can overwrite any of them, and before the pointer
      // moves on, so it sees the entry of day i.
      if (shape) shape(*e, i);
      e = e->next;
    }
  }

  std::vector<int> loads;
  std::string leave_out;
  std::function<void(wett_item&, int)> shape;
};

// Each question uses a fresh record, so the temperatures of the days before can only come from the
// source, not from an earlier answer.
wettrec ask(wetterobj& w, const std::string& date, bool scale = false, bool korr = false) {
  wettrec r;
  r.datum = date;
  w.get_day(r, scale, korr);
  return r;
}

class Weather : public testing::Test {
 protected:
  void SetUp() override { init_messages(); }
  // TearDown runs before the members of a fixture are destroyed, so the global source is released
  // while the TestEnv of a derived fixture, with its files, still exists.
  void TearDown() override {
    msg_list.clear();
    wetter.reset();
  }
};

// ---- formulas ------------------------------------------------------------------

TEST(WeatherFormulas, PrecipitationCorrection) {
  // The cold rows scale the amount by a factor that falls in steps as the amount grows: at -2 °C 4
  // mm become 4 * 1.7 = 6.8, 5 mm become 5 * 1.35 = 6.75, and 12 mm stay as they are. The rows at
  // 10 °C add an amount instead, from 0.2 mm at 0.5 mm to 1.001 mm at 69.8 mm.
  struct Case {
    double t, p, expected;
  } cases[] = {
      {0, 0.2, 0.6},   {-2, 4, 6.8},     {-2, 5, 6.75},  {-2, 12, 12},   {0.5, 0.3, 0.6},
      {10, 0.5, 0.7},  {10, 1.0, 1.3},   {10, 2.1, 2.6}, {10, 5.0, 5.6}, {10, 69.6, 70.5},
      {10, 69.8, 70.801}, {10, 20, 20.7}, {10, 35, 35.8}, {10, 45, 45.9},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(correct_precipitation(c.t, c.p), c.expected, 1e-9) << "t " << c.t << " p " << c.p;
}

TEST(WeatherFormulas, PotentialEvapotranspiration) {
  EXPECT_NEAR(potential_evapotranspiration(15, 1500), 2.6416013, 1e-6);
  // Far below freezing the result is exactly 0.05, not zero or a negative amount.
  EXPECT_DOUBLE_EQ(potential_evapotranspiration(-30, 1500), 0.05);
}

TEST(WeatherFormulas, HumidityFromRadiation) {
  EXPECT_NEAR(humidity_from_radiation(1500, 172), 81.8358, 1e-4);
  EXPECT_DOUBLE_EQ(humidity_from_radiation(3000, 172), 70);  // above the clear-sky reference
  // Without radiation the result is 94, the humid end of the scale, as 70 is its dry end above.
  EXPECT_DOUBLE_EQ(humidity_from_radiation(0, 10), 94);
}

TEST(WeatherFormulas, DayLength) {
  list_source w;
  w.lat = 52.5;
  EXPECT_NEAR(w.day_length(172, 365), 16.5903, 1e-4);
  EXPECT_NEAR(w.day_length(355, 365), 7.4177, 1e-4);
  w.lat = 12.0;
  EXPECT_DOUBLE_EQ(w.day_length(355, 365), 12);
  // At the equator the argument is ±0: 12 h on every day, never 36 h.
  w.lat = 0;
  EXPECT_NEAR(w.day_length(355, 365), 12, 1e-12);
  EXPECT_NEAR(w.day_length(172, 365), 12, 1e-12);
  // Polar night and polar day.
  w.lat = 80;
  EXPECT_DOUBLE_EQ(w.day_length(355, 365), 0);
  EXPECT_DOUBLE_EQ(w.day_length(172, 365), 24);
}

TEST(WeatherFormulas, DateTexts) {
  // In the leap year 2000 the first of March is day 31 + 29 + 1 = 61, a year later it is day 60. A
  // text that is too short gives 0, which is no day number.
  EXPECT_EQ(day_of_year("01.03.2000"), 61);
  EXPECT_EQ(day_of_year("01.03.2001"), 60);
  EXPECT_EQ(day_of_year("31.12.2004"), 366);
  EXPECT_EQ(day_of_year("01.03.200"), 0);
  EXPECT_EQ(year_of_date("17.05.2003"), 2003);
  // Year 0 is a real answer, as the generator can be loaded with it, so year_of_date reports a bad
  // text with -1. The "*" is the date of an unused list entry.
  EXPECT_EQ(year_of_date("01.01.0000"), 0);
  EXPECT_EQ(year_of_date("*"), -1);
  EXPECT_EQ(year_of_date("01.01.20x1"), -1);
}

TEST(WeatherFormulas, UnitRainDays) {
  // Ten rain days: days 3, 6, ..., 30 in long months, 2, 4, ..., 20 in February.
  for (int month : {1, 2, 4}) {
    std::vector<int> days;
    // The loop runs to 31 in February and April too. The function must therefore stop after the
    // tenth rain day by itself: without that limit February would also yield 22, 24 and so on.
    for (int d = 1; d <= 31; ++d)
      if (unit_rain_day(d, month, 10)) days.push_back(d);
    std::vector<int> expected;
    for (int k = 1; k <= 10; ++k) expected.push_back(k * (month == 2 ? 2 : 3));
    EXPECT_EQ(days, expected) << "month " << month;
  }
}

// ---- the day list -----------------------------------------------------------------

TEST_F(Weather, ConsecutiveDaysWalkForward) {
  list_source w;
  wettrec d = ask(w, "01.01.2001");
  ASSERT_TRUE(d.valid);
  EXPECT_EQ(w.loads, std::vector<int>{2001});
  EXPECT_EQ(d.lt, 1001);
  EXPECT_EQ(d.ltg, 1001);  // the first day is its own predecessor
  EXPECT_EQ(d.ltvg, 1001);
  d = ask(w, "02.01.2001");
  EXPECT_EQ(d.lt, 1002);
  EXPECT_EQ(d.ltg, 1001);
  EXPECT_EQ(d.ltvg, 1001);
  d = ask(w, "03.01.2001");
  EXPECT_EQ(d.lt, 1003);
  EXPECT_EQ(d.ltg, 1002);
  EXPECT_EQ(d.ltvg, 1001);
  // The cursor stays on the entry just delivered, here index 2 for the third day. The next call
  // can go on from there without a search from the start and without a second load.
  EXPECT_EQ(w.cur, &w.items[2]);
  EXPECT_EQ(w.loads.size(), 1u);
  EXPECT_EQ(w.day.datum, "03.01.2001");  // the object keeps the delivered day
  EXPECT_TRUE(w.day.valid);
}

TEST_F(Weather, AnotherYearReloadsAndTheSimulatedYearComesBack) {
  list_source w;
  ask(w, "10.06.2001");
  wettrec d = ask(w, "05.03.2002");
  EXPECT_EQ(d.lt, 2064);
  d = ask(w, "11.06.2001");
  EXPECT_EQ(d.lt, 1162);
  // The list holds one year at a time, so going back to 2001 costs a third load. The day after the
  // return is 11.06., day 162, with lt 1162 as if 2002 had not been asked for.
  EXPECT_EQ(w.loads, (std::vector<int>{2001, 2002, 2001}));
}

TEST_F(Weather, EarlierDateRewinds) {
  list_source w;
  ask(w, "10.01.2001");
  wettrec d = ask(w, "05.01.2001");
  ASSERT_TRUE(d.valid);
  EXPECT_EQ(d.lt, 1005);
  // After the rewind the two predecessors must belong to the new position. Values left over from
  // the walk to 10.01. would show here as 1009 or 1008 instead of 1004 and 1003.
  EXPECT_EQ(d.ltg, 1004);
  EXPECT_EQ(d.ltvg, 1003);
  EXPECT_EQ(w.loads.size(), 1u);
}

TEST_F(Weather, MissingDateThenTheNextCall) {
  list_source w;
  w.leave_out = "10.02.2001";
  ask(w, "09.02.2001");
  wettrec r;
  r.datum = "10.02.2001";
  // A marker value: it shows that a failed question clears `valid` but leaves the rest of the
  // caller's record alone.
  r.lt = 77;
  w.get_day(r, true, true);
  EXPECT_FALSE(r.valid);
  EXPECT_EQ(r.lt, 77);  // nothing else changed
  // The search ran off the end of the list, so there is no current entry, and the next call has to
  // cope with a null cursor.
  EXPECT_EQ(w.cur, nullptr);
  EXPECT_EQ(msg_list.size(), 1u);  // no message
  // The next call starts again from the first entry instead of reading past the end.
  wettrec d = ask(w, "11.02.2001");
  ASSERT_TRUE(d.valid);
  EXPECT_EQ(d.lt, 1042);
  EXPECT_EQ(d.ltg, 1040);  // the list holds 09.02 before it
  EXPECT_EQ(w.loads.size(), 1u);
  // A date no common year has, and a text that is no date.
  EXPECT_FALSE(ask(w, "29.02.2001").valid);
  // Neither an impossible date nor a text that is no date may start a load; the count of loads
  // below stays at 1, and the valid date that follows is found in the list still held.
  EXPECT_FALSE(ask(w, "garbage").valid);
  EXPECT_TRUE(ask(w, "28.02.2001").valid);
  EXPECT_EQ(w.loads.size(), 1u);
}

TEST_F(Weather, ScaleCorrectionEvapotranspirationAndHumidity) {
  // The three factors differ on purpose, so that a mix-up of pet, pe and precipitation factor
  // changes the results below.
  list_source w(0.8, 0.6, 1.5, 52.5);
  w.shape = [](wett_item& e, int doy) {
    if (doy == 20) {  // cold day with rain
      e.lt = -2;
      e.nied = 4;
    }
    if (doy == 172) {
      e.lt = 15;
      e.glob = 1500;
    }
    if (doy == 173) e.pet = 1.7;  // the table's own PET
  };
  wettrec d = ask(w, "20.01.2001", true, true);
  EXPECT_DOUBLE_EQ(d.nied, 6);                    // 4 mm times the factor 1.5
  // The factor comes first and the correction works on the scaled amount: 4 * 1.5 = 6, then 6 *
  // 1.35 = 8.1. The other order would give 4 * 1.7 * 1.5 = 10.2, because the correction depends on
  // the amount.
  EXPECT_NEAR(d.niedk, 6 * 1.35, 1e-12);           // corrected
  EXPECT_NEAR(d.pet, d.pe, 1e-12);                 // 0.5 °C or colder: pet = pe
  // With both switches off the table's amount passes unchanged into nied and niedk.
  d = ask(w, "20.01.2001", false, false);
  EXPECT_DOUBLE_EQ(d.nied, 4);
  EXPECT_DOUBLE_EQ(d.niedk, 4);

  d = ask(w, "21.06.2001", false, true);  // day 172
  // The value of the formula for 15 °C and 1500 J/cm², as in the test of the formula itself. The
  // source multiplies it by 0.8 for pet and by 0.6 for pe, and pei is 1.3 times pet.
  double pot = 2.6416013;
  EXPECT_NEAR(d.pet, 0.8 * pot, 1e-6);
  EXPECT_NEAR(d.pe, 0.6 * pot, 1e-6);
  EXPECT_NEAR(d.pei, 1.3 * 0.8 * pot, 1e-6);
  EXPECT_NEAR(d.rf, 81.8358, 1e-4);
  EXPECT_NEAR(d.niedk, 1.0 + 0.2 + 0.1, 1e-12);  // 1 mm, warm
  d = ask(w, "22.06.2001");
  // A PET from the table is final: neither 0.8 nor 0.6 is applied, and pe takes the same 1.7. Only
  // pei is still derived, as 1.3 * 1.7 = 2.21.
  EXPECT_DOUBLE_EQ(d.pet, 1.7);
  EXPECT_DOUBLE_EQ(d.pe, 1.7);
  EXPECT_NEAR(d.pei, 2.21, 1e-12);
}

TEST_F(Weather, TinyRainIsNotCorrected) {
  list_source w;
  // The temperature stays at the default, lt 1125 on this date, so the warm correction would
  // apply; it would add far more than the 0.01 mm that fell.
  w.shape = [](wett_item& e, int) { e.nied = 0.01; };
  wettrec d = ask(w, "05.05.2001", false, true);
  EXPECT_DOUBLE_EQ(d.niedk, 0.01);
}

TEST_F(Weather, PassWeatherToModelAndIrrigation) {
  list_source w;
  w.shape = [](wett_item& e, int) {
    e.ltmin = -1;
    e.ltmax = 9;
    e.gwd = 150;
    e.ncgw = 12;
    e.wspeed = 3;
    e.lfeu = 80;
    e.btem = 4;
    e.theta = -0.3;
    e.glob = 1234;
  };
  ask(w, "04.01.2001", false, false);
  // Irrigation is added to the day already delivered, so this call has to stand between get_day
  // and pass_weather_to_model.
  w.add_to_precipitation(20);
  sysstat s;
  // Preset so that the last four checks can tell untouched fields from fields that were
  // overwritten or reset.
  s.wett.wbil = 5;
  s.wett.kwbil = 6;
  s.wett.trstr = 7;
  s.wett.trans = 8;
  w.pass_weather_to_model(s);
  EXPECT_DOUBLE_EQ(s.wett.lt, 1004);
  EXPECT_DOUBLE_EQ(s.wett.ltg, 1003);
  EXPECT_DOUBLE_EQ(s.wett.ltvg, 1002);
  EXPECT_DOUBLE_EQ(s.wett.ltmin, -1);
  EXPECT_DOUBLE_EQ(s.wett.ltmax, 9);
  EXPECT_DOUBLE_EQ(s.wett.niedk, 21);  // 1 mm + 20 mm irrigation
  // The list holds J/cm² and the model takes MJ/m², so the value is divided by 100: 1234 becomes
  // 12.34.
  EXPECT_DOUBLE_EQ(s.wett.glob, 12.34);  // MJ/m²
  EXPECT_DOUBLE_EQ(s.wett.gwd, 150);
  EXPECT_DOUBLE_EQ(s.wett.ncgw, 12);
  EXPECT_DOUBLE_EQ(s.wett.wspeed, 3);
  EXPECT_DOUBLE_EQ(s.wett.lfeu, 80);
  EXPECT_DOUBLE_EQ(s.wett.btem, 4);
  // A negative theta is a real measurement here, not an absent value, so it arrives together with
  // a true theta_opt.
  EXPECT_DOUBLE_EQ(s.wett.theta, -0.3);
  EXPECT_TRUE(s.wett.theta_opt);
  EXPECT_DOUBLE_EQ(s.wett.pet, w.day.pet);
  EXPECT_DOUBLE_EQ(s.wett.pe, w.day.pe);
  EXPECT_DOUBLE_EQ(s.wett.pei, w.day.pei);
  EXPECT_DOUBLE_EQ(s.wett.rf, w.day.rf);
  // The water terms of the day are not the weather's.
  EXPECT_DOUBLE_EQ(s.wett.wbil, 5);
  EXPECT_DOUBLE_EQ(s.wett.kwbil, 6);
  EXPECT_DOUBLE_EQ(s.wett.trstr, 7);
  EXPECT_DOUBLE_EQ(s.wett.trans, 8);
}

// ---- the summary file --------------------------------------------------------------

TEST_F(Weather, SummaryFileOfALeapYear) {
  TestEnv env;
  // simparm is global and outlives the test. It is put back right after the file is written, ahead
  // of the ASSERT lines, which leave the test at once when they fail.
  Tsimparm saved = simparm;
  simparm.res_path = env.dir();
  list_source w;
  w.write_weather_file(2004);
  simparm = saved;
  auto lines = gorvo::platform::read_lines(env.dir() + "wet2004.txt");
  // One heading and 366 days.
  ASSERT_EQ(lines.size(), 367u);
  EXPECT_EQ(lines[0], "     Datum   NIED   LTEM   GLOB NIED_K    PET     PE    PEI");
  // Ten characters of date, five columns of 7, one of 6 and one of 7 make 58. The heading is left
  // out of this check.
  for (std::size_t i = 1; i < lines.size(); ++i) ASSERT_EQ(lines[i].size(), 10u + 5 * 7 + 6 + 7) << i;
  EXPECT_EQ(lines[1].substr(0, 10), "01.01.2004");
  EXPECT_EQ(lines.back().substr(0, 10), "31.12.2004");
  // 1 mm at 4001 °C: corrected to 1.3 mm; the PET columns from 1500 J/cm².
  EXPECT_EQ(lines[1].substr(10, 28), "    1.0 4001.0 1500.0    1.3");
}

// ---- the monthly climate of the unit mode ---------------------------------------------

class UnitClimate : public Weather {
 protected:
  // Builds a climate table for unit 3 with values that tell the month: March has 3.5 °C, radiation
  // 300 and 43 mm. The connection is closed again, so each source opens the file by itself.
  void SetUp() override {
    Weather::SetUp();
    file = env.path("climate.db");
    gorvo::platform::connection c("unit_climate_fixture");
    c.open(file, gorvo::platform::open_mode::create);
    c.exec_script("CREATE TABLE S1gvowet (UNITS_N INTEGER, YEAR INTEGER, MON INTEGER, LTEM REAL, GLOB REAL, NIED REAL)");
    for (int m = 1; m <= 12; ++m)
      c.exec("INSERT INTO S1gvowet VALUES (3, 2001, ?, ?, ?, ?)", {m, m + 0.5, 100.0 * m, 40.0 + m});
    // Unit 4 has January only, with 99 in each value column, so an answer from the wrong unit is
    // easy to tell.
    c.exec("INSERT INTO S1gvowet VALUES (4, 2001, 1, 99, 99, 99)");
    c.close();
  }
  TestEnv env;
  std::string file;
};

TEST_F(UnitClimate, TenRainDaysAndTheWholeMonthEvenWithOtherQuestions) {
  // The database file is passed like a directory, with a slash at its end, and the table name is
  // the scenario followed by "gvowet".
  auto w = init_climate_table(file + "/", 1, 1, 1.5, 52.5, "S1", 3);
  EXPECT_TRUE(has_message("ClimateTable S1gvowet  connected"));
  // One record serves the whole year, as in a simulation, since this source takes the temperatures
  // of the days before from the record it is given.
  wettrec sim;
  std::array<int, 13> rain_days{};
  std::array<double, 13> sums{};
  for (int doy = 1; doy <= 365; ++doy) {
    sim.datum = day_to_date(doy, 2001);
    w->get_day(sim, true, false);
    ASSERT_TRUE(sim.valid);
    int month = std::stoi(sim.datum.substr(3, 2));
    if (sim.nied > 0) ++rain_days[month];
    sums[month] += sim.nied;
    EXPECT_DOUBLE_EQ(sim.lt, month + 0.5);
    EXPECT_DOUBLE_EQ(sim.glob, 100.0 * month);
    // A crop model asks for another date in between.
    wettrec other;
    // On each seventh day the question jumps to the mirrored date, for example from day 7 to day
    // 359, the 25th of December. If the source counted its rain days from call to call, these
    // questions would spoil the count.
    other.datum = day_to_date(doy % 7 == 0 ? 365 - doy + 1 : doy, 2001);
    w->get_day(other, false, false);
  }
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(rain_days[m], 10) << "month " << m;
    // January has 41 mm in the table and the factor is 1.5, so its ten rain days must add up to
    // 61.5 mm.
    EXPECT_NEAR(sums[m], (40.0 + m) * 1.5, 1e-9) << "month " << m;
  }
}

TEST_F(UnitClimate, TemperaturesOfTheDaysBeforeAndAbsentValues) {
  gorvo::platform::settings::write_int(gorvo::platform::settings::switches_key, "GWD", 250);
  auto w = init_climate_table(file + "/", 1, 1, 1, 52.5, "S1", 3);
  wettrec sim;
  sim.datum = "31.01.2001";
  w->get_day(sim, true, false);
  EXPECT_DOUBLE_EQ(sim.ltg, 1.5);  // first call: the month's temperature
  EXPECT_DOUBLE_EQ(sim.ltvg, 1.5);
  // The same record goes in again: its lt of 1.5 moves to ltg before February's 2.5 replaces it.
  // The last day of January is used so that the two months can be told apart.
  sim.datum = "01.02.2001";
  w->get_day(sim, true, false);
  EXPECT_DOUBLE_EQ(sim.lt, 2.5);
  EXPECT_DOUBLE_EQ(sim.ltg, 1.5);  // from the caller's record
  EXPECT_DOUBLE_EQ(sim.ltvg, 1.5);
  EXPECT_DOUBLE_EQ(sim.gwd, 250);
  EXPECT_DOUBLE_EQ(sim.ncgw, 0);
  for (double v : {sim.ltmin, sim.ltmax, sim.lfeu, sim.sonn, sim.wspeed, sim.edi, sim.awri, sim.btem, sim.theta})
    EXPECT_DOUBLE_EQ(v, weather_absent);
}

TEST_F(UnitClimate, MissingMonthIsFatal8) {
  auto w = init_climate_table(file + "/", 1, 1, 1, 52.5, "S1", 3);
  wettrec sim;
  // The table has rows for 2001 only. Making the source succeeds all the same; the gap shows when
  // the day is asked for.
  sim.datum = "01.01.2002";
  EXPECT_THROW(w->get_day(sim, true, false), gorvo::platform::program_end);
  EXPECT_TRUE(has_message(" required climate data not available"));
}

TEST_F(UnitClimate, ReplacingTheSourceKeepsTheNewFileOpen) {
  auto old_source = init_climate_table(file + "/", 1, 1, 1, 52.5, "S1", 3);
  // The new source is made while the old one still exists, as happens when a global source is
  // assigned anew. Both read the same file, so each needs a connection name of its own, or
  // releasing the old one could close the file under the new one.
  auto new_source = init_climate_table(file + "/", 1, 1, 1, 52.5, "S1", 4);
  EXPECT_NE(old_source->connection_name(), new_source->connection_name());
  old_source.reset();
  wettrec sim;
  sim.datum = "03.01.2001";
  new_source->get_day(sim, true, false);
  ASSERT_TRUE(sim.valid);
  EXPECT_DOUBLE_EQ(sim.lt, 99);
}

TEST_F(UnitClimate, MissingTableOrFile) {
  // A missing table is a weather_data_error, while a file that cannot be opened and a scenario
  // that gives no plain table name are db_errors. A caller that wants to handle all three has to
  // know both types.
  EXPECT_THROW(init_climate_table(file + "/", 1, 1, 1, 52.5, "S2", 3), weather_data_error);
  EXPECT_THROW(init_climate_table(env.path("none.db/"), 1, 1, 1, 52.5, "S1", 3), gorvo::platform::db_error);
  EXPECT_THROW(init_climate_table(file + "/", 1, 1, 1, 52.5, "S1 x; --", 3), gorvo::platform::db_error);
}

// ---- choosing the source and the driver's day ------------------------------------------

class RunSource : public Weather {
 protected:
  void SetUp() override {
    Weather::SetUp();
    saved = simparm;
    simparm.wet_path = env.data_path();
    simparm.wetterst = "DEM";
    simparm.r_faktor = 1;
    simparm.wett_fix.clear();
    // Only the path is set here. The generator file does not exist until a test calls copy_per(),
    // so by default there is nothing to switch to.
    per = env.data_path() + "DEM.per";
    abbruch = false;
    subtext.clear();
  }
  void TearDown() override {
    simparm = saved;
    abbruch = false;
    Weather::TearDown();
  }
  // copy_file refuses to overwrite, so the target must not exist; a test that copies repeatedly
  // has to remove the file first.
  void copy_per() {
    std::filesystem::copy_file(TestEnv::source_dir() + "/data/demo/DEM.per", per);
  }
  TestEnv env;
  Tsimparm saved;
  std::string per;
};

TEST_F(RunSource, SourceChoiceMessages) {
  simparm.wett_fix = "85";
  auto s = make_station_source(simparm, 0.8, 0.6, 52.5);
  EXPECT_NE(dynamic_cast<dbfwetter*>(s.get()), nullptr);
  EXPECT_EQ(messages(), (std::vector<std::string>{"climate fixed on 85", "DEM- climate data in use;  RF=1;  LAT=52.5"}));

  // Empties the list, so that the comparison below sees the messages of the next source alone.
  init_messages();
  simparm.wett_fix.clear();
  simparm.wetterst = "INKUB";
  s = make_station_source(simparm, 0.8, 0.6, 52.5);
  EXPECT_TRUE(s->inkub);
  EXPECT_EQ(messages(), std::vector<std::string>{"INKUBATION recognized"});

  init_messages();
  simparm.wetterst = "DEM";
  // The generator reads its parameters when it is made, so the file has to be in place before the
  // call.
  copy_per();
  s = make_run_generator(simparm, 0.8, 0.6, 52.5);
  EXPECT_NE(dynamic_cast<genwetter*>(s.get()), nullptr);
  EXPECT_EQ(messages(), std::vector<std::string>{"climate generator activ"});
}

TEST_F(RunSource, UnitSourceMessages) {
  gorvo::platform::connection c("unit_messages_fixture");
  c.open(env.path("clim.db"), gorvo::platform::open_mode::create);
  // The table stays empty: connecting and both messages need the table, but no row.
  c.exec_script("CREATE TABLE S1gvowet (UNITS_N, YEAR, MON, LTEM, GLOB, NIED)");
  c.close();
  simparm.wet_path = env.path("clim.db") + "/";
  simparm.wetterst = "S1";
  auto s = make_unit_source(simparm, 0.8, 0.6, 52.5, 3);
  EXPECT_EQ(messages(), (std::vector<std::string>{"ClimateTable S1gvowet  connected",
                                                 "climate data from access database; scenario=S1, unit_n=3"}));
}

TEST_F(RunSource, DayWithoutDataSwitchesToTheGenerator) {
  env.exec(
      "INSERT INTO gvo_cldat (wstat, DATUM, LTEM, NIED, GLOB) VALUES "
      "('DEM', '2001-01-01', 1, 2, 300), ('DEM', '2001-01-03', 3, 0, 310)");
  copy_per();
  wetter = make_station_source(simparm, 1, 1, 52.5);
  sim_datum = wettrec{};
  sim_datum.datum = "01.01.2001";
  // The return value tells whether this very call switched to the generator, not whether the day
  // is valid; `valid` has to be checked separately.
  EXPECT_FALSE(get_sim_day(true));
  EXPECT_TRUE(sim_datum.valid);
  EXPECT_DOUBLE_EQ(sim_datum.lt, 1);
  EXPECT_NE(dynamic_cast<dbfwetter*>(wetter.get()), nullptr);

  sim_datum.datum = "02.01.2001";
  EXPECT_TRUE(get_sim_day(true));
  EXPECT_TRUE(sim_datum.valid);
  auto* gen = dynamic_cast<genwetter*>(wetter.get());
  ASSERT_NE(gen, nullptr);
  EXPECT_TRUE(has_message("climate generator activ"));
  // The generator takes the factors and the latitude over from the source it replaces.
  EXPECT_DOUBLE_EQ(gen->nied_fak, 1);
  EXPECT_DOUBLE_EQ(gen->lat, 52.5);
  // From now on the generator delivers.
  sim_datum.datum = "03.01.2001";
  EXPECT_FALSE(get_sim_day(true));
  EXPECT_TRUE(sim_datum.valid);
}

TEST_F(RunSource, DayWithoutDataAndWithoutGeneratorFileIsFatal12) {
  wetter = make_station_source(simparm, 1, 1, 52.5);
  sim_datum = wettrec{};
  sim_datum.datum = "01.01.2001";
  EXPECT_THROW(get_sim_day(true), gorvo::platform::program_end);
  EXPECT_EQ(subtext, per);
  // The making of the generator failed before the assignment, so the old source is still in place.
  EXPECT_NE(dynamic_cast<dbfwetter*>(wetter.get()), nullptr);
}

// LTEM and NIED have no stand-in: NULL or a missing-value mark makes the
// day one without data, which the generator takes, or which ends the run
// naming station, date and column.
TEST_F(RunSource, MissingTemperatureOrPrecipitationIsADayWithoutData) {
  struct missing_case {
    const char* ltem;
    const char* nied;
    std::string why;
    // The defaults give a usable radiation, so the first four cases fail on LTEM or NIED alone.
    // The last two override them, because radiation counts as missing only when GLOB and SONN are
    // both unusable.
    const char* glob = "310";
    const char* sonn = "NULL";
  };
  const std::string day = "climate data of DEM on 02.01.2001: ";
  for (const missing_case& c : {missing_case{"NULL", "0", day + "LTEM is NULL"},
                                missing_case{"-999", "0", day + "LTEM is -999 (a missing value)"},
                                missing_case{"3", "NULL", day + "NIED is NULL"},
                                missing_case{"3", "-99", day + "NIED is -99 (a missing value)"},
                                missing_case{"3", "0", day + "GLOB is -999 (a missing value) and SONN is NULL",
                                             "-999", "NULL"},
                                missing_case{"3", "0", day + "GLOB is NULL and SONN is -1 (a missing value)",
                                             "NULL", "-1"}}) {
    SCOPED_TRACE(c.why);
    for (bool generator : {true, false}) {
      // The texts are put into the statement unquoted, so "NULL" becomes a real NULL and "-999" a
      // number. The days on either side have usable data.
      env.exec("DELETE FROM gvo_cldat;"
               "INSERT INTO gvo_cldat (wstat, DATUM, LTEM, NIED, GLOB, SONN) VALUES "
               "('DEM', '2001-01-01', 1, 2, 300, NULL), "
               "('DEM', '2001-01-02', " + std::string(c.ltem) + ", " + c.nied + ", " + c.glob + ", " + c.sonn + "), "
               "('DEM', '2001-01-03', -98, 0, 310, NULL)");
      // Removes the copy of the turn before: copy_per() would fail on it, and the turn without a
      // generator needs it gone.
      std::filesystem::remove(per);
      if (generator) copy_per();
      init_messages();
      subtext.clear();
      wetter = make_station_source(simparm, 1, 1, 52.5);
      sim_datum = wettrec{};
      sim_datum.datum = "01.01.2001";
      EXPECT_FALSE(get_sim_day(true));
      sim_datum.datum = "02.01.2001";
      if (generator) {
        EXPECT_TRUE(get_sim_day(true));
        EXPECT_TRUE(sim_datum.valid);
        // The temperature comes from the generator; a mark such as -99 or -999 must not get
        // through as a value.
        EXPECT_GT(sim_datum.lt, -99);
        EXPECT_NE(dynamic_cast<genwetter*>(wetter.get()), nullptr);
        EXPECT_TRUE(has_message(c.why));
        EXPECT_TRUE(has_message("climate generator activ"));
        EXPECT_TRUE(has_message("02.01.2001: generated weather from this day to the end of the run"));
        EXPECT_EQ(generated_weather_from, "02.01.2001");
      } else {
        EXPECT_THROW(get_sim_day(true), gorvo::platform::program_end);
        EXPECT_EQ(subtext, c.why + "; no weather generator file " + per);
      }
    }
  }
  // A cold day is no missing value.
  wetter = make_station_source(simparm, 1, 1, 52.5);
  sim_datum.datum = "03.01.2001";
  EXPECT_FALSE(get_sim_day(true));
  EXPECT_DOUBLE_EQ(sim_datum.lt, -98);
}

TEST_F(RunSource, DataErrorCountsAsADayWithoutData) {
  // A climate table whose row has neither radiation nor a sunshine column.
  env.exec(
      "DROP TABLE gvo_cldat; CREATE TABLE gvo_cldat (wstat TEXT, DATUM TEXT, LTEM REAL, NIED REAL, GLOB REAL);"
      "INSERT INTO gvo_cldat VALUES ('DEM', '2001-01-01', 1, 2, -999)");
  copy_per();
  wetter = make_station_source(simparm, 1, 1, 52.5);
  sim_datum = wettrec{};
  sim_datum.datum = "01.01.2001";
  // The error about the table does not leave get_sim_day: with a generator file present, the call
  // switches just as it does for a missing row.
  EXPECT_TRUE(get_sim_day(false));
  EXPECT_TRUE(sim_datum.valid);
  EXPECT_NE(dynamic_cast<genwetter*>(wetter.get()), nullptr);
}

}  // namespace
