#include "soil/soil_water.h"

#include <algorithm>
#include <cmath>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "soil/darcy.h"
#include "soil/soil_profile.h"

std::unique_ptr<BWTVSS> water_obj;

namespace {

// The run's start status, kept for the start moisture of the Darcy model.
statrec* start_status = nullptr;

}  // namespace

double evaporation_weight(int i, int k, double x) {
  if (i < 1 || i > k) return 0;
  if (k == 1) return 1;
  const double kd = k, id = i;
  if (std::fabs(x) <= 0.001) return 2 / kd - (2 * id - 1) / (kd * kd);
  const double num = std::log((kd + x * id) / (kd + x * (id - 1))) - x / (kd * (1 + x));
  const double den = std::log(1 + x) - x / (1 + x);
  return num / den;
}

// ---- set-up ----------------------------------------------------------------------

BWTVSS::BWTVSS(const soilprofil& profile, const water_parms& parms, statrec& start, const std::string& water_mode,
               bool lysimeter)
    : profile_(&profile) {
  pond = lysimeter;
  if (pond) write_msg("lysimeter recognised");
  mode = water_mode;
  write_msg("water dynamics: " + mode);

  n_lay = std::clamp(profile.layer_count, 0, 20);
  nunb = std::clamp(nint(parms.nunb), 0, n_lay);
  for (double& m : marked) m = 0;

  // Weights for every depth a profile can have, not only the shallow ones,
  // so that any NUNB up to the layer count finds its row.
  w_off[1] = 1;
  for (int k = 2; k <= max_depth; ++k) w_off[k] = w_off[k - 1] + k - 1;
  for (int k = 1; k <= max_depth; ++k)
    for (int i = 1; i <= k; ++i) evap_w[static_cast<std::size_t>(w_off[k] + i)] = evaporation_weight(i, k, parms.zetu);

  water_copy_profile();

  if (profile.hydromorphic && n_lay >= 1) {
    gw_layer = n_lay;
    gw_coeff = profile.ks_hydromorphic;
    perc_coeff[n_lay] = 0;
    if (n_lay >= 2) perc_coeff[n_lay - 1] = 0;
    start.bofeu[n_lay] = sat[n_lay];
  }
}

void BWTVSS::water_copy_profile() {
  const soilprofil& p = *profile_;
  for (int i = 1; i <= 20; ++i) {
    fc[i] = p.fc_layer[i];
    pwp[i] = p.pwp_layer[i];
    sat[i] = p.pv_layer[i];
    perc_coeff[i] = p.k_drain[i];
  }
  // The saturated zone keeps its own outflow rule after a new copy too.
  if (gw_layer >= 1) {
    perc_coeff[gw_layer] = 0;
    if (gw_layer >= 2) perc_coeff[gw_layer - 1] = 0;
  }
}

double BWTVSS::fine_share(int i) const { return fine_earth_share(profile_, i); }

double BWTVSS::content_of(int i, double water) const { return layer_content(profile_, i, water); }

void BWTVSS::get_pwp(int layer, double& out) const {
  if (layer < 1 || layer > n_lay) {
    add_message("BWTVSS.get_pwp: unbelegtes Bodensegment", 2);
    return;
  }
  out = pwp[layer];
}

void BWTVSS::get_fc(int layer, double& out) const {
  if (layer < 1 || layer > n_lay) {
    add_message("BWTVSS.get_pwp: unbelegtes Bodensegment", 2);
    return;
  }
  out = fc[layer];
}

double BWTVSS::water_tension(int i, double theta) const {
  if (i < 1 || i > 20) return 0;
  const retention_rec& r = profile_->retention[i];
  double x = theta / 100;
  if (x <= 0) x = 1e-6;  // a dry layer reads as nearly dry, never as a division by 0
  if (r.m <= 0 || r.n <= 0 || r.alpha <= 0) return 0;
  const double s = std::pow(r.theta_s / x, 1 / r.m);
  return s > 1 ? std::pow(s - 1, 1 / r.n) / r.alpha : 0;
}

// ---- pre-step ----------------------------------------------------------------------

