#pragma once
// The start of the model: what the program's start does once, before the
// first run. The simulation calls its soil and crop objects directly; what
// is left to connect is the message dialog's answer, the result output's
// view of the current run and the crop models' constructors in the crop
// factory (a table of constructors is data).
void connect_model_modules();

// The current run's objects as the result output reads them: the simulation
// cycle's day, the soil profile, the turnover, an active structure object,
// a running pore-space submodel, the CO2 column and the driver's weather
// record. `connect_model_modules` makes it the result registry's source.
struct result_sources;
result_sources current_run_sources();
