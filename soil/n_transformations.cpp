/*
 * Moves nitrogen between the surface, ammonium and nitrate stores of the state and out of them by
 * leaching, drains and gas. The free functions do the arithmetic on plain values, except
 * capacity_transport, which changes the state it is given. The steps of boden feed them, book the
 * results and carry running values such as inhibitor time from call to call. Each step starts from
 * the nitrate the previous one left, so their order affects the result.
 */
#include "soil/n_transformations.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "frame/job_record.h"
#include "frame/model_utils.h"
#include "frame/run_options.h"
#include "soil/darcy.h"
#include "soil/soil_profile.h"
#include "soil/soil_turnover.h"
#include "soil/soil_water.h"

namespace {

// The Darcy model moves nitrate itself; every other water model leaves it to
// the turnover.
bool darcy_water() { return water_obj && water_obj->mode == "DARCY"; }

}  // namespace

// ---- arithmetic ----------------------------------------------------------------

double inhibitor_factor(double rate, double time) { return 1 - std::exp(-rate * time); }

double nitrified(double x, double nit1, double nit2, double rho, double nh4, double t) {
  // Saturates in nh4: small amounts react at about x·nit1·nh4·t/nit2, large ones at about
  // x·nit1·rho·t.
  const double r = x * nit1 * rho * nh4 * t / (rho * nit2 + nh4);
  return r >= nh4 ? nh4 : r;
}

double seasonal_deposition(int day, int pnr, double daily, double a, double b, double previous) {
  if (pnr < 0) return previous;
  const double base = pnr == 0 ? (1 - b) * daily : (1 + b) * daily;
  // With daily 0.1, a 0.6, b 0.2 and a crop, base is 0.12: 0.144 on days 121 to 303, 0.096
  // otherwise.
  return day >= 121 && day <= 303 ? base * 2 * a : base * 2 * (1 - a);
}

std::string immission_year_message(int year, double total) {
  return real_to_str2(4, 0, year) + ": total N-Immission =" + real_to_str2(5, 1, total) + " kg/ha";
}

double wash_in(double nobfl, double precipitation) { return std::min(nobfl, 5 * precipitation); }

nitrate_transport capacity_transport(sysstat& s, int n_lay, int drain_layer, const profil_t& mobile, double r,
                                     const soilprofil* profile) {
  statrec& ks = s.ks;
  nitrate_transport out;
  for (int l = 1; l <= 20; ++l) {
    if (l > n_lay) {
      s.nllay[l] = 0;
      continue;
    }
    ks.nin[l] += r;  // what came from above
    const double p = s.perko[l];
    const double w = fine_earth_share(profile, l) * ks.bofeu[l];  // mm, like the percolation
    if (l == drain_layer && s.drain_flow > 0) {
      const double q = s.drain_flow;
      // Percolation and drain share the same nitrate, so r is taken before the drained part is
      // subtracted. With 40 in the layer, mobile 1, p 10, q 10 and w 80, each takes 4 and 32 stay.
      r = p * ks.nin[l] * mobile[l] / (w + q + p);
      out.n_drain = ks.nin[l] * mobile[l] * q / (q + p + w);
      ks.nin[l] -= out.n_drain;
    } else {
      // Without downward percolation nothing moves, and 0 / 0 cannot arise in a dry layer.
      r = p > 0 ? p * ks.nin[l] * mobile[l] / (p + w) : 0;
    }
    ks.nin[l] -= r;
    s.nllay[l] = r;
  }
  // Layers below n_lay skip the update, so r still holds what layer n_lay passed on.
  out.n_leach = r;
  return out;
}

double denitrified(double nin, double dnz, double k_deni, double aos, double maxdeni) {
  // For nin 30, dnz 0.5, k_deni 0.1 and aos 2 the rate term is 3, the nitrate cap 27; a maxdeni of
  // 2 then decides.
  const double e = std::min({0.9 * nin, maxdeni, dnz * k_deni * nin * aos});
  return e > 0 ? e : 0;
}

n2o_factors n2o_split_factors(double wfps, double c_cum, double no3) {
  constexpr double pi = std::numbers::pi;
  n2o_factors f;
  f.f_wfps = 1.4 / std::pow(13.0, 17 / std::pow(13.0, 2.2 * wfps));
  f.f_co2 = 13 + 30.78 * std::atan(0.07 * pi * (c_cum - 13)) / pi;
  f.f_no3 = 25 * (1 - (0.5 + std::atan(0.01 * pi * (no3 - 190)) / pi));
  return f;
}

