/*
 * Connects the frame's message dialog, result output and crop factory to the simulation's objects.
 * The start-up function registers the crop models and hands over the function that gathers the
 * sources; that function then collects pointers to whatever global run objects exist when it is
 * called.
 */
#include "simulation/model_wiring.h"

#include "crops/base_crop.h"
#include "crops/catch_crop.h"
#include "crops/forest.h"
#include "crops/grassland.h"
#include "crops/pradomix_coupling.h"
#include "crops/redodez_crop.h"
#include "crops/standard_crop.h"
#include "crops/sugar_beet.h"
#include "crops/transpiration_crop.h"
#include "crops/winter_wheat.h"
#include "frame/message_dialog.h"
#include "frame/result_registry.h"
#include "frame/weather.h"
#include "simulation/cycle.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_structure.h"
#include "soil/soil_turnover.h"

void connect_model_modules() {
  message_dialog_connect();
  // The function itself is stored, not its result, because the sources depend on objects that a
  // run creates later.
  result_sources_of_run = current_run_sources;

  register_base_crop_models();
  register_standard_crop();
  register_sugar_beet();
  register_winter_wheat();
  register_forest_model();
  register_pradomix_crop();
  register_redodez_crop();
  register_transpiration_crop();
  register_catch_crop();
  register_grassland();
}

// ---- the result output's sources ------------------------------------------------

result_sources current_run_sources() {
  result_sources s;
  // These pointers lead into the cycle object and are valid only as long as it lives.
  if (grvcycl* c = grv_cycle.get()) {
    s.state = &c->state;
    s.day_harvest_n = &c->day_harvest_n;
    s.day_residue_n = &c->day_residue_n;
    s.day_crop_res_n = &c->day_crop_res_n;
    s.day_net_n = &c->day_net_n;
    s.day_om_water = &c->day_om_water;
  }
  // The driver's own day record: crop models that ask the source for a day
  // overwrite the source's record with unscaled precipitation.
  if (wetter) s.precipitation = &sim_datum.nied;
  if (soil_profile) s.profile_layers = soil_profile->get_layer_count();
  s.turnover = soil_obj.get();
  // An inactive object stays unset, so its variables read as missing instead of showing stale
  // values.
  if (bd_dyn && bd_dyn->active) s.structure = bd_dyn.get();
  if (vesk_rec.active) s.pore_space = &vesk_rec;
  s.co2_gas = co2_gas.get();
  return s;
}
