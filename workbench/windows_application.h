#pragma once
// The application object of the window program (and of the tests that
// drive its windows): every event of every window passes its `notify`, so
// that whatever a window action throws ends there and nowhere else.
//
// In a window session a model error (`program_end`) that leaves an event
// handler ends that action only (`end_window_action`: its text into the
// message list and one box, what it made released, its window left open);
// any other error is shown in a box. The program goes on: only its own end
// (the main window closed, "exit", a start-up that cannot go on) ends it.
// A command-line run keeps its end: the run on the stack is asked to stop,
// the event loop ends, and the program exits with the end's status.
#include <QApplication>

#include <optional>

#include "platform/program_end.h"

class gorvo_application final : public QApplication {
 public:
  gorvo_application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // The end a command-line run met in an event handler, if any.
  const std::optional<gorvo::platform::program_end>& command_line_end() const { return command_line_end_; }

 private:
  std::optional<gorvo::platform::program_end> command_line_end_;
};
