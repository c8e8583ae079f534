/*
 * Calculates the nitrogen forecast for one stored state of a plot, lists it and feeds the chart
 * windows that go with it. A showing or a press of Button2 leads through Button2Click to
 * calculate, which loads parameters, crop, state and profile, passes them to forecast_numbers and
 * writes the report. The results stay in the window's fields, where wrappers such as zeit and
 * Nan_Summe read them, so Button3Click needs a successful calculation first. The chart windows are
 * reached through global pointers that are tested before use.
 */
#include "results/n_forecast_window.h"

#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/status_catalogue.h"
#include "frame/workbench_services.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/widget_naming.h"
#include "results/n_forecast_charts.h"
#include "results/state_viewer.h"
#include "run_windows/run_window.h"
#include "soil/soil_profile.h"
#include "widgets/window_guard.h"
#include "widgets/workbench_door.h"

namespace platform = gorvo::platform;

Tgrvprogf* grvprogf = nullptr;

namespace {

const char* const caption = "Prediction of N fate";

QString q(const std::string& s) { return QString::fromStdString(s); }

// Releases what a calculation builds, however it ends.
struct calculation_scope {
  // Being a destructor, this also runs when an exception leaves calculate. The scope object
  // therefore has to be declared there before the tables are opened.
  ~calculation_scope() {
    profile_done(soil_profile);
    close_parm_tables();
  }
};

}  // namespace

Tgrvprogf::Tgrvprogf(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("grvprogf"));
  setProperty("gvoClass", QStringLiteral("Tgrvprogf"));
  setWindowTitle(QString::fromLatin1(caption));

  Label1 = named(new QLabel, "Label1", "TLabel");
  erg = named(new QListWidget, "erg", "TListBox");
  erg->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  erg->setMinimumSize(620, 380);
  Edit1 = named(new QLineEdit(QStringLiteral("60")), "Edit1", "TEdit");
  Edit1->setMaximumWidth(80);
  Button2 = named(new QPushButton(QStringLiteral("recalculate")), "Button2", "TButton");
  Button4 = named(new QPushButton(QStringLiteral("view standard crops")), "Button4", "TButton");
  Button3 = named(new QPushButton(QStringLiteral("show diagram")), "Button3", "TButton");
  Button1 = named(new QPushButton(QStringLiteral("end")), "Button1", "TButton");
  Button3->setEnabled(false);
  for (QPushButton* b : {Button2, Button4, Button3, Button1}) b->setAutoDefault(false);
  StatusBar1 = named(new QStatusBar, "StatusBar1", "TStatusBar");
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->showMessage(QStringLiteral("GORVO forcast of N mineralization "));

  auto* controls = new QHBoxLayout;
  controls->addWidget(new QLabel(QStringLiteral("Nmin in autumn (kg/ha)")));
  controls->addWidget(Edit1);
  controls->addStretch(1);
  controls->addWidget(Button2);
  controls->addWidget(Button4);
  controls->addWidget(Button3);
  controls->addWidget(Button1);

  auto* all = new QVBoxLayout(this);
  all->addWidget(Label1);
  all->addWidget(erg, 1);
  all->addLayout(controls);
  all->addWidget(StatusBar1);
  resize(760, 560);

  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // editingFinished comes with Return or when the field loses the focus. It only updates a_rest;
  // the list changes with the next calculation.
  connect(Edit1, &QLineEdit::editingFinished, this, [this] { Edit1Exit(); });

  const int numbers[] = {1, 4, 8, 12};
  for (int i = 0; i < 4; ++i) standard_crops[static_cast<std::size_t>(i)].nr = numbers[i];
}

Tgrvprogf::~Tgrvprogf() {
  if (grvprogf == this) grvprogf = nullptr;
}

// ---- operations -----------------------------------------------------------------

double Tgrvprogf::Progn_N_MIN(const statrec& state, double wmz) const {
  // The leading :: selects the free function; without it the name would resolve to this member,
  // which takes other arguments. The wrapper supplies pools and parms of the last calculation.
  return ::Progn_N_MIN(state, pools, wmz, parms).n;
}

double Tgrvprogf::zeit(int ta, int te) const { return ::zeit(ta, te, a_wmz); }

double Tgrvprogf::pflanzenbedarf(int day) const { return ::pflanzenbedarf(day, status, crop.vd, crop.steil); }

double Tgrvprogf::wahrscheinliche_wurzeltiefe(int t) const {
  return ::wahrscheinliche_wurzeltiefe(t, crop.wwg, wumax, crop.wtmax, _tiefe);
}

