// A pool line's data path is a folder of its own that shows the data path:
// what a line makes there costs the same however many files the data path
// holds, such as the message and state files a region run leaves, two an
// object.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <string>
#include <vector>

#include "command_line/run_lines.h"
#include "gorvo_build_paths.h"
#include "platform/files.h"
#include "results/region_runs.h"
#include "runs/run_pool.h"
#include "tests/e2e/demo_plot.h"

namespace platform = gorvo::platform;

namespace {

int links_in(const std::string& folder) {
  int links = 0;
  for (const QFileInfo& f : QDir(QString::fromStdString(folder))
                                .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
    if (f.isSymLink()) ++links;
  return links;
}

TEST(PoolLineFolder, ThousandsOfOtherFilesMakeNoMoreLinksALine) {
  gorvo::e2e::demo_plot plot;
  plot.select_results({116, 100});
  const std::string dp = platform::normalise_dir(plot.env.data_path());
  std::vector<pool_line> lines;
  for (long long object = 1; object <= 3; ++object) {
    region_batch b;
    b.program_dir = GORVO_TEST_BINARY_DIR;
    b.start = "01.01.2001";
    b.stop = "31.01.2001";
    b.data_path = dp;
    b.result_table = "RS_REGION";
    lines.push_back({"O=" + std::to_string(object),
                     batch_line_of(region_batch_line(b, object_line("___10", {object, "DEMO_", "LOESS1", "DEM", 1})))});
  }
  // The lines on two workers; what each line's folder holds when the line
  // is taken. Nothing is carried back, so that both runs see the same data
  // path but for the files added between them.
  auto links_a_line = [&](const std::string& work) {
    pool_setup setup;
    setup.program = GORVO_TEST_BINARY_DIR "/gorvo";
    setup.database = plot.env.db_path();
    setup.data_path = dp;
    setup.work_dir = plot.env.path(work);
    setup.workers = 2;
    std::vector<int> links;
    setup.take = [&](const pool_run& run, size_t i) {
      EXPECT_TRUE(run.outcomes[i].ok()) << run.outcomes[i].reason;
      EXPECT_FALSE(run.made_files[i].empty());  // its message file at least
      links.push_back(links_in(run.folders[i]));
      return true;
    };
    run_lines_in_pool(lines, setup);
    return links;
  };
  const std::vector<int> few = links_a_line("pool_few");
  ASSERT_EQ(few.size(), lines.size());
  // What 2000 objects of earlier region runs leave, and more files of the
  // user's.
  for (int object = 1; object <= 2000; ++object) {
    const std::string stem = dp + "GISDEMO_" + std::to_string(1000 + object);
    platform::write_text_file(stem + ".MSG", "messages\n");
    platform::write_text_file(stem + ".stc", "");
  }
  for (int n = 1; n <= 1000; ++n) platform::write_text_file(dp + "notes" + std::to_string(n) + ".txt", "");
  EXPECT_EQ(links_a_line("pool_many"), few);
}

}  // namespace
