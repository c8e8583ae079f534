#include "simulation/day_modules.h"

#include "frame/management_schedule.h"
#include "frame/manure_samples.h"
#include "frame/measured_value_classes.h"
#include "frame/observations.h"
#include "frame/run_records.h"
#include "frame/stand_in.h"
#include "frame/state_records.h"
#include "frame/weather.h"
#include "simulation/autofert.h"
#include "simulation/fertiliser_application.h"
#include "simulation/management_step.h"
#include "simulation/observation_sources.h"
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

// ---- weather --------------------------------------------------------------------

void weather_module::pass_weather_to_model(sysstat& state) {
  if (wetter) pass_day_to_model(sim_datum, state);
}

void weather_module::add_to_precipitation(double mm) {
  // Adds to the day record and not to the model state, so several calls on one day sum up: 3 mm of
  // rain with gifts of 10 and 20 mm gives 33.
  if (wetter) sim_datum.niedk += mm;
}

// ---- soil profile -----------------------------------------------------------------

void profile_module::setup(const std::string& profile, const std::string& parm_dir, const std::string& wd_mode) {
  // The cycle's profile is the one that may carry the Darcy grid (mode 2).
  soil_profile = setup_profile(parm_dir, profile, 2.0, false, true, wd_mode);
  // The start values of a generated state were made on a profile of their own.
  take_start_inert_carbon(*soil_profile);
}

void profile_module::release() {
  profile_done(soil_profile);
  // The storage layers are a global of their own beside the profile; once they are reset, the two
  // storage members below do nothing.
  storage_layers.reset();
}

void profile_module::storage_begin_day() {
  if (storage_layers) storage_layers->total = 0;
}

void profile_module::storage_step(sysstat& state, double& transp_def) {
  if (storage_layers) storage_list_step(*storage_layers, state, transp_def);
}

void profile_module::set_tillage_factor(int layer, double factor) {
  // Layers count from 1 to 20; a call for layer 0 or 21 is dropped without a message. The profile
  // itself must exist.
  if (layer >= 1 && layer <= 20) soil_profile->tillage_factor[layer] = factor;
}

// ---- soil water -------------------------------------------------------------------

void water_module::create(statrec& ks, const std::string& wd_mode, bool lysimeter) {
  water_obj = bwtvss_create(ks, wd_mode, lysimeter);
}

void water_module::set_srf_wret(bool on) { water_obj->srf_wret = on; }
// This and the next two return references into the water object: a caller can write through them,
// and must not keep them beyond the object's release.
double& water_module::et_day() { return water_obj->et_day; }
double& water_module::infil() { return water_obj->infil; }
double& water_module::transp_def() { return water_obj->transp_def; }
std::string water_module::model_name() { return water_obj->mode; }
void water_module::darcy_init_moisture() { water_darcy_init_moisture(); }
void water_module::pre_step(sysstat& state) { water_obj->pre_step(state); }
void water_module::check_plant_water(sysstat& state) { water_obj->check_plant_water(state); }
void water_module::step(sysstat& state) { water_obj->step(state); }

void water_module::set_marked(int layer, double share) {
  if (layer >= 1 && layer <= 20) water_obj->marked[layer] = share;
}

void water_module::release() { water_release(); }

// ---- soil temperature -------------------------------------------------------------

void temperature_module::create(const std::string& data_path) { bodtemp = bt_init(data_path); }
std::string temperature_module::parm_text() { return bodtemp->parm_text; }
double& temperature_module::mt_up() { return bodtemp->mt_up; }
void temperature_module::step(sysstat& state) { bodtemp->step(state, water_obj->infil, water_obj->et_day); }
void temperature_module::release() { bodtemp.reset(); }

// ---- turnover ---------------------------------------------------------------------

void turnover_module::create(sysstat& state, double rain) { soil_obj = soil_init(state, rain); }
void turnover_module::step(sysstat& state) { soil_obj->soil_turnover(state); }
int turnover_module::n_lay() { return soil_obj->n_lay; }
double turnover_module::n_drain() { return soil_obj->n_drain; }
double turnover_module::n_inert() { return soil_obj->n_inert; }
void turnover_module::release() { soil_done(soil_obj); }

