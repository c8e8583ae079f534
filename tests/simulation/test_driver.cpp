// The simulation driver over the real cycle, with stand-ins for the weather
// source, the soil modules and the soil start values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame/management_schedule.h"
#include "frame/message_dialog.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_line.h"
#include "frame/run_options.h"
#include "frame/result_output.h"
#include "frame/run_records.h"
#include "frame/stand_in.h"
#include "frame/state_records.h"
#include "frame/status_catalogue.h"
#include "frame/up_calls.h"
#include "frame/weather.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "simulation/cycle.h"
#include "simulation/day_modules.h"
#include "simulation/driver.h"
#include "simulation/management_step.h"
#include "simulation/run_job.h"
#include "tests/support/day_module_stand_ins.h"
#include "tests/support/test_env.h"

namespace {

// The site row is the one that plot "___10" of data set "DEMO_" finds. Tests read its numbers
// back: LTEM 8.5, NIED 600, CREP 40 and NLEVEL 2 as they stand, and NFK0 80 as the fraction 0.8.
constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, TBED, TUNB, K_STAB, K_AKT, CNR_OBS) values (1, 'NORM', 1.1, 0.9, 0.002, 0.02, 10);
insert into gvo_fxdat (fname, SNR, UTLG, IMMISSION, LTEM, NIED, CREP, NLEVEL, NFK0, GEOBREITE, WMZ)
  values ('DEMO_', 1, 0, 20, 8.5, 600, 40, 2, 80, 51.5, 0);
)sql";

// Delivers every day except those listed as missing; records what it is asked.
class weather_double : public wetterobj {
 public:
  // asked must be set before the first get_day, which uses it unchecked. years_loaded may stay
  // null and is set just for the generator.
  std::vector<std::string>* asked = nullptr;
  std::vector<int>* years_loaded = nullptr;
  std::set<std::string> missing;
  bool lt_is_day_of_month = false;

  // The date is logged before it is looked up, so a missing day counts as asked too. The answer is
  // also kept as the source's current day, which means a later request for another date replaces
  // it.
  void get_day(wettrec& d, bool, bool) override {
    asked->push_back(d.datum);
    d.valid = missing.count(d.datum) == 0;
    d.lt = lt_is_day_of_month ? std::stoi(d.datum.substr(0, 2)) : 10;
    d.niedk = 1;
    day = d;
  }
  void load_year(int year) override {
    if (years_loaded) years_loaded->push_back(year);
  }
};

struct day_seen {
  int tag, jahr;
};

