/*
 * Builds views of the run's global soil, crop and harvest objects for the measured-value walk, and
 * writes measured carbon back into the soil pools. The wrappers pick the day's sources and call
 * the overloads of frame/observations that take them. Since the views point into live objects,
 * they must not outlive those objects.
 */
#include "simulation/observation_sources.h"

#include <cstddef>

#include "frame/crop_interface.h"
#include "frame/state_records.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_structure.h"
#include "soil/soil_turnover.h"

namespace {

// A view, not a copy: writing through the span changes the array itself.
template <int N>
std::span<double> all(arr1<double, N>& a) {
  return {a.begin(), static_cast<std::size_t>(N)};
}

obs_profile profile_view(soilprofil& p) {
  obs_profile v;
  v.fc_layer = all(p.fc_layer);
  v.pwp_layer = all(p.pwp_layer);
  v.bd_layer = all(p.bd_layer);
  v.pd_layer = all(p.pd_layer);
  v.pv_layer = all(p.pv_layer);
  v.bd_horizon = all(p.bd_horizon);
  v.stone_layer = all(p.stone_content);
  v.c_inert = p.c_inert;
  v.c_inert_stock = p.c_inert_stock;
  // The view counts from 0 and the profile from 1, so i = 0 asks for layer 1.
  for (std::size_t i = 0; i < v.grain_d.size(); ++i)
    p.mean_grain_diameter(static_cast<int>(i) + 1, v.grain_d[i], v.grain_s[i]);
  return v;
}

}  // namespace

obs_sources current_obs_sources(sysstat& state) {
  obs_sources s;
  s.state = &state;
  if (soil_profile) s.profile = profile_view(*soil_profile);
  s.crop = cur_crop;
  s.harvest = &harvest_rec;
  if (soil_obj) s.n2o_day = {&soil_obj->n2o_day, 1};
  s.pore_space = vesk_rec.active;
  if (s.pore_space) {
    s.pore_aom_sum = all(vesk_rec.aom_sum);
    s.pore_aos_obs = all(vesk_rec.aos_obs);
    s.pore_sos_obs = all(vesk_rec.sos_obs);
  }
  // The structure object tracks the bulk density of the top three layers.
  if (const bddynobj* o = active_structure()) s.structure_bd = {o->bd.begin(), 3};
  return s;
}

void open_measured_values(obs_manager& m, const std::string& data_set, int field_nr, bool patch_mode, int part) {
  open_measured_values(m, data_set, field_nr, patch_mode, part, vesk_rec.active);
}

obs_sources obs_sources_of_day(measured_cursor& rows, sysstat& state) {
  // The seek also moves the cursor, so it has to run before the walk reads the rows.
  if (rows.seek(state.ks.tag, state.ks.jahr)) return current_obs_sources(state);
  obs_sources date_only;
  date_only.state = &state;
  return date_only;
}

void adapt_state_to_observations(obs_manager& m, sysstat& state, int msg_class) {
  apply_carbon_corrections(state,
                           adapt_state_to_observations(m, obs_sources_of_day(m.correction_query, state), msg_class));
}

void report_simulated_observations(obs_manager& m, sysstat& state, int msg_class) {
  report_simulated_observations(m, obs_sources_of_day(m.report_table, state), msg_class);
}

void apply_carbon_corrections(sysstat& state, const std::vector<carbon_correction>& carbon) {
  for (const carbon_correction& c : carbon) {
    if (vesk_rec.active) {
      if (soil_profile) distribute_pore_class_carbon(vesk_rec, *soil_profile, c.carbon);
      continue;
    }
    if (!soil_profile) continue;
    soilprofil& p = *soil_profile;
    bool done = false;
    // Must come before the loop, which subtracts the inert carbon this call brings up to date.
    p.layer_texture_update(done, c.carbon);
    // s0 is the upper bound and is excluded: s0 = 0 and s1 = 3 set layers 1 to 3.
    for (int z = c.s0 + 1; z <= c.s1; ++z) {
      // Content 1.2, inert 0.2 and density 1.5 give 15000, split into about 3947 active and 11053
      // stable.
      double pool = (c.carbon - p.c_inert) * p.bd_layer[z] * 10000;
      // The negated test turns NaN into 0 as well as negative pools.
      if (!(pool > 0)) pool = 0;
      // Split 1 : 2.8 between the active and the stable pool.
      state.ks.aos[z] = pool / 3.8;
      state.ks.sos[z] = pool * 2.8 / 3.8;
    }
  }
}
