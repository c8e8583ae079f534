#include "platform/display.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace gorvo::platform {

namespace {

bool empty(const char* s) { return !s || !*s; }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// libxcb's three calls that open and close a connection; the connection
// type stays opaque.
using xcb_connect_fn = void* (*)(const char*, int*);
using xcb_has_error_fn = int (*)(void*);
using xcb_disconnect_fn = void (*)(void*);

// One platform of a QT_QPA_PLATFORM list, without its ":options".
bool platform_shows(std::string_view name) {
  name = name.substr(0, name.find(':'));
  if (name == "offscreen" || name == "minimal") return false;
  if (name == "xcb") return x_display_answers(std::getenv("DISPLAY"));
  if (name == "wayland" || starts_with(name, "wayland-")) return wayland_display_answers(std::getenv("WAYLAND_DISPLAY"));
  return true;
}

}  // namespace

bool x_display_answers(const char* display) {
  if (empty(display)) return false;
  void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (!lib) return false;
  auto connect = reinterpret_cast<xcb_connect_fn>(dlsym(lib, "xcb_connect"));
  auto has_error = reinterpret_cast<xcb_has_error_fn>(dlsym(lib, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<xcb_disconnect_fn>(dlsym(lib, "xcb_disconnect"));
  bool answers = false;
  if (connect && has_error && disconnect) {
    // A failed connection is an object of its own that must be freed too.
    void* c = connect(display, nullptr);
    answers = c && has_error(c) == 0;
    if (c) disconnect(c);
  }
  dlclose(lib);
  return answers;
}

bool wayland_display_answers(const char* display) {
  if (empty(display)) return false;
  std::string path = display;
  if (path.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (empty(runtime)) return false;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  const bool answers = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(s);
  return answers;
}

bool windows_can_be_shown(int argc, char** argv) {
  std::string_view asked;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) asked = argv[i + 1];
  if (asked.empty() && !empty(std::getenv("QT_QPA_PLATFORM"))) asked = std::getenv("QT_QPA_PLATFORM");
  if (asked.empty())
    return x_display_answers(std::getenv("DISPLAY")) || wayland_display_answers(std::getenv("WAYLAND_DISPLAY"));
  // Qt tries the platforms of a list in turn and takes the first that opens.
  while (true) {
    const std::size_t end = asked.find(';');
    if (platform_shows(asked.substr(0, end))) return true;
    if (end == std::string_view::npos) return false;
    asked.remove_prefix(end + 1);
  }
}

std::string display_names() {
  std::string names;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (empty(value)) continue;
    names += (names.empty() ? "" : ", ") + std::string(variable) + "=" + value;
  }
  return names.empty() ? "no DISPLAY" : names;
}

}  // namespace gorvo::platform
