/*
 * Holds the registry through which the daily modules are reached, and reports which of its groups
 * are incomplete. It starts with the weather and daily management entries filled; other entries
 * have to be assigned from outside. The two list functions test whether entries are set, without
 * calling them. The weather entries look at the global source when they are called, so they can be
 * connected before a source exists.
 */
#include "simulation/daily_modules.h"

#include "frame/weather.h"
#include "simulation/management_step.h"

namespace {

// The entries the run frame itself provides.
void connect_frame(daily_module_hooks& h) {
  // The model's weather is the driver's day record: a crop model that asks
  // the source for another date replaces the source's copy, never this one.
  h.weather.pass_weather_to_model = [](sysstat& state) {
    if (wetter) pass_day_to_model(sim_datum, state);
  };
  h.weather.add_to_precipitation = [](double mm) {
    if (wetter) sim_datum.niedk += mm;
  };
  h.management.daily_step = daily_management;
}

daily_module_hooks frame_connected() {
  daily_module_hooks h;
  connect_frame(h);
  return h;
}

bool all_set(std::initializer_list<bool> set) {
  for (bool b : set)
    if (!b) return false;
  return true;
}

}  // namespace

daily_module_hooks daily_modules = frame_connected();

void connect_frame_modules() { connect_frame(daily_modules); }

// Drops the weather and management entries too; connect_frame_modules brings those back, the
// others have to be assigned again.
void disconnect_daily_modules() { daily_modules = daily_module_hooks{}; }

std::vector<std::string> missing_modules() {
  const daily_module_hooks& m = daily_modules;
  std::vector<std::string> out;
  // One empty entry is enough to name the whole group, and the group is named once: with `step`
  // set but `infil` and `release` empty, "soil water" appears a single time.
  auto check = [&out](const char* name, std::initializer_list<bool> set) {
    if (!all_set(set)) out.emplace_back(name);
  };
  check("weather", {bool(m.weather.pass_weather_to_model)});
  check("soil profile", {bool(m.profile.setup), bool(m.profile.release)});
  // The switches, transp_def, model_name, set_marked and the Darcy start are not tested, so
  // leaving them empty does not put the group on the list.
  check("soil water", {bool(m.water.create), bool(m.water.pre_step), bool(m.water.check_plant_water),
                       bool(m.water.step), bool(m.water.et_day), bool(m.water.infil), bool(m.water.release)});
  check("soil temperature", {bool(m.temperature.create), bool(m.temperature.step), bool(m.temperature.release)});
  check("soil turnover", {bool(m.turnover.create), bool(m.turnover.step), bool(m.turnover.n_lay),
                          bool(m.turnover.release)});
  check("mulch", {bool(m.mulch.create), bool(m.mulch.decompose), bool(m.mulch.total_n), bool(m.mulch.release)});
  check("N-input accumulator", {bool(m.n_input.create), bool(m.n_input.add), bool(m.n_input.release)});
  check("management step", {bool(m.management.daily_step)});
  return out;
}

std::vector<std::string> absent_optional_modules() {
  const daily_module_hooks& m = daily_modules;
  std::vector<std::string> out;
  auto check = [&out](const char* name, std::initializer_list<bool> set) {
    if (!all_set(set)) out.emplace_back(name);
  };
  check("management schedule", {bool(m.schedule.init), bool(m.schedule.read), bool(m.schedule.current)});
  check("automatic fertilisation", {bool(m.fertilisation.seed_autofert_events)});
  check("fertiliser application", {bool(m.fertilisation.apply_min_fert)});
  check("manure adaptation", {bool(m.manure.create)});
  check("observations", {bool(m.observations.open_plot), bool(m.observations.adapt_state),
                         bool(m.observations.report_simulated)});
  check("soil structure", {bool(m.structure.step)});
  check("pesticides", {bool(m.pesticides.daily)});
  return out;
}
