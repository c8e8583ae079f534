/*
 * Supplies the run with one completed weather record per simulated day. get_sim_day asks the
 * source held in `wetter` for the date in sim_datum; when that source fails or has no such day, a
 * weather generator with the same factors and latitude takes its place. Day-list sources walk a
 * linked list of days, while tabwetter reads one climate row per month and spreads its rain over
 * fixed days. Both finish through complete_day, which derives corrected rain, evaporation and
 * humidity, so temperature, rain and radiation must be set before it. pass_day_to_model copies a
 * finished record into the model state.
 */
#include "frame/weather.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/run_line.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/station_climate.h"
#include "frame/weather_generator.h"
#include "platform/files.h"
#include "platform/settings.h"

std::unique_ptr<wetterobj> wetter;
// Question and answer in one: the date must be set before get_sim_day, and the temperatures left
// from the day before are what tabwetter::get_day shifts into ltg and ltvg.
wettrec sim_datum;
int gwd_default = 6000;
int climate_year = 0;
std::string generated_weather_from;

namespace {

// Days of the months as the rain rules count them (February always 28).
constexpr int fixed_month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::string right(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string four_digit_year(int year) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", year);
  return buf;
}

// Day, month and year of "dd.mm.yyyy"; false for any other text.
bool split_date(const std::string& date, int& d, int& m, int& y) {
  // The length is tested first, which keeps the fixed positions below within the text.
  if (date.size() != 10 || date[2] != '.' || date[5] != '.') return false;
  auto digits = [&](std::size_t from, std::size_t n, int& out) {
    out = 0;
    for (std::size_t i = from; i < from + n; ++i) {
      if (date[i] < '0' || date[i] > '9') return false;
      out = out * 10 + (date[i] - '0');
    }
    return true;
  };
  return digits(0, 2, d) && digits(3, 2, m) && digits(6, 4, y) && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

}  // namespace

// ---- formulas ---------------------------------------------------------------

double correct_precipitation(double t, double p) {
  // At 0.5 degrees or below the class is chosen by the measured amount: 4 mm becomes 6.8 mm, and
  // anything up to 0.3 mm becomes 0.6 mm, even zero. Callers therefore have to keep dry days away
  // from here.
  if (t <= 0.5) {
    if (p <= 0.3) return 0.6;
    if (p < 5) return p * 1.7;
    if (p < 10) return p * 1.35;
    return p;
  }
  // Two additions follow each other, and the second is chosen by the already raised q, not by p:
  // 2.0 mm gives q = 2.2, which falls in the class below 4.7 and returns 2.4.
  double q = p + (p < 0.6 ? 0.1 : p < 2.1 ? 0.2 : 0.3);
  if (q > 70) return q * 1.01;
  if (q < 1.6) return q + 0.1;
  if (q < 4.7) return q + 0.2;
  if (q < 10.1) return q + 0.3;
  if (q < 22.1) return q + 0.4;
  if (q < 40.1) return q + 0.5;
  return q + 0.6;
}

double potential_evapotranspiration(double lt, double glob) {
  // Radiation comes in J/cm², so 10 degrees and 1000 give 32.7 * 0.0041 * 12.09, about 1.62. The
  // floor of 0.05 also catches temperatures below -22.7, where the product would turn negative.
  double pot = (lt + 22.7) * 0.0041 * (glob / 100 + 2.09);
  return pot < 0.05 ? 0.05 : pot;
}

double humidity_from_radiation(double glob, int doy) {
  // The divisor is a yearly sine wave around 16.838 that crosses its mean on day 80; there a
  // radiation of 1000 gives a ratio of about 0.594 and a humidity of about 79.7. Capping the ratio
  // at 1 keeps the result from falling below 70.
  double ratio = 0.01 * glob / (std::sin((doy - 80) * 0.0172024) * 12.758 + 16.838);
  if (ratio > 1) ratio = 1;
  return 94 - 24 * ratio;
}

bool unit_rain_day(int day_of_month, int month, int rain_days) {
  if (rain_days <= 0 || month < 1 || month > 12) return false;
  int step = fixed_month_days[month - 1] / rain_days;
  if (step <= 0) return true;  // more rain days than days: every day
  // The quotient limits the count when the division leaves a remainder: 12 rain days in January
  // give a step of 2, so days 2, 4 to 24 are wet, while 26, 28 and 30 are refused.
  return day_of_month % step == 0 && day_of_month / step <= rain_days;
}

int year_of_date(const std::string& date) {
  // Gives -1 for anything without four digits at the year's place, including the "*" of a cleared
  // entry, so a cleared list never passes for a loaded year.
  if (date.size() != 10) return -1;
  int y = 0;
  for (std::size_t i = 6; i < 10; ++i) {
    if (date[i] < '0' || date[i] > '9') return -1;
    y = y * 10 + (date[i] - '0');
  }
  return y;
}

int day_of_year(const std::string& date) {
  // A cleared entry counts as day 0 and so sorts before every real day.
  if (date.size() != 10) return 0;
  return date_to_day(date);
}

// ---- the base object and its day list ------------------------------------------

wetterobj::~wetterobj() = default;

void wetterobj::init_day_list(double pet_fak_, double pe_fak_, double nied_fak_, double lat_) {
  namespace settings = gorvo::platform::settings;
  // gwd_default is shared by all sources, so each source set up here sets it anew for the others
  // too.
  gwd_default = settings::read_int(settings::switches_key, "GWD", 6000);
  pet_fak = pet_fak_;
  pe_fak = pe_fak_;
  nied_fak = nied_fak_;
  lat = lat_;
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i] = wett_item{};
    // The entries are chained in array order and the last one gets a null link, which is what ends
    // the walks over the list.
    items[i].next = i + 1 < items.size() ? &items[i + 1] : nullptr;
  }
  first = &items[0];
  reset_day_list();
}

