// What a pool and its warm workers say to each other: a request line gives
// back every argument as it was, whatever it holds; a reply tells an exit
// status from a signal; anything else is no request or reply.
#include <gtest/gtest.h>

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
