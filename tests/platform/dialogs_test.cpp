/*
 * These tests check that message boxes and modal dialogs get an answer without a user. The
 * fixture's dialog host holds a queue of answers: show_message and exec_dialog take the next one,
 * fall back to a default when the queue is empty, and leave an entry in the log. One test puts the
 * Qt host in its place with the unattended flag set, and the last checks that program_end carries
 * its status and text through a catch of std::exception.
 */
#include "platform/dialogs.h"

#include "platform/program_end.h"
#include "tests/support/test_env.h"

#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace gorvo::platform;
using gorvo::test::TestEnv;

namespace {

TEST(Dialogs, ScriptedAnswersThenDefaults) {
  TestEnv env{TestEnv::plain};
  env.dialogs().answer_next(answer::ok);
  env.dialogs().answer_next(answer::no);

  EXPECT_EQ(show_message("ERROR on opening table", "table GVOGRAS or INDEX on ITEM_IX missing"), answer::ok);
  EXPECT_EQ(show_message("Question", "move the rows?", answer::yes | answer::no, answer::yes), answer::no);
  // The queue is empty: each box gets its default.
  EXPECT_EQ(show_message("Question", "again?", answer::yes | answer::no, answer::yes), answer::yes);
  // No default is passed here, and yes is chosen from the three buttons.
  EXPECT_EQ(show_message("Question", "and?", answer::yes | answer::no | answer::cancel), answer::yes);
  EXPECT_EQ(show_message("x", "y", answer::retry | answer::cancel, answer::ok), answer::retry);  // ok not shown

  const auto& log = env.dialogs().log();
  // Boxes answered by default are logged too: two scripted and three defaulted make five.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].caption, "ERROR on opening table");
  EXPECT_EQ(log[0].text, "table GVOGRAS or INDEX on ITEM_IX missing");
  EXPECT_EQ(log[1].given, answer::no);
  EXPECT_EQ(log[1].default_answer, answer::yes);
  EXPECT_EQ(env.dialogs().pending(), 0u);
}

TEST(Dialogs, ModalDialogIsAnsweredWithoutShowing) {
  TestEnv env{TestEnv::plain};
  QDialog dialog;
  dialog.setWindowTitle("GORVO: runtime parameters");
  auto* edit = new QLineEdit(&dialog);
  bool accepted = false;
  // The signal shows that an ok answer really accepts the dialog, so slots connected to it run as
  // they would after a click.
  QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });

  // An action may fill the dialog before it answers.
  env.dialogs().answer_next([&](const shown_box& box, QDialog* d) {
    EXPECT_TRUE(box.is_dialog);
    EXPECT_EQ(d, &dialog);
    edit->setText("RS_DEMO_");
    return answer::ok;
  });
  EXPECT_EQ(exec_dialog(dialog), answer::ok);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(edit->text(), "RS_DEMO_");
  EXPECT_FALSE(dialog.isVisible());

  // An action that closes the dialog itself answers by how it closed it.
  env.dialogs().answer_next([](const shown_box&, QDialog* d) {
    // The dialog is already closed when the action returns, so its rejection counts and the ok
    // below is ignored.
    d->reject();
    return answer::ok;
  });
  EXPECT_EQ(exec_dialog(dialog), answer::cancel);
  EXPECT_EQ(exec_dialog(dialog, answer::cancel), answer::cancel);  // default
  ASSERT_EQ(env.dialogs().log().size(), 3u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "GORVO: runtime parameters");
}

TEST(Dialogs, QtHostNeverWaitsWhenUnattended) {
  TestEnv env{TestEnv::plain};
  // The fixture's host is kept here and must be put back at the end of the test.
  auto previous = install_dialogs(std::make_unique<qt_dialogs>());
  set_unattended(true);
  EXPECT_TRUE(unattended());
  EXPECT_EQ(show_message("WARNING", "REQUESTED DATABASE NOT AVAILABLE", answer::ok | answer::cancel,
                         answer::cancel),
            answer::cancel);
  QDialog dialog;
  EXPECT_EQ(exec_dialog(dialog, answer::ok), answer::ok);
  // The default also sets the dialog's own result, for callers that read result() afterwards.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  install_dialogs(std::move(previous));
}  // the fixture restores the flag

TEST(Dialogs, ProgramEndCarriesItsStatus) {
  try {
    throw program_end(3, " GVE 15:  error reading stc file  ");
  } catch (const std::exception& e) {
    // The catch is by the base class, so the cast must find program_end before its status can be
    // read.
    auto* end = dynamic_cast<const program_end*>(&e);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->status, 3);
    EXPECT_STREQ(e.what(), " GVE 15:  error reading stc file  ");
  }
}

}  // namespace
