/*
 * Trims by finding the first and last kept characters; an all-blank text becomes empty.
 */
#include "widgets/texts.h"

std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n";
  const size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}
