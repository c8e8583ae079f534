#include "workbench/windows_application.h"

#include <QWidget>

#include <cstdio>
#include <string>

#include "frame/message_dialog.h"
#include "frame/run_control.h"
#include "frame/state_records.h"
#include "platform/dialogs.h"
#include "widgets/window_guard.h"
#include "command_line/command_line_run.h"
#include "workbench/main_window.h"

namespace {

// The caption of the window whose action ended: the receiver's window, else
// the active one.
std::string caption_of(QObject* receiver) {
  QWidget* w = qobject_cast<QWidget*>(receiver);
  if (!w) w = QApplication::activeWindow();
  const QString title = w ? w->window()->windowTitle().trimmed() : QString();
  return title.isEmpty() ? std::string("GORVO") : title.toStdString();
}

// Events being handled: an event that starts while none is is a window
// action of its own; the events a dialog or a run handles on its way are
// parts of the action that opened it.
int events_on_stack = 0;

// A window action outside any run has ended: the abort its error boxes set
// and what it passed on to `run_abort` end with it. While a run goes, the
// flags are that run's.
struct window_action {
  window_action() { ++events_on_stack; }
  ~window_action() {
    if (--events_on_stack == 0 && !run_refused_because()) end_action_flags();
  }
  window_action(const window_action&) = delete;
  window_action& operator=(const window_action&) = delete;
};

}  // namespace

gorvo_application::gorvo_application(int& argc, char** argv) : QApplication(argc, argv) {}

bool gorvo_application::notify(QObject* receiver, QEvent* event) {
  const window_action action;
  try {
    return QApplication::notify(receiver, event);
  } catch (const gorvo::platform::program_end& end) {
    if (in_command_line_run()) {
      report_end(end);
      run_abort = true;
      if (!command_line_end_) command_line_end_ = end;
      QCoreApplication::exit(end.status);
    } else {
      end_window_action(end, caption_of(receiver));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gorvo: %s\n", e.what());
    gorvo::platform::show_message(caption_of(receiver), e.what());
  }
  return false;
}
