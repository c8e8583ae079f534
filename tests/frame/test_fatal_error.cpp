// Fatal errors: their numbered texts, how they are shown, and how the
// program ends; the message dialog's abort flag.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "frame/fatal_error.h"
#include "frame/message_dialog.h"
#include "frame/run_control.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "frame/workbench_services.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::platform::program_end;
using gorvo::test::TestEnv;

// Every test starts with a fresh job and the built-in workbench services.
class FatalError : public ::testing::Test {
 protected:
  void SetUp() override {
    install_workbench(std::make_unique<headless_workbench>());
    reset_dialog_for_job();
    on_fatal_commit = nullptr;
  }
  void TearDown() override {
    install_workbench(nullptr);
    reset_dialog_for_job();
    on_fatal_commit = nullptr;
  }

  // Raises the error and returns how the program ended.
  static program_end raise(int code) {
    try {
      fatal_error(code);
    } catch (const program_end& e) {
      return e;
    }
    ADD_FAILURE() << "fatal_error returned";
    return program_end(0);
  }

  TestEnv env{TestEnv::plain};
};

TEST_F(FatalError, ShowsTheCodesTextFollowedByTheDetailAndEndsWithStatus1) {
  struct Case {
    int code;
    const char* detail;
    const char* shown;
  };
  const Case cases[] = {
      {1, "", " GVE  1:  error opening file / file not found "},
      {1, "/d/x.stc", " GVE  1:  error opening file / file not found /d/x.stc"},
      // A plot's stored states and an unknown plot get a line that says what to do.
      {1, "/d/S__DEMO_.STC",
       " GVE  1:  error opening file / file not found /d/S__DEMO_.STC\n"
       "no stored state: start from a generated one with S+"},
      {1, "/d/GISDEMO_7.stc", " GVE  1:  error opening file / file not found /d/GISDEMO_7.stc"},
      {100, "", " GVE 100: error reading FDA file "},
      {100, "gvo_fxdat: DEMO_ ___99",
       " GVE 100: error reading FDA file gvo_fxdat: DEMO_ ___99\nplot ___99 of data set DEMO_ is not in gvo_fxdat"},
      {12, "xyz", " GVE 12:  error reading climate data  xyz"},  // no separator added
      {2, "", " GVE  2"},
      {9, "", " GVE  9  "},
      {7, "", " GVE  7:  to many fos pools in system "},
      {20, "", " GVE 20:  error during SOM intialisation"},
      {56, "", " GVE 56:  Grasland parameters not in database"},
      {200, "", " GVE 200: soil data not found"},
      {201, "", " GVE 201: could not initialize a requested agrochemical"},
      {0, "detail only", "detail only"},  // codes without a text show the detail alone
      {21, "", ""},
      {77, "x", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    env.dialogs().clear_log();
    subtext = c.detail;
    program_end end = raise(c.code);
    EXPECT_EQ(end.status, fatal_exit_status);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.text, c.shown);
    ASSERT_EQ(env.dialogs().log().size(), 1u);
    EXPECT_EQ(env.dialogs().log()[0].caption, "error message");
    EXPECT_EQ(env.dialogs().log()[0].text, c.shown);
    EXPECT_TRUE(abbruch);  // its OK sets the abort flag
  }
}

// In the windows no command line is at hand: the missing stored state is
// met by the forecast and the state viewer too, and the line says which
// button makes one.
TEST_F(FatalError, AMissingStoredStateInTheWindowsNamesWhatMakesOne) {
  struct windows_session {
    windows_session() { fatal_hints_for_windows = true; }
    ~windows_session() { fatal_hints_for_windows = false; }
  } session;
  subtext = "/d/S__DEMO_.stc";
  const program_end end = raise(1);
  EXPECT_EQ(end.text,
            " GVE  1:  error opening file / file not found /d/S__DEMO_.stc\n"
            "no stored state: \"create status\" in the plot workbench makes one, and so does a run of the plot from "
            "there");
  EXPECT_EQ(end.text.find("S+"), std::string::npos);
}

