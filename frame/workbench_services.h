#pragma once
// What the run frame uses of the main window: the program's one connection to
// the parameter database, the data-path text, and whether fatal errors wait
// for the user. The main window installs its own implementation; until it
// does (batch runs, tests, start-up) the plain one below serves, so the run
// frame never needs a window.
#include <memory>
#include <string>
#include <string_view>

#include "platform/db.h"

class workbench_services {
 public:
  virtual ~workbench_services() = default;

  // The one connection, open from start-up to the end of the program; every
  // parameter table is read through it.
  virtual gorvo::platform::connection ado_gvoprm() const = 0;

  // The main window's data-path text: the default weather path of every run
  // and the folder of the horizon report. Ends with "/" unless empty.
  virtual std::string gvodpath() const = 0;
  virtual void set_gvodpath(std::string_view path) = 0;

  // Fatal errors show their message and wait for "OK" before the program
  // ends; off for unattended use. On until the start-up reads the setting.
  virtual bool wait_on_error() const = 0;
  virtual void set_wait_on_error(bool on) = 0;
};

// Keeps the values itself; the connection is the platform's main connection.
class headless_workbench final : public workbench_services {
 public:
  gorvo::platform::connection ado_gvoprm() const override { return gorvo::platform::main_db(); }
  std::string gvodpath() const override { return data_path_; }
  void set_gvodpath(std::string_view path) override;
  bool wait_on_error() const override { return wait_on_error_; }
  void set_wait_on_error(bool on) override { wait_on_error_ = on; }

 private:
  std::string data_path_;
  bool wait_on_error_ = true;
};

// The services in use: a headless_workbench until another is installed.
workbench_services& workbench();
// Installs `services` (nullptr puts the built-in headless one back) and
// returns the one it replaces, or nullptr for the built-in one.
std::unique_ptr<workbench_services> install_workbench(std::unique_ptr<workbench_services> services);

// The stored value "wait_on_error" of Software\gorvo: exactly "no" switches
// waiting off; anything else, "No" included, leaves it on.
bool wait_on_error_from_setting(std::string_view value);

// Reads that value from the settings into workbench().set_wait_on_error;
// the start-up calls it once.
void read_wait_on_error_setting();
