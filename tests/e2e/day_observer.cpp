/*
 * Books the day's water balance step by step: the store is read around the wrapped module calls,
 * and its change, less the known flows, goes to a balance term. The wrappers share the readings
 * kept in the observer. A day opens in adapt_state, goes through the management, water and deep
 * storage steps and closes in the N input wrapper, which also adds up the run's totals. The order
 * matters, as a step may compare with a reading left by an earlier one.
 */
#include "tests/e2e/day_observer.h"

#include <algorithm>
#include <cmath>

#include "frame/model_utils.h"
#include "frame/state_records.h"
#include "frame/stand_in.h"
#include "simulation/cycle.h"
#include "simulation/day_modules.h"
#include "soil/soil_profile.h"
#include "soil/soil_water.h"

namespace gorvo::e2e {

// Layers count from 1. Stones reduce a layer's water: 30 mm with 20 % stones give (1 - 20 / 100) *
// 30 = 24 mm. Without a water object or deep storage layers, that part stays 0.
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

// Opposite values cancel in sum but not in sum_abs: 0.2 and then -0.2 leave sum 0, sum_abs 0.4 and
// days 2. The strict comparison keeps the earlier day as worst_day on a tie.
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

// Each wrapping module does its watching around the module that was in use
// when the observer was made.
struct day_observer::wrappers {
  struct observations_w : observation_module {
    day_observer& o;
    observation_module& earlier;
    observations_w(day_observer& o, observation_module& e) : o(o), earlier(e) {}
    void adapt_state(sysstat& s, int msg_class) override {
      o.day_ = day_to_date(s.ks.tag, s.ks.jahr);
      const double before = water_in_store(s).total();
      // The first day has no yesterday, so between_days must book 0. first_store is the store
      // before correction, because run_residual counts corrections as an input.
      if (!o.started_) {
        o.started_ = true;
        o.first_store = o.prev_end_ = before;
      }
      earlier.adapt_state(s, msg_class);
      const double after = water_in_store(s).total();
      o.corrections += after - before;
      // What changed since yesterday's end, the corrections aside, belongs to no step.
      o.between_days.add(before - o.prev_end_, o.day_);
      o.day_start_ = after;
    }
  };

  struct profile_w : profile_module {
    day_observer& o;
    profile_module& earlier;
    profile_w(day_observer& o, profile_module& e) : o(o), earlier(e) {}
    void storage_begin_day() override {
      const double now = store_now();
      o.between_days.add(now - o.day_start_, o.day_);
      // Moving the start up to here keeps a change already booked to between_days out of
      // whole_day.
      o.day_start_ = now;
      earlier.storage_begin_day();
    }
    // The same percolation field is inflow before the wrapped call and outflow after it, so it is
    // read on both sides; uptake is the drop in demand. With start 500, inflow 3, uptake 1 and
    // outflow 2, an end of 500 balances: 500 + 2 + 1 - (500 + 3) = 0.
    void storage_step(sysstat& s, double& demand) override {
      o.deep_start_ = water_in_store(s).total();
      o.deep_in_ = s.grndwssrbldng;
      const double demand_before = demand;
      earlier.storage_step(s, demand);
      o.deep_uptake_ = demand_before - demand;
      o.deep_end_ = water_in_store(s).total();
      o.deep_storage.add(o.deep_end_ + s.grndwssrbldng + o.deep_uptake_ - (o.deep_start_ + o.deep_in_), o.day_);
    }
  };

  struct management_w : management_module {
    day_observer& o;
    management_module& earlier;
    management_w(day_observer& o, management_module& e) : o(o), earlier(e) {}
    void daily_step(grvcycl& c) override {
      o.mgmt_start_ = water_in_store(c.state).total();
      earlier.daily_step(c);
      o.mgmt_end_ = water_in_store(c.state).total();
      o.day_water_ = c.state.z_wasser;
      o.management.add(o.mgmt_end_ - o.mgmt_start_ - o.day_water_, o.day_);
    }
  };

  struct water_w : water_module {
    day_observer& o;
    water_module& earlier;
    water_w(day_observer& o, water_module& e) : o(o), earlier(e) {}
    void pre_step(sysstat& s) override {
      o.water_start_ = water_in_store(s).total();
      o.infiltration_ = s.Infilt;
      // The day's precipitation is in the state from here on; what has not
      // reached the soil surface sits in the canopy store or has evaporated
      // from it (part of the day's evapotranspiration).
      const double canopy = grv_cycle ? grv_cycle->canopy_evaporation : 0;
      // Of 10 mm precipitation, 2 stay in the canopy store, 1 evaporates there and 7 infiltrate:
      // the store rose by 2, and 2 + 7 + 1 - 10 = 0.
      o.before_water.add(o.water_start_ + o.infiltration_ + canopy - (o.mgmt_end_ + s.wett.niedk), o.day_);
      earlier.pre_step(s);
    }
    void step(sysstat& s) override {
      earlier.step(s);
      o.water_end_ = water_in_store(s).total();
      o.soil_water.add(
          o.water_end_ + s.aet + s.grndwssrbldng + s.obflflux + s.drain_flow - (o.water_start_ + o.infiltration_),
          o.day_);
    }
  };

  struct n_input_w : n_input_module {
    day_observer& o;
    n_input_module& earlier;
    n_input_w(day_observer& o, n_input_module& e) : o(o), earlier(e) {}
    void add(const sysstat& s) override {
      earlier.add(s);
      const double end = water_in_store(s).total();
      // Covers the two gaps around the deep storage step, so storage_step must have run earlier on
      // the same day to set both readings.
      o.after_water.add((o.deep_start_ - o.water_end_) + (end - o.deep_end_), o.day_);
      const double in = s.wett.niedk + o.day_water_;
      const double out = s.aet + s.grndwssrbldng + s.obflflux + s.drain_flow;
      o.whole_day.add(end - o.day_start_ + out - in, o.day_);
      o.precipitation += s.wett.niedk;
      o.management_water += o.day_water_;
      o.evapotranspiration += s.aet;
      o.percolation += s.grndwssrbldng;
      o.runoff += s.obflflux;
      o.drains += s.drain_flow;
      o.last_store = o.prev_end_ = end;
      ++o.days;
      // Runs last, so the callback finds this day already in the terms and totals.
      if (o.on_day_end) o.on_day_end(s);
    }
  };

  explicit wrappers(day_observer& o, day_modules& in_use)
      : observations(o, in_use.observations),
        profile(o, in_use.profile),
        management(o, in_use.management),
        water(o, in_use.water),
        n_input(o, in_use.n_input) {}

  observations_w observations;
  profile_w profile;
  management_w management;
  water_w water;
  n_input_w n_input;
  day_modules set{.profile = profile,
                  .water = water,
                  .n_input = n_input,
                  .management = management,
                  .observations = observations};
  // Must stay the last member: members are destroyed in reverse order, so the modules are put back
  // while the wrappers still exist.
  stand_in<day_modules> in_place{set};
};

day_observer::day_observer() : wrapped_(std::make_unique<wrappers>(*this, modules_of_day())) {}

day_observer::~day_observer() = default;

}  // namespace gorvo::e2e
