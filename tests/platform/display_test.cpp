#include "platform/display.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QLibraryInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "tests/support/local_listener.h"
#include "tests/support/test_env.h"

using gorvo::test::local_listener;
using namespace gorvo::platform;

namespace {

// The variables that choose Qt's platform, set for one test and put back.
class display_environment {
 public:
  display_environment(std::map<const char*, std::string> values) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"}) {
      saved_[name] = qgetenv(name);
      had_[name] = qEnvironmentVariableIsSet(name);
      if (values.count(name))
        qputenv(name, QByteArray::fromStdString(values[name]));
      else
        qunsetenv(name);
    }
  }
  ~display_environment() {
    for (const auto& [name, value] : saved_)
      if (had_[name])
        qputenv(name, value);
      else
        qunsetenv(name);
  }

 private:
  std::map<const char*, QByteArray> saved_;
  std::map<const char*, bool> had_;
};

// The answer of `ask`, or the end of this test program when it has not
// come after a minute: a probe that waits without limit must not hang the
// suite.
template <class F>
auto guarded(F ask) {
  std::packaged_task<decltype(ask())()> task(ask);
  auto answer = task.get_future();
  std::thread(std::move(task)).detach();
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "the display probe has not returned after a minute\n");
    std::_Exit(1);
  }
  return answer.get();
}

std::string why_no_windows_here() {
  char name[] = "gorvo";
  char* argv[] = {name, nullptr};
  return why_no_windows(1, argv);
}

// An X server that refuses, one that accepts and never answers, one that
// accepts and hangs up: none is a display, and the probe returns.
TEST(Display, AnXServerThatDoesNotAnswerIsNone) {
  using b = local_listener::behaviour;
  const struct {
    const char* what;
    b behaviour;
    const char* says;
  } cases[] = {
      {"refuses", b::refuses, "no X server answers"},
      {"accepts and stays silent", b::stays_silent, "the X server gives no answer within 3 s"},
      {"accepts and closes", b::closes, "no X server answers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto listener = local_listener::x_display(c.behaviour);
    const std::string display = listener->display();
    EXPECT_FALSE(guarded([&] { return x_display_answers(display.c_str()); }));
    display_environment env({{"DISPLAY", display}});
    const std::string why = guarded(why_no_windows_here);
    EXPECT_EQ(why, "DISPLAY=" + display + ": " + c.says);
  }
}

// Where Qt would look for Wayland and the plugin is not there, the reason
// names the plugin: Qt would end the process on it.
TEST(Display, AWaylandSocketWithoutQtsPluginShowsNoWindows) {
  if (platform_plugin_installed("wayland")) GTEST_SKIP() << "Qt's Wayland plugin is installed here";
  gorvo::test::TestEnv world{gorvo::test::TestEnv::plain};
  const auto compositor = local_listener::unix_socket(world.path("wayland-7"), local_listener::behaviour::stays_silent);
  display_environment env({{"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", world.dir()}});
  EXPECT_TRUE(wayland_display_answers("wayland-7"));
  EXPECT_EQ(why_no_windows_here(),
            "WAYLAND_DISPLAY=wayland-7: Qt's platform plugin for Wayland (wayland, package qt6-wayland) is not installed");
}

TEST(Display, PlatformsAskedByName) {
  ASSERT_TRUE(platform_plugin_installed("offscreen"));  // every Qt has it
  EXPECT_FALSE(platform_plugin_installed("no-such-platform"));
  const struct {
    std::string asked;
    std::string why;
  } cases[] = {
      {"offscreen", "Qt's platform offscreen shows no window"},
      {"no-such-platform", "Qt's platform plugin no-such-platform is not installed"},
      {"no-such-platform;xcb", "Qt's platform plugin no-such-platform is not installed; no DISPLAY"},
      {"minimal:enable_fonts;no-such-platform", "Qt's platform minimal shows no window; Qt's platform plugin no-such-platform is not installed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    display_environment env({{"QT_QPA_PLATFORM", c.asked}});
    EXPECT_EQ(why_no_windows_here(), c.why);
  }
  display_environment none({});
  EXPECT_EQ(why_no_windows_here(), "no DISPLAY");
}

}  // namespace
