// Runs of the plot network: the start day and run line of each plot, and
// the built program called with DBCALL on a network of three plots in two
// data sets, twice, the second time from the merged states.
#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/run_line.h"
#include "frame/state_records.h"
#include "frame/status_catalogue.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/test_env.h"
#include "workbench/main_window.h"
#include "command_line/network_runs.h"
#include "workbench/program_start.h"

using gorvo::test::TestEnv;

namespace {

network_row row_121() {
  network_row r;
  r.net_id = 1;
  r.obj = "7";
  r.fname = "D";
  r.snr = 12;
  r.utlg = 1;
  r.prfl = "P1";
  r.wst = "W1";
  r.rf = 0.95;
  r.stopdat = "2019-12-31";
  return r;
}

TEST(NetworkStart, DayAfterTheStopDateOrTheStartDate) {
  network_row r = row_121();
  EXPECT_EQ(network_start(r).value_or("-"), "01.01.2020");
  r.stopdat = "2020-02-28";
  EXPECT_EQ(network_start(r).value_or("-"), "29.02.2020");
  r.stopdat.clear();
  r.startdat = "2001-03-15";
  EXPECT_EQ(network_start(r).value_or("-"), "15.03.2001");
  r.startdat.clear();
  EXPECT_FALSE(network_start(r).has_value());
}

TEST(NetworkRunLine, GeneratedStateOrTheMergedRecord) {
  network_call call{"31.12.2020", "/d", "r", false};
  network_row r = row_121();
  EXPECT_EQ(network_run_line(r, "01.01.2020", call),
            "A=01.01.2020 E=31.12.2020 D=D S=__121 O=7 W=W1 RF=0.95 P=P1 R=r DP=/d OF=1"
            " W- P- G+ L- Z- D- K+ S+ SS GO ");
  call.stc_on = true;
  r.srecno = 2;
  EXPECT_EQ(network_run_line(r, "01.01.2020", call),
            "A=01.01.2020 E=31.12.2020 D=D S=__121 O=7 W=W1 RF=0.95 P=P1 R=r DP=/d OF=1"
            " W- P- G+ L- Z- D- K+ S- GO ST=/d/D.stc#2");
  for (std::optional<long long> none : {std::optional<long long>(-99), std::optional<long long>(0),
                                        std::optional<long long>()}) {
    r.srecno = none;
    EXPECT_NE(network_run_line(r, "01.01.2020", call).find(" S+ SS GO "), std::string::npos);
  }
  // A data path with a blank goes in quotes, in DP= and in the catalogue of
  // ST=, and the run line's reader takes both back whole.
  call.data_path = "/my d'ata";
  r.srecno = 2;
  const std::string line = network_run_line(r, "01.01.2020", call);
  EXPECT_NE(line.find(" DP=\"/my d'ata\" OF=1"), std::string::npos) << line;
  const std::vector<std::string> tokens = run_line_tokens(line);
  EXPECT_NE(std::find(tokens.begin(), tokens.end(), "DP=/my d'ata"), tokens.end()) << line;
  EXPECT_EQ(tokens.back(), "ST=/my d'ata/D.stc#2") << line;
}

// ---- the call, with stand-in runs ------------------------------------------------------

// One network with two links: object 7 on plot D/___10 and object 8 on plot
// D/___20, both stopped at the end of 2019.
const char* const small_network =
    "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ, STOPDAT) values ('D', 1, 0, 'a', '2019-12-31'),"
    " ('D', 2, 0, 'b', '2019-12-31');"
    "insert into net (Id, active) values (1, 1);"
    "insert into netsoil (soil_id, profile) values (1, 'P1');"
    "insert into netclim (climate_id, wstat) values (1, 'W1');"
    "insert into gvo_link (net_id, plot_id, soil_id, climate_id, R_faktor, gvo_call) values"
    " (1, 7, 1, 1, 1, 1), (1, 8, 1, 1, 1, 1);"
    "insert into netplot (net_id, plot_id, fname, snr, utlg, srecno) values (1, 7, 'D', 1, 0, 5), (1, 8, 'D', 2, 0, 6)";

// A stand-in for the map run: it leaves the object's final state as the
// run frame does (an empty file, then one state appended).
void leave_state(const std::string& dir, const std::string& obj, int day) {
  const std::string file = dir + "GISD" + obj + ".stc";
  QFile::remove(QString::fromStdString(file));
  QFile f(QString::fromStdString(file));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  statrec s;
  s.tag = day;
  s.jahr = 2020;
  int link = -1;
  stc_append(file, s, link);
}

TEST(RunNetwork, RefusesAMissingEndDateOrResultTableBeforeAnyRun) {
  TestEnv env{TestEnv::with_schema, small_network};
  int runs = 0;
  auto run = [&](const std::string&) {
    ++runs;
    return job_outcome{};
  };
  auto quiet = [](const std::string&) {};
  for (const network_call& call : {network_call{"*", env.dir(), "r", false}, network_call{"31.02.2020", env.dir(), "r", false},
                                   network_call{"31.12.2020", env.dir(), "*", false}}) {
    try {
      run_network(env.db(), call, run, quiet);
      ADD_FAILURE() << call.end << " " << call.rs;
    } catch (const gorvo::platform::program_end& e) {
      EXPECT_EQ(e.status, 1);
    }
  }
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(env.db().query_value("select count(*) from gvo_fxdat where STOPDAT = '2019-12-31'")->integer(), 2);
}

TEST(RunNetwork, AnEmptySelectionRunsNothing) {
  TestEnv env;
  int runs = 0;
  std::string notes;
  run_network(
      env.db(), {"31.12.2020", env.dir(), "r", false},
      [&](const std::string&) {
        ++runs;
        return job_outcome{};
      },
      [&](const std::string& n) { notes += n; });
  EXPECT_EQ(runs, 0);
  EXPECT_NE(notes.find("nothing was run"), std::string::npos);
}

// The catalogue of an earlier call: records 1 to 6, record i of day 100 + i.
void earlier_catalogue(const std::string& file) {
  stc_create(file);
  for (int i = 1; i <= 6; ++i) {
    statrec s;
    s.tag = 100 + i;
    s.jahr = 2019;
    int link = -1;
    stc_append(file, s, link);
  }
}

std::string file_bytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

const line_runner object_8_fails(const std::string& dir, std::vector<std::string>& lines) {
  return [&lines, dir](const std::string& line) -> job_outcome {
    lines.push_back(line);
    if (line.find(" O=7 ") == std::string::npos)
      return {job_outcome::end::fatal, "GVE 10:  profile not found  P1", 1, false};
    leave_state(dir, "7", 366);
    return {};
  };
}

TEST(RunNetwork, APlotWhoseRunFailedKeepsItsStopDateAndItsState) {
  TestEnv env{TestEnv::with_schema, small_network};
  const std::string dp = env.data_path().substr(0, env.data_path().size() - 1);
  earlier_catalogue(env.data_path() + "D.stc");
  const std::string before = file_bytes(env.data_path() + "D.stc");
  std::vector<std::string> lines;
  std::string notes;
  const network_report report = run_network(env.db(), {"31.12.2020", dp, "r", true},
                                            object_8_fails(env.data_path(), lines),
                                            [&](const std::string& n) { notes += n + "\n"; });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" S- GO ST=" + dp + "/D.stc#5"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" S- GO ST=" + dp + "/D.stc#6"), std::string::npos) << lines[1];
  EXPECT_NE(notes.find("D:___20 (object 8) failed: GVE 10:  profile not found  P1"), std::string::npos) << notes;
  EXPECT_EQ(report.plots, 2);
  EXPECT_EQ(report.series.failure_lines(), "plot D:___20 (object 8): GVE 10:  profile not found  P1");
  EXPECT_EQ(network_failure_text(report),
            "DBCALL: 1 of 2 plots failed; the others were merged and their stop dates advanced:\n"
            "plot D:___20 (object 8): GVE 10:  profile not found  P1");
  EXPECT_EQ(network_summary(report, {"31.12.2020", dp, "r", true}, 730),
            "gorvo: network run to 31.12.2020 ended; 2 plots: 1 run, 1 failed; 730 rows written to table RS_r of " +
                gorvo::platform::main_db().path());
  auto db = env.db();
  EXPECT_EQ(db.query_value("select STOPDAT from gvo_fxdat where SNR = 1")->text(), "2020-12-31");
  EXPECT_EQ(db.query_value("select STOPDAT from gvo_fxdat where SNR = 2")->text(), "2019-12-31");
  // Object 7 has its new state, object 8 the state it had (old record 6).
  EXPECT_EQ(db.query_value("select srecno from netplot where plot_id = 7")->integer(), 1);
  EXPECT_EQ(db.query_value("select srecno from netplot where plot_id = 8")->integer(), 2);
  EXPECT_EQ(stc_size(env.data_path() + "D.stc"), 3);
  EXPECT_EQ(stc_read(env.data_path() + "D.stc", 1).tag, 366);
  EXPECT_EQ(stc_read(env.data_path() + "D.stc", 2).tag, 106);
  EXPECT_EQ(file_bytes(env.data_path() + "D.bst"), before);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(env.data_path() + "D.stc.new")));

  // The next call runs object 8 again over the same period, from its state.
  lines.clear();
  notes.clear();
  run_network(
      env.db(), {"31.12.2021", dp, "r", true},
      [&](const std::string& line) {
        lines.push_back(line);
        return job_outcome{};
      },
      [&](const std::string& n) { notes += n + "\n"; });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("A=01.01.2021 E=31.12.2021 ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("A=01.01.2020 E=31.12.2021 ")) << lines[1];
  EXPECT_NE(lines[1].find(" S- GO ST=" + dp + "/D.stc#2"), std::string::npos) << lines[1];
  EXPECT_EQ(notes.find("generated state"), std::string::npos) << notes;
}

