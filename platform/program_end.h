// Ends the program: thrown where a run meets an error that leaves nothing
// sensible to do. A command-line run lets it reach main, which closes what
// is open and exits with `status`; in a window session the job or action
// that started the work catches it and the program stays open. Never call
// exit() below main: tests must be able to catch the end.
#pragma once

#include <exception>
#include <string>

namespace gorvo::platform {

struct program_end : std::exception {
  int status = 1;
  std::string text;  // shown or written by main; may be empty
  bool shown = false;  // the text has been shown to the user in a box already

  explicit program_end(int status_, std::string text_ = {}, bool shown_ = false)
      : status(status_), text(std::move(text_)), shown(shown_) {}
  const char* what() const noexcept override { return text.empty() ? "program end" : text.c_str(); }
};

}  // namespace gorvo::platform
