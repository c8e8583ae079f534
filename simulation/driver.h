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
// The soil start values, the weather sources and the few modules of later
// units are reached through `driver_hooks`, so that a run can be driven with
// stand-ins. A run whose required modules are not connected does not start:
// it writes which are missing to the message list and to stderr.
#include <functional>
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

struct driver_services {
  // ---- weather sources (connected to frame/weather.h)
  // Generator from the run's ".per" file, seed 1.
  std::function<std::unique_ptr<wetterobj>(const Tsimparm&, double pet_fak, double pe_fak, double lat)>
      make_generator;
  // Daily station climate of `wetterst`.
  std::function<std::unique_ptr<wetterobj>(const Tsimparm&, double pet_fak, double pe_fak, double lat)>
      make_station_source;
  // Monthly climate of the unit mode.
  std::function<std::unique_ptr<wetterobj>(const Tsimparm&, double pet_fak, double pe_fak, double lat,
                                           int unit_n)>
      make_unit_source;

  // ---- generated start state (connected to soil/soil_profile.h and
  // soil/start_values.h); they work on the run's `soil_profile`.
  std::function<void(const std::string& parm_dir, const std::string& profile)> setup_start_profile;
  std::function<void()> release_start_profile;
  std::function<void(double& bat, sysstat& state, double precipitation, double t_mean, double crep)>
      estimate_som_pools;
  std::function<void(const std::string& start_date, sysstat& state, double t_low, double t_mean)>
      init_soil_temperature;
  std::function<void(sysstat& state, const std::string& water_mode, double filling)> init_soil_moisture;
  std::function<void(sysstat& state, double n_level)> init_mineral_n;
  // Soil physics that follow the carbon content (`spm_dyn`).
  std::function<void(sysstat& state)> profile_hook;

  // ---- modules of later units; empty until they connect
  // The start of every run, before its start state: units that keep state
  // over runs forget what the last run set up.
  std::function<void()> begin_run;
  // Creates the soil-structure object `bd_dyn` (generated states only).
  std::function<void()> create_soil_structure;
  // The pore-space pools of `zones` zones from the carbon `cums` (does
  // nothing when the submodel is off).
  std::function<void(int zones, double cums)> init_pore_space;
  // Whether the plot network of the database is being run (the main
  // window's `sql_call`); empty reads as no.
  std::function<bool()> plot_network_run;
  // The pesticide list starts a run with this heading.
  std::function<void(const std::string& heading)> reset_pest_list;
  // The soil temperature's amplitude sum and its count of years (filled by
  // the simulation's wiring, `connect_temperature_modules`); false
  // without a soil temperature object.
  std::function<bool(double& amp_sum, int& amp_years)> soil_temperature_amplitude;
};

extern driver_services driver_hooks;

// Connects the entries to the units of the program that exist; the others
// are left as they are. `driver_hooks` starts so connected.
void connect_driver_modules();

// Makes `run_simulation` the job's driver and connects the driver's release
// to the job's error path. The program start calls it once.
void register_simulation_driver();

// Releases what a driver run made (cycle, weather sources), for a job
// abandoned by an error.
void release_driver_objects();

// What keeps a run from starting: the driver's own required entries for the
// run `p` (of a unit-mode job or not) and a missing result output.
std::vector<std::string> missing_for_run(const Tsimparm& p, bool unit_mode);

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
