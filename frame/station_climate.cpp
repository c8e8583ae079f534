/*
 * Loads one year of a station's climate rows from the database into the day list of a `dbfwetter`,
 * from which get_day then serves single days. load_climate_year queries the year, notes which
 * columns exist and lets `year_reader` fill the list, either one entry per daily row or a whole
 * month of entries per monthly row. Days without usable weather are left out of the list, and the
 * reason is kept in `refused_days` for why_no_data. Where radiation is missing it is computed from
 * sunshine hours with tables that the constructor fits to the site's latitude, so these must be
 * filled before a year is loaded.
 */
#include "frame/station_climate.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "frame/message_dialog.h"
#include "frame/model_utils.h"
#include "platform/db.h"

namespace {

// Day length (hundredths of an hour) and reference radiation (J/cm²) at 32
// days of the year, for 48.5°, 50.5°, 52.5° and 54.5° north.
constexpr int table_day[32] = {1,   10,  20,  30,  45,  55,  80,  95,  105, 115, 125, 135, 145, 155, 165, 173,
                               185, 195, 205, 215, 225, 235, 250, 270, 290, 300, 315, 325, 335, 345, 356, 367};
// The columns of both tables below are 2 degrees apart, and the interpolation in
// fill_latitude_tables divides by that fixed step.
constexpr double table_lat[4] = {48.5, 50.5, 52.5, 54.5};
constexpr int table_daylen[32][4] = {
    {835, 805, 772, 735},     {856, 828, 797, 762},     {891, 866, 839, 808},     {936, 915, 892, 866},
    {1014, 1000, 984, 967},   {1072, 1062, 1051, 1039}, {1220, 1221, 1222, 1223}, {1308, 1316, 1324, 1333},
    {1366, 1378, 1391, 1405}, {1421, 1438, 1455, 1475}, {1473, 1494, 1516, 1541}, {1520, 1544, 1572, 1602},
    {1559, 1587, 1619, 1654}, {1588, 1619, 1654, 1693}, {1605, 1638, 1675, 1716}, {1609, 1642, 1679, 1721},
    {1598, 1630, 1665, 1706}, {1574, 1603, 1636, 1674}, {1539, 1565, 1595, 1627}, {1496, 1519, 1543, 1571},
    {1447, 1465, 1485, 1508}, {1394, 1408, 1423, 1440}, {1309, 1317, 1325, 1334}, {1193, 1192, 1190, 1189},
    {1076, 1066, 1056, 1044}, {1019, 1005, 990, 973},   {940, 920, 898, 873},     {895, 871, 844, 814},
    {859, 832, 801, 767},     {835, 806, 772, 735},     {826, 796, 761, 723},     {837, 807, 774, 737}};
constexpr int table_rad0[32][4] = {
    {757, 650, 545, 444},     {819, 711, 604, 500},     {935, 822, 712, 604},     {1092, 977, 864, 752},
    {1401, 1285, 1170, 1054}, {1646, 1533, 1418, 1303}, {2331, 2233, 2133, 2030}, {2743, 2662, 2577, 2489},
    {3000, 2931, 2859, 2784}, {3234, 3179, 3120, 3058}, {3441, 3398, 3353, 3304}, {3614, 3583, 3550, 3514},
    {3750, 3729, 3706, 3682}, {3844, 3831, 3816, 3800}, {3894, 3886, 3876, 3864}, {3902, 3895, 3886, 3875},
    {3860, 3850, 3837, 3823}, {3777, 3760, 3741, 3721}, {3653, 3627, 3599, 3569}, {3492, 3456, 3417, 3375},
    {3299, 3251, 3199, 3144}, {3079, 3018, 2953, 2885}, {2708, 2628, 2545, 2459}, {2171, 2071, 1968, 1863},
    {1643, 1531, 1418, 1305}, {1404, 1290, 1176, 1061}, {1100, 986, 873, 762},    {943, 831, 721, 614},
    {828, 718, 611, 507},     {757, 649, 544, 443},     {732, 624, 520, 421},     {762, 655, 549, 448}};

// Days of the months for the rain-day rule (February always 28).
constexpr int fixed_month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Gives the true month length for filling the day list, while the rain-day rule keeps to the
// 28-day February above.
int calendar_month_days(int month, int year) {
  if (month == 2) return is_leap_year(year) ? 29 : 28;
  return fixed_month_days[month - 1];
}

std::string date_text(int d, int m, int y) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
  return buf;
}

