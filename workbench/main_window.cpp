#include "workbench/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "crops/pradomix_coupling.h"
#include "frame/fatal_error.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/result_output.h"
#include "frame/result_registry.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "platform/widget_naming.h"
#include "run_windows/form_hints.h"
#include "run_windows/run_options_dialog.h"
#include "run_windows/run_window.h"
#include "simulation/driver.h"
#include "simulation/result_variables.h"
#include "simulation/run_job.h"
#include "widgets/hints.h"
#include "widgets/small_dialogs.h"
#include "command_line/command_line.h"
#include "workbench/database_connection.h"
#include "workbench/development_info.h"
#include "workbench/result_windows.h"
#include "workbench/settings_window.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;

Q_LOGGING_CATEGORY(startup_log, "gorvo.startup", QtWarningMsg)

Tgvo_UIF* gvo_UIF = nullptr;
main_window_hooks uif_hooks;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Where find() of `key` (compared without regard to case) begins in `text`.
size_t find_nocase(const std::string& text, std::string_view key) {
  std::string up = upper_ascii(text);
  return up.find(upper_ascii(std::string(key)));
}

// The window's data path, data set and database as the run frame sees them.
class main_window_services final : public workbench_services {
 public:
  explicit main_window_services(Tgvo_UIF& window) : window_(window) {}
  platform::connection ado_gvoprm() const override { return platform::main_db(); }
  std::string gvodpath() const override { return run_data_path(window_.data_path()); }
  void set_gvodpath(std::string_view path) override { window_.set_data_path(std::string(path)); }
  bool wait_on_error() const override { return wait_on_error_; }
  void set_wait_on_error(bool on) override { wait_on_error_ = on; }

 private:
  Tgvo_UIF& window_;
  bool wait_on_error_ = true;
};

[[noreturn]] void end_for_connection(const std::string& text, bool show) {
  if (show) platform::show_message("GORVO", text, platform::answer::ok);
  throw platform::program_end(1, text);
}

// A database that fails its check at start-up cannot be worked with.
void check_at_start(Tgvo_UIF& uif) {
  if (!uif_hooks.check_database) return;
  try {
    uif_hooks.check_database(uif);
  } catch (const platform::db_error& e) {
    end_for_connection(e.what(), !(platform::unattended() || uif.sim_call || uif.sql_call));
  }
}

}  // namespace

std::string data_source_of(const std::string& connection) {
  static constexpr std::string_view key = "Data Source=";
  size_t at = find_nocase(connection, key);
  if (at == std::string::npos) return {};
  size_t from = at + key.size();
  size_t to = connection.find(';', from);
  return connection.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

std::vector<std::string> split_connection(const std::string& connection) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (true) {
    size_t semi = connection.find(';', from);
    if (semi == std::string::npos) {
      parts.push_back(connection.substr(from));
      break;
    }
    parts.push_back(connection.substr(from, semi - from + 1));
    from = semi + 1;
  }
  return parts;
}

bool trace_mark(const std::string& marker) {
  qCDebug(startup_log, "%s", marker.c_str());
  return true;
}

namespace {

// A command-line run (GO, DBCALL) leaves the paths of the settings as they
// were: its PDB= and DP= are the run's, and a settings file shipped with a
// data path must not take the folders of the machine it was run on.
bool command_line_run = false;

// Settings are a convenience of the next start: a file that cannot be
// written costs one warning, never the run.
void warn_unsaved(const settings::settings_error& e) {
  static bool warned = false;
  if (warned) return;
  warned = true;
  std::fprintf(stderr, "gorvo: settings not saved: %s\n", e.what());
  std::fflush(stderr);
}

void store(std::string_view key, std::string_view name, const std::string& value) {
  if (command_line_run) return;
  try {
    settings::write_string(key, name, value);
  } catch (const settings::settings_error& e) {
    warn_unsaved(e);
  }
}

}  // namespace

// ---- the window ---------------------------------------------------------------

