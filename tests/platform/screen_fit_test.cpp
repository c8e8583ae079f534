// A message box on the tests' 1280x800 screen: whatever the length of its
// text, it stays a box of readable size whose text wraps, with its button in
// sight; the screen fitting of other windows does not wrap it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

#include <string>

#include "tests/support/screenshot.h"

namespace {

// Words of an export error, repeated to `length` characters.
QString error_text(int length) {
  const QString words = QStringLiteral(
      "the result table RS_DEMO_ was dropped while the viewer still showed it; the export to "
      "C:/data/results/export.csv could not read its rows (no such table: RS_DEMO_). ");
  QString text;
  while (text.size() < length) text += words;
  text.truncate(length);
  return text;
}

bool inside(const QWidget& inner, const QWidget& outer) {
  const QRect at(inner.mapTo(&outer, QPoint(0, 0)), inner.size());
  return outer.rect().contains(at);
}

}  // namespace

TEST(ScreenFit, AMessageBoxStaysAReadableBoxWhoseTextWraps) {
  struct case_ {
    const char* name;
    int length;
    bool wide;    // at least half the screen wide
    bool scrolls; // the text alone scrolls inside the box
  };
  const case_ cases[] = {
      {"short", 40, false, false},
      {"long", 3000, true, false},
      {"longer_than_the_screen", 30000, true, true},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("export 2 CSV"), error_text(c.length), QMessageBox::Ok);
    box.show();
    QApplication::processEvents();
    const QRect avail = box.screen()->availableGeometry();

    // Never the screen fitting's scroll area around the whole box.
    EXPECT_EQ(box.findChild<QScrollArea*>(QStringLiteral("screen_fit_scroll")), nullptr);
    EXPECT_LE(box.frameGeometry().width(), avail.width());
    EXPECT_LE(box.frameGeometry().height(), avail.height());
    if (c.wide) {
      EXPECT_GE(box.width(), avail.width() / 2);
    } else {
      EXPECT_LT(box.width(), avail.width() / 2);
    }

    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    if (c.length > 100) {
      EXPECT_TRUE(text->wordWrap());
      // Wrapped into lines within the box's width.
      EXPECT_GT(text->height(), 5 * text->fontMetrics().lineSpacing());
      EXPECT_LE(text->width(), box.width());
    }
    auto* scroll = qobject_cast<QScrollArea*>(text->parentWidget() ? text->parentWidget()->parentWidget() : nullptr);
    // A scaled screen holds less: there a long text may scroll as well.
    if (avail.width() >= 1280 || c.scrolls) {
      EXPECT_EQ(scroll != nullptr, c.scrolls);
    }
    if (!scroll) {
      // All of the text in sight.
      EXPECT_TRUE(inside(*text, box));
      EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    } else {
      EXPECT_TRUE(inside(*scroll, box));
      EXPECT_GT(scroll->height(), avail.height() / 2);
      EXPECT_EQ(text->width(), scroll->viewport()->width());
    }
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isVisible());
    EXPECT_TRUE(inside(*ok, box));
    gorvo::test::screenshot(box, c.name);
  }
}

// The window manager places a window once it is mapped, and a window shown
// again may come back a title bar lower than it was: moved below the screen
// just after it opened, at its first and at a later opening, the window is
// put back with its frame inside the screen.
TEST(ScreenFit, AWindowPlacedBelowTheScreenJustAfterItOpensIsPutBack) {
  QWidget w;
  w.setObjectName(QStringLiteral("placed_window"));
  const QRect avail = QApplication::primaryScreen()->availableGeometry();
  const int height = avail.height() - 100;
  w.resize(avail.width() / 2, height);
  for (int opening = 1; opening <= 3; ++opening) {
    SCOPED_TRACE(opening);
    w.show();
    QApplication::processEvents();
    ASSERT_EQ(w.height(), height);  // it fits: left as it is
    // What a window manager does after the fit: below by a title bar and more.
    w.move(w.pos() + QPoint(0, 120 + 20 * opening));
    QApplication::processEvents();
    const QRect frame = w.frameGeometry();
    EXPECT_TRUE(avail.contains(frame)) << frame.y() << "+" << frame.height();
    EXPECT_EQ(w.height(), height);
    gorvo::test::screenshot(w, opening == 1 ? "" : "again");
    w.hide();
  }
}

// Shown again, a window comes back where it was, though the window manager
// puts it a frame's border lower and to the right each time it is mapped.
TEST(ScreenFit, AWindowShownAgainComesBackWhereItWas) {
  QWidget w;
  w.setObjectName(QStringLiteral("shown_again"));
  w.resize(600, 400);
  w.show();
  QApplication::processEvents();
  w.move(150, 50);
  QApplication::processEvents();
  const QPoint where = w.pos();
  for (int opening = 2; opening <= 5; ++opening) {
    SCOPED_TRACE(opening);
    w.hide();
    w.show();
    QApplication::processEvents();
    w.move(w.pos() + QPoint(1, 20));  // the window manager's frame around it
    QApplication::processEvents();
    EXPECT_EQ(w.pos(), where);
  }
  // Moved on purpose while hidden: it opens there.
  w.hide();
  w.move(300, 100);
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.pos(), QPoint(300, 100));
}
