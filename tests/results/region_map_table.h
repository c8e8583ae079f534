#pragma once
// The attribute table of a region's shapefile as the map import writes it,
// with the map objects given: ID, PATCH (ten times the ID), GEBIET,
// PARZELLE, WETTER, BODEN, FLAECHE and WERT (77 before any selection).
#include <string>
#include <utility>
#include <vector>

#include "platform/dbase.h"

namespace gorvo::test {

struct map_object_row {
  int id;
  std::string parzelle;
  double flaeche;
};

inline void write_region_map_table(const std::string& path, const std::string& gebiet,
                                   const std::vector<map_object_row>& rows) {
  namespace platform = gorvo::platform;
  platform::dbase_file f = platform::dbase_file::create(path);
  f.add_field("ID", platform::dbf_kind::number, 10, 0);
  f.add_field("PATCH", platform::dbf_kind::number, 10, 0);
  f.add_field("GEBIET", platform::dbf_kind::text, 10);
  f.add_field("PARZELLE", platform::dbf_kind::text, 10);
  f.add_field("WETTER", platform::dbf_kind::text, 5);
  f.add_field("BODEN", platform::dbf_kind::text, 10);
  f.add_field("FLAECHE", platform::dbf_kind::number, 12, 3);
  f.add_field("WERT", platform::dbf_kind::number, 8, 3);
  for (const map_object_row& m : rows) {
    const int r = f.add_record();
    f.write_double(r, "ID", m.id);
    f.write_double(r, "PATCH", m.id * 10);
    f.write_string(r, "GEBIET", gebiet);
    f.write_string(r, "PARZELLE", m.parzelle);
    f.write_double(r, "FLAECHE", m.flaeche);
    f.write_double(r, "WERT", 77);
  }
  f.close();
}

}  // namespace gorvo::test