void BWTVSS::pre_step(sysstat& st) {
  st.ae_srf = 0;
  n_evap = nunb;
  for (double& r : plant_req) r = 0;
  plant_asked = 0;
  answered = false;
  surface_water(st);
  soil_evaporation(st);
  st.trnsp_soll = transp_pot;
}

void BWTVSS::surface_water(sysstat& st) {
  statrec& ks = st.ks;
  syswett& w = st.wett;
  et_day = 0;
  evap_sum = 0;
  infil = 0;
  icpt = 0;
  n_evap = nunb;

  if (w.lt <= 0.5)
    snow_accumulate(st);
  else if (ks.snow <= 0)
    infil = st.Infilt;
  else
    snow_melt(st);

  // Infiltration is water over the whole layer; it raises the content of
  // the fine earth by infil / fine share.
  const double mixed = ks.bofeu[1] + content_of(1, infil);
  if (mixed != 0) marked[1] = marked[1] * ks.bofeu[1] / mixed;

  if (!pond && ks.botem[1] <= -0.5) {
    // Frozen soil takes nothing in.
    st.obflflux = infil;
    infil = 0;
  } else {
    add_layer_water(profile_, ks.bofeu, 1, infil);
  }
  st.Infilt = infil;

  transp_pot = w.pet;
  icpt = ks.szep;
  // On a dry day the store evaporates at most the day's interception
  // demand; clearing it as well would lose the rest, which no flux carries
  // off. It stays on the canopy for the next day.
  if (icpt > 0) {
    const double evaporated = icpt < w.pei ? icpt : w.pei;
    evap_sum = evaporated;
    st.ae_srf += evaporated;
    ks.szep = std::max(0.0, ks.szep - evaporated);
    // What the store evaporates is no longer demanded of the crop; once the
    // store covers the whole interception demand nothing is left.
    if (w.pei > 0) transp_pot = std::max(0.0, 1 - icpt / w.pei) * w.pet;
  }
}

void BWTVSS::snow_accumulate(sysstat& st) {
  statrec& ks = st.ks;
  st.Infilt = 0;
  ks.snow += st.wett.niedk + ks.szep + ks.speisch;
  ks.szep = 0;
  ks.speisch = 0;
  if (ks.snow > 0) {
    evap_sum = std::min(ks.snow, st.wett.pe);
    ks.snow -= evap_sum;
    n_evap = 0;
    st.ae_srf += evap_sum;
  }
}

void BWTVSS::snow_melt(sysstat& st) {
  statrec& ks = st.ks;
  syswett& w = st.wett;
  const double lt = w.lt;
  // Vapour pressure of the air above that of ice at 0 °C (hPa), as mm.
  const double v = ((6.114 + 0.42852 * lt + 0.018885 * lt * lt) * w.rf / 100 - 6.114) * 0.864 / 0.67;
  et_day = 0;
  w.pet = 0;
  infil = st.Infilt;
  if (v < 0) {
    evap_sum = std::min(-v / 2.84, ks.snow);  // sublimation: 2.84 = 2.51 + 0.33
    ks.snow -= evap_sum;
  } else if (v > 0) {
    infil += v / 2.51;  // condensation
    evap_sum = -v / 2.51;
  }
  const double melt = (v + 0.864 * lt + 0.0042 * w.niedk * lt) / 0.33;
  if (melt > 0) {
    const double m = std::min(melt, ks.snow);
    ks.snow -= m;
    infil += m;
  }
  // The pack holds no liquid water.
  const double hold = 0 * ks.snow;
  const double liquid = ks.speisch + infil;
  if (liquid > hold) {
    infil = liquid - hold;
    ks.speisch = hold;
  } else {
    infil = 0;
    ks.speisch = liquid;
  }
  if (evap_sum > 0) w.pet = evap_sum;
  // The pack's sublimation, or the vapour it takes in (below 0), is the
  // snow's evaporation of the day as on a cold day: part of the
  // evapotranspiration that did not pass the crop.
  st.ae_srf += evap_sum;
  n_evap = 0;
  ks.szep = 0;
  st.Infilt = infil;
}

