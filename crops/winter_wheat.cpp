#include "crops/winter_wheat.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "crops/base_harvest.h"
#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/weather.h"

namespace {

constexpr double site_latitude = 52.3;  // the model's fixed latitude, not the site's

// Development stage and stage code of the conversion table.
constexpr std::array<double, 37> ds_tab{0.0,  0.1,  0.2,  0.4,   1.1,   1.2,  1.3,  1.4,  2.1,  2.2,
                                        3.0,  4.0,  5.0,  6.0,   6.2,   7.1,  7.2,  8.0,  9.0,  10.1,
                                        10.17, 10.23, 11.0, 12.0, 13.0, 14.0, 15.0, 16.1, 16.2, 16.3,
                                        16.4, 16.7, 17.0, 17.3, 18.0,  19.0, 20.0};
constexpr std::array<double, 37> ec_tab{0,  5,  7,  9,  10, 11, 12.5, 14.5, 21, 22, 23, 30, 30,
                                        31, 31, 32, 33, 37, 39, 45,   47,   49, 51, 53, 55, 57,
                                        59, 61, 65, 69, 71, 73, 75,   77,   85, 92, 94};

// One segment of the development rate: from x0 on, peak rmax at x1.
struct dev_segment {
  double x0, rmax, x1, a, b;
};
constexpr std::array<dev_segment, 3> dev_segments{{{0.0, 0.12, 4.5, 0.23, 19.0},
                                                   {4.5, 0.6, 13.5, 1.2, 11.5},
                                                   {16.7, 0.035, 18.0, 0.15, 10.0}}};

// Temperature response of development in each segment (the arguments of
// ww_temp_response after T).
struct dev_temp {
  double t_opt, q_low, q_high, w, t_max, t_min;
  double response(double T) const { return ww_temp_response(T, t_opt, q_low, q_high, w, t_max, t_min); }
};
constexpr std::array<dev_temp, 3> dev_temps{{{12.0, 2.0, 0.4, 7.0, 30.0, -2.0},
                                             {20.0, 2.0, 0.4, 7.0, 34.4, -0.133},
                                             {16.0, 2.0, 0.4, 7.0, 43.5, 5.0}}};
constexpr double dev_stress_rate = 0.035;  // development gained a day under full water or N stress
constexpr double dev_stage_max = 20.0;

// Dry matter per unit of carbon, kg/kg.
constexpr double dm_per_leaf = 2.38;   // leaves and straw
constexpr double dm_per_grain = 2.22;
constexpr double rad_per_glob = 400;   // radiation R per unit of global radiation

// Solar declination (Spencer's series, radians).
constexpr double decl_a0 = 0.006918, decl_a1 = 0.399912, decl_b1 = 0.070257, decl_a2 = 0.006758,
                 decl_b2 = 0.000907, decl_a3 = 0.002697, decl_b3 = 0.00148;
constexpr double deg_per_hour = 15;  // the sun's hour angle

// Critical N concentration: constant up to ncrit_stage, then falling.
constexpr double ncrit_young = 0.041;
constexpr double ncrit_stage = 3.0;
constexpr double ncrit_a = 0.032, ncrit_k = 0.2, ncrit_min = 0.009;

// Drought acclimation.
constexpr double acc_gain = 0.2;  // per unit of drought sum above 1
constexpr double acc_max = 1.2;
constexpr int acc_days_max = 18;  // days the factor may rise
constexpr int acc_decay = 40;     // days to fall back to 1

// The stand from the seed, and in winter from the plant N.
constexpr double seed_root = 0.15, seed_shoot = 0.85;  // shares of the seed
constexpr double reserve_share = 0.1;                   // of the shoot
constexpr double n_conc_seed = 0.05;                    // N per pool unit

// Day and night temperatures from the day's mean.
constexpr double t_day_a = 1.05, t_day_b = 0.9, t_night_a = 0.98, t_night_b = 0.4;

// Before emergence, and in autumn and winter.
constexpr double emergence_stage = 1.1;
constexpr double t_emerge_min = 1.0;  // °C; colder days add nothing to the sum
constexpr double winter_end_stage = 2;
constexpr double t_winter_growth = 5.0;  // °C; the stand grows on warmer days, and spring begins
constexpr double winter_cover = 0.2, winter_height = 10, winter_root = 1.0;  // grown towards by ...
constexpr double winter_tsum = 220;   // ... this temperature sum, °C d
constexpr double winter_n_rate = 0.068;  // N demand per °C, kg N/ha
constexpr double winter_stage_rate = 0.02, winter_stage_max = 1.9;

// Phases.
constexpr double phase2_stage = 4, phase3_stage = 16;
constexpr double half_day_hours = 12;

// Water factor and drought.
constexpr double r_full = 0.8;   // water ratio above which water does not limit
constexpr double r_zero = 0.15;  // ... and below which nothing grows

// N demand from the shoot.
constexpr double n_dem_a = 25.9, n_dem_b = 0.53, n_dem_shoot = 840;

// Drought sum.
constexpr double drought_stage_max = 10;

// Light response.
constexpr double light_exp = 0.9, light_max = 13000, light_shape = 1.13;

// Temperature of assimilation.
constexpr double t_opt_per_rad = 0.0008333, t_opt_rise_max = 5.0;
constexpr double ph_q_low = 2.0, ph_q_high = 0.4;
constexpr double ph_w = 7;

// Assimilating mass for self-shading.
constexpr double self_shade_root = 2.5;

// Respiration and conversion.
constexpr double rm_t_ref = 18, rm_q = 0.08;  // °C; maintenance doubles every 1 / rm_q °C
constexpr double conv_t_ref = 10, conv_q = 0.1;
constexpr double reserve_floor = 0.1;  // reserves per unit of green leaf kept from use

// Leaf death.
constexpr double death_stage_from = 7.0, death_stage_all = 19.0, death_stage_late = 17.6;
constexpr double death_quad = 2.5e-05, death_late = 0.63;
constexpr double kw_dry = 2;
constexpr double kn_poor = 2.5, kn_slope = 1.5;

// Grain number, sink and filling.
constexpr double grain_no_from = 6.0, grain_no_to = 16.0;
constexpr double grain_leaf_max = 600, grain_no_exp = 1.0, grain_no_rate = 3.0;
constexpr double sink_stage_free = 16.5;  // from it on N and water no longer limit the sink
constexpr double sink_w_boost = 1.5;
constexpr double sink_per_grain = 27.5;
constexpr double fill_from = 16.0, fill_to = 18.5, fill_span = 2.5;
constexpr double fill_rate = 0.00067, fill_exp = 0.7, fill_exp_late = 7.0, fill_shape = 0.1;

// Distribution.
constexpr double leaf_to_grain_max = 1.0;  // share of the green leaves the grain may draw on
constexpr double root_loss = 0.005;        // of the root pool a day

// Canopy.
constexpr double height_max = 90;
constexpr double bedgrd_low = 0.1, bedgrd_floor = 0.08;

constexpr double grain_dm_share = 0.86;  // dry matter of harvested grain

std::string today(const sysstat& state) { return day_to_date(state.ks.tag, state.ks.jahr); }

// Respiration and conversion of one half of the day (day or night).
struct half_day {
  double deficit = 0;    // reserve deficit, borne by leaves and roots
  double structure = 0;  // new structure
};

}  // namespace

