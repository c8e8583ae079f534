#include "frame/run_control.h"

#include "frame/state_records.h"
#include "frame/up_calls.h"

run_control_flags run_control;

void reset_run_control() {
  run_control = run_control_flags{};
}

namespace {

bool abort_requested() {
  if (run_control.end_requested) run_abort = true;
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

namespace {

int runs_going = 0;   // runs of this process on the stack
int pools_going = 0;  // pools whose workers go

}  // namespace

run_going_mark::run_going_mark(kind k) : kind_(k) { ++(kind_ == pool ? pools_going : runs_going); }

run_going_mark::~run_going_mark() { --(kind_ == pool ? pools_going : runs_going); }

const char* run_refused_because() {
  if (runs_going > 0) return run_going_text;
  if (pools_going > 0) return pool_going_text;
  return nullptr;
}
