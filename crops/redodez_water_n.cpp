// The REDODEZ crop's water factors, N demand and uptake, and its requests for
// an automatic fertilisation.
#include <algorithm>
#include <cmath>
#include <string>

#include "crops/redodez_crop.h"
#include "frame/model_utils.h"
#include "frame/run_records.h"
#include "soil/soil_profile.h"

namespace {

int nint(double x) { return static_cast<int>(std::nearbyint(x)); }

// Stage that marks emergence in the water and N rules.
constexpr double emerged_stage = 0.8501;

}  // namespace

// ---- water factors --------------------------------------------------------------------

void redodezobj::redodez_water_factors(sysstat& state) {
  const int tag = state.ks.tag;
  const double theta = theta_mean;
  const double m = 1.2 * pwp_mean;

  wf_edi = 1.0;
  if (devstg >= emerged_stage) {
    // Drought index (a missing index, -99.9, counts as very dry).
    if (edi >= 0 && edi < 1.5) wf_edi = 1.0;
    else if (edi >= -0.5 && edi < 0) wf_edi = 0.95;
    else if (edi >= 1.5) wf_edi = 0.75;

    // Drought index with the moisture of the rooted layers.
    if (edi < -1.1 && theta < 25) wf_edi = 0.7;
    else if (edi >= -0.5 && edi < 0 && m > theta) wf_edi = 0.9;
    else if (edi < -1.1 && m > theta) wf_edi = 0.75;
    else if (edi < -1.1 && m < theta) wf_edi = 0.9;
    else if (edi >= -1.1 && edi < -0.5 && m > theta) wf_edi = 0.8;
    else if (edi >= -1.1 && edi < -0.5 && theta > 20 && theta > pwp_mean) wf_edi = 1.0;

    if (awri >= 180) wf_edi = 0.75;
  }

  const bool dry_air = awri < 65 && edi > -0.5;
  if (art == 2) {
    if (devstg > 2.3 && siwa_lai > 2.3) leaf_dry_flag = 2.0;
    if (leaf_dry_flag > 1 && dry_air) wf_edi = 0.5;
    if (devstg > 2.3 && siwa_lai < 2.3) leaf_wet_flag = 2.0;
    if (leaf_wet_flag > 1 && dry_air) wf_edi = 0.9;
  }
  if (art == 1) {
    if (devstg > emerged_stage && dry_air) wf_edi = 0.8;
    if (devstg < 2 && siwa_lai > 2) leaf_dry_flag = 2.0;
    if (leaf_dry_flag > 1 && dry_air) wf_edi = 0.5;
    if (devstg > 2 && siwa_lai < 2) leaf_wet_flag = 2.0;
    if (leaf_wet_flag > 1 && dry_air) wf_edi = 0.9;
  }

  if (wfak == 0) wfak = 0.001;
  wf_curve = std::min((std::exp(wf_edi * wfak) - 1) / (std::exp(wfak) - 1), 1.0);

  wf_dry = 1.0;
  if (pwp_mean < 10) dry_sum += pwp_mean;
  // A later rule replaces an earlier one.
  const bool late_dry = m > theta && devstg > 1.6 && tag > 155;
  if (dry_sum > 150 && late_dry && siwa_lai > 2.5) wf_dry = 0.15;
  if (dry_sum < 150 && late_dry && siwa_lai > 4) wf_dry = 0.15;
  if (dry_sum < 150 && late_dry && siwa_lai > 2.5) wf_dry = 0.95;

  if (art == 2 && (tag > 300 || tag < 58)) {
    wf_curve = 1.0;
    nlim = 1.0;
  }

  // Recovery after longer stress.
  if (wf_curve < 0.75 && siwa_lai < 3)
    low_sum += wf_curve;
  else
    low_sum = 0;
  if (low_sum > 0.7 && wf_curve < 3)
    low_days += 1;
  else
    low_days = 0;
  if (low_days >= 1 && low_days <= 6) wf_curve = 1.0;
  if (low_days == 6) low_sum = 0;
  if (wf_curve > 0.7 && wf_curve < 1)
    mid_sum += wf_curve;
  else
    mid_sum = 0;
  if (mid_sum > 3 && wf_curve < 1)
    mid_days += 1;
  else
    mid_days = 0;
  if (mid_days >= 1 && mid_days <= 9) wf_curve = 1.0;
  if (mid_days == 9) mid_sum = 0;

  wf_a = wf_curve * wstress;
  wf_b = wf_dry * wstress;
  wsf_a = std::clamp(wf_a, 0.0, 1.0);
  wsf_b = std::clamp(wf_b, 0.0, 1.0);
  r = std::min(wsf_a, wsf_b);
  if (devstg > emerged_stage) r_sum += wf_b;
}

// ---- nitrogen -----------------------------------------------------------------------------