TEST_F(FatalError, TableHoldsExactlyTheNumberedCodesEachUnderItsOwnNumber) {
  const std::set<int> with_text = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,  12,  13,  14,  15,  16, 17,
                                   18, 19, 20, 22, 23, 24, 50, 51, 55, 56, 60, 100, 101, 121, 122, 200, 201};
  for (int code = 0; code <= 255; ++code) {
    std::string text = fatal_error_text(code);
    if (!with_text.count(code)) {
      EXPECT_EQ(text, "") << code;
      continue;
    }
    // " GVE ", then the code right-aligned in two places.
    char head[16];
    std::snprintf(head, sizeof head, " GVE %2d", code);
    EXPECT_EQ(text.substr(0, std::string(head).size()), head) << code;
  }
}

TEST_F(FatalError, WithoutWaitingNoDialogIsShownAndTheEndCarriesTheText) {
  for (bool unattended_run : {false, true}) {
    SCOPED_TRACE(unattended_run);
    workbench().set_wait_on_error(unattended_run);  // an unattended run never waits
    gorvo::platform::set_unattended(unattended_run);
    subtext = "S__101";
    program_end end = raise(23);
    gorvo::platform::set_unattended(false);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.text, " GVE 23:  no state for initialisation S__101");  // main writes it to stderr
    EXPECT_TRUE(env.dialogs().log().empty());
    EXPECT_FALSE(abbruch);
  }
}

TEST_F(FatalError, CommitsOpenResultWritesBeforeTheEnd) {
  int commits = 0;
  bool shown_before_commit = false;
  on_fatal_commit = [&] {
    ++commits;
    shown_before_commit = env.dialogs().log().size() == 1;
  };
  raise(8);
  EXPECT_EQ(commits, 1);
  EXPECT_TRUE(shown_before_commit);
}

TEST_F(FatalError, AFailingCommitStillEndsTheProgramAndIsNotRetried) {
  int commits = 0;
  on_fatal_commit = [&] {
    ++commits;
    fatal_error(15);  // an error while committing comes back here
  };
  testing::internal::CaptureStderr();
  program_end end = raise(8);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.text, " GVE  8:  error reading climate data ");
  EXPECT_NE(err.find("could not be committed"), std::string::npos);
}

// ---- the message dialog's abort flag ------------------------------------

TEST_F(FatalError, ConfirmedSevereMessageEndsTheCurrentRunAtTheNextDayBoundary) {
  bool aborted = false;
  check_pause(aborted);
  EXPECT_FALSE(aborted);

  ok_dialog_show("Severe Error", "file x.dbf not found ");
  EXPECT_TRUE(abbruch);
  check_pause(aborted);
  EXPECT_TRUE(aborted);

  // The next job starts clean: flag, detail and the run's abort request.
  subtext = "stale";
  run_abort = true;
  reset_dialog_for_job();
  EXPECT_FALSE(abbruch);
  EXPECT_EQ(subtext, "");
  EXPECT_FALSE(run_abort);
  check_pause(aborted);
  EXPECT_FALSE(aborted);
}

TEST_F(FatalError, InformationalMessageLeavesTheAbortFlagAsItWas) {
  env.dialogs().answer_next(gorvo::platform::answer::ok);
  ok_dialog_inform("GORVO", "no crop active; harvest event will be ignored");
  EXPECT_FALSE(abbruch);
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].text, "no crop active; harvest event will be ignored");

  abbruch = true;  // a severe message confirmed earlier in the run
  ok_dialog_inform("GORVO", "note");
  EXPECT_TRUE(abbruch);
}

TEST_F(FatalError, ModelessMessageDoesNotWaitAndLeavesTheFlagToTheCaller) {
  std::string seen;
  up_calls.show_modeless = [&](const std::string& caption, const std::string& text) { seen = caption + "|" + text; };
  ok_dialog_show_modeless("GORVO", "Es fehlt der Parameter");
  up_calls.show_modeless = nullptr;
  EXPECT_EQ(seen, "GORVO|Es fehlt der Parameter");
  EXPECT_FALSE(abbruch);
  EXPECT_TRUE(env.dialogs().log().empty());
}

}  // namespace
