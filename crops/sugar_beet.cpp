#include "crops/sugar_beet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/state_records.h"
#include "frame/weather.h"
#include "platform/files.h"
#include "soil/horizon_hydraulics.h"
#include "soil/soil_profile.h"

namespace files = gorvo::platform;

namespace {

// Temperature sum.
constexpr double t_opt = 19.0;  // °C above the base: a full day's gain up to here
constexpr double t_max = 40.0;  // °C above the base: no gain from here on

// Rooting depth by crop age.
constexpr double root_sowing = 20;     // cm at sowing
constexpr double root_gain1 = 30.0;   // cm gained over the first phase
constexpr int root_age1 = 40;         // d, end of the first phase
constexpr double root_mid = 50;       // cm at the end of the first phase
constexpr double root_gain2 = 60.0;   // cm gained over the second phase
constexpr int root_age2 = 80;         // d, end of the second phase
constexpr double root_max = 110;      // cm from then on
constexpr int root_phase_days = 40;   // d, length of each phase

// Weights of the water-stress memory: wsen_scale (wsen_c3 |j - wsen_lag|³ - wsen_c0).
constexpr double wsen_scale = 1.1;
constexpr double wsen_c3 = 0.0001643;
constexpr double wsen_c0 = 0.0455;
constexpr int wsen_lag = 14;    // d, lag of the smallest weight
constexpr int wsen_days = 20;   // d remembered

// Gross assimilation by PET times cover (mm).
constexpr double ph_off = 0.1;   // mm where the cubic starts
constexpr double ph_sat = 6.0;   // mm where it reaches its plateau
constexpr double ph_c1 = 55.0;
constexpr double ph_c2 = 10.9;
constexpr double ph_c3 = 0.73;
constexpr double ph_max = 95.0;  // the plateau
constexpr double n_fac = 1.0;    // N factor of the assimilation

// Leaf-area factor by leaf area index.
constexpr double laif_exp = 0.85;  // exponent below the kink
constexpr double laif_knee = 3.0;  // index of the kink
constexpr int laif_top = 7;        // index from which the factor is LAIGR7
constexpr double laif_a = 1.7;     // terms of the logarithmic branch
constexpr double laif_b = 4.1;

// CO2 factor: compensation point and half-saturation by irradiance.
constexpr double co2_k_slope = 0.158;
constexpr double co2_k_base = 220;
constexpr double co2_gamma_base = 80;
constexpr double co2_gamma_slope = 0.036;
constexpr double co2_ref = 350;  // ppm at which the factor is 1

// Beet share by crop age, per cent.
constexpr double sh_amp = 27.0;
constexpr double sh_slope = 0.05;
constexpr int sh_mid = 75;            // d
constexpr double sh_c4 = 2.31e-05;    // used times 1e-4, per d⁴
constexpr double sh_base = 40.0;
constexpr double sh_stress = 60.0;    // weight of the stress memory
constexpr double sh_young = 60.0;     // youth term on the first growth day

// Daily exponent of the youth term.
constexpr int dec_day = 125;          // day of the year between early and late emergence
constexpr double dec_early = 0.9931;
constexpr double dec_a = 0.95;
constexpr double dec_b = 0.034;
constexpr double dec_c = 0.4;
constexpr int dec_mid = 133;          // day of the year

// Conversion of assimilates into dry matter by crop age.
constexpr double cb_a = 32.0;
constexpr double cb_b = 0.057;
constexpr int cl_age = 71;            // d between the two branches of the leaf conversion
constexpr double cl_e1 = 1.5;
constexpr double cl_e2 = 5.0;
constexpr double cl_k15 = 0.00106;    // cl_c15 per unit of the joining factor
constexpr double cl_k5 = 9.5e-6;      // cl_c5 per unit of the joining factor
constexpr double cl_k5_scaled = 9.5e-11;  // cl_k5 times the 1e-5 of the power-5 term
constexpr double cl_slope = 0.08;
constexpr int cl_mid = 100;           // d

// Respiration by PET times cover.
constexpr double rl_a = 0.019;
constexpr double rl_c = 0.015;
constexpr int rl_div = 3;             // mm
constexpr double rb_a = 0.032;
constexpr double rb_c = 0.025;
constexpr int rb_div = 3;             // mm

// Specific leaf weight.
constexpr double slw_up = 0.07;    // weight of the water deficit while it does not rise ...
constexpr double slw_down = 0.12;  // ... and while it rises
constexpr double slw_base = 0.06;
constexpr double slw_exp = 0.8;
constexpr double slw_slope = 0.00064;
constexpr int slw_age = 110;       // d
constexpr double slw_off = 0.063;
constexpr double et_pot_min = 0.001;  // mm; below it the season's ET ratio counts 0
constexpr int wdef_days = 10;         // d of the water-deficit mean

// Water of the day.
constexpr double et_act_min = 0.1;  // mm
constexpr double et_pot_min_day = 0.2;  // mm
constexpr double r_unstressed = 0.8;  // ET ratio above which the day counts as without stress

// Leaf area index.
constexpr double lai_init = 0.001;  // at sowing, and the floor
constexpr double lai_full_cover = 3.5;  // index of full ground cover
constexpr double lav_split = 50;    // leaf area value between the two branches
constexpr double lav_scale = 0.1;
constexpr double lai_rise_max = 0.15;  // per day
constexpr double cover_init = 0.001;   // per cent at sowing

// Cover handed to the soil.
constexpr double bedgrd_low = 0.1;    // a cover below this ...
constexpr double bedgrd_floor = 0.08; // ... is stored as this
constexpr double plantparm1_share = 0.9;

constexpr double c_per_co2 = 0.273;  // carbon per unit of assimilated CO2
constexpr double glob_per_irradiance = 8.64;  // J/cm² a day per W/m²

}  // namespace

