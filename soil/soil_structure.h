#pragma once
// Soil structure dynamics (`bddynobj`, global `bd_dyn`): the bulk density of
// the top three layers changes during a run and carries pore volume, field
// capacity, wilting point and particle density of the profile with it.
//
// The density moves towards a reference density that follows the topsoil's
// organic carbon: percolating water settles loosened soil, frost, biological
// activity and tillage loosen it. Field capacity and wilting point follow on
// a porosity-based retention curve at the suctions where each layer's start
// curve gave its start values. Traffic is recorded and reported; it
// compacts nothing. Each day the object also gives the mean density of the
// three layers, a structure-stability index (log10 of the precompression
// stress) and the equivalent height of the plough layer.
//
// One object per run, made for the run's profile right after it and
// released with the other soil modules. It keeps no reference to the
// profile: each operation works on the profile it is handed. Without the
// setting `BD_dynamics` or without traffic machines (GVODEVPA) the object is
// inactive and every operation leaves everything as it is. Densities g/cm³,
// water volume per cent, depths dm.
#include <memory>
#include <string>
#include <vector>

#include "frame/one_based.h"
#include "frame/state_records.h"

class soilprofil;

// Retention curve from texture, carbon, density and porosity (water contents
// as fractions, suctions in cm).
struct porosity_curve {
  double theta_s = 0, theta_r = 0, alpha = 0, n = 0, m = 0;
  double theta(double h) const;
  // The suction of a water content: 0 at or above saturation, not finite at
  // or below the residual content.
  double suction(double theta) const;
};
// clay, sand and carbon c in per cent, bulk density rho, pore volume pv in vol %.
porosity_curve porosity_retention(double clay, double sand, double c, double rho, double pv);

// The settling of one layer by the day's percolation (mm): the new density.
double settled_density(double bd, double bd_ref, double sand, int layer, double percolation);
// The density of a frozen layer with water theta (vol %) and particle density pd.
double frost_loosened_density(double bd, double pd, double theta);
// log10 of the precompression stress for the water index w (100/3·Σ θ/FC of
// the three layers), the compaction limit and the mean density.
double precompression_index(double w, double ard_now, double bd_mean);

class bddynobj {
 public:
  // Set-up for `profile`: start densities, field capacities, the ARD limit
  // and, when active, the start suctions of both water limits. Writes its
  // set-up messages (missing ARD, a limit that cannot follow the curve).
  bddynobj(const soilprofil& profile, bool active, double f_bioturb);

  // A tillage measure of device `device` (GVOTILLDEV ITEM_IX) to `depth` dm.
  void bd_tillage_effect(int device, double depth);
  // A traffic measure of machine `device` (GVODEVPA ITEM_IX); a machine the
  // table lacks is fatal error 55. Reports the passage in the message list.
  void bd_set_traffic(const sysstat& state, int device);
  // The day, on `profile`, with the topsoil's organic carbon `ct` (per cent)
  // and the layers that froze today (none when null).
  void bd_dynamics_step(const sysstat& state, soilprofil& profile, double ct, const arr1<bool, 20>* frost);

  bool active = false;
  bool traffic_pending = false;
  bool permanent_lanes = false;
  std::string device_name;
  double bd_mean = 0;
  double stress_mean = 0, stress_max = 0;
  double load_index = 0;
  double log_pc = -99;  // -99 while it cannot be computed (no ARD)
  double lane_stress = 0, area_stress = 0, eff_stress = 0;
  double bd_mean_prev = 0;
  double ap_height = 0;  // cm
  double working_width = 0;  // m
  double wheel_load = 0, inflation_pressure = 0;
  double tracked_area = 0;
  double depth_cm = 0;
  double ard_porosity = 0;
  double f_bioturb = 0.001;
  double ard_now = 0;
  int n_events = 0;
  arr1<double, 3> fc_start{}, pv_start{}, bd_ref{}, bd{}, h_pwp{}, bd_change{}, h_fc{};
  arr1<double, 20> stress_hist{};

  // The last day's relative changes of the wilting point and the field
  // capacity (layer 3's), for the pore-space classes; `limits_changed` says
  // whether the day got that far.
  double pwp_rel_change = 0, fc_rel_change = 0;
  bool limits_changed = false;

 private:
  void reset_stress();
  // Equivalent height of the plough layer (cm) at the current densities.
  double plough_layer_height(const soilprofil& p) const;
  bool has_ard_ = false;  // ARD of layer 1 was given
  bool limits_reported_ = false;  // a day's water limits were cut to the pores
};

// The run's object; none outside a run.
extern std::unique_ptr<bddynobj> bd_dyn;

// The run's object for the run's profile `soil_profile`: active with the
// setting `BD_dynamics` and rows in GVODEVPA; the bioturbation factor from
// the first row of GVOSSDPA (0.001 when it cannot be read).
std::unique_ptr<bddynobj> bd_dynamics_init();

// The run's object while its dynamics are on; null otherwise.
bddynobj* active_structure();

// The topsoil's organic carbon as the turnover sees it (per cent): the
// pore-space submodel's while it runs.
double structure_topsoil_carbon();
