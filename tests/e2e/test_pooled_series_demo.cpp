// Runs of many objects on the warm workers of the built program, as the
// windows, a network call and `gorvo --lines` start them: each line lands
// whole (its rows and its files) or not at all, the rerun list names at
// every moment exactly the lines without rows, and a pooled line is
// reported as the same line run in this process reports it.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "frame/job_record.h"
#include "gorvo_build_paths.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "results/region_runs.h"
#include "run_windows/run_window.h"
#include "runs/run_pool.h"
#include "tests/e2e/demo_plot.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/test_env.h"
#include "workbench/main_window.h"
#include "workbench/program_start.h"

namespace platform = gorvo::platform;

namespace {

using object_rows = std::map<long long, std::vector<std::tuple<std::string, long long, double>>>;
object_rows rows_by_object(const platform::connection& db, const std::string& table) {
  object_rows out;
  if (!db.table_exists(table)) return out;
  auto c = db.query("select objekt_id, datum, merkmal_id, wert from " + table + " order by id");
  while (c.next()) out[c.as_int64(0)].emplace_back(c.as_string(1), c.as_int64(2), c.as_double(3));
  return out;
}

std::vector<std::string> lines_of(const std::string& file) {
  if (!QFile::exists(QString::fromStdString(file))) return {};
  return platform::read_lines(file);
}

using file_bytes = std::map<std::string, std::string>;

// Every file of the data path with its bytes, but the database and its
// journals, the region's collected messages and its batch file.
file_bytes data_path_files(const std::string& dp, const std::string& database) {
  file_bytes out;
  QDirIterator it(QString::fromStdString(dp), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const std::string path = it.filePath().toStdString();
    if (path.rfind(database, 0) == 0 || it.fileName() == "DEMO_.msg" || it.fileName().startsWith("GISRUN.BAT")) continue;
    QFile f(it.filePath());
    f.open(QIODevice::ReadOnly);
    out[path.substr(dp.size())] = f.readAll().toStdString();
  }
  return out;
}

class PooledSeries : public ::testing::Test {
 protected:
  PooledSeries() {
    plot.select_results({116, 100});
    dp = platform::normalise_dir(plot.env.data_path());
  }
  ~PooledSeries() override { worker_program.clear(); }

  std::string line(long long object, const std::string& soil, double rain_factor, const std::string& stop,
                   const std::string& extra = "") const {
    region_batch b;
    b.program_dir = GORVO_TEST_BINARY_DIR;
    b.start = "01.01.2001";
    b.stop = stop;
    b.data_path = dp;
    b.result_table = "RS_REGION";
    b.output_frequency = 3;  // monthly
    return region_batch_line(b, object_line("___10", {object, "DEMO_", soil, "DEM", rain_factor}) + extra);
  }

