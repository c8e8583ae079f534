// The pool's merge of its lines' result files, on its own: 64 files of one
// object each, as a regional line of 30 years with monthly output of 18
// results leaves them (6480 rows), written and sealed by the program's own
// result file code, then merged line by line into an empty table of a
// fresh database as the pool merges them. By the clock and, under
// `valgrind --tool=callgrind --toggle-collect='merge_pool_line*'`, by the
// instructions of the merge alone.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/result_output.h"
#include "platform/db.h"
#include "runs/run_pool.h"

namespace platform = gorvo::platform;

namespace {

constexpr int objects = 64, years = 30, results = 18;

// "yyyy-mm-dd" of the last day of a month.
std::string month_end(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  char text[11];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, days[month - 1] + (month == 2 && leap ? 1 : 0));
  return text;
}

// The file of object `object`, as a line's run writes and seals it.
void write_line_file(const std::string& path, long long object) {
  set_result_file(path);
  platform::connection con{"results"};
  con.open(result_file_in_progress(path), platform::open_mode::create);
  create_result_table(con, "RS_REGION");
  std::vector<result_row> rows;
  for (int year = 2001; year < 2001 + years; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int r = 0; r < results; ++r)
        rows.push_back({month_end(year, month), 100 + r, object * 0.25 + year + month / 16.0 + r});
  platform::transaction t(con);
  insert_result_rows(con, "RS_REGION", rows, object);
  t.commit();
  seal_result_file(0);
  set_result_file("");
}

void BM_merge_64_line_files(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string at = dir.path().toStdString() + "/";
  pool_run run;
  for (int i = 1; i <= objects; ++i) {
    run.result_files.push_back(at + std::to_string(i) + ".db");
    run.outcomes.emplace_back();
    write_line_file(run.result_files.back(), i);
  }
  double seconds = 0;
  int round = 0;
  for (auto _ : state) {
    platform::connection into{"merge_into"};
    const std::string db = at + "into" + std::to_string(++round) + ".db";
    into.open(db, platform::open_mode::create);
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t line = 0; line < run.result_files.size(); ++line) merge_pool_line(into, run, line);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    seconds += s;
    into.close();
  }
  state.counters["ms_per_object"] = 1000 * seconds / static_cast<double>(state.iterations()) / objects;
}
BENCHMARK(BM_merge_64_line_files)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
