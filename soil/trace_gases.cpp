#include "soil/trace_gases.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "frame/message_dialog.h"
#include "frame/parameter_tables.h"
#include "frame/run_control.h"
#include "frame/run_records.h"
#include "frame/stand_in.h"
#include "frame/up_calls.h"

double soil_gas_diffusivity(double d0, double air, double pore) {
  if (air >= 100) return d0;
  if (pore <= 0) return 0;  // a layer without pores lets no gas through
  return d0 * std::pow(air / 100, 0.0003333) / (pore * pore);
}

bool gas_tridiag(int n, const gas_cells& sub, const gas_cells& diag, const gas_cells& sup, const gas_cells& rhs,
                 gas_cells& u, int& which) {
  gas_cells gam{};
  long double bet = diag[1];
  if (bet == 0) {
    which = 1;
    return false;
  }
  u[1] = rhs[1] / bet;
  for (int j = 2; j <= n; ++j) {
    gam[j] = sup[j - 1] / bet;
    bet = diag[j] - sub[j] * gam[j];
    if (bet == 0) {
      which = 2;
      return false;
    }
    u[j] = (rhs[j] - sub[j] * u[j - 1]) / bet;
  }
  for (int j = n - 1; j >= 1; --j) u[j] -= gam[j + 1] * u[j + 1];
  return true;
}

// ---- one gas ---------------------------------------------------------------------

gas_obj::gas_obj(const std::string& name, bool top_fixed, int cells_per_layer, int soil_depth_cm, int air_depth_cm,
                 const profil_t& w, const profil_t& pv)
    : top_fixed_(top_fixed), per_layer_(std::max(cells_per_layer, 1)) {
  if (name == "CO2") {
    d0_ = 1.39e-5;
    c_air_ = 3000;
  } else if (name == "N2O" || name == "NO" || name == "N2") {
    d0_ = 1.43e-5;
    c_air_ = 2e-5;
  } else {
    ok_dialog_inform("gas module error", "unknown gas");
    return;
  }
  const double dz = 10.0 / per_layer_;
  dz_m_ = dz / 100;
  air_ = static_cast<int>(std::lround(air_depth_cm / dz));
  const int soil = static_cast<int>(std::lround(soil_depth_cm / dz));
  n_ = std::clamp(air_ + soil, 0, gas_max_cells);
  air_ = std::min(air_, n_);
  for (int k = 1; k <= air_; ++k) {
    pore[k] = 100;
    water[k] = 0;
    air[k] = 100;
    diff[k] = d0_;
  }
  update_pores(pv, w);
  for (int k = 1; k <= n_; ++k) conc[k] = c_air_;
}

void gas_obj::update_pores(const profil_t& pv, const profil_t& w) {
  for (int k = air_ + 1; k <= n_; ++k) {
    const int l = layer_of(k);
    if (l > 20) break;
    pore[k] = pv[l];
    water[k] = w[l];
    // A saturated layer keeps a trace of air so that the step stays defined.
    const long double before = air[k];
    air[k] = std::max<long double>(pore[k] - water[k], 0.01L);
    // The gas of a cell stays when its air volume changes with the day's
    // water: the concentration follows, so that wetting neither destroys gas
    // nor drying makes any.
    if (before > 0 && before != air[k]) conc[k] = conc[k] * before / air[k];
    diff[k] = soil_gas_diffusivity(d0_, static_cast<double>(air[k]), static_cast<double>(pore[k]));
  }
}

double gas_obj::gas_value(int first, int last) const {
  first = std::max(first, 1);
  last = std::min(last, n_);
  long double sum = 0;
  for (int k = first; k <= last; ++k) sum += conc[k] * dz_m_ * air[k] / 10;
  return static_cast<double>(sum * rho_ * 1e-6L);
}