void BWTVSS::soil_evaporation(sysstat& st) {
  evap_soil = 0;
  evap_soil = withdraw_layers(st, st.wett.pe, 1 - st.ks.bedgrd, n_evap);
  evap_sum += evap_soil;
  for (int i = 1; i <= n_lay; ++i) evap_layer[i] = st.entz[i];
}

double BWTVSS::withdraw_layers(sysstat& st, double demand, double factor, int depth) {
  profil_t& entz = st.entz;
  const profil_t& bofeu = st.ks.bofeu;
  for (int i = 1; i <= n_lay; ++i) entz[i] = 0;
  depth = std::min(depth, n_lay);
  if (depth <= 0 || factor < 0.001) return 0;

  if (infil >= demand) {
    entz[1] = demand * factor;
    return entz[1];
  }

  const double d = demand - infil;
  arr1<double, 20> y{};
  for (int i = 1; i <= depth; ++i) {
    const double a = std::max(0.0, bofeu[i] - pwp[i] - (i == 1 ? content_of(1, infil) : 0));
    const double c = fc[i] - pwp[i];
    y[i] = a >= c ? 1 : (c > 0 ? a / c : 0);
  }

  if (depth == 1) {
    entz[1] = d * y[1] * factor;
  } else {
    int k = depth;  // wet depth: the layers above the first one that is not wet
    for (int i = 1; i <= depth - 1; ++i)
      if (y[i] <= 0.99) {
        k = i - 1;
        break;
      }
    if (k > 0) {
      for (int i = 1; i <= k; ++i) entz[i] = d * weight(i, k) * factor;
    } else {
      // Layer 1 is dry: go deeper while the weighted availability holds.
      // The amounts of the depth last accepted are the ones withdrawn.
      double ref = 0;
      int accepted = 0;
      arr1<double, 20> take{};
      for (int j = 1; j <= depth; ++j) {
        arr1<double, 20> u{};
        double sum = 0;
        for (int i = 1; i <= j; ++i) {
          u[i] = d * y[i] * weight(i, j) * factor;
          if (u[i] < 1e-7) u[i] = 0;
          sum += u[i];
        }
        const double r = sum / d / factor;
        if (r < ref - 0.0005) break;
        ref = r;
        accepted = j;
        take = u;
      }
      for (int i = 1; i <= accepted; ++i) entz[i] = take[i];
    }
  }

  entz[1] += infil * factor;
  double total = 0;
  for (int i = 1; i <= n_lay; ++i) total += entz[i];
  return total;
}

// ---- check and step ------------------------------------------------------------------

void BWTVSS::check_plant_water(sysstat& st) {
  if (answered) return;
  plant_asked = 0;
  for (int i = 1; i <= n_lay; ++i) plant_asked += st.entz[i];
  for (int i = 1; i <= n_lay; ++i) {
    if (st.ks.bofeu[i] - content_of(i, st.entz[i]) <= 0.6 * pwp[i]) {
      write_msg(day_to_date(st.ks.tag, st.ks.jahr) + " Lyr" + std::to_string(i) +
                ": impossible plant water request ");
      plant_req[i] = 0;
    } else {
      plant_req[i] = st.entz[i];
    }
  }
}

void BWTVSS::give_crop_water(sysstat& st) {
  if (st.wett.inkub) return;
  if (!answered) {
    check_plant_water(st);
    transp_sum = 0;
    for (int i = 1; i <= n_lay; ++i) {
      transp_sum += plant_req[i];
      st.entz[i] = plant_req[i] + evap_layer[i];
    }
    // The Darcy cut is known only from the day's solution; the capacity
    // model gives every accepted request whole.
    if (mode == "DARCY") darcy_solve(st, false);
    answered = true;
  }
  crop_water_given(st);
  for (int i = 1; i <= n_lay; ++i) st.entz[i] = plant_req[i];
}

