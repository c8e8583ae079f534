#pragma once
// The soil water object of one run: the surface of the day (snow pack,
// interception store, infiltration, runoff from frozen soil), the soil
// evaporation and its distribution over the top layers, the acceptance of
// the crop's water requests per layer, and the vertical fluxes by the
// capacity cascade ("KoGl") or by the Darcy flux model ("DARCY").
//
// Water amounts in mm, water contents in volume per cent (in a 1-dm layer
// one volume per cent is one mm); layer arrays indexed 1 to 20, layer 1 at
// the top. The object works on the day's `sysstat` in place.
#include <array>
#include <memory>
#include <string>

#include "frame/one_based.h"
#include "frame/state_records.h"

class soilprofil;

// Columns of the parameter set that the water object reads. XSI and ZETB
// must exist but have no further effect.
struct water_parms {
  double xsi = 0;
  double nunb = 0;  // evaporation depth, layers
  double zetu = 0;  // shape of the evaporation weights; > 0 favours the upper layers
  double zetb = 0;
};

// Share of layer i in the soil evaporation when the evaporation reaches down
// to layer k, with shape x. The shares of one depth add up to 1.
double evaporation_weight(int i, int k, double x);

class BWTVSS {
 public:
  static constexpr int max_depth = 20;
  // Entry w_off[k] + i of `evap_w` holds the weight of layer i at depth k.
  static constexpr int weight_entries = 1 + max_depth * (max_depth + 1) / 2 + 1;

  // The set-up: `profile` must outlive the object; `start_status` is the
  // run's start status, whose lowest layer a hydromorphic profile saturates.
  BWTVSS(const soilprofil& profile, const water_parms& parms, statrec& start_status, const std::string& mode,
         bool lysimeter);

  // First daily sub-step, before the crop grows.
  void pre_step(sysstat& st);
  // Accepts or refuses the crop's requests in `st.entz` layer by layer;
  // nothing on a day whose requests were answered already.
  void check_plant_water(sysstat& st);
  // The soil's answer to the crop's requests in `st.entz`, when the crop
  // makes them, so that its growth and N uptake follow the water it gets:
  // the check, and in the Darcy model the day's water fluxes, whose dried-out
  // top may give less than asked (the day's state changes only in `step`).
  // The crop's transpiration and its ratio to the demand (`wett.trans`,
  // `wett.trstr`) are cut to the share of its request that the soil gave,
  // and `st.entz` holds what each layer gave the crop. A crop that asks
  // again on the same day gets the same answer.
  void give_crop_water(sysstat& st);
  // The day's fluxes, after the check; on a day answered already, the
  // answer's water.
  void step(sysstat& st);

  // Wilting point and field capacity of a layer (volume per cent); a layer
  // outside the profile queues a class-2 message and leaves `out` as it is.
  void get_pwp(int layer, double& out) const;
  void get_fc(int layer, double& out) const;

  // Field capacity, wilting point, pore volume and percolation coefficient of
  // all 20 layers again from the profile (after the bulk densities changed).
  void water_copy_profile();

  // Soil evaporation `demand` (mm) times `factor` (uncovered share of the
  // surface) from the top `depth` layers into entz[1..n_lay]; returns the total.
  double withdraw_layers(sysstat& st, double demand, double factor, int depth);

  // Suction (cm) of layer i at water content theta (volume per cent).
  double water_tension(int i, double theta) const;

  // Weight of layer i at evaporation depth k, from the table.
  double weight(int i, int k) const { return evap_w[static_cast<std::size_t>(w_off[k] + i)]; }

  std::string mode;      // "KoGl" or "DARCY"
  int n_evap = 0;        // layers that give soil evaporation today
  int n_lay = 0;         // layers of the profile
  double drain_day = 0;  // water taken by drains today
  double infil = 0;      // water that entered the soil surface today
  double icpt = 0;       // interception store that evaporates today
  double evap_soil = 0;
  double transp_pot = 0;  // potential transpiration after interception losses
  double evap_sum = 0;    // evaporation from snow, interception store and soil
  double transp_sum = 0;  // accepted plant withdrawal
  double transp_def = 0;  // trnsp_soll - aet; the deep storage layers may reduce it
  double et_day = 0;      // evap_sum + transp_sum
  profil_t marked{};      // share of marked water per layer (0..1)
  profil_t evap_layer{};  // soil evaporation per layer today
  profil_t perc_coeff{};  // percolation coefficient per day
  int nunb = 0;           // evaporation depth, layers
  arr1<int, max_depth> w_off{};
  std::array<double, weight_entries> evap_w{};
  profil_t fc{}, pwp{}, sat{};
  bool srf_wret = false;  // surface water retention
  bool pond = false;      // no runoff: lysimeter run, or paddy rice
  int sat_top = 0;        // deepest layer found saturated today (0 = none)
  int gw_layer = 0;       // groundwater layer; 0 without one
  double gw_coeff = 0;    // outflow coefficient of the saturated zone
  double gw_uptake = 0;
  double gw_excess = 0;
  profil_t plant_req{};   // accepted plant water request per layer today
  double plant_asked = 0;  // the crop's water request of the day, all layers
  bool answered = false;   // the crop's requests of the day were answered

 private:
  void surface_water(sysstat& st);
  void snow_accumulate(sysstat& st);
  void snow_melt(sysstat& st);
  void soil_evaporation(sysstat& st);
  void kogl_cascade(sysstat& st);
  // The Darcy model's day from the withdrawals in `st.entz`, with what a
  // dried-out top could not give taken from the soil evaporation, then from
  // the crop's uptake: the whole day, or only its water, whose state the
  // grid's `finish_day` writes later.
  void darcy_solve(sysstat& st, bool whole_day);
  // The crop's transpiration and its ratio to the demand, cut to the share
  // of its request that the soil gave.
  void crop_water_given(sysstat& st);
  // Fine-soil share of layer i (1 - stone/100).
  double fine_share(int i) const;
  // Water content of layer i from the water of its whole volume; 0 in a
  // layer of stones only.
  double content_of(int i, double water) const;

  const soilprofil* profile_;
};

// The run's water object.
extern std::unique_ptr<BWTVSS> water_obj;

// Makes the run's water object on `soil_profile` with the columns XSI, NUNB,
// ZETU and ZETB of the current parameter set (`parmsatz`); a missing column
// or parameter set throws the parameter tables' database error. Keeps
// `start_status` for the start moisture of the Darcy model.
std::unique_ptr<BWTVSS> bwtvss_create(statrec& start_status, const std::string& mode, bool lysimeter);

// The Darcy grid's start moisture from the run's start status (kept by
// `bwtvss_create`); nothing without a water object.
void water_darcy_init_moisture();

// Frees the run's water object and forgets its start status.
void water_release();
