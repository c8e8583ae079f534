#pragma once
// Pause, single-step and end of a running simulation. The run window's
// buttons set these flags while the day loop lets it process its events;
// the day loop polls them once a simulated day through `check_pause`.
// No window code here: the event pump is an up-call (frame/up_calls.h).

struct run_control_flags {
  bool run_paused = false;  // "stop": hold at the end of the current day
  bool step_mode = false;   // "step": run `steps_left` days, then hold
  int steps_left = 0;
  // "end" pressed for the run: kept here as well as in `run_abort`, which the
  // job's set-up clears of what earlier actions left, so that a run ended
  // before its first day ends on that day.
  bool end_requested = false;
};

extern run_control_flags run_control;

// Clears pause, step mode and the end request; the run window calls it
// when a run starts.
void reset_run_control();

// The day loop's poll. In step mode one day of the step count is used up,
// and the run holds when the count reaches 0. Events are processed once,
// and again for as long as the run is held and not aborted. `aborted` is
// the run's end request: `run_abort` or the dialog's abort flag.
void check_pause(bool& aborted);

// One run at a time in the program. A run goes from the start of its job to
// its end (held or not, in the run window or without one), and the runs of a
// pool go while its workers do. Whatever starts runs asks first: a second
// run would enter the first one's day loop, or write beside it into the
// same tables and catalogues.
class run_going_mark {
 public:
  enum kind { job, pool };
  explicit run_going_mark(kind k = job);
  ~run_going_mark();
  run_going_mark(const run_going_mark&) = delete;
  run_going_mark& operator=(const run_going_mark&) = delete;

 private:
  kind kind_;
};

inline constexpr const char* run_going_text =
    "another run is still going in the run window (\"GORVO\"): end it or wait for its end, then start this run "
    "again; this run was not started";
inline constexpr const char* pool_going_text =
    "the runs of a group or a region are still going in their worker processes: wait for their end, then start "
    "this run again; this run was not started";

// Why no run may start now: `run_going_text` while a run goes,
// `pool_going_text` while only a pool's runs go; nullptr when a run may start.
const char* run_refused_because();