// Runs the real driver and cycle with recording doubles in place of the day's modules and the
// driver's parts. The doubles write into the fixture's lists, and the tests compare those lists,
// the global message list and the run records. The lists are not emptied between two runs of one
// test, so a test that runs twice clears them or counts both runs.
class Driver : public ::testing::Test {
 protected:
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};
  grvjob job;
  std::vector<std::string> weather_dates;
  std::vector<day_seen> days;  // the state's day at the management step
  std::vector<int> progress;
  std::vector<std::string> labels;
  std::vector<std::string> start_calls;
  std::set<std::string> missing_weather;
  // With -1 the comparison in the management step never matches, since the count of days is at
  // least 1 there. A run is then not stopped early.
  int stop_after = -1;  // "end" pressed after this many days
  int generators_made = 0;
  std::vector<int> generator_years;  // years the generator was asked to load
  bool lt_is_day_of_month = false;   // the station's air temperature is its day of the month
  std::vector<int> unit_sources;     // the units whose monthly source was made
  std::optional<std::pair<double, int>> amplitude;  // the soil temperature's, in place of the program's
  // The soil modules do nothing; the management step stands for the whole
  // day: it sees the state's date.
  struct day_recorder : management_module {
    explicit day_recorder(Driver* t) : test(t) {}
    // The day is recorded before the comparison, so the day on which "end" is pressed is part of
    // the count: stop_after = 10 leaves ten days.
    void daily_step(grvcycl& c) override {
      test->days.push_back({c.state.ks.tag, c.state.ks.jahr});
      if (static_cast<int>(test->days.size()) == test->stop_after) run_abort = true;
    }
    Driver* test;
  };
  // The order of these members matters. They are built from top to bottom, so the quiet modules
  // are in place before the set with the recorder is made and put over them, and they are taken
  // down in reverse.
  gorvo::test::quiet_day_modules quiet;
  stand_in<day_modules> quiet_in_place{quiet.modules};
  day_recorder recorder{this};
  day_modules modules{.management = recorder};
  stand_in<day_modules> modules_in_place{modules};

  // The weather from recording doubles and the start values recorded; the
  // run's optional soil objects are the program's own.
  class parts_double : public driver_parts {
   public:
    explicit parts_double(Driver& t) : t_(t) {}

    // Each call makes a new source that belongs to the driver. The source keeps only a pointer to
    // the fixture's date list, so the dates outlive it.
    std::unique_ptr<wetterobj> make_station_source(const Tsimparm&, double, double, double) override {
      auto w = std::make_unique<weather_double>();
      w->asked = &t_.weather_dates;
      w->missing = t_.missing_weather;
      w->lt_is_day_of_month = t_.lt_is_day_of_month;
      return w;
    }
    // The generator is the station double with its year log switched on. The cast holds because
    // make_station_source of this class returns a weather_double.
    std::unique_ptr<wetterobj> make_generator(const Tsimparm& p, double a, double b, double c) override {
      ++t_.generators_made;
      auto w = make_station_source(p, a, b, c);
      static_cast<weather_double&>(*w).years_loaded = &t_.generator_years;
      return w;
    }
    std::unique_ptr<wetterobj> make_unit_source(const Tsimparm& p, double a, double b, double c, int unit) override {
      t_.unit_sources.push_back(unit);
      return make_station_source(p, a, b, c);
    }
    void setup_start_profile(const std::string& dir, const std::string& profile) override {
      t_.start_calls.push_back("profile " + profile + " in " + dir);
    }
    void release_start_profile() override { t_.start_calls.push_back("release"); }
    // The arguments are logged as text in call order, and three layers get 1000 + 9000 each. This
    // gives the carbon sum of 30000 that the start state test expects.
    void estimate_som_pools(double& bat, sysstat& s, double nied, double t, double crep) override {
      t_.start_calls.push_back("som " + general_format(bat) + " " + general_format(nied) + " " + general_format(t) +
                               " " + general_format(crep));
      for (int z = 1; z <= 3; ++z) {
        s.ks.aos[z] = 1000;
        s.ks.sos[z] = 9000;
      }
    }
    void init_soil_temperature(const std::string& date, sysstat&, double lo, double mean) override {
      t_.start_calls.push_back("temperature " + date + " " + general_format(lo) + " " + general_format(mean));
    }
    void init_soil_moisture(sysstat& s, const std::string& mode, double r) override {
      t_.start_calls.push_back("moisture " + mode + " " + general_format(r));
      for (int i = 1; i <= 20; ++i) s.ks.bofeu[i] = 30;
    }
    void init_mineral_n(sysstat& s, double level) override {
      t_.start_calls.push_back("mineral " + general_format(level));
      for (int i = 1; i <= 20; ++i) s.ks.nin[i] = 5;
    }
    // Without a set amplitude the program's own answer is used, so a test can also cover the case
    // of a run with no soil temperature object.
    bool soil_temperature_amplitude(double& sum, int& years) override {
      if (!t_.amplitude) return driver_parts::soil_temperature_amplitude(sum, years);
      sum = t_.amplitude->first;
      years = t_.amplitude->second;
      return true;
    }

   private:
    Driver& t_;
  };
  parts_double parts{*this};
  stand_in<driver_parts> parts_in_place{parts};

  // The driver works on global records, so each test starts by setting them all again. The
  // defaults describe two full years, 2000 and 2001, from a generated start state, with no result
  // table ("?") and no risk or cyclic mode.
  void SetUp() override {
    reset_simparm(simparm, env.data_path());
    Tsimparm& p = simparm;
    p.gvo_path = p.res_path = p.wet_path = env.data_path();
    p.datenbank = "DEMO_";
    p.schlagnr = "___10";
    p.profil = "LOESS1";
    p.wetterst = "DEM";
    p.simanf = "01.01.2000";
    p.simend = "31.12.2001";
    p.sta_gen = true;
    p.msg_class = 9;
    p.ergfile = "?";
    p.wdh_anz = 1;
    p.r_faktor = 1;
    p.geobreit = -99;
    msg_file_on = false;
    // The -99 stands for no value yet. The run replaces it with the mean temperature of the site
    // row.
    run_ltem = -99;
    run_abort = false;
    abbruch = false;
    gorvo::platform::set_unattended(true);  // fatal errors go to stderr, not to a dialog
    prmdlgf.gvodpath = env.data_path();
    prmdlgf.chk_swms = false;
    msg_list.clear();
    msg_count = -1;
    parmsatz_name = "NORM";

    // These callbacks hold a pointer to the fixture, so TearDown must empty the view before the
    // fixture is gone.
    up_calls.run = run_window_view{};
    up_calls.run.show_progress = [this](int v) { progress.push_back(v); };
    up_calls.run.show_sim_day = [this](int day, int year) { labels.push_back(sim_day_text(day, year)); };
    open_parm_tables();
  }

  void TearDown() override {
    // A fatal error leaves the run by an exception, so the driver's objects may still exist here.
    // They are released before the tables are closed.
    release_driver_objects();
    close_parm_tables();
    up_calls.run = run_window_view{};
    run_abort = false;
    abbruch = false;
    ess_connex.reset();
    msg_list.clear();
    msg_count = -1;
    msg_file_on = false;
    cycle_exists = false;
  }

  void run() { run_simulation(job); }

  bool listed(const std::string& text) const {
    return std::any_of(msg_list.begin(), msg_list.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  // Gives the text of the fatal error, or a fixed phrase when the run ends normally, so that a
  // comparison with an expected prefix fails with a readable value.
  std::string fatal_text() {
    try {
      run();
    } catch (const gorvo::platform::program_end& e) {
      return e.text;
    }
    return "no fatal error";
  }

  // A catalogue with the chain 31.12.2003 (stored as 0/2004) -> 31.12.2004 (0/2005).
  void stored_chain() {
    const std::string cat = env.data_path() + "S__DEMO_.stc";
    stc_create(cat);
    statrec s{};
    s.schlag = "___10";
    for (int i = 1; i <= 20; ++i) s.bofeu[i] = 30;
    // -1 means no state before this one. stc_append moves the link on, so the second record names
    // the first as its predecessor. stc_create already takes up record 0, and the two states
    // become records 1 and 2.
    int link = -1;
    s.tag = 0;
    s.jahr = 2004;
    stc_append(cat, s, link);
    s.jahr = 2005;
    stc_append(cat, s, link);
  }
};

TEST_F(Driver, TwoYearsSimulate731DaysAndStopOnTheEndDate) {
  run();
  // 2000 is a leap year: 366 + 365 = 731.
  ASSERT_EQ(days.size(), 731u);
  EXPECT_EQ(days.front().tag, 1);
  EXPECT_EQ(days.front().jahr, 2000);
  EXPECT_EQ(days.back().tag, 365);
  EXPECT_EQ(days.back().jahr, 2001);
  ASSERT_EQ(weather_dates.size(), 731u);
  EXPECT_EQ(weather_dates.front(), "01.01.2000");
  // Index 59 is the 60th day, 31 + 29, which is 29 February in a leap year.
  EXPECT_EQ(weather_dates[59], "29.02.2000");
  EXPECT_EQ(weather_dates.back(), "31.12.2001");
  EXPECT_TRUE(listed("Year   1 Climate:2000 Mnmt:2000"));
  EXPECT_TRUE(listed("Year   2 Climate:2001 Mnmt:2001"));
  // Progress is reported at the end of each year as a share of the run: one of two years is 50.
  EXPECT_EQ(progress, (std::vector<int>{50, 100}));
  EXPECT_FALSE(listed("Datumsfehler"));
  EXPECT_FALSE(job.stop);
  EXPECT_EQ(grv_cycle, nullptr);
  EXPECT_TRUE(cycle_exists);  // the message file takes the job's closing lines
  EXPECT_EQ(wetter, nullptr);
}

// Checks the order of the start steps and the values they get. The yearly precipitation is scaled
// by the factor, 600 * 1.5 = 900, and the start moisture is 80 / 100 = 0.8. The profile is set up
// first and released last, after the steps between have run.
TEST_F(Driver, GeneratedStateFromTheSiteRow) {
  simparm.simend = "31.01.2000";
  simparm.r_faktor = 1.5;
  run();
  EXPECT_EQ(start_calls,
            (std::vector<std::string>{"profile LOESS1 in " + env.data_path() + "sysdat/", "som 0 900 8.5 40",
                                      "temperature 01.01.2000 0 8.5", "moisture ? 0.8", "mineral 2", "release"}));
  EXPECT_DOUBLE_EQ(run_ltem, 8.5);
  EXPECT_DOUBLE_EQ(ess_connex->Cums, 30000);
  EXPECT_DOUBLE_EQ(ess_connex->wCon[20], 30);
  EXPECT_DOUBLE_EQ(ess_connex->nCon[1], 5);
  EXPECT_DOUBLE_EQ(ess_connex->Rain, 20);
  EXPECT_TRUE(listed("new generated initial conditions "));
  EXPECT_EQ(simparm.objekt_id, "10");
}

// The driver must use the folder name as it is found on disk. When no such folder exists, the path
// ends in the lower-case "sysdat/", as the test above expects.
TEST_F(Driver, ParameterFolderFoundWithoutRegardToCase) {
  std::filesystem::create_directories(env.data_path() + "SYSDAT");
  simparm.simend = "02.01.2000";
  run();
  ASSERT_FALSE(start_calls.empty());
  EXPECT_EQ(start_calls[0], "profile LOESS1 in " + env.data_path() + "SYSDAT/");
}

TEST_F(Driver, FirstYearStartsOnTheStartDayLaterYearsOnDayOne) {
  struct scase {
    std::string start;
    int first_day;
  };
  // 15 March is day 31 + 28 + 15 = 74, and one day later, 75, in the leap year 2000.
  for (const scase& s : {scase{"15.03.2001", 74}, scase{"15.03.2000", 75}}) {
    SCOPED_TRACE(s.start);
    // The list carries over from the run before, so front() would otherwise show the first case's
    // start.
    days.clear();
    simparm.simanf = s.start;
    simparm.simend = "31.12.2002";
    run();
    ASSERT_FALSE(days.empty());
    EXPECT_EQ(days.front().tag, s.first_day);
    const auto next_year = std::find_if(days.begin(), days.end(), [&](const day_seen& d) {
      return d.jahr == days.front().jahr + 1;
    });
    ASSERT_NE(next_year, days.end());
    EXPECT_EQ(next_year->tag, 1);
  }
}

// 2100 is no leap year: 15 March is its day 74, the day after 28 February
// is 1 March, and its 365 days lead to 1 January 2101.
TEST_F(Driver, RunInTheCommonCenturyYear2100StartsOnItsDay) {
  simparm.simanf = "15.03.2100";
  simparm.simend = "02.01.2101";
  run();
  ASSERT_FALSE(days.empty());
  EXPECT_EQ(days.front().tag, 74);
  EXPECT_EQ(days.front().jahr, 2100);
  ASSERT_FALSE(weather_dates.empty());
  EXPECT_EQ(weather_dates.front(), "15.03.2100");
  // The 73 days before 15 March are left out of the 365, which gives 292 days in 2100, and two
  // more follow in 2101.
  EXPECT_EQ(days.size(), 365u - 73u + 2u);  // 15.03.2100 to 02.01.2101
  EXPECT_EQ(weather_dates.back(), "02.01.2101");
}

// The years of the run are set by wdh_anz, not by the end date: five years are simulated although
// simend lies in 2001. The management years repeat the two years from start to end, while the
// climate year goes up by one each time. The length of a year follows the management year, so the
// days add up to 1828.
TEST_F(Driver, CyclicRunRepeatsManagementYearsWhileClimateYearsRunOn) {
  simparm.cyc_mode = true;
  simparm.wdh_anz = 5;
  simparm.amdy_offset = 0;
  run();
  std::vector<int> mgmt_years, climate_years;
  for (const day_seen& d : days)
    if (d.tag == 1) mgmt_years.push_back(d.jahr);
  for (const std::string& w : weather_dates)
    if (w.substr(0, 5) == "01.01") climate_years.push_back(std::stoi(w.substr(6)));
  EXPECT_EQ(mgmt_years, (std::vector<int>{2000, 2001, 2000, 2001, 2000}));
  EXPECT_EQ(climate_years, (std::vector<int>{2000, 2001, 2002, 2003, 2004}));
  EXPECT_EQ(days.size(), 366u + 365 + 366 + 365 + 366);
  // Day 366 of the leap management year 2000 takes the weather of 31.12.2002.
  EXPECT_EQ(std::count(weather_dates.begin(), weather_dates.end(), "31.12.2002"), 2);
  EXPECT_EQ(std::count(weather_dates.begin(), weather_dates.end(), "01.01.2003"), 1);
  EXPECT_TRUE(listed("Year   5 Climate:2004 Mnmt:2000"));
  EXPECT_FALSE(listed("Datumsfehler"));
  EXPECT_EQ(progress.back(), 100);
}

TEST_F(Driver, FixedClimateYearGivesEveryDayTheWeatherOfThatYear) {
  simparm.wett_fix = "99";
  simparm.simend = "31.12.2000";
  run();
  ASSERT_EQ(weather_dates.size(), 366u);
  EXPECT_EQ(weather_dates.front(), "01.01.1999");
  EXPECT_EQ(weather_dates[59], "01.03.1999");  // day 60 of 2000 (29.02.) is day 60 of 1999
  EXPECT_EQ(weather_dates.back(), "31.12.1999");
  EXPECT_EQ(days.back().tag, 366);
  EXPECT_TRUE(listed("Year   1 Climate:1999 Mnmt:2000"));

  // A fixed year that is no number leaves the running climate year.
  weather_dates.clear();
  simparm.wett_fix = "abc";
  // A run can move the start date in simparm, as the runs from stored states show, so it is set
  // again before the second run.
  simparm.simanf = "01.01.2000";
  run();
  EXPECT_EQ(weather_dates.front(), "01.01.2000");
}

TEST_F(Driver, StartMoistureIsPreparedForTheWaterModelOfTheSettings) {
  // A GO run never fills the run-options dialog: its Darcy box says nothing.
  struct wcase {
    const char* wdmode;
    bool dialog_box;
    const char* expected;
  };
  // The dialog box is set against the settings in both cases. A driver that read the box would
  // give the wrong mode each time.
  for (const wcase& w : {wcase{"DARCY", false, "moisture DARCY 0.8"}, wcase{"KoGl", true, "moisture ? 0.8"}}) {
    SCOPED_TRACE(w.wdmode);
    gorvo::platform::settings::write_string(gorvo::platform::settings::switches_key, "wdmode", w.wdmode);
    prmdlgf.chk_swms = w.dialog_box;
    start_calls.clear();
    simparm.simend = "02.01.2000";
    run();
    EXPECT_NE(std::find(start_calls.begin(), start_calls.end(), w.expected), start_calls.end());
  }
}

// The source answers with the day of the month as temperature and 1 as precipitation. The
// management step then asks for 28 June and adds 5 of irrigation. The temperature module must
// still see 1, 2 and 3 degrees, not 28, and precipitation of 1 + 5 = 6.
TEST_F(Driver, ModelWeatherIsTheDriversDayWhateverElseTheSourceWasAsked) {
  lt_is_day_of_month = true;
  // A crop model that looks at another date on the same day, and irrigation.
  struct irrigating_management : management_module {
    void daily_step(grvcycl&) override {
      wettrec other;
      other.datum = "28.06.1999";
      wetter->get_day(other, true, false);
      modules_of_day().weather.add_to_precipitation(5);
    }
  } irrigating;
  struct watching_temperature : gorvo::test::quiet_temperature {
    std::vector<std::pair<double, double>> seen;  // lt, niedk
    void step(sysstat& s) override { seen.emplace_back(s.wett.lt, s.wett.niedk); }
  } watching;
  // This set takes the recorder's place as management, so the fixture's days stay empty in this
  // test and the check rests on what the temperature module saw.
  day_modules mine{.temperature = watching, .management = irrigating};
  stand_in<day_modules> guard(mine);
  simparm.simend = "03.01.2000";
  run();
  const std::vector<std::pair<double, double>>& model_weather = watching.seen;
  EXPECT_EQ(model_weather, (std::vector<std::pair<double, double>>{{1, 6}, {2, 6}, {3, 6}}));
}

TEST(WeatherDate, LeapDayOfACommonYearIsItsLastDay) {
  EXPECT_EQ(weather_date(366, 2001), "31.12.2001");
  EXPECT_EQ(weather_date(365, 2001), "31.12.2001");
  EXPECT_EQ(weather_date(366, 2000), "31.12.2000");
  EXPECT_EQ(weather_date(60, 2001), "01.03.2001");
  EXPECT_EQ(fixed_climate_year("99"), 1999);
  // Short years count from 1900: 99 gives 1999 and 105 gives 2005. A leading blank is accepted,
  // but a trailing letter makes the text no number.
  EXPECT_EQ(fixed_climate_year(" 105"), 2005);
  EXPECT_EQ(fixed_climate_year("1999x"), std::nullopt);
  EXPECT_EQ(fixed_climate_year(""), std::nullopt);
}

// The latest state, day 0 of 2005, lies before the wanted start in 2006. The run goes on from that
// state on 1 January 2005, and simanf is changed to match. The end date is therefore in January
// 2005 and gives 31 days.
TEST_F(Driver, StoredStateStartsOnTheDayAfterTheLatestState) {
  stored_chain();
  simparm.sta_gen = false;
  simparm.simanf = "01.01.2006";
  simparm.simend = "31.01.2005";
  run();
  EXPECT_EQ(simparm.simanf, "01.01.2005");
  ASSERT_FALSE(days.empty());
  EXPECT_EQ(days.front().tag, 1);
  EXPECT_EQ(days.front().jahr, 2005);
  EXPECT_EQ(days.size(), 31u);
  EXPECT_TRUE(listed("StRec=  2 in"));
  EXPECT_FALSE(listed("Datumsfehler"));
}

// Record 2 is the state before 1 January 2005 and too late for this start, so the driver follows
// its link to record 1, day 0 of 2004.
TEST_F(Driver, StoredStateWalksBackToTheStartDate) {
  stored_chain();
  simparm.sta_gen = false;
  simparm.simanf = "01.01.2004";
  simparm.simend = "31.01.2004";
  run();
  EXPECT_EQ(simparm.simanf, "01.01.2004");
  ASSERT_FALSE(days.empty());
  EXPECT_EQ(days.front().jahr, 2004);
  EXPECT_EQ(days.front().tag, 1);
  EXPECT_TRUE(listed("StRec=  1 in"));
  // The end date saves the state: it follows record 1 in the catalogue.
  EXPECT_EQ(stc_size(env.data_path() + "S__DEMO_"), 4);
}

TEST_F(Driver, NoStoredStateBeforeTheStartIsFatal) {
  stored_chain();
  simparm.sta_gen = false;
  simparm.simanf = "01.06.2003";
  // rfind with position 0 looks only at the start of the text, so this is a test for a prefix.
  EXPECT_EQ(fatal_text().rfind(" GVE 23:  no state for initialisation ", 0), 0u);
  EXPECT_TRUE(days.empty());
}

// The start lies before both states, so the driver has to keep following links. A record that
// names itself would never let it reach the end of the chain, and the run must end with the
// record's number in the error text.
TEST_F(Driver, StoredChainThatLeadsBackOnItselfIsFatalInsteadOfEndless) {
  stored_chain();
  {
    // Record 2 names itself as the state before it.
    std::fstream f(env.data_path() + "S__DEMO_.stc", std::ios::in | std::ios::out | std::ios::binary);
    // A record begins with its four-byte link, low byte first, so these bytes read as 2. The inner
    // block closes the file before the run opens it.
    f.seekp(static_cast<std::streamoff>(2 * stc_record_size));
    const char self[4] = {2, 0, 0, 0};
    f.write(self, 4);
  }
  simparm.sta_gen = false;
  simparm.simanf = "01.06.2003";
  const std::string text = fatal_text();
  EXPECT_EQ(text.rfind(" GVE 15:  error reading stc file ", 0), 0u) << text;
  EXPECT_NE(text.find("S__DEMO_.stc #2: the chain leads back"), std::string::npos) << text;
  EXPECT_TRUE(days.empty());
}

TEST_F(Driver, PlotNotInTheSiteTableIsFatal) {
  simparm.schlagnr = "___20";
  EXPECT_EQ(fatal_text().rfind(" GVE 100: error reading FDA file ", 0), 0u);
}

// Pasted as SQL, the condition would compare the column fname with itself and hold for the site
// row, and the run would start. Bound as a value it is just a name that no row has.
TEST_F(Driver, DataSetNameIsBoundNotPasted) {
  // A name that reads as a column in SQL text matches no row.
  simparm.datenbank = "fname";
  EXPECT_EQ(fatal_text().rfind(" GVE 100: ", 0), 0u);
}

TEST_F(Driver, DayWithoutWeatherAndWithoutGeneratorFileIsFatal) {
  missing_weather = {"05.01.2000"};
  EXPECT_EQ(fatal_text().rfind(" GVE 12:  error reading climate data  ", 0), 0u);
  // The error comes when the weather of the fifth day is fetched, before that day's management
  // step, so four days are on record.
  EXPECT_EQ(days.size(), 4u);
}

// Each repeat counts as a third: 33, 67 and 100 after rounding. The run uses up n_risk_ana, which
// is 0 at the end.
TEST_F(Driver, RiskAnalysisRepeatsTheRunAndShowsItsProgress) {
  simparm.risk_ana = true;
  simparm.n_risk_ana = 3;
  simparm.simend = "31.12.2000";
  run();
  EXPECT_EQ(days.size(), 3u * 366);
  EXPECT_EQ(progress, (std::vector<int>{33, 67, 100}));
  EXPECT_EQ(simparm.n_risk_ana, 0);
  EXPECT_EQ(std::count_if(msg_list.begin(), msg_list.end(),
                          [](const std::string& l) { return l.find("Year   1 Climate:2000") != std::string::npos; }),
            3);
}

// Pressing "end" must also clear the count of repeats, or the next risk run would start. It ends
// the run but not the job, so job.stop stays false.
TEST_F(Driver, EndInTheFirstRiskRunStopsThemAll) {
  simparm.risk_ana = true;
  simparm.n_risk_ana = 3;
  simparm.simend = "31.12.2000";
  stop_after = 10;
  run();
  EXPECT_EQ(days.size(), 10u);
  EXPECT_EQ(simparm.n_risk_ana, 0);
  EXPECT_FALSE(job.stop);
}

// The second risk run reuses the generator, so one is made. Loading year 0 restarts it, and year
// 2000 is then loaded once in each run.
TEST_F(Driver, GeneratorIsKeptOverRiskRunsAndRestarted) {
  simparm.rnd_wett = true;
  simparm.risk_ana = true;
  simparm.n_risk_ana = 2;
  simparm.simend = "31.01.2000";
  run();
  EXPECT_EQ(generators_made, 1);
  EXPECT_EQ(days.size(), 2u * 31);
  // The second run restarts it (year 0); each year's weather file loads its year.
  EXPECT_NE(std::find(generator_years.begin(), generator_years.end(), 0), generator_years.end());
  EXPECT_EQ(std::count(generator_years.begin(), generator_years.end(), 2000), 2);
}

TEST_F(Driver, UnitModeTakesTheMonthlySourceAlsoWithAGenerator) {
  simparm.rnd_wett = true;
  job.unit_mode = true;
  job.unit_nr = 4;
  simparm.simend = "31.01.2000";
  run();
  EXPECT_EQ(generators_made, 1);
  EXPECT_EQ(unit_sources, std::vector<int>{4});
  EXPECT_TRUE(generator_years.empty());  // made, but not the weather of the run
  EXPECT_EQ(days.size(), 31u);
}

// A count of 0 is treated as one run, which also gives progress a divisor above zero.
TEST_F(Driver, RiskCountBelowOneMakesOneRun) {
  simparm.risk_ana = true;
  simparm.n_risk_ana = 0;
  simparm.simend = "31.01.2000";
  run();
  EXPECT_EQ(days.size(), 31u);
  EXPECT_EQ(progress, std::vector<int>{100});
}

// The count of three years ends each run in 2002, before the end date in 2004. The count must
// begin anew for the second risk run, or that run would stop at once.
TEST_F(Driver, CyclicRiskRunsStopAtTheirYearCount) {
  simparm.cyc_mode = true;
  simparm.wdh_anz = 3;
  simparm.risk_ana = true;
  simparm.n_risk_ana = 2;
  simparm.simend = "31.12.2004";
  run();
  EXPECT_EQ(days.size(), 2u * (366 + 365 + 365));
}

TEST_F(Driver, SetUpMessagesAreWrittenAgainIntoTheMessageFile) {
  msg_file_on = true;
  simparm.simend = "03.01.2000";
  run();
  // done_job writes the closing lines, so it must run before the file is read.
  done_job(job);
  const auto file = gorvo::platform::find_existing(env.data_path() + "GORVOMSG.msg");
  ASSERT_TRUE(file);
  const std::vector<std::string> lines = gorvo::platform::read_lines(*file);
  ASSERT_FALSE(lines.empty());
  // The message number takes up the first five characters of a line, and the comparison starts
  // behind it.
  EXPECT_EQ(lines[0].substr(5), "MESSAGES");
  // The set-up lines follow, renumbered, the header line "Meldungen:" not among them.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find(":  gvoaparm : PSET = NORM") != std::string::npos; }));
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("Meldungen") != std::string::npos; }));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("VERSION : ") != std::string::npos; }));
  // The job's closing lines end the file.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].substr(5), " GORVO finished  ");
  EXPECT_EQ(lines.back().substr(5), " ");
  // In the list the old lines are emptied; the header stays.
  EXPECT_EQ(msg_list[0], "Meldungen:");
  EXPECT_EQ(msg_list[1], "");
}

