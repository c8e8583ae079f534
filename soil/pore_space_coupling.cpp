/*
 * Moves fresh carbon and pore activity from the soil model into the pore-space pools and brings
 * totals, ages and flows back into the coupling record. A run has to call `vesk_begin_run` before
 * `read_vesk_cn_ratios`, which starts the pools while `initialised_in_run` is still false. After
 * that `add_fom_input` fills a queue, and `vesk_fom_daily` empties it, shifts carbon between the
 * classes, makes the step and refreshes the record. The pools themselves lie in the global `vesk`
 * and not in the record that is passed around, so two records would share one set of pools.
 */
#include "soil/pore_space_coupling.h"

#include <algorithm>
#include <span>

#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/observations.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/stand_in.h"
#include "platform/settings.h"
#include "soil/soil_profile.h"
#include "soil/soil_turnover.h"

namespace settings = gorvo::platform::settings;
using namespace vesk_rows;

vesk_coupling vesk_rec;

namespace {

constexpr double days_per_year = 365.25;

// C:N ratios of the pool rows from the first row of GVO_vesk.
bool read_cn_ratios(arr1<double, 9>& cnr) {
  // All ratios go to 0 first, so a missing column or an empty table leaves nothing of an earlier
  // run; row 9 has no column and stays 0.
  cnr = arr1<double, 9>{};
  if (!vesk_tab || vesk_tab->record_count() == 0) return false;
  ado_table& t = *vesk_tab;
  const int keep = t.row();
  t.first();
  // The names stand in the order of the pool rows 1 to 8, because the loop uses one index for
  // both.
  static constexpr const char* columns[] = {"cnr_fom1", "cnr_fom2", "cnr_fom3", "cnr_fom4",
                                            "cnr_fom5", "cnr_aom",  "cnr_rom",  "cnr_dom"};
  for (int r = 1; r <= 8; ++r)
    if (t.has_field(columns[r - 1])) cnr[r] = t.value(columns[r - 1]);
  t.move_to(keep);
  return true;
}

// Moves share·pool of every row 1..7 from class `from` to class `to`; the
// receiving pool's age becomes the mass-weighted mean. A share above 1 moves
// the whole pool, and a pool that holds nothing gives nothing.
void move_between(vesk_state& v, int from, int to, double share) {
  share = std::clamp(share, 0.0, 1.0);
  // DOM and CO2 stay out of the loop: they exist in class 1 only.
  for (int r = fom_sol; r <= rom; ++r) {
    const double x = share * std::max(v.vesk_pool[r][from], 0.0);
    if (x == 0) continue;
    double& target = v.vesk_pool[r][to];
    const double total = target + x;
    // Computed before `target` is overwritten, since it needs the old mass. Example: 30 units aged
    // 10 days receiving 10 units aged 50 become (300 + 500) / 40 = 20 days. The giving pool keeps
    // its age, because what leaves it has its mean age.
    if (total != 0) v.vesk_age[r][to] = (target * v.vesk_age[r][to] + x * v.vesk_age[r][from]) / total;
    target = total;
    v.vesk_pool[r][from] -= x;
  }
}

// The sign of the share chooses the direction: 0.02 moves 2 % of the `lower` pools up, -0.02 moves
// 2 % of the `upper` pools down, and 0 moves nothing.
void transfer(vesk_state& v, double share, int lower, int upper) {
  if (share > 0)
    move_between(v, lower, upper, share);
  else if (share < 0)
    move_between(v, upper, lower, -share);
}

// Mean age weighted by carbon, taken from the record's copies and not from `vesk`, so it describes
// the moment of the last `take_copies`. Rows without carbon give 0 instead of a division by zero.
double mean_age_years(const vesk_coupling& rec, int first_row, int last_row) {
  double mass = 0, age_mass = 0;
  for (int r = first_row; r <= last_row; ++r)
    for (int c = 1; c <= 3; ++c) {
      mass += rec.pool_copy[r][c];
      age_mass += rec.pool_copy[r][c] * rec.age_years[r][c];
    }
  return mass > 0 ? age_mass / mass : 0;
}

void take_copies(vesk_coupling& rec, const vesk_state& v) {
  rec.pool_copy = v.vesk_pool;
  for (int r = 1; r <= 9; ++r) {
    rec.row_sum[r] = 0;
    for (int c = 1; c <= 3; ++c) {
      rec.row_sum[r] += v.vesk_pool[r][c];
      rec.age_years[r][c] = v.vesk_age[r][c] / days_per_year;
    }
  }
}

void observed_values(vesk_coupling& rec, const vesk_state& v, const soilprofil& profile) {
  double a = 0, r = 0;
  for (int c = 1; c <= 3; ++c) {
    a += v.vesk_pool[aom][c];
    r += v.vesk_pool[rom][c];
  }
  const double bd = profile.bd_layer[1];
  // Example: AOM 8 and DOM 2 at a bulk density of 1.5 give 0.1 · 10 · 10 · 1.5 = 15.
  const double aos = 0.1 * (a + v.vesk_pool[dom][1]) * 10 * bd;
  const double sos = 0.1 * r * 10 * bd;
  for (int c = 1; c <= 3; ++c) {
    rec.aom_sum[c] = a;
    rec.aos_obs[c] = aos;
    rec.sos_obs[c] = sos;
  }
}

double sum(const vesk_classes& x) { return x[1] + x[2] + x[3]; }

}  // namespace

