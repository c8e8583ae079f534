// Shared main of every test binary: the program's application object exists
// for the whole run, on Qt's offscreen platform, so window tests need no
// display and every event a test sends is handled as the program handles it.
// A scripted answerer stands in for every message box, so that a test that
// reaches a box by accident gets the default answer instead of hanging.
#include <gtest/gtest.h>

#include <clocale>

#include "gorvo_build_paths.h"
#include "platform/dialogs.h"
#include "platform/screen_fit.h"
#include "tests/support/test_env.h"
#include "workbench/windows_application.h"

int main(int argc, char** argv) {
  // A laptop's screen, 1280x800: every window must open inside it.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" GORVO_SOURCE_DIR "/tests/support/screen_1280x800.json");
  gorvo_application app(argc, argv);
  gorvo::platform::install_screen_fit(app);
  // As the program does: numbers in texts never follow the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  gorvo::platform::install_dialogs(std::make_unique<gorvo::platform::scripted_dialogs>());
  gorvo::test::use_test_config_folders();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
