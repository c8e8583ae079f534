#include "frame/ui/run_window.h"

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
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdio>

#include "frame/message_dialog.h"
#include "frame/message_list.h"
#include "frame/run_control.h"
#include "frame/run_job.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/dialogs.h"

namespace platform = gorvo::platform;

TGVOmain* GVOmain = nullptr;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Clears `running` however do_it is left (a fatal error passes through).
struct running_guard {
  bool& flag;
  ~running_guard() { flag = false; }
};

}  // namespace

TGVOmain::TGVOmain(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("GVOmain");
  setWindowTitle("GORVO");

  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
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

  // The day loop breathes through this window. While a run is held the pump
  // sleeps until an event arrives instead of spinning.
  process_pending_events = [](bool wait) {
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
  };

  run_view.clear_messages = [this] { ListBox1->clear(); };
  run_view.show_messages = [this] { show_message_list(); };
  run_view.shown_message_count = [this] { return ListBox1->count(); };
  run_view.show_run_label = [this](const std::string& text) { GORVO_Lauf->setText(qs(text)); };
  run_view.show_sim_date = [this](const std::string& text) { simdat->setText(qs(text)); };
  run_view.show_progress = [this](int percent) { ProgressBar1->setValue(percent); };
  run_view.set_width = [this](int pixels) { resize(pixels, height()); };

  ok_dialog_modeless = [this](const std::string& caption, const std::string& text) {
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
  process_pending_events = nullptr;
  run_view = run_window_view{};
  ok_dialog_modeless = nullptr;
  if (GVOmain == this) GVOmain = nullptr;
}

void TGVOmain::show_message_list() {
  // Called once a simulated day: rebuilding the whole list each time would
  // cost more than the simulation itself, so only what changed is touched.
  if (msg_list.size() < shown_lines_.size() || static_cast<std::size_t>(ListBox1->count()) != shown_lines_.size()) {
    ListBox1->clear();
    shown_lines_.clear();
  }
  // Earlier lines are only rewritten together with new lines being added, so
  // a list of unchanged length is as shown.
  if (msg_list.size() == shown_lines_.size()) return;
  for (std::size_t i = 0; i < shown_lines_.size(); ++i) {
    if (shown_lines_[i] == msg_list[i]) continue;  // earlier lines are rewritten, never removed
    shown_lines_[i] = msg_list[i];
    ListBox1->item(static_cast<int>(i))->setText(qs(msg_list[i]));
  }
  if (shown_lines_.size() == msg_list.size()) return;
  for (std::size_t i = shown_lines_.size(); i < msg_list.size(); ++i) {
    ListBox1->addItem(qs(msg_list[i]));
    shown_lines_.push_back(msg_list[i]);
  }
  if (ListBox1->count() > 0) {
    ListBox1->setCurrentRow(ListBox1->count() - 1);
    ListBox1->scrollToBottom();
  }
}

bool TGVOmain::do_it() {
  reset_run_control();
  running = true;
  running_guard guard{running};

  Button1->setText("wait");
  Button2->setText("end");
  ProgressBar1->setValue(0);
  Label2->setText(qs(program_version()));
  resize(395, height());

  if (activated) {
    // The window of an earlier run still waits for the user; callers that
    // run many lines must learn that this one was not run.
    write_msg(run_skipped_text);
    show_message_list();
    std::fprintf(stderr, "gorvo: %s\n", run_skipped_text);
    return false;
  }

  // Headless nobody sees the window; showing it would only make the
  // platform complain about what it cannot do.
  if (!platform::unattended()) {
    show();
    raise();
  }
  QCoreApplication::processEvents();

  activated = true;
  job_abandoned = !gorvo_go(run_job, batch_line);
  Button2->setEnabled(true);
  Button1->setEnabled(false);
  running = false;
  if (!run_abort && !simparm.waite_mode) Button2Click();
  return true;
}

void TGVOmain::Button1Click() {
  const bool resuming = run_control.run_paused;
  if (resuming && job_hooks.reconnect_result_table) {
    if (std::optional<long long> rows = job_hooks.reconnect_result_table())
      platform::show_message("RESLT TAB reconnected", "RecordCount=" + std::to_string(*rows));
  }
  run_control.run_paused = !run_control.run_paused;
  // A held run may stay held for long, or never be resumed: what it has
  // written so far is committed now.
  if (run_control.run_paused && job_hooks.commit_results) job_hooks.commit_results();
  Button1->setText(run_control.run_paused ? "go on" : "wait");
  Button2->setEnabled(run_control.run_paused);
  if (resuming) run_control.step_mode = false;
}

void TGVOmain::Button2Click() {
  run_abort = true;
  if (job_hooks.result_list_close) job_hooks.result_list_close();
  close();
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
  if (running) run_abort = true;
  activated = false;
  QWidget::closeEvent(event);
}

bool TGVOmain::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    Button1->setText("wait");
    Button1->setEnabled(true);
  }
  return QWidget::event(e);
}
