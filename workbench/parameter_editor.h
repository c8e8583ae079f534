#pragma once
// "DATABASE - Parameters" (`Tgvo_parms`, one instance in `gvo_parms`): the
// editor of the model's parameter tables, one page per kind of parameter,
// most of them grids on a table whose edits are stored at once. The main
// window's "&Parameters" shows it modally on "ACCESS-DATABASE", the table
// browser; the plot workbench and the map window show it on the soil page
// for one profile. A page whose table cannot be opened shows the database's
// error; the other pages work.
#include <QDialog>

#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTableView;
class Tgvo_UIF;
class Textended_crop_page;
class Tpradomix_page;
class Tsoil_profile_page;
class sql_table_model;

class Tgvo_parms : public QDialog {
  Q_OBJECT

 public:
  explicit Tgvo_parms(QWidget* parent = nullptr);
  ~Tgvo_parms() override;

  // Every activation: the tables opened when closed, the Pradomix page shown
  // only with the grassland library, "Trace Gas Parameter" hidden.
  void FormActivate();
  // The database changed: every page reads its table anew.
  void rebuild_models();

  // The main window's "&Parameters": modal, on "ACCESS-DATABASE".
  void show_modal_on_tables();
  // Modal on the soil page with `profile` chosen.
  void show_modal_on_profile(const std::string& profile);

  void RadioGroup1Click(int index);  // organic matter: ALL, ORAM, RESIDUES
  void idxClick(int index);          // property order
  void TabSheet9Show();              // the table list
  void ListBox1DblClick(QListWidgetItem* item);
  void refilter_manure();
  void Button1Click();  // "End"

  // The tab index of a page (by its objectName), -1 when there is none.
  int page_index(const QString& page) const;
  bool page_visible(const QString& page) const;

  // ---- controls
  QTabWidget* PageControl1;
  QWidget* TabSheet9;  // ACCESS-DATABASE
  QListWidget* ListBox1;
  QLabel* Label2;
  QTableView* DBGrid_access;
  sql_table_model* access_table;
  QGroupBox* RadioGroup1;
  QButtonGroup* RadioGroup1_buttons;
  QGroupBox* idx;
  QButtonGroup* idx_buttons;
  QLabel* Label55;
  QPushButton* Button1;  // "End"
  QPushButton* Button5;  // "web data interface" (crops)
  QPushButton* Button14;  // "web data interface" (organic matter)
  Tsoil_profile_page* soil_page;
  Tpradomix_page* pradomix_page;  // on "Pradomix"
  Textended_crop_page* extended_page;  // on "extended crop parm"

  // The grids on tables, by dataset name (opspa, crops, fert, Sbacrop, ...).
  struct grid {
    std::string name;
    QString table;
    sql_table_model* model;
    QTableView* view;
    QLabel* error;
    bool open = false;
  };
  std::vector<grid> grids;
  grid& grid_named(const std::string& name);

 protected:
  bool event(QEvent* e) override;

 private:
  QWidget* add_page(const char* name, const char* caption);
  QTableView* add_grid(QWidget* page, const std::string& name, const QString& table, const QString& label,
                       bool navigator = false);
  bool open_grid(grid& g);
  void open_sba();

  bool hints_fetched_ = false;
  bool in_activate_ = false;
  bool web_checked_ = false;  // the web site asked once whether its parameter page is there
};

extern Tgvo_parms* gvo_parms;

// Connects the main window's "&Parameters" (the window is made on its first
// use) and the rebuild of the editor's models after a change of the
// database.
void connect_parameter_editor(Tgvo_UIF& uif);

// For the plot workbench and the map window: shows the editor on the soil
// page with `profile` chosen (made when missing, as a window of the main
// window).
void open_soil_profile_editor(const std::string& profile);