// Larger factors mean less N2O, so wet pores favour N2 and high nitrate favours N2O. The root
// needs f_co2 positive, which holds from c_cum 0 (about 0.9) upwards.
double n2o_of(double e, const n2o_factors& f) { return e / (std::sqrt(f.f_no3 * f.f_co2) * f.f_wfps + 1); }

// ---- the steps of the turnover ---------------------------------------------------

void boden::nitrification(sysstat& s) {
  statrec& ks = s.ks;
  double x[4] = {}, r[4] = {};
  for (int z = 1; z <= 3; ++z) {
    // The clock advances first, so the day's own active time already weakens the inhibition.
    inhib_time[z] += s.wmz[z];
    x[z] = inhibitor_factor(inhib_rate, inhib_time[z]);
    r[z] = nitrified(x[z], nit1, nit2, trd[z], ks.amn[z], s.wmz[z]);
    ks.amn[z] -= r[z];
    ks.nin[z] += r[z];
  }
  if (prmdlgf.dbg_table == "INH") {
    const int row = ++xla.xlalastline;
    xla.set_text(row, 1, day_to_date(ks.tag, ks.jahr));
    for (int z = 1; z <= 3; ++z) {
      const double v[] = {inhib_time[z], x[z], ks.amn[z], ks.nin[z], r[z]};
      // Zone 1 fills columns 2 to 6, zone 3 columns 12 to 16.
      for (int j = 0; j < 5; ++j) xla.set_number(row, 5 * z - 3 + j, v[j]);
    }
  }
}

void boden::n_deposition(sysstat& s) {
  statrec& ks = s.ks;
  if (parms_.seasonal) {
    if (ks.tag == 1) write_msg("seasonal partition of N-immissions activ");
    if (ks.pnr >= 0) immi_base = (ks.pnr == 0 ? 1 - parms_.im_bew : 1 + parms_.im_bew) * immi_daily;
    n_immi = seasonal_deposition(ks.tag, ks.pnr, immi_daily, parms_.im_som, parms_.im_bew, n_immi);
    immi_total += n_immi;
    if (ks.tag == 365) {
      write_msg(immission_year_message(ks.jahr, immi_total));
      immi_total = 0;
    }
  }
  // Deposition joins the surface store before the wash-in, so rain can carry it down the same day.
  ks.nobfl += n_immi;
  s.mDng_n += n_immi;

  const double r = wash_in(ks.nobfl, s.wett.niedk);
  ks.nobfl -= r;

  if (!darcy_water()) {
    const nitrate_transport t = capacity_transport(s, n_lay, prof_.drain_depth, mobile, r, &prof_);
    n_drain = t.n_drain;
    n_leach = t.n_leach;
  } else {
    // The flux model has moved the nitrate of the profile and computed the
    // leaching already; only the wash-in is left to place. The leaching is
    // what left the grid's layers, which are the turnover's: the state's
    // field holds what left the deep storage layers below them by now.
    ks.nin[1] += r;
    n_leach = darcy_leached();
  }
  s.ninauswasch = n_leach;
  s.n_drain = n_drain;
}

void boden::denitrification(sysstat& s) {
  statrec& ks = s.ks;
  double total = 0, n2o = 0;
  n2o_factors f;
  for (int z = 1; z <= 3; ++z) {
    const double e = denitrified(ks.nin[z], s.dnz[z], k_deni, ks.aos[z], maxdeni);
    total += e;
    // Subtracted before the split, which therefore sees the concentration of the remaining
    // nitrate.
    ks.nin[z] -= e;
    // The split depends on the zone's carbon mineralised since the start,
    // not on the day's.
    f = n2o_split_factors(std::min(1.0, ks.bofeu[z] / pv[z]), co2c_cum[z], ks.nin[z] / trd[z]);
    n2o_zone[z] = n2o_of(e, f);
    n2_zone[z] = e - n2o_zone[z];
    n2o += n2o_zone[z];
  }
  s.ngfv = total;
  n2o_day = n2o;
  n2_day = total - n2o;
  // Mass of CO2 per mass of C: 12 kg of carbon give 44 kg.
  co2_day = 44.0 / 12.0 * s.c_min;

  if (prmdlgf.dbg_table == "TRG") {
    const int row = ++xla.xlalastline;
    // After the loop f holds the factors of zone 3 only.
    const double v[] = {double(ks.tag), double(ks.jahr), f.f_no3,   f.f_co2,   f.f_wfps,
                        total,          s.dnz[1],        s.dnz[2],  s.dnz[3],  ks.nin[1] + ks.nin[2] + ks.nin[3]};
    for (int j = 0; j < 10; ++j) xla.set_number(row, j + 2, v[j]);
  }
}
