#pragma once
// The tab "Experimental Values" of the plot workbench: the measured values
// of the active plot (or of a map patch), their insert, overwrite and
// delete, each write addressed by the row's key in the table it came from.
#include <QWidget>

#include <optional>
#include <string>

#include "workbench/plot_workbench_data.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;
class Trange_select;
class picked_columns_model;

class measured_values_tab : public QWidget {
  Q_OBJECT

 public:
  measured_values_tab(Trange_select& owner, QWidget* parent);

  // The values of the active plot anew; with `patch` those of that map
  // patch (gvo_mgdat).
  void plot_chosen(std::optional<long long> patch = std::nullopt);
  // The grid's menu entry "&show this property only" / "&show all properties".
  void toggle_property_filter();
  // The class box or "filtered" changed: the property list anew.
  void class_filter_changed();
  void row_changed(int row);
  void property_changed(int index);
  void mwupdtClick();  // "insert" / "update"
  void delete_recordClick();
  void printClick();

  int current_row() const;
  void select_row(int row);

  // The property list of the two property boxes.
  query_rows_model property_list;

  // ---- controls
  QTableView* mw_grid;
  QComboBox* lcb_merkmal;
  QComboBox* lcb_item;
  QLabel* mw_unit;
  QDateEdit* mw_date;
  QLineEdit* s0;
  QLineEdit* s1;
  QLineEdit* mwert;
  QCheckBox* m_adapt;   // "model adaptation"
  QRadioButton* mw_insert;
  QRadioButton* mw_overwrite;
  QPushButton* mwupdt;
  QPushButton* mw_delete;    // "delete record"
  QPushButton* start_evaluation;
  QComboBox* klasse;
  QCheckBox* filtered;
  QPushButton* mw_print;     // "print"
  QMenu* mw_menu;
  QAction* property_only;    // "&show this property only" / "&show all properties"

  // Window fields of the row shown last.
  std::string old_mwdate, old_mix, old_s0, old_s1, old_mw;

 private:
  void open_listing(int row);
  void fill_classes();
  void set_radio(bool overwrite);
  bool from_patch() const { return patch_.has_value(); }

  Trange_select& owner_;
  picked_columns_model* grid_model_;
  std::optional<long long> patch_;
  std::optional<long long> only_mix_;  // the property the listing is restricted to
};

inline constexpr const char* values_caption = "Experimental Values";
inline constexpr const char* show_property_only_text = "&show this property only";
inline constexpr const char* show_all_properties_text = "&show all properties";
