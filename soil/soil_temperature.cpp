#include "soil/soil_temperature.h"

#include <algorithm>
#include <numbers>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/workbench_services.h"
#include "soil/soil_profile.h"
#include "soil/soil_water.h"

namespace pf = gorvo::platform;

std::unique_ptr<btobj> bodtemp;

namespace {

// Seconds of a day as the calibration of the lower boundary uses them.
constexpr double diffusivity_seconds = 68400;
constexpr double missing = -999;

struct btprm_row {
  std::string model;  // upper case
  std::string name;   // upper case
  double value = 0;
};

// The first row of `model` (any model when empty) whose name is `name`.
std::optional<double> find_value(const std::vector<btprm_row>& rows, const std::string& model,
                                 const std::string& name) {
  const std::string n = upper_ascii(name);
  const std::string m = upper_ascii(model);
  for (const btprm_row& r : rows)
    if (r.name == n && (m.empty() || r.model == m)) return r.value;
  return std::nullopt;
}

void take(double& target, const std::optional<double>& v) {
  if (v) target = *v;
}

void take_set(surface_coeffs& c, const std::vector<btprm_row>& rows, const std::string& model) {
  take(c.f_bt, find_value(rows, model, "F_BT"));
  take(c.f_lt, find_value(rows, model, "F_LT"));
  take(c.f_gs, find_value(rows, model, "F_GS"));
  take(c.e_gs, find_value(rows, model, "E_GS"));
  take(c.f_et, find_value(rows, model, "F_ET"));
}

// Rows of one reading; `profile` empty reads the version without a
// profile condition.
std::vector<btprm_row> query_rows(const pf::connection& db, int model, const std::optional<std::string>& profile) {
  std::string sql = "select MODEL, P_NAME, VALUE from GVOBTPRM where VERSION = ?";
  pf::params p{model};
  if (profile) {
    sql += " and profile = ? COLLATE NOCASE";
    p.add(*profile);
  }
  std::vector<btprm_row> rows;
  pf::cursor c = db.query(sql, p);
  while (c.next())
    rows.push_back({upper_ascii(c.as_string("MODEL")), upper_ascii(c.as_string("P_NAME")), c.as_double("VALUE")});
  return rows;
}

// Found values override what `out` holds.
void read_into(btprm_values& out, const std::vector<btprm_row>& rows) {
  take_set(out.high, rows, "high_1");
  take_set(out.low, rows, "low_1");
  take(out.am_lo, find_value(rows, "", "AM_lo"));
  take(out.ph_lo, find_value(rows, "", "PH_lo"));
  take(out.am_up, find_value(rows, "", "AM_up"));
  take(out.ph_up, find_value(rows, "", "PH_up"));
  take(out.mt_up, find_value(rows, "", "MT_up"));
}

std::string two_decimals(double x) { return general_format(std::nearbyint(x * 100) / 100); }

}  // namespace

btprm_values read_btprm(const pf::connection& db, int model, const std::string& profile_name) {
  btprm_values out;
  if (db.column_exists("GVOBTPRM", "profile")) {
    read_into(out, query_rows(db, model, std::string("*")));
    read_into(out, query_rows(db, model, profile_name));
  } else {
    read_into(out, query_rows(db, model, std::nullopt));
  }
  return out;
}

std::optional<std::string> missing_surface_coeff(const btprm_values& p) {
  struct named {
    const char* set;
    const surface_coeffs* c;
  } sets[] = {{"high_1", &p.high}, {"low_1", &p.low}};
  for (const named& s : sets) {
    const std::pair<const char*, double> coeffs[] = {
        {"F_BT", s.c->f_bt}, {"F_LT", s.c->f_lt}, {"F_GS", s.c->f_gs}, {"E_GS", s.c->e_gs}, {"F_ET", s.c->f_et}};
    for (const auto& [name, value] : coeffs)
      if (value == missing) return std::string(name) + " of " + s.set;
  }
  return std::nullopt;
}

bool tridag(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& c,
            const std::vector<double>& r, std::vector<double>& u) {
  std::vector<double> gam;
  return tridag(a, b, c, r, u, gam);
}

