/*
 * Fills a run's status record with start values derived from the soil profile and site data. Each
 * function writes its own part of the status, so a full start needs several of them; the header
 * set-up clears water and nitrogen only below the profile and leaves the layers inside it to the
 * moisture and nitrogen functions. Two optional globals carry results onward: the filling reached
 * in mode "DARCY" and the inert carbon of method "PS".
 */
#include "soil/start_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "soil/soil_profile.h"

std::optional<double> darcy_start_saturation;
std::optional<double> ps_start_inert_carbon;

double init_soil_moisture(const soilprofil& profile, sysstat& state, const std::string& water_mode, double r) {
  const int n = std::min(profile.layer_count, 20);
  double s0 = 0, s1 = 0;
  for (int i = 1; i <= n; ++i) {
    double a = profile.fc_layer[i] - profile.pwp_layer[i];
    s0 += a;
    s1 += i * a;
  }
  // a + b·i is the filling of layer i; its mean over the available water is r.
  double b = 0, a = r;
  // The line is fixed by two conditions: filling 1 in layer n and mean r. With two layers of 10
  // available each and r = 0.75, b = (15 - 20) / (30 - 40) = 0.5 and a = 0, so the layers fill to
  // 0.5 and 1.
  double denominator = s1 - n * s0;
  if (denominator != 0) {
    b = (r * s0 - s0) / denominator;
    a = 1 - n * b;
  }
  double filled = 0;
  for (int i = 1; i <= n; ++i) {
    double avail = profile.fc_layer[i] - profile.pwp_layer[i];
    // For a small r the line goes negative near the top and is cut at the wilting point, so the
    // filling reached can exceed r: in the two-layer case r = 0.25 gives 0 and 1, mean 0.5.
    state.ks.bofeu[i] = profile.pwp_layer[i] + std::max(0.0, (a + b * i) * avail);
    filled += state.ks.bofeu[i] - profile.pwp_layer[i];
  }
  double reached = s0 != 0 ? filled / s0 : r;
  if (water_mode == "DARCY") darcy_start_saturation = reached;
  return reached;
}

void init_soil_temperature(const std::string& start_date, sysstat& state, double t_low, double t_mean) {
  int d = date_to_day(start_date);
  // T0 equals t_low on day 35 and is highest half a year later. The divisor 29 puts t_mean at a
  // notional layer 30, so layer 20 is still short of it.
  double t0 = t_mean - std::cos(2 * std::numbers::pi * (d - 35) / 365) * (t_mean - t_low);
  for (int i = 1; i <= 20; ++i) state.ks.botem[i] = t0 + (i - 1) * (t_mean - t0) / 29;
}

void estimate_som_pools(double& bat, soilprofil& profile, sysstat& state, double precipitation, double t_mean,
                        double crep) {
  if (!(bat > 0)) bat = interpolate_coeffs(t_mean, precipitation, profile.fat[1]);
  write_msg("estimated BAT : " + real_to_str2(7, 1, bat) + " d");
  write_msg("estimated Crep: " + real_to_str2(7, 3, crep) + " dt/ha");
  double q = crep * 683 / bat * 100 / 3;
  if (!parmsatz) throw ado_table_error("parameter set not open: K_STAB, K_AKT");
  double ratio = ado_table_value(*parmsatz, "K_STAB") / ado_table_value(*parmsatz, "K_AKT");
  double inert = 0;
  for (int z = 1; z <= 3; ++z) {
    // The split makes sos / aos equal K_STAB / K_AKT; a ratio of 3 gives q/4 and 3q/4.
    state.ks.aos[z] = q / (1 + ratio);
    state.ks.sos[z] = q - state.ks.aos[z];
    double f = profile.fine_pore_share[z];
    // q·f/(1 - f) makes f the inert share of the total: f = 0.2 adds 0.25 q, a fifth of 1.25 q.
    if (profile.cim == "PS" && f > 0) inert += (q * f / (1 - f)) / (30000 * profile.bd_horizon[z]);
  }
  profile.c_inert += inert;
  // Clearing first keeps an earlier run's value from reaching a profile when this one is not "PS".
  ps_start_inert_carbon.reset();
  if (profile.cim == "PS") ps_start_inert_carbon = inert;
}

void take_start_inert_carbon(soilprofil& profile) {
  if (!ps_start_inert_carbon || profile.cim != "PS") return;
  profile.c_inert += *ps_start_inert_carbon;
  ps_start_inert_carbon.reset();
  // The stock as the profile's set-up reckons it, with the bulk density of
  // the topsoil's lowest layer.
  const int top = std::clamp(profile.topsoil_depth, 1, 20);
  profile.c_inert_stock = 10000 * profile.c_inert * profile.bd_horizon[top];
}

void init_mineral_n(const soilprofil& profile, sysstat& state, double n_level) {
  const int n = std::min(profile.layer_count, 20);
  for (int i = 1; i <= 20; ++i) {
    if (i <= n) {
      state.ks.amn[i] = 0;
      state.ks.nin[i] = std::max(0.1, profile.nin0[i] + (n_level - 2) * profile.k_nin[i]);
    } else {
      state.ks.amn[i] = 0;
      state.ks.nin[i] = 0;
    }
  }
}

void reset_start_state(sysstat& state, int day_before_start, int year, const std::string& plot_key) {
  statrec& ks = state.ks;
  ks.tag = day_before_start;
  ks.jahr = year;
  ks.schlag = plot_key.substr(0, 6);
  ks.snow = ks.speisch = ks.szep = ks.nobfl = 0;
  for (ops_pool& o : ks.ops) o = ops_pool{};
  ks.pnr = ks.veganf = ks.tempanf = ks.dbgmax = ks.matanf = 0;
  ks.apool = ks.nvirt = ks.maxpflent = ks.kumpflent = ks.mtna = ks.wutief = ks.bedgrd = 0;
  ks.legans = false;
  ks.besruh = true;
  ks.forts = 0;
  state.plantparm1 = 0;
  state.plantparm2 = 1.0;
}

void init_state_header(const std::string& start_date, const std::string& plot_key, const soilprofil& profile,
                       sysstat& state) {
  statrec& ks = state.ks;
  reset_start_state(state, date_to_day(start_date) - 1, datestr_year(start_date), plot_key);
  // A negative layer count is taken as 0, which clears all 20 layers.
  for (int i = std::max(profile.layer_count, 0) + 1; i <= 20; ++i) {
    ks.bofeu[i] = 0;
    ks.nin[i] = 0;
    ks.amn[i] = 0;
  }
  state.new_ops = false;
  state.opsfra = 0;
  state.ninauswasch = state.ngfv = state.n_min = state.c_min = state.c_rep = 0;
  for (int z = 1; z <= 6; ++z) {
    state.dnz[z] = 0;
    state.wmz[z] = 0;
  }
  for (int i = 1; i <= 20; ++i) {
    state.perko[i] = 0;
    state.entz[i] = 0;
  }
}
