#pragma once
// The texts and database steps of a group run: one run line per checked plot
// of a data set, written to "SZERUN.BAT" and run one after the other, and the
// rebuild of a plot's simulation values from all its measured values. Plain
// functions, so that every piece can be checked without the panel.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/job_record.h"
#include "command_line/run_lines.h"

namespace gorvo::platform {
class connection;
}

inline constexpr const char* group_batch_file_name = "SZERUN.BAT";

// The result table of one plot: the box's text, or the plot's description
// when the trimmed text is "*". The run line splits at blanks, so blanks of
// the box's text become "_"; a description becomes a valid table name, each
// character other than a letter, a digit or "_" replaced by "_".
std::string group_result_name(const std::string& res_file, const std::string& description);

struct group_run_options {
  std::string program_dir;  // folder of the program file
  std::string start;        // "dd.mm.yyyy"
  std::string stop;         // "dd.mm.yyyy"
  std::string gvo_db;       // data set
  std::string data_path;    // with or without its trailing separator
  bool new_state = true;    // " S+"
  bool steady_state = false;  // " SS"
  bool lysimeter = false;   // " L+"
  bool raw_rainfall = true;  // " K+", else " K-"
  int output_frequency = annually;  // index into output_frequencies
  std::string res_file = "*";
  std::string add_prm;
};

struct group_plot {
  long long snr = 0;
  long long utlg = 0;
  std::string description;  // SBEZ
  std::string soil;         // STANDORT
  std::string station;      // WETTER
};

// The caption of the first name that would hold a blank in the plot's line
// ("data set", "soil profile", "weather station"), or nothing; a data path
// with blanks goes into the line in quotes.
std::optional<std::string> group_value_with_blank(const group_run_options& o, const group_plot& p);

// The first value of the group's own (program folder, data path, data set,
// result table, further parameters) or of a plot's that holds a control
// character, as "the <caption> holds <character>"; nothing when none does.
std::optional<std::string> group_value_with_control_character(const group_run_options& o);
std::optional<std::string> group_value_with_control_character(const group_plot& p);

// "<program dir>/gorvo A=.. E=.. D=.. S=<key> P=.. W=.. DP=<path> W- P-"
// + " S+" " SS" " L+" (when checked) + " K+"/" K-" + (unless "no output")
// the frequency piece and " R=<name>" + " " + add_prm + " GO ! ". The
// program file and each value as `run_line_value` writes it (in quotes when
// it holds a blank or begins with a quote).
std::string group_run_line(const group_run_options& o, const group_plot& p);

struct measurements_rebuilt {
  int inserted = 0;
  int skipped = 0;  // rows whose key another row had already
};

// Replaces the plot's rows of gvo_msdat by all its rows of gvo_mvdat, each
// with its key and the simulated value -99, in one transaction. A missing
// depth counts as -99 ("no depth"). Throws db_error (nothing changed).
measurements_rebuilt use_all_measurements(const gorvo::platform::connection& db, const std::string& fname,
                                          long long snr, long long utlg);

// The lines of a group run as run: written to "<data path>/SZERUN.BAT" (CR
// LF), read back and handed one after the other to `run`, which gets the line
// from its first "A=" on and tells how the job ended. After each
// run "<data path>/GORVOMSG.msg" is copied to "<data path>/<ds><plot key>.msg",
// replacing an older copy (no source, no copy); the message file is removed
// before each run, so a run that wrote none leaves no copy. A plot whose line would hold
// a blank is not written, and a plot whose run failed (a fatal error, a
// platform error, a run still going) is named in `problems` with the reason
// and its message copy; the others run. "use all measurements" rebuilds each written plot's
// simulation values first; a database error there ends the group run (it
// throws db_error, nothing ran); keys met twice are counted in one problem.
// A batch file that cannot be written or read, or that is read back with
// another number of lines than plots were written, throws file_error, and
// so does a value of the group's own holding a control character (before
// the file is written); a plot whose value holds one is named and left out.
//
// Given a pool, the lines run there instead of through `run`, each in a
// worker process of the program (`setup.program`, `setup.workers` at a
// time); the message copies, the failures and the result rows are the same
// as one after the other, each plot's rows merged and committed in plot order
// as soon as it and every plot before it have ended, while later plots run.
// A copy into the data path that fails stops the run there, naming the file
// and the reason; the plots after it did not run. A run ended on request
// ("end" in the run window) stops the series likewise.
struct group_run_report {
  int runs = 0;  // runs that ended normally
  std::vector<std::string> problems;
  int failed = 0, not_run = 0;  // plots of written lines
  // The lines that failed or did not run, numbered from 1 as in
  // "SZERUN.BAT", are listed in this file ("" when none; see write_rerun_file).
  std::string rerun_file;
};
// "<n> plots ended, <f> failed, <k> did not run" and the file of the lines
// to run again: the group run's last words.
std::string group_end_text(const group_run_report& r);
struct pool_setup;
group_run_report run_group(const gorvo::platform::connection& db, const group_run_options& o,
                           const std::vector<group_plot>& checked, bool use_all, const line_runner& run,
                           const pool_setup* pool = nullptr);