// ---- pure pieces ---------------------------------------------------------------------

double ww_exp_pow(double x, double y) { return std::exp(y * std::log(x)); }

double ww_dev_code(double ds) {
  std::size_t i = 1;
  while (i < ds_tab.size() && !(ds < ds_tab[i])) ++i;
  if (i == ds_tab.size()) return 100;
  const std::size_t j = i - 1;
  if (ds_tab[i] == ds_tab[j]) return (ec_tab[i] + ec_tab[j]) / 2;
  return ec_tab[j] + (ec_tab[i] - ec_tab[j]) * (ds - ds_tab[j]) / (ds_tab[i] - ds_tab[j]);
}

double ww_temp_response(double T, double t_opt, double q_low, double q_high, double w, double t_max,
                        double t_min) {
  if (T <= t_min || T > t_max) return 0;
  const double q = T > t_opt ? q_high : q_low;
  const double L = std::log((t_max - t_opt) * q);
  const double x = ww_exp_pow((std::sqrt(1 + 2 * w / L) + 1) * L / w, 2);
  const double v = (t_max - T) / (t_max - t_opt);
  double f = ww_exp_pow(v, x) * std::exp((1 - v) * x);
  if (T < t_opt) {
    const double vm = (t_max - t_min) / (t_max - t_opt);
    const double fm = ww_exp_pow(vm, x) * std::exp((1 - vm) * x);
    f = (f - fm) / (1 - fm);
  }
  return f;
}

