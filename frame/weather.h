#pragma once
// The run's weather: the day record every caller fills through a weather
// object, the base object with its 366-entry day list, the monthly climate
// source of the unit mode, the shared day-list formulas (precipitation
// correction, evapotranspiration, humidity, day length), the weather summary
// file, and the driver's day with its switch to the weather generator.
//
// The station source `dbfwetter` is declared in frame/station_climate.h, the
// generator `genwetter` in frame/weather_generator.h.
#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/db.h"

struct sysstat;
struct Tsimparm;

// An absent value inside the weather objects.
inline constexpr double weather_absent = -99.9;

// A day that a source cannot read (a missing column, an unreadable row). The
// driver's day counts it as a day without data.
class weather_data_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One day of weather. The caller sets `datum`; the source fills the rest.
// Crop models read the fields by name; the order is kept as the interface
// declares it. Temperatures in °C, water in mm, radiation in J/cm².
struct wettrec {
  std::string datum;   // "dd.mm.yyyy"
  double ltmin = 0;    // minimum air temperature
  double ltmax = 0;    // maximum air temperature
  double lt = 0;       // mean air temperature
  double ltg = 0;      // mean air temperature of the day before
  double ltvg = 0;     // mean air temperature two days before
  double lfeu = 0;     // air humidity as measured (column LFEU)
  double sonn = 0;     // sunshine duration, h
  double glob = 0;     // global radiation, J/cm²
  double niedk = 0;    // corrected precipitation (irrigation added later in the day)
  double nied = 0;     // precipitation as read (times the factor when asked)
  double wspeed = 0;   // wind speed
  double gwd = 0;      // groundwater depth
  double ncgw = 0;     // nitrogen concentration of the groundwater
  double rf = 0;       // air humidity estimated from radiation, % (70 to 94)
  double edi = 0;      // column EDI
  double awri = 0;     // column AWRI
  double pet = 0;      // potential evapotranspiration
  double pe = 0;       // potential evaporation
  double pei = 0;      // potential evapotranspiration of a wet canopy: 1.3 pet
  bool valid = false;  // the source delivered this day
  double btem = 0;     // soil temperature given by the source
  double theta = 0;    // soil moisture given by the source
  bool inkub = false;      // incubation mode: soil temperature and moisture are given
  bool theta_opt = false;  // theta is negative
};

// One entry of the day list; `datum` is "*" while the entry holds no day.
struct wett_item {
  std::string datum = "*";
  double ltmin = weather_absent, ltmax = weather_absent, pet = weather_absent;
  double lt = weather_absent, nied = weather_absent, glob = weather_absent;
  double sonn = weather_absent, lfeu = weather_absent, gwd = weather_absent;
  double ncgw = weather_absent, wspeed = weather_absent, edi = weather_absent;
  double awri = weather_absent, btem = weather_absent, theta = weather_absent;
  wett_item* next = nullptr;  // the entry of the following day; none after the last
};

inline constexpr int day_list_size = 366;

// Copies a day record into the model's day weather (radiation in MJ/m²).
void pass_day_to_model(const wettrec& day, sysstat& state);

// The weather object of a run. The list-based sources (station, generator)
// keep one year in `items`, linked in date order from `first`.
class wetterobj {
 public:
  wetterobj(const wetterobj&) = delete;
  wetterobj& operator=(const wetterobj&) = delete;

  // Fills `day` for the date in `day.datum`; `day.valid` tells whether the
  // day was delivered, and `this->day` holds the same record. `scale`
  // multiplies the precipitation by `nied_fak` (list-based sources), `korr`
  // switches the precipitation correction on. A source that cannot read its
  // data throws (weather_data_error, platform::db_error).
  virtual void get_day(wettrec& day, bool scale, bool korr) = 0;
  // Prepares the day list for a year; get_day calls it when another year is asked.
  virtual void load_year(int year) = 0;
  virtual ~wetterobj();
  // Why a date the source was asked for has no weather, when the source
  // knows more than that the day is missing; "" otherwise.
  virtual std::string why_no_data(const std::string& /*date*/) const { return {}; }

  // Hours of daylight at `lat` on day `doy` of a year of `ndays` days:
  // 0 in polar night, 24 in polar day.
  double day_length(int doy, int ndays) const;
  // Irrigation: adds to the corrected precipitation of the delivered day.
  void add_to_precipitation(double mm);
  // Copies the delivered day into the model's day weather (radiation in MJ/m²).
  void pass_weather_to_model(sysstat& state) const { pass_day_to_model(day, state); }
  // "wet<yyyy>.txt" in the run's result path: every day of the year, unscaled
  // and corrected.
  void write_weather_file(int year);

  wett_item* first = nullptr;  // the day list (not used by the monthly source)
  wett_item* cur = nullptr;    // entry of the last delivered day; none after a miss
  wett_item* prev = nullptr;
  wett_item* prev2 = nullptr;
  double lat = 0;       // latitude of the site, degrees north
  double nied_fak = 1;  // precipitation factor (RF=)
  double sum_nied = 0, sum_glob = 0, sum_lt = 0;  // year figures of the generator
  double pet_fak = 0;   // TBED: formula to pet on days warmer than 0.5 °C
  double pe_fak = 0;    // TUNB: formula to pe
  bool inkub = false;   // incubation mode
  // Optional columns of the climate table of the last loaded year.
  bool has_sonn = false, has_soil_temp = false, has_edi = false, has_awri = false;
  bool has_soil_theta = false, has_glob = false, has_wspeed = false, has_gwd = false;
  bool has_ncgw = false, has_lfeu = false, has_pet = false, has_ltmax = false, has_ltmin = false;
  wettrec day;  // the day last delivered

