// The stored data path of the settings is checked on a command-line run
// only when the line gives none of its own (a GO line always gives one): a
// DP= that names a folder is the path the run uses, and a stored path that
// is gone or empty says nothing then.
#include <gtest/gtest.h>

#include <string>

#include "platform/settings.h"
#include "tests/e2e/demo_plot.h"
#include "command_line/command_line_run.h"

namespace {

bool said_data_path_is_missing(gorvo::e2e::demo_plot& plot) {
  for (const auto& box : plot.env.dialogs().log())
    if (box.caption == datapath_caption) return true;
  return false;
}

void store_data_path(gorvo::e2e::demo_plot&, const std::string& path) {
  namespace settings = gorvo::platform::settings;
  settings::write_string(settings::gorvo_key, "dpath", path);
}

TEST(CommandLineDataPath, AGivenDataPathLeavesTheStoredOneUnchecked) {
  struct data_path_case {
    const char* stored;
    bool said;
  } cases[] = {
      {"/no/such/folder/", false},
      {"", false},
  };
  for (const data_path_case& c : cases) {
    SCOPED_TRACE(c.stored);
    gorvo::e2e::demo_plot plot;
    store_data_path(plot, c.stored);
    plot.env.dialogs().clear_log();
    ASSERT_TRUE(plot.run(plot.run_line("01.01.2001", "03.01.2001", "RS_DP", 1)));
    EXPECT_EQ(said_data_path_is_missing(plot), c.said);
  }
}

}  // namespace
