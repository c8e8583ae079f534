#pragma once
// The mouse hints of a window's controls are kept in the parameter database
// and set by the workbench's main window, which fills `get_hints`. The
// windows of the run frame ask for their hints at their first show.
#include <functional>
#include <string>

class QWidget;

struct form_hints {
  // Sets the hints of the controls of `form`, stored under `form_name`.
  // Empty until the main window connects it: the windows then keep the
  // hints they were built with.
  static std::function<void(const std::string& form_name, QWidget& form)> get_hints;
};

// Runs form_hints::get_hints for `form` once, when it is first shown, with
// the window's objectName as its form name.
void hints_at_first_show(QWidget& form);
