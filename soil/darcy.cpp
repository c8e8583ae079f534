#include "soil/darcy.h"

#include <algorithm>
#include <cmath>

#include "frame/model_utils.h"
#include "soil/soil_profile.h"
#include "soil/start_values.h"

std::unique_ptr<darcy_grid> darcy;

namespace {

// Water content at suction s as the model reads suctions back (`vg_head`
// takes m = 1 - 1/n): a layer started here has suction s in the first step,
// also for records that store another m.
double theta_at_suction(const vg_rec& hyd, double s) {
  vg_rec curve = hyd;
  curve.m = 1 - 1 / curve.n;
  return vg_theta(curve, -s);
}

}  // namespace

void darcy_grid::add_horizon(int bottom, const vg_rec& hyd) {
  darcy_horizon h;
  h.above = n_layer;
  h.bottom = std::min(bottom, max_layers);
  h.hyd = hyd;
  h.curve = vg_suction_curve_of(hyd);
  // Read back by `vg_head`, this content gives the air-dry suction; a curve
  // with a residual content above it keeps that.
  h.theta_dry = std::max(hyd.theta_r, theta_at_suction(hyd, h_air_dry));
  horizons.push_back(h);
  const int index = static_cast<int>(horizons.size()) - 1;
  for (int i = h.above + 1; i <= h.bottom; ++i) {
    for (int j = 1; j <= n_sub; ++j) {
      const int k = n_sub * (i - 1) + j;
      dz[k] = 10.0 / n_sub;
      set_horizon(k, index);
    }
  }
  // A horizon that ends no deeper than the last one adds no layer.
  n_layer = std::max(n_layer, h.bottom);
}

void darcy_grid::set_bottom(double extra, double gwd) {
  const int n = sub_count();
  if (n == 0) return;
  const int m = std::clamp(n + nint(extra), 1, n + 1);
  // A one-layer grid keeps its own horizon: there is none above it.
  if (m >= 2) set_horizon(m, hor[m - 1]);
  if (m > n) dz[m] = 10.0 / n_sub;
  double depth = 0;
  for (int k = 1; k <= n; ++k) depth += dz[k];
  hs[m] = (gwd - depth - dz[m] / 2) / 2;
  suction_hor[m] = -1;
  h_bottom = hs[m];
}

void darcy_grid::init_moisture(int n, statrec& ks, double saturation) const {
  n = std::min(n, n_layer);
  if (n < 1) return;
  const vg_rec& top = hyd(1);
  ks.bofeu[1] = 100 * top.theta_s_est * saturation;
  const double s = vg_head(top, ks.bofeu[1] / 100);
  for (int i = 2; i <= n; ++i) ks.bofeu[i] = 100 * theta_at_suction(hyd(n_sub * (i - 1) + 1), s);
}

void darcy_grid::update_suctions() {
  const int n = sub_count();
  std::array<bool, max_sub + 2> stale{};
  for (int k = 1; k <= n; ++k) stale[k] = !(theta[k] == suction_theta[k] && hor[k] == suction_hor[k]);
  // All suctions first, then all conductivities: the sub-layers' chains of
  // pow calls do not wait for one another, and the processor overlaps them
  // where one sub-layer at a time would run one long chain after the other.
  for (int k = 1; k <= n; ++k) {
    if (!stale[k]) continue;
    const vg_suction_curve& c = curve(k);
    double u = 1;
    head[k] = vg_head(c, theta[k], u);
    hs[k] = std::min(head[k], h_air_dry);
    // The constants of the suction's bounds (see `suction_after_drying`).
    bound_x[k] = theta[k] - c.theta_r;
    bound_p[k] = c.inv_m_head;
    const bool bounded = u > 1 && head[k] > 0 && bound_x[k] >= 1e-6 && c.n > 1;
    bound_c[k] = bounded ? head[k] * u / (u - 1) * c.inv_m_head : -1;
  }
  for (int k = 1; k <= n; ++k) {
    if (!stale[k]) continue;
    kh[k] = vg_conductivity(curve(k), hs[k]);
    suction_theta[k] = theta[k];
    suction_hor[k] = hor[k];
  }
}

