#pragma once
// The REDODEZ crop (model code 10, MODELL "ZOVIROR"): a crop that grows day
// by day from the weather of its own source. Development runs on a stage
// scale 0..10 driven by a photothermal sum and is reported on the DC scale;
// canopy photosynthesis, maintenance respiration and partitioning by phase
// into roots, leaves, stems and storage organs make the dry matter; water
// factors come from the drought indices EDI and AWRI and the moisture of the
// rooted layers; nitrate is taken by mass flow with the water and by an
// active share of the remaining demand. Its parameters are one row of
// GVOSIWAP, found by the crop's ITEM_IX.
//
// Crop kind (`art` of the crop row): kind 1 and kind 2 have their own rules
// for N demand, caps, partitioning, leaves and cover; other kinds get none of
// them.
//
// The unit is spread over three files:
//   crops/redodez_setup.cpp    construction, harvest, crop end and the two
//                              debug outputs (REDODEZ_DEBUG, the daily sheet);
//   crops/redodez_growth.cpp   development and the daily growth;
//   crops/redodez_water_n.cpp  water factors, N demand and uptake, and the
//                              fertilisation request.
//
// Dry matter in kg/ha, N in kg N/ha, temperatures in °C, day length in h,
// rooting depth in dm, height in cm, cover as a fraction.
#include <memory>
#include <string>
#include <vector>

#include "crops/base_crop.h"
#include "frame/one_based.h"

namespace gorvo::platform {
class workbook;
}

struct wettrec;
class ado_table;

class redodezobj : public base_plantobj {
 public:
  // Construction at a sowing (or for the crop of a stored state): debug
  // table, the shared set-up, the GVOSIWAP row, the sheet, initial values.
  // A missing GVOSIWAP row, a missing column of the required group, or
  // RIPING or ROOTING not above 0 end the run with fatal error 5.
  // Uses the factory's state, entry and result path.
  explicit redodezobj(const crop_args& args);
  // Saves the daily sheet, when there is one (a failure is a run message).
  ~redodezobj() override;

  void n_demand(sysstat& state) override { redodez_n_demand(state); }
  void n_uptake(sysstat& state, double& demand) override { redodez_n_uptake(state, demand); }
  void grow_day(sysstat& state, Tmmtent* entry) override { redodez_grow_day(state, entry); }
  void harvest(sysstat& state) override { redodez_harvest(state); }
  void crop_end(sysstat& state) override { redodez_crop_end(state); }

  // ---- the operations -------------------------------------------------------
  void redodez_n_demand(sysstat& state);
  void redodez_n_uptake(sysstat& state, double& demand);
  void redodez_grow_day(sysstat& state, Tmmtent* entry);
  void redodez_harvest(sysstat& state);
  void redodez_crop_end(sysstat& state);

  // ---- the pieces of the day, in the order the day runs them -----------------
  // The day's weather from the run's source for the run date.
  void take_weather(const wettrec& day, double day_length);
  void redodez_development(sysstat& state);
  // A mature crop transpires and takes up nothing.
  void mature_day(sysstat& state);
  void photosynthesis(sysstat& state);
  void redodez_water_factors(sysstat& state);
  void respiration_and_growth();
  void partitioning(sysstat& state);
  void leaves(sysstat& state);
  void pools();
  void height_roots_cover(sysstat& state);
  void fertilisation_request(sysstat& state);
  void publish(sysstat& state);
  void sheet_row(const sysstat& state);

  // Partitioning phase 1..5 of a stage by `step`.
  int partition_phase(double stage) const;

  // ---- identity and switches --------------------------------------------------
  int siwa_id = 0;               // ITEM_IX of the crop's GVOPFLAN and GVOSIWAP rows
  bool debug_on = false;         // REDODEZ_DEBUG is open
  std::vector<std::string> debug_columns;  // its columns while it is open
  int xl_row = 0;                // day counter of the daily sheet
  bool emerged = false;
  int autofert_ix = 1;           // next threshold in dc_thr, 1..5
  std::string result_path;       // where the daily sheet is saved
  std::string sowing_date;       // "dd.mm.yyyy" of the construction
  std::unique_ptr<gorvo::platform::workbook> sheet;  // the daily sheet, when asked for

