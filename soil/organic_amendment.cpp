#include "soil/organic_amendment.h"

#include <algorithm>
#include <optional>

#include "frame/autofert_record.h"
#include "frame/fatal_error.h"
#include "frame/manure_samples.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"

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

}  // namespace

void apply_organic_matter(int msg_class, int kind, int days_to_incorporation, const std::string& sample,
                          sysstat& state, double carbon) {
  const std::string today = day_to_datestr(state.ks.tag, state.ks.jahr);
  double ca = carbon;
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
  add_layer_water(soil_profile.get(), state.ks.bofeu, 1, w);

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
