// File and folder choices through the one dialog door: the dialogs are
// QFileDialog objects (never the static helpers, which cannot be scripted
// and hang offscreen) run through exec_dialog, so a test or an unattended
// run answers them like any other dialog.
//
// A scripted answer fills the dialog: select_file(dialog, "/tmp/x.db") then
// accept. Without an answer the dialog is cancelled (its default), and the
// choice is empty.
#pragma once

#include <optional>
#include <string>

class QFileDialog;

namespace gorvo::platform {

struct file_choice {
  std::string caption;
  std::string directory;     // where the dialog starts; empty: the current folder
  std::string default_name;  // preset file name (save dialogs, or a suggestion)
  std::string filter;        // Qt name filter, e.g. "databases (*.db)"; empty: all files
};

std::optional<std::string> choose_open_file(const file_choice& choice);
std::optional<std::string> choose_save_file(const file_choice& choice);
std::optional<std::string> choose_folder(const file_choice& choice);

// For scripted answers: puts `path` into the dialog as the user's choice.
void select_file(QFileDialog& dialog, const std::string& path);

}  // namespace gorvo::platform
