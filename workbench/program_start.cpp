/*
 * Connects the program's units through hooks and owns its two windows. connect_program_units runs
 * first; the gorvo_program constructor then makes the main window, attaches the workbench's hooks
 * to it and makes the run window last. start and start_from pass the command line to the main
 * window, whose network hook runs its lines in the run window through GVOmain.
 */
#include "workbench/program_start.h"

#include "results/map_window.h"
#include "run_windows/run_options_dialog.h"
#include "run_windows/run_window.h"
#include "simulation/driver.h"
#include "simulation/model_wiring.h"
#include "widgets/small_dialogs.h"
#include "workbench/climate_tool.h"
#include "workbench/group_panel.h"
#include "command_line/network_runs.h"
#include "workbench/online_news.h"
#include "workbench/parameter_editor.h"
#include "workbench/plot_editing_menus.h"
#include "workbench/plot_table_view.h"
#include "workbench/plot_workbench.h"
#include "workbench/result_windows.h"
#include "workbench/settings_window.h"
#include "workbench/sql_console.h"
#include "command_line/startup_checks.h"

void connect_network_runs() {
  uif_hooks.network_runs = [](Tgvo_UIF& uif) {
    uif.sim_call = true;
    run_network_call(network_call_of(uif.net_end, uif.net_dpath, uif.data_path(), uif.net_rs, uif.stc_on),
                     [](const std::string& line) {
                       // Looked up for each line, not when the hook is set, because the hook is
                       // connected before the run window is made.
                       if (!GVOmain)
                         return job_outcome{job_outcome::end::refused, "the program has no run window", 1, false};
                       return GVOmain->run(line);
                     });
  };
}

void connect_program_units() {
  install_run_options_dialog();
  connect_model_modules();
  connect_startup_checks();
  connect_settings_window();
}

gorvo_program::gorvo_program() {
  trace_mark("s1");
  uif_ = std::make_unique<Tgvo_UIF>();
  // The global is set before the connect calls, so code they reach can already find the main
  // window.
  gvo_UIF = uif_.get();
  connect_result_views(*uif_);
  connect_plot_workbench(*uif_);
  connect_group_panel();
  connect_plot_editing_menus();
  connect_plot_table_view();
  connect_network_runs();
  connect_sql_console(*uif_);
  connect_parameter_editor(*uif_);
  connect_climate_tool(*uif_);
  connect_online_news(*uif_);
  create_map_window(uif_.get());
  connect_gis_import();
  run_window_ = std::make_unique<TGVOmain>();
  GVOmain = run_window_.get();
  // The small dialogs are made when first used: a command-line run needs
  // none of them, and the folder chooser alone starts a file-system scan.
  trace_mark("forms created");
}

// Each global is cleared before its window is destroyed, so nothing can reach a half-destroyed
// window through it. The run window goes first, the reverse of creation.
gorvo_program::~gorvo_program() {
  GVOmain = nullptr;
  run_window_.reset();
  gvo_UIF = nullptr;
  plot_network_call = false;
  uif_.reset();
}

start_outcome gorvo_program::start(const std::vector<std::string>& params) { return uif_->form_init(params); }
start_outcome gorvo_program::start_from(const command_line_record& line) { return uif_->form_init_from(line); }
