// The demo plot run the ways users run it: the built program from the
// command line against this harness, the unit mode on a monthly climate
// database, and a run on a fixed climate year.
#include "gorvo_build_paths.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "frame/observations.h"
#include "frame/run_line.h"
#include "platform/db.h"
#include "tests/e2e/day_observer.h"
#include "tests/e2e/demo_plot.h"

using gorvo::e2e::demo_plot;
namespace db = gorvo::platform;

namespace {

// The built program on `args`, headless, with its settings in `config_dir`;
// the exit status (-1 when it did not end normally).
int run_program(const std::string& config_dir, const std::string& work_dir, const std::vector<std::string>& args,
                std::string& err) {
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("GORVO_CONFIG_DIR", QString::fromStdString(config_dir));
  e.remove("DISPLAY");
  e.remove("WAYLAND_DISPLAY");
  e.remove("QT_QPA_PLATFORM");
  p.setProcessEnvironment(e);
  p.setWorkingDirectory(QString::fromStdString(work_dir));
  QStringList a;
  for (const std::string& s : args) a << QString::fromStdString(s);
  p.start(QString::fromStdString(std::string(GORVO_TEST_BINARY_DIR) + "/gorvo"), a);
  if (!p.waitForStarted(30000) || !p.waitForFinished(600000)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  err = p.readAllStandardError().toStdString();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

long long count(const demo_plot& plot, const std::string& sql) {
  return plot.env.db().query_value(sql)->integer();
}

}  // namespace

// The harness and the command line (what scripts/demo runs) simulate the
// same: every result variable of two demo years, row for row and value for
// value. The first year holds the correction by the measured soil carbon of
// 01.03.2001, which needs the observation manager of the program's start-up.
TEST(DemoAsFromTheCommandLine, HarnessWritesTheSameRowsAsTheProgram) {
  demo_plot plot;
  plot.select_all_results();
  const std::string line = plot.run_line("01.01.2001", "31.12.2002", "RS_SAME", 30);

  // The program's own data path, with a copy of the database as it is now.
  const std::string cli = plot.env.dir() + "cli/";
  const std::string cli_db = cli + "gorvo_demo.db";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cli + "sysdat")));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cli + "config")));
  ASSERT_TRUE(QFile::copy(QString::fromStdString(plot.env.data_path() + "DEM.per"),
                          QString::fromStdString(cli + "DEM.per")));
  std::ofstream(cli + "config/gorvo.ini", std::ios::binary) << gorvo::e2e::demo_switches;
  plot.env.db().exec("VACUUM INTO ?", {cli_db});

  std::vector<std::string> args{"PDB=" + cli_db};
  for (const std::string& token : run_line_tokens(line))
    args.push_back(token.rfind("DP=", 0) == 0 ? "DP=" + cli : token);
  std::string err;
  ASSERT_EQ(run_program(cli + "config", cli, args, err), 0) << err;

  // The plot's corrections by measured values are at hand on every day.
  gorvo::e2e::day_observer observer;
  int days_with_corrections = 0;
  observer.on_day_end = [&](const sysstat&) {
    if (cur_observations && cur_observations->correction_count > 0) ++days_with_corrections;
  };
  ASSERT_TRUE(plot.run(line));
  EXPECT_EQ(days_with_corrections, 365 * 2);
  plot.env.db().exec("ATTACH DATABASE ? AS cli", {cli_db});
  const long long rows = count(plot, "select count(*) from RS_SAME");
  EXPECT_GT(rows, 24 * 100) << "24 months of every result variable";
  EXPECT_EQ(count(plot, "select count(*) from cli.RS_SAME"), rows);
  const std::string columns = "select datum, merkmal_id, objekt_id, wert from ";
  EXPECT_EQ(count(plot, "select count(*) from (" + columns + "RS_SAME except " + columns + "cli.RS_SAME)"), 0);
  EXPECT_EQ(count(plot, "select count(*) from (" + columns + "cli.RS_SAME except " + columns + "RS_SAME)"), 0);
  plot.env.db().exec("DETACH DATABASE cli");
}

