#pragma once
// The coupling record `vesk_rec` between the soil model and the pore-space
// submodel (soil/pore_space.h).
//
// It decides whether the submodel runs in a run (setting `vesk` and a
// profile with a plough layer), reads the C:N ratios of its pools
// (GVO_vesk), sets its start pools from the soil's carbon, queues the fresh
// organic inputs of the day from the management and the crops, hands them
// over with the turnover's activity, runs the daily step and keeps the
// totals, ages and copies that the result output and the observable
// variables read. The soil state itself is not changed: only the
// turnover's mean carbon content comes from here, and the profile's inert
// carbon is 0 while the submodel runs.
//
// One record for the whole program. A run begins with `vesk_begin_run`; its
// first profile set-up (re)starts the submodel, and later set-ups of the
// same run (the cycle's profile after the driver's) keep the pools the
// driver set from the soil's carbon.
#include <string>
#include <vector>

#include "frame/one_based.h"
#include "frame/state_records.h"
#include "soil/pore_space.h"

class soilprofil;

struct vesk_input {
  double amount = 0;  // carbon per 1 dm layer and unit of bulk density
  int kind = 0;       // GVOOPSPA ITEM_IX
};

struct vesk_coupling {
  int n_top = 0;                    // plough-layer depth of the profile (layers)
  bool active = false;              // the submodel runs in this run
  bool initialised_in_run = false;  // the submodel was started in this run
  std::vector<vesk_input> inputs;   // fresh inputs waiting for the day's step
  double sh_mic_mes = 0;            // share of each pool moved micro → meso per day (negative: back)
  double sh_mes_mac = 0;            // share moved meso → macro per day (negative: back)
  double vesk_nmin = 0;             // net N mineralisation of the day
  vesk_classes act{};               // class weights handed to the step
  vesk_classes aom_sum{};           // AOM carbon of all classes, three equal values
  vesk_classes aos_obs{};           // 0.1·(AOM + DOM)·10·bd of layer 1, three equal values
  vesk_classes sos_obs{};           // 0.1·ROM·10·bd of layer 1, three equal values
  double fom_total = 0;
  vesk_classes fom_class{};
  double fom_age = 0, rom_age = 0, aom_age = 0;  // years
  double vesk_nmin_copy = 0;
  arr1<double, 9> row_sum{};
  double rom2aom = 0, aom2rom = 0, dom2aom = 0, aom2dom = 0, fom2aom = 0, co2_prod = 0;
  vesk_flux_rec flux_copy{};
  vesk_table pool_copy{};
  vesk_table age_years{};           // ages in years of 365.25 days
};

extern vesk_coupling vesk_rec;

// The start of every run: nothing of an earlier run counts as set up.
void vesk_begin_run(vesk_coupling& rec);

// Set-up for a profile with `topsoil_depth` plough layers: shares, queue and
// the day's input cleared; the C:N ratios from the first row of GVO_vesk
// (none without the table, and then no N mineralisation); the switch `vesk`.
// With the switch on and a plough layer the submodel is active; at the
// first set-up of a run it is started (`vesk_init` with `data_path`).
void read_vesk_cn_ratios(vesk_coupling& rec, int topsoil_depth, const std::string& data_path);

// Pore-class weights of the profile's plough layer: macro, meso, micro.
struct pore_class_weights {
  double mac = 0, mes = 0, mic = 0;
};
pore_class_weights pore_weights(const soilprofil& profile);

// Start pools from the soil's decomposable carbon `x` of `a` zones.
void init_pore_class_pools(vesk_coupling& rec, const soilprofil& profile, int a, double x);

// DOM, AOM and ROM from an organic-carbon content `x` (per cent).
void distribute_pore_class_carbon(vesk_coupling& rec, const soilprofil& profile, double x);

// Queues an input of kind `key` and `amount` kg C/ha, per layer and unit of
// bulk density of the plough layer. Kind 0 names nothing and is not queued.
void add_fom_input(vesk_coupling& rec, const soilprofil& profile, int key, double amount);

// The day: the queued inputs, the transfer between the pore classes, the
// class weights from the turnover's active times and pore fractions, one
// submodel step when the plough layer was active, and the outputs. The
// profile's inert carbon becomes 0.
void vesk_fom_daily(vesk_coupling& rec, soilprofil& profile, const sysstat& state, const profil_t& wmz,
                    const profil_t& f_mic, const profil_t& f_mac, const profil_t& f_mes);

// Carbon of AOM, ROM and DOM of all classes / 10000: the turnover's mean
// organic carbon while the submodel runs.
double total_pool_carbon(const vesk_coupling& rec);

// What the turnover and the soil structure ask of the submodel, on the run's
// record `vesk_rec` and profile. A test puts a stand-in in place
// (frame/stand_in.h) to see or replace these calls.
class pore_space_parts {
 public:
  static inline pore_space_parts* in_use = nullptr;
  virtual ~pore_space_parts() = default;

  // The submodel runs in this run.
  virtual bool active();
  // The day's fresh inputs and activity; the fractions of macro, meso and
  // micro pores per layer. Nothing without the run's profile.
  virtual void fom_daily(const sysstat& state, const profil_t& wmz, const profil_t& f_mic, const profil_t& f_mac,
                         const profil_t& f_mes);
  // Mean organic carbon, per cent.
  virtual double total_pool_carbon();
};

// The stand-in a test put in place, else the program's own calls.
pore_space_parts& pore_space();