// Year-first form for the bounds of the SQL query; the day list itself uses the dotted form of
// date_text.
std::string iso_text(int d, int m, int y) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

// Reads the station's rows of one year into the day list.
class year_reader {
 public:
  // The cursor must already stand on a row, because kind(), daily() and monthly() all read the
  // current row before they advance.
  year_reader(dbfwetter& w, gorvo::platform::cursor& c, const std::string& station)
      : w_(w), c_(c), station_(station) {}

  void daily();
  void monthly();
  // The row's kind: 'M' for monthly rows, '\0' for daily ones.
  char kind() const {
    // A table without the KIND column, or a row with it empty, counts as daily.
    if (!has_kind_) return '\0';
    std::string k = c_.as_string("KIND");
    return k.empty() ? '\0' : k[0];
  }

 private:
  std::optional<double> value(bool present, const char* column) const {
    // A column that does not exist and a NULL in one that does give the same empty result.
    return present ? c_.as_optional_double(column) : std::nullopt;
  }
  // The fields every kind of row gives; false when the day has no radiation
  // (neither GLOB nor SONN), which leaves it out of the list.
  bool fill(wett_item& e, const std::string& date);
  void duplicate(const std::string& date) const {
    write_msg("climate data of " + station_ + ": date " + date + " occurs more than once; the first row is used");
  }

  dbfwetter& w_;
  gorvo::platform::cursor& c_;
  std::string station_;
  bool has_kind_ = c_.has_column("KIND");
  // Next entry to fill. It moves on only after a day has been accepted, so refused days leave no
  // gap in the list.
  wett_item* e_ = w_.first;
};

// Entry `e` is written only after the last possible refusal, so a false return leaves it untouched
// for the next row. Precipitation is checked here but stored by the caller, because monthly rows
// have to spread it over the days.
bool year_reader::fill(wett_item& e, const std::string& date) {
  // Temperature and precipitation have no default: a day without them is a
  // day without weather, never -999 °C or a dry day.
  const std::string refused = "climate data of " + station_ + " on " + date + ": ";
  auto shown = [](const std::optional<double>& v) {
    return v ? general_format(*v) + " (a missing value)" : std::string("NULL");
  };
  for (const char* column : {"LTEM", "NIED"}) {
    std::optional<double> v = c_.as_optional_double(column);
    // Values of -99 and below stand for missing, and NaN fails the comparison too. The first bad
    // column ends the check, so only one reason is kept for the date.
    if (v && *v > -99 && std::isfinite(*v)) continue;
    w_.refused_days[date] = refused + column + " is " + shown(v);
    return false;
  }
  const double absent = weather_absent;
  double glob = 0;
  auto g = value(w_.has_glob, "GLOB");
  // Zero is a valid radiation; only NULL, a negative value or a missing column leads to the
  // sunshine hours.
  if (g && *g >= 0) {
    glob = *g;
  } else {
    // A missing column affects the whole table and ends the load, whereas a missing value below
    // costs only this day.
    if (!w_.has_sonn)
      throw weather_data_error("gvo_cldat has no column SONN for the radiation of " + station_ + " on " + date);
    auto s = c_.as_optional_double("SONN");
    if (!s || *s < 0) {
      // Neither radiation nor sunshine: no weather for this day.
      w_.refused_days[date] = refused + (w_.has_glob ? "GLOB is " + shown(g) : std::string("no column GLOB")) +
                              " and SONN is " + shown(s);
      return false;
    }
    glob = w_.rad_from_sunshine(day_of_year(date), *s);
  }
  e.datum = date;
  e.glob = glob;
  e.ltmax = value(w_.has_ltmax, "LTMAX").value_or(absent);
  e.ltmin = value(w_.has_ltmin, "LTMIN").value_or(absent);
  e.lfeu = value(w_.has_lfeu, "LFEU").value_or(absent);
  e.wspeed = value(w_.has_wspeed, "WINDSPEED").value_or(absent);
  e.pet = value(w_.has_pet, "PET").value_or(absent);
  e.sonn = value(w_.has_sonn, "SONN").value_or(absent);
  e.btem = value(w_.has_soil_temp, "soil_temp").value_or(absent);
  e.theta = value(w_.has_soil_theta, "soil_theta").value_or(absent);
  e.edi = value(w_.has_edi, "EDI").value_or(absent);
  e.awri = value(w_.has_awri, "AWRI").value_or(absent);
  e.gwd = value(w_.has_gwd, "GWD").value_or(gwd_default);
  // The groundwater nitrogen is NCGW; tables that name it GWN are read as well.
  e.ncgw = w_.has_ncgw ? c_.as_optional_double(c_.has_column("NCGW") ? "NCGW" : "GWN").value_or(0) : 0;
  e.lt = c_.as_double("LTEM");
  return true;
}

