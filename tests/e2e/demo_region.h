// The demo region as a user makes it: "create GIS support" on the data set
// DEMO_ in the plot workbench, the shapefile node that shows it, and the
// checks every map run of it must pass.
#pragma once

#include <string>

class QTreeWidgetItem;
class Tgvo_UIF;

namespace gorvo::e2e {

// Patches 1 (2 ha) and 2 (1 ha) of region DEMO_, simulation objects 1 and
// 2, both on the demo plot: rows of gvo_simob, gvo_gsdat and gvo_sob2gis.
extern const char* const two_patch_region_rows;

// Opens the plot workbench and triggers "create GIS support" on DEMO_'s
// node; the import window is then shown (fails the test otherwise).
void open_gis_import(Tgvo_UIF& uif);

// In the open import window: GISDEMO_.shp from the data path, one simulation
// object per plot; fails the test unless the import ends in success.
void run_demo_import();

// Both of the above.
void import_demo_region(Tgvo_UIF& uif);

// The workbench's shapefile node, or nullptr.
QTreeWidgetItem* shape_file_node();

// The map run of `stem` (data path + "GIS" + data set + object) ended
// normally: no ".ERR", and a ".MSG" without an N budget difference.
void expect_clean_map_run(const std::string& stem);

}  // namespace gorvo::e2e
