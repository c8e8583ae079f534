#pragma once
// The run window (`TGVOmain`, one instance, global `GVOmain`): where a run
// is started and watched. A caller stores a run line in `batch_line` and
// calls `do_it`, which runs the job and returns when it has ended. While the
// driver runs, the window shows the messages, the simulated day and the
// progress; its buttons pause ("stop"), step and end the run. The driver
// offers the window its events once a simulated day, so the buttons only set
// the flags the day loop polls. What the run shows is kept and put on the
// screen at most about ten times a second, when the events are processed;
// a held or stepped run is shown at once.
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "frame/job_record.h"
#include "frame/run_control.h"
#include "frame/run_line.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

class TGVOmain : public QWidget {
  Q_OBJECT

 public:
  // Connects the day loop's event pump, the job's view and the modeless
  // message window to this window (FormCreate).
  explicit TGVOmain(QWidget* parent = nullptr);
  ~TGVOmain() override;

  // Runs the job of `batch_line` and returns whether it ran; how it ended
  // is in `outcome`. The window of an earlier run that only waits to be
  // closed is closed first (its messages are in its message file). While a
  // run is still going (here, or a pool's) nothing runs: the outcome is
  // refused with `run_refused_because()` and the result is false.
  bool do_it();

  // `batch_line` := line, then do_it; how the job ended.
  job_outcome run(const std::string& line);

  std::string batch_line;  // the run line of the next run
  // The tokens of `batch_line` as the start-up read them from the program's
  // words (a GO line): the run takes this reading instead of reading the
  // line again. Dropped by run(), which gives a line of its own.
  std::optional<run_line_reading> batch_reading;
  bool running = false;    // a run started by do_it is under way
  bool activated = false;  // the window has run a job since it was last closed
  job_outcome outcome;     // how the last job ended
  bool job_abandoned = false;  // the last job did not end normally (see outcome)

  // Button handlers; public so that tests and callers can press them.
  void Button1Click();  // "stop" / "go on"
  void Button2Click();  // "end"
  void Button3Click();  // "step"
  void UpDown1Click();

  QListWidget* ListBox1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QLabel* GORVO_Lauf = nullptr;
  QLabel* simdat = nullptr;
  QSpinBox* UpDown1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLineEdit* MaskEdit1 = nullptr;
  QPushButton* Button3 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label4 = nullptr;

  // Shortest time between two refreshes of the window (and two rounds of its
  // events) during a run, in milliseconds.
  int refresh_interval_ms = 100;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* e) override;

 private:
  void show_message_list();
  // The window of the last run waits only for its "end": what "end" does.
  void close_waiting_window();
  // Puts what the run has shown since the last refresh into the widgets.
  void refresh_view();
  // Something to show arrived: shown at once outside a run, else at the
  // next refresh.
  void view_changed();
  bool refresh_due();
  // A hash of each line the list widget shows now: a long run writes tens of
  // thousands of lines, which the window need not hold twice.
  std::vector<std::size_t> shown_lines_;
  // `msg_lines_dropped` when the list widget last followed the message list.
  std::size_t shown_dropped_ = 0;

  // What the run has shown, kept until the next refresh.
  bool messages_pending_ = false;
  bool date_pending_ = false;
  int sim_day_ = 0, sim_year_ = 0;
  int progress_ = -1;  // -1: unchanged
  long long last_refresh_ms_ = -1;  // monotonic time of the last refresh
  // Refreshes a run that is not processed by the day loop's pump, as while
  // a modal dialog of the run waits for its answer.
  QTimer* refresh_timer_ = nullptr;
};

// The run window of the program; set by its owner (the program entry or a
// test), null while there is none.
extern TGVOmain* GVOmain;