void year_reader::daily() {
  std::string last;
  do {
    // In this loop `continue` jumps to the condition, so the cursor still advances to the next
    // row.
    if (kind() != '\0') continue;  // a monthly row among daily ones
    std::string date = c_.as_dmy("DATUM");
    if (date == last) {
      duplicate(date);
      continue;
    }
    // Set before fill, so a second row for a refused date is reported as a duplicate and not used
    // in its place. Comparing with the previous date is enough because the query sorts by DATUM.
    last = date;
    wett_item& e = *e_;
    if (!fill(e, date)) continue;
    e.nied = c_.as_double("NIED");
    e_ = e_->next;
    // Stops when the list is full or 31 December has been stored.
    if (!e_ || date.rfind("31.12.", 0) == 0) break;
  } while (c_.next());
}

// Spreads each monthly row over its calendar days: every day gets the row's values, and the
// monthly precipitation is shared out among the rain days that month_rain_day picks.
void year_reader::monthly() {
  if (!c_.has_column("N")) throw weather_data_error("gvo_cldat has no column N for the monthly rows of " + station_);
  write_msg("Wetter in Monatswerten");
  int last_month = 0;
  do {
    if (kind() != 'M') continue;  // a daily row among monthly ones
    std::string row_date = c_.as_dmy("DATUM");
    int month = std::stoi(row_date.substr(3, 2));
    int year = year_of_date(row_date);
    // Rows arrive in date order within one year, so a month that does not increase is a repeated
    // one.
    if (month <= last_month) {
      duplicate(row_date);
      continue;
    }
    last_month = month;
    double total = c_.as_double("NIED");
    int n = c_.as_int("N");
    double sum = 0;
    int days = calendar_month_days(month, year);
    for (int dom = 1; dom <= days && e_; ++dom) {
      wett_item& e = *e_;
      std::string date = date_text(dom, month, year);
      // Refusal depends on the row's values and not on the day, so a refused month loses all its
      // days, each with its own entry in `refused_days`.
      if (!fill(e, date)) continue;
      // The last day takes what is left, so the month adds up to its total. With 40 mm on 4 days
      // of a 30-day month, days 7, 14 and 21 get 10 mm each and day 30 the remaining 10. With `n`
      // at 0 no earlier day qualifies and the last day gets everything.
      if (dom == days && sum <= total) {
        e.nied = total - sum;
      } else if (month_rain_day(dom, fixed_month_days[month - 1], n)) {
        // Reached only when month_rain_day returned true, which needs `n` above 0, so the division
        // is defined.
        double q = total / n;
        sum += q;
        // Rounding, or more chosen days than `n`, could push the sum past the total; the share is
        // then cut to what was still left.
        if (sum > total) {
          q = total - (sum - q);
          sum = total;
        }
        e.nied = q;
      } else {
        e.nied = 0;
      }
      e_ = e_->next;
    }
  } while (e_ && c_.next());
}

}  // namespace

// ---- station text and latitude tables ---------------------------------------------

