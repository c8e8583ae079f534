#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

using gorvo::platform::trimmed;

namespace {

// The white space of stored values: dBASE padding, tabs of hand-edited
// tables, the line ends of files written on other systems. Inner white space
// and everything else stays.
TEST(Text, TrimmedDropsTheWhiteSpaceOfStoredValuesAroundTheText) {
  struct {
    const char* stored;
    const char* kept;
  } cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"LOESS1    ", "LOESS1"},           // a dBASE text field
      {"     12.50", "12.50"},             // a dBASE number field
      {"\tplough\t", "plough"},
      {"PDB=demo.db\r\n", "PDB=demo.db"},  // a line of a file with CR LF
      {"  two  words ", "two  words"},
      {"x", "x"},
      {"\x1a", "\x1a"},  // a control character is text, not white space
  };
  for (const auto& c : cases) EXPECT_EQ(trimmed(c.stored), c.kept) << '"' << c.stored << '"';
}

}  // namespace

// A value shown in a message cannot steer the terminal: an escape sequence,
// a carriage return, a backspace, a bell and the C1 controls of UTF-8 are
// written out; line feeds, tabs and every other character (UTF-8 text
// included) stay as they are.
TEST(Text, ShownTextWritesOutControlCharacters) {
  struct {
    std::string given;
    std::string shown;
  } cases[] = {
      {"O=17", "O=17"},
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
      {"line one\nline two\tend", "line one\nline two\tend"},
      {"over\rwritten", "over\\x0dwritten"},
      {"a\bb\a\x7f", "a\\x08b\\x07\\x7f"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},      // CSI as a C1 control
      {"Bodenstruktur \xc3\xa4 \xc2\xb0" "C", "Bodenstruktur \xc3\xa4 \xc2\xb0" "C"},  // UTF-8 text
  };
  for (const auto& c : cases) EXPECT_EQ(gorvo::platform::shown_text(c.given), c.shown);
}
