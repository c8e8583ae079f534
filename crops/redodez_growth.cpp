// The REDODEZ crop's development and daily growth.
#include <algorithm>
#include <cmath>

#include "crops/redodez_crop.h"
#include "frame/weather.h"

namespace {

constexpr double par_share = 0.48;         // photosynthetically active share of the radiation
constexpr double absorbed_share = 0.94;    // share of the intercepted PAR that is absorbed
constexpr double co2_to_ch2o = 30.0 / 44;
// Remobilised stem reserves as assimilates.
constexpr double remob_to_assim = 0.9475 * 0.494 * 30 / 12;
constexpr double leaf_par_budget = 1.5e6;  // summed PAR at which new leaves are no longer green
constexpr double min_lai = 0.05;

// Temperature factor of photosynthesis outside (t_0, t_3).
constexpr double tfass_min = 0.01;

// DC state of a development stage: one quadratic up to dc_split, another above.
constexpr double dc_split = 1.1;
constexpr double dc_a1 = -2.8989, dc_b1 = 15.059, dc_c1 = -0.1058;
constexpr double dc_a2 = -0.5352, dc_b2 = 15.302, dc_c2 = -3.2623;

// Development.
constexpr double nlim_heat_bonus = 25;  // °C h added on an N-limited day
constexpr int autumn_day = 285;         // day of the year after which a young winter crop counts as autumn-sown
constexpr double autumn_stage = 0.2;    // ... while below this stage
constexpr double aphotsr_autumn = 0.85; // photosynthesis factor of an autumn sowing
constexpr double forced_stage = 0.8501; // stage of a forced emergence
constexpr double devstg_max = 10.0;
constexpr double emergence_stage = 0.85;

// Maintenance coefficients of green leaves, stems, roots and storage organs,
// before and from rm_stage.
constexpr double rm_stage = 6;
constexpr double rm_leaf_young = 0.02, rm_stem_young = 0.01, rm_root_young = 0.015, rm_storage_young = 0.005;
constexpr double rm_leaf_old = 0.01, rm_stem_old = 0.005, rm_root_old = 0.005, rm_storage_old = 0.005;
constexpr double resp_t_ref = 25;  // °C
constexpr double t_growth_min = 5;  // °C; no growth and no PAR sum below

// Growth cap of crop kind 1 below and above cap_stage (kg/ha a day).
constexpr double cap_stage = 5.1;
constexpr double growth_cap_early = 900;
constexpr double growth_cap_late = 700;

// Weights of the shares in the conversion factor.
constexpr double cv_leaf = 0.36, cv_stem = 0.36, cv_storage = 0.85, cv_root = 0.54;

// Remobilisation of stem reserves.
constexpr double remob_stage = 5.6;
constexpr double remob_share = 0.2;

// Storage organs.
constexpr double stress_stage = 6.2;    // water stress beyond it shrinks the storage share
constexpr double so_factor_stressed = 0.25;
constexpr double sink_stage_from = 4.1, sink_stage_to = 6.7;  // kind 2: radiation summed for the sink
constexpr double sink_slope = 0.1613, sink_off = 1.4523, sink_scale = 100;

// Leaves.
constexpr double green_stage = 0.86;   // from it on new leaves may be green
constexpr double fall_stage_kind2 = 6.3;
constexpr double leaf_fall_share = 0.1;  // of the green leaves a day
constexpr double lai_age_stage = 7;     // leaf area shrinks with age beyond it
constexpr double lai_age_share = 0.5;
constexpr double lai_age_start = 0.5;   // share of the ripening sum from which it counts
constexpr double sla_boost = 1.25;      // kind 2: specific leaf area of a thin young canopy ...
constexpr double sla_lai_max = 2, sla_stage = 2.3;
constexpr int sla_day = 120;            // ... from this day of the year
constexpr double area_stage_from = 2, area_stage_from1 = 3;  // leaf area modes 0 and 1 ...
constexpr double area_stage_to = 7;                          // ... up to this stage
constexpr double lai_rule_max = 1;  // index up to which the area grows by temperature (mode 1: by areawt1 from it)
constexpr double leaf_senescence = 0.005;  // per water-stressed day

// Stems.
constexpr double stem_fall_stage = 9;
constexpr double stem_fall_share = 0.1;

// Height and cover.
constexpr double height_red_mild = 0.01, height_red_hard = 0.02;  // per day of growth under water stress
constexpr double wsf_hard = 0.5;
constexpr double height_stage = 6;
constexpr double height_red_cm = 40;    // cm of height lost per unit of height reduction
constexpr int bhmax_low = 120;          // cm; a lower crop loses ...
constexpr double height_red_cm_low = 10;  // ... this many cm per 4 units of height reduction
constexpr double cover_stage = 7;
constexpr double cover_a1 = 0.3298, cover_b1 = 0.5047;  // kind 1
constexpr double cover_a2 = 0.1748, cover_b2 = 0.6871;  // kind 2
constexpr double cover_fall = 0.005;  // a day beyond cover_stage
constexpr double cover_floor = 0.01;

}  // namespace