double darcy_grid::time_step(double inflow, double limit) {
  const int n = sub_count();
  update_suctions();
  double zbar = dz[n];
  for (int k = 1; k < n; ++k) {
    const double kbar = (kh[k] + kh[k + 1]) / 2;
    zbar = (dz[k] + dz[k + 1]) / 2;
    q[k] = kbar * ((hs[k + 1] - hs[k]) / zbar + 1);
  }
  q[n] = kh[n] * ((h_bottom - hs[n]) / zbar + 1);
  q[0] = inflow / zbar;
  double dt = 1;
  for (int k = 1; k < n; ++k) {
    const double change = std::fabs(q[k - 1] - q[k]);
    if (change > 0) dt = std::min(dt, limit / change / dz[k] * fine[k]);
  }
  return dt;
}

void darcy_grid::flux_step(double inflow, double dt) {
  if (!water_fluxes(inflow, dt)) return;
  nitrate_fluxes(q.data(), theta.data());
  // The water and the nitrate of the step move together, in one pass.
  const int n = sub_count();
  for (int k = 1; k <= n; ++k) {
    q_sum[k] += q[k];
    nf_sum[k] += nf[k];
    shift_water(k);
    no3[k] += nf[k - 1] - nf[k];
  }
  no3_leach += nf[n];
  update_suctions();
}

bool darcy_grid::water_fluxes(double inflow, double dt) {
  if (!(dt > 0)) return false;
  const int n = sub_count();
  q[0] = dt * inflow / dz[1];
  const double demanded = q[0];
  for (int k = 1; k < n; ++k) {
    const double kbar = (kh[k] + kh[k + 1]) / 2;
    const double zbar = (dz[k] + dz[k + 1]) / 2;
    // Without conductivity nothing flows, however steep the suction.
    q[k] = kbar > 0 ? dt * kbar * ((hs[k + 1] - hs[k]) / zbar + 1) : 0;
  }
  if (limited) limit_to_equilibrium();
  // Free drainage: the bottom passes on what comes from above, never takes
  // water from below.
  q[n] = q[n - 1] > 0 ? q[n - 1] : 0;

  // No sub-layer gives more in one step than it holds above its air-dry
  // water content: the suction stops there, and the explicit step would
  // otherwise draw a drying layer far below it.
  for (int k = 1; k <= n; ++k) {
    const double avail = std::max(0.0, (theta[k] - theta_dry(k)) * dz[k] * fine[k]);
    const double out = std::max(0.0, q[k]) + std::max(0.0, -q[k - 1]);
    if (out <= avail) continue;
    const double f = avail / out;
    if (q[k] > 0) q[k] *= f;
    if (q[k - 1] < 0) q[k - 1] *= f;
  }
  // Nor does one take in from its neighbours more than its pores hold.
  for (int k = 1; k <= n; ++k) {
    const double out = std::max(0.0, q[k]) + std::max(0.0, -q[k - 1]);
    const double from_above = k > 1 ? std::max(0.0, q[k - 1]) : 0.0;
    const double from_below = k < n ? std::max(0.0, -q[k]) : 0.0;
    const double in = from_above + from_below;
    const double surface = k == 1 ? std::max(0.0, q[0]) : 0.0;
    const double space = std::max(0.0, (saturated_of[k] - theta[k]) * dz[k] * fine[k] + out - surface);
    if (in <= space) continue;
    const double f = space / in;
    if (from_above > 0) q[k - 1] *= f;
    if (from_below > 0) q[k] *= f;
  }
  unmet += (q[0] - demanded) * dz[1];
  return true;
}

void darcy_grid::nitrate_fluxes(const double* flux, const double* water) {
  const int n = sub_count();
  // Nitrate per water that sub-layer k holds (its fine earth's share of the
  // water content: the fluxes are water of the whole layer); 0 in a dry
  // sub-layer.
  const auto concentration = [&](int k) { return water[k] > 0 ? no3[k] / (fine[k] * water[k]) : 0; };
  nf[0] = 0;  // the inflow carries no nitrate
  for (int k = 1; k < n; ++k) {
    // The water carries the concentration of the sub-layer it leaves.
    const int from = flux[k] >= 0 ? k : k + 1;
    nf[k] = n_sub * flux[k] / 10 * no3_mob * concentration(from);
  }
  if (n > 1 && flux[1] < 0) nf[1] = 0;  // no nitrate rises into the top sub-layer
  nf[n] = n_sub * flux[n] / 10 * no3_mob * concentration(n);

  // No sub-layer gives more nitrate than it holds, through both faces
  // together; what it cannot give stays where it is.
  for (int k = 1; k <= n; ++k) {
    const double out = std::max(0.0, nf[k]) + std::max(0.0, -nf[k - 1]);
    const double held = std::max(0.0, no3[k]);
    if (out <= held) continue;
    const double f = out > 0 ? held / out : 0;
    if (nf[k] > 0) nf[k] *= f;
    if (nf[k - 1] < 0) nf[k - 1] *= f;
  }
}

