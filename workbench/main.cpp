// Program entry: masks the floating-point traps, chooses Qt's offscreen
// platform when there is no display (the minimal one for a command-line
// run), creates the windows, runs the main window's start-up and then either
// ends at once (command-line runs) or enters the event loop. Every end of
// the program by `program_end` arrives here: open result writes are
// committed, the text goes to stderr and the program exits with the end's
// status.
#include <QApplication>
#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cfenv>
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "crops/pradomix_coupling.h"
#include "frame/fatal_error.h"
#include "frame/result_output.h"
#include "frame/run_pool.h"
#include "frame/state_records.h"
#include "frame/ui/run_window.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/screen_fit.h"
#include "platform/settings.h"
#include "simulation/driver.h"
#include "workbench/command_line.h"
#include "workbench/main_window.h"
#include "workbench/new_database.h"
#include "workbench/program_start.h"

namespace platform = gorvo::platform;

namespace {

void commit_open_writes() {
  if (!on_fatal_commit) return;
  try {
    on_fatal_commit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gorvo: result rows not committed: %s\n", e.what());
  }
}

// Where a worker of a pool is told to leave the text of a fatal end, so
// that its pool learns the reason without the warnings around it.
std::string end_text_file;

void report_end(const platform::program_end& end) {
  commit_open_writes();
  if (!end_text_file.empty()) {
    if (std::FILE* f = std::fopen(end_text_file.c_str(), "wb")) {
      std::fwrite(end.text.data(), 1, end.text.size(), f);
      std::fclose(f);
    }
  }
  // One "gorvo:" line per line of the text, so that each reason stands alone.
  std::size_t from = 0;
  while (from < end.text.size()) {
    std::size_t to = end.text.find('\n', from);
    if (to == std::string::npos) to = end.text.size();
    std::fprintf(stderr, "gorvo: %.*s\n", static_cast<int>(to - from), end.text.c_str() + from);
    from = to + 1;
  }
  std::fflush(stderr);
}

// An end of the program raised inside an event handler (a run started from
// a window) cannot pass through Qt's event loop: it is caught here, the run
// on the stack is asked to stop, and the loop ends with the end's status.
class gorvo_application final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const platform::program_end& end) {
      report_end(end);
      run_abort = true;
      QCoreApplication::exit(end.status);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gorvo: %s\n", e.what());
      platform::show_message("GORVO", e.what());
    }
    return false;
  }
};

// `gorvo [PDB=<database>] --merge-results <file> ...`: the result files of
// runs made elsewhere (a worker each) go into the database's result tables,
// in the order given.
int merge_results(const std::vector<std::string>& params) {
  std::string database = platform::settings::read_string(platform::settings::gorvo_key, "database");
  std::vector<std::string> files;
  bool after_switch = false;
  for (const std::string& p : params) {
    if (p == "--merge-results") {
      after_switch = true;
    } else if (!after_switch && p.size() > 4 && QString::fromStdString(p.substr(0, 4)).toUpper() == "PDB=") {
      database = p.substr(4);
    } else if (after_switch) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "gorvo: %s: only PDB= may come before --merge-results\n", p.c_str());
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
    std::fprintf(stderr, "gorvo: %s\n", e.what());
    return 1;
  }
}

bool no_display() {
  return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// A run of the command line (GO, DBCALL) without a screen shows nothing and
// draws no text. Qt's minimal platform then spares it the font database,
// which the offscreen platform reads in full for the first text field: a
// quarter of the instructions of a one-day run.
bool command_line_run(int argc, char** argv) {
  std::vector<std::string> params(argv + 1, argv + argc);
  if (is_go_command_line(params)) return true;
  return std::any_of(params.begin(), params.end(), [](const std::string& p) {
    return p.size() >= 6 && QByteArray::fromStdString(p.substr(0, 6)).toUpper() == "DBCALL";
  });
}

}  // namespace

int main(int argc, char** argv) {
  // An arithmetic fault in the model gives an infinity or NaN and traps
  // nothing.
  std::feclearexcept(FE_ALL_EXCEPT);
  fedisableexcept(FE_ALL_EXCEPT);

  // Texts and a new database: they need neither a display nor a window.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "--version") {
      // The help names the manual, which is looked for beside the program.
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

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && no_display())
    qputenv("QT_QPA_PLATFORM", command_line_run(argc, argv) ? "minimal" : "offscreen");
  gorvo_application app(argc, argv);
  // QApplication has just taken the user's locale into the C library. Number
  // texts of files, run lines, the database and messages are written and
  // read with ".", whatever the user's language.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName("gorvo");
  QApplication::setApplicationDisplayName("gorvo");
  platform::install_screen_fit(app);
  set_program_directory(QCoreApplication::applicationDirPath().toStdString());
  const QString qpa = QApplication::platformName();
  const bool headless = qpa == "offscreen" || qpa == "minimal";
  // Without a screen nobody can answer a dialog: each takes its default.
  if (headless) platform::set_unattended(true);

  std::vector<std::string> params;
  const QStringList args = QApplication::arguments();
  bool merge = false;
  for (qsizetype i = 1; i < args.size(); ++i) {
    // A worker of a pool (or of a scheduler elsewhere) writes its result
    // rows into a file of its own.
    if (args[i].startsWith("--result-file=")) {
      set_result_file(platform::normalise_path(args[i].mid(14).toStdString()));
      continue;
    }
    if (args[i].startsWith("--end-text=")) {
      end_text_file = platform::normalise_path(args[i].mid(11).toStdString());
      continue;
    }
    if (args[i] == "--merge-results") merge = true;
    params.push_back(args[i].toStdString());
  }
  if (merge) return merge_results(params);

  connect_program_units();

  int status = 0;
  try {
    gorvo_program program;
    const start_outcome outcome = program.start(params);
    if (outcome.end_now) {
      status = outcome.status;
    } else if (headless) {
      // Only command-line runs work without a screen; the event loop would
      // wait for a user who cannot see the window.
      std::fprintf(stderr, "gorvo: no display; without one only command-line runs (GO) can be made\n");
      status = 2;
    } else {
      program.main_window().show();
      status = app.exec();
    }
  } catch (const platform::program_end& end) {
    report_end(end);
    status = end.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gorvo: %s\n", e.what());
    status = 1;
  }
  return status;
}
