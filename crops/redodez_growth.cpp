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

}  // namespace

// ---- plain rules ----------------------------------------------------------------------

double redodez_tfass(double t, double t0, double t1, double t2, double t3) {
  if (t <= t0 || t >= t3) return 0.01;
  if (t < t1) return (t - t0) / (t1 - t0);
  if (t <= t2) return 1.0;
  return (t3 - t) / (t3 - t2);
}

double redodez_dc_state(double s) {
  const double d = s <= 1.1 ? -2.8989 * s * s + 15.059 * s - 0.1058 : -0.5352 * s * s + 15.302 * s - 3.2623;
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
  nlim_heat = nlim > 0 && nlim < 1 ? 25 : 0;
  pt_sum += pt_day + nlim_heat;
  if (art == 2 && devstg < 0.2 && state.ks.tag > 285) autumn_flag = 2.0;
  aphotsr = autumn_flag > 1 ? 0.85 : 1.0;
  // Forced emergence; without a first-phase factor there is no sum that
  // gives the stage, and the sum stays.
  if (!emerged && days_sown > max_aufg && of_30 > 0) pt_sum = 0.8501 * riping / of_30;
  const double f = devstg < phase1 ? of_30 : devstg < phase2 ? of_60 : of_90;
  devstg = std::min(std::max(devstg, f * pt_sum / riping), 10.0);
  if (devstg > 0.85) days_emerged += 1;
  if (!emerged && devstg >= 0.85) emerged = true;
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
  if (devstg < 6)
    rm_coef = {0.02, 0.01, 0.015, 0.005};
  else
    rm_coef = {0.01, 0.005, 0.005, 0.005};
  // Yesterday's temperature factor.
  resp_maint =
      (rm_coef[1] * w_leaf + rm_coef[2] * w_stem + rm_coef[3] * w_root + rm_coef[4] * w_storage) * resp_tfac;
  resp_tfac = std::fabs(2 * (t_air - 25) / 10);
  // Yesterday's remobilisation and conversion factor.
  growth = t_air >= 5 ? (assim_ch2o - resp_maint + remob * remob_to_assim) * conv : 0;
  if (growth < 0 || devstg >= 10) growth = 0;
  if (art == 1) {
    if (devstg < 5.1) {
      growth_cap = 900;
      growth = std::min(growth, growth_cap);
    } else if (devstg > 5.1) {
      growth_cap = 700;
      growth = std::min(growth, growth_cap);
    }
  }
}

