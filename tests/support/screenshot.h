// Pictures of windows for the people who review them, and the one size rule
// every window keeps: its frame fits a 1280x800 screen.
//
//   gorvo::test::screenshot(window);            // <objectName>.png
//   gorvo::test::screenshot(window, "basic");   // <objectName>_basic.png
//
// The window is shown and laid out first. The PNG goes into
// $GORVO_SCREENSHOT_DIR when that is set; the size check runs always and
// fails the calling test.
#pragma once

#include <string>

class QWidget;

namespace gorvo::test {

void screenshot(QWidget& window, const std::string& state = {});

}  // namespace gorvo::test
