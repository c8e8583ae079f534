#pragma once
// One run job: its set-up (`init_job`: run line, switches, debug workbook,
// measured-value classes), the run itself (`gorvo_go`) and its end
// (`done_job`). No window code here: what the job shows goes through
// `up_calls.run` (frame/up_calls.h), which the run window connects; the
// parts of the run that belong to other units (driver, pesticide list,
// measured-value classes, result output) are reached through
// `job_parts::current()`, so that a test can watch or replace them.
#include <optional>
#include <string>

#include "frame/job_record.h"
#include "frame/up_calls.h"

struct run_line_reading;

// ---- the parts of a run that belong to other units -----------------------
// Each member makes the program's own call; a test derives, overrides what it
// wants to see or replace and puts its object in place with
// `stand_in<job_parts>` (frame/stand_in.h).
class job_parts {
 public:
  static inline job_parts* in_use = nullptr;  // nullptr: the program's own
  // The set in use: a test's stand-in or the program's own.
  static job_parts& current();

  virtual ~job_parts() = default;

  // Measured-value classes of the data path: loaded by `init_job`, kept for
  // the job, released (and forgotten) by `done_job`.
  virtual void load_measured_classes(const std::string& data_path);
  virtual void free_measured_classes();
  // The pesticide list around the driver call, handed the daily-output flag.
  virtual void create_pest_list(bool daily_output);
  virtual void free_pest_list();
  // The simulation of the job (`run_simulation`).
  virtual void run_driver(grvjob& job);
  // Releases what the driver made for the run when the job is abandoned by
  // an error (the driver releases it itself when it returns).
  virtual void release_run_objects();
  // Result output: closed by the run window's "end" (nothing without a
  // result output).
  virtual void result_list_close();
  // Commits the result rows written so far; the run window calls it when
  // the user holds a run, so that nothing written waits uncommitted while
  // the run stands still.
  virtual void commit_results();
  // On resuming a paused run, the open result table is closed, opened again
  // and its row count returned (nullopt: no result table open).
  virtual std::optional<long long> reconnect_result_table();
};

// ---- the job -------------------------------------------------------------

// Job set-up: `spm_dyn` cleared, message class 9, the run line parsed
// (run-options dialog unless GO); unless the user cancelled: switches read,
// debug workbook booted, measured-value classes loaded from the data path.
void init_job(grvjob& job, const std::string& batch_line);
// The same for a run line read before the job (`read_run_line`).
void init_job(grvjob& job, const run_line_reading& reading);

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
// The same for a run line whose tokens were read before (`read_run_line`):
// the job takes that reading instead of reading the line again.
job_outcome gorvo_go(grvjob& job, const run_line_reading& reading);

// Throws the program end a fatal outcome stands for (its status and text,
// marked as shown when it was); does nothing for any other outcome.
void end_program_on(const job_outcome& outcome);
