// The run window with a fake driver that counts days and polls the window
// once a day, as the real driver does: pause, step, end, closing after the
// run, a waiting window closed by the next run, a second run refused while
// one is going, and a fatal error that ends only the job. Most
// tests have the window process its events every day, so that a click comes
// on the day it is made; one keeps the refresh rate of a real run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "frame/message_list.h"
#include "frame/run_control.h"
#include "frame/run_line.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "platform/program_end.h"
#include "run_windows/run_window.h"
#include "simulation/run_job.h"
#include "tests/support/driver_stand_in.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"

using gorvo::test::TestEnv;

namespace {

bool list_has(const std::string& text) {
  return std::any_of(msg_list.begin(), msg_list.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The fake driver, and the result output as the window reaches it: a test
// that sets one of the calls sees it instead of the program's own.
class window_job_parts : public gorvo::test::driver_stand_in {
 public:
  std::function<void()> on_close;
  std::function<void()> on_commit;
  std::function<std::optional<long long>()> on_reconnect;

  void result_list_close() override {
    if (on_close)
      on_close();
    else
      job_parts::result_list_close();
  }
  void commit_results() override {
    if (on_commit)
      on_commit();
    else
      job_parts::commit_results();
  }
  std::optional<long long> reconnect_result_table() override {
    return on_reconnect ? on_reconnect() : job_parts::reconnect_result_table();
  }
};

class RunWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_options_ = up_calls.show_run_options;
    up_calls.show_run_options = nullptr;
    reset_run_control();
    parts.body = [this](grvjob& job) {
      ++driver_calls;
      job.stop = false;
      while (!job.stop) {
        ++days;
        if (up_calls.run.show_sim_day) up_calls.run.show_sim_day(day_of(days), 2001);
        if (on_day) on_day(days);
        bool aborted = false;
        check_pause(aborted);
        job.stop = aborted || days >= last_day;
      }
      job.stop = false;
    };
    window.batch_line = " A=01.01.2001 E=31.12.2001 D=DEMO_ S=___10 P=LOESS1 W=DEM DP=" + env.data_path() + " GO";
    window.refresh_interval_ms = 0;
  }
  void TearDown() override {
    up_calls.show_run_options = saved_options_;
    run_abort = false;
  }

  // Calls `act` from the event loop each time the run is seen held; the
  // first sighting only records the day, so that the run is seen waiting in
  // its hold loop before it is acted on.
  void when_held(std::function<void()> act) {
    held_action = std::move(act);
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [this] {
      if (!run_control.run_paused) {
        seen_held = 0;
        return;
      }
      if (++seen_held == 1) {
        held_days.push_back(days);
        return;
      }
      seen_held = 0;
      held_action();
    });
    watcher.start();
  }

  TestEnv env;
  TGVOmain window;
  int driver_calls = 0;
  int days = 0;
  int last_day = 20;
  // The day of the year the fake driver shows for its day count.
  static int day_of(int count) { return (count - 1) % 365 + 1; }
  static std::string label_of(int count) { return sim_day_text(day_of(count), 2001); }
  std::function<void(int)> on_day;
  QTimer watcher;
  std::function<void()> held_action;
  int seen_held = 0;
  std::vector<int> held_days;
  window_job_parts parts;

 private:
  std::function<bool(run_options&)> saved_options_;
};

TEST_F(RunWindowTest, StepRunsTheChosenDaysThenHoldsAndGoOnResumes) {
  parts.on_reconnect = [] { return std::optional<long long>(42); };
  on_day = [this](int day) {
    // Clicked while the day's events are processed, as a user's click is.
    if (day == 2)
      QTimer::singleShot(0, &window, [this] {
        window.UpDown1->setValue(3);
        window.Button3->click();
        EXPECT_TRUE(window.Button2->isEnabled());
      });
  };
  when_held([this] {
    EXPECT_TRUE(window.Button2->isEnabled());
    window.Button1->click();  // "go on"
  });

  EXPECT_TRUE(window.do_it());
  EXPECT_EQ(held_days, std::vector<int>{5});  // days 3, 4 and 5, then held
  EXPECT_EQ(days, 20);                        // resumed without step mode
  EXPECT_FALSE(run_control.step_mode);
  const auto& log = env.dialogs().log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, "RESLT TAB reconnected");
  EXPECT_EQ(log[0].text, "RecordCount=42");
  EXPECT_EQ(window.simdat->text().toStdString(), label_of(20));
}

