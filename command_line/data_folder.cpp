/*
 * Looks for the program's own data on disk, starting from the program's directory: the data folder
 * is found from there, and the demo database and manual are then looked for inside it. Each call
 * probes the disk anew, and a missing item gives nullopt.
 */
#include "command_line/data_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "crops/pradomix_coupling.h"

namespace {

// The fallback needs a living QCoreApplication.
QString program_dir() {
  const std::string& dir = program_directory();
  return dir.empty() ? QCoreApplication::applicationDirPath() : QString::fromStdString(dir);
}

std::optional<std::string> existing_file(const QString& path) {
  const QFileInfo f(path);
  if (!f.isFile()) return std::nullopt;
  return f.absoluteFilePath().toStdString();
}

}  // namespace

std::optional<std::string> data_folder() {
  const QString bin = program_dir();
  for (const QString& candidate : {bin + "/../share/gorvo", bin + "/share/gorvo"}) {
    const QFileInfo f(candidate);
    // cleanPath drops a trailing slash, so "/" is added last and callers can append names
    // directly: /usr/bin gives /usr/share/gorvo/.
    if (f.isDir()) return QDir::cleanPath(f.absoluteFilePath()).toStdString() + "/";
  }
  return std::nullopt;
}

std::optional<std::string> demo_database() {
  if (auto built = existing_file(program_dir() + "/demo/gorvo_demo.db")) return built;
  if (auto folder = data_folder()) return existing_file(QString::fromStdString(*folder) + "demo/gorvo_demo.db");
  return std::nullopt;
}

std::optional<std::string> manual_file() {
  if (auto folder = data_folder()) return existing_file(QString::fromStdString(*folder) + "docs/manual.md");
  return std::nullopt;
}
