/*
 * Asks for a file or folder path through a Qt dialog. The three choose functions differ only in
 * the modes they pass to run, which fills a dialog from the file_choice, executes it through
 * exec_dialog and returns the first selected path. An answer other than ok, or an empty selection,
 * gives an empty optional.
 */
#include "platform/file_dialogs.h"

#include <QFileDialog>

#include "platform/dialogs.h"

namespace gorvo::platform {

namespace {

std::optional<std::string> run(const file_choice& choice, QFileDialog::FileMode mode,
                               QFileDialog::AcceptMode accept) {
  QFileDialog dialog;
  dialog.setObjectName(QStringLiteral("file_dialog"));
  // Qt draws the dialog with its own widgets instead of handing it to the desktop's file chooser.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setWindowTitle(QString::fromStdString(choice.caption));
  dialog.setFileMode(mode);
  dialog.setAcceptMode(accept);
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (!choice.directory.empty()) dialog.setDirectory(QString::fromStdString(choice.directory));
  if (!choice.filter.empty()) dialog.setNameFilter(QString::fromStdString(choice.filter));
  if (!choice.default_name.empty()) dialog.selectFile(QString::fromStdString(choice.default_name));
  if (exec_dialog(dialog, answer::cancel) != answer::ok) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
  return files.front().toStdString();
}

}  // namespace

std::optional<std::string> choose_open_file(const file_choice& choice) {
  return run(choice, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
}

std::optional<std::string> choose_save_file(const file_choice& choice) {
  // AnyFile accepts a name that does not exist yet, which ExistingFile would refuse.
  return run(choice, QFileDialog::AnyFile, QFileDialog::AcceptSave);
}

std::optional<std::string> choose_folder(const file_choice& choice) {
  return run(choice, QFileDialog::Directory, QFileDialog::AcceptOpen);
}

void select_file(QFileDialog& dialog, const std::string& path) {
  dialog.selectFile(QString::fromStdString(path));
}

}  // namespace gorvo::platform