// ---- plain rules ----------------------------------------------------------------------

double redodez_tfass(double t, double t0, double t1, double t2, double t3) {
  if (t <= t0 || t >= t3) return tfass_min;
  if (t < t1) return (t - t0) / (t1 - t0);
  if (t <= t2) return 1.0;
  return (t3 - t) / (t3 - t2);
}

double redodez_dc_state(double s) {
  const double d = s <= dc_split ? dc_a1 * s * s + dc_b1 * s + dc_c1 : dc_a2 * s * s + dc_b2 * s + dc_c2;
  return std::clamp(d, 0.0, 100.0);
}

int redodezobj::partition_phase(double stage) const {
  if (stage < step[2]) return 1;
  for (int i = 2; i <= 4; ++i)
    if (step[i] <= stage && stage < step[i + 1]) return i;
  return 5;
}

// ---- development ------------------------------------------------------------------------

void redodezobj::redodez_development(sysstat& state) {
  if (t_air > btemp) {
    ++days_active;
    pt_day = (t_air - btemp) * daylen;
  } else {
    pt_day = 0;
  }
  // An N-limited day (yesterday's factor) speeds development.
  nlim_heat = nlim > 0 && nlim < 1 ? nlim_heat_bonus : 0;
  pt_sum += pt_day + nlim_heat;
  if (art == 2 && devstg < autumn_stage && state.ks.tag > autumn_day) autumn_flag = 2.0;
  aphotsr = autumn_flag > 1 ? aphotsr_autumn : 1.0;
  // Forced emergence; without a first-phase factor there is no sum that
  // gives the stage, and the sum stays.
  if (!emerged && days_sown > max_aufg && of_30 > 0) pt_sum = forced_stage * riping / of_30;
  const double f = devstg < phase1 ? of_30 : devstg < phase2 ? of_60 : of_90;
  devstg = std::min(std::max(devstg, f * pt_sum / riping), devstg_max);
  if (devstg > emergence_stage) days_emerged += 1;
  if (!emerged && devstg >= emergence_stage) emerged = true;
  dc_state = redodez_dc_state(devstg);
}

// ---- the day ----------------------------------------------------------------------------------

void redodezobj::take_weather(const wettrec& w, double day_length) {
  daylen = day_length;
  rad = w.glob / 10000 * 86400;
  t_air = w.lt;
  edi = w.edi;
  awri = w.awri;
}

void redodezobj::mature_day(sysstat& state) {
  n_demand_day = 0;
  state.nupt = 0;
  clear_transpiration(state);
}

void redodezobj::photosynthesis(sysstat& /*state*/) {
  tfass = redodez_tfass(t_air, t_0, t_1, t_2, t_3);
  par = par_share * rad;
  amax = photsr * aphotsr * nlim;
  p_gross = (1 - std::exp(-par_abs)) * amax;  // yesterday's absorbed PAR
  par_abs = (1 - std::exp(-excoef * siwa_lai)) * absorbed_share * par;
}