TEST_F(Driver, LabelShowsTheStateDayAndDate) {
  simparm.simend = "10.01.2000";
  run();
  ASSERT_GE(labels.size(), 5u);
  // The fifth label belongs to day 5. The day is padded to three places inside the brackets.
  EXPECT_EQ(labels[4], "(  5)05.01.2000");
}

TEST_F(Driver, SoilTemperatureAmplitudeReportedAtTheEnd) {
  // 0.7 * 20 / (2 * 2) = 3.5
  amplitude = std::make_pair(20.0, 2);
  simparm.simend = "02.01.2000";
  run();
  EXPECT_TRUE(listed("BOFL_amp=3.5,  N=2"));

  // No soil temperature object, or no year counted yet: no line.
  for (const std::optional<std::pair<double, int>>& none :
       {std::optional<std::pair<double, int>>(), std::optional(std::make_pair(20.0, 0))}) {
    msg_list.clear();
    amplitude = none;
    run();
    EXPECT_FALSE(listed("BOFL_amp")) << (none ? "no years" : "no object");
  }
}

// The catalogue is made before the run, which then adds the state of the last simulated day. With
// record 0 from stc_create, the size is 2 and the state is record 1, day 10 of 2000.
TEST_F(Driver, MapRunStoppedByEndLeavesItsMarkerAndKeepsItsFinalState) {
  simparm.gis_mode = true;
  simparm.objekt_id = "17";
  stop_after = 10;
  const std::string stem = gis_file_stem(simparm, prmdlgf.gvodpath);
  stc_create(stem + ".stc");
  run();
  EXPECT_TRUE(gorvo::platform::find_existing(stem + ".CAN"));
  ASSERT_EQ(stc_size(stem + ".stc"), 2);
  const statrec s = stc_read(stem + ".stc", 1);
  EXPECT_EQ(s.tag, 10);
  EXPECT_EQ(s.jahr, 2000);
}

