#pragma once
// The main window (`Tgvo_UIF`, one instance, global `gvo_UIF`): the first
// window of the program, whose closing ends it. It owns the data path that
// runs and windows read, the one connection to the parameter database, and
// the start-up routine `form_init`, which reads the settings and the command
// line, opens the database and, for a `GO` line, runs it and ends the
// program. Its buttons open the other windows of the workbench.
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "command_line/command_line_run.h"
#include "command_line/version.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class Tgvo_UIF;
class workbench_services;

// The parts of the start-up that belong to other units of the workbench.
// Each is empty (does nothing) until its unit connects it.
struct main_window_hooks {
  // Database history at start-up: load, clean, select the current database.
  std::function<void(Tgvo_UIF&)> load_history;
  // Stores the parts of the connection string in the settings.
  std::function<void(Tgvo_UIF&)> save_connection;
  // Creates missing auxiliary tables and rebuilds the observation catalogue.
  std::function<void(Tgvo_UIF&)> check_database;
  // "&End": frees the observation manager.
  std::function<void()> observations_done;
  // Every showing of the window (settings loaded and saved again) and every
  // activation (news of the program).
  std::function<void(Tgvo_UIF&)> on_show;
  std::function<void(Tgvo_UIF&)> on_activate;
  // DBCALL: runs the plot network (workbench/network_runs).
  std::function<void(Tgvo_UIF&)> network_runs;
  // The connection editor offered when the database cannot be opened:
  // returns whether the user confirmed, and the connection string. Empty:
  // the built-in editor.
  // `reason` says why it is shown (empty: the user asked for it).
  std::function<std::pair<bool, std::string>(const std::string& current, const std::string& reason)>
      edit_connection;
  // Called in order after every successful change of the database and its
  // check: windows that hold Qt models on the connection rebuild them here.
  // Each window unit appends its own function in its connect function.
  std::vector<std::function<void(Tgvo_UIF&)>> database_changed;
};

extern main_window_hooks uif_hooks;

class Tgvo_UIF : public QMainWindow {
  Q_OBJECT

 public:
  // Creation: the history box is emptied, `startdir` is the current folder,
  // `pradomix_dll` tells whether the grassland library file is there
  // (`pradomix_library_path`). The window serves the run frame's workbench services.
  explicit Tgvo_UIF(QWidget* parent = nullptr);
  ~Tgvo_UIF() override;

  // The start-up: settings, command line (`params`, without the program
  // name), connection, database check, result registry; a GO line is run
  // here. A database that cannot be opened ends the program (program_end)
  // when no one is there to fix the connection or the user gives up.
  start_outcome form_init(const std::vector<std::string>& params);
  // The same with the program's words read once into their record, which
  // the checks, the settings and a GO line's run all take.
  start_outcome form_init_from(const command_line_record& line);

  // Data-path check of the start-up (only when the settings existed).
  void checkgvodpath();

  // The connection string: provider part + "Data Source=" + file + ";" + rest.
  std::string connection_string() const;

  // The data path as the edit shows it.
  std::string data_path() const;
  void set_data_path(const std::string& path);

  // Enables the button `object_name`, drops its "not available" tooltip and
  // runs `action` on a click: the windows of the workbench connect here as
  // they are built.
  void set_button_action(const QString& object_name, std::function<void()> action);

  void Button3Click();  // "?": choose the data path
  void Button2Click();  // "&End"

  // ---- controls
  QLineEdit* gvodpath = nullptr;
  QComboBox* dbhist = nullptr;
  QListWidget* ListBox1 = nullptr;
  QLabel* StatusBar1_panel0 = nullptr;  // "2017"
  QLabel* StatusBar1_panel1 = nullptr;  // "Version: a.b.c.d"
  QRadioButton* gui_doc = nullptr;
  QRadioButton* db_doc = nullptr;
  QRadioButton* sub_doc = nullptr;
  QLabel* Image1 = nullptr;
  QPushButton* Button1 = nullptr;   // "&Parameters"
  QPushButton* Button2 = nullptr;   // "&End"
  QPushButton* Button3 = nullptr;   // "?"
  QPushButton* Button4 = nullptr;   // "online manual"
  QPushButton* Button5 = nullptr;   // "Plot &Selection"
  QPushButton* Button6 = nullptr;   // "SQL - module"
  QPushButton* Button7 = nullptr;   // "Change Data P&rovider"
  QPushButton* Button9 = nullptr;   // "Change  &Database"
  QPushButton* Button10 = nullptr;  // "Check &Result Tables"
  QPushButton* Button11 = nullptr;  // "&Climate Data"
  TDsInformation info1;

  // ---- state
  bool message_shown = false;
  bool pradomix_dll = false;
  bool sim_call = false;  // GO on the command line
  bool sql_call = false;  // DBCALL on the command line
  bool winmode = false;
  bool qck_st = false;  // quick_start
  bool mw_dlg = true;   // obs_dlg
  std::string startdir;
  std::string gvoprog;
  std::string gvo_p_path;
  std::string userhome;
  std::string db_f_name = "?";
  std::string ps;  // provider part
  std::string rs;  // further connection parameters
  // For the network runs: data path, result table, end date ("*": not given).
  std::string net_dpath = "*";
  std::string net_rs = "*";
  std::string net_end = "*";
  bool stc_on = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* e) override;

 private:
  void apply_command_line(const command_line_record& line);
  void open_connection();
  void show_connection_parts();
  // Double clicks: the logo opens the settings, the status bar the notes on
  // the model's development.
  void install_double_clicks();

  std::unique_ptr<workbench_services> previous_services_;
};

// "key=" parts of a connection string: the value of "Data Source=" (any
// case) up to the next ";"; empty when there is none.
std::string data_source_of(const std::string& connection);

// The parts of a connection string split at ";", each but the last keeping
// its ";".
std::vector<std::string> split_connection(const std::string& connection);

// Start-up checkpoint: logged for debugging, nothing else.
bool trace_mark(const std::string& marker);

// Tooltip of the buttons whose windows are not built yet.
inline constexpr const char* not_available_text = "not available in this version yet";
inline constexpr const char* main_caption = "         GORVO  - user interface";

extern Tgvo_UIF* gvo_UIF;

// The program was started for a command-line run (GO, DBCALL): it ends with
// the run, and with the run's status.
bool in_command_line_run();
