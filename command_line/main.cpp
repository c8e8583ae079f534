// Program entry of `gorvo`. The forms of the command line that show nothing
// are made here with Qt's core and SQL libraries alone: the help and version
// texts, a new database, merging result files, and a GO line or the runs of
// the plot network (DBCALL) where no window can be shown (no display, one
// that does not answer, or Qt's offscreen or minimal platform), and a
// worker of a pool (`--pool-worker`), whose lines are such runs. Loading the window libraries would cost such a
// run most of its start-up. Every other start needs windows: the window
// program beside this one (`gorvo-windows`) takes over the process with the
// same arguments and environment.
#include <QCoreApplication>

#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "crops/pradomix_coupling.h"
#include "frame/pool_worker.h"
#include "platform/dialogs.h"
#include "platform/db.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/line_settings.h"
#include "platform/program_end.h"
#include "simulation/model_wiring.h"
#include "command_line/batch_lines.h"
#include "command_line/command_line.h"
#include "command_line/command_line_run.h"

namespace platform = gorvo::platform;

namespace {

// Made here: a worker of a pool, merging result files anywhere, and a GO or
// DBCALL line where no window can be shown: no display, a display that does
// not answer (Qt would abort on it), or Qt's offscreen or minimal platform.
bool made_without_windows(bool worker, bool lines, const program_arguments& read, const command_line_record& line,
                          int argc, char** argv) {
  if (worker || lines || read.merge) return true;
  return is_command_line_run(line) && !platform::windows_can_be_shown(argc, argv);
}

// The window program beside this program's file.
[[noreturn]] void hand_over_to_windows(char** argv) {
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
  std::string program = "gorvo-windows";
  if (n > 0) {
    self.resize(static_cast<std::size_t>(n));
    program = self.substr(0, self.rfind('/') + 1) + program;
  }
  execv(program.c_str(), argv);
  std::fprintf(stderr, "gorvo: the window program %s cannot be started: %s\n", program.c_str(), std::strerror(errno));
  std::exit(127);
}

// A GO or DBCALL line run to its end: the status the program ends with.
int run_line(const command_line_record& line) {
  try {
    return run_command_line(line).status;
  } catch (const platform::program_end& end) {
    report_end(end);
    return end.status;
  } catch (const std::exception& e) {
    print_to_stderr(e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // An arithmetic fault in the model gives an infinity or NaN and traps
  // nothing.
  std::feclearexcept(FE_ALL_EXCEPT);
  fedisableexcept(FE_ALL_EXCEPT);

  // `--line N FILE`: the program's words are those of the batch file's line,
  // read here by the run line's reader, never by a shell.
  std::vector<std::string> words(argv + 1, argv + argc);
  try {
    words = with_batch_line(words);
  } catch (const batch_line_error& e) {
    print_to_stderr(e.what());
    return e.status;
  }
  std::vector<char*> line_argv{argv[0]};
  for (std::string& w : words) line_argv.push_back(w.data());
  line_argv.push_back(nullptr);
  if (argc > 1 && std::strcmp(argv[1], "--line") == 0) {
    name_errors_after(batch_line_name(argv[2], argv[3], words));
    // The settings the batch file was written with hold for its line, not
    // those of the machine it runs on.
    try {
      print_to_stderr(platform::hold_line_settings(platform::line_settings_for(argv[3])));
    } catch (const platform::file_error& e) {
      print_to_stderr(e.what());
      return 1;
    }
    argc = static_cast<int>(line_argv.size()) - 1;
    argv = line_argv.data();
  }

  // Texts and a new database: they need neither a display nor a window.
  if (std::optional<int> status = text_or_new_database(argc, argv)) return *status;

  // The program's words read once, into the record that the checks and the
  // run take; a worker of a pool reads each of its lines when it gets it.
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool worker = !args.empty() && args[0] == pool_worker_switch;
  // `--lines FILE`: the lines of a batch file on the pool, without a window.
  const bool lines = !args.empty() && args[0] == "--lines";
  program_arguments read;
  command_line_record line;
  if (!worker && !lines) {
    read = read_program_arguments(args);
    line = read_command_line_record(read.params);
  }
  if (!made_without_windows(worker, lines, read, line, argc, argv)) hand_over_to_windows(argv);

  QCoreApplication app(argc, argv);
  // QCoreApplication has just taken the user's locale into the C library.
  // Number texts of files, run lines, the database and messages are written
  // and read with ".", whatever the user's language.
  std::setlocale(LC_NUMERIC, "C");
  QCoreApplication::setApplicationName("gorvo");
  set_program_directory(QCoreApplication::applicationDirPath().toStdString());
  // Nobody can answer a dialog: each takes its default.
  platform::set_unattended(true);

  if (worker) {
    // A worker of a pool: what every line does alike is done once here; each
    // line goes on below in a process forked from this one, as the program
    // started with the line's arguments.
    connect_model_modules();
    // The lines of a batch file run with the settings it was written with,
    // as `--line` runs one of them.
    if (const char* batch = std::getenv(pool_settings_variable); batch && *batch) {
      try {
        platform::hold_line_settings(platform::line_settings_for(batch));
      } catch (const platform::file_error& e) {
        print_to_stderr(e.what());
        return 1;
      }
    }
    warm_up_pool_worker(args);
    serve_pool_requests([](const worker_request& request) {
      const program_arguments given = read_program_arguments(request.args);
      const int status =
          given.merge ? merge_results(given.params) : run_line(read_command_line_record(given.params));
      // The next line opens its own connection, and finds nothing of this
      // line's waiting in the event queue.
      platform::main_db().close();
      QCoreApplication::sendPostedEvents();
      return status;
    });
    return 0;
  }
  if (read.merge) return merge_results(read.params);
  if (lines) return run_batch_lines({args.begin() + 1, args.end()});

  connect_model_modules();
  return run_line(line);
}