// ---- mulch ------------------------------------------------------------------------

void mulch_module::create() { mulch = mulch_create(); }
void mulch_module::decompose(sysstat& state) { mulch->decompose(state); }
void mulch_module::incorporate(sysstat& state) { mulch->incorporate(state); }
double mulch_module::total_n() { return mulch->total_n(); }
double mulch_module::pool_value(int kind) { return mulch->pool_value(kind); }
void mulch_module::release() { mulch.reset(); }

// ---- N inputs ---------------------------------------------------------------------

void n_input_module::create() { n_input = std::make_unique<n_input_acc>(); }
void n_input_module::add(const sysstat& state) { n_input->add(state); }
void n_input_module::release() { n_input.reset(); }

// ---- management -------------------------------------------------------------------

void management_module::daily_step(grvcycl& cycle) { daily_management(cycle); }

// ---- schedule ---------------------------------------------------------------------

namespace {

// A borrowed pointer, null while there is no list. It is fetched anew on each use because `init`
// and `release` replace the object behind it.
mndobj* schedule() { return cur_scenario.mnmt.get(); }

}  // namespace

// Stores the period and plot key but reads no measures yet; `read` takes them from the scenario,
// so it has to follow.
void schedule_module::init(const std::string& data_path, const std::string& datenbank, const std::string& anfg,
                           const std::string& ende, double cums, const std::string& s_nr) {
  cur_scenario.mnmt = init_management(data_path, datenbank);
  cur_scenario.anfg = anfg;
  cur_scenario.ende = ende;
  cur_scenario.cums = cums;
  cur_scenario.s_nr = s_nr;
}

void schedule_module::read() {
  if (mndobj* m = schedule()) {
    read_management(*m, cur_scenario.anfg, cur_scenario.ende, cur_scenario.s_nr);
    // Positioning needs the filled list, hence after reading.
    skip_to_date(*m, cur_scenario.anfg);
  }
}

// Null can mean that there is no list or that the list has no current measure; callers need not
// tell the two apart.
Tmmtent* schedule_module::current() { return schedule() ? schedule()->current : nullptr; }

// Kept in the scenario and not in the list, so it can still be read after `release`.
std::string schedule_module::end_date() { return cur_scenario.ende; }

void schedule_module::restart(const std::string& date) {
  if (mndobj* m = schedule()) restart_schedule(*m, date);
}

void schedule_module::release() {
  // The list is closed while the object still exists; the reset then destroys it.
  if (mndobj* m = schedule()) done_management(*m);
  cur_scenario.mnmt.reset();
}

// ---- fertilisation ----------------------------------------------------------------

void fertilisation_module::seed_autofert_events(sysstat& state) { ::seed_autofert_events(autofert, state); }

// The leading :: selects the free function. Without it the name would find this member, which
// takes the same arguments, and the call would recurse without end.
void fertilisation_module::apply_min_fert(int fert, sysstat& state, double dng_eff, double amount) {
  ::apply_min_fert(fert, state, dng_eff, amount);
}

// ---- manure -----------------------------------------------------------------------

void manure_module::create(const std::string& datenbank) {
  manure_adapt = std::make_unique<manure_adapt_obj>(datenbank);
}

void manure_module::release() { manure_adapt.reset(); }

// ---- observations -----------------------------------------------------------------

namespace {

// Empty while no run context exists.
std::string data_set() { return ess_connex ? ess_connex->DatenBank : std::string(); }

}  // namespace

void observation_module::open_plot(int snr, int utlg) {
  // The flag false marks a plot run, which passes its `utlg`; load_patch passes true and 0
  // instead.
  if (cur_observations) open_measured_values(*cur_observations, data_set(), snr, false, utlg);
}

