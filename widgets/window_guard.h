#pragma once
// The actions of the windows. A window action (a button, a menu entry, the
// close of a window, a timer) ends where it meets an error, and the program
// goes on: a failure of the database or of a file is shown in a box with the
// window's caption; a model error (`program_end`, a fatal error with its
// code) ends the action as `end_window_action` says. Only the program's own
// end (its main window closed, "exit", a start-up that cannot go on) ends
// the program. The program's event handling ends every action this way (its
// application object); `run_guarded` does it where the action itself goes
// on after the work that failed.
#include <exception>
#include <string>

#include "platform/dialogs.h"
#include "platform/program_end.h"

// A window action that met a model error ends there: its text goes into the
// run's message list (and the run window's list) and to one box with
// `caption`, unless the error has shown its box already; what a run made
// for the action (the run's model objects, the parameter tables, the soil
// profile) is released, unless a run still goes and stands on them.
void end_window_action(const gorvo::platform::program_end& end, const std::string& caption);

template <class F>
void run_guarded(const char* caption, F&& work) {
  try {
    work();
  } catch (const gorvo::platform::program_end& end) {
    end_window_action(end, caption);
  } catch (const std::exception& e) {
    gorvo::platform::show_message(caption, e.what());
  }
}