double ww_day_length(int day, int year_days, double latitude) {
  constexpr double pi = std::numbers::pi;
  const double g = 2 * pi * day / year_days;
  const double decl = decl_a0 - decl_a1 * std::cos(g) + decl_b1 * std::sin(g) - decl_a2 * std::cos(2 * g) +
                      decl_b2 * std::sin(2 * g) - decl_a3 * std::cos(3 * g) + decl_b3 * std::sin(3 * g);
  // Beyond the polar circles the sun does not set (or rise): the hour angle
  // is taken at its limit.
  const double omega = arc_cos(-std::tan(latitude * pi / 180) * std::tan(decl)) * 180 / pi;
  return 2 * omega / deg_per_hour;
}

double ww_critical_n(double stage) {
  return stage <= ncrit_stage ? ncrit_young : ncrit_a / std::exp((stage - ncrit_stage) * ncrit_k) + ncrit_min;
}

int ww_year_days(int year) {
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return leap ? 366 : 365;
}

void ww_acclimation::step(double drought_sum) {
  const double target = std::clamp(1 + acc_gain * (drought_sum - 1), 1.0, acc_max);
  double delta = 0;
  // The hold counter starts again whenever the drought is over.
  auto hold = [&] { acc_hold = drought_sum == 0 ? 0 : acc_hold + 1; };
  if (drought_sum <= 1 && acc_fac == 1) {
    acc_days = 0;
  } else if (acc_days <= acc_days_max && target > acc_fac) {
    delta = target - acc_fac;
    if (acc_flag == 0)
      acc_days += 1;
    else
      acc_days = acc_hold;
    acc_flag = 0;
    if (acc_days == acc_days_max) acc_step = (acc_fac - 1) / acc_decay;
  } else if (acc_days <= acc_days_max) {
    hold();
    acc_days += 1;
    acc_flag = 1;
    if (acc_days == acc_days_max) acc_step = (acc_fac - 1) / acc_decay;
  } else {
    if (acc_fac > 1) delta = -std::min(acc_step, acc_fac - 1);
    hold();
    acc_flag = 1;
  }
  acc_fac += delta;
}

// ---- the object ---------------------------------------------------------------------------

void wwobj::set_params(const ww_params& p) {
  prm = p;
  own_harvest = prm.erntedc > 0;
  root = seed_root * prm.saat;
  shoot = seed_shoot * prm.saat;
  reserve = reserve_share * shoot;
  leaf = shoot - reserve;
  grain = dead_leaf = sink = 0;
  n_plant = n_conc_seed * prm.saat;
  acc = ww_acclimation{};
  dev_stage = grain_no = growth_pool = drought_sum = temp_sum = 0;
  n_fac = w_fac = 1.0;
  before_jan1 = true;
}