TEST_F(Driver, ResultTableWithoutAResultOutputKeepsTheRunFromStarting) {
  // Taking the result list away leaves the run without an output, while a table name other than
  // "?" asks for one. The list is put back before the checks.
  std::unique_ptr<result_list> kept = std::move(rlist);
  simparm.ergfile = "RS_X";
  testing::internal::CaptureStderr();
  run();
  const std::string err = testing::internal::GetCapturedStderr();
  rlist = std::move(kept);
  EXPECT_TRUE(days.empty());
  EXPECT_TRUE(listed("simulation not started; modules missing: result output"));
  EXPECT_NE(err.find("modules missing: result output"), std::string::npos);
  EXPECT_FALSE(job.stop);
  EXPECT_EQ(missing_for_run(simparm), std::vector<std::string>{"result output"});
  simparm.ergfile = "?";
  EXPECT_TRUE(missing_for_run(simparm).empty());
}

// A map run within the database's plot-network call takes the network
// plot's measures; any other map run those of the plot.
TEST_F(Driver, MapRunOfThePlotNetworkCallTakesTheNetworkPlotsMeasures) {
  simparm.gis_mode = true;
  simparm.objekt_id = "17";
  simparm.simend = "02.01.2000";
  stc_create(gis_file_stem(simparm, prmdlgf.gvodpath) + ".stc");
  // The days add up over both passes: two after the first and four after the second. The scenario
  // is set to the same start values in each pass, so that just the network flag can make the
  // difference.
  for (bool network : {false, true}) {
    SCOPED_TRACE(network);
    cur_scenario.standard = true;
    cur_scenario.plotid.clear();
    plot_network_call = network;
    run();
    plot_network_call = false;
    EXPECT_EQ(days.size(), network ? 4u : 2u);
    EXPECT_EQ(cur_scenario.standard, !network);
    EXPECT_EQ(cur_scenario.plotid, network ? "17" : "");
  }
  // The scenario is global and still names plot 17, so it is put back to its defaults for the
  // tests that follow.
  cur_scenario = Tscenario{};
}

