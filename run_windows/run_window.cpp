#include "run_windows/run_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QGuiApplication>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>

#include "frame/message_dialog.h"
#include "frame/message_list.h"
#include "frame/run_control.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "platform/dialogs.h"
#include "simulation/run_job.h"

namespace platform = gorvo::platform;

TGVOmain* GVOmain = nullptr;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Clears `running` however do_it is left (a fatal error passes through).
struct running_guard {
  bool& flag;
  ~running_guard() { flag = false; }
};

// Milliseconds of a monotonic clock. The coarse clock is read once a
// simulated day: it costs a fraction of the precise one, and a refresh
// rate needs no more than its few milliseconds of resolution.
long long coarse_now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Without a screen nothing a run shows is ever seen: the window keeps its
// state but is not painted while the run goes on.
bool headless() { return QGuiApplication::platformName() == "offscreen"; }

}  // namespace

TGVOmain::TGVOmain(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("GVOmain");
  setWindowTitle("GORVO");

  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  // A long run writes thousands of lines: one height for all of them keeps
  // adding a line and scrolling to it from measuring every line again.
  ListBox1->setUniformItemSizes(true);
  Button1 = new QPushButton("&stop", this);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton("&end", this);
  Button2->setObjectName("Button2");
  Button2->setEnabled(false);
  GORVO_Lauf = new QLabel("GORVO_RUN", this);
  GORVO_Lauf->setObjectName("GORVO_Lauf");
  simdat = new QLabel("------", this);
  simdat->setObjectName("simdat");
  UpDown1 = new QSpinBox(this);
  UpDown1->setObjectName("UpDown1");
  UpDown1->setRange(1, 9);
  UpDown1->setWrapping(true);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  MaskEdit1 = new QLineEdit(this);
  MaskEdit1->setObjectName("MaskEdit1");
  MaskEdit1->setInputMask("9;_");
  MaskEdit1->setReadOnly(true);
  MaskEdit1->setMaximumWidth(30);
  MaskEdit1->setText("1");
  Button3 = new QPushButton("s&tep", this);
  Button3->setObjectName("Button3");
  Label4 = new QLabel("Version:", this);
  Label4->setObjectName("Label4");
  Label2 = new QLabel("Version:", this);
  Label2->setObjectName("Label2");

  auto* top = new QVBoxLayout(this);
  top->addWidget(GORVO_Lauf);
  top->addWidget(ListBox1, 1);
  top->addWidget(simdat);
  top->addWidget(ProgressBar1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(Button3);
  buttons->addWidget(MaskEdit1);
  buttons->addWidget(UpDown1);
  buttons->addWidget(Button2);
  top->addLayout(buttons);
  auto* version = new QHBoxLayout;
  version->addWidget(Label4);
  version->addWidget(Label2, 1);
  top->addLayout(version);
  resize(395, 420);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(UpDown1, &QSpinBox::valueChanged, this, [this] { UpDown1Click(); });

  refresh_timer_ = new QTimer(this);
  refresh_timer_->setSingleShot(true);
  connect(refresh_timer_, &QTimer::timeout, this, [this] { refresh_view(); });

  // The day loop breathes through this window. Processing events costs many
  // simulated days, so a going run has them processed at the refresh rate;
  // a stepped run every day, so that each step shows. While a run is held
  // the pump sleeps until an event arrives instead of spinning.
  up_calls.process_pending_events = [this](bool wait) {
    if (wait) {
      refresh_view();
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      return;
    }
    if (!run_control.step_mode && !refresh_due()) return;
    refresh_view();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  };

  up_calls.run.clear_messages = [this] {
    ListBox1->clear();
    messages_pending_ = false;
  };
  up_calls.run.show_messages = [this] {
    messages_pending_ = true;
    view_changed();
  };
  up_calls.run.shown_message_count = [this] { return ListBox1->count(); };
  up_calls.run.show_run_label = [this](const std::string& text) { GORVO_Lauf->setText(qs(text)); };
  up_calls.run.show_sim_day = [this](int day, int year) {
    sim_day_ = day;
    sim_year_ = year;
    date_pending_ = true;
    view_changed();
  };
  up_calls.run.show_progress = [this](int percent) {
    progress_ = percent;
    view_changed();
  };
  up_calls.run.set_width = [this](int pixels) { resize(pixels, height()); };

  up_calls.show_modeless = [this](const std::string& caption, const std::string& text) {
    if (platform::unattended()) {
      std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
      std::fflush(stderr);
      return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, qs(caption), qs(text), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
  };

  activated = false;
}

TGVOmain::~TGVOmain() {
  up_calls.process_pending_events = nullptr;
  up_calls.run = run_window_view{};
  up_calls.show_modeless = nullptr;
  if (GVOmain == this) GVOmain = nullptr;
}

bool TGVOmain::refresh_due() {
  const long long now = coarse_now_ms();
  if (last_refresh_ms_ >= 0 && now - last_refresh_ms_ < refresh_interval_ms) return false;
  last_refresh_ms_ = now;
  return true;
}

void TGVOmain::view_changed() {
  if (!running) {
    refresh_view();
    return;
  }
  if (!refresh_timer_->isActive()) refresh_timer_->start(refresh_interval_ms);
}

void TGVOmain::refresh_view() {
  if (date_pending_) {
    date_pending_ = false;
    simdat->setText(qs(sim_day_text(sim_day_, sim_year_)));
  }
  if (progress_ >= 0) {
    ProgressBar1->setValue(progress_);
    progress_ = -1;
  }
  if (messages_pending_) {
    messages_pending_ = false;
    show_message_list();
  }
}

void TGVOmain::show_message_list() {
  // Rebuilding the whole list at each refresh would cost more than the
  // simulation itself, so only what changed is touched.
  if (msg_lines_dropped < shown_dropped_ || static_cast<std::size_t>(ListBox1->count()) != shown_lines_.size()) {
    ListBox1->clear();
    shown_lines_.clear();
    shown_dropped_ = msg_lines_dropped;
  }
  // The lines the message list has dropped since the last refresh leave the
  // window too (behind the heading), so that it holds no more than the list.
  if (const std::size_t gone = msg_lines_dropped - shown_dropped_; gone > 0) {
    if (shown_lines_.size() > 1 + gone) {
      ListBox1->model()->removeRows(1, static_cast<int>(gone));
      shown_lines_.erase(shown_lines_.begin() + 1, shown_lines_.begin() + 1 + static_cast<std::ptrdiff_t>(gone));
    } else {
      ListBox1->clear();
      shown_lines_.clear();
    }
    shown_dropped_ = msg_lines_dropped;
  }
  if (msg_list.size() < shown_lines_.size()) {
    ListBox1->clear();
    shown_lines_.clear();
  }
  // Earlier lines are only rewritten together with new lines being added, so
  // a list of unchanged length is as shown.
  if (msg_list.size() == shown_lines_.size()) return;
  const std::hash<std::string> hash;
  for (std::size_t i = 0; i < shown_lines_.size(); ++i) {
    const std::size_t h = hash(msg_list[i]);
    if (shown_lines_[i] == h) continue;  // earlier lines are rewritten, never removed
    shown_lines_[i] = h;
    ListBox1->item(static_cast<int>(i))->setText(qs(msg_list[i]));
  }
  for (std::size_t i = shown_lines_.size(); i < msg_list.size(); ++i) {
    ListBox1->addItem(qs(msg_list[i]));
    shown_lines_.push_back(hash(msg_list[i]));
  }
  if (ListBox1->count() > 0) {
    ListBox1->setCurrentRow(ListBox1->count() - 1);
    ListBox1->scrollToBottom();
  }
}

bool TGVOmain::do_it() {
  if (const char* going = running ? run_going_text : run_refused_because()) {
    // Called from the events of a run on the stack: a second run would enter
    // that run's day loop and tear down what it stands on. The runs of a
    // pool write into the same tables and catalogues.
    outcome = {job_outcome::end::refused, going, 1, false};
    job_abandoned = true;
    std::fprintf(stderr, "gorvo: %s\n", going);
    return false;
  }
  if (activated) close_waiting_window();

  reset_run_control();
  running = true;
  running_guard guard{running};

  // A going run can be held, also when the window was not activated again
  // since the last run disabled the button at its end.
  Button1->setText("wait");
  Button1->setEnabled(true);
  Button2->setText("end");
  ProgressBar1->setValue(0);
  Label2->setText(qs(program_version()));
  resize(395, height());

  // Headless nobody sees the window: it keeps its state but is not painted
  // (again once when the run has ended), and showing it would only make the
  // platform complain about what it cannot do.
  if (headless()) setUpdatesEnabled(false);
  if (!platform::unattended()) {
    show();
    raise();
  }
  QCoreApplication::processEvents();

  activated = true;
  last_refresh_ms_ = -1;
  {
    struct view_guard {
      TGVOmain& w;
      ~view_guard() {
        w.refresh_view();
        w.setUpdatesEnabled(true);
      }
    } shown_at_end{*this};
    outcome = batch_reading ? gorvo_go(run_job, *batch_reading) : gorvo_go(run_job, batch_line);
    job_abandoned = !outcome.ok();
  }
  Button2->setEnabled(true);
  Button1->setEnabled(false);
  running = false;
  if (!outcome.end_requested && !simparm.waite_mode) Button2Click();
  return true;
}

job_outcome TGVOmain::run(const std::string& line) {
  // The line of a run still going stays as it was run.
  if (!running) {
    batch_line = line;
    batch_reading.reset();
  }
  do_it();
  return outcome;
}

void TGVOmain::close_waiting_window() {
  job_parts::current().result_list_close();
  close();
  activated = false;
}

void TGVOmain::Button1Click() {
  const bool resuming = run_control.run_paused;
  if (resuming) {
    if (std::optional<long long> rows = job_parts::current().reconnect_result_table())
      platform::show_message("RESLT TAB reconnected", "RecordCount=" + std::to_string(*rows));
  }
  run_control.run_paused = !run_control.run_paused;
  // A held run may stay held for long, or never be resumed: what it has
  // written so far is committed now.
  if (run_control.run_paused) job_parts::current().commit_results();
  Button1->setText(run_control.run_paused ? "go on" : "wait");
  Button2->setEnabled(run_control.run_paused);
  if (resuming) run_control.step_mode = false;
}

void TGVOmain::Button2Click() {
  // The request ends with the run it ends; a run that has ended needs none.
  if (running) run_abort = run_control.end_requested = true;
  job_parts::current().result_list_close();
  close();
  activated = false;
}

void TGVOmain::Button3Click() {
  run_control.run_paused = false;
  run_control.step_mode = true;
  run_control.steps_left = UpDown1->value();
  Button1->setText("go on");
  Button2->setEnabled(true);
}

void TGVOmain::UpDown1Click() { MaskEdit1->setText(QString::number(UpDown1->value())); }

void TGVOmain::closeEvent(QCloseEvent* event) {
  // Closed while a run is on the stack (held or going): nothing could resume
  // it any more, so the run ends at the next day boundary.
  if (running) run_abort = run_control.end_requested = true;
  activated = false;
  QWidget::closeEvent(event);
}

bool TGVOmain::event(QEvent* e) {
  // Whatever brings the window to the front, the button says what pressing
  // it does to the run as it is: a held (or stepping) run goes on, a going
  // one holds. After the run there is nothing to hold.
  if (e->type() == QEvent::WindowActivate && running) {
    Button1->setText(run_control.run_paused || run_control.step_mode ? "go on" : "wait");
    Button1->setEnabled(true);
  }
  return QWidget::event(e);
}
