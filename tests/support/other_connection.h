// Another program on the same database file: its own SQLite connection on a
// thread of its own, which runs some statements, keeps what they lock for a
// while, then commits. The constructor returns once the statements ran.
//
//   other_connection reader(path, {"BEGIN", "SELECT count(*) FROM t"}, std::chrono::seconds(10));
#pragma once

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace gorvo::test {

class other_connection {
 public:
  other_connection(const std::string& path, std::vector<std::string> statements, std::chrono::milliseconds hold);
  ~other_connection();
  other_connection(const other_connection&) = delete;
  other_connection& operator=(const other_connection&) = delete;

  // Waits until it has committed; what failed on its side, "" when nothing.
  std::string error();

 private:
  void run(const std::string& path, const std::vector<std::string>& statements, std::chrono::milliseconds hold);
  std::promise<void> holding_;
  std::string error_;
  std::thread thread_;
};

}  // namespace gorvo::test
