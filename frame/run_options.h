#pragma once
// The options of a run as the run-options dialog shows them. The run-line
// parser fills them, the dialog lets the user change them, and the parser
// reads them back; a `GO` run uses them without any window. The fields are
// named after the dialog's controls. One instance, `prmdlgf`, lives for the
// whole program and keeps the last run's values between runs.
//
// Model modules read `dbg_table`, `SIWA_EXCEL`, `chk_swms` and `gvodpath`
// during a run.
#include <string>
#include <vector>

#include "platform/db.h"

struct run_options {
  // ---- top
  std::string gvodpath;  // data path

  // ---- scenario
  std::string gvoanf = "01.01.1999";  // start date "dd.mm.yyyy"
  std::string gvoend = "01.01.1999";  // stop date "dd.mm.yyyy"
  std::string gvodaba = "?";          // data set ("range")
  std::string gvoplot = "?";          // plot key
  std::string gvosoil = "?";          // soil profile
  std::string gvowett = "?";          // climate (weather station)
  std::string gvo_fname = "aktuell";  // result table name (the result box)

  // ---- result output
  int gvo_r_type = 5;         // 0 no output, 1 daily, 2 pentades, 3 dekades, 4 monthly, 5 annually
  std::string Edit1 = "31.12.";  // end-of-year text

  // ---- settings
  bool chk_vesk = false;       // pore-space submodel
  bool chk_ssd = false;        // soil structure dynamics
  bool chk_swms = false;       // Darcy water model
  std::string gd_edt = "CO2TRG";  // gas-diffusion mode

  // ---- standard switches
  bool gvo_prs = false;    // presentation mode
  bool gvo_wait = false;   // wait after run
  bool lys_chkbx = false;  // prevent runoff (lysimeters)
  bool gvo_wgen = false;   // use generated climate data
  bool gvo_sgen = false;   // new generated initial conditions
  bool gvo_ss = false;     // SOM in steady state

  // ---- expert switches
  bool gvo_pfl = true;        // use the system's own crop models
  bool preci_chkbx = true;    // precipitation data not yet corrected
  bool gvo_dynsp = false;     // soil physics follow the carbon content
  bool gvo_ra = false;        // risk analysis
  int gvo_ra_wdh = 40;        // risk-analysis runs
  std::string gvo_ds = "0";   // spread of the random mineral-fertiliser distribution
  int gvo_zz = 1;             // repetition count, 1..10000
  std::string gvo_stcfile;    // status catalogue
  std::string gvo_srec = "-99";  // record number in the catalogue
  std::string gvo_MC = "9";   // message class
  bool gvo_gis = false;       // map mode
  std::string gvoobj;         // object identifier
  std::string gvo_rf;         // precipitation factor

  // ---- carried for the model modules
  bool SIWA_EXCEL = false;       // debug output of model modules goes to a workbook
  std::string dbg_table = "?";   // module whose debug table is wanted; "?" none
};

extern run_options prmdlgf;

inline constexpr int repetitions_min = 1;
inline constexpr int repetitions_max = 10000;

// The dialog's activation, as far as the settings go: the switches of
// Software\gorvo\switches are read into the options; when that key does not
// exist it is created with the options' current switch states and output
// frequency instead.
void load_switches(run_options& o);

// The nine switches the run-line parser stores before the dialog is shown
// (gvopfl, dynsp, wgen, sgen, stst, wait, prsm, lysm, gism). Written only
// when Software\gorvo\switches exists; a settings file that cannot be
// written is ignored.
void write_run_switches(const run_options& o);

// `restab` under Software\gorvo and every switch of the dialog under
// Software\gorvo\switches; neither key is created.
void write_switches(const run_options& o);

// "start simulation" without the window: the data path gets its separator,
// the result table name `ergfile` is taken from the result box, the switches
// are stored, the end-of-year text becomes the global `y_end`, and the
// parameter tables are opened.
void start_simulation(run_options& o);

// "escape": stores `gvo_can` = true under Software\gorvo (the key is created
// when missing).
void record_cancel();

// The parameter-set choice: "NORM" first, then every other PARMSATZ of
// GVOAPARM in table order, right-trimmed. A missing table gives "NORM" only.
std::vector<std::string> parameter_set_names(const gorvo::platform::connection& db);

// Index in `names` of `name` compared without regard to case; -1 when absent.
int find_name(const std::vector<std::string>& names, const std::string& name);

// The result-table choice: the tables named RS_... of the database.
std::vector<std::string> result_table_names(const gorvo::platform::connection& db);
