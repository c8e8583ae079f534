// What a pool's window and `--lines` show while the lines go: the lines
// done, the rate since the pool started and the time the rest takes at
// that rate, in no locale's numbers.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "runs/run_pool.h"

namespace {

TEST(PoolProgress, DoneRateAndTimeLeftByHand) {
  const struct {
    int done, total;
    double seconds;
    std::vector<std::string> running;
    std::string step;
    const char* shown;
  } cases[] = {
      // 312 in 53.8 s: 5.799 a second; 688 left take 118.6 s, about 2 min.
      {312, 1000, 53.8, {"O=313", "O=314"}, "",
       "312 of 1000 objects done, 5.8 a second, about 2 min left; running: O=313, O=314"},
      // Nothing ended yet: no rate to tell.
      {0, 1000, 12, {"O=1"}, "", "0 of 1000 objects done; running: O=1"},
      // 1 in 4 s: 0.25 a second, i.e. 15 a minute; 2 left take 8 s.
      {1, 3, 4, {}, "merging O=1", "1 of 3 objects done, 15 a minute, about 8 s left; merging O=1"},
      // 3 in 3600 s: 3 an hour; 7 left take 8400 s = 2 h 20 min.
      {3, 10, 3600, {"O=4"}, "", "3 of 10 objects done, 3.0 an hour, about 2 h 20 min left; running: O=4"},
      // 9000 in 450 s: 20 a second; 1000 left take 50 s.
      {9000, 10000, 450, {}, "", "9000 of 10000 objects done, 20 a second, about 50 s left"},
      // Every line done: the rate, no time left.
      {8, 8, 2.5, {}, "", "8 of 8 objects done, 3.2 a second"},
  };
  for (const auto& c : cases) {
    pool_progress p;
    p.done = c.done;
    p.total = c.total;
    p.seconds = c.seconds;
    p.running = c.running;
    p.step = c.step;
    EXPECT_EQ(pool_progress_text(p, "objects"), c.shown);
  }
}

TEST(PoolProgress, NumbersInNoLocale) {
  const char* before = std::setlocale(LC_ALL, nullptr);
  const std::string saved = before ? before : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale on this machine";
  pool_progress p;
  p.done = 29;
  p.total = 100;
  p.seconds = 5;
  const std::string shown = pool_progress_text(p, "plots");
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(shown, "29 of 100 plots done, 5.8 a second, about 12 s left");
}

}  // namespace
