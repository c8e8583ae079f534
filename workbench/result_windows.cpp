/*
 * Links the result views and the map import to the workbench. The door object answers their
 * questions from the globals at each call, while the connect functions hang the result view on a
 * button and the GIS import on a tree menu entry.
 */
#include "workbench/result_windows.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTreeWidgetItem>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "results/map_import.h"
#include "results/result_viewer.h"
#include "widgets/workbench_door.h"
#include "workbench/main_window.h"
#include "workbench/parameter_editor.h"
#include "workbench/plot_workbench.h"

namespace {

// The windows of the workbench as they are at the moment of asking: any of
// them may not be made yet, or be gone.
class open_workbench final : public workbench_door {
 public:
  QWidget* main_window() const override { return gvo_UIF; }

  std::string chosen_data_set() const override { return range_select ? range_select->gvo_db : std::string(); }

  std::optional<std::string> active_plot_data_set() const override {
    if (range_select && range_select->a_gvo_item) return range_select->a_gvo_item->db_name;
    return std::nullopt;
  }

  void show_plot(const std::string& data_set, const std::string& plot, bool without_run) override {
    if (!range_select) return;
    range_select->click_on_item(data_set, plot, false);
    if (without_run)
      for (QWidget* w : std::initializer_list<QWidget*>{range_select->fda_soil, range_select->Label5,
                                                        range_select->Button7, range_select->Button6,
                                                        range_select->Button16, range_select->gvo_run})
        w->setVisible(false);
  }

  // The leading :: picks the free function; without it the method would call itself without end.
  void open_soil_profile_editor(const std::string& profile) override { ::open_soil_profile_editor(profile); }
};

}  // namespace

// Installs the door once; later calls return at the flag.
void open_workbench_door() {
  static bool open = false;
  if (open) return;
  open = true;
  install_workbench_door(std::make_unique<open_workbench>());
}

void connect_result_views(Tgvo_UIF& uif) {
  Tgvo_UIF* main_window = &uif;
  uif.set_button_action(QStringLiteral("Button10"), [main_window] {
    // Made at the first click and reused after that; the folder is set on each click, so the view
    // follows a changed data path.
    if (!gvo_res_view) gvo_res_view = new Tgvo_res_view(main_window);
    gvo_res_view->rdir = main_window->data_path();
    gvo_res_view->show();
    gvo_res_view->raise();
    gvo_res_view->activateWindow();
  });
  // The button action is set for each main window passed in, but the hook list grows with each
  // push_back, so a second call must not add the rebuild again.
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  uif_hooks.database_changed.push_back([](Tgvo_UIF&) {
    if (gvo_res_view) gvo_res_view->rebuild_models();
  });
}

void connect_gis_import() {
  tree_hooks.menu["create GIS support"] = [](Trange_select& w, QTreeWidgetItem* node) {
    // Without a node under the menu, the chosen data set is used.
    show_gis_import(&w, w.a_path, node ? node->text(0).toStdString() : w.gvo_db);
    // Set after show_gis_import, as frm_gis_menu is dereferenced here. The callback holds w by
    // reference, so w must still exist when it runs.
    frm_gis_menu->imported = [&w] { w.rebuilt_treeview(); };
  };
}
