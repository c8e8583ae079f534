// How fast the demo plot runs, and what it costs in memory.
//
// The demo plot (data/demo) over 100 years: the ten years of its management
// repeated (Z=100, cyclic) under generated weather (Z+), from a generated
// start state, with no result selected, with monthly output and with daily
// output of the demo's default result selection. Each is run twice: by the
// engine in this process, through the run job as a GO line does, and by the
// built program in a child process (`gorvo PDB=… … GO`, headless), whose CPU
// time includes its start-up (without a window library). Then the program for 1000 years
// (monthly output), to show that time and memory grow linearly with the run,
// its one-day run and its start-up alone; the memory a run keeps per
// simulated year (200, 1000 and 2000 years). Then what a run costs beyond its
// CPU: the fdatasync calls of the 100-year program run (counted by strace
// when it is installed) and eight program runs into one database file at
// once; and the two costly kinds of plot: a year of the Darcy water model
// and a year of the population meadow (plot ___70 on the stand-in library).
// With valgrind installed, instructions counted by callgrind: those of the
// program's one-day run, and those that writing the daily rows costs per
// simulated day (40 years less 10 years, with less without results). Last,
// a group run of the seven demo plots one after the other and on the
// worker pool, and a 64-object copy of the demo region on 1, 2, 4 and 8
// workers beside the machine's load and beside the fair ceiling (N copies
// of one stream of 64 / N objects at once, against that stream alone right
// before and after, with the pool of N workers on the same objects run right
// after under the same load); 512, 1000 and 10000 objects on 8 workers, for
// the tail that follows the last line, the objects a second, the database's
// size and the peak memory (`--benchmark_filter=512_objects`, `1000_objects`,
// `10000_objects`). The engine's runs in this process follow the start-up
// check of the database, as a pool's lines do. And the one-day run as a line of a
// warm worker, by callgrind. The summary at the end sets the figures side
// by side.
//
//   cmake -S . -B build-bench -DGORVO_BENCH=ON && cmake --build build-bench -j
//   build-bench/bench_demo_bench
#include "gorvo_build_paths.h"
#include <charconv>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line/startup_checks.h"
#include "frame/result_registry.h"
#include "runs/run_pool.h"
#include "results/region_runs.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "simulation/model_wiring.h"
#include "simulation/result_variables.h"
#include "simulation/run_job.h"

namespace platform = gorvo::platform;

namespace {

// Numbers in the tools' output are read without the process locale.
double number_of(const std::string& text) {
  const std::size_t from = text.find_first_not_of(' ');
  double v = 0;
  if (from != std::string::npos) std::from_chars(text.data() + from, text.data() + text.size(), v);
  return v;
}


constexpr int plot_years = 100;
constexpr int long_plot_years = 1000;

std::string source_dir() {
  const char* env = std::getenv("GORVO_SOURCE_DIR");
  return env && *env ? env : GORVO_SOURCE_DIR;
}

std::string read_file(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return f.readAll().toStdString();
}

// The data path scripts/demo builds: database, DEM.per, sysdat/, switches.
class demo_data_path {
 public:
  demo_data_path() {
    if (!tmp_.isValid()) throw std::runtime_error("cannot make a temp folder");
    dir_ = tmp_.path().toStdString() + "/";
    config_ = dir_ + "config";
    db_ = dir_ + "gorvo_demo.db";
    QDir().mkpath(QString::fromStdString(dir_ + "sysdat"));
    QDir().mkpath(QString::fromStdString(config_));
    QFile::copy(QString::fromStdString(source_dir() + "/data/demo/DEM.per"), QString::fromStdString(dir_ + "DEM.per"));
    std::ofstream(config_ + "/gorvo.ini") << "[switches]\nauto_soil=0\nwdmode=KoGl\nvesk=0\nBD_dynamics=0\n"
                                             "gdmode=-\nGWD=600\ny_end=31.12\n";
    qputenv("GORVO_CONFIG_DIR", QByteArray::fromStdString(config_));

    platform::connection db = platform::main_db();
    db.open(db_, platform::open_mode::create);
    db.exec_script(read_file(QString::fromStdString(source_dir() + "/data/schema.sql")));
    std::string rows;
    QDir demo(QString::fromStdString(source_dir() + "/data/demo"));
    for (const QString& name : demo.entryList({"*.sql"}, QDir::Files, QDir::Name))
      rows += read_file(demo.filePath(name)) + "\n;\n";
    db.exec_script(rows);
    default_selection_ = selection();
  }

  const std::string& dir() const { return dir_; }
  const std::string& db() const { return db_; }
  const std::string& config() const { return config_; }

  std::string line(int years, int frequency) const {
    // The management of 2001-2010 repeated; years beyond 2010 from the generator.
    std::string l = "DP=" + dir_ + " A=01.01.2001 E=31.12.2010 D=DEMO_ S=___10 P=LOESS1 W=DEM R=RS_BENCH OF=" +
                    std::to_string(frequency) + " S+ W- GO";
    if (years > 1) l += " Z=" + std::to_string(years) + " Z+";
    return l;
  }

  std::vector<int> selection() const {
    std::vector<int> out;
    auto c = platform::main_db().query("select RESULTNR from GVO_RSLT where AUSWAHL = '*'");
    while (c.next()) out.push_back(c.as_int(0));
    return out;
  }
  void select(const std::vector<int>& numbers) const {
    platform::connection db = platform::main_db();
    db.exec("update GVO_RSLT set AUSWAHL = ' '");
    for (int n : numbers) db.exec("update GVO_RSLT set AUSWAHL = '*' where RESULTNR = ?", {n});
  }
  void select_default() const { select(default_selection_); }

 private:
  QTemporaryDir tmp_;
  std::string dir_, config_, db_;
  std::vector<int> default_selection_;
};

demo_data_path* data = nullptr;

// Seconds per run of each benchmark, for the summary.
std::map<std::string, double> seconds_per_run;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;  // kB on Linux
}

void run_job_line(const std::string& line) {
  if (!gorvo_go(run_job, line)) throw std::runtime_error("the demo run was abandoned: " + line);
  job_parts::current().result_list_close();
}