long double gas_obj::diffusion_step(const gas_cells& s) {
  const int n = n_;
  if (n < 2) return 0;
  const long double dz2 = static_cast<long double>(dz_m_) * dz_m_;
  // Exchange coefficients of a step of t seconds.
  auto r_below = [&](long double t, int k) {
    return k == n ? t * diff[k] / (2 * air[k] * dz2) : t * (diff[k] + diff[k + 1]) / (4 * air[k] * dz2);
  };
  auto r_above = [&](long double t, int k) {
    return k == 1 ? t * diff[1] / (2 * air[1] * dz2) : t * (diff[k] + diff[k - 1]) / (4 * air[k] * dz2);
  };
  // The explicit half of a step takes a cell's gas out at r_below + r_above
  // of what it holds; above 1 it takes out more than the cell holds and the
  // step overshoots into concentrations below zero (a nearly saturated top
  // layer under the air does that). Such a minute runs as equal shorter steps
  // that each keep the explicit half non-negative, so that no concentration
  // falls below zero and no gas is made or lost.
  long double out = r_above(step_s_, n);  // the bottom cell has no face below
  for (int k = 1; k < n; ++k) out = std::max(out, r_below(step_s_, k) + r_above(step_s_, k));
  const int steps = out > 1 ? static_cast<int>(std::ceil(out)) : 1;
  const long double t = static_cast<long double>(step_s_) / steps;
  // The soil surface is the face between the last air cell and the first
  // soil cell. Its flux, upward positive, is 0.5 × t × (diff(a) + diff(a+1))
  // × (c(a+1) − c(a)) / dz with the gradient of Crank–Nicolson, the mean of
  // the step's start and end: exactly what the soil cells lose through it.
  // rho × 1e-7 turns it into the amounts of the cells.
  const int a = air_;
  const bool surface = a >= 1 && a < n;
  const long double to_amount = rho_ * 1e-7L / (2 * static_cast<long double>(dz_m_));
  long double up = 0;
  for (int sub = 0; sub < steps; ++sub) {
    const gas_cells& c = conc;
    {
      const long double rb = r_below(t, 1), ra = r_above(t, 1);
      if (top_fixed_) {
        diag_[1] = 1 + rb + ra;
        rhs_[1] = (1 - rb - ra) * c[1] + rb * c[2] + 2 * ra * c_air_;
      } else {
        diag_[1] = 1 + rb;
        rhs_[1] = (1 - rb) * c[1] + rb * c[2];
      }
      sup_[1] = -rb;
    }
    for (int k = 2; k < n; ++k) {
      const long double rb = r_below(t, k), ra = r_above(t, k);
      sub_[k] = -ra;
      diag_[k] = 1 + rb + ra;
      sup_[k] = -rb;
      rhs_[k] = s[k] * 100000 * t / air[k] + (1 - rb - ra) * c[k] + rb * c[k + 1] + ra * c[k - 1];
    }
    const long double ra = r_above(t, n);
    sub_[n] = -ra;
    diag_[n] = 1 + ra;
    rhs_[n] = s[n] * 100000 * t / air[n] + (1 - ra) * c[n] + ra * c[n - 1];

    int which = 0;
    if (!gas_tridiag(n, sub_, diag_, sup_, rhs_, u_, which)) {
      add_message(which == 1 ? "pause1 in gdtridag" : "pause2 in gdtridag", 1);
      return up;
    }
    if (surface)
      up += 0.5L * t * (diff[a] + diff[a + 1]) * ((c[a + 1] - c[a]) + (u_[a + 1] - u_[a])) * to_amount;
    for (int k = 1; k <= n; ++k) conc[k] = u_[k];
  }
  return up;
}

void gas_obj::gas_diffuse(const profil_t& pv, const profil_t& w, const profil_t& production, double& emission,
                          double& column) {
  emission = 0;
  column = 0;
  if (n_ < 2) return;
  update_pores(pv, w);
  gas_cells s{};
  for (int k = air_ + 1; k <= n_; ++k) {
    const int l = layer_of(k);
    if (l <= 20) s[k] = production[l];
  }
  long double em = 0;
  for (int step = 0; step < 1440; ++step) {
    diffusion_step(s);
    const double a = gas_value(1, 1);
    conc[1] = c_air_;
    em += a - gas_value(1, 1);
  }
  emission = static_cast<double>(em);
  column = col_amount_ = gas_value(1, 25);
}

double gas_obj::gas_substep(const profil_t& pv, const profil_t& w, const profil_t& source, double& column) {
  column = 0;
  if (n_ < 2) return 0;
  update_pores(pv, w);
  // The sources are kg N/ha of a layer for this step; the system takes them
  // as a concentration change of the layer's cells.
  const long double to_system = 100.0L / (static_cast<long double>(dz_m_) * rho_ * step_s_ * per_layer_);
  gas_cells s{};
  for (int k = air_ + 1; k <= n_; ++k) {
    const int l = layer_of(k);
    if (l <= 20) s[k] = source[l] * to_system;
  }
  for (int k = 1; k <= n_; ++k) conc[k] = amount[k] * 1e7L / (dz_m_ * rho_ * air[k]);
  const long double up = diffusion_step(s);
  long double col = 0;
  for (int k = 1; k <= n_; ++k) {
    col += conc[k] * air[k] * dz_m_ * rho_;
    if (conc[k] < 0) conc[k] = 0;
    amount[k] = conc[k] * rho_ * dz_m_ * air[k] * 1e-7L;
  }
  column = static_cast<double>(col);
  // The emission is what crossed the soil surface, between the last air cell
  // and the first soil cell, upward positive; it is below zero when the soil
  // takes gas back from the air above it (as its air grows on drying, or
  // while it fills up with the air's own trace).
  return static_cast<double>(up);
}

