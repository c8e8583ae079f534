// The folder chooser of the data path: where it starts, the path field, a
// typed path, and a new folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "platform/dialogs.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "widgets/small_dialogs.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// TestEnv's folders end with "/"; the chooser gives folders without it.
std::string bare(const std::string& dir) { return dir.substr(0, dir.size() - 1); }

// Checks the choice of the start folder alone, through a static function, so no chooser has to be
// opened.
TEST(PathChooser, StartsAtThePathElseItsNearestParentElseHome) {
  TestEnv env{TestEnv::plain};
  const std::string home = QDir::homePath().toStdString();
  struct row {
    std::string path, start;
  };
  // For "gone/deeper/" two levels are missing, so the search climbs twice and ends at the test
  // folder; for "gone" it climbs once. "?" and the relative path have no absolute parent to climb
  // to and give the home folder.
  for (const row& r : {row{env.data_path(), bare(env.data_path())},
                       row{env.dir() + "gone/deeper/", bare(env.dir())},
                       row{env.dir() + "gone", bare(env.dir())},
                       row{"/no_such_root_folder_of_gorvo/x", home},  // only "/" exists above it
                       row{"?", home},
                       row{"", home},
                       row{"relative/folder", home}})
    EXPECT_EQ(Tpath_sel::start_folder(r.path), r.start) << r.path;
}

TEST(PathChooser, StoredPathMissingStartsAtItsParentAndTheFieldFollowsTheList) {
  TestEnv env{TestEnv::plain};
  Tpath_sel chooser;
  // Set before show(), since the chooser takes its start folder from this path.
  chooser.org_path = env.dir() + "gone/gorvo_da/";
  chooser.show();
  // Lets the pending events of the window and its folder list run before the field is read. Each
  // pass lasts at most 20 ms, so the wait stays near 400 ms at worst.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  gorvo::test::screenshot(chooser);  // the stored path is missing
  EXPECT_EQ(chooser.path_text->text().toStdString(), bare(env.dir()));
  EXPECT_EQ(chooser.folder(), bare(env.dir()));
  // No events are processed after this call, so the field has to follow set_folder at once.
  chooser.set_folder(bare(env.data_path()));
  EXPECT_EQ(chooser.path_text->text().toStdString(), bare(env.data_path()));
  EXPECT_EQ(chooser.findChild<QPushButton*>("new_folder")->text(), "new folder");
  chooser.close();
}

TEST(PathChooser, ATypedFolderIsTakenAndAMissingOneRefused) {
  TestEnv env{TestEnv::plain};
  Tpath_sel chooser;
  // The first answer goes to the chooser itself. Its click on Button1 opens the message while this
  // handler is still running, and the message takes the second answer, so the order of the two
  // answer_next calls matters.
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog*) {
    chooser.path_text->setText(QString::fromStdString(env.dir() + "nowhere"));
    chooser.Button1->click();  // refused: the message, the chooser stays open
    EXPECT_EQ(chooser.result(), -0x4711);
    // Typed with a "/" at the end; choose() is expected to give the folder back without it.
    chooser.path_text->setText(QString::fromStdString(env.config_dir() + "/"));
    chooser.Button1->click();
    return platform::answer::ok;
  });
  env.dialogs().answer_next(platform::answer::ok);  // the message about the missing folder
  EXPECT_EQ(chooser.choose(env.data_path()), env.config_dir());
  ASSERT_EQ(env.dialogs().log().size(), 2u);
  // The message is entry 0 although the chooser was opened first: the inner box stands in the log
  // before the one that opened it.
  EXPECT_EQ(env.dialogs().log()[0].text, "the folder does not exist: " + env.dir() + "nowhere");
}

TEST(PathChooser, NewFolderIsMadeInTheShownFolderAndChosen) {
  TestEnv env{TestEnv::plain};
  Tpath_sel chooser;
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog*) {
    // Opens the name dialog, which the second queued answer fills in. When the click returns, the
    // new folder is expected to be the chosen one, so Button1 can accept it directly.
    chooser.new_folder->click();
    chooser.Button1->click();
    return platform::answer::ok;
  });
  env.dialogs().answer_next([&](const platform::shown_box& box, QDialog* d) {
    EXPECT_EQ(box.caption, "Enter name of the new folder");
    auto* name = static_cast<Tfget_db_name*>(d);
    name->db_name->setText("trial_2024");
    name->Button1->click();
    return platform::answer::ok;
  });
  EXPECT_EQ(chooser.choose(env.data_path()), env.data_path() + "trial_2024");
  EXPECT_TRUE(QFileInfo(QString::fromStdString(env.data_path() + "trial_2024")).isDir());

  // Cancelling the name makes nothing.
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog*) {
    chooser.new_folder->click();
    return platform::answer::cancel;
  });
  env.dialogs().answer_next(platform::answer::cancel);
  // A cancelled chooser gives back the path it was called with, unchanged, here still with its "/"
  // at the end.
  EXPECT_EQ(chooser.choose(env.data_path()), env.data_path());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(env.data_path() + "xxxxx")));
}

}  // namespace
