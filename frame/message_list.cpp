#include "frame/message_list.h"

#include <cerrno>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "frame/model_utils.h"
#include "frame/state_records.h"
#include "platform/text.h"

int msg_count = -1;
bool msg_file_on = false;
std::string msg_file_name;
bool cycle_exists = false;
std::size_t msg_lines_dropped = 0;

namespace {

// A line that should have reached the message file but did not: from then
// on the list is the only copy of its lines and keeps them all.
bool file_missed_a_line = false;

// The message file, open for appending while a run writes it: one open for
// the run in place of one per line. Each line goes to the file in one write
// of its own, with no buffer in between, so the file holds every line written
// whenever the run stops, killed included.
int open_fd = -1;
std::string open_name;  // the name it was opened under

void close_open_file() {
  if (open_fd >= 0) ::close(open_fd);
  open_fd = -1;
  open_name.clear();
}

// A process forked while a run had the file open lets the parent's handle go
// and opens its own when it writes: no run writes through another's.
[[maybe_unused]] const bool fork_handler_set = [] {
  pthread_atfork(nullptr, nullptr, close_open_file);
  return true;
}();

// The file named `msg_file_name`, opened when it is not open yet (or another
// name was set meanwhile); -1 when it cannot be opened.
int message_file() {
  if (open_fd >= 0 && open_name == msg_file_name) return open_fd;
  close_open_file();
  open_fd = ::open(msg_file_name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (open_fd >= 0) open_name = msg_file_name;
  return open_fd;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool append_line(std::string& line) {
  const int fd = message_file();
  if (fd < 0) return false;
  line.push_back('\n');
  const bool written = write_all(fd, line.data(), line.size());
  line.pop_back();
  // A file that failed once is opened anew for the next line.
  if (!written) close_open_file();
  return written;
}

// Drops the oldest lines behind the heading down to `msg_lines_kept`. Done
// only when the list is twice that long, so that each line is moved about
// once on average.
void drop_oldest_lines() {
  if (msg_list.size() <= 1 + 2 * msg_lines_kept) return;
  const std::size_t drop = msg_list.size() - 1 - msg_lines_kept;
  msg_list.erase(msg_list.begin() + 1, msg_list.begin() + 1 + static_cast<std::ptrdiff_t>(drop));
  msg_lines_dropped += drop;
}

}  // namespace

void init_messages() {
  msg_count = 0;
  msg_list.assign(1, "Meldungen:");
  msg_lines_dropped = 0;
  file_missed_a_line = false;
}

void write_msg(const std::string& text) {
  if (msg_list.empty()) return;  // no list started yet
  msg_count += 1;
  // The file is read on a terminal, the list in a window: a value quoted
  // in a message cannot steer either.
  std::string line = real_to_str(3, msg_count) + ": " + gorvo::platform::shown_text(text);
  bool filed = false;
  if (cycle_exists && msg_file_on && !msg_file_name.empty()) {
    // A file that cannot take the line loses it; the list still has it.
    filed = append_line(line);
    if (!filed) file_missed_a_line = true;
  }
  msg_list.push_back(std::move(line));
  if (filed && !file_missed_a_line) drop_oldest_lines();
}

void close_message_file() { close_open_file(); }
