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
#include "simulation/driver.h"
#include "simulation/fertiliser_application.h"
#include "simulation/management_step.h"
#include "simulation/run_job.h"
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
  register_simulation_driver();
  connect_driver_modules();

  connect_temperature_modules();
  connect_pore_space_modules();
  connect_structure_modules();
  connect_trace_gas_modules();
  connect_pesticide_modules();

  connect_schedule_modules();
  // After the mulch: the application fills the mulch's hand-over to the soil.
  connect_fertiliser_modules();
  connect_measured_value_classes();
  result_sources_of_run = current_run_sources;
  // The run window closes the result output, commits what it holds when the
  // user holds the run, and counts its rows on resuming.
  job_hooks.result_list_close = [] {
    if (rlist) result_list_close(*rlist);
  };
  job_hooks.commit_results = [] {
    if (rlist) result_list_flush(*rlist);
  };
  job_hooks.reconnect_result_table = []() -> std::optional<long long> {
    if (!rlist) return std::nullopt;
    return reconnect_result_table(*rlist);
  };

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

// ---- the units' entries ------------------------------------------------------------
// Each fills the entries of one unit with calls on the run's object of that
// unit; without an object an entry does nothing and reads 0.

namespace {

mndobj* schedule() { return cur_scenario.mnmt.get(); }

}  // namespace

void connect_temperature_modules() {
  // The run's end reports the mean yearly range of the top layer.
  driver_hooks.soil_temperature_amplitude = [](double& amp_sum, int& amp_years) {
    if (!bodtemp) return false;
    amp_sum = bodtemp->amp_sum;
    amp_years = bodtemp->amp_years;
    return true;
  };
}

void connect_pore_space_modules() {
  auto on = [] { return vesk_rec.active; };
  auto span_of = [](vesk_classes& x) { return std::span<double>(x.begin(), 3); };

  driver_hooks.begin_run = [] { vesk_begin_run(vesk_rec); };
  profile_hooks.read_vesk_cn_ratios = [](int depth) { read_vesk_cn_ratios(vesk_rec, depth, simparm.gvo_path); };
  driver_hooks.init_pore_space = [](int zones, double cums) {
    if (vesk_rec.active && soil_profile) init_pore_class_pools(vesk_rec, *soil_profile, zones, cums);
  };

  pore_space.active = on;
  pore_space.fom_daily = [](const sysstat& s, const profil_t& wmz, const profil_t& f_mic, const profil_t& f_mac,
                            const profil_t& f_mes) {
    if (soil_profile) vesk_fom_daily(vesk_rec, *soil_profile, s, wmz, f_mic, f_mac, f_mes);
  };
  pore_space.total_pool_carbon = [] { return total_pool_carbon(vesk_rec); };

  obs_links.pore_space_active = on;
  obs_links.pore_aom_sum = [span_of] { return span_of(vesk_rec.aom_sum); };
  obs_links.pore_aos_obs = [span_of] { return span_of(vesk_rec.aos_obs); };
  obs_links.pore_sos_obs = [span_of] { return span_of(vesk_rec.sos_obs); };
  obs_links.distribute_pore_class_carbon = [](double carbon) {
    if (soil_profile) distribute_pore_class_carbon(vesk_rec, *soil_profile, carbon);
  };
}

void connect_structure_modules() {
  obs_links.structure_bulk_density = [](int layer) -> std::optional<double> {
    const bddynobj* o = active_structure();
    if (!o || layer < 1 || layer > 3) return std::nullopt;
    return o->bd[layer];
  };
}

void connect_pesticide_modules() {
  job_hooks.create_pest_list = [](bool daily_output) { pest_list = pest_list_create(daily_output); };
  job_hooks.free_pest_list = [] {
    if (pest_list) pest_list_free(*pest_list);
    pest_list.reset();
  };
  driver_hooks.reset_pest_list = [](const std::string&) {
    if (pest_list) pest_list_reset(*pest_list);
  };
}

void connect_schedule_modules() {
  auto& l = management_hooks.schedule;
  l.has_measure_today = [](const std::string& day) { return schedule() && has_measure_today(*schedule(), day); };
  // The automatic fertilisation follows the sowings, harvests and
  // terminations the management step takes.
  l.take_sowing = [](const std::string& day) {
    mndobj* m = schedule();
    if (!m) return 0;
    const int crop = take_sowing(*m, day);
    if (m->last_taken) autofert_sowing(autofert, crop, m->last_taken->mmt.quan);
    return crop;
  };
  l.take_crop_start = [](const std::string& day, int& code) {
    return schedule() ? take_crop_start(*schedule(), day, code) : 0;
  };
  l.take_harvest = [](const std::string& day, bool& removed) {
    mndobj* m = schedule();
    if (!m) return 0;
    const int found = take_harvest(*m, day, removed);
    if (m->last_taken) autofert_harvest(autofert, removed);
    return found;
  };
  l.take_termination = [](const std::string& day, double& depth) {
    depth = 0;
    mndobj* m = schedule();
    if (!m) return 0;
    const int qual = take_termination(*m, day, depth);
    if (m->last_taken) autofert_termination(autofert);
    return qual;
  };
  l.take_cut = [](const std::string& day, bool& stays) {
    stays = false;
    return schedule() ? take_cut(*schedule(), day, stays) : 0;
  };
  l.take_mineral_fert = [](const std::string& day, double& a) {
    a = 0;
    return schedule() ? take_mineral_fert(*schedule(), day, a) : 0;
  };
  l.take_grazing_start = [](const std::string& day, double& a) {
    a = 0;
    return schedule() ? take_grazing_start(*schedule(), day, a) : 0;
  };
  l.take_grazing_end = [](const std::string& day, double& a) {
    a = 0;
    return schedule() ? take_grazing_end(*schedule(), day, a) : 0;
  };
  l.take_organic_fert = [](const std::string& day, double& a, std::string& spez) {
    a = 0;
    return schedule() ? take_organic_fert(*schedule(), day, a, spez) : 0;
  };
  l.take_tillage = [](const std::string& day, double& depth) {
    depth = 0;
    return schedule() ? take_tillage(*schedule(), day, depth) : 0;
  };
  l.take_irrigation = [](const std::string& day, double& a) {
    a = 0;
    return schedule() ? take_irrigation(*schedule(), day, a) : 0;
  };
  l.take_pesticide = [](const std::string& day, double& a) {
    a = 0;
    return schedule() ? take_pesticide(*schedule(), day, a) : 0;
  };
  l.take_traffic = [](const std::string& day, double& a, double& v) {
    a = v = 0;
    return schedule() ? take_traffic(*schedule(), day, a, v) : 0;
  };
  l.days_to_tillage = [] { return schedule() ? days_to_tillage(*schedule()) : 30; };
  l.next_open_measure = [] {
    if (mndobj* m = schedule()) next_open_measure(*m);
  };
  l.head = []() -> Tmmtent* { return schedule() ? schedule()->head : nullptr; };
  l.current_code = [] {
    const mndobj* m = schedule();
    return m && m->current ? static_cast<int>(m->current->mmt.code) : -1;
  };
  l.current_spez = [] {
    const mndobj* m = schedule();
    return m && m->current ? m->current->mmt.spez : std::string();
  };
  l.action_name = [](int code) { return action_name(code); };
}

void connect_measured_value_classes() {
  job_hooks.load_measured_classes = [](const std::string& data_path) {
    job_mw_classes = load_mw_classes(data_path);
  };
  job_hooks.free_measured_classes = [] { free_mw_classes(job_mw_classes); };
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
