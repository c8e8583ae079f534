#pragma once
// The Darcy flux model of soil water: an explicit finite-difference solution
// of Darcy's law on sub-layers of the profile's 1-dm layers, with nitrate
// carried by the moving water. The soil profile's set-up builds the grid
// horizon by horizon (`darcy_setup`, `darcy_add_horizon`, `darcy_set_bottom`);
// the soil water object calls the day's step in water mode "DARCY".
//
// Units: sub-layer thicknesses and suctions in cm (suction positive), water
// contents as volume fractions, fluxes of one time step in cm (downward
// positive), time in days. The state's water contents are volume per cent
// of the fine earth, its nitrate kg/ha per layer. In a layer with stones the
// suction and conductivity are those of its fine earth, while the water a
// flux brings or takes is water of the whole layer: a sub-layer holds
// fine·theta·dz cm, `fine` its share of fine earth, and nitrate is
// dissolved in that water.
//
// Suctions are bounded at air-dryness (`h_air_dry`): the top, from which the
// day's whole evapotranspiration leaves, dries no further than the air above
// it can dry a soil, and keeps the water its retention curve holds there.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "frame/state_records.h"
#include "soil/horizon_hydraulics.h"

// One horizon of the grid.
struct darcy_horizon {
  int above = 0;             // layers above the horizon
  int bottom = 0;            // the horizon's lowest layer
  vg_rec hyd{};              // its retention record
  vg_suction_curve curve{};  // its constants of suction and conductivity
  double theta_dry = 0;      // its water content at `darcy_grid::h_air_dry`
};

class darcy_grid {
 public:
  static constexpr int n_sub = 1;               // sub-layers per 1-dm layer
  static constexpr int max_layers = 20;         // the grid ends at layer 20
  static constexpr int max_sub = n_sub * max_layers;
  using sub_array = std::array<double, max_sub + 2>;  // 0..N and the one below the grid

  // Sub-layer arrays (1..N; N + 1 is the point below the grid that the set-up
  // closes the grid with); flux arrays 0..N, entry k the flux through the
  // lower face of sub-layer k, entry 0 the flux into the top.
  sub_array dz{};      // thickness, cm
  sub_array theta{};   // water content, fraction
  sub_array q_sum{};   // water flux of the day through the lower face, cm
  sub_array nf_sum{};  // nitrate flux of the day through the lower face
  sub_array q{};       // water flux of the current step, cm
  sub_array nf{};      // nitrate flux of the current step
  sub_array kh{};      // unsaturated conductivity
  sub_array no3{};     // nitrate, units of the state's `nin`
  sub_array hs{};      // suction, cm
  sub_array fine = filled(1.0);  // share of fine earth (1 - stones/100), set each day
  // The water content and horizon that hs and kh of each sub-layer were
  // last worked out for (horizon -1: none, or hs set otherwise since).
  sub_array suction_theta{};
  std::array<int, max_sub + 2> suction_hor = filled(-1);
  std::array<int, max_sub + 2> hor{};  // horizon of each sub-layer (index into `horizons`)
  // Of each sub-layer's horizon, kept beside `hor` for the step's cuts: the
  // water content at the air-dry suction and at saturation.
  sub_array dry_of{};
  sub_array saturated_of{};
  // With hs: the suction of the retention curve before the air-dry bound,
  // and the constants of its bounds after a change of water content: the
  // water content above θr, p = 1/m and h·p·u/(u - 1) with u = S_e^(-1/m)
  // (see `vg_head`), the last -1 where the suction gives no bound.
  sub_array head{};
  sub_array bound_x{};
  sub_array bound_p{};
  sub_array bound_c = filled(-1.0);

  // Step length of the day, days. Every step has every flux limited to what
  // its two sub-layers can exchange before their potentials meet
  // (`limit_to_equilibrium`), so the step need not shrink where a sub-layer
  // dries out and its suction gradient grows without bound.
  static constexpr double step = 1e-3;
  // The fluxes of `flux_step` are limited so (the day sets it).
  bool limited = false;
  int steps = 0;  // steps of the last day
  // Share of `step` the day runs at: 1, or less to see how far the results
  // are from those of shorter steps.
  double step_scale = 1;
  // Called after every step of a day, when set (to watch the fluxes).
  std::function<void(const darcy_grid&)> after_step;

