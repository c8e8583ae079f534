#pragma once
// Winter wheat (model code 5, MODELL "KELM_WW"): a stand from sowing through
// emergence, autumn and winter, three growth phases and grain filling on an
// internal development scale of 0 to 20, with pools of roots, green leaves,
// reserves, dead leaves and grain driven by radiation, temperature, day
// length, water and N. It decides its harvest day itself when its table
// names a ripe stage code (ERNTEDC > 0).
//
// Parameters: the crop's row of GVOWWPRM (by ITEM_IX) and the crop row of
// GVOPFLAN through the shared set-up.
//
// Units: pools in 10 kg C/ha, plant N in 10 kg N/ha; dry matter in dt/ha is
// pool x 2.38 / 10 for leaves and straw and pool x 2.22 / 10 for grain.
// Temperatures in °C, radiation R = 400 x global radiation (MJ/m²).
#include <array>
#include <memory>
#include <string>

#include "crops/base_crop.h"

// Cereal stage code (decimal code) of a development stage: linear between
// the points of the stage table, the first segment extended below 0, 100
// from stage 20 on.
double ww_dev_code(double ds);

// O'Neill-type temperature response: 0 at t_min and below and above t_max,
// 1 at t_opt.
double ww_temp_response(double T, double t_opt, double q_low, double q_high, double w, double t_max,
                        double t_min);

// Day length (h) from the solar declination of `day` in a year of
// `year_days` days at `latitude` (degrees north); 0 or 24 h beyond the
// polar circles.
double ww_day_length(int day, int year_days, double latitude);

// Days of `year` by the Gregorian rule (divisible by 4 and not by 100, or
// divisible by 400).
int ww_year_days(int year);

// Critical N concentration of the plant at a development stage.
double ww_critical_n(double stage);

// x^y as e^(y ln x): 0 for x = 0 (and y > 0); the powers of the growth that
// are not taken through power_of.
double ww_exp_pow(double x, double y);

// The drought acclimation factor of assimilation (1 to 1.2) with its day
// counters: rises towards its target while the drought sum grows, for at
// most 18 counted days, then falls back to 1 by a fortieth of its excess a
// day.
struct ww_acclimation {
  double acc_fac = 1.0;
  int acc_days = 0;
  int acc_hold = 0;
  double acc_step = 0;
  int acc_flag = 0;

  void step(double drought_sum);
};

// Phase-dependent coefficients, index p = 1..3 ([0] unused).
struct ww_phase_table {
  std::array<double, 4> n_shape{0, 0.8, 2.5, 2.0};
  std::array<double, 4> n_min_conc{0, 0.015, 0.005, 0.002};
  std::array<double, 4> light_k{0, 3500, 7000, 9950};
  std::array<double, 4> light_thr{0, 1110, 1200, 1260};
  std::array<double, 4> t_min_ph{0, -2.0, -0.133, 5.0};
  std::array<double, 4> t_max_ph{0, 30.0, 34.4, 43.5};
  std::array<double, 4> t_opt_ph{0, 0.6, 8.5, 5.2};
  std::array<double, 4> dev_n_acc{0, 1.0, 1.0, 0.075};
  std::array<double, 4> dev_w_acc{0, 0.1, 0.1, 0.018};
  std::array<double, 4> ph_leaf{0, 0.196, 0.27, 0.055};
  std::array<double, 4> ph_self_a{0, -0.000138, 0.0004, 0.0};
  std::array<double, 4> ph_self_b{0, 0.000371, 0.01, 0.0};
  std::array<double, 4> rm_rate{0, 0.009, 0.0085, 0.0053};
  std::array<double, 4> rg_frac{0, 0.15, 0.06, 0.0002};
  std::array<double, 4> res_thr{0, 0.24, 0.25, 0.25};
  std::array<double, 4> shoot_frac{0, 0.7, 0.6, 0.9};
  std::array<double, 4> root_resp{0, 0.4, 0.62, 0.3};
};

// The columns of a GVOWWPRM row.
struct ww_params {
  double saat = 0;        // seed, pool units
  double wbm_mwtief = 0;  // root pool at the maximum rooting depth
  double maxwtiefe = 0;   // maximum rooting depth, dm
  double gbm_mbstho = 0;  // leaf pool at the maximum crop height
  double gbm_mbdgrd = 0;  // leaf pool at full ground cover
  double stoppel = 0;     // share of the straw left as stubble
  double tempsumm = 0;    // temperature sum from sowing to emergence, °C d
  double laibdgrd = 0;    // leaf area index per unit of ground cover
  double c_n_stroh = 0;   // C:N ratio of straw and roots
  double n_tm_stroh = 0;  // N per unit of grain dry matter
  double erntedc = 0;     // stage code of harvest (whole number); 0 = none
};

class wwobj : public base_plantobj {
 public:
  wwobj() = default;

  void grow_day(sysstat& state, Tmmtent* entry) override;
  void harvest(sysstat& state) override;
  void crop_end(sysstat& state) override { plant_crop_end(state); }

  // Parameters and the start pools from the seed.
  void set_params(const ww_params& p);
  // The day's growth from the day's weather record `datum`, PET and the
  // state (everything but the fetching of the day).
  void grow(sysstat& state, const std::string& datum, double pet);
  // From the end of winter on: water ratio r, day and night temperatures,
  // radiation and the day of the year.
  void grow_stand(sysstat& state, double r, double t_day, double t_night, double radiation, int doy);

  ww_params prm;
  ww_phase_table ph;
  int item_ix = 0;

  // ---- state
  double dev_stage = 0;
  double temp_sum = 0;
  double root = 0, leaf = 0, reserve = 0, reserve_prev = 0, dead_leaf = 0, grain = 0, shoot = 0;
  double n_plant = 0;  // 10 kg N/ha
  double growth_pool = 0;
  double grain_no = 0;
  double sink = 0;
  double n_fac = 1.0, w_fac = 1.0;
  ww_acclimation acc;
  double drought_sum = 0;
  bool before_jan1 = true;
  int year_days = 365;
};

// Makes the winter wheat for a sowing (or a crop continued from a stored
// state). A crop without a GVOWWPRM row, or with a seed SAAT of 0 or less,
// is fatal error 5.
std::unique_ptr<wwobj> init_ww_plant(sysstat& state, Tmmtent* sowing);

// Registers the winter wheat for model code 5 with the crop factory.
void register_winter_wheat();
