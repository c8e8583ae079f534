#pragma once
// Runs of many plots or objects on every core: each run line becomes a
// command-line run of the program in a process of its own, writing its
// result rows into a file of its own and its messages into a folder of its
// own; each line's file is merged into the result tables as soon as it and
// every line before it have ended, in the order of the lines, so that the
// tables hold what one run after the other would have written, row for row
// and id for id.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/job_record.h"
#include "frame/result_merge.h"

namespace gorvo::platform {
class connection;
}

// The program file the workers of the windows' pools run; "" = the program
// the run lines name, when the running program is that one or the window
// program beside it (tests name the built program here; a test program runs
// its plots one after the other).
extern std::string worker_program;

// Worker processes a pool may use: the setting "pool_workers" when it is
// 1 or more, else one per core.
int pool_worker_count();

struct pool_setup;

// The pool for a window's run of `lines` lines whose program is
// "<program_dir>/gorvo": the workers (`pool_worker_count`, no more than
// the lines) run `worker_program`, else that program when the running one is
// it or "<program_dir>/gorvo-windows", on the parameter database of the main
// connection.
// Nothing when there would be one worker only, or no program to start:
// then the lines run one after the other in this process.
std::optional<pool_setup> pool_for_lines(const std::string& program_dir, int lines);

struct pool_line {
  std::string who;   // the plot or object, as the series names it
  std::string line;  // the run line from its first "A=" on
};

struct pool_progress {
  int done = 0;
  int total = 0;
  double seconds = 0;                // since the pool started
  std::vector<std::string> running;  // who, in line order
  std::string step;                  // what the pool's own process does ("merging O=5"), "" = waiting
};

struct pool_run;

struct pool_setup {
  std::string program;    // the program file the workers run
  std::string database;   // its PDB=
  std::string data_path;  // the lines' data path (DP=)
  std::string work_dir;   // a folder of the pool's own, emptied by the caller
  int workers = 1;
  // Called whenever a run starts or ends, and about ten times a second
  // while they go, so that a window can show the state and stay alive.
  std::function<void(const pool_progress&)> progress;
  // Given each line in line order as soon as it and every line before it
  // have ended, while later lines run (what the line left is there until
  // the call returns, and goes afterwards): the caller merges it at once,
  // so that nothing finished waits for the last line. False stops the run
  // as `stop_requested` does. Every line comes here once, a line that did
  // not run with an outcome `not_run`.
  std::function<bool(const pool_run& run, size_t line)> take;
  // Asked between the workers' answers: true stops the run ("end" in its
  // window); no line starts, the lines going are ended and did not run.
  std::function<bool()> stop_requested;
  // The batch file whose settings file (`<batch>.settings`) holds in every
  // worker in place of this machine's settings ("" = this machine's).
  std::string settings_of;
};

// The reason of a line a stopped run did not run.
inline constexpr const char* pool_not_run_text = "not run: the run was ended before this line ended";
// A line of a series that did not run (stopped before it, or refused).
bool not_run(const job_outcome& o);

// "<n> objects ended, <f> failed, <k> did not run" (`what` "objects"): the
// last words of a run of many objects.
std::string series_end_text(int ended, int failed, int not_run, const std::string& what);

// The lines of a batch file that failed or did not run, by their numbers
// (1-based, as `gorvo --line N FILE` counts), one a line in
// "<batch file>.rerun", so that exactly those can run again. Without any,
// a list of an earlier run goes. Returns the file written ("" for none);
// throws file_error when it cannot be written.
std::string rerun_file_name(const std::string& batch_file);
std::string write_rerun_file(const std::string& batch_file, const std::vector<size_t>& line_numbers);

// What became of each line, in line order.
struct pool_run {
  std::vector<job_outcome> outcomes;
  std::vector<std::string> result_files;  // "" where the run wrote no rows
  // The folder the run saw as its data path, and the files it made there
  // (names, in the order of the folder): its message file among them; and
  // the files of the data path it removed.
  std::vector<std::string> folders;
  std::vector<std::vector<std::string>> made_files;
  std::vector<std::vector<std::string>> removed_files;
  // What each run wrote to standard error (its warnings, its fatal end).
  std::vector<std::string> said;
};

// "312 of 1000 objects done, 5.8 a second, about 2 min left; running:
// O=313, O=314" (`what` "objects"): the rate is that of the lines done so
// far since the pool started, given a minute or an hour where less than one
// ends a second, and the time left is what the lines not done take at that
// rate; neither before the first line has ended, and no time left when
// every line has.
std::string pool_progress_text(const pool_progress& p, const std::string& what);

// A run writes its message file, catalogues and sheets into its data path
// under names that do not tell the runs apart, so each line gets a data
// path of its own: a folder that shows every file and folder of the data
// path (its message files left out) as a link, made when the run first
// looks the name up (gorvo::platform::read_through_link), so that a line
// costs the same whatever the data path holds. What the run appends to a
// file of the data path goes into that file; a file it writes anew
// replaces the link by a file of its own, and a file it removes removes the
// link, both carried to the data path by `take_made_files`. Each line runs as
// "<program> PDB=<database> --result-file=<work>/<n>.db
// --end-text=<work>/<n>.end <line> DP=<work>/<n>/ --shown-data-path=<data
// path>" would, in a process
// forked from one of `workers` warm workers ("<program> --pool-worker
// PDB=<database>", see frame/pool_worker.h), each started when it takes
// its first line and again after it died. A run that ends with a status
// other than 0 is fatal, its reason the text of its fatal end (else what it
// wrote to standard error); a line whose process or worker was killed is
// named by the signal; a program that cannot be started abandons its line.
// Nothing is merged or copied back here; `setup.take` does that line by
// line.
pool_run run_lines_in_pool(const std::vector<pool_line>& lines, const pool_setup& setup);

// Removes from the data path the files a run removed, and copies the files
// it made in its folder there, older files of the same name replaced; in
// line order, the data path ends as after the same runs one after the
// other. Each copy is made beside its target and renamed over it when whole
// (gorvo::platform::copy_file_safely): a copy that fails keeps the old file
// and throws file_error with the file and the system's reason.
void take_made_files(const pool_run& run, size_t line, const std::string& data_path);

// The result files of a pool's runs merged as above, in line order, with
// two differences: the pool's own file is guarded by its end mark's digest
// alone (no check of SQLite's own before), and an object may come again in
// a later line, whose rows then replace the earlier line's, as the same
// lines one after the other would leave them.
long long merge_pool_results(const gorvo::platform::connection& into, const pool_run& run);
// The result file of one line merged so, in a transaction of its own.
long long merge_pool_line(const gorvo::platform::connection& into, const pool_run& run, size_t line);
