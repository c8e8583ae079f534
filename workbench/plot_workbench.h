#pragma once
// The plot workbench "DATABASE - plot selection" (`Trange_select`, one
// instance in `range_select`): the tree of data sets with their files and
// plots, the site data of the chosen plot on the tab "Basic-Info", and the
// run of that plot ("model run (plot)"). The main window's "Plot
// &Selection" opens it on the data path.
//
// Every plot node carries its `Tgvo_item`; each node stores its kind. The
// "#" mark of the last pressed plot and the highlight of the active plot are
// drawn by the tree, never part of a node's text.
#include <QDate>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class Tgvo_UIF;
class management_tab;
class measured_values_tab;

// The plot of a plot node.
struct Tgvo_item {
  int first_st = -1;  // STATUSANF
  int last_st = -1;   // STATUSEND; 0 or less: no saved state
  int utlg = 0;
  int snr = 0;
  std::string db_name;  // fname
  std::string soil_id;  // STANDORT
  std::string wett_id;  // WETTER
  std::string plot_id;  // plot key
  std::string first_day;  // STARTDAT, "dd.mm.yyyy"
  std::string last_day;   // SIMSTAND, "dd.mm.yyyy"
};

enum class node_kind {
  database,
  data_set,
  files_group,
  plots_group,
  plot,
  table_file,
  status_file,
  measured_file,
  simulated_file,
  patch_file,
  shape_file,
};

// The roles under which a node keeps its data.
inline constexpr int kind_role = Qt::UserRole + 1;     // node_kind
inline constexpr int item_role = Qt::UserRole + 2;     // index into the plot items, -1 none
inline constexpr int file_role = Qt::UserRole + 3;     // the file's real name (status file)
inline constexpr int mark_role = Qt::UserRole + 4;     // bool: the "#" mark
inline constexpr int active_role = Qt::UserRole + 5;   // bool: the active plot
inline constexpr int state_role = Qt::UserRole + 6;    // bool: the node last chosen

node_kind kind_of(const QTreeWidgetItem* node);

class Trange_select : public QWidget {
  Q_OBJECT

 public:
  explicit Trange_select(QWidget* parent = nullptr);
  ~Trange_select() override;

  // ---- state
  std::string gvo_db;  // the active data set
  std::string snr_, utlg_;
  Tgvo_item* a_gvo_item = nullptr;
  QTreeWidgetItem* a_item = nullptr;
  QTreeWidgetItem* h_item = nullptr;
  QTreeWidgetItem* active_item = nullptr;
  QTreeWidgetItem* old_item = nullptr;
  bool file_mode = false;
  bool gis_call = false;
  bool call_gorvo = false;
  // A click on the simulation-values file compares measured and simulated
  // values instead of only listing the file.
  bool evaluation_mode = false;
  int fda_nlevel = 2;
  bool wert2changed = false;
  std::string a_path;  // where the tree looks for files

  void rebuilt_treeview();
  // The status catalogue of data set `fname`, made since the tree was
  // built, gets its node among the data set's files.
  void status_file_made(const std::string& fname);
  // A mouse press on `node` (null: beside every node).
  void press_item(QTreeWidgetItem* node, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {});
  void item_click(bool shift);
  void click_on_item(const std::string& db_name, const std::string& text, bool exact_match);
  // Saves the site data of the shown plot: true unless a number box holds
  // no number (then nothing is written and the message names the box). With
  // `wmz_may_be_text` a WMZ box that holds no number is left unsaved: the
  // status and forecast actions estimate it.
  bool Button6Click(bool wmz_may_be_text = false);
  void gvo_runClick();
  void find_wetter_stat();
  // The soil and weather lists read anew (a profile or station made in
  // another window meanwhile), keeping what they show.
  void refresh_site_lists();
  // The profile a run or a state of the shown plot uses: the chosen one, or
  // the plot's own when the list does not hold it (the run then names it).
  std::string plot_soil() const;
  // "start evaluation": the measured against simulated values of the
  // active plot, without a run.
  void start_evaluation();
  // The comparison a simulation-values file opens in evaluation mode: the
  // active plot (none: no plot chosen) of the active data set.
  void evaluate_simulated_values();
  // The plot node of a data set and plot key; null when there is none.
  QTreeWidgetItem* plot_node(const std::string& db_name, const std::string& key) const;
  // The plot of a plot node; null for other nodes.
  const Tgvo_item* item_of(const QTreeWidgetItem* node) const;
  // Writes the site-data boxes into the plot `fname`, `snr`, `utlg`: the
  // number of rows written, or -1 when a box holds no number (named in a
  // message, nothing written). Throws db_error.
  int write_site_data(const std::string& fname, long long snr, long long utlg, bool wmz_may_be_text = false);