long double gas_obj::amount_in(int first, int last) const {
  long double sum = 0;
  for (int k = first; k <= last; ++k) sum += amount[k];
  return sum;
}

// ---- the trace-gas module ---------------------------------------------------------

double gas_temp_factor(double t) {
  if (t < -20) return 0;
  if (t >= 35) return 1;
  return std::pow(2.1, (t - 35) / 10);
}

double wfps_factor(double p, double w) {
  // Calibrated as pore over water (so 1 in any unsaturated soil).
  if (w <= 0) return 1;
  const double x = p / w;
  return x < 0.5 ? 4 * x * (1 - x) : 1;
}

namespace {

// Reads the first row of GVOTGPRM; false (after the box) when there is none.
bool read_tg_parms(tg_parms& p) {
  std::unique_ptr<ado_table> t;
  try {
    t = ado_table_open("GVOTGPRM", false);
  } catch (const std::exception&) {
    t.reset();
  }
  if (!t || !t->is_open() || t->record_count() == 0) {
    ok_dialog_inform("TRACEGAS subsystem can not be initialized", " GVOTGPRM table not available");
    return false;
  }
  t->first();
  for (int j = 1; j <= 9; ++j) {
    p.k[j] = t->value("K" + std::to_string(j)) * 24;
    for (int i = 1; i <= 20; ++i) p.fac[j][i] = 1;
  }
  p.nit = t->value("nit");
  p.den1 = t->value("den1");
  p.den2 = t->value("den2");
  p.den3 = t->value("den3");
  p.leak_no = t->value("leak_NO");
  p.leak_n2o = t->value("leak_N2O");
  return true;
}

using pool_set = std::array<profil_t, 10>;

// The pools' rates of change. No process moves nitrogen between the pools in
// this system; the form is left open for rate laws built on `rate` and the pools.
pool_set pool_rates(const tg_parms&, const pool_set&) { return pool_set{}; }

}  // namespace

trace_gas_obj::trace_gas_obj(bool top_fixed, int cells_per_layer, int soil_depth_cm, int air_depth_cm,
                             const profil_t& water, const profil_t& pv)
    : pv_(pv) {
  parm.n_lay = std::clamp(soil_depth_cm / 10, 1, 20);
  loaded_ = read_tg_parms(parm);
  if (!loaded_) return;
  no_gas = std::make_unique<gas_obj>("NO", top_fixed, cells_per_layer, soil_depth_cm, air_depth_cm, water, pv);
  n2o_gas = std::make_unique<gas_obj>("N2O", top_fixed, cells_per_layer, soil_depth_cm, air_depth_cm, water, pv);
  n2_gas = std::make_unique<gas_obj>("N2", top_fixed, cells_per_layer, soil_depth_cm, air_depth_cm, water, pv);
  parm.kh_n2o = 0.012 * 293 / 12.2;
  parm.kh_no = 0.0019 * 293 / 12.2;
}

void trace_gas_obj::gas_rate_factors(const sysstat& state, const profil_t& anox) {
  tg_parms& p = parm;
  for (int i = 1; i <= p.n_lay; ++i) {
    const double t = state.ks.botem[i], w = state.ks.bofeu[i], pv = pv_[i];
    p.pool[2][i] = state.ks.amn[i];
    p.pool[4][i] = state.ks.nin[i];
    for (int j = 1; j <= 9; ++j) {
      const double o = (j == 3 || j == 5) ? anox[i] : 1 - anox[i];
      p.fac[j][i] = std::min(1.0, gas_temp_factor(t) * wfps_factor(pv, w) * o);
      p.rate[j][i] = p.k[j] * p.fac[j][i];
    }
    double g = pv - w;
    if (g <= 0.001) g = 0.001;
    const double h = (273.15 + t) * w / 293;
    p.sol_no[i] = h * p.kh_no / g;
    p.sol_n2o[i] = h * p.kh_n2o / g;
    p.gasfr_no[i] = g / (h * p.kh_no + g);
    p.gasfr_n2o[i] = g / (h * p.kh_n2o + g);
  }
}