void wetterobj::clear_day_record(wett_item& item) {
  item.datum = "*";
  item.lt = weather_absent;
  item.nied = weather_absent;
  item.glob = weather_absent;
}

void wetterobj::reset_day_list() {
  sum_nied = sum_glob = sum_lt = 0;
  // All three cursors start on the first entry, so the days before it are read as that entry
  // itself.
  cur = prev = prev2 = first;
  for (wett_item* e = first; e; e = e->next) clear_day_record(*e);
}

void wetterobj::complete_day(wettrec& d, int doy, double table_pet, bool korr) const {
  // The threshold keeps dry days out of the correction, which would otherwise turn a frosty day
  // without rain into 0.6 mm.
  d.niedk = korr && d.nied > 0.01 ? correct_precipitation(d.lt, d.nied) : d.nied;
  double pot = potential_evapotranspiration(d.lt, d.glob);
  d.pe = pe_fak * pot;
  // At 0.5 degrees or below both values use pe_fak, so pet equals pe on such days.
  d.pet = d.lt > 0.5 ? pet_fak * pot : d.pe;
  // A measured value replaces both results without either factor; pei has to come after this line,
  // as it is 1.3 times whichever pet stands.
  if (table_pet > weather_absent) d.pet = d.pe = table_pet;
  d.pei = 1.3 * d.pet;
  d.rf = humidity_from_radiation(d.glob, doy);
}

// Finds the record's date by walking on from the entry found last, so asking for consecutive days
// costs one step each. On a miss the caller's record keeps its contents and is only marked
// invalid, and `cur` is left null.
void wetterobj::day_list_get_day(wettrec& rec, bool scale, bool korr) {
  day = rec;
  day.valid = false;
  rec.valid = false;
  // After a miss the walk starts again from the first entry.
  if (!cur) cur = prev = prev2 = first;
  int asked_year = year_of_date(day.datum);
  // A text that is no date is in no year: nothing to load for it.
  if (asked_year != -1 && asked_year != year_of_date(cur->datum)) load_year(asked_year);
  // The links lead forwards only, so an earlier day than the current one needs a fresh start.
  if (day_of_year(cur->datum) > day_of_year(day.datum)) cur = prev = prev2 = first;
  while (cur && cur->datum != day.datum) {
    // prev and prev2 trail the cursor by one and two entries and must move in this order, or both
    // would name the same day.
    prev2 = prev;
    prev = cur;
    cur = cur->next;
  }
  if (!cur) return;

  const wett_item& e = *cur;
  day.lt = e.lt;
  day.ltmax = e.ltmax;
  day.ltmin = e.ltmin;
  day.glob = e.glob;
  day.sonn = e.sonn;
  day.nied = e.nied;
  day.lfeu = e.lfeu;
  day.wspeed = e.wspeed;
  day.gwd = e.gwd;
  day.ncgw = e.ncgw;
  day.edi = e.edi;
  day.awri = e.awri;
  day.btem = e.btem;
  day.theta = e.theta;
  // With the cursor on the third entry these are the temperatures of the second and first; on the
  // first entry both are that day's own temperature.
  day.ltg = prev->lt;
  day.ltvg = prev2->lt;
  day.inkub = inkub;
  day.theta_opt = day.theta < 0;
  // Scaling comes before complete_day, so the correction picks its class from the scaled amount.
  if (scale) day.nied *= nied_fak;
  complete_day(day, day_of_year(day.datum), e.pet, korr);
  day.valid = true;
  rec = day;
}