TEST_F(RunWindowTest, EndWhileHeldStopsAfterTheCurrentDayAndEndsTheJob) {
  bool closed = false;
  parts.on_close = [&] { closed = true; };
  on_day = [this](int day) {
    if (day == 2) QTimer::singleShot(0, &window, [this] { window.Button1->click(); });  // "stop"
  };
  when_held([this] {
    EXPECT_EQ(window.Button1->text(), "go on");
    EXPECT_TRUE(window.Button2->isEnabled());
    window.Button2->click();  // "end"
  });

  EXPECT_TRUE(window.do_it());
  EXPECT_EQ(days, 2);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(list_has(" GORVO finished  "));
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.activated);
  EXPECT_FALSE(window.running);
}

// Brought to the front while held, the window still offers "go on", and
// while it goes "wait": the button never offers to hold a held run, whose
// press would resume it instead.
TEST_F(RunWindowTest, BroughtToTheFrontTheButtonSaysWhatItDoesToTheRun) {
  auto to_the_front = [this] {
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
  };
  std::vector<std::string> captions;  // after each activation
  on_day = [&](int day) {
    if (day == 2)
      QTimer::singleShot(0, &window, [&] {
        to_the_front();
        captions.push_back(window.Button1->text().toStdString());
        window.Button1->click();  // "wait"
      });
    if (day == 6)
      QTimer::singleShot(0, &window, [&] {
        window.UpDown1->setValue(2);
        window.Button3->click();  // "step"
        to_the_front();
        captions.push_back(window.Button1->text().toStdString());
      });
  };
  int holds = 0;
  when_held([&] {
    to_the_front();
    captions.push_back(window.Button1->text().toStdString());
    EXPECT_TRUE(window.Button1->isEnabled());
    if (++holds == 1) {
      // Headless the window is painted only when the run has ended.
      window.setUpdatesEnabled(true);
      gorvo::test::screenshot(window, "held_in_front");
      window.setUpdatesEnabled(false);
    }
    window.Button1->click();  // "go on"
  });
  EXPECT_TRUE(window.do_it());
  EXPECT_EQ(captions, (std::vector<std::string>{"wait", "go on", "go on", "go on"}));
  EXPECT_EQ(held_days, (std::vector<int>{2, 8}));
  EXPECT_EQ(days, 20);
  // After the run there is nothing to hold.
  to_the_front();
  EXPECT_FALSE(window.Button1->isEnabled());
}

TEST_F(RunWindowTest, HoldingARunCommitsTheRowsWrittenSoFar) {
  std::vector<int> commits;  // the day of each commit
  parts.on_commit = [&] { commits.push_back(days); };
  on_day = [this](int day) {
    if (day == 3) QTimer::singleShot(0, &window, [this] { window.Button1->click(); });  // "stop"
  };
  when_held([&] {
    EXPECT_EQ(commits, std::vector<int>{3});  // committed before the run stands still
    window.Button1->click();                 // "go on" commits nothing more
  });
  EXPECT_TRUE(window.do_it());
  EXPECT_EQ(held_days, std::vector<int>{3});
  EXPECT_EQ(commits, std::vector<int>{3});
  EXPECT_EQ(days, 20);
}

TEST_F(RunWindowTest, NoWaitLineClosesTheWindowAfterTheRun) {
  window.batch_line += " W-";
  EXPECT_TRUE(window.do_it());
  EXPECT_EQ(driver_calls, 1);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.activated);
  // A closed window runs the next line.
  EXPECT_TRUE(window.do_it());
  EXPECT_EQ(driver_calls, 2);
}

TEST_F(RunWindowTest, WaitingWindowStaysOpenUntilTheNextRunClosesIt) {
  last_day = 3;
  int closes = 0;
  parts.on_close = [&] { ++closes; };
  EXPECT_TRUE(window.do_it());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.activated);
  EXPECT_TRUE(window.Button2->isEnabled());
  EXPECT_FALSE(window.Button1->isEnabled());
  EXPECT_FALSE(window.running);
  EXPECT_EQ(window.ListBox1->currentRow(), window.ListBox1->count() - 1);
  EXPECT_EQ(window.ListBox1->currentItem()->text().toStdString(), msg_list.back());

  // The window only waits for its "end": the next run ends it as "end"
  // would (the result output closed) and runs.
  days = 0;
  EXPECT_TRUE(window.do_it());
  EXPECT_EQ(driver_calls, 2);
  EXPECT_EQ(days, 3);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(window.outcome.ok());
  EXPECT_TRUE(window.activated);
  EXPECT_FALSE(window.running);
}