void wwobj::grow(sysstat& state, const std::string& datum, double pet) {
  statrec& ks = state.ks;
  const syswett& w = state.wett;

  double r = std::min(state.aet / pet, 1.0);
  if (!(r >= 0)) r = 1;  // negative, or undefined without PET
  const double t_day = t_day_a * w.lt + t_day_b;
  const double t_night = t_night_a * w.lt - t_night_b;
  const double radiation = rad_per_glob * w.glob;
  year_days = ww_year_days(ks.jahr);

  if (dev_stage < emergence_stage) {
    // Before emergence.
    if (w.lt >= t_emerge_min) temp_sum += w.lt;
    dev_stage = emergence_stage * temp_sum / prm.tempsumm;
  } else if (dev_stage < winter_end_stage) {
    // Autumn and winter.
    double d = 0;
    if (w.lt >= t_winter_growth) {
      if (ks.bedgrd < winter_cover) ks.bedgrd += winter_cover * w.lt / winter_tsum;
      if (ks.bestho < winter_height) ks.bestho += winter_height * w.lt / winter_tsum;
      if (ks.wutief < winter_root) ks.wutief += winter_root * w.lt / winter_tsum;
      d = winter_n_rate * w.lt;
    }
    n_uptake(state, d);
    ks.kumpflent += state.nupt;
    n_plant += state.nupt / 10;
    if (before_jan1 && datum.rfind("01.01", 0) == 0) before_jan1 = false;
    if (!before_jan1 && w.ltvg >= t_winter_growth && w.ltg > t_winter_growth && w.lt > t_winter_growth)
      dev_stage = winter_end_stage;  // the end of winter
    else
      dev_stage = std::min(dev_stage + winter_stage_rate, winter_stage_max);
    // The pools follow the plant N at the seed's concentration.
    shoot = seed_shoot * n_plant / n_conc_seed;
    reserve = reserve_share * shoot;
    leaf = shoot - reserve;
    root = seed_root * n_plant / n_conc_seed;
  } else {
    grow_stand(state, r, t_day, t_night, radiation, date_to_day(datum));
  }

  lai = ks.bedgrd * prm.laibdgrd;
  dm_mp = grain * dm_per_grain / 10;
  dm_byp = (shoot - grain) * dm_per_leaf / 10;
  dc_state = ww_dev_code(dev_stage);
  if (dc_state >= prm.erntedc) ripe = true;
}

