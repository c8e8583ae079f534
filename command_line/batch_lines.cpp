/*
 * Runs the run lines of a batch file through a pool of worker processes and merges their results
 * into one parameter database. batch_pool_lines turns the file into cleaned-up lines, and
 * run_batch_lines checks that they share a data path, applies the file's settings, opens the
 * database and hands everything to run_pooled_series. That order matters: the checks on the lines
 * come before any database is opened or worker started. Progress, warnings and the closing summary
 * go to stderr, and the return value is the exit status.
 */
#include "command_line/batch_lines.h"

#include <QCoreApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>

#include "command_line/command_line.h"
#include "command_line/command_line_run.h"
#include "frame/job_record.h"
#include "frame/run_line.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/line_settings.h"
#include "platform/settings.h"
#include "runs/pooled_series.h"
#include "runs/run_pool.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;

namespace {

// Only the token is upper-cased, so `key` must be given in capitals: "dp=x" matches "DP=", but a
// key "dp=" would match nothing. A token shorter than the key is no match.
bool has_key(const std::string& token, const char* key) {
  size_t i = 0;
  for (; key[i]; ++i)
    if (i >= token.size() || std::toupper(static_cast<unsigned char>(token[i])) != key[i]) return false;
  return true;
}

// The value of the last token with `key` ("DP="), if any.
std::optional<std::string> last_value(const std::vector<std::string>& tokens, const char* key) {
  std::optional<std::string> value;
  // No break here: a later token replaces an earlier one, so "O=1 O=2" gives "2".
  for (const std::string& t : tokens)
    if (has_key(t, key)) value = t.substr(std::char_traits<char>::length(key));
  return value;
}

// A token as the run line's reader reads it back: a value with a blank in
// quotes after its key.
std::string line_token(const std::string& token) {
  if (token.find(' ') == std::string::npos) return token;
  const size_t equals = token.find('=');
  if (equals == std::string::npos) return run_line_value(token);
  // Only the part after the first "=" goes through run_line_value, so the key stays outside the
  // quotes and any further "=" stays in the value.
  return token.substr(0, equals + 1) + run_line_value(token.substr(equals + 1));
}

// The handler does no more than set this flag, as little else is allowed inside a signal handler;
// the pool reads it through stop_requested.
volatile std::sig_atomic_t stop_asked = 0;
extern "C" void ask_stop(int) { stop_asked = 1; }

}  // namespace

std::vector<batch_pool_line> batch_pool_lines(const std::string& file, const std::vector<std::string>& words) {
  std::vector<std::string> text;
  try {
    text = platform::read_lines(file);
  } catch (const platform::file_error& e) {
    throw batch_line_error(1, e.what());
  }
  std::vector<batch_pool_line> out;
  for (size_t n = 0; n < text.size(); ++n) {
    const std::vector<std::string> tokens = run_line_tokens(text[n]);
    // Whatever stands before the first A= token is dropped, and a line without one is skipped,
    // blank lines included.
    size_t from = 0;
    while (from < tokens.size() && !has_key(tokens[from], "A=")) ++from;
    if (from == tokens.size()) continue;
    std::vector<std::string> line_words(tokens.begin() + static_cast<std::ptrdiff_t>(from), tokens.end());
    // The extra words go last, so that last_value finds them before the line's own: with O=5 in
    // the file and O=7 in `words`, the line is labelled O=7.
    line_words.insert(line_words.end(), words.begin(), words.end());
    std::string line;
    for (const std::string& w : line_words)
      if (w != "!") line += (line.empty() ? "" : " ") + line_token(w);
    const std::optional<std::string> object = last_value(line_words, "O=");
    // The number counts from 1 over all lines of the file, skipped ones too, so it matches what an
    // editor shows.
    out.push_back({n + 1, "line " + std::to_string(n + 1) + (object ? " (O=" + *object + ")" : ""), line});
  }
  return out;
}

