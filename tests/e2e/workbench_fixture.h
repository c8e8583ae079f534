// The plot workbench as a user reaches it: the program started on a demo
// copy ("PDB=<database>"), the data path set in the main window and "Plot
// &Selection" pressed. Tests of the workbench's pages and menus derive from
// it; a fixture that must prepare the database or the settings first does
// that in its own SetUp and then calls open_plot_selection().
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/demo_plot.h"
#include "workbench/program_start.h"

class QString;
class QTreeWidgetItem;
class Tgvo_UIF;
class Trange_select;

namespace gorvo::e2e {

// A right press on the node of the plot workbench's tree and the menu entry
// `entry` chosen (a test failure when there is none or it is disabled).
void tree_menu(Trange_select& w, QTreeWidgetItem* node, const QString& entry);

class plot_workbench_test : public ::testing::Test {
 protected:
  void SetUp() override { open_plot_selection(); }
  void open_plot_selection();
  Tgvo_UIF& uif() { return program.main_window(); }
  Trange_select& w();
  // A message box whose text holds `part` was shown.
  bool box_shown(const std::string& part);

  demo_plot plot;
  gorvo_program program;
};

}  // namespace gorvo::e2e
