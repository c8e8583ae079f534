#pragma once
// The page "Soil Profiles" of the parameter editor: the profile names, the
// layers of the chosen profile (ordered by depth, the horizon name picked
// from the horizons), and the parameters of the current layer's horizon,
// each stored as soon as it is edited. Aids: a new profile, the fine
// fraction from clay and silt, the topsoil switch with the source of the
// long-term stabilised carbon pool, and a slider for the relative rooting
// resistance. A horizon shared by several layers or profiles changes for
// all of them.
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTableView;
class record_navigator;
class sql_table_model;

// Fine fraction (mass per cent below 0.0063 mm) from clay and silt.
double fine_fraction(double clay, double silt);
// Slider position 0..100 of a rooting resistance 0..1 (halves to even).
int rooting_slider_position(double resistance);
// Why a new profile name is refused; nothing when it may be created.
std::optional<std::string> new_profile_refusal(const std::string& name);

class Tsoil_profile_page : public QWidget {
  Q_OBJECT

 public:
  explicit Tsoil_profile_page(QWidget* parent = nullptr);

  // Showing the page: the profile list (keeping the chosen profile), the
  // layers and the horizon. Failures of the database throw.
  void TabSheet_7Show();
  // The database changed: everything read anew.
  void rebuild();
  // Chooses a profile (as the map window and the plot workbench do).
  void show_profile(const QString& name);
  QString current_profile() const;
  // The horizon of the current layer ("" when none).
  QString current_horizon() const { return horizon_; }

  void prf_namesCloseUp();
  void Button4Click();  // "create new profile"
  void Button10Click();  // "?": FAT from clay and silt
  void topsoil_ddActivated(int index);
  void cim_clicked(const char* code);
  void Edit2Exit();
  void tb_rootresChange(int position);
  void DBEdit19Change();

  // ---- controls
  QComboBox* prf_names;
  QTableView* DBGrid_layers;
  record_navigator* DBNavigator_layers;
  QLineEdit* Edit1;
  QPushButton* Button4;
  QPushButton* Button10;
  QSlider* tb_rootres;
  QCheckBox* DBCheckBox1;  // HYDROMORPH
  QComboBox* topsoil_dd;
  QGroupBox* GroupBox_cpool;
  QLineEdit* Edit2;  // ICP=
  QRadioButton* IC_K;
  QRadioButton* IC_R;
  QRadioButton* IC_S;
  QLabel* horizon_label;
  // Shown while "autofill missing soil parameters" is on: the run replaces
  // the typed FC and WP by estimates from the texture.
  QLabel* auto_soil_hint;
  QPushButton* auto_soil_settings;  // the settings at that switch
  std::map<std::string, QLineEdit*> fields;  // by GRVHRZN column
  sql_table_model* prof_data = nullptr;

 private:
  void show_auto_soil_hint();
  void make_layer_model();
  void fill_profile_list(const QString& keep);
  void choose_profile(const QString& name);
  void layer_changed();
  void load_horizon();
  void store(const std::string& column, const QVariant& value);
  void field_edited(const std::string& column);
  void update_fat_button();
  bool has_column(const std::string& column) const;
  QLineEdit* add_field(class QGridLayout& grid, int row, int col, const char* caption, const char* unit,
                       const std::string& column, const char* name);

  QString horizon_;
  QString shown_profile_;
  bool has_cim_ = false;
  bool loading_ = false;
  // The current layer names a horizon that has no row yet.
  bool new_horizon_ = false;
  std::vector<std::string> horizon_columns_;
};
