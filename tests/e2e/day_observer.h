// Watches every simulated day of a run from inside the daily step: it puts
// in place modules of the day that wrap those in use (the wrapped module
// still does its work) and
// keeps the water balance of the day step by step, so that water the model
// loses or creates is pinned to the step where it happens.
//
// Water held by the model (mm): the soil layers of the water object (water of
// the whole layer volume, stones hold none), the snow pack and its liquid
// water, the interception store and the deep storage layers below 20 dm.
// Water entering: corrected precipitation with irrigation, and water added
// by management measures (`z_wasser`). Water leaving: actual
// evapotranspiration (with the evaporation from the wet canopy), percolation below the profile (below the deep storage
// layers when there are any), surface runoff and drain flow. Measured values
// that correct the state are a term of their own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct sysstat;

namespace gorvo::e2e {

// Water held by the model in the state of a run, mm.
struct water_store {
  double soil = 0;
  double snow = 0;          // snow pack
  double snow_liquid = 0;   // liquid water in the pack
  double interception = 0;  // canopy store
  double deep = 0;          // deep storage layers
  double total() const { return soil + snow + snow_liquid + interception + deep; }
};

// Reads the store of `state` with the run's water object, profile and deep
// storage layers.
water_store water_in_store(const sysstat& state);

// Water that appeared (> 0) or vanished (< 0) in one step of the day, over
// the days of a run.
struct balance_term {
  explicit balance_term(std::string n) : name(std::move(n)) {}
  std::string name;
  double sum = 0;       // signed sum over the run
  double sum_abs = 0;   // sum of the daily absolute values
  double worst = 0;     // the largest daily value by magnitude
  std::string worst_day;
  int days = 0;         // days with a value above 1e-9 mm
  void add(double value, const std::string& day);
};

class day_observer {
 public:
  day_observer();   // wraps the modules of the day in use
  ~day_observer();  // puts the modules back as they were
  day_observer(const day_observer&) = delete;
  day_observer& operator=(const day_observer&) = delete;

  // Called at the end of every day (after the turnover) with the day's state.
  std::function<void(const sysstat&)> on_day_end;

  // Totals of the run, mm.
  double precipitation = 0;     // corrected precipitation with irrigation
  double management_water = 0;  // z_wasser
  double corrections = 0;       // measured values that corrected the store
  double evapotranspiration = 0;
  double percolation = 0;
  double runoff = 0;
  double drains = 0;
  double first_store = 0;  // at the start of the first day
  double last_store = 0;   // at the end of the last day
  int days = 0;

  // The balance of each step of the day; each must stay 0.
  balance_term between_days{"between two days (outside the daily step)"};
  balance_term management{"management step: water other than z_wasser (tillage mixing, marked irrigation, crop end)"};
  balance_term before_water{"interception and the steps before the soil water (canopy store, structure, weather)"};
  balance_term soil_water{"soil water step (snow, surface, evaporation, uptake, percolation, runoff)"};
  balance_term deep_storage{"deep storage layers"};
  balance_term after_water{"steps after the soil water (mulch, turnover, N input)"};
  balance_term whole_day{"whole day"};
  std::vector<const balance_term*> steps() const {
    return {&between_days, &management, &before_water, &soil_water, &deep_storage, &after_water};
  }

  // The run's closing: inputs - outputs - change of the store.
  double run_residual() const {
    return precipitation + management_water + corrections - evapotranspiration - percolation -
           runoff - drains -
           (last_store - first_store);
  }

 private:
  struct wrappers;  // the wrapping modules, in place while the observer lives
  std::unique_ptr<wrappers> wrapped_;
  bool started_ = false;
  std::string day_;
  double prev_end_ = 0;    // store at the end of yesterday
  double day_start_ = 0;   // store at the start of the day's balance
  double mgmt_start_ = 0;
  double mgmt_end_ = 0;
  double day_water_ = 0;   // z_wasser of the day
  double water_start_ = 0;
  double infiltration_ = 0;
  double water_end_ = 0;
  double deep_in_ = 0, deep_start_ = 0, demand_ = 0;
  double deep_end_ = 0;
  double deep_uptake_ = 0;
};

}  // namespace gorvo::e2e
