#pragma once
// The run-options dialog: the window over `run_options`. The run-line parser
// shows it (through `up_calls.show_run_options`) for every line without GO;
// the user starts the run with "start simulation" or cancels it with
// "escape" (also the Escape key and the window's close button).
//
// Widgets carry the names of the options they show (gvodpath, gvoanf,
// gvo_r_type_0 .. gvo_r_type_5, ComboBox1, Button1, ...), so that tests and
// tools find them by name.
#include <functional>
#include <string>

#include <QDialog>

#include "frame/run_options.h"
#include "frame/up_calls.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class Trun_options_dlg : public QDialog {
  Q_OBJECT

 public:
  explicit Trun_options_dlg(run_options& options, QWidget* parent = nullptr);

  // Each time the dialog is shown: the switches are loaded from the settings
  // (Software\gorvo\switches, created when missing), the widgets show the
  // options, the result-table and parameter-set choices are filled, the
  // connection is listed part by part, and the settings boxes are enabled.
  void activate();

  // Widgets → options (after "start simulation").
  void store();

  // The text of the result box.
  std::string new_res_fname() const;

  // The connection string shown in the connection list. The main window
  // connects its own; until then the file of the main connection is shown.
  static std::function<std::string()> connection_text;

 private:
  void to_widgets();
  void fill_result_tables();
  void init_parmset_selection();
  void show_connection();
  void output_type_changed(int index);
  void choose_database();

  run_options& o_;

  QLineEdit* gvodpath_;
  QListWidget* ListBox1_;
  QDateEdit* gvoanf_;
  QDateEdit* gvoend_;
  QLineEdit* gvodaba_;
  QLineEdit* gvoplot_;
  QLineEdit* gvosoil_;
  QLineEdit* gvowett_;
  QComboBox* rslst_;
  QLineEdit* gvo_fname_;
  QButtonGroup* gvo_r_type_;
  QPushButton* Button3_;
  QLineEdit* Edit1_;
  QComboBox* ComboBox1_;
  QCheckBox* chk_vesk_;
  QCheckBox* chk_ssd_;
  QCheckBox* chk_swms_;
  QLineEdit* gd_edt_;
  QCheckBox* gvo_prs_;
  QCheckBox* gvo_wait_;
  QCheckBox* lys_chkbx_;
  QCheckBox* gvo_wgen_;
  QCheckBox* gvo_sgen_;
  QCheckBox* gvo_ss_;
  QCheckBox* gvo_pfl_;
  QCheckBox* preci_chkbx_;
  QCheckBox* gvo_dynsp_;
  QCheckBox* gvo_ra_;
  QSpinBox* gvo_ra_wdh_;
  QLineEdit* gvo_ds_;
  QSpinBox* gvo_zz_;
  QLineEdit* gvo_stcfile_;
  QLineEdit* gvo_srec_;
  QLineEdit* gvo_MC_;
  QCheckBox* gvo_gis_;
  QLineEdit* gvoobj_;
  QLineEdit* gvo_rf_;
  QPushButton* Button1_;
  QPushButton* Button2_;
};

// Shows the dialog over `o` modally through the platform's dialog host
// (activation first). "start simulation" stores the widgets and runs
// `start_simulation` (the parameter tables are opened) and gives true;
// "escape" records the cancellation (`gvo_can`) and gives false. Unattended
// runs take the default: "start simulation".
bool run_options_dialog_exec(run_options& o);

// Fills the run-options entry of the up-calls (`up_calls.show_run_options`)
// with the dialog; the program calls it once at start-up.
void install_run_options_dialog();