// Map runs open their patch's measured values in the manager and load them
// through the measured-value classes as well.
void observation_module::load_patch(int snr) {
  if (cur_observations) open_measured_values(*cur_observations, data_set(), snr, true, 0);
  // Not tied to the observations manager: the patch set is replaced even when there is none.
  mw_patch_set = load_measurements(data_set(), true, 0, snr);
}

void observation_module::adapt_state(sysstat& state, int msg_class) {
  if (cur_observations) adapt_state_to_observations(*cur_observations, state, msg_class);
}

void observation_module::report_simulated(sysstat& state, int msg_class) {
  if (cur_observations) report_simulated_observations(*cur_observations, state, msg_class);
}

// ---- soil structure ---------------------------------------------------------------

void structure_module::create() { bd_dyn = soil_profile ? bd_dynamics_init() : nullptr; }

void structure_module::release() { bd_dyn.reset(); }

// Runs the structure's day on the profile and passes changed limits on to the pore space record
// and the water object. On a day without such a change it ends after the structure's own step.
void structure_module::step(sysstat& state) {
  bddynobj* o = active_structure();
  if (!o || !soil_profile) return;
  // The frost data are lent by the temperature object; a null pointer stands for a run without
  // one.
  o->bd_dynamics_step(state, *soil_profile, structure_topsoil_carbon(), bodtemp ? &bodtemp->frost : nullptr);
  if (!o->limits_changed) return;
  // The relative changes are assigned, not accumulated, and are in place before the water object
  // is told to copy the profile.
  vesk_rec.sh_mic_mes = o->pwp_rel_change;
  vesk_rec.sh_mes_mac = o->fc_rel_change;
  if (water_obj) water_obj->water_copy_profile();
}

void structure_module::tillage_effect(int device, double depth) {
  if (bddynobj* o = active_structure()) o->bd_tillage_effect(device, depth);
}

void structure_module::set_traffic(sysstat& state, int machine, double wheel_load, double pressure) {
  bddynobj* o = active_structure();
  if (!o) return;
  o->bd_set_traffic(state, machine);
  // The measure's own values win over the machine's.
  if (wheel_load > 0) o->wheel_load = wheel_load;
  // Zero or less means that the measure gives no value. With wheel load 0 and pressure 150, only
  // the pressure is replaced and the load stays as bd_set_traffic left it, which is why that call
  // comes first.
  if (pressure > 0) o->inflation_pressure = pressure;
  // Raised even if the measure brought no values of its own.
  o->traffic_pending = true;
}

// ---- pesticides -------------------------------------------------------------------

void pesticide_module::daily(sysstat& state) {
  if (pest_list) pest_list_daily(*pest_list, state);
}

void pesticide_module::write_output(const sysstat& state) {
  if (pest_list) write_pest_output(*pest_list, state);
}

void pesticide_module::apply(int pesticide, double kg_per_ha) {
  // Without a list the application is dropped, not stored for later.
  if (pest_list) pest_apply(*pest_list, pesticide, kg_per_ha);
}

// ---- the set ----------------------------------------------------------------------

namespace {

// Builds the modules on the first call and keeps them to the program's end. The set is declared
// last because it holds references to the modules above it.
day_modules& program_set() {
  static weather_module own_weather;
  static profile_module own_profile;
  static water_module own_water;
  static temperature_module own_temperature;
  static turnover_module own_turnover;
  static mulch_module own_mulch;
  static n_input_module own_n_input;
  static management_module own_management;
  static schedule_module own_schedule;
  static fertilisation_module own_fertilisation;
  static manure_module own_manure;
  static observation_module own_observations;
  static structure_module own_structure;
  static pesticide_module own_pesticides;
  // All fourteen members must be named, in the order of the struct. One left out would fall back
  // on its default, which calls modules_of_day and so re-enters this function while `set` is still
  // being initialised.
  static day_modules set{own_weather,  own_profile,    own_water,         own_temperature, own_turnover,
                         own_mulch,    own_n_input,    own_management,    own_schedule,    own_fertilisation,
                         own_manure,   own_observations, own_structure,   own_pesticides};
  return set;
}

}  // namespace

day_modules& modules_of_day() { return in_use_or(program_set()); }
