#pragma once
// Runs of many plots or objects on every core: each run line becomes a
// command-line run of the program in a process of its own, writing its
// result rows into a file of its own and its messages into a folder of its
// own; the files are merged into the result tables afterwards in the order
// of the lines, so that the tables hold what one run after the other would
// have written, row for row and id for id.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/job_record.h"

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
  std::vector<std::string> running;  // who, in line order
};

struct pool_setup {
  std::string program;    // the program file the workers run
  std::string database;   // its PDB=
  std::string data_path;  // the lines' data path (DP=)
  std::string work_dir;   // a folder of the pool's own, emptied by the caller
  int workers = 1;
  // Called whenever a run starts or ends, and about ten times a second
  // while they go, so that a window can show the state and stay alive.
  std::function<void(const pool_progress&)> progress;
};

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
};

// "3 of 8 plots done; running: plot ___40, plot ___50" (`what` "plots").
std::string pool_progress_text(const pool_progress& p, const std::string& what);

// A run writes its message file, catalogues and sheets into its data path
// under names that do not tell the runs apart, so each line gets a data
// path of its own: a folder of links to every file and folder of the data
// path (its message files left out). What the run appends to a file of the
// data path goes into that file; a file it writes anew replaces the link
// by a file of its own, and a file it removes removes the link, both
// carried to the data path by `take_made_files`. Each line runs as
// "<program> PDB=<database> --result-file=<work>/<n>.db
// --end-text=<work>/<n>.end <line> DP=<work>/<n>/ --shown-data-path=<data
// path>" would, in a process
// forked from one of `workers` warm workers ("<program> --pool-worker
// PDB=<database>", see frame/pool_worker.h), each started when it takes
// its first line and again after it died. A run that ends with a status
// other than 0 is fatal, its reason the text of its fatal end (else what it
// wrote to standard error); a line whose process or worker was killed is
// named by the signal; a program that cannot be started abandons its line.
// Nothing is merged or copied back here.
pool_run run_lines_in_pool(const std::vector<pool_line>& lines, const pool_setup& setup);

// Removes from the data path the files a run removed, and copies the files
// it made in its folder there, older files of the same name replaced; in
// line order, the data path ends as after the same runs one after the
// other.
void take_made_files(const pool_run& run, size_t line, const std::string& data_path);

// Merges result files of runs made elsewhere (README's GNU parallel and
// Slurm recipes: `gorvo --merge-results`) into the result tables of `into`,
// in the order given: for each file each table and each object in the order
// of its rows, the object's rows in `into` go as a run's first write takes
// them, and the file's rows follow in their order. Each file is opened once
// and checked as it comes (a non-empty SQLite file that passes its
// integrity check, each table of the result layout with a name of letters,
// digits and "_" that is no other kind of table in `into`), and all files go
// in one transaction: a file that fails, in the check or on the way (a row
// without a whole-number object id, a date yyyy-mm-dd, a result number or a
// value; an object that an earlier file of the merge brought, which two
// lines of one object would make), ends the merge with an error that names
// it (gorvo::platform::file_error) and leaves `into` as it was. Returns the
// rows merged.
long long merge_result_files(const gorvo::platform::connection& into, const std::vector<std::string>& files);

// The result files of a pool's runs merged as above, in line order, with
// two differences: a file whose worker ended with status 0 is checked by
// SQLite's quick check (the pool's own file of a run that ended well), and
// an object may come again in a later line, whose rows then replace the
// earlier line's, as the same lines one after the other would leave them.
long long merge_pool_results(const gorvo::platform::connection& into, const pool_run& run);
