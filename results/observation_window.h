#pragma once
// "Measurements for Simulation" (`Tmw_modul`, one instance in `mw_modul`):
// before a single run the user chooses which measured values of the plot go
// to the run (averaged raw values from the run's start on) and at which
// generated dates simulated values are wanted, optionally kept as named
// schemes. The opener sets the plot, the data set and the dates and runs the
// window modally; "run &GORVO" hands the collected rows to the run, "go
// &back" withdraws the run.
//
// Everything a showing does starts again when the window is shown: the
// staging rows are emptied then, not when another box or dialog closes.
#include <QDate>
#include <QDialog>

#include <string>
#include <vector>

#include "results/observation_sets.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QSqlQueryModel;
class QTabWidget;
class QTableView;

// One entry of the list of measured properties.
struct Tmw_item {
  bool selected = false;  // copied to the staging rows already
  long long a_ix = 0;     // the property's item_ix
};

class Tmw_modul : public QDialog {
  Q_OBJECT

 public:
  explicit Tmw_modul(QWidget* parent = nullptr);
  ~Tmw_modul() override;

  // ---- set by the opener
  std::string snr, utlg, f_name;
  QDate fda_start;  // the workbench's start date: raw values are taken from it on

  // ---- state
  bool one_layer = false;
  int new_recs = 0;
  // The run may go on; "go &back" and a failed hand-over clear it.
  bool call_gorvo = true;
  // Set by "run &GORVO" when nothing is there to compare after the run.
  bool no_evaluation = false;
  std::vector<Tmw_item> items;  // one per entry of CheckListBox1

  void FormActivate();
  void Button2Click();  // "&use4run"
  void Button6Click();  // "all"
  void Button7Click();  // "none"
  void Button8Click();  // "invert"
  void DBLookupComboBox1CloseUp();
  void Button3Click();  // "&add"
  void import_dataset();
  void DBLookupComboBox2CloseUp();
  void Button10Click();  // "utilize scheme"
  void Button4Click();   // "&reset"
  void Button1Click();   // "run &GORVO"
  void Button5Click();   // "go &back"

  // ---- controls
  QTabWidget* PageControl1;
  QListWidget* CheckListBox1;
  QPushButton* Button2;
  QPushButton* Button6;
  QPushButton* Button7;
  QPushButton* Button8;
  QComboBox* DBLookupComboBox1;
  QLineEdit* Edit1;
  QLabel* Label_dash;
  QLineEdit* Edit2;
  QDateEdit* Date_a;
  QDateEdit* Date_e;
  QGroupBox* RadioGroup1;
  QCheckBox* CheckBox2;  // "include in dataset  "
  QCheckBox* CheckBox1;  // "add to scheme"
  QLineEdit* Edit3;
  QPushButton* Button3;
  QLabel* Label_schemes;
  QComboBox* DBLookupComboBox2;
  QTableView* DBGrid2;  // the items of the chosen scheme
  QPushButton* Button10;
  QTableView* DBGrid1;  // the plot's staging rows
  QProgressBar* ProgressBar1;
  QLabel* Label6;
  QPushButton* Button1;
  QPushButton* Button4;
  QPushButton* Button5;

  void done(int result) override;

  int interval_index() const;
  void set_interval_index(int index);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  observation_plot plot() const;
  void activate(bool empty_staging);
  void refresh_staging();
  void load_properties();
  void fill_check_list();
  void open_schemes(long long select_scheme = -1);
  void set_greyed(QListWidgetItem* entry);
  void check_all(int how);  // 0 all, 1 none, 2 invert
  bool choose_property(long long m_ix);
  bool depth_values(long long& s0, long long& s1);

  struct property {
    long long item_ix = 0;
    std::string name, shrtname, format, typ, unit;
  };
  std::vector<property> properties_;
  QSqlQueryModel* staging_ = nullptr;
  QSqlQueryModel* scheme_items_ = nullptr;
};

extern Tmw_modul* mw_modul;

// The window, made when first needed (parent: the main window).
Tmw_modul& observation_window();

inline constexpr const char* mw_modul_caption = "Measurements for Simulation";