// A run started from the events of a going run (another window of the
// session) is refused with the reason; the going run goes on to its end.
TEST_F(RunWindowTest, ARunWhileAnotherIsGoingIsRefusedWithTheReason) {
  window.batch_line += " W-";
  job_outcome nested;
  bool nested_result = true;
  const std::string line = window.batch_line;
  on_day = [&](int day) {
    if (day != 2) return;
    nested = window.run("A=01.01.2002 E=31.12.2002 GO");
    nested_result = !window.job_abandoned;
  };
  EXPECT_TRUE(window.do_it());
  EXPECT_EQ(driver_calls, 1);
  EXPECT_EQ(days, last_day);
  EXPECT_EQ(nested.how, job_outcome::end::refused);
  EXPECT_EQ(nested.reason, run_going_text);
  EXPECT_FALSE(nested_result);
  EXPECT_EQ(window.batch_line, line);
  EXPECT_TRUE(window.outcome.ok());
  EXPECT_FALSE(window.running);
}

// "end" on a run that has finished closes the window and leaves no end
// request for whatever opens the parameter tables next; the W- line, which
// ends the run as "end" does, leaves none either.
TEST_F(RunWindowTest, EndOnAFinishedRunLeavesNoAbortBehind) {
  last_day = 3;
  EXPECT_TRUE(window.do_it());
  ASSERT_TRUE(window.Button2->isEnabled());
  window.Button2->click();  // "end"
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(run_abort);

  window.batch_line += " W-";
  EXPECT_TRUE(window.do_it());
  EXPECT_FALSE(window.activated);
  EXPECT_FALSE(run_abort);
}

// While the runs of a pool go in their worker processes, no run starts
// here: it would write beside them.
TEST_F(RunWindowTest, NoRunWhileAPoolGoes) {
  {
    const run_going_mark pool(run_going_mark::pool);
    EXPECT_FALSE(window.do_it());
    EXPECT_EQ(window.outcome.how, job_outcome::end::refused);
    EXPECT_EQ(window.outcome.reason, pool_going_text);
    EXPECT_EQ(driver_calls, 0);
  }
  EXPECT_TRUE(window.do_it());
  EXPECT_EQ(driver_calls, 1);
}

// A fatal error ends the job, not the window's caller: the next run starts.
TEST_F(RunWindowTest, AFatalErrorEndsTheJobAndTheNextRunStarts) {
  window.batch_line += " W-";
  on_day = [](int day) {
    if (day == 2) throw gorvo::platform::program_end(1, " GVE 19:  unknown parameter  ");
  };
  EXPECT_NO_THROW(window.do_it());
  EXPECT_EQ(window.outcome.how, job_outcome::end::fatal);
  EXPECT_EQ(window.outcome.reason, "GVE 19:  unknown parameter");
  EXPECT_TRUE(window.job_abandoned);
  EXPECT_FALSE(window.running);
  EXPECT_TRUE(list_has(" GVE 19:  unknown parameter  "));
  on_day = nullptr;
  days = 0;
  EXPECT_TRUE(window.do_it());
  EXPECT_TRUE(window.outcome.ok());
  EXPECT_EQ(days, last_day);
}

// The window is up while the job is set up, and takes the user's buttons
// then: "wait" pressed before the first day holds the run on that day, and
// "end" after it ends the run there. The set-up clears only what earlier
// actions left.
TEST_F(RunWindowTest, WaitPressedBeforeTheFirstDayHoldsTheRunOnIt) {
  QTimer::singleShot(0, &window, [this] { window.Button1->click(); });  // "wait"
  // Seen held once a day has run, the run is let go on.
  std::vector<int> held_on;
  QTimer user;
  user.setInterval(0);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (days == 0 || !run_control.run_paused) return;
    held_on.push_back(days);
    window.Button1->click();  // "go on"
  });
  user.start();
  EXPECT_TRUE(window.do_it());
  EXPECT_EQ(held_on, std::vector<int>{1});
  EXPECT_EQ(days, 20);
}

TEST_F(RunWindowTest, WaitAndEndPressedBeforeTheFirstDayEndTheRunThere) {
  QTimer::singleShot(0, &window, [this] {
    window.Button1->click();  // "wait"
    window.Button2->click();  // "end"
  });
  // Were the end lost, the run would stay held with its window closed: let
  // go on, it would run to its last day.
  QTimer user;
  user.setInterval(0);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (days > 0 && run_control.run_paused && window.running) window.Button1->click();  // "go on"
  });
  user.start();
  EXPECT_TRUE(window.do_it());
  EXPECT_EQ(days, 1);
  EXPECT_TRUE(window.outcome.end_requested);
  EXPECT_TRUE(list_has(" GORVO finished  "));
  EXPECT_FALSE(window.running);
}

TEST_F(RunWindowTest, ClosingTheWindowDuringAHeldRunEndsTheRun) {
  on_day = [this](int day) {
    if (day == 4) QTimer::singleShot(0, &window, [this] { window.Button1->click(); });
  };
  when_held([this] { window.close(); });
  EXPECT_TRUE(window.do_it());
  EXPECT_EQ(days, 4);
  EXPECT_FALSE(window.activated);
}