Tgvo_UIF::Tgvo_UIF(QWidget* parent) : QMainWindow(parent) {
  named(this, "gvo_UIF", "Tgvo_UIF");
  setWindowTitle(main_caption);

  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* layout = new QGridLayout(central);

  Image1 = named(new QLabel("gorvo", central), "Image1", "TImage");
  QFont logo = Image1->font();
  logo.setPointSize(logo.pointSize() * 2);
  logo.setBold(true);
  Image1->setFont(logo);
  layout->addWidget(Image1, 0, 0, 1, 2);

  auto* path_row = new QHBoxLayout;
  gvodpath = named(new QLineEdit(qs(platform::expand_home("~/gorvo/gorvo_da")), central), "gvodpath", "TEdit");
  gvodpath->setReadOnly(true);
  Button3 = named(new QPushButton("?", central), "Button3", "TButton");
  path_row->addWidget(new QLabel("data path:", central));
  path_row->addWidget(gvodpath, 1);
  path_row->addWidget(Button3);
  layout->addLayout(path_row, 1, 0, 1, 2);

  dbhist = named(new QComboBox(central), "dbhist", "TComboBox");
  // Room for a database path of usual length.
  dbhist->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  dbhist->setMinimumContentsLength(60);
  layout->addWidget(dbhist, 2, 0, 1, 2);
  layout->addWidget(new QLabel("database properties:", central), 3, 0, 1, 2);
  ListBox1 = named(new QListWidget(central), "ListBox1", "TListBox");
  layout->addWidget(ListBox1, 4, 0, 1, 2);

  auto make_button = [&](QPushButton*& button, const char* name, const char* caption) {
    button = named(new QPushButton(caption, central), name, "TButton");
    // Present from the start; enabled once the window it opens is built.
    button->setEnabled(false);
    button->setToolTip(not_available_text);
  };
  make_button(Button5, "Button5", "Plot &Selection");
  make_button(Button1, "Button1", "&Parameters");
  make_button(Button10, "Button10", "Check &Result Tables");
  make_button(Button11, "Button11", "&Climate Data");
  make_button(Button6, "Button6", "SQL - module");
  make_button(Button9, "Button9", "Change  &Database");
  make_button(Button7, "Button7", "Change Data P&rovider");
  make_button(Button4, "Button4", "online manual");
  make_button(Button2, "Button2", "&End");
  Button2->setEnabled(true);
  Button2->setToolTip(QString());

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {Button5, Button1, Button10, Button11, Button6, Button9, Button7}) buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addLayout(buttons, 5, 0);

  auto* manual = new QGroupBox("online manual", central);
  auto* manual_layout = new QVBoxLayout(manual);
  gui_doc = named(new QRadioButton("user interface", manual), "gui_doc", "TRadioButton");
  gui_doc->setChecked(true);
  db_doc = named(new QRadioButton("database structure", manual), "db_doc", "TRadioButton");
  sub_doc = named(new QRadioButton("submodels, parameters", manual), "sub_doc", "TRadioButton");
  manual_layout->addWidget(gui_doc);
  manual_layout->addWidget(db_doc);
  manual_layout->addWidget(sub_doc);
  manual_layout->addWidget(Button4);
  auto* right = new QVBoxLayout;
  right->addWidget(manual);
  right->addStretch(1);
  right->addWidget(Button2);
  layout->addLayout(right, 5, 1);

  StatusBar1_panel0 = named(new QLabel("2017", this), "StatusBar1_panel0", "TStatusPanel");
  StatusBar1_panel1 = named(new QLabel(this), "StatusBar1_panel1", "TStatusPanel");
  named(statusBar(), "StatusBar1", "TStatusBar");
  statusBar()->addWidget(StatusBar1_panel0);
  statusBar()->addWidget(StatusBar1_panel1, 1);

  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

  // Creation handler.
  command_line_run = false;  // until form_init reads the command line
  dbhist->clear();
  startdir = QDir::currentPath().toStdString();
  pradomix_dll = QFileInfo::exists(QString::fromStdString(pradomix_library_path()));
  message_shown = false;

  connect_database_controls(*this);

  previous_services_ = install_workbench(std::make_unique<main_window_services>(*this));
  Trun_options_dlg::connection_text = [this] { return connection_string(); };
  form_hints::get_hints = get_hints;
  install_double_clicks();
  if (!gvo_UIF) gvo_UIF = this;
  open_workbench_door();
}

Tgvo_UIF::~Tgvo_UIF() {
  if (path_sel && path_sel->parent() == this) path_sel = nullptr;
  Trun_options_dlg::connection_text = nullptr;
  form_hints::get_hints = nullptr;
  install_workbench(std::move(previous_services_));
  if (gvo_UIF == this) {
    gvo_UIF = nullptr;
    plot_network_call = false;
    fatal_hints_for_windows = false;
  }
}

std::string Tgvo_UIF::data_path() const { return gvodpath->text().toStdString(); }

void Tgvo_UIF::set_data_path(const std::string& path) { gvodpath->setText(qs(path)); }

