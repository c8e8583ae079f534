#include "frame/message_list.h"

#include <fstream>

#include "frame/model_utils.h"
#include "frame/state_records.h"

int msg_count = -1;
bool msg_file_on = false;
std::string msg_file_name;
bool cycle_exists = false;

void init_messages() {
  msg_count = 0;
  msg_list.assign(1, "Meldungen:");
}

void write_msg(const std::string& text) {
  if (msg_list.empty()) return;  // no list started yet
  msg_count += 1;
  std::string line = real_to_str(3, msg_count) + ": " + text;
  if (cycle_exists && msg_file_on && !msg_file_name.empty()) {
    // One open per line, so the file is complete whenever the run stops.
    // A file that cannot be opened loses the line; the list still has it.
    std::ofstream file(msg_file_name, std::ios::binary | std::ios::app);
    if (file) file << line << '\n';
  }
  msg_list.push_back(std::move(line));
}
