#pragma once
// A worker of a pool that starts once and runs the lines it is handed, one
// after another, in a process forked from itself: the libraries are loaded
// and the database is checked once for all its lines, and a line that
// crashes or is killed takes only that process with it.
//
// The pool and the worker talk over the worker's standard input and output,
// a line each way per run line: the pool sends the file the line's standard
// error goes into and the line's arguments; the worker answers how the
// line's process ended ("exit <status>" or "signal <number>").
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The first argument of a program started as a worker of a pool:
// `gorvo --pool-worker PDB=<database>`.
inline constexpr const char* pool_worker_switch = "--pool-worker";
// Set by the pool for its workers: the batch file whose settings file holds
// in them (see platform/line_settings.h).
inline constexpr const char* pool_settings_variable = "GORVO_POOL_SETTINGS_OF";

struct worker_request {
  std::string error_file;  // the line's standard error
  std::vector<std::string> args;  // as the program's arguments after its name
};

// One line, without its end: every field with its blanks, control
// characters and "%" written as "%XX", so that any argument comes back as
// it was.
std::string worker_request_text(const worker_request& r);
std::optional<worker_request> read_worker_request(const std::string& line);

struct worker_reply {
  bool signalled = false;  // ended by a signal
  int code = 0;            // the exit status or the signal
};
std::string worker_reply_text(const worker_reply& r);
std::optional<worker_reply> read_worker_reply(const std::string& line);

// Runs one line with the request's arguments, as the program runs its
// command line, and gives the status the program would end with.
using run_pool_line = std::function<int(const worker_request&)>;

// The worker's loop. Reads a request a line from standard input and hands
// it to the process that runs the lines, forked from this one: its standard
// input and output on /dev/null, its standard error in each request's file,
// ended with this process when that dies, and writing only files of its own
// (see gorvo::platform::write_own_files_only). That process runs the lines
// one after another; a line that leaves a descriptor open behind it ends
// the process after it, and a process that ended (by a line's exit, a crash
// or a kill) is replaced for the next line. The answer for each line goes
// to standard output. Returns when the input ends (the pool is done).
// The caller holds no database connection and no file open that a line
// would use.
void serve_pool_requests(const run_pool_line& run_line);
