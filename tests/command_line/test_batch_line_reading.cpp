// A node runs its own line of a batch file: `gorvo --line N FILE` reads the
// file up to line N and no further, and whatever the line holds reaches the
// terminal as text that cannot steer it.
#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gorvo_build_paths.h"
#include "platform/files.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/test_env.h"

using gorvo::test::process_result;
using gorvo::test::TestEnv;

namespace {

void write_file(const std::string& path, const std::string& content) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content.data(), static_cast<qint64>(content.size()));
}

// Line N of a file is line N of read_lines, whatever the line ends, a
// byte-order mark or a last line without its end; past the end nothing, and
// the count of the lines there are.
TEST(BatchLineReading, LineNIsLineNOfTheWholeFile) {
  TestEnv env{TestEnv::plain};
  const std::vector<std::string> contents = {
      "one\ntwo\nthree\n", "one\r\ntwo\r\nthree", "\xEF\xBB\xBFone\ntwo\n", "\n\nthird\n", "single", "",
      "a\rb\r\r\nc\n\n",
  };
  for (const std::string& content : contents) {
    SCOPED_TRACE(content);
    const std::string file = env.path("batch.bat");
    write_file(file, content);
    const std::vector<std::string> whole = gorvo::platform::read_lines(file);
    for (std::size_t n = 1; n <= whole.size() + 1; ++n) {
      std::size_t lines = 99;
      const std::optional<std::string> line = gorvo::platform::read_line(file, n, &lines);
      if (n <= whole.size()) {
        ASSERT_TRUE(line.has_value()) << n;
        EXPECT_EQ(*line, whole[n - 1]) << n;
      } else {
        EXPECT_FALSE(line.has_value());
        EXPECT_EQ(lines, whole.size());
      }
    }
  }
  EXPECT_THROW(gorvo::platform::read_line(env.path("missing.bat"), 1), gorvo::platform::file_error);
}

// A batch file of two short lines followed by 16 GiB without a line end
// (a hole in the file, which costs no disk): line 2 is read, the rest never.
// The program runs with 2.5 GB of address space, which a reading of the
// whole file would exceed long before its end.
TEST(BatchLineReading, TheLineIsReadWithoutTheRestOfTheFile) {
  TestEnv env{TestEnv::plain};
  const std::string file = env.path("GISRUN.BAT");
  write_file(file, "first line\nsecond line\n");
  const int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 16LL << 30), 0);
  ::close(fd);
  const std::string gorvo = std::string(GORVO_TEST_BINARY_DIR) + "/gorvo";
  const process_result r = gorvo::test::run_program(
      "/bin/sh", {"-c", "ulimit -v 2500000 && exec \"$0\" \"$@\"", gorvo, "--line", "2", file},
      {env.config_dir(), env.dir(), {}});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "gorvo: line 2 of " + file + " holds no A=<start date>, so it is no run line\n");
}

// An escape sequence in a batch line (or in the name of its file) would
// clear the terminal, retitle it or hide the lines before it: every message
// shows it written out, and no control byte reaches the terminal.
TEST(BatchLineReading, ControlCharactersOfALineAreShownWrittenOut) {
  TestEnv env{TestEnv::plain};
  const std::string file = env.path("GISRUN.BAT");
  write_file(file, "gorvo A=01.01.2001 E=31.12.2001 D=DEMO_ S=___10 P=LOESS1 W=DEM O=7\x1b]0;owned X\x1b[2J GO\n");
  const process_result r = gorvo::test::run_gorvo({"--line", "1", file, "PDB=" + env.path("none.db")},
                                                  {env.config_dir(), env.dir(), {}});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string owner = "gorvo: line 1 of " + file + " (O=7\\x1b]0;owned): ";
  EXPECT_NE(r.err.find(owner + "unknown run-line token: X\\x1b[2J\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(owner + "database file not found"), std::string::npos) << r.err;
  for (const char c : r.err + r.out)
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "control byte " << int(c) << " in " << r.err;

  const std::string odd = env.path("batch\x1b[2J.bat");
  write_file(odd, "no run line\n");
  const process_result named = gorvo::test::run_gorvo({"--line", "1", odd}, {env.config_dir(), env.dir(), {}});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err, "gorvo: line 1 of " + env.path("batch\\x1b[2J.bat") +
                           " holds no A=<start date>, so it is no run line\n");
}

}  // namespace
