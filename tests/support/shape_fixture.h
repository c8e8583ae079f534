// Shapefiles of map objects written inside a test: the polygons with
// shapelib, the attribute table with the program's own dBASE writer. No
// binary fixture lies in the tree.
//
//   write_shapes(dir + "region.shp", {square(0, 0, 10), with_hole(...)});
//   write_patch_table(dir + "region.dbf", {{1, 1, "REG", "P1", "LOESS1"}, ...});
#pragma once

#include <string>
#include <vector>

#include "platform/map.h"

namespace gorvo::test {

using shape_rings = std::vector<gorvo::platform::map_ring>;

// A square with its lower left corner at (x, y).
gorvo::platform::map_ring square_ring(double x, double y, double size);
shape_rings square(double x, double y, double size);

// Polygons as .shp/.shx (`shp_path` ends in ".shp"; the .shx beside it).
void write_shapes(const std::string& shp_path, const std::vector<shape_rings>& shapes);
// Points, for a layer of a type that is not drawn.
void write_points(const std::string& shp_path, const std::vector<gorvo::platform::map_ring::value_type>& points);

struct patch_row {
  int id = 0;
  int patch = 0;
  std::string gebiet, parzelle, boden, wetter = "DEM";
  double r_faktor = 1, flaeche = 1, wert = 0;
};

// The attribute table with the fields ID, PATCH, GEBIET, PARZELLE, BODEN,
// WETTER, R_FAKTOR, FLAECHE, WERT, less those named in `without`; a field
// name in `lower` is written in lower case.
void write_patch_table(const std::string& dbf_path, const std::vector<patch_row>& rows,
                       const std::vector<std::string>& without = {}, const std::vector<std::string>& lower = {});

}  // namespace gorvo::test