double wetterobj::day_length(int doy, int ndays) const {
  // A latitude of exactly 12.0 switches the calculation off and gives a constant twelve hours.
  if (lat == 12.0) return 12;
  constexpr double pi = std::numbers::pi;
  // The day becomes an angle within the year, from which a Fourier series gives the sun's
  // declination in radians. The hour angle of sunset then counts twice, at 15 degrees an hour: at
  // the equator it is 90 degrees, so 180 / 15 = 12 hours.
  double g = 2 * pi * (doy - 1) / ndays;
  double decl = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) - 0.006758 * std::cos(2 * g) +
                0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
  // arc_cos takes the argument within -1..1: polar night 0 h, polar day 24 h.
  double omega = arc_cos(-std::tan(lat * pi / 180) * std::tan(decl)) * 180 / pi;
  return 2 * omega / 15;
}

void wetterobj::add_to_precipitation(double mm) {
  // Added after the correction and only to the source's own `day`: nied and the record already
  // handed out stay as they were.
  day.niedk += mm;
}

void pass_day_to_model(const wettrec& day, sysstat& state) {
  syswett& w = state.wett;
  w.ltmin = day.ltmin;
  w.ltmax = day.ltmax;
  w.ltvg = day.ltvg;
  w.ltg = day.ltg;
  w.lt = day.lt;
  w.gwd = day.gwd;
  w.ncgw = day.ncgw;
  // Only the corrected rain is handed over, so complete_day must have run on this record.
  w.niedk = day.niedk;
  w.wspeed = day.wspeed;
  w.lfeu = day.lfeu;
  w.pe = day.pe;
  w.pet = day.pet;
  w.pei = day.pei;
  w.rf = day.rf;
  // The record itself keeps J/cm², which the formulas above expect; 1500 there arrives in the
  // model as 15.
  w.glob = day.glob / 100;  // J/cm² to MJ/m²
  w.btem = day.btem;
  w.theta = day.theta;
  w.inkub = day.inkub;
  w.theta_opt = day.theta_opt;
}

void wetterobj::write_weather_file(int year) {
  // One text of the whole year, written at once: the file is made for every
  // generated year of a run.
  std::string text = right("Datum", 10);
  for (const char* name : {"NIED", "LTEM", "GLOB", "NIED_K", "PET", "PE", "PEI"}) text += right(name, 7);
  text += '\n';
  // At this point the text is the header line of 10 + 7 * 7 + 1 = 60 characters, so room is made
  // for it and 366 days of about the same length.
  text.reserve(text.size() * 367);
  load_year(year);
  for (int i = 1; i <= day_list_size; ++i) {
    wettrec rec;
    rec.datum = day_to_date(i, year);
    // Asks for rain without the source's factor but with the correction; tabwetter ignores the
    // first flag and applies its factor regardless.
    get_day(rec, false, true);
    if (rec.datum.size() < 10) text.append(10 - rec.datum.size(), ' ');
    text += rec.datum;
    for (double v : {rec.nied, rec.lt, rec.glob, rec.niedk, rec.pet}) append_real_to_str2(text, 7, 1, v);
    append_real_to_str2(text, 6, 1, rec.pe);
    append_real_to_str2(text, 7, 1, rec.pei);
    text += '\n';
    // Ends the file at 31 December, whether that is day 365 or 366.
    if (rec.datum.rfind("31.12", 0) == 0) break;
  }
  gorvo::platform::write_text_file(
      gorvo::platform::join_path(simparm.res_path, "wet" + four_digit_year(year) + ".txt"), text);
}