// The database refuses the merge's writes (a full disk, a lock time-out): the
// catalogue, its backup and the network tables stay as they were, so that
// the next call starts every plot where it stood.
TEST(RunNetwork, AMergeTheDatabaseRefusesChangesNothing) {
  TestEnv env{TestEnv::with_schema, small_network};
  const std::string dp = env.data_path().substr(0, env.data_path().size() - 1);
  earlier_catalogue(env.data_path() + "D.stc");
  gorvo::platform::write_lines(env.data_path() + "D.bst", {"the backup of the call before"});
  const std::string stc_before = file_bytes(env.data_path() + "D.stc");
  const std::string bst_before = file_bytes(env.data_path() + "D.bst");
  env.exec("create trigger full_disk before update of STOPDAT on gvo_fxdat"
           " begin select raise(ABORT, 'database or disk is full'); end");
  std::vector<std::string> lines;
  EXPECT_THROW(run_network(env.db(), {"31.12.2020", dp, "r", true}, object_8_fails(env.data_path(), lines),
                           [](const std::string&) {}),
               gorvo::platform::db_error);
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(file_bytes(env.data_path() + "D.stc"), stc_before);
  EXPECT_EQ(file_bytes(env.data_path() + "D.bst"), bst_before);
  for (const char* temp : {"D.stc.new", "D.bst.new"})
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(env.data_path() + temp))) << temp;
  auto db = env.db();
  EXPECT_EQ(db.query_value("select srecno from netplot where plot_id = 7")->integer(), 5);
  EXPECT_EQ(db.query_value("select srecno from netplot where plot_id = 8")->integer(), 6);
  EXPECT_EQ(db.query_value("select count(*) from gvo_fxdat where STOPDAT = '2019-12-31'")->integer(), 2);

  // Once the database takes writes again the same call goes through.
  env.exec("drop trigger full_disk");
  lines.clear();
  run_network(env.db(), {"31.12.2020", dp, "r", true}, object_8_fails(env.data_path(), lines),
              [](const std::string&) {});
  EXPECT_EQ(env.db().query_value("select srecno from netplot where plot_id = 8")->integer(), 2);
  EXPECT_EQ(file_bytes(env.data_path() + "D.bst"), stc_before);
}

