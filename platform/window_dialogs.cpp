// The hosts of the dialog door that handle windows: the Qt host and the
// scripted host of the tests. They need the window library; the door and its
// built-in host (platform/dialogs.cpp) do not.
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include "platform/dialogs.h"

namespace gorvo::platform {

namespace {

QMessageBox::StandardButton to_qt(answer a) {
  switch (a) {
    case answer::ok: return QMessageBox::Ok;
    case answer::cancel: return QMessageBox::Cancel;
    case answer::yes: return QMessageBox::Yes;
    case answer::no: return QMessageBox::No;
    case answer::abort: return QMessageBox::Abort;
    case answer::retry: return QMessageBox::Retry;
    case answer::ignore: return QMessageBox::Ignore;
    // No answer maps to NoButton, which adds nothing when or-ed into a button set.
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
    // Any other code becomes none, by which show() recognises a box closed without a usable
    // button.
    default: return answer::none;
  }
}

// A modal box on the offscreen platform could never be answered: treat it as unattended.
bool can_show_windows() {
  if (unattended()) return false;
  // Widgets need a QApplication; the cast also gives null when there is no application object at
  // all or only a QCoreApplication.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// Describes a dialog by its window title and its meta-object's class name; a subclass without
// Q_OBJECT therefore appears under its base class's name. No answer is given yet.
shown_box box_of(QDialog& dialog, answer default_answer) {
  return {dialog.windowTitle().toStdString(), dialog.metaObject()->className(), true, default_answer,
          answer::none};
}

}  // namespace

// ---------------------------------------------------------------- Qt

answer qt_dialogs::show(const message_box& box) {
  if (!can_show_windows()) return unattended_answer(shown_box_of(box));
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
  // A box that asks for no buttons gets a single Ok.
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
    // The dialog is finished although it was never shown, so that its result and signals agree
    // with the answer. Only ok and yes accept; retry, for instance, rejects the dialog but is
    // still returned as retry.
    dialog.done(a == answer::ok || a == answer::yes ? QDialog::Accepted : QDialog::Rejected);
    return a;
  }
  return dialog.exec() == QDialog::Accepted ? answer::ok : answer::cancel;
}

// ---------------------------------------------------------------- scripted

void scripted_dialogs::answer_next(answer a) {
  // A fixed answer is wrapped as an action, so answers and actions share one queue and are used in
  // the order they were added.
  queue_.push_back([a](const shown_box&, QDialog*) { return a; });
}

void scripted_dialogs::answer_next(action act) { queue_.push_back(std::move(act)); }

answer scripted_dialogs::next(shown_box& box, QDialog* dialog) {
  if (queue_.empty()) {
    box.given = box.default_answer;
  } else {
    action act = std::move(queue_.front());
    // The action leaves the queue before it runs, so one that opens a further box takes the next
    // entry and not itself. With an empty queue the default answer is given.
    queue_.pop_front();
    box.given = act(box, dialog);
  }
  return box.given;
}

answer scripted_dialogs::show(const message_box& m) {
  shown_box box = shown_box_of(m);
  next(box, nullptr);
  log_.push_back(box);
  if (echo_) log_unseen_box(box, true);
  return box.given;
}

answer scripted_dialogs::exec(QDialog& dialog, answer default_answer) {
  shown_box box = box_of(dialog, default_answer);
  // A value that is neither Accepted (1) nor Rejected (0), set beforehand to show whether the
  // action closed the dialog itself.
  constexpr int untouched = -0x4711;
  dialog.setResult(untouched);
  answer a = next(box, &dialog);
  if (dialog.result() != untouched) {
    // The dialog's own result outranks what the action returned: an action that accepts the dialog
    // but returns cancel is recorded as ok.
    box.given = dialog.result() == QDialog::Accepted ? answer::ok : answer::cancel;
  } else {
    dialog.done(a == answer::ok || a == answer::yes ? QDialog::Accepted : QDialog::Rejected);
  }
  // Logged only now, so that the entry holds the final answer.
  log_.push_back(box);
  if (echo_) log_unseen_box(box, true);
  return box.given;
}

}  // namespace gorvo::platform
