#pragma once
// Daily turnover of soil organic matter and mineral nitrogen (global
// `soil_obj`, type `boden`).
//
// Every day the object works out how long each layer was biologically active
// (temperature, moisture and an aeration depth that grows downwards), lets the
// fresh organic matter of zones 1..3 decompose into CO2 and active humus,
// turns the active and stabilised pools over, and then runs the nitrogen steps
// of soil/n_transformations.cpp: nitrification, deposition with nitrate
// transport, denitrification. Amounts are kg/ha per layer of 1 dm, water and
// pore volume vol %, temperatures °C, times days of active time.
//
// The gas objects (soil/trace_gases.h) exist when the gas mode asks for
// them, and the pore-space submodel (soil/pore_space_coupling.h) takes part
// while its switch is on; otherwise the turnover runs without them.
#include <memory>
#include <string>

#include "frame/state_records.h"

class ado_table;
class soilprofil;

// ---- rate modifiers ------------------------------------------------------------

// 0 below -20 °C, 1 from 35 °C on, 2.1^((T - 35)/10) between (so -20 itself
// gives 2.1^-5.5).
double temp_factor(double t);
// exp(x) with the argument held within -37..37 (below: 0).
double safe_exp(double x);
// 4r(1 - r) with r = w/pv, 1 from r = 0.5 on.
double moisture_factor(double pv, double w);

// Share of a layer's active time spent in macro, meso and micro pores for the
// water content w, pore volume pv and the aeration field capacity and wilting
// point of the layer.
struct pore_fractions {
  double mac = 1, mes = 0, mic = 0;
};
pore_fractions pore_class_fractions(double w, double pv, double fk, double pwp);

// Denitrification factor of a zone (`dnz`) for water w, pore volume pv, field
// capacity fk and soil temperature t.
double denit_zone_factor(double w, double pv, double fk, double t);

// Fresh organic matter of one kind in one zone over active time t: the carbon
// decomposed, its shares to CO2 and to humus, and the net mineralisation h
// (negative: immobilisation), before the limit by the mineral N present.
struct fom_split {
  double f = 0, co2 = 0, hum = 0, h = 0;
};
fom_split fom_decay(double k, double eta, double cnr, double cnr_obs, double c, double t);
// Scales an immobilisation down so that at most 99 % of the mineral N
// (amn + nin) is taken; anything else passes unchanged.
fom_split limit_immobilisation(const fom_split& s, double amn, double nin);

// ---- parameters ----------------------------------------------------------------

// Parameters of the run's parameter set the turnover uses. Rates per day of
// active time; `maxdeni` kg N/ha per zone and day.
struct turnover_parms {
  double k_aos = 0, k_akt = 0, k_stab = 0, k_deni = 0, maxdeni = 0, cnr_obs = 0, disp_kf = 0;
  double nit1 = 40, nit2 = 90;  // nitrification: maximum rate and half-saturation
  // Seasonal partition of the deposition: summer share a (N_IM_SOM) and the
  // crop weighting b (N_IM_BEW). Off unless both columns exist and a > 0.
  bool seasonal = false;
  double im_som = 0, im_bew = 0;
};

// Reads the current row of the parameter set. Missing required columns throw
// the table's error; NIT1/NIT2 missing or empty keep 40/90.
turnover_parms read_turnover_parms(const ado_table& set);

// ---- gas module ----------------------------------------------------------------

// A gas column (air cells above the soil cells) as the turnover uses it.
class gas_column {
 public:
  virtual ~gas_column() = default;
  // Amount of gas in cells first..last.
  virtual double gas_value(int first, int last) const = 0;
  virtual int air_cells() const = 0;
  virtual int cells_per_layer() const = 0;
  // One day of diffusion with the day's CO2 production per layer; returns
  // the emission and the column amount.
  virtual void gas_diffuse(const profil_t& pv, const profil_t& water, const profil_t& production,
                           double& emission, double& column) = 0;
};

// What left the soil surface as NO, N2O and N2 in a day, kg N/ha.
struct gas_emissions {
  double no = 0, n2o = 0, n2 = 0;
};

// The trace-gas module with its parameters and nitrogen pools.
class trace_gas_module {
 public:
  virtual ~trace_gas_module() = default;
  // The NO, N2O and N2 the turnover formed today per layer (kg N/ha): they
  // enter the next `gas_step` as sources.
  virtual void set_formed_gases(const profil_t& no, const profil_t& n2o, const profil_t& n2) = 0;
  // The emissions of the last `gas_step`.
  virtual gas_emissions day_emissions() const = 0;
  // The day's factors from the state and an aeration value per layer.
  virtual void gas_rate_factors(const sysstat& state, const profil_t& anox) = 0;
  // The trace-gas day; moves mineral N of the state; returns the N lost.
  virtual double gas_step(const profil_t& pv, const profil_t& water, sysstat& state) = 0;
  // The module's debug row, when its debug output is on.
  virtual void gas_excel_row(int tag, double n_loss) = 0;
};

