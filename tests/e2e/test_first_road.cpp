// The main road as a newcomer takes it on the demo database: the main
// window of the started program with every door open, then the demo plot
// chosen and run from the plot selection; the run window keeps what it said.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "run_windows/run_window.h"
#include "tests/e2e/workbench_fixture.h"
#include "tests/support/screenshot.h"
#include "workbench/main_window.h"
#include "workbench/plot_workbench.h"

namespace {

class FirstRoad : public gorvo::e2e::plot_workbench_test {};

TEST_F(FirstRoad, FromTheMainWindowToTheRunOfTheDemoPlot) {
  Tgvo_UIF& main = uif();
  for (QPushButton* b : {main.Button5, main.Button1, main.Button10, main.Button11, main.Button6, main.Button9,
                         main.Button7, main.Button4, main.Button2})
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  gorvo::test::screenshot(main, "program");

  QTreeWidgetItem* data_set = w().TreeView1->topLevelItem(0)->child(0);
  w().press_item(data_set, Qt::LeftButton);
  QTreeWidgetItem* demo = data_set->child(1)->child(0);
  w().press_item(demo, Qt::LeftButton);
  ASSERT_EQ(demo->text(0).toStdString().substr(0, 5), "___10");
  w().quick_start->setChecked(true);
  w().gvo_run->click();
  ASSERT_TRUE(GVOmain);
  bool finished = false;
  for (QListWidget* list : GVOmain->findChildren<QListWidget*>())
    for (int i = 0; i < list->count(); ++i) finished |= list->item(i)->text().contains(" GORVO finished  ");
  EXPECT_TRUE(finished);
  GVOmain->show();
  gorvo::test::screenshot(*GVOmain, "demo");
}

}  // namespace
