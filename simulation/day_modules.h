#pragma once
// The modules the simulation cycle drives, called directly.
//
// Each group of the daily step (weather, soil profile, water, temperature,
// turnover, mulch, N inputs, management, schedule, fertilisation, manure,
// observations, structure, pesticides) is a small class whose members make
// the real calls on the run's object of its unit: go-to-definition from the
// cycle lands on the code that runs. The cycle reaches the set through
// `modules_of_day()` and calls one line per process, in the fixed order of
// the day, with no check whether a module is there.
//
// The required modules (profile, water, temperature, turnover, mulch, N
// inputs) work on objects that the cycle's set-up always makes, and call
// them without looking. Where an object is optional (the weather source,
// the profile's deep storage layers, the schedule, the observations
// manager, an active structure object, the pesticide list) the module does
// nothing, and reads 0 or no measure, while the run has none.
//
// Tests put a set of their own in place with `stand_in<day_modules>`
// (frame/stand_in.h): a `day_modules` made with some members bound to the
// test's derived modules keeps every other member of the set in use, and
// a derived module may call its base to keep the real work.
#include <string>

struct sysstat;
struct statrec;
struct Tmmtent;
struct grvcycl;

// Weather of the day: the driver's day record.
class weather_module {
 public:
  virtual ~weather_module() = default;
  // The model's weather is the driver's day record: a crop model that asks
  // the source for another date replaces the source's copy, never this one.
  virtual void pass_weather_to_model(sysstat& state);
  virtual void add_to_precipitation(double mm);  // irrigation
};

// Soil profile (`soil_profile`) with its deep storage layers.
class profile_module {
 public:
  virtual ~profile_module() = default;
  // Makes `soil_profile` for the profile, parameter directory and water model.
  virtual void setup(const std::string& profile, const std::string& parm_dir, const std::string& wd_mode);
  virtual void release();
  // The deep storage layers: the day's total := 0, and their daily step
  // (which may reduce the remaining transpiration demand). Both do nothing
  // when the profile has no storage layers.
  virtual void storage_begin_day();
  virtual void storage_step(sysstat& state, double& transp_def);
  virtual void set_tillage_factor(int layer, double factor);
};

// Soil water (`water_obj`, capacity or Darcy model).
class water_module {
 public:
  virtual ~water_module() = default;
  virtual void create(statrec& ks, const std::string& wd_mode, bool lysimeter);
  virtual void set_srf_wret(bool on);  // surface water retention
  virtual double& et_day();            // evapotranspiration of the day
  virtual double& infil();             // infiltration of the day
  virtual double& transp_def();        // remaining transpiration demand
  virtual std::string model_name();    // "DARCY" for the flux model
  virtual void darcy_init_moisture();  // start moisture of the Darcy grid
  virtual void pre_step(sysstat& state);
  virtual void check_plant_water(sysstat& state);
  virtual void step(sysstat& state);
  virtual void set_marked(int layer, double share);  // share of marked water
  virtual void release();
};

// Soil temperature (`bodtemp`).
class temperature_module {
 public:
  virtual ~temperature_module() = default;
  virtual void create(const std::string& data_path);
  virtual std::string parm_text();
  virtual double& mt_up();  // mean annual temperature of the wave
  virtual void step(sysstat& state);
  virtual void release();
};

// Turnover of organic matter and nitrogen (`soil_obj`).
class turnover_module {
 public:
  virtual ~turnover_module() = default;
  virtual void create(sysstat& state, double rain);
  virtual void step(sysstat& state);
  virtual int n_lay();        // layers the turnover works on
  virtual double n_drain();   // nitrate removed by drains today
  virtual double n_inert();   // N set free from inert carbon today
  virtual void release();
};

// Surface mulch (`mulch`).
class mulch_module {
 public:
  virtual ~mulch_module() = default;
  virtual void create();
  virtual void decompose(sysstat& state);
  virtual void incorporate(sysstat& state);
  virtual double total_n();              // N of all pools
  virtual double pool_value(int kind);   // C of the pool of a kind
  virtual void release();
};

