#include "platform/dialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <cstdio>

namespace gorvo::platform {

namespace {

bool unattended_flag = false;
std::unique_ptr<dialog_host> installed;

// The log of a box nobody saw. A box that only informs is logged as its
// message: an answer after it would read as if someone had agreed. Where the
// answer decides something (a question, a dialog), the log says that the
// default was taken, or which answer a test gave.
void echo(const shown_box& b, bool scripted) {
  std::string how;
  if (scripted)
    how = " (scripted answer: " + answer_name(b.given) + ")";
  else if (b.is_dialog || b.given != answer::ok)
    how = " (nobody to answer: the default " + answer_name(b.given) + " holds)";
  std::fprintf(stderr, "gorvo %s [%s]: %s%s\n", b.is_dialog ? "dialog" : "message", b.caption.c_str(),
               b.text.c_str(), how.c_str());
}

answer unattended_answer(shown_box b) {
  b.given = b.default_answer;
  echo(b, false);
  return b.given;
}

QMessageBox::StandardButton to_qt(answer a) {
  switch (a) {
    case answer::ok: return QMessageBox::Ok;
    case answer::cancel: return QMessageBox::Cancel;
    case answer::yes: return QMessageBox::Yes;
    case answer::no: return QMessageBox::No;
    case answer::abort: return QMessageBox::Abort;
    case answer::retry: return QMessageBox::Retry;
    case answer::ignore: return QMessageBox::Ignore;
    case answer::none: break;
  }
  return QMessageBox::NoButton;
}

answer from_qt(int b) {
  switch (b) {
    case QMessageBox::Ok: return answer::ok;
    case QMessageBox::Cancel: return answer::cancel;
    case QMessageBox::Yes: return answer::yes;
    case QMessageBox::No: return answer::no;
    case QMessageBox::Abort: return answer::abort;
    case QMessageBox::Retry: return answer::retry;
    case QMessageBox::Ignore: return answer::ignore;
    default: return answer::none;
  }
}

// A modal box on the offscreen platform could never be answered: treat it as unattended.
bool can_show_windows() {
  if (unattended_flag) return false;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  return QGuiApplication::platformName() != QLatin1String("offscreen");
}

shown_box box_of(const message_box& box) {
  return {box.caption, box.text, false, default_of(box), answer::none};
}

shown_box box_of(QDialog& dialog, answer default_answer) {
  return {dialog.windowTitle().toStdString(), dialog.metaObject()->className(), true, default_answer,
          answer::none};
}

}  // namespace

std::string answer_name(answer a) {
  switch (a) {
    case answer::ok: return "OK";
    case answer::cancel: return "Cancel";
    case answer::yes: return "Yes";
    case answer::no: return "No";
    case answer::abort: return "Abort";
    case answer::retry: return "Retry";
    case answer::ignore: return "Ignore";
    case answer::none: break;
  }
  return "none";
}

std::vector<answer> buttons::list() const {
  std::vector<answer> out;
  for (answer a : {answer::ok, answer::yes, answer::no, answer::abort, answer::retry, answer::ignore, answer::cancel})
    if (has(a)) out.push_back(a);
  return out;
}

answer default_of(const message_box& box) {
  if (box.shown.has(box.default_answer)) return box.default_answer;
  std::vector<answer> all = box.shown.list();
  return all.empty() ? answer::ok : all.front();
}

// ---------------------------------------------------------------- Qt

answer qt_dialogs::show(const message_box& box) {
  if (!can_show_windows()) return unattended_answer(box_of(box));
  QMessageBox::Icon kind = QMessageBox::NoIcon;
  switch (box.kind) {
    case icon::information: kind = QMessageBox::Information; break;
    case icon::warning: kind = QMessageBox::Warning; break;
    case icon::critical: kind = QMessageBox::Critical; break;
    case icon::question: kind = QMessageBox::Question; break;
    case icon::none: break;
  }
  QMessageBox::StandardButtons set;
  std::vector<answer> all = box.shown.list();
  if (all.empty()) all.push_back(answer::ok);
  for (answer a : all) set |= to_qt(a);
  QMessageBox m(kind, QString::fromStdString(box.caption), QString::fromStdString(box.text), set,
                QApplication::activeWindow());
  m.setDefaultButton(to_qt(default_of(box)));
  int r = m.exec();
  answer given = from_qt(r);
  // Closed with Escape or the window's close button when there is no Cancel.
  return given == answer::none ? default_of(box) : given;
}

answer qt_dialogs::exec(QDialog& dialog, answer default_answer) {
  if (!can_show_windows()) {
    shown_box b = box_of(dialog, default_answer);
    answer a = unattended_answer(b);
    dialog.done(a == answer::ok || a == answer::yes ? QDialog::Accepted : QDialog::Rejected);
    return a;
  }
  return dialog.exec() == QDialog::Accepted ? answer::ok : answer::cancel;
}

// ---------------------------------------------------------------- scripted

void scripted_dialogs::answer_next(answer a) {
  queue_.push_back([a](const shown_box&, QDialog*) { return a; });
}

void scripted_dialogs::answer_next(action act) { queue_.push_back(std::move(act)); }

answer scripted_dialogs::next(shown_box& box, QDialog* dialog) {
  if (queue_.empty()) {
    box.given = box.default_answer;
  } else {
    action act = std::move(queue_.front());
    queue_.pop_front();
    box.given = act(box, dialog);
  }
  return box.given;
}

answer scripted_dialogs::show(const message_box& m) {
  shown_box box = box_of(m);
  next(box, nullptr);
  log_.push_back(box);
  if (echo_) echo(box, true);
  return box.given;
}

answer scripted_dialogs::exec(QDialog& dialog, answer default_answer) {
  shown_box box = box_of(dialog, default_answer);
  constexpr int untouched = -0x4711;
  dialog.setResult(untouched);
  answer a = next(box, &dialog);
  if (dialog.result() != untouched) {
    box.given = dialog.result() == QDialog::Accepted ? answer::ok : answer::cancel;
  } else {
    dialog.done(a == answer::ok || a == answer::yes ? QDialog::Accepted : QDialog::Rejected);
  }
  log_.push_back(box);
  if (echo_) echo(box, true);
  return box.given;
}

// ---------------------------------------------------------------- the active host

dialog_host& dialogs() {
  static qt_dialogs built_in;
  return installed ? *installed : built_in;
}

std::unique_ptr<dialog_host> install_dialogs(std::unique_ptr<dialog_host> host) {
  std::unique_ptr<dialog_host> previous = std::move(installed);
  installed = std::move(host);
  return previous;
}

answer show_message(const message_box& box) { return dialogs().show(box); }

answer show_message(const std::string& caption, const std::string& text, buttons shown, answer default_answer) {
  return dialogs().show(message_box{caption, text, shown, default_answer, icon::none});
}

answer exec_dialog(QDialog& dialog, answer default_answer) { return dialogs().exec(dialog, default_answer); }

bool unattended() { return unattended_flag; }
void set_unattended(bool on) { unattended_flag = on; }

}  // namespace gorvo::platform
