#include "crops/crop_daily.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/model_utils.h"
#include "soil/soil_profile.h"
#include "soil/soil_water.h"

namespace {

// Water uptake.
constexpr double demand_low = 2.5;    // mm; up to it the stress factor rises with the demand ...
constexpr double demand_span = 17.5;  // ... then over this many mm more ...
constexpr double demand_high = 20;    // ... to the full capacity from here on
constexpr double pwp_share = 0.75;    // roots dry a layer down to this share of its wilting point
constexpr double unstressed = 0.99;   // stress factor above which a layer counts as unstressed
constexpr double share_floor = 1e-7;  // mm; smaller layer amounts count 0 in the rooting search
constexpr double supply_tolerance = 0.0005;  // relative supply a deeper rooting may lose
constexpr double demand_per_height = 0.004;  // transpiration demand per cm of crop height
constexpr double t_uptake_min = 2.0;  // °C; no water uptake below

// N uptake.
constexpr double n_keep = 1;            // kg N/ha of mineral N a layer keeps
constexpr double nitrate_weight = 2;    // of nitrate against ammonium in the share of ammonium
constexpr double amn_share_offset = 0.1;
constexpr double nin_keep = 0.1;        // kg N/ha of nitrate a layer keeps
constexpr double nin_take_min = 0.001;  // kg N/ha; less nitrate is not taken
constexpr double booking_tolerance = 1e-6;

// Crop factors, the autumn canopy of winter crops, dormancy and growth.
constexpr double plantparm1_max = 0.9;
constexpr double autumn_cover = 0.2;   // grown towards ...
constexpr double autumn_height = 10;   // cm
constexpr int autumn_days = 30;        // ... over these days from the start of vegetation
constexpr int dormancy_day = 365;      // winter crops rest from this day of the year at the latest

int layer_index(int layer) { return std::clamp(layer, 1, 20); }

// Relative root resistance of a layer (0 without a profile).
double root_resistance(int layer) {
  if (!soil_profile) return 0;
  return soil_profile->relrootres[static_cast<std::size_t>(layer_index(layer))];
}

// The water uptake reads the wilting point from the profile itself, which
// soil structure may have changed since the crop copied it.
double wilting_point(const base_plantobj& p, int layer) {
  return soil_profile ? soil_profile->pwp_layer[layer] : p.pwp[layer];
}

bool negative_or_nan(double v) { return std::isnan(v) || v < 0; }

}  // namespace

// ---- pure helpers ------------------------------------------------------------------

// The root profile has the shape of the soil's evaporation weights.
double root_fraction(int i, int n, double x) { return evaporation_weight(i, n, x); }

double water_stress_factor(double frac, double cap, double avail, double demand) {
  double g;
  if (demand <= demand_low)
    g = cap * frac / demand_low * demand;
  else if (demand < demand_high)
    g = (frac + (1 - frac) / demand_span * (demand - demand_low)) * cap;
  else
    g = cap;
  if (avail >= g) return 1;
  return g > 0 ? avail / g : 0;
}

double ramp_value(int start_day, int end_day, int day, double v_start, double v_end) {
  if (day <= start_day) return v_start;
  if (day >= end_day) return v_end;
  return v_start + (v_end - v_start) * (day - start_day) / (end_day - start_day);
}

// ---- roots ---------------------------------------------------------------------------

void base_plantobj::fill_root_table(double zetb) {
  root_start[1] = 1;
  for (int n = 2; n <= 20; ++n) root_start[n] = root_start[n - 1] + n - 1;
  for (int n = 1; n <= 20; ++n)
    for (int i = 1; i <= n; ++i) root_tab[n * (n - 1) / 2 + i] = root_fraction(i, n, zetb);
}

double base_plantobj::root_share(int i, int n) const {
  if (n < 1 || n > 20 || i < 1 || i > n) return 0;
  return root_tab[root_start[n] + i - 1];
}

void base_plantobj::limit_rooting_depth() {
  if (!soil_profile) return;
  const int d = soil_profile->get_profile_count2();
  if (wtmax > d) {
    wtmax = d;
    write_msg("restricted rooting depth=" + real_to_str(3, d) + " dm");
  }
}

// ---- water ---------------------------------------------------------------------------