  // Suction of an air-dry soil, cm: pF 6.5, the potential of water in
  // equilibrium with air of 10 % relative humidity (RT/Vw·ln 0.1 = -310 MPa
  // at 20 °C), the driest air a field sees on a hot summer afternoon;
  // evaporation cannot dry a soil beyond its air, only an oven can (pF 7 at
  // 105 °C). The retention curves of the pedotransfer estimate have θr = 0:
  // unbounded, a top dried to a few thousandths of a vol % stood at 1e22 cm
  // and more; at pF 6.5 they still hold about 0.7 (sand), 4.5 (loess) and
  // 22 (heavy clay) vol %.
  static constexpr double h_air_dry = 3162277.6601683795;  // 10^6.5

  double h_bottom = 3600;  // suction at the lower boundary of the time-step estimate, cm
  double no3_mob = 0.3;    // share of the concentration that moving water carries
  int n_layer = 0;         // 1-dm layers covered by the horizons added so far
  // The horizons from the top; element 0 is an empty element.
  std::vector<darcy_horizon> horizons{darcy_horizon{}};
  double runoff = 0;     // surface runoff of the day, mm
  double no3_leach = 0;  // nitrate leached through the lower boundary today
  // Surface outflow of the day (evapotranspiration in the net inflow) that a
  // dried-out top sub-layer could not give, mm.
  double unmet = 0;

  int sub_count() const { return n_sub * n_layer; }
  const vg_rec& hyd(int k) const { return horizons[static_cast<std::size_t>(hor[k])].hyd; }
  const vg_suction_curve& curve(int k) const { return horizons[static_cast<std::size_t>(hor[k])].curve; }
  // The water content below which sub-layer k gives no water: that of its
  // horizon at the air-dry suction.
  double theta_dry(int k) const { return dry_of[k]; }
  // Suction of sub-layer k at water content theta, at most `h_air_dry`.
  double suction(int k, double theta) const { return std::min(vg_head(curve(k), theta), h_air_dry); }

  // Appends a horizon reaching down to layer `bottom` (at most 20).
  void add_horizon(int bottom, const vg_rec& hyd);

  // Lower boundary from the groundwater depth `gwd` (cm): with m = N +
  // round(extra), sub-layer m takes the horizon of the one above it and the
  // suction (gwd - D - dz[m]/2)/2, D the depth of the grid; that suction
  // becomes `h_bottom`. The set-up closes the grid with extra = 1 (m is the
  // point below the grid, as thick as a sub-layer), the day's step calls it
  // with extra = 0.
  void set_bottom(double extra, double gwd);

  // Start water contents of layers 1..n (at most the grid's layers) into
  // `ks.bofeu`: layer 1 at `saturation` times θs (as estimated) of its
  // horizon, every deeper layer at the suction of layer 1 (as `vg_head`
  // reads it, so that layers of one horizon start equally wet).
  void init_moisture(int n, statrec& ks, double saturation) const;

  // The day's water and nitrate fluxes; `inflow` is the day's net inflow at
  // the surface (infiltration minus actual evapotranspiration, mm), of which
  // the infiltration `Infilt` the soil water object has already added to
  // layer 1. Sets bofeu, nin, tension and perko of the grid's layers, the
  // day's runoff (added to `obflflux`) and the leached nitrate `ninauswasch`.
  // What the top could not give of a net outflow is left in `unmet`.
  // `solve_water` followed by `finish_day` gives the same to the last bit.
  void day(sysstat& state, double inflow);

