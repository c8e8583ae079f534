#pragma once
// Small text helpers the windows and the command-line units share.
#include <string>

// `s` without leading and trailing blanks, tabs and line ends.
std::string trimmed(const std::string& s);
