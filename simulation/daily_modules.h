#pragma once
// The modules the simulation cycle drives, reached through one registry.
//
// The cycle calls every module by an entry of `daily_modules`: it creates
// and frees the per-run module objects through them, calls their day's work
// in the fixed order of the daily step, and reads the few values it needs.
// The simulation's wiring (simulation/model_wiring.h) fills the entries
// once at the program's start with calls on the units' run objects; the
// soil and frame units themselves know nothing of this registry. An entry
// that is empty is skipped by the cycle (a value read from an empty entry
// counts as 0).
//
// Some modules are required for a real simulation (weather, soil profile,
// water, temperature, turnover, mulch, N inputs): `missing_modules` names
// those that are not connected, so that a run can refuse to start with a
// clear message. The others are optional: without them the run goes on
// without their effect (no management schedule means no measures, no
// observations means no measured values, and so on).
#include <functional>
#include <string>
#include <vector>

struct sysstat;
struct statrec;
struct Tmmtent;
struct grvcycl;

struct daily_module_hooks {
  // Weather of the day; connected to the run's weather source `wetter`.
  struct weather_ops {
    std::function<void(sysstat&)> pass_weather_to_model;
    std::function<void(double mm)> add_to_precipitation;  // irrigation
  } weather;

  // Soil profile with its deep storage layers (global `soil_profile`).
  struct profile_ops {
    // Makes `soil_profile` for the profile, parameter directory and water model.
    std::function<void(const std::string& profile, const std::string& parm_dir,
                       const std::string& wd_mode)>
        setup;
    std::function<void()> release;
    // With the job option DYNSPARM: the profile follows the state.
    std::function<void(statrec& ks)> profile_hook;
    // The deep storage layers: the day's total := 0, and their daily step
    // (which may reduce the remaining transpiration demand). Both do nothing
    // when the profile has no storage layers.
    std::function<void()> storage_begin_day;
    std::function<void(sysstat&, double& transp_def)> storage_step;
    std::function<void(int layer, double factor)> set_tillage_factor;
  } profile;

  // Soil water (global `water_obj`, capacity or Darcy model).
  struct water_ops {
    std::function<void(statrec& ks, const std::string& wd_mode, bool lysimeter)> create;
    std::function<void(bool on)> set_srf_wret;   // surface water retention
    std::function<double&()> et_day;             // evapotranspiration of the day
    std::function<double&()> infil;              // infiltration of the day
    std::function<double&()> transp_def;         // remaining transpiration demand
    std::function<std::string()> model_name;     // "DARCY" for the flux model
    std::function<void()> darcy_init_moisture;   // start moisture of the Darcy grid
    std::function<void(sysstat&)> pre_step;
    std::function<void(sysstat&)> check_plant_water;
    std::function<void(sysstat&)> step;
    std::function<void(int layer, double share)> set_marked;  // share of marked water
    std::function<void(bool on)> set_pond;       // paddy switch
    std::function<void()> release;
  } water;

  // Soil temperature (global `bodtemp`).
  struct temperature_ops {
    std::function<void(const std::string& data_path)> create;
    std::function<std::string()> parm_text;
    std::function<double&()> mt_up;  // mean annual temperature of the wave
    std::function<void(sysstat&)> step;
    std::function<void()> release;
  } temperature;

  // Turnover of organic matter and nitrogen (global `soil_obj`).
  struct turnover_ops {
    std::function<void(sysstat&, double rain)> create;
    std::function<void(sysstat&)> step;
    std::function<int()> n_lay;        // layers the turnover works on
    std::function<double()> n_drain;   // nitrate removed by drains today
    std::function<double()> n_inert;   // N set free from inert carbon today
    std::function<void()> release;
  } turnover;

  // Surface mulch (global `mulch`).
  struct mulch_ops {
    std::function<void()> create;
    std::function<void(sysstat&)> decompose;
    std::function<void(sysstat&)> incorporate;
    std::function<double()> total_n;            // N of all pools
    std::function<double(int kind)> pool_value;  // C of the pool of a kind
    std::function<void()> release;
  } mulch;

  // Nitrogen-input accumulator (global `n_input`).
  struct n_input_ops {
    std::function<void()> create;
    std::function<void(const sysstat&)> add;
    std::function<void()> release;
  } n_input;

  // The daily management step (`daily_management`).
  struct management_ops {
    std::function<void(grvcycl&)> daily_step;
  } management;

  // ---- optional modules --------------------------------------------------

  // Management schedule (`mnmt` of `cur_scenario`).
  struct schedule_ops {
    // Makes the list for the data path and data set and sets the period,
    // start carbon and plot key.
    std::function<void(const std::string& data_path, const std::string& datenbank,
                       const std::string& anfg, const std::string& ende, double cums,
                       const std::string& s_nr)>
        init;
    // Reads the measures of the period and plot and goes to the start date.
    std::function<void()> read;
    std::function<Tmmtent*()> current;         // the current measure
    std::function<std::string()> end_date;     // `ende`
    std::function<void(const std::string& date)> restart;  // cyclic runs
    std::function<void()> release;
  } schedule;

  // Automatic fertilisation and the applications of fertilisers.
  struct fertilisation_ops {
    std::function<void(sysstat&)> seed_autofert_events;
    std::function<void(int fert, sysstat&, double dng_eff, double amount)> apply_min_fert;
  } fertilisation;

  // Manure parameters adapted to samples (global `manure_adapt`).
  struct manure_ops {
    std::function<void(const std::string& datenbank)> create;
    std::function<void()> release;
  } manure;

  // Observable variables and measured values.
  struct observation_ops {
    std::function<void(int snr, int utlg)> open_plot;  // the plot's measured values
    std::function<void(int snr)> load_patch;           // map mode
    std::function<void(sysstat&, int msg_class)> adapt_state;
    std::function<void(sysstat&, int msg_class)> report_simulated;
  } observations;

  // Soil structure (global `bd_dyn`); each entry does nothing without it.
  struct structure_ops {
    // Makes the run's object for the run's profile (right after the
    // profile); released with the other soil modules.
    std::function<void()> create;
    std::function<void()> release;
    std::function<void(sysstat&)> step;
    std::function<void(int device, double depth)> tillage_effect;
    std::function<void(sysstat&, int machine, double wheel_load, double pressure)> set_traffic;
  } structure;

  // Pesticides and dissolved organic carbon (global `pest_list`); each entry
  // does nothing without the list.
  struct pesticide_ops {
    std::function<void(sysstat&)> daily;
    std::function<void(const sysstat&)> write_output;
    std::function<void(int pesticide, double kg_per_ha)> apply;
  } pesticides;
};

extern daily_module_hooks daily_modules;

// Names of the required modules that are not connected; empty when a run
// can be made.
std::vector<std::string> missing_modules();

// Names of the optional modules that are not connected.
std::vector<std::string> absent_optional_modules();

// Connects what the run frame itself provides (the weather source and the
// management step) and leaves every other entry as it is. The registry
// starts so connected.
void connect_frame_modules();

// Empties every entry (tests start from here).
void disconnect_daily_modules();
