// A dBASE attribute table (the map's .dbf, the parameter files of sysdat)
// read field by field as the import and the parameter readers do.
#include <algorithm>

#include "fuzz/input.h"
#include "platform/dbase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gorvo;
  const std::string path = fuzz::write_file("table.dbf", fuzz::as_text(data, size));
  try {
    const platform::dbase_file table = platform::dbase_file::open(path);
    const int fields = table.field_count();
    for (int f = 0; f < fields; ++f) table.field(f);
    for (int r = 0; r < std::min(table.record_count(), 200); ++r)
      for (int f = 0; f < fields; ++f) {
        table.is_null(r, f);
        table.read_string(r, f);
        try {
          table.read_double(r, f);
        } catch (const platform::dbase_error&) {
        }
      }
    if (fields > 0 && table.record_count() <= 200) {
      table.distinct_values(table.field_name(0));
      table.find_record(table.field_name(0), 1.0);
    }
  } catch (const platform::dbase_error&) {
  }
  return 0;
}
