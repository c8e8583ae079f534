// How fast the demo plot runs, and what it costs in memory.
//
// The demo plot (data/demo) over 100 years: the ten years of its management
// repeated (Z=100, cyclic) under generated weather (Z+), from a generated
// start state, once with monthly output and once with daily output of the
// demo's default result selection; and once with no result selected, so that
// the share of the time spent on the results (values, rows, writes) is the
// difference. The runs go through the run job in this process, as a GO line
// does. Then the built program itself: the time of a one-day run (start-up,
// set-up, one day, end) and the peak memory of a 100-year run, each from a
// child process.
//
//   cmake -S . -B build-bench -DGORVO_BENCH=ON && cmake --build build-bench -j
//   build-bench/bench_demo_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/model_wiring.h"
#include "frame/result_registry.h"
#include "frame/run_job.h"
#include "platform/db.h"
#include "platform/dialogs.h"

namespace platform = gorvo::platform;

namespace {

constexpr int plot_years = 100;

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
  if (job_hooks.result_list_close) job_hooks.result_list_close();
}

void demo_years(benchmark::State& state, int frequency, bool with_results, const std::string& name) {
  if (with_results)
    data->select_default();
  else
    data->select({});
  const std::string line = data->line(plot_years, frequency);
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    run_job_line(line);
    cpu += cpu_seconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  seconds_per_run[name] = wall / static_cast<double>(state.iterations());
  seconds_per_run[name + " cpu"] = cpu / static_cast<double>(state.iterations());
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
  double seconds = 0;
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

child_result run_program(const std::vector<std::string>& args) {
  std::vector<std::string> argv_s{program_path()};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s{"GORVO_CONFIG_DIR=" + data->config(), "QT_QPA_PLATFORM=offscreen",
                                 "HOME=" + data->dir(), "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  child_result r;
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return r;
  // The child's own peak, VmHWM of its process image: the maximum resident
  // size that wait4 reports would also count this process, whose pages the
  // child shares until it starts the program.
  const std::string status_file = "/proc/" + std::to_string(pid) + "/status";
  int status = 0;
  double hwm_kb = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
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
  double peak = 0, total = 0;
  for (auto _ : state) {
    const child_result r = run_program(args);
    if (r.status != expected_status) {
      state.SkipWithError("the program ended with an unexpected status");
      return;
    }
    state.SetIterationTime(r.seconds);
    total += r.seconds;
    peak = std::max(peak, r.peak_mb);
  }
  seconds_per_run[name] = total / static_cast<double>(state.iterations());
  state.counters["peak_MB"] = peak;
  seconds_per_run[name + " peak MB"] = peak;
}

// The program's start-up alone: started with its database but no run line and no display, it
// makes its windows, reads its settings, opens its connection and ends (status 2).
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

// The whole program for the 100 years with monthly output.
void BM_program_100_years_monthly(benchmark::State& state) {
  program_benchmark(state, program_line(plot_years, 30), "program monthly");
  state.counters["plot_years/s"] = benchmark::Counter(plot_years, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_demo_100_years_monthly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_demo_100_years_daily)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_demo_100_years_no_results)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_run_set_up_one_day)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_program_start_up)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_program_one_day)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_program_100_years_monthly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::install_dialogs(std::make_unique<platform::scripted_dialogs>());
  platform::set_unattended(true);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    demo_data_path path;
    data = &path;
    connect_model_modules();
    register_results();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    data = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo_bench: %s\n", e.what());
    return 1;
  }

  // The summary: speed, the share of the results in it, memory.
  auto at = [](const char* name) {
    auto it = seconds_per_run.find(name);
    return it == seconds_per_run.end() ? 0.0 : it->second;
  };
  std::printf("\n");
  std::printf("plot-years per second (wall clock / CPU time of the run):\n");
  for (const char* name : {"monthly", "daily", "none"}) {
    const double wall = at(name), cpu = at((std::string(name) + " cpu").c_str());
    if (wall > 0 && cpu > 0)
      std::printf("  %-8s output: %7.1f / %7.1f\n", name, plot_years / wall, plot_years / cpu);
  }
  const double none = at("none cpu");
  for (const char* name : {"monthly", "daily"}) {
    const double cpu = at((std::string(name) + " cpu").c_str());
    if (cpu > 0 && none > 0)
      std::printf("share of the results in the CPU time, %s output: %4.1f %%\n", name, 100 * (cpu - none) / cpu);
  }
  std::printf("peak memory of this process (Qt, database, the runs above): %.1f MB\n", peak_rss_mb());
  if (at("program start-up") > 0)
    std::printf("program start-up (no run): %.1f ms, peak memory %.1f MB\n", 1000 * at("program start-up"),
                at("program start-up peak MB"));
  if (at("program one day") > 0)
    std::printf("program, one-day run (start-up to end): %.1f ms, peak memory %.1f MB\n",
                1000 * at("program one day"), at("program one day peak MB"));
  if (at("program monthly") > 0)
    std::printf("program, 100 years monthly: %.1f plot-years/s, peak memory %.1f MB\n",
                plot_years / at("program monthly"), at("program monthly peak MB"));
  return 0;
}
