#pragma once
// The start-up of the program without a window: what both programs (`gorvo`
// and `gorvo-windows`) do with their arguments before anything else, how an
// end of the program is reported, and the run of a GO or DBCALL line as
// `gorvo` makes it where nothing is shown. It reads the settings and the
// command line, opens the connection, checks the database, registers the
// results and runs the line's job or the network's jobs with their summary
// line, as the main window's start-up does for such a line; every box goes
// through the dialog door and takes its default, and what a run shows in the
// run window goes nowhere. Nothing here needs the window library: the main
// window takes its checks from here.
#include <optional>
#include <string>
#include <vector>

#include "command_line/command_line.h"

namespace gorvo::platform {
struct program_end;
}

// How the start-up ends: go into the event loop, or end the program at once
// (command-line runs) with `status`.
struct start_outcome {
  bool end_now = false;
  int status = 0;
};

// The program's arguments without its name. A worker's --result-file= (the
// result rows go into that file), --end-text= (where `report_end` leaves
// the text of a fatal end) and --shown-data-path= (the data path its
// messages name in place of its own folder) are taken here and left out of
// `params`.
struct program_arguments {
  std::vector<std::string> params;
  bool merge = false;  // --merge-results
};
program_arguments read_program_arguments(const std::vector<std::string>& args);

// --help, --version and --new-database FILE, answered before anything else
// (a QCoreApplication of their own: the manual and the data folder are
// looked for beside the program). The exit status; nothing for any other
// command line.
std::optional<int> text_or_new_database(int argc, char** argv);

// An end of the program that reaches `main`: open result writes committed,
// the text on stderr, one "gorvo:" line per line of it.
void report_end(const gorvo::platform::program_end& end);

// The errors and warnings of a run of one line of a batch file (`--line N
// FILE`) name the line: "gorvo: line 3 of GISRUN.BAT (O=17): GVE 10: ...",
// so that the one failing line among thousands of a scheduler's jobs can be
// told. "" (the start) names nothing.
void name_errors_after(const std::string& line_name);
// `text` on stderr, one "gorvo:" line per line of it, each with the name
// above.
void print_to_stderr(const std::string& text);

// `gorvo [PDB=<database>] --merge-results <file> ...`: the result files of
// runs made elsewhere (a worker each) go into the database's result tables,
// in the order given. The exit status.
int merge_results(const std::vector<std::string>& params);

// Whether the words hold GO or DBCALL: a command-line run, which leaves the
// settings as they were and has nobody to fix its connection.
bool is_command_line_run(const command_line_record& line);

// The first step of every start-up: the warnings of the command line on
// stderr; a GO line that cannot be the run asked for ends here
// (program_end, status 1) before anything is read, written or opened. A GO
// line's reading, for its run; nothing for any other line.
std::optional<run_line_reading> check_command_line(const command_line_record& line);

// The existing folder of `path` (found without regard to case) / the
// absolute name of the existing file, if any.
std::optional<std::string> existing_dir(const std::string& path);
std::optional<std::string> existing_file(const std::string& path);

// The data path of the settings, or, when it is no folder, the folder of the
// database (after saying so) or "?" when that is none either.
std::string checked_data_path(const std::string& path, const std::string& database);

// The data path a run uses for the data-path text: a folder ending with
// "/", or "" for none ("?" or blanks).
std::string run_data_path(const std::string& text);

// What the start-up reads of the command line itself; the rest is the run
// line. PDB= of a file that is not there is said and leaves `database` as it
// was; DP= of a folder that is not there leaves `data_path` as it was.
struct command_line_words {
  bool go = false;
  bool dbcall = false;
  std::string batch_line;  // every word, each after a blank
  bool database_given = false;
  bool data_path_given = false;
  // For the network runs: data path, result table, end date ("*": not given).
  std::string net_dpath = "*";
  std::string net_rs = "*";
  std::string net_end = "*";
  bool stc_on = false;
};
command_line_words read_command_line(const command_line_record& line, std::string& database,
                                     std::string& data_path);

// The database is a SQLite file whatever the provider part says, as long as
// it is empty, "?", the old Jet provider or QSQLITE (any case).
bool provider_supported(const std::string& provider_part);
std::string unsupported_provider_text(const std::string& provider_part);

// Opens `database` as the main connection; nothing when it opened, else why
// not: `reason` alone, and `text` as a start-up that ends on it says it.
struct connection_problem {
  std::string reason;
  std::string text;
};
std::optional<connection_problem> open_parameter_database(const std::string& database, const std::string& provider);

// The one line a batch caller reads after a GO run: what was run and where
// its results (the file of --result-file= when given) and messages are.
// `rows` are the rows this run wrote.
void print_run_summary(long long rows);

// The start of a worker of a pool (`--pool-worker` followed by PDB=<database>),
// before its first line: the database of the settings or of PDB= opened,
// checked and closed again, so that the lines forked from the worker skip
// the check of that database. A database that cannot be opened or fails its
// check is left to each line's own start-up, which says why.
void warm_up_pool_worker(const std::vector<std::string>& args);

// A command line with GO or DBCALL run without a window: the start-up up to
// the run, the GO line's job and its summary, or the runs of the plot
// network. Ends with program_end where the main window's start-up would.
// The record is the one `main` read; the GO line's job takes the tokens as
// the check read them.
start_outcome run_command_line(const command_line_record& line);

inline constexpr const char* help_caption = "How to call the interface ";
inline constexpr const char* help_text = ".../gorvo PDB=/your_dir/gvoprm.db DP=/your_data_path ";
inline constexpr const char* pdb_missing_caption = "WARNING";
inline constexpr const char* pdb_missing_text = "REQUESTED DATABASE NOT AVAILABLE - try to use default settings !?";
inline constexpr const char* datapath_caption = "non existing datapath in registry";
inline constexpr const char* datapath_text = "path of access database will be adopted";
inline constexpr const char* no_database_text = "no parameter database chosen yet";
inline constexpr const char* semicolon_text = "a database path must not contain ';'";
