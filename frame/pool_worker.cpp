#include "frame/pool_worker.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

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

std::optional<worker_request> serve_pool_requests() {
  // The answers go to the pool on a descriptor of their own; whatever else
  // this process or a line would write to standard output goes nowhere.
  const int replies = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (replies < 0 || null < 0) return std::nullopt;
  ::dup2(null, STDOUT_FILENO);
  const pid_t worker = ::getpid();
  std::string buffer;
  while (std::optional<std::string> line = next_line(STDIN_FILENO, buffer)) {
    if (line->empty()) continue;
    std::optional<worker_request> request = read_worker_request(*line);
    worker_reply reply{false, 1};
    if (!request) {
      write_all(replies, worker_reply_text(reply) + "\n");
      continue;
    }
    // Nothing buffered here may be written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      // The line ends with its worker, and reads and writes nothing of the
      // worker's pipes.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != worker) ::_exit(1);
      ::close(replies);
      ::dup2(null, STDIN_FILENO);
      const int err = ::open(request->error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (err >= 0) {
        ::dup2(err, STDERR_FILENO);
        ::close(err);
      }
      ::close(null);
      gorvo::platform::write_own_files_only(true);
      return request;
    }
    if (child > 0) {
      int status = 0;
      pid_t got = 0;
      do got = ::waitpid(child, &status, 0);
      while (got < 0 && errno == EINTR);
      if (got == child && WIFSIGNALED(status))
        reply = {true, WTERMSIG(status)};
      else if (got == child && WIFEXITED(status))
        reply = {false, WEXITSTATUS(status)};
    } else {
      const std::string why = std::string("gorvo: the worker cannot start the line: ") + std::strerror(errno) + "\n";
      const int err = ::open(request->error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (err >= 0) {
        write_all(err, why);
        ::close(err);
      }
    }
    if (!write_all(replies, worker_reply_text(reply) + "\n")) break;
  }
  ::close(replies);
  ::close(null);
  return std::nullopt;
}
