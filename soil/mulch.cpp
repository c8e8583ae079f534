#include "soil/mulch.h"

#include <algorithm>
#include <cmath>

#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "soil/organic_amendment.h"

std::unique_ptr<mulch_layer> mulch;

double mulch_temp_factor(double t) {
  if (!(t >= 0)) return 0;
  return std::min(1.0, std::pow(2.1, (t - 35) / 10));
}

void mulch_layer::add(int type_ix, double amount) {
  const double n_add = amount / om_parms_of(type_ix).cnr;
  auto pool = std::find_if(pools_.begin(), pools_.end(), [&](const mulch_pool& p) { return p.type_ix == type_ix; });
  if (pool == pools_.end()) pool = pools_.insert(pools_.end(), mulch_pool{0, 0, type_ix});
  pool->n += n_add;
  pool->c += amount;
}

void mulch_layer::decompose(sysstat& state) {
  // A pool cannot give more than it holds, whatever the parameter set says.
  const double r = std::min(1.0, k_mulch * mulch_temp_factor(state.wett.lt));
  if (!(r > 0) || pools_.empty()) return;
  for (mulch_pool& p : pools_) {
    const double dc = r * p.c;
    if (!(dc > 0)) continue;
    // The nitrogen needs no hand-over: the application derives it from the
    // kind's CNR.
    p.c -= dc;
    p.n -= r * p.n;
    apply_organic_matter(9, p.type_ix, 0, "0", state, dc);
  }
}

void mulch_layer::incorporate(sysstat& state) {
  if (pools_.empty()) return;
  for (mulch_pool& p : pools_) {
    // An empty pool hands nothing over: the application would open an empty
    // fresh-matter slot for it.
    const double c = p.c;
    // The application brings the worked-in nitrogen with the carbon, so the
    // pool's nitrogen goes with it.
    p.c = 0;
    p.n = 0;
    if (c > 0) apply_organic_matter(99, p.type_ix, 0, "0", state, c);
  }
}

double mulch_layer::total_n() const {
  double n = 0;
  for (const mulch_pool& p : pools_) n += p.n;
  return n;
}

double mulch_layer::pool_value(int type_ix) const {
  for (auto p = pools_.rbegin(); p != pools_.rend(); ++p)
    if (p->type_ix == type_ix) return p->c;
  return 0;
}

std::unique_ptr<mulch_layer> mulch_create() {
  const double k = parmsatz && parmsatz->has_field("K_MULCH") ? parmsatz->value("K_MULCH") : 0;
  return std::make_unique<mulch_layer>(k);
}

