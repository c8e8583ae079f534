#include "frame/pool_worker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/files.h"

namespace {

std::string encoded(const std::string& field) {
  if (field.empty()) return "%";  // an empty field still takes its place
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : field) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7f || c == '%') {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decoded(const std::string& field) {
  if (field == "%") return std::string();
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    if (i + 2 >= field.size()) return std::nullopt;
    const int hi = hex_digit(field[i + 1]), lo = hex_digit(field[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from <= line.size()) {
    size_t to = line.find(' ', from);
    if (to == std::string::npos) to = line.size();
    out.push_back(line.substr(from, to - from));
    from = to + 1;
  }
  return out;
}

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The next line of `fd`, without its end; nothing at the end of the input.
std::optional<std::string> next_line(int fd, std::string& buffer) {
  for (;;) {
    const size_t end = buffer.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      return line;
    }
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace

std::string worker_request_text(const worker_request& r) {
  std::string line = encoded(r.error_file);
  for (const std::string& a : r.args) line += " " + encoded(a);
  return line;
}

std::optional<worker_request> read_worker_request(const std::string& line) {
  worker_request r;
  const std::vector<std::string> fields = fields_of(line);
  for (size_t i = 0; i < fields.size(); ++i) {
    std::optional<std::string> f = decoded(fields[i]);
    if (!f) return std::nullopt;
    if (i == 0)
      r.error_file = *f;
    else
      r.args.push_back(*f);
  }
  if (r.error_file.empty()) return std::nullopt;
  return r;
}

std::string worker_reply_text(const worker_reply& r) {
  return (r.signalled ? "signal " : "exit ") + std::to_string(r.code);
}

std::optional<worker_reply> read_worker_reply(const std::string& line) {
  worker_reply r;
  std::string number;
  if (line.rfind("exit ", 0) == 0) {
    number = line.substr(5);
  } else if (line.rfind("signal ", 0) == 0) {
    r.signalled = true;
    number = line.substr(7);
  } else {
    return std::nullopt;
  }
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  r.code = std::stoi(number);
  return r;
}

namespace {

// The descriptors this process has open.
std::set<int> open_descriptors() {
  std::set<int> out;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return out;
  const int own = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != own) out.insert(fd);
  }
  ::closedir(dir);
  return out;
}

worker_reply reply_of_wait_status(int status) {
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  if (WIFEXITED(status)) return {false, WEXITSTATUS(status)};
  return {false, 1};
}

// The process that runs the lines one after another, forked from the worker
// and ended with it. A line that leaves a descriptor open behind it ends the
// process after it, as a line's own process would end, so that whatever it
// left open is closed before its files are taken; the worker then answers
// for it by how the process ended.
[[noreturn]] void serve_lines(int requests, int replies, pid_t worker, const run_pool_line& run_line) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != worker) ::_exit(1);
  // The lines write into pipes as a program started alone would.
  ::signal(SIGPIPE, SIG_DFL);
  const std::set<int> before = open_descriptors();
  std::string buffer;
  while (std::optional<std::string> line = next_line(requests, buffer)) {
    const std::optional<worker_request> request = read_worker_request(*line);
    if (!request) ::_exit(1);
    // A line whose file cannot be made says nothing, rather than into the
    // file of the line before it.
    int err = ::open(request->error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err < 0) err = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (err >= 0) {
      ::dup2(err, STDERR_FILENO);
      ::close(err);
    }
    // Each line looks up its own folder anew.
    gorvo::platform::write_own_files_only(true);
    const int status = run_line(*request);
    std::fflush(nullptr);
    if (open_descriptors() != before) std::exit(status);
    if (!write_all(replies, worker_reply_text({false, status}) + "\n")) std::exit(status);
  }
  std::exit(0);
}

struct line_server {
  pid_t pid = -1;
  int requests = -1;  // written by the worker
  int replies = -1;   // read by the worker
  std::string buffer;

  void forget() {
    if (requests >= 0) ::close(requests);
    if (replies >= 0) ::close(replies);
    requests = replies = -1;
    pid = -1;
    buffer.clear();
  }
  // How the process ended, once it has.
  worker_reply reap() {
    int status = 0;
    pid_t got = 0;
    do got = ::waitpid(pid, &status, 0);
    while (got < 0 && errno == EINTR);
    forget();
    return got > 0 ? reply_of_wait_status(status) : worker_reply{false, 1};
  }
  // Gone while it waited for a line (killed from outside).
  bool gone() {
    int status = 0;
    if (pid < 0) return true;
    if (::waitpid(pid, &status, WNOHANG) != pid) return false;
    forget();
    return true;
  }
};

}  // namespace

void serve_pool_requests(const run_pool_line& run_line) {
  // The answers go to the pool on a descriptor of their own; whatever else
  // this process or a line would write to standard output goes nowhere.
  const int replies = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (replies < 0 || null < 0) return;
  ::dup2(null, STDOUT_FILENO);
  // A line process that has ended is seen in its pipe, not by a signal.
  ::signal(SIGPIPE, SIG_IGN);
  const pid_t worker = ::getpid();
  line_server server;
  std::string buffer;
  // The lines run one after another in a process forked from this one: a
  // fork per line would cost each line the copy of the worker's pages
  // again, more than many a line's own work.
  auto start_server = [&]() -> bool {
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0) return false;
    if (::pipe2(up, O_CLOEXEC) != 0) {
      ::close(down[0]);
      ::close(down[1]);
      return false;
    }
    // Nothing buffered here may be written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(replies);
      ::close(down[1]);
      ::close(up[0]);
      ::dup2(null, STDIN_FILENO);
      ::close(null);
      serve_lines(down[0], up[1], worker, run_line);
    }
    ::close(down[0]);
    ::close(up[1]);
    if (child < 0) {
      ::close(down[1]);
      ::close(up[0]);
      return false;
    }
    server.pid = child;
    server.requests = down[1];
    server.replies = up[0];
    return true;
  };
  auto cannot_start = [](const worker_request& request) {
    const std::string why = std::string("gorvo: the worker cannot start the line: ") + std::strerror(errno) + "\n";
    const int err = ::open(request.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err >= 0) {
      write_all(err, why);
      ::close(err);
    }
  };

  while (std::optional<std::string> line = next_line(STDIN_FILENO, buffer)) {
    if (line->empty()) continue;
    std::optional<worker_request> request = read_worker_request(*line);
    worker_reply reply{false, 1};
    if (!request) {
      write_all(replies, worker_reply_text(reply) + "\n");
      continue;
    }
    // A line process killed while it waited cannot take the line; nor can
    // one whose pipe is shut before the line got to it.
    bool sent = false;
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
      if (server.gone() && !start_server()) break;
      sent = write_all(server.requests, *line + "\n");
      if (!sent) {
        ::kill(server.pid, SIGKILL);
        server.reap();
      }
    }
    if (!sent) {
      cannot_start(*request);
    } else if (std::optional<std::string> answer = next_line(server.replies, server.buffer)) {
      const std::optional<worker_reply> told = read_worker_reply(*answer);
      if (told) {
        reply = *told;
      } else {
        ::kill(server.pid, SIGKILL);
        server.reap();
      }
    } else {
      reply = server.reap();
    }
    if (!write_all(replies, worker_reply_text(reply) + "\n")) break;
  }
  if (server.pid > 0) {
    ::close(server.requests);
    server.requests = -1;
    server.reap();
  }
  ::close(replies);
  ::close(null);
}