  // ---- controls
  QTreeWidget* TreeView1;
  QStackedWidget* pages;      // the empty page, or the tab pages
  QTabWidget* PageControl1;
  QWidget* TabSheet1;         // "Basic-Info"
  QLineEdit* fda_sbez;
  QComboBox* fda_soil;
  QComboBox* fda_wett;
  QLineEdit* fda_immi;
  QLineEdit* fda_ltem;
  QLineEdit* fda_nied;
  QLineEdit* fda_crep;
  QComboBox* db_nlevel;
  QLineEdit* fda_fkap;
  QLineEdit* fda_geo;
  QDateEdit* fda_start;
  QDateEdit* simstop;
  QLineEdit* fda_wmz;
  QLabel* Label5;          // "soil"
  QLabel* Label_weather;   // "weather"
  QPushButton* Button6;    // "update FX data" (hidden)
  QPushButton* Button7;    // "create status"
  QPushButton* Button16;   // "N - prediction"
  QPushButton* gvo_run;    // "model run (plot)"
  QCheckBox* quick_start;
  QCheckBox* obs_dlg;
  QCheckBox* win_mode;     // "WIN-mode"
  QPushButton* end_button; // "End"
  management_tab* management_page;      // "Management"
  measured_values_tab* values_page;     // "Experimental Values"

 protected:
  void showEvent(QShowEvent* event) override;
  // Saves the site data first; a number that cannot be read keeps it open.
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The node of the data set's status catalogue under `files` when the file
  // is in the tree's folder and the node is not there yet.
  void show_status_file(QTreeWidgetItem* files, const std::string& fname);
  void activate_plot(QTreeWidgetItem* node);
  void show_plot_row();
  void refresh_item_states();
  void set_mark(QTreeWidgetItem* node, int role, bool on);
  void popup_for(QTreeWidgetItem* node);
  bool save_site_data(bool wmz_may_be_text);
  // After a run that was not cancelled: the plot row refreshed and, when
  // the run went to its end, the data set's status catalogue compressed. A
  // run the user ended ("end", or its window closed, held or not) leaves
  // the catalogue as it is: the user stopped the run, and asked for no
  // compress.
  void after_run(bool compress);
  // Leaving "Basic-Info" saves the site data; a refused number turns the
  // tab back.
  void tab_changed();
  // The start date (and with `with_stop` the stop date) is set; else the
  // message names the box.
  bool dates_set(bool with_stop);
  QWidget* shown_tab_ = nullptr;
  // The observation sets before a run (may withdraw it) and the offer to
  // compare after it.
  void prepare_mwe();
  void mw_evaluation();
  bool no_evaluation_ = false;
  bool stations_loaded_ = false;
  std::vector<std::unique_ptr<Tgvo_item>> items_;
  bool has_wmz_ = false, has_stopdat_ = false;
  // The user stopped waiting for a locked database while the lists were
  // read on coming to the front; cleared by the next reading that succeeds.
  bool lists_wait_stopped_ = false;
  // The profile and station the shown plot's row names (maybe unknown).
  QString plot_soil_, plot_station_;
  QMenu* popup_ = nullptr;
};

extern Trange_select* range_select;

// What other units of the workbench add to the tree: the actions of its menu
// entries (an entry without one is shown disabled) and the view of a table
// file node (without one, the node shows nothing).
using tree_action = std::function<void(Trange_select&, QTreeWidgetItem*)>;
struct workbench_tree_hooks {
  std::map<std::string, tree_action> menu;
  // Whether an entry with an action is enabled for the node; without one it is.
  std::map<std::string, std::function<bool(const QTreeWidgetItem*)>> menu_enabled;
  tree_action open_table_file;
  // Called at the end of the window's construction.
  std::vector<std::function<void(Trange_select&)>> window_made;
};
extern workbench_tree_hooks tree_hooks;

// "Plot &Selection" of the main window and the rebuild of the tree and the
// data module after a change of the database.
void connect_plot_workbench(Tgvo_UIF& uif);

inline constexpr const char* workbench_caption = "DATABASE - plot selection";
inline constexpr const char* date_not_set_text = "not set";

// The start and stop boxes may hold no date (an empty STARTDAT or STOPDAT):
// they then show date_not_set_text.
bool date_is_set(const QDateEdit& box);
inline constexpr const char* no_station_text = "no weather station selected";
inline constexpr const char* run_incomplete_text = "the run did not complete; plot and status catalogue unchanged";
inline constexpr const char* invalid_path_text = " please select a valid data path";
inline constexpr const char* invalid_path_caption = " non existing directory";
