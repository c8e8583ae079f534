// Main of the workbench's and the end-to-end tests: the window program's
// application object exists for the whole run, on the tests' screen, so
// that every event a test sends is handled as the program handles it
// (an error that leaves a window action ends there).
#include "tests/support/test_env.h"
#include "tests/support/test_screen.h"
#include "workbench/windows_application.h"

int main(int argc, char** argv) {
  gorvo::test::use_test_screen();
  gorvo_application app(argc, argv);
  gorvo::test::fit_test_screen(app);
  return gorvo::test::run_all_tests(argc, argv);
}
