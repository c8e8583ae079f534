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
  const double decl = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) - 0.006758 * std::cos(2 * g) +
                      0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
  // Beyond the polar circles the sun does not set (or rise): the hour angle
  // is taken at its limit.
  const double omega = arc_cos(-std::tan(latitude * pi / 180) * std::tan(decl)) * 180 / pi;
  return 2 * omega / 15;
}

double ww_critical_n(double stage) {
  return stage <= 3.0 ? 0.041 : 0.032 / std::exp((stage - 3.0) * 0.2) + 0.009;
}

int ww_year_days(int year) {
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return leap ? 366 : 365;
}

void ww_acclimation::step(double drought_sum) {
  const double target = std::clamp(1 + 0.2 * (drought_sum - 1), 1.0, 1.2);
  double delta = 0;
  // The hold counter starts again whenever the drought is over.
  auto hold = [&] { acc_hold = drought_sum == 0 ? 0 : acc_hold + 1; };
  if (drought_sum <= 1 && acc_fac == 1) {
    acc_days = 0;
  } else if (acc_days <= 18 && target > acc_fac) {
    delta = target - acc_fac;
    if (acc_flag == 0)
      acc_days += 1;
    else
      acc_days = acc_hold;
    acc_flag = 0;
    if (acc_days == 18) acc_step = (acc_fac - 1) / 40;
  } else if (acc_days <= 18) {
    hold();
    acc_days += 1;
    acc_flag = 1;
    if (acc_days == 18) acc_step = (acc_fac - 1) / 40;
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
  root = 0.15 * prm.saat;
  shoot = 0.85 * prm.saat;
  reserve = 0.1 * shoot;
  leaf = shoot - reserve;
  grain = dead_leaf = sink = 0;
  n_plant = 0.05 * prm.saat;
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
  const double t_day = 1.05 * w.lt + 0.9;
  const double t_night = 0.98 * w.lt - 0.4;
  const double radiation = 400 * w.glob;
  year_days = ww_year_days(ks.jahr);

  if (dev_stage < 1.1) {
    // Before emergence.
    if (w.lt >= 1.0) temp_sum += w.lt;
    dev_stage = 1.1 * temp_sum / prm.tempsumm;
  } else if (dev_stage < 2) {
    // Autumn and winter.
    double d = 0;
    if (w.lt >= 5.0) {
      if (ks.bedgrd < 0.2) ks.bedgrd += 0.2 * w.lt / 220;
      if (ks.bestho < 10) ks.bestho += 10 * w.lt / 220;
      if (ks.wutief < 1.0) ks.wutief += 1.0 * w.lt / 220;
      d = 0.068 * w.lt;
    }
    n_uptake(state, d);
    ks.kumpflent += state.nupt;
    n_plant += state.nupt / 10;
    if (before_jan1 && datum.rfind("01.01", 0) == 0) before_jan1 = false;
    if (!before_jan1 && w.ltvg >= 5.0 && w.ltg > 5.0 && w.lt > 5.0)
      dev_stage = 2.0;  // the end of winter
    else
      dev_stage = std::min(dev_stage + 0.02, 1.9);
    // The pools follow the plant N at a concentration of 0.05.
    shoot = 0.85 * n_plant / 0.05;
    reserve = 0.1 * shoot;
    leaf = shoot - reserve;
    root = 0.15 * n_plant / 0.05;
  } else {
    grow_stand(state, r, t_day, t_night, radiation, date_to_day(datum));
  }

  lai = ks.bedgrd * prm.laibdgrd;
  dm_mp = grain * 2.22 / 10;
  dm_byp = (shoot - grain) * 2.38 / 10;
  dc_state = ww_dev_code(dev_stage);
  if (dc_state >= prm.erntedc) ripe = true;
}

void wwobj::grow_stand(sysstat& state, double r, double t_day, double t_night, double radiation, int doy) {
  statrec& ks = state.ks;
  const int p = dev_stage < 4 ? 1 : dev_stage < 16 ? 2 : 3;
  const auto pi = static_cast<std::size_t>(p);

  const double dl = ww_day_length(doy, year_days, site_latitude);
  const double day_f = dl / 12;
  const double night_f = 2 - dl / 12;

  if (r > 0.8)
    w_fac = 1;
  else if (r < 0.15)
    w_fac = 0;
  else
    w_fac = power_of(1.0, (r - 0.15) / (0.8 - 0.15));

  const double c_crit = ww_critical_n(dev_stage);

  double d = std::max(0.0, (25.9 * power_of(0.53, shoot / 840) - n_plant) * 10);
  ks.wutief = std::max(ks.wutief, prm.maxwtiefe * std::min(root / prm.wbm_mwtief, 1.0));
  n_uptake(state, d);
  ks.kumpflent += state.nupt;
  n_plant += state.nupt / 10;

  const double n_min = ph.n_min_conc[pi];
  const double c = n_plant / ((leaf + dead_leaf) * 2.38 + reserve + grain * 2.22);
  if (c < n_min)
    n_fac = 0;
  else if (c >= c_crit)
    n_fac = 1;
  else
    n_fac = power_of(ph.n_shape[pi], (c - n_min) / (c_crit - n_min));

  // Development.
  const std::array<double, 3> f{ww_temp_response(t_day, 12.0, 2.0, 0.4, 7.0, 30.0, -2.0),
                                ww_temp_response(t_day, 20.0, 2.0, 0.4, 7.0, 34.4, -0.133),
                                ww_temp_response(t_day, 16.0, 2.0, 0.4, 7.0, 43.5, 5.0)};
  double rate = 0;
  for (std::size_t i = 0; i < dev_segments.size(); ++i) {
    const dev_segment& s = dev_segments[i];
    if (!(dev_stage > s.x0)) continue;
    const double u = (dev_stage - s.x0) / (s.x1 - s.x0);
    const double ex = (s.a / s.b) * (1 - power_of(s.b, u));
    const double e = ex < -38 ? 0 : std::exp(ex);
    rate += s.rmax * power_of(s.a, u) * e * f[i];
  }
  rate += (1 - w_fac) * ph.dev_w_acc[pi] * 0.035 + (1 - n_fac) * ph.dev_n_acc[pi] * 0.035;
  dev_stage = std::min(dev_stage + rate, 20.0);

  const double e_drought = 0.8 - r;
  if (e_drought < 0 || dev_stage > 10)
    drought_sum = 0;
  else
    drought_sum += e_drought;
  acc.step(drought_sum);

  // Light.
  const double rp = radiation - ph.light_thr[pi];
  double f_light = 0;
  if (rp >= 0) {
    const double a1 = ww_exp_pow(rp, 0.9);
    const double a2 = ww_exp_pow(13000 - ph.light_thr[pi], 0.9);
    const double k = ph.light_k[pi];
    f_light = std::min(ww_exp_pow((a1 / (a1 + k)) / (a2 / (a2 + k)), 1.13), 1.0);
  }

  // Temperature of assimilation.
  double f_temp = 0;
  const double t_min = ph.t_min_ph[pi], t_max = ph.t_max_ph[pi];
  if (!(t_day < t_min || t_day > t_max)) {
    const double t_o = std::min(0.0008333 * radiation + ph.t_opt_ph[pi], ph.t_opt_ph[pi] + 5.0);
    const double q = t_day <= t_o ? 2.0 : 0.4;
    const double L = std::log((t_max - t_o) * q);
    const double x = ww_exp_pow((std::sqrt(1 + 2 * 7 / L) + 1) * L / 7, 2);
    const double v = (t_max - t_day) / (t_max - t_o);
    f_temp = ww_exp_pow(v, x) * std::exp((1 - v) * x);
    if (t_day < t_o) {
      const double vm = (t_max - t_min) / (t_max - t_o);
      const double fm = ww_exp_pow(vm, x) * std::exp((1 - vm) * x);
      f_temp = (f_temp - fm) / (1 - fm);
    }
  }

  // Assimilation with self-shading.
  const double W = 2.38 * leaf + reserve + 2.5 * root;
  const double p0 =
      W > 0 ? (1 - ph.ph_self_a[pi] * W - ph.ph_self_b[pi] * std::log(W)) * ph.ph_leaf[pi] * leaf * day_f : 0;
  const double assim = f_light * f_temp * p0 * w_fac * acc.acc_fac * n_fac;
  reserve_prev = reserve;
  reserve += assim;

  // Respiration and conversion by day and by night; at night reserves above
  // a tenth of the leaf pool are converted.
  auto respire = [&](double t, double factor, double threshold) {
    half_day h;
    const double m = ww_exp_pow(2, (t - 18) * 0.08) * (leaf + root) * ph.rm_rate[pi] * factor;
    h.deficit = std::max(0.0, 0.1 * leaf - reserve);
    reserve = reserve - m + h.deficit;
    // Maintenance the reserves cannot pay is paid by leaves and roots like the
    // deficit: a pool of assimilates below 0 would be carbon the crop never had.
    if (reserve < 0) {
      h.deficit -= reserve;
      reserve = 0;
    }
    const double x = reserve - threshold;
    if (x > 0) {
      const double g = std::min(ww_exp_pow(2, (t - 10) * 0.1) * x * factor, x);
      reserve -= g;
      h.structure = (1 - ph.rg_frac[pi]) * g;
    }
    return h;
  };
  const half_day by_day = respire(t_day, day_f, ph.res_thr[pi] * leaf);
  const half_day by_night = respire(t_night, night_f, 0.1 * leaf);
  growth_pool += by_day.structure + by_night.structure;
  const double deficit = by_day.deficit + by_night.deficit;
  const double alive = leaf + root;
  const double deficit_leaf = alive > 0 ? deficit * leaf / alive : 0;
  const double deficit_root = alive > 0 ? deficit * root / alive : 0;

  // Leaf death, never more than the green leaves.
  double s = 0;
  if (dev_stage > 19.0) {
    s = leaf;
  } else if (dev_stage >= 7.0) {
    const double k_w = r > 0.8 ? 1 : r < 0.15 ? 2 : 1 + (1 - w_fac);
    const double c2 = n_plant / ((leaf + dead_leaf) * 2.38 + reserve_prev + grain * 2.22);
    const double k_n = c2 > c_crit ? 1 : c2 < n_min ? 2.5 : 1 + 1.5 * (1 - n_fac);
    double base = 2.5e-05 * leaf * leaf;
    if (dev_stage > 17.6) base += 0.63 * (dev_stage - 17.6) * leaf;
    s = base * k_w * k_n;
  }
  s = std::min(s, leaf);
  dead_leaf += s;

  // Grain number, sink and filling.
  if (dev_stage >= 6.0 && dev_stage < 16.0 && leaf + dead_leaf < 600)
    grain_no += (1 - ww_exp_pow((leaf + dead_leaf) / 600, 1.0)) * growth_pool * 3.0;
  const double f_n = n_fac > 1 || dev_stage >= 16.5 ? 1 : n_fac;
  const double f_w = 1.5 * w_fac > 1 || dev_stage >= 16.5 ? 1 : 1.5 * w_fac;
  double sink_new = grain_no * 27.5 * f_n * f_w;
  if (dev_stage > 16) sink_new = std::min(sink_new, sink);
  sink = sink_new;
  double g = 0;
  if (dev_stage > 16.0 && dev_stage < 18.5) {
    const double u = (dev_stage - 16) / 2.5;
    g = 0.00067 * sink * ww_exp_pow(u, 0.7) * std::exp((1 - ww_exp_pow(u, 7.0)) * 0.1);
  }

  // Distribution, in this order.
  const double sf = ph.shoot_frac[pi];
  const double h = std::max(0.0, growth_pool - g);
  const double a_r = std::max(0.0, reserve - 0.1 * leaf);
  reserve -= a_r;
  double q_r = 0;
  if (g >= growth_pool) {
    q_r = g - growth_pool;
    g = growth_pool;
  }
  double q_l = 0;
  if (q_r > a_r) {
    q_l = std::min(q_r - a_r, 1.0 * leaf);
    q_r = a_r;
  } else {
    reserve += a_r - q_r;
  }
  growth_pool = 0;
  const double new_root = h * (1 - sf);
  leaf = std::max(0.0, leaf + h * sf - s - deficit_leaf - q_l);
  root = root + new_root - 0.005 * root - ph.root_resp[pi] * new_root - deficit_root;
  grain += g + q_l + q_r;
  shoot = leaf + reserve + dead_leaf + grain;

  // Canopy.
  ks.bestho = std::max(ks.bestho, 90 * std::min(leaf / prm.gbm_mbstho, 1.0));
  ks.bedgrd = std::min(leaf / prm.gbm_mbdgrd, 1.0);
  if (ks.bedgrd < 0.1) ks.bedgrd = 0.08;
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
  hrec.yld_x2 = hrec.dm_yld_mp / 0.86;  // grain at 86 per cent dry matter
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