// ---- pure pieces ------------------------------------------------------------------

double zr_temp_sum_gain(double dT) {
  if (!(dT > 0)) return 0;
  if (dT <= t_opt) return dT;
  // Above the optimum the day counts for little: from 1 down to 0 at the maximum.
  return std::max(0.0, 1 - (dT - t_opt) / (t_max - t_opt));
}

double zr_root_depth_cm(int g) {
  if (g <= root_age1) return root_sowing + root_gain1 * g / root_phase_days;
  if (g <= root_age2) return root_mid + root_gain2 * (g - root_age1) / root_phase_days;
  return root_max;
}

double zr_stress_weight(int j) {
  const double k = std::abs(j - wsen_lag);
  return wsen_scale * (wsen_c3 * k * k * k - wsen_c0);
}

double zr_assimilation_curve(double x) {
  if (x >= ph_sat) return ph_max;
  const double y = x - ph_off;
  return ph_c1 * y - ph_c2 * y * y + ph_c3 * y * y * y;
}

double zr_youth_exponent(int start_day) {
  if (start_day < dec_day) return dec_early;
  return dec_a - dec_b * std::atan(dec_c * (start_day - dec_mid));
}

// ---- the object ----------------------------------------------------------------------

zrkelmobj::~zrkelmobj() { close_result_file(); }

void zrkelmobj::set_variety(const zr_variety& v) {
  var = v;
  // LAIKNH is a share: at most 1, and 0 for anything not >= 0 (NaN included).
  if (var.laiknh > 1) var.laiknh = 1;
  if (!(var.laiknh >= 0)) var.laiknh = 0;
  laif_mid = var.laiknh * var.laigr7;
  laif_low = laif_mid / std::pow(laif_knee, laif_exp);
  laif_log = (var.laigr7 - laif_mid) / std::log(laif_a * laif_top - laif_b);
  // Both branches of the leaf conversion meet at crop age cl_age.
  const double v71 = (var.co2tmrb5 - std::atan((cl_age - cl_mid) * cl_slope) * var.co2tmrb6) /
                     (cl_k15 * std::pow(static_cast<double>(cl_age), cl_e1) -
                      cl_k5_scaled * std::pow(static_cast<double>(cl_age), cl_e2));
  cl_c15 = cl_k15 * v71;
  cl_c5 = cl_k5 * v71;
}

double zrkelmobj::leaf_area_factor(double lambda) const {
  if (lambda < laif_knee) return laif_low * std::pow(lambda, laif_exp);
  if (lambda <= laif_top) return laif_log * std::log(laif_a * lambda - laif_b) + laif_mid;
  return var.laigr7;
}

double zrkelmobj::leaf_conversion(int g) const {
  if (g <= cl_age) return cl_c15 * std::pow(g, cl_e1) - cl_c5 * 1e-5 * std::pow(g, cl_e2);
  return var.co2tmrb5 - var.co2tmrb6 * std::atan((g - cl_mid) * cl_slope);
}

double zrkelmobj::beet_conversion(int g) const { return var.co2tmrk1 / (cb_b * g + cb_a); }

// ---- the listing --------------------------------------------------------------------------

void zrkelmobj::open_result_file(const std::string& path) {
  close_result_file();
  result_path = path;
  files::detach_link(path);
  zr_result = std::fopen(path.c_str(), "wb");
  if (!zr_result) {
    subtext = " " + path;
    fatal_error(1);
  }
}

