/*
 * Builds the page on which the plots of one data set are checked and run as a group, and turns its
 * controls into the input of run_group. connect_group_panel hooks the page to the tree menu;
 * show_group_panel creates or reuses it and has open_for fill it from the settings and gvo_fxdat.
 * Button12Click then reads the checked plots anew, copies the options and hands both to run_group,
 * together with run_in_run_window for single lines or a pool for worker processes. Problems from
 * the reading and from the run are gathered into one closing message. The page shares `gvo_db` and
 * the two item roles between filling and running, so open_for must come before a run.
 */
#include "workbench/group_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

#include "frame/run_control.h"
#include "runs/run_pool.h"
#include "frame/workbench_services.h"
#include "platform/date_box.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/widget_naming.h"
#include "run_windows/result_selection_dialog.h"
#include "run_windows/run_window.h"
#include "command_line/run_lines.h"
#include "workbench/group_run.h"
#include "workbench/plot_workbench.h"
#include "workbench/settings_window.h"
#include "frame/model_utils.h"

namespace platform = gorvo::platform;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// One format serves three uses: the display of the date boxes, the parsing of the as_dmy texts and
// the dates of the run line. Changing it changes them together.
const QString dmy_format = QStringLiteral("dd.MM.yyyy");

// One run of the group through the run window, as the single run of the
// workbench starts it.
job_outcome run_in_run_window(const std::string& line) {
  // Without a run window the line gives a refused outcome with its reason, so the caller gets a
  // result for the plot instead of a null pointer being followed.
  if (!GVOmain) return {job_outcome::end::refused, "the program has no run window", 1, false};
  return GVOmain->run(line);
}

}  // namespace

Tscenario_cntrl::Tscenario_cntrl(QWidget* parent) : QWidget(parent) {
  // show_group_panel looks the panel up by this name; if the two strings differed, each call would
  // add another panel to the pages.
  named(this, "scenario_cntrl", "TPanel");

  Label23 = named(new QLabel(this), "Label23", "TLabel");
  QFont heading = Label23->font();
  heading.setBold(true);
  Label23->setFont(heading);
  CheckListBox1 = named(new QListWidget(this), "CheckListBox1", "TCheckListBox");
  auto date_box = [this](QDateEdit*& box, const char* name) {
    box = named(new QDateEdit(this), name, "TDateTimePicker");
    box->setDisplayFormat(dmy_format);
    box->setCalendarPopup(true);
    platform::select_section_on_click(*box);
  };
  date_box(sc_start, "sc_start");
  date_box(sc_stop, "sc_stop");
  gvo_sgen = named(new QCheckBox("generate initial state", this), "gvo_sgen", "TCheckBox");
  // This state and that of `p_korr` last until open_for, which sets the four switches from the
  // settings.
  gvo_sgen->setChecked(true);
  gvo_ss = named(new QCheckBox("SOM in steady state", this), "gvo_ss", "TCheckBox");
  lys_chkbx = named(new QCheckBox("lysimeter mode", this), "lys_chkbx", "TCheckBox");
  p_korr = named(new QCheckBox("precipitation data not yet corrected", this), "p_korr", "TCheckBox");
  p_korr->setChecked(true);
  add_prm = named(new QLineEdit(this), "add_prm", "TEdit");
  gvo_of = named(new QComboBox(this), "gvo_of", "TComboBox");
  // The position in this list is the value itself: Button12Click passes currentIndex() on as the
  // output frequency, so the order of the entries must stay that of the constants such as
  // `annually`.
  for (const char* f : output_frequencies) gvo_of->addItem(f);
  gvo_of->setCurrentIndex(annually);
  // "*" names each plot's table after its description; another text is one name for the whole
  // group, its blanks turned into "_".
  res_file = named(new QLineEdit("*", this), "res_file", "TEdit");
  CheckBox6 = named(new QCheckBox("use all measurements", this), "CheckBox6", "TCheckBox");
  Button11 = named(new QPushButton("select results", this), "Button11", "TButton");
  Button12 = named(new QPushButton(group_run_caption, this), "Button12", "TButton");
  Button13 = named(new QPushButton("all", this), "Button13", "TButton");
  Button14 = named(new QPushButton("none", this), "Button14", "TButton");
  Button15 = named(new QPushButton("invert", this), "Button15", "TButton");

  auto* layout = new QGridLayout(this);
  layout->addWidget(Label23, 0, 0, 1, 2);
  auto* list = new QVBoxLayout;
  list->addWidget(CheckListBox1, 1);
  auto* marks = new QHBoxLayout;
  for (QPushButton* b : {Button13, Button14, Button15}) marks->addWidget(b);
  list->addLayout(marks);
  layout->addLayout(list, 1, 0);

  auto* options = new QVBoxLayout;
  auto* period = new QFormLayout;
  period->addRow("start:", sc_start);
  period->addRow("stop:", sc_stop);
  options->addLayout(period);
  for (QCheckBox* c : {gvo_sgen, gvo_ss, lys_chkbx, p_korr}) options->addWidget(c);
  auto* more = new QFormLayout;
  more->addRow("parms:", add_prm);
  more->addRow("output frequency", gvo_of);
  more->addRow("table:", res_file);
  options->addLayout(more);
  table_names = named(new QLabel(this), "table_names", "TLabel");
  table_names->setWordWrap(true);
  table_names->setTextInteractionFlags(Qt::TextSelectableByMouse);
  options->addWidget(table_names);
  options->addWidget(CheckBox6);
  options->addWidget(Button11);
  options->addWidget(Button12);
  pool_state = named(new QLabel(this), "pool_state", "TLabel");
  pool_state->setWordWrap(true);
  options->addWidget(pool_state);
  options->addStretch(1);
  layout->addLayout(options, 1, 1);
  layout->setColumnStretch(0, 1);

  connect(Button13, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(Qt::Checked);
  });
  connect(Button14, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
  });
  connect(Button15, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < CheckListBox1->count(); ++i) {
      QListWidgetItem* e = CheckListBox1->item(i);
      e->setCheckState(e->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
  });
  connect(Button11, &QPushButton::clicked, this, [] { show_result_selection(); });
  connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
}

