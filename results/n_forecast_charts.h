#pragma once
// The charts of the nitrogen forecast, each one window for the program's
// run, shown without waiting:
// - `Tprog_grf` (`prog_grf`): the N supply curve from the state's day to
//   1 November with a fertiliser plan made by right-clicks on the chart;
// - `Tprog_lf` (`prog_lf`, "Leaching"): cumulative leached N of a bare soil
//   over 100 mm of infiltration, and the seepage's nitrate concentration;
// - `Tprog_crpf` (`prog_crpf`, "standard crops"): mineral N in the rooting
//   depth of four standard crops and the mineralisation until 1 November.
// They read the working fields of `grvprogf` and call its operations.
#include <QWidget>

#include <string>

#include "frame/one_based.h"

class QAction;
class QCategoryAxis;
class QChartView;
class QLabel;
class QLineEdit;
class QLineSeries;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QValueAxis;
struct leaching;

// One of the chart windows: closing it calculates the shown forecast again.
class forecast_chart_window : public QWidget {
  Q_OBJECT

 public:
  forecast_chart_window(QWidget* parent, const char* name, const char* gvo_class, const char* caption);

 protected:
  void closeEvent(QCloseEvent* event) override;
};

class Tprog_grf : public forecast_chart_window {
  Q_OBJECT

 public:
  explicit Tprog_grf(QWidget* parent = nullptr);
  ~Tprog_grf() override;

  int anfang = 1;   // first day of the curve (the state's day)
  int ende = 1;     // last day (1 November)
  int n_soll = 0;   // target N of the chosen day, kg N/ha
  int selday = 0;   // chosen day
  bool day_chosen = false;  // the last press lay within anfang..ende
  arr1<double, 365> n_soil{};   // supply without fertiliser
  arr1<double, 365> n_pflan{};  // crop demand: only cleared, no curve computes it
  arr1<double, 365> n_dng{};    // fertiliser planned, kg N/ha

  // "dd.mm." of day d in the forecast state's year.
  std::string day_label(int d) const;

  void plot_n_supply();
  void FormShow();
  // The press step at a point of the chart view's viewport.
  void chart_pressed(const QPointF& at);
  void fertilizerClick();
  void nofertilizer1Click();
  void Button1Click();

  // ---- controls
  QListWidget* ListBox1;
  QChartView* diagr;
  QLineSeries* Series1;
  QLineSeries* Series2;
  QMenu* PopupMenu1;
  QAction* info;
  QAction* fertilizer;
  QAction* nofertilizer1;
  QPushButton* Button1;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void set_axes();
  QCategoryAxis* day_axis_;
  QValueAxis* n_axis_;
};

class Tprog_lf : public forecast_chart_window {
  Q_OBJECT

 public:
  explicit Tprog_lf(QWidget* parent = nullptr);
  ~Tprog_lf() override;

  // The curve and the nitrate scale of one calculation (the last replaces
  // the one before).
  void show_leaching(const leaching& l);
  void Button1Click();

  QChartView* diagr;
  QLineSeries* Series1;
  QSlider* TrackBar1;
  QPushButton* Button1;

 private:
  QValueAxis* mm_axis_;
  QValueAxis* n_axis_;
};

class Tprog_crpf : public forecast_chart_window {
  Q_OBJECT

 public:
  explicit Tprog_crpf(QWidget* parent = nullptr);
  ~Tprog_crpf() override;

  void FormActivate();
  // A depth field changed: row 1 to 4.
  void EditChange(int row);
  void Button1Click();  // "ok"

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLineEdit* Edit1;  // rooting depth, dm
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLineEdit* Edit4;
  QLineEdit* Edit5;  // mineral N in that depth
  QLineEdit* Edit6;
  QLineEdit* Edit7;
  QLineEdit* Edit8;
  QLineEdit* Edit9;  // mineralisation and deposition until 1 November
  QPushButton* Button1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* label(int row) const;
  QLineEdit* depth(int row) const;
  QLineEdit* n_field(int row) const;
};

extern Tprog_grf* prog_grf;
extern Tprog_lf* prog_lf;
extern Tprog_crpf* prog_crpf;

// "'<text>' is not a valid floating point value".
std::string not_a_number_text(const std::string& text);
