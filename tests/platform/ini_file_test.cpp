// The INI reader: names without regard to case, numbers with "." whatever
// the locale, files found without regard to case.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ini_file.h"
#include "tests/support/test_env.h"

namespace ini = gorvo::platform::ini;

TEST(IniFile, SectionsAndNamesMatchWithoutRegardToCase) {
  const ini::document d = ini::parse(
      "\xEF\xBB\xBF; comment\r\nloose=1\r\n[Rom]\r\nSize_Mic = 2500 \r\n# note\r\n[ROM]\r\nage_mic=7.5\r\n"
      "[dom]\nsize=\"quoted text\"\nSIZE=3,5\n");
  ASSERT_EQ(d.sections.size(), 2u);
  EXPECT_EQ(d.integer("rom", "SIZE_MIC"), 2500);
  EXPECT_EQ(d.real("ROM", "Age_Mic"), 7.5);
  EXPECT_EQ(d.value("x", "loose"), nullptr);  // outside any section
  // The later value wins; a comma is no decimal separator.
  EXPECT_EQ(*d.value("DOM", "size"), "3,5");
  EXPECT_FALSE(d.real("DOM", "size"));
  EXPECT_FALSE(d.integer("ROM", "age_mic"));
  EXPECT_FALSE(d.real("ROM", "missing"));
}

TEST(IniFile, TheFileIsFoundWithoutRegardToCase) {
  gorvo::test::TestEnv env;
  std::ofstream(env.data_path() + "Start.INI") << "[a]\nb=2\n";
  const auto d = ini::read_file(env.data_path() + "start.ini");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->real("A", "B"), 2);
  EXPECT_FALSE(ini::read_file(env.data_path() + "other.ini"));
}
