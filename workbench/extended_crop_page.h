#pragma once
// The page "extended crop parm" of the parameter editor: the parameters of
// one crop of the model "ZOVIROR" (its `GVOSIWAP` row and a few columns of
// its `GVOPFLAN` row) in named fields, stored back or as a new crop, and a
// chart of the crop's nitrogen-concentration curves for a quick check.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QChartView;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QListWidget;
class QPushButton;
class QSqlQueryModel;
class QTabWidget;
class QTableView;

// The points of the "test" curves for t = 0, 0.1, ..., 10: the N
// concentration in per cent (nct0 towards nct1 with the non-linearity ncnf),
// the same reduced by `reduction`, and the stress factor
// max(0, (h - s) / (0.75 c - s)) with s = nckr / 1000, left out where its
// denominator is 0.
struct n_curves {
  std::vector<std::pair<double, double>> concentration, reduced, stress;
};
n_curves nitrogen_test_curves(double nct0, double nct1, double ncnf, double reduction, double nckr);

class Textended_crop_page : public QWidget {
  Q_OBJECT

 public:
  explicit Textended_crop_page(QWidget* parent = nullptr);

  // Page shown: the crop list read anew, the current crop (else the first)
  // loaded.
  void TabSheet11Show();
  void siwacropCloseUp();  // a crop chosen: its fields loaded
  bool Button8Click();     // "save ": true when stored
  bool Button9Click();     // "save as..": true when the new crop was stored
  void Button11Click();    // "?" beside the plant/root residues
  void Button12Click();    // "?" beside the ploughed-up material
  void Button13Click();    // "select"
  void Button6Click();     // "test"
  void TabSheet13Show();   // "Development" shown

  // The ITEM_IX of the crop in the list, if any.
  std::optional<long long> current_crop() const;
  // The field of a column of the page (nullptr when none shows it).
  QLineEdit* field_of(const std::string& column) const;

  // Called after a save, so that the editor's grids show the new rows.
  std::function<void()> saved;

  // ---- controls
  QComboBox* siwacrop;  // crop names, data = ITEM_IX
  QCheckBox* cb_legume;
  QLineEdit *rooting, *bestho, *hrvi, *lai2cov, *_bt1, *_bt2, *ptu_harv, *ptu_root, *photsr, *excoef, *areawt;
  QLineEdit *t_0, *t_1, *t_2, *t_3, *nct0, *nct1, *_ncnf, *_nckr, *tkmax, *tkmin;
  QLineEdit *_ewr_id, *_grd_id, *c_ewr, *f_ewr, *c_cep, *zeta_b;
  QPushButton* Button8;   // "save "
  QPushButton* Button9;   // "save as.."
  QPushButton* Button11;  // "?" (plant/root residues)
  QPushButton* Button12;  // "?" (ploughed-up material)
  QGroupBox* om_group;
  QListWidget* om_selection;  // GVOOPSPA, data = ITEM_IX
  QPushButton* Button13;      // "select"
  QTabWidget* PageControl2;
  QWidget* TabSheet12;  // "N-Uptake"
  QLineEdit* Edit11;    // reduction factor
  QPushButton* Button6;  // "test"
  QChartView* ngr;
  QLineSeries* Series1;
  QLineSeries* Series2;
  QLineSeries* Series3;
  QWidget* TabSheet13;  // "Development"
  QComboBox* ComboBox1;  // "climate conditions:"
  QDateEdit* sowing;
  QLineEdit* Edit25;    // latitude
  QPushButton* Button7;  // "refresh climate list"
  QWidget* TabSheet14;  // "total view"
  QTableView* DBGrid_siwaprm;
  QSqlQueryModel* siwaprm;

  struct field {
    QLineEdit* edit;
    const char* caption;
    const char* column;
    enum { siwap, both, crop } table;
    double scale;  // shown = stored × scale
    bool whole;    // an ITEM_IX
  };
  std::vector<field> fields;

 private:
  void read_crops(std::optional<long long> select);
  bool save_prm(bool is_new, const std::string& name);
  enum class om_target { none, root_quality, organic_matter } om_target_ = om_target::none;
  // The group listing crop residues or amendments, for `target`'s field.
  void pick_material(om_target target, const char* title, bool amendments);
};
