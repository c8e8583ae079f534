#include "frame/run_control.h"

#include "frame/state_records.h"

run_control_flags run_control;
std::function<void(bool wait)> process_pending_events;
std::function<bool()> dialog_abort_set;

void reset_run_control() {
  run_control = run_control_flags{};
}

namespace {

bool abort_requested() {
  return run_abort || (dialog_abort_set && dialog_abort_set());
}

}  // namespace

void check_pause(bool& aborted) {
  if (run_control.step_mode) run_control.steps_left -= 1;
  run_control.run_paused =
      run_control.run_paused || (run_control.step_mode && run_control.steps_left == 0);

  if (process_pending_events) {
    process_pending_events(false);
    // Only the window's buttons can resume a held run, so hold only while
    // there is a window whose events are served.
    while (run_control.run_paused && !abort_requested()) process_pending_events(true);
  }
  aborted = abort_requested();
}
