#pragma once
// Measured against simulated values (`Tmw_show`, one instance in `mw_show`):
// one plot, property and sampling depth of a data set from gvo_msdat, drawn
// over time (measured as points, simulated as a line), listed in a grid and
// summed up by RMSE, mean error and model efficiency. The simulated values
// can be copied back to the raw measurements, the grid exported, the chart
// printed and saved as PNG. The opener sets `a_plot`, `db` and the caption
// and runs the window modally; every showing starts again from the plots.
#include <QDialog>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;
class QWidget;
class QCategoryAxis;
class QChartView;
class QLineSeries;
class QValueAxis;
class QScatterSeries;

// One row of the values: a measured (o) and a simulated (s) value, either
// of which may be NULL.
struct value_pair {
  std::optional<double> measured;
  std::optional<double> simulated;
};

struct fit_statistics {
  int n = 0;  // pairs that entered the sums
  double rmse = 0;
  double me = 0;    // mean of measured minus simulated
  double efcy = 0;  // model efficiency; ef_failed when it cannot be computed
  // Why there is no efficiency: it compares the error with the spread of
  // the measured values, which one pair, or equal values, do not have.
  enum class no_efficiency { none, too_few_pairs, no_spread, not_finite };
  no_efficiency why_no_efficiency = no_efficiency::none;
};

inline constexpr double ef_failed = -999999;

// The sums over the rows where both values are there and neither is the
// missing-value code.
fit_statistics fit_of(const std::vector<value_pair>& rows, double missing);

// A value rounded to about five significant digits (k = round(4 - log10|x|)
// decimals, halves to even) in its shortest text; 0 gives "0".
std::string significant_text(double x);

// "RMSE=1", "ME  =-0.5", "Efcy=0.8"; with no pair each reads "...=–". An
// efficiency that cannot be computed reads "Efcy=–" with its reason.
struct fit_labels {
  std::string rmse, me, efcy;
};
fit_labels labels_of(const fit_statistics& f);

// The data range to give the value axis so that no value lies on its end,
// where its marker would be cut in half: the rounded range is widened by a
// step at an end that a value touches.
std::pair<double, double> value_range_with_room(double lo, double hi);

// A number as the database's number-to-text function gives it: a blank
// before a number that is not negative.
std::string jet_str(long long n);

// The sampling depths of a plot's property, ordered by S0, S1 with the
// "no depth" pair -99/-99 last.
struct depth_choice {
  long long s0 = -99;
  long long s1 = -99;
  std::string text;  // Str(S0) + "-" + Str(S1)
};

class Tmw_show : public QDialog {
  Q_OBJECT

 public:
  explicit Tmw_show(QWidget* parent = nullptr);
  ~Tmw_show() override;

  // ---- set by the opener
  int a_plot = 0;        // 10 * SNR + UTLG, 0 for none
  std::string db;        // data set
  std::string fname;     // "MW_" + data set from one opener; not read here
  int lcid = 0;

  // ---- what the last depth step computed
  fit_statistics statistics;
  std::vector<depth_choice> depths;

  void FormActivate();
  void DBLookupComboBox2CloseUp();  // plot
  void DBLookupComboBox1CloseUp();  // property
  void DBLookupComboBox3CloseUp();  // depth: draw and compute
  void Button2Click();  // "copy to MV_dat"
  void Button3Click();  // "print"
  void Button4Click();  // "save as PNG"
  void Button5Click();  // "copy to EXCEL"
  void Button1Click();  // "End"

  // Selects the plot `plot` (10 * SNR + UTLG) in the plot list; false when
  // the list does not hold it.
  bool select_plot(int plot);

  // ---- controls
  QComboBox* DBLookupComboBox2;  // plot
  QComboBox* DBLookupComboBox1;  // property
  QLabel* Label_depth;
  QComboBox* DBLookupComboBox3;  // depth (dm)
  QTableView* DBGrid1;
  QChartView* xyg_1;
  QLineSeries* Series1;      // simulated
  QScatterSeries* Series2;   // measured
  QWidget* Panel1;           // the statistics
  QLabel* rmse_label;
  QLabel* me_label;
  QLabel* efcy_label;
  QLineEdit* Edit1;          // "code for missing values"
  QCheckBox* CheckBox1;      // "show missing values"
  QPushButton* Button3;      // "print"
  QPushButton* Button4;      // "save as PNG"
  QPushButton* Button2;      // "copy to MV_dat"
  QPushButton* Button5;      // "copy to EXCEL"
  QPushButton* Button1;      // "End"

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void clear_series();
  void set_title(bool with_depth);
  int chosen_plot() const;
  long long chosen_property() const;
  QSqlQueryModel* values_ = nullptr;
  std::string unit_;
  QCategoryAxis* time_axis_ = nullptr;
  QValueAxis* value_axis_ = nullptr;
};

extern Tmw_show* mw_show;

// The window, made when first needed (parent: the main window).
Tmw_show& measured_view();

// What the openers do: the caption, plot, data set and "copy to MV_dat"
// set, then the window run modally.
void show_measured_view(const std::string& caption, int plot, const std::string& data_set, bool copy_back);