void wwobj::grow_stand(sysstat& state, double r, double t_day, double t_night, double radiation, int doy) {
  statrec& ks = state.ks;
  const int p = dev_stage < phase2_stage ? 1 : dev_stage < phase3_stage ? 2 : 3;
  const auto pi = static_cast<std::size_t>(p);

  const double dl = ww_day_length(doy, year_days, site_latitude);
  const double day_f = dl / half_day_hours;
  const double night_f = 2 - dl / half_day_hours;

  if (r > r_full)
    w_fac = 1;
  else if (r < r_zero)
    w_fac = 0;
  else
    w_fac = power_of(1.0, (r - r_zero) / (r_full - r_zero));

  const double c_crit = ww_critical_n(dev_stage);

  double d = std::max(0.0, (n_dem_a * power_of(n_dem_b, shoot / n_dem_shoot) - n_plant) * 10);
  ks.wutief = std::max(ks.wutief, prm.maxwtiefe * std::min(root / prm.wbm_mwtief, 1.0));
  n_uptake(state, d);
  ks.kumpflent += state.nupt;
  n_plant += state.nupt / 10;

  const double n_min = ph.n_min_conc[pi];
  const double c = n_plant / ((leaf + dead_leaf) * dm_per_leaf + reserve + grain * dm_per_grain);
  if (c < n_min)
    n_fac = 0;
  else if (c >= c_crit)
    n_fac = 1;
  else
    n_fac = power_of(ph.n_shape[pi], (c - n_min) / (c_crit - n_min));

  // Development.
  const std::array<double, 3> f{dev_temps[0].response(t_day), dev_temps[1].response(t_day),
                                dev_temps[2].response(t_day)};
  double rate = 0;
  for (std::size_t i = 0; i < dev_segments.size(); ++i) {
    const dev_segment& s = dev_segments[i];
    if (!(dev_stage > s.x0)) continue;
    const double u = (dev_stage - s.x0) / (s.x1 - s.x0);
    const double ex = (s.a / s.b) * (1 - power_of(s.b, u));
    const double e = ex < -38 ? 0 : std::exp(ex);
    rate += s.rmax * power_of(s.a, u) * e * f[i];
  }
  rate += (1 - w_fac) * ph.dev_w_acc[pi] * dev_stress_rate + (1 - n_fac) * ph.dev_n_acc[pi] * dev_stress_rate;
  dev_stage = std::min(dev_stage + rate, dev_stage_max);

  const double e_drought = r_full - r;
  if (e_drought < 0 || dev_stage > drought_stage_max)
    drought_sum = 0;
  else
    drought_sum += e_drought;
  acc.step(drought_sum);

  // Light.
  const double rp = radiation - ph.light_thr[pi];
  double f_light = 0;
  if (rp >= 0) {
    const double a1 = ww_exp_pow(rp, light_exp);
    const double a2 = ww_exp_pow(light_max - ph.light_thr[pi], light_exp);
    const double k = ph.light_k[pi];
    f_light = std::min(ww_exp_pow((a1 / (a1 + k)) / (a2 / (a2 + k)), light_shape), 1.0);
  }

  // Temperature of assimilation.
  double f_temp = 0;
  const double t_min = ph.t_min_ph[pi], t_max = ph.t_max_ph[pi];
  if (!(t_day < t_min || t_day > t_max)) {
    const double t_o = std::min(t_opt_per_rad * radiation + ph.t_opt_ph[pi], ph.t_opt_ph[pi] + t_opt_rise_max);
    const double q = t_day <= t_o ? ph_q_low : ph_q_high;
    const double L = std::log((t_max - t_o) * q);
    const double x = ww_exp_pow((std::sqrt(1 + 2 * ph_w / L) + 1) * L / ph_w, 2);
    const double v = (t_max - t_day) / (t_max - t_o);
    f_temp = ww_exp_pow(v, x) * std::exp((1 - v) * x);
    if (t_day < t_o) {
      const double vm = (t_max - t_min) / (t_max - t_o);
      const double fm = ww_exp_pow(vm, x) * std::exp((1 - vm) * x);
      f_temp = (f_temp - fm) / (1 - fm);
    }
  }

  // Assimilation with self-shading.
  const double W = dm_per_leaf * leaf + reserve + self_shade_root * root;
  const double p0 =
      W > 0 ? (1 - ph.ph_self_a[pi] * W - ph.ph_self_b[pi] * std::log(W)) * ph.ph_leaf[pi] * leaf * day_f : 0;
  const double assim = f_light * f_temp * p0 * w_fac * acc.acc_fac * n_fac;
  reserve_prev = reserve;
  reserve += assim;

  // Respiration and conversion by day and by night; at night reserves above
  // a tenth of the leaf pool are converted.
  auto respire = [&](double t, double factor, double threshold) {
    half_day h;
    const double m = ww_exp_pow(2, (t - rm_t_ref) * rm_q) * (leaf + root) * ph.rm_rate[pi] * factor;
    // The deficit is taken before the maintenance: maintenance beyond the
    // reserves leaves them below 0, and the next half-day's deficit (at the
    // latest the next day's) takes the shortfall from leaves and roots.
    h.deficit = std::max(0.0, reserve_floor * leaf - reserve);
    reserve = reserve - m + h.deficit;
    const double x = reserve - threshold;
    if (x > 0) {
      const double g = std::min(ww_exp_pow(2, (t - conv_t_ref) * conv_q) * x * factor, x);
      reserve -= g;
      h.structure = (1 - ph.rg_frac[pi]) * g;
    }
    return h;
  };
  const half_day by_day = respire(t_day, day_f, ph.res_thr[pi] * leaf);
  const half_day by_night = respire(t_night, night_f, reserve_floor * leaf);
  growth_pool += by_day.structure + by_night.structure;
  const double deficit = by_day.deficit + by_night.deficit;
  const double alive = leaf + root;
  const double deficit_leaf = alive > 0 ? deficit * leaf / alive : 0;
  const double deficit_root = alive > 0 ? deficit * root / alive : 0;

  // Leaf death, never more than the green leaves.
  double s = 0;
  if (dev_stage > death_stage_all) {
    s = leaf;
  } else if (dev_stage >= death_stage_from) {
    const double k_w = r > r_full ? 1 : r < r_zero ? kw_dry : 1 + (1 - w_fac);
    const double c2 = n_plant / ((leaf + dead_leaf) * dm_per_leaf + reserve_prev + grain * dm_per_grain);
    const double k_n = c2 > c_crit ? 1 : c2 < n_min ? kn_poor : 1 + kn_slope * (1 - n_fac);
    double base = death_quad * leaf * leaf;
    if (dev_stage > death_stage_late) base += death_late * (dev_stage - death_stage_late) * leaf;
    s = base * k_w * k_n;
  }
  s = std::min(s, leaf);
  dead_leaf += s;

  // Grain number, sink and filling.
  if (dev_stage >= grain_no_from && dev_stage < grain_no_to && leaf + dead_leaf < grain_leaf_max)
    grain_no += (1 - ww_exp_pow((leaf + dead_leaf) / grain_leaf_max, grain_no_exp)) * growth_pool * grain_no_rate;
  const double f_n = n_fac > 1 || dev_stage >= sink_stage_free ? 1 : n_fac;
  const double f_w = sink_w_boost * w_fac > 1 || dev_stage >= sink_stage_free ? 1 : sink_w_boost * w_fac;
  double sink_new = grain_no * sink_per_grain * f_n * f_w;
  if (dev_stage > fill_from) sink_new = std::min(sink_new, sink);
  sink = sink_new;
  double g = 0;
  if (dev_stage > fill_from && dev_stage < fill_to) {
    const double u = (dev_stage - fill_from) / fill_span;
    g = fill_rate * sink * ww_exp_pow(u, fill_exp) * std::exp((1 - ww_exp_pow(u, fill_exp_late)) * fill_shape);
  }

  // Distribution, in this order.
  const double sf = ph.shoot_frac[pi];
  const double h = std::max(0.0, growth_pool - g);
  const double a_r = std::max(0.0, reserve - reserve_floor * leaf);
  reserve -= a_r;
  double q_r = 0;
  if (g >= growth_pool) {
    q_r = g - growth_pool;
    g = growth_pool;
  }
  double q_l = 0;
  if (q_r > a_r) {
    q_l = std::min(q_r - a_r, leaf_to_grain_max * leaf);
    q_r = a_r;
  } else {
    reserve += a_r - q_r;
  }
  growth_pool = 0;
  const double new_root = h * (1 - sf);
  leaf = std::max(0.0, leaf + h * sf - s - deficit_leaf - q_l);
  root = root + new_root - root_loss * root - ph.root_resp[pi] * new_root - deficit_root;
  grain += g + q_l + q_r;
  shoot = leaf + reserve + dead_leaf + grain;

  // Canopy.
  ks.bestho = std::max(ks.bestho, height_max * std::min(leaf / prm.gbm_mbstho, 1.0));
  ks.bedgrd = std::min(leaf / prm.gbm_mbdgrd, 1.0);
  if (ks.bedgrd < bedgrd_low) ks.bedgrd = bedgrd_floor;
  int_cap = ks.bestho < 100 ? ks.bestho * czep : 100 * czep;
}

