#include "tests/e2e/day_observer.h"

#include <algorithm>
#include <cmath>

#include "frame/model_utils.h"
#include "frame/state_records.h"
#include "simulation/cycle.h"
#include "soil/soil_profile.h"
#include "soil/soil_water.h"

namespace gorvo::e2e {

water_store water_in_store(const sysstat& state) {
  water_store w;
  const statrec& ks = state.ks;
  const int n_lay = water_obj ? water_obj->n_lay : 0;
  for (int i = 1; i <= n_lay; ++i) {
    const double stones = soil_profile ? soil_profile->stone_content[i] : 0;
    w.soil += (1 - stones / 100) * ks.bofeu[i];
  }
  w.snow = ks.snow;
  w.snow_liquid = ks.speisch;
  w.interception = ks.szep;
  if (storage_layers)
    for (const storage_layer& e : storage_layers->layers) w.deep += e.water;
  return w;
}

void balance_term::add(double value, const std::string& day) {
  sum += value;
  sum_abs += std::fabs(value);
  if (std::fabs(value) > 1e-9) ++days;
  if (std::fabs(value) > std::fabs(worst)) {
    worst = value;
    worst_day = day;
  }
}

namespace {

double store_now() { return grv_cycle ? water_in_store(grv_cycle->state).total() : 0; }

}  // namespace

day_observer::day_observer() : saved_(daily_modules) {
  daily_module_hooks& m = daily_modules;
  const daily_module_hooks& orig = saved_;

  m.observations.adapt_state = [this, &orig](sysstat& s, int msg_class) {
    day_ = day_to_date(s.ks.tag, s.ks.jahr);
    const double before = water_in_store(s).total();
    if (!started_) {
      started_ = true;
      first_store = prev_end_ = before;
    }
    if (orig.observations.adapt_state) orig.observations.adapt_state(s, msg_class);
    const double after = water_in_store(s).total();
    corrections += after - before;
    // What changed since yesterday's end, the corrections aside, belongs to no step.
    between_days.add(before - prev_end_, day_);
    day_start_ = after;
  };

  m.profile.storage_begin_day = [this, &orig] {
    const double now = store_now();
    between_days.add(now - day_start_, day_);
    day_start_ = now;
    if (orig.profile.storage_begin_day) orig.profile.storage_begin_day();
  };

  m.management.daily_step = [this, &orig](grvcycl& c) {
    mgmt_start_ = water_in_store(c.state).total();
    if (orig.management.daily_step) orig.management.daily_step(c);
    mgmt_end_ = water_in_store(c.state).total();
    day_water_ = c.state.z_wasser;
    management.add(mgmt_end_ - mgmt_start_ - day_water_, day_);
  };

  m.water.pre_step = [this, &orig](sysstat& s) {
    water_start_ = water_in_store(s).total();
    infiltration_ = s.Infilt;
    // The day's precipitation is in the state from here on; what has not
    // reached the soil surface sits in the canopy store or has evaporated
    // from it (part of the day's evapotranspiration).
    const double canopy = grv_cycle ? grv_cycle->canopy_evaporation : 0;
    before_water.add(water_start_ + infiltration_ + canopy - (mgmt_end_ + s.wett.niedk), day_);
    if (orig.water.pre_step) orig.water.pre_step(s);
  };

  m.water.step = [this, &orig](sysstat& s) {
    if (orig.water.step) orig.water.step(s);
    water_end_ = water_in_store(s).total();
    soil_water.add(water_end_ + s.aet + s.grndwssrbldng + s.obflflux + s.drain_flow - (water_start_ + infiltration_),
                   day_);
  };

  m.profile.storage_step = [this, &orig](sysstat& s, double& demand) {
    deep_start_ = water_in_store(s).total();
    deep_in_ = s.grndwssrbldng;
    const double demand_before = demand;
    if (orig.profile.storage_step) orig.profile.storage_step(s, demand);
    deep_uptake_ = demand_before - demand;
    deep_end_ = water_in_store(s).total();
    deep_storage.add(deep_end_ + s.grndwssrbldng + deep_uptake_ - (deep_start_ + deep_in_), day_);
  };

  m.n_input.add = [this, &orig](const sysstat& s) {
    if (orig.n_input.add) orig.n_input.add(s);
    const double end = water_in_store(s).total();
    after_water.add((deep_start_ - water_end_) + (end - deep_end_), day_);
    const double in = s.wett.niedk + day_water_;
    const double out = s.aet + s.grndwssrbldng + s.obflflux + s.drain_flow;
    whole_day.add(end - day_start_ + out - in, day_);
    precipitation += s.wett.niedk;
    management_water += day_water_;
    evapotranspiration += s.aet;
    percolation += s.grndwssrbldng;
    runoff += s.obflflux;
    drains += s.drain_flow;
    last_store = prev_end_ = end;
    ++days;
    if (on_day_end) on_day_end(s);
  };
}

day_observer::~day_observer() {
  daily_module_hooks& m = daily_modules;
  m.observations.adapt_state = saved_.observations.adapt_state;
  m.profile.storage_begin_day = saved_.profile.storage_begin_day;
  m.management.daily_step = saved_.management.daily_step;
  m.water.pre_step = saved_.water.pre_step;
  m.water.step = saved_.water.step;
  m.profile.storage_step = saved_.profile.storage_step;
  m.n_input.add = saved_.n_input.add;
}

}  // namespace gorvo::e2e
