/*
 * Holds a TCP port or a Unix socket and treats connections to it in one of three ways. The two
 * factories bind the socket, start() makes it listen unless it is to refuse, and the constructor
 * then runs accept_loop in a thread. That thread and the destructor share the stop flag and the
 * list of kept connections, so the destructor joins the thread before it closes descriptors.
 */
#include "tests/support/local_listener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace gorvo::test {

namespace {

// Listening, or for a refusing listener only bound: the port is held, and a
// connection to it is refused.
void start(int fd, local_listener::behaviour b) {
  if (b != local_listener::behaviour::refuses && ::listen(fd, 16) != 0)
    throw std::runtime_error("listen failed: " + std::string(std::strerror(errno)));
}

}  // namespace

local_listener::local_listener(int fd, behaviour b, int display_number)
    : fd_(fd), behaviour_(b), display_number_(display_number) {
  if (behaviour_ != behaviour::refuses) thread_ = std::thread([this] { accept_loop(); });
}

std::unique_ptr<local_listener> local_listener::x_display(behaviour b) {
  // A port that is taken makes bind fail and the next number is tried: display 60 is port 6060,
  // the last one tried is 399 on port 6399.
  for (int n = 60; n < 400; ++n) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(6000 + n));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      start(fd, b);
      return std::unique_ptr<local_listener>(new local_listener(fd, b, n));
    }
    ::close(fd);
  }
  throw std::runtime_error("no free port for a display listener");
}

std::unique_ptr<local_listener> local_listener::unix_socket(const std::string& path, behaviour b) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero, so a length equal to the size of sun_path is
  // already too long.
  if (path.size() >= sizeof(address.sun_path)) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // bind fails on a path that exists, so a socket file left there is unlinked first.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::unlink(path.c_str());
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    throw std::runtime_error("cannot bind " + path + ": " + std::strerror(errno));
  start(fd, b);
  return std::unique_ptr<local_listener>(new local_listener(fd, b, -1));
}

void local_listener::accept_loop() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The wait ends after 50 ms at the latest, so the loop sees stop_ soon even when nobody
    // connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    // A kept connection stays open without an answer until the destructor closes it; the other
    // side sees neither data nor an end.
    if (behaviour_ == behaviour::closes)
      ::close(c);
    else
      kept_.push_back(c);
  }
}

local_listener::~local_listener() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (int c : kept_) ::close(c);
  ::close(fd_);
}

}  // namespace gorvo::test
