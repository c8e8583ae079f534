#pragma once
// The group panel of the plot workbench (`scenario_cntrl`): the plots of one
// data set with check boxes and the options of a group run. "model run
// (group)" runs the checked plots one after the other through the run
// window, with the lines of workbench/group_run. The panel lies on the
// workbench's pages and stays there until another node is chosen.
#include <QWidget>

#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class Trange_select;

class Tscenario_cntrl : public QWidget {
  Q_OBJECT

 public:
  explicit Tscenario_cntrl(QWidget* parent = nullptr);

  // Fills the panel for the data set `gvo_db`: the boxes take the settings'
  // switches, the period the first plot's dates, the list one unchecked
  // entry per plot.
  void open_for(const std::string& gvo_db);

  // "model run (group)"
  void Button12Click();

  std::string gvo_db;

  QLabel* Label23;
  QListWidget* CheckListBox1;
  QDateEdit* sc_start;
  QDateEdit* sc_stop;
  QCheckBox* gvo_sgen;   // "generate initial state"
  QCheckBox* gvo_ss;     // "SOM in steady state"
  QCheckBox* lys_chkbx;  // "lysimeter mode"
  QCheckBox* p_korr;     // "precipitation data not yet corrected"
  QLineEdit* add_prm;
  QComboBox* gvo_of;     // output frequency
  QLineEdit* res_file;
  QCheckBox* CheckBox6;  // "use all measurements"
  QPushButton* Button11;  // "select results"
  QPushButton* Button12;  // "model run (group)"
  QLabel* pool_state;     // plots done and running while the workers go
  QLabel* table_names;    // the result tables "*" made of descriptions that were no table names
  QPushButton* Button13;  // "all"
  QPushButton* Button14;  // "none"
  QPushButton* Button15;  // "invert"
};

// The group panel of the workbench, shown in front of its tabs for the data
// set `gvo_db` ("group simulation" of a data set's menu).
Tscenario_cntrl& show_group_panel(Trange_select& w, const std::string& gvo_db);

// The menu entry "group simulation" of the workbench's tree.
void connect_group_panel();

inline constexpr int plot_snr_role = Qt::UserRole + 1;
inline constexpr int plot_utlg_role = Qt::UserRole + 2;
inline constexpr const char* group_run_caption = "model run (group)";
