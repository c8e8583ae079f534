#include "frame/message_list.h"

#include <fstream>

#include "frame/model_utils.h"
#include "frame/state_records.h"

int msg_count = -1;
bool msg_file_on = false;
std::string msg_file_name;
bool cycle_exists = false;
std::size_t msg_lines_dropped = 0;

namespace {

// A line that should have reached the message file but did not: from then
// on the list is the only copy of its lines and keeps them all.
bool file_missed_a_line = false;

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
  std::string line = real_to_str(3, msg_count) + ": " + text;
  bool filed = false;
  if (cycle_exists && msg_file_on && !msg_file_name.empty()) {
    // One open per line, so the file is complete whenever the run stops.
    // A file that cannot be opened loses the line; the list still has it.
    std::ofstream file(msg_file_name, std::ios::binary | std::ios::app);
    if (file) file << line << '\n';
    file.close();
    filed = static_cast<bool>(file);
    if (!filed) file_missed_a_line = true;
  }
  msg_list.push_back(std::move(line));
  if (filed && !file_missed_a_line) drop_oldest_lines();
}
