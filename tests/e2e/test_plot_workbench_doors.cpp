// The windows the plot workbench opens besides its own tabs, driven as a
// user drives them after the program's start-up: the comparison of measured
// and simulated values that the simulation-values file opens in evaluation
// mode, and the soil profile editor behind the "soil" label and box.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <string>

#include "platform/dialogs.h"
#include "results/measured_vs_simulated.h"
#include "tests/e2e/demo_plot.h"
#include "tests/e2e/workbench_fixture.h"
#include "tests/support/screenshot.h"
#include "workbench/main_window.h"
#include "workbench/parameter_editor.h"
#include "workbench/plot_workbench.h"
#include "workbench/program_start.h"
#include "workbench/soil_profile_page.h"

namespace platform = gorvo::platform;
using gorvo::e2e::demo_plot;

namespace {

class WorkbenchDoors : public gorvo::e2e::plot_workbench_test {
 protected:
  QTreeWidgetItem* demo_set() {
    QTreeWidgetItem* top = w().TreeView1->topLevelItem(0);
    for (int i = 0; i < top->childCount(); ++i)
      if (top->child(i)->text(0) == "DEMO_") return top->child(i);
    return nullptr;
  }
  QTreeWidgetItem* simulated_file() {
    QTreeWidgetItem* files = demo_set()->child(0);
    for (int i = 0; i < files->childCount(); ++i)
      if (files->child(i)->text(0) == "MS_DEMO__dat") return files->child(i);
    return nullptr;
  }
  QTreeWidgetItem* demo_plot_node() { return w().plot_node("DEMO_", "___10"); }
  // The entry `text` of the popup menu of `node`; valid until the next press.
  QAction* entry(QTreeWidgetItem* node, const QString& text) {
    w().press_item(node, Qt::RightButton);
    return entry_shown(text);
  }
  // The entry `text` of the popup menu shown now.
  QAction* entry_shown(const QString& text) {
    auto* popup = w().findChild<QMenu*>("tree_popup");
    if (!popup) return nullptr;
    for (QAction* a : popup->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
  QString page_shown() { return w().pages->currentWidget()->objectName(); }

  // What the measured-value view was opened with.
  struct view_seen {
    bool shown = false;
    int a_plot = -1;
    std::string db;
    bool copy_back_visible = true;
    QVariant plot_chosen;
  };
  // Answers the next dialog; it must be the measured-value view.
  void expect_view(view_seen& seen, const char* picture = nullptr) {
    plot.env.dialogs().answer_next([&seen, picture](const platform::shown_box&, QDialog* d) {
      auto* v = qobject_cast<Tmw_show*>(d);
      EXPECT_NE(v, nullptr);
      if (!v) return platform::answer::cancel;
      v->show();
      seen.shown = true;
      seen.a_plot = v->a_plot;
      seen.db = v->db;
      seen.copy_back_visible = v->Button2->isVisibleTo(v);
      seen.plot_chosen = v->DBLookupComboBox2->currentData();
      if (picture) {
        v->DBLookupComboBox1->setCurrentIndex(0);
        v->DBLookupComboBox1CloseUp();
        gorvo::test::screenshot(*v, picture);
      }
      v->Button1->click();
      return platform::answer::ok;
    });
  }
};

TEST_F(WorkbenchDoors, FileModeListsTheSimulationValuesAndEvaluationModeNeedsAPlot) {
  ASSERT_NE(simulated_file(), nullptr);
  QAction* file_mode = entry(simulated_file(), "file mode");
  QAction* evaluation = entry_shown("evaluation mode");
  ASSERT_NE(file_mode, nullptr);
  ASSERT_NE(evaluation, nullptr);
  EXPECT_TRUE(file_mode->isEnabled());
  EXPECT_TRUE(file_mode->isChecked());
  EXPECT_FALSE(evaluation->isChecked());
  // no plot has been chosen yet
  EXPECT_FALSE(evaluation->isEnabled());

  plot.env.dialogs().clear_log();
  w().press_item(demo_set(), Qt::LeftButton);
  w().press_item(simulated_file(), Qt::LeftButton);
  EXPECT_TRUE(plot.env.dialogs().log().empty());
  EXPECT_EQ(page_shown(), "table_view");
  EXPECT_TRUE(w().file_mode);
}

TEST_F(WorkbenchDoors, EvaluationModeComparesTheActivePlotThenListsTheFile) {
  w().press_item(demo_set(), Qt::LeftButton);
  w().press_item(demo_plot_node(), Qt::LeftButton);
  ASSERT_EQ(w().active_item, demo_plot_node());

  view_seen seen;
  expect_view(seen, "evaluation_mode");
  QAction* evaluation = entry(simulated_file(), "evaluation mode");
  ASSERT_NE(evaluation, nullptr);
  ASSERT_TRUE(evaluation->isEnabled());
  evaluation->trigger();

  EXPECT_TRUE(w().evaluation_mode);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.a_plot, 10);  // field 1, part 0
  EXPECT_EQ(seen.db, "DEMO_");
  EXPECT_FALSE(seen.copy_back_visible);
  EXPECT_EQ(seen.plot_chosen, QVariant(10));
  // Then the file is listed, and the plot it carries (the data set's last)
  // is the active plot, without a plot node highlighted.
  EXPECT_EQ(page_shown(), "table_view");
  EXPECT_TRUE(w().file_mode);
  EXPECT_EQ(w().active_item, simulated_file());
  QTreeWidgetItem* plots = demo_set()->child(1);
  EXPECT_EQ(w().a_gvo_item, w().item_of(plots->child(plots->childCount() - 1)));
  EXPECT_FALSE(demo_plot_node()->data(0, active_role).toBool());
  EXPECT_FALSE(simulated_file()->data(0, active_role).toBool());

  // The checks follow the mode; "file mode" goes back to the listing alone.
  QAction* file_mode = entry(simulated_file(), "file mode");
  ASSERT_NE(file_mode, nullptr);
  EXPECT_FALSE(file_mode->isChecked());
  EXPECT_TRUE(entry_shown("evaluation mode")->isChecked());
  EXPECT_TRUE(entry_shown("evaluation mode")->isEnabled());
  plot.env.dialogs().clear_log();
  file_mode->trigger();
  EXPECT_FALSE(w().evaluation_mode);
  EXPECT_TRUE(plot.env.dialogs().log().empty());
  EXPECT_EQ(page_shown(), "table_view");
  EXPECT_TRUE(entry(simulated_file(), "file mode")->isChecked());
}

TEST_F(WorkbenchDoors, EvaluationModeWithoutAnActivePlotOpensTheViewOnNoPlot) {
  w().press_item(demo_set(), Qt::LeftButton);
  w().press_item(demo_plot_node(), Qt::LeftButton);
  view_seen first;
  expect_view(first);
  entry(simulated_file(), "evaluation mode")->trigger();
  ASSERT_TRUE(first.shown);

  // A rebuilt tree has no active plot; the mode stays.
  w().rebuilt_treeview();
  ASSERT_EQ(w().active_item, nullptr);
  ASSERT_TRUE(w().evaluation_mode);
  w().press_item(demo_set(), Qt::LeftButton);
  view_seen seen;
  expect_view(seen);
  w().press_item(simulated_file(), Qt::LeftButton);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.a_plot, 0);
  EXPECT_EQ(seen.db, "DEMO_");
  EXPECT_FALSE(seen.plot_chosen.isValid());
  EXPECT_EQ(page_shown(), "table_view");
}

TEST_F(WorkbenchDoors, SoilLabelAndBoxOpenTheProfileEditorOnThePlotsProfile) {
  // A second profile ahead of the plot's in the list, so that the position shows.
  plot.env.exec("insert into profile (PROFIL, HORIZ_NAME, HORIZONT) select 'ALPHA', HORIZ_NAME, HORIZONT"
                " from profile where PROFIL = 'LOESS1'");
  w().press_item(demo_set(), Qt::LeftButton);
  w().press_item(demo_plot_node(), Qt::LeftButton);
  ASSERT_EQ(w().fda_soil->currentText(), "LOESS1");

  int opened = 0;
  auto expect_editor = [&](const char* picture) {
    plot.env.dialogs().answer_next([&opened, picture](const platform::shown_box&, QDialog* d) {
      auto* editor = qobject_cast<Tgvo_parms*>(d);
      EXPECT_NE(editor, nullptr);
      if (!editor) return platform::answer::cancel;
      ++opened;
      editor->show();
      EXPECT_EQ(editor->PageControl1->currentWidget(), editor->soil_page);
      EXPECT_EQ(editor->soil_page->prf_names->currentText(), "LOESS1");
      EXPECT_EQ(editor->soil_page->prf_names->count(), 2);
      if (picture) gorvo::test::screenshot(*editor, picture);
      editor->Button1->click();
      return platform::answer::ok;
    });
  };
  auto send = [](QWidget* target, QEvent::Type type, Qt::MouseButton button) {
    QMouseEvent e(type, QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
  };

  expect_editor("from_workbench");
  send(w().Label5, QEvent::MouseButtonDblClick, Qt::LeftButton);
  EXPECT_EQ(opened, 1);

  expect_editor(nullptr);
  send(w().fda_soil, QEvent::MouseButtonPress, Qt::RightButton);
  EXPECT_EQ(opened, 2);

  // A plain click on the label opens nothing.
  send(w().Label5, QEvent::MouseButtonPress, Qt::LeftButton);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(plot.env.dialogs().pending(), 0u);
}

}  // namespace
