/*
 * Sets up a crop from its PLPTRAN.dbf record and then advances it one day at a time, turning
 * transpiration into dry matter. Each day runs in a fixed order: water uptake, dormancy, canopy, N
 * demand, N uptake, growth. The canopy therefore follows the dry matter and ripening left by the
 * previous growth day. N links the steps: the concentration reached yesterday slows today's growth
 * and limits the extra uptake, and the plant N caps the dry matter.
 */
#include "crops/transpiration_crop.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "platform/files.h"
#include "soil/horizon_hydraulics.h"
#include "soil/soil_profile.h"

namespace {

std::string str(double x, int w, int d) { return real_to_str2(w, d, x); }

constexpr double n_factor_low = 0.5;   // growth factor at the maximum N concentration
constexpr double ripen_rate = 0.002;   // per unit of temperature sum after maturity
constexpr double late_transp_share = 0.25;  // growth per mm of transpiration above t_eff, relative
constexpr double root_min = 1.0;       // dm

[[noreturn]] void parameter_error(const std::string& detail) {
  subtext = detail;
  fatal_error(5);
}

}  // namespace

// The early returns also cover x_low equal to x_high, so the division is reached only with x
// strictly between two different bounds.
double ramp_real(double x_low, double x_high, double x, double y_low, double y_high) {
  if (x <= x_low) return y_low;
  if (x >= x_high) return y_high;
  return y_low + (y_high - y_low) * (x - x_low) / (x_high - x_low);
}

// ---- set-up ------------------------------------------------------------------------

std::unique_ptr<trkplantobj> init_trk2_plant(sysstat& state, Tmmtent* entry, double scale,
                                             const std::string& data_path) {
  auto p = std::make_unique<trkplantobj>();
  statrec& ks = state.ks;
  // Must be read before init_plant; afterwards ks.pnr serves as the record number.
  p->new_sowing = ks.pnr == 0;
  p->init_plant(state, entry);
  p->transp_sum = 0;

  const std::string where = "PLPTRAN.dbf, crop " + std::to_string(ks.pnr);
  const std::string path =
      gorvo::platform::find_below(data_path, "sysdat/PLPTRAN.dbf")
          .value_or(gorvo::platform::join_path(gorvo::platform::normalise_dir(data_path), "sysdat/PLPTRAN.dbf"));
  // A missing file has already been reported by the reader; it finds no record.
  dbparm_file f = dbparm_open(path);
  int recno = ks.pnr;
  bool found = false;
  if (recno > 0) dbparm_goto(f, recno, p->trk_name, found);
  if (!found) {
    dbparm_close(f);
    parameter_error(where);
  }
  p->copt = dbparm_real(f, "COPT");
  p->cmin = dbparm_real(f, "CMIN");
  p->cmax = dbparm_real(f, "CMAX");
  p->ctox = dbparm_real(f, "CTOX");
  p->knsel = dbparm_real(f, "KNSEL");
  p->tm_bgmax = dbparm_real(f, "TM_BGMAX");
  p->ts_mat = dbparm_real(f, "TS_MAT");
  p->k_ndem = dbparm_real(f, "K_NDEM");
  p->t_eff = dbparm_real(f, "T_EFF");
  p->transko = dbparm_real(f, "TRANSKO");
  dbparm_close(f);
  // The start dry matter is the plant N at the optimal concentration.
  if (!(p->copt > 0)) parameter_error(where + ": COPT " + general_format(p->copt));

  p->tsum = 0;
  ks.nvirt = 0;
  ks.kumpflent = 1.0;
  p->plant_n = 1.0;
  // With COPT 0.04 the crop starts at 1 / 0.04 = 25, so the first day has no N deficit to make up.
  p->dm = p->plant_n / p->copt;
  p->transko *= scale;
  return p;
}

// ---- the day ---------------------------------------------------------------------------

void trkplantobj::trk2_n_demand(sysstat& state) {
  const statrec& ks = state.ks;
  n_extra = 0;
  if (ks.besruh) {
    n_demand_day = 0;
    return;
  }
  const double f = ncon < ctox ? 1.0 : ramp_real(ctox, cmax, ncon, 1.0, n_factor_low);
  // 500 degree-days past ts_mat give exp(-1) = 0.37, so ripen becomes 0.63 and the next canopy
  // update keeps 37 % of the cover.
  const double g = tsum > ts_mat ? std::exp(ripen_rate * (ts_mat - tsum)) : 1.0;
  ripen = 1 - g;

  const double t = state.wett.trans;
  // With t_eff 4 and 6 mm transpired, growth counts 4 + 0.25 * 2 = 4.5 mm.
  dm_day = t > t_eff ? (transko * t_eff + late_transp_share * transko * (t - t_eff)) * f : f * transko * t;
  // Call this once per day: a second call would count the day's transpiration twice.
  transp_sum += t;

  n_dem_day = copt * dm_day;
  if (copt * dm > plant_n) n_dem_day += (copt * dm - plant_n) * k_ndem;
  n_demand_day = ks.tag < ks.matanf ? n_dem_day : 0;
}