// ---- the built program --------------------------------------------------------------

// Objects 101 and 102 in DEMO_ (fields 1 and 8), 103 in NET2_ (field 1),
// all on the demo site with the demo plot's measures; field 8 has never
// run (no stop date) and leaves out the mineral fertilisations of 2002
// (intensity 0).
const char* const network =
    "update gvo_fxdat set STOPDAT = '2001-12-31' where fname = 'DEMO_' and SNR = 1;"
    "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, IMMISSION, LTEM, NIED, CREP, NLEVEL, NFK0,"
    " GEOBREITE, STARTDAT, STOPDAT, WMZ) select 'DEMO_', 8, 0, 'net b', STANDORT, WETTER, IMMISSION, LTEM, NIED,"
    " CREP, NLEVEL, NFK0, GEOBREITE, '2002-01-01', NULL, WMZ from gvo_fxdat where fname = 'DEMO_' and SNR = 1;"
    "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, IMMISSION, LTEM, NIED, CREP, NLEVEL, NFK0,"
    " GEOBREITE, STARTDAT, STOPDAT, WMZ) select 'NET2_', 1, 0, 'net c', STANDORT, WETTER, IMMISSION, LTEM, NIED,"
    " CREP, NLEVEL, NFK0, GEOBREITE, STARTDAT, '2001-12-31', WMZ from gvo_fxdat where fname = 'DEMO_' and SNR = 1;"
    "delete from net; delete from gvo_link; delete from netplot; delete from gvo_madat_f; delete from gvo_mplot;"
    "delete from netsoil; delete from netclim;"
    "insert into net (Id, active) values (1, 1), (2, 0);"
    "insert into netsoil (soil_id, profile) values (1, 'LOESS1');"
    "insert into netclim (climate_id, wstat) values (1, 'DEM');"
    "insert into gvo_link (net_id, plot_id, soil_id, climate_id, R_faktor, gvo_call) values"
    " (1, 101, 1, 1, 1, 1), (1, 102, 1, 1, 1, 1), (1, 103, 1, 1, 1, 1), (1, 104, 1, 1, 1, 0), (2, 105, 1, 1, 1, 1);"
    "insert into netplot (net_id, plot_id, fname, snr, utlg, srecno) values"
    " (1, 101, 'DEMO_', 1, 0, NULL), (1, 102, 'DEMO_', 8, 0, NULL), (1, 103, 'NET2_', 1, 0, NULL),"
    " (1, 104, 'DEMO_', 1, 0, NULL), (2, 105, 'DEMO_', 1, 0, NULL);"
    "insert into gvo_madat_f (fname, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN)"
    " select p.f, p.s, 0, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN from gvo_madat,"
    " (select 'DEMO_' as f, 1 as s union all select 'DEMO_', 8 union all select 'NET2_', 1) p"
    " where FNAME = 'DEMO_' and SNR = 1;"
    "insert into gvo_mplot (plot_id, ma_id, intensity) select 102, \"key\", 0 from gvo_madat_f"
    " where fname = 'DEMO_' and SNR = 8 and MACODE = 4 and DATUM like '2002-%';"
    "update GVO_RSLT set AUSWAHL = ' '; update GVO_RSLT set AUSWAHL = '*' where RESULTNR in (116, 119)";

