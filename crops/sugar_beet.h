#pragma once
// Sugar beet (model code 3, MODELL "KELM_ZR"): canopy assimilation driven by
// the day's potential evapotranspiration times cover and by the leaf area
// index, a beet share by crop age and water stress, a 20-day memory of water
// stress, a specific leaf weight that turns leaf dry matter into leaf area,
// a rooting depth by crop age, and N uptake from mass flow and demand. Each
// day writes one line to "ZRRESULT.txt" in the run's result path.
//
// Parameters: one record of "ZRPARM.dbf" in the data path's sysdat folder
// (the variety), the C:N ratio of the organic material "Rübenblatt" and the
// crop row of GVOPFLAN through the shared set-up.
//
// Units: assimilate pools in g CO2/m², dry matter in g/m² (dm_mp and dm_byp
// in dt/ha), N in kg N/ha, evapotranspiration in mm, crop age in days.
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "crops/base_crop.h"

// Temperature sum gained on a day whose mean lies dT above the base: dT up
// to 19; above, 1 - (dT - 19) / 21 and never negative; nothing for dT <= 0.
double zr_temp_sum_gain(double dT);

// Rooting depth (cm) without the crop's limit at crop age g (days).
double zr_root_depth_cm(int g);

// Weight of the stress of j days ago (j = 1 is today) in the stress memory.
double zr_stress_weight(int j);

// Gross assimilation curve of PET times cover x (mm) before the leaf-area,
// CO2 and N factors: a cubic from 0.1 mm, flat at 95 from 6 mm.
double zr_assimilation_curve(double x);

// Daily exponent of the fading youth term for a sowing on day `start_day`.
double zr_youth_exponent(int start_day);

// The parameters of one "ZRPARM.dbf" record.
struct zr_variety {
  double laigr7 = 0;    // leaf-area factor from a leaf area index of 7
  double laiknh = 0;    // relative height of that factor at an index of 3
  double co2tmrk1 = 0;  // beet conversion, numerator
  double co2tmrb5 = 0;  // leaf conversion after crop day 71: level ...
  double co2tmrb6 = 0;  // ... and amplitude
  std::array<double, 7> lai_f{};  // LAI_F1..LAI_F6 at [1]..[6]
  double n_min_beet = 0, n_max_beet = 0;  // N concentration of the beet, %
  double n_min_leaf = 0, n_max_leaf = 0;  // N concentration of the leaves, %
  double transko = 0;   // mass-flow factor of the N uptake
};

class zrkelmobj : public base_plantobj {
 public:
  zrkelmobj() = default;
  ~zrkelmobj() override;

  void grow_day(sysstat& state, Tmmtent* entry) override;
  void harvest(sysstat& state) override;
  void crop_end(sysstat& state) override;

  // Derived coefficients of the variety (LAIKNH taken within 0..1).
  void set_variety(const zr_variety& v);
  // Leaf-area factor at leaf area index `lambda`.
  double leaf_area_factor(double lambda) const;
  // Conversion of leaf assimilates into dry matter at crop age g.
  double leaf_conversion(int g) const;
  // Conversion of beet assimilates into dry matter at crop age g.
  double beet_conversion(int g) const;

  // The day's growth: day of the year d, growth factor f, irradiance I
  // (GLOB / 8.64), actual and potential evapotranspiration a and x (mm),
  // mean air temperature T. Writes the day's line.
  void growth_step(sysstat& state, int d, double f, double I, double a, double x, double T);
  // Mineral N of the rooted layers by mass flow and demand, nitrate first;
  // the day's uptake per layer into `n2crop`.
  void take_up_n(sysstat& state);

  // Opens "ZRRESULT.txt" anew (empty) at `path`; the run ends with fatal
  // error 1 when it cannot be created.
  void open_result_file(const std::string& path);
  void close_result_file();
  // One line of the listing, flushed at once; a failed write is fatal error 1.
  void write_result_line(int d, double x, double a);

  // ---- parameters and fixed coefficients
  zr_variety var;
  double leaf_cnr = 0;  // C:N ratio of beet leaves
  double laif_low = 0, laif_mid = 0, laif_log = 0;
  double cl_c15 = 0, cl_c5 = 0;
  double co2_ppm = 350.0;
  double t_base = 0.0;

  // ---- state
  int start_day = 0;               // sowing day (day of the year)
  std::array<double, 20> stress_ring{};  // daily stress of the last 20 crop days
  std::array<double, 11> wdef_hist{};    // [1..10]: the last ten daily water deficits
  double stress_mem = 0;
  double pool_beet = 0, pool_leaf = 0;
  double dm_beet = 0, dm_leaf = 0;
  double youth = 0;
  double et_act_sum = 0, et_pot_sum = 0;
  double wdef_mean = 0;
  double temp_sum = 0;
  double cover_pct = 0.001;
  double root_depth = 0;  // cm
  double cover_max = 0;
  double n_dem_beet = 0, n_dem_leaf = 0;
  double n_massflow = 0, n_demand_total = 0, n_upt_day = 0;
  double n_upt_sum = 0;
  double leaf_area_value = 0;  // leaf dry matter per specific leaf weight of the last growth day

  std::string result_path;  // "ZRRESULT.txt" of this crop
  std::FILE* zr_result = nullptr;
};

// Makes the sugar beet for a sowing: `variant` is the key of the
// "ZRPARM.dbf" record ("" or "*": the first record), `result_path` the run's
// result folder that receives "ZRRESULT.txt".
std::unique_ptr<zrkelmobj> init_zr_plant(sysstat& state, const std::string& variant, Tmmtent* sowing,
                                         const std::string& data_path, const std::string& result_path);

// Registers the sugar beet for model code 3 with the crop factory.
void register_sugar_beet();
