#pragma once
// The region window "GORVO region" (`Tfrm_gvo_region2`, one instance in
// `frm_gvo_region2`), opened from the map window for the region of its
// shapefile. Page "simulation": regional scenarios (`SIM_SCEN`) with their
// period, settings, result table and result attributes; one line per
// simulation object of the region; the regional run, which writes
// "GISRUN.BAT" and runs the ticked objects one after the other through the
// run window in map mode. Page "results": per map object the total, the
// yearly mean or the average of one attribute over a period (or every single
// value), written into WERT of the shapefile's attribute table for the
// result map, with the area-weighted regional average, the extremes, a grid,
// a distribution plot and the time courses of picked objects.
#include <QGroupBox>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QChartView;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;
class QValueAxis;

// What the region window needs of the map window; each entry is filled by
// the map window's unit and does nothing while empty.
struct region_map_hooks {
  // "GORVO  region" hides the map while the region window is open.
  std::function<void()> hide_map;
  // Restores the map window's state after its construction (a new series of
  // result maps starts afresh).
  std::function<void()> reset_map;
  // The map window's flag: the region window's results are current.
  std::function<bool()> result_mode;
  std::function<void(bool)> set_result_mode;
  // "show map": draws the classes of WERT of the shapefile with the
  // attribute's name in the legend, and searches the patch.
  std::function<void(const std::string& attribute, const std::string& patch)> show_result_map;
};
extern region_map_hooks region_map;

// A group of radio buttons chosen by index (-1: none), named
// "<group>_<index>".
class region_radio_group : public QGroupBox {
 public:
  region_radio_group(const char* name, const QString& title, const QStringList& items);
  int index() const;
  void set_index(int i);
  // Chooses entry i as a click would.
  void click(int i);
  std::function<void(int)> on_click;

 private:
  QButtonGroup* group_ = nullptr;
};

class Tfrm_gvo_region2 : public QWidget {
  Q_OBJECT

 public:
  explicit Tfrm_gvo_region2(QWidget* parent = nullptr);

  // ---- fields
  bool gis_mode = false;
  long long scenario_id = 0;
  bool scenario_has_data = false;
  bool dat_changed = false;
  std::string stc_ss;      // origin of the initial state: "" before the first run, "0" after
  std::string gvo_db;      // data set of the run messages
  std::string shape_file;  // the map's shapefile name (in the data path)
  double t_step = 0;
  std::string gis_tab;
  double f_sum = 0;
  double ft_sum = 0;

  // ---- page "simulation"
  void RadioGroup2Click(int index);   // 0 "create a new  ", 1 "use an existing"
  void sceListCloseUp();              // the scenario chosen in sceList
  void Edit3Exit();                   // normalised, then checked
  void Button16Click();               // "OK"
  bool Button10Click();               // "update scenario settings"; false when refused
  void Button11Click();               // "select results"
  void Button8Click();                // "prepare"
  void Button5Click();                // "> change to >"
  void Button12Click();               // "model run (region)"
  void Button13Click();               // all
  void Button14Click();               // none
  void Button15Click();               // invert
  void Button4Click();                // "end"
  // Checks (creates, renames or clears) the result table of Edit3; false
  // when the name is refused.
  bool check_result_table();
  std::string get_settings() const;
  void apply_settings_to_lines();

  // ---- page "results"
  void DBLookupComboBox3CloseUp();  // the scenario chosen
  void res_listCloseUp();           // the attribute chosen
  void Button23Click();             // "select data"
  void DBGrid1DblClick(int row);
  void ListBox3DblClick(int row);
  void ListBox3Delete();
  void Button9Click();              // "show dynamics"
  void Button24Click();             // "show map"

  void fill_scenarios();

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;  // "simulation"
  QWidget* TabSheet2 = nullptr;  // "results"

  QListWidget* CheckListBox1 = nullptr;
  QPushButton *Button13 = nullptr, *Button14 = nullptr, *Button15 = nullptr;
  region_radio_group* RadioGroup2 = nullptr;
  QLineEdit* Edit6 = nullptr;
  QComboBox* sceList = nullptr;
  QGroupBox* Parameters = nullptr;
  QDateEdit *sc_start = nullptr, *sc_stop = nullptr;
  QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr;
  QCheckBox *lys_chkbx = nullptr, *gen_chkbx = nullptr, *ada_chkbx = nullptr, *pcr_chkbx = nullptr;
  QCheckBox* cyc_chkbx = nullptr;
  QLineEdit* Edit8 = nullptr;
  QLabel* Label12 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QPushButton* Button16 = nullptr;
  QGroupBox* Results = nullptr;
  QComboBox* gvo_of = nullptr;
  QPushButton* Button11 = nullptr;
  QLabel* shared_selection = nullptr;  // says that the selection is that of plot runs too
  QPushButton* Button10 = nullptr;
  QPushButton* Button12 = nullptr;
  QLabel* Label23 = nullptr;
  QLineEdit *Edit5 = nullptr, *Edit7 = nullptr;
  QPushButton* Button5 = nullptr;
  QPushButton* Button8 = nullptr;
  QPushButton* Button4 = nullptr;

  QComboBox* DBLookupComboBox3 = nullptr;
  QComboBox* res_list = nullptr;
  QLabel* Label10 = nullptr;
  QDateEdit *res_start = nullptr, *res_stop = nullptr;
  region_radio_group* RadioGroup1 = nullptr;  // 0 "total start..stop ", 1 "average per year"
  QCheckBox* CheckBox1 = nullptr;
  QPushButton* Button23 = nullptr;
  QLabel *Label21 = nullptr, *Label22 = nullptr, *Label26 = nullptr;
  QTabWidget* PageControl2 = nullptr;
  QWidget *TabSheet6 = nullptr, *TabSheet7 = nullptr;
  QTableWidget* DBGrid1 = nullptr;
  QChartView* g_1 = nullptr;
  QLineSeries* g_1_series = nullptr;
  QListWidget* ListBox3 = nullptr;
  QLabel* Edit1 = nullptr;  // "selected objects"
  QPushButton* Button9 = nullptr;
  QPushButton* Button24 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string data_path() const;
  std::string current_result_table() const;
  // The current scenario belongs to this data path; else the "Error" message.
  bool scenario_in_data_path() const;
  void set_busy(bool busy);
  // The attributes of the result table (none: "" or no table).
  void fill_attributes(const std::string& result_table);
  // The three figure labels show their captions only.
  void clear_figures();
  void show_figures(const struct region_figures& f, const std::string& axis_title);
  bool selected_since_shown_ = false;
  bool aggregated_grid_ = true;
};

extern Tfrm_gvo_region2* frm_gvo_region2;
Tfrm_gvo_region2& region_window();

// The map window's "GORVO  region": the region window in map mode for the
// shapefile `shape_file` of the data path, its object list emptied, on the
// page "simulation" unless the map shows results; the map window hidden.
void open_region_window(const std::string& shape_file, bool map_shows_results);

inline constexpr const char* region_caption = "GORVO region";
inline constexpr const char* shared_selection_text =
    "The result selection is shared with plot runs: what is chosen here is also what they write.";
