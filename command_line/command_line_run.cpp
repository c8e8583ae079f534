#include "command_line/command_line_run.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "frame/fatal_error.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/result_output.h"
#include "frame/result_registry.h"
#include "frame/run_control.h"
#include "frame/run_line.h"
#include "runs/run_pool.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/weather.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "simulation/driver.h"
#include "simulation/result_variables.h"
#include "simulation/run_job.h"
#include "command_line/command_line.h"
#include "command_line/network_runs.h"
#include "command_line/new_database.h"
#include "command_line/startup_checks.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The folder part of a file name, with its separator; "" when it has none.
std::string folder_of(const std::string& file) {
  std::string path = platform::normalise_path(file);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where a worker of a pool is told to leave the text of a fatal end, so
// that its pool learns the reason without the warnings around it.
std::string end_text_file;

// The file of --result-file=, which holds the run's rows ("" = the
// parameter database).
std::string result_file;

// "line 3 of GISRUN.BAT (O=17): " in front of each error line of a batch
// line's run.
std::string error_owner;

void commit_open_writes() {
  if (!on_fatal_commit) return;
  try {
    on_fatal_commit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gorvo: result rows not committed: %s\n", e.what());
  }
}

// The services of a start-up without a window, for as long as it goes.
struct headless_services {
  std::unique_ptr<workbench_services> previous = install_workbench(std::make_unique<headless_workbench>());
  ~headless_services() { install_workbench(std::move(previous)); }
};

// The database a worker of a pool checked before it forked this process
// ("" = none): the run does not check it again.
std::string checked_database;

// A GO run without DP= runs in the data path of the settings; when that is
// no folder (fresh settings hold a default that does not exist) its messages
// would go into the current folder.
std::optional<std::string> missing_data_path(const command_line_record& line) {
  if (line.data_path) return std::nullopt;
  std::string path;
  try {
    path = settings::read_string(settings::gorvo_key, "dpath");
  } catch (const settings::settings_error&) {
  }
  if (existing_dir(trimmed(path))) return std::nullopt;
  return "give DP=<folder>: the data path of the settings (" + (path.empty() ? std::string("none") : path) +
         ") is no existing folder";
}

}  // namespace

std::optional<int> text_or_new_database(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "--version") {
      QCoreApplication core(argc, argv);
      std::fputs(arg == "--help" ? command_line_help().c_str() : command_line_version().c_str(), stdout);
      return 0;
    }
    if (arg == "--new-database") {
      if (i + 1 >= argc) {
        std::fputs("gorvo: --new-database needs the name of the file to make\n", stderr);
        return 1;
      }
      QCoreApplication core(argc, argv);
      return new_database_command(argv[i + 1]);
    }
  }
  return std::nullopt;
}

program_arguments read_program_arguments(const std::vector<std::string>& args) {
  program_arguments read;
  // A worker's process reads one line after another: what a line did not
  // name is what a program started alone has.
  result_file.clear();
  set_result_file("");
  end_text_file.clear();
  shown_data_path.clear();
  for (const std::string& a : args) {
    // A worker of a pool (or of a scheduler elsewhere) writes its result
    // rows into a file of its own.
    if (a.starts_with("--result-file=")) {
      result_file = platform::normalise_path(a.substr(14));
      set_result_file(result_file);
      continue;
    }
    if (a.starts_with("--end-text=")) {
      end_text_file = platform::normalise_path(a.substr(11));
      continue;
    }
    if (a.starts_with("--shown-data-path=")) {
      shown_data_path = platform::normalise_dir(a.substr(18));
      continue;
    }
    if (a == "--merge-results") read.merge = true;
    read.params.push_back(a);
  }
  return read;
}

// A result file of its own gets its end mark, and on a clean end its name;
// a file that cannot be sealed makes the run's end a failure.
static int sealed(int status) {
  try {
    seal_result_file(status);
  } catch (const std::exception& e) {
    print_to_stderr(std::string("the result file is not complete: ") + e.what());
    return status == 0 ? 1 : status;
  }
  return status;
}

