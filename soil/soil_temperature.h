#pragma once
// The soil temperature object of one run: each day the temperature of the
// 20 layers of the day's status, the top layer from an empirical surface
// relation (or from the snow pack), the layers below by implicit heat
// conduction down to a lower boundary whose temperature follows an annual
// sine wave. Also the frost events per layer and the yearly amplitude
// statistic of the top layer. Temperatures in °C.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/one_based.h"
#include "frame/state_records.h"
#include "platform/db.h"

class soilprofil;

// Coefficients of the surface relation
// T = F_BT·T1 + F_LT·air + F_GS·glob^E_GS + F_ET·ET; -999 when not given.
struct surface_coeffs {
  double f_bt = -999, f_lt = -999, f_gs = -999, e_gs = -999, f_et = -999;
};

// The parameters of GVOBTPRM for one model; -999 marks a missing one.
struct btprm_values {
  surface_coeffs high;  // MODEL "high_1": top layer at 2 °C or warmer
  surface_coeffs low;   // MODEL "low_1"
  double am_lo = -999, ph_lo = -999;  // wave at the lower boundary: amplitude (K), phase (days)
  double am_up = -999, ph_up = -999;  // wave at the surface
  double mt_up = -999;                // mean annual temperature
};

// Reads GVOBTPRM rows of VERSION `model`: with a `profile` column first the
// general rows (profile '*') and then the rows of `profile_name`, which
// override; without that column all rows of the version once. MODEL and
// P_NAME match without regard to case. A missing table throws db_error.
btprm_values read_btprm(const gorvo::platform::connection& db, int model, const std::string& profile_name);

// The name of the first surface coefficient that `p` lacks ("F_BT of
// high_1" ...); nothing when all ten are given.
std::optional<std::string> missing_surface_coeff(const btprm_values& p);

// Tridiagonal (Thomas) solve of rows 1..n: a lower, b diagonal, c upper
// coefficients, r right-hand side (vectors indexed 1..n, entry 0 unused).
// A pivot of exactly 0 queues "pause1 in tridag" (first pivot) or "pause2
// in tridag" (later ones) with class 1 and gives false; `u` is then not
// complete.
bool tridag(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& c,
            const std::vector<double>& r, std::vector<double>& u);
// The same with the caller's room for the elimination factors, so that a
// solve repeated every day allocates nothing once `u` and `gam` are sized.
bool tridag(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& c,
            const std::vector<double>& r, std::vector<double>& u, std::vector<double>& gam);

// Heat conductivity of a layer at water content theta (fraction).
inline double layer_conductivity(double lam_a, double lam_b, double bd, double theta) {
  return lam_a / (1 + lam_b * std::exp(-50 * std::pow(theta / bd, 1.5)));
}

class btobj {
 public:
  // Set-up from the profile (`profile` is read only here) and the parameters.
  btobj(const soilprofil& profile, const btprm_values& parms);

  // The day's temperatures of `st.ks.botem`; `infil` and `et_day` are the
  // water object's values (of the previous day, since this step runs first).
  void step(sysstat& st, double infil, double et_day);

  // Temperature of the lower boundary on day `tag`.
  double lower_boundary(int tag) const;

  int n_solve = 2;           // implicit conduction solves per day
  profil_t bd{};             // bulk density, g/cm³
  profil_t lam_a{}, lam_b{};  // conductivity coefficients
  profil_t c_solid{};        // bd times heat capacity
  int amp_years = 0;         // completed statistic years
  int n_lay = 0;
  double amp_sum = 0;        // sum of the yearly ranges of the top layer
  double t_max = -99, t_min = 99;
  int model = 2;
  bool stats_on = false;
  arr1<bool, 20> frost{};    // the layer froze today
  surface_coeffs par_high, par_low;
  double am_lo = -999, ph_lo = -999;  // K, days
  double mt_up = -99;        // centre of the wave
  double diff = 0;           // thermal diffusivity per day (m²)
  double top_fine_share = 1;  // fine-earth share of layer 1 (stones hold no water)
  std::string parm_text;

 private:
  double surface(const sysstat& st, double infil, double et_day) const;
  // The day's conduction system (rows 1..19), kept from day to day.
  std::vector<double> a_, b_, c_, r_, u_, gam_;
};

// The run's temperature object.
extern std::unique_ptr<btobj> bodtemp;

// Makes the run's temperature object on `soil_profile`: BT_MODELL of the
// parameter set must exist (the model used is 2 whatever it says), the
// parameters come from GVOBTPRM of the workbench's connection. A missing
// surface coefficient ends the run with fatal error 19 naming it. The data
// path is not used.
std::unique_ptr<btobj> bt_init(const std::string& data_path);
