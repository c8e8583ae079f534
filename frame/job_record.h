#pragma once
// The records of a run job that every process keeps: the job record the
// run line fills, the debug workbook the model modules write their rows
// into, how a job ended and the series of runs that notes it, and the
// program's version. The job itself (set-up, run, end) is
// simulation/run_job.h; what it shows goes through frame/up_calls.h.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx.h"

// The job record (global `run_job`).
struct grvjob {
  int unit_nr = 0;         // unit number of UNIT= (monthly climate of the unit mode)
  std::string unit_text;   // kept with the record; nothing reads it yet
  bool unit_mode = false;  // UNIT= was given
  // The driver's loop condition. The run-line parser sets it unless the line
  // holds GO (a cancelled run-options dialog leaves it set); it is cleared
  // when the run may go, set by the daily poll and by the end date, and
  // cleared again when the driver returns.
  bool stop = true;
};

extern grvjob run_job;

// Name of the map-mode error marker ("<stem>.ERR") of the current job, kept
// by the run-line parser when it creates the marker; empty outside map mode.
extern std::string gis_err_file;

// ---- the debug workbook (run window's `xla`, `xlalastline`, `lcid`) --------
// Model modules named by the run-options dialog's debug table write one row
// per day: they raise `xlalastline` by one and set the cells of that row.
// Rows and columns count from 1, as in a spreadsheet. While no workbook is
// active (`lcid` -99999) every write is ignored, so a module named without
// the "xls" prefix writes nothing and fails nothing.
class debug_workbook {
 public:
  static constexpr int inactive_lcid = -99999;
  static constexpr int active_lcid = 1024;

  int xlalastline = 0;  // last row written
  int lcid = inactive_lcid;

  bool active() const { return lcid != inactive_lcid; }
  void start();  // a new, empty workbook with one sheet; active
  void stop();   // drops the workbook; inactive
  void set_number(int row, int col, double value);
  void set_text(int row, int col, std::string_view text);
  // Saves the workbook (when active) as `path`.
  void save(const std::string& path) const;
  const gorvo::platform::workbook& book() const { return book_; }

 private:
  gorvo::platform::workbook book_;
};

extern debug_workbook xla;

// `boot_excel`: the workbook is inactive, unless the debug table name begins
// with "xls" (any case): then the name becomes the rest, upper-cased, the
// last row 0 and the workbook active.
void boot_excel(std::string& dbg_table);

// File name of the debug workbook saved at the job's end:
// "debug_<module>.xlsx" in the result path.
std::string debug_workbook_file(const std::string& result_path, const std::string& module);

// "(ddd)dd.mm.yyyy" of a simulated day.
std::string sim_day_text(int day, int year);

// How a job ended, as its caller learns it.
struct job_outcome {
  enum class end {
    done,       // ran to its end (a cancelled run-options dialog included)
    refused,    // not started: another run is still going
    abandoned,  // a platform error (database, file, conversion) ended it
    fatal,      // a fatal model error ended it
  };
  end how = end::done;
  // Why it did not end normally: the fatal error's text with its GVE code,
  // the platform's error, or why it was not started.
  std::string reason;
  int status = 0;      // exit status a command-line run ends with
  bool shown = false;  // the reason has been shown in a box already
  // Ended on request ("end", its window closed, the program's end): the run
  // window stays open with the run's messages instead of closing itself.
  bool end_requested = false;
  bool ok() const { return how == end::done; }
  explicit operator bool() const { return ok(); }
};

// ---- series of runs (group, regional and network runs) --------------------

// Runs one batch line and tells how its job ended.
using line_runner = std::function<job_outcome(const std::string& batch_line)>;

struct run_failure {
  std::string who;     // the plot or object, as the series names it
  std::string reason;  // trimmed
};

// The runs of a series, each noted here with how it ended: a failed plot or
// object is kept with its reason and the series goes on with the next one.
// The one place where a failure is noted, whoever ran the line (the run
// window here, a worker process elsewhere).
struct run_series {
  int runs = 0;  // runs started, failed ones included
  std::vector<run_failure> failures;

  // Runs `line` through `run` and notes it under `who`. Whatever escapes
  // `run` is that run's failure, so that one bad plot never ends the series.
  job_outcome run_one(const std::string& who, const line_runner& run, const std::string& line);
  // Notes a run whose outcome came from elsewhere.
  void note(const std::string& who, const job_outcome& outcome);
  // Notes a plot or object that could not be run at all.
  void note_not_run(const std::string& who, const std::string& reason);
  // One line "<who>: <reason>" per failure, in the order noted.
  std::string failure_lines() const;
};

// ---- program version --------------------------------------------------------

// "a.b.c.d" from a version text of one to four numbers, missing parts 0
// ("0.1" → "0.1.0.0"); a text that is no version gives "0.0.0.0".
std::string four_part_version(std::string_view raw);

// The program's version, "a.b.c.d", from the build.
std::string program_version();
