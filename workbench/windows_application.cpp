#include "workbench/windows_application.h"

#include <QWidget>

#include <cstdio>
#include <string>

#include "frame/state_records.h"
#include "platform/dialogs.h"
#include "widgets/window_guard.h"
#include "workbench/command_line_run.h"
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

}  // namespace

gorvo_application::gorvo_application(int& argc, char** argv) : QApplication(argc, argv) {}

bool gorvo_application::notify(QObject* receiver, QEvent* event) {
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
