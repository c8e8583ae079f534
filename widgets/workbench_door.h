#pragma once
// What the result windows ask of the workbench above them, without including
// it: the main window (the parent of the windows they open on their own), the
// data set and plot chosen in the plot workbench, and the two workbench
// windows the map opens (a plot in the plot workbench, a soil profile in the
// parameter editor). The workbench installs its door when its main window or
// its plot workbench is made; until then (a result window on its own) the
// plain door answers as a workbench with none of its windows open.
#include <memory>
#include <optional>
#include <string>

class QWidget;

class workbench_door {
 public:
  virtual ~workbench_door() = default;

  // The main window; null when there is none.
  virtual QWidget* main_window() const = 0;

  // The data set chosen in the plot workbench's tree; "" when there is none.
  virtual std::string chosen_data_set() const = 0;
  // The data set of the plot active in the plot workbench; nothing when no
  // plot is active.
  virtual std::optional<std::string> active_plot_data_set() const = 0;

  // Chooses the plot `plot` of the data set `data_set` in the plot workbench,
  // when it is there; `without_run` hides its soil box and the buttons that
  // run or prepare a run (the map of a region shows plots that run as part
  // of it).
  virtual void show_plot(const std::string& data_set, const std::string& plot, bool without_run) = 0;

  // The parameter editor on the soil profile `profile`.
  virtual void open_soil_profile_editor(const std::string& profile) = 0;
};

// The door in use: the plain one until the workbench installs its own.
workbench_door& workbench_windows();
// Installs `door` (nullptr puts the plain one back) and returns the one it
// replaces, or nullptr for the plain one.
std::unique_ptr<workbench_door> install_workbench_door(std::unique_ptr<workbench_door> door);
