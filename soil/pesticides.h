#pragma once
// One applied agrochemical, or the dissolved organic carbon (DOC) of the
// pore-space submodel, moving through the soil column (`pestobj`): linear
// sorption to organic carbon, Henry partitioning into the soil air, gas
// diffusion and liquid dispersion, convection with the percolating water,
// first-order decay scaled by the biological activity of layers 1..6, and
// volatilisation through a surface boundary layer. One implicit step a day;
// the state is read, never changed.
//
// Concentrations are g per cm³ of soil water; applications and the amount in
// the soil kg/ha; the budget fluxes g per cm² (×1e5 gives kg/ha). The
// transport is linear: a Freundlich exponent is read and kept, but does not
// act (the budgets use the transport's capacities, so that they close).
#include <memory>
#include <string>

#include "frame/state_records.h"

class ado_table;
class soilprofil;

struct pestobj {
  std::unique_ptr<pestobj> next;  // next object of the list
  int agchm_ix = 0;               // GVOAGCHM key (0 = DOC)
  double applied_sum = 0;         // kg/ha since the object was made
  double applied_day = 0;         // kg/ha today
  std::string name;
  std::string sysdat_path;
  bool applied = false;
  int n_lay = 0;
  int root_layer = 1;
  double dz = 10;        // cm
  double dt = 1;         // day
  double disp_par = 0.2;
  double frn = 1;        // Freundlich exponent
  double koc = 0;
  double r_gas = 8.3143;
  double h_r = 0;        // H / r_gas
  double d_air = 0;      // DIFAIR per day
  double volgre = 0;     // boundary layer, cm
  bool from_row = false; // the agrochemical's row was read
  profil_t decay{}, d_liq{}, bd{}, pd{}, phi{}, fc{}, oc{}, kh{}, kd{}, bio_act{}, eps{}, d_gas{}, theta{}, vel{};
  profil_t cap{}, cap_old{}, conc{};
  double leach_root = 0, leach_root_sum = 0;
  double leach_bot = 0, leach_bot_sum = 0;
  double volat = 0, volat_sum = 0;  // volat: today's loss as a negative flux
  double decay_day = 0, decay_sum = 0;
};

// Shows `text` with the caption "error", then ends the run with GVE 201.
[[noreturn]] void pest_error(const std::string& text);

// The decay rate at 35 °C for the table's rate `dec_coef` at `temperature`
// (Q10 of 2.1).
double pest_decay_rate(double dec_coef, double temperature);
// Liquid dispersion coefficient for a field capacity in vol %.
double pest_dispersion(double disp_par, double fc);
// The Freundlich exponent in use: 1 unless within (0, 1].
double pest_freundlich(double frn);

// Makes the object for `key` (0: DOC) on `profile`. `agchm` is the run's
// GVOAGCHM (null when not open); `vesk_on` tells whether the pore-space
// submodel runs (DOC is read only then).
std::unique_ptr<pestobj> pest_init(const std::string& data_path, int key, const soilprofil& profile,
                                   ado_table* agchm, bool vesk_on);

void pest_add_application(pestobj& p, double kg_per_ha);
bool pest_applied(const pestobj& p);
void pest_clear_application(pestobj& p);

// The day's step on `state`, with the organic carbon of `profile`.
void pest_daily(pestobj& p, const sysstat& state, const soilprofil& profile);

// The amount in the soil, kg/ha; in layers 1..last.
double pest_amount_in_soil(const pestobj& p);
double pest_amount_in_layers(const pestobj& p, int last);
