// The program's application object, through which every event of every
// window passes: a model error that leaves any event handler (a click, a
// timer, the close of a window) ends that action only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>

#include "frame/fatal_error.h"
#include "frame/message_list.h"
#include "frame/state_records.h"
#include "platform/dialogs.h"
#include "tests/support/test_env.h"

using gorvo::test::TestEnv;

namespace {

// A window whose close meets a model error, as the forecast's chart windows
// do when the forecast they belong to cannot be calculated again.
class failing_window : public QWidget {
 protected:
  void closeEvent(QCloseEvent* e) override {
    QWidget::closeEvent(e);
    subtext = "/d/S__CLOSE.stc";
    fatal_error(1);
  }
};

bool list_holds(const std::string& part) {
  return std::any_of(msg_list.begin(), msg_list.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

}  // namespace

TEST(WindowsApplication, AModelErrorOutOfAnyEventEndsOnlyThatAction) {
  TestEnv env{TestEnv::plain};
  QWidget window;
  window.setWindowTitle("some window");
  auto* button = new QPushButton("go", &window);
  button->resize(80, 30);
  QObject::connect(button, &QPushButton::clicked, [] {
    subtext = "/d/S__CLICK.stc";
    fatal_error(1);
  });
  window.show();
  failing_window chart;
  chart.show();

  struct action {
    const char* name;
    std::function<void()> act;
    const char* file;
  };
  const action actions[] = {
      {"click",
       [&] {
         const QPoint at = button->rect().center();
         QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
         QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton,
                             Qt::NoButton, Qt::NoModifier);
         QApplication::sendEvent(button, &press);
         QApplication::sendEvent(button, &release);
       },
       "S__CLICK.stc"},
      {"timer",
       [&] {
         QEventLoop wait;
         QTimer::singleShot(0, &window, [] {
           subtext = "/d/S__TIMER.stc #7";
           fatal_error(15);
         });
         QTimer::singleShot(10, &wait, &QEventLoop::quit);
         wait.exec();
       },
       "S__TIMER.stc #7"},
      {"close", [&] { chart.close(); }, "S__CLOSE.stc"},
  };
  for (const action& a : actions) {
    SCOPED_TRACE(a.name);
    env.dialogs().clear_log();
    constexpr int going_on = 4711;
    bool escaped = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
      try {
        a.act();
      } catch (...) {
        escaped = true;
      }
      QTimer::singleShot(10, &loop, [&] { loop.exit(going_on); });
    });
    EXPECT_EQ(loop.exec(), going_on);  // an end of the program would have left the loop with its status
    EXPECT_FALSE(escaped);
    EXPECT_TRUE(window.isVisible());
    // One box, and the message list, name what was missing.
    ASSERT_EQ(env.dialogs().log().size(), 1u);
    EXPECT_NE(env.dialogs().log()[0].text.find(a.file), std::string::npos) << env.dialogs().log()[0].text;
    EXPECT_TRUE(list_holds(a.file));
  }
}