class NetworkBinary : public ::testing::Test {
 protected:
  NetworkBinary() : env(TestEnv::with_schema, gorvo::test::demo_rows()) {
    gorvo::test::make_demo_data_path(env.data_path());
    env.exec(network);
    env.db().close();  // the program opens it itself
  }
  ~NetworkBinary() override { env.db().close(); }
  gorvo::test::process_result dbcall(std::vector<std::string> extra) {
    std::vector<std::string> args = {"PDB=" + env.db_path(), "DBCALL", "DP=" + dp(), "RS=net"};
    args.insert(args.end(), extra.begin(), extra.end());
    return gorvo::test::run_gorvo(args, {env.config_dir(), env.dir(), {}});
  }
  std::string dp() const { return env.data_path().substr(0, env.data_path().size() - 1); }
  gorvo::platform::connection db() {
    gorvo::platform::connection c;
    if (!c.is_open()) c.open(env.db_path());
    return c;
  }
  long long value(const std::string& sql) { return db().query_value(sql)->integer(); }
  std::string text(const std::string& sql) { return db().query_value(sql)->text(); }
  const std::string in_network =
      " and ((fname = 'DEMO_' and SNR in (1, 8)) or (fname = 'NET2_' and SNR = 1))";
  bool exists(const std::string& name) { return QFileInfo::exists(QString::fromStdString(env.data_path() + name)); }
  TestEnv env;
};