std::string Tgvo_UIF::connection_string() const {
  // "?" is the settings' mark of a provider never chosen.
  return (ps == "?" ? std::string() : ps) + "Data Source=" + db_f_name + ";" + rs;
}

void Tgvo_UIF::set_button_action(const QString& object_name, std::function<void()> action) {
  auto* button = findChild<QPushButton*>(object_name);
  if (!button) return;
  button->setEnabled(true);
  button->setToolTip(QString());
  connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
}

bool in_command_line_run() { return command_line_run; }

start_outcome Tgvo_UIF::form_init(const std::vector<std::string>& params) {
  return form_init_from(read_command_line_record(params));
}

start_outcome Tgvo_UIF::form_init_from(const command_line_record& line) {
  if (!GVOmain) throw std::logic_error("the run window must exist before the main window starts");

  // 0. A GO line that cannot be the run asked for ends before anything is
  // read, written or opened.
  command_line_run = is_command_line_run(line);
  fatal_hints_for_windows = !command_line_run;
  std::optional<run_line_reading> reading = check_command_line(line);

  // 1. Fields
  qck_st = false;
  mw_dlg = true;
  StatusBar1_panel1->setText(qs("Version: " + info1.GetThisExeVersion()));
  db_f_name = "?";
  gvoprog = QDir::currentPath().toStdString();
  userhome = QFileInfo(qs(settings::file_path())).absolutePath().toStdString();
  winmode = true;
  sim_call = false;
  net_dpath = net_rs = net_end = "*";
  stc_on = false;

  // 2. Settings of the program; with the command line's, one save of the
  // file before the connection opens.
  settings::batch start_settings;
  const auto key = settings::gorvo_key;
  if (settings::key_exists(key)) {
    gvo_p_path = settings::read_string(key, "ppath");
    db_f_name = settings::read_string(key, "database");
    ps = settings::read_string(key, "provider");
    rs = settings::read_string(key, "ado_parm");
    store(key, "ppath", gvoprog);
    gvo_p_path = gvoprog;
    if (!wait_on_error_from_setting(settings::read_string(key, "wait_on_error")))
      workbench().set_wait_on_error(false);
    set_data_path(settings::read_string(key, "dpath"));
    trace_mark("registry :" + data_path() + ";" + gvo_p_path + ";" + db_f_name);
    checkgvodpath();
  } else {
    store(key, "dpath", data_path());  // creates the key
    store(key, "ppath", gvoprog);
    trace_mark("new registry items");
  }

  // 3. Switches of the plot workbench
  const auto sw = settings::switches_key;
  if (settings::key_exists(sw)) {
    qck_st = settings::read_bool(sw, "quick_start", qck_st);
    mw_dlg = settings::read_bool(sw, "obs_dlg", mw_dlg);
  }

  // 4. Command line; a GO line's run takes the reading of its check.
  apply_command_line(line);
  GVOmain->batch_reading = std::move(reading);
  try {
    start_settings.commit();
  } catch (const settings::settings_error& e) {
    warn_unsaved(e);
  }

  // 5. to 7. Connection, history, database check, result registry. Opening
  // the database belongs to the start of a command line's (first) run.
  std::optional<platform::start_of_run_waits> run_start;
  if (command_line_run) run_start.emplace();
  open_connection();
  if (uif_hooks.load_history && !command_line_run) uif_hooks.load_history(*this);
  QCoreApplication::processEvents();
  show_connection_parts();
  if (uif_hooks.save_connection && !command_line_run) uif_hooks.save_connection(*this);
  check_at_start(*this);
  register_results();
  const long long rows_before = rlist ? rlist->rows_written : 0;

  // 8. A command-line run, then the end of the program
  if (sim_call) {
    if (!platform::unattended()) GVOmain->show();  // nobody to see it in a headless run
    GVOmain->do_it();
    // A fatal error ends a command-line run as it ends the program: its
    // text on stderr, its status.
    end_program_on(GVOmain->outcome);
    close();
    if (GVOmain->job_abandoned) return {true, 1};
    print_run_summary(rlist ? rlist->rows_written - rows_before : 0);
    return {true, 0};
  }

  // 9. The plot network; a plot that failed ends the call with status 1
  // (the hook throws the end once every plot has had its run).
  if (sql_call) {
    if (uif_hooks.network_runs) uif_hooks.network_runs(*this);
    close();
    return {true, 0};
  }
  return {};
}

