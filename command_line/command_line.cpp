/*
 * Turns the program's words into one record and judges that record before a run starts. A "--line
 * N FILE" command line is first replaced by the words of that batch line, a form that
 * read_command_line_record takes like typed words. The record joins the words into a run line and
 * splits it again, and the warnings and the GO checks work on those tokens. Problems of a GO line
 * are collected as texts so that one call can name several, while a bad batch line ends at once
 * with a batch_line_error carrying the exit status. Files and folders are read here, none is
 * changed.
 */
#include "command_line/command_line.h"

#include <QFileInfo>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "frame/job_record.h"
#include "frame/model_utils.h"
#include "frame/run_line.h"
#include "frame/run_options.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/files.h"
#include "command_line/data_folder.h"

namespace platform = gorvo::platform;

namespace {

// Only the word is put into upper case, so the prefix must be passed in upper case: "dp=/Data"
// matches "DP=", but no word would match "dp=".
bool starts_with_upper(const std::string& param, std::string_view prefix) {
  return param.size() >= prefix.size() && upper_ascii(param.substr(0, prefix.size())) == prefix;
}

// Words the main window reads from the command line besides the run line.
bool main_window_reads(const std::string& token) {
  const std::string up = upper_ascii(token);
  // "?" and GO must be the whole word, the others only begin it: "GOO" is not read here, while
  // "DBCALL1" is.
  return up == "?" || up == "GO" || starts_with_upper(token, "PDB=") || starts_with_upper(token, "RS=") ||
         starts_with_upper(token, "STC_ON") || starts_with_upper(token, "DBCALL");
}

std::optional<std::string> database_problem(const std::string& file) {
  if (file == "*") return std::nullopt;  // the database of the settings, asked for by name
  // An empty name (a bare "PDB=") skips the search and ends as not found, as does a name that
  // belongs to a folder.
  std::optional<std::string> found = file.empty() ? std::nullopt : platform::find_existing(platform::normalise_path(file));
  if (!found || !QFileInfo(QString::fromStdString(*found)).isFile()) return "database file not found: " + file;
  return std::nullopt;
}

// The run writes its messages, catalogues and debug sheets into the data
// path; a folder it cannot write to would lose them without a word.
std::optional<std::string> data_path_problem(const std::string& value) {
  // Trailing slashes go before the search, but a path of one character stays, so "/data//" becomes
  // "/data" and "/" remains the root.
  std::string path = platform::normalise_path(value);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::optional<std::string> found = path.empty() ? std::nullopt : platform::find_existing(path);
  if (!found) return "DP=" + value + ": no such folder";
  if (!QFileInfo(QString::fromStdString(*found)).isDir()) return "DP=" + value + ": not a folder";
  // Making a file in a folder takes both the write and the search permission, so one without the
  // other is refused too.
  if (::access(found->c_str(), W_OK | X_OK) != 0) return "DP=" + value + ": the folder cannot be written to";
  return std::nullopt;
}

// The value is a copy because a leading "+" is cut off before the number is read: "+10" counts as
// 10. Text that gives no number is no frequency.
bool is_output_frequency(std::string value) {
  if (!value.empty() && value.front() == '+') value.erase(0, 1);
  std::optional<int> n = int_of_text(value);
  return n && (*n == 1 || *n == 5 || *n == 10 || *n == 30 || *n == 300);
}

// Empty when no manual is found, so the help then simply ends with its last key.
std::string manual_line() {
  const std::optional<std::string> manual = manual_file();
  return manual ? "The manual: " + *manual + "\n" : std::string();
}

}  // namespace

