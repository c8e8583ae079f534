#pragma once
// "specific attributes for organic materials" (`Tfrm_om_result`, one instance
// in `frm_om_result`): lab analyses of sample-specific organic amendments
// (`gvo_sldat` of the data set) and the link of one analysis to one
// management measure through the measure's `SPEC`. The run adapts a manure
// whose name carries "#<tag>" to the analyses with that tag.
#include <QDialog>

#include <optional>
#include <string>
#include <variant>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace gorvo::platform {
class connection;
}

// The sample tag the run compares: the one character after the first "#" of
// the material's full name in GVOOPSPA; a message when the material is
// missing, has no "#" or that character is no digit.
std::variant<int, std::string> sample_tag(const gorvo::platform::connection& db, long long ops_id);

// The boxes of "edit record" as typed: contents in per cent, the reference
// date "dd.mm.yyyy", the material's ITEM_IX.
struct lab_entry {
  std::string ops_id;
  std::string dm_content, n_content, c_content;
  std::string reference_date;
};

// Stores an analysis under the data set's highest rec_nr + 1 and answers that
// number, or the message that stopped it (then nothing is stored).
std::variant<long long, std::string> save_lab_analysis(const gorvo::platform::connection& db,
                                                       const std::string& gvo_db, const lab_entry& entry);

// Links the analysis `rec_nr` to the management row `key` alone; without a
// chosen analysis, or when no such row exists, the message and no link.
std::optional<std::string> link_lab_analysis(const gorvo::platform::connection& db, long long key,
                                             std::optional<long long> rec_nr);

inline constexpr const char* no_analysis_chosen_text = "no lab record selected";

class Tfrm_om_result : public QDialog {
  Q_OBJECT

 public:
  explicit Tfrm_om_result(QWidget* parent = nullptr);
  ~Tfrm_om_result() override;

  // Fills the boxes from the management row `key` (material, date, tag) and
  // lists the lab rows of its data set; false, with a message, when there is
  // no such row.
  bool prepare(long long management_key);
  void refresh_list();
  void Button1Click();  // "save "
  void Button2Click();  // "select"
  // The rec_nr of the row chosen in the grid, if any.
  std::optional<long long> chosen_rec_nr() const;

  long long management_key = 0;
  std::string gvo_db;  // the data set of the measure

  // ---- controls
  QTabWidget* PageControl1;
  QWidget* TabSheet1;  // "edit record"
  QWidget* TabSheet2;  // "table view"
  QLabel* stx_label;
  QLineEdit* Edit5;  // ITEM_IX of the material
  QLineEdit* Edit1;  // DM-content
  QLineEdit* Edit2;  // N-content
  QLineEdit* Edit3;  // C-content
  QLineEdit* Edit4;  // reference date
  QPushButton* Button1;  // "save "
  QTableWidget* DBGrid1;
  QPushButton* Button2;  // "select"
};

extern Tfrm_om_result* frm_om_result;

// "change attributes" of the management tab: shows the window (made on first
// use, as a window of `parent`) for the management row `management_key`.
void open_om_result(long long management_key, QWidget* parent);