void redodezobj::partitioning(sysstat& /*state*/) {
  const int i = partition_phase(devstg);
  // Conversion factor of tomorrow, with the stem share as last computed.
  conv = devstg < step[1] ? 1.0 : 0.36 * fbl[i] + 0.36 * fst[i] + 0.85 * fso[i] + 0.54 * fw;
  remob = devstg < 5.6 ? 0 : 0.2 * w_stem;

  if (art == 1) {
    g_root = fw * growth;
    fst[i] = 1 - fw - fbl[i] - fso[i];
    g_leaf = fbl[i] * growth;
    g_storage = i <= 3 ? fso[i] * growth : fso[i] * so_factor * growth;  // yesterday's so_factor
    g_stem = fst[i] * growth - remob;
  }
  if (art == 1 || art == 2) {
    if (devstg > 6.2 && r < 1) stress_flag = 2.0;
    so_factor = stress_flag >= 1 ? 0.25 : 1.0;
  }
  if (art == 2) {
    if (devstg >= 4.1 && devstg <= 6.7)
      rad_sum_so += rad / 1000;
    else
      rad_sum_so = 0;
    if (rad_sum_so > 0) sink_cap = (0.1613 * rad_sum_so - 1.4523) * 100;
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
  if (t_air >= 5) par_sum += par;
  if (devstg > 0.86) green_pot = (leaf_par_budget - par_sum) / leaf_par_budget;
  if (green_pot >= 0 && green_pot < 1) {
    // Yesterday's green share.
    g_leaf_green = green_frac * g_leaf;
    g_leaf_dead = (1 - green_frac) * g_leaf;
  } else {
    g_leaf_green = g_leaf_dead = 0;
  }
  g_above = g_leaf + g_stem + g_storage;

  // Leaf pools, with yesterday's leaf fall.
  const bool falling = (art == 1 && devstg >= step[4]) || (art == 2 && devstg > 6.3 && g_leaf >= 0);
  if (art == 1 || art == 2) {
    if (falling) {
      w_leaf = w_leaf - leaf_fall + g_leaf_green;
      w_leaf_dead += leaf_fall + g_leaf_dead;
    } else {
      w_leaf += g_leaf_green;
      w_leaf_dead += g_leaf_dead;
    }
  }
  leaf_fall = 0.1 * w_leaf;

  if (areawtd == 0 || areawtd == 1) {
    if (t_air > 0 && siwa_lai < 1) siwa_lai *= std::exp(wrlai * t_air);
    if (devstg > 7) siwa_lai *= 1 - 0.5 * (pt_sum - 0.5 * riping) / pt_sum;
    sla_factor = art == 2 && siwa_lai < 2 && devstg > 2.3 && state.ks.tag >= 120 ? 1.25 : 1.0;
    const double new_area = sla_factor * nlim * g_leaf_green;
    if (areawtd == 0) {
      if (devstg > 2 && devstg <= 7) siwa_lai += areawt * new_area;
    } else if (siwa_lai >= 1) {
      siwa_lai += areawt1 * new_area;
    } else if (devstg > 3 && devstg <= 7) {
      siwa_lai += areawt2 * new_area;
    }
  }
  // The upper limit comes last: it holds even below the lower one.
  siwa_lai = std::min(std::max(siwa_lai, min_lai), maxlai);
  if (devstg > 0.86) {
    senesc_day = wsf_a < 1 ? 0.005 : 0;
    senesc_sum += senesc_day;
    green_frac = std::max(green_pot - senesc_sum, 0.0);
  }
}

void redodezobj::pools() {
  w_root += g_root;
  // The remobilised reserves leave the stems once: they return once, as
  // assimilates of tomorrow's growth. g_stem holds the stems' share of the
  // growth less remob; taking remob off the pool again would lose that mass.
  const double stem_growth = std::max(g_stem + remob, 0.0);
  g_stem = std::max(g_stem, 0.0);
  w_leaf_made += g_leaf;
  w_storage += g_storage;
  if (devstg > 9)
    w_stem = w_stem - 0.1 * w_stem + stem_growth - remob;
  else
    w_stem = w_stem + stem_growth - remob;
  w_above = w_leaf + w_leaf_dead + w_stem + w_storage;
  w_total = w_above + w_root;
}

void redodezobj::height_roots_cover(sysstat& state) {
  statrec& ks = state.ks;
  if (g_leaf > 0) {
    height_red_day = wsf_a >= 1 ? 0 : wsf_a >= 0.5 ? 0.01 : 0.02;
    height_red += height_red_day;
  }
  if (devstg < 6) {
    height_pot = bhmax - 40 * height_red;
    if (bhmax < 120) height_pot = bhmax - 10 * height_red / 4;
  }
  ks.bestho = std::min(height_pot, height_pot * pt_sum / rooting);
  ks.wutief = std::min(static_cast<double>(wtmax), wtmax * pt_sum / rooting);

  lai = siwa_lai;
  if (art == 1 && devstg <= 7)
    cover = 0.3298 * std::log(siwa_lai) + 0.5047;
  else
    cover -= 0.005;
  if (art == 2 && devstg <= 7)
    cover = 0.1748 * std::log(siwa_lai) + 0.6871;
  else
    cover -= 0.005;
  if (cover < 0) cover = 0.01;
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

  if (emerged && devstg == 10) {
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
