/*
 * Shows a window, lets its layout settle, checks its frame against the screen and then, if a
 * folder is named, saves a picture of it.
 */
#include "tests/support/screenshot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace gorvo::test {

void screenshot(QWidget& window, const std::string& state) {
  if (!window.isVisible()) window.show();
  // Handling events can post new ones, such as layout and resize requests after the window is
  // shown, so several rounds run before the frame is measured.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

  const QString name = window.objectName().isEmpty() ? QStringLiteral("window") : window.objectName();
  // The tests' screen is 1280x800 (tests/support/screen_1280x800.json); at a
  // scale factor its logical size is smaller, and the window must still fit.
  const QRect frame = window.frameGeometry();
  const QScreen* screen = window.screen();
  const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  EXPECT_TRUE(avail.contains(frame)) << name.toStdString() << " (" << frame.x() << "," << frame.y() << " "
                                     << frame.width() << "x" << frame.height() << ") is not inside the screen ("
                                     << avail.width() << "x" << avail.height() << ")";

  const QByteArray dir = qgetenv("GORVO_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(dir));
  QString file = name;
  if (!state.empty()) file += QLatin1Char('_') + QString::fromStdString(state);
  const qreal scale = screen ? screen->devicePixelRatio() : 1.0;
  // Runs at different scales keep separate pictures: a window range_select in state basic gives
  // range_select_basic.png at ratio 1 and range_select_basic_x1.5.png at ratio 1.5.
  if (scale != 1.0) file += QStringLiteral("_x") + QString::number(scale);
  const QString path = QDir(QString::fromUtf8(dir)).filePath(file + QStringLiteral(".png"));
  EXPECT_TRUE(window.grab().save(path)) << "could not write " << path.toStdString();
}

}  // namespace gorvo::test
