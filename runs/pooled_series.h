#pragma once
// The one series of many lines that group, region and network runs share
// on the pool: each line, in line order as soon as it and every line before
// it have ended, lands whole or not at all: its files (state, messages,
// catalogues) copied beside their places in the data path, its rows merged
// in one transaction that also records the renames that put those copies in
// place, then the renames. A program killed before the commit leaves
// neither the rows nor the files of the line; killed after it, the next
// series finishes the renames from the record. The rerun list beside the
// batch file names at every moment exactly the lines that did not end well.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/job_record.h"
#include "runs/run_pool.h"

namespace gorvo::platform {
class connection;
}

// The rerun list of a batch file ("<batch file>.rerun", see
// write_rerun_file): written with every line when the series starts (an
// older list replaced), and rewritten through a temporary renamed over it
// whenever a line ends well, so that a killed program leaves the lines that
// have not ended well. Without a batch file there is no list.
class rerun_list {
 public:
  rerun_list(std::string batch_file, size_t lines);
  // The lines by their numbers in the batch file (1-based, in line order).
  rerun_list(std::string batch_file, std::vector<size_t> numbers);
  // Line `line` (0-based) ended well: the list without it, at once.
  void ended(size_t line);
  // The list without `line` written to its temporary, for a rename the
  // caller makes together with the line's other files; "" when there is
  // no list. `removed` tells that the list would be empty (the temporary
  // then stands for its removal).
  std::string staged_without(size_t line, bool& removed) const;
  // Takes what staged_without staged as done.
  void forget(size_t line);
  // The list's file ("" when no line is on it, or there is no batch file).
  std::string file() const;
  const std::vector<size_t>& lines() const { return left_; }  // 1-based

 private:
  std::string batch_file_;
  std::vector<size_t> numbers_;  // of each line
  std::vector<size_t> left_;
};

// What a line leaves besides its own files, which the caller names before
// the line lands (from what the line left in its folder: `folder`).
struct line_landing {
  size_t line = 0;
  std::string folder;   // the line's own data path, with "/"
  job_outcome outcome;  // as the pool tells it; the caller may make it a failure
  std::string said;     // what the line wrote to standard error
  bool landed = false;  // its rows and files are in place (told to `noted`)
  // A file of the line's folder that lands under another name of the data
  // path too (a plot's copy of its messages).
  std::vector<std::pair<std::string, std::string>> copies;
  // Text appended to a file (a region's collected messages), with the line.
  std::vector<std::pair<std::string, std::string>> appends;
};

struct series_lines {
  std::vector<pool_line> lines;
  std::string data_path;   // the lines' data path, with "/"
  std::string batch_file;  // "" = no rerun list
  std::vector<size_t> numbers;  // each line's number in the batch file; none = 1, 2, ...
  // Called for each line that ran, before it lands.
  std::function<void(line_landing&)> prepare;
  // Called for every line in line order with what became of it, once it
  // landed (or did not run: then `not_run(outcome)`). Returns nothing; the
  // series goes on.
  std::function<void(size_t line, const job_outcome& outcome, const line_landing& landing)> noted;
};

struct series_report {
  std::vector<job_outcome> outcomes;  // by line, as noted
  int ended = 0, failed = 0, not_run = 0;
  long long merged_rows = 0;
  std::string rerun_file;  // "" when every line ended well
};

// Runs the lines on the pool `pool` (its work_dir and data_path are set
// here) and lands them one by one into `db` and the data path, as above. A
// line whose files cannot be copied stops the series: nothing of it lands,
// the data path stays as it was for it, and no later line is carried back
// (each did not run). A line whose rows cannot be merged lands nothing and
// counts as failed. Either way it stays on the rerun list.
series_report run_pooled_series(const gorvo::platform::connection& db, const series_lines& series,
                                const pool_setup& pool);

// What a line of the pool wrote to standard error (`said`) that a run of
// the same line in this process would have shown here: its warnings, each
// line with its end; the lines of its fatal end's reason are left out (the
// series names the failure itself).
std::string line_warnings(const std::string& said, const job_outcome& outcome);

// Finishes the renames of lines whose rows were committed by a series that
// was killed before it could put their files in place. Called by every
// series when it starts; harmless when there is nothing to finish.
void finish_landings(const gorvo::platform::connection& db);

// The table in the parameter database where a line's pending renames wait
// for their commit.
inline constexpr const char* pending_landings_table = "gvo_pool_landing";
