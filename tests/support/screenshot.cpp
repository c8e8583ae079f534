#include "tests/support/screenshot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace gorvo::test {

void screenshot(QWidget& window, const std::string& state) {
  if (!window.isVisible()) window.show();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

  const QString name = window.objectName().isEmpty() ? QStringLiteral("window") : window.objectName();
  const QRect frame = window.frameGeometry();
  EXPECT_LE(frame.width(), 1280) << name.toStdString() << " is wider than a 1280x800 screen";
  EXPECT_LE(frame.height(), 800) << name.toStdString() << " is taller than a 1280x800 screen";

  const QByteArray dir = qgetenv("GORVO_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(dir));
  QString file = name;
  if (!state.empty()) file += QLatin1Char('_') + QString::fromStdString(state);
  const QString path = QDir(QString::fromUtf8(dir)).filePath(file + QStringLiteral(".png"));
  EXPECT_TRUE(window.grab().save(path)) << "could not write " << path.toStdString();
}

}  // namespace gorvo::test