void base_plantobj::root_water_uptake(double& uptake, int n, double demand, double cover, double xsi_value,
                                      sysstat& state) {
  profil_t& entz = state.entz;
  for (double& e : entz) e = 0;
  const double w0 = state.Infilt;
  n = std::min(n, 20);
  if (n <= 0 || cover < cover_min) return;
  if (w0 >= demand) {
    uptake = demand * cover;
    entz[1] = uptake;
    return;
  }

  uptake = w0 * cover;
  demand -= w0;
  arr1<double, 20> f{};
  for (int i = 1; i <= n; ++i) {
    const double p = pwp_share * wilting_point(*this, i);
    // Today's infiltration is water over the whole layer: in the fine earth
    // it stands for w0 / fine share of the content.
    const double fine = fine_earth_share(soil_profile.get(), i);
    const double w0_content = i == 1 ? layer_content(soil_profile.get(), 1, w0) : 0;
    double avail = std::max(0.0, state.ks.bofeu[i] - p - w0_content);
    double cap = fc[i] - p;
    const double frac = cap > 0 ? std::max(0.0, (xsi_value * fc[i] - p) / cap) : 0;
    avail *= fine;
    cap *= fine;
    f[i] = water_stress_factor(frac, cap, avail, demand);
  }

  if (n == 1) {
    entz[1] = f[1] * demand * cover;
    uptake += entz[1];
    entz[1] += w0 * cover;
    return;
  }

  // Depth of the unstressed top layers; the search stopping at layer n
  // counts all n layers.
  int m = n;
  for (int i = 1; i <= n - 1; ++i)
    if (f[i] <= unstressed) {
      m = i - 1;
      break;
    }

  if (m > 0) {
    for (int i = 1; i <= m; ++i) {
      entz[i] = root_share(i, m) * demand * cover;
      uptake += entz[i];
    }
  } else {
    // Layer 1 is stressed: root deeper while the relative supply holds. The
    // layers of the depth kept take the amounts of the search's last pass.
    arr1<double, 20> s{};
    double best = 0;
    int k = 0;
    m = 0;
    do {
      ++k;
      double sum = 0;
      for (int i = 1; i <= k; ++i) {
        s[i] = f[i] * root_share(i, k) * demand * cover;
        if (s[i] < share_floor) s[i] = 0;
        sum += s[i];
      }
      const double r = sum / demand / cover;
      if (r < best - supply_tolerance) break;
      best = r;
      m = k;
    } while (m < n);
    for (int i = 1; i <= m; ++i) {
      entz[i] = s[i];
      uptake += entz[i];
    }
  }
  entz[1] += w0 * cover;
}

void base_plantobj::plant_water_uptake(sysstat& state, double factor) {
  const statrec& ks = state.ks;
  const double h = std::min(ks.bestho, height_cap);
  const double demand = state.trnsp_soll * (1 + demand_per_height * h) * factor;
  int n = std::min(nint(ks.wutief), 20);
  if (state.wett.lt < t_uptake_min) n = 0;
  double uptake = 0;
  root_water_uptake(uptake, n, demand, ks.bedgrd, xsi, state);
  state.wett.trans = uptake;
  const double potential = demand * ks.bedgrd;
  state.wett.trstr = potential > 0 ? uptake / potential : 1;
  if (soil_answers && water_obj) water_obj->give_crop_water(state);
}

void base_plantobj::canopy_interception(sysstat& state) { plantobj::interception(state); }

// ---- nitrogen -------------------------------------------------------------------------

void base_plantobj::plant_n_uptake(sysstat& state, double& demand) {
  statrec& ks = state.ks;
  const int nl = std::clamp(nint(ks.wutief), 1, 20);

  double supply = 0;     // mineral N above 1 kg N/ha in layers with water uptake
  double mass_flow = 0;
  double weight_sum = 0;
  arr1<double, 20> w{};
  for (int i = 1; i <= nl; ++i) {
    if (state.entz[i] > 0) {
      const double a = std::max(ks.nin[i] + ks.amn[i] - n_keep, 0.0);
      supply += a;
      // The roots take entz of the water the layer holds (its fine earth's).
      mass_flow += a * state.entz[i] / held_water(soil_profile.get(), ks.bofeu, i, i);
      w[i] = a * state.entz[i];
      weight_sum += w[i];
    }
  }

  demand = std::min(demand, supply);
  double rest = 0;  // what a layer could not give, carried down
  if (demand > 0) {
    for (int i = 1; i <= nl; ++i) {
      state.n2crop[i] = 0;
      const double before = ks.amn[i] + ks.nin[i];
      if (state.entz[i] > 0) {
        const double u = demand * w[i] / weight_sum + rest;
        double h = u * ks.amn[i] / (ks.amn[i] + nitrate_weight * ks.nin[i] + amn_share_offset);
        h = std::max(std::min(h, ks.amn[i] - n_keep), 0.0);
        ks.amn[i] -= h;
        double v = std::min(ks.nin[i] - nin_keep, u - h);
        if (v < nin_take_min) v = 0;
        if (ks.nin[i] - v > 0)
          ks.nin[i] -= v;
        else
          v = 0;
        rest = u - h - v;
        if (rest > 0) {
          const double x = std::min(rest, ks.amn[i]);
          ks.amn[i] -= x;
          rest -= x;
        }
      }
      state.n2crop[i] = before - ks.amn[i] - ks.nin[i];
    }
  }

  for (int i = 1; i <= nl; ++i)
    if (negative_or_nan(ks.nin[i]) || negative_or_nan(ks.amn[i])) {
      write_msg("Fehler gefunden(Pflanze): Nan < 0 am " + day_to_date(ks.tag, ks.jahr));
      subtext = " layer " + std::to_string(i);
      fatal_error(17);
    }

  // A demand of 0 or less takes nothing: the crop never books N it did not take.
  state.nupt = demand > 0 ? demand - rest : 0;
  double booked = 0;
  for (int i = 1; i <= nl; ++i) booked += state.n2crop[i];
  if (std::fabs(booked - state.nupt) > booking_tolerance) state.n2crop[1] = state.nupt;
  demand = mass_flow;
}

