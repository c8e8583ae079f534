/*
 * Builds and runs a modal form over a caller's run_options object. The constructor lays out the
 * widgets and their couplings, activate() copies settings and options into them, and store()
 * copies them back. The dialog works directly on the caller's object through o_, so that object
 * must outlive it. The parameter-set name is the exception: it goes straight to parmsatz_name.
 * run_options_dialog_exec() drives the sequence: construct, activate, show, then either store and
 * start the simulation or record the cancellation.
 */
#include "run_windows/run_options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "frame/run_line.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "frame/workbench_services.h"
#include "platform/date_box.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/settings.h"
#include "run_windows/form_hints.h"
#include "run_windows/result_selection_dialog.h"

// Empty until someone assigns it; show_connection() tests for that before calling, because calling
// an empty std::function throws.
std::function<std::string()> Trun_options_dlg::connection_text;

namespace {

// Used to display, parse and write back both dates, so the text in the options survives the round
// trip. The day comes first with leading zeros: 5 March is written 05.03. followed by the year.
const QString date_format = QStringLiteral("dd.MM.yyyy");

// Both conversions go through UTF-8, so non-ASCII letters in paths and names come back from the
// widgets unchanged.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

// Hands back the same pointer with its own type, so that a widget can be created, named and
// assigned to its member in one expression.
template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// Created without a parent: the widget belongs to nobody until a layout takes it in, and from then
// on its parent deletes it.
QLineEdit* line_edit(const char* name) { return named(new QLineEdit, name); }
QCheckBox* check_box(const char* name, const char* caption) { return named(new QCheckBox(QString::fromUtf8(caption)), name); }

// The parts of a connection string, each but the last keeping its ";".
QStringList connection_parts(const QString& text) {
  // Empty parts are kept: "a;b" gives "a;" and "b", while "a;b;" gives "a;", "b;" and an empty
  // last part. Joining the parts yields the original text again.
  QStringList parts = text.split(QLatin1Char(';'));
  for (int i = 0; i + 1 < parts.size(); ++i) parts[i] += QLatin1Char(';');
  return parts;
}

}  // namespace

