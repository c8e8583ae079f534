#pragma once
// Stand-ins for the day's modules that do nothing: a run with them goes
// through its days, set-up and end without soil, schedule or observation
// work, and reads the few values the cycle needs from the stand-in's own
// fields. Weather and management stay the program's own unless a test puts
// its own in place.
//
//   gorvo::test::quiet_day_modules quiet;
//   stand_in<day_modules> guard(quiet.modules);
//
// A test that wants to see or replace one more module makes a set of its
// own while the quiet one is in place (`day_modules{.water = mine}`): the
// members it does not name are taken from the set in use.
#include <string>

#include "frame/stand_in.h"
#include "simulation/day_modules.h"

namespace gorvo::test {

struct quiet_profile : profile_module {
  void setup(const std::string&, const std::string&, const std::string&) override {}
  void release() override {}
  void storage_begin_day() override {}
  void storage_step(sysstat&, double&) override {}
  void set_tillage_factor(int, double) override {}
};

struct quiet_water : water_module {
  double et = 0, infiltration = 0, demand = 0;
  std::string mode;
  void create(statrec&, const std::string&, bool) override {}
  void set_srf_wret(bool) override {}
  double& et_day() override { return et; }
  double& infil() override { return infiltration; }
  double& transp_def() override { return demand; }
  std::string model_name() override { return mode; }
  void darcy_init_moisture() override {}
  void pre_step(sysstat&) override {}
  void check_plant_water(sysstat&) override {}
  void step(sysstat&) override {}
  void set_marked(int, double) override {}
  void release() override {}
};

struct quiet_temperature : temperature_module {
  double mean = 0;
  void create(const std::string&) override {}
  std::string parm_text() override { return {}; }
  double& mt_up() override { return mean; }
  void step(sysstat&) override {}
  void release() override {}
};

struct quiet_turnover : turnover_module {
  int layers = 20;
  void create(sysstat&, double) override {}
  void step(sysstat&) override {}
  int n_lay() override { return layers; }
  double n_drain() override { return 0; }
  double n_inert() override { return 0; }
  void release() override {}
};

struct quiet_mulch : mulch_module {
  void create() override {}
  void decompose(sysstat&) override {}
  void incorporate(sysstat&) override {}
  double total_n() override { return 0; }
  double pool_value(int) override { return 0; }
  void release() override {}
};

struct quiet_n_input : n_input_module {
  void create() override {}
  void add(const sysstat&) override {}
  void release() override {}
};

// No list and no measure; the period's end is the one the set-up gave.
struct quiet_schedule : schedule_module {
  std::string ende;
  void init(const std::string&, const std::string&, const std::string&, const std::string& end, double,
            const std::string&) override {
    ende = end;
  }
  void read() override {}
  Tmmtent* current() override { return nullptr; }
  std::string end_date() override { return ende; }
  void restart(const std::string&) override {}
  void release() override {}
};

struct quiet_fertilisation : fertilisation_module {
  void seed_autofert_events(sysstat&) override {}
  void apply_min_fert(int, sysstat&, double, double) override {}
};

struct quiet_manure : manure_module {
  void create(const std::string&) override {}
  void release() override {}
};

struct quiet_observations : observation_module {
  void open_plot(int, int) override {}
  void load_patch(int) override {}
  void adapt_state(sysstat&, int) override {}
  void report_simulated(sysstat&, int) override {}
};

struct quiet_structure : structure_module {
  void create() override {}
  void release() override {}
  void step(sysstat&) override {}
  void tillage_effect(int, double) override {}
  void set_traffic(sysstat&, int, double, double) override {}
};

struct quiet_pesticides : pesticide_module {
  void daily(sysstat&) override {}
  void write_output(const sysstat&) override {}
  void apply(int, double) override {}
};

// Every module quiet but weather and management, which come from the set in
// use when it is made.
struct quiet_day_modules {
  quiet_profile profile;
  quiet_water water;
  quiet_temperature temperature;
  quiet_turnover turnover;
  quiet_mulch mulch;
  quiet_n_input n_input;
  quiet_schedule schedule;
  quiet_fertilisation fertilisation;
  quiet_manure manure;
  quiet_observations observations;
  quiet_structure structure;
  quiet_pesticides pesticides;
  day_modules modules{.profile = profile,
                      .water = water,
                      .temperature = temperature,
                      .turnover = turnover,
                      .mulch = mulch,
                      .n_input = n_input,
                      .schedule = schedule,
                      .fertilisation = fertilisation,
                      .manure = manure,
                      .observations = observations,
                      .structure = structure,
                      .pesticides = pesticides};

  quiet_day_modules() = default;
  quiet_day_modules(const quiet_day_modules&) = delete;
  quiet_day_modules& operator=(const quiet_day_modules&) = delete;
};

}  // namespace gorvo::test
