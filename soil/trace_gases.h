#pragma once
// Vertical gas diffusion through the soil column and the air above it: the
// CO2 column of the turnover and the trace-gas module (NO, N2O, N2) with its
// nitrogen pools. One cell grid per gas: `air_cells` cells of air (top cell
// first), then `cells_per_layer` cells per soil layer of 10 cm; the top holds
// the free atmosphere's concentration, the bottom has no flux. Each day runs
// 1440 Crank–Nicolson steps of one minute.
//
// Units follow from the constants (concentrations in the cell's air; the
// amounts of `gas_value` and of the trace-gas steps use different scalings,
// kept as calibrated).
#include <array>
#include <memory>
#include <string>

#include "soil/soil_turnover.h"

constexpr int gas_max_cells = 200;
using gas_cells = std::array<long double, gas_max_cells + 1>;  // 1-based

// Effective diffusion coefficient of a soil cell with air-filled and total
// pore volume in %. The exponent of the air share is the calibrated one.
double soil_gas_diffusivity(double d0, double air, double pore);

// Thomas algorithm on rows 1..n; false at a zero pivot (u is then undefined).
// `which` tells 1 when the first pivot was zero, 2 for a later one.
bool gas_tridiag(int n, const gas_cells& sub, const gas_cells& diag, const gas_cells& sup, const gas_cells& rhs,
                 gas_cells& u, int& which);

class gas_obj final : public gas_column {
 public:
  // An unknown name shows a box and leaves the object without cells.
  gas_obj(const std::string& name, bool top_fixed, int cells_per_layer, int soil_depth_cm, int air_depth_cm,
          const profil_t& water, const profil_t& pv);

  double gas_value(int first, int last) const override;
  int air_cells() const override { return air_; }
  int cells_per_layer() const override { return per_layer_; }
  void gas_diffuse(const profil_t& pv, const profil_t& water, const profil_t& production, double& emission,
                   double& column) override;

  // One trace-gas step with the gas formed in each layer during the step
  // (kg N/ha); returns the step's emission, what crossed the soil surface
  // (kg N/ha, upward positive, below zero when the soil takes gas back from
  // the air above it), and the column amount.
  double gas_substep(const profil_t& pv, const profil_t& water, const profil_t& source, double& column);
  // The gas held in the soil cells, kg N/ha.
  long double soil_amount() const { return amount_in(air_ + 1, n_); }

  int n_cells() const { return n_; }
  double c_air() const { return c_air_; }
  double col_amount() const { return col_amount_; }
  gas_cells conc{};
  gas_cells amount{};
  gas_cells air{}, pore{}, water{}, diff{};

 private:
  void update_pores(const profil_t& pv, const profil_t& w);
  long double amount_in(int first, int last) const;
  int layer_of(int cell) const { return (cell - air_ - 1) / per_layer_ + 1; }
  // One diffusion step from `conc` with source S per cell; the solution
  // replaces `conc` (kept when the system has a zero pivot). Returns what
  // crossed the soil surface upward in the step, in the cells' amounts.
  long double diffusion_step(const gas_cells& source);

  bool top_fixed_ = true;
  int n_ = 0, per_layer_ = 1, air_ = 0, step_s_ = 60;
  double rho_ = 1.98, d0_ = 0, c_air_ = 0, dz_m_ = 0.1, col_amount_ = 0;
  gas_cells sub_{}, diag_{}, sup_{}, rhs_{}, u_{};
};

// The trace-gas parameters of `GVOTGPRM` and the nine nitrogen pools per layer.
struct tg_parms {
  int n_lay = 20;
  std::array<double, 10> k{};  // K1..K9 per day
  double nit = 0, den1 = 0, den2 = 0, den3 = 0, leak_no = 0, leak_n2o = 0;
  double kh_no = 0, kh_n2o = 0;
  profil_t sol_no{}, sol_n2o{}, gasfr_no{}, gasfr_n2o{};
  std::array<profil_t, 10> fac{}, rate{}, pool{};
};

double gas_temp_factor(double t);
double wfps_factor(double p, double w);

class trace_gas_obj final : public trace_gas_module {
 public:
  trace_gas_obj(bool top_fixed, int cells_per_layer, int soil_depth_cm, int air_depth_cm, const profil_t& water,
                const profil_t& pv);
  bool loaded() const { return loaded_; }

  void gas_rate_factors(const sysstat& state, const profil_t& anox) override;
  double gas_step(const profil_t& pv, const profil_t& water, sysstat& state) override;
  void gas_excel_row(int, double) override {}
  void set_formed_gases(const profil_t& no, const profil_t& n2o, const profil_t& n2) override;
  gas_emissions day_emissions() const override { return {em_no, em_n2o, em_n2}; }

  tg_parms parm;
  std::unique_ptr<gas_obj> no_gas, n2o_gas, n2_gas;
  double em_no = 0, em_n2o = 0, em_n2 = 0, am_no = 0, am_n2o = 0, am_n2 = 0;

 private:
  // Advances the pools by dt; p6/p9 the NO and N2O produced per layer.
  void pool_step(double dt, sysstat& state, profil_t& p6, profil_t& p9);
  profil_t pv_{};
  // Gas formed today by the turnover per layer (kg N/ha), spread evenly
  // over the day's steps.
  profil_t formed_no_{}, formed_n2o_{}, formed_n2_{};
  bool loaded_ = false;
};

// The makers of the turnover's gas objects. Arguments: gas name, top
// boundary fixed, cells per layer, soil depth (cm), air depth (cm), water and
// pore volume of layers 1..20. A test puts a stand-in in place
// (frame/stand_in.h) to see or replace what the turnover makes.
class gas_module_parts {
 public:
  static inline gas_module_parts* in_use = nullptr;
  virtual ~gas_module_parts() = default;

  virtual std::unique_ptr<gas_column> gas_create(const std::string& name, bool top_fixed, int per_layer,
                                                 int soil_cm, int air_cm, const profil_t& water,
                                                 const profil_t& pv);
  // The trace-gas module; sets `tg_loaded` when its parameters were read, and
  // makes none without them.
  virtual std::unique_ptr<trace_gas_module> gas_init(const std::string& name, bool top_fixed, int per_layer,
                                                     int soil_cm, int air_cm, const profil_t& water,
                                                     const profil_t& pv);
};

// The stand-in a test put in place, else the program's own makers.
gas_module_parts& gas_module();