Trun_options_dlg::Trun_options_dlg(run_options& options, QWidget* parent) : QDialog(parent), o_(options) {
  setObjectName(QStringLiteral("prmdlgf"));
  setWindowTitle(QStringLiteral("GORVO: runtime parameters"));
  hints_at_first_show(*this);

  gvodpath_ = line_edit("gvodpath");
  gvodpath_->setReadOnly(true);
  ListBox1_ = named(new QListWidget, "ListBox1");
  ListBox1_->setToolTip(QStringLiteral("doubleclick to change database"));
  ListBox1_->setMaximumHeight(70);

  // ---- scenario
  auto* scenario = new QGroupBox(QStringLiteral("scenario"));
  auto* sf = new QFormLayout(scenario);
  gvoanf_ = named(new QDateEdit, "gvoanf");
  gvoend_ = named(new QDateEdit, "gvoend");
  for (QDateEdit* d : {gvoanf_, gvoend_}) {
    d->setDisplayFormat(date_format);
    d->setCalendarPopup(true);
    gorvo::platform::select_section_on_click(*d);
  }
  gvodaba_ = line_edit("gvodaba");
  gvoplot_ = line_edit("gvoplot");
  gvosoil_ = line_edit("gvosoil");
  gvowett_ = line_edit("gvowett");
  rslst_ = named(new QComboBox, "rslst");
  // This hidden edit, not the combo box above it, holds the result name that store() and
  // new_res_fname() read. The combo box only copies its choice into it, so a name that is not in
  // the list is kept.
  gvo_fname_ = line_edit("gvo_fname");
  gvo_fname_->setText(QStringLiteral("aktuell"));
  gvo_fname_->hide();
  sf->addRow(QStringLiteral("start"), gvoanf_);
  sf->addRow(QStringLiteral("stop"), gvoend_);
  sf->addRow(QStringLiteral("range"), gvodaba_);
  sf->addRow(QStringLiteral("plot"), gvoplot_);
  sf->addRow(QStringLiteral("soil"), gvosoil_);
  sf->addRow(QStringLiteral("climate"), gvowett_);
  sf->addRow(QStringLiteral("res. table"), rslst_);
  sf->addRow(gvo_fname_);

  // ---- result output
  auto* output = new QGroupBox(QStringLiteral("result output"));
  auto* ov = new QVBoxLayout(output);
  auto* radios = named(new QGroupBox(QStringLiteral("options")), "gvo_r_type");
  auto* rv = new QVBoxLayout(radios);
  // A button group is no widget and no layout adopts it, so it needs the dialog as its parent to
  // be deleted with it.
  gvo_r_type_ = new QButtonGroup(this);
  const char* items[] = {"no output", "daily", "pentades", "dekades", "monthly", "annually"};
  // The position in items is the button id and also the number stored in gvo_r_type: 0 is "no
  // output", 3 is "dekades". Reordering the captions would change the meaning of stored options.
  for (int i = 0; i < 6; ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(items[i]));
    r->setObjectName(QStringLiteral("gvo_r_type_%1").arg(i));
    gvo_r_type_->addButton(r, i);
    rv->addWidget(r);
  }
  Button3_ = named(new QPushButton(QStringLiteral("select results")), "Button3");
  Button3_->setEnabled(false);
  Edit1_ = line_edit("Edit1");
  Edit1_->setText(QStringLiteral("31.12."));
  ov->addWidget(radios);
  ov->addWidget(Button3_);
  ov->addWidget(Edit1_);

  // ---- settings
  auto* settings_box = new QGroupBox(QStringLiteral("settings"));
  auto* setv = new QVBoxLayout(settings_box);
  ComboBox1_ = named(new QComboBox, "ComboBox1");
  ComboBox1_->addItem(QStringLiteral("NORM"));
  ComboBox1_->setToolTip(QStringLiteral("select a record in GVOaparm"));
  chk_vesk_ = check_box("chk_vesk", "VESK");
  chk_ssd_ = check_box("chk_ssd", "SSD");
  chk_ssd_->setToolTip(QStringLiteral("Soil Structure Dynamics"));
  chk_swms_ = check_box("chk_swms", "DARCY");
  // Although hidden, this edit takes part in to_widgets() and store(), so the option passes
  // through the dialog unchanged. The hidden check boxes gvo_prs and gvo_dynsp work the same way.
  gd_edt_ = line_edit("gd_edt");
  gd_edt_->setText(QStringLiteral("CO2TRG"));
  gd_edt_->hide();
  // The model switches are the settings' own: what is ticked here stays for
  // the runs that come after this one, with or without this dialog.
  auto* kept = new QLabel(QStringLiteral("VESK, SSD, DARCY and the year end are kept in the settings "
                                         "for all later runs, until changed here or in the settings"));
  kept->setObjectName(QStringLiteral("switches_kept"));
  kept->setWordWrap(true);
  // The element type is spelled out because the list mixes widget classes, from which the compiler
  // could not deduce a common one.
  for (QWidget* w : std::initializer_list<QWidget*>{ComboBox1_, chk_vesk_, chk_ssd_, chk_swms_, gd_edt_, kept})
    setv->addWidget(w);
  // They stay locked until activate() has loaded the switches and shown their values.
  for (QCheckBox* c : {chk_vesk_, chk_ssd_, chk_swms_}) c->setEnabled(false);

  // ---- standard switches
  auto* standard = new QGroupBox(QStringLiteral("standard switches"));
  auto* stv = new QVBoxLayout(standard);
  gvo_prs_ = check_box("gvo_prs", "presentation mode");
  gvo_prs_->hide();
  gvo_wait_ = check_box("gvo_wait", "wait after run");
  lys_chkbx_ = check_box("lys_chkbx", " prevent runoff (lysimeters)");
  gvo_wgen_ = check_box("gvo_wgen", "use generated climate data");
  gvo_sgen_ = check_box("gvo_sgen", "new generated initial conditions");
  gvo_ss_ = check_box("gvo_ss", "SOM in steady state");
  for (QCheckBox* c : {gvo_prs_, gvo_wait_, lys_chkbx_, gvo_wgen_, gvo_sgen_, gvo_ss_}) stv->addWidget(c);

  // ---- expert switches
  auto* expert = new QGroupBox(QStringLiteral("expert switches "));
  auto* eg = new QGridLayout(expert);
  gvo_pfl_ = check_box("gvo_pfl", "use GORVO crop model");
  gvo_pfl_->setChecked(true);
  // The user cannot change this box, but to_widgets() still sets it from the options, so the tick
  // given here only lasts until activation.
  gvo_pfl_->setEnabled(false);
  preci_chkbx_ = check_box("preci_chkbx", "precipitation data not yet corrected");
  preci_chkbx_->setChecked(true);
  gvo_dynsp_ = check_box("gvo_dynsp", "change soil physics with carbon content");
  gvo_dynsp_->hide();
  gvo_ra_ = check_box("gvo_ra", "risk analysis; runs=");
  gvo_ra_wdh_ = named(new QSpinBox, "gvo_ra_wdh");
  gvo_ra_wdh_->setRange(0, repetitions_max);
  // The special text replaces the minimum, so a value of 0 appears as "-".
  gvo_ra_wdh_->setSpecialValueText(QStringLiteral("-"));
  gvo_ra_wdh_->setValue(40);
  gvo_ra_wdh_->setEnabled(false);
  gvo_ds_ = line_edit("gvo_ds");
  gvo_ds_->setText(QStringLiteral("0"));
  gvo_zz_ = named(new QSpinBox, "gvo_zz");
  // The spin box clamps what to_widgets() sets, so store() can only write back a value within
  // these limits.
  gvo_zz_->setRange(repetitions_min, repetitions_max);
  gvo_zz_->setValue(1);
  gvo_stcfile_ = line_edit("gvo_stcfile");
  gvo_srec_ = line_edit("gvo_srec");
  gvo_srec_->setText(QStringLiteral("-99"));
  gvo_MC_ = line_edit("gvo_MC");
  gvo_MC_->setText(QStringLiteral("9"));
  gvo_gis_ = check_box("gvo_gis", "activate GIS-mode");
  gvoobj_ = line_edit("gvoobj");
  gvo_rf_ = line_edit("gvo_rf");
  // Next free grid row. It is advanced with the last widget of each row, which is why gvo_ra_
  // leaves it alone: its spin box shares row 3, and the first labelled field lands in row 4.
  int row = 0;
  eg->addWidget(gvo_pfl_, row++, 0, 1, 2);
  eg->addWidget(preci_chkbx_, row++, 0, 1, 2);
  eg->addWidget(gvo_dynsp_, row++, 0, 1, 2);
  eg->addWidget(gvo_ra_, row, 0);
  eg->addWidget(gvo_ra_wdh_, row++, 1);
  // Captures row by reference, so the calls below must stay in the order in which the fields are
  // to appear.
  auto labelled = [&](const char* caption, QWidget* w) {
    eg->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
    eg->addWidget(w, row++, 1);
  };
  labelled("fertiliser spread", gvo_ds_);
  labelled("repetitions", gvo_zz_);
  labelled("status catalogue", gvo_stcfile_);
  labelled("record", gvo_srec_);
  labelled("message class", gvo_MC_);
  eg->addWidget(gvo_gis_, row++, 0, 1, 2);
  labelled("object", gvoobj_);
  labelled("precipitation factor", gvo_rf_);

  // ---- buttons
  Button1_ = named(new QPushButton(QStringLiteral("start simulation")), "Button1");
  Button2_ = named(new QPushButton(QStringLiteral("escape")), "Button2");
  Button1_->setDefault(true);

  auto* top = new QVBoxLayout(this);
  top->addWidget(gvodpath_);
  top->addWidget(ListBox1_);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(scenario);
  left->addWidget(output);
  // Three columns, so that the buttons stay on a screen 800 pixels high.
  auto* middle = new QVBoxLayout;
  middle->addWidget(settings_box);
  middle->addWidget(standard);
  middle->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(expert);
  right->addStretch(1);
  columns->addLayout(left);
  columns->addLayout(middle);
  columns->addLayout(right);
  top->addLayout(columns);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1_);
  buttons->addWidget(Button2_);
  top->addLayout(buttons);

  // ---- couplings
  connect(gvo_ss_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) gvo_sgen_->setChecked(true);
  });
  connect(gvo_sgen_, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) gvo_ss_->setChecked(false);
  });
  connect(gvo_ra_, &QCheckBox::toggled, gvo_ra_wdh_, &QWidget::setEnabled);
  // A change of choice is reported twice, once for the button released and once for the one
  // pressed; only the latter counts.
  connect(gvo_r_type_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    if (on) output_type_changed(id);
  });
  // Index -1 means that nothing is selected, and then the result name is left alone.
  connect(rslst_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) gvo_fname_->setText(rslst_->itemText(index));
  });
  // Any change of the selection counts, not only one made in the open list.
  connect(ComboBox1_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) parmsatz_name = s(ComboBox1_->itemText(index));
  });
  connect(ListBox1_, &QListWidget::itemDoubleClicked, this, [this] { choose_database(); });
  // The options must be stored first: write_switches is handed o_, which until then lacks the
  // user's latest edits. These edits stay in the options even if the dialog is cancelled
  // afterwards.
  connect(Button3_, &QPushButton::clicked, this, [this] {
    store();
    write_switches(o_);
    show_result_selection();
  });
  // Both buttons only close the dialog with a result; storing and starting are left to
  // run_options_dialog_exec().
  connect(Button1_, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2_, &QPushButton::clicked, this, &QDialog::reject);
}

