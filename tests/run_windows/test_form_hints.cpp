// The run frame's windows ask for the hints of their controls once, at their
// first show, under their own names; with nothing connected they keep the
// hints they were built with.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

#include <string>
#include <vector>

#include "frame/run_options.h"
#include "frame/state_records.h"
#include "run_windows/form_hints.h"
#include "run_windows/result_selection_dialog.h"
#include "run_windows/run_options_dialog.h"
#include "run_windows/run_window.h"
#include "tests/support/test_env.h"

using gorvo::test::TestEnv;

namespace {

TEST(FormHints, RunWindowsAskOnceAtTheirFirstShow) {
  TestEnv env;
  TGVOmain run_window;
  GVOmain = &run_window;
  std::vector<std::string> asked;
  form_hints::get_hints = [&](const std::string& form_name, QWidget& form) {
    asked.push_back(form_name);
    if (auto* b = form.findChild<QPushButton*>("Button1")) b->setToolTip("from the table");
  };
  {
    run_options o;
    Trun_options_dlg dlg(o);
    EXPECT_TRUE(asked.empty());  // not before the show
    dlg.show();
    EXPECT_EQ(asked, std::vector<std::string>{"prmdlgf"});
    EXPECT_EQ(dlg.findChild<QPushButton*>("Button1")->toolTip(), "from the table");
    dlg.hide();
    dlg.show();
    EXPECT_EQ(asked.size(), 1u);  // only the first show asks

    Tsel_res_frm results;
    results.show();
    EXPECT_EQ(asked, (std::vector<std::string>{"prmdlgf", "sel_res_frm"}));
  }
  form_hints::get_hints = nullptr;
  {
    run_options o;
    Trun_options_dlg dlg(o);
    const QString built_in = dlg.findChild<QPushButton*>("Button1")->toolTip();
    dlg.show();
    EXPECT_EQ(dlg.findChild<QPushButton*>("Button1")->toolTip(), built_in);
  }
  EXPECT_EQ(asked.size(), 2u);
  GVOmain = nullptr;
}

}  // namespace