void BWTVSS::step(sysstat& st) {
  statrec& ks = st.ks;
  if (st.wett.inkub) {
    const double water = st.wett.theta_opt ? sat[1] / 2 : st.wett.theta;
    for (double& b : ks.bofeu) b = water;
    return;
  }

  const bool solved = answered && mode == "DARCY";
  // A solved day keeps its sum of what the cut left the crop.
  if (!solved) transp_sum = 0;
  for (int i = 1; i <= n_lay; ++i) {
    if (!solved) transp_sum += plant_req[i];
    st.entz[i] = plant_req[i] + evap_layer[i];
  }

  if (solved) {
    darcy->finish_day(st);
  } else if (mode == "DARCY") {
    darcy_solve(st, true);
  } else {
    kogl_cascade(st);
    for (int i = 1; i <= n_lay; ++i) st.tension[i] = water_tension(i, ks.bofeu[i]);
  }
  // The crop was told when it asked.
  if (!answered) crop_water_given(st);

  if (n_lay >= 1) {
    st.w_marked = marked[n_lay];
    st.grndwssrbldng = st.perko[n_lay];
  }
  et_day = evap_sum + transp_sum;
  st.wett.wbil = infil - evap_soil - transp_sum;
  if (n_lay == 20) {
    const double held = fine_share(20) * ks.bofeu[20];  // mm, like the uptake
    deep_uptake_share = held != 0 ? st.entz[20] / held : 0;
  }
  st.aet = et_day;
  transp_def = st.trnsp_soll - st.aet;
}

void BWTVSS::darcy_solve(sysstat& st, bool whole_day) {
  if (!darcy) {
    subtext = ": water mode DARCY without a Darcy grid";
    fatal_error(50);
  }
  // The day's withdrawals are water of the whole layer, as the day's
  // evapotranspiration reports them; the grid takes them so.
  double withdrawn = 0;
  for (int i = 1; i <= n_lay; ++i) withdrawn += st.entz[i];
  if (whole_day)
    darcy->day(st, st.Infilt - withdrawn);
  else
    darcy->solve_water(st, st.Infilt - withdrawn);
  // A dried-out top gives less than was asked of it: the soil evaporates
  // less first, then the crop's uptake is cut, so that the day's
  // evapotranspiration is the water that left the soil.
  double shortfall = darcy->unmet;
  if (!(shortfall > 0)) return;
  const double less_evaporation = std::min(shortfall, evap_soil);
  if (evap_soil > 0) {
    const double kept = (evap_soil - less_evaporation) / evap_soil;
    for (int i = 1; i <= n_lay; ++i) evap_layer[i] *= kept;
  }
  evap_soil -= less_evaporation;
  evap_sum -= less_evaporation;
  shortfall -= less_evaporation;
  if (shortfall > 0 && transp_sum > 0) {
    const double less_transpiration = std::min(shortfall, transp_sum);
    const double kept = (transp_sum - less_transpiration) / transp_sum;
    for (int i = 1; i <= n_lay; ++i) plant_req[i] *= kept;
    transp_sum -= less_transpiration;
  }
  // The layers' withdrawals are what left the soil.
  for (int i = 1; i <= n_lay; ++i) st.entz[i] = plant_req[i] + evap_layer[i];
}

void BWTVSS::crop_water_given(sysstat& st) {
  // The crop transpires the water the soil gave it, no more: what the check
  // refused and what a dried-out top could not give is taken from the
  // crop's transpiration and from the ratio to its demand in the same share.
  if (!(plant_asked > 0) || !(transp_sum < plant_asked)) return;
  const double share = std::max(0.0, transp_sum) / plant_asked;
  st.wett.trans *= share;
  st.wett.trstr *= share;
}

