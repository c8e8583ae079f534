#include "soil/soil_turnover.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "frame/fatal_error.h"
#include "frame/job_record.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_options.h"
#include "platform/settings.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/trace_gases.h"

std::unique_ptr<gas_column> co2_gas;
std::unique_ptr<trace_gas_module> tracegas;
bool tg_loaded = false;
std::unique_ptr<boden> soil_obj;

namespace {

// Carbon mineralised → the CO2 production the gas module expects per layer.
constexpr double co2_per_c = 44.0 / 12.0 / 171.072;

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

OPSt kind_parms(int kind) {
  const om_kind_parms& p = om_parms_of(kind);  // -1 is the fixed "BBM"; unknown kinds end the run (fatal 6)
  return {p.name, p.k, p.eta, p.cnr};
}

int pools_in_use(const sysstat& s) { return std::clamp(s.opsfra, 0, 6); }

bool pore_space_on() { return pore_space().active(); }

}  // namespace

// ---- rate modifiers ------------------------------------------------------------

double temp_factor(double t) {
  if (t < -20) return 0;
  if (t >= 35) return 1;
  return std::exp(std::log(2.1) * (0.1 * t - 3.5));
}

double safe_exp(double x) {
  if (x > 37) return std::exp(37.0);
  if (x < -37) return 0;
  return std::exp(x);
}

double moisture_factor(double pv, double w) {
  // A layer dried out to a rounding error below 0 is dry, not an error.
  const double r = std::max(0.0, w / pv);
  if (r >= 0.5) return 1;
  return 4 * r * (1 - r);
}

pore_fractions pore_class_fractions(double w, double pv, double fk, double pwp) {
  pore_fractions f;
  if (w < pv && w < fk) {
    if (w >= pwp) {
      f.mac = (w - pwp) / (fk - pwp);
      f.mes = 1 - f.mac;
    } else {
      f.mac = 0;
      f.mes = w / pwp;
      f.mic = 1 - f.mes;
    }
  }
  return f;
}

double denit_zone_factor(double w, double pv, double fk, double t) {
  const double b = 0.0267 * pv * fk;
  const double d = 0.627 * fk;
  if (b - d >= w) return 0;
  const double x = (d + w - b) / (1.627 * fk - b);
  if (x <= 0) return 0;
  return temp_factor(t) * std::min(x * x, 1.0);
}

fom_split fom_decay(double k, double eta, double cnr, double cnr_obs, double c, double t) {
  fom_split s;
  s.f = (1 - std::exp(-k * t)) * c;
  s.co2 = (1 - eta) * s.f;
  s.hum = eta * s.f;
  s.h = s.f / cnr - s.hum / cnr_obs;
  return s;
}

fom_split limit_immobilisation(const fom_split& s, double amn, double nin) {
  if (s.h >= -1e-11) return s;
  const double m = -0.99 * (amn + nin);
  if (s.h >= m) return s;
  const double q = m / s.h;
  return {s.f * q, s.co2 * q, s.hum * q, s.h * q};
}

// ---- parameters ----------------------------------------------------------------

turnover_parms read_turnover_parms(const ado_table& set) {
  turnover_parms p;
  p.k_aos = set.value("K_AOS");
  p.k_akt = set.value("K_AKT");
  p.k_stab = set.value("K_STAB");
  p.k_deni = set.value("K_DENI");
  p.maxdeni = set.value("MAXDENI");
  p.cnr_obs = set.value("CNR_OBS");
  p.disp_kf = set.value("DISP_KF");
  // An empty cell counts as not given: a nitrification rate of 0 would stop
  // nitrification altogether.
  auto optional = [&](const char* field, double fallback) {
    return set.has_field(field) && !set.is_null(field) ? set.value(field) : fallback;
  };
  p.nit1 = optional("NIT1", 40.0);
  p.nit2 = optional("NIT2", 90.0);
  if (set.has_field("N_IM_SOM") && set.has_field("N_IM_BEW")) {
    p.im_som = set.value("N_IM_SOM");
    p.im_bew = set.value("N_IM_BEW");
    p.seasonal = p.im_som > 0;
  }
  return p;
}

// ---- set-up --------------------------------------------------------------------

