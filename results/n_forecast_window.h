#pragma once
// "Prediction of N fate" (`Tgrvprogf`, one instance in `grvprogf`): the
// nitrogen forecast of one stored state of a plot, listed in the window and
// written to "PROGNOSE.TXT" in the data path. The opener sets the `a_*`
// fields and shows the window; the forecast is calculated on every showing,
// on "recalculate" and when one of its chart windows closes while it is
// visible. Each calculation opens the parameter tables and builds the
// plot's profile, and releases both before it returns.
#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "frame/state_records.h"
#include "results/n_forecast.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;

class Tgrvprogf : public QWidget {
  Q_OBJECT

 public:
  explicit Tgrvprogf(QWidget* parent = nullptr);
  ~Tgrvprogf() override;

  // ---- set by the opener
  std::string a_daba;       // data set; the catalogue is "S__" + a_daba in the data path
  int a_recno = 0;          // record of the state in that catalogue
  std::string a_profile;    // soil profile of the plot
  std::string a_schlagbez;  // plot label of the report head
  double a_wmz = 0;         // biologically active time of a whole year
  double a_immission = 0;   // N deposition, kg N/ha a year
  double a_rest = 60;       // tolerable N rest in autumn, kg N/ha

  // ---- working fields of the last calculation
  int _tiefe = 0;
  std::string gvo_data_path;
  forecast_parms parms;
  statrec status;
  forecast_crop crop;  // the standing crop; its wwg is 1 / WWG
  double wumax = 0;    // the root-depth line starts at 0
  double n_immi = 0;
  int aday = 0;
  double nnan = 0, nan = 0, nos = 0, nsonst = 0, summe = 0;
  fom_pools pools;
  forecast_layers layers;
  std::vector<std::string> report;
  bool calculated = false;  // the last calculation succeeded

  // The four standard crops of the comparison window (1, 4, 8, 12), read with
  // the parameters of each calculation.
  struct standard_crop {
    int nr = 0;
    bool found = false;
    std::string name;
    double wtmax = 0;
  };
  std::array<standard_crop, 4> standard_crops{};

  // ---- operations the charts use; they work on the last calculation's parameters
  double Progn_N_MIN(const statrec& state, double wmz) const;
  double zeit(int ta, int te) const;
  double pflanzenbedarf(int day) const;
  double wahrscheinliche_wurzeltiefe(int t) const;
  double Nan_Summe(int n, const statrec& state) const;
  double n_summe(const statrec& state) const;

  // For the opener, after it has set the fields: shows the window, or
  // calculates again when it is shown already.
  void show_forecast();

  void FormActivate();
  void Button2Click();  // "recalculate"
  void Button3Click();  // "show diagram"
  void Button4Click();  // "view standard crops"
  void Button1Click();  // "end"
  void Edit1Exit();
  // A chart window was closed.
  void chart_closed();

  // ---- controls
  QLabel* Label1;
  QListWidget* erg;
  QLineEdit* Edit1;
  QPushButton* Button2;
  QPushButton* Button4;
  QPushButton* Button3;
  QPushButton* Button1;
  QStatusBar* StatusBar1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void calculate();
  void run_forecast();
  void read_forecast_crop(int pnr);
  void read_standard_crops();
  void read_profile();
  void write_forecast_report(const forecast_report& r);
};

extern Tgrvprogf* grvprogf;

// The forecast window and its three chart windows, made on first use as
// windows of the main window; the opener sets the fields and shows it.
Tgrvprogf& n_forecast_window();
// Deletes the four windows (tests; the main window deletes them otherwise).
void release_n_forecast_windows();