// At the refresh rate of a real run the days between two rounds of events
// go unseen, but a click is acted on the day its event is processed: "stop"
// holds that day and shows it, "step" runs exactly its days, "end" ends the
// job on the day it is held.
TEST_F(RunWindowTest, ButtonsActOnTheDayTheirEventsArriveAtTheRefreshRate) {
  window.refresh_interval_ms = 100;
  last_day = 2'000'000'000;
  int arrived = 0;
  std::vector<std::string> held_labels;
  on_day = [&](int day) {
    if (day == 2)
      QTimer::singleShot(0, &window, [&] {
        arrived = days;
        window.Button1->click();  // "stop"
      });
  };
  when_held([&] {
    held_labels.push_back(window.simdat->text().toStdString());
    if (held_days.size() == 1) {
      window.UpDown1->setValue(3);
      window.Button3->click();  // "step"
    } else {
      window.Button2->click();  // "end"
    }
  });
  EXPECT_TRUE(window.do_it());
  ASSERT_GT(arrived, 0);
  EXPECT_EQ(held_days, (std::vector<int>{arrived, arrived + 3}));
  EXPECT_EQ(days, arrived + 3);
  EXPECT_EQ(held_labels, (std::vector<std::string>{label_of(arrived), label_of(arrived + 3)}));
  EXPECT_TRUE(list_has(" GORVO finished  "));
  EXPECT_EQ(window.ListBox1->count(), static_cast<int>(msg_list.size()));
}

// Lines written between two refreshes all reach the list, the last one
// current, and the date and progress shown are those of the run's end.
TEST_F(RunWindowTest, WhatARunShowsIsCompleteWhenItEnds) {
  window.refresh_interval_ms = 60'000;
  last_day = 500;
  on_day = [](int day) {
    if (day % 50 == 0) write_msg("day " + std::to_string(day));
    if (day % 100 == 0 && up_calls.run.show_messages) up_calls.run.show_messages();
    if (up_calls.run.show_progress) up_calls.run.show_progress(day / 5);
  };
  EXPECT_TRUE(window.do_it());
  ASSERT_EQ(window.ListBox1->count(), static_cast<int>(msg_list.size()));
  for (int i = 0; i < window.ListBox1->count(); ++i)
    EXPECT_EQ(window.ListBox1->item(i)->text().toStdString(), msg_list[static_cast<std::size_t>(i)]);
  EXPECT_EQ(window.ListBox1->currentRow(), window.ListBox1->count() - 1);
  EXPECT_EQ(window.simdat->text().toStdString(), label_of(500));
  EXPECT_EQ(window.ProgressBar1->value(), 100);
}

// A run of many lines: the window's list follows the message list's window
// of the latest lines instead of holding every line of the run.
TEST_F(RunWindowTest, TheWindowHoldsNoMoreLinesThanTheMessageList) {
  window.refresh_interval_ms = 0;
  last_day = 3000;
  msg_file_on = true;
  msg_file_name = env.path("GORVOMSG.msg");
  int most_shown = 0;
  on_day = [&](int day) {
    cycle_exists = true;  // as while the driver's cycle exists: lines reach the file
    write_msg("day " + std::to_string(day));
    if (day % 7 == 0 && up_calls.run.show_messages) up_calls.run.show_messages();
    most_shown = std::max(most_shown, window.ListBox1->count());
  };
  EXPECT_TRUE(window.do_it());
  cycle_exists = false;
  msg_file_name.clear();
  EXPECT_GT(msg_lines_dropped, 0u);
  EXPECT_LE(most_shown, static_cast<int>(1 + 2 * msg_lines_kept));
  ASSERT_EQ(window.ListBox1->count(), static_cast<int>(msg_list.size()));
  for (int i = 0; i < window.ListBox1->count(); ++i)
    ASSERT_EQ(window.ListBox1->item(i)->text().toStdString(), msg_list[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(window.ListBox1->item(0)->text(), "Meldungen:");
  EXPECT_EQ(window.ListBox1->currentRow(), window.ListBox1->count() - 1);
  gorvo::test::screenshot(window, "long_run");
}

TEST_F(RunWindowTest, StopToggleShowsStateOfTheRun) {
  window.Button1->click();
  EXPECT_TRUE(run_control.run_paused);
  EXPECT_EQ(window.Button1->text(), "go on");
  EXPECT_TRUE(window.Button2->isEnabled());
  run_control.step_mode = true;
  window.Button1->click();
  EXPECT_FALSE(run_control.run_paused);
  EXPECT_FALSE(run_control.step_mode);
  EXPECT_EQ(window.Button1->text(), "wait");
  EXPECT_FALSE(window.Button2->isEnabled());
}

}  // namespace
