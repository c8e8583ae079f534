// The settings a batch file's runs depend on travel with it: beside every
// batch file the program writes ("GISRUN.BAT", "SZERUN.BAT") lies a
// settings file of the same name with ".settings" added, holding the values
// the runs read (settings::run_values) as this machine reads them. A line
// run elsewhere (`gorvo --line N FILE` on a node of a cluster) takes them
// in place of that machine's own settings, so that it computes the rows
// this machine computes, whatever the node's settings hold, or when it has
// none.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gorvo::platform {

// "<batch file>.settings".
std::string line_settings_file(const std::string& batch_file);

// Writes the settings file of `batch_file` (replacing it whole, never half
// written). Throws file_error.
void write_line_settings(const std::string& batch_file);

struct line_settings {
  std::string file;  // line_settings_file of the batch file
  bool found = false;
  std::vector<std::pair<std::string, std::string>> values;  // of settings::switches_key
};

// The settings file of `batch_file` as read; `found` false when there is
// none (a batch file of an earlier version). A file that is there but
// cannot be read, or holds no values, throws file_error: its lines would
// run with other settings than the ones they were written with.
line_settings line_settings_for(const std::string& batch_file);

// The settings hold for the rest of this process (settings::hold_values);
// the sentence that says so, for standard error: which file holds, or that
// none does and the machine's own settings (naming their file) are used.
std::string hold_line_settings(const line_settings& settings);

}  // namespace gorvo::platform