// The current run's gas objects. Cleared at every turnover set-up, so a run
// that does not ask for them finds none.
extern std::unique_ptr<gas_column> co2_gas;
extern std::unique_ptr<trace_gas_module> tracegas;
extern bool tg_loaded;  // the trace-gas parameters were read: the module moves the mineral N

// ---- pore-space submodel -------------------------------------------------------

// The turnover reaches the pore-space submodel through
// soil/pore_space_coupling.h's `pore_space_parts`: while it runs, it takes
// the day's fresh inputs and activity and gives the mean organic carbon.

// ---- the turnover object ---------------------------------------------------------

class boden {
 public:
  // Set-up from the start state, the annual N deposition (kg/ha), the
  // parameters, the run's profile (kept by reference: the soil structure
  // changes it during the run) and the gas mode ("-", or containing "CO2"/
  // "TRG"). A kind of fresh organic matter that GVOOPSPA lacks is fatal 6.
  boden(const sysstat& state, double annual_deposition, const turnover_parms& parms, soilprofil& profile,
        std::string gdmode);

  // The day.
  void soil_turnover(sysstat& state);

  // Steps of the day, in their order (public so that each can be checked).
  void reload_kinds(sysstat& state);
  void soil_aeration(sysstat& state);
  void denit_zone_factors(sysstat& state);
  void fom_decomposition(sysstat& state);
  void som_turnover(sysstat& state);
  void nitrification(sysstat& state);
  void n_deposition(sysstat& state);
  void denitrification(sysstat& state);

  std::string gdmode;
  arr1<OPSt, 6> opspar{};  // parameters of the kinds of ks.ops
  int n_lay = 0;
  double n_leach = 0;   // nitrate leached below the profile today
  double n_immi = 0;    // deposition of the day
  double k_aos = 0, k_stab = 0, k_akt = 0, k_deni = 0, maxdeni = 0;
  double n_drain = 0;   // nitrate to drains today
  double c_org = 0;     // mean organic carbon of zones 1..3, per cent
  double cnr_obs = 0;
  // CO2 of the day (mass of CO2): what the turnover formed; with the
  // trace-gas module what left the soil surface.
  double co2_day = 0;
  // CO2 that left the surface of the CO2 column today (mass of CO2), in
  // every mode with a column; formed = left + change of `co2_column`.
  double co2_emission = 0;
  // NO of the day; with the trace-gas module N2O, N2 and NO of the day are
  // what crossed the soil surface (below zero when the soil takes gas back
  // from the air above it), else N2O and N2 are what denitrification formed.
  double no_day = 0;
  double n2o_day = 0, n2_day = 0;
  profil_t n2o_zone{}, n2_zone{};  // today's denitrification gases per zone
  double co2_column = 0;
  profil_t anox{};
  profil_t pv{}, fk{};
  SAEULE pv_fk{};
  SAEULE humus_new{};
  SAEULE fat_term{};
  profil_t act_mac{}, act_mes{}, act_mic{};
  profil_t trd{};
  profil_t n_release{}, n_netmin{};
  profil_t co2c_cum{};  // C mineralised per zone since the set-up
  profil_t co2_conv{};  // today's C mineralised × 44/12/171.072
  arr1<double, 3> inhib_time{};  // active time since the last inhibitor application
  profil_t mobile{};    // share of the water that carries nitrate
  double inhib_rate = 99.0;
  double nit1 = 40, nit2 = 90;
  double n_inert = 0;   // N freed today with inert carbon

  // Deposition: the annual value per day, the day's value before the
  // seasonal factor, the sum since the last year message.
  double immi_daily = 0, immi_base = 0, immi_total = 0;

  // Pore-class fractions of the day.
  profil_t f_mac{}, f_mes{}, f_mic{};

 private:
  void write_inh_header();
  void trace_gas_day(sysstat& state);
  // Pore volume, field capacity, density and the terms made of them, from
  // the profile as it is now (the soil structure changes it daily).
  void take_profile();
  double mean_organic_carbon(const sysstat& state) const;

  soilprofil& prof_;
  turnover_parms parms_;
  // The day's sums.
  double n_net_ = 0, c_min_ = 0, c_rep_ = 0;
};

// The run's turnover object.
extern std::unique_ptr<boden> soil_obj;

// Set-up as the cycle calls it: parameters from `parmsatz`, the profile
// `soil_profile`, the gas mode from the switches ("-" when absent).
std::unique_ptr<boden> soil_init(const sysstat& state, double annual_deposition);

// Releases the object and the run's gas objects.
void soil_done(std::unique_ptr<boden>& obj);
