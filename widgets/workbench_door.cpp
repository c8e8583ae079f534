/*
 * Keeps one door for the whole process: the installed one, else a static one whose answers are
 * empty and whose actions do nothing.
 */
#include "widgets/workbench_door.h"

#include <utility>

namespace {

class no_workbench final : public workbench_door {
 public:
  QWidget* main_window() const override { return nullptr; }
  std::string chosen_data_set() const override { return {}; }
  std::optional<std::string> active_plot_data_set() const override { return std::nullopt; }
  void show_plot(const std::string&, const std::string&, bool) override {}
  void open_soil_profile_editor(const std::string&) override {}
};

no_workbench plain_door;
std::unique_ptr<workbench_door> installed;

}  // namespace

workbench_door& workbench_windows() { return installed ? *installed : plain_door; }

std::unique_ptr<workbench_door> install_workbench_door(std::unique_ptr<workbench_door> door) {
  // After the swap `door` holds the previous door, whose ownership passes to the caller.
  std::swap(installed, door);
  return door;
}