void zrkelmobj::close_result_file() {
  if (zr_result) std::fclose(zr_result);
  zr_result = nullptr;
}

void zrkelmobj::write_result_line(int d, double x, double a) {
  if (!zr_result) return;  // closed by the end of the crop
  // Fixed widths without separators; a wider number is written whole.
  const std::string line = real_to_str(3, d) + real_to_str2(5, 1, x) + real_to_str2(5, 1, a) +
                           real_to_str2(8, 1, stress_mem) + real_to_str2(8, 1, dm_beet) +
                           real_to_str2(8, 1, dm_leaf) + real_to_str2(5, 1, cover_pct) + "\n";
  // Flushed line by line: a run that ends without the end of the crop keeps
  // every day written.
  if (std::fputs(line.c_str(), zr_result) < 0 || std::fflush(zr_result) != 0) {
    close_result_file();
    subtext = " " + result_path;
    fatal_error(1);
  }
}

// ---- the day ----------------------------------------------------------------------------

void zrkelmobj::growth_step(sysstat& state, int d, double f, double I, double a, double x, double T) {
  n_massflow = 0;
  n_demand_total = 0;
  // The sowing day, and every day of a later calendar year, grows nothing.
  if (d <= start_day) {
    write_result_line(d, x, a);
    return;
  }

  temp_sum += zr_temp_sum_gain(T - t_base);
  dc_state = temp_sum;

  cover_pct = std::min(lai * 100 / lai_full_cover, 100.0);

  // PET over the cover of the day before.
  x *= state.ks.bedgrd;
  if (a < et_act_min) a = et_act_min;
  if (x < et_pot_min_day) x = et_pot_min_day;

  const int g = d - start_day;
  root_depth = std::min(zr_root_depth_cm(g) / 10, static_cast<double>(wtmax)) * 10;

  a = std::min(a, x);
  double r = a / x;
  if (r > r_unstressed) r = 1.0;
  const double s = (1 - r) * cover_pct / 100;

  // Stress memory: today's stress is crop day g, kept at (g - 1) mod wsen_days.
  stress_ring[static_cast<std::size_t>((g - 1) % wsen_days)] = s;
  stress_mem = 0;
  for (int j = 1; j <= std::min(g, wsen_days); ++j)
    stress_mem += zr_stress_weight(j) * stress_ring[static_cast<std::size_t>((g - j) % wsen_days)];

  const double L = leaf_area_factor(lai);
  const double K = co2_k_slope * I + co2_k_base;
  const double gamma = co2_gamma_base - co2_gamma_slope * I;
  const double fc = ((co2_ppm - gamma) / (K + co2_ppm - gamma)) / ((co2_ref - gamma) / (K + co2_ref - gamma));
  const double P = n_fac * L * fc * zr_assimilation_curve(x);
  const double A = (1 - stress_mem) * P * f;

  // Beet share in per cent, with a youth term that fades from its start
  // value on the first growth day (a term of 0 stays 0).
  if (d == start_day + 1) youth = sh_young;
  youth = std::pow(youth, zr_youth_exponent(start_day));
  double share = sh_amp * std::atan(sh_slope * (g - sh_mid)) + sh_c4 * 1e-4 * std::pow(g, 4.0) + sh_base +
                 sh_stress * stress_mem + youth;
  share = std::min(share, 100.0) / 100;

  const double beet = share * A;
  const double leaves = (1 - share) * A;
  const double c_b = beet_conversion(g);
  const double c_l = leaf_conversion(g);
  dm_beet = (pool_beet + beet) * c_b;
  dm_leaf = (pool_leaf + leaves) * c_l;
  const double resp_beet = std::max(0.0, (std::atan(x / rb_div - 1) * rb_a + rb_c) * dm_beet);
  const double resp_leaf = std::max(0.0, (std::atan(x / rl_div - 1) * rl_a + rl_c) * dm_leaf);
  pool_beet += beet - resp_beet;
  dm_mp = c_b * pool_beet / 10;
  pool_leaf += leaves - resp_leaf;
  dm_byp = c_l * pool_leaf / 10;

  et_act_sum += r <= r_unstressed ? a : x;
  et_pot_sum += x;

  const double m0 = wdef_mean;
  if (g > wdef_days) {
    for (int i = 1; i < wdef_days; ++i)
      wdef_hist[static_cast<std::size_t>(i)] = wdef_hist[static_cast<std::size_t>(i + 1)];
    wdef_hist[wdef_days] = 1 - r;
  } else {
    wdef_hist[static_cast<std::size_t>(g)] = 1 - r;
  }
  double sum = 0;
  for (int i = 1; i <= wdef_days; ++i) sum += wdef_hist[static_cast<std::size_t>(i)];
  wdef_mean = sum / wdef_days;

  // Specific leaf weight.
  const double q = et_pot_sum < et_pot_min ? 0 : et_act_sum / et_pot_sum;
  const double p = q != 0 ? std::pow(q, slw_exp) : 1;
  const double k = m0 >= wdef_mean ? slw_up : slw_down;
  const double sigma = p * std::atan((g - slw_age) * slw_slope + slw_off) + slw_base + wdef_mean * k;

  leaf_area_value = dm_leaf / sigma;
  const double lambda0 = lai;
  double lambda;
  if (leaf_area_value > lav_split)
    lambda = var.lai_f[5] -
             var.lai_f[1] * std::pow(var.lai_f[2] * std::abs(lav_scale * leaf_area_value - var.lai_f[4]), var.lai_f[3]);
  else
    lambda = var.lai_f[6] * lav_scale * leaf_area_value;
  if (lambda - lambda0 > lai_rise_max) lambda = lambda0 + lai_rise_max;
  if (lambda < lai_init) lambda = lai_init;
  lai = lambda;

  n_dem_beet = std::max(0.0, dm_beet * var.n_max_beet / 10 - n_mainprod);
  n_dem_leaf = std::max(0.0, dm_leaf * var.n_max_leaf / 10 - n_byprod);
  n_demand_total = n_dem_beet + n_dem_leaf;

  write_result_line(d, x, a);
}

