// The main window connects the run frame's windows to the hints stored in
// gvo_explain while it lives: a stored hint reaches its control, every
// control of the window gets a row, and the connection goes with the window.
#include <gtest/gtest.h>

#include <QPushButton>

#include <string>

#include "frame/run_options.h"
#include "frame/state_records.h"
#include "run_windows/form_hints.h"
#include "run_windows/run_options_dialog.h"
#include "run_windows/run_window.h"
#include "tests/support/test_env.h"
#include "workbench/main_window.h"

using gorvo::test::TestEnv;

namespace {

TEST(MainWindowHints, RunWindowsGetTheStoredHintsWhileTheMainWindowLives) {
  TestEnv env{TestEnv::with_schema,
              "insert into gvo_explain values ('prmdlgf', 'Button1', 'TButton', 'starts the run');"};
  auto controls_of = [&](const std::string& form) {
    auto c = env.db().query("select count(*) as n from gvo_explain where GVOForm = ?", {form});
    return c.next() ? c.as_int("n") : -1;
  };
  TGVOmain run_window;
  GVOmain = &run_window;
  {
    Tgvo_UIF uif;
    run_options o;
    Trun_options_dlg dlg(o);
    dlg.show();
    EXPECT_EQ(dlg.findChild<QPushButton*>("Button1")->toolTip(), "starts the run");
    EXPECT_GT(controls_of("prmdlgf"), 10);  // the window's controls got their rows
  }
  EXPECT_FALSE(form_hints::get_hints);  // gone with the main window
  GVOmain = nullptr;
}

}  // namespace
