/*
 * Prepares the process and then each test's own surroundings. Process-wide settings folders are
 * made once; a TestEnv then saves the current settings folder, dialogs and unattended flag,
 * installs its own, and opens its database as the main connection. With a schema, that database
 * starts as a copy of a template built on first need. The settings, dialogs and connection are
 * shared by the process, so restore must run before another test relies on them.
 */
#include "gorvo_build_paths.h"
#include "tests/support/test_env.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>

namespace gorvo::test {

namespace {

std::string read_all(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path);
  return f.readAll().toStdString();
}

// The schema is loaded once per test program into a template file, which each
// test then copies: loading every table for every test would cost more than
// the tests themselves.
const std::string& schema_template() {
  // Both statics live until the process ends, so the template file stays in place for later
  // copies.
  static std::unique_ptr<QTemporaryDir> holder;
  static std::string file;
  if (!file.empty()) return file;
  holder = std::make_unique<QTemporaryDir>();
  if (!holder->isValid()) throw std::runtime_error("cannot make a temp folder");
  std::string path = holder->filePath(QStringLiteral("schema.db")).toStdString();
  platform::connection c("test_schema_template");
  c.open(path, platform::open_mode::create);
  try {
    c.exec_script(read_all(TestEnv::schema_file()));
  } catch (...) {
    // `file` is still empty here, so after a failed script the next call builds the template
    // afresh in a new folder.
    c.close();
    throw;
  }
  c.close();
  // Set only after the connection is closed: a non-empty name means a finished file that can be
  // copied.
  file = path;
  return file;
}

std::unique_ptr<QTemporaryDir>& config_home_holder() {
  static std::unique_ptr<QTemporaryDir> holder;
  return holder;
}

}  // namespace

int run_all_tests(int& argc, char** argv) {
  // On Unix, Qt's application object adopts the user's locale when it is constructed, so the
  // numeric locale has to be set after that.
  std::setlocale(LC_NUMERIC, "C");
  platform::install_dialogs(std::make_unique<platform::scripted_dialogs>());
  use_test_config_folders();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

void use_test_config_folders() {
  std::unique_ptr<QTemporaryDir>& holder = config_home_holder();
  // Later calls must change nothing, since a living TestEnv may have pointed GORVO_CONFIG_DIR at
  // its own folder.
  if (holder) return;
  auto dir = std::make_unique<QTemporaryDir>();
  if (!dir->isValid()) throw std::runtime_error("cannot make a temp folder for the tests' settings");
  const QString home = dir->path();
  const QString gorvo = home + QStringLiteral("/gorvo");
  QDir().mkpath(gorvo);
  qputenv("XDG_CONFIG_HOME", home.toLocal8Bit());
  qputenv("GORVO_CONFIG_DIR", gorvo.toLocal8Bit());
  // QSettings fixes its user paths at its first use, which may have come
  // before the environment changed.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home);
  // Kept only at the end, so a call that threw earlier can be repeated.
  holder = std::move(dir);
}

std::string test_config_home() {
  const std::unique_ptr<QTemporaryDir>& holder = config_home_holder();
  return holder ? holder->path().toStdString() : std::string();
}

std::string TestEnv::source_dir() {
  QByteArray env = qgetenv("GORVO_SOURCE_DIR");
  if (!env.isEmpty()) return env.toStdString();
  return GORVO_SOURCE_DIR;
}

std::string TestEnv::schema_file() { return source_dir() + "/data/schema.sql"; }

std::string TestEnv::demo_rows() {
  std::string rows;
  QDir demo(QString::fromStdString(source_dir() + "/data/demo"));
  const QStringList files = demo.entryList({"*.sql"}, QDir::Files, QDir::Name);
  if (files.isEmpty()) throw std::runtime_error("no data/demo/*.sql files");
  // A file need not end its last statement with ';'.
  for (const QString& name : files) rows += read_all(demo.filePath(name).toStdString()) + "\n;\n";
  return rows;
}

TestEnv::TestEnv(schema s, std::string_view rows) : tmp_(std::make_unique<QTemporaryDir>()) {
  // Must come before GORVO_CONFIG_DIR is saved below; otherwise the first TestEnv would put the
  // user's own folder back when it ends.
  use_test_config_folders();
  if (!tmp_->isValid()) throw std::runtime_error("cannot make a temp folder");
  dir_ = platform::normalise_dir(tmp_->path().toStdString());
  data_ = dir_ + "data/";
  config_ = dir_ + "config";
  db_path_ = data_ + "gorvo_test.db";
  QDir().mkpath(QString::fromStdString(data_));
  QDir().mkpath(QString::fromStdString(config_));

  // qgetenv gives an empty value for both an unset and an empty variable, so whether it was set is
  // kept separately.
  had_config_ = qEnvironmentVariableIsSet("GORVO_CONFIG_DIR");
  old_config_ = qgetenv("GORVO_CONFIG_DIR").toStdString();
  qputenv("GORVO_CONFIG_DIR", QByteArray::fromStdString(config_));

  auto scripted = std::make_unique<platform::scripted_dialogs>();
  // The pointer is taken before ownership moves to the installed host; it does not own the object.
  dialogs_ = scripted.get();
  old_dialogs_ = platform::install_dialogs(std::move(scripted));
  old_unattended_ = platform::unattended();

  try {
    // QFile::copy refuses an existing target, so the copy must precede the open, which may create
    // the file.
    if (s == with_schema &&
        !QFile::copy(QString::fromStdString(schema_template()), QString::fromStdString(db_path_)))
      throw std::runtime_error("cannot copy the schema database to " + db_path_);
    db().open(db_path_, platform::open_mode::create);
    if (!rows.empty()) exec(rows);
  } catch (...) {
    restore();
    throw;
  }
}

TestEnv::~TestEnv() { restore(); }

void TestEnv::restore() {
  // The database is closed while tmp_ still exists; the folder goes only after the destructor's
  // body.
  db().close();
  platform::install_dialogs(std::move(old_dialogs_));
  platform::set_unattended(old_unattended_);
  if (had_config_) qputenv("GORVO_CONFIG_DIR", QByteArray::fromStdString(old_config_));
  else qunsetenv("GORVO_CONFIG_DIR");
}

}  // namespace gorvo::test