  // ---- the day list, shared with the loaders of the station and generator sources

  // Reads `gwd_default`, stores the factors and makes the 366 cleared entries.
  void init_day_list(double pet_fak_, double pe_fak_, double nied_fak_, double lat_);
  // Year figures 0, every entry cleared, cur/prev/prev2 at the first entry.
  void reset_day_list();
  static void clear_day_record(wett_item& item);
  // The day-list get_day shared by the station source and the generator.
  void day_list_get_day(wettrec& day, bool scale, bool korr);
  // niedk, pe, pet, pei and rf of a day whose lt, glob and nied are set, on
  // day `doy` of its year; `table_pet` replaces pet and pe when it is greater
  // than -99.9.
  void complete_day(wettrec& day, int doy, double table_pet, bool korr) const;

  std::array<wett_item, day_list_size> items;

 protected:
  wetterobj() = default;
};

// The monthly climate of the unit mode: table <prefix>gvowet of a SQLite
// climate file, opened on a second connection of its own; keyed UNITS_N,
// YEAR, MON with LTEM, GLOB and NIED.
class tabwetter : public wetterobj {
 public:
  // `path` is the weather path: the climate file, possibly followed by the
  // separator the run-line parser appended.
  tabwetter(const std::string& path, double pet_fak_, double pe_fak_, double nied_fak_, double lat_,
            const std::string& prefix, int unit_n_);
  ~tabwetter() override;

  void get_day(wettrec& day, bool scale, bool korr) override;
  void load_year(int year) override;  // nothing to prepare

  // The climate file's connection: "IWETTER" and a number of its own, so that
  // a source made while another still exists never closes the other's file.
  std::string connection_name() const { return db_.name(); }

  std::string table;      // the climate table, "<prefix>gvowet"
  int rain_days = 10;     // rain days per month
  int unit_n = 0;         // climate unit
  int year_loaded = -1;   // year and month of the held row; none at creation
  int month_loaded = -1;
  bool first_call = true;
  double lt_month = 0, glob_month = 0, nied_month = 0;

 private:
  gorvo::platform::connection db_;
};

// ---- globals of the run's weather

extern std::unique_ptr<wetterobj> wetter;  // the run's weather source
extern wettrec sim_datum;   // the driver's day record; `datum` is the simulated date
extern int gwd_default;     // groundwater depth without a GWD column (setting GWD, else 6000)
extern int climate_year;    // the year last loaded from the climate table
// The date from which the run's weather is generated because the source had
// none for that day (get_sim_day); empty while the source delivers. The
// run's set-up empties it.
extern std::string generated_weather_from;

// ---- formulas shared by the sources

// Corrected precipitation for air temperature t (°C) and measured p (mm).
double correct_precipitation(double t, double p);
// Potential evapotranspiration of the radiation-temperature formula, at least 0.05 mm.
double potential_evapotranspiration(double lt, double glob);
// Air humidity (%) estimated from the radiation of day `doy`.
double humidity_from_radiation(double glob, int doy);
// Rain day of the monthly climate: `rain_days` days evenly spread over a month
// of the fixed length (February 28 days).
bool unit_rain_day(int day_of_month, int month, int rain_days);

// The four characters from position 7 of a 10-character date as a number; -1
// for any other text.
int year_of_date(const std::string& date);
// Day of the year of "dd.mm.yyyy" (the model's leap rule); 0 for a text that
// is not 10 characters.
int day_of_year(const std::string& date);

// ---- making the run's source (messages go to the run's message list)

std::unique_ptr<tabwetter> init_climate_table(const std::string& path, double pet_fak, double pe_fak,
                                              double nied_fak, double lat, const std::string& prefix,
                                              int unit_n);

// The generator file of the run: weather path + station + ".per".
std::string generator_file_name(const Tsimparm& p);
// Generator from the run's ".per" with seed 1; "climate generator activ".
std::unique_ptr<wetterobj> make_run_generator(const Tsimparm& p, double pet_fak, double pe_fak, double lat);
// Station source for `wetterst`; "climate fixed on …" when the run fixes a
// climate year, then "INKUBATION recognized" or "<station>- climate data in use;  RF=…;  LAT=…".
std::unique_ptr<wetterobj> make_station_source(const Tsimparm& p, double pet_fak, double pe_fak, double lat);
// Monthly source of the unit mode; "climate data from access database; scenario=…, unit_n=…".
std::unique_ptr<wetterobj> make_unit_source(const Tsimparm& p, double pet_fak, double pe_fak, double lat,
                                            int unit_n);

// The driver's day: `wetter` delivers `sim_datum` (scaled, corrected when
// `korr`); a failure inside counts as no data. Without data the run switches
// to the generator of generator_file_name(simparm) ("climate generator
// activ") and asks again, or, without that file, stops with fatal error 12.
// Where the source knows why the day has no data, that goes to the message
// list first and into the fatal error's detail.
// The switch holds to the end of the run: the message list gets the date, and
// `generated_weather_from` keeps it for the run's last line.
// Returns true when it switched. Needs a source in `wetter`.
bool get_sim_day(bool korr);
