// One test's world: a temp folder with a data path, a settings folder
// (GORVO_CONFIG_DIR) and a SQLite database opened as the main connection, plus
// the scripted dialog answerer. Everything is put back when it goes out of
// scope.
//
//   gorvo::test::TestEnv env;                                  // full schema
//   gorvo::test::TestEnv env{TestEnv::with_schema, "insert into ...;"};
//   gorvo::test::TestEnv env{TestEnv::plain, "create table t (x);"};  // empty database
#pragma once

#include "platform/db.h"
#include "platform/dialogs.h"

#include <memory>
#include <string>
#include <string_view>

class QTemporaryDir;

namespace gorvo::test {

// Points every user-scope settings file of the test program at a folder of
// its own, made once per process and removed at its end: Qt's (file-dialog
// history, "QtProject.conf"), through XDG_CONFIG_HOME and QSettings' user
// paths, and the program's (GORVO_CONFIG_DIR, where no TestEnv sets its
// own). Called by the tests' main before any test and by every TestEnv;
// a test program never writes the settings of the user who runs it.
void use_test_config_folders();
// The folder of `use_test_config_folders` ("" before the first call).
std::string test_config_home();

// What every test program does once its application object exists, as the
// program does: numbers in texts never follow the user's locale, a scripted
// answerer stands in for every message box (a test that reaches a box by
// accident gets the default answer instead of hanging), the settings go into
// the tests' own folders. Then runs the tests and returns the status.
int run_all_tests(int& argc, char** argv);

class TestEnv {
 public:
  enum schema { plain, with_schema };

  // `rows` is a SQL script run after the schema (statements separated by ';').
  explicit TestEnv(schema s = with_schema, std::string_view rows = {});
  ~TestEnv();
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;

  const std::string& dir() const { return dir_; }             // the temp folder, ending with "/"
  const std::string& data_path() const { return data_; }      // dir() + "data/"
  const std::string& config_dir() const { return config_; }   // GORVO_CONFIG_DIR
  const std::string& db_path() const { return db_path_; }     // data_path() + "gorvo_test.db"
  std::string path(std::string_view name) const { return dir_ + std::string(name); }

  platform::connection db() const { return platform::main_db(); }
  void exec(std::string_view script) const { db().exec_script(script); }
  platform::scripted_dialogs& dialogs() { return *dialogs_; }

  static std::string source_dir();   // GORVO_SOURCE_DIR from the environment, else from the build
  static std::string schema_file();  // source_dir() + "/data/schema.sql"
  static std::string demo_rows();    // the rows of data/demo/*.sql, in file-name order

 private:
  void restore();
  std::unique_ptr<QTemporaryDir> tmp_;
  std::string dir_, data_, config_, db_path_;
  bool had_config_ = false;
  std::string old_config_;
  platform::scripted_dialogs* dialogs_ = nullptr;
  std::unique_ptr<platform::dialog_host> old_dialogs_;
  bool old_unattended_ = false;
};

}  // namespace gorvo::test