void Tgvo_UIF::apply_command_line(const command_line_record& line) {
  std::string path = data_path();
  const command_line_words words = read_command_line(line, db_f_name, path);
  set_data_path(path);
  sim_call = words.go;
  sql_call = words.dbcall;
  // The driver asks the program's window whether it runs the plot network.
  if (gvo_UIF == this) plot_network_call = sql_call;
  GVOmain->batch_line = words.batch_line;
  const auto key = settings::gorvo_key;
  if (words.database_given) store(key, "database", db_f_name);
  if (words.data_path_given) store(key, "dpath", data_path());
  net_dpath = words.net_dpath;
  net_rs = words.net_rs;
  net_end = words.net_end;
  stc_on = words.stc_on;
}

void Tgvo_UIF::open_connection() {
  const std::optional<connection_problem> problem = open_parameter_database(db_f_name, ps);
  if (!problem) return;
  // Nobody is there to fix the connection: end with the reason.
  if (platform::unattended() || sim_call || sql_call) end_for_connection(problem->text, false);
  auto editor = uif_hooks.edit_connection ? uif_hooks.edit_connection : edit_connection;
  auto [confirmed, connection] = editor(connection_string(), problem->reason);
  platform::connection db = platform::main_db();
  if (!confirmed) end_for_connection(problem->text, true);
  if (!provider_supported(provider_part_of(connection)))
    end_for_connection(unsupported_provider_text(provider_part_of(connection)), true);
  const std::string file = data_source_of(connection);
  try {
    db.open(platform::normalise_path(file), platform::open_mode::existing);
  } catch (const platform::db_error& again) {
    end_for_connection("the parameter database \"" + file + "\" cannot be opened: " + again.what(), true);
  }
  db_f_name = file;
  size_t at = find_nocase(connection, "Data Source=");
  ps = at == std::string::npos ? std::string() : connection.substr(0, at);
  size_t semi = at == std::string::npos ? std::string::npos : connection.find(';', at);
  rs = semi == std::string::npos ? std::string() : connection.substr(semi + 1);
  show_connection_parts();
  // Stored, so that the next start opens it without asking.
  if (uif_hooks.save_connection) uif_hooks.save_connection(*this);
  check_at_start(*this);
}

void Tgvo_UIF::show_connection_parts() {
  ListBox1->clear();
  for (const std::string& part : split_connection(connection_string())) ListBox1->addItem(qs(part));
}

void Tgvo_UIF::checkgvodpath() {
  const std::string before = data_path();
  if (const std::string path = checked_data_path(before, db_f_name); path != before) {
    set_data_path(path);
    store(settings::gorvo_key, "dpath", path);
    store(settings::gorvo_key, "rpath", path);
  }
  QCoreApplication::processEvents();
}

void Tgvo_UIF::Button3Click() {
  // The chooser starts at the data path when it exists; "ESC" gives the data
  // path back unchanged.
  // Made at its first use and kept with this window, as it was left.
  if (!path_sel) path_sel = new Tpath_sel(this);
  Tpath_sel* chooser = path_sel;
  const std::string before = data_path();
  const std::string chosen = chooser->choose(before);
  const std::string path = chosen == before ? before : platform::normalise_dir(chosen);
  set_data_path(path);
  store(settings::gorvo_key, "dpath", path);
  store(settings::gorvo_key, "rpath", path);
}

void Tgvo_UIF::Button2Click() {
  close();
  if (!isVisible() && uif_hooks.observations_done) uif_hooks.observations_done();
}

void Tgvo_UIF::closeEvent(QCloseEvent* event) {
  if (GVOmain && GVOmain->running) {
    // A run is on the stack: it ends at its next day; the program ends
    // once the run has returned.
    run_abort = true;
    event->ignore();
    QTimer::singleShot(100, this, [this] { close(); });
    return;
  }
  QMainWindow::closeEvent(event);
  QCoreApplication::quit();
}

void Tgvo_UIF::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (uif_hooks.on_show) uif_hooks.on_show(*this);
}

bool Tgvo_UIF::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && uif_hooks.on_activate) uif_hooks.on_activate(*this);
  return QMainWindow::event(e);
}

// ---- double clicks on the logo and the status bar ---------------------------------

namespace {

class double_click final : public QObject {
 public:
  double_click(QWidget& target, std::function<void()> action) : QObject(&target), action_(std::move(action)) {
    target.installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick) return false;
    action_();
    return true;
  }

 private:
  std::function<void()> action_;
};

}  // namespace

void Tgvo_UIF::install_double_clicks() {
  new double_click(*Image1, [] { open_settings_window(); });
  new double_click(*statusBar(), [] { open_development_info(); });
}