int run_batch_lines(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "gorvo: --lines needs a batch file: gorvo --lines FILE [word ...]\n");
    return 2;
  }
  const std::string file = platform::normalise_path(args[0]);
  const std::vector<std::string> words(args.begin() + 1, args.end());
  std::vector<batch_pool_line> lines;
  try {
    lines = batch_pool_lines(file, words);
  } catch (const batch_line_error& e) {
    std::fprintf(stderr, "gorvo: %s\n", e.what());
    return e.status;
  }
  if (lines.empty()) {
    std::fprintf(stderr, "gorvo: %s holds no run line (A=<start date> ...); nothing was run\n", file.c_str());
    return 1;
  }
  // One data path for all lines: the pool carries each line's files back
  // into it.
  std::optional<std::string> data_path;
  for (const batch_pool_line& l : lines) {
    const std::optional<std::string> dp = last_value(run_line_tokens(l.line), "DP=");
    const std::string here = platform::normalise_dir(dp.value_or(settings::read_string(settings::gorvo_key, "dpath")));
    if (data_path && *data_path != here) {
      std::fprintf(stderr, "gorvo: %s: %s has another data path (%s) than the lines before it (%s); nothing was run\n",
                   file.c_str(), l.who.c_str(), here.c_str(), data_path->c_str());
      return 2;
    }
    data_path = here;
  }
  // The settings the batch file was written with hold for its lines, here
  // and in every worker, not those of the machine it runs on.
  try {
    print_to_stderr(platform::hold_line_settings(platform::line_settings_for(file)));
  } catch (const platform::file_error& e) {
    print_to_stderr(e.what());
    return 1;
  }
  // A PDB= counts here only among the command's extra words; one written in a single line of the
  // file does not choose the database.
  std::string database = settings::read_string(settings::gorvo_key, "database");
  if (const std::optional<std::string> given = last_value(words, "PDB=")) database = *given;
  if (std::optional<connection_problem> problem =
          open_parameter_database(database, settings::read_string(settings::gorvo_key, "provider"))) {
    std::fprintf(stderr, "gorvo: %s\n", problem->text.c_str());
    return 1;
  }

  pool_setup pool;
  pool.program = worker_program.empty() ? QCoreApplication::applicationFilePath().toStdString() : worker_program;
  pool.database = platform::main_db().path();
  // No more workers than lines: 3 lines with a pool count of 8 start 3.
  pool.workers = std::min(pool_worker_count(), static_cast<int>(lines.size()));
  pool.settings_of = file;
  // About ten lines a minute at most, and the last state.
  auto last_shown = std::chrono::steady_clock::now();
  int shown_done = -1;
  pool.progress = [&](const pool_progress& p) {
    const auto now = std::chrono::steady_clock::now();
    // With 10 lines, a step from 2 to 3 done within six seconds of the last message stays silent,
    // while 10 of 10 is shown at once, but not twice.
    if (p.done == shown_done || (now - last_shown < std::chrono::seconds(6) && p.done < p.total)) return;
    shown_done = p.done;
    last_shown = now;
    std::fprintf(stderr, "gorvo: %s\n", pool_progress_text(p, "lines").c_str());
  };
  // Interrupted, the lines that ended stay and the rest is on the list.
  stop_asked = 0;
  std::signal(SIGINT, ask_stop);
  std::signal(SIGTERM, ask_stop);
  pool.stop_requested = [] { return stop_asked != 0; };

  series_lines series;
  series.data_path = *data_path;
  series.batch_file = file;
  for (const batch_pool_line& l : lines) {
    // `lines` and `numbers` are filled in step, so one index means the same line in both.
    series.lines.push_back({l.who, l.line});
    series.numbers.push_back(l.number);
  }
  std::string failures;
  // Warnings appear as each line is noted, but failures are gathered and printed just before the
  // summary, where progress messages can't bury them.
  series.noted = [&](size_t i, const job_outcome& outcome, const line_landing& landing) {
    std::fputs(line_warnings(landing.said, outcome).c_str(), stderr);
    if (!outcome.ok()) failures += "gorvo: " + series.lines[i].who + ": " + outcome.reason + "\n";
  };
  series_report report;
  try {
    report = run_pooled_series(platform::main_db(), series, pool);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gorvo: %s\n", e.what());
    return 1;
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::string end = series_end_text(report.ended, report.failed, report.not_run, "lines");
  if (!report.rerun_file.empty()) end += "; the lines to run again are listed in " + report.rerun_file;
  std::fprintf(stderr, "%sgorvo: %s; %lld rows merged into %s\n", failures.c_str(), end.c_str(), report.merged_rows,
               platform::main_db().path().c_str());
  return report.ended == static_cast<int>(lines.size()) ? 0 : 1;
}
