#pragma once
// The standard crop (model codes 0 and 1, MODELL "GORVO_S"): its N demand
// follows the season curve towards a target uptake set at sowing, by crop
// kind; cover, height and roots grow by the fixed rates of the common day
// step. It sums the symbiotic N fixation and the transpiration of the season
// and reports both at harvest.
//
// The crop coupled to the outside grassland-population library (code 100)
// uses this model's N demand, harvest and end of crop.
#include <memory>

#include "crops/base_crop.h"

class stdplantobj : public base_plantobj {
 public:
  stdplantobj() = default;

  void n_demand(sysstat& state) override { std_n_demand(state); }
  void grow_day(sysstat& state, Tmmtent* entry) override { std_grow_day(state, entry); }
  void harvest(sysstat& state) override { std_harvest(state); }
  void crop_end(sysstat& state) override { std_crop_end(state); }

  // The season's targets of a new sowing by crop kind: `ks.nvirt` with
  // `ks.maxpflent` (kinds 1, 2, 3), or the daily uptake `ks.mtna` of the cut
  // crops (kinds 4, 5).
  void set_season_targets(sysstat& state);

  // The day's N demand (`n_demand_day`), the symbiotically fixed part
  // (`n_extra`, `symb_n`).
  void std_n_demand(sysstat& state);
  // Demand, the common day step, and the season's sums.
  void std_grow_day(sysstat& state, Tmmtent* entry);
  // The base harvest, then the season's fixation and transpiration.
  void std_harvest(sysstat& state);
  void std_crop_end(sysstat& state) { plant_crop_end(state); }

  // The set-up of `init_std_plant` on an object already made, so that a
  // model derived from this one runs the same set-up on its own object.
  void std_plant_setup(sysstat& state, Tmmtent* entry);

  double n_fix_sum = 0;   // symbiotic N fixation since sowing, kg N/ha
  double transp_sum = 0;  // transpiration since sowing, mm
};

// Makes the standard crop: the shared set-up, and for a new sowing the
// season's targets. A crop continued from a stored state keeps its targets
// from the state and starts its sums at 0.
std::unique_ptr<stdplantobj> init_std_plant(sysstat& state, Tmmtent* entry);

// Registers the standard crop for model codes 0 and 1 with the crop factory.
void register_standard_crop();