bool tridag(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& c,
            const std::vector<double>& r, std::vector<double>& u, std::vector<double>& gam) {
  const std::size_t n = b.size() - 1;
  if (n == 0) return true;
  u.assign(n + 1, 0.0);
  gam.assign(n + 1, 0.0);
  double bet = b[1];
  if (bet == 0) {
    add_message("pause1 in tridag", 1);
    return false;
  }
  u[1] = r[1] / bet;
  for (std::size_t j = 2; j <= n; ++j) {
    gam[j] = c[j - 1] / bet;
    bet = b[j] - a[j] * gam[j];
    if (bet == 0) {
      add_message("pause2 in tridag", 1);
      return false;
    }
    u[j] = (r[j] - a[j] * u[j - 1]) / bet;
  }
  for (std::size_t j = n - 1; j >= 1; --j) u[j] -= gam[j + 1] * u[j + 1];
  return true;
}

// ---- set-up ----------------------------------------------------------------------

btobj::btobj(const soilprofil& profile, const btprm_values& parms) {
  n_lay = std::clamp(profile.layer_count, 0, 20);
  top_fine_share = fine_earth_share(&profile, 1);
  for (int i = 1; i <= 20; ++i) {
    bd[i] = i <= n_lay ? std::max(profile.bd_layer[i], 0.6) : 1.475;
    c_solid[i] = bd[i] * profile.hkap[i];
    lam_a[i] = 259.2 * bd[i] - 146.88;
    lam_b[i] = 11.5 - 5 * bd[i];
  }

  par_high = parms.high;
  par_low = parms.low;
  am_lo = parms.am_lo;
  ph_lo = parms.ph_lo;
  mt_up = parms.mt_up;
  const double am_up = parms.am_up == missing ? 11.0 : parms.am_up;
  const double ph_up = parms.ph_up == missing ? 170.0 : parms.ph_up;

  // Damping and delay of the annual wave down to the profile's bottom.
  diff = profile.thermal_diffusivity * diffusivity_seconds;
  const double z = n_lay / 10.0;
  const double d = std::sqrt(std::numbers::pi / (diff * 365));
  if (am_lo == missing) am_lo = am_up * std::exp(-d * z);
  if (ph_lo == missing) ph_lo = ph_up - d * z * 365 / (2 * std::numbers::pi);

  parm_text = "mv=" + two_decimals(model) + ", amp_u=" + two_decimals(am_up) + ", pha_u=" + two_decimals(ph_up) +
              ", amp_l=" + two_decimals(am_lo) + ", pha_l=" + two_decimals(ph_lo) + ", avr_T=" + two_decimals(mt_up);
}

double btobj::lower_boundary(int tag) const {
  return am_lo * std::sin((tag + ph_lo) * 2 * std::numbers::pi / 365) + mt_up;
}

// ---- the day ----------------------------------------------------------------------

double btobj::surface(const sysstat& st, double infil, double et_day) const {
  const statrec& ks = st.ks;
  const surface_coeffs& p = ks.botem[1] >= 2.0 ? par_high : par_low;
  const double g = st.wett.glob > 0 ? st.wett.glob : 1e-6;
  if (ks.snow == 0 || (ks.snow <= 5 && infil == 0))
    return p.f_bt * ks.botem[1] + p.f_lt * st.wett.lt + p.f_gs * std::pow(g, p.e_gs) + p.f_et * et_day;
  if (infil > 0) {
    // The layer's water (mm its fine earth holds) mixed with the melt water at 0 °C.
    const double held = top_fine_share * ks.bofeu[1];
    return ks.botem[1] * held / (infil + held);
  }
  return (ks.botem[1] + ks.botem[2]) / 2;
}

