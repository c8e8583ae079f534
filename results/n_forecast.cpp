/*
 * Forecasts the nitrogen supply of a plot from its soil state and formats the result as text
 * lines. load_fom_pools gathers the parameters of the fresh organic matter, and forecast_numbers
 * checks the divisors, then adds up mineral nitrogen, mineralisation and deposition. With a crop
 * it also works out the uptake, without one the leaching. forecast_report_lines prints the report
 * this leaves; its plot name and record number are not filled in here. Layers and pools count from
 * 1, and the passed state is not changed.
 */
#include "results/n_forecast.h"

#include <algorithm>
#include <cmath>

#include "frame/model_utils.h"

namespace {

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
double round_even(double x) { return std::nearbyint(x); }

// "¦" in UTF-8.
const char* const bar = "\xC2\xA6";

}  // namespace

void require_nonzero(double value, const std::string& name) {
  if (value == 0) throw forecast_stop("forecast impossible: " + name + " is 0");
}

fom_pools load_fom_pools(const statrec& state, const std::function<const om_kind_parms*(int kind)>& lookup) {
  // Slots are read up to the first kind 0: kinds 3, 5, 0 give fraz 2. A kind without parameters
  // ends the loop too and is reported in missing_kind, with the pools before it kept.
  fom_pools out;
  for (int i = 1; i <= 6 && state.ops[i].kind != 0; ++i) {
    const int kind = state.ops[i].kind;
    const om_kind_parms* parm = kind == -1 ? &om_parms_of(-1) : (lookup ? lookup(kind) : nullptr);
    if (!parm) {
      out.missing_kind = kind;
      break;
    }
    out.sops[i].parm = *parm;
    out.sops[i].c = state.ops[i].amount[1] + state.ops[i].amount[2] + state.ops[i].amount[3];
    out.fraz = i;
  }
  return out;
}

// An S-shaped curve over the day of the year: about 0.008 on day 0, 0.5125 at day 206.5 and about
// 1 on day 365. zeit takes the difference between two days as its share of a_wmz.
double bat_share(double day) { return 0.5125 * (std::tanh((day - 206.5) / 85.8) + 1); }

double zeit(int ta, int te, double a_wmz) { return (bat_share(te) - bat_share(ta)) * a_wmz; }

mineralisation Progn_N_MIN(const statrec& state, const fom_pools& pools, double wmz, const forecast_parms& p) {
  // A span without end would never leave the loop of unit steps.
  if (!std::isfinite(wmz)) throw forecast_stop("forecast impossible: biologically active time is not finite");
  mineralisation m;
  m.a = state.aos[1] + state.aos[2] + state.aos[3];
  m.s = state.sos[1] + state.sos[2] + state.sos[3];
  m.sops = pools.sops;
  // The carbon is taken from the state again, so only the parameters and the number of pools come
  // from `pools`.
  for (int i = 1; i <= pools.fraz; ++i)
    m.sops[i].c = state.ops[i].amount[1] + state.ops[i].amount[2] + state.ops[i].amount[3];

  auto step = [&](double dt) {
    for (int i = 1; i <= pools.fraz; ++i) {  // fresh organic matter
      opsrec& o = m.sops[i];
      const double d = (1 - std::exp(-o.parm.k * dt)) * o.c;
      const double h = o.parm.eta * d;
      m.a += h;
      // Negative when the humus formed binds more nitrogen than is set free: d 100, eta 0.5, cnr
      // 50 and cnr_obs 10 give 2 - 5 = -3.
      m.n += d / o.parm.cnr - h / p.cnr_obs;
      o.c -= d;
    }
    const double d = m.a * (1 - std::exp(-p.k_aos * dt));  // soil organic matter
    m.n += d / p.cnr_obs;
    m.a -= d;
    // Both flows are computed before either pool changes, so the exchange leaves the sum of a and
    // s as it was.
    const double u = (1 - std::exp(-p.k_stab * dt)) * m.a;
    const double v = (1 - std::exp(-p.k_akt * dt)) * m.s;
    m.a += v - u;
    m.s += u - v;
    ++m.steps;
    m.last_step = dt;
  };
  // Each step starts from the pools the last one left, so step length affects the result. A span
  // of 2.5 runs as 1, 1 and 0.5; a span of 0 runs one step that changes nothing.
  while (wmz > 1) {
    step(1);
    wmz -= 1;
  }
  step(wmz);
  return m;
}

double pflanzenbedarf(int day, const statrec& state, double vd, double steil) {
  const double d = std::min(day, state.vegend);
  // Rises from 0 at veganf through 0.5 at half of vd to 1 at veganf + vd. With nvirt 200 and
  // kumpflent 60 the halfway demand is 40. Neither vd nor steil may be 0.
  const double s = 0.5 * (1 + std::tanh(steil * (2 * (d - state.veganf) / vd - 1)) / std::tanh(steil));
  return state.nvirt * s - state.kumpflent;
}

