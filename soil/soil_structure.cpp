/*
 * Tracks the bulk density of the top three 1-dm layers from day to day and derives their pore
 * volume, wilting point and field capacity from it. The constructor copies the starting densities
 * and turns the profile's two water limits into fixed suctions on a retention curve. Tillage then
 * loosens the densities directly, while the daily step settles, heaves and mixes them, reads a new
 * curve at the same suctions and writes the results back into the profile. The profile must
 * therefore be complete before the object is made.
 */
#include "soil/soil_structure.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "frame/fatal_error.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/observations.h"
#include "frame/parameter_tables.h"
#include "platform/settings.h"
#include "soil/horizon_hydraulics.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_temperature.h"
#include "soil/soil_turnover.h"
#include "soil/soil_water.h"

namespace settings = gorvo::platform::settings;

std::unique_ptr<bddynobj> bd_dyn;

// ---- retention curve ------------------------------------------------------------

double porosity_curve::theta(double h) const {
  return theta_r + (theta_s - theta_r) / std::pow(1 + std::pow(alpha * std::fabs(h), n), m);
}

// Inverse of theta. Saturation gives 0, and a content at or below theta_r has no finite suction
// and gives NaN, which the daily step takes as a sign to keep the old limit.
double porosity_curve::suction(double t) const {
  if (t >= theta_s) return 0;
  if (!(t > theta_r)) return std::nan("");
  return std::pow(std::pow((theta_s - theta_r) / (t - theta_r), 1 / m) - 1, 1 / n) / alpha;
}

porosity_curve porosity_retention(double cl, double s, double c, double rho, double pv) {
  const double f = pv / 100;
  porosity_curve k;
  // The regression works with pore volume as a fraction, so theta_s and theta_r are fractions too;
  // callers convert from and to vol %.
  k.theta_s = 0.01162 - 0.001473 * s - 0.002236 * cl + 0.98402 * f + 0.0000987 * cl * cl + 0.003616 * s * f -
              0.010859 * cl * f - 0.000096 * cl * cl * f - 0.002437 * f * f * s + 0.0115395 * f * f * cl;
  k.theta_r = -0.0182482 + 0.00087269 * s + 0.00513488 * cl + 0.02939286 * f - 0.00015395 * cl * cl -
              0.0010827 * s * f - 0.00018233 * cl * cl * f * f + 0.00030703 * cl * cl * f - 0.0023584 * f * f * cl;
  k.alpha = round6(std::exp(-2.486 + 0.025 * s - 0.351 * c - 2.617 * rho - 0.023 * cl));
  k.n = round6(std::exp(0.053 - 0.009 * s - 0.013 * cl + 0.00015 * s * s));
  // n often falls below 1: 30 % sand and 20 % clay give exp(-0.342) = 0.71. Then 1 - 1/n would be
  // negative and the curve would no longer fall with suction, so m is set to 1.
  k.m = k.n > 1 ? 1 - 1 / k.n : 1;
  return k;
}

// ---- processes --------------------------------------------------------------------

double settled_density(double bd, double bd_ref, double sand, int layer, double percolation) {
  const double q = 2 * sand / (std::exp(8.597 - 0.075 * sand) + sand);
  const double v = (1 + q / std::pow(10.0 * layer, 0.6)) * percolation;
  const double d = std::exp(3.735 - 0.08835 * layer);
  // v/(d + v) stays below 1 for positive percolation, so the density approaches bd_ref without
  // passing it. Without sand, layer 1 has d = 38.3, and 38.3 mm of percolation close half the gap.
  return bd + v / (d + v) * (bd_ref - bd);
}

// The porosity grows by 0.0009 per vol % of water: at 30 vol % and a particle density of 2.65, the
// bulk density drops by 0.027·2.65 = 0.07.
double frost_loosened_density(double bd, double pd, double theta) {
  const double a = 1 - bd / pd;
  // Frozen water takes 9 % more room than liquid water.
  const double a_frozen = a - theta / 100 + 0.0109 * theta;
  return (1 - a_frozen) * pd;
}