double Tgrvprogf::Nan_Summe(int n, const statrec& state) const { return ::Nan_Summe(n, state); }

double Tgrvprogf::n_summe(const statrec& state) const { return ::n_summe(state, pools, parms.cnr_obs); }

// ---- handlers ---------------------------------------------------------------------

void Tgrvprogf::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a real showing: the window system's own show events of a visible
  // window (after a message box, say) must not calculate again.
  if (!event->spontaneous()) FormActivate();
}

// Leads to one calculation either way: show() sends no new show event to a visible window, so that
// one is recalculated directly, while a hidden one calculates through showEvent.
void Tgrvprogf::show_forecast() {
  if (isVisible())
    Button2Click();
  else
    show();
  raise();
}

void Tgrvprogf::FormActivate() { Button2Click(); }

void Tgrvprogf::Button2Click() {
  if (GVOmain && GVOmain->running) {
    erg->clear();
    erg->addItem(QString::fromLatin1(run_under_way_text));
    return;
  }
  // Cleared first and set only after calculate has returned, so an exception leaves it false; the
  // list is then emptied and the diagram button switched off.
  calculated = false;
  run_guarded(caption, [this] {
    calculate();
    calculated = true;
  });
  if (!calculated) erg->clear();
  Button3->setEnabled(calculated);
}

void Tgrvprogf::calculate() {
  // File names are appended directly to this path, as in run_forecast, so it has to end with a
  // separator.
  gvo_data_path = platform::normalise_dir(workbench().gvodpath());
  calculation_scope release;
  if (!parm_ok) open_parm_tables();
  if (!parm_ok || !parmsatz) throw std::runtime_error("the parameter tables could not be opened");
  parms.cnr_obs = ado_table_value(*parmsatz, "CNR_OBS");
  parms.k_aos = ado_table_value(*parmsatz, "K_AOS");
  parms.k_akt = ado_table_value(*parmsatz, "K_AKT");
  parms.k_stab = ado_table_value(*parmsatz, "K_STAB");
  parms.disp_kf = ado_table_value(*parmsatz, "DISP_KF");
  read_standard_crops();
  run_forecast();
}

// The ado_table_value calls read from the row that ado_table_find has located, so found must be
// tested before them. An unknown crop ends the calculation with forecast_stop.
void Tgrvprogf::read_forecast_crop(int pnr) {
  int key = pnr;
  std::string name;
  bool found = false;
  ado_table_find(*pflan_tab, key, name, found);
  if (!found) throw forecast_stop("crop " + std::to_string(pnr) + " not found in GVOPFLAN");
  crop.name = name;
  crop.vd = ado_table_value(*pflan_tab, "VEGDAU");
  crop.steil = ado_table_value(*pflan_tab, "STEIL");
  crop.wtmax = ado_table_value(*pflan_tab, "WTMAX");
  // Kept as the reciprocal, which wahrscheinliche_wurzeltiefe passes on: a WWG of 4 becomes 0.25.
  crop.wwg = 1 / ado_table_value(*pflan_tab, "WWG");
}

// A missing standard crop does not stop the forecast, unlike the standing crop. Its name and wtmax
// are reset, so nothing remains from an earlier calculation.
void Tgrvprogf::read_standard_crops() {
  for (standard_crop& standard : standard_crops) {
    int key = standard.nr;
    std::string name;
    bool found = false;
    ado_table_find(*pflan_tab, key, name, found);
    standard.found = found;
    standard.name = found ? name : std::string();
    standard.wtmax = found ? ado_table_value(*pflan_tab, "WTMAX") : 0;
  }
}

void Tgrvprogf::read_profile() {
  soil_profile = setup_profile(gvo_data_path, a_profile, 1.0, false, true, "*");
  layers = forecast_layers{};
  // Limited to 0 to 20 layers: a profile of 25 layers is used down to layer 20. Both depth fields
  // must stay equal.
  layers.tiefe = _tiefe = std::clamp(soil_profile->get_layer_count(), 0, 20);
  soil_profile->get_layer_array_1(_tiefe, layers.fk);
  soil_profile->get_layer_array_4(_tiefe, layers.pwp);
  layers.kp = soil_profile->get_profile_block();
  for (int i = 1; i <= _tiefe; ++i) layers.stones[i] = soil_profile->stone_content[i];
}