void wwobj::grow_day(sysstat& state, Tmmtent* /*entry*/) {
  wettrec day_rec;
  day_rec.datum = sim_datum.datum;
  if (wetter) wetter->get_day(day_rec, false, nied_korr);
  plant_water_uptake(state, 1.0);
  grow(state, day_rec.datum, day_rec.pet);
}

void wwobj::harvest(sysstat& state) {
  statrec& ks = state.ks;
  ripe = false;

  if (!opspa_tab || !opspa_tab->is_open()) throw ado_table_error("the organic-material table GVOOPSPA is not open");
  int kind = ewr_ix;
  bool found = false;
  if (kind != 0) ado_table_find(*opspa_tab, kind, residue_name, found);
  if (!found) {
    subtext = "ewr_id:" + std::to_string(ewr_ix) + " not found";
    fatal_error(6);
  }
  const double cnr = ado_table_value(*opspa_tab, "CNR");

  hrec.dm_yld_byp = dm_byp;
  hrec.yld_x3 = -99;
  hrec.dm_yld_mp = dm_mp;
  hrec.yld_x2 = hrec.dm_yld_mp / grain_dm_share;
  hrec.c_yld_mp = grain / 10;
  hrec.c_yld_byp = (1 - prm.stoppel) * (shoot - grain) / 10;  // straw removed
  hrec.n_yld_mp = prm.n_tm_stroh * hrec.dm_yld_mp;
  hrec.n_yld_byp = hrec.c_yld_byp / prm.c_n_stroh;
  hrec.nat_yld_byp = (1 - prm.stoppel) * hrec.dm_yld_byp;
  hrec.nat_yld_mp = hrec.yld_x2;

  // Stubble and roots stay; their N is not bounded by the uptake, which
  // leaves out the seed's N.
  const double n_r = ((shoot - grain) * prm.stoppel + root) * 10 / prm.c_n_stroh;
  state.oDng_n += n_r;
  n_offtake = ks.kumpflent - n_r;
  n_offtake_text = real_to_str2(5, 1, n_offtake);
  n_total = ks.kumpflent;
  n_res = n_r;
  n_offtake_net = n_offtake;

  book_om_fraction(state, n_r * cnr, ewr_ix, "zu viele OPS-Fraktionen ! - Abbruch");

  ks.pnr = 0;
  ks.bedgrd = ks.bestho = ks.wutief = ks.kumpflent = 0;
  clear_transpiration(state);
  state.plantparm1 = 0;
  state.plantparm2 = 1.0;
  int_cap = 0;
  hrec.harvested = true;
  harvest_rec = hrec;
  add_message(today(state) + " " + n_offtake_text + " kg N/ha Ernteentzug " + name, 0);
}