// Why the run ended, for the pool that started it (`--end-text=`).
static void write_end_text(const std::string& text) {
  if (end_text_file.empty()) return;
  if (std::FILE* f = std::fopen(end_text_file.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

void report_end(const platform::program_end& end) {
  commit_open_writes();
  sealed(end.status);
  write_end_text(end.text);
  print_to_stderr(end.text);
}

void name_errors_after(const std::string& line_name) { error_owner = line_name.empty() ? "" : line_name + ": "; }

void print_to_stderr(const std::string& message) {
  // One "gorvo:" line per line of the text, so that each reason stands
  // alone; a value quoted in it (a batch line's word, a file name) cannot
  // steer the terminal.
  const std::string text = platform::shown_text(message);
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    std::fprintf(stderr, "gorvo: %s%.*s\n", platform::shown_text(error_owner).c_str(), static_cast<int>(to - from), text.c_str() + from);
    from = to + 1;
  }
  std::fflush(stderr);
}

int merge_results(const std::vector<std::string>& params) {
  std::string database = settings::read_string(settings::gorvo_key, "database");
  std::vector<std::string> files;
  bool after_switch = false;
  for (const std::string& p : params) {
    if (p == "--merge-results") {
      after_switch = true;
    } else if (!after_switch && p.size() > 4 && upper_ascii(p.substr(0, 4)) == "PDB=") {
      database = p.substr(4);
    } else if (after_switch) {
      files.push_back(p);
    } else {
      print_to_stderr(p + ": only PDB= may come before --merge-results");
      return 2;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "gorvo: --merge-results needs the result files to merge\n");
    return 2;
  }
  try {
    platform::connection db = platform::main_db();
    db.open(platform::normalise_path(database), platform::open_mode::existing);
    const long long rows = merge_result_files(db, files);
    std::printf("%lld result rows merged from %zu files into %s\n", rows, files.size(), database.c_str());
    return 0;
  } catch (const std::exception& e) {
    print_to_stderr(e.what());
    return 1;
  }
}

bool is_command_line_run(const command_line_record& line) { return line.go || line.dbcall; }

std::optional<run_line_reading> check_command_line(const command_line_record& line) {
  // Every line is checked for tokens nothing reads: a "GOO" would otherwise
  // open the windows without a word.
  go_line_check check = line.go ? check_go_command_line(line) : go_line_check{{}, token_warnings(line), {}};
  if (line.go)
    if (std::optional<std::string> problem = missing_data_path(line)) check.errors.push_back(*problem);
  for (const std::string& w : check.warnings) print_to_stderr(w);
  if (check.errors.empty()) return std::move(check.reading);
  std::string text;
  for (const std::string& e : check.errors) text += (text.empty() ? "" : "\n") + e;
  throw platform::program_end(1, text);
}

std::optional<std::string> existing_dir(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::optional<std::string> found = platform::find_existing(platform::normalise_path(path));
  if (!found || !QFileInfo(qs(*found)).isDir()) return std::nullopt;
  return found;
}

std::optional<std::string> existing_file(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::optional<std::string> found = platform::find_existing(platform::normalise_path(path));
  if (!found || !QFileInfo(qs(*found)).isFile()) return std::nullopt;
  return QFileInfo(qs(*found)).absoluteFilePath().toStdString();
}

std::string checked_data_path(const std::string& path, const std::string& database) {
  if (path == "?" || existing_dir(trimmed(path))) return path;
  platform::show_message(datapath_caption, datapath_text);
  const std::string folder = folder_of(database);
  return existing_dir(folder) ? folder : "?";
}

std::string run_data_path(const std::string& text) {
  const std::string path = trimmed(text);
  if (path.empty() || path == "?") return {};
  return platform::normalise_dir(path);
}

command_line_words read_command_line(const command_line_record& line, std::string& database,
                                     std::string& data_path) {
  command_line_words words;
  words.go = line.go;
  words.dbcall = line.dbcall;
  words.batch_line = line.run_line;
  words.database_given = line.database.has_value();
  words.data_path_given = line.data_path.has_value();
  words.net_dpath = line.data_path.value_or("*");
  words.net_rs = line.network_results.value_or("*");
  words.net_end = line.end_date.value_or("*");
  words.stc_on = line.stc_on;
  // Each word in its order: what is said of it; the last PDB= of an existing
  // file and the last DP= of an existing folder win.
  for (const std::string& param : line.params) {
    const std::string up = upper_ascii(param);
    if (param == "?") platform::show_message(help_caption, help_text);
    if (up.starts_with("PDB=")) {
      const std::string file = param.substr(4);
      if (file != "*") {
        if (std::optional<std::string> found = existing_file(file))
          database = *found;
        else
          platform::show_message(pdb_missing_caption, pdb_missing_text, platform::answer::ok);
      }
    }
    if (up.starts_with("DP=") && existing_dir(param.substr(3))) data_path = param.substr(3);
  }
  return words;
}

bool provider_supported(const std::string& provider_part) {
  std::string p = upper_ascii(provider_part);
  p.erase(0, p.find_first_not_of(" \t"));
  p.erase(p.find_last_not_of(" \t") + 1);
  return p.empty() || p == "?" || p == "PROVIDER=MICROSOFT.JET.OLEDB.4.0;" || p == "PROVIDER=QSQLITE;";
}

std::string unsupported_provider_text(const std::string& provider_part) {
  return "unsupported provider: " + provider_part;
}

std::optional<connection_problem> open_parameter_database(const std::string& database, const std::string& provider) {
  platform::connection db = platform::main_db();
  db.close();
  const bool none_chosen = database.empty() || database == "?";
  std::string reason;
  if (none_chosen) {
    reason = no_database_text;
  } else if (!provider_supported(provider)) {
    reason = unsupported_provider_text(provider);
  } else if (database.find(';') != std::string::npos) {
    reason = semicolon_text;
  } else {
    try {
      // Whatever provider the settings name, the database is a SQLite file.
      db.open(platform::normalise_path(database), platform::open_mode::existing);
      return std::nullopt;
    } catch (const platform::db_error& e) {
      reason = e.what();
    }
  }
  return connection_problem{
      reason, none_chosen ? reason : "the parameter database \"" + database + "\" cannot be opened: " + reason};
}

void print_run_summary(long long rows) {
  const std::string file =
      result_file.empty() ? platform::main_db().path() : QFileInfo(qs(result_file)).absoluteFilePath().toStdString();
  const std::string where = rlist && !rlist->table.empty()
                                ? std::to_string(rows) + " rows written to table " + rlist->table + " of " + file
                                : "no result table";
  const std::string messages = msg_file_name.empty() ? "no message file" : "messages in " + msg_file_name;
  // The station's weather ran out on the way: what followed was generated.
  const std::string weather =
      generated_weather_from.empty() ? "" : "weather generated from " + generated_weather_from + " to the end of the run; ";
  const std::string& last_day = run_ended_on.empty() ? simparm.simend : run_ended_on;
  std::printf("gorvo: run %s to %s ended; %s%s; %s\n", simparm.simanf.c_str(), last_day.c_str(), weather.c_str(),
              where.c_str(), messages.c_str());
  std::fflush(stdout);
}

namespace {

// What the run window does around a job, without the window: a run that
// waits for nobody is ended at once (its result list closed); one that
// waits (no W-, or ended by an abort) is ended before the next run starts.
class windowless_runs {
 public:
  // `line`: a run line's text, or a reading of its tokens (`read_run_line`).
  template <class Line>
  job_outcome run(const Line& line) {
    if (waiting_) job_parts::current().result_list_close();
    waiting_ = false;
    reset_run_control();
    const job_outcome outcome = gorvo_go(run_job, line);
    if (!outcome.end_requested && !simparm.waite_mode) {
      // Ended as "end" ends a finished run: no end request stays behind.
      job_parts::current().result_list_close();
    } else {
      waiting_ = true;
    }
    return outcome;
  }

 private:
  bool waiting_ = false;
};

}  // namespace

void warm_up_pool_worker(const std::vector<std::string>& args) {
  std::string database = "?", provider;
  if (settings::key_exists(settings::gorvo_key)) {
    database = settings::read_string(settings::gorvo_key, "database");
    provider = settings::read_string(settings::gorvo_key, "provider");
  }
  if (const std::optional<std::string> given = read_command_line_record(args).database)
    database = existing_file(*given).value_or(*given);
  // The check's questions and boxes take their defaults, as in a line's own
  // start-up; what they would say there goes nowhere here.
  const headless_services services;
  try {
    if (!open_parameter_database(database, provider)) {
      check_database();
      checked_database = platform::main_db().path();
    }
  } catch (const std::exception&) {
    checked_database.clear();
  }
  // No connection goes into the lines' processes: each opens its own.
  platform::main_db().close();
}

start_outcome run_command_line(const command_line_record& line) {
  const std::optional<run_line_reading> reading = check_command_line(line);
  // Opening the database belongs to the start of the (first) run.
  platform::start_of_run_waits start;

  // The run's services hold what the start-up reads, for this run only.
  const headless_services services;

  // The settings: database, connection parts, waiting on errors, data path.
  // A command-line run writes none of them back.
  std::string database = "?", provider;
  std::string data_path = platform::expand_home("~/gorvo/gorvo_da");
  const auto key = settings::gorvo_key;
  if (settings::key_exists(key)) {
    database = settings::read_string(key, "database");
    provider = settings::read_string(key, "provider");
    if (!wait_on_error_from_setting(settings::read_string(key, "wait_on_error")))
      workbench().set_wait_on_error(false);
    // A DP= of the line's own replaces the stored path, which then needs no check.
    const bool dp_given = std::any_of(line.params.begin(), line.params.end(), [](const std::string& p) {
      return upper_ascii(p).starts_with("DP=") && existing_dir(p.substr(3));
    });
    data_path = dp_given ? settings::read_string(key, "dpath")
                         : checked_data_path(settings::read_string(key, "dpath"), database);
  }
  const command_line_words words = read_command_line(line, database, data_path);
  // Before anything is opened or written: a result file never takes the
  // place of a file the program did not make.
  if (!result_file.empty())
    if (std::optional<std::string> refusal = result_file_refusal(result_file, platform::normalise_path(database)))
      throw platform::program_end(1, *refusal);
  workbench().set_gvodpath(run_data_path(data_path));
  // The driver asks whether the plot network is being run.
  struct network_guard {
    bool previous = plot_network_call;
    ~network_guard() { plot_network_call = previous; }
  } network;
  plot_network_call = words.dbcall;

  // Nobody is there to fix the connection or the database: the start ends
  // with the reason.
  if (std::optional<connection_problem> problem = open_parameter_database(database, provider))
    throw platform::program_end(1, problem->text);
  try {
    if (checked_database.empty() || platform::main_db().path() != checked_database) check_database();
  } catch (const platform::db_error& e) {
    throw platform::program_end(1, e.what());
  }
  register_results();
  const long long rows_before = rlist ? rlist->rows_written : 0;

  windowless_runs runs;
  if (words.go) {
    const job_outcome outcome = runs.run(*reading);
    // A fatal error ends a command-line run as it ends the program: its
    // text on stderr, its status.
    end_program_on(outcome);
    // A run abandoned on an error was shown as a message: the pool learns
    // its reason from the end text as it learns a fatal end's.
    if (!outcome.ok()) {
      write_end_text(outcome.reason);
      return {true, sealed(1)};
    }
    print_run_summary(rlist ? rlist->rows_written - rows_before : 0);
    return {true, sealed(0)};
  }
  if (words.dbcall) {
    // The network's runs write ahead into one log, taken once for them all.
    const platform::write_ahead_scope network_commits(platform::main_db());
    run_network_call(network_call_of(words.net_end, words.net_dpath, data_path, words.net_rs, words.stc_on),
                     [&runs](const std::string& line) { return runs.run(line); });
  }
  return {true, sealed(0)};
}