double wahrscheinliche_wurzeltiefe(int t, double wwg, double wumax, double wtmax, int tiefe) {
  double z = t * wwg + wumax;
  if (std::isnan(z)) z = wumax;  // 0 days of a growth without limit
  // The smallest limit wins: 100 days at 0.2 give 20, which wtmax 12 and tiefe 15 cut to 12.
  // Unlimited growth ends at these limits too.
  z = std::min(z, wtmax);
  z = std::min(z, static_cast<double>(tiefe));
  return std::isfinite(z) ? z : 0;
}

double Nan_Summe(int n, const statrec& state) {
  n = std::clamp(n, 0, 20);
  double sum = 0;
  for (int i = 1; i <= n; ++i) sum += state.nin[i] + state.amn[i];
  return sum;
}

double n_summe(const statrec& state, const fom_pools& pools, double cnr_obs) {
  double sum = Nan_Summe(20, state) + state.nobfl;
  double soil_c = 0;
  for (int z = 1; z <= 3; ++z) soil_c += state.aos[z] + state.sos[z];
  sum += soil_c / cnr_obs;
  for (int i = 1; i <= pools.fraz; ++i)
    for (int z = 1; z <= 6; ++z) sum += state.ops[i].amount[z] / pools.sops[i].parm.cnr;
  return sum;
}

leaching leaching_risk(const statrec& state, const forecast_layers& layers, double disp_kf) {
  const int n_layers = std::clamp(layers.tiefe, 0, 20);
  profil_t m{};
  for (int i = 1; i <= n_layers; ++i) {
    require_nonzero(layers.fk[i], "field capacity of layer " + std::to_string(i));
    // With disp_kf 0.5, pwp 10 and fk 30 the factor is 0.833; it scales how much nitrate the
    // seepage takes along.
    m[i] = 1 - disp_kf * layers.pwp[i] / layers.fk[i];
  }
  profil_t w = state.bofeu;
  profil_t nitrate = state.nin;
  leaching out;
  out.points.reserve(100);
  // Each step adds 1 mm at the top and passes it down layer by layer. After the inner loop, q and
  // n hold what left the deepest layer.
  for (int step = 1; step <= 100; ++step) {
    double q = 1;
    double n = 0;
    for (int i = 1; i <= n_layers; ++i) {
      const double share = layers.fine_share(i);
      // Water sits in the fine earth only, so 1 mm raises the content by 1.25 when its share is
      // 0.8.
      w[i] += q / share;
      // The fine earth drains as it would without stones; the layer passes on
      // its share of that.
      const double x = w[i] - layers.fk[i];
      // The outflow stays below the excess x: kp 1 and x 2 give 4 / 3, so a layer does not drain
      // below field capacity.
      q = x <= 0.0001 ? 0 : share * (layers.kp[i] * x * x / (layers.kp[i] * x + 1));
      nitrate[i] += n;
      // Without seepage nothing moves, also out of a layer left without water.
      n = q == 0 ? 0 : m[i] * nitrate[i] * q / (share * w[i]);
      w[i] -= q / share;
      nitrate[i] -= n;
    }
    out.p += q;
    out.l += n;
    out.points.push_back(out.l);
  }
  out.c = out.p > 0 ? 100 * out.l / out.p : 0;
  out.scale = 80 - static_cast<int>(round_even(out.c * 62 / 14));
  return out;
}

forecast_outcome forecast_numbers(const statrec& status, const forecast_crop& crop, const fom_pools& pools,
                                  const forecast_layers& layers, const forecast_parms& p, double a_wmz,
                                  double a_immission, double a_rest) {
  // All divisors are checked before the first calculation, so an unusable parameter is reported by
  // name.
  require_nonzero(p.cnr_obs, "GVOAPARM.CNR_OBS");
  for (int i = 1; i <= pools.fraz; ++i)
    require_nonzero(pools.sops[i].parm.cnr, "GVOOPSPA.CNR of kind " + std::to_string(status.ops[i].kind));
  const bool with_crop = status.pnr != 0;
  if (with_crop) {
    require_nonzero(crop.vd, "GVOPFLAN.VEGDAU of crop " + std::to_string(status.pnr));
    require_nonzero(crop.steil, "GVOPFLAN.STEIL of crop " + std::to_string(status.pnr));
  }
  forecast_outcome o;
  const int aday = status.tag;
  int span = 30;
  if (with_crop) {
    // A crop forecast starting on day 120 covers 184 days; without a crop it is 30 days.
    span = 304 - aday;
    const double depth = wahrscheinliche_wurzeltiefe(span, crop.wwg, 0, crop.wtmax, layers.tiefe);
    o.nan = Nan_Summe(rounded_layers(depth), status);
    o.nnan = o.nan >= 0 ? o.nan : 0;
  }
  o.nos = Progn_N_MIN(status, pools, zeit(aday, aday + span, a_wmz), p).n;
  o.nsonst = span * a_immission / 365;
  o.summe = o.nnan + o.nos + o.nsonst;

  forecast_report& r = o.report;
  r.crop = with_crop;
  r.crop_name = crop.name;
  r.a_rest = a_rest;
  r.summe = o.summe;
  r.supply = o.nos + o.nsonst;
  if (with_crop) {
    // pflanzenbedarf subtracts what the crop already holds; adding it back gives the whole uptake
    // up to vegend.
    r.expected_uptake = pflanzenbedarf(status.vegend, status, crop.vd, crop.steil) + status.kumpflent;
  } else {
    o.leached = leaching_risk(status, layers, p.disp_kf);
    r.leached = o.leached->l;
  }
  r.total_n = n_summe(status, pools, p.cnr_obs);
  r.fraz = pools.fraz;
  return o;
}

