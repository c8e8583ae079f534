#pragma once
// Pause, single-step and end of a running simulation. The run window's
// buttons set these flags while the day loop lets it process its events;
// the day loop polls them once a simulated day through `check_pause`.
// No window code here: the event pump is an up-call (frame/up_calls.h).

struct run_control_flags {
  bool run_paused = false;  // "stop": hold at the end of the current day
  bool step_mode = false;   // "step": run `steps_left` days, then hold
  int steps_left = 0;
};

extern run_control_flags run_control;

// Clears pause and step mode; the run window calls it when a run starts.
void reset_run_control();

// The day loop's poll. In step mode one day of the step count is used up,
// and the run holds when the count reaches 0. Events are processed once,
// and again for as long as the run is held and not aborted. `aborted` is
// the run's end request: `run_abort` or the dialog's abort flag.
void check_pause(bool& aborted);
