// Regional runs on the warm workers of the built program: each line runs in
// a process forked from its worker and writes and removes only files of its
// own folder; what it made or removed comes into the data path as one run
// after the other leaves it. A line's process or a worker killed is named by
// its signal, and the other objects keep their rows.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "frame/job_record.h"
#include "runs/run_pool.h"
#include "gorvo_build_paths.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "results/region_runs.h"
#include "run_windows/run_window.h"
#include "tests/e2e/demo_plot.h"
#include "workbench/main_window.h"
#include "workbench/program_start.h"

namespace platform = gorvo::platform;

namespace {

using file_bytes = std::map<std::string, std::string>;

// Every file below the data path with its bytes, but the database and its
// journals and the message files (whose lines name the folder a line ran
// in).
file_bytes data_path_files(const std::string& dp, const std::string& database) {
  file_bytes out;
  QDirIterator it(QString::fromStdString(dp), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const std::string path = it.filePath().toStdString();
    if (path.rfind(database, 0) == 0 || it.fileName().endsWith(".msg", Qt::CaseInsensitive)) continue;
    QFile f(it.filePath());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    out[path.substr(dp.size())] = f.readAll().toStdString();
  }
  return out;
}

// The data path as `files` holds it (files of the list rewritten, files
// beside them removed).
void restore(const std::string& dp, const std::string& database, const file_bytes& files) {
  for (const auto& [name, bytes] : data_path_files(dp, database))
    if (!files.count(name)) QFile::remove(QString::fromStdString(dp + name));
  for (const auto& [name, bytes] : files) {
    QFile f(QString::fromStdString(dp + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name;
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
}

// The rows of a table without their ids, by object.
using object_rows = std::map<long long, std::vector<std::tuple<std::string, long long, double>>>;
object_rows rows_by_object(const platform::connection& db, const std::string& table) {
  object_rows out;
  auto c = db.query("select objekt_id, datum, merkmal_id, wert from " + table + " order by id");
  while (c.next()) out[c.as_int64(0)].emplace_back(c.as_string(1), c.as_int64(2), c.as_double(3));
  return out;
}

class PoolWorkers : public ::testing::Test {
 protected:
  PoolWorkers() {
    plot.select_results({116, 100});
    EXPECT_FALSE(program.start({"PDB=" + plot.env.db_path()}).end_now);
    program.main_window().set_data_path(plot.env.data_path());
    dp = platform::normalise_dir(plot.env.data_path());
  }
  ~PoolWorkers() override { worker_program.clear(); }

  // The line of object `object` on the demo plot, from `start` to `stop`,
  // with what `extra` adds.
  std::string line(long long object, const std::string& soil, double rain_factor, const std::string& start,
                   const std::string& stop, const std::string& extra) const {
    region_batch b;
    b.program_dir = GORVO_TEST_BINARY_DIR;
    b.start = start;
    b.stop = stop;
    b.data_path = dp;
    b.result_table = "RS_REGION";
    b.output_frequency = 3;  // monthly
    return region_batch_line(b, object_line("___10", {object, "DEMO_", soil, "DEM", rain_factor}) + extra);
  }

  // The lines on `workers` workers of the built program; 1: one after the
  // other in this program, through its run window.
  region_run_report run(const std::vector<std::string>& lines, int workers,
                        std::function<void(const pool_progress&)> progress = {},
                        std::function<bool()> stop = {}) {
    platform::settings::write_int(platform::settings::gorvo_key, "pool_workers", workers);
    worker_program = workers > 1 ? GORVO_TEST_BINARY_DIR "/gorvo" : "";
    std::optional<pool_setup> pool = pool_for_lines(GORVO_TEST_BINARY_DIR, static_cast<int>(lines.size()));
    EXPECT_EQ(pool.has_value(), workers > 1);
    if (pool) pool->progress = std::move(progress);
    if (pool) pool->stop_requested = std::move(stop);
    return run_region_lines(write_region_batch(dp, lines), dp, "DEMO_",
                            [](const std::string& l) { return GVOmain->run(l); }, pool ? &*pool : nullptr);
  }

  bool exists(const std::string& name) const { return platform::find_existing(dp + name).has_value(); }

  // Objects 1 to 8 on the demo plot, each `years` years from 2001.
  std::vector<std::string> eight_objects(int years) const {
    std::vector<std::string> lines;
    for (long long object = 1; object <= 8; ++object)
      lines.push_back(line(object, "LOESS1", 1, "01.01.2001", "31.12.2010", " Z=" + std::to_string(years) + " Z+"));
    return lines;
  }

  gorvo::e2e::demo_plot plot;
  gorvo_program program;
  std::string dp;
};

// Every year of the weather generator is written as wet<year>.txt into the
// data path. Object 1 (rain factor 2) runs 100 years from 2001; objects 2 to
// 8 (rain factor 1) run 2091 to 2100 one after another on the three other
// workers, long before object 1 gets there: one after the other, the files
// of 2091 to 2100 are those of object 8. Files of the same names from an
// earlier run are there before.
TEST_F(PoolWorkers, GeneratedWeatherLeavesTheDataPathOfTheSerialRun) {
  std::vector<std::string> lines{line(1, "LOESS1", 2, "01.01.2001", "31.12.2001", " Z=100 Z+")};
  for (long long object = 2; object <= 8; ++object)
    lines.push_back(line(object, "LOESS1", 1, "01.01.2091", "31.12.2091", " Z=10 Z+"));
  std::vector<std::string> earlier;
  for (long long object = 1; object <= 2; ++object)
    earlier.push_back(line(object, "LOESS1", 3, "01.01.2001", "31.12.2001", " Z=100 Z+"));
  const std::string database = platform::normalise_path(plot.env.db_path());

  const region_run_report first = run(earlier, 1);
  ASSERT_TRUE(first.failed.empty()) << first.failed.front().reason;
  ASSERT_TRUE(exists("wet2095.txt"));
  plot.env.exec("drop table RS_REGION");
  const file_bytes before = data_path_files(dp, database);

  const region_run_report serial = run(lines, 1);
  EXPECT_TRUE(serial.failed.empty()) << serial.failed.front().reason;
  const file_bytes serial_files = data_path_files(dp, database);
  const std::map<std::string, table_rows> serial_rows = result_tables(plot.env.db());
  ASSERT_NE(serial_files.at("wet2095.txt"), before.at("wet2095.txt"));

  restore(dp, database, before);
  plot.env.exec("drop table RS_REGION");
  const region_run_report pooled = run(lines, 4);
  EXPECT_TRUE(pooled.failed.empty()) << pooled.failed.front().reason;
  EXPECT_EQ(pooled.runs, 8);
  EXPECT_EQ(result_tables(plot.env.db()), serial_rows);
  const file_bytes pooled_files = data_path_files(dp, database);
  ASSERT_EQ(pooled_files.size(), serial_files.size());
  for (const auto& [name, bytes] : serial_files) {
    ASSERT_TRUE(pooled_files.count(name)) << name;
    EXPECT_TRUE(pooled_files.at(name) == bytes) << name;
  }
}

// A pooled object's message file is the serial run's, the line that names
// the data path included: not the folder the line ran in, which is gone
// afterwards.
TEST_F(PoolWorkers, APooledObjectsMessagesNameTheDataPath) {
  const std::vector<std::string> lines{line(1, "LOESS1", 1, "01.01.2001", "31.01.2001", ""),
                                       line(2, "LOESS1", 1, "01.01.2001", "31.01.2001", "")};
  auto messages = [&] {
    std::vector<std::vector<std::string>> out;
    for (const char* name : {"GISDEMO_1.MSG", "GISDEMO_2.MSG"}) out.push_back(platform::read_lines(dp + name));
    return out;
  };
  const region_run_report serial = run(lines, 1);
  ASSERT_TRUE(serial.failed.empty()) << serial.failed.front().reason;
  const std::vector<std::vector<std::string>> serial_messages = messages();
  const std::string named = ": Datapath:" + dp;
  for (const std::vector<std::string>& m : serial_messages)
    EXPECT_NE(std::find_if(m.begin(), m.end(),
                           [&](const std::string& l) {
                             return l.size() >= named.size() && l.compare(l.size() - named.size(), named.size(), named) == 0;
                           }),
              m.end());
  const region_run_report pooled = run(lines, 2);
  ASSERT_TRUE(pooled.failed.empty()) << pooled.failed.front().reason;
  EXPECT_EQ(messages(), serial_messages);
}

// An object that fails leaves its error marker; the same run with the
// object mended removes it and reports no failure, on the pool as one after
// the other.
class PoolWorkersMarker : public PoolWorkers, public ::testing::WithParamInterface<int> {};

TEST_P(PoolWorkersMarker, AMendedObjectRunsWithoutTheMarkerOfItsFailure) {
  auto lines = [&](const std::string& soil_of_2) {
    std::vector<std::string> out;
    for (long long object = 1; object <= 3; ++object)
      out.push_back(line(object, object == 2 ? soil_of_2 : "LOESS1", 1, "01.01.2001", "31.12.2001", ""));
    return out;
  };
  const region_run_report failed = run(lines("NOSOIL"), GetParam());
  ASSERT_EQ(failed.failed.size(), 1u);
  EXPECT_EQ(failed.failed[0].object, 2);
  EXPECT_TRUE(exists("GISDEMO_2.ERR"));

  const region_run_report mended = run(lines("LOESS1"), GetParam());
  EXPECT_EQ(mended.runs, 3);
  EXPECT_TRUE(mended.failed.empty()) << mended.failed.front().reason;
  EXPECT_FALSE(exists("GISDEMO_2.ERR"));
  EXPECT_EQ(rows_by_object(plot.env.db(), "RS_REGION").size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Workers, PoolWorkersMarker, ::testing::Values(1, 3));

// The processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    if (!number) continue;
    std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z') continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent) out.push_back(pid);
  }
  return out;
}

// While the pool runs, one line's process is killed, then a worker while it
// runs a line: both lines fail "ended by signal 9 (killed)", the pool goes
// on with a new worker, and every other object has the rows it has when the
// objects run one after the other.
TEST_F(PoolWorkers, AKilledLineAndAKilledWorkerAreNamedAndTheOthersKeepTheirRows) {
  const std::vector<std::string> lines = eight_objects(80);
  const region_run_report serial = run(lines, 1);
  ASSERT_TRUE(serial.failed.empty()) << serial.failed.front().reason;
  const object_rows serial_rows = rows_by_object(plot.env.db(), "RS_REGION");
  ASSERT_EQ(serial_rows.size(), 8u);
  plot.env.exec("drop table RS_REGION");

  pid_t killed_line = 0, killed_worker = 0;
  const region_run_report pooled = run(lines, 2, [&](const pool_progress&) {
    for (pid_t worker : children_of(::getpid())) {
      const std::vector<pid_t> line_processes = children_of(worker);
      if (line_processes.empty()) continue;
      if (!killed_line) {
        killed_line = line_processes.front();
        ::kill(killed_line, SIGKILL);
        return;
      }
      if (!killed_worker && line_processes.front() != killed_line) {
        killed_worker = worker;
        ::kill(killed_worker, SIGKILL);
        return;
      }
    }
  });
  ASSERT_NE(killed_line, 0);
  ASSERT_NE(killed_worker, 0);
  ASSERT_EQ(pooled.failed.size(), 2u);
  std::set<long long> failed;
  for (const region_failure& f : pooled.failed) {
    EXPECT_EQ(f.reason, "ended by signal 9 (killed)") << f.object;
    failed.insert(f.object);
  }
  const object_rows pooled_rows = rows_by_object(plot.env.db(), "RS_REGION");
  EXPECT_EQ(pooled_rows.size(), 6u);
  for (const auto& [object, rows] : serial_rows)
    if (!failed.count(object)) {
      EXPECT_TRUE(pooled_rows.count(object) && pooled_rows.at(object) == rows) << object;
    }
  // The killed worker's lines are gone with it.
  EXPECT_TRUE(children_of(killed_worker).empty());
}

// The rows of a table with their ids, by object.
using rows_with_ids = std::map<long long, std::vector<std::tuple<long long, std::string, long long, double>>>;
rows_with_ids rows_and_ids(const platform::connection& db, const std::string& table) {
  rows_with_ids out;
  auto c = db.query("select objekt_id, id, datum, merkmal_id, wert from " + table + " order by id");
  while (c.next()) out[c.as_int64(0)].emplace_back(c.as_int64(1), c.as_string(2), c.as_int64(3), c.as_double(4));
  return out;
}

// A pool stopped half way ("end"): each object merged before the stop
// keeps the rows the serial run gives it, ids included, the run names how
// many objects ended, failed and did not run, and the batch file's
// "<file>.rerun" lists the lines to run again; run again, exactly those
// lines complete the table, nothing doubled.
TEST_F(PoolWorkers, AStoppedRunKeepsWhatEndedAndARerunOfTheListedLinesCompletesIt) {
  const std::vector<std::string> lines = eight_objects(10);
  const region_run_report serial = run(lines, 1);
  ASSERT_TRUE(serial.failed.empty()) << serial.failed.front().reason;
  EXPECT_EQ(serial.ended, 8);
  EXPECT_TRUE(serial.rerun_file.empty());
  const rows_with_ids serial_rows = rows_and_ids(plot.env.db(), "RS_REGION");
  ASSERT_EQ(serial_rows.size(), 8u);
  plot.env.exec("drop table RS_REGION");

  int done = 0;
  std::vector<std::string> steps;
  const region_run_report stopped = run(
      lines, 2,
      [&](const pool_progress& p) {
        done = p.done;
        if (!p.step.empty() && (steps.empty() || steps.back() != p.step)) steps.push_back(p.step);
      },
      [&] { return done >= 3; });
  EXPECT_TRUE(stopped.failed.empty());
  EXPECT_GE(stopped.ended, 2);
  EXPECT_GT(stopped.not_run, 0);
  EXPECT_EQ(stopped.ended + stopped.not_run, 8);
  const std::string last_words = std::to_string(stopped.ended) + " objects ended, 0 failed, " +
                                 std::to_string(stopped.not_run) + " did not run; the lines to run again are listed in " +
                                 dp + "GISRUN.BAT.rerun";
  const std::string said = failed_objects_text(stopped, 8, "DEMO_");
  EXPECT_EQ(said.substr(said.rfind('\n') + 1), last_words);
  EXPECT_EQ(steps.front(), "merging O=1");
  EXPECT_EQ(steps.back(), "removing the temporary folder");
  // The objects that ended have their serial rows, and those before the
  // first line that did not run their serial ids too; the others none.
  const rows_with_ids kept = rows_and_ids(plot.env.db(), "RS_REGION");
  EXPECT_EQ(static_cast<int>(kept.size()), stopped.ended);
  bool unbroken = true;
  for (long long object = 1; object <= 8; ++object) {
    if (!kept.count(object)) {
      unbroken = false;
      continue;
    }
    auto values = [](const auto& rows) {
      std::vector<std::tuple<std::string, long long, double>> out;
      for (const auto& [id, datum, merkmal, wert] : rows) out.emplace_back(datum, merkmal, wert);
      return out;
    };
    if (unbroken) {
      EXPECT_TRUE(serial_rows.at(object) == kept.at(object)) << object;
    } else {
      EXPECT_TRUE(values(serial_rows.at(object)) == values(kept.at(object))) << object;
    }
  }

  // Exactly the listed lines, run again.
  ASSERT_EQ(stopped.rerun_file, dp + "GISRUN.BAT.rerun");
  std::vector<std::string> again;
  std::vector<size_t> numbers;
  for (const std::string& n : platform::read_lines(stopped.rerun_file)) {
    numbers.push_back(std::stoul(n));
    again.push_back(lines.at(numbers.back() - 1));
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(stopped.not_run));
  for (size_t n : numbers) EXPECT_FALSE(kept.count(static_cast<long long>(n))) << n;  // object n is line n
  const region_run_report rerun = run(again, 2);
  EXPECT_EQ(rerun.ended, stopped.not_run);
  EXPECT_FALSE(exists("GISRUN.BAT.rerun"));  // nothing left to run
  const object_rows completed = rows_by_object(plot.env.db(), "RS_REGION");
  ASSERT_EQ(completed.size(), 8u);
  size_t count = 0;
  for (const auto& [object, rows] : serial_rows) {
    std::vector<std::tuple<std::string, long long, double>> values;
    for (const auto& [id, datum, merkmal, wert] : rows) values.emplace_back(datum, merkmal, wert);
    EXPECT_TRUE(completed.at(object) == values) << object;
    count += rows.size();
  }
  EXPECT_EQ(plot.env.db().query_value("select count(*) from RS_REGION")->integer(), static_cast<long long>(count));
}

}  // namespace