  // The day in two halves, so that the soil can tell the crop what it gave
  // before the crop grows and takes up nitrogen, while the day's state
  // changes only after that, as on a day run whole:
  // `solve_water` runs the day's water fluxes from the state as it is
  // (`unmet`, the fluxes and water contents of the grid), leaves the state
  // as it is and keeps every step's fluxes; `finish_day` then writes the
  // day's water into the state and carries the nitrate the state holds by
  // then with the kept fluxes, step by step as a day run whole carries it.
  // Water that reached the state's layers in between stays in them.
  // Nothing without a solved day.
  void solve_water(const sysstat& state, double inflow);
  void finish_day(sysstat& state);
  bool solved() const { return solved_; }

  // Trial step of length 1 from the current water contents: sets hs and kh
  // of every sub-layer (one whose water content and horizon are those of
  // its last hs and kh keeps them) and returns the step length at which no
  // sub-layer's water content changes by more than about `limit` (at most 1).
  // An estimate from one state only: the day runs at `step` instead.
  double time_step(double inflow, double limit);

  // One explicit step of length dt (days); nothing when dt is not positive.
  // The fluxes out of a sub-layer are cut to its water above the air-dry
  // content, those into it from its neighbours to what its pores can take.
  // Nitrate moves with the concentration of the sub-layer the water leaves
  // (the upper one for a downward flux, the lower one for an upward flux),
  // never more than that sub-layer holds.
  void flux_step(double inflow, double dt);
  // The parts of a step: the water fluxes q of the step (false when dt is
  // not positive); the nitrate that the fluxes `flux`[1..N] carry from the
  // water contents `water`[1..N] before the step, moved; the new water
  // contents.
  bool water_fluxes(double inflow, double dt);
  void carry_nitrate(const double* flux, const double* water);
  void move_water();

  // Total potential difference (suction gradient plus gravity, the factor of
  // the flux law) across the lower face of sub-layer k after x cm of water
  // went down through it (x < 0: up).
  double potential_gradient(int k, double x) const;
  // The step's fluxes q[1..N-1] cut to half of what would bring the
  // potentials of a face's two sub-layers together: a flux never turns the
  // gradient that drives it, and a sub-layer fed from both faces does not
  // pass its neighbours either.
  void limit_to_equilibrium();
  // True only where bounds of the two suctions after x cm went down through
  // the lower face of sub-layer k (x < 0: up) show that the potential
  // gradient keeps the sign of x; false where they cannot tell.
  bool gradient_surely_kept(int k, double x) const {
    // Downward the upper sub-layer dries and the lower one wets, upward the
    // other way round: the drying one's suction at most `dry`, the wetting
    // one's at least `wet`.
    const double a = std::fabs(x);
    const int drying = x > 0 ? k : k + 1, wetting = x > 0 ? k + 1 : k;
    const double dry = suction_after_drying(drying, a / (dz[drying] * fine[drying]));
    const double wet = suction_after_wetting(wetting, a / (dz[wetting] * fine[wetting]));
    if (dry < 0 || wet < 0) return false;
    const double zbar = (dz[k] + dz[k + 1]) / 2;
    // A margin far above the rounding of the powers and of the bounds.
    const double margin = 1e-7 * (dry + wet + zbar);
    // Downward: lower (wet) - upper (dry) + zbar stays > 0; upward: lower
    // (dry) - upper (wet) + zbar stays < 0.
    return x > 0 ? wet - dry + zbar > margin : wet - dry - zbar > margin;
  }
  // A bound of the suction of sub-layer k after its water content changed
  // by `change` (fraction): an upper one when it dries (change < 0), a lower
  // one when it wets; false where the last suction gives none.
  bool suction_bound(int k, double change, double& bound) const;
  // With x the water content above θr, u' = u·t^p after a change to x', t =
  // x/x', and the suction h' = h·F^(1/n), F = 1 + (t^p - 1)·u/(u - 1). As
  // 1/n < 1, h' <= h·F where F >= 1 (drying) and h' >= h·F where F <= 1.
  // Drying by d: ln t <= t - 1 and e^y <= 1/(1 - y) give t^p <= 1/(1 - y),
  // y = p·d/(x - d), so h' <= h + c·d/(x - d - p·d) while y < 1/2.
  // Wetting by d: t^p >= 1 + p·ln t >= 1 - p·d/x, so h' >= h - c·d/x.
  // Both within the air-dry bound; -1 where there is no bound.
  double suction_after_drying(int k, double d) const {
    if (bound_c[k] < 0) return -1;
    const double rest = bound_x[k] - d;
    if (!(rest >= 1e-6) || !(bound_p[k] * d < 0.5 * rest)) return -1;
    return std::min(head[k] + bound_c[k] * d / (rest - bound_p[k] * d), h_air_dry);
  }
  double suction_after_wetting(int k, double d) const {
    if (bound_c[k] < 0) return -1;
    const double h = head[k] - bound_c[k] * d / bound_x[k];
    return h > 0 ? std::min(h, h_air_dry) : 0;
  }

