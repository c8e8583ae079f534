#pragma once
// Fatal model errors with numbered codes: the code's fixed text plus the
// caller's detail in `subtext`, then the program ends.
#include <string>

// Detail text shown after the code's fixed text.
extern std::string subtext;

[[noreturn]] void fatal_error(int code);
