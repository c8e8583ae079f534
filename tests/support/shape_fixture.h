// Shapefiles of map objects written inside a test: the polygons with
// shapelib, the attribute table with the program's own dBASE writer. No
// binary fixture lies in the tree.
//
//   write_shapes(dir + "region.shp", {square(0, 0, 10), with_hole(...)});
//   write_patch_table(dir + "region.dbf", {{1, 1, "REG", "P1", "LOESS1"}, ...});
#pragma once

#include <cstdint>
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

// Damage done to files for the tests of readers that must refuse them: the
// record count in a dBASE header set to `records` (the records stay as
// they are), and a file cut after `bytes` bytes.
void claim_dbf_records(const std::string& dbf_path, std::uint32_t records);
void cut_file(const std::string& path, std::uintmax_t bytes);

// The bytes of a file, for comparing a map before and after.
std::string file_bytes(const std::string& path);

}  // namespace gorvo::test
