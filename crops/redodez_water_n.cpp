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

// Stage that marks emergence in the water and N rules.
constexpr double emerged_stage = 0.8501;

// Water factor from the drought indices: EDI bands, AWRI limits and the
// factors they give.
constexpr double edi_wet = 1.5;
constexpr double edi_dryish = -0.5;
constexpr double edi_dry = -1.1;
constexpr double theta_dry = 25;    // moisture of the rooted layers below which a dry EDI counts fully
constexpr double theta_moist = 20;  // moisture above which a moderately dry EDI does not count
constexpr double pwp_margin = 1.2;  // moisture below this many times the wilting point counts as dry
constexpr double awri_wet = 180;
constexpr double awri_dry = 65;
constexpr double wf_dryish = 0.95, wf_wet = 0.75, wf_dry_soil = 0.7, wf_mild = 0.9, wf_dry_wilting = 0.75,
                 wf_dry_moist = 0.9, wf_moderate = 0.8;
constexpr double wf_dry_air = 0.8;  // kind 1 after emergence under dry air
constexpr double wf_leaf_dry = 0.5, wf_leaf_wet = 0.9;  // dense and thin canopies under dry air
constexpr double leaf_flag_kind2 = 2.3;  // stage and leaf area index of the canopy flags, kind 2
constexpr double leaf_flag_kind1 = 2;    // the same, kind 1
constexpr double wfak_min = 0.001;

// Late drought of the rooted layers.
constexpr double dry_pwp = 10;       // a wilting point below it adds to the dry sum
constexpr double dry_sum_limit = 150;
constexpr double dry_stage = 1.6;
constexpr int dry_day = 155;         // day of the year
constexpr double dry_lai = 2.5, dry_lai_dense = 4;
constexpr double wf_dry_late = 0.15, wf_dry_mild = 0.95;

// Kind 2 rests without water or N limit outside these days of the year.
constexpr int rest_day_end = 58, rest_day_start = 300;

// Recovery after longer stress.
constexpr double low_curve = 0.75, low_lai = 3, low_sum_limit = 0.7, low_curve_any = 3;
constexpr int low_days_max = 6;
constexpr double mid_curve = 0.7, mid_sum_limit = 3;
constexpr int mid_days_max = 9;

// Legume N fixation.
constexpr double legume_base_demand = 0.4;  // kg N/ha a day taken from the soil in any case
constexpr double legume_curve_shape = 2.66;

// N demand of the day.
constexpr int season_from = 60, season_to = 300;  // days of the year of the growing season
constexpr double demand_stage = 0.8051;  // (not emerged_stage)
constexpr double demand_stage_mid = 1.2, demand_stage_late = 6.2;
constexpr double demand_growth_share = 0.25;  // of the above-ground growth
constexpr double demand_late = 100;
constexpr double demand_high = 2.0;  // a demand above it ...
constexpr double demand_cut = 1.5;   // ... counts as this
constexpr double n_ratio_full = 0.9;  // a ratio from it on counts 1
constexpr double nin_keep = 1;  // kg N/ha of nitrate a layer keeps against mass flow

}  // namespace

// ---- water factors --------------------------------------------------------------------

