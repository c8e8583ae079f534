// The run's numbered message list and its message file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/state_records.h"

namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Handles of this process open on `file`.
int handles_on(const std::filesystem::path& file) {
  int n = 0;
  const std::filesystem::path target = std::filesystem::canonical(file);
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::filesystem::path to = std::filesystem::read_symlink(e.path(), ec);
    if (!ec && to == target) ++n;
  }
  return n;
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
    close_message_file();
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

// A long run: the file gets every line, the list its heading and a bounded
// window of the latest lines, numbered on.
TEST_F(MessageList, TheListKeepsAWindowOfTheLatestLinesTheFileAll) {
  init_messages();
  msg_file_on = true;
  cycle_exists = true;
  const int lines = static_cast<int>(5 * msg_lines_kept + 7);
  std::string expected;
  for (int i = 1; i <= lines; ++i) {
    write_msg("year line " + std::to_string(i));
    EXPECT_LE(msg_list.size(), 1 + 2 * msg_lines_kept) << i;
    expected += real_to_str(3, i) + ": year line " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(read_file(file), expected);
  ASSERT_GE(msg_list.size(), 1 + msg_lines_kept);
  EXPECT_EQ(msg_list.front(), "Meldungen:");
  EXPECT_EQ(msg_list.back(), real_to_str(3, lines) + ": year line " + std::to_string(lines));
  // Line i of the list is line i + msg_lines_dropped of the run.
  EXPECT_EQ(msg_list.size() - 1 + msg_lines_dropped, static_cast<std::size_t>(lines));
  EXPECT_EQ(msg_list[1], real_to_str(3, static_cast<int>(msg_lines_dropped) + 1) + ": year line " +
                             std::to_string(msg_lines_dropped + 1));
  EXPECT_EQ(msg_count, lines);

  init_messages();  // a new list starts whole
  EXPECT_EQ(msg_lines_dropped, 0u);
  EXPECT_EQ(msg_list.size(), 1u);
}

// Lines that are in no file are never dropped: without a cycle (set-up), and
// after the file has failed to take a line.
TEST_F(MessageList, LinesThatMissedTheFileAreAllKept) {
  const int lines = static_cast<int>(2 * msg_lines_kept + 10);
  init_messages();
  msg_file_on = true;
  for (int i = 1; i <= lines; ++i) write_msg("set-up " + std::to_string(i));
  EXPECT_EQ(msg_list.size(), static_cast<std::size_t>(lines) + 1);

  init_messages();
  cycle_exists = true;
  write_msg("filed");
  const std::string good = msg_file_name;
  msg_file_name = (dir / "no_such_folder" / "GORVOMSG.msg").string();
  write_msg("missed");
  msg_file_name = good;
  for (int i = 1; i <= lines; ++i) write_msg("filed again " + std::to_string(i));
  EXPECT_EQ(msg_list.size(), static_cast<std::size_t>(lines) + 3);
  EXPECT_EQ(msg_list[2], "  2: missed");
  EXPECT_EQ(msg_lines_dropped, 0u);
}

TEST_F(MessageList, UnwritableFileKeepsTheListGoing) {
  init_messages();
  msg_file_on = true;
  cycle_exists = true;
  msg_file_name = (dir / "no_such_folder" / "GORVOMSG.msg").string();
  write_msg("kept");
  EXPECT_EQ(msg_list.back(), "  1: kept");
}

// The file stays open while the run writes (one open, not one per line),
// is let go at the run's end, and a new name is a new file.
TEST_F(MessageList, TheFileIsOpenWhileTheRunWritesAndClosedAtItsEnd) {
  init_messages();
  msg_file_on = true;
  cycle_exists = true;
  EXPECT_EQ(handles_on(file), 0);
  for (int i = 1; i <= 3; ++i) write_msg("line " + std::to_string(i));
  EXPECT_EQ(handles_on(file), 1);
  EXPECT_EQ(read_file(file), "  1: line 1\n  2: line 2\n  3: line 3\n");

  const std::filesystem::path second = dir / "GORVOMSG.2.$$$";
  msg_file_name = second.string();
  write_msg("next run");
  EXPECT_EQ(handles_on(file), 0);
  EXPECT_EQ(handles_on(second), 1);
  EXPECT_EQ(read_file(second), "  4: next run\n");

  close_message_file();
  EXPECT_EQ(handles_on(second), 0);
  write_msg("a closing line opens it again");
  EXPECT_EQ(read_file(second), "  4: next run\n  5: a closing line opens it again\n");
}

// A run killed with SIGKILL leaves every line it wrote: nothing waits in a
// buffer of the process.
TEST_F(MessageList, AKilledRunLeavesEveryLineItWrote) {
  constexpr int lines = 250;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    init_messages();
    msg_file_on = true;
    cycle_exists = true;
    for (int i = 1; i <= lines; ++i) write_msg("day " + std::to_string(i));
    const char done = 1;
    if (::write(ready[1], &done, 1) != 1) ::_exit(2);
    for (;;) ::pause();  // the run goes on until it is killed
  }
  ::close(ready[1]);
  char done = 0;
  EXPECT_EQ(::read(ready[0], &done, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  std::string expected;
  for (int i = 1; i <= lines; ++i) expected += real_to_str(3, i) + ": day " + std::to_string(i) + "\n";
  EXPECT_EQ(read_file(file), expected);
}

// A process forked while a run has the file open holds none of its
// parent's handle: the lines it writes go through a handle of its own.
TEST_F(MessageList, AForkedProcessWritesThroughAHandleOfItsOwn) {
  init_messages();
  msg_file_on = true;
  cycle_exists = true;
  write_msg("parent");
  ASSERT_EQ(handles_on(file), 1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int inherited = handles_on(file);
    write_msg("child");
    const int own = handles_on(file);
    ::_exit(inherited == 0 && own == 1 ? 0 : 10 + inherited);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 + the parent's handles the child still held";
  write_msg("parent again");
  EXPECT_EQ(read_file(file), "  1: parent\n  2: child\n  2: parent again\n");
}

}  // namespace
