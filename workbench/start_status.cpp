#include "workbench/start_status.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSqlRecord>

#include <cmath>
#include <memory>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/state_records.h"
#include "frame/status_catalogue.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "results/n_forecast_window.h"
#include "simulation/driver.h"
#include "soil/soil_profile.h"
#include "soil/start_values.h"
#include "command_line/run_lines.h"
#include "widgets/window_guard.h"
#include "workbench/plot_workbench.h"
#include "workbench/plot_workbench_data.h"

namespace platform = gorvo::platform;

namespace {

std::optional<double> number_of(const std::string& text) {
  std::optional<double> v = real_of_text(trimmed(text), true);
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::string not_a_number(const char* caption, const std::string& text) {
  return std::string("\"") + caption + "\": \"" + text + "\" is not a number; nothing was stored";
}

// The parameter files of the data path: "sysdat" found without regard to case.
std::string parm_directory(const std::string& data_path) {
  const std::string dir = platform::normalise_dir(data_path);
  if (auto found = platform::find_below(dir, "sysdat")) return platform::normalise_dir(*found);
  return dir + "sysdat/";
}

// The parameter tables and the global profile are released whatever ends
// the build, so that no later user finds them half made.
struct build_scope {
  ~build_scope() {
    if (soil_profile) driver_parts::current().release_start_profile();
    soil_profile.reset();
    close_parm_tables();
  }
};

struct read_box {
  const char* caption;
  const std::string* text;
  double* value;
};

}  // namespace

std::variant<status_made, std::string> create_start_status(const status_request& rq) {
  double nied = 0, ltem = 0, crep = 0, nfk0 = 0;
  const read_box boxes[] = {{"precipitation", &rq.boxes.nied, &nied},
                            {"air temperature", &rq.boxes.ltem, &ltem},
                            {"C-level", &rq.boxes.crep, &crep},
                            {"moisture level", &rq.boxes.nfk0, &nfk0}};
  for (const read_box& b : boxes) {
    std::optional<double> v = number_of(*b.text);
    if (!v) return not_a_number(b.caption, *b.text);
    *b.value = *v;
  }
  const std::optional<double> wmz_box = number_of(rq.boxes.wmz);
  const std::string plot = plot_key(rq.snr, rq.utlg);
  const std::string parm_dir = parm_directory(rq.data_path);

  auto state = std::make_unique<sysstat>();
  double bat = wmz_box.value_or(0);
  {
    build_scope scope;
    // The start values keep the inert carbon of method "PS" for the profile
    // of the run that follows them; no run follows here, and a later run
    // from the stored state must not take it, also when a fatal error ends
    // the build half way.
    struct no_inert_carbon_left {
      ~no_inert_carbon_left() { ps_start_inert_carbon.reset(); }
    } inert_carbon_dropped;
    open_parm_tables(parm_dir);
    driver_parts& start = driver_parts::current();
    start.setup_start_profile(parm_dir, rq.profile);
    start.estimate_som_pools(bat, *state, nied, ltem, crep);
    // The workbench starts from the same lower temperature as a run.
    start.init_soil_temperature(rq.start, *state, 0, ltem);
    start.init_soil_moisture(*state, moisture_placeholder, nfk0 / 100);
    start.init_mineral_n(*state, rq.nlevel);
    // The header clears the layers below the profile, so it needs it.
    init_state_header(rq.start, plot, *soil_profile, *state);
  }

  status_made made;
  if (!wmz_box) made.wmz_estimate = bat;
  const std::string name = "S__" + rq.gvo_db + ".stc";
  const std::string dir = platform::normalise_dir(rq.data_path);
  std::optional<std::string> found = platform::find_existing(dir + name);
  made.catalogue = found ? *found : dir + name;
  if (!found) stc_create(made.catalogue);
  int link = -1;
  stc_append(made.catalogue, state->ks, link);
  made.recno = link;

  const platform::connection db = platform::main_db();
  const bool store_wmz = made.wmz_estimate && db.column_exists("gvo_fxdat", "WMZ");
  db.exec(std::string("update gvo_fxdat set STATUSANF = ?, STATUSEND = ?") + (store_wmz ? ", WMZ = ?" : "") +
              " where SNR = ? and UTLG = ? and fname = ?",
          store_wmz ? platform::params{made.recno, made.recno, *made.wmz_estimate, rq.snr, rq.utlg, rq.gvo_db}
                    : platform::params{made.recno, made.recno, rq.snr, rq.utlg, rq.gvo_db});
  return made;
}

std::variant<double, std::string> forecast_active_time(const std::string& data_path, const std::string& profile,
                                                      const site_boxes& boxes) {
  if (std::optional<double> wmz = number_of(boxes.wmz)) return *wmz;
  double nied = 0, ltem = 0;
  const read_box read[] = {{"precipitation", &boxes.nied, &nied}, {"air temperature", &boxes.ltem, &ltem}};
  for (const read_box& b : read) {
    std::optional<double> v = number_of(*b.text);
    if (!v) return not_a_number(b.caption, *b.text);
    *b.value = *v;
  }
  const std::string parm_dir = parm_directory(data_path);
  build_scope scope;
  open_parm_tables(parm_dir);
  std::unique_ptr<soilprofil> own = setup_profile(parm_dir, profile, 1.0, false, false, "*");
  const double bat = interpolate_coeffs(ltem, nied, own->fat[1]);
  profile_done(own);
  return bat;
}

// ---- the buttons ------------------------------------------------------------------

namespace {

site_boxes boxes_of(const Trange_select& w) {
  return {w.fda_wmz->text().toStdString(), w.fda_nied->text().toStdString(), w.fda_ltem->text().toStdString(),
          w.fda_crep->text().toStdString(), w.fda_fkap->text().toStdString()};
}

std::string data_path_of(const Trange_select& w) {
  std::string path = workbench().gvodpath();
  return path.empty() ? w.a_path : path;
}

}  // namespace

void create_statusClick(Trange_select& w) {
  if (!w.a_gvo_item) return;
  if (!w.Button6Click(true)) return;
  status_request rq;
  rq.data_path = data_path_of(w);
  rq.gvo_db = w.gvo_db;
  rq.snr = w.a_gvo_item->snr;
  rq.utlg = w.a_gvo_item->utlg;
  rq.profile = w.plot_soil();
  rq.start = QLocale::c().toString(w.fda_start->date(), "dd.MM.yyyy").toStdString();
  rq.nlevel = w.fda_nlevel;
  rq.boxes = boxes_of(w);
  std::variant<status_made, std::string> out;
  bool done = false;
  // A fatal error (an unknown soil profile, a missing parameter) ends the
  // action, not the session; nothing was stored.
  run_guarded(status_caption, [&] {
    out = create_start_status(rq);
    done = true;
  });
  if (!done) return;
  if (const std::string* msg = std::get_if<std::string>(&out)) {
    platform::show_message(status_caption, *msg);
    return;
  }
  const status_made& made = std::get<status_made>(out);
  if (made.wmz_estimate) w.fda_wmz->setText(QString::fromStdString(general_format(*made.wmz_estimate)));
  w.a_gvo_item->first_st = w.a_gvo_item->last_st = made.recno;
  w.Button16->setEnabled(true);
  // The first state of a data set makes its catalogue.
  w.status_file_made(rq.gvo_db);
}

void n_predictionClick(Trange_select& w) {
  if (!w.a_gvo_item) return;
  if (!w.Button6Click(true)) return;
  Tgvo_edit& data = data_module();
  // The profile of the plot is built to estimate the active time: a fatal
  // error there ends the action, not the session.
  run_guarded(status_caption, [&] {
    data.open_plot(w.gvo_db, w.a_gvo_item->snr, w.a_gvo_item->utlg);
    if (data.fda_sql.rowCount() < 1) return;
    const QSqlRecord row = data.fda_sql.record(0);
    std::variant<double, std::string> wmz =
        forecast_active_time(data_path_of(w), w.plot_soil(), boxes_of(w));
    if (const std::string* msg = std::get_if<std::string>(&wmz)) {
      platform::show_message(status_caption, *msg);
      return;
    }
    Tgrvprogf& f = n_forecast_window();
    const QString description = w.fda_sbez->text();
    f.Label1->setText(QString::fromStdString(w.gvo_db) + ": " + description);
    f.a_schlagbez = description.toStdString();
    f.a_profile = w.plot_soil();
    f.a_rest = 60.0;
    f.Edit1->setText("60");
    f.a_daba = w.gvo_db;
    f.a_wmz = std::get<double>(wmz);
    f.a_recno = row.value("STATUSEND").toInt();
    f.a_immission = row.value("IMMISSION").toDouble();
    f.show_forecast();
  });
}
