#include "platform/line_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/settings.h"

namespace gorvo::platform {

namespace {
constexpr std::string_view section_name = "switches";
}

std::string line_settings_file(const std::string& batch_file) { return batch_file + ".settings"; }

void write_line_settings(const std::string& batch_file) {
  std::string text =
      "; The settings the runs of this batch file read, written with it: a line run by\n"
      "; `gorvo --line N FILE` takes them in place of the settings of the machine it runs on.\n[";
  text += section_name;
  text += "]\n";
  for (const auto& [name, value] : settings::run_values()) text += name + "=" + settings::value_text(value) + "\n";
  // Through a temporary renamed over the file: a node never reads half of it.
  const std::string file = line_settings_file(batch_file);
  const std::string temporary = file + ".new";
  write_text_file(temporary, text);
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    throw file_error("cannot write the settings file " + file + ": " + std::strerror(error));
  }
}

line_settings line_settings_for(const std::string& batch_file) {
  line_settings out;
  out.file = line_settings_file(batch_file);
  if (!find_existing(out.file)) return out;
  const std::optional<ini::document> doc = ini::read_file(out.file);
  if (!doc) throw file_error("the settings file " + out.file + " cannot be read");
  if (const ini::section* s = doc->find(section_name))
    for (const ini::entry& e : s->entries) out.values.emplace_back(e.name, e.value);
  if (out.values.empty())
    throw file_error("the settings file " + out.file + " holds no [switches] values, so the line would run with "
                     "other settings than it was written with");
  out.found = true;
  return out;
}

std::string hold_line_settings(const line_settings& line) {
  if (!line.found)
    return "no settings file " + line.file + " beside the batch file: the settings of this machine (" +
           settings::file_path() + ") hold";
  settings::hold_values(settings::switches_key, line.values);
  return "the settings of " + line.file + " hold";
}

}  // namespace gorvo::platform