void BWTVSS::kogl_cascade(sysstat& st) {
  statrec& ks = st.ks;
  profil_t& perko = st.perko;
  // The cascade counts in mm of water over the whole layer: what the fine
  // earth holds (s), its field capacity and its pores.
  profil_t s{}, fc_mm{}, sat_mm{};
  for (int i = 1; i <= n_lay; ++i) {
    s[i] = fine_share(i) * ks.bofeu[i];
    fc_mm[i] = fine_share(i) * fc[i];
    sat_mm[i] = fine_share(i) * sat[i];
  }
  st.drain_flow = 0;
  drain_day = 0;
  const double g = 1 + 0.77 * std::sin(0.0172024 * (ks.tag - 105));  // seasonal factor
  sat_top = 0;
  double q = 0;  // inflow from above
  gw_uptake = 0;

  for (int i = 1; i <= 20; ++i) {
    perko[i] = 0;
    if (i > n_lay) {
      if (i != gw_layer) perko[i] = q;
      continue;
    }
    const double r = perc_coeff[i] * g;
    s[i] = s[i] + q - st.entz[i];
    if (i > 1 && s[i] != 0) marked[i] = ((s[i] - q) * marked[i] + q * marked[i - 1]) / s[i];

    // The fine earth drains as it would without stones; the layer passes
    // on its share of that.
    const double e = ks.bofeu[i] - fc[i];
    if (e <= 0.0001 || ks.botem[i] < 0 || (i < 20 && ks.bofeu[i + 1] >= sat[i + 1]))
      q = 0;
    else
      q = fine_share(i) * e * (e * r) / (e * r + 1);

    double drained = 0;
    if (i == profile_->drain_depth && q > 0) {
      drained = q * profile_->drain_effect;
      q -= drained;
      st.drain_flow = drained;
      drain_day = drained;
    }
    s[i] -= q + drained;
    perko[i] = q;
    if (fine_share(i) > 0 && s[i] >= sat_mm[i]) sat_top = i;
  }

  if (sat_top > 1) {
    gw_excess = s[sat_top - 1] - fc_mm[sat_top - 1];
    for (int i = sat_top; i <= gw_layer - 1; ++i) gw_excess += s[i] - fc_mm[i];
    double budget = gw_coeff * gw_excess;
    double above = 0;
    for (int i = sat_top; i <= gw_layer - 1; ++i) {
      const double t = std::min(s[i] - fc_mm[i], budget);
      s[i] -= t;
      budget -= t;
      perko[i] = t + above;
      above = perko[i];
    }
  }

  if (gw_layer > 0) {
    // The water table keeps the layer's pores filled; the stones hold none.
    s[gw_layer] = sat_mm[gw_layer];
    gw_uptake = st.entz[gw_layer];
    perko[gw_layer] = (gw_layer > 1 ? perko[gw_layer - 1] : 0) - gw_uptake;
  }

  if (sat_top > 0) {
    double x = 0;  // water above saturation, pushed upward
    for (int i = sat_top; i >= 1; --i) {
      s[i] += x;
      if (s[i] > sat_mm[i]) {
        x = s[i] - sat_mm[i];
        s[i] = sat_mm[i];
      } else {
        x = 0;
      }
    }
    if (x > 0) {
      const double t = s[1] + x;
      const double held = fine_share(1) * (srf_wret ? 40.667 + 0.592 * fc[1] : sat[1]);
      const double runoff = std::max(0.0, t - held);
      s[1] = t - runoff;
      st.obflflux += runoff;
      if (pond) {
        s[1] += st.obflflux;
        st.obflflux = 0;
      }
    }
  }

  for (int i = 1; i <= n_lay; ++i) ks.bofeu[i] = content_of(i, s[i]);
}

// ---- the run's object ----------------------------------------------------------------

std::unique_ptr<BWTVSS> bwtvss_create(statrec& start, const std::string& mode, bool lysimeter) {
  if (!soil_profile) {
    subtext = ": no soil profile for the water object";
    fatal_error(50);
  }
  if (!parmsatz) throw ado_table_error("GVOAPARM: no parameter set for XSI, NUNB, ZETU, ZETB");
  water_parms p;
  p.xsi = ado_table_value(*parmsatz, "XSI");
  p.nunb = ado_table_value(*parmsatz, "NUNB");
  p.zetu = ado_table_value(*parmsatz, "ZETU");
  p.zetb = ado_table_value(*parmsatz, "ZETB");
  auto w = std::make_unique<BWTVSS>(*soil_profile, p, start, mode, lysimeter);
  start_status = &start;
  return w;
}

void water_darcy_init_moisture() {
  if (!water_obj || !start_status) return;
  // The Darcy start moisture works on a whole system state; only its
  // status is the run's start status.
  auto tmp = std::make_unique<sysstat>();
  tmp->ks = *start_status;
  if (darcy_init_moisture(water_obj->n_lay, *tmp)) *start_status = tmp->ks;
}

void water_release() {
  water_obj.reset();
  start_status = nullptr;
}
