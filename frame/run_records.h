#pragma once
// The records every run shares: the run parameters (`simparm`, one for the
// program), the run context (`ess_connex`, one per run) with its queue of run
// messages, and the date text of a day number.
#include <memory>
#include <string>

#include "frame/one_based.h"

// Parameters of the current run. Member initialisers are the program-start
// state (only `korr_preci` is set); the run-line parser starts every job
// with `reset_simparm`.
struct Tsimparm {
  std::string wett_fix;   // fixed climate year as text (climate year 1900 + n)
  std::string rslt_sel;   // result-selection file name
  std::string stc_file;   // status catalogue of ST=
  std::string objekt_id;  // object identifier of the result rows
  std::string datenbank;  // data set name (fname)
  std::string schlagnr;   // plot key, "_"-padded to 5
  std::string profil;     // soil profile name
  std::string gvo_path;   // data path
  std::string wet_path;   // weather path
  std::string res_path;   // result path (message file)
  std::string wetterst;   // weather station
  std::string ergfile;    // result table name
  std::string simanf;     // start date "dd.mm.yyyy"
  std::string simend;     // end date "dd.mm.yyyy"
  bool spm_dyn = false;       // soil physics follow the carbon content
  bool risk_ana = false;      // whole run repeated n_risk_ana times
  bool prst_mode = false;     // presentation mode
  bool gis_mode = false;      // map mode
  bool lys_mode = false;      // lysimeter mode
  bool waite_mode = false;    // run window stays open after the run
  bool cyc_mode = false;      // cyclic management
  bool auto_fert = false;     // automatic fertilisation
  bool grv_pfl = false;       // use the system's own crop models
  bool trk_drv = false;
  bool rnd_wett = false;      // weather from the weather generator
  bool steady_state = false;  // organic matter starts in steady state
  bool korr_preci = true;     // precipitation data still need correction
  bool sta_gen = false;       // generated initial state
  int outfile_style = 0;      // -1 no result name, 1 X=, 2 R=
  int msg_class = 0;          // queued messages of a lower class reach the list
  int s_recno = 0;            // record number of ST=
  int n_risk_ana = 0;         // risk-analysis runs still to do
  int fertilizer = 0;         // fertiliser of the automatic fertilisation
  int fert_std = 0;           // spread of the random fertiliser distribution
  int amdy_offset = 0;        // management-year offset of later cycles
  int szenario_ix = 0;        // scenario index
  double geobreit = 0;        // latitude, degrees (-99: the site's)
  double r_faktor = 0;        // precipitation factor
  int wdh_anz = 0;            // repetition count (years in cyclic mode)
  bool random_fert = false;   // random distribution of mineral fertiliser
};

extern Tsimparm simparm;

// The state the run-line parser gives `simparm` before it reads any token.
// `s_recno`, `n_risk_ana`, `fertilizer`, `fert_std` and `res_path` keep their
// values; the data path becomes the process's current directory and the
// weather path `main_data_path` (the main window's data path).
void reset_simparm(Tsimparm& p, const std::string& main_data_path);

// One queued run message; the queue of the run context owns it.
struct TMsg_rec {
  std::string message;
  int code = 0;      // message class
  bool neu = false;  // not yet moved to the message list
  TMsg_rec* next = nullptr;
  TMsg_rec* befo = nullptr;
};
using PMsg_Rec = TMsg_rec*;

using layer_values = arr1<double, 20>;  // layers 1..20

// The queue ends of the run context. The queue owns its entries: a copy
// copies them, destruction releases them.
struct TMsg_queue {
  PMsg_Rec first_msg = nullptr;
  PMsg_Rec last_msg = nullptr;

  TMsg_queue() = default;
  TMsg_queue(const TMsg_queue& other);
  TMsg_queue& operator=(const TMsg_queue& other);
  TMsg_queue(TMsg_queue&& other) noexcept;
  TMsg_queue& operator=(TMsg_queue&& other) noexcept;
  ~TMsg_queue();
};

// The run context: message queue, dates, paths, identity of the plot, and the
// values exchanged with a crop model supplied through the context.
// Value-initialised it is empty and zero.
struct TEssGvoConnex : TMsg_queue {
  std::string Datum_;
  std::string gvo_db;
  std::string RunName;
  int GorvoMode = 0;
  std::string aDatum;
  std::string eDatum;
  std::string GVO_Data_Path;
  std::string gvo_res_path;
  std::string climate;
  std::string SoilProfil;
  std::string SimObject;
  std::string DatenBank;
  std::string SchlagNr;
  double Cums = 0;
  std::string Aussaat;
  std::string Ernte;
  std::string Variety;
  int soildepth = 0;
  int nRoot = 0;
  double Cover = 0;
  double Height = 0;
  double NShoot = 0;
  layer_values wRem{};
  layer_values nRem{};
  layer_values aRem{};
  layer_values nOps{};
  double Telu = 0;
  double Glob = 0;
  double Rain = 0;
  layer_values BTem{};
  layer_values wCon{};
  layer_values wPot{};
  layer_values nCon{};
  layer_values aCon{};
  layer_values wilk{};
  layer_values fkap{};
  layer_values pvol{};
};

// The context of the current run; the driver replaces it at every run.
extern std::unique_ptr<TEssGvoConnex> ess_connex;

// Appends a message at the tail of the queue (class `cls`, marked new).
void add_message(TMsg_queue& q, const std::string& text, int cls);
// The same on the current run's context; without a run there is no queue and
// the message is dropped.
void add_message(const std::string& text, int cls);

// Releases every queued entry; both ends become empty.
void clear_messages(TMsg_queue& q);
void clear_messages();

// "dd.mm.yyyy" of a day of the year (1 = 1 January, 0 = 31 December of the
// year before), with the model's leap rule; days beyond the year's end run
// on into the following years.
std::string date_of_day(int day, int year);
