// Main of the window rooms' tests (and the platform's, whose dialogs and
// maps need windows): Qt's window application on the tests' screen, so that
// window tests need no display.
#include <QApplication>

#include "tests/support/test_env.h"
#include "tests/support/test_screen.h"

int main(int argc, char** argv) {
  gorvo::test::use_test_screen();
  QApplication app(argc, argv);
  gorvo::test::fit_test_screen(app);
  return gorvo::test::run_all_tests(argc, argv);
}
