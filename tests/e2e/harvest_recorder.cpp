/*
 * Copies the crop's values before the wrapped management step runs, since the harvest may change
 * them, and keeps the copy if that step flags a harvest.
 */
#include "tests/e2e/harvest_recorder.h"

#include "frame/crop_interface.h"
#include "frame/model_utils.h"
#include "simulation/cycle.h"

namespace gorvo::e2e {

harvest_recorder::harvest_recorder() = default;

void harvest_recorder::recording_management::daily_step(grvcycl& c) {
  harvest_seen seen;
  if (cur_crop) {
    seen.crop = cur_crop->name;
    seen.model = cur_crop->model;
    seen.dm_crop = cur_crop->dm_crop;
    seen.dm_mp = cur_crop->dm_mp;
  }
  seen.n_uptake = c.state.ks.kumpflent;
  // Cleared first so that a flag left from an earlier harvest is not counted again.
  harvest_rec.harvested = false;
  earlier.daily_step(c);
  if (!harvest_rec.harvested) return;
  seen.date = day_to_date(c.state.ks.tag, c.state.ks.jahr);
  seen.record = harvest_rec;
  r.harvests.push_back(seen);
}

}  // namespace gorvo::e2e
