// What a pool and its warm workers say to each other: a request line gives
// back every argument as it was, whatever it holds; a reply tells an exit
// status from a signal; anything else is no request or reply. And how a
// worker runs its lines: one after another in a process of their own,
// replaced when a line leaves it unclean or kills it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <optional>
#include <string>
#include <vector>

#include "frame/pool_worker.h"

TEST(PoolWorker, ARequestGivesBackEveryArgument) {
  const std::vector<std::string> values{"A=01.01.2001", "DP=/data/my plots/",  "S=50%",      "",
                                        "line\nbreak",  "tab\there",           "%41",        "a  b",
                                        "'quoted'",     "P=\xc3\xa9t\xc3\xa9", "\x7f\x01"};
  const worker_request sent{"/tmp/pool 1/3.err", values};
  const std::string line = worker_request_text(sent);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find('\t'), std::string::npos);
  const std::optional<worker_request> read = read_worker_request(line);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->error_file, sent.error_file);
  EXPECT_EQ(read->args, values);
}

TEST(PoolWorker, ABrokenRequestIsNone) {
  for (const char* line : {"", "/tmp/3.err %4", "/tmp/3.err A%zz", "% A=1"})
    EXPECT_FALSE(read_worker_request(line)) << line;
}

TEST(PoolWorker, RepliesTellAStatusFromASignal) {
  struct reply_case {
    const char* text;
    std::optional<worker_reply> read;
  };
  const reply_case cases[] = {{"exit 0", worker_reply{false, 0}}, {"exit 3", worker_reply{false, 3}},
                              {"signal 9", worker_reply{true, 9}}, {"signal", std::nullopt},
                              {"exit -1", std::nullopt},           {"ended 0", std::nullopt},
                              {"exit 1x", std::nullopt}};
  for (const reply_case& c : cases) {
    const std::optional<worker_reply> r = read_worker_reply(c.text);
    ASSERT_EQ(r.has_value(), c.read.has_value()) << c.text;
    if (!r) continue;
    EXPECT_EQ(r->signalled, c.read->signalled) << c.text;
    EXPECT_EQ(r->code, c.read->code) << c.text;
    EXPECT_EQ(worker_reply_text(*r), c.text);
  }
}

// A worker serving lines in a process of the test's own: the lines say by
// their first word what they do, and write the process they ran in into the
// file that is their second.
class ServedLines : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    int down[2], up[2];
    ASSERT_EQ(::pipe(down), 0);
    ASSERT_EQ(::pipe(up), 0);
    worker = ::fork();
    ASSERT_GE(worker, 0);
    if (worker == 0) {
      ::dup2(down[0], STDIN_FILENO);
      ::dup2(up[1], STDOUT_FILENO);
      for (int fd : {down[0], down[1], up[0], up[1]}) ::close(fd);
      // A line process that ends after a line ends as a program does, by
      // exit(): here that must not run the test program's own clean-up
      // (its temporary folders belong to the test).
      static int status_of_line = 0;
      std::atexit([] { ::_exit(status_of_line); });
      serve_pool_requests([](const worker_request& r) {
        const std::string pid = std::to_string(::getpid()) + "\n";
        const int out = ::open(r.args.at(1).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(out, pid.data(), pid.size()) < 0) return 99;
        ::close(out);
        const std::string& what = r.args.at(0);
        if (what == "leak") ::open("/dev/null", O_RDONLY);  // never closed
        if (what == "crash") ::raise(SIGKILL);
        status_of_line = std::stoi(r.args.at(2));
        return status_of_line;
      });
      ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    requests = down[1];
    replies = ::fdopen(up[0], "r");
  }
  void TearDown() override {
    if (requests >= 0) ::close(requests);
    if (replies) std::fclose(replies);
    int status = 0;
    if (worker > 0) ::waitpid(worker, &status, 0);
  }

  struct served {
    std::string reply;
    pid_t process = 0;
  };
  served line(const std::string& what, int status) {
    static int n = 0;
    const std::string pid_file = dir.filePath(QString::number(++n)).toStdString();
    const std::string text = worker_request_text({pid_file + ".err", {what, pid_file, std::to_string(status)}}) + "\n";
    EXPECT_EQ(::write(requests, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    char answer[64] = {0};
    served s;
    if (std::fgets(answer, sizeof answer, replies)) s.reply = std::string(answer, std::strcspn(answer, "\n"));
    std::ifstream in(pid_file);
    in >> s.process;
    return s;
  }

  QTemporaryDir dir;
  pid_t worker = -1;
  int requests = -1;
  FILE* replies = nullptr;
};

// Lines that end cleanly share one process; a line that leaves a descriptor
// open, or dies, ends that process after it, and the next line gets a new
// one. Every line is answered by its own status or signal.
TEST_F(ServedLines, OneProcessForCleanLinesANewOneAfterALeakOrACrash) {
  const served first = line("clean", 0);
  const served second = line("clean", 3);
  const served leak = line("leak", 4);
  const served after_leak = line("clean", 0);
  const served crash = line("crash", 0);
  const served after_crash = line("clean", 5);

  EXPECT_EQ(first.reply, "exit 0");
  EXPECT_EQ(second.reply, "exit 3");
  EXPECT_EQ(leak.reply, "exit 4");
  EXPECT_EQ(after_leak.reply, "exit 0");
  EXPECT_EQ(crash.reply, "signal 9");
  EXPECT_EQ(after_crash.reply, "exit 5");

  EXPECT_NE(first.process, worker);
  EXPECT_EQ(second.process, first.process);
  EXPECT_EQ(leak.process, first.process);
  EXPECT_NE(after_leak.process, leak.process);
  EXPECT_EQ(crash.process, after_leak.process);
  EXPECT_NE(after_crash.process, crash.process);
}

// A line process killed from outside while it waits for a line does not
// cost the next line: a new process takes it.
TEST_F(ServedLines, ALineProcessKilledWhileIdleIsReplacedForTheNextLine) {
  const served first = line("clean", 0);
  ASSERT_GT(first.process, 0);
  ASSERT_EQ(::kill(first.process, SIGKILL), 0);
  // The worker reaps it; wait until it is gone from the worker's children.
  for (int i = 0; i < 200 && ::kill(first.process, 0) == 0; ++i) {
    std::ifstream stat("/proc/" + std::to_string(first.process) + "/stat");
    std::string text;
    std::getline(stat, text);
    if (text.find(") Z") != std::string::npos) break;
    ::usleep(10000);
  }
  const served next = line("clean", 2);
  EXPECT_EQ(next.reply, "exit 2");
  EXPECT_NE(next.process, first.process);
  EXPECT_GT(next.process, 0);
}
