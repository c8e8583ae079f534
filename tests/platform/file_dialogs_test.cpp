// File choices go through the scriptable dialog door.
#include <gtest/gtest.h>

#include <QFileDialog>

#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "tests/support/test_env.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

TEST(FileDialogs, AScriptedAnswerChoosesTheFileAndNoAnswerCancels) {
  TestEnv env;
  const std::string target = env.path("picked.db");
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    // EXPECT with the if below stands in for ASSERT_NE, which returns without a value and so
    // cannot be used in a lambda that returns an answer.
    EXPECT_NE(fd, nullptr);
    if (fd) platform::select_file(*fd, target);
    return platform::answer::ok;
  });
  auto chosen = platform::choose_save_file({"save as", env.dir(), "x.db", "databases (*.db)"});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, target);

  // The one scripted answer is used up, so this dialog gets the default and no file is chosen.
  EXPECT_FALSE(platform::choose_open_file({"open", env.dir(), {}, {}}).has_value());
}