void redodezobj::redodez_water_factors(sysstat& state) {
  const int tag = state.ks.tag;
  const double theta = theta_mean;
  const double m = pwp_margin * pwp_mean;

  wf_edi = 1.0;
  if (devstg >= emerged_stage) {
    // Drought index (a missing index, -99.9, counts as very dry).
    if (edi >= 0 && edi < edi_wet) wf_edi = 1.0;
    else if (edi >= edi_dryish && edi < 0) wf_edi = wf_dryish;
    else if (edi >= edi_wet) wf_edi = wf_wet;

    // Drought index with the moisture of the rooted layers.
    if (edi < edi_dry && theta < theta_dry) wf_edi = wf_dry_soil;
    else if (edi >= edi_dryish && edi < 0 && m > theta) wf_edi = wf_mild;
    else if (edi < edi_dry && m > theta) wf_edi = wf_dry_wilting;
    else if (edi < edi_dry && m < theta) wf_edi = wf_dry_moist;
    else if (edi >= edi_dry && edi < edi_dryish && m > theta) wf_edi = wf_moderate;
    else if (edi >= edi_dry && edi < edi_dryish && theta > theta_moist && theta > pwp_mean) wf_edi = 1.0;

    if (awri >= awri_wet) wf_edi = wf_wet;
  }

  const bool dry_air = awri < awri_dry && edi > edi_dryish;
  if (art == 2) {
    if (devstg > leaf_flag_kind2 && siwa_lai > leaf_flag_kind2) leaf_dry_flag = 2.0;
    if (leaf_dry_flag > 1 && dry_air) wf_edi = wf_leaf_dry;
    if (devstg > leaf_flag_kind2 && siwa_lai < leaf_flag_kind2) leaf_wet_flag = 2.0;
    if (leaf_wet_flag > 1 && dry_air) wf_edi = wf_leaf_wet;
  }
  if (art == 1) {
    if (devstg > emerged_stage && dry_air) wf_edi = wf_dry_air;
    if (devstg < leaf_flag_kind1 && siwa_lai > leaf_flag_kind1) leaf_dry_flag = 2.0;
    if (leaf_dry_flag > 1 && dry_air) wf_edi = wf_leaf_dry;
    if (devstg > leaf_flag_kind1 && siwa_lai < leaf_flag_kind1) leaf_wet_flag = 2.0;
    if (leaf_wet_flag > 1 && dry_air) wf_edi = wf_leaf_wet;
  }

  if (wfak == 0) wfak = wfak_min;
  wf_curve = std::min((std::exp(wf_edi * wfak) - 1) / (std::exp(wfak) - 1), 1.0);

  wf_dry = 1.0;
  if (pwp_mean < dry_pwp) dry_sum += pwp_mean;
  // A later rule replaces an earlier one.
  const bool late_dry = m > theta && devstg > dry_stage && tag > dry_day;
  if (dry_sum > dry_sum_limit && late_dry && siwa_lai > dry_lai) wf_dry = wf_dry_late;
  if (dry_sum < dry_sum_limit && late_dry && siwa_lai > dry_lai_dense) wf_dry = wf_dry_late;
  if (dry_sum < dry_sum_limit && late_dry && siwa_lai > dry_lai) wf_dry = wf_dry_mild;

  if (art == 2 && (tag > rest_day_start || tag < rest_day_end)) {
    wf_curve = 1.0;
    nlim = 1.0;
  }

  // Recovery after longer stress.
  if (wf_curve < low_curve && siwa_lai < low_lai)
    low_sum += wf_curve;
  else
    low_sum = 0;
  if (low_sum > low_sum_limit && wf_curve < low_curve_any)
    low_days += 1;
  else
    low_days = 0;
  if (low_days >= 1 && low_days <= low_days_max) wf_curve = 1.0;
  if (low_days == low_days_max) low_sum = 0;
  if (wf_curve > mid_curve && wf_curve < 1)
    mid_sum += wf_curve;
  else
    mid_sum = 0;
  if (mid_sum > mid_sum_limit && wf_curve < 1)
    mid_days += 1;
  else
    mid_days = 0;
  if (mid_days >= 1 && mid_days <= mid_days_max) wf_curve = 1.0;
  if (mid_days == mid_days_max) mid_sum = 0;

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
  if (legum && v > legume_base_demand) {
    const double w = season_curve(nint(pt_day), 0, legume_curve_shape, rooting);
    const double reduced = (1 - w) * (v - legume_base_demand) + legume_base_demand;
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
  season_days = ks.tag > season_from && ks.tag < season_to ? season_days + 1 : 1;
  if (art == 2) n_conc_crit = std::min(std::pow(season_days / vegdau, 1 / -ncnf) / 100, ncnf / 10);

  // Demand of the day from yesterday's above-ground growth.
  if (devstg > demand_stage && devstg <= demand_stage_mid)
    n_dem_day = nct0;
  else if (devstg > demand_stage_mid && devstg <= demand_stage_late)
    n_dem_day = n_conc_crit * g_above * demand_growth_share;
  else if (devstg > demand_stage_late && g_above <= 0)
    n_dem_day = n_conc_crit * demand_late;
  if (n_dem_day < 0) n_dem_day = 0;
  if (n_dem_day > demand_high) n_dem_day = demand_cut;

  emerg_days = devstg > emerged_stage ? emerg_days + 1 : 1;
  if (art == 1 && devstg > emerged_stage) n_target = emerg_days / 2.0 * nct0;
  if (ks.tag > season_from && ks.tag < season_to) season_count += 1;
  if (art == 2) n_target = nct0 * season_count;

  n_ratio = devstg > demand_stage_mid && ks.kumpflent < n_target ? ks.kumpflent / n_target : 1.0;
  if (n_ratio >= n_ratio_full && n_ratio < 1) n_ratio = 1.0;
  if (n_ratio <= 0 && ks.kumpflent <= 1) n_ratio = 1.0;
  nlim = std::clamp(n_ratio, 0.0, 1.0);

  // Mass flow with the day's water uptake: the share of the layer's water
  // (what its fine earth holds) that the roots take.
  n_rooted = std::clamp(nint(ks.wutief), 0, std::min(nlay, 20));
  for (int l = 1; l <= n_rooted; ++l) {
    const double wp = soil_profile ? soil_profile->pwp_layer[l] : pwp[l];
    nin_rooted += ks.nin[l];
    theta_mean += ks.bofeu[l] / n_rooted;
    trans_sum += state.entz[l];
    pwp_mean += wp / n_rooted;
    if (state.entz[l] > 0 && g_above > 0) {
      double& taken = state.n2crop[l];
      if (ks.nin[l] < nin_keep)
        taken = 0;
      else if (ks.bofeu[l] <= 0)
        taken = ks.nin[l] - nin_keep;  // all water taken: all the nitrate that can go
      else
        taken = std::min(state.entz[l] / held_water(soil_profile.get(), ks.bofeu, l, l) * ks.nin[l],
                         ks.nin[l] - nin_keep);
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
