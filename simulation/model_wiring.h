#pragma once
// Connects every model unit to the run frame: the driver to the run job, and
// each module's entries of the daily step's registry. The program start calls
// it once, before the first run.
void connect_model_modules();
