#include "simulation/model_wiring.h"

#include <optional>
#include <span>
#include <string>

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
#include "frame/result_output.h"
#include "frame/result_registry.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/weather.h"
#include "simulation/autofert.h"
#include "simulation/cycle.h"
#include "simulation/daily_modules.h"
#include "simulation/fertiliser_application.h"
#include "simulation/management_step.h"
#include "simulation/observation_sources.h"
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
#include "soil/start_values.h"
#include "soil/trace_gases.h"

void connect_model_modules() {
  message_dialog_connect();
  connect_frame_modules();
  connect_management_step();

  connect_profile_modules();
  connect_water_modules();
  connect_temperature_modules();
  connect_turnover_modules();
  connect_mulch_modules();
  connect_n_input_modules();
  connect_structure_modules();
  connect_pesticide_modules();

  connect_schedule_modules();
  connect_manure_modules();
  // After the mulch: the application fills the mulch's hand-over to the soil.
  connect_fertiliser_modules();
  connect_autofert_modules();
  connect_observation_modules();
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

// ---- the units' entries ------------------------------------------------------------
// Each fills the entries of one unit with calls on the run's object of that
// unit; without an object an entry does nothing and reads 0.

namespace {

mndobj* schedule() { return cur_scenario.mnmt.get(); }

}  // namespace

void connect_profile_modules() {
  auto& p = daily_modules.profile;
  // The cycle's profile is the one that may carry the Darcy grid (mode 2).
  p.setup = [](const std::string& profile, const std::string& parm_dir, const std::string& wd_mode) {
    soil_profile = setup_profile(parm_dir, profile, 2.0, false, true, wd_mode);
    // The start values of a generated state were made on a profile of their own.
    take_start_inert_carbon(*soil_profile);
  };
  p.release = [] {
    profile_done(soil_profile);
    storage_layers.reset();
  };
  p.storage_begin_day = [] {
    if (storage_layers) storage_layers->total = 0;
  };
  p.storage_step = [](sysstat& s, double& demand) {
    if (storage_layers) storage_list_step(*storage_layers, s, demand);
  };
  p.set_tillage_factor = [](int layer, double factor) {
    if (soil_profile && layer >= 1 && layer <= 20) soil_profile->tillage_factor[layer] = factor;
  };
}

void connect_water_modules() {
  auto& h = daily_modules.water;
  // Readers of a value without an object get a 0 of their own.
  static double no_value = 0;
  auto field = [](double BWTVSS::*member) {
    return [member]() -> double& {
      if (water_obj) return (*water_obj).*member;
      no_value = 0;
      return no_value;
    };
  };
  h.create = [](statrec& ks, const std::string& mode, bool lysimeter) {
    water_obj = bwtvss_create(ks, mode, lysimeter);
  };
  h.set_srf_wret = [](bool on) {
    if (water_obj) water_obj->srf_wret = on;
  };
  h.et_day = field(&BWTVSS::et_day);
  h.infil = field(&BWTVSS::infil);
  h.transp_def = field(&BWTVSS::transp_def);
  h.model_name = [] { return water_obj ? water_obj->mode : std::string(); };
  h.darcy_init_moisture = water_darcy_init_moisture;
  h.pre_step = [](sysstat& st) {
    if (water_obj) water_obj->pre_step(st);
  };
  h.check_plant_water = [](sysstat& st) {
    if (water_obj) water_obj->check_plant_water(st);
  };
  h.step = [](sysstat& st) {
    if (water_obj) water_obj->step(st);
  };
  h.set_marked = [](int layer, double share) {
    if (water_obj && layer >= 1 && layer <= 20) water_obj->marked[layer] = share;
  };
  h.set_pond = [](bool on) {
    if (water_obj) water_obj->pond = on;
  };
  h.release = water_release;
}

void connect_temperature_modules() {
  auto& h = daily_modules.temperature;
  h.create = [](const std::string& data_path) { bodtemp = bt_init(data_path); };
  h.parm_text = [] { return bodtemp ? bodtemp->parm_text : std::string(); };
  h.mt_up = []() -> double& {
    static double no_value = 0;
    if (bodtemp) return bodtemp->mt_up;
    no_value = 0;
    return no_value;
  };
  h.step = [](sysstat& st) {
    if (!bodtemp) return;
    const double infil = water_obj ? water_obj->infil : 0;
    const double et_day = water_obj ? water_obj->et_day : 0;
    bodtemp->step(st, infil, et_day);
  };
  h.release = [] { bodtemp.reset(); };
}

void connect_turnover_modules() {
  auto& t = daily_modules.turnover;
  t.create = [](sysstat& s, double rain) { soil_obj = soil_init(s, rain); };
  t.step = [](sysstat& s) {
    if (soil_obj) soil_obj->soil_turnover(s);
  };
  t.n_lay = [] { return soil_obj ? soil_obj->n_lay : 20; };
  t.n_drain = [] { return soil_obj ? soil_obj->n_drain : 0.0; };
  t.n_inert = [] { return soil_obj ? soil_obj->n_inert : 0.0; };
  t.release = [] { soil_done(soil_obj); };
}

void connect_mulch_modules() {
  auto& m = daily_modules.mulch;
  m.create = [] { mulch = mulch_create(); };
  m.decompose = [](sysstat& s) {
    if (mulch) mulch->decompose(s);
  };
  m.incorporate = [](sysstat& s) {
    if (mulch) mulch->incorporate(s);
  };
  m.total_n = [] { return mulch ? mulch->total_n() : 0.0; };
  m.pool_value = [](int kind) { return mulch ? mulch->pool_value(kind) : 0.0; };
  m.release = [] { mulch.reset(); };
}

void connect_n_input_modules() {
  auto& m = daily_modules.n_input;
  m.create = [] { n_input = std::make_unique<n_input_acc>(); };
  m.add = [](const sysstat& s) {
    if (n_input) n_input->add(s);
  };
  m.release = [] { n_input.reset(); };
}

void connect_structure_modules() {
  auto& m = daily_modules.structure;
  m.create = [] { bd_dyn = soil_profile ? bd_dynamics_init() : nullptr; };
  m.release = [] { bd_dyn.reset(); };
  m.step = [](sysstat& s) {
    bddynobj* o = active_structure();
    if (!o || !soil_profile) return;
    o->bd_dynamics_step(s, *soil_profile, structure_topsoil_carbon(), bodtemp ? &bodtemp->frost : nullptr);
    if (!o->limits_changed) return;
    vesk_rec.sh_mic_mes = o->pwp_rel_change;
    vesk_rec.sh_mes_mac = o->fc_rel_change;
    if (water_obj) water_obj->water_copy_profile();
  };
  m.tillage_effect = [](int device, double depth) {
    if (bddynobj* o = active_structure()) o->bd_tillage_effect(device, depth);
  };
  m.set_traffic = [](sysstat& s, int machine, double load, double pressure) {
    bddynobj* o = active_structure();
    if (!o) return;
    o->bd_set_traffic(s, machine);
    // The measure's own values win over the machine's.
    if (load > 0) o->wheel_load = load;
    if (pressure > 0) o->inflation_pressure = pressure;
    o->traffic_pending = true;
  };
}

void connect_pesticide_modules() {
  daily_modules.pesticides.daily = [](sysstat& s) {
    if (pest_list) pest_list_daily(*pest_list, s);
  };
  daily_modules.pesticides.write_output = [](const sysstat& s) {
    if (pest_list) write_pest_output(*pest_list, s);
  };
  daily_modules.pesticides.apply = [](int key, double kg_per_ha) {
    if (pest_list) pest_apply(*pest_list, key, kg_per_ha);
  };
}

void connect_schedule_modules() {
  auto& s = daily_modules.schedule;
  s.init = [](const std::string& data_path, const std::string& datenbank, const std::string& anfg,
              const std::string& ende, double cums, const std::string& s_nr) {
    cur_scenario.mnmt = init_management(data_path, datenbank);
    cur_scenario.anfg = anfg;
    cur_scenario.ende = ende;
    cur_scenario.cums = cums;
    cur_scenario.s_nr = s_nr;
  };
  s.read = [] {
    if (mndobj* m = schedule()) {
      read_management(*m, cur_scenario.anfg, cur_scenario.ende, cur_scenario.s_nr);
      skip_to_date(*m, cur_scenario.anfg);
    }
  };
  s.current = []() -> Tmmtent* { return schedule() ? schedule()->current : nullptr; };
  s.end_date = [] { return cur_scenario.ende; };
  s.restart = [](const std::string& date) {
    if (mndobj* m = schedule()) restart_schedule(*m, date);
  };
  s.release = [] {
    if (mndobj* m = schedule()) done_management(*m);
    cur_scenario.mnmt.reset();
  };
}

void connect_manure_modules() {
  daily_modules.manure.create = [](const std::string& datenbank) {
    manure_adapt = std::make_unique<manure_adapt_obj>(datenbank);
  };
  daily_modules.manure.release = [] { manure_adapt.reset(); };
}

void connect_observation_modules() {
  auto data_set = [] { return ess_connex ? ess_connex->DatenBank : std::string(); };
  auto& o = daily_modules.observations;
  o.open_plot = [data_set](int snr, int utlg) {
    if (cur_observations) open_measured_values(*cur_observations, data_set(), snr, false, utlg);
  };
  o.load_patch = [data_set](int snr) {
    if (cur_observations) open_measured_values(*cur_observations, data_set(), snr, true, 0);
    mw_patch_set = load_measurements(data_set(), true, 0, snr);
  };
  o.adapt_state = [](sysstat& s, int msg_class) {
    if (cur_observations) adapt_state_to_observations(*cur_observations, s, msg_class);
  };
  o.report_simulated = [](sysstat& s, int msg_class) {
    if (cur_observations) report_simulated_observations(*cur_observations, s, msg_class);
  };
}

// ---- the result output's sources ------------------------------------------------

result_sources current_run_sources() {
  result_sources s;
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
  if (bd_dyn && bd_dyn->active) s.structure = bd_dyn.get();
  if (vesk_rec.active) s.pore_space = &vesk_rec;
  s.co2_gas = co2_gas.get();
  return s;
}