boden::boden(const sysstat& state, double annual_deposition, const turnover_parms& parms, soilprofil& profile,
             std::string gd_mode)
    : gdmode(std::move(gd_mode)), prof_(profile), parms_(parms) {
  // The gas objects of an earlier run must never reach this one.
  co2_gas.reset();
  tracegas.reset();
  tg_loaded = false;

  if (prmdlgf.dbg_table == "TRG") {
    const int row = ++xla.xlalastline;
    const char* head[] = {"JDAY", "YR", "f_no3", "f_co2", "f_wfpv"};
    for (int c = 0; c < 5; ++c) xla.set_text(row, c + 2, head[c]);
  }

  inhib_rate = 99.0;
  for (int i = 1; i <= pools_in_use(state); ++i) opspar[i] = kind_parms(state.ks.ops[i].kind);

  k_aos = parms.k_aos;
  k_akt = parms.k_akt;
  k_stab = parms.k_stab;
  k_deni = parms.k_deni;
  maxdeni = parms.maxdeni;
  cnr_obs = parms.cnr_obs;
  immi_daily = annual_deposition / 365.25;
  n_immi = immi_daily;
  nit1 = parms.nit1;
  nit2 = parms.nit2;

  n_lay = std::clamp(profile.layer_count, 0, 20);
  for (int i = 1; i <= 6; ++i) fat_term[i] = 0.2844 * std::max(profile.fat[i], 6.0) - 1.4586;
  take_profile();
  // The soil structure reads the carbon before the first day's turnover.
  c_org = mean_organic_carbon(state);

  if (contains(gdmode, "CO2") || contains(gdmode, "TRG")) {
    co2_gas = gas_module().gas_create("CO2", true, 1, n_lay * 10, 50, state.ks.bofeu, pv);
    if (contains(gdmode, "TRG")) tracegas = gas_module().gas_init("*", true, 1, n_lay * 10, 50, state.ks.bofeu, pv);
  }

  if (prmdlgf.dbg_table == "INH") write_inh_header();
}

void boden::take_profile() {
  const soilprofil& profile = prof_;
  for (int i = 1; i <= 20; ++i) {
    trd[i] = profile.bd_layer[i];
    fk[i] = profile.fc_layer[i];
    pv[i] = profile.pv_layer[i];
    if (i <= 6) pv_fk[i] = pv[i] * fk[i];
    double m = 0.1;
    // A layer without field capacity cannot hold back nitrate.
    if (i < n_lay && fk[i] > 0) m = 1 - parms_.disp_kf * profile.pwp_layer[i] / fk[i];
    mobile[i] = std::max(m, 0.1);
  }
}

double boden::mean_organic_carbon(const sysstat& s) const {
  if (pore_space_on()) return pore_space().total_pool_carbon();
  double sum = 0;
  for (int z = 1; z <= 3; ++z) sum += prof_.c_inert + (s.ks.aos[z] + s.ks.sos[z]) / (10000 * prof_.bd_layer[z]);
  return sum / 3;
}

void boden::write_inh_header() {
  const int row = ++xla.xlalastline;
  xla.set_text(row, 1, "DATE");
  const char* head[] = {"BAT", "IHT", "AMN", "NIT", "NIRA"};
  for (int z = 1; z <= 3; ++z)
    for (int j = 0; j < 5; ++j) xla.set_text(row, 5 * z - 3 + j, head[j] + std::to_string(z));
}

// ---- the day -------------------------------------------------------------------

