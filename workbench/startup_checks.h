#pragma once
// What the main window does with every database it opens, as far as the run
// frame needs it: the catalogue of observable variables is rewritten and the
// tables of named result selections exist; at the program's end the
// observation manager is released.
void connect_startup_checks();

// The check itself (also called by the main window through its hook).
void check_run_tables();
