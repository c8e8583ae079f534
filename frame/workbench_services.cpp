/*
 * Holds the installed services object and hands out a built-in headless one while none is
 * installed.
 */
#include "frame/workbench_services.h"

#include "platform/files.h"
#include "platform/settings.h"

namespace {

std::unique_ptr<workbench_services> installed;

}  // namespace

void headless_workbench::set_gvodpath(std::string_view path) {
  data_path_ = gorvo::platform::normalise_dir(path);
}

workbench_services& workbench() {
  static headless_workbench built_in;
  return installed ? *installed : built_in;
}

std::unique_ptr<workbench_services> install_workbench(std::unique_ptr<workbench_services> services) {
  // Ownership of the replaced object passes to the caller, so a reference obtained earlier from
  // workbench() lasts only as long as the caller keeps that object.
  std::unique_ptr<workbench_services> previous = std::move(installed);
  installed = std::move(services);
  return previous;
}

bool wait_on_error_from_setting(std::string_view value) { return value != "no"; }

void read_wait_on_error_setting() {
  namespace settings = gorvo::platform::settings;
  workbench().set_wait_on_error(
      wait_on_error_from_setting(settings::read_string(settings::gorvo_key, "wait_on_error")));
}