TEST_F(NetworkBinary, WithoutAnEndDateNothingRuns) {
  gorvo::test::process_result r = dbcall({});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("E=dd.mm.yyyy"), std::string::npos) << r.err;
  EXPECT_FALSE(exists("GISDEMO_101.stc"));
  EXPECT_FALSE(exists("DEMO_.stc"));
  EXPECT_EQ(text("select STOPDAT from gvo_fxdat where fname = 'DEMO_' and SNR = 1"), "2001-12-31");
}

TEST_F(NetworkBinary, TwoCallsRunMergeAndContinueEveryPlot) {
  stc_create(env.data_path() + "DEMO_.stc");  // the catalogue of an earlier call
  gorvo::test::process_result r = dbcall({"E=31.12.2002"});
  ASSERT_TRUE(r.finished);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* obj : {"101", "102"}) EXPECT_TRUE(exists(std::string("GISDEMO_") + obj + ".MSG")) << obj;
  EXPECT_TRUE(exists("GISNET2_103.MSG"));
  EXPECT_FALSE(exists("GISDEMO_104.MSG"));  // not called
  EXPECT_FALSE(exists("GISDEMO_105.MSG"));  // network not active

  EXPECT_TRUE(exists("DEMO_.bst"));
  EXPECT_EQ(stc_size(env.data_path() + "DEMO_.stc"), 3);
  EXPECT_EQ(stc_size(env.data_path() + "NET2_.stc"), 2);
  EXPECT_EQ(value("select srecno from netplot where plot_id = 101"), 1);
  EXPECT_EQ(value("select srecno from netplot where plot_id = 102"), 2);
  EXPECT_EQ(value("select srecno from netplot where plot_id = 103"), 1);
  EXPECT_TRUE(db().query_value("select srecno from netplot where plot_id = 104")->is_null());
  EXPECT_EQ(value("select count(*) from gvo_fxdat where STOPDAT = '2002-12-31'" + in_network), 3);
  // The plot that never ran started at its start date; every object ran 2002.
  for (const char* obj : {"101", "102", "103"}) {
    EXPECT_EQ(text(std::string("select min(datum) from RS_net where objekt_id = ") + obj), "2002-01-01") << obj;
    EXPECT_EQ(text(std::string("select max(datum) from RS_net where objekt_id = ") + obj), "2002-12-31") << obj;
  }
  // Object 102 left out the year's mineral fertilisations.
  const double input_101 = db().query_value("select sum(wert) from RS_net where merkmal_id = 119 and objekt_id = 101")->real();
  const double input_102 = db().query_value("select sum(wert) from RS_net where merkmal_id = 119 and objekt_id = 102")->real();
  EXPECT_GT(input_101, input_102 + 1);
  EXPECT_EQ(value("select count(*) from RS_net where wert <> wert"), 0);  // no NaN
  // One line on the standard output says what the call did.
  const std::string first_call = "gorvo: network run to 31.12.2002 ended; 3 plots: 3 run, 0 failed; " +
                                 std::to_string(value("select count(*) from RS_net")) +
                                 " rows written to table RS_net of " + env.db_path() + "\n";
  EXPECT_NE(r.out.find(first_call), std::string::npos) << r.out;

  // The next period from the merged states.
  r = dbcall({"E=31.12.2003", "STC_ON"});
  ASSERT_TRUE(r.finished);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("generated state"), std::string::npos) << r.err;
  EXPECT_EQ(value("select count(*) from gvo_fxdat where STOPDAT = '2003-12-31'" + in_network), 3);
  for (const char* obj : {"101", "102", "103"})
    EXPECT_EQ(text(std::string("select min(datum) from RS_net where objekt_id = ") + obj), "2003-01-01") << obj;
  EXPECT_EQ(stc_size(env.data_path() + "DEMO_.stc"), 3);
  EXPECT_EQ(stc_size(env.data_path() + "DEMO_.bst"), 3);
  // Each object's rows of the first call were replaced: the count is of this call's rows alone.
  EXPECT_NE(r.out.find("3 plots: 3 run, 0 failed; " + std::to_string(value("select count(*) from RS_net")) + " rows"),
            std::string::npos)
      << r.out;
}

