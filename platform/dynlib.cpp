/*
 * Loads a shared library at run time and looks up its entry points. The handle is the shared
 * state: open first closes what was held, symbol needs it non-null, and a move hands it on so that
 * one object closes it. Failures return false or nullptr and leave their text in error_.
 */
#include "platform/dynlib.h"

#include "platform/files.h"

#include <dlfcn.h>

#include <optional>

namespace gorvo::platform {

shared_library::shared_library(shared_library&& o) noexcept
    : handle_(o.handle_), path_(std::move(o.path_)), error_(std::move(o.error_)) {
  // The source gives up the handle, or its destructor would dlclose the library under its new
  // owner.
  o.handle_ = nullptr;
}

shared_library& shared_library::operator=(shared_library&& o) noexcept {
  if (this != &o) {
    close();
    handle_ = o.handle_;
    path_ = std::move(o.path_);
    error_ = std::move(o.error_);
    o.handle_ = nullptr;
  }
  return *this;
}

shared_library::~shared_library() { close(); }

bool shared_library::open(std::string_view folder, std::string_view stem) {
  close();
  error_.clear();
  std::string wanted = join_path(folder, std::string(stem) + ".so");
  std::optional<std::string> found = find_existing(wanted);
  if (!found) {
    error_ = "library " + wanted + " not found";
    return false;
  }
  dlerror();
  // A path with a "/" is never looked up in the system's library folders.
  std::string file = found->find('/') == std::string::npos ? "./" + *found : *found;
  // RTLD_NOW makes an unresolved function fail here, not at its first call.
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = dlerror();
    error_ = "cannot load library " + *found + ": " + (e ? e : "unknown error");
    return false;
  }
  path_ = *found;
  return true;
}

void shared_library::close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

void* shared_library::symbol(std::string_view name) {
  if (!handle_) {
    error_ = "no library is open";
    return nullptr;
  }
  std::string first(name);
  // "_run" is tried again as "run", and "run" as "_run"; a bare "_" gives an empty second name,
  // which the loop skips.
  std::string second = !first.empty() && first[0] == '_' ? first.substr(1) : "_" + first;
  for (const std::string& n : {first, second}) {
    if (n.empty()) continue;
    dlerror();
    void* p = dlsym(handle_, n.c_str());
    if (p && !dlerror()) return p;
  }
  error_ = "entry point " + first + " not found in " + path_;
  return nullptr;
}

}  // namespace gorvo::platform
