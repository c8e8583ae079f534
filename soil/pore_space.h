#pragma once
// The pore-space submodel `vesk`: the organic carbon of the topsoil in nine
// pools, each over three pore-size classes (1 micro, 2 meso, 3 macro), with
// the mean age of every pool, advanced once a day by one fourth-order
// Runge-Kutta step whose length is the day's biologically active time.
//
// Fresh organic matter enters the meso and macro pores, split into a part
// that goes to DOM at once, a labile and a resistant part; active (AOM),
// resistant (ROM) and dissolved (DOM) organic matter exchange carbon, and
// carbon leaves as CO2. With the C:N ratios of the pools the step also gives
// the day's net N mineralisation. Rates are per day of active time, ages in
// days; carbon is in the units the coupling hands over
// (soil/pore_space_coupling.h), which is the only caller.
#include <string>

#include "frame/one_based.h"

class ado_table;

// Pool rows.
namespace vesk_rows {
inline constexpr int fom_sol = 1;   // share of fresh inputs on its way to DOM (class 1 only)
inline constexpr int fom_l_cr = 2;  // labile part of crop residues
inline constexpr int fom_l_om = 3;  // labile part of organic manures
inline constexpr int fom_r_cr = 4;  // resistant part of crop residues
inline constexpr int fom_r_om = 5;  // resistant part of organic manures
inline constexpr int aom = 6;
inline constexpr int rom = 7;
inline constexpr int dom = 8;       // class 1 only
inline constexpr int co2 = 9;       // carbon respired since the start (class 1 only)
}  // namespace vesk_rows

using vesk_classes = arr1<double, 3>;
using vesk_table = arr1<vesk_classes, 9>;  // [row][class]

// Carbon moved during the last step, per class.
struct vesk_flux_rec {
  vesk_classes fom_l_cr_aom{}, fom_l_om_aom{}, fom_r_cr_aom{}, fom_r_om_aom{};
  vesk_classes rom_aom{}, aom_rom{}, dom_aom{}, aom_dom{};
  vesk_classes rom_co2{}, fom_l_cr_co2{}, fom_r_cr_co2{}, fom_l_om_co2{}, fom_r_om_co2{};
  double dom_co2 = 0;  // the DOM respiration of all classes
};

struct vesk_state {
  vesk_table vesk_pool{};
  vesk_table vesk_age{};  // [co2][1]: mean age of the carbon respired at the last rate evaluation
  int vesk_rows = 9;
  arr1<double, 9> vesk_cnr{};  // C:N of each row; row 9 (CO2) 0
  bool cnr_present = false;    // the ratios were read: the step gives N mineralisation
  // Efficiencies of the transfer from the fresh pools into AOM.
  double eta_l_cr = 0.5, eta_l_om = 0.4, eta_r_cr = 0.7, eta_r_om = 0.55;
  double fom_input_day = 0;    // fresh carbon added since the last step
  vesk_flux_rec vesk_flux{};
};

// The submodel's state; it lives as long as the program and is reset by
// `vesk_init` when a run switches the submodel on.
extern vesk_state vesk;

// Start values: pools 0 and the start ages; then, when the data path holds
// "vesk_i.ini" (found without regard to case), its pools and ages (a value
// the file lacks or that is no number takes its default); then the
// efficiencies from the columns of the same name in the current row of
// `parm_set` (when there is one and it has them).
void vesk_init(vesk_state& v, const std::string& data_path, const ado_table* parm_set);

// What a kind of fresh organic matter brings: the labile and resistant
// shares and whether it is an organic manure (else a crop residue).
struct fom_partition {
  double p_l = 0.5;
  double p_s = 0.5;
  bool manure = false;
};

// The partition of a GVOOPSPA kind (columns p_l, p_s, OD; a missing share
// column gives 0.5). Kind -1 ("BBM") is 0.5/0.5 and no manure; another kind
// the table lacks is fatal error 6.
fom_partition fom_partition_of(int kind);

// Adds `amount` of fresh carbon. Shares below 0 or summing above 1 are
// reported in the box "error in FOM partitioning" / "VESK-ERROR" and brought
// back into range (negatives 0, the pair scaled to a sum of 1), so that no
// carbon is made or lost. The share 1 - p_l - p_s goes to `fom_sol`, the
// labile and resistant parts half each to the meso and macro class.
void vesk_add_fom(vesk_state& v, const fom_partition& part, double amount);

// age := default when the new amount is 0, else age·old/new (new material
// enters with age 0).
void scale_age(double& age, double default_age, double new_amount, double old_amount);

// The derivative at the pool values `y` for the class weights `w`: rates per
// day and the flows behind them. Sets the age of the respired carbon
// (-999 when nothing is respired).
void vesk_rates(vesk_state& v, const vesk_classes& w, const vesk_table& y, vesk_table& rate, vesk_flux_rec& flux);

// One classic Runge-Kutta step of length h over all pools; `vesk_flux`
// receives the carbon moved during the step.
void vesk_rk4(vesk_state& v, const vesk_classes& w, double h);

// The daily step for the class weights w and the active time h: pools, the
// ages of the fresh pools (+1 day), the N mineralisation into `n_min` when
// the C:N ratios are present (unchanged otherwise), the ages of AOM, ROM and
// DOM from the flows; then the day's input sum is cleared.
void vesk_step(vesk_state& v, const std::string& date, const vesk_classes& w, double& n_min, double h);