void redodezobj::redodez_n_demand(sysstat& state) {
  const double v = n_demand_day;
  if (legum && v > 0.4) {
    const double w = season_curve(nint(pt_day), 0, 2.66, rooting);
    const double reduced = (1 - w) * (v - 0.4) + 0.4;
    n_extra = v - reduced;
    state.symb_n = n_extra;
    n_demand_day = reduced;
  } else {
    n_extra = 0;
    state.symb_n = 0;
  }
}

void redodezobj::redodez_n_uptake(sysstat& state, double& demand) {
  statrec& ks = state.ks;
  nin_rooted = theta_mean = pwp_mean = n_act_day = n_mf_day = n_dem_day = n_rest = 0;

  emerg_days = devstg > emerged_stage ? emerg_days + 1 : 1;
  if (art == 1) n_conc_crit = std::min(std::pow(emerg_days / vegdau, 1 / -ncnf) / 100, ncnf / 10);
  season_days = ks.tag > 60 && ks.tag < 300 ? season_days + 1 : 1;
  if (art == 2) n_conc_crit = std::min(std::pow(season_days / vegdau, 1 / -ncnf) / 100, ncnf / 10);

  // Demand of the day from yesterday's above-ground growth.
  if (devstg > 0.8051 && devstg <= 1.2)
    n_dem_day = nct0;
  else if (devstg > 1.2 && devstg <= 6.2)
    n_dem_day = n_conc_crit * g_above * 0.25;
  else if (devstg > 6.2 && g_above <= 0)
    n_dem_day = n_conc_crit * 100;
  if (n_dem_day < 0) n_dem_day = 0;
  if (n_dem_day > 2.0) n_dem_day = 1.5;

  emerg_days = devstg > emerged_stage ? emerg_days + 1 : 1;
  if (art == 1 && devstg > emerged_stage) n_target = emerg_days / 2.0 * nct0;
  if (ks.tag > 60 && ks.tag < 300) season_count += 1;
  if (art == 2) n_target = nct0 * season_count;

  n_ratio = devstg > 1.2 && ks.kumpflent < n_target ? ks.kumpflent / n_target : 1.0;
  if (n_ratio >= 0.9 && n_ratio < 1) n_ratio = 1.0;
  if (n_ratio <= 0 && ks.kumpflent <= 1) n_ratio = 1.0;
  nlim = std::clamp(n_ratio, 0.0, 1.0);

  // Mass flow with the day's water uptake.
  n_rooted = std::clamp(nint(ks.wutief), 0, std::min(nlay, 20));
  for (int l = 1; l <= n_rooted; ++l) {
    const double wp = soil_profile ? soil_profile->pwp_layer[l] : pwp[l];
    nin_rooted += ks.nin[l];
    theta_mean += ks.bofeu[l] / n_rooted;
    trans_sum += state.entz[l];
    pwp_mean += wp / n_rooted;
    if (state.entz[l] > 0 && g_above > 0) {
      double& taken = state.n2crop[l];
      if (ks.nin[l] < 1)
        taken = 0;
      else if (ks.bofeu[l] <= 0)
        taken = ks.nin[l] - 1;  // all water taken: all the nitrate that can go
      else
        taken = std::min(state.entz[l] / ks.bofeu[l] * ks.nin[l], ks.nin[l] - 1);
      ks.nin[l] -= taken;
      n_mf_day += taken;
      n_rest = n_dem_day > n_mf_day ? n_dem_day - n_mf_day : 0;
    }
  }
  demand = -9999;

  // The rest of the demand by active uptake, shared by the layers' nitrate.
  for (int l = 1; l <= n_rooted; ++l) {
    if (n_rest > 0 && nin_rooted > 0 && nin_rooted > n_rest) {
      upt_share[l] = ks.nin[l] / nin_rooted;
      upt_act[l] = n_rest * upt_share[l];
    } else {
      upt_share[l] = upt_act[l] = 0;
    }
    n_act_day += upt_act[l];
    ks.nin[l] -= upt_act[l];
  }
  n_act_sum += n_act_day;
  n_mf_sum += n_mf_day;
  state.nupt = n_mf_sum + n_act_sum + nsaat - ks.kumpflent;
}

// ---- fertilisation requests -------------------------------------------------------------------

void redodezobj::fertilisation_request(sysstat& /*state*/) {
  if (!autofert_on || autofert_ix < 1 || autofert_ix > 4 || !(dc_thr[autofert_ix] > 0)) return;
  if (dc_state > dc_thr[autofert_ix]) {
    autofert_req = true;
    add_message("autofert" + std::to_string(autofert_ix) + " at DC=" + general_format(dc_state), 1);
    ++autofert_ix;
    if (autofert_ix == 5 || dc_thr[autofert_ix] == 0) autofert_on = false;
  } else {
    autofert_req = false;
  }
}