// Result selection and result name make sense only with output: index 0 disables both, 1 (daily)
// and above enable them.
void Trun_options_dlg::output_type_changed(int index) {
  Button3_->setEnabled(index > 0);
  gvo_fname_->setEnabled(index > 0);
}

// The couplings are live while the widgets are filled, so the order of the lines can matter.
void Trun_options_dlg::to_widgets() {
  gvodpath_->setText(q(o_.gvodpath));
  gvoanf_->setDate(QDate::fromString(q(o_.gvoanf), date_format));
  gvoend_->setDate(QDate::fromString(q(o_.gvoend), date_format));
  gvodaba_->setText(q(o_.gvodaba));
  gvoplot_->setText(q(o_.gvoplot));
  gvosoil_->setText(q(o_.gvosoil));
  gvowett_->setText(q(o_.gvowett));
  gvo_fname_->setText(q(o_.gvo_fname));
  // An id without a button gives null, and the present choice then stays.
  if (QAbstractButton* b = gvo_r_type_->button(o_.gvo_r_type)) b->setChecked(true);
  // Called explicitly because idToggled is not emitted when the wanted button is already checked.
  output_type_changed(o_.gvo_r_type);
  Edit1_->setText(q(o_.Edit1));
  chk_vesk_->setChecked(o_.chk_vesk);
  chk_ssd_->setChecked(o_.chk_ssd);
  chk_swms_->setChecked(o_.chk_swms);
  gd_edt_->setText(q(o_.gd_edt));
  gvo_prs_->setChecked(o_.gvo_prs);
  gvo_wait_->setChecked(o_.gvo_wait);
  lys_chkbx_->setChecked(o_.lys_chkbx);
  gvo_wgen_->setChecked(o_.gvo_wgen);
  // Generated state before steady state: checking the latter checks the former.
  gvo_sgen_->setChecked(o_.gvo_sgen);
  // With gvo_sgen false and gvo_ss true in the options, this ticks both boxes. In the opposite
  // order, unticking gvo_sgen would clear gvo_ss again.
  gvo_ss_->setChecked(o_.gvo_ss);
  gvo_pfl_->setChecked(o_.gvo_pfl);
  preci_chkbx_->setChecked(o_.preci_chkbx);
  gvo_dynsp_->setChecked(o_.gvo_dynsp);
  gvo_ra_->setChecked(o_.gvo_ra);
  gvo_ra_wdh_->setValue(o_.gvo_ra_wdh);
  // Needed besides the connection, which stays silent if gvo_ra_ already had this state.
  gvo_ra_wdh_->setEnabled(o_.gvo_ra);
  gvo_ds_->setText(q(o_.gvo_ds));
  gvo_zz_->setValue(o_.gvo_zz);
  gvo_stcfile_->setText(q(o_.gvo_stcfile));
  gvo_srec_->setText(q(o_.gvo_srec));
  gvo_MC_->setText(q(o_.gvo_MC));
  gvo_gis_->setChecked(o_.gvo_gis);
  gvoobj_->setText(q(o_.gvoobj));
  gvo_rf_->setText(q(o_.gvo_rf));
}