void demo_years(benchmark::State& state, int frequency, bool with_results, const std::string& name) {
  if (with_results)
    data->select_default();
  else
    data->select({});
  const std::string line = data->line(plot_years, frequency);
  // The CPU time of the least disturbed run: other work on the machine only
  // ever adds to it.
  double wall = 0, cpu = 1e300;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    run_job_line(line);
    cpu = std::min(cpu, cpu_seconds() - c0);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  seconds_per_run[name] = wall / static_cast<double>(state.iterations());
  seconds_per_run[name + " cpu"] = cpu;
  state.counters["plot_years/s"] = benchmark::Counter(plot_years, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MB"] = peak_rss_mb();
  data->select_default();
}

void BM_demo_100_years_monthly(benchmark::State& s) { demo_years(s, 30, true, "monthly"); }
void BM_demo_100_years_daily(benchmark::State& s) { demo_years(s, 1, true, "daily"); }
void BM_demo_100_years_no_results(benchmark::State& s) { demo_years(s, 30, false, "none"); }

// A run of one day in this process: the job's and the run's set-up and end.
void BM_run_set_up_one_day(benchmark::State& state) {
  const std::string line = "DP=" + data->dir() +
                           " A=01.01.2001 E=01.01.2001 D=DEMO_ S=___10 P=LOESS1 W=DEM R=RS_BENCH OF=30 S+ W- GO";
  for (auto _ : state) run_job_line(line);
}

// ---- the program in a child process ----------------------------------------------

struct child_result {
  double seconds = 0;      // wall clock
  double cpu_seconds = 0;  // user and system time of the child
  double peak_mb = 0;
  int status = -1;
};

std::string program_path() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string self(buf, static_cast<std::size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + "gorvo";
}

// `wrapper` runs in front of the program (strace); empty for the program alone.
// `input`: the file the program reads as its standard input ("" = none).
child_result run_program(const std::vector<std::string>& args, const std::vector<std::string>& wrapper = {},
                         const std::string& input = {}) {
  std::vector<std::string> argv_s = wrapper;
  argv_s.push_back(program_path());
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  // No display and no QT_QPA_PLATFORM: the program chooses its platform as
  // it does on a machine without a screen.
  std::vector<std::string> env_s{"GORVO_CONFIG_DIR=" + data->config(), "HOME=" + data->dir(), "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  child_result r;
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // The program's messages on stderr (dialogs answered by default) would
  // bury the figures.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return r;
  // The child's own peak, VmHWM of its process image: the maximum resident
  // size that wait4 reports would also count this process, whose pages the
  // child shares until it starts the program.
  const std::string status_file = "/proc/" + std::to_string(pid) + "/status";
  int status = 0;
  double hwm_kb = 0;
  rusage usage{};
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    std::ifstream f(status_file);
    std::string key;
    while (f >> key) {
      if (key == "VmHWM:") {
        double kb = 0;
        f >> kb;
        hwm_kb = std::max(hwm_kb, kb);
        break;
      }
      f.ignore(4096, '\n');
    }
    usleep(1000);
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  r.cpu_seconds = secs(usage.ru_utime) + secs(usage.ru_stime);
  r.peak_mb = hwm_kb / 1024.0;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::vector<std::string> program_line(int years, int frequency) {
  std::vector<std::string> args{"PDB=" + data->db()};
  std::string line = data->line(years, frequency);
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    if (end > at) args.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

void program_benchmark(benchmark::State& state, const std::vector<std::string>& args, const std::string& name,
                       int expected_status = 0) {
  if (access(program_path().c_str(), X_OK) != 0) {
    state.SkipWithError("the program gorvo is not built next to the benchmark");
    return;
  }
  double peak = 0, total = 0, cpu = 1e300;
  for (auto _ : state) {
    const child_result r = run_program(args);
    if (r.status != expected_status) {
      state.SkipWithError("the program ended with an unexpected status");
      return;
    }
    state.SetIterationTime(r.cpu_seconds);
    total += r.seconds;
    cpu = std::min(cpu, r.cpu_seconds);
    peak = std::max(peak, r.peak_mb);
  }
  seconds_per_run[name] = total / static_cast<double>(state.iterations());
  seconds_per_run[name + " cpu"] = cpu;
  state.counters["peak_MB"] = peak;
  seconds_per_run[name + " peak MB"] = peak;
}

// The start-up of a window session alone: started with its database but no run line and no
// display, `gorvo` hands over to the window program, which makes its windows, reads its
// settings, opens its connection and ends (status 2).
void BM_program_start_up(benchmark::State& state) {
  program_benchmark(state, {"PDB=" + data->db()}, "program start-up", 2);
}

// The whole program for one simulated day: start-up, set-up, the day, end.
void BM_program_one_day(benchmark::State& state) {
  std::vector<std::string> args = program_line(1, 30);
  for (std::string& a : args)
    if (a == "E=31.12.2010") a = "E=01.01.2001";
  program_benchmark(state, args, "program one day");
}

// The whole program for the 100 years, as the engine runs them above.
void program_years(benchmark::State& state, int years, int frequency, bool with_results, const std::string& name) {
  if (with_results)
    data->select_default();
  else
    data->select({});
  program_benchmark(state, program_line(years, frequency), name);
  state.counters["plot_years/s"] = benchmark::Counter(years, benchmark::Counter::kIsIterationInvariantRate);
  data->select_default();
}

void BM_program_100_years_monthly(benchmark::State& s) { program_years(s, plot_years, 30, true, "program monthly"); }

// The fdatasync calls of the 100-year monthly program run, start-up included.
void BM_program_100_years_fdatasync(benchmark::State& state) {
  if (access("/usr/bin/strace", X_OK) != 0) {
    state.SkipWithError("strace is not installed");
    return;
  }
  data->select_default();
  const std::string counts = data->dir() + "strace.txt";
  for (auto _ : state) {
    const child_result r = run_program(program_line(plot_years, 30),
                                       {"/usr/bin/strace", "-f", "-c", "-e", "trace=fdatasync,fsync", "-o", counts});
    if (r.status != 0) {
      state.SkipWithError("the program ended with an unexpected status");
      return;
    }
    std::ifstream f(counts);
    std::string line;
    double calls = 0;
    while (std::getline(f, line)) {
      // "100.00    0.029307          46       631           fdatasync"
      std::istringstream words(line);
      std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
      if (w.size() >= 5 && (w.back() == "fdatasync" || w.back() == "fsync")) calls += number_of(w[3]);
    }
    seconds_per_run["fdatasync per 100 years"] = calls;
    state.counters["fdatasync"] = calls;
  }
}

// ---- instructions (callgrind) ---------------------------------------------------------
// Counted by valgrind's callgrind when it is installed: the same from run to
// run, whatever else the machine does.

// The run writes into a table of its own, made anew by each run, so that
// neither the rows of an earlier benchmark nor their deletion count.
std::optional<double> program_instructions(std::vector<std::string> args) {
  constexpr const char* table = "RS_BENCH_COUNTED";
  for (std::string& a : args)
    if (a.starts_with("R=")) a = std::string("R=") + table;
  platform::main_db().exec(std::string("drop table if exists ") + table);
  const std::string out = data->dir() + "callgrind.out";
  std::remove(out.c_str());
  const child_result r =
      run_program(args, {"/usr/bin/valgrind", "--tool=callgrind", "--callgrind-out-file=" + out});
  if (r.status != 0) return std::nullopt;
  std::ifstream f(out);
  std::string line;
  while (std::getline(f, line))
    if (line.starts_with("summary: ") || line.starts_with("totals: "))
      return number_of(line.substr(line.find(' ') + 1));
  return std::nullopt;
}

bool have_valgrind(benchmark::State& state) {
  if (access("/usr/bin/valgrind", X_OK) == 0 && access(program_path().c_str(), X_OK) == 0) return true;
  state.SkipWithError("valgrind or the program gorvo is missing");
  return false;
}

// What writing a day's rows costs: the program for 40 and for 10 years, with
// the daily output of the default selection and with no result; the growth
// from 10 to 40 years of the one less that of the other, per simulated day.
// Start-up, set-up and the model's own days cancel.
void BM_program_daily_rows_instructions(benchmark::State& state) {
  if (!have_valgrind(state)) return;
  constexpr int short_run = 10, long_run = 40;
  for (auto _ : state) {
    double growth[2] = {0, 0};  // no result, daily output
    long long days[2] = {0, 0};
    for (int daily = 0; daily < 2; ++daily) {
      if (daily)
        data->select_default();
      else
        data->select({});
      double ir[2] = {0, 0};
      for (int i = 0; i < 2; ++i) {
        const std::optional<double> n = program_instructions(program_line(i ? long_run : short_run, 1));
        if (!n) {
          state.SkipWithError("the program ended with an unexpected status under callgrind");
          data->select_default();
          return;
        }
        ir[i] = *n;
        if (daily)
          days[i] = platform::main_db().query_value("select count(distinct datum) from RS_BENCH_COUNTED")->integer();
      }
      growth[daily] = ir[1] - ir[0];
    }
    const double per_day = (growth[1] - growth[0]) / static_cast<double>(days[1] - days[0]);
    seconds_per_run["daily rows instructions per day"] = per_day;
    seconds_per_run["daily rows values per day"] = static_cast<double>(data->selection().size());
    state.counters["instructions_per_day"] = per_day;
  }
}

// The instructions of the whole program for one simulated day.
void BM_program_one_day_instructions(benchmark::State& state) {
  if (!have_valgrind(state)) return;
  std::vector<std::string> args = program_line(1, 30);
  for (std::string& a : args)
    if (a == "E=31.12.2010") a = "E=01.01.2001";
  for (auto _ : state) {
    const std::optional<double> n = program_instructions(args);
    if (!n) {
      state.SkipWithError("the program ended with an unexpected status under callgrind");
      return;
    }
    seconds_per_run["program one day instructions"] = *n;
    state.counters["instructions"] = *n;
  }
}

// The same day as a line of a warm worker of a pool: the worker under
// callgrind takes the one line and forks the process that runs it. A forked
// process would count on from its parent's figures, so callgrind dumps and
// zeroes them at the fork: the worker's start is that dump (a part file,
// "<file>.<pid>.1"), the line the forked process's own file.
void BM_worker_one_day_instructions(benchmark::State& state) {
  if (!have_valgrind(state)) return;
  std::vector<std::string> args = program_line(1, 30);
  std::string request = data->dir() + "worker_line.err";
  for (std::string& a : args) {
    if (a == "E=31.12.2010") a = "E=01.01.2001";
    if (a.starts_with("R=")) a = "R=RS_BENCH_COUNTED";
    if (!a.starts_with("DP=")) request += " " + a;
  }
  // Its result rows into a file of its own, as a pool's line.
  request += " --result-file=" + data->dir() + "worker_line.db DP=" + data->dir() + "\n";
  const std::string input = data->dir() + "worker_request.txt";
  std::ofstream(input) << request;
  const QString prefix = "callgrind.worker.";
  for (auto _ : state) {
    for (const QString& f : QDir(QString::fromStdString(data->dir())).entryList({prefix + "*"}))
      QFile::remove(QString::fromStdString(data->dir()) + f);
    std::remove((data->dir() + "worker_line.db").c_str());
    const child_result r = run_program(
        {"--pool-worker", "PDB=" + data->db()},
        {"/usr/bin/valgrind", "--tool=callgrind", "--dump-before=fork",
         "--callgrind-out-file=" + data->dir() + prefix.toStdString() + "%p"},
        input);
    double line = 0, start = 0;
    for (const QString& f : QDir(QString::fromStdString(data->dir())).entryList({prefix + "*"})) {
      std::ifstream in(data->dir() + f.toStdString());
      double count = 0;
      for (std::string l; std::getline(in, l);)
        if (l.starts_with("summary: ") || l.starts_with("totals: ")) {
          count = number_of(l.substr(l.find(' ') + 1));
          break;
        }
      if (f.mid(prefix.size()).contains('.'))
        start += count;
      else
        line = std::max(line, count);
    }
    std::ifstream said(data->dir() + "worker_line.err");
    const std::string err((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    if (r.status != 0 || line <= 0 || start <= 0 || err.find("gorvo: ") != std::string::npos) {
      state.SkipWithError(("the worker's line did not run under callgrind: " + err).c_str());
      return;
    }
    seconds_per_run["worker one day instructions"] = line;
    seconds_per_run["worker start instructions"] = start;
    state.counters["instructions"] = line;
  }
}

// Eight program runs of 100 years at once, each into its own table of the
// one database file: their plot-years per second of the clock against one
// run's (the least disturbed monthly run above).
void BM_program_8_runs_on_one_file(benchmark::State& state) {
  constexpr int runs = 8;
  data->select_default();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::future<child_result>> children;
    for (int i = 0; i < runs; ++i) {
      std::vector<std::string> args = program_line(plot_years, 30);
      for (std::string& a : args)
        if (a == "R=RS_BENCH") a = "R=RS_BENCH" + std::to_string(i);
      children.push_back(std::async(std::launch::async, [args] { return run_program(args); }));
    }
    bool ok = true;
    for (auto& c : children) ok = c.get().status == 0 && ok;
    if (!ok) {
      state.SkipWithError("a program run ended with an unexpected status");
      return;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(wall);
    seconds_per_run["8 runs on one file"] = wall;
  }
}

// One engine year of the demo plot with the Darcy water model, no results.
void BM_darcy_year(benchmark::State& state) {
  namespace settings = gorvo::platform::settings;
  data->select({});
  settings::write_string(settings::switches_key, "wdmode", "DARCY");
  double cpu = 1e300;
  for (auto _ : state) {
    const double c0 = cpu_seconds();
    run_job_line("DP=" + data->dir() +
                 " A=01.01.2001 E=31.12.2001 D=DEMO_ S=___10 P=LOESS1 W=DEM R=RS_BENCH OF=30 S+ W- GO");
    cpu = std::min(cpu, cpu_seconds() - c0);
  }
  settings::write_string(settings::switches_key, "wdmode", "KoGl");
  seconds_per_run["darcy year cpu"] = cpu;
  data->select_default();
}

// Ten engine years of the population meadow (plot ___70, the stand-in
// library) and of the demo plot, monthly output: CPU per plot-year.
void meadow_or_plot(benchmark::State& state, const std::string& plot, const std::string& name) {
  setenv("GORVO_PRADOMIX", GORVO_PRADOMIX_STANDIN, 1);
  data->select_default();
  double cpu = 1e300;
  for (auto _ : state) {
    const double c0 = cpu_seconds();
    run_job_line("DP=" + data->dir() + " A=01.01.2001 E=31.12.2010 D=DEMO_ S=" + plot +
                 " P=LOESS1 W=DEM R=RS_BENCH OF=30 S+ W- GO");
    cpu = std::min(cpu, cpu_seconds() - c0);
  }
  unsetenv("GORVO_PRADOMIX");
  seconds_per_run[name + " cpu"] = cpu / 10;
}
void BM_meadow_10_years(benchmark::State& s) { meadow_or_plot(s, "___70", "meadow year"); }
void BM_demo_plot_10_years(benchmark::State& s) { meadow_or_plot(s, "___10", "demo plot year"); }
void BM_program_100_years_daily(benchmark::State& s) { program_years(s, plot_years, 1, true, "program daily"); }
void BM_program_100_years_no_results(benchmark::State& s) { program_years(s, plot_years, 30, false, "program none"); }
void BM_program_1000_years_monthly(benchmark::State& s) {
  program_years(s, long_plot_years, 30, true, "program 1000 monthly");
}

// ---- memory per simulated year ----------------------------------------------------
// The program's peak memory after runs of 200, 1000 and 2000 years of the
// same plot (monthly output): the difference over the years between two of
// them is what a run keeps in memory per simulated year. It should be
// nothing once the first years have filled the caches (SQLite's page cache
// of the result table among them, 2 MB at most).
constexpr int memory_years[3] = {200, 1000, 2000};

struct memory_per_year_figures {
  double peak_mb[3] = {0, 0, 0};
  bool measured = false;
  double kb_per_year(int from, int to) const {
    return (peak_mb[to] - peak_mb[from]) * 1024.0 / (memory_years[to] - memory_years[from]);
  }
} memory_per_year;

void BM_program_memory_per_year(benchmark::State& state) {
  if (access(program_path().c_str(), X_OK) != 0) {
    state.SkipWithError("the program gorvo is not built next to the benchmark");
    return;
  }
  data->select_default();
  for (auto _ : state) {
    double cpu = 0;
    for (int i = 0; i < 3; ++i) {
      const child_result r = run_program(program_line(memory_years[i], 30));
      if (r.status != 0) {
        state.SkipWithError("the program ended with an unexpected status");
        return;
      }
      cpu += r.cpu_seconds;
      memory_per_year.peak_mb[i] = std::max(memory_per_year.peak_mb[i], r.peak_mb);
    }
    state.SetIterationTime(cpu);
  }
  memory_per_year.measured = true;
  state.counters["KB_per_year_200_1000"] = memory_per_year.kb_per_year(0, 1);
  state.counters["KB_per_year_1000_2000"] = memory_per_year.kb_per_year(1, 2);
}

// ---- a group run on the worker pool ---------------------------------------------
// The seven demo plots (___10 to ___70, the meadow on the stand-in library),
// 30 years each with monthly output into one table: one after the other in
// this process, as a group run does without a pool, and then on a pool of
// worker processes, one per core, merged into the table in plot order, as a
// group run does with one. Both by the clock; the pool's time includes the
// workers' start-up and the merge.
constexpr int pool_plot_years = 30;

// The crop models' dBASE files of the demo, written into sysdat/ (scripts/demo
// does the same).
void write_demo_sysdat() {
  const std::string sysdat = "python3 '" + source_dir() + "/data/demo/gen_sysdat.py' '" + data->dir() + "sysdat'";
  if (std::system(sysdat.c_str()) != 0) throw std::runtime_error("cannot write the demo's sysdat files");
}

// The plots' lines.
std::vector<pool_line> demo_group_lines() {
  write_demo_sysdat();
  std::vector<pool_line> lines;
  auto c = platform::main_db().query(
      "select SNR, UTLG, STANDORT, WETTER from gvo_fxdat where fname = 'DEMO_' and SNR between 1 and 7 order by SNR");
  while (c.next()) {
    const std::string key = "___" + std::to_string(c.as_int64(0)) + std::to_string(c.as_int64(1));
    lines.push_back({"plot " + key, "A=01.01.2001 E=31.12.2010 D=DEMO_ S=" + key + " P=" + c.as_string(2) +
                                        " W=" + c.as_string(3) + " R=RS_POOL OF=30 S+ W- Z=" +
                                        std::to_string(pool_plot_years) + " Z+ GO"});
  }
  return lines;
}

// The seven plots `copies` times over, one copy after the other.
std::vector<pool_line> demo_group_lines(int copies) {
  const std::vector<pool_line> once = demo_group_lines();
  std::vector<pool_line> lines;
  for (int i = 0; i < copies; ++i) lines.insert(lines.end(), once.begin(), once.end());
  return lines;
}
std::string group_name(const benchmark::State& state) { return "group " + std::to_string(state.range(0) * 7); }

// A copy of the demo region with `objects` objects (16 unless said): the
// region's six patches (two each of the demo plot, the grassland and the
// catch crop with maize) repeated, each object a map run of its plot as a
// regional run makes it, over the same years as the plots above, into one
// table. The objects are numbered from `first`; their plots follow the
// patches from the first line on, so that any `objects` lines run the same
// mix of the three plots.
std::vector<pool_line> region_lines(int objects, int first = 1) {
  const char* plots[] = {"___10", "___10", "___20", "___20", "___30", "___30"};
  std::vector<pool_line> lines;
  for (int i = 0; i < objects; ++i) {
    const std::string o = std::to_string(first + i);
    lines.push_back({"O=" + o, "A=01.01.2001 E=31.12.2010 S+ SS S=" + std::string(plots[i % 6]) +
                                   " P=LOESS1 W=DEM D=DEMO_ RF=1 O=" + o + " R=RS_REGION W- P- G+ OF=30 Z=" +
                                   std::to_string(pool_plot_years) + " Z+ GO"});
  }
  return lines;
}
std::vector<pool_line> demo_region_lines(int objects) {
  write_demo_sysdat();
  return region_lines(objects);
}
std::vector<pool_line> demo_region_lines() { return demo_region_lines(16); }

// The lines one after the other in this process, as a group or regional
// run without a pool; by the clock. `each` gets each line's time.
double serial_wall(const std::vector<pool_line>& lines, const std::function<void(const pool_line&, double)>& each) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const pool_line& l : lines) {
    const auto p0 = std::chrono::steady_clock::now();
    run_job_line("DP=" + data->dir() + " " + l.line);
    if (each) each(l, std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The lines on a pool of worker processes, one per core, the merge
// included; by the clock. An error when a worker failed.
std::optional<double> pool_wall(const std::vector<pool_line>& lines, benchmark::State& state, int workers = 0) {
  QTemporaryDir work;
  pool_setup setup;
  setup.program = program_path();
  setup.database = data->db();
  setup.data_path = data->dir();
  setup.work_dir = work.path().toStdString();
  setup.workers = workers > 0 ? workers : pool_worker_count();
  // Each line merged as the program's runs merge it: as soon as it and the
  // lines before it have ended.
  std::string failed;
  setup.take = [&](const pool_run& run, size_t i) {
    if (!run.outcomes[i].ok() && failed.empty()) failed = run.outcomes[i].reason;
    merge_pool_line(platform::main_db(), run, i);
    return true;
  };
  const auto t0 = std::chrono::steady_clock::now();
  run_lines_in_pool(lines, setup);
  if (!failed.empty()) {
    state.SkipWithError(("a worker failed: " + failed).c_str());
    return std::nullopt;
  }
  seconds_per_run["pool workers"] = setup.workers;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---- the pool's cost: 64 objects on 1, 2, 4 and 8 workers ----------------------------
// A 64-object copy of the demo region one after the other in this process
// (CPU of this process), then on pools of 1, 2, 4 and 8 workers: by the
// clock, and the CPU of the pool's process and all its workers (the merge
// included). The machine's load average beside each figure: on a shared
// machine other work takes cores from the workers.
constexpr int pool_objects = 64;

double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double load_average() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Every region run of the comparison writes into an empty result table, as
// a new region run does: a run after another would also pay for removing
// the earlier run's rows of its objects, which only the later runs meet.
void empty_region_table() { platform::main_db().exec("drop table if exists RS_REGION"); }

void BM_region_64_objects_serial(benchmark::State& state) {
  data->select_default();
  const std::vector<pool_line> lines = demo_region_lines(pool_objects);
  for (auto _ : state) {
    empty_region_table();
    const double load = load_average();
    const double cpu0 = cpu_seconds();
    const double wall = serial_wall(lines, {});
    state.SetIterationTime(wall);
    seconds_per_run["64 serial"] = wall;
    seconds_per_run["64 serial cpu"] = cpu_seconds() - cpu0;
    seconds_per_run["64 serial load"] = load;
  }
}

void BM_region_64_objects_pool(benchmark::State& state) {
  if (access(program_path().c_str(), X_OK) != 0) {
    state.SkipWithError("the program gorvo is not built next to the benchmark");
    return;
  }
  data->select_default();
  const std::vector<pool_line> lines = demo_region_lines(pool_objects);
  const std::string name = "64 pool " + std::to_string(state.range(0));
  for (auto _ : state) {
    empty_region_table();
    const double load = load_average();
    const double cpu0 = cpu_seconds() + children_cpu_seconds();
    const std::optional<double> wall = pool_wall(lines, state, static_cast<int>(state.range(0)));
    if (!wall) return;
    state.SetIterationTime(*wall);
    seconds_per_run[name] = *wall;
    seconds_per_run[name + " cpu"] = cpu_seconds() + children_cpu_seconds() - cpu0;
    seconds_per_run[name + " load"] = load;
    seconds_per_run[name + " load after"] = load_average();
  }
}

// A copy of the demo's database and data path of a stream's own, in `dir`.
void copy_demo_data_path(const std::string& dir) {
  QDir().mkpath(QString::fromStdString(dir + "sysdat"));
  QFile::copy(QString::fromStdString(data->db()), QString::fromStdString(dir + "gorvo_demo.db"));
  QFile::copy(QString::fromStdString(data->dir() + "DEM.per"), QString::fromStdString(dir + "DEM.per"));
  for (const QString& f : QDir(QString::fromStdString(data->dir() + "sysdat")).entryList(QDir::Files))
    QFile::copy(QString::fromStdString(data->dir() + "sysdat/") + f, QString::fromStdString(dir + "sysdat/") + f);
}

// The switch that makes this program one stream of the fair ceiling:
// `bench_demo_bench --stream <dir> <first> <count>` runs `count` objects
// numbered from <first> (region_lines) one after the other in its own
// process, on the copies in <dir>, after the start-up check of the database
// that a pool's worker makes.
constexpr const char* stream_switch = "--stream";

// The streams at once, each a process of this program running the objects
// `first_objects[i]` on, `objects_each` of them, on the copies in `dirs[i]`;
// by the clock. False when a stream failed.
bool run_streams(const std::vector<std::string>& dirs, const std::vector<int>& first_objects, int objects_each,
                 double* seconds) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  self[n] = 0;
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  for (size_t i = 0; i < dirs.size(); ++i) {
    std::vector<std::string> args{self, stream_switch, dirs[i], std::to_string(first_objects[i]),
                                  std::to_string(objects_each)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return false;
    children.push_back(pid);
  }
  bool ok = true;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return ok;
}

// The fair ceiling of N workers: one stream of 64 / N objects (a process
// of its own, on copies of its own of the database and the data path, the
// objects one after the other), and N copies of that same stream at once,
// each on copies of its own; N streams at once in the time of one would be
// N times as fast. The one stream runs right before and right after the N,
// so that a machine whose load changes shows it. Then, under the same load,
// the pool of N workers on the same N x 64 / N objects (the same mix of
// plots as the streams). The pool's share of the ceiling is the N streams'
// time over the pool's: the same work, each line of the pool in a process
// of its own and merged, each stream's lines in one process.
void BM_region_64_objects_fair_ceiling(benchmark::State& state) {
  if (access(program_path().c_str(), X_OK) != 0) {
    state.SkipWithError("the program gorvo is not built next to the benchmark");
    return;
  }
  data->select_default();
  write_demo_sysdat();
  const int streams = static_cast<int>(state.range(0));
  const int each = pool_objects / streams;
  std::vector<pool_line> lines;
  std::vector<int> firsts;
  for (int i = 0; i < streams; ++i) {
    firsts.push_back(1 + i * each);
    const std::vector<pool_line> copy = region_lines(each, firsts.back());
    lines.insert(lines.end(), copy.begin(), copy.end());
  }
  QTemporaryDir copies;
  int made = 0;
  auto dirs_for = [&](int count) {
    std::vector<std::string> dirs;
    for (int i = 0; i < count; ++i) {
      dirs.push_back(copies.path().toStdString() + "/" + std::to_string(++made) + "/");
      copy_demo_data_path(dirs.back());
    }
    return dirs;
  };
  const std::string name = "fair " + std::to_string(streams);
  for (auto _ : state) {
    empty_region_table();
    const double load = load_average();
    double before = 0, many = 0, after = 0;
    if (!run_streams(dirs_for(1), {1}, each, &before) || !run_streams(dirs_for(streams), firsts, each, &many) ||
        !run_streams(dirs_for(1), {1}, each, &after)) {
      state.SkipWithError("a stream failed");
      return;
    }
    const std::optional<double> pool = pool_wall(lines, state, streams);
    if (!pool) return;
    state.SetIterationTime(*pool);
    seconds_per_run[name + " one before"] = before;
    seconds_per_run[name + " streams"] = many;
    seconds_per_run[name + " one after"] = after;
    seconds_per_run[name + " pool"] = *pool;
    seconds_per_run[name + " load"] = load;
    seconds_per_run[name + " load after"] = load_average();
  }
}

// ---- the tail: 512, 1000 and 10000 objects on 8 workers --------------------------------
// The demo region's objects 512 (1000, 10000) times over as the region window runs them
// on a pool (messages collected, files carried back, rows merged line by line,
// the pool's folder removed): what follows the end of the last line is the
// tail, against the whole run's time; the objects a second, the database's
// size after the run and the peak memory of this process and of the largest
// worker beside it.
constexpr int tail_cases[] = {512, 1000, 10000};

double file_mb(const std::string& file) {
  const QFileInfo f(QString::fromStdString(file));
  return f.exists() ? static_cast<double>(f.size()) / (1024.0 * 1024.0) : 0.0;
}

double children_peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_maxrss / 1024.0;  // the largest process waited for, kB on Linux
}

void region_tail(benchmark::State& state, int tail_objects) {
  if (access(program_path().c_str(), X_OK) != 0) {
    state.SkipWithError("the program gorvo is not built next to the benchmark");
    return;
  }
  data->select_default();
  std::vector<std::string> batch;
  for (const pool_line& l : demo_region_lines(tail_objects)) batch.push_back("gorvo " + l.line + " DP=" + data->dir());
  const int workers = static_cast<int>(state.range(0));
  const std::string key = std::to_string(tail_objects);
  for (auto _ : state) {
    const double load = load_average();
    empty_region_table();
    pool_setup setup;
    setup.program = program_path();
    setup.database = data->db();
    setup.workers = workers;
    std::optional<std::chrono::steady_clock::time_point> last_line;
    setup.progress = [&](const pool_progress& p) {
      if (p.done == p.total && !last_line) last_line = std::chrono::steady_clock::now();
    };
    const auto t0 = std::chrono::steady_clock::now();
    const region_run_report report =
        run_region_lines(batch, data->dir(), "DEMO_", [](const std::string&) { return job_outcome{}; }, &setup);
    const auto t1 = std::chrono::steady_clock::now();
    if (!report.failed.empty() || report.not_run > 0 || !last_line) {
      state.SkipWithError("an object failed or did not run");
      return;
    }
    const double whole = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(whole);
    seconds_per_run[key + " pool"] = whole;
    seconds_per_run[key + " tail"] = std::chrono::duration<double>(t1 - *last_line).count();
    seconds_per_run[key + " workers"] = workers;
    seconds_per_run[key + " database MB"] = file_mb(data->db()) + file_mb(data->db() + "-wal");
    seconds_per_run[key + " peak MB"] = peak_rss_mb();
    seconds_per_run[key + " worker peak MB"] = children_peak_rss_mb();
    seconds_per_run[key + " load"] = load;
    seconds_per_run[key + " load after"] = load_average();
  }
}
void BM_region_512_objects_tail(benchmark::State& state) { region_tail(state, 512); }
void BM_region_1000_objects_tail(benchmark::State& state) { region_tail(state, 1000); }
void BM_region_10000_objects_tail(benchmark::State& state) { region_tail(state, 10000); }

void BM_group_7_plots_serial(benchmark::State& state) {
  setenv("GORVO_PRADOMIX", GORVO_PRADOMIX_STANDIN, 1);
  data->select_default();
  const std::vector<pool_line> lines = demo_group_lines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const double wall = serial_wall(lines, [&](const pool_line& l, double seconds) {
      if (state.range(0) == 1) seconds_per_run["group serial " + l.who] = seconds;
    });
    state.SetIterationTime(wall);
    seconds_per_run[group_name(state) + " serial"] = wall;
  }
  unsetenv("GORVO_PRADOMIX");
}

void BM_group_7_plots_pool(benchmark::State& state) {
  if (access(program_path().c_str(), X_OK) != 0) {
    state.SkipWithError("the program gorvo is not built next to the benchmark");
    return;
  }
  setenv("GORVO_PRADOMIX", GORVO_PRADOMIX_STANDIN, 1);
  data->select_default();
  const std::vector<pool_line> lines = demo_group_lines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::optional<double> wall = pool_wall(lines, state);
    if (!wall) return;
    state.SetIterationTime(*wall);
    seconds_per_run[group_name(state) + " pool"] = *wall;
  }
  unsetenv("GORVO_PRADOMIX");
}

void BM_region_16_objects_serial(benchmark::State& state) {
  data->select_default();
  const std::vector<pool_line> lines = demo_region_lines();
  for (auto _ : state) {
    const double wall = serial_wall(lines, [](const pool_line& l, double seconds) {
      seconds_per_run["region serial " + l.who] = seconds;
    });
    state.SetIterationTime(wall);
    seconds_per_run["region serial"] = wall;
  }
}

void BM_region_16_objects_pool(benchmark::State& state) {
  if (access(program_path().c_str(), X_OK) != 0) {
    state.SkipWithError("the program gorvo is not built next to the benchmark");
    return;
  }
  data->select_default();
  const std::vector<pool_line> lines = demo_region_lines();
  for (auto _ : state) {
    const std::optional<double> wall = pool_wall(lines, state);
    if (!wall) return;
    state.SetIterationTime(*wall);
    seconds_per_run["region pool"] = *wall;
  }
}

}  // namespace

BENCHMARK(BM_demo_100_years_monthly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_demo_100_years_daily)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_demo_100_years_no_results)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_run_set_up_one_day)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_program_start_up)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_program_one_day)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_program_100_years_monthly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_program_100_years_daily)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_program_100_years_no_results)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_program_1000_years_monthly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_program_memory_per_year)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_program_100_years_fdatasync)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_program_one_day_instructions)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_worker_one_day_instructions)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_program_daily_rows_instructions)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_program_8_runs_on_one_file)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_darcy_year)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_meadow_10_years)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_demo_plot_10_years)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_group_7_plots_serial)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_group_7_plots_pool)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_region_16_objects_serial)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_region_16_objects_pool)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_region_64_objects_serial)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_region_64_objects_pool)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_region_64_objects_fair_ceiling)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_region_512_objects_tail)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_region_1000_objects_tail)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_region_10000_objects_tail)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::install_dialogs(std::make_unique<platform::scripted_dialogs>());
  platform::set_unattended(true);

  if (argc == 5 && std::string(argv[1]) == stream_switch) {
    // One stream of the fair ceiling, on the copies of its own.
    const std::string dir = argv[2];
    try {
      platform::main_db().open(dir + "gorvo_demo.db", platform::open_mode::existing);
      connect_model_modules();
      register_results();
      check_database();
      for (const pool_line& l : region_lines(std::stoi(argv[4]), std::stoi(argv[3])))
        run_job_line("DP=" + dir + " " + l.line);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "demo_bench stream: %s\n", e.what());
      return 1;
    }
    return 0;
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    demo_data_path path;
    data = &path;
    connect_model_modules();
    register_results();
    // The start-up check of the database, as a pool's worker makes it before
    // its first line: the engine's runs here then do a line's work, the
    // observation manager's daily walk included.
    check_database();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    data = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo_bench: %s\n", e.what());
    return 1;
  }

  // The summary: engine and program side by side, the share of the results,
  // growth with the run's length, start-up.
  auto at = [](const std::string& name) {
    auto it = seconds_per_run.find(name);
    return it == seconds_per_run.end() ? 0.0 : it->second;
  };
  auto rate = [](double years, double seconds) { return seconds > 0 ? years / seconds : 0.0; };
  std::printf("\n");
  std::printf("100 plot-years, plot-years per CPU second (the least disturbed of the runs):\n");
  std::printf("  %-8s %12s %12s %16s\n", "output", "engine", "program", "program/engine");
  for (const char* name : {"none", "monthly", "daily"}) {
    const double engine = rate(plot_years, at(std::string(name) + " cpu"));
    const double program = rate(plot_years, at(std::string("program ") + name + " cpu"));
    std::printf("  %-8s %12.1f %12.1f %16.2f\n", name, engine, program, engine > 0 ? program / engine : 0.0);
  }
  const double none = at("none cpu");
  for (const char* name : {"monthly", "daily"}) {
    const double cpu = at(std::string(name) + " cpu");
    if (cpu > 0 && none > 0)
      std::printf("share of the results in the engine's CPU time, %s output: %4.1f %%\n", name,
                  100 * (cpu - none) / cpu);
  }
  const double cpu100 = at("program monthly cpu"), cpu1000 = at("program 1000 monthly cpu");
  const double mb100 = at("program monthly peak MB"), mb1000 = at("program 1000 monthly peak MB");
  if (cpu1000 > 0)
    std::printf("program, 1000 years monthly: %.2f s CPU (%.1f plot-years/s), peak memory %.1f MB\n", cpu1000,
                rate(long_plot_years, cpu1000), mb1000);
  if (cpu1000 > 0 && cpu100 > 0)
    std::printf("program, 1000 years / 100 years: CPU time x %.2f, peak memory %+.1f MB (%.1f MB at 100 years)\n",
                cpu1000 / cpu100, mb1000 - mb100, mb100);
  if (at("program one day cpu") > 0)
    std::printf("program, one-day run (start-up to end): %.1f ms CPU, %.1f ms wall, peak memory %.1f MB\n",
                1000 * at("program one day cpu"), 1000 * at("program one day"), at("program one day peak MB"));
  if (at("program one day instructions") > 0)
    std::printf("program, one-day run (start-up to end): %.1f M instructions (callgrind)\n",
                at("program one day instructions") / 1e6);
  if (at("worker one day instructions") > 0)
    std::printf("the same day as a line of a warm worker: %.1f M instructions (callgrind), %.2f x the program's;"
                " the worker's own start %.1f M\n",
                at("worker one day instructions") / 1e6,
                at("worker one day instructions") / std::max(1.0, at("program one day instructions")),
                at("worker start instructions") / 1e6);
  if (at("daily rows instructions per day") > 0)
    std::printf("program, writing the daily rows of %.0f values: %.1f k instructions per simulated day "
                "(callgrind, 40 years less 10 years, with less without results)\n",
                at("daily rows values per day"), at("daily rows instructions per day") / 1e3);
  if (at("program start-up cpu") > 0)
    std::printf("program start-up of a window session (no run): %.1f ms CPU, peak memory %.1f MB\n",
                1000 * at("program start-up cpu"), at("program start-up peak MB"));
  if (memory_per_year.measured) {
    const memory_per_year_figures& m = memory_per_year;
    std::printf("program, peak memory after 200 / 1000 / 2000 years: %.1f / %.1f / %.1f MB\n", m.peak_mb[0],
                m.peak_mb[1], m.peak_mb[2]);
    std::printf("program, memory per simulated year: %.2f KB (200 to 1000 years), %.2f KB (1000 to 2000 years)\n",
                m.kb_per_year(0, 1), m.kb_per_year(1, 2));
  }
  if (at("fdatasync per 100 years") > 0)
    std::printf("program, 100 years monthly: %.0f fdatasync (start-up included)\n", at("fdatasync per 100 years"));
  if (at("8 runs on one file") > 0 && at("program monthly") > 0)
    std::printf("8 program runs of 100 years on one file: %.1f s wall, %.1f x the plot-years per second of one run\n",
                at("8 runs on one file"), 8 * at("program monthly") / at("8 runs on one file"));
  if (at("darcy year cpu") > 0)
    std::printf("engine, one year with the Darcy water model: %.2f s CPU\n", at("darcy year cpu"));
  if (at("meadow year cpu") > 0 && at("demo plot year cpu") > 0)
    std::printf("engine, population meadow: %.1f ms CPU per plot-year, %.2f x the demo plot's %.1f ms\n",
                1000 * at("meadow year cpu"), at("meadow year cpu") / at("demo plot year cpu"),
                1000 * at("demo plot year cpu"));
  if (at("group 7 serial") > 0) {
    std::printf("group run of the 7 demo plots, one after the other, s per plot:");
    for (const auto& [name, seconds] : seconds_per_run)
      if (name.rfind("group serial plot ", 0) == 0) std::printf(" %s %.2f", name.c_str() + 18, seconds);
    std::printf("\n");
  }
  for (const char* plots : {"7", "28"}) {
    const double serial = at(std::string("group ") + plots + " serial"), pool = at(std::string("group ") + plots + " pool");
    if (serial > 0 && pool > 0)
      std::printf("group run of %s plots (the 7 demo plots%s), %d years each: %.1f s one after the other,"
                  " %.1f s on %.0f workers (%ld cores), %.1f x\n",
                  plots, plots[0] == '7' ? "" : " 4 times", pool_plot_years, serial, pool, at("pool workers"),
                  sysconf(_SC_NPROCESSORS_ONLN), serial / pool);
  }
  if (at("region serial") > 0 && at("region pool") > 0) {
    double longest = 0;
    for (const auto& [name, seconds] : seconds_per_run)
      if (name.rfind("region serial O=", 0) == 0) longest = std::max(longest, seconds);
    std::printf("regional run of 16 objects (the demo region's 6 patches repeated), %d years each: %.1f s one"
                " after the other (longest object %.2f s), %.1f s on %.0f workers, %.1f x\n",
                pool_plot_years, at("region serial"), longest, at("region pool"), at("pool workers"),
                at("region serial") / at("region pool"));
  }
  if (at("64 serial cpu") > 0) {
    std::printf("regional run of %d objects (the demo region's 6 patches repeated), %d years each: %.1f s one after"
                " the other, %.2f s CPU (load %.1f)\n",
                pool_objects, pool_plot_years, at("64 serial"), at("64 serial cpu"), at("64 serial load"));
    for (const int workers : {1, 2, 4, 8}) {
      const std::string name = "64 pool " + std::to_string(workers);
      if (at(name) <= 0) continue;
      std::printf("  on %d workers: %6.1f s, %4.2f x; CPU %6.2f s = %4.2f x serial, %+.3f s per object;"
                  " load %.1f before, %.1f after (%ld cores)\n",
                  workers, at(name), at("64 serial") / at(name), at(name + " cpu"),
                  at(name + " cpu") / at("64 serial cpu"), (at(name + " cpu") - at("64 serial cpu")) / pool_objects,
                  at(name + " load"), at(name + " load after"), sysconf(_SC_NPROCESSORS_ONLN));
    }
  }
  bool fair_said = false;
  for (const int n : {1, 2, 4, 8}) {
    const std::string name = "fair " + std::to_string(n);
    if (at(name + " pool") <= 0) continue;
    if (!fair_said)
      std::printf("the fair ceiling: one stream of 64 / N objects (a process of its own) right before and after N"
                  " copies of it at once; the pool of N workers on the same objects:\n");
    fair_said = true;
    const double one = (at(name + " one before") + at(name + " one after")) / 2;
    std::printf("  N = %d: one stream %5.2f s before, %5.2f s after; %d at once %5.2f s, %4.2f x of %d;"
                " pool %5.2f s (load %.1f before, %.1f after)\n",
                n, at(name + " one before"), at(name + " one after"), n, at(name + " streams"),
                n * one / at(name + " streams"), n, at(name + " pool"), at(name + " load"), at(name + " load after"));
    std::printf("  pool on %d workers = %.0f %% of the fair ceiling\n", n, 100 * at(name + " streams") / at(name + " pool"));
  }
  if (at("64 pool 1 cpu") > 0 && at("64 serial cpu") > 0)
    std::printf("pool of 1: CPU = %.2f x serial (%d objects, %+.3f s per object)\n",
                at("64 pool 1 cpu") / at("64 serial cpu"), pool_objects,
                (at("64 pool 1 cpu") - at("64 serial cpu")) / pool_objects);
  for (const int objects : tail_cases) {
    const std::string key = std::to_string(objects);
    if (at(key + " pool") <= 0) continue;
    std::printf("regional run of %d objects on %.0f workers: %.1f s, %.1f objects a second; tail after the last line:"
                " %.2f s = %.1f %% of the pool's time; database %.1f MB; peak memory %.1f MB here, %.1f MB the largest"
                " worker (load %.1f before, %.1f after)\n",
                objects, at(key + " workers"), at(key + " pool"), objects / at(key + " pool"), at(key + " tail"),
                100 * at(key + " tail") / at(key + " pool"), at(key + " database MB"), at(key + " peak MB"),
                at(key + " worker peak MB"), at(key + " load"), at(key + " load after"));
  }
  std::printf("peak memory of this process (Qt, database, the engine's runs): %.1f MB\n", peak_rss_mb());
  return 0;
}
