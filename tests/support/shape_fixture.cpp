/*
 * Builds small map files for tests and damages or reads back files on request. Polygon shapes go
 * from rings of points through flat coordinate arrays into shapelib, while their attributes are
 * written separately as a dBASE table. Nothing here ties the two together: the caller picks
 * matching paths and gives shapes and rows in the same order. The functions share no state.
 */
#include "tests/support/shape_fixture.h"

#include <shapefil.h>

#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/dbase.h"

namespace gorvo::test {

using gorvo::platform::map_ring;

// square_ring(0, 0, 10) gives (0,0), (0,10), (10,10), (10,0), (0,0): up the left side first, and
// the first point again at the end to close the ring.
map_ring square_ring(double x, double y, double size) {
  // Clockwise, as outer rings of shapefiles run.
  return {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}, {x, y}};
}

shape_rings square(double x, double y, double size) { return {square_ring(x, y, size)}; }

void write_shapes(const std::string& shp_path, const std::vector<shape_rings>& shapes) {
  SHPHandle h = SHPCreate(shp_path.c_str(), SHPT_POLYGON);
  if (!h) throw std::runtime_error("cannot create " + shp_path);
  for (const shape_rings& s : shapes) {
    std::vector<double> xs, ys;
    std::vector<int> starts;
    for (const map_ring& r : s) {
      // A ring starts at the number of points gathered so far, so this must come before its own
      // points are added. Two square rings of five points each give the starts 0 and 5.
      starts.push_back(static_cast<int>(xs.size()));
      for (const auto& p : r) xs.push_back(p.x()), ys.push_back(p.y());
    }
    SHPObject* o = SHPCreateObject(SHPT_POLYGON, -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                                   static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr, nullptr);
    // The index -1 appends the shape as a new record, so shapes are numbered from 0 in the order
    // of the vector.
    SHPWriteObject(h, -1, o);
    SHPDestroyObject(o);
  }
  SHPClose(h);
}

void write_points(const std::string& shp_path, const std::vector<map_ring::value_type>& points) {
  SHPHandle h = SHPCreate(shp_path.c_str(), SHPT_POINT);
  if (!h) throw std::runtime_error("cannot create " + shp_path);
  for (const auto& p : points) {
    double x = p.x(), y = p.y();
    SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
    SHPWriteObject(h, -1, o);
    SHPDestroyObject(o);
  }
  SHPClose(h);
}

void write_patch_table(const std::string& dbf_path, const std::vector<patch_row>& rows,
                       const std::vector<std::string>& without, const std::vector<std::string>& lower) {
  using gorvo::platform::dbase_file;
  using gorvo::platform::dbf_kind;
  dbase_file f = dbase_file::create(dbf_path);
  struct field {
    const char* name;
    dbf_kind kind;
    int width, decimals;
  };
  const field fields[] = {{"ID", dbf_kind::number, 10, 0},      {"PATCH", dbf_kind::number, 10, 0},
                          {"GEBIET", dbf_kind::text, 20, 0},    {"PARZELLE", dbf_kind::text, 20, 0},
                          {"BODEN", dbf_kind::text, 20, 0},     {"WETTER", dbf_kind::text, 10, 0},
                          {"R_FAKTOR", dbf_kind::number, 12, 4}, {"FLAECHE", dbf_kind::number, 14, 4},
                          {"WERT", dbf_kind::number, 16, 4}};
  // Names are compared exactly with the upper-case names above, so `without` and `lower` must
  // spell them that way; an entry that matches no field has no effect.
  auto in = [](const std::vector<std::string>& list, const char* name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  for (const field& d : fields) {
    if (in(without, d.name)) continue;
    const std::string name = in(lower, d.name) ? QString::fromLatin1(d.name).toLower().toStdString() : d.name;
    f.add_field(name, d.kind, d.width, d.decimals);
  }
  // A field left out through `without` has no index in the table. Its value is skipped here, which
  // lets the row loop below name all nine fields whatever the caller left out.
  auto put_n = [&](int r, const char* name, double v) {
    if (f.field_index(name) >= 0) f.write_double(r, name, v);
  };
  auto put_s = [&](int r, const char* name, const std::string& v) {
    if (f.field_index(name) >= 0) f.write_string(r, name, v);
  };
  for (const patch_row& row : rows) {
    const int r = f.add_record();
    put_n(r, "ID", row.id);
    put_n(r, "PATCH", row.patch);
    put_s(r, "GEBIET", row.gebiet);
    put_s(r, "PARZELLE", row.parzelle);
    put_s(r, "BODEN", row.boden);
    put_s(r, "WETTER", row.wetter);
    put_n(r, "R_FAKTOR", row.r_faktor);
    put_n(r, "FLAECHE", row.flaeche);
    put_n(r, "WERT", row.wert);
  }
  f.close();
}

void claim_dbf_records(const std::string& dbf_path, std::uint32_t records) {
  // Opening for both reading and writing keeps the existing bytes; writing alone would empty the
  // file. A missing file is not created, so the write below fails and throws.
  std::fstream f(dbf_path, std::ios::in | std::ios::out | std::ios::binary);
  // The count is stored with its lowest byte first: 1000 is 0x3E8 and becomes E8 03 00 00.
  const char count[4] = {static_cast<char>(records & 0xFF), static_cast<char>(records >> 8 & 0xFF),
                         static_cast<char>(records >> 16 & 0xFF), static_cast<char>(records >> 24 & 0xFF)};
  // The record count of a dBASE header takes bytes 4 to 7.
  f.seekp(4);
  if (!f.write(count, sizeof count)) throw std::runtime_error("cannot patch " + dbf_path);
}

// A size beyond the present end lengthens the file with zero bytes instead of cutting it.
void cut_file(const std::string& path, std::uintmax_t bytes) { std::filesystem::resize_file(path, bytes); }

// Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string,
// just as an empty file does.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace gorvo::test