int rounded_layers(double depth) {
  if (std::isnan(depth)) return 0;
  // Clamping comes first so that a huge depth cannot overflow the integer. Nan_Summe cuts the
  // result to 0 to 20.
  return nint(std::clamp(depth, -1.0, 21.0));
}

std::string whole_number_text(int width, double value) {
  // Infinity and NaN cannot be converted to an integer, so they take another route to text.
  if (!std::isfinite(value)) return real_to_str(width, value);
  std::string text = std::to_string(static_cast<long long>(round_even(value)));
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::vector<std::string> forecast_report_lines(const forecast_report& r, const statrec& state,
                                               const forecast_layers& layers) {
  auto w = whole_number_text;
  std::vector<std::string> out;
  out.push_back("PLOT:" + r.schlagbez + "   -   state at " + day_to_datestr(state.tag, state.jahr) +
                " recno:" + std::to_string(r.recno));
  if (r.crop) {
    out.push_back("CROP: " + r.crop_name + "       expected N uptake :" + w(5, r.expected_uptake) + " kg/ha");
    out.push_back("current N in crop                                  :" + w(5, state.kumpflent) + " kg/ha");
    out.push_back("expected Nitrogen supply until 1.11.               :" + w(5, r.supply) + " kg/ha");
    out.push_back("tolerable N-rest                                   :" + w(5, r.a_rest) + " kg/ha");
    const std::string until = day_to_datestr(state.vegend, state.jahr);
    // With nvirt 200, a_rest 30, summe 80 and kumpflent 50, 130 is below 230, so 100 kg/ha may
    // still be applied.
    if (r.summe + state.kumpflent >= state.nvirt + r.a_rest)
      out.push_back("no environmentally sound N applications possible until " + until);
    else
      out.push_back("maximum environmentally sound N-application until " + until + " :" +
                    w(4, state.nvirt + r.a_rest - r.summe - state.kumpflent) + " kg/ha");
  } else {
    out.push_back("no crop with potential nitrogen uptake worth mentioning");
    out.push_back("expected N-supply for next month:" + w(4, r.summe) + " kg/ha ");
    out.push_back("N leaching risk:");
    out.push_back("at 100 mm water surplus " + w(3, r.leached) + " kg/ha N will probably be leached");
  }
  out.emplace_back();
  out.push_back(std::string(" layer     AMN NIT Nan  %uFC  mm") + "    layer   Nan  %uFC  mm");
  out.push_back("---------------------------------+------------------------");

  struct sums {
    double amn = 0, nin = 0, mm = 0, nfk = 0;
    void add(const statrec& s, const forecast_layers& l, int i) {
      amn += s.amn[i];
      nin += s.nin[i];
      // mm the fine earth holds above the wilting point.
      mm += l.fine_share(i) * (s.bofeu[i] - l.pwp[i]);
      nfk += l.fine_share(i) * (l.fk[i] - l.pwp[i]);
    }
    // A group without usable capacity holds no plant-available water either.
    double percent() const { return nfk > 0 ? 100 * mm / nfk : 0; }
  };
  struct group {
    int first, last;
    const char* label;
    const char* cumulative;
  };
  const group groups[] = {{1, 3, "  0 -  30:", nullptr},
                          {4, 6, " 30 -  60:", " 0 -  60:"},
                          {7, 9, " 60 -  90:", " 0 -  90:"},
                          {10, 15, " 90 - 150:", " 0 - 150:"},
                          {16, 20, "150 - 200:", " 0 - 200:"}};
  const int deepest = std::clamp(layers.tiefe, 0, 20);
  sums total;
  // All five groups are printed; those below the deepest layer show zeros, while the running total
  // keeps its value.
  for (const group& g : groups) {
    sums here;
    for (int i = g.first; i <= std::min(g.last, deepest); ++i) {
      here.add(state, layers, i);
      total.add(state, layers, i);
    }
    std::string line = std::string(g.label) + w(4, here.amn) + w(4, here.nin) + w(4, here.amn + here.nin) +
                       w(5, here.percent()) + w(5, here.mm) + " " + bar;
    if (g.cumulative)
      line += std::string(g.cumulative) + w(4, total.amn + total.nin) + w(5, total.percent()) + w(5, total.mm);
    out.push_back(line);
  }
  out.emplace_back();
  out.push_back("total N in system:" + w(5, r.total_n) + "kg/ha  " + std::to_string(r.fraz) + " fOM-pools");
  out.emplace_back();
  return out;
}
