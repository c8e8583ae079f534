#include "platform/display.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace gorvo::platform {

namespace {

// How long an X server is given to answer. A server in use answers within
// a fraction of a second, also through an ssh forwarding.
constexpr int answer_limit_ms = 3000;
constexpr const char* answer_limit_text = "3 s";

bool empty(const char* s) { return !s || !*s; }

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// libxcb's calls that open a connection and tell whether it failed; the
// connection type stays opaque.
using xcb_connect_fn = void* (*)(const char*, int*);
using xcb_has_error_fn = int (*)(void*);

enum class x_answer { yes, no, silent };

// libxcb waits for the server's set-up reply without a time limit, so the
// connection is made in a child process, which is given up after the limit.
x_answer ask_x_display(const char* display) {
  if (empty(display)) return x_answer::no;
  void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (!lib) return x_answer::no;
  auto connect = reinterpret_cast<xcb_connect_fn>(dlsym(lib, "xcb_connect"));
  auto has_error = reinterpret_cast<xcb_has_error_fn>(dlsym(lib, "xcb_connection_has_error"));
  int fds[2];
  if (!connect || !has_error || ::pipe2(fds, O_CLOEXEC) != 0) {
    dlclose(lib);
    return x_answer::no;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    void* c = connect(display, nullptr);
    const char answer = c && has_error(c) == 0 ? 'y' : 'n';
    [[maybe_unused]] const ssize_t n = ::write(fds[1], &answer, 1);
    ::_exit(0);
  }
  ::close(fds[1]);
  char answer = 0;
  bool in_time = false;
  if (child > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_limit_ms);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd p{fds[0], POLLIN, 0};
      const int ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
      if (ready < 0 && errno == EINTR) continue;
      // A child that ended without a word (a crash in the library) counts as no answer.
      in_time = ready > 0;
      if (in_time && ::read(fds[0], &answer, 1) != 1) answer = 'n';
      break;
    }
    if (!in_time) ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(fds[0]);
  dlclose(lib);
  if (answer == 'y') return x_answer::yes;
  return child > 0 && !in_time ? x_answer::silent : x_answer::no;
}

// Qt's keys of its windows platforms, as the plugins' metadata give them.
bool plugin_has_key(const QString& file, const QString& name) {
  const QJsonObject meta = QPluginLoader(file).metaData();
  if (!meta.value(QStringLiteral("IID")).toString().contains(QStringLiteral("QPlatformIntegrationFactoryInterface")))
    return false;
  const QJsonArray keys = meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
  for (const QJsonValue& key : keys)
    if (key.toString().compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

std::string this_program_folder() {
  std::string self(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0) return {};
  self.resize(static_cast<std::size_t>(n));
  return self.substr(0, self.rfind('/'));
}

// The "DISPLAY=..." of an X platform's reason, "" when it shows windows.
std::string x_reason() {
  const std::string display = env_text("DISPLAY");
  if (display.empty()) return "no DISPLAY";
  const std::string head = "DISPLAY=" + display + ": ";
  if (!platform_plugin_installed("xcb")) return head + "Qt's platform plugin for X (xcb) is not installed";
  switch (ask_x_display(display.c_str())) {
    case x_answer::yes: return {};
    case x_answer::silent: return head + "the X server gives no answer within " + answer_limit_text;
    case x_answer::no: break;
  }
  return head + "no X server answers";
}

std::string wayland_reason(const std::string& platform) {
  const std::string display = env_text("WAYLAND_DISPLAY");
  if (display.empty()) return "no WAYLAND_DISPLAY";
  const std::string head = "WAYLAND_DISPLAY=" + display + ": ";
  if (!platform_plugin_installed(platform))
    return head + "Qt's platform plugin for Wayland (" + platform +
           ", package qt6-wayland) is not installed";
  if (!wayland_display_answers(display.c_str())) return head + "no compositor answers";
  return {};
}

// Why one platform of a QT_QPA_PLATFORM list (with its ":options") shows
// no windows, "" when it does.
std::string platform_reason(std::string_view asked) {
  const std::string name(asked.substr(0, asked.find(':')));
  if (name == "offscreen" || name == "minimal") return "Qt's platform " + name + " shows no window";
  if (name == "xcb") return x_reason();
  if (name == "wayland" || name.starts_with("wayland-")) return wayland_reason(name);
  if (!platform_plugin_installed(name)) return "Qt's platform plugin " + name + " is not installed";
  return {};
}

}  // namespace

bool x_display_answers(const char* display) { return ask_x_display(display) == x_answer::yes; }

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
  // Not blocking: a socket whose queue is full counts as not answering.
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return false;
  const bool answers = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(s);
  return answers;
}

bool platform_plugin_installed(const std::string& name) {
  std::vector<QString> folders;
  const QString own_path = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!own_path.isEmpty()) folders.push_back(own_path);
  for (const QString& path : qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
    folders.push_back(path + QStringLiteral("/platforms"));
  folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  folders.push_back(QString::fromStdString(this_program_folder()) + QStringLiteral("/platforms"));
  const QString key = QString::fromStdString(name);
  for (const QString& folder : folders) {
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.so")}, QDir::Files);
    for (const QFileInfo& file : files)
      if (plugin_has_key(file.absoluteFilePath(), key)) return true;
  }
  return false;
}

std::string why_no_windows(int argc, char** argv) {
  std::string_view asked;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) asked = argv[i + 1];
  if (asked.empty() && !empty(std::getenv("QT_QPA_PLATFORM"))) asked = std::getenv("QT_QPA_PLATFORM");
  std::vector<std::string> reasons;
  if (asked.empty()) {
    // Qt takes X where DISPLAY is set and Wayland where WAYLAND_DISPLAY is.
    const bool x = !empty(std::getenv("DISPLAY")), wayland = !empty(std::getenv("WAYLAND_DISPLAY"));
    if (!x && !wayland) return "no DISPLAY";
    if (x) reasons.push_back(x_reason());
    if (wayland) reasons.push_back(wayland_reason("wayland"));
  } else {
    // Qt tries the platforms of a list in turn and takes the first that opens.
    while (!asked.empty()) {
      const std::size_t end = asked.find(';');
      reasons.push_back(platform_reason(asked.substr(0, end)));
      asked.remove_prefix(end == std::string_view::npos ? asked.size() : end + 1);
    }
  }
  std::string why;
  for (const std::string& reason : reasons) {
    if (reason.empty()) return {};
    why += (why.empty() ? "" : "; ") + reason;
  }
  return why.empty() ? "no DISPLAY" : why;
}

bool windows_can_be_shown(int argc, char** argv) { return why_no_windows(argc, argv).empty(); }

}  // namespace gorvo::platform
