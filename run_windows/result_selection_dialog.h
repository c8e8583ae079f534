#pragma once
// "Select Results": the user chooses the result variables that the next runs
// write. The marks live in GVO_RSLT.AUSWAHL ("*" selected), written on every
// click and by every button; the current marks can be stored under a name
// (GVORSLT_LISTS, GVORSLT_SELECTION) and loaded again.
//
// The list shows the rows with RESULTNR > 0, ordered by RESULTAT, whose
// submodel is switched on in the settings (Software\gorvo\switches): rows
// whose REMARK holds "VESK" need `vesk`, "SSD" needs `BD_dynamics`, "TGM" a
// gas mode `gdmode` containing "CO2" or "TRG"; a row with two marks is
// shown when either submodel is on.
//
// In map mode (regional runs) the rows selected already are grey and
// disabled, "none" and "invert" are disabled, and "OK" leaves only the newly
// checked rows marked.
//
// Widgets carry their names (CheckListBox1, Button1 "OK", Button2 "all",
// Button3 "none", Button4 "invert", Edit1, ComboBox1, Label1, Label2), so
// that tests and tools find them.
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "platform/db.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Which submodels' variables are listed.
struct submodel_switches {
  bool vesk = false;  // pore-space submodel
  bool ssd = false;   // soil structure dynamics
  bool tgm = false;   // trace-gas model
};

// The switches as the settings hold them now.
submodel_switches read_submodel_switches();

// Whether a row with this REMARK is listed.
bool result_row_shown(const std::string& remark, const submodel_switches& on);

// What a result variable means, for the people who read its code: the long
// name (REMARK, blanks folded) and the unit, "mineral N Input [kg/ha]";
// either part may be missing.
std::string result_meaning(const std::string& remark, const std::string& unit);
// The code with its meaning: "NI_MIN – mineral N Input [kg/ha]".
std::string result_caption(const std::string& code, const std::string& remark, const std::string& unit);

// The role of an entry of the list that holds its meaning; the entry's text
// stays the code, which the marks are written by.
inline constexpr int result_meaning_role = Qt::UserRole + 1;

class Tsel_res_frm : public QDialog {
  Q_OBJECT

 public:
  explicit Tsel_res_frm(QWidget* parent = nullptr);

  // Map mode; the regional runs set it while they show the dialog.
  bool gis_mode = false;
  // The trimmed REMARK of every listed row (also each entry's tooltip).
  std::vector<std::string> hints;

  // Lists the rows anew from GVO_RSLT.
  void fill_result_list();

  // The buttons and the stored-list choice as their handlers.
  void Button1Click();  // "OK"
  void Button2Click();  // "all"
  void Button3Click();  // "none"
  void Button4Click();  // "invert"
  void ComboBox1CloseUp(int index);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void CheckListBox1ClickCheck(QListWidgetItem* item);
  void fill_stored_lists();
  // Runs `work`; a database error is reported in a message box.
  template <class F>
  void guarded(F work);

  QListWidget* CheckListBox1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QLabel* Label1;
  QLineEdit* Edit1;
  QLabel* Label2;
  QComboBox* ComboBox1;
  class meaning_delegate* meanings_;
  bool filling_ = false;  // programmatic check changes are no clicks
};

// The program's one dialog, made on first use and kept until the end.
extern std::unique_ptr<Tsel_res_frm> sel_res_frm;
Tsel_res_frm& result_selection_dialog();

// "select results" of the run-options dialog and the plot workbench: shows
// the dialog without waiting (modally when a modal window is open, which
// would otherwise keep it from taking input).
void show_result_selection();

// The regional runs: shows the dialog modally, in map mode when asked; map
// mode ends with the dialog. True when it ended with "OK".
bool exec_result_selection(bool map_mode);

// The marks of GVO_RSLT as they are, so that a caller can put them back when
// the dialog, which marks at every click, is cancelled.
struct result_mark {
  long long row = 0;                  // rowid
  gorvo::platform::sql_value auswahl; // AUSWAHL, NULL kept
};
std::vector<result_mark> read_result_marks(const gorvo::platform::connection& db);
void restore_result_marks(const gorvo::platform::connection& db, const std::vector<result_mark>& marks);
