#pragma once
// The simulation cycle: the object that owns one run's model. The driver
// makes it once per run (`init_cycle`), calls its daily step once per
// simulated day and `restart_cycle_year` after it, asks for a state save
// through the run context (`GorvoMode` 5), and ends it with `done_cycle`.
// It calls the modules it drives directly through `modules_of_day()`
// (simulation/day_modules.h), the current crop through frame/crop_interface.h.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "frame/run_records.h"
#include "frame/state_records.h"

// One job option handed over by the driver: name and value.
struct parm_list {
  std::string p_bez;
  std::string p_string;
};

struct grvcycl {
  // texts
  std::string wd_mode;       // water model: setting "wdmode", "KoGl" when absent
  std::string status_file;   // the run's status catalogue ("*" at creation)
  std::string action_text;   // name of the management action being processed + " "
  std::string model_tag;     // "GRV"
  int srf_wret = 0;          // setting "srf_wret" (1: surface water retention)

  // period sums
  double year_leaching = 0;   // ninauswasch since the start of the year
  double year_recharge = 0;   // grndwssrbldng since the start of the year
  double month_leaching = 0;
  double month_gas_loss = 0;
  double month_nh4_loss = 0;
  double month_recharge = 0;
  double month_aet = 0;
  double month_infiltration = 0;
  double month_cover = 0;
  double month_precip = 0;
  double month_pet = 0;
  double year_cover_days = 0;  // sum of the daily cover degree
  double year_days = 0;        // days since the start of the year

  double dng_eff = 1.0;  // DNG_EFF of the parameter set

  // N balance of the day, kg/ha
  double n_start = 0;
  double n_end = 0;
  double n_losses = 0;
  double n_diff = 0;

  // Water of the day, mm: the share of the wetted canopy store that the
  // crop's interception lets evaporate. It is evaporation of the day and
  // part of the reported `aet`, though the soil water never holds it.
  double canopy_evaporation = 0;
  // Water the day's organic amendments brought into the top layer, mm: the
  // state's own sum is cleared before the day's results are read.
  double day_om_water = 0;

  std::vector<parm_list> options;      // job options, in the driver's order
  TEssGvoConnex* connex = nullptr;     // the run context

  sysstat state{};      // the system state of the day
  sysstat yesterday{};  // copy of the state, one day ahead after each step

  // settings
  int msg_class = INT_MAX;
  int pfl_mode = 1;          // model code of crops with MODELL "GORVO_S"
  int snr = 0;               // field number of the plot
  int utlg = 0;              // part of the plot
  int strec_no = -1;         // status record: STRECNO, then the record last written
  int random_fert_var = 0;   // RANDOM_FERT
  int autofert_mode = 0;     // AUTOFERT

  // flags
  bool no_status = true;      // start values from the run context (no STRECNO)
  bool cycl_mode = false;     // CYCLMODE
  bool autofert_on = false;   // AUTOFERT
  bool dyn_sparm = false;     // DYNSPARM
  bool crop_growing = false;  // a crop is on the field
  bool outside_crop = false;  // the last crop sown is grown outside the model (ESS) and not ended
  bool random_fert_on = false;  // RANDOM_FERT

  // N of the day's harvest or cut, kg/ha; reset by the management step
  double day_harvest_n = 0;
  double day_residue_n = 0;
  double day_crop_res_n = 0;
  double day_net_n = 0;
};

// The current cycle. The driver stores the result of `init_cycle` here and
// clears it after `done_cycle`.
extern std::unique_ptr<grvcycl> grv_cycle;

// The named crop results, six entries in fixed order ("N-Entzug total",
// "N-Entzug netto", "TM-Ertrag(HP)", "TM-Ertrag(NP)", "TM-Ertrag(TT)",
// "C-Pool(NP)"), made by `init_cycle` with -99 and emptied by `done_cycle`.
extern std::vector<cr_res_lst> crop_results;
// The entry of that name; nullptr when there is none.
cr_res_lst* crop_result(const std::string& name);

// The run's C-mineralisation total: the sum of the daily `c_min`; 0 at
// every run's set-up.
extern double c_min_total;

// Makes the cycle of a run from the run context: settings, message file, job
// options, start state, soil profile, stored status or start values, crop,
// observations, schedule and the soil modules. The context's queue is taken
// over and emptied; `GorvoMode` becomes 2. Opens the parameter tables when
// they are closed.
std::unique_ptr<grvcycl> init_cycle(TEssGvoConnex& connex);

// The run's water model as the settings choose it ("wdmode"; "KoGl" when
// absent, "DARCY" for the flux model). The cycle builds its water object
// from it, and the driver prepares the start moisture for the same model.
std::string water_model_setting();

// One simulated day in the fixed order of the modules; `date` is not used.
void daily_step(grvcycl& cycle, TEssGvoConnex& connex, const std::string& date);

// Cyclic runs: on the end date the state goes back to day 0 of the start
// year + `amdy_offset` and the schedule starts again. Nothing otherwise.
void restart_cycle_year(grvcycl& cycle);

// Appends the day's status to a status catalogue ("*": the run's catalogue
// "S__<data set>" in the data path; any other name starts a new chain there).
// A state of 31 December is stored as day 0 of the next year. Outside map
// mode the plot's STATUSEND in gvo_fxdat becomes the record written.
// `flag` is not used.
void save_status(grvcycl& cycle, const std::string& file_name, bool flag = false);

// Frees what the cycle owns: options, crop results, the soil modules, the
// schedule and the profile; closes the parameter tables (GVOSSDPA and
// GVO_vesk stay open); ends a growing standard, transpiration-coefficient or
// library-coupled crop; clears the current crop.
void done_cycle(grvcycl& cycle);

// Does nothing.
grvcycl& cycle_idle(grvcycl& cycle);

// ---- pieces of the set-up and the daily step ---------------------------------

// The state's next day: day 366 of a common year or 367 of a leap year is
// day 1 of the next year.
void next_day(statrec& ks);

// The start state of a run (`init_start_state`): fixed temperature gradient,
// day before `aDatum`, pools of zones 1..3 from `Cums` and K_STAB / K_AKT,
// nitrate 10 and ammonium 0 in every layer.
void init_start_state(sysstat& state, const TEssGvoConnex& connex, double k_stab, double k_akt);

// Active and stable carbon of zones 1..3 from `Cums` (zones 4..6 are 0).
void set_start_pools(sysstat& state, double cums, double k_stab, double k_akt);

// Takes the job options from the context's queue: from the first message
// "MSG_CLASS" on, pairs of messages (name, value) until fewer than two
// remain. The queue is emptied.
void take_options(grvcycl& cycle, TEssGvoConnex& connex);

// The N-budget check of the day from the cycle's balance terms; reports a
// difference above 0.001 kg/ha.
void check_n_budget(grvcycl& cycle);

// Month and year end of the day.
void period_end(grvcycl& cycle);

// ---- services for the crops and the driver ------------------------------------

// Adds a residue to the run's mulch.
void add_fos(grvcycl& cycle, int om_type, double amount);
// Takes nitrate and ammonium of a layer for the crop; refuses (with a
// class-1 message) when the layer has less.
void withdraw_layer_n(grvcycl& cycle, int layer, double nitrate, double ammonium);
// The crop's water uptake of a layer: `entz` of the layer and the day's
// transpiration.
void store_layer_value(grvcycl& cycle, int layer, double value);

// " total active N in system=" ... " kg/ha" to the message list.
void report_active_n(grvcycl& cycle);
// `n_system` and `n_min_system` of the state.
void sum_active_n(grvcycl& cycle);