void btobj::step(sysstat& st, double infil, double et_day) {
  statrec& ks = st.ks;
  const profil_t yesterday = ks.botem;
  auto set_frost = [&] {
    for (int i = 1; i <= 20; ++i) frost[i] = yesterday[i] > 0 && ks.botem[i] <= 0;
  };

  if (st.wett.inkub) {
    for (double& t : ks.botem) t = st.wett.btem;
    set_frost();
    return;
  }

  const double top = surface(st, infil, et_day);
  ks.botem[1] = top;

  if (ks.tag == 1) stats_on = true;
  if (stats_on) {
    t_max = std::max(t_max, top);
    t_min = std::min(t_min, top);
    if (ks.tag == 365) {
      amp_sum += t_max - t_min;
      amp_years += 1;
      // Each year's range on its own, so that the mean is a yearly one.
      t_max = -99;
      t_min = 99;
    }
  }

  // Thermal properties; layers below the profile take the water content of
  // its lowest layer.
  profil_t lam{}, cap{};
  const double theta_low = n_lay >= 1 ? ks.bofeu[n_lay] / 100 : 0;
  for (int i = 1; i <= 20; ++i) {
    const double theta = i <= n_lay ? ks.bofeu[i] / 100 : theta_low;
    if (theta > 0)
      lam[i] = layer_conductivity(lam_a[i], lam_b[i], bd[i], theta);
    else
      lam[i] = i > 1 ? lam[i - 1] : lam_a[1] / (1 + lam_b[1]);  // a dry top layer at θ = 0
    cap[i] = (c_solid[i] + theta) * 20;
  }

  // Conduction: rows for layers 2..20, layer 1 fixed at the surface value.
  arr1<double, 19> k{};
  for (int i = 1; i <= 19; ++i) {
    const double sum = lam[i] + lam[i + 1];
    k[i] = sum != 0 ? 0.2 * lam[i] * lam[i + 1] / sum : 0;
  }
  const std::size_t rows = 19;
  std::vector<double>&a = a_, &b = b_, &c = c_, &r = r_, &u = u_;
  for (std::vector<double>* v : {&a, &b, &c, &r}) v->assign(rows + 1, 0.0);
  for (int layer = 2; layer <= 20; ++layer) {
    const auto j = static_cast<std::size_t>(layer - 1);
    a[j] = -k[layer - 1];
    if (layer < 20) {
      b[j] = k[layer - 1] + k[layer] + cap[layer];
      c[j] = -k[layer];
    } else {
      b[j] = 2 * k[19] + cap[20];
    }
  }
  const double t_low = lower_boundary(ks.tag);
  for (int n = 1; n <= n_solve; ++n) {
    for (int layer = 2; layer <= 20; ++layer) r[static_cast<std::size_t>(layer - 1)] = cap[layer] * ks.botem[layer];
    r[1] += k[1] * ks.botem[1];
    // The lowest layer's second conductance k[19] (the diagonal holds it
    // twice) leads to the boundary: a profile at the boundary's
    // temperature stays there. Weighting the boundary with twice the heat
    // capacity instead made it a heat source that warmed the whole column,
    // also under a long frost.
    r[rows] += k[19] * t_low;
    if (!tridag(a, b, c, r, u, gam_)) {
      // The day keeps yesterday's temperatures.
      ks.botem = yesterday;
      break;
    }
    for (int layer = 2; layer <= 20; ++layer) ks.botem[layer] = u[static_cast<std::size_t>(layer - 1)];
  }

  set_frost();
}

// ---- the run's object ----------------------------------------------------------------

std::unique_ptr<btobj> bt_init(const std::string& /*data_path*/) {
  if (!soil_profile) {
    subtext = ": no soil profile for the temperature object";
    fatal_error(50);
  }
  if (!parmsatz) throw ado_table_error("GVOAPARM: no parameter set for BT_MODELL");
  ado_table_value(*parmsatz, "BT_MODELL");  // must exist; the model is 2 whatever it says
  const int model = 2;
  btprm_values p = read_btprm(workbench().ado_gvoprm(), model, soil_profile->profile_name);
  if (std::optional<std::string> name = missing_surface_coeff(p)) {
    subtext = *name + " (GVOBTPRM, VERSION 2, profile " + soil_profile->profile_name + ")";
    fatal_error(19);
  }
  auto bt = std::make_unique<btobj>(*soil_profile, p);
  bt->model = model;
  return bt;
}

