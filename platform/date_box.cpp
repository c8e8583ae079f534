#include "platform/date_box.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>
#include <QString>

namespace gorvo::platform {

namespace {

class section_on_click final : public QObject {
 public:
  section_on_click(QDateTimeEdit& box, QLineEdit& text) : QObject(&box), box_(box), text_(text) {
    setObjectName(QString::fromLatin1(name));
  }
  static constexpr const char* name = "select_section_on_click";

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &text_ || event->type() != QEvent::MouseButtonRelease ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
      return false;
    // The text box ends its own handling of the release first (a click on
    // selected text ends in a bare caret there).
    QMetaObject::invokeMethod(this, [this] { select_caret_section(); }, Qt::QueuedConnection);
    return false;
  }

 private:
  void select_caret_section() {
    // A selection the user dragged is left as it is.
    if (text_.hasSelectedText()) return;
    // The press put the caret, and the box took the section it is in.
    const QDateTimeEdit::Section section = box_.currentSection();
    if (section != QDateTimeEdit::NoSection) box_.setSelectedSection(section);
  }

  QDateTimeEdit& box_;
  QLineEdit& text_;
};

}  // namespace

void select_section_on_click(QDateTimeEdit& box) {
  auto* text = box.findChild<QLineEdit*>();
  if (!text || box.findChild<QObject*>(QString::fromLatin1(section_on_click::name), Qt::FindDirectChildrenOnly))
    return;
  text->installEventFilter(new section_on_click(box, *text));
}

}  // namespace gorvo::platform
