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
#include "frame/management_schedule.h"
#include "frame/manure_samples.h"
#include "frame/measured_value_classes.h"
#include "frame/message_dialog.h"
#include "frame/observations.h"
#include "simulation/autofert.h"
#include "simulation/daily_modules.h"
#include "simulation/driver.h"
#include "simulation/fertiliser_application.h"
#include "simulation/management_step.h"
#include "soil/darcy.h"
#include "soil/mulch.h"
#include "soil/n_input.h"
#include "soil/pesticide_list.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_structure.h"
#include "soil/soil_temperature.h"
#include "soil/soil_turnover.h"
#include "soil/soil_water.h"
#include "soil/trace_gases.h"

void connect_model_modules() {
  message_dialog_connect();
  connect_frame_modules();
  register_simulation_driver();
  connect_driver_modules();

  connect_profile_modules();
  connect_darcy_modules();
  connect_water_modules();
  connect_temperature_modules();
  connect_turnover_modules();
  connect_mulch_modules();
  connect_n_input_modules();
  connect_pore_space_modules();
  connect_structure_modules();
  connect_trace_gas_modules();
  connect_pesticide_modules();

  connect_schedule_modules();
  connect_manure_modules();
  // After the mulch: the application fills the mulch's hand-over to the soil.
  connect_fertiliser_modules();
  connect_autofert_modules();
  connect_observation_modules();
  connect_measured_value_classes();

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
  // The result output keeps no state of its own for harvest days: the
  // harvest's values reach it through the cycle's management results.
  management_hooks.mark_harvest = [] {};
}