  // ---- parameters (GVOSIWAP) -----------------------------------------------------
  bool legum = false;
  bool autofert_on = false;
  arr1<double, 4> dc_thr{};      // DC thresholds of the fertilisation requests
  double wstress = 1.0;
  double wfak = 0;
  double areawtd = 0, areawt = 0, areawt1 = 0, areawt2 = 0;
  double riping = 0;             // photothermal sum of development, °C h
  double rooting = 0;            // photothermal sum of full height and rooting depth
  double photsr = 0, excoef = 0;
  double nsaat = 0, nct0 = 0, ncnf = 0;
  double t_0 = 0, t_1 = 0, t_2 = 0, t_3 = 0, btemp1 = 0;
  double of_30 = 0, of_60 = 0, of_90 = 0;
  double phase1 = 0, phase2 = 0;
  double max_aufg = 0;           // days after sowing by which emergence is forced
  double maxlai = 0, wrlai = 0;
  double fw = 0;
  arr1<double, 5> fbl{}, fso{}, step{};

  // ---- weather of the day ------------------------------------------------------------
  double t_air = 0, rad = 0, daylen = 0, edi = 0, awri = 0;

  // ---- development -----------------------------------------------------------------------
  double devstg = 0, btemp = 0, pt_day = 0, pt_sum = 0;
  int days_sown = 0;
  double days_emerged = 0, autumn_flag = 0, aphotsr = 1.0, nlim_heat = 0;

  // ---- assimilation and growth --------------------------------------------------------
  double tfass = 0, amax = 0, p_gross = 0, par = 0, par_abs = 0, assim = 0, assim_ch2o = 0;
  double resp_maint = 0, resp_tfac = 0;
  arr1<double, 4> rm_coef{};
  double remob = 0, conv = 1.0, growth = 0, growth_cap = 0;
  arr1<double, 5> fst{};
  double so_factor = 0, stress_flag = 0, rad_sum_so = 0, sink_cap = 0, so_shift = 0, leaf_share_red = 0;
  double g_root = 0, g_leaf = 0, g_stem = 0, g_storage = 0, g_leaf_green = 0, g_leaf_dead = 0, g_above = 0;

  // ---- pools ----------------------------------------------------------------------------------
  double w_root = 0, w_leaf = 0, w_leaf_dead = 0, w_stem = 0, w_storage = 0, w_leaf_made = 0;
  double w_above = 0, w_total = 0;

  // ---- canopy -----------------------------------------------------------------------------------
  double siwa_lai = 0, sla_factor = 1.0, par_sum = 0, green_pot = 0, green_frac = 0;
  double senesc_day = 0, senesc_sum = 0, leaf_fall = 0;
  double height_red_day = 0, height_red = 0, height_pot = 0, cover = 0;

  // ---- water and nitrogen ---------------------------------------------------------------------
  double wf_edi = 0, wf_dry = 0, wf_curve = 0, wf_a = 0, wf_b = 0, wsf_a = 0, wsf_b = 0, r = 0, r_sum = 0;
  double dry_sum = 0, low_sum = 0, low_days = 0, mid_sum = 0, mid_days = 0;
  double leaf_dry_flag = 0, leaf_wet_flag = 0;
  double theta_mean = 0, pwp_mean = 0;
  int n_rooted = 0;
  double nin_rooted = 0;
  double n_conc_crit = 0, nlim = 0, n_ratio = 0, n_target = 0;
  int emerg_days = 0, season_days = 0;
  double season_count = 0;
  double n_dem_day = 0, n_mf_day = 0, n_act_day = 0, n_rest = 0, n_mf_sum = 0, n_act_sum = 0;
  arr1<double, 20> upt_share{}, upt_act{};
  double trans_sum = 0;

 private:
  void open_debug_table();
  void read_parameters(const ado_table& siwap);
  void open_sheet(const std::string& siwap_name, int year);
  void write_debug_record(const sysstat& state);
  void release_debug_table();
  void save_sheet();
};

// ---- rules of the model as plain functions ------------------------------------

// Temperature factor of photosynthesis for the cardinal temperatures t0 < t1
// <= t2 < t3: 0.01 outside (t0, t3), rising from t0 to t1, 1 from t1 to t2,
// falling to t3.
double redodez_tfass(double t, double t0, double t1, double t2, double t3);

// DC state (0..100) of a development stage: one quadratic up to stage 1.1,
// another beyond.
double redodez_dc_state(double devstg);

// The daily sheet's file name: "REDODEZ_<crop>_<yyyy-mm-dd>.xlsx", the crop
// name reduced to letters, digits, "_" and "-".
std::string redodez_sheet_name(const std::string& crop_name, const std::string& sowing_date);

// Registers the REDODEZ crop for model code 10 with the crop factory.
void register_redodez_crop();
