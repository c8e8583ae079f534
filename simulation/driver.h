#pragma once
// The simulation driver: one call runs one job's simulation (all risk-analysis
// runs, years and days) and returns when it has ended.
//
// Per risk-analysis run it reads the plot's site row, builds the start state
// (generated from the site, or the plot's stored state in the status
// catalogue), creates the simulation cycle, opens the result output and the
// weather source, and walks the repetitions, years and days, calling the
// cycle's daily step once a day.
//
// The weather sources, the soil start values and the run's optional soil
// objects are reached through `driver_parts::current()`, so that a test can
// watch or replace one of them while the rest stays the program's own. A
// run that would write results without a result output does not start: it
// writes why to the message list and to stderr.
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct grvjob;
struct sysstat;
struct Tsimparm;
struct TEssGvoConnex;
class wetterobj;

void run_simulation(grvjob& job);

// The data path a run's messages name when it runs in a folder that stands
// in for the data path (a line of a pool: a folder of links of its own,
// removed afterwards), so that its message file reads as a serial run's;
// "" = the run's own data path.
inline std::string shown_data_path;

// The last day the last run simulated, "dd.mm.yyyy" in the years its result
// rows are dated in: a repeated run counts its years on through the
// repetitions (30 years from 01.01.2001 on ten years of data end on
// 31.12.2030). "" until a run has simulated a day.
inline std::string run_ended_on;

// Whether this start of the program runs the database's plot network (the
// DBCALL start): a map run's measures are then those of the network plot.
// The workbench sets it for the start that runs the network.
inline bool plot_network_call = false;

// The parts a driver run calls. Each member makes the program's own call; a
// test derives, overrides what it wants to see or replace and puts its
// object in place with `stand_in<driver_parts>` (frame/stand_in.h).
class driver_parts {
 public:
  static inline driver_parts* in_use = nullptr;  // nullptr: the program's own
  // The set in use: a test's stand-in or the program's own.
  static driver_parts& current();

  virtual ~driver_parts() = default;

  // ---- weather sources
  // Generator from the run's ".per" file, seed 1.
  virtual std::unique_ptr<wetterobj> make_generator(const Tsimparm& p, double pet_fak, double pe_fak, double lat);
  // Daily station climate of `wetterst`.
  virtual std::unique_ptr<wetterobj> make_station_source(const Tsimparm& p, double pet_fak, double pe_fak,
                                                         double lat);
  // Monthly climate of the unit mode.
  virtual std::unique_ptr<wetterobj> make_unit_source(const Tsimparm& p, double pet_fak, double pe_fak, double lat,
                                                      int unit_n);

  // ---- generated start state; it works on the run's `soil_profile`.
  virtual void setup_start_profile(const std::string& parm_dir, const std::string& profile);
  virtual void release_start_profile();
  virtual void estimate_som_pools(double& bat, sysstat& state, double precipitation, double t_mean, double crep);
  virtual void init_soil_temperature(const std::string& start_date, sysstat& state, double t_low, double t_mean);
  virtual void init_soil_moisture(sysstat& state, const std::string& water_mode, double filling);
  virtual void init_mineral_n(sysstat& state, double n_level);

  // ---- the run's optional soil objects
  // The start of every run, before its start state: the pore space forgets
  // what the last run set up.
  virtual void begin_run();
  // The pore-space pools of `zones` zones from the carbon `cums` (nothing
  // when the submodel is off).
  virtual void init_pore_space(int zones, double cums);
  // The pesticide list starts a run with this heading.
  virtual void reset_pest_list(const std::string& heading);
  // The soil temperature's amplitude sum and its count of years; false
  // without a soil temperature object.
  virtual bool soil_temperature_amplitude(double& amp_sum, int& amp_years);
};

// Releases what a driver run made (cycle, weather sources), for a job
// abandoned by an error.
void release_driver_objects();

// What keeps the run `p` from starting: a result table asked for without a
// result output.
std::vector<std::string> missing_for_run(const Tsimparm& p);

// ---- pieces, for the tests -----------------------------------------------

// The job options for the cycle, queued in the context with class 1 as
// pairs of a name and a value.
void queue_cycle_options(TEssGvoConnex& connex, const Tsimparm& p, int stc_record, const std::string& catalogue);

// The fixed climate year of `wett_fix`: 1900 + n when it reads as a whole
// number n; nothing otherwise.
std::optional<int> fixed_climate_year(const std::string& wett_fix);

// The weather date of day `day` in `year`: day 366 of a common year is its
// 31 December.
std::string weather_date(int day, int year);
