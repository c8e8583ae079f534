#include "frame/run_control.h"

#include "frame/state_records.h"
#include "frame/up_calls.h"

run_control_flags run_control;

void reset_run_control() {
  run_control = run_control_flags{};
}

namespace {

bool abort_requested() {
  return run_abort || (up_calls.dialog_abort_set && up_calls.dialog_abort_set());
}

}  // namespace

void check_pause(bool& aborted) {
  if (run_control.step_mode) run_control.steps_left -= 1;
  run_control.run_paused =
      run_control.run_paused || (run_control.step_mode && run_control.steps_left == 0);

  if (up_calls.process_pending_events) {
    up_calls.process_pending_events(false);
    // Only the window's buttons can resume a held run, so hold only while
    // there is a window whose events are served.
    while (run_control.run_paused && !abort_requested()) up_calls.process_pending_events(true);
  }
  aborted = abort_requested();
}