void Tgrvprogf::run_forecast() {
  status = stc_read(gvo_data_path + "S__" + a_daba, a_recno);
  crop = forecast_crop{};
  // The crop is read before a dormant one is turned into pnr 0, so its values are still filled in.
  // The 0 later makes Button3Click choose the leaching window.
  if (status.pnr != 0) read_forecast_crop(status.pnr);
  if (status.pnr != 0 && status.besruh) status.pnr = 0;  // a dormant crop takes up nothing
  read_profile();

  pools = load_fom_pools(status, om_kind_from_table);
  if (pools.missing_kind)
    platform::show_message(" Fehler beim Lesen der OPS-Parameter", "GRVPROG:",
                           platform::answer::yes | platform::answer::no | platform::answer::cancel);

  n_immi = a_immission;
  aday = status.tag;
  forecast_outcome o = forecast_numbers(status, crop, pools, layers, parms, a_wmz, a_immission, a_rest);
  nan = o.nan;
  nnan = o.nnan;
  nos = o.nos;
  nsonst = o.nsonst;
  summe = o.summe;
  if (o.leached && prog_lf) prog_lf->show_leaching(*o.leached);
  o.report.schlagbez = a_schlagbez;
  o.report.recno = a_recno;
  write_forecast_report(o.report);
}

void Tgrvprogf::write_forecast_report(const forecast_report& r) {
  report = forecast_report_lines(r, status, layers);
  erg->clear();
  for (const std::string& line : report) erg->addItem(q(line));
  // The list is filled before the file is written, so a file_error costs only the file; the report
  // stays visible and the calculation still counts as succeeded.
  try {
    platform::write_lines(gvo_data_path + "PROGNOSE.TXT", report);
  } catch (const platform::file_error& e) {
    platform::show_message(caption, e.what());
  }
}

void Tgrvprogf::Button3Click() {
  if (!calculated) return;
  if (status.pnr == 0) {
    if (prog_lf) {
      prog_lf->show();
      prog_lf->raise();
    }
    return;
  }
  if (!prog_grf) return;
  Tprog_grf& g = *prog_grf;
  // 1 November of the state's year; a state of day 0 starts the curve on day 1.
  const int e = is_leap_year(status.jahr) ? 306 : 305;
  g.anfang = std::max(aday, 1);
  g.ende = e;
  // Days before the state have no forecast and are set to 0. For a start on day 120 these are days
  // 1 to 119.
  for (int d = 1; d < std::min(g.anfang, 366); ++d) {
    g.n_soil[d] = 0;
    g.n_pflan[d] = 0;
  }
  // Each day adds three parts: the Progn_N_MIN forecast since aday, the Nan_Summe over the layers
  // rooted by that day, and the deposition so far. With 30 kg a year, day aday + 73 gets 73 * 30 /
  // 365 = 6 kg from deposition.
  for (int i = g.anfang; i <= e; ++i)
    g.n_soil[i] = Progn_N_MIN(status, zeit(aday, i)) +
                  Nan_Summe(rounded_layers(wahrscheinliche_wurzeltiefe(i - status.veganf)), status) +
                  (i - aday) * n_immi / 365;
  // show() does nothing for a window that is already visible, so its content is refreshed by
  // calling FormShow directly.
  if (g.isVisible()) g.FormShow();
  g.show();
  g.raise();
}

void Tgrvprogf::Button4Click() {
  if (!prog_crpf) return;
  prog_crpf->show();
  prog_crpf->raise();
}

void Tgrvprogf::Button1Click() { close(); }

void Tgrvprogf::Edit1Exit() {
  const std::string text = Edit1->text().trimmed().toStdString();
  const std::optional<double> v = real_of_text(text, true);
  // Text that is not a finite number is reported, and the previous a_rest stays in force.
  if (!v || !std::isfinite(*v)) {
    platform::show_message(caption, not_a_number_text(text));
    return;
  }
  a_rest = *v;
}

void Tgrvprogf::chart_closed() {
  if (isVisible()) Button2Click();
}

// ---- the four windows -----------------------------------------------------------

Tgrvprogf& n_forecast_window() {
  QWidget* parent = workbench_windows().main_window();
  // Each pointer is tested on its own, so only missing windows are made. As their parent, the main
  // window deletes them with itself.
  if (!grvprogf) grvprogf = new Tgrvprogf(parent);
  if (!prog_grf) prog_grf = new Tprog_grf(parent);
  if (!prog_lf) prog_lf = new Tprog_lf(parent);
  if (!prog_crpf) prog_crpf = new Tprog_crpf(parent);
  return *grvprogf;
}

// Deleting a null pointer has no effect, so this also works when no window was made.
void release_n_forecast_windows() {
  delete prog_crpf;
  delete prog_lf;
  delete prog_grf;
  delete grvprogf;
}
