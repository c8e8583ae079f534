// A date box takes typed digits in the section clicked into: a year typed
// after a click into the year replaces the year, a day the day.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <string>

#include "platform/date_box.h"

namespace {

// A left click at `x` into the box's text.
void click_at(QLineEdit& text, int x) {
  const QPointF at(x, text.height() / 2);
  const QPointF global = text.mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(&text, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(&text, &release);
  QApplication::processEvents();
}

void type(QWidget& box, const std::string& digits) {
  for (const char c : digits) {
    const auto key = static_cast<Qt::Key>(Qt::Key_0 + (c - '0'));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(&box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(&box, &release);
  }
}

}  // namespace

TEST(DateBox, TypedDigitsReplaceTheSectionClickedInto) {
  struct case_ {
    const char* typed;
    int at_char;  // the click lands in the middle of this character of "01.01.2000"
    QDate expected;
  };
  const case_ cases[] = {
      {"2001", 8, QDate(2001, 1, 1)},
      {"1999", 6, QDate(1999, 1, 1)},
      {"15", 1, QDate(2000, 1, 15)},
      {"07", 3, QDate(2000, 7, 1)},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.typed);
    QDateEdit box;
    box.setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    box.setCalendarPopup(true);
    box.setDate(QDate(2000, 1, 1));
    gorvo::platform::select_section_on_click(box);
    gorvo::platform::select_section_on_click(box);  // once is enough: a second call adds nothing
    box.resize(160, box.sizeHint().height());
    box.show();
    box.activateWindow();
    QApplication::processEvents();
    auto* text = box.findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    const QFontMetrics metrics(text->font());
    const QString shown = text->text();
    ASSERT_EQ(shown, "01.01.2000");
    const int x = text->textMargins().left() + 2 + metrics.horizontalAdvance(shown.left(c.at_char)) +
                  metrics.horizontalAdvance(shown.at(c.at_char)) / 2;
    click_at(*text, x);
    type(box, c.typed);
    EXPECT_EQ(box.date(), c.expected) << box.date().toString("dd.MM.yyyy").toStdString();
  }
}
