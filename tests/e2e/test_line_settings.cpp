// The settings a run depends on travel with its batch file: a region run's
// line run elsewhere (`gorvo --line N GISRUN.BAT`, as a node of a cluster
// runs it) with a settings folder of its own that holds nothing computes
// the rows the pool computed here with a switched setting, and says which
// settings held; without the settings file beside the batch file it says
// that the machine's own settings hold.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "frame/job_record.h"
#include "gorvo_build_paths.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/line_settings.h"
#include "platform/settings.h"
#include "results/region_runs.h"
#include "runs/run_pool.h"
#include "tests/e2e/demo_plot.h"
#include "tests/support/gorvo_process.h"
#include "workbench/main_window.h"
#include "workbench/program_start.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;

namespace {

using rows = std::vector<std::tuple<std::string, long long, double>>;

rows object_rows(const platform::connection& db, const std::string& table, long long object) {
  rows out;
  auto c = db.query("select datum, merkmal_id, wert from " + table + " where objekt_id = ? order by id", {object});
  while (c.next()) out.emplace_back(c.as_string(0), c.as_int64(1), c.as_double(2));
  return out;
}

rows file_rows(const std::string& file, long long object) {
  platform::connection c("line_file");
  c.open(file);
  rows out = object_rows(c, "RS_REGION", object);
  c.close();
  return out;
}

class LineSettings : public ::testing::Test {
 protected:
  LineSettings() {
    plot.select_results({116, 100});
    EXPECT_FALSE(program.start({"PDB=" + plot.env.db_path()}).end_now);
    program.main_window().set_data_path(plot.env.data_path());
    dp = platform::normalise_dir(plot.env.data_path());
  }
  ~LineSettings() override { worker_program.clear(); }

  std::string line(long long object) const {
    region_batch b;
    b.program_dir = GORVO_TEST_BINARY_DIR;
    b.start = "01.01.2001";
    b.stop = "31.12.2002";
    b.data_path = dp;
    b.result_table = "RS_REGION";
    b.output_frequency = 3;  // monthly
    return region_batch_line(b, object_line("___10", {object, "DEMO_", "LOESS1", "DEM", 1.0}));
  }

  // The lines on two workers of the built program, as a region run here.
  region_run_report pooled(const std::vector<std::string>& lines) {
    settings::write_int(settings::gorvo_key, "pool_workers", 2);
    worker_program = GORVO_TEST_BINARY_DIR "/gorvo";
    std::optional<pool_setup> pool = pool_for_lines(GORVO_TEST_BINARY_DIR, static_cast<int>(lines.size()));
    EXPECT_TRUE(pool.has_value());
    return run_region_lines(write_region_batch(dp, lines), dp, "DEMO_", [](const std::string&) { return job_outcome{}; },
                            pool ? &*pool : nullptr);
  }

  // Line n of GISRUN.BAT on a node: its own empty settings folder, its own
  // copy of the database, its rows in a file of its own.
  gorvo::test::process_result on_node(int n) const {
    const std::string node = plot.env.path("node" + std::to_string(n) + "_" + std::to_string(++calls) + "/");
    EXPECT_TRUE(QDir().mkpath(QString::fromStdString(node + "settings")));
    EXPECT_TRUE(QFile::copy(QString::fromStdString(plot.env.db_path()), QString::fromStdString(node + "gorvo.db")));
    return gorvo::test::run_gorvo({"--line", std::to_string(n), region_batch_file_name, "PDB=" + node + "gorvo.db",
                                   "--result-file=" + node + "line.db"},
                                  {node + "settings", dp, {}});
  }
  std::string node_file(int n) const {
    return plot.env.path("node" + std::to_string(n) + "_" + std::to_string(calls) + "/line.db");
  }

  gorvo::e2e::demo_plot plot;
  gorvo_program program;
  std::string dp;
  mutable int calls = 0;
};

TEST_F(LineSettings, ALineOnANodeWithoutSettingsGivesThePoolsRowsOfASwitchedSetting) {
  // Switches of the soil: the pore-space coupling, the pedotransfer
  // method, the automatic soil values and the surface retention.
  settings::write_string(settings::switches_key, "vesk", "1");
  settings::write_string(settings::switches_key, "ptfmode", "1");
  settings::write_string(settings::switches_key, "auto_soil", "0");
  settings::write_string(settings::switches_key, "srf_wret", "1");
  const region_run_report here = pooled({line(1), line(2)});
  ASSERT_TRUE(here.failed.empty()) << here.failed.front().reason;
  ASSERT_EQ(here.runs, 2);
  const rows pool_rows = object_rows(plot.env.db(), "RS_REGION", 2);
  ASSERT_FALSE(pool_rows.empty());

  // The settings file beside the batch file holds every value a run reads.
  const platform::line_settings written = platform::line_settings_for(dp + region_batch_file_name);
  ASSERT_TRUE(written.found);
  EXPECT_EQ(written.values.size(), settings::run_value_names().size());
  EXPECT_NE(std::find(written.values.begin(), written.values.end(), std::pair<std::string, std::string>{"vesk", "1"}),
            written.values.end());

  const gorvo::test::process_result node = on_node(2);
  ASSERT_TRUE(node.finished);
  ASSERT_EQ(node.status, 0) << node.err;
  EXPECT_EQ(node.err, "gorvo: line 2 of GISRUN.BAT (O=2): the settings of GISRUN.BAT.settings hold\n");
  EXPECT_EQ(file_rows(node_file(2), 2), pool_rows);

  // Without the file the node's own (empty) settings hold, which gives
  // other rows: said, so that nobody takes them for the pool's.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(dp + region_batch_file_name + ".settings")));
  const gorvo::test::process_result bare = on_node(2);
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_NE(bare.err.find("gorvo: line 2 of GISRUN.BAT (O=2): no settings file GISRUN.BAT.settings beside the "
                          "batch file: the settings of this machine ("),
            std::string::npos)
      << bare.err;
  EXPECT_NE(file_rows(node_file(2), 2), pool_rows) << "the switched setting changes no row: the test shows nothing";
}

// A settings file that is there but says nothing is no settings of the
// batch file: the line does not run rather than run with other settings.
TEST_F(LineSettings, ASettingsFileWithoutValuesStopsTheLine) {
  write_region_batch(dp, {line(1)});
  platform::write_text_file(dp + region_batch_file_name + ".settings", "[gorvo]\ndatabase=x.db\n");
  const gorvo::test::process_result node = on_node(1);
  ASSERT_TRUE(node.finished);
  EXPECT_EQ(node.status, 1);
  EXPECT_NE(node.err.find("holds no [switches] values"), std::string::npos) << node.err;
  EXPECT_EQ(node.out.find("rows written"), std::string::npos) << node.out;
}

}  // namespace