namespace {

// A state value as the stop message shows it, to 6 significant digits
// independent of the locale ("nan" and "inf" for values that are none).
std::string state_text(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

// The first layer whose water is not finite or clearly below 0, or whose
// nitrate or ammonium is not finite, stops the run with the state and the
// layer named. Every factor of the day would be NaN, and the fault would
// surface much later in a check that only met its consequence.
void check_layer_states(const statrec& ks, int n_lay) {
  for (int l = 1; l <= std::min(n_lay, 20); ++l) {
    std::string what;
    if (!std::isfinite(ks.bofeu[l]) || ks.bofeu[l] < -1e-6)
      what = "water content of layer " + std::to_string(l) + " is " + state_text(ks.bofeu[l]) + " vol %";
    else if (!std::isfinite(ks.nin[l]))
      what = "nitrate of layer " + std::to_string(l) + " is " + state_text(ks.nin[l]) + " kg N/ha";
    else if (!std::isfinite(ks.amn[l]))
      what = "ammonium of layer " + std::to_string(l) + " is " + state_text(ks.amn[l]) + " kg N/ha";
    if (what.empty()) continue;
    subtext = ": turnover: " + what;
    fatal_error(51);
  }
}

}  // namespace

void boden::soil_turnover(sysstat& s) {
  check_layer_states(s.ks, n_lay);
  co2_conv = profil_t{};
  n_netmin = profil_t{};
  n_release = profil_t{};
  n_net_ = c_min_ = c_rep_ = 0;
  n_inert = 0;

  if (s.new_ops) reload_kinds(s);
  take_profile();

  soil_aeration(s);
  denit_zone_factors(s);

  const bool vesk_on = pore_space_on();
  if (vesk_on) pore_space().fom_daily(s, s.wmz, f_mic, f_mac, f_mes);

  if (s.opsfra > 0) fom_decomposition(s);
  // Without fresh organic matter nothing was reproduced today; the state must
  // not keep reporting an earlier day's flux.
  s.c_rep = c_rep_;
  som_turnover(s);

  c_org = mean_organic_carbon(s);

  if (co2_gas) {
    co2_gas->gas_value(1, 25);
    co2_gas->gas_diffuse(pv, s.ks.bofeu, co2_conv, co2_emission, co2_column);
    co2_gas->gas_value(1, 25);
  }

  // The trace-gas module has no nitrogen processes of its own: the
  // turnover's keep running, and the module carries their gases out of the soil.
  nitrification(s);
  n_deposition(s);
  denitrification(s);
  if (tg_loaded && tracegas) {
    co2_day = co2_emission;
    trace_gas_day(s);
  }
}

void boden::reload_kinds(sysstat& s) {
  for (int i = 1; i <= pools_in_use(s); ++i) opspar[i] = kind_parms(s.ks.ops[i].kind);
  s.new_ops = false;
}

void boden::soil_aeration(sysstat& s) {
  statrec& ks = s.ks;
  const int n = std::min(n_lay, 20);
  double z = 0;  // aeration depth reached above the layer
  double g = 1;  // aeration carried down from the layers above
  for (int l = 1; l <= n; ++l) {
    const double w = ks.bofeu[l];
    const double t = temp_factor(ks.botem[l]);
    const double m = moisture_factor(pv[l], w);
    const double air = pv[l] - w;

    const pore_fractions f = pore_class_fractions(w, pv[l], prof_.fc_aeration[l], prof_.pwp_aeration[l]);
    f_mac[l] = f.mac;
    f_mes[l] = f.mes;
    f_mic[l] = f.mic;

    if (l == 1) {
      z = air > 14 ? std::sqrt(fat_term[1] * t * m / (10 * air * (air - 14))) : 100;
      g = 1;
      s.wmz[1] = t * m * safe_exp(-10 * z * 0.5);
      s.bat[1] += s.wmz[1];
    } else {
      g = z >= 100 ? 0 : g * safe_exp(-10 * z);
      const double term = l <= 6 ? fat_term[l] : 0.0;
      const double inc = air > 14 && g > 0 ? std::sqrt(term * t * m / (g * 10 * air * (air - 14))) : 100;
      z += inc;
      s.wmz[l] = t * m * safe_exp(-10 * z);
    }
    act_mac[l] = s.wmz[l] * f_mac[l];
    act_mes[l] = s.wmz[l] * f_mes[l];
    act_mic[l] = s.wmz[l] * f_mic[l];
  }
  for (int l = n + 1; l <= 20; ++l) s.wmz[l] = 0;
}

void boden::denit_zone_factors(sysstat& s) {
  for (int z = 1; z <= 3; ++z) s.dnz[z] = denit_zone_factor(s.ks.bofeu[z], pv[z], fk[z], s.ks.botem[z]);
}

void boden::fom_decomposition(sysstat& s) {
  statrec& ks = s.ks;
  const int pools = pools_in_use(s);
  for (int z = 1; z <= 3; ++z) {
    humus_new[z] = 0;
    for (int i = 1; i <= pools; ++i) {
      double& c = ks.ops[i].amount[z];
      const OPSt& p = opspar[i];
      fom_split d = fom_decay(p.k, p.eta, p.CNR, cnr_obs, c, s.wmz[z]);
      n_release[z] += d.f / p.CNR;
      if (d.h > 1e-11) {
        ks.amn[z] += d.h;
      } else if (d.h < -1e-11) {
        d = limit_immobilisation(d, ks.amn[z], ks.nin[z]);
        ks.amn[z] += d.h;
        if (ks.amn[z] < 0) {  // the rest of the demand comes from the nitrate
          ks.nin[z] += ks.amn[z];
          ks.amn[z] = 0;
        }
      }
      humus_new[z] += d.hum;
      co2c_cum[z] += d.co2;
      co2_conv[z] += d.co2 * co2_per_c;
      c -= d.f;
      ks.aos[z] += d.hum;
      n_netmin[z] += d.h;
      n_net_ += d.h;
      c_min_ += d.co2;
      c_rep_ += d.hum;
    }
  }
  s.c_rep = c_rep_;
}

void boden::som_turnover(sysstat& s) {
  statrec& ks = s.ks;
  for (int z = 1; z <= 3; ++z) {
    const double t = s.wmz[z];
    const double d = (1 - std::exp(-k_aos * t)) * ks.aos[z];
    const double n = d / cnr_obs;
    ks.aos[z] -= d;
    ks.amn[z] += n;
    const double stab = (1 - std::exp(-k_stab * t)) * ks.aos[z];
    const double act = (1 - std::exp(-k_akt * t)) * ks.sos[z];
    ks.aos[z] = ks.aos[z] - stab + act;
    ks.sos[z] = ks.sos[z] + stab - act;
    c_min_ += d;
    co2c_cum[z] += d;
    co2_conv[z] += d * co2_per_c;
    n_netmin[z] += n;
    n_release[z] += n;
    n_net_ += n;
  }
  s.c_min = c_min_;
  s.n_min = n_net_;

  // Carbon set free from the inert pool when the wilting point changed.
  if (prof_.ps_carbon[1] > 0 && prof_.pwp_change[1] != 0) {
    const int n = std::max(prof_.topsoil_depth, 1);
    const double rho = prof_.bd_layer[1];
    prof_.c_inert_stock = n * 10000 * rho * prof_.c_inert;
    const double q = prof_.ps_carbon[1] * prof_.pwp_change[1];
    n_inert = q / cnr_obs;
    prof_.c_inert_stock -= q;
    prof_.c_inert = prof_.c_inert_stock / (n * 10000 * rho);
    // The state holds six zones; a deeper plough layer shares the carbon
    // among those, so that none of it is lost.
    const int zones = std::min(n, 6);
    for (int z = 1; z <= zones; ++z) ks.aos[z] += q / zones;
  }
}

void boden::trace_gas_day(sysstat& s) {
  statrec& ks = s.ks;
  // The mineral N that became gas today counts as lost, whether or not the
  // gas has reached the surface yet, so that the day's N budget closes.
  const double formed = s.ngfv;

  if (co2_gas) {
    const int air = co2_gas->air_cells();
    const int per = std::max(co2_gas->cells_per_layer(), 1);
    for (int l = 1; l <= n_lay; ++l) {
      double sum = 0;
      for (int j = 1; j <= per; ++j) {
        const int cell = air + (l - 1) * per + j;
        const double c = std::min(100 * co2_gas->gas_value(cell, cell), 20.99);
        sum += 0.4765 + 0.0752 * std::log(21 - c);
      }
      anox[l] = sum / per;
    }
  }
  tracegas->gas_rate_factors(s, anox);
  tracegas->set_formed_gases(profil_t{}, n2o_zone, n2_zone);
  double before = 0;
  for (int l = 1; l <= n_lay; ++l) before += ks.amn[l] + ks.nin[l];
  tracegas->gas_step(pv, ks.bofeu, s);
  double after = 0;
  for (int l = 1; l <= n_lay; ++l) after += ks.amn[l] + ks.nin[l];
  s.ngfv = formed + (before - after);
  tracegas->gas_excel_row(ks.tag, s.ngfv);

  const gas_emissions e = tracegas->day_emissions();
  no_day = e.no;
  n2o_day = e.n2o;
  n2_day = e.n2;
}

// ---- the run's object ------------------------------------------------------------

std::unique_ptr<boden> soil_init(const sysstat& state, double annual_deposition) {
  if (!parmsatz) throw std::logic_error("soil turnover: the parameter set is not open");
  if (!soil_profile) throw std::logic_error("soil turnover: no soil profile");
  const std::string mode =
      gorvo::platform::settings::read_string(gorvo::platform::settings::switches_key, "gdmode", "-");
  return std::make_unique<boden>(state, annual_deposition, read_turnover_parms(*parmsatz), *soil_profile, mode);
}

void soil_done(std::unique_ptr<boden>& obj) {
  obj.reset();
  co2_gas.reset();
  tracegas.reset();
  tg_loaded = false;
}

