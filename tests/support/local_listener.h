#pragma once
// A socket on this machine that a display name reaches, for tests of what a
// display that does not answer does to a start: it refuses connections,
// accepts them and stays silent (a frozen X server, a half-dead ssh
// forwarding) or accepts and closes them at once. Accepting runs in a
// thread of its own, so that a test may wait in a call or a process.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace gorvo::test {

class local_listener {
 public:
  enum class behaviour { refuses, stays_silent, closes };

  // A TCP port of 127.0.0.1 that X reaches as display n (port 6000 + n),
  // taken from those free now.
  static std::unique_ptr<local_listener> x_display(behaviour b);
  // A Unix socket at `path` (as a Wayland compositor has one).
  static std::unique_ptr<local_listener> unix_socket(const std::string& path, behaviour b);
  ~local_listener();
  local_listener(const local_listener&) = delete;
  local_listener& operator=(const local_listener&) = delete;

  // "127.0.0.1:<n>" for a TCP listener.
  std::string display() const { return "127.0.0.1:" + std::to_string(display_number_); }

 private:
  local_listener(int fd, behaviour b, int display_number);
  void accept_loop();

  int fd_;
  behaviour behaviour_;
  int display_number_;
  std::atomic<bool> stop_{false};
  std::vector<int> kept_;
  std::thread thread_;
};

}  // namespace gorvo::test