// ---- the monthly climate of the unit mode -----------------------------------------

namespace {
int open_count = 0;  // climate files opened so far
}  // namespace

// The counter gives each object its own connection name, "IWETTER-1", "IWETTER-2" and so on, so
// several climate files can be open at once.
tabwetter::tabwetter(const std::string& path, double pet_fak_, double pe_fak_, double nied_fak_, double lat_,
                     const std::string& prefix, int unit_n_)
    : unit_n(unit_n_), db_("IWETTER-" + std::to_string(++open_count)) {
  init_day_list(pet_fak_, pe_fak_, nied_fak_, lat_);
  // The run-line parser ends the weather path with a separator; here it
  // names the climate file itself.
  std::string file = gorvo::platform::normalise_path(path);
  if (!file.empty() && file.back() == '/') file.pop_back();
  table = prefix + "gvowet";
  gorvo::platform::quote_identifier(table);  // a prefix that is no plain name is refused
  db_.open(gorvo::platform::find_existing(file).value_or(file), gorvo::platform::open_mode::existing);
  if (!db_.table_exists(table)) {
    // The destructor does not run for a constructor that throws, so the connection is closed here.
    db_.close();
    throw weather_data_error("climate table " + table + " not found in " + file);
  }
  write_msg("ClimateTable " + table + "  connected");
}

tabwetter::~tabwetter() {
  db_.close();
}

// Nothing to do for a year, because get_day fetches each month when a date first needs it.
void tabwetter::load_year(int) {}

void tabwetter::get_day(wettrec& rec, bool, bool korr) {
  day = rec;
  day.valid = false;
  int dom = 0, month = 0, year = 0;
  if (!split_date(day.datum, dom, month, year)) throw weather_data_error("no date: \"" + day.datum + "\"");
  // The row is kept until the month or year changes, so a run through consecutive days makes one
  // query a month.
  if (month != month_loaded || year != year_loaded) {
    auto row = db_.query("SELECT LTEM, GLOB, NIED FROM " + gorvo::platform::quote_identifier(table) +
                             " WHERE UNITS_N = ? AND YEAR = ? AND MON = ?",
                         {unit_n, year, month});
    // A month without a row is fatal error 8, whereas a malformed date throws weather_data_error,
    // which get_sim_day answers with the generator.
    if (!row.next()) {
      write_msg(" required climate data not available");
      fatal_error(8);
    }
    lt_month = row.as_double("LTEM");
    glob_month = row.as_double("GLOB");
    nied_month = row.as_double("NIED");
    month_loaded = month;
    year_loaded = year;
  }
  // The rain days follow from the date alone, so that questions for other
  // dates in between take none of them; the factor always applies.
  double p = unit_rain_day(dom, month, rain_days) ? nied_month * nied_fak / rain_days : 0;
  if (first_call) {
    day.ltg = day.ltvg = lt_month;
    first_call = false;
  } else {
    // The earlier temperatures come from the caller's record, which must still hold the previous
    // day: lt 5 and ltg 4 there become ltg 5 and ltvg 4 here. The first call has no such day and
    // uses the month's mean for both.
    day.ltvg = rec.ltg;
    day.ltg = rec.lt;
  }
  day.lt = lt_month;
  day.glob = glob_month;
  // With 60 mm in January, factor 1 and 10 rain days, days 3, 6 to 30 get 6 mm each. Without rain
  // days unit_rain_day is false, so nothing is divided by zero.
  day.nied = p;
  // What a monthly table does not give.
  day.ltmin = day.ltmax = day.lfeu = day.sonn = day.wspeed = weather_absent;
  day.edi = day.awri = day.btem = day.theta = weather_absent;
  day.gwd = gwd_default;
  day.ncgw = 0;
  day.inkub = inkub;
  day.theta_opt = day.theta < 0;
  // Passing weather_absent as the table value lets the calculated evaporation stand.
  complete_day(day, day_of_year(day.datum), weather_absent, korr);
  day.valid = true;
  rec = day;
}

