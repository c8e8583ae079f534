#include "soil/pesticides.h"

#include <algorithm>
#include <cmath>

#include "frame/fatal_error.h"
#include "frame/message_dialog.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "soil/soil_profile.h"

void pest_error(const std::string& text) {
  ok_dialog_inform("error", text);
  fatal_error(201);
}

double pest_decay_rate(double dec_coef, double temperature) {
  return dec_coef * std::exp(std::log(2.1) * (35 - temperature) / 10);
}

double pest_dispersion(double disp_par, double fc) { return disp_par * 900 / (3 * disp_par + 1) / (fc + 3); }

double pest_freundlich(double frn) { return frn > 0 && frn <= 1 ? frn : 1; }

namespace {

// A dry layer or an empty capacity moves and holds nothing.
double ratio(double a, double b) { return b == 0 ? 0 : a / b; }

// Tridiagonal elimination on rows 1..n. Tiny and negative values are set to
// 0 on the way, as the transport cannot hold them.
void pest_tridag(int n, const profil_t& sub, const profil_t& diag, const profil_t& sup, const profil_t& rhs,
                 profil_t& u) {
  auto clip = [](double v) { return v <= 1e-30 ? 0.0 : v; };
  profil_t gam{};
  double bet = diag[1];
  if (bet == 0) pest_error("pest_tridag: zero pivot");
  u[1] = clip(rhs[1] / bet);
  for (int j = 2; j <= n; ++j) {
    gam[j] = sup[j - 1] / bet;
    bet = diag[j] - sub[j] * gam[j];
    if (bet == 0) pest_error("pest_tridag: zero pivot");
    u[j] = clip((rhs[j] - sub[j] * u[j - 1]) / bet);
  }
  for (int j = n - 1; j >= 1; --j) u[j] = clip(u[j] - gam[j + 1] * u[j + 1]);
}

// Density and field capacity as the profile has them today: the soil
// structure changes them during a run.
void take_profile(pestobj& p, const soilprofil& profile) {
  for (int i = 1; i <= p.n_lay; ++i) {
    p.bd[i] = profile.bd_layer[i];
    p.pd[i] = profile.pd_layer[i];
    p.fc[i] = profile.fc_layer[i];
  }
}

// Porosity and dispersion of an object read from its row.
void take_pore_space(pestobj& p) {
  if (!p.from_row) return;
  for (int i = 1; i <= p.n_lay; ++i) {
    // A layer without a particle density has no pore space to speak of.
    p.phi[i] = p.pd[i] > 0 ? 1 - p.bd[i] / p.pd[i] : 0;
    if (p.phi[i] <= 0) pest_error("pestdyn: thetas <= 0");
    p.d_liq[i] = pest_dispersion(p.disp_par, p.fc[i]);
  }
}

}  // namespace

std::unique_ptr<pestobj> pest_init(const std::string& data_path, int key, const soilprofil& profile,
                                   ado_table* agchm, bool vesk_on) {
  auto p = std::make_unique<pestobj>();
  p->agchm_ix = key;
  p->sysdat_path = data_path + "SYSDAT/";
  p->n_lay = std::clamp(profile.get_layer_count(), 0, 20);
  take_profile(*p, profile);
  p->cap[1] = p->cap_old[1] = -99.9;
  std::string name;
  if (key == 0) {
    p->name = name = "DOC";
    if (!vesk_on) return p;
  }
  int found_key = key;
  bool found = false;
  if (agchm) ado_table_find(*agchm, found_key, name, found);
  if (!found) {
    if (key == 0) return p;
    pest_error("Pestizidname- oder -Index- Fehler!");
  }
  p->name = strip_blanks(agchm->string_value("NAME"));
  p->h_r = agchm->value("H") / p->r_gas;
  p->koc = agchm->value("KOC");
  p->d_air = agchm->value("DIFAIR") * 86400;  // per second to per day
  p->volgre = agchm->value("VOLGRE");
  p->frn = pest_freundlich(agchm->value("FRN"));
  const double rate = pest_decay_rate(agchm->value("DEC_COEF"), agchm->value("TEMPERATUR"));
  for (int i = 1; i <= p->n_lay; ++i) p->decay[i] = rate;
  p->from_row = true;
  take_pore_space(*p);
  return p;
}

void pest_add_application(pestobj& p, double kg_per_ha) {
  p.applied_sum += kg_per_ha;
  // A second application on the same day adds to the first, so that all of
  // what is counted applied reaches the soil.
  p.applied_day += kg_per_ha;
  p.applied = true;
}

bool pest_applied(const pestobj& p) { return p.applied; }

void pest_clear_application(pestobj& p) {
  p.applied = false;
  p.applied_day = 0;
}

