#pragma once
// The program's message dialog for severe messages: a caption, one text and
// a single "OK" button. Confirming it sets the abort flag `abbruch`, which
// ends the current run at the next day boundary; callers whose message only
// informs use `ok_dialog_inform`, which leaves the flag as it was. The
// dialog is shown through the platform's dialog host, so it is answered by
// its default (and logged) in unattended runs and scripted in tests.
#include <functional>
#include <string>

// Set when the user confirms a severe message (or a caller sets it because
// its message means "abort"). It belongs to what showed the message: a job
// clears it at its start and at its end, a window action at its end
// (`end_action_flags`).
extern bool abbruch;

// Shows the message modally; its "OK" sets `abbruch`. The dialog has no
// other way out, so however it is closed it counts as "OK".
void ok_dialog_show(const std::string& caption, const std::string& text);

// Shows the message without waiting for the user (the caller goes on at
// once). `abbruch` is left to the caller. The run window's non-modal window
// shows it (`up_calls.show_modeless`); without one the text goes to stderr.
void ok_dialog_show_modeless(const std::string& caption, const std::string& text);

// Shows an informational message modally; `abbruch` keeps the value it had
// before (the confirmation does not end the run).
void ok_dialog_inform(const std::string& caption, const std::string& text);

// Connects `abbruch` to the day loop's poll (`up_calls.dialog_abort_set`).
// Called by the job start and the table opening; safe to call any number of
// times.
void message_dialog_connect();

// The start of a job: clears `abbruch`, the fatal-error detail `subtext`
// and the run's `run_abort`, and connects the flag to the day loop.
void reset_dialog_for_job();

// The end of a job or of a window action outside a run: what its messages
// and its end request left (`abbruch`, `subtext`, `run_abort`) ends with it,
// so that the next forecast or start state does not take it for its own.
void end_action_flags();