 private:
  // Sub-layer k now lies in horizon `index`.
  void set_horizon(int k, int index) {
    hor[k] = index;
    const darcy_horizon& h = horizons[static_cast<std::size_t>(index)];
    dry_of[k] = h.theta_dry;
    saturated_of[k] = h.hyd.theta_s;
  }
  // The day's start from the state (water contents, fine earth, the
  // day's sums; false without sub-layers), its nitrate, and its end into
  // the state.
  bool begin_day(const sysstat& state);
  void load_nitrate(const statrec& ks);
  void end_day(sysstat& state);
  // The step's nitrate fluxes nf[0..N], cut to what each sub-layer holds.
  void nitrate_fluxes(const double* flux, const double* water);
  // Sub-layer k's water content after the step's fluxes q.
  void shift_water(int k) {
    theta[k] += (q[k - 1] - q[k]) * n_sub / 10 / fine[k];
    // The cuts above leave a sub-layer that gave all it could a rounding
    // error away from its air-dry content, which may be 0.
    if (theta[k] < 0) theta[k] = 0;
  }
  // The state's water contents when the day began, and of the day
  // `solve_water` ran, each step's fluxes q[0..N] and the water contents
  // theta[1..N] it started from, one step after the other (`logged_`
  // entries in use).
  std::array<double, max_layers + 1> begun_from_{};
  bool solved_ = false;
  std::vector<double> step_log_;
  std::size_t logged_ = 0;
  // hs and kh of every sub-layer from its water content. The conductivity
  // has no temperature term, so equal water content in the same horizon
  // gives equal hs and kh: a sub-layer whose water a step left unchanged to
  // the last bit, or the trial step after the day's last one, keeps them.
  void update_suctions();
  template <class T>
  static std::array<T, max_sub + 2> filled(T value) {
    std::array<T, max_sub + 2> a;
    a.fill(value);
    return a;
  }
};

// Steps of one day with the step length dt: full steps while they end
// before the day's end, then the remainder when it is positive. Calls
// step(length) for each and returns their number.
template <class F>
int for_each_day_step(double dt, F&& step) {
  int n = 0;
  double t = 0;
  while (t + dt < 1) {
    step(dt);
    t += dt;
    ++n;
  }
  if (1 - t > 0) {
    step(1 - t);
    ++n;
  }
  return n;
}

// The run's grid; made by the profile set-up in water mode "DARCY".
extern std::unique_ptr<darcy_grid> darcy;

// A new, empty grid into `darcy` (the one it replaces is released).
void darcy_setup();
// The operations above on `darcy`; nothing without a grid.
void darcy_add_horizon(int bottom, const vg_rec& hyd);
void darcy_set_bottom(double extra, double gwd);
void darcy_day(sysstat& state, double inflow);
// Nitrate that left the grid's lowest layer on the day of the last step (0
// without a grid).
double darcy_leached();

// Start moisture of a run with a generated start state: from the filling that
// the run's start values reached (`darcy_start_saturation`), which is used up
// here so that no later run can start from it. Without a grid or without
// that filling nothing changes (a stored state keeps its water contents) and
// the result is false.
bool darcy_init_moisture(int n, sysstat& state);
