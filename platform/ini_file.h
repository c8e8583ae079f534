// Plain INI text: "[section]" lines and "name=value" lines, read the way a
// Windows INI reader reads them. Section and value names match without
// regard to case; blank lines and lines starting with ';' or '#' are
// skipped, as are lines outside any section; a later value of the same name
// replaces an earlier one. A value in double quotes is unquoted, with "\\",
// "\"", "\n" and "\r" standing for a backslash, a quote, a line feed and a
// carriage return. A UTF-8 byte-order mark is dropped.
//
// The settings keep their file in this form (platform/settings), and the
// model reads its optional start-value files with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gorvo::platform::ini {

struct entry {
  std::string name;
  std::string value;
};

struct section {
  std::string name;
  std::vector<entry> entries;
};

// Names compared without regard to case.
bool same_name(std::string_view a, std::string_view b);

struct document {
  std::vector<section> sections;  // in file order

  section* find(std::string_view section_name);
  const section* find(std::string_view section_name) const;
  // The stored text of a value; nullptr when the section or the value is missing.
  const std::string* value(std::string_view section_name, std::string_view name) const;
  // The value as a number with "." as the decimal separator, whatever the
  // locale; nothing when it is missing or is no number (blanks around it
  // are allowed, nothing else).
  std::optional<double> real(std::string_view section_name, std::string_view name) const;
  std::optional<int> integer(std::string_view section_name, std::string_view name) const;
};

document parse(std::string_view text);

// The file `path`, found without regard to case; nothing when there is no
// such file or it cannot be read.
std::optional<document> read_file(std::string_view path);

// Entry of `s` named `name`; nullptr when there is none.
entry* find_entry(section* s, std::string_view name);

}  // namespace gorvo::platform::ini
