#pragma once
// Classes of measured values (`grv_mwcl`) and the measured-value kinds that
// belong to them (`grv_mwml`): loaded by every run job at its start, which
// checks that each kind names an existing class, and released at its end.
// Also the measured values of a patch of a map, opened by a map run's set-up.
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct mw_CLS {
  int index = -99;
  std::string name = "*";
  mw_CLS* next = nullptr;
};

struct mw_mkl {
  int index = -99;
  std::string name = "*";  // kurzbez
  mw_CLS* klasse = nullptr;
  mw_mkl* next = nullptr;
};

// Two lists, each starting with a placeholder node (-99, "*") that the first
// row fills.
class mw_classes {
 public:
  mw_classes();
  mw_classes(const mw_classes&) = delete;
  mw_classes& operator=(const mw_classes&) = delete;

  mw_CLS* cls_head = nullptr;  // first and last class
  mw_CLS* cls_cur = nullptr;
  mw_mkl* mkl_head = nullptr;  // first and last kind
  mw_mkl* mkl_cur = nullptr;

  // Appends a node after the last one and makes it the last.
  mw_CLS& append_class();
  mw_mkl& append_kind();

 private:
  std::deque<mw_CLS> classes_;
  std::deque<mw_mkl> kinds_;
};

// Loads both tables from the workbench's connection. A kind whose KLASSE
// names no class is fatal error 60 with " ==> " and its kurzbez as detail.
// The data path is not used.
std::unique_ptr<mw_classes> load_mw_classes(const std::string& data_path);
void free_mw_classes(std::unique_ptr<mw_classes>& classes);

// The classes of the current job.
extern std::unique_ptr<mw_classes> job_mw_classes;

// One measured row of a plot or patch.
struct mw_row {
  std::string ix;
  std::string datum;  // "dd.mm.yyyy"
  int m_ix = 0;
  int s0 = 0;
  int s1 = 0;
  std::string korrektur;
  double m_wert = 0;
};

// The measured values of a plot or a patch, ordered by ix.
struct mw_set {
  int first_day = 0;  // date of the first row
  int first_year = 0;
  bool patch_mode = false;
  bool has_rows = false;
  std::string key_value;   // SNR or patch of the first row, as text
  std::string part_value;  // "0" for a patch, else UTLG of the first row
  std::string key_column;  // "SNR" or "PATCH"
  std::string data_set;
  std::vector<mw_row> table;
};

// Patch mode reads gvo_mgdat rows of the data set and patch `number`; plot
// mode reads gvo_msdat rows of the data set, field `number` and `part`.
std::unique_ptr<mw_set> load_measurements(const std::string& data_set, bool patch_mode, int part, int number);

// The set of the current map run; a new map run's set replaces (and
// releases) the previous one.
extern std::unique_ptr<mw_set> mw_patch_set;