// What a call leaves: every result row (ids included), the network's
// states and stop dates, the catalogues, the plots' map-run messages, and
// the lines it says about the plots.
struct call_result {
  std::vector<std::string> rows, network, said;
  std::map<std::string, std::string> files;
};

// What the call says of its plots: the notes and the summary, without the
// warnings of each run.
std::vector<std::string> said_about_plots(const gorvo::test::process_result& r) {
  std::vector<std::string> out;
  for (const std::string& text : {r.out, r.err})
    for (const QString& line : QString::fromStdString(text).split('\n'))
      if (line.startsWith("gorvo: DBCALL") || line.startsWith("gorvo: plot ") || line.startsWith("gorvo: network run"))
        out.push_back(line.toStdString());
  return out;
}

// The call run one plot after another and on three workers: the same rows
// in the same order, the same merged states, the same notes. Object 102's
// network plot leaves out the fertilisations of 2002, which only a run that
// knows itself part of the network sees; object 106 has a soil the database
// does not know, and fails either way while the others go on.
TEST_F(NetworkBinary, ThreeWorkersLeaveWhatTheRunsOneAfterTheOtherLeave) {
  db().exec_script(
      "insert into netsoil (soil_id, profile) values (2, 'NOSOIL');"
      "insert into gvo_link (net_id, plot_id, soil_id, climate_id, R_faktor, gvo_call) values (1, 106, 2, 1, 1, 1);"
      "insert into netplot (net_id, plot_id, fname, snr, utlg, srecno) values (1, 106, 'DEMO_', 1, 0, NULL)");
  db().close();
  const QString database = QString::fromStdString(env.db_path());
  QFile::remove(database + ".before");
  ASSERT_TRUE(QFile::copy(database, database + ".before"));
  const QStringList files_before = QDir(QString::fromStdString(env.data_path())).entryList(QDir::Files);

  auto call = [&](int workers) {
    gorvo::platform::settings::write_int(gorvo::platform::settings::gorvo_key, "pool_workers", workers);
    const gorvo::test::process_result r = dbcall({"E=31.12.2002"});
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.status, 1) << r.err;  // object 106 failed
    call_result c;
    c.said = said_about_plots(r);
    auto rows = db().query("select id, datum, merkmal_id, objekt_id, wert from RS_net order by id");
    while (rows.next()) {
      std::string row;
      for (int i = 0; i < 5; ++i) row += rows.as_string(i) + " ";
      c.rows.push_back(row);
    }
    auto net = db().query(
        "select netplot.plot_id, srecno, STOPDAT from netplot join gvo_fxdat on gvo_fxdat.fname = netplot.fname"
        " and gvo_fxdat.SNR = netplot.snr and gvo_fxdat.UTLG = netplot.utlg order by netplot.plot_id");
    while (net.next()) c.network.push_back(net.as_string(0) + " " + net.as_string(1, "NULL") + " " + net.as_string(2, "NULL"));
    for (const char* name : {"DEMO_.stc", "NET2_.stc", "GISDEMO_101.stc", "GISDEMO_102.stc", "GISNET2_103.stc"})
      c.files[name] = file_bytes(env.data_path() + name);
    // The messages, but for the line that names the folder the run wrote
    // into (a worker's own).
    for (const char* name : {"GISDEMO_101.MSG", "GISDEMO_102.MSG", "GISNET2_103.MSG", "GISDEMO_106.MSG"}) {
      std::string kept = exists(name) ? "" : "<missing>";
      for (const std::string& line : exists(name) ? gorvo::platform::read_lines(env.data_path() + name)
                                                  : std::vector<std::string>{})
        if (line.find("Datapath:") == std::string::npos) kept += line + "\n";
      c.files[name] = kept;
    }
    db().close();
    return c;
  };

  const call_result serial = call(1);
  ASSERT_GT(serial.rows.size(), 3u * 365u);
  EXPECT_NE(std::find(serial.said.begin(), serial.said.end(),
                      "gorvo: DBCALL: plot DEMO_:___10 (object 106) failed: GVE 10:  profile not found  NOSOIL;"
                      " its stop date and state stay as they were"),
            serial.said.end());

  // The same call again on the database and data path as they were.
  ASSERT_TRUE(QFile::remove(database));
  ASSERT_TRUE(QFile::copy(database + ".before", database));
  for (const QString& f : QDir(QString::fromStdString(env.data_path())).entryList(QDir::Files))
    if (!files_before.contains(f)) QFile::remove(QString::fromStdString(env.data_path()) + f);
  const call_result pooled = call(3);
  EXPECT_EQ(pooled.said, serial.said);
  EXPECT_EQ(pooled.network, serial.network);
  for (const auto& [name, bytes] : serial.files) EXPECT_TRUE(pooled.files.at(name) == bytes) << name;
  ASSERT_EQ(pooled.rows.size(), serial.rows.size());
  EXPECT_TRUE(pooled.rows == serial.rows);  // not printed: thousands of rows
  for (size_t i = 0; i < serial.rows.size(); ++i)
    if (pooled.rows[i] != serial.rows[i]) {
      ADD_FAILURE() << "first different row: " << pooled.rows[i] << " against " << serial.rows[i];
      break;
    }
}

