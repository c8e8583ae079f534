// Main of the model rooms' tests: Qt's core application, as in a
// command-line run, which loads no window library.
#include <QCoreApplication>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return gorvo::test::run_all_tests(argc, argv);
}