// A database error leaves this method as an exception, after the switches are set and the list is
// emptied.
void Tscenario_cntrl::open_for(const std::string& data_set) {
  gvo_db = data_set;
  settings_model settings;
  settings.load();
  p_korr->setChecked(settings.value("k_prec") == "1");
  gvo_sgen->setChecked(settings.value("sgen") == "1");
  gvo_ss->setChecked(settings.value("stst") == "1");
  lys_chkbx->setChecked(settings.value("lysm") == "1");
  Label23->setText(qs(gvo_db));

  CheckListBox1->clear();
  const platform::connection db = platform::main_db();
  const platform::database_action reading("reading the plots of " + gvo_db, "the plots of " + gvo_db + " were not read");
  // STOPDAT is selected only where the table has it; otherwise the stop box keeps the date it had.
  const bool has_stop = db.column_exists("gvo_fxdat", "STOPDAT");
  auto rows = db.query(std::string("select SNR, UTLG, SBEZ, STARTDAT") + (has_stop ? ", STOPDAT" : "") +
                           " from gvo_fxdat where fname = ? order by SNR, UTLG",
                       {gvo_db});
  bool first = true;
  while (rows.next()) {
    // The period comes from the first row in the order SNR, UTLG. A date that does not parse, or a
    // data set without plots, leaves the box unchanged.
    if (first) {
      const QDate start = QDate::fromString(qs(rows.as_dmy("STARTDAT")), dmy_format);
      if (start.isValid()) sc_start->setDate(start);
      if (has_stop) {
        const QDate stop = QDate::fromString(qs(rows.as_dmy("STOPDAT")), dmy_format);
        if (stop.isValid()) sc_stop->setDate(stop);
      }
      first = false;
    }
    const long long snr = rows.as_int64("SNR"), utlg = rows.as_int64("UTLG");
    // The label joins both numbers without a separator: SNR 12 with UTLG 3 and SNR 1 with UTLG 23
    // both read "Plot 123". The numbers are therefore kept apart in the two roles, and the run
    // reads those, not the text.
    auto* entry = new QListWidgetItem(
        qs("Plot " + std::to_string(snr) + std::to_string(utlg) + ": " + rows.as_string("SBEZ")), CheckListBox1);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a check box for a list item only once it has a check state, so the flag alone would
    // not do.
    entry->setCheckState(Qt::Unchecked);
    entry->setData(plot_snr_role, snr);
    entry->setData(plot_utlg_role, utlg);
  }
}

