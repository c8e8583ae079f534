// Ends the program: thrown where a run meets an error that leaves nothing
// sensible to do, caught in main, which closes what is open and exits with
// `status`. Never call exit() below main: tests must be able to catch the end.
#pragma once

#include <exception>
#include <string>

namespace gorvo::platform {

struct program_end : std::exception {
  int status = 1;
  std::string text;  // shown or written by main; may be empty

  explicit program_end(int status_, std::string text_ = {}) : status(status_), text(std::move(text_)) {}
  const char* what() const noexcept override { return text.empty() ? "program end" : text.c_str(); }
};

}  // namespace gorvo::platform
