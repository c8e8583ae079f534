#pragma once
// What the model asks of whoever shows it: the one table of calls that go
// up the house. The run window fills it when it opens and empties it when
// it closes; the run-options dialog fills its entry at the program's
// start-up. Every entry is empty without a window, and an empty entry
// shows nothing, waits for nothing and answers as an unattended run would
// (no abort, the options as they are).
#include <functional>
#include <string>

struct run_options;

// What the job shows in the run window. The driver uses it too.
struct run_window_view {
  std::function<void()> clear_messages;  // empties the window's list
  // Shows the run's message list (`msg_list`) in the window's list, scrolled
  // to and selecting its last line.
  std::function<void()> show_messages;
  std::function<int()> shown_message_count;                // lines in the window's list
  std::function<void(const std::string&)> show_run_label;  // " GORVO run : " ...
  // The simulated day (day of the year and year), shown as `sim_day_text`;
  // numbers, so that no text is made for the days the window never shows.
  std::function<void(int day, int year)> show_sim_day;
  std::function<void(int percent)> show_progress;  // 0..100
  std::function<void(int pixels)> set_width;       // presentation mode: 1000
};

struct model_up_calls {
  run_window_view run;

  // Shows a message without waiting for the user (the caller goes on at
  // once); without a window the text goes to stderr.
  std::function<void(const std::string& caption, const std::string& text)> show_modeless;

  // The message dialog's answer: its abort flag, set when the user confirms
  // a severe message. The dialog connects it; empty reads as "not set".
  std::function<bool()> dialog_abort_set;

  // Pause, step and end: processes the window's pending events once. `wait`
  // is true while the run is held: the pump may then block until an event
  // arrives instead of spinning.
  std::function<void(bool wait)> process_pending_events;

  // Shows the run-options dialog modally on the options (its activation
  // included) and returns true for "start simulation", false for "escape".
  // Empty: the options are taken as they are, as if "start simulation" had
  // been chosen at once.
  std::function<bool(run_options&)> show_run_options;
};

extern model_up_calls up_calls;
