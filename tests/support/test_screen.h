// The tests' screen: a laptop's 1280x800 on Qt's offscreen platform, where
// every window must open inside it.
#pragma once

class QCoreApplication;

namespace gorvo::test {

// Before the application object: Qt's offscreen platform with the tests'
// screen, unless the environment names a platform already.
void use_test_screen();
// After it: windows are fitted to the screen as the program fits them.
void fit_test_screen(QCoreApplication& app);

}  // namespace gorvo::test
