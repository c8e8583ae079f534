#include "command_line/new_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "platform/db.h"
#include "platform/files.h"
#include "command_line/startup_checks.h"

namespace plat = gorvo::platform;

const std::string& reference_rows() {
  static const std::string rows = compiled_in_text("reference.sql");
  return rows;
}

std::optional<std::string> make_new_database(const std::string& file) {
  if (file.empty()) return "no file name given for the new database";
  const QFileInfo target(QString::fromStdString(plat::normalise_path(file)));
  if (target.exists()) return file + " exists already; a new database never replaces a file";
  if (!target.absoluteDir().exists()) return "no such folder: " + target.absolutePath().toStdString();
  // Made under a name of its own and renamed at the end, so that a failure
  // leaves nothing and a half-made database never carries the name.
  const QString part = target.absoluteFilePath() + ".part";
  if (QFileInfo::exists(part)) return part.toStdString() + " is in the way; remove it first";
  plat::connection db("new_database");
  try {
    db.open(part.toStdString(), plat::open_mode::create);
    db.exec_script(schema_script());
    db.exec_script(reference_rows());
    db.close();
  } catch (const plat::db_error& e) {
    db.close();
    QFile::remove(part);
    return "the new database " + file + " could not be made: " + e.what();
  }
  // rename never replaces an existing file, also one that came meanwhile.
  if (!QFile::rename(part, target.absoluteFilePath())) {
    QFile::remove(part);
    return "the new database " + file + " could not be made: it cannot be written there";
  }
  return std::nullopt;
}

int new_database_command(const std::string& file) {
  if (std::optional<std::string> problem = make_new_database(file)) {
    std::fprintf(stderr, "gorvo: %s\n", problem->c_str());
    return 1;
  }
  std::printf("gorvo: new database %s made\n", file.c_str());
  return 0;
}
