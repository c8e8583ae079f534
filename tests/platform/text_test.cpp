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