// Nitrogen-input accumulator (`n_input`).
class n_input_module {
 public:
  virtual ~n_input_module() = default;
  virtual void create();
  virtual void add(const sysstat& state);
  virtual void release();
};

// The daily management step (`daily_management`).
class management_module {
 public:
  virtual ~management_module() = default;
  virtual void daily_step(grvcycl& cycle);
};

// Management schedule (`mnmt` of `cur_scenario`); without a list there is
// no measure.
class schedule_module {
 public:
  virtual ~schedule_module() = default;
  // Makes the list for the data path and data set and sets the period,
  // start carbon and plot key.
  virtual void init(const std::string& data_path, const std::string& datenbank, const std::string& anfg,
                    const std::string& ende, double cums, const std::string& s_nr);
  // Reads the measures of the period and plot and goes to the start date.
  virtual void read();
  virtual Tmmtent* current();                     // the current measure
  virtual std::string end_date();                 // `ende`
  virtual void restart(const std::string& date);  // cyclic runs
  virtual void release();
};

// Automatic fertilisation and the applications of mineral fertilisers.
class fertilisation_module {
 public:
  virtual ~fertilisation_module() = default;
  virtual void seed_autofert_events(sysstat& state);
  virtual void apply_min_fert(int fert, sysstat& state, double dng_eff, double amount);
};

// Manure parameters adapted to samples (`manure_adapt`).
class manure_module {
 public:
  virtual ~manure_module() = default;
  virtual void create(const std::string& datenbank);
  virtual void release();
};

// Observable variables and measured values (`cur_observations`); nothing
// happens while there is no manager.
class observation_module {
 public:
  virtual ~observation_module() = default;
  virtual void open_plot(int snr, int utlg);  // the plot's measured values
  virtual void load_patch(int snr);           // map mode
  virtual void adapt_state(sysstat& state, int msg_class);
  virtual void report_simulated(sysstat& state, int msg_class);
};

// Soil structure (`bd_dyn`); each member does nothing without an active
// object.
class structure_module {
 public:
  virtual ~structure_module() = default;
  // Makes the run's object for the run's profile (right after the
  // profile); released with the other soil modules.
  virtual void create();
  virtual void release();
  virtual void step(sysstat& state);
  virtual void tillage_effect(int device, double depth);
  virtual void set_traffic(sysstat& state, int machine, double wheel_load, double pressure);
};

// Pesticides and dissolved organic carbon (`pest_list`); each member does
// nothing without the list.
class pesticide_module {
 public:
  virtual ~pesticide_module() = default;
  virtual void daily(sysstat& state);
  virtual void write_output(const sysstat& state);
  virtual void apply(int pesticide, double kg_per_ha);
};

struct day_modules;

// The set the cycle calls: a test's stand-in while one is in place, the
// program's own set otherwise.
day_modules& modules_of_day();

// One module of each group. A set made with only some members named, e.g.
// `day_modules{.water = quiet}`, takes the others from the set in use when
// it is made.
struct day_modules {
  static inline day_modules* in_use = nullptr;  // nullptr: the program's own set

  weather_module& weather = modules_of_day().weather;
  profile_module& profile = modules_of_day().profile;
  water_module& water = modules_of_day().water;
  temperature_module& temperature = modules_of_day().temperature;
  turnover_module& turnover = modules_of_day().turnover;
  mulch_module& mulch = modules_of_day().mulch;
  n_input_module& n_input = modules_of_day().n_input;
  management_module& management = modules_of_day().management;
  schedule_module& schedule = modules_of_day().schedule;
  fertilisation_module& fertilisation = modules_of_day().fertilisation;
  manure_module& manure = modules_of_day().manure;
  observation_module& observations = modules_of_day().observations;
  structure_module& structure = modules_of_day().structure;
  pesticide_module& pesticides = modules_of_day().pesticides;
};
