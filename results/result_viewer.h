#pragma once
// "Check Result Tables" (`Tgvo_res_view`, one instance in `gvo_res_view`):
// the result tables RS_... of the parameter database, one object's attribute
// as a list of "dd.mm.yyyy : value" lines, a line chart and its mean; a
// table exported as a date x attribute workbook; tables dropped with the
// Delete key. Shown without being modal by the main window's "Check &Result
// Tables". It reads the database only, except for the drop.
//
// Table names come from the database's own catalogue and may hold any
// character ("RS_x y"), so every statement quotes them as catalogue names;
// values and dates are bound.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "platform/db.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class QCategoryAxis;
class QChartView;
class QLineSeries;
class QValueAxis;

// The export's cross table: one row per date (ascending), one column per
// attribute number (ascending); a cell holds the value of the lowest id of
// its date and attribute.
struct result_cross_table {
  struct row {
    std::string datum;  // as stored (ISO)
    std::vector<std::optional<double>> values;  // one per attribute
  };
  std::vector<int> attributes;
  std::vector<row> rows;
};

// The rows of `table` with an attribute number above 0, of object `oid`
// (all objects when empty) and, when `from_iso` is given, of that date on.
result_cross_table build_result_cross_table(const gorvo::platform::connection& db, const std::string& table,
                                            const std::string& oid, const std::optional<std::string>& from_iso);

// The cross table as comma-separated text for R and spreadsheets: a head
// line "date" and one "CODE [unit]" per attribute (its number when GVO_RSLT
// lacks it), then one line per date, the date as "yyyy-mm-dd" and every
// value with all its digits and "." whatever the locale; an empty field
// where a date lacks a value.
std::string result_csv_text(const gorvo::platform::connection& db, const result_cross_table& table);

class Tgvo_res_view : public QWidget {
  Q_OBJECT

 public:
  explicit Tgvo_res_view(QWidget* parent = nullptr);
  ~Tgvo_res_view() override;

  std::string rdir;  // the data path; set by the main window before showing

  // The chosen table, object (text, empty when none) and attribute number.
  std::string objekt_name;
  std::string _oid;
  std::string _mid;
  std::vector<std::string> hint;  // REMARK of each entry of ComboBox1
  int rec_anz = 0;                // values of the series shown

  // Every showing: the table list anew.
  void FormActivate();
  // The database changed: lists anew and forgets the chosen table.
  void rebuild_models();

  void FileListBox1DblClick(QListWidgetItem* item);
  void drop_selected_tables();      // the Delete key in FileListBox1
  void DBLookupComboBox1CloseUp();  // another object
  void ComboBox1Change();           // another attribute
  void Edit2Exit();
  void Button3Click();  // "export 2 XL"
  void Button7Click();  // "export 2 CSV"
  void Button2Click();  // "return"

  // ---- controls
  QListWidget* FileListBox1;
  QComboBox* DBLookupComboBox1;
  QComboBox* ComboBox1;
  QListWidget* ListBox2;
  QChartView* xyg_1;
  QLineSeries* Series1;
  QLineEdit* Edit2;
  QLineEdit* Edit1;
  QCheckBox* CheckBox1;
  QPushButton* Button3;
  QPushButton* Button7;  // "export 2 CSV"
  QPushButton* Button2;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fill_table_list();
  void choose_table(const std::string& name);
  void choose_object();
  void load_properties();
  void show_series();
  void show_series_titled();
  void clear_view();
  void export_to(const std::string& path, const std::optional<std::string>& from_iso);
  void export_csv_to(const std::string& path, const std::optional<std::string>& from_iso);
  // The restriction of an export: the date of Edit2 when CheckBox1 is ticked.
  std::optional<std::string> export_from() const;
  template <class F>
  void guarded(F work);

  QCategoryAxis* date_axis_;
  QValueAxis* value_axis_;
};

extern Tgvo_res_view* gvo_res_view;