// The parent of a pooled call killed half way (kill -9): every plot whose
// rows were merged before keeps them, committed, ids included, as the call
// one plot after the other writes them.
TEST_F(NetworkBinary, AKilledPooledCallKeepsTheRowsOfThePlotsMergedBefore) {
  std::string more;
  for (int plot = 201; plot <= 210; ++plot)
    more += "insert into gvo_link (net_id, plot_id, soil_id, climate_id, R_faktor, gvo_call) values (1, " +
            std::to_string(plot) + ", 1, 1, 1, 1); insert into netplot (net_id, plot_id, fname, snr, utlg, srecno)"
            " values (1, " + std::to_string(plot) + ", 'DEMO_', 1, 0, NULL);";
  db().exec_script(more);
  db().close();
  const QString database = QString::fromStdString(env.db_path());
  QFile::remove(database + ".before");
  ASSERT_TRUE(QFile::copy(database, database + ".before"));
  using rows = std::map<long long, std::vector<std::string>>;
  auto rows_by_object = [&] {
    rows out;
    auto c = db().query("select objekt_id, id, datum, merkmal_id, wert from RS_net order by id");
    while (c.next()) out[c.as_int64(0)].push_back(c.as_string(1) + " " + c.as_string(2) + " " + c.as_string(3) + " " + c.as_string(4));
    return out;
  };

  gorvo::platform::settings::write_int(gorvo::platform::settings::gorvo_key, "pool_workers", 1);
  const gorvo::test::process_result serial = dbcall({"E=31.12.2011"});
  ASSERT_EQ(serial.status, 0) << serial.err;
  const rows serial_rows = rows_by_object();
  db().close();
  ASSERT_EQ(serial_rows.size(), 13u);

  ASSERT_TRUE(QFile::remove(database));
  ASSERT_TRUE(QFile::copy(database + ".before", database));
  gorvo::platform::settings::write_int(gorvo::platform::settings::gorvo_key, "pool_workers", 2);
  std::unique_ptr<QProcess> call = gorvo::test::start_gorvo(
      {"PDB=" + env.db_path(), "DBCALL", "DP=" + dp(), "RS=net", "E=31.12.2011"}, {env.config_dir(), env.dir(), {}});
  auto objects_merged = [&] {
    try {
      gorvo::platform::connection c("watch");
      c.open(env.db_path());
      const long long n = c.table_exists("RS_net")
                              ? c.query_value("select count(distinct objekt_id) from RS_net")->integer()
                              : 0;
      c.close();
      return n;
    } catch (const std::exception&) {
      return 0LL;  // locked for a moment by the merge
    }
  };
  bool half_way = false;
  for (int i = 0; i < 6000 && !half_way && call->state() != QProcess::NotRunning; ++i) {
    half_way = objects_merged() >= 3;
    if (!half_way) call->waitForFinished(20);
  }
  ASSERT_TRUE(half_way) << "the call ended before it was killed";
  ASSERT_NE(call->state(), QProcess::NotRunning) << "the call ended before it was killed";
  call->kill();
  call->waitForFinished(10000);

  const rows kept = rows_by_object();
  db().close();
  EXPECT_GE(kept.size(), 3u);
  EXPECT_LT(kept.size(), 13u);
  for (const auto& [object, object_rows] : kept)
    EXPECT_TRUE(serial_rows.count(object) && serial_rows.at(object) == object_rows) << object;
  // The plots kept their stop dates: the call did not reach its end.
  EXPECT_EQ(value("select count(*) from gvo_fxdat where STOPDAT = '2011-12-31'" + in_network), 0);
}

