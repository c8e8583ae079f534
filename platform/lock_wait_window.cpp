#include "platform/lock_wait_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/widget_naming.h"

namespace gorvo::platform {

namespace {

// Events are served at most about ten times a second.
constexpr long long serve_every_ms = 100;

long long now_ms() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

}  // namespace

std::string lock_wait_text(const std::string& file, const std::string& doing) {
  std::string who = doing.empty() ? "gorvo" : doing;
  if (who[0] >= 'a' && who[0] <= 'z') who[0] = static_cast<char>(who[0] - 'a' + 'A');
  return "Another program holds the database\n" + file + "\nlocked.\n" + who + " waits until it lets go of it.";
}

lock_wait_window::lock_wait_window() = default;
lock_wait_window::~lock_wait_window() = default;

void lock_wait_window::begin(const std::string& file, const std::string& doing) {
  stopped_ = false;
  waiting_ = true;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (!window_) {
    window_ = std::make_unique<QWidget>(nullptr, Qt::Dialog);
    named(window_.get(), "lock_wait", "TForm");
    window_->setWindowTitle(QString::fromLatin1(lock_wait_caption));
    // The other windows repaint, but take no input that could start
    // something else on the database while this waits.
    window_->setWindowModality(Qt::ApplicationModal);
    text_ = named(new QLabel, "lock_text", "TLabel");
    text_->setWordWrap(true);
    text_->setMinimumWidth(360);
    stop_ = named(new QPushButton(QString::fromLatin1(stop_waiting_caption)), "stop_waiting", "TButton");
    QObject::connect(stop_, &QPushButton::clicked, [this] { stopped_ = true; });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stop_);
    auto* layout = new QVBoxLayout(window_.get());
    layout->addWidget(text_);
    layout->addLayout(buttons);
  }
  text_->setText(QString::fromStdString(lock_wait_text(file, doing)));
  window_->adjustSize();
  window_->show();
  window_->raise();
  // Shown at once, not at the first round of events a tenth of a second on.
  QCoreApplication::processEvents();
  last_served_ms_ = now_ms();
}

bool lock_wait_window::go_on() {
  // A tenth of a second since the last round of events, then the next one.
  const long long rest = last_served_ms_ + serve_every_ms - now_ms();
  if (rest > 0) QThread::msleep(static_cast<unsigned long>(rest));
  QCoreApplication::processEvents();
  last_served_ms_ = now_ms();
  return !stopped_;
}

void lock_wait_window::end() {
  waiting_ = false;
  if (window_) window_->hide();
}

QWidget* lock_wait_window::window() const { return waiting_ ? window_.get() : nullptr; }

}  // namespace gorvo::platform
