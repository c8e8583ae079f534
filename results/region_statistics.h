#pragma once
// The regional figures of a scenario's results: the selection `tmp_get_res`
// (one value per map object, or every single value), the values written into
// the attribute table of the region's shapefile (field WERT), and the
// area-weighted average, the extremes and the distribution of value against
// cumulative area share. Plain functions, so that each piece can be checked
// without the region window.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gorvo::platform {
class connection;
}

// WERT of a map object that the last selection did not give a value.
inline constexpr double no_region_value = -99;

struct region_selection {
  std::string result_table;
  int attribute = 0;        // merkmal_id
  int i_type = 0;           // 1: a flux
  std::string start, stop;  // "dd.mm.yyyy", both inclusive
  bool aggregated = true;   // one value per map object
  bool per_year = true;     // fluxes: "average per year", else the total
  std::string region_key;
};

// The text of an empty period, or nothing: the stop must come after the
// start, and with "average per year" also a single day is empty.
std::optional<std::string> selection_period_error(const region_selection& s);
inline constexpr const char* empty_period_text = "empty period: stop must be after start";

// Drops and builds `tmp_get_res`: objekt_id (the map object), _area, result,
// and _time for single values (ordered by value).
void build_region_selection(const gorvo::platform::connection& db, const region_selection& s);

// The region key of a shapefile: the text between "GIS" and the extension
// ("GISDEMO_.shp" → "DEMO_").
std::string region_key_of(const std::string& shapefile);
// The attribute table of a shapefile: its name up to the first "." + "dbf".
std::string attribute_table_of(const std::string& shapefile);

// An attribute of a result table, named and typed by GVO_RSLT (one that
// GVO_RSLT lacks is named by its number, type 0).
struct result_attribute {
  long long merkmal_id = 0;
  std::string merkmal;
  int i_type = 0;
  std::string unit;    // UNIT
  std::string remark;  // REMARK, the long name
};
// The attributes `result_table` holds, by number; none for "".
std::vector<result_attribute> result_table_attributes(const gorvo::platform::connection& db,
                                                      const std::string& result_table);

// Days between the first two dates of the first object's first attribute in
// the result table; nothing with fewer than two dates.
std::optional<double> result_time_step(const gorvo::platform::connection& db, const std::string& result_table);

// One row of the attribute table with a value.
struct map_object_value {
  long long id = 0;
  long long patch = 0;
  std::string gebiet, parzelle, wetter, boden;
  double flaeche = 0;  // rounded to 3 decimals
  double area = 0;     // FLAECHE as stored
  double wert = 0;
};

struct aggregated_values {
  std::vector<map_object_value> rows;   // ordered by value
  std::vector<long long> missing;       // map objects without a row
  int not_fitting = 0;                  // values too wide for WERT
  double f_sum = 0;                     // area of the rows
};

// Sets WERT of every row to no_region_value, then writes `result` of each
// row of `tmp_get_res` into the row whose ID is its objekt_id, and reads the
// rows with a value back. The file is closed again.
aggregated_values write_region_values(const gorvo::platform::connection& db, const std::string& dbf_path);

struct single_value {
  long long object = 0;
  std::string time;  // "dd.mm.yyyy"
  double area = 0;
  double value = 0;
};
// The rows of `tmp_get_res` of single values, in their order.
std::vector<single_value> read_single_values(const gorvo::platform::connection& db);

struct region_figures {
  bool any = false;
  double average = 0, minimum = 0, maximum = 0;
  std::vector<std::pair<double, double>> distribution;  // (cumulative area share, value)
};
region_figures aggregated_figures(const aggregated_values& v);
region_figures single_figures(const std::vector<single_value>& v);

// "regional average=..", "maximum value   =..", "minimum value   =..", the
// numbers with at most four significant digits; "no values" in place of the
// numbers when there is none.
std::string average_label(const region_figures& f);
std::string maximum_label(const region_figures& f);
std::string minimum_label(const region_figures& f);

// The map object of an entry of the picked objects: its leading integer
// ("17 at 01.01.2000" → 17).
std::optional<long long> picked_object(const std::string& entry);
