#pragma once
// The tab "Management" of the plot workbench: the management measures of
// the active plot, filtered by kind, and the edit group that inserts,
// overwrites and deletes them (every write addressed by the row's KEY).
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class Trange_select;
class picked_columns_model;

// Opens the lab data of an organic amendment for the management row with
// this KEY ("change attributes"); the window that shows them fills it. While
// it is empty the button tells that the window is missing.
extern std::function<void(long long management_key)> change_attributes_hook;

class management_tab : public QWidget {
  Q_OBJECT

 public:
  management_tab(Trange_select& owner, QWidget* parent);

  // The listing of the active plot anew, on its first row.
  void plot_chosen();
  // Lists the measures of the checked kinds, keeping the current row.
  void reopen(int row);
  // Fills the edit group from a row of the listing.
  void row_changed(int row);
  // The user chose an action or a subject.
  void action_chosen();
  void subject_chosen();
  void updateClick();         // "insert" / "update"
  void delete_recordClick();
  void printClick();
  void change_attributesClick();

  int current_row() const;
  void select_row(int row);

  // ---- controls
  QTableView* mas_grid;
  QDateEdit* ma_date;
  QComboBox* gvoactions;
  QComboBox* itemselect;
  QLineEdit* Edit1;     // intensity
  QLabel* Label2;       // its unit
  QLabel* Label4;       // the default intensity
  QLineEdit* Edit2;     // second value
  QLabel* Label3;       // its label
  QLabel* Label26;      // "non default"
  QRadioButton* ma_insert;     // "Insert Record"
  QRadioButton* ma_overwrite;  // "Overwrite Record"
  QPushButton* update;
  QPushButton* ma_delete;      // "delete record"
  QPushButton* change_attributes;
  QPushButton* ma_print;       // "print "
  // "min.frt.", "tillage", "org.am.", "irrigtn.", "pest.am.", "grazing", "crops"
  std::array<QCheckBox*, 7> kinds{};

 private:
  void fill_actions();
  void filter_subjects(int macode);
  void set_second_value_box(int macode, bool from_row);
  void show_action_texts(int macode);
  void show_change_attributes();
  void set_radio(bool overwrite);
  int current_code() const;

  Trange_select& owner_;
  picked_columns_model* grid_model_;
};

inline constexpr const char* management_caption = "Management";
inline constexpr const char* no_measure_text = "no management record selected";