void zrkelmobj::take_up_n(sysstat& state) {
  statrec& ks = state.ks;
  ks.wutief = nint(root_depth / 10);
  const int n = std::clamp(nint(ks.wutief), 0, 20);

  n_massflow = 0;
  for (int i = 1; i <= n; ++i)
    if (ks.bofeu[i] > 0)
      n_massflow += var.transko * ks.nin[i] * state.entz[i] / held_water(soil_profile.get(), ks.bofeu, i, i);
  n_upt_day = std::max(n_demand_total, n_massflow);

  // One kg N/ha per rooted layer stays in the soil.
  double v = -n;
  for (int i = 1; i <= n; ++i) v += ks.nin[i] + ks.amn[i];
  v = std::max(v, 0.0);
  n_upt_day = std::min(n_upt_day, v);

  for (int i = 1; i <= 20; ++i) state.n2crop[i] = 0;
  if (v > 0 && n_upt_day > 0) {
    for (int i = 1; i <= n; ++i) {
      const double u = (ks.nin[i] + ks.amn[i]) * n_upt_day / (n + v);
      if (u < ks.nin[i]) {
        ks.nin[i] -= u;
      } else {
        ks.amn[i] -= u - ks.nin[i];
        ks.nin[i] = 0;
      }
      state.n2crop[i] = u;
    }
  }

  n_upt_sum += n_upt_day;
  if (n_upt_day > 0 && n_dem_beet + n_dem_leaf > 0) {
    n_mainprod += n_dem_beet * n_upt_day / (n_dem_beet + n_dem_leaf);
    n_byprod += n_dem_leaf * n_upt_day / (n_dem_beet + n_dem_leaf);
  }
}

void zrkelmobj::grow_day(sysstat& state, Tmmtent* /*entry*/) {
  statrec& ks = state.ks;
  wettrec day_rec;
  day_rec.datum = sim_datum.datum;
  if (wetter) wetter->get_day(day_rec, false, nied_korr);

  plant_water_uptake(state, 1.0);
  growth_step(state, ks.tag, 1.0, day_rec.glob / glob_per_irradiance, state.aet, day_rec.pet, day_rec.lt);
  take_up_n(state);

  state.nupt = n_upt_day;
  ks.kumpflent = n_upt_sum;
  ks.bestho = nint(cover_pct);
  int_cap = cover_pct < 100 ? czep * ks.bestho : czep * 100;

  ks.bedgrd = cover_pct / 100;
  if (ks.bedgrd < bedgrd_low) ks.bedgrd = bedgrd_floor;
  if (ks.bedgrd > cover_max) {
    state.plantparm1 = plantparm1_share * ks.bedgrd;
    state.plantparm2 = 1 - ks.bedgrd;
    cover_max = ks.bedgrd;
  }

  n_total = n_upt_sum;
  c_byprod = n_byprod * leaf_cnr;
  hrec.dm_yld_mp = dm_beet / 10;
  hrec.dm_yld_byp = dm_leaf / 10;
  hrec.yld_x2 = -99;
  hrec.yld_x3 = leaf_area_value / 10;
  hrec.c_yld_mp = c_per_co2 * pool_beet;
  hrec.c_yld_byp = c_per_co2 * pool_leaf;
  hrec.n_yld_mp = n_total - n_byprod;
  hrec.n_yld_byp = n_byprod;
  hrec.n_yield = n_total;
  hrec.nat_yld_byp = leaf_area_value / 1000;
  hrec.nat_yld_mp = 2 * n_total;
}