void pest_daily(pestobj& p, const sysstat& s, const soilprofil& profile) {
  const int n = p.n_lay;
  if (n < 1) return;
  take_profile(p, profile);
  take_pore_space(p);
  for (int i = 1; i <= n; ++i) p.oc[i] = profile.ct_layer[i];
  if (p.volgre == 0) p.volgre = 0.5;

  // The root-zone budget needs a layer inside the profile.
  p.root_layer = static_cast<int>(std::clamp(std::trunc(s.ks.wutief * 10 / p.dz), 1.0, static_cast<double>(n)));
  for (int i = 1; i <= n; ++i) {
    // The turnover runs after this step: its activity is yesterday's.
    p.bio_act[i] = i <= 6 ? s.wmz[i] : 0;
    const double th = s.ks.bofeu[i] / 100;
    p.theta[i] = th;
    // The day's percolation (over the whole layer) passes through the water
    // the fine earth holds: with stones the water moves faster.
    p.vel[i] = ratio(s.perko[i], fine_earth_share(&profile, i) * th);
    p.kh[i] = p.h_r / (s.ks.botem[i] + 273.15);
    p.oc[i] = std::max(p.oc[i], 0.1);
    p.kd[i] = p.koc * p.oc[i] / 100;
    p.eps[i] = std::max(0.0, p.phi[i] - th);
    p.d_gas[i] = p.eps[i] > 0 ? ratio(p.d_air * std::pow(p.eps[i], 10.0 / 3), p.phi[i] * p.phi[i]) * p.eps[i] : 0;
    p.cap_old[i] = p.cap[i];
    p.cap[i] = th + p.bd[i] * p.kd[i] + p.eps[i] * p.kh[i];
  }

  if (p.applied) {
    // A new object has no yesterday: today's capacity stands in.
    if (p.cap_old[1] < -99.8)
      for (int i = 1; i <= n; ++i) p.cap_old[i] = p.cap[i];
    const double a = p.applied_day / 1e5 / p.dz;  // kg/ha to g per cm³ of soil
    const double c = ratio(a, p.cap_old[1]);
    if (c * p.kh[1] < 0) pest_error("pest.austrag mit negativen Zahlen");
    p.conc[1] += c;
  }

  const double dz2 = p.dz * p.dz;
  profil_t d{}, adv{}, k{}, sub{}, diag{}, sup{}, rhs{}, c{};
  for (int i = 1; i <= n; ++i) {
    d[i] = p.dt * (p.kh[i] * p.d_gas[i] + p.d_liq[i] * p.theta[i]) / dz2;
    adv[i] = p.dt * p.theta[i] * p.vel[i] / p.dz;
    k[i] = p.dt * p.bio_act[i] * p.decay[i] * p.cap[i];
  }
  const double vol_coef = p.dt * p.kh[1] * (p.d_air / p.volgre) / p.dz;
  diag[1] = d[1] + adv[1] + k[1] + p.cap[1] + vol_coef;
  for (int i = 2; i <= n; ++i) {
    sub[i] = -d[i - 1] - adv[i - 1];
    diag[i] = 2 * d[i] + adv[i] + k[i] + p.cap[i];
  }
  for (int i = 1; i < n; ++i) sup[i] = -d[i + 1];
  for (int i = 1; i <= n; ++i) rhs[i] = p.cap_old[i] * p.conc[i];
  pest_tridag(n, sub, diag, sup, rhs, c);

  p.volat = -(p.d_air / p.volgre) * c[1] * p.kh[1];
  p.decay_day = 0;
  for (int i = 1; i <= n; ++i) p.decay_day += p.bio_act[i] * p.decay[i] * p.dz * c[i] * p.cap[i];
  auto down_flux = [&](int j) { return (p.d_liq[j] / p.dz) * p.theta[j] * c[j] + p.theta[j] * c[j] * p.vel[j]; };
  // The lowest row lets the gas diffusion through the bottom as well; it
  // belongs to the loss there, or the budget would not close for H > 0.
  p.leach_bot = down_flux(n) + p.kh[n] * p.d_gas[n] / p.dz * c[n];
  const int j = p.root_layer;
  p.leach_root = j >= n ? p.leach_bot : down_flux(j) - (p.d_liq[j + 1] / p.dz) * p.theta[j + 1] * c[j + 1];
  p.leach_bot_sum += p.leach_bot;
  p.decay_sum += p.decay_day;
  p.volat_sum -= p.volat;
  p.leach_root_sum += p.leach_root;

  for (int i = 1; i <= n; ++i) {
    if (p.conc[i] < 0) pest_error("Fatal error: pestkonz <0");
    p.conc[i] = c[i];
  }
}

double pest_amount_in_layers(const pestobj& p, int last) {
  double sum = 0;
  for (int i = 1; i <= std::min(last, p.n_lay); ++i) sum += p.conc[i] * 1e5 * p.dz * p.cap[i];
  return sum;
}

double pest_amount_in_soil(const pestobj& p) { return pest_amount_in_layers(p, p.n_lay); }