void trkplantobj::take_mass_flow_n(sysstat& state, const arr1<double, 20>& weights, double mass_flow) {
  const double wanted = knsel * mass_flow - state.nupt;
  if (!(wanted > 0) || !(mass_flow > 0)) return;
  statrec& ks = state.ks;
  double taken = 0;
  for (int i = 1; i <= 20; ++i) {
    if (weights[i] <= 0) continue;
    // Each layer gives its share of the mass flow, at most its nitrate; what one layer lacks is
    // not sought in the others.
    const double v = std::min(wanted * weights[i] / mass_flow, std::max(ks.nin[i], 0.0));
    ks.nin[i] -= v;
    state.n2crop[i] += v;
    taken += v;
  }
  state.nupt += taken;
}

void trkplantobj::grow_with_n(double uptake) {
  n_upt_day = uptake;
  plant_n += n_upt_day;
  // plant_n / cmin is the most dry matter the N can carry. With a limit of 1000 and dm_day 50, a
  // dm of 980 gives q = 0.4 and a dm of 1020 gives q = -0.4; both end at 1000. Without growth
  // potential dm stays as it is.
  const double q = dm_day > 0 ? std::min((plant_n / cmin - dm) / dm_day, 1.0) : 0.0;
  dm += dm_day * q;
  ncon = plant_n / dm;
}

void trkplantobj::trk2_grow_day(sysstat& state, Tmmtent* entry) {
  statrec& ks = state.ks;
  const syswett& wett = state.wett;

  plant_water_uptake(state, 1.0);
  day = ks.tag;

  // Dormancy of a winter crop: only the cold days decide, and leaving it
  // keeps the season's length.
  if (!ks.besruh && art == 2 && ks.forts == 0)
    ks.besruh = wett.lt < t_dormancy && wett.ltg < t_dormancy && wett.ltvg < t_dormancy;
  // Rest ends only when none of the three temperatures is below t_dormancy; the crop then grows on
  // the same day.
  if (ks.besruh && ks.forts == 1) {
    ks.besruh = wett.lt < t_dormancy || wett.ltg < t_dormancy || wett.ltvg < t_dormancy;
    if (!ks.besruh) start_vegetation(state, entry);
  }
  set_crop_factors(state);
  // A resting crop takes up nothing: yesterday's uptake must not count again.
  if (ks.besruh) {
    state.nupt = 0;
    return;
  }

  // A cool day only freezes canopy and roots; N uptake and growth below still run.
  if (wett.lt > t_growth) {
    const double r = tm_bgmax > 0 ? std::min(dm / tm_bgmax, 1.0) : 1.0;
    if (art == 2 && ks.forts == 0) {
      autumn_canopy(state);
    } else {
      ks.bedgrd = (1 - ripen) * r * bgmax;
      if (bhmax > ks.bestho) ks.bestho = bhmax * r;
    }
    int_cap = czep * ks.bedgrd * std::min(ks.bestho, height_cap);
    // Rooting stops deepening once the rounded depth reaches wtmax.
    if (wtmax > nint(ks.wutief)) {
      ks.wutief = wtmax * r;
      if (ks.wutief < root_min) ks.wutief = root_min;
    }
    if (ks.bedgrd < cover_min) ks.bedgrd = 0;
  }

  // The mass-flow terms of the rooted layers before the uptake: the uptake
  // returns their sum in `n_demand_day`.
  arr1<double, 20> weights{};
  // The clamp keeps the layer index within the 20 elements of the arrays.
  const int nl = std::clamp(nint(ks.wutief), 1, 20);
  for (int i = 1; i <= nl; ++i)
    if (state.entz[i] > 0 && ks.bofeu[i] > 0)
      weights[i] = std::max(ks.nin[i] + ks.amn[i] - 1, 0.0) * state.entz[i] /
                   held_water(soil_profile.get(), ks.bofeu, i, i);

  n_demand(state);
  plant_n_uptake(state, n_demand_day);
  if (ncon < cmax) take_mass_flow_n(state, weights, n_demand_day);

  grow_with_n(state.nupt);

  ks.kumpflent += state.nupt;
  n_upt_crop += state.nupt;
  // Added last, so today's ripening used the sum up to yesterday; days below zero lower it and
  // resting days leave it unchanged.
  tsum += wett.lt;
}

void trkplantobj::trk2_harvest(sysstat& state) {
  plant_harvest(state);
  write_msg("-> dbf NERT=" + n_offtake_text + " DMY=" + str(dm, 5, 1) + " NCON=" + str(ncon, 4, 2));
  // The value printed as TSUM is the transpiration sum in mm, not the temperature sum tsum.
  write_msg("-> dbf TSUM=" + str(transp_sum, 5, 1));
}

void register_transpiration_crop() {
  register_crop_model(2, [](const crop_args& a) -> std::unique_ptr<plantobj> {
    return init_trk2_plant(a.state, a.entry, a.scale, a.data_path);
  });
}