void zrkelmobj::harvest(sysstat& state) {
  n_total = state.ks.kumpflent;
  plant_harvest(state);
}

void zrkelmobj::crop_end(sysstat& state) {
  plant_crop_end(state);
  close_result_file();
}

// ---- set-up ------------------------------------------------------------------------------

namespace {

// The variety record of "ZRPARM.dbf": "" and "*" take the first record,
// any other key the record whose first field holds it.
zr_variety read_variety(const std::string& data_path, const std::string& variant) {
  std::string path = files::join_path(files::normalise_dir(data_path), "sysdat/ZRPARM.dbf");
  if (auto found = files::find_below(data_path, "sysdat/ZRPARM.dbf")) path = *found;
  dbparm_file f = dbparm_open(path);
  std::string key = strip_blanks(variant);
  int recno = key.empty() || key == "*" ? 1 : 0;
  bool found = false;
  dbparm_goto(f, recno, key, found);
  if (!found) {
    dbparm_close(f);
    subtext = " ZRPARM.dbf: variety '" + key + "'";
    fatal_error(19);
  }
  zr_variety v;
  v.laigr7 = dbparm_real(f, "LAIGR7");
  v.laiknh = dbparm_real(f, "LAIKNH");
  v.co2tmrk1 = dbparm_real(f, "CO2TMRK1");
  v.co2tmrb5 = dbparm_real(f, "CO2TMRB5");
  v.co2tmrb6 = dbparm_real(f, "CO2TMRB6");
  for (int i = 1; i <= 6; ++i) v.lai_f[static_cast<std::size_t>(i)] = dbparm_real(f, "LAI_F" + std::to_string(i));
  v.n_min_beet = dbparm_real(f, "MIN_N_RK");
  v.n_max_beet = v.n_min_beet + dbparm_real(f, "DIFF_N_RK");
  v.n_min_leaf = dbparm_real(f, "MIN_N_RB");
  v.n_max_leaf = v.n_min_leaf + dbparm_real(f, "DIFF_N_RB");
  v.transko = dbparm_real(f, "TRANSKO");
  dbparm_close(f);
  return v;
}

double beet_leaf_cnr() {
  if (!opspa_tab || !opspa_tab->is_open()) throw ado_table_error("the organic-material table GVOOPSPA is not open");
  int key = 0;
  std::string name = "Rübenblatt";
  bool found = false;
  ado_table_find(*opspa_tab, key, name, found);
  if (!found) {
    subtext = " Rübenblatt";
    fatal_error(6);
  }
  return ado_table_value(*opspa_tab, "CNR");
}

}  // namespace

std::unique_ptr<zrkelmobj> init_zr_plant(sysstat& state, const std::string& variant, Tmmtent* sowing,
                                         const std::string& data_path, const std::string& result_path) {
  auto p = std::make_unique<zrkelmobj>();
  statrec& ks = state.ks;
  p->leaf_cnr = beet_leaf_cnr();
  p->open_result_file(files::resolve_case(files::join_path(files::normalise_dir(result_path), "ZRRESULT.txt")));
  p->init_plant(state, sowing);

  std::string key = variant;
  if (pflan_tab && pflan_tab->is_open() && pflan_tab->has_field("MODELL")) {
    const std::string modell = strip_blanks(pflan_tab->string_value("MODELL"));
    if (modell.size() > 7) key = upper_ascii(modell.substr(7, 1));
  }
  p->set_variety(read_variety(data_path, key));

  p->start_day = ks.tag;
  p->stress_ring.fill(0);
  p->wdef_hist.fill(1.0);
  p->cover_pct = cover_init;
  p->lai = lai_init;
  p->n_byprod = p->n_mainprod = p->n_total = 0;
  p->dm_mp = p->dm_byp = 0;
  ks.bedgrd = p->cover_pct / 100;
  ks.wutief = 1.0;
  ks.bestho = 1.0;
  ks.kumpflent = 0;
  ks.nvirt = 0;
  return p;
}

void register_sugar_beet() {
  register_crop_model(3, [](const crop_args& a) -> std::unique_ptr<plantobj> {
    return init_zr_plant(a.state, a.stand, a.entry, a.data_path, a.result_path);
  });
}
