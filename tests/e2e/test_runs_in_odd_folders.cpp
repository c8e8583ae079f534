// Runs of many plots whose folders have the names users give them: the
// database, the data path and the temporary folder of the workers below a
// folder whose name holds a blank, an apostrophe and a non-ASCII letter. A
// group run, a regional run and a network call (DBCALL), each one after the
// other and in worker processes of the built program, write the rows they
// write below a plain folder, id for id.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "frame/job_record.h"
#include "frame/run_line.h"
#include "runs/run_pool.h"
#include "gorvo_build_paths.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "results/region_runs.h"
#include "run_windows/run_window.h"
#include "tests/e2e/demo_plot.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/test_env.h"
#include "workbench/group_run.h"
#include "workbench/main_window.h"
#include "workbench/program_start.h"

namespace platform = gorvo::platform;

namespace {

enum class kind { group, region, network };

struct odd_case {
  kind what;
  bool pooled;
};

std::string name_of(const odd_case& c) {
  const char* k = c.what == kind::group ? "group" : c.what == kind::region ? "region" : "network";
  return std::string(k) + (c.pooled ? "_pooled" : "_one_after_the_other");
}

// TMPDIR, under which every folder of a test's world and of the pool's
// workers is made, for the span of one run.
class temp_folder {
 public:
  explicit temp_folder(const std::string& path) {
    QDir().mkpath(QString::fromStdString(path));
    if (const char* t = std::getenv("TMPDIR")) old_ = t;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~temp_folder() {
    if (old_)
      setenv("TMPDIR", old_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};



// The demo network with a second object on the demo plot.
const char* const second_network_object =
    "insert into gvo_link (net_id, plot_id, soil_id, climate_id, R_faktor, gvo_call) values (1, 102, 1, 1, 1.1, 1);"
    "insert into netplot (net_id, plot_id, fname, snr, utlg, srecno) values (1, 102, 'DEMO_', 1, 0, NULL);";

// The runs of `c` on the demo below `folder` (the data path, the database
// and the workers' folders); the result tables they leave.
std::map<std::string, table_rows> runs_below(const std::string& folder, const odd_case& c) {
  temp_folder tmp(folder);
  gorvo::e2e::demo_plot plot;
  EXPECT_EQ(plot.env.dir().rfind(folder, 0), 0u) << plot.env.dir();
  plot.select_results({116, 100});
  const std::string dp = plot.env.data_path();
  // Two workers at most; one runs the lines one after the other in the program.
  platform::settings::write_int(platform::settings::gorvo_key, "pool_workers", c.pooled ? 2 : 1);
  worker_program = c.pooled ? GORVO_TEST_BINARY_DIR "/gorvo" : "";
  struct no_workers_after {
    ~no_workers_after() { worker_program.clear(); }
  } reset;

  if (c.what == kind::network) {
    plot.env.exec(second_network_object);
    plot.env.db().close();  // the program opens it itself
    const gorvo::test::process_result r = gorvo::test::run_gorvo(
        {"PDB=" + plot.env.db_path(), "DBCALL", "E=31.12.2011", "DP=" + dp, "RS=net"},
        {plot.env.config_dir(), plot.env.dir(), {}});
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("2 plots: 2 run, 0 failed"), std::string::npos) << r.out << r.err;
    platform::connection db("odd_folders");
    db.open(plot.env.db_path());
    std::map<std::string, table_rows> tables = result_tables(db);
    db.close();
    return tables;
  }

  gorvo_program program;
  EXPECT_FALSE(program.start({"PDB=" + plot.env.db_path()}).end_now);
  program.main_window().set_data_path(dp);
  const line_runner through_the_run_window = [](const std::string& line) { return GVOmain->run(line); };
  const std::optional<pool_setup> pool = pool_for_lines(GORVO_TEST_BINARY_DIR, 2);
  EXPECT_EQ(pool.has_value(), c.pooled);

  if (c.what == kind::group) {
    plot.env.exec(copy_of_the_demo_plot);
    group_run_options o;
    o.program_dir = GORVO_TEST_BINARY_DIR;
    o.start = "01.01.2001";
    o.stop = "31.12.2001";
    o.gvo_db = "DEMO_";
    o.data_path = dp;
    o.output_frequency = 4;  // monthly
    o.res_file = "RS_GRP";
    const std::vector<group_plot> plots = {{1, 0, "demo plot", "LOESS1", "DEM"}, {8, 0, "demo copy", "LOESS1", "DEM"}};
    const group_run_report report =
        run_group(plot.env.db(), o, plots, false, through_the_run_window, pool ? &*pool : nullptr);
    EXPECT_EQ(report.runs, 2);
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    // The batch file names the data path so that the run line's reader takes it back.
    const std::vector<std::string> lines = platform::read_lines(dp + group_batch_file_name);
    EXPECT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
      const std::vector<std::string> tokens = run_line_tokens(line);
      EXPECT_NE(std::find(tokens.begin(), tokens.end(), "DP=" + dp.substr(0, dp.size() - 1)), tokens.end()) << line;
    }
  } else {
    region_batch b;
    b.program_dir = GORVO_TEST_BINARY_DIR;
    b.start = "01.01.2001";
    b.stop = "31.12.2001";
    b.data_path = dp;
    b.result_table = "RS_REGION";
    b.output_frequency = 3;  // monthly
    std::vector<std::string> lines;
    for (long long object : {1, 2})
      lines.push_back(region_batch_line(b, object_line("___10", {object, "DEMO_", "LOESS1", "DEM", 1.0})));
    const region_run_report report = run_region_lines(write_region_batch(dp, lines), dp, "DEMO_",
                                                      through_the_run_window, pool ? &*pool : nullptr);
    EXPECT_EQ(report.runs, 2);
    EXPECT_TRUE(report.failed.empty()) << report.failed.front().reason;
  }
  return result_tables(plot.env.db());
}

class RunsInAnOddFolder : public ::testing::TestWithParam<odd_case> {};

TEST_P(RunsInAnOddFolder, WriteTheRowsOfAPlainFolder) {
  // The schema database every test's world copies is made once, in the
  // temporary folder of the test program, not in the ones below.
  { gorvo::test::TestEnv first(gorvo::test::TestEnv::with_schema); }
  const std::string base = QDir::tempPath().toStdString() + "/gorvo_folders_" + std::to_string(::getpid()) + "/";
  struct remove_at_end {
    std::string path;
    ~remove_at_end() { QDir(QString::fromStdString(path)).removeRecursively(); }
  } cleanup{base};

  const std::map<std::string, table_rows> plain = runs_below(base + "plain/", GetParam());
  const std::map<std::string, table_rows> odd = runs_below(base + "my d'ata \u00e9t\u00e9/", GetParam());
  ASSERT_EQ(plain.size(), 1u);
  size_t rows = 0;
  for (const auto& [table, r] : plain) rows += r.size();
  // Two plots or objects, a year of monthly rows of two variables each.
  EXPECT_GE(rows, 2u * 12u * 2u);
  EXPECT_EQ(odd, plain);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunsInAnOddFolder,
                         ::testing::Values(odd_case{kind::group, false}, odd_case{kind::group, true},
                                           odd_case{kind::region, false}, odd_case{kind::region, true},
                                           odd_case{kind::network, false}, odd_case{kind::network, true}),
                         [](const ::testing::TestParamInfo<odd_case>& i) { return name_of(i.param); });

}  // namespace
