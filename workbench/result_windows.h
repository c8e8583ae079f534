#pragma once
// The result windows as the workbench opens them: the main window's "Check
// &Result Tables", the plot workbench's data-set entry "create GIS support",
// and the door through which the result windows reach back into the
// workbench (widgets/workbench_door.h) without including it.
class Tgvo_UIF;

// Installs the workbench's door, once: its main window and its plot workbench
// call it when they are made, so the result windows find whichever of the two
// is there.
void open_workbench_door();

// Connects the main window's "Check &Result Tables" (the window is made on
// its first use, as a window of the main window) and the rebuild of the
// viewer after a change of the database.
void connect_result_views(Tgvo_UIF& uif);

// The plot workbench's data-set entry "create GIS support".
void connect_gis_import();
