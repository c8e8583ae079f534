#include "simulation/fertiliser_application.h"

#include <algorithm>
#include <optional>

#include "frame/fatal_error.h"
#include "frame/manure_samples.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "simulation/autofert.h"
#include "simulation/cycle.h"
#include "simulation/management_step.h"
#include "soil/mulch.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_turnover.h"


namespace {

constexpr int max_slots = 6;

// The values of one organic material as the application uses them:
// contents in per cent.
struct material {
  std::string name;
  double cnr = 0;
  double ts = 0;  // dry matter, % of fresh mass
  double cc = 0;  // carbon, % of dry matter
  double mor = 0;  // ammonium N per unit of organic N
};

material material_of(int kind) {
  const int row = find_om_kind_row(kind);
  ado_table& t = *opspa_tab;
  material m;
  m.name = t.string_value("NAME");
  m.cnr = ado_table_value(t, "CNR");
  m.ts = ado_table_value(t, "TS_GEHALT") * 100;
  m.cc = ado_table_value(t, "C_GEH_TS") * 100;
  m.mor = ado_table_value(t, "MOR");
  t.move_to(row);
  return m;
}

// Fresh mass (kg/ha) of `carbon` kg C/ha of a material, and back.
double fresh_mass(double carbon, const material& m) { return carbon * 10000 / (m.ts * m.cc); }
double carbon_of(double fresh, const material& m) { return fresh * m.ts * m.cc / 10000; }

bool pore_space_on() { return vesk_rec.active; }

// Zone-1 carbon into the slot of the kind, or into a new slot (an adapted
// material always gets its own).
void put_into_slot(sysstat& state, int kind, double carbon, bool adapted) {
  const int used = std::min(state.opsfra, max_slots);
  if (!adapted) {
    for (int k = 1; k <= used; ++k) {
      if (state.ks.ops[k].kind == kind) {
        state.ks.ops[k].amount[1] += carbon;
        return;
      }
    }
  }
  if (state.opsfra >= max_slots) report_min_k(state);
  state.opsfra += 1;
  if (state.opsfra > max_slots) {
    write_msg("zu viele OPS-Fraktionen ! - Abbruch");
    subtext.clear();
    fatal_error(7);
  }
  ops_pool& slot = state.ks.ops[state.opsfra];
  slot.amount = SAEULE{};
  slot.amount[1] = carbon;
  slot.kind = kind;
  state.new_ops = true;
}

template <class Values>
void mean_of_first(Values& v, int n) {
  double sum = 0;
  for (int i = 1; i <= n; ++i) sum += v[i];
  for (int i = 1; i <= n; ++i) v[i] = sum / n;
}

}  // namespace

