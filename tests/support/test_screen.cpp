/*
 * Chooses the Qt platform through the environment, which Qt reads when the application object is
 * constructed, and hands window fitting to the platform code.
 */
#include "tests/support/test_screen.h"

#include <QCoreApplication>

#include "gorvo_build_paths.h"
#include "platform/screen_fit.h"

namespace gorvo::test {

void use_test_screen() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" GORVO_SOURCE_DIR "/tests/support/screen_1280x800.json");
}

void fit_test_screen(QCoreApplication& app) { platform::install_screen_fit(app); }

}  // namespace gorvo::test
