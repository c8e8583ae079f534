/*
 * Runs the printer choice and the print preview through the scripted dialogs of the test
 * environment, so that no window waits for a user.
 */
#include "platform/print_dialogs.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

TEST(PrintDialogs, PrinterChoiceIsAScriptableDialogCancelledByDefault) {
  TestEnv env{TestEnv::plain};
  QPrinter printer;
  // No answer is queued yet, so the dialog counts as cancelled. It is logged all the same and is
  // the first of the two entries checked below.
  EXPECT_FALSE(platform::choose_printer(printer, "print results"));
  env.dialogs().answer_next([](const platform::shown_box& box, QDialog* d) {
    EXPECT_EQ(box.caption, "print results");
    EXPECT_TRUE(qobject_cast<QPrintDialog*>(d));
    return platform::answer::ok;
  });
  EXPECT_TRUE(platform::choose_printer(printer, "print results"));
  ASSERT_EQ(env.dialogs().log().size(), 2u);
  EXPECT_TRUE(env.dialogs().log()[0].is_dialog);
}

TEST(PrintDialogs, PreviewIsAScriptableDialog) {
  TestEnv env{TestEnv::plain};
  QPrinter printer;
  env.dialogs().answer_next([](const platform::shown_box&, QDialog* d) {
    EXPECT_TRUE(qobject_cast<QPrintPreviewDialog*>(d));
    return platform::answer::ok;
  });
  EXPECT_TRUE(platform::print_preview(printer, [](QPrinter&) {}, "preview"));
  // The one queued answer went to the call before, so this preview ends as cancelled.
  EXPECT_FALSE(platform::print_preview(printer, [](QPrinter&) {}));
}

}  // namespace
