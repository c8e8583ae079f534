#pragma once
// The set-up of the model: fills the simulation's tables (the daily step's
// registry, the management step's look-ups) with calls on the soil, crop and
// frame units, which include nothing of simulation/. The program start calls
// it once, before the first run.
void connect_model_modules();

// ---- the units' entries, each connected by `connect_model_modules` --------

// Fills the mulch entries of `daily_modules` with calls on `mulch`. Without
// an object the entries do nothing and read 0.
void connect_mulch_modules();

// Fills the N-input entries of `daily_modules` with calls on `n_input`.
// Without an object the daily addition does nothing.
void connect_n_input_modules();

// Fills the daily entries of the pesticide list.
void connect_pesticide_modules();

// Connects the run's profile (set-up with the cycle's water model, release,
// deep storage layers, tillage factors) to the daily step's registry.
void connect_profile_modules();

// Fills the structure entries of `daily_modules` and the observations' bulk
// density.
void connect_structure_modules();

// Fills the temperature entries of `daily_modules` with calls into `bodtemp`.
void connect_temperature_modules();

// Fills the turnover entries of `daily_modules`.
void connect_turnover_modules();

// Fills the water entries of `daily_modules` with calls into `water_obj`.
void connect_water_modules();

// Fills the schedule's entries of `daily_modules`, the look-ups of the
// management step and the reading of the action names at the table opening.
void connect_schedule_modules();

// Fills the manure entries of `daily_modules`.
void connect_manure_modules();

// Fills the observation entries of `daily_modules` with calls on
// `cur_observations` (nothing happens while there is no manager); map runs
// open their patch's measured values in the manager and, as before, load
// them through the measured-value classes.
void connect_observation_modules();

// The current run's objects as the result output reads them: the simulation
// cycle's day, the soil profile, the turnover, an active structure object,
// a running pore-space submodel, the CO2 column and the driver's weather
// record. `connect_model_modules` makes it the result registry's source.
struct result_sources;
result_sources current_run_sources();
