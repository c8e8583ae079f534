#pragma once
// The station weather source: one station-year of the table gvo_cldat in the
// day list, from daily rows or from monthly rows (KIND 'M') spread over the
// days of their month, with global radiation estimated from sunshine where
// the table has none.
#include <array>
#include <map>
#include <memory>
#include <string>

#include "frame/weather.h"

class dbfwetter : public wetterobj {
 public:
  // `station` as the run names it: "INKUB" means incubation mode, and a text
  // with "\wet" (a weather file path) gives the station between "\wet" and
  // the first digit that follows. The latitude tables are filled here;
  // nothing is read before the first get_day.
  dbfwetter(const std::string& station_text, double pet_fak_, double pe_fak_, double nied_fak_, double lat_);

  void get_day(wettrec& day, bool scale, bool korr) override;
  void load_year(int year) override;
  std::string why_no_data(const std::string& date) const override;

  // Global radiation (J/cm²) from `sonn` hours of sunshine on day `doy`.
  double rad_from_sunshine(int doy, double sonn) const;

  std::string station;  // as used in the queries
  // Days of the loaded year left out for a missing LTEM or NIED, with the reason.
  std::map<std::string, std::string> refused_days;
  std::array<int, 32> daylen{};  // day length, hundredths of an hour, at the 32 table days
  std::array<int, 32> rad0{};    // reference radiation, J/cm², at the same days
};

std::unique_ptr<dbfwetter> init_climate_source(const std::string& station, double pet_fak, double pe_fak,
                                               double nied_fak, double lat);

// Fills the day list from gvo_cldat for the station and year. The year is
// that of the object's day record when it holds a date, else `year`. Without
// rows: the message box "missing data" with the abort flag, and the list
// keeps what it held. A missing required column, "D"/"P" rows and unreadable
// values throw weather_data_error (or platform::db_error). A row whose LTEM
// or NIED is NULL or a missing value (-99 or less) is no day of the list:
// the day is left out as if it had no row, its reason in `refused_days`.
void load_climate_year(dbfwetter& w, const std::string& station, const std::string& year);

// The rain-day rule of monthly rows: `rain_days` days of a month of
// `month_days` days (the fixed length, February 28). No rain day for a count
// of 0 or less.
bool month_rain_day(int day_of_month, int month_days, int rain_days);

// The station named by a run's station text (see dbfwetter).
std::string station_of(const std::string& station_text);

// Day length and reference radiation at the 32 table days for a latitude:
// the 48.5° column up to 48.5°, the 54.5° column above 54.5°, else linear
// interpolation between the neighbouring columns, rounded halves to even.
void fill_latitude_tables(double lat, std::array<int, 32>& daylen, std::array<int, 32>& rad0);