// Clears the two flags and nothing else; queue, shares and pools keep their contents until
// `read_vesk_cn_ratios` runs.
void vesk_begin_run(vesk_coupling& rec) {
  rec.initialised_in_run = false;
  rec.active = false;
}

void read_vesk_cn_ratios(vesk_coupling& rec, int topsoil_depth, const std::string& data_path) {
  // Set first, so that both early returns below leave the submodel off.
  rec.active = false;
  vesk.fom_input_day = 0;
  rec.sh_mic_mes = 0;
  rec.sh_mes_mac = 0;
  rec.n_top = topsoil_depth;
  rec.inputs.clear();
  rec.vesk_nmin = 0;
  vesk.cnr_present = read_cn_ratios(vesk.vesk_cnr);
  const bool on = settings::read_bool(settings::switches_key, "vesk");
  if (!on) return;
  if (rec.n_top <= 0) {
    write_msg("pore-space submodel off: profile has no topsoil layer");
    return;
  }
  rec.active = true;
  if (rec.initialised_in_run) return;
  vesk_init(vesk, data_path, parmsatz);
  // The first day's ages and fresh-carbon totals are read from these copies, so they must hold the
  // start values before any step.
  take_copies(rec, vesk);
  rec.initialised_in_run = true;
}

// Weights of the three classes from the layer means, a mean that is absent counting as 0. They do
// not add up to 1, so users divide by a sum. Example: pores 45, field capacity 30 and wilting
// point 10 give macro 0.06, meso 4 and micro 4.
pore_class_weights pore_weights(const soilprofil& profile) {
  const double pv = profile.layer_mean_3().value_or(0);
  const double fk = profile.layer_mean_1().value_or(0);
  const double pwp = profile.layer_mean_2().value_or(0);
  // A class without room (field capacity at or above the pores, say) has no
  // weight: a negative one would take carbon the other classes never had.
  return {std::max(pv - fk, 0.0) * 2 / 500, std::max(fk - pwp, 0.0) * 2 / 10, std::max(pwp, 0.0) * 2 / 5};
}

void init_pore_class_pools(vesk_coupling& rec, const soilprofil& profile, int a, double x) {
  const pore_class_weights w = pore_weights(profile);
  // Example: weights 0.06, 4 and 4 with x = 30000, a = 2 and density 1.5 give decomposable carbon
  // 1 and y = (4 / 4.06 + 1) · 1 = 1.985. With inert carbon 0.8 the limit below brings that down
  // to 1.8.
  double y = (w.mic / (w.mac + w.mes) + 1) * x / a / (10000 * profile.bd_layer[1]);
  const double decomposable = x / a / (10000 * profile.bd_layer[1]);
  // The micro pores get carbon in proportion to their weight on top of the
  // decomposable carbon of the other two classes: it stands for the inert
  // carbon, which the turnover gives up to the submodel. Where nearly all
  // pores are fine (a dense clay) that share grows without bound; the soil
  // holds no more than its inert and decomposable carbon.
  const double soil_carbon = profile.c_inert + decomposable;
  if (y > soil_carbon + 1e-9) {
    auto pct = [](double v) { return real_to_str2(1, 2, v); };
    write_msg("pore-space start carbon " + pct(y) + " % is more than the soil's organic carbon " + pct(soil_carbon) +
              " % (inert " + pct(profile.c_inert) + " + decomposable " + pct(decomposable) + "); started with " +
              pct(soil_carbon) + " %");
    y = soil_carbon;
  }
  distribute_pore_class_carbon(rec, profile, y);
  take_copies(rec, vesk);
}

// Rescales DOM, AOM and ROM so that together they hold 10000·x, which `total_pool_carbon` then
// returns as x. DOM keeps its part of the sum, the classes share the rest by pore weight, and each
// class keeps its AOM to ROM ratio. Fresh pools and ages are left alone.
void distribute_pore_class_carbon(vesk_coupling& /*rec*/, const soilprofil& profile, double x) {
  vesk_table& p = vesk.vesk_pool;
  const double X = 10000 * x;
  const pore_class_weights w = pore_weights(profile);
  const double W = w.mac + w.mes + w.mic;
  double s = p[dom][1];
  for (int c = 1; c <= 3; ++c) s += p[aom][c] + p[rom][c];
  p[dom][1] = s > 0 ? X * p[dom][1] / s : 0;
  const double rest = X - p[dom][1];
  const vesk_classes share{w.mic / W, w.mes / W, w.mac / W};
  for (int c = 1; c <= 3; ++c) {
    const double cc = rest * share[c];
    const double both = p[aom][c] + p[rom][c];
    if (both > 0) {
      p[aom][c] = cc * p[aom][c] / both;
      p[rom][c] = cc * p[rom][c] / both;
    } else {
      // An empty class has no ratio to keep, so it starts with nine parts ROM to one part AOM.
      p[rom][c] = 0.9 * cc;
      p[aom][c] = 0.1 * cc;
    }
  }
}