void Tscenario_cntrl::Button12Click() {
  // One run at a time: nothing is written or started beside a run that
  // still goes (held in the run window, or a pool's).
  if (const char* going = run_refused_because()) {
    platform::show_message(group_run_caption, going);
    return;
  }
  std::string data_path = workbench().gvodpath();
  if (data_path.empty() && range_select) data_path = range_select->a_path;

  group_run_options o;
  o.program_dir = ss(QCoreApplication::applicationDirPath());
  // The C locale keeps the digits plain whatever the user's language; 5 March 2021 becomes
  // "05.03.2021", which the run line carries after "A=".
  o.start = ss(QLocale::c().toString(sc_start->date(), dmy_format));
  o.stop = ss(QLocale::c().toString(sc_stop->date(), dmy_format));
  o.gvo_db = gvo_db;
  o.data_path = data_path;
  o.new_state = gvo_sgen->isChecked();
  o.steady_state = gvo_ss->isChecked();
  o.lysimeter = lys_chkbx->isChecked();
  o.raw_rainfall = p_korr->isChecked();
  o.output_frequency = gvo_of->currentIndex();
  o.res_file = ss(res_file->text());
  o.add_prm = ss(add_prm->text());

  // Plots are taken in list order, which is also the order of their lines. With none checked,
  // run_group gets an empty list and writes a batch file without lines.
  std::vector<group_plot> checked;
  std::vector<std::string> problems;
  try {
    const platform::connection db = platform::main_db();
    std::optional<platform::database_action> reading;
    reading.emplace("reading the chosen plots", "the group run was not started");
    for (int i = 0; i < CheckListBox1->count(); ++i) {
      const QListWidgetItem* e = CheckListBox1->item(i);
      if (e->checkState() != Qt::Checked) continue;
      group_plot p;
      p.snr = e->data(plot_snr_role).toLongLong();
      p.utlg = e->data(plot_utlg_role).toLongLong();
      // The row is read at the moment of the run, since the list may be older than the table. A
      // plot deleted meanwhile is reported and passed over, and the others still run.
      auto row = db.query("select SBEZ, STANDORT, WETTER from gvo_fxdat where fname = ? and SNR = ? and UTLG = ?",
                          {trimmed(gvo_db), p.snr, p.utlg});
      if (!row.next()) {
        problems.push_back("plot " + plot_key(p.snr, p.utlg) + ": no longer in the data set");
        continue;
      }
      p.description = row.as_string("SBEZ");
      p.soil = trimmed(row.as_string("STANDORT"));
      p.station = trimmed(row.as_string("WETTER"));
      checked.push_back(std::move(p));
    }
    // Ended here so that the action "reading the chosen plots" does not span the run that follows
    // on the same connection.
    reading.reset();

    // "*" takes each plot's description, made a table name: the user is
    // told where the results of a plot whose description was changed go.
    std::string names;
    // With an empty frequency piece the run line has no "R=", so there is no table name to tell.
    const bool from_descriptions = trimmed(o.res_file) == "*" && !output_frequency_piece(o.output_frequency).empty();
    for (const group_plot& p : checked) {
      if (!from_descriptions) break;
      const std::string table = group_result_name(o.res_file, p.description);
      // The comparison is with the untrimmed description: "North field" is listed as North_field,
      // "North_field" is not, and a trailing blank alone is enough to be listed.
      if (table == p.description) continue;
      names += (names.empty() ? "" : "\n") + plot_key(p.snr, p.utlg) + ": \"" + p.description + "\" \u2192 " + table;
    }
    table_names->setText(names.empty() ? QString() : qs("result tables:\n" + names));

    // A second run from here would enter the day loop of the running one.
    QWidget* host = window();
    // The destructor of `again` enables the window when the try block is left, by an exception
    // too. That happens before a handler or the closing message opens its box, so the box appears
    // over a usable window.
    host->setEnabled(false);
    struct enable_again {
      QWidget* w;
      ~enable_again() { w->setEnabled(true); }
    } again{host};
    pool_state->clear();
    // Several plots go to worker processes of the program, one per core.
    std::optional<pool_setup> pool = pool_for_lines(o.program_dir, static_cast<int>(checked.size()));
    // Without a pool, run_group sends the lines one by one through run_in_run_window. `pool` is
    // handed over as a pointer and must live until run_group returns.
    if (pool)
      pool->progress = [this](const pool_progress& p) { pool_state->setText(qs(pool_progress_text(p, "plots"))); };
    group_run_report report =
        run_group(db, o, checked, CheckBox6->isChecked(), run_in_run_window, pool ? &*pool : nullptr);
    problems.insert(problems.end(), report.problems.begin(), report.problems.end());
    // The closing count is added only beside a problem; otherwise `problems` stays empty and the
    // method ends without a message.
    if (!problems.empty()) problems.push_back(group_end_text(report));
  } catch (const platform::file_error& e) {
    platform::show_message("I/O error", e.what());
    return;
  } catch (const platform::db_error& e) {
    platform::show_message(group_run_caption, e.what());
    return;
  }
  if (problems.empty()) return;
  std::string text;
  for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + p;
  platform::show_message(group_run_caption, text);
}

// One panel serves the window for every data set: the first call creates it, later ones refill it,
// which clears the earlier check marks.
Tscenario_cntrl& show_group_panel(Trange_select& w, const std::string& gvo_db) {
  auto* panel = w.findChild<Tscenario_cntrl*>("scenario_cntrl");
  if (!panel) {
    panel = new Tscenario_cntrl(w.pages);
    w.pages->addWidget(panel);
  }
  w.gvo_db = gvo_db;
  panel->open_for(gvo_db);
  // Brought to the front after open_for, so a failed read leaves the former page showing.
  w.pages->setCurrentWidget(panel);
  return *panel;
}

void connect_group_panel() {
  tree_hooks.menu["group simulation"] = [](Trange_select& w, QTreeWidgetItem* node) {
    // The node's text is used as the data set name, so nodes of another kind are ignored.
    if (kind_of(node) != node_kind::data_set) return;
    try {
      show_group_panel(w, ss(node->text(0)));
    } catch (const platform::db_error& e) {
      // A failed read in open_for ends here as a message and does not reach the code that called
      // the menu hook.
      platform::show_message(workbench_caption, e.what());
    }
  };
}