// w is the water content in per cent of field capacity, so 100 means the layers are at field
// capacity on average.
double precompression_index(double w, double ard_now, double bd_mean) {
  const double y = 4.49 - 3.15 * ard_now / bd_mean + 0.6 * bd_mean;
  const double z = 2.8335 - 0.9271 * y - 0.0279 * w + 0.000000167 * w * w + 0.00906 * y * w;
  return y + z;
}

namespace {

double mean3(const arr1<double, 3>& x) { return (x[1] + x[2] + x[3]) / 3; }

// A relative change whose denominator is not above 0 counts as none.
double relative(double change, double denominator) { return denominator > 0 ? change / denominator : 0; }

// A relative change moves that share of a pore class's carbon to its
// neighbour: no more than the class holds, either way.
double share_of(double relative_change) { return std::clamp(relative_change, -1.0, 1.0); }

}  // namespace

// ---- the object ---------------------------------------------------------------------

bddynobj::bddynobj(const soilprofil& p, bool is_active, double bioturb) : active(is_active), f_bioturb(bioturb) {
  if (active) reset_stress();
  for (int i = 1; i <= 3; ++i) {
    bd[i] = p.bd_layer[i];
    bd_ref[i] = bd[i];
    fc_start[i] = p.fc_layer[i];
  }
  bd_mean_prev = mean3(bd);
  // The results of a day the step skips (no carbon yet) show the start.
  bd_mean = bd_mean_prev;
  ap_height = plough_layer_height(p);
  has_ard_ = p.ard[1] > 0;
  ard_now = p.ard[1];
  // The ARD is kept as a porosity because the particle density shifts with carbon; the daily step
  // turns it back into a density with the current value.
  ard_porosity = 1 - p.ard[1] / p.pd_layer[1];
  if (!active) return;
  if (!has_ard_)
    write_msg("soil structure: no ARD for layer 1; no structure stability index and no compaction limit");
  for (int i = 1; i <= 3; ++i) {
    pv_start[i] = (1 - bd[i] / p.pd_layer[i]) * 100;
    const porosity_curve k = porosity_retention(p.clay[i], p.sand[i], p.ct[i], bd[i], pv_start[i]);
    // These suctions stay fixed for the run; only the curve read at them changes with density and
    // carbon.
    h_pwp[i] = k.suction(p.pwp_layer[i] / 100);
    h_fc[i] = k.suction(p.fc_layer[i] / 100);
    for (auto [h, what] : {std::pair{h_pwp[i], "wilting point"}, std::pair{h_fc[i], "field capacity"}})
      if (!std::isfinite(h))
        write_msg("soil structure: " + std::string(what) + " of layer " + std::to_string(i) +
                  " at or below the residual water content of its retention curve; it stays as it is");
  }
}

double bddynobj::plough_layer_height(const soilprofil& p) const {
  double h = 0;
  // The mass of each layer is taken as constant, so its height varies inversely with density: a
  // layer of 1.5 loosened to 1.25 counts as 12 cm. The sum is 0 without a plough layer.
  for (int i = 1; i <= std::min(p.topsoil_depth, 20); ++i) h += p.bd_horizon[i] / (i <= 3 ? bd[i] : p.bd_layer[i]);
  return 10 * h;
}

void bddynobj::reset_stress() {
  eff_stress = stress_max = stress_mean = load_index = 0;
  n_events = 0;
  traffic_pending = false;
  stress_hist = arr1<double, 20>{};
}

