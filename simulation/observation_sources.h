#pragma once
// How the observable variables read the current run: its day state, crop and
// last harvest, and what its soil objects give them (the profile, the
// turnover's N2O, the pore-space submodel's carbon, the soil structure's bulk
// density). The measured-value walk of frame/observations works on these
// sources; the functions here hand them over and apply what the walk hands
// back (a measured carbon content sets the soil's own pools).
#include <string>
#include <vector>

#include "frame/observations.h"

// The current run's sources around the given day state.
obs_sources current_obs_sources(sysstat& state);
// What the walk of `rows` needs on the state's day: the run's sources when
// the cursor has rows of that date (it is moved forward to them, as the walk
// moves it), else the state alone, for the date the walk reads. Most plots
// have no measured value on most days, and the sources cost a pass over the
// profile's layers.
obs_sources obs_sources_of_day(measured_cursor& rows, sysstat& state);

// frame/observations' functions of a run, with the current run's sources:
// what the daily step calls.
void open_measured_values(obs_manager& m, const std::string& data_set, int field_nr, bool patch_mode, int part);
void adapt_state_to_observations(obs_manager& m, sysstat& state, int msg_class);
void report_simulated_observations(obs_manager& m, sysstat& state, int msg_class);

// Sets the pools from measured organic-carbon contents, in order: the
// pore-space submodel's pools when it runs, else the active and stable pools
// of the zones (split 1 : 2.8) after the profile's inert carbon has been
// brought up to date.
void apply_carbon_corrections(sysstat& state, const std::vector<carbon_correction>& carbon);