std::string station_of(const std::string& text) {
  // Takes the name between the "wet" prefix of a file name and the first digit:
  // "data/wetabc95.dbf" gives "abc". Text without such a prefix is already a station name and is
  // returned whole, digits included.
  std::size_t at = text.find("\\wet");
  if (at == std::string::npos) at = text.find("/wet");
  if (at == std::string::npos) return text;
  std::string name = text.substr(at + 4);
  std::size_t digit = name.find_first_of("0123456789");
  return digit == std::string::npos ? name : name.substr(0, digit);
}

void fill_latitude_tables(double lat, std::array<int, 32>& daylen, std::array<int, 32>& rad0) {
  for (int k = 0; k < 32; ++k) {
    // Latitudes outside the tables take the nearest edge column instead of being extrapolated.
    if (lat <= table_lat[0]) {
      daylen[k] = table_daylen[k][0];
      rad0[k] = table_rad0[k][0];
    } else if (lat > table_lat[3]) {
      daylen[k] = table_daylen[k][3];
      rad0[k] = table_rad0[k][3];
    } else {
      // Picks the column to the south. A latitude exactly on a column falls in the interval below
      // it with `dl` = 2, which gives the tabulated value again.
      int a = lat <= table_lat[1] ? 0 : lat <= table_lat[2] ? 1 : 2;
      double dl = lat - table_lat[a];
      auto between = [&](const int (&t)[32][4]) {
        // For the first day at 49.5 degrees the day length is 835 + (805 - 835) / 2.0 * 1 = 820.
        // Dividing by 2.0 keeps the half units until nint rounds.
        double v = t[k][a] + (t[k][a + 1] - t[k][a]) / 2.0 * dl;
        return nint(v);
      };
      daylen[k] = between(table_daylen);
      rad0[k] = between(table_rad0);
    }
  }
}

// Tells whether day `m` of the month has rain, spacing `n` rain days evenly. Below 15 it places
// the rain days, from 15 on the dry ones, so the step between the rarer kind stays at least 1.
bool month_rain_day(int m, int month_days, int n) {
  if (n <= 0) return false;
  if (n < 15) {
    int step = month_days / n;
    // Marks only `n` - 1 days, as monthly() puts the last share on the month's last day: 10 rain
    // days in 31 give step 3 and days 3 to 27.
    return m % step == 0 && m / step < n;
  }
  int r = month_days - n;  // dry days
  // No dry days means rain every day; it also keeps the division below from dividing by zero.
  if (r <= 0) return true;
  int step = month_days / r;
  return !(m % step == 0 && m / step < r);
}

// ---- the station source ------------------------------------------------------------

dbfwetter::dbfwetter(const std::string& station_text, double pet_fak_, double pe_fak_, double nied_fak_,
                     double lat_) {
  init_day_list(pet_fak_, pe_fak_, nied_fak_, lat_);
  // Compares the full text as given, before station_of shortens it.
  inkub = station_text == "INKUB";
  station = station_of(station_text);
  fill_latitude_tables(lat_, daylen, rad0);
}

void dbfwetter::get_day(wettrec& rec, bool scale, bool korr) {
  day_list_get_day(rec, scale, korr);
}

std::string dbfwetter::why_no_data(const std::string& date) const {
  // An empty result means that no refusal is recorded for the date, for example because the year
  // has no row for it.
  auto found = refused_days.find(date);
  return found == refused_days.end() ? std::string() : found->second;
}

void dbfwetter::load_year(int year) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", year);
  load_climate_year(*this, station, buf);
}

double dbfwetter::rad_from_sunshine(int doy, double sonn) const {
  // Finds the table days around `doy`. The limits keep `k` from 1 to 31, so both neighbours exist,
  // and the last table day, 367, lies beyond day 366. Day 15 gives `k` = 2 between days 10 and 20,
  // so `f` is 0.5.
  int k = 1;
  while (k < 31 && table_day[k] < doy) ++k;
  double f = static_cast<double>(doy - table_day[k - 1]) / (table_day[k] - table_day[k - 1]);
  double s0 = daylen[k - 1] + (daylen[k] - daylen[k - 1]) * f;
  double r0 = rad0[k - 1] + (rad0[k] - rad0[k - 1]) * f;
  // The factor 100 turns sunshine hours into the table's hundredths. A day without sun gets 0.2 of
  // the reference radiation, one with sun for the whole day length 0.8.
  return (0.6 * 100 * sonn / s0 + 0.2) * r0;
}