void bddynobj::bd_tillage_effect(int device, double depth) {
  if (!active) return;
  // Depth is in dm. Shallower tillage leaves the stress history standing, and a pending traffic
  // record survives in either case.
  if (depth >= 2) {
    eff_stress = stress_max = stress_mean = load_index = 0;
    n_events = 0;
    stress_hist = arr1<double, 20>{};
  }
  if (!tilldev_tab) return;
  ado_table& t = *tilldev_tab;
  // The lookup moves the table's current row, so it is put back before any return.
  const int keep = t.row();
  const bool found = find_item(t, device, device_name);
  const bool loosens = found && t.has_field("EFFECT") && !t.is_null("EFFECT");
  const double effect = loosens ? t.value("EFFECT") : 0;
  t.move_to(keep);
  if (!loosens) return;
  const int layers = std::min(nint(depth), 3);
  // Loosening moves the density towards two thirds of the reference: with both at 1.5 and an
  // effect of 0.5, it falls to 1.25. The max keeps tillage from compacting a layer already below
  // that floor.
  for (int i = 1; i <= layers; ++i) bd[i] -= std::max(0.0, effect * (bd[i] - 2 * bd_ref[i] / 3));
}

void bddynobj::bd_set_traffic(const sysstat& state, int device) {
  if (!active) return;
  if (!devpa_tab) throw ado_table_error("the machine table GVODEVPA is not open");
  ado_table& t = *devpa_tab;
  if (!find_item(t, device, device_name)) {
    subtext = " machine " + std::to_string(device);
    fatal_error(55);
  }
  // Only one pass is held; another before the next daily step overwrites its values.
  traffic_pending = true;
  tracked_area = 0.75 * t.value("wheel_tracked_area");
  inflation_pressure = t.value("inflation_pressure");
  wheel_load = t.value("wheel_load");
  permanent_lanes = t.bool_value("permanent_traffic_lanes");
  std::string lanes;
  if (permanent_lanes) {
    working_width = t.value("working_width");
    lanes = " on lanes of " + general_format(working_width) + " m ";
  }
  write_msg(day_to_datestr(state.ks.tag, state.ks.jahr) + " overdrive with " + device_name + lanes);
}