void apply_om(int msg_class, int kind, int days_to_incorporation, const std::string& sample, sysstat& state,
              double amount) {
  const std::string today = day_to_datestr(state.ks.tag, state.ks.jahr);
  double ca = amount;
  if (ca < 0) {
    const cr_res_lst* pool = crop_result("C-Pool(NP)");
    ca = pool && pool->p_val > 0 ? pool->p_val : 0;
  }
  material m = material_of(kind);
  if (!(m.ts > 0 && m.cc > 0 && m.cnr > 0)) {
    write_msg(today + ": " + m.name + " has TS_GEHALT, C_GEH_TS or CNR not above 0; application is ignored");
    return;
  }

  // Sample adaptation. The applied fresh mass stays what it is; the carbon
  // follows the adapted contents.
  bool adapted = false;
  const int day_nr = days_since_1799(today).value_or(0);
  std::optional<double> fresh;
  if (const std::size_t hash = m.name.find('#'); hash != std::string::npos) {
    if (!manure_adapt) {
      write_msg("application is ignored");
      return;
    }
    fresh = fresh_mass(ca, m);
    const std::string type = m.name.substr(hash + 1, 1);
    adapted = manure_adapt->adapt_manure(day_nr, type, m.mor, m.cnr, m.cc, m.ts, "0") || adapted;
    ca = carbon_of(*fresh, m);
  }
  if (!sample.empty() && sample != "0") {
    if (manure_adapt) {
      if (!fresh) fresh = fresh_mass(ca, m);
      adapted = manure_adapt->adapt_manure(day_nr, std::to_string(kind), m.mor, m.cnr, m.cc, m.ts, sample) || adapted;
      ca = carbon_of(*fresh, m);
    } else {
      write_msg(today + ": manure parameter not adapted");
    }
  }

  if (pore_space_on() && soil_profile) add_fom_input(vesk_rec, *soil_profile, kind, ca);
  put_into_slot(state, kind, ca, adapted);

  const double w = (100 - m.ts) * ca / (m.ts * 100 * m.cc);
  state.z_wasser += w;
  state.ks.bofeu[1] += w;

  const double norg = ca / m.cnr;
  const double nh4 = m.mor * ca / m.cnr;
  state.mDng_n += nh4;
  state.oDng_n += norg;
  add_autofert_event(autofert, today, kind, norg);

  // Ammonia escapes unless the material is worked in within two days.
  state.ngfv = 0;
  if (days_to_incorporation > 2 || days_to_incorporation < 0) {
    state.ngfv = 0.2 * nh4;
    state.ks.amn[1] += 0.8 * nh4;
  } else {
    state.ks.amn[1] += nh4;
  }

  add_message(today + " " + real_to_str2(5, 1, norg + nh4) + " kg N/ha" + " OM:" + m.name + real_to_str2(5, 0, ca) +
                  " kg C/ha",
              msg_class);
  if (state.ngfv != 0) {
    add_message("    NH4-loss: " + real_to_str2(5, 1, state.ngfv) + " kg N/ha", msg_class);
    state.nh4verl += state.ngfv;
  }
}

void apply_min_fert(int kind, sysstat& state, double factor, double amount) {
  if (!mindg_tab) throw ado_table_error("the mineral-fertiliser table GVOMINDG is not open");
  ado_table& t = *mindg_tab;
  const int row = t.row();
  int key = kind;
  std::string name;
  bool found = false;
  if (kind != 0) ado_table_find(t, key, name, found);
  if (!found) {
    add_message("unknown fertiliser " + std::to_string(kind), 0);
    return;
  }
  const double ammonium_share = ado_table_value(t, "AMMANTEIL");
  // A missing or empty NINHITI means no inhibitor.
  const double inhibitor = t.has_field("NINHITI") && !t.is_null("NINHITI") ? ado_table_value(t, "NINHITI") : 99.0;
  t.move_to(row);
  // The turnover's nitrification inhibitor starts anew with this rate.
  if (soil_obj) {
    soil_obj->inhib_rate = inhibitor;
    for (int z = 1; z <= 3; ++z) soil_obj->inhib_time[z] = 0;
  }

  double n = amount;
  if (amount < 0) {
    if (amount == -999) {
      n = autofert_amount(autofert, state);
    } else {
      double present = 0;
      for (int i = 1; i <= 9; ++i) present += state.ks.nin[i] + state.ks.amn[i];
      n = std::max(-amount - present, 0.0);
    }
  }
  n *= factor;
  state.mDng_n += n;
  const double nitrate = (100 - ammonium_share) * n / 100;
  state.ks.nin[1] += nitrate;
  state.ks.amn[1] += n - nitrate;

  add_message(day_to_datestr(state.ks.tag, state.ks.jahr) + " " + real_to_str2(5, 1, n) + " kg N/ha min.Fert.", 0);
}

void mix_tilled_layers(int depth, sysstat& state) {
  if (depth < 1) return;
  const int layers = std::min(depth, 20);
  const int zones = std::min(depth, 6);
  statrec& ks = state.ks;
  mean_of_first(ks.bofeu, layers);
  mean_of_first(ks.nin, layers);
  mean_of_first(ks.amn, layers);
  mean_of_first(ks.aos, zones);
  mean_of_first(ks.sos, zones);
  const int used = std::clamp(state.opsfra, 0, max_slots);
  for (int k = 1; k <= used; ++k) mean_of_first(ks.ops[k].amount, zones);
}

void connect_fertiliser_modules() {
  management_hooks.apply_om = apply_om;
  management_hooks.mix_tilled_layers = mix_tilled_layers;
  mulch_apply_om = apply_om;
}