  gorvo::e2e::demo_plot plot;
  std::string dp;
};

// The window program started on the demo plot's database, for the region
// window's runs (serial through its run window, pooled on the built program).
class PooledRegion : public PooledSeries {
 protected:
  PooledRegion() {
    EXPECT_FALSE(program.start({"PDB=" + plot.env.db_path()}).end_now);
    program.main_window().set_data_path(plot.env.data_path());
  }
  region_run_report run(const std::vector<std::string>& lines, int workers,
                        std::function<void(const pool_progress&)> progress = {}) {
    platform::settings::write_int(platform::settings::gorvo_key, "pool_workers", workers);
    worker_program = workers > 1 ? GORVO_TEST_BINARY_DIR "/gorvo" : "";
    std::optional<pool_setup> pool = pool_for_lines(GORVO_TEST_BINARY_DIR, static_cast<int>(lines.size()));
    EXPECT_EQ(pool.has_value(), workers > 1);
    if (pool) pool->progress = std::move(progress);
    return run_region_lines(write_region_batch(dp, lines), dp, "DEMO_",
                            [](const std::string& l) { return GVOmain->run(l); }, pool ? &*pool : nullptr);
  }
  gorvo_program program;
};

// The rerun list as each line comes to be merged: every line from that one
// on, and the failed line before it; a list of an earlier run is replaced
// when the run starts.
TEST_F(PooledRegion, TheRerunListIsTrueWhileTheRunGoes) {
  const std::string list = dp + "GISRUN.BAT.rerun";
  platform::write_lines(list, {"100", "500", "900"});
  const std::vector<std::string> lines{line(1, "LOESS1", 1, "31.12.2001"), line(2, "NOSOIL", 1, "31.12.2001"),
                                       line(3, "LOESS1", 1, "31.12.2001"), line(4, "LOESS1", 1, "31.12.2001")};
  std::map<std::string, std::vector<std::string>> seen;  // at "merging O=<n>"
  const region_run_report r = run(lines, 2, [&](const pool_progress& p) {
    if (p.step.rfind("merging ", 0) == 0 && !seen.count(p.step)) seen[p.step] = lines_of(list);
  });
  using list_text = std::vector<std::string>;
  EXPECT_EQ(seen["merging O=1"], (list_text{"1", "2", "3", "4"}));
  EXPECT_EQ(seen["merging O=2"], (list_text{"2", "3", "4"}));
  EXPECT_EQ(seen["merging O=3"], (list_text{"2", "3", "4"}));
  EXPECT_EQ(seen["merging O=4"], (list_text{"2", "4"}));
  EXPECT_EQ(lines_of(list), (list_text{"2"}));
  EXPECT_EQ(r.rerun_lines, (std::vector<size_t>{2}));
  EXPECT_EQ(r.ended, 3);
}

// An object abandoned on an error (a horizon depth the profile holds as
// text) is named by the same reason on the pool as in this process.
TEST_F(PooledRegion, AnObjectAbandonedOnAnErrorIsNamedByItsReasonOnThePool) {
  plot.env.exec(
      "insert into profile (PROFIL, HORIZ_NAME, HORIZONT, DR_EFFCT, DR_DEPTH) select 'TEXTDEPTH', HORIZ_NAME,"
      " HORIZONT, DR_EFFCT, DR_DEPTH from profile where PROFIL = 'LOESS1';"
      "update profile set HORIZONT = 'thirty' where PROFIL = 'TEXTDEPTH' and rowid = (select max(rowid) from profile"
      " where PROFIL = 'TEXTDEPTH')");
  const std::vector<std::string> lines{line(1, "LOESS1", 1, "31.12.2001"), line(2, "TEXTDEPTH", 1, "31.12.2001")};
  const region_run_report serial = run(lines, 1);
  ASSERT_EQ(serial.failed.size(), 1u);
  EXPECT_EQ(serial.failed[0].object, 2);
  plot.env.db().exec("drop table RS_REGION");
  const region_run_report pooled = run(lines, 2);
  ASSERT_EQ(pooled.failed.size(), 1u);
  EXPECT_EQ(pooled.failed[0].object, 2);
  EXPECT_EQ(pooled.failed[0].reason, serial.failed[0].reason);
  EXPECT_EQ(pooled.failed[0].reason.find("the run ended with status"), std::string::npos);
}

// The data path fills up (a file-size limit stands in) while the first
// object's files come back: nothing of it lands (its state and messages
// stay as they were, and its rows are not merged), the reason says so, and
// the second object, which ended before, is not carried back after it.
TEST_F(PooledRegion, AFailedCopyBackLandsNothingOfTheLineAndNothingAfterIt) {
  const std::vector<std::string> first{line(1, "LOESS1", 2, "31.12.2001"), line(2, "LOESS1", 2, "31.12.2001")};
  run(first, 1);
  plot.env.db().exec("drop table RS_REGION");
  const file_bytes before = data_path_files(dp, plot.env.db_path());
  // Now object 1 runs three years, object 2 one: object 2 has ended when
  // object 1 comes to be carried back.
  const std::vector<std::string> lines{line(1, "LOESS1", 1, "31.12.2003"), line(2, "LOESS1", 1, "31.12.2001")};
  rlimit unlimited{};
  getrlimit(RLIMIT_FSIZE, &unlimited);
  signal(SIGXFSZ, SIG_IGN);
  const region_run_report r = run(lines, 2, [&](const pool_progress& p) {
    rlimit limit = unlimited;
    if (p.step == "merging O=1") limit.rlim_cur = 2048;
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  setrlimit(RLIMIT_FSIZE, &unlimited);
  signal(SIGXFSZ, SIG_DFL);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].object, 1);
  EXPECT_NE(r.failed[0].reason.find("File too large"), std::string::npos) << r.failed[0].reason;
  EXPECT_NE(r.failed[0].reason.find("nothing of this line was carried back"), std::string::npos);
  EXPECT_EQ(r.not_run, 1);
  EXPECT_EQ(r.rerun_lines, (std::vector<size_t>{1, 2}));
  EXPECT_EQ(data_path_files(dp, plot.env.db_path()), before);
  EXPECT_TRUE(rows_by_object(plot.env.db(), "RS_REGION").empty());
}

// The batch file a region run wrote, run with `gorvo --lines`.
class Lines : public PooledSeries {
 protected:
  // The lines of `lines` one after the other, each `gorvo --line N FILE`,
  // and the rows they left (the table dropped again).
  object_rows serial_rows(size_t count) {
    for (size_t n = 1; n <= count; ++n)
      gorvo::test::run_gorvo({"--line", std::to_string(n), file, "PDB=" + plot.env.db_path()},
                             {plot.env.config_dir(), plot.env.dir(), {}});
    const object_rows rows = rows_by_object(plot.env.db(), "RS_REGION");
    plot.env.db().exec("drop table if exists RS_REGION");
    return rows;
  }
  std::vector<std::string> lines_args(std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"--lines", file, "PDB=" + plot.env.db_path()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  const std::string file = dp + "GISRUN.BAT";
};

TEST_F(Lines, RunsEveryLineOnThePoolWithTheRowsOfTheSerialLines) {
  write_region_batch(dp, {line(1, "LOESS1", 1, "31.12.2002"), line(2, "NOSOIL", 1, "31.12.2002"),
                          line(3, "LOESS1", 2, "31.12.2002")});
  const object_rows serial = serial_rows(3);
  ASSERT_EQ(serial.size(), 2u);
  platform::settings::write_int(platform::settings::gorvo_key, "pool_workers", 3);
  const gorvo::test::process_result r = gorvo::test::run_gorvo(lines_args(), {plot.env.config_dir(), plot.env.dir(), {}});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(rows_by_object(plot.env.db(), "RS_REGION"), serial);
  EXPECT_EQ(lines_of(file + ".rerun"), (std::vector<std::string>{"2"}));
  EXPECT_NE(r.err.find("gorvo: line 2 (O=2): GVE 10:  profile not found  NOSOIL"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("gorvo: 2 lines ended, 1 failed, 0 did not run; the lines to run again are listed in " + file +
                       ".rerun"),
            std::string::npos)
      << r.err;

  // The listed line mended and run again with its words: status 0, no list.
  write_region_batch(dp, {line(1, "LOESS1", 1, "31.12.2002"), line(2, "LOESS1", 1, "31.12.2002"),
                          line(3, "LOESS1", 2, "31.12.2002")});
  const gorvo::test::process_result again =
      gorvo::test::run_gorvo(lines_args({"E=31.12.2001"}), {plot.env.config_dir(), plot.env.dir(), {}});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(lines_of(file + ".rerun").empty());
  // The words after the file won over each line's own E=.
  const object_rows rows = rows_by_object(plot.env.db(), "RS_REGION");
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& [object, r1] : rows) EXPECT_EQ(std::get<0>(r1.back()), "2001-12-31") << object;
}

// The settings the batch file was written with hold in every worker of
// `gorvo --lines`, not those of the machine it runs on: a settings folder
// that holds nothing but the worker count gives the rows of the switched
// settings, as each line run alone with `--line N` does.
TEST_F(Lines, EveryWorkerHoldsTheSettingsOfTheBatchFile) {
  // Switches of the soil that move a line's rows: the pore-space coupling,
  // the pedotransfer method, the automatic soil values, the surface retention.
  for (const char* name : {"vesk", "ptfmode", "srf_wret"})
    platform::settings::write_string(platform::settings::switches_key, name, "1");
  platform::settings::write_string(platform::settings::switches_key, "auto_soil", "0");
  write_region_batch(dp, {line(1, "LOESS1", 1, "31.12.2002"), line(2, "LOESS1", 2, "31.12.2002"),
                          line(3, "LOESS1", 1, "31.12.2002")});
  ASSERT_TRUE(QFile::exists(QString::fromStdString(file + ".settings")));

  // A machine of its own: no settings at all, or only two workers.
  const std::string bare = plot.env.path("bare_settings/");
  const std::string two_workers = plot.env.path("two_workers/");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(bare)));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(two_workers)));
  platform::write_text_file(two_workers + "gorvo.ini", "[gorvo]\npool_workers=2\n");

  const std::string held = "the settings of " + file + ".settings hold";
  for (int n = 1; n <= 3; ++n) {
    const gorvo::test::process_result r = gorvo::test::run_gorvo(
        {"--line", std::to_string(n), file, "PDB=" + plot.env.db_path()}, {bare, plot.env.dir(), {}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(held), std::string::npos) << r.err;
  }
  const object_rows alone = rows_by_object(plot.env.db(), "RS_REGION");
  ASSERT_EQ(alone.size(), 3u);
  plot.env.db().exec("drop table RS_REGION");

  const gorvo::test::process_result pooled = gorvo::test::run_gorvo(lines_args(), {two_workers, plot.env.dir(), {}});
  ASSERT_TRUE(pooled.finished);
  ASSERT_EQ(pooled.status, 0) << pooled.err;
  EXPECT_NE(pooled.err.find(held), std::string::npos) << pooled.err;
  EXPECT_EQ(rows_by_object(plot.env.db(), "RS_REGION"), alone);
  plot.env.db().exec("drop table RS_REGION");

  // Without the settings file the machine's own settings hold: other rows.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(file + ".settings")));
  const gorvo::test::process_result own = gorvo::test::run_gorvo(lines_args(), {two_workers, plot.env.dir(), {}});
  ASSERT_EQ(own.status, 0) << own.err;
  const object_rows own_rows = rows_by_object(plot.env.db(), "RS_REGION");
  ASSERT_EQ(own_rows.size(), 3u);
  for (const auto& [object, rows] : alone)
    EXPECT_NE(own_rows.at(object), rows) << "object " << object << ": the switched settings change no row";
}