void darcy_grid::carry_nitrate(const double* flux, const double* water) {
  nitrate_fluxes(flux, water);
  const int n = sub_count();
  for (int k = 1; k <= n; ++k) {
    nf_sum[k] += nf[k];
    // Signed: an upward flux through the lower face brings nitrate up from
    // the sub-layer below, and takes it from there.
    no3[k] += nf[k - 1] - nf[k];
  }
  no3_leach += nf[n];
}

void darcy_grid::move_water() {
  const int n = sub_count();
  for (int k = 1; k <= n; ++k) {
    q_sum[k] += q[k];
    shift_water(k);
  }
  update_suctions();
}

double darcy_grid::potential_gradient(int k, double x) const {
  const double zbar = (dz[k] + dz[k + 1]) / 2;
  const double upper = suction(k, theta[k] - x / (dz[k] * fine[k]));
  const double lower = suction(k + 1, theta[k + 1] + x / (dz[k + 1] * fine[k + 1]));
  return (lower - upper) / zbar + 1;
}

bool darcy_grid::suction_bound(int k, double change, double& bound) const {
  bound = change < 0 ? suction_after_drying(k, -change) : suction_after_wetting(k, change);
  return bound >= 0;
}

void darcy_grid::limit_to_equilibrium() {
  const int n = sub_count();
  for (int k = 1; k < n; ++k) {
    const double x = q[k];
    if (x == 0) continue;
    // Most faces are far from levelling their potentials: bounds of the two
    // suctions from the last ones, without a power, show it.
    if (gradient_surely_kept(k, 2 * x)) continue;
    // Twice the flux keeps the gradient's sign: the flux is at most half of
    // the exchange that levels the potentials, nothing to cut.
    const double g = potential_gradient(k, 2 * x);
    if (x > 0 ? g >= 0 : g <= 0) continue;
    // The level lies between 0 and 2x; the gradient falls (for x > 0) or
    // rises (for x < 0) monotonically along the way.
    double lo = 0, hi = 2 * x;
    for (int i = 0; i < 40; ++i) {
      const double mid = (lo + hi) / 2;
      const double gm = potential_gradient(k, mid);
      if (x > 0 ? gm >= 0 : gm <= 0)
        lo = mid;
      else
        hi = mid;
    }
    q[k] = lo / 2;
  }
}

bool darcy_grid::begin_day(const sysstat& state) {
  const int n = sub_count();
  if (n == 0) return false;
  const statrec& ks = state.ks;
  // The infiltration the pre-step put into layer 1 enters as the top flux.
  profil_t water = ks.bofeu;
  add_layer_water(soil_profile.get(), water, 1, -state.Infilt);
  no3_leach = 0;
  runoff = 0;
  unmet = 0;
  set_bottom(0, state.wett.gwd);
  q_sum.fill(0);
  nf_sum.fill(0);

  for (int i = 1; i <= n_layer; ++i) {
    const double share = fine_earth_share(soil_profile.get(), i);
    begun_from_[static_cast<std::size_t>(i)] = ks.bofeu[i];
    for (int j = 1; j <= n_sub; ++j) {
      const int k = n_sub * (i - 1) + j;
      theta[k] = water[i] / 100;
      fine[k] = share;
    }
  }

  // Every step is limited: within a day a sub-layer may dry out or fill up,
  // and its suction gradient then steepens by orders of magnitude from one
  // step to the next. A step length taken from any one state would be far
  // too long a few steps later; the limit keeps each face from overshooting
  // whatever the state has become.
  limited = true;
  update_suctions();
  return true;
}