void bddynobj::bd_dynamics_step(const sysstat& s, soilprofil& p, double ct, const arr1<bool, 20>* frost) {
  // Stays false when the step is skipped, so a true value means the profile's limits were
  // rewritten today.
  limits_changed = false;
  if (!active || ct == 0) return;

  bd_mean_prev = 0;
  const double r = ct / 65;
  for (int i = 1; i <= 3; ++i) {
    bd_ref[i] = bd_from_corg(p.bd_exponent[i], p.clay[i], ct);
    // The volumes of organic and mineral matter add up, so the densities combine through their
    // reciprocals: ct = 1.3 gives r = 0.02 and, with a mineral density of 2.65, about 2.58.
    p.pd_layer[i] = 1 / (r / (0.373 * r + 1.127) + (1 - r) / p.pd_mineral[i]);
    bd_mean_prev += bd[i] / 3;
  }
  ard_now = (1 - ard_porosity) * p.pd_layer[1];

  // Settling, frost and bioturbation each work on the density the previous one left, so their
  // order affects the result. Settling skips layers already at or above the reference.
  if (s.perko[1] + s.perko[2] + s.perko[3] > 0)
    for (int i = 1; i <= 3; ++i)
      if (bd[i] < bd_ref[i]) bd[i] = settled_density(bd[i], bd_ref[i], p.sand[i], i, s.perko[i]);
  if (frost)
    for (int i = 1; i <= 3; ++i)
      if ((*frost)[i]) bd[i] = frost_loosened_density(bd[i], p.pd_layer[i], s.ks.bofeu[i]);
  for (int i = 1; i <= 3; ++i) bd[i] -= f_bioturb * s.wmz[i];

  const double x = (bd_mean_prev - mean3(bd) - 0.012) / 0.29;
  // Only a loosening of the mean beyond 0.012 counts, and it can lower the load index but not
  // raise it: a drop of 0.070 caps it at 0.2.
  if (x > 0) load_index = std::min(load_index, x);
  depth_cm = 10.0 * p.topsoil_depth;

  if (has_ard_) {
    double w = 0;
    // Relates to the field capacity at the start, not to the one this step keeps rewriting.
    for (int i = 1; i <= 3; ++i) w += s.ks.bofeu[i] / fc_start[i];
    log_pc = precompression_index(100.0 / 3 * w, ard_now, bd_mean_prev);
  }
  // Traffic would compact here; it is only recorded.
  traffic_pending = false;

  ap_height = plough_layer_height(p);
  bd_mean = mean3(bd);

  for (int i = 1; i <= 3; ++i) {
    p.pv_layer[i] = (1 - bd[i] / p.pd_layer[i]) * 100;
    p.bd_layer[i] = bd[i];
    const porosity_curve k = porosity_retention(p.clay[i], p.sand[i], ct, bd[i], p.pv_layer[i]);
    const double pwp_old = p.pwp_layer[i];
    const double fc_old = p.fc_layer[i];
    double pwp = std::isfinite(h_pwp[i]) ? 100 * k.theta(h_pwp[i]) : pwp_old;
    double fc = std::isfinite(h_fc[i]) ? 100 * k.theta(h_fc[i]) : fc_old;
    // The curve of the new density may hold more water at field capacity
    // than the new pores take; the soil water then could not drain.
    const double fc_curve = fc, pwp_curve = pwp;
    // The limiting call has to stand first: it corrects fc and pwp in place for each layer, even
    // after the message has been given.
    if (limit_water_contents(p.pv_layer[i], fc, pwp) && !limits_reported_) {
      limits_reported_ = true;
      auto vol = [](double v) { return real_to_str2(1, 2, v); };
      write_msg(day_to_datestr(s.ks.tag, s.ks.jahr) + " soil structure: layer " + std::to_string(i) + " gets FC " +
                vol(fc_curve) + " and PWP " + vol(pwp_curve) + " with PV " + vol(p.pv_layer[i]) +
                " (vol %); limited to FC " + vol(fc) + " and PWP " + vol(pwp) + " (said once a run)");
    }
    p.pwp_layer[i] = pwp;
    p.fc_layer[i] = fc;
    const double d = pwp_old - pwp;
    p.pwp_change[i] = d;
    // A falling wilting point is related to the old content below it, a rising one to the old
    // range up to field capacity. From 12 to 10 gives 2/12 = 0.17; from 10 to 12 with field
    // capacity 30 gives -2/20 = -0.1.
    pwp_rel_change = share_of(d > 0 ? relative(d, pwp_old) : relative(d, fc_old - pwp_old));
    const double e = fc_old - fc;
    fc_rel_change = share_of(e > 0 ? relative(e, fc_old - pwp_old) : relative(e, p.pv_layer[i] - fc_old));
  }
  limits_changed = true;
}

// ---- the run's object ---------------------------------------------------------------

namespace {

double bioturbation_factor() {
  constexpr double fallback = 0.001;
  if (!ssdpa_tab || ssdpa_tab->record_count() == 0 || !ssdpa_tab->has_field("f_bioturb")) return fallback;
  ado_table& t = *ssdpa_tab;
  const int keep = t.row();
  t.first();
  double f = fallback;
  try {
    // A null or unreadable entry keeps the fallback; catching the error here lets the table's row
    // still be restored.
    if (!t.is_null("f_bioturb")) f = t.value("f_bioturb");
  } catch (const ado_table_error&) {
  }
  t.move_to(keep);
  return f;
}

}  // namespace

double structure_topsoil_carbon() {
  // The pore-space submodel takes precedence when active. Without either carbon source the result
  // is 0, the value at which the daily step does nothing.
  if (pore_space().active()) return pore_space().total_pool_carbon();
  return soil_obj ? soil_obj->c_org : 0;
}

// Null covers both a missing and a switched-off object; the caller does not own the pointer.
bddynobj* active_structure() { return bd_dyn && bd_dyn->active ? bd_dyn.get() : nullptr; }

std::unique_ptr<bddynobj> bd_dynamics_init() {
  // The machine table is required because recording traffic throws without it. An object is made
  // even when this is false, and it still holds the starting densities and plough layer height.
  const bool on = settings::read_bool(settings::switches_key, "BD_dynamics") && devpa_tab && devpa_tab->is_open();
  return std::make_unique<bddynobj>(*soil_profile, on, bioturbation_factor());
}

