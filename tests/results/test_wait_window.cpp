// The waiting window of a run of many objects keeps its size and the place
// of "end" while its text changes, however long the text grows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "results/region_dialogs.h"
#include "tests/support/screenshot.h"

TEST(WaitWindow, KeepsItsSizeAndTheEndButtonsPlaceWhateverItsTextSays) {
  Tfrm_wait wait;
  wait.start("regional run", 1000);
  QApplication::processEvents();
  const QSize shown = wait.size();
  wait.offer_end();
  QApplication::processEvents();
  const QRect end = wait.end_button->geometry();
  EXPECT_EQ(wait.size(), shown);
  // A pool of many workers names every object it runs, and the step it takes.
  std::string running;
  for (int o = 100; o < 140; ++o) running += (running.empty() ? "" : ", ") + std::string("O=") + std::to_string(o);
  for (const std::string& text : {"3 of 1000 objects done; running: " + running + "; merging O=99",
                                  std::string("ending the run: the objects that ended are kept"),
                                  std::string(600, 'x')}) {
    SCOPED_TRACE(text.substr(0, 40));
    wait.Label1->setText(QString::fromStdString(text));
    wait.step(3);
    QApplication::processEvents();
    EXPECT_EQ(wait.size(), shown);
    EXPECT_EQ(wait.end_button->geometry(), end);
    if (text.rfind("3 of", 0) == 0) gorvo::test::screenshot(wait, "wait_window_long_text");
  }
  EXPECT_LE(wait.width(), 1280);
  EXPECT_LE(wait.height(), 800);
}