// The list is fixed text, not built from the readers of the keys: a key added to the run line's
// reader has to be added here by hand.
std::string command_line_help() {
  return "usage: gorvo [PDB=<database>] [DP=<data path>] [key=value ...] [flags] [GO]\n"
         "Without GO the windows open; with GO the run line is run at once, without a window, and the\n"
         "program ends (exit status 0 when the run has ended, 1 when it could not run or failed).\n"
         "A value with blanks is one argument (DP=\"/my data/\" in the shell); dates are dd.mm.yyyy. Keys and\n"
         "flags may be written in any case.\n"
         "  PDB=file      parameter database (SQLite file); * keeps the one of the settings\n"
         "  DP=folder     data path: message file GORVOMSG.msg, status catalogues, generator files (.per)\n"
         "  A=dd.mm.yyyy  start date (required with GO)\n"
         "  E=dd.mm.yyyy  end date (required with GO); with DBCALL the end date of the network runs\n"
         "  D=name        data set (required)\n"
         "  S=key         plot key: field number and part, padded with _ to 5 characters (required)\n"
         "  P=name        soil profile (required)\n"
         "  W=name        weather station (required); its .per file in the data path for the generator\n"
         "  R=name        result table (RS_ is put in front unless the name begins with it)\n"
         "  X=name        result name, with daily output\n"
         "  O=id          object identifier of the result rows (a whole number)\n"
         "  OF=n          output frequency: 1 daily, 5 pentades, 10 dekades, 30 monthly, 300 annual (default)\n"
         "  Z=n           number of repetitions\n"
         "  ST=cat#rec    status catalogue and record to start from\n"
         "  UNIT=n        unit mode with unit number n\n"
         "  PSET=name     parameter set (NORM)\n"
         "  SZ=n          scenario index\n"
         "  RP=folder     result path (a GO run writes into the data path)\n"
         "  WP=folder     weather path (a GO run reads from the data path)\n"
         "  MCn           message class\n"
         "  DS=n          spread of the random distribution of mineral fertiliser\n"
         "  LT=x          latitude of the site\n"
         "  RF=x          precipitation factor\n"
         "  LTEM=x        mean air temperature of the site\n"
         "  AF=n          automatic fertilisation with fertiliser n\n"
         "  RAn           risk analysis with n runs (20)\n"
         "  ZOF=n         management-year offset\n"
         "  S+            generated initial state\n"
         "  SS            generated initial state with organic matter in steady state\n"
         "  Z+            weather from the weather generator\n"
         "  V+            do not use the program's own crop models\n"
         "  W-            do not wait after the run\n"
         "  G+            map mode\n"
         "  L+            lysimeter mode\n"
         "  K-            precipitation data already corrected\n"
         "  P+            presentation mode\n"
         "  GO            run at once, without the run-options dialog, and end the program\n"
         "  DBCALL        run every active plot of the plot network\n"
         "  RS=name       result table of the network runs\n"
         "  STC_ON        network runs start from the merged status catalogue\n"
         "  --result-file=file  the result rows of the run go into this SQLite file instead of the database;\n"
         "                never the database itself, nor an existing file that is no result file of the program\n"
         "  --merge-results file ...  merges such files into the database's result tables, in the order given\n"
         "  --line N FILE [word ...]  runs line N of a batch file (SZERUN.BAT, GISRUN.BAT) as the program reads\n"
         "                it, the words after FILE added (PDB=, DP=, --result-file=); no shell reads the line;\n"
         "                the settings in FILE.settings, written with the batch file, hold in place of this machine's (also for --lines)\n"
         "  --lines FILE [word ...]  runs every line of a batch file on the pool of worker processes, each\n"
         "                line's rows merged as it ends; the lines to run again are listed in FILE.rerun\n"
         "  --help        this text\n"
         "  --version     the program's version\n"
         "  --new-database FILE  make FILE a new parameter database: the schema and the reference rows\n"
         "                (crops, organic materials, fertilisers, result definitions ...), no plots;\n"
         "                an existing file is never replaced (exit status 1 with the reason)\n" +
         manual_line();
}

std::string command_line_version() { return "gorvo " + program_version() + "\n"; }

// One pass over the words in their order, each later word overwriting an earlier one of the same
// key: "PDB=a PDB=b" leaves b. A key without a value is stored as an empty text, which differs
// from a key not given, so "DP=" is still checked as a data path.
command_line_record read_command_line_record(const std::vector<std::string>& params) {
  command_line_record line;
  line.params = params;
  for (const std::string& p : params) {
    line.run_line += " " + run_line_word(p);
    // GO counts only as a whole word, while DBCALL and STC_ON count as beginnings, the same
    // distinction main_window_reads makes.
    if (upper_ascii(p) == "GO") line.go = true;
    if (starts_with_upper(p, "DBCALL")) line.dbcall = true;
    if (starts_with_upper(p, "STC_ON")) line.stc_on = true;
    if (starts_with_upper(p, "PDB=")) line.database = p.substr(4);
    if (starts_with_upper(p, "DP=")) line.data_path = p.substr(3);
    if (starts_with_upper(p, "RS=")) line.network_results = p.substr(3);
    if (starts_with_upper(p, "E=")) line.end_date = p.substr(2);
  }
  // The tokens come from the joined line, not straight from the words, so the checks judge what
  // the run line's reader makes of them.
  line.tokens = run_line_tokens(line.run_line);
  return line;
}