// The job's own driver is the simulation: a GO line runs its days between
// the job's set-up and its end.
TEST_F(Driver, TheJobRunsTheSimulation) {
  // The line sets the run up anew through the job's own parser, so its end date of 31 January
  // replaces the fixture's and 31 days are simulated.
  gorvo_go(job, "A=01.01.2000 E=31.01.2000 D=DEMO_ S=___10 P=LOESS1 W=DEM DP=" + env.data_path() + " S+ GO");
  EXPECT_EQ(days.size(), 31u);
  ASSERT_FALSE(start_calls.empty());
  EXPECT_EQ(start_calls.front(), "profile LOESS1 in " + env.data_path() + "sysdat/");
  EXPECT_TRUE(listed(" GORVO finished  "));
}

// Options travel as pairs in one linked list, a name followed by its value, and the reader depends
// on that order. An option at its default adds no pair. The message class is the exception and is
// sent even when it is 0.
TEST(CycleOptions, PairsInTheirOrderWithClassOne) {
  Tsimparm p;
  p.msg_class = 9;
  p.sta_gen = false;
  p.grv_pfl = true;
  p.korr_preci = false;  // K-
  TEssGvoConnex cx{};
  queue_cycle_options(cx, p, 5, "/data/S__DEMO_");
  std::vector<std::string> texts;
  for (const TMsg_rec* m = cx.first_msg; m; m = m->next) {
    texts.push_back(m->message);
    EXPECT_EQ(m->code, 1);
  }
  // A run from a stored state sends the record number, padded to three places, and the catalogue's
  // path. With a generated state both pairs are left out, as the second half shows.
  EXPECT_EQ(texts, (std::vector<std::string>{"MSG_CLASS", "9", "STRECNO", "  5", "SFILE", "/data/S__DEMO_",
                                             "NIED_KORR", "OFF"}));

  // The list is emptied first, since queue_cycle_options appends and the old pairs would stand
  // before the new ones.
  clear_messages(cx);
  p = Tsimparm{};
  p.sta_gen = true;
  p.grv_pfl = false;
  p.random_fert = true;
  p.fert_std = 20;
  p.auto_fert = true;
  p.fertilizer = 3;
  p.spm_dyn = true;
  p.lys_mode = true;
  p.cyc_mode = true;
  queue_cycle_options(cx, p, -1, "");
  texts.clear();
  for (const TMsg_rec* m = cx.first_msg; m; m = m->next) texts.push_back(m->message);
  EXPECT_EQ(texts, (std::vector<std::string>{"MSG_CLASS", "0", "PFLMODE", "2", "RANDOM_FERT", "20", "AUTOFERT", "3",
                                             "DYNSPARM", "ON", "LYSIMETER", "ON", "CYCLMODE", "ON"}));
}

}  // namespace
