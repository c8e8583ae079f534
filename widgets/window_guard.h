#pragma once
// The actions of the windows: a failure of the database or of a file is shown
// in a box with the window's caption and ends the action; the end of the
// program (fatal errors) passes on.
#include <exception>

#include "platform/dialogs.h"
#include "platform/program_end.h"

template <class F>
void run_guarded(const char* caption, F&& work) {
  try {
    work();
  } catch (const gorvo::platform::program_end&) {
    throw;
  } catch (const std::exception& e) {
    gorvo::platform::show_message(caption, e.what());
  }
}