// The unit mode reads the month's climate of its unit from the database
// that WP= names (table <station>gvowet).
TEST(DemoUnitMode, OneYearOnAMonthlyClimateDatabase) {
  demo_plot plot;
  plot.select_results({100, 110, 116});
  const std::string file = plot.env.dir() + "units.db";
  {
    db::connection c("demo_unit_climate");
    c.open(file, db::open_mode::create);
    c.exec_script(
        "CREATE TABLE DEMgvowet (UNITS_N INTEGER, YEAR INTEGER, MON INTEGER, LTEM REAL, GLOB REAL, NIED REAL)");
    // Central European months: °C, J/cm² a day, mm a month.
    const double ltem[] = {0.5, 1.5, 4.5, 8.5, 13.5, 16.5, 18.0, 17.5, 14.0, 9.5, 4.5, 1.5};
    const double glob[] = {250, 480, 850, 1300, 1700, 1850, 1800, 1550, 1100, 650, 300, 200};
    const double nied[] = {45, 38, 44, 42, 58, 68, 72, 64, 48, 42, 50, 52};
    for (int m = 1; m <= 12; ++m)
      c.exec("INSERT INTO DEMgvowet VALUES (7, 2001, ?, ?, ?, ?)", {m, ltem[m - 1], glob[m - 1], nied[m - 1]});
    c.close();
  }
  ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "31.12.2001", "RS_UNIT", 30, "UNIT=7 WP=" + file)));
  EXPECT_EQ(count(plot, "select count(*) from RS_UNIT"), 12 * 3);
  EXPECT_EQ(count(plot, "select count(*) from RS_UNIT where wert is null"), 0);
  bool unit_climate = false;
  for (const std::string& l : plot.message_lines())
    unit_climate |= l.find("climate data from access database; scenario=DEM, unit_n=7") != std::string::npos;
  EXPECT_TRUE(unit_climate);
  // Ten rain days a month deliver the month's precipitation in full
  // (corrected for gauge losses, so at least the measured 623 mm).
  EXPECT_GE(plot.env.db().query_value("select sum(wert) from RS_UNIT where merkmal_id = 100")->real(), 623);
}

// With a fixed climate year (W= token of more than five characters: the
// station DEM05 and the year 1905) every day takes the weather of 1905,
// while the result rows carry the dates of the run's own years.
TEST(DemoFixedClimateYear, ResultRowsCarryTheDatesOfTheRun) {
  demo_plot plot;
  plot.select_results({100, 116});
  // The station DEM05 holds 1905: the weather of 2005 (both common years).
  plot.env.exec(
      "insert into gvo_cldat (wstat, DATUM, KIND, WIDX, LTEM, NIED, N, GLOB, SONN, LTMAX, LTMIN, WINDSPEED, LFEU, "
      "PET, GWD, NCGW, soil_temp, soil_theta, EDI, AWRI) "
      "select 'DEM05', '1905' || substr(DATUM, 5), KIND, 'DEM05_1905', LTEM, NIED, N, GLOB, SONN, LTMAX, LTMIN, "
      "WINDSPEED, LFEU, PET, GWD, NCGW, soil_temp, soil_theta, EDI, AWRI from gvo_cldat "
      "where wstat = 'DEM' and DATUM like '2005-%'");
  std::string line = plot.run_line("01.01.2001", "31.12.2003", "RS_FIX", 30);
  line.replace(line.find(" W=DEM "), 7, " W=DEM05 ");
  ASSERT_TRUE(plot.run(line));
  EXPECT_EQ(count(plot, "select count(*) from RS_FIX"), 36 * 2);
  EXPECT_EQ(count(plot, "select count(*) from RS_FIX where datum < '2001-01-01' or datum > '2003-12-31'"), 0);
  EXPECT_EQ(count(plot, "select count(distinct substr(datum, 1, 7)) from RS_FIX"), 36);
  // Every year got the same weather: the corrected rain of the three years is equal.
  const auto rain = [&](const char* year) {
    return plot.env.db()
        .query_value(std::string("select sum(wert) from RS_FIX where merkmal_id = 100 and datum like '") + year +
                     "-%'")
        ->real();
  };
  EXPECT_NEAR(rain("2001"), rain("2003"), 1e-9);
  EXPECT_NEAR(rain("2002"), rain("2003"), 1e-9);
}

// A run past the last day of its station's weather goes on with generated
// weather; the message file says from which day and why, as standard error
// does, and names the column where a day's row lacks a value.
TEST(DemoPastItsWeather, TheMessageFileSaysWhyTheGeneratorTookOver) {
  struct past_case {
    const char* name;
    const char* change;  // of the station's rows
    std::string why;
  };
  const past_case cases[] = {
      {"no row", "delete from gvo_cldat where wstat = 'DEM' and DATUM >= '2010-03-01'",
       "station DEM has no weather for this day"},
      {"no value", "update gvo_cldat set LTEM = NULL where wstat = 'DEM' and DATUM = '2010-03-01'",
       "climate data of DEM on 01.03.2010: LTEM is NULL"},
  };
  for (const past_case& c : cases) {
    SCOPED_TRACE(c.name);
    demo_plot plot;
    plot.env.exec(c.change);
    plot.select_results({100});
    ASSERT_TRUE(plot.run(plot.run_line("01.01.2010", "31.03.2010", "RS_PAST", 30)));
    std::vector<std::string> said;  // the lines without their numbers
    for (const std::string& l : plot.message_lines()) said.push_back(l.substr(l.find(": ") + 2));
    const auto at = [&](const std::string& text) { return std::find(said.begin(), said.end(), text) - said.begin(); };
    const auto from = at("01.03.2010: generated weather from this day to the end of the run");
    ASSERT_LT(from, static_cast<long>(said.size())) << ::testing::PrintToString(said);
    EXPECT_LT(at(c.why), from) << ::testing::PrintToString(said);
    EXPECT_EQ(count(plot, "select count(*) from RS_PAST"), 3);
  }
}
