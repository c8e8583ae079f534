// The program's words read once: the run line they make, its tokens and the
// keys the start-up looks up, which every check and the run then share.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command_line/command_line.h"

namespace {

TEST(CommandLineRecord, WordsBecomeOneTokenEachAndTheLastKeyWinsInAnyCase) {
  const command_line_record line = read_command_line_record(
      {"pdb=/a/first.db", "A=01.01.2001", "DP=/my data/", "PDB=/b/second.db", "e=31.12.2001", "rs=NET", "go"});
  // A value with a blank stays one word: quoted in the run line, one token again.
  EXPECT_EQ(line.run_line, " pdb=/a/first.db A=01.01.2001 DP=\"/my data/\" PDB=/b/second.db e=31.12.2001 rs=NET go");
  EXPECT_EQ(line.tokens, (std::vector<std::string>{"pdb=/a/first.db", "A=01.01.2001", "DP=/my data/",
                                                    "PDB=/b/second.db", "e=31.12.2001", "rs=NET", "go"}));
  EXPECT_TRUE(line.go);
  EXPECT_FALSE(line.dbcall);
  EXPECT_FALSE(line.stc_on);
  EXPECT_EQ(line.database, std::optional<std::string>("/b/second.db"));
  EXPECT_EQ(line.data_path, std::optional<std::string>("/my data/"));
  EXPECT_EQ(line.end_date, std::optional<std::string>("31.12.2001"));
  EXPECT_EQ(line.network_results, std::optional<std::string>("NET"));
}

TEST(CommandLineRecord, WhatMakesACommandLineRun) {
  struct row {
    std::vector<std::string> words;
    bool go, dbcall, stc_on;
  };
  const std::vector<row> rows = {
      {{"GO"}, true, false, false},
      {{"GOO"}, false, false, false},           // a typing slip is no run
      {{"D=GO"}, false, false, false},          // GO only as a whole word
      {{"dbcall", "stc_on"}, false, true, true},
      {{"DBCALL1"}, false, true, false},        // the key begins the word
      {{}, false, false, false},
  };
  for (const row& r : rows) {
    const command_line_record line = read_command_line_record(r.words);
    SCOPED_TRACE(line.run_line);
    EXPECT_EQ(line.go, r.go);
    EXPECT_EQ(line.dbcall, r.dbcall);
    EXPECT_EQ(line.stc_on, r.stc_on);
    EXPECT_FALSE(line.database);
    EXPECT_FALSE(line.data_path);
  }
}

TEST(CommandLineRecord, TokenWarningsNameWhatNothingReads) {
  const command_line_record line =
      read_command_line_record({"A=01.01.2001", "GOO", "OF=7", "OF=+30", "PDB=x.db", "STC_ON", "?"});
  EXPECT_EQ(token_warnings(line),
            (std::vector<std::string>{"unknown run-line token: GOO",
                                      "OF=7 is not an output frequency (1, 5, 10, 30, 300): annual output"}));
}

}  // namespace