void redodezobj::respiration_and_growth() {
  assim = p_gross * siwa_lai * daylen * r * tfass;
  assim_ch2o = assim * co2_to_ch2o;
  if (devstg < rm_stage)
    rm_coef = {rm_leaf_young, rm_stem_young, rm_root_young, rm_storage_young};
  else
    rm_coef = {rm_leaf_old, rm_stem_old, rm_root_old, rm_storage_old};
  // Yesterday's temperature factor.
  resp_maint =
      (rm_coef[1] * w_leaf + rm_coef[2] * w_stem + rm_coef[3] * w_root + rm_coef[4] * w_storage) * resp_tfac;
  resp_tfac = std::fabs(2 * (t_air - resp_t_ref) / 10);
  // Yesterday's remobilisation and conversion factor.
  growth = t_air >= t_growth_min ? (assim_ch2o - resp_maint + remob * remob_to_assim) * conv : 0;
  if (growth < 0 || devstg >= devstg_max) growth = 0;
  if (art == 1) {
    if (devstg < cap_stage) {
      growth_cap = growth_cap_early;
      growth = std::min(growth, growth_cap);
    } else if (devstg > cap_stage) {
      growth_cap = growth_cap_late;
      growth = std::min(growth, growth_cap);
    }
  }
}

void redodezobj::partitioning(sysstat& /*state*/) {
  const int i = partition_phase(devstg);
  // Conversion factor of tomorrow, with the stem share as last computed.
  conv = devstg < step[1] ? 1.0 : cv_leaf * fbl[i] + cv_stem * fst[i] + cv_storage * fso[i] + cv_root * fw;
  remob = devstg < remob_stage ? 0 : remob_share * w_stem;

  if (art == 1) {
    g_root = fw * growth;
    fst[i] = 1 - fw - fbl[i] - fso[i];
    g_leaf = fbl[i] * growth;
    g_storage = i <= 3 ? fso[i] * growth : fso[i] * so_factor * growth;  // yesterday's so_factor
    g_stem = fst[i] * growth - remob;
  }
  if (art == 1 || art == 2) {
    if (devstg > stress_stage && r < 1) stress_flag = 2.0;
    so_factor = stress_flag >= 1 ? so_factor_stressed : 1.0;
  }
  if (art == 2) {
    if (devstg >= sink_stage_from && devstg <= sink_stage_to)
      rad_sum_so += rad / 1000;
    else
      rad_sum_so = 0;
    if (rad_sum_so > 0) sink_cap = (sink_slope * rad_sum_so - sink_off) * sink_scale;
  }
  so_shift = sink_cap > w_storage ? 1 - w_storage / sink_cap : 0;
  if (art == 2) {
    g_root = fw * growth;
    fst[i] = 1 - fw - fbl[i] - fso[i] - so_shift / 2;
    leaf_share_red = fbl[i] - so_shift / 2;
    g_leaf = leaf_share_red * growth;
    g_storage = (fso[i] + so_shift) * growth;
    g_stem = fst[i] * growth - remob;
    fst[i] = std::clamp(fst[i], 0.0, 1.0);
  }
}

void redodezobj::leaves(sysstat& state) {
  if (t_air >= t_growth_min) par_sum += par;
  if (devstg > green_stage) green_pot = (leaf_par_budget - par_sum) / leaf_par_budget;
  if (green_pot >= 0 && green_pot < 1) {
    // Yesterday's green share.
    g_leaf_green = green_frac * g_leaf;
    g_leaf_dead = (1 - green_frac) * g_leaf;
  } else {
    g_leaf_green = g_leaf_dead = 0;
  }
  g_above = g_leaf + g_stem + g_storage;

  // Leaf pools, with yesterday's leaf fall.
  const bool falling = (art == 1 && devstg >= step[4]) || (art == 2 && devstg > fall_stage_kind2 && g_leaf >= 0);
  if (art == 1 || art == 2) {
    if (falling) {
      w_leaf = w_leaf - leaf_fall + g_leaf_green;
      w_leaf_dead += leaf_fall + g_leaf_dead;
    } else {
      w_leaf += g_leaf_green;
      w_leaf_dead += g_leaf_dead;
    }
  }
  leaf_fall = leaf_fall_share * w_leaf;

  if (areawtd == 0 || areawtd == 1) {
    if (t_air > 0 && siwa_lai < lai_rule_max) siwa_lai *= std::exp(wrlai * t_air);
    if (devstg > lai_age_stage) siwa_lai *= 1 - lai_age_share * (pt_sum - lai_age_start * riping) / pt_sum;
    sla_factor =
        art == 2 && siwa_lai < sla_lai_max && devstg > sla_stage && state.ks.tag >= sla_day ? sla_boost : 1.0;
    const double new_area = sla_factor * nlim * g_leaf_green;
    if (areawtd == 0) {
      if (devstg > area_stage_from && devstg <= area_stage_to) siwa_lai += areawt * new_area;
    } else if (siwa_lai >= lai_rule_max) {
      siwa_lai += areawt1 * new_area;
    } else if (devstg > area_stage_from1 && devstg <= area_stage_to) {
      siwa_lai += areawt2 * new_area;
    }
  }
  // The upper limit comes last: it holds even below the lower one.
  siwa_lai = std::min(std::max(siwa_lai, min_lai), maxlai);
  if (devstg > green_stage) {
    senesc_day = wsf_a < 1 ? leaf_senescence : 0;
    senesc_sum += senesc_day;
    green_frac = std::max(green_pot - senesc_sum, 0.0);
  }
}

