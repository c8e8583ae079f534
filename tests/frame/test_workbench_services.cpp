// What the run frame takes from the main window, served without a window.
#include <gtest/gtest.h>

#include "frame/fatal_error.h"
#include "frame/message_dialog.h"
#include "frame/parameter_tables.h"
#include "frame/workbench_services.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::TestEnv;
namespace settings = gorvo::platform::settings;

// Each test gets a fresh headless_workbench. install_workbench() swaps the object that workbench()
// hands out, so a path or flag set in one test does not reach the next.
class WorkbenchServices : public ::testing::Test {
 protected:
  void SetUp() override { install_workbench(std::make_unique<headless_workbench>()); }
  void TearDown() override {
    install_workbench(nullptr);
    reset_dialog_for_job();
  }
};

TEST_F(WorkbenchServices, HeadlessDefaults) {
  EXPECT_TRUE(workbench().wait_on_error());
  EXPECT_EQ(workbench().gvodpath(), "");
  EXPECT_EQ(workbench().ado_gvoprm().name(), "main");
}

TEST_F(WorkbenchServices, DataPathEndsWithASeparator) {
  struct Case {
    const char* given;
    const char* kept;
  };
  // A backslash becomes a slash and one closing slash is added where it is missing, so "data\demo"
  // is kept as "data/demo/". The empty path stays empty, since a lone "/" would mean the root
  // directory.
  const Case cases[] = {
      {"/work/gorvo_da", "/work/gorvo_da/"},
      {"/work/gorvo_da/", "/work/gorvo_da/"},
      {"data\\demo", "data/demo/"},
      {"", ""},
  };
  for (const Case& c : cases) {
    workbench().set_gvodpath(c.given);
    EXPECT_EQ(workbench().gvodpath(), c.kept) << c.given;
  }
}

TEST_F(WorkbenchServices, OnlyExactlyNoSwitchesWaitingOff) {
  struct Case {
    const char* value;
    bool waits;
  };
  // The comparison is exact: other capitals or a trailing blank, as in "no ", leave waiting on.
  const Case cases[] = {{"no", false}, {"No", true}, {"NO", true}, {"", true}, {"yes", true}, {"no ", true}};
  for (const Case& c : cases) EXPECT_EQ(wait_on_error_from_setting(c.value), c.waits) << '"' << c.value << '"';
}

TEST_F(WorkbenchServices, StartUpReadsWaitOnErrorFromTheSettings) {
  TestEnv env{TestEnv::plain};
  read_wait_on_error_setting();  // absent: waits
  EXPECT_TRUE(workbench().wait_on_error());

  settings::write_string(settings::gorvo_key, "wait_on_error", "no");
  // Writing the setting does not change the installed services, so it has to be read again before
  // the flag follows.
  read_wait_on_error_setting();
  EXPECT_FALSE(workbench().wait_on_error());

  // A fatal error then shows nothing.
  EXPECT_THROW(fatal_error(3), gorvo::platform::program_end);
  EXPECT_TRUE(env.dialogs().log().empty());

  // This overwrites the "no" stored above, and "No" is not exactly "no", so waiting comes back on.
  settings::write_string(settings::gorvo_key, "WAIT_ON_ERROR", "No");  // value names ignore case
  read_wait_on_error_setting();
  EXPECT_TRUE(workbench().wait_on_error());
}

// The run frame reads parameters through the installed services' connection.
class second_database final : public workbench_services {
 public:
  // The connection is found by its name, so a test must have opened "second" before it reads a
  // table through these services.
  gorvo::platform::connection ado_gvoprm() const override { return gorvo::platform::connection("second"); }
  std::string gvodpath() const override { return "/elsewhere/"; }
  void set_gvodpath(std::string_view) override {}
  bool wait_on_error() const override { return true; }
  void set_wait_on_error(bool) override {}
};

TEST_F(WorkbenchServices, InstalledServicesReplaceTheBuiltInOnes) {
  // Both databases hold GVOTILLDEV, empty in main and with one row in second, so the record count
  // tells which one was read: 1 or 0.
  TestEnv env{TestEnv::plain, "create table GVOTILLDEV (ITEM_IX integer, NAME text);"};
  gorvo::platform::connection second("second");
  second.open(env.path("second.db"), gorvo::platform::open_mode::create);
  second.exec("create table GVOTILLDEV (ITEM_IX integer, NAME text)");
  second.exec("insert into GVOTILLDEV values (4, 'Grubber')");

  // The call hands back the services it replaces. They are kept here because the end of the test
  // installs them again.
  std::unique_ptr<workbench_services> before = install_workbench(std::make_unique<second_database>());
  ASSERT_NE(before, nullptr);  // the fixture's headless services
  EXPECT_EQ(workbench().gvodpath(), "/elsewhere/");
  std::unique_ptr<ado_table> t = ado_table_open("GVOTILLDEV", true);
  EXPECT_EQ(t->record_count(), 1);
  EXPECT_EQ(t->string_value("NAME"), "Grubber");
  // The table reads through the second connection, so it is released before that connection
  // closes.
  t.reset();
  second.close();

  install_workbench(std::move(before));
  EXPECT_EQ(workbench().ado_gvoprm().name(), "main");
  EXPECT_EQ(ado_table_open("GVOTILLDEV", true)->record_count(), 0);
}

}  // namespace
