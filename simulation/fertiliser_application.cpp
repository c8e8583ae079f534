#include "simulation/fertiliser_application.h"

#include <algorithm>

#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "simulation/autofert.h"
#include "simulation/cycle.h"
#include "soil/organic_amendment.h"
#include "soil/soil_turnover.h"

namespace {

constexpr int max_slots = 6;

template <class Values>
void mean_of_first(Values& v, int n) {
  double sum = 0;
  for (int i = 1; i <= n; ++i) sum += v[i];
  for (int i = 1; i <= n; ++i) v[i] = sum / n;
}

// A negative amount asks for the mineral N of layers 1-9 to be filled up to
// its size.
double fill_up_amount(const sysstat& state, double amount) {
  double present = 0;
  for (int i = 1; i <= 9; ++i) present += state.ks.nin[i] + state.ks.amn[i];
  return std::max(-amount - present, 0.0);
}

}  // namespace

void apply_om(int msg_class, int kind, int days_to_incorporation, const std::string& sample, sysstat& state,
              double amount) {
  double carbon = amount;
  if (carbon < 0) {
    const cr_res_lst* pool = crop_result("C-Pool(NP)");
    carbon = pool && pool->p_val > 0 ? pool->p_val : 0;
  }
  apply_organic_matter(msg_class, kind, days_to_incorporation, sample, state, carbon);
}

void apply_min_fert(int kind, sysstat& state, double factor, double amount) {
  if (!mindg_tab) throw ado_table_error("the mineral-fertiliser table GVOMINDG is not open");
  ado_table& t = *mindg_tab;
  const int row = t.row();
  std::string name;
  if (!find_item(t, kind, name)) {
    // The measure is skipped; the line says which day and how much nitrogen
    // the field did not get, so that the balance can be read against it. The
    // automatic amount is not asked for: asking moves the automatic
    // fertilisation on to its next stage.
    std::string left_out;
    if (amount == -999)
      left_out = "the automatic amount";
    else if (amount < 0)
      left_out = real_to_str2(1, 1, fill_up_amount(state, amount) * factor) + " kg N/ha";
    else
      left_out = real_to_str2(1, 1, amount * factor) + " kg N/ha";
    add_message(day_to_datestr(state.ks.tag, state.ks.jahr) + " unknown fertiliser " + std::to_string(kind) +
                    ": " + left_out + " not applied",
                0);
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
      n = fill_up_amount(state, amount);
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