void redodezobj::pools() {
  w_root += g_root;
  g_stem = std::max(g_stem, 0.0);
  w_leaf_made += g_leaf;
  w_storage += g_storage;
  // remob is taken both in g_stem and here, while it comes back once, as
  // assimilates of tomorrow's growth: the model's rule, under which the
  // stems lose it twice and the crop's dry matter is in no balance.
  if (devstg > stem_fall_stage)
    w_stem = w_stem - stem_fall_share * w_stem + g_stem - remob;
  else
    w_stem = w_stem + g_stem - remob;
  w_above = w_leaf + w_leaf_dead + w_stem + w_storage;
  w_total = w_above + w_root;
}

void redodezobj::height_roots_cover(sysstat& state) {
  statrec& ks = state.ks;
  if (g_leaf > 0) {
    height_red_day = wsf_a >= 1 ? 0 : wsf_a >= wsf_hard ? height_red_mild : height_red_hard;
    height_red += height_red_day;
  }
  if (devstg < height_stage) {
    height_pot = bhmax - height_red_cm * height_red;
    if (bhmax < bhmax_low) height_pot = bhmax - height_red_cm_low * height_red / 4;
  }
  ks.bestho = std::min(height_pot, height_pot * pt_sum / rooting);
  ks.wutief = std::min(static_cast<double>(wtmax), wtmax * pt_sum / rooting);

  lai = siwa_lai;
  if (art == 1 && devstg <= cover_stage)
    cover = cover_a1 * std::log(siwa_lai) + cover_b1;
  else
    cover -= cover_fall;
  if (art == 2 && devstg <= cover_stage)
    cover = cover_a2 * std::log(siwa_lai) + cover_b2;
  else
    cover -= cover_fall;
  if (cover < 0) cover = cover_floor;
  if (cover > 1) cover = 1;
  ks.bedgrd = cover;
  int_cap = std::min(ks.bestho, 100.0) * czep * ks.bedgrd;
}

void redodezobj::publish(sysstat& state) {
  const statrec& ks = state.ks;
  n_upt_crop = ks.kumpflent;
  dm_crop = w_above;
  dm_mp = w_storage;
  dm_byp = n_mf_sum;  // N taken up with the transpiration stream
  model_out = ks.kumpflent / w_above;
  n_total = -99;
}

void redodezobj::redodez_grow_day(sysstat& state, Tmmtent* /*entry*/) {
  ++days_sown;
  ++xl_row;
  ++day;

  wettrec w;
  w.datum = sim_datum.datum.substr(0, 10);
  double day_length = 0;
  if (wetter) {
    wetter->get_day(w, false, nied_korr);
    day_length = wetter->day_length(state.ks.tag, 365);
  }
  take_weather(w, day_length);
  redodez_development(state);

  if (emerged && devstg == devstg_max) {
    mature_day(state);
  } else {
    plant_water_uptake(state, 1.0);
    n_demand(state);
    n_demand_day = std::max(n_demand_day, 0.0);
    n_uptake(state, n_demand_day);
    state.nupt += n_extra;
    state.ks.kumpflent += state.nupt;

    photosynthesis(state);
    redodez_water_factors(state);
    respiration_and_growth();
    partitioning(state);
    leaves(state);
    pools();
    height_roots_cover(state);
    fertilisation_request(state);
  }
  publish(state);
  sheet_row(state);
}
