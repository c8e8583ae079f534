// The run's numbered message list and its message file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "frame/message_list.h"
#include "frame/state_records.h"

namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class MessageList : public testing::Test {
 protected:
  void SetUp() override {
    msg_list.clear();
    msg_count = -1;
    cycle_exists = false;
    msg_file_on = false;
    dir = std::filesystem::temp_directory_path() / ("gorvo_msg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    file = dir / "GORVOMSG.msg";
    std::ofstream(file).close();  // created empty, as the cycle does
    msg_file_name = file.string();
  }
  void TearDown() override {
    msg_list.clear();
    cycle_exists = false;
    msg_file_on = false;
    msg_file_name.clear();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir, file;
};

TEST_F(MessageList, NothingBeforeTheListIsStarted) {
  write_msg("lost");
  EXPECT_TRUE(msg_list.empty());
  EXPECT_EQ(msg_count, -1);
}

TEST_F(MessageList, NumberedLines) {
  init_messages();
  ASSERT_EQ(msg_list.size(), 1u);
  EXPECT_EQ(msg_list[0], "Meldungen:");
  write_msg("text");
  write_msg(" GORVO finished  ");
  EXPECT_EQ(msg_list[1], "  1: text");
  EXPECT_EQ(msg_list[2], "  2:  GORVO finished  ");
  EXPECT_EQ(msg_count, 2);

  msg_count = 999;
  write_msg("x");
  EXPECT_EQ(msg_list.back(), "1000: x");  // the number is never cut

  init_messages();  // a new list starts again at 1
  write_msg("y");
  EXPECT_EQ(msg_list, (std::vector<std::string>{"Meldungen:", "  1: y"}));
}

TEST_F(MessageList, FileGetsLinesOnlyWhileACycleExists) {
  init_messages();
  msg_file_on = true;
  write_msg("before the cycle");
  cycle_exists = true;
  write_msg("Bodentemperatur 5 °C");
  msg_file_on = false;
  write_msg("file switched off");
  msg_file_on = true;
  write_msg("again");
  cycle_exists = false;
  write_msg("after the cycle");

  EXPECT_EQ(read_file(file), "  2: Bodentemperatur 5 °C\n  4: again\n");
  EXPECT_EQ(msg_list.size(), 6u);  // the list has every line
}

TEST_F(MessageList, UnwritableFileKeepsTheListGoing) {
  init_messages();
  msg_file_on = true;
  cycle_exists = true;
  msg_file_name = (dir / "no_such_folder" / "GORVOMSG.msg").string();
  write_msg("kept");
  EXPECT_EQ(msg_list.back(), "  1: kept");
}

}  // namespace