// ---- the common day step ------------------------------------------------------------------

void base_plantobj::find_harvest_day(sysstat& state, Tmmtent* entry) {
  statrec& ks = state.ks;
  const Tmmtent* n = entry;
  while (n && n->mmt.datum != schedule_end_mark && n->mmt.code != 2) n = n->next;
  if (!n || n->mmt.datum == schedule_end_mark)
    ks.vegend = ks.veganf + nint(vegdau);
  else
    ks.vegend = sdate_to_daynr(n->mmt.datum);
  ks.matanf = ks.vegend - matanf;
}

void base_plantobj::start_vegetation(sysstat& state, Tmmtent* entry) {
  statrec& ks = state.ks;
  ks.veganf = day;
  if (art == 2) ks.apool = ks.kumpflent;
  ks.tempanf = tempanf + day;
  ks.dbgmax = dbgmax + day;
  find_harvest_day(state, entry);
}

void base_plantobj::set_crop_factors(sysstat& state) const {
  const statrec& ks = state.ks;
  if (ks.pnr != 0 && (art != 2 || ks.forts != 0)) {
    state.plantparm1 = ramp_value(ks.tempanf, ks.dbgmax, day, 0, plantparm1_max);
    state.plantparm2 = ramp_value(ks.tempanf, ks.dbgmax, day, 1, 0);
  } else {
    state.plantparm1 = 0;
    state.plantparm2 = 1;
  }
}

void base_plantobj::autumn_canopy(sysstat& state) const {
  statrec& ks = state.ks;
  if (ks.bedgrd < autumn_cover) ks.bedgrd = ramp_value(ks.veganf, ks.veganf + autumn_days, day, 0, autumn_cover);
  if (ks.bestho < autumn_height) ks.bestho = ramp_value(ks.veganf, ks.veganf + autumn_days, day, 0, autumn_height);
}

void base_plantobj::plant_day_step(sysstat& state, Tmmtent* entry) {
  statrec& ks = state.ks;
  const syswett& wett = state.wett;

  plant_water_uptake(state, 1.0);
  if (!ks.besruh) ++days_active;
  day = ks.tag;

  // Dormancy of winter crops: entered on the first cold day (or on day 365)
  // before winter, left on the first warm day after it.
  if (!ks.besruh && art == 2 && ks.forts == 0)
    ks.besruh = (wett.lt < t_dormancy && wett.ltg < t_dormancy && wett.ltvg < t_dormancy) || day == dormancy_day;
  if (ks.besruh) state.nupt = 0;
  if (ks.besruh && ks.forts == 1) {
    ks.besruh = wett.lt < t_dormancy || wett.ltg < t_dormancy || wett.ltvg < t_dormancy;
    if (!ks.besruh) {
      start_vegetation(state, entry);
      veg_days = ks.vegend - ks.veganf;
      state.fvirt = season_curve(ks.vegend, ks.veganf, steil, vegdau);
      if (!(state.fvirt > 0)) {
        // A season of no length: the target stays as it is.
        write_msg(day_to_date(ks.tag, ks.jahr) + ": " + name + ": season curve not positive after dormancy; 1 used");
        state.fvirt = 1;
      }
      ks.nvirt /= state.fvirt;
    }
  }

  set_crop_factors(state);

  if (ks.besruh) return;

  if (wett.lt > t_growth) {
    if (art == 2 && ks.forts == 0) {
      autumn_canopy(state);
    } else {
      if (day < ks.matanf)
        ks.bedgrd = std::min(ks.bedgrd + cover_rate, bgmax);
      else if (matanf > 0)
        ks.bedgrd = std::max(ks.bedgrd - cover_decline, 0.0);
      if (bhmax > ks.bestho) ks.bestho = std::min(ks.bestho + height_rate, static_cast<double>(bhmax));
    }
    int_cap = czep * ks.bedgrd * std::min(ks.bestho, height_cap);

    // Roots grow by one day's rate, slowed by the resistance of the layers
    // they are in and enter.
    if (nint(root_pot) < wtmax) {
      root_pot = std::min(ks.wutief + root_rate, static_cast<double>(wtmax));
      const double reach = ks.wutief + (1 - root_resistance(std::max(1, nint(ks.wutief)))) * root_rate;
      const int k = static_cast<int>(std::ceil(std::min(reach, static_cast<double>(wtmax))));
      ks.wutief = std::min(ks.wutief + (1 - root_resistance(k)) * root_rate, static_cast<double>(wtmax));
    }
    if (ks.bedgrd < cover_min) ks.bedgrd = 0;
  }

  double d = n_demand_day;
  n_uptake(state, d);
  state.nupt += n_extra;
  ks.kumpflent += state.nupt;
  n_upt_crop += state.nupt;
  ++days_since_cut;
}
