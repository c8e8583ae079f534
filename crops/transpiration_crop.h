#pragma once
// The transpiration-coefficient crop (model code 2, MODELL "GORVO_T"): dry
// matter grows in proportion to the water the crop transpires, within the
// limits its N concentration sets; the N demand keeps the concentration near
// its optimum until maturity. Cover, height and rooting depth follow the dry
// matter relative to the dry matter of full cover.
//
// Its parameters come from the dBASE file "PLPTRAN.dbf" in the data path's
// "sysdat" folder, one record per crop: the record number is the crop number.
#include <memory>
#include <string>

#include "crops/base_crop.h"

class trkplantobj : public base_plantobj {
 public:
  trkplantobj() = default;

  void n_demand(sysstat& state) override { trk2_n_demand(state); }
  void grow_day(sysstat& state, Tmmtent* entry) override { trk2_grow_day(state, entry); }
  void harvest(sysstat& state) override { trk2_harvest(state); }
  void crop_end(sysstat& state) override { plant_crop_end(state); }

  // The day's growth potential `dm_day` and N demand `n_demand_day` (0 from
  // the start of maturity `ks.matanf` on); sums the transpiration.
  void trk2_n_demand(sysstat& state);
  // Water uptake, dormancy, canopy from the dry matter, N uptake and growth.
  void trk2_grow_day(sysstat& state, Tmmtent* entry);
  // The base harvest, then the crop's dry matter and transpiration.
  void trk2_harvest(sysstat& state);

  // Mass-flow N of the rooted layers taken as nitrate beyond the day's
  // uptake, up to `knsel` times the mass flow; `weights` are each layer's
  // mass-flow terms before the uptake, `mass_flow` their sum.
  void take_mass_flow_n(sysstat& state, const arr1<double, 20>& weights, double mass_flow);
  // The day's uptake enters the plant; the dry matter grows by `dm_day` as
  // far as the plant N allows at the minimum concentration, and shrinks
  // when it falls short.
  void grow_with_n(double uptake);

  std::string trk_name;    // name of the crop's record in PLPTRAN.dbf
  double transko = 0;      // dry matter per mm transpiration (TRANSKO x scale)
  double copt = 0;         // optimal N concentration of the dry matter
  double cmin = 0;         // minimum N concentration
  double ctox = 0;         // concentration above which growth slows
  double cmax = 0;         // maximum N concentration
  double ncon = 0;         // actual N concentration
  double dm = 0;           // dry matter
  double tm_bgmax = 0;     // dry matter at full cover
  double dm_day = 0;       // dry-matter growth potential of the day
  double n_dem_day = 0;    // N demand of the day before the maturity limit
  double n_upt_day = 0;    // N uptake of the day
  double plant_n = 0;      // N in the plant, kg N/ha
  double knsel = 0;        // factor on the mass-flow N
  double tsum = 0;         // temperature sum since the start
  double ts_mat = 0;       // temperature sum at maturity
  double ripen = 0;        // ripening share of the cover
  double transp_sum = 0;   // transpiration since the start, mm
  double t_eff = 0;        // transpiration above which each mm counts a quarter
  double k_ndem = 0;       // factor on the N deficit to the optimum
};

// y_low for x <= x_low, y_high for x >= x_high, linear between.
double ramp_real(double x_low, double x_high, double x, double y_low, double y_high);

// Makes the crop: the shared set-up, then its record of PLPTRAN.dbf below
// `data_path`. A missing record, or COPT not above 0, is fatal error 5.
std::unique_ptr<trkplantobj> init_trk2_plant(sysstat& state, Tmmtent* entry, double scale,
                                             const std::string& data_path);

// Registers the model for code 2 with the crop factory.
void register_transpiration_crop();
