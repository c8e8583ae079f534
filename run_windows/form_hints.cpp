/*
 * Calls get_hints once per window: an event filter owned by the form waits for the first Show
 * event, then removes itself.
 */
#include "run_windows/form_hints.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

std::function<void(const std::string&, QWidget&)> form_hints::get_hints;

namespace {

class first_show final : public QObject {
 public:
  explicit first_show(QWidget& form) : QObject(&form), form_(form) { form.installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &form_ && event->type() == QEvent::Show) {
      form_.removeEventFilter(this);
      if (form_hints::get_hints) form_hints::get_hints(form_.objectName().toStdString(), form_);
      // Deletion is put off because this object is still handling the event.
      deleteLater();
    }
    return false;
  }

 private:
  QWidget& form_;
};

}  // namespace

void hints_at_first_show(QWidget& form) { new first_show(form); }
