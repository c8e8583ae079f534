// The measured values around a single run of the plot workbench: the choice
// of what the run compares before it, and the comparison after it.
#include <QCheckBox>
#include <QDateEdit>

#include "platform/dialogs.h"
#include "results/measured_vs_simulated.h"
#include "results/observation_window.h"
#include "workbench/plot_workbench.h"

namespace platform = gorvo::platform;

void Trange_select::prepare_mwe() {
  Tmw_modul& w = observation_window();
  w.snr = snr_;
  w.utlg = utlg_;
  w.f_name = gvo_db;
  w.Date_a->setDate(fda_start->date());
  w.Date_e->setDate(simstop->date());
  w.fda_start = fda_start->date();
  w.call_gorvo = true;
  w.no_evaluation = false;
  platform::exec_dialog(w, platform::answer::ok);
  call_gorvo = w.call_gorvo;
  no_evaluation_ = w.no_evaluation;
}

void Trange_select::mw_evaluation() {
  // Nothing was handed to the run and the plot has no measurements.
  if (no_evaluation_ || !a_gvo_item) return;
  if (platform::show_message("GORVO postprocessing", "launch evaluation module ?", platform::answer::yes | platform::answer::no,
                             platform::answer::no) != platform::answer::yes)
    return;
  show_measured_view(a_gvo_item->db_name, 10 * a_gvo_item->snr + a_gvo_item->utlg, gvo_db, true);
}

void Trange_select::start_evaluation() {
  if (!a_gvo_item) return;
  show_measured_view(a_gvo_item->db_name, 10 * a_gvo_item->snr + a_gvo_item->utlg, a_gvo_item->db_name, false);
}

void Trange_select::evaluate_simulated_values() {
  const int plot = active_item && a_gvo_item ? 10 * a_gvo_item->snr + a_gvo_item->utlg : 0;
  show_measured_view(gvo_db, plot, gvo_db, false);
}
