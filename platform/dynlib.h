// Shared libraries bound at run time: a library is found in a folder by its
// stem (the platform's ".so" is added; the name matches without regard to
// case), and its entry points are looked up by name.
#pragma once

#include <string>
#include <string_view>

namespace gorvo::platform {

class shared_library {
 public:
  shared_library() = default;
  shared_library(shared_library&& o) noexcept;
  shared_library& operator=(shared_library&& o) noexcept;
  shared_library(const shared_library&) = delete;
  shared_library& operator=(const shared_library&) = delete;
  ~shared_library();

  // Closes a library already open. False on failure, with error() saying why.
  bool open(std::string_view folder, std::string_view stem);
  void close();
  bool is_open() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  // The entry point of that name; when there is none, the name with a leading
  // "_" removed, or added. nullptr (and error()) when neither exists.
  void* symbol(std::string_view name);
  template <class F>
  F function(std::string_view name) {
    return reinterpret_cast<F>(symbol(name));
  }

 private:
  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace gorvo::platform