// Mirror of to_widgets(): an option added to one needs its line in the other. Before the first
// to_widgets() the widgets hold only the constructor's defaults, and storing would overwrite the
// options with them.
void Trun_options_dlg::store() {
  o_.gvodpath = s(gvodpath_->text());
  o_.gvoanf = s(gvoanf_->date().toString(date_format));
  o_.gvoend = s(gvoend_->date().toString(date_format));
  o_.gvodaba = s(gvodaba_->text());
  o_.gvoplot = s(gvoplot_->text());
  o_.gvosoil = s(gvosoil_->text());
  o_.gvowett = s(gvowett_->text());
  o_.gvo_fname = s(gvo_fname_->text());
  // checkedId() is -1 when no button is checked; that is stored as 0, "no output".
  o_.gvo_r_type = std::max(0, gvo_r_type_->checkedId());
  o_.Edit1 = s(Edit1_->text());
  o_.chk_vesk = chk_vesk_->isChecked();
  o_.chk_ssd = chk_ssd_->isChecked();
  o_.chk_swms = chk_swms_->isChecked();
  o_.gd_edt = s(gd_edt_->text());
  o_.gvo_prs = gvo_prs_->isChecked();
  o_.gvo_wait = gvo_wait_->isChecked();
  o_.lys_chkbx = lys_chkbx_->isChecked();
  o_.gvo_wgen = gvo_wgen_->isChecked();
  o_.gvo_sgen = gvo_sgen_->isChecked();
  o_.gvo_ss = gvo_ss_->isChecked();
  o_.gvo_pfl = gvo_pfl_->isChecked();
  o_.preci_chkbx = preci_chkbx_->isChecked();
  o_.gvo_dynsp = gvo_dynsp_->isChecked();
  o_.gvo_ra = gvo_ra_->isChecked();
  o_.gvo_ra_wdh = gvo_ra_wdh_->value();
  o_.gvo_ds = s(gvo_ds_->text());
  o_.gvo_zz = gvo_zz_->value();
  o_.gvo_stcfile = s(gvo_stcfile_->text());
  o_.gvo_srec = s(gvo_srec_->text());
  o_.gvo_MC = s(gvo_MC_->text());
  o_.gvo_gis = gvo_gis_->isChecked();
  o_.gvoobj = s(gvoobj_->text());
  o_.gvo_rf = s(gvo_rf_->text());
}