// ---- set-up ------------------------------------------------------------------------------------

std::unique_ptr<wwobj> init_ww_plant(sysstat& state, Tmmtent* sowing) {
  auto p = std::make_unique<wwobj>();
  p->init_plant(state, sowing);

  if (!pflan_tab || !pflan_tab->is_open()) throw ado_table_error("the crop table GVOPFLAN is not open");
  int crop = state.ks.pnr;
  bool found = false;
  if (crop != 0) ado_table_find(*pflan_tab, crop, p->name, found);
  p->item_ix = crop;

  std::unique_ptr<ado_table> t = ado_table_open("GVOWWPRM", true);
  int key = p->item_ix;
  std::string none;
  found = false;
  if (key != 0) ado_table_find(*t, key, none, found);
  if (!found) {
    ado_table_close(t);
    subtext = " GVOWWPRM: no row for ITEM_IX " + std::to_string(p->item_ix);
    fatal_error(5);
  }
  ww_params w;
  w.saat = ado_table_value(*t, "SAAT");
  w.wbm_mwtief = ado_table_value(*t, "WBM_MWTIEF");
  w.maxwtiefe = ado_table_value(*t, "MAXWTIEFE");
  w.gbm_mbstho = ado_table_value(*t, "GBM_MBSTHO");
  w.gbm_mbdgrd = ado_table_value(*t, "GBM_MBDGRD");
  w.stoppel = ado_table_value(*t, "STOPPEL");
  w.tempsumm = ado_table_value(*t, "TEMPSUMM");
  w.laibdgrd = ado_table_value(*t, "LAIBDGRD");
  w.c_n_stroh = ado_table_value(*t, "C_N_STROH");
  w.n_tm_stroh = ado_table_value(*t, "N_TM_STROH");
  w.erntedc = std::nearbyint(ado_table_value(*t, "ERNTEDC"));
  ado_table_close(t);
  // Every pool starts from the seed: without one the stand has no N to
  // build its pools on.
  if (!(w.saat > 0)) {
    subtext = " GVOWWPRM: SAAT of ITEM_IX " + std::to_string(p->item_ix) + " must be above 0";
    fatal_error(5);
  }
  p->set_params(w);
  return p;
}

void register_winter_wheat() {
  register_crop_model(5, [](const crop_args& a) -> std::unique_ptr<plantobj> {
    return init_ww_plant(a.state, a.entry);
  });
}
