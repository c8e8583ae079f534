#pragma once
// Texts as the stored files and tables hold them: values padded with blanks
// (dBASE fields, fixed columns), tabs, and the line ends of files written on
// other systems.
#include <string>
#include <string_view>

namespace gorvo::platform {

// The white space around a stored value.
inline constexpr std::string_view white_space = " \t\r\n\v\f";

// `text` without leading and trailing white space.
std::string trimmed(std::string_view text);

// `text` as a message shows it on a terminal or in a message file: every
// control character but the line feed and the tab written as "\x1b" (the
// C1 controls of UTF-8 as their two bytes, "\xc2\x9b"), so that a value
// from a file, a table or a command line cannot move the cursor, clear the
// screen or hide the lines before it.
std::string shown_text(std::string_view text);

}  // namespace gorvo::platform
