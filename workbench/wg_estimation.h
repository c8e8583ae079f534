#pragma once
// Estimation of the weather generator's monthly parameters from daily climate
// rows, and the ".per" file the run's generator reads. No widgets here: the
// climate tool passes the marked station-years and shows the protocol.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QSqlDatabase>

namespace gorvo::workbench {

// One daily row of a station-year as stored; a missing value is nullopt,
// and -999 marks one as well. A day is left out of the statistics of the
// values it lacks: without NIED it is neither wet nor dry.
struct wg_day_row {
  std::string datum;  // "yyyy-mm-dd" (or "dd.mm.yyyy")
  std::optional<double> ltem;
  std::optional<double> nied;
  std::optional<double> glob;  // J/cm2
  std::optional<double> sonn;  // sunshine hours; stand in for a missing GLOB
};

// Days of a station-year left out of each statistic for a missing value.
struct wg_missing_days {
  int ltem = 0, nied = 0, glob = 0;
};
wg_missing_days count_missing(const std::vector<wg_day_row>& rows);
// The protocol line of a station-year: its key and the days left out.
std::string missing_days_line(const std::string& widx, const wg_missing_days& missing);

// Astronomical day length (hours) and global radiation (J/cm2 per day) from
// sunshine duration by the Angstrom relation. In polar night both are 0.
struct sunshine_radiation {
  double day_length;
  double radiation;
};
sunshine_radiation sunshine_to_radiation(int day_of_year, double latitude, double sunshine_hours);
double glob_from_sunshine(int day_of_year, double latitude, double sunshine_hours);

// One value of a ".per" line: right-aligned in 7 characters (wider when
// needed), `decimals` decimals, "." as separator.
std::string per_field(double value, int decimals);
// Twelve fields, each followed by one blank.
std::string write_month_row(const std::array<double, 12>& values, int decimals);

// The 18 lines of the file (without line ends), or nullopt when the
// estimation halted (a date that is no calendar day halts it as well);
// every step appends its protocol line to `protocol`.
std::optional<std::vector<std::string>> estimate_wg_parameters(const std::vector<wg_day_row>& rows, double latitude,
                                                               std::vector<std::string>& protocol);

// The daily rows (KIND NULL) of one station-year, in date order.
std::vector<wg_day_row> read_station_year(const QSqlDatabase& db, const std::string& widx);

// The whole estimation over the marked station-years, in their order, with a
// protocol line per station-year that gives the days left out; writes
// `data_path` + `wg_name` + ".per" with CR LF line ends. False (and no file)
// on a halt or an unusable name.
bool build_wg_file(const QSqlDatabase& db, const std::vector<std::string>& station_years, double latitude,
                   const std::string& data_path, const std::string& wg_name, std::vector<std::string>& protocol);

}  // namespace gorvo::workbench
