#pragma once
// Fatal model errors with numbered codes: the code's fixed text followed by
// the caller's detail in `subtext` is shown in the message dialog with the
// caption "error message", then the work that met it ends: the program in a
// command-line run, the job or action in a window session.
//
// Exit status: a program ended by a fatal error exits with
// `fatal_exit_status` (1), so batch callers can tell it from a normal end
// (0). Status 5 is kept for the arithmetic stops of the model utilities.
#include <functional>
#include <string>

inline constexpr int fatal_exit_status = 1;

// Detail text shown right after the code's fixed text (no separator is
// added). Cleared at the start of every job, so a detail never reaches a
// later, unrelated error.
extern std::string subtext;

// Set while the program serves its windows (not for a command-line run): the
// line of a fatal error that says what to do then names what to do in the
// windows, not a token of the command line.
extern bool fatal_hints_for_windows;

// The code's fixed text, blanks included; "" for a code without text.
std::string fatal_error_text(int code);

// Shows fatal_error_text(code) + subtext modally and waits for "OK" (which
// sets `abbruch`), unless the workbench's wait_on_error is off or the run is
// unattended. Then ends the program through end_after_fatal_error; the end
// carries the text, which main writes to stderr.
[[noreturn]] void fatal_error(int code);

// Whoever keeps result rows in an open transaction connects their commit
// here, so that the rows written before the error are kept. Called on the
// way out, before the end is thrown (main may call it once more for every
// end of the program, so a second call must do no harm); what it throws is
// reported on stderr and otherwise ignored.
extern std::function<void()> on_fatal_commit;

// Commits through on_fatal_commit and throws
// gorvo::platform::program_end{fatal_exit_status, text, shown}. Used by every
// stop that follows an error message (fatal errors, bad dBASE values);
// `shown` tells whether that message reached a box.
[[noreturn]] void end_after_fatal_error(const std::string& text, bool shown = true);

namespace gorvo::platform {
struct program_end;
}

// A window action that met a fatal error ends there and the program stays
// open: the end's text goes to a box with `caption`, unless the fatal error
// has shown it already, so that the user meets it once.
void report_action_end(const gorvo::platform::program_end& end, const std::string& caption);