// The README's call on the demo's own network.
TEST(NetworkDemo, TheReadmeCallRunsTheDemoNetwork) {
  TestEnv env(TestEnv::with_schema, gorvo::test::demo_rows());
  gorvo::test::make_demo_data_path(env.data_path());
  env.db().close();
  const std::string dp = env.data_path().substr(0, env.data_path().size() - 1);
  gorvo::test::process_result r = gorvo::test::run_gorvo(
      {"PDB=" + env.db_path(), "DBCALL", "E=31.12.2011", "DP=" + dp, "RS=net"}, {env.config_dir(), env.dir(), {}});
  ASSERT_TRUE(r.finished);
  ASSERT_EQ(r.status, 0) << r.err;
  gorvo::platform::connection db;
  db.open(env.db_path());
  EXPECT_GT(db.query_value("select count(*) from RS_net where objekt_id = 101")->integer(), 0);
  EXPECT_EQ(db.query_value("select count(*) from RS_net where wert <> wert")->integer(), 0);
  QFile msg(QString::fromStdString(env.data_path() + "GISDEMO_101.MSG"));
  ASSERT_TRUE(msg.open(QIODevice::ReadOnly));
  const std::string messages = msg.readAll().toStdString();
  EXPECT_NE(messages.find("GORVO finished"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("Diff. in N-Budget"), std::string::npos);
  EXPECT_EQ(messages.find("nan"), std::string::npos);
  EXPECT_EQ(db.query_value("select srecno from netplot where plot_id = 101")->integer(), 1);
  db.close();
}

}  // namespace
