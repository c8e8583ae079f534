#pragma once
// Start values of a run that does not start from a stored state: water
// contents, temperatures, organic-matter pools and mineral nitrogen, all
// from the soil profile and the site.
#include <optional>
#include <string>

#include "frame/state_records.h"

class soilprofil;

// The filling of available water that the last start moisture in water mode
// "DARCY" reached; the Darcy model starts its profile from it. Nothing until
// such a start moisture is made.
extern std::optional<double> darcy_start_saturation;

// The inert carbon (per cent) that the last organic-matter start values
// under inert-carbon method "PS" added to their profile. The start values
// are computed on a profile of their own, which is released before the run
// builds its profile; the run's profile takes it over with
// `take_start_inert_carbon`. Nothing when no such start values were made.
extern std::optional<double> ps_start_inert_carbon;

// Adds `ps_start_inert_carbon` to the inert carbon (and its stock) of a
// profile under method "PS" and uses it up, so that no later run starts
// from it. A profile of another method leaves it unused.
void take_start_inert_carbon(soilprofil& profile);

// Water content of the profile's layers from a mean relative filling r of the
// available water (fc - pwp), linear in depth; r = 1 fills every layer to
// field capacity. A profile whose filling cannot lean with depth (one layer,
// or available water only in the lowest) is filled uniformly with r.
// Returns the filling reached; in water mode "DARCY" it also becomes
// `darcy_start_saturation`.
double init_soil_moisture(const soilprofil& profile, sysstat& state, const std::string& water_mode, double r);

// Temperatures of the 20 layers: T0 from a cosine of the start day
// ("dd.mm.yyyy") between t_low and t_mean, then linear towards t_mean.
void init_soil_temperature(const std::string& start_date, sysstat& state, double t_low, double t_mean);

// Biologically active time (the given bat when > 0, else estimated from
// t_mean, precipitation and FAT of layer 1, returned in bat), active and
// stable organic matter of zones 1..3 from the carbon reproduction crep
// (dt/ha), and under inert-carbon method "PS" the inert carbon of the
// profile (also kept in `ps_start_inert_carbon` for the run's profile).
// Reads K_STAB and K_AKT of the parameter set.
void estimate_som_pools(double& bat, soilprofil& profile, sysstat& state, double precipitation, double t_mean,
                        double crep);

// Start nitrate nin0 + (n_level - 2)·k_nin (at least 0.1) and no ammonium in
// the profile's layers; both 0 below it.
void init_mineral_n(const soilprofil& profile, sysstat& state, double n_level);

// The status of a run that starts anew: on the day `day_before_start` + 1
// of `year` for plot `plot_key` (its first 6 characters), with no snow,
// no organic amendments, no crop and the soil at rest. Every start of a
// status from nothing goes through it.
void reset_start_state(sysstat& state, int day_before_start, int year, const std::string& plot_key);

// Clears a status for a new start on `start_date` for plot `plot_key`.
void init_state_header(const std::string& start_date, const std::string& plot_key, const soilprofil& profile,
                       sysstat& state);