void darcy_grid::load_nitrate(const statrec& ks) {
  for (int i = 1; i <= n_layer; ++i)
    for (int j = 1; j <= n_sub; ++j) no3[n_sub * (i - 1) + j] = ks.nin[i] / n_sub;
}

void darcy_grid::end_day(sysstat& state) {
  statrec& ks = state.ks;
  for (int i = 1; i <= n_layer; ++i) {
    double w = 0, nitrate = 0, suction = 0;
    for (int j = 1; j <= n_sub; ++j) {
      const int k = n_sub * (i - 1) + j;
      w += theta[k];
      nitrate += no3[k];
      suction += hs[k];
    }
    // Water that came into the layer after the day began (a crop's organic
    // matter brings some between the solution and the state) stays in it.
    const double since = ks.bofeu[i] - begun_from_[static_cast<std::size_t>(i)];
    ks.bofeu[i] = 100 * w / n_sub;
    if (since != 0) ks.bofeu[i] += since;
    ks.nin[i] = nitrate;
    state.tension[i] = suction / n_sub;
  }

  // Water above the plough layer's mean pore volume runs off; a profile
  // without a plough layer has no such limit.
  if (soil_profile) {
    if (std::optional<double> pv = soil_profile->layer_mean_3()) runoff = std::max(0.0, ks.bofeu[1] - *pv);
  }
  ks.bofeu[1] -= runoff;
  // The excess is water of the fine earth; what runs off is the whole layer's.
  runoff *= fine[1];
  state.obflflux += runoff;

  state.ninauswasch = no3_leach;
  for (int i = 1; i <= n_layer; ++i) state.perko[i] = 100 * q_sum[n_sub * i] * n_sub / 10;
}

void darcy_grid::day(sysstat& state, double inflow) {
  solved_ = false;
  if (!begin_day(state)) return;
  load_nitrate(state.ks);
  steps = for_each_day_step(step * step_scale, [&](double length) {
    flux_step(inflow, length);
    if (after_step) after_step(*this);
  });
  end_day(state);
}

void darcy_grid::solve_water(const sysstat& state, double inflow) {
  solved_ = false;
  if (!begin_day(state)) return;
  const int n = sub_count();
  // Each step's fluxes q[0..N] and the water contents theta[1..N] it
  // started from: all that the nitrate of the step depends on besides itself.
  const std::size_t width = 2 * static_cast<std::size_t>(n) + 1;
  std::size_t at = 0;
  steps = for_each_day_step(step * step_scale, [&](double length) {
    if (!water_fluxes(inflow, length)) return;
    if (step_log_.size() < at + width) step_log_.resize(at + width);
    double* out = step_log_.data() + at;
    std::copy_n(q.data(), n + 1, out);
    std::copy_n(theta.data() + 1, n, out + n + 1);
    at += width;
    move_water();
    if (after_step) after_step(*this);
  });
  logged_ = at;
  solved_ = true;
}

void darcy_grid::finish_day(sysstat& state) {
  if (!solved_) return;
  solved_ = false;
  // The nitrate the state holds now moves with the day's water, step by
  // step as on a day run whole.
  load_nitrate(state.ks);
  const int n = sub_count();
  const std::size_t width = 2 * static_cast<std::size_t>(n) + 1;
  for (std::size_t at = 0; at < logged_; at += width) {
    const double* fluxes = step_log_.data() + at;
    // theta[k] of the step at fluxes[n + k].
    carry_nitrate(fluxes, fluxes + n);
  }
  end_day(state);
}

// ---- the run's grid ---------------------------------------------------------------

void darcy_setup() { darcy = std::make_unique<darcy_grid>(); }

void darcy_add_horizon(int bottom, const vg_rec& hyd) {
  if (darcy) darcy->add_horizon(bottom, hyd);
}

void darcy_set_bottom(double extra, double gwd) {
  if (darcy) darcy->set_bottom(extra, gwd);
}

void darcy_day(sysstat& state, double inflow) {
  if (darcy) darcy->day(state, inflow);
}

double darcy_leached() { return darcy ? darcy->no3_leach : 0; }

bool darcy_init_moisture(int n, sysstat& state) {
  if (!darcy || !darcy_start_saturation) return false;
  darcy->init_moisture(n, state.ks, *darcy_start_saturation);
  darcy_start_saturation.reset();
  return true;
}