void add_fom_input(vesk_coupling& rec, const soilprofil& profile, int key, double amount) {
  if (key == 0) {
    write_msg("pore-space input of kind 0 ignored");
    return;
  }
  // The divisor needs `n_top` of at least 1 from `read_vesk_cn_ratios`. Example: 3000 kg over 3
  // layers at density 1.5 queue 3000 / 4.5 = 667.
  rec.inputs.push_back({amount / (rec.n_top * profile.bd_layer[rec.n_top]), key});
}

void vesk_fom_daily(vesk_coupling& rec, soilprofil& profile, const sysstat& state, const profil_t& wmz,
                    const profil_t& f_mic, const profil_t& f_mac, const profil_t& f_mes) {
  vesk_state& v = vesk;
  // Inputs come before the transfer, so carbon added today already takes part in today's exchange
  // between the classes.
  for (const vesk_input& in : rec.inputs) {
    vesk_add_fom(v, fom_partition_of(in.kind), in.amount);
    v.fom_input_day += in.amount;
  }
  rec.inputs.clear();

  transfer(v, rec.sh_mic_mes, 1, 2);
  transfer(v, rec.sh_mes_mac, 2, 3);

  const int n = rec.n_top;
  double t = 0;
  vesk_classes act{};
  for (int l = 1; l <= n; ++l) {
    t += wmz[l] / n;
    act[1] += wmz[l] * f_mic[l] / n;
    // Calibrated this way: the macro-pore time drives the meso class and the
    // meso-pore time the macro class.
    act[2] += wmz[l] * f_mac[l] / n;
    act[3] += wmz[l] * f_mes[l] / n;
  }
  // Dividing by t turns the sums into pore fractions weighted by active time. Example: times 0.4
  // and 0.2 with fractions 0.5 and 0.2 give 0.12 / 0.3 = 0.4. A day without activity gets weights
  // of 0.
  for (int c = 1; c <= 3; ++c) rec.act[c] = t != 0 ? std::clamp(act[c] / t, 0.0, 1.0) : 0;
  if (t > 0) vesk_step(v, day_to_datestr(state.ks.tag, state.ks.jahr), rec.act, rec.vesk_nmin, t);

  // The fresh carbon and the ages are those of yesterday's copies.
  for (int c = 1; c <= 3; ++c) {
    rec.fom_class[c] = 0;
    for (int r = fom_sol; r <= fom_r_om; ++r) rec.fom_class[c] += rec.pool_copy[r][c];
  }
  rec.fom_total = sum(rec.fom_class);
  // Without fresh carbon the last age stays in place.
  if (rec.fom_total > 0) rec.fom_age = mean_age_years(rec, fom_sol, fom_r_om);
  rec.aom_age = mean_age_years(rec, aom, aom);
  rec.rom_age = mean_age_years(rec, rom, rom);

  const vesk_flux_rec& f = v.vesk_flux;
  rec.flux_copy = f;
  rec.rom2aom = sum(f.rom_aom);
  rec.aom2rom = sum(f.aom_rom);
  rec.dom2aom = sum(f.dom_aom);
  rec.aom2dom = sum(f.aom_dom);
  rec.fom2aom = sum(f.fom_l_cr_aom) + sum(f.fom_l_om_aom) + sum(f.fom_r_cr_aom) + sum(f.fom_r_om_aom);
  rec.co2_prod = sum(f.rom_co2) + sum(f.fom_l_cr_co2) + sum(f.fom_r_cr_co2) + sum(f.fom_l_om_co2) +
                 sum(f.fom_r_om_co2) + f.dom_co2;
  rec.vesk_nmin_copy = rec.vesk_nmin;
  profile.c_inert = 0;
  // Has to follow the ages and fresh-carbon totals above, which would otherwise show today's
  // pools.
  take_copies(rec, v);
  observed_values(rec, v, profile);
}

// Reads the live pools, not the copies, and leaves the fresh pools out; a sum of 20000 gives 2 per
// cent.
double total_pool_carbon(const vesk_coupling& /*rec*/) {
  const vesk_table& p = vesk.vesk_pool;
  double c = p[dom][1];
  for (int k = 1; k <= 3; ++k) c += p[aom][k] + p[rom][k];
  return c / 10000;
}

bool pore_space_parts::active() { return vesk_rec.active; }

void pore_space_parts::fom_daily(const sysstat& state, const profil_t& wmz, const profil_t& f_mic,
                                 const profil_t& f_mac, const profil_t& f_mes) {
  if (soil_profile) vesk_fom_daily(vesk_rec, *soil_profile, state, wmz, f_mic, f_mac, f_mes);
}

// The leading `::` is needed, because the plain name would find this method, which takes no
// argument.
double pore_space_parts::total_pool_carbon() { return ::total_pool_carbon(vesk_rec); }

pore_space_parts& pore_space() {
  static pore_space_parts own;
  return in_use_or(own);
}