void trace_gas_obj::pool_step(double dt, sysstat& state, profil_t& p6, profil_t& p9) {
  tg_parms& p = parm;
  const int n = p.n_lay;
  auto sum14 = [&] {
    double s = 0;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= 4; ++j) s += p.pool[j][i];
    return s;
  };
  for (int i = 1; i <= n; ++i) {
    p.pool[2][i] = state.ks.amn[i];
    p.pool[4][i] = state.ks.nin[i];
  }
  const double s0 = sum14();
  const pool_set y0 = p.pool;
  auto shifted = [&](const pool_set& d, double f) {
    pool_set y = y0;
    for (int j = 1; j <= 9; ++j)
      for (int i = 1; i <= n; ++i) y[j][i] += f * d[j][i];
    return y;
  };
  const pool_set k1 = pool_rates(p, y0);
  const pool_set k2 = pool_rates(p, shifted(k1, dt / 2));
  const pool_set k3 = pool_rates(p, shifted(k2, dt / 2));
  const pool_set k4 = pool_rates(p, shifted(k3, dt));
  for (int j = 1; j <= 9; ++j)
    for (int i = 1; i <= n; ++i) p.pool[j][i] += dt / 6 * (k1[j][i] + 2 * k2[j][i] + 2 * k3[j][i] + k4[j][i]);
  double produced = 0;
  for (int i = 1; i <= n; ++i) {
    p6[i] = p.pool[6][i] - y0[6][i];
    p9[i] = p.pool[9][i] - y0[9][i];
    produced += p6[i] + p9[i];
  }
  const double s1 = sum14();
  const double err = s0 - s1 - produced;
  p.pool[4][1] += err;
  for (int i = 1; i <= n; ++i) {
    state.ks.amn[i] = p.pool[2][i];
    state.ks.nin[i] = p.pool[4][i];
  }
}

double trace_gas_obj::gas_step(const profil_t& pv, const profil_t& water, sysstat& state) {
  em_no = em_n2o = em_n2 = 0;
  if (!loaded_ || !no_gas || !n2o_gas || !n2_gas) return 0;
  tg_parms& p = parm;
  const int n = p.n_lay;
  double before = 0;
  for (int i = 1; i <= n; ++i) before += state.ks.amn[i] + state.ks.nin[i];
  if (up_calls.process_pending_events) up_calls.process_pending_events(false);

  const double dt = 1.0 / 1440;
  const int air = no_gas->air_cells();
  const int cells = no_gas->n_cells();
  for (int step = 1; step <= 1440; ++step) {
    profil_t p6{}, p9{}, src_no{}, src_n2o{}, src_n2{};
    pool_step(dt, state, p6, p9);
    bool negative = false;
    for (int k = air + 1; k <= cells && !negative; ++k) {
      const int i = std::min(k - air, 20);
      if (no_gas->conc[k] < 0 || n2o_gas->conc[k] < 0) {
        ok_dialog_inform("error", "day=" + std::to_string(state.ks.tag) + ", i=" + std::to_string(step) +
                                      ", k=" + std::to_string(k));
        negative = true;
        break;
      }
      const double x = p.gasfr_no[i] * p6[i];
      const double y = std::min(dt * p.rate[7][i] * p.sol_no[i] * static_cast<double>(no_gas->conc[k]), 0.9 * x);
      src_no[i] = x - y + dt * formed_no_[i];
      const double z = p.gasfr_n2o[i] * p9[i] + y;
      const double v =
          std::min(dt * p.rate[8][i] * p.sol_n2o[i] * static_cast<double>(n2o_gas->conc[k]), 0.9 * z);
      src_n2o[i] = z - v + dt * formed_n2o_[i];
      src_n2[i] = v + dt * formed_n2_[i];
    }
    if (negative) break;
    em_no += no_gas->gas_substep(pv, water, src_no, am_no);
    em_n2o += n2o_gas->gas_substep(pv, water, src_n2o, am_n2o);
    em_n2 += n2_gas->gas_substep(pv, water, src_n2, am_n2);
  }

  double after = 0;
  for (int i = 1; i <= n; ++i) {
    state.ks.amn[i] = p.pool[2][i];
    state.ks.nin[i] = p.pool[4][i];
    after += state.ks.amn[i] + state.ks.nin[i];
  }
  state.ngfv = before - after;
  formed_no_ = formed_n2o_ = formed_n2_ = profil_t{};
  return state.ngfv;
}

void trace_gas_obj::set_formed_gases(const profil_t& no, const profil_t& n2o, const profil_t& n2) {
  formed_no_ = no;
  formed_n2o_ = n2o;
  formed_n2_ = n2;
}

std::unique_ptr<gas_column> gas_module_parts::gas_create(const std::string& name, bool top_fixed, int per_layer,
                                                         int soil_cm, int air_cm, const profil_t& water,
                                                         const profil_t& pv) {
  return std::make_unique<gas_obj>(name, top_fixed, per_layer, soil_cm, air_cm, water, pv);
}

std::unique_ptr<trace_gas_module> gas_module_parts::gas_init(const std::string&, bool top_fixed, int per_layer,
                                                             int soil_cm, int air_cm, const profil_t& water,
                                                             const profil_t& pv) {
  auto tg = std::make_unique<trace_gas_obj>(top_fixed, per_layer, soil_cm, air_cm, water, pv);
  tg_loaded = tg->loaded();
  if (!tg_loaded) return nullptr;
  return tg;
}

gas_module_parts& gas_module() {
  static gas_module_parts own;
  return in_use_or(own);
}
