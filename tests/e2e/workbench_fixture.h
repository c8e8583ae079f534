// The plot workbench as a user reaches it: the program started on a demo
// copy ("PDB=<database>"), the data path set in the main window and "Plot
// &Selection" pressed. Tests of the workbench's pages and menus derive from
// it; a fixture that must prepare the database or the settings first does
// that in its own SetUp and then calls open_plot_selection().
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/e2e/demo_plot.h"
#include "workbench/program_start.h"

class QString;
class QTimer;
class QTreeWidgetItem;
class Tgvo_UIF;
class Trange_select;

namespace gorvo::e2e {

// A right press on the node of the plot workbench's tree and the menu entry
// `entry` chosen (a test failure when there is none or it is disabled).
void tree_menu(Trange_select& w, QTreeWidgetItem* node, const QString& entry);

// The user at the run window while a run goes: "wait" as soon as the run
// goes, then `on_hold` once the run is held (once). Made before the run is
// started; the run serves the user's events as it goes.
class run_window_user {
 public:
  explicit run_window_user(std::function<void()> on_hold);
  ~run_window_user();
  run_window_user(const run_window_user&) = delete;
  run_window_user& operator=(const run_window_user&) = delete;
  bool acted() const { return step_ == 2; }

 private:
  std::function<void()> on_hold_;
  QTimer* timer_;
  int step_ = 0;
};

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
