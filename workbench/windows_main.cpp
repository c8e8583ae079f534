// Program entry of the window program `gorvo-windows`, which `gorvo` starts
// for everything that needs the window libraries (command_line/main.cpp): masks
// the floating-point traps, chooses Qt's offscreen platform when there is no
// display or one that does not answer (the minimal one for a command-line
// run), creates the windows, runs the main window's start-up and then either
// ends at once (command-line runs) or enters the event loop. Started by
// itself it does all that `gorvo` does.
// An end of the program by `program_end` arrives here only from the start-up
// or a command-line run: open result writes are committed, the text goes to
// stderr and the program exits with the end's status. In the window session
// a window action that meets one ends by itself (workbench/windows_application.h).
#include <QApplication>

#include <cfenv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "crops/pradomix_coupling.h"
#include "frame/fatal_error.h"
#include "frame/result_output.h"
#include "runs/run_pool.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/lock_wait_window.h"
#include "platform/program_end.h"
#include "platform/screen_fit.h"
#include "platform/settings.h"
#include "run_windows/run_window.h"
#include "simulation/driver.h"
#include "command_line/command_line.h"
#include "command_line/command_line_run.h"
#include "workbench/main_window.h"
#include "workbench/program_start.h"
#include "workbench/windows_application.h"

namespace platform = gorvo::platform;

namespace {

// Why nothing can be shown, "" when windows can: the platform asked for
// shows none, its plugin is missing or its display does not answer. Qt
// aborts the process where no platform opens. A platform given as an
// argument is the caller's own choice.
std::string why_no_display(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) return {};
  const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
  if (asked.startsWith("offscreen") || asked.startsWith("minimal")) return {};
  return platform::why_no_windows(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  // An arithmetic fault in the model gives an infinity or NaN and traps
  // nothing.
  std::feclearexcept(FE_ALL_EXCEPT);
  fedisableexcept(FE_ALL_EXCEPT);

  // Texts and a new database: they need neither a display nor a window.
  if (std::optional<int> status = text_or_new_database(argc, argv)) return *status;

  // The program's words read once, into the record that the start-up, its
  // checks and a GO line's run take.
  program_arguments read = read_program_arguments(std::vector<std::string>(argv + 1, argv + argc));
  command_line_record line = read_command_line_record(read.params);
  const bool run = is_command_line_run(line);

  if (const std::string why = why_no_display(argc, argv); !why.empty()) {
    // A run of the command line (GO, DBCALL) without a screen shows nothing
    // and draws no text. Qt's minimal platform then spares it the font
    // database, which the offscreen platform reads in full for the first
    // text field: a quarter of the instructions of a one-day run.
    // A run goes on without a window; a start that needs one learns why not.
    if (!run && why != "no DISPLAY") std::fprintf(stderr, "gorvo: the display cannot be opened (%s)\n", why.c_str());
    qputenv("QT_QPA_PLATFORM", run ? "minimal" : "offscreen");
  }
  const int words_given = argc;
  gorvo_application app(argc, argv);
  // Qt takes its own options (-platform, -style ...) out of the words: the
  // record is of the words it leaves to the program.
  if (argc != words_given) {
    read = read_program_arguments(std::vector<std::string>(argv + 1, argv + argc));
    line = read_command_line_record(read.params);
  }
  // QApplication has just taken the user's locale into the C library. Number
  // texts of files, run lines, the database and messages are written and
  // read with ".", whatever the user's language.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName("gorvo");
  QApplication::setApplicationDisplayName("gorvo");
  platform::install_screen_fit(app);
  platform::install_dialogs(std::make_unique<platform::qt_dialogs>());
  set_program_directory(QCoreApplication::applicationDirPath().toStdString());
  const QString qpa = QApplication::platformName();
  const bool headless = qpa == "offscreen" || qpa == "minimal";
  // Without a screen nobody can answer a dialog: each takes its default.
  if (headless) platform::set_unattended(true);
  // A wait for a database another program holds locked is shown in a small
  // window and can be stopped; a command-line run says so on stderr.
  if (!headless && !run) platform::install_lock_wait_host(std::make_unique<platform::lock_wait_window>());

  if (read.merge) return merge_results(read.params);

  connect_program_units();

  int status = 0;
  try {
    gorvo_program program;
    const start_outcome outcome = program.start_from(line);
    if (outcome.end_now) {
      // An end met in an event of the run counts as the run's end.
      status = app.command_line_end() ? app.command_line_end()->status : outcome.status;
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
