#pragma once
// One run job: its set-up (`init_job`: run line, switches, debug workbook,
// measured-value classes), the run itself (`gorvo_go`) and its end
// (`done_job`). No window code here: what the job shows goes through
// `up_calls.run` (frame/up_calls.h), which the run window connects, and the
// parts of the run built elsewhere (driver, pesticide list, measured-value
// classes, result output) are reached through hooks, so a job can run
// without any of them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frame/job_record.h"
#include "frame/up_calls.h"

// ---- the parts of a run built elsewhere ----------------------------------
// Each is empty (does nothing) until its unit connects it at start-up.
struct run_job_hooks {
  // Measured-value classes of the data path: loaded by `init_job`, kept for
  // the job, released (and forgotten) by `done_job`.
  std::function<void(const std::string& data_path)> load_measured_classes;
  std::function<void()> free_measured_classes;
  // The pesticide list around the driver call, handed the daily-output flag.
  std::function<void(bool daily_output)> create_pest_list;
  std::function<void()> free_pest_list;
  // Result output: closed by the run window's "end" (`result_list_close`);
  // on resuming a paused run, the open result table is closed, opened again
  // and its row count returned (nullopt: no result table open).
  std::function<void()> result_list_close;
  // Commits the result rows written so far; the run window calls it when
  // the user holds a run, so that nothing written waits uncommitted while
  // the run stands still.
  std::function<void()> commit_results;
  std::function<std::optional<long long>()> reconnect_result_table;
  // Releases what the driver made for the run when the job is abandoned by
  // an error (the driver releases it itself when it returns).
  std::function<void()> release_run_objects;
};

extern run_job_hooks job_hooks;

// The simulation driver as the job calls it. The driver unit sets it to
// `run_simulation` when it registers at start-up; until then it is
// `driver_not_built`.
extern std::function<void(grvjob&)> driver_entry;

// Writes "simulation driver not built yet" to the message list and stderr
// and leaves the job stopped.
void driver_not_built(grvjob& job);
inline constexpr std::string_view driver_not_built_text = "simulation driver not built yet";

// ---- the job -------------------------------------------------------------

// Job set-up: `spm_dyn` cleared, message class 9, the run line parsed
// (run-options dialog unless GO); unless the user cancelled: switches read,
// debug workbook booted, measured-value classes loaded from the data path.
void init_job(grvjob& job, const std::string& batch_line);

// Job end: " GORVO finished  " and " " written and shown; measured-value
// classes released; the debug workbook saved and dropped; in map mode the
// error marker deleted.
void done_job(grvjob& job);

// One job: the window's list emptied, `init_job`, the driver (with the
// pesticide list around it, handed the parser's `daily_output`) unless the
// job is stopped, `done_job`.
// An error ends the job, never the caller: a platform error (database,
// file, conversion) goes to a message box (stderr when unattended), a fatal
// model error (`program_end`) keeps the box it had; its text is written to
// the message list (and so to the message file while the run has one), what
// the run made is released, the map-mode error marker stays, and the outcome
// says what happened. A command-line run ends the program on a fatal
// outcome itself (`end_program_on`).
job_outcome gorvo_go(grvjob& job, const std::string& batch_line);

// Throws the program end a fatal outcome stands for (its status and text,
// marked as shown when it was); does nothing for any other outcome.
void end_program_on(const job_outcome& outcome);
