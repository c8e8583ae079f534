// The test programs keep to settings folders of their own: a file dialog's
// history and the program's settings never reach the files of the user who
// runs the tests.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <string>

#include "tests/support/test_env.h"

using gorvo::test::TestEnv;

namespace {

bool inside(const QString& path, const std::string& folder) {
  const QString root = QDir(QString::fromStdString(folder)).canonicalPath();
  const QString file = QFileInfo(path).absolutePath();
  return !root.isEmpty() && QDir(file).canonicalPath().startsWith(root);
}

}  // namespace

TEST(TestConfigFolders, QtSettingsAndFileDialogHistoryStayInTheTestsFolder) {
  const std::string home = gorvo::test::test_config_home();
  ASSERT_FALSE(home.empty());
  EXPECT_FALSE(QString::fromStdString(home).startsWith(QDir::homePath() + "/.config"));
  EXPECT_TRUE(inside(QSettings(QSettings::UserScope, "QtProject").fileName(), home));

  // A file dialog writes its history ("lastVisited") when it goes.
  QTemporaryDir visited;
  {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(visited.path());
  }
  QSettings qt(QSettings::UserScope, "QtProject");
  qt.sync();
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(home) + "/QtProject.conf"));
  EXPECT_TRUE(inside(qt.fileName(), home));
}

TEST(TestConfigFolders, ProgramSettingsOutsideATestEnvStayInTheTestsFolder) {
  const std::string home = gorvo::test::test_config_home();
  {
    TestEnv env;
    EXPECT_EQ(qgetenv("GORVO_CONFIG_DIR").toStdString(), env.config_dir());
  }
  // After a test's own folder is gone, the program's settings go to the
  // test program's folder, never to the user's.
  EXPECT_TRUE(inside(QString::fromLocal8Bit(qgetenv("GORVO_CONFIG_DIR")) + "/gorvo.ini", home));
}