std::unique_ptr<dbfwetter> init_climate_source(const std::string& station, double pet_fak, double pe_fak,
                                               double nied_fak, double lat) {
  return std::make_unique<dbfwetter>(station, pet_fak, pe_fak, nied_fak, lat);
}

void load_climate_year(dbfwetter& w, const std::string& station, const std::string& year) {
  // The year of the source's current day takes precedence; the `year` argument is parsed only when
  // that gives -1.
  int y = year_of_date(w.day.datum);
  if (y == -1) {
    try {
      std::size_t used = 0;
      y = std::stoi(year, &used);
      // std::stoi stops at the first non-digit, so "1999x" would pass as 1999 without this check.
      // The exception is caught just below and becomes a weather_data_error like the other parse
      // failures.
      if (used != year.size()) throw std::invalid_argument(year);
    } catch (const std::exception&) {
      throw weather_data_error("no climate year: \"" + year + "\"");
    }
  }
  // Set before the query, so it changes even when the year turns out to have no rows.
  climate_year = y;

  // The order by date is required: both readers find duplicates by comparing with the previous
  // row, and daily() stops at 31 December.
  auto c = gorvo::platform::main_db().query(
      "SELECT * FROM gvo_cldat WHERE wstat = ? AND DATUM BETWEEN ? AND ? ORDER BY DATUM",
      {station, iso_text(1, 1, y), iso_text(31, 12, y)});
  // This call also puts the cursor on the first row, where the reader starts.
  if (!c.next()) {
    // The day's miss is handled by the driver (switch to the generator, or a
    // fatal stop without one), so this box only informs and must not end the run.
    ok_dialog_inform("missing data", "no climate data found for " + station + " in " + std::to_string(y));
    // The day list and `refused_days` still hold what an earlier load left, because both are reset
    // only further down.
    return;
  }
  for (const char* column : {"DATUM", "LTEM", "NIED"})
    if (!c.has_column(column)) throw weather_data_error(std::string("gvo_cldat has no column ") + column);

  w.has_ltmax = c.has_column("LTMAX");
  w.has_ltmin = c.has_column("LTMIN");
  w.has_wspeed = c.has_column("WINDSPEED");
  w.has_lfeu = c.has_column("LFEU");
  w.has_sonn = c.has_column("SONN");
  w.has_pet = c.has_column("PET");
  w.has_gwd = c.has_column("GWD");
  w.has_ncgw = c.has_column("NCGW") || c.has_column("GWN");
  w.has_soil_temp = c.has_column("soil_temp");
  w.has_soil_theta = c.has_column("soil_theta");
  w.has_edi = c.has_column("EDI");
  w.has_awri = c.has_column("AWRI");
  w.has_glob = c.has_column("GLOB");

  // The reader takes `w.first` here, before the list is reset, so reset_day_list has to keep the
  // same first entry.
  year_reader reader(w, c, station);
  // The first row decides how the whole year is read; rows of the other kind are then skipped.
  char kind = reader.kind();
  if (kind == 'D' || kind == 'P') {
    write_msg("10-day/5-day climate rows not supported (" + station + ", " + std::to_string(y) + ")");
    throw weather_data_error("10-day/5-day climate rows not supported");
  }

  // Comes after the column and kind checks, so a year rejected by them leaves the earlier list
  // intact.
  w.reset_day_list();
  w.refused_days.clear();
  try {
    if (kind == 'M')
      reader.monthly();
    else
      reader.daily();
  } catch (...) {
    // The days read so far stay usable; the walk starts from the first again.
    w.cur = w.prev = w.prev2 = w.first;
    throw;
  }
  w.cur = w.prev = w.prev2 = w.first;
  // Every database has the PET column; what counts is whether the year's rows
  // carry values in it (days without one get the calculated PET).
  bool pet_given = false;
  // One stored day with a PET value is enough; entries whose date is "*" are not counted.
  for (const wett_item* e = w.first; e && !pet_given; e = e->next) pet_given = e->datum != "*" && e->pet != weather_absent;
  write_msg(pet_given ? "PET from dbf" : "calculated PET");
}