// `gorvo --lines` killed half way: the rerun list names exactly the objects
// without rows.
TEST_F(Lines, AKilledRunLeavesTheRerunListOfTheLinesWithoutRows) {
  std::vector<std::string> lines;
  for (long long object = 1; object <= 8; ++object) lines.push_back(line(object, "LOESS1", 1, "31.12.2004"));
  write_region_batch(dp, lines);
  platform::settings::write_int(platform::settings::gorvo_key, "pool_workers", 2);
  std::unique_ptr<QProcess> p = gorvo::test::start_gorvo(lines_args(), {plot.env.config_dir(), plot.env.dir(), {}});
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  // Killed once three objects have landed (the list is written whole first).
  auto listed_now = [&] { return lines_of(file + ".rerun").size(); };
  while (std::chrono::steady_clock::now() < end && (listed_now() == 0 || listed_now() > 5) &&
         p->state() != QProcess::NotRunning)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(p->state(), QProcess::NotRunning) << "ended before it could be killed";
  ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
  p->waitForFinished(10000);

  const std::vector<std::string> listed = lines_of(file + ".rerun");
  EXPECT_GE(listed.size(), 1u);
  EXPECT_LE(listed.size(), 5u);
  platform::connection db{"check"};
  db.open(plot.env.db_path());
  const object_rows rows = rows_by_object(db, "RS_REGION");
  for (long long object = 1; object <= 8; ++object) {
    const bool on_list = std::find(listed.begin(), listed.end(), std::to_string(object)) != listed.end();
    EXPECT_NE(on_list, rows.count(object) > 0) << "object " << object;
  }
  EXPECT_EQ(db.query_value("pragma integrity_check")->text(), "ok");
  db.close();

  // The listed lines run again complete the region.
  const gorvo::test::process_result again =
      gorvo::test::run_gorvo(lines_args(), {plot.env.config_dir(), plot.env.dir(), {}});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(rows_by_object(plot.env.db(), "RS_REGION").size(), 8u);
}

}  // namespace
