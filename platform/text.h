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

}  // namespace gorvo::platform