std::string Trun_options_dlg::new_res_fname() const { return s(gvo_fname_->text()); }

// Must run after to_widgets(), because the entry to preselect is looked up by the text of
// gvo_fname_.
void Trun_options_dlg::fill_result_tables() {
  QSignalBlocker quiet(rslst_);  // filling must not replace the result box
  rslst_->clear();
  for (const std::string& t : result_table_names(workbench().ado_gvoprm())) rslst_->addItem(q(t));
  // The match ignores case. If the name is not found, findText gives -1 and the combo box shows no
  // selection, while the hidden edit keeps the name.
  rslst_->setCurrentIndex(rslst_->findText(gvo_fname_->text(), Qt::MatchFixedString));
}

void Trun_options_dlg::init_parmset_selection() {
  // Filling and preselecting must leave the parameter-set name as it is.
  QSignalBlocker quiet(ComboBox1_);
  // The combo box is filled in the order of this vector, so the position find_name returns can
  // serve as the combo index.
  std::vector<std::string> names = parameter_set_names(workbench().ado_gvoprm());
  ComboBox1_->clear();
  for (const std::string& n : names) ComboBox1_->addItem(q(n));
  if (!parmsatz_name.empty()) ComboBox1_->setCurrentIndex(find_name(names, parmsatz_name));
}

void Trun_options_dlg::show_connection() {
  // With no function connected, a database at /data/a.db is listed as the single line "Data
  // Source=/data/a.db".
  std::string text = connection_text ? connection_text() : "Data Source=" + workbench().ado_gvoprm().path();
  ListBox1_->clear();
  ListBox1_->addItems(connection_parts(q(text)));
}

// Does not touch the open connection; it only notes the chosen file in the settings. Leaving the
// file dialog without a choice changes nothing.
void Trun_options_dlg::choose_database() {
  gorvo::platform::file_choice choice;
  choice.caption = "database";
  choice.filter = "databases (*.db);;all files (*)";
  std::optional<std::string> file = gorvo::platform::choose_open_file(choice);
  if (!file) return;
  // The semicolon separates the parts of a connection string: "x;y.db" would be read as "x" and a
  // second part "y.db".
  if (file->find(';') != std::string::npos) {
    // The connection string could not hold it.
    gorvo::platform::show_message("database connection", "a database path must not contain ';'");
    return;
  }
  namespace settings = gorvo::platform::settings;
  // Nothing is written if the settings key does not exist, and a settings_error ends the attempt
  // without a message. The list is emptied in either case.
  try {
    // Taken at the next start of the program.
    if (settings::key_exists(settings::gorvo_key)) settings::write_string(settings::gorvo_key, "database", *file);
  } catch (const settings::settings_error&) {
  }
  // The list stays empty until show_connection() fills it at the next activation.
  ListBox1_->clear();
}

// The order counts: load_switches() changes the options that to_widgets() shows, and to_widgets()
// sets the result name that fill_result_tables() looks up.
void Trun_options_dlg::activate() {
  load_switches(o_);
  to_widgets();
  fill_result_tables();
  init_parmset_selection();
  show_connection();
  for (QCheckBox* c : {chk_vesk_, chk_ssd_, chk_swms_}) c->setEnabled(true);
}

bool run_options_dialog_exec(run_options& o) {
  Trun_options_dlg dlg(o);
  dlg.activate();
  gorvo::platform::answer a = gorvo::platform::exec_dialog(dlg, gorvo::platform::answer::ok);
  if (a == gorvo::platform::answer::ok || a == gorvo::platform::answer::yes) {
    // start_simulation works on the same object the dialog refers to, so the widgets must be
    // stored before it is called.
    dlg.store();
    start_simulation(o);
    return true;
  }
  record_cancel();
  return false;
}

void install_run_options_dialog() { up_calls.show_run_options = run_options_dialog_exec; }
