#pragma once
// The nitrogen steps of the daily turnover: nitrification with the clock of a
// nitrification inhibitor, N deposition with the wash-in of surface N and the
// transport of nitrate with the percolating water, and denitrification with
// the split of its N into N2O and N2. The steps themselves are operations of
// `boden` (soil/soil_turnover.h); the pieces below are their arithmetic.
#include <string>

#include "frame/state_records.h"

class soilprofil;

// Share of full nitrification after `time` days of active time since an
// inhibitor with decay `rate` was applied: 1 - exp(-rate·time).
double inhibitor_factor(double rate, double time);

// Ammonium nitrified in a zone: x·nit1·ρ·NH4·t / (ρ·nit2 + NH4), never more
// than the NH4 present.
double nitrified(double x, double nit1, double nit2, double rho, double nh4, double t);

// The day's deposition under the seasonal partition (summer share a, crop
// weighting b) on day `day` with crop number `pnr` (0 no crop); a negative
// crop number keeps `previous`.
double seasonal_deposition(int day, int pnr, double daily, double a, double b, double previous);

// "2001: total N-Immission = 20.0 kg/ha".
std::string immission_year_message(int year, double total);

// Surface N washed in today: at most the surface N and 5 × the precipitation.
double wash_in(double nobfl, double precipitation);

// Nitrate moved down the profile with the percolation `perko` (capacity water
// model): the wash-in enters layer 1, each layer passes on the mobile share
// of its nitrate in proportion to the percolation, and the drain layer loses
// its share to the drains. Fills `nllay`; returns the leaching below layer
// n_lay and the drained N. The nitrate is dissolved in the water the fine
// earth holds (stones of `profile`; none without one).
struct nitrate_transport {
  double n_leach = 0;
  double n_drain = 0;
};
nitrate_transport capacity_transport(sysstat& state, int n_lay, int drain_layer, const profil_t& mobile,
                                     double wash_in, const soilprofil* profile = nullptr);

// Nitrate denitrified in a zone: the rate term dnz·k_deni·NO3·C_aos, at most
// 90 % of the nitrate and maxdeni; never negative.
double denitrified(double nin, double dnz, double k_deni, double aos, double maxdeni);

// Factors of the N2O share: water-filled pore space (0..1), the zone's
// cumulative C mineralisation and the nitrate concentration (kg N/ha per g/cm³).
struct n2o_factors {
  double f_wfps = 0, f_co2 = 0, f_no3 = 0;
};
n2o_factors n2o_split_factors(double wfps, double c_cum, double no3);
// The N2O part of e: e / (sqrt(f_no3·f_co2)·f_wfps + 1).
double n2o_of(double e, const n2o_factors& f);
