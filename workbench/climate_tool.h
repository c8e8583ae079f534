#pragma once
// " Climate Data": the daily climate rows of the weather stations in
// gvo_cldat. Pick a station and one of its years, edit and paste daily
// values, copy them to a workbook, create the rows of a new station-year, and
// estimate the weather generator's ".per" file from marked station-years.

#include <memory>
#include <string>

#include <QWidget>

class QChartView;
class QComboBox;
class QLineSeries;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSqlQueryModel;
class sql_table_model;
class QTabWidget;
class QTableView;
class Tgvo_UIF;
class dbfwetter;

class Tcli_tool : public QWidget {
  Q_OBJECT

 public:
  explicit Tcli_tool(Tgvo_UIF* uif, QWidget* parent = nullptr);
  ~Tcli_tool() override;

  // Reopens the stations and shows the years of the station in the box:
  // `a_wstat`, else the station shown before, else the first. An `a_wstat`
  // without rows leaves the box and the years empty and says so.
  void activate();
  // A new station chosen in the lookup: its years, and WG-Name preset to it.
  void station_chosen();
  // Shows the station-year `widx` in the data grid.
  void show_station_year(const std::string& widx);
  // Appends a station-year to the check list (not twice).
  void add_to_check_list(const std::string& widx);
  // Pastes clipboard-style text into the selected column from the current row down.
  void paste_text(const QString& text);
  // Models on the connection made anew (the database changed).
  void rebuild_models();

  // "Graphics": the element chosen (its row in `elm_grp`) drawn for the
  // station-year on show; a row outside the list clears the chart.
  void draw_element(int index);
  // A press into the chart at a point of the view: the date and value there in `Label7`.
  void chart_pressed(const QPointF& at);

  void Button1Click();  // "build wg file from selected data sets"
  void Button3Click();  // "copy to EXCEL"
  void Button7Click();  // "create data set"

  std::string a_wstat;  // the station to preselect

  QComboBox* DBLookupComboBox1 = nullptr;
  QTableView* DBGrid2 = nullptr;  // station-years
  QTableView* DBGrid1 = nullptr;  // daily rows
  QTabWidget* pages = nullptr;
  QLineEdit* Edit1 = nullptr;   // "latitude:"
  QLineEdit* wgname = nullptr;  // "WG-Name"
  QListWidget* lb = nullptr;    // protocol
  QListWidget* wstat_clb = nullptr;
  QLineEdit* Edit2 = nullptr;  // "station name (3 char.)"
  QLineEdit* Edit3 = nullptr;  // "year"
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* Button5 = nullptr;
  QPushButton* Button6 = nullptr;
  QPushButton* Button7 = nullptr;
  QListWidget* elm_grp = nullptr;  // "Elements"
  QChartView* w_g = nullptr;
  QLineSeries* Series1 = nullptr;
  QLabel* Label7 = nullptr;  // read-out of a press into the chart
  int lastindex = -1;        // the element drawn last; -1 after each activation

  QSqlQueryModel* wcnt = nullptr;
  QSqlQueryModel* wyr = nullptr;
  sql_table_model* Table1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void reopen_years();
  void set_marks(int how);  // 1 all, 0 none, -1 invert
  // A run needs a value for every day of a station-year (366 in a leap
  // year). `count` values pasted into `column` from `first_row` on that end
  // before the year's last day and leave days after them without a value
  // are named, and pasted only when the user says so.
  bool short_paste_accepted(int first_row, int column, int count) const;
  void message(const std::string& text) const;
  // The station-year into the weather object and its elements into `elm_grp`.
  void load_chart_year(const std::string& widx);
  bool eventFilter(QObject* watched, QEvent* event) override;

  Tgvo_UIF* uif_;
  bool hints_loaded_ = false;
  std::string shown_widx_;
  // The chart's weather object, made anew for another station or latitude.
  std::unique_ptr<dbfwetter> dwo_;
  std::string dwo_station_;
  double dwo_latitude_ = 0;
};

// The window, made on first use.
Tcli_tool* climate_tool();
// Shows the window (made on first use) with `station` preselected when it is
// one of the table's stations; an empty station keeps the current choice.
void open_climate_tool(Tgvo_UIF& uif, const std::string& station);
// The station-year key's parts: the text before its last "_", and after it.
std::pair<std::string, std::string> split_station_year(const std::string& widx);
// Connects "&Climate Data" of the main window and the database-change rebuild.
void connect_climate_tool(Tgvo_UIF& uif);