std::unique_ptr<tabwetter> init_climate_table(const std::string& path, double pet_fak, double pe_fak,
                                              double nied_fak, double lat, const std::string& prefix,
                                              int unit_n) {
  return std::make_unique<tabwetter>(path, pet_fak, pe_fak, nied_fak, lat, prefix, unit_n);
}

// ---- the run's source ----------------------------------------------------------------

std::string generator_file_name(const Tsimparm& p) {
  return gorvo::platform::join_path(p.wet_path, p.wetterst + ".per");
}

std::unique_ptr<wetterobj> make_run_generator(const Tsimparm& p, double pet_fak, double pe_fak, double lat) {
  std::string file = generator_file_name(p);
  auto gen = init_weather_generator(gorvo::platform::find_existing(file).value_or(file), pet_fak, pe_fak,
                                    p.r_faktor, lat, 1);
  write_msg("climate generator activ");
  return gen;
}

std::unique_ptr<wetterobj> make_station_source(const Tsimparm& p, double pet_fak, double pe_fak, double lat) {
  if (!p.wett_fix.empty()) write_msg("climate fixed on " + p.wett_fix);
  auto source = init_climate_source(p.wetterst, pet_fak, pe_fak, p.r_faktor, lat);
  if (source->inkub)
    write_msg("INKUBATION recognized");
  else
    write_msg(p.wetterst + "- climate data in use;  RF=" + general_format(p.r_faktor) +
              ";  LAT=" + general_format(lat));
  return source;
}

std::unique_ptr<wetterobj> make_unit_source(const Tsimparm& p, double pet_fak, double pe_fak, double lat,
                                            int unit_n) {
  // In this mode wet_path names the database file and wetterst is the table prefix: "a_" leads to
  // the table "a_gvowet".
  auto source = init_climate_table(p.wet_path, pet_fak, pe_fak, p.r_faktor, lat, p.wetterst, unit_n);
  write_msg("climate data from access database; scenario=" + p.wetterst + ", unit_n=" + std::to_string(unit_n));
  return source;
}

bool get_sim_day(bool korr) {
  if (!wetter) throw std::logic_error("the run has no weather source");
  std::string why;
  try {
    wetter->get_day(sim_datum, true, korr);
  } catch (const weather_data_error& e) {
    sim_datum.valid = false;
    why = e.what();
  } catch (const gorvo::platform::db_error& e) {
    sim_datum.valid = false;
    why = e.what();
  }
  if (sim_datum.valid) return false;
  // Copied now because the generator's answer below may overwrite sim_datum.
  const std::string from_date = sim_datum.datum;
  // Has to be asked before `wetter` is replaced, since only the failed source can explain the gap.
  const std::string bad_data = wetter->why_no_data(sim_datum.datum);
  if (!bad_data.empty()) write_msg(bad_data);
  // An exception's text takes precedence, then the source's own explanation, then a general
  // sentence, so `why` is never empty below.
  if (why.empty()) why = bad_data;
  if (why.empty()) why = "station " + simparm.wetterst + " has no weather for this day";
  // The message file names the reason for the take-over as standard error does.
  if (why != bad_data) write_msg(why);

  std::string file = generator_file_name(simparm);
  auto found = gorvo::platform::find_existing(file);
  if (!found) {
    subtext = bad_data.empty() ? file : bad_data + "; no weather generator file " + file;
    fatal_error(12);
  }
  // The generator takes over with the factors and the site of the source it replaces.
  auto gen = init_weather_generator(*found, wetter->pet_fak, wetter->pe_fak, wetter->nied_fak, wetter->lat, 1);
  // This destroys the old source, so its factors are read before and no pointer to it may be used
  // afterwards.
  wetter = std::move(gen);
  write_msg("climate generator activ");
  write_msg(from_date + ": generated weather from this day to the end of the run");
  generated_weather_from = from_date;
  // A batch caller reads no message list: the take-over is said where it looks.
  if (go_mode) std::fprintf(stderr, "gorvo: weather generator from %s: %s\n", from_date.c_str(), why.c_str());
  // The same date is asked again, so the run loses no day; if the generator fails as well, fatal
  // error 12 follows.
  wetter->get_day(sim_datum, true, korr);
  if (!sim_datum.valid) {
    subtext = sim_datum.datum;
    fatal_error(12);
  }
  return true;
}
