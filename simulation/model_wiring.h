#pragma once
// The set-up of the model: connects the driver to the run job and fills the
// simulation's tables (the management step's look-ups, the driver's and the
// job's entries) with calls on the soil, crop and frame units, which include
// nothing of simulation/. The daily step needs no filling: it calls its
// modules directly (simulation/day_modules.h). The program start calls it
// once, before the first run.
void connect_model_modules();

// ---- the units' entries, each connected by `connect_model_modules` --------

// Fills the job and driver entries of the pesticide list.
void connect_pesticide_modules();

// Fills the pore-space entries of the profile set-up, the driver, the
// turnover, the applications and the observations.
void connect_pore_space_modules();

// Fills the observations' bulk density of an active structure object.
void connect_structure_modules();

// Fills the driver's yearly range of the top layer's temperature.
void connect_temperature_modules();

// Fills the look-ups of the management step, the driver's steady-state
// estimate and network hand-over, and the reading of the action names at
// the table opening.
void connect_schedule_modules();

// Connects the job's loading and release of the classes (`job_hooks`).
void connect_measured_value_classes();

// The current run's objects as the result output reads them: the simulation
// cycle's day, the soil profile, the turnover, an active structure object,
// a running pore-space submodel, the CO2 column and the driver's weather
// record. `connect_model_modules` makes it the result registry's source.
struct result_sources;
result_sources current_run_sources();