std::vector<std::string> token_warnings(const command_line_record& line) {
  std::vector<std::string> warnings;
  for (const std::string& t : line.tokens)
    if (!run_line_reads(t) && !main_window_reads(t)) warnings.push_back("unknown run-line token: " + t);
  // A wrong frequency is no error: "OF=7" gives a warning and the run goes on with annual output.
  for (const std::string& t : line.tokens)
    if (starts_with_upper(t, "OF=") && !is_output_frequency(t.substr(3)))
      warnings.push_back(t + " is not an output frequency (1, 5, 10, 30, 300): annual output");
  return warnings;
}

// Each check adds its text and the next one still runs. The reading is stored even when errors are
// found, so a caller must look at the errors before using it.
go_line_check check_go_command_line(const command_line_record& line) {
  go_line_check check;
  auto error = [&check](std::string text) { check.errors.push_back(std::move(text)); };

  check.warnings = token_warnings(line);

  // Database and data path are looked at only when the line names them; those of the settings are
  // not checked here.
  if (line.database)
    if (auto problem = database_problem(*line.database)) error(*problem);
  if (line.data_path)
    if (auto problem = data_path_problem(*line.data_path)) error(*problem);

  // The line as the run reads it: the run takes this reading.
  const run_line_reading& read = check.reading.emplace(read_run_line(line.tokens));
  if (read.error) error(*read.error);
  const Tsimparm& p = read.parms;
  // Nothing stops such a run, and nothing of it reaches the database.
  if (check.errors.empty() && (p.ergfile.empty() || p.ergfile == "?"))
    check.warnings.push_back("no R=<result table>: the run writes no result rows");
  // The period is compared only when no required key is missing, so a line lacking a date gets the
  // missing-key text and not a second complaint about its period.
  if (const std::vector<std::string> missing = missing_run_keys(p, read.values); !missing.empty()) {
    error(missing_keys_text(missing));
  } else {
    try {
      // A bad period is reported by an exception; it is caught here to join the other errors of
      // the line.
      check_run_period(p.simanf, p.simend);
    } catch (const conversion_error& e) {
      error(e.what());
    }
  }
  return check;
}

std::vector<std::string> batch_file_line_words(const std::string& number, const std::string& file) {
  // Digits only, so a sign or a blank is refused, and at most nine of them: 999999999 still fits a
  // 32-bit long, where a longer number could make std::stol throw.
  const bool digits = !number.empty() && number.size() <= 9 &&
                      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Text that is no number becomes 0 and so meets the same refusal as a typed 0.
  const long n = digits ? std::stol(number) : 0;
  if (n < 1) throw batch_line_error(2, "--line " + number + ": no line number (1, 2, ...)");
  std::optional<std::string> line;
  std::size_t lines = 0;
  try {
    line = platform::read_line(file, static_cast<std::size_t>(n), &lines);
  } catch (const platform::file_error& e) {
    throw batch_line_error(1, e.what());
  }
  if (!line) throw batch_line_error(1, file + " has " + std::to_string(lines) + " lines, so no line " + number);
  const std::vector<std::string> tokens = run_line_tokens(*line);
  // Everything in front of the first A= is dropped, not only the program's name: a PDB= written
  // there does not reach the run.
  const auto start = std::find_if(tokens.begin(), tokens.end(),
                                  [](const std::string& t) { return starts_with_upper(t, "A="); });
  if (start == tokens.end())
    throw batch_line_error(1, "line " + number + " of " + file + " holds no A=<start date>, so it is no run line");
  std::vector<std::string> words;
  // Only a token that is exactly "!" is left out; a value containing one keeps it. The result
  // holds at least the A= word.
  for (auto t = start; t != tokens.end(); ++t)
    if (*t != "!") words.push_back(*t);
  return words;
}

std::string batch_line_name(const std::string& number, const std::string& file, const std::vector<std::string>& words) {
  std::string object;
  // An "OF=" word is not mistaken for the object, since the "=" must be the second character. An
  // empty last "O=" leaves the name without its bracket.
  for (const std::string& w : words)
    if (starts_with_upper(w, "O=")) object = w.substr(2);
  return "line " + number + " of " + file + (object.empty() ? "" : " (O=" + object + ")");
}

// The switch counts only as the first word; anywhere else the words pass through unchanged.
std::vector<std::string> with_batch_line(const std::vector<std::string>& params) {
  if (params.empty() || params[0] != "--line") return params;
  if (params.size() < 3) throw batch_line_error(2, "--line needs a line number and a batch file: gorvo --line N FILE [word ...]");
  std::vector<std::string> words = batch_file_line_words(params[1], params[2]);
  words.insert(words.end(), params.begin() + 3, params.end());
  return words;
}
