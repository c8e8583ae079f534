/*
 * Pairs measured field values with the simulated day state: depending on its correction mark, a
 * row either gets the simulated counterpart written back or puts its measured value into the
 * state. A fixed catalogue says where a variable's numbers lie and which function turns them into
 * one value. The catalogue must be loaded into the manager before open_measured_values reads a
 * run's rows into two cursors; the two daily calls then walk the rows of the state's date through
 * walk_day. Between the helpers, the manager carries the range, measured value and variable of the
 * row in hand.
 */
#include "frame/observations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "frame/crop_interface.h"
#include "frame/measured_value_classes.h"
#include "frame/model_utils.h"
#include "frame/result_output.h"
#include "frame/run_records.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/settings.h"

namespace plat = gorvo::platform;

// The manager of the whole program: set at the end of observations_check_database, emptied by
// observations_program_end, and null outside that span.
std::unique_ptr<obs_manager> cur_observations;

// d is moved into obs_def, so result_item has to take its texts from d before that happens.
obs_variable::obs_variable(obs_definition d, obs_value_fn fn)
    : result_item(result_definition{d.id, d.name, d.short_name, d.unit, "", 0}), obs_def(std::move(d)),
      value_of(fn) {}

// ---- the catalogue table ------------------------------------------------------

namespace {

// The span refers to the state's own array and copies nothing, so adapt_observation can write
// corrections through it. Its positions count from 0.
template <int N>
std::span<double> all(arr1<double, N>& a) {
  return {a.begin(), static_cast<std::size_t>(N)};
}
// Makes a scalar look like an array of length 1, so that scalars and layer arrays pass through the
// same field functions. It points at x, which must outlive the span.
std::span<double> one(double& x) { return {&x, 1}; }

// Source "gvo": the day state.
#define GVO_FIELD(expr) \
  [](const obs_sources& s) -> std::span<double> { return s.state ? expr : std::span<double>{}; }
// Source "sprfl": the soil profile's layer arrays. Without a profile the span is empty, which the
// callers take as "no value today".
#define PROFILE_FIELD(member) \
  [](const obs_sources& s) -> std::span<double> { return s.profile ? s.profile->member : std::span<double>{}; }
// Source "crop": while no crop object is given the span is empty, and report_observation then
// leaves the measured row untouched.
#define CROP_FIELD(member) \
  [](const obs_sources& s) -> std::span<double> { return s.crop ? one(s.crop->member) : std::span<double>{}; }
// Source "yld": harvest results, empty on days without a harvest object, so that yield rows are
// not overwritten with zeros.
#define HARVEST_FIELD(member) \
  [](const obs_sources& s) -> std::span<double> { return s.harvest ? one(s.harvest->member) : std::span<double>{}; }

// One constant row of the catalogue. definition_of copies it into an obs_definition that a manager
// may alter; the row itself stays as it is, and so restore_pore_space_variables can go back to it.
struct catalogue_row {
  int id;
  const char* name;
  const char* short_name;
  const char* unit;
  // Also steers behaviour: adapt_observation changes only "gvo" variables, and cmic computes
  // differently for "vesk".
  const char* source;
  // "single" is one number, corrected without looking at the range; "profil" is corrected position
  // by position; "saeule" is never written by adapt_observation.
  const char* kind;
  // "av" makes report_observation divide the sum by the number of positions; "su" makes
  // adapt_observation spread a measured total evenly over them. The other marks, "--" and "fx",
  // cause no division in either.
  const char* aggregation;
  bool adaptable;
  obs_field field;
  // Null for variables built from one array. When it is set, it must deliver a non-empty span, or
  // the row is not reported.
  obs_field second_field;
  // Serves as a mark besides computing the value: comparing it with obs_fn::single skips the range
  // check, and comparing it with obs_fn::held_water turns on the stone conversion.
  obs_value_fn value_of;
  // Of the value functions below, only no3_conc multiplies by it.
  double factor;
};

constexpr obs_field none = nullptr;

// The 54 observable variables in catalogue order. Names, short names, units
// and flags are keys of existing databases: keep them as they are, trailing
// blanks and spelling included.
const catalogue_row catalogue[] = {
    {1, "nitrate N", "NO3_N", "kg/ha", "gvo", "profil", "su", true, GVO_FIELD(all(s.state->ks.nin)), none,
     obs_fn::sum, 1.0},
    {2, "decomposable SOC", "SOC_dec", "kg/ha", "gvo", "profil", "su", false, GVO_FIELD(all(s.state->ks.aos)),
     GVO_FIELD(all(s.state->ks.sos)), obs_fn::zone_sum, 1.0},
    {3, "amonium N", "AMN_N", "kg/ha", "gvo", "profil", "su", true, GVO_FIELD(all(s.state->ks.amn)), none,
     obs_fn::sum, 1.0},
    {4, "mineralN", "MIN_N", "kg/ha", "gvo", "profil", "su", false, GVO_FIELD(all(s.state->ks.nin)),
     GVO_FIELD(all(s.state->ks.amn)), obs_fn::sum, 1.0},
    {5, "Cmic", "C_MIC", "µg/g", "gvo", "saeule", "su", false, GVO_FIELD(all(s.state->ks.aos)), none, obs_fn::cmic,
     1.0},
    {6, "hotwater soluble C", "C_HWS", "mg/100g", "gvo", "saeule", "su", false, GVO_FIELD(all(s.state->ks.aos)),
     GVO_FIELD(all(s.state->ks.amn)), obs_fn::hws, 1.0},
    {7, "SoilOrganicCarbon", "Corg_conc", "M%", "gvo", "saeule", "--", true, GVO_FIELD(all(s.state->ks.aos)),
     GVO_FIELD(all(s.state->ks.sos)), obs_fn::corg, 1.0},
    {28, "SOC_stock", "SOC_stock", "kg/ha", "gvo", "saeule", "--", true, GVO_FIELD(all(s.state->ks.aos)),
     GVO_FIELD(all(s.state->ks.sos)), obs_fn::soc_stock, 1.0},
    {8, "soil water", "soil_w", "mm", "gvo", "profil", "su", false, GVO_FIELD(all(s.state->ks.bofeu)), none,
     obs_fn::held_water, 1.0},
    {9, "soil temperature", "soil_temp", "°C", "gvo", "profil", "av", true, GVO_FIELD(all(s.state->ks.botem)), none,
     obs_fn::sum, 1.0},
    {10, "SoilMoisture(VOL)", "soilmoistV", "VOL%", "gvo", "profil", "av", true, GVO_FIELD(all(s.state->ks.bofeu)),
     none, obs_fn::held_water, 1.0},
    {11, "SoilMoisture(M)", "soilmoistM", "M%", "gvo", "profil", "av", false, GVO_FIELD(all(s.state->ks.bofeu)),
     none, obs_fn::mass_moisture, 1.0},
    {23, "CrepFlx", "CrepFlx", "kg/ha/d", "gvo", "single", "--", false, GVO_FIELD(one(s.state->c_rep)), none,
     obs_fn::single, 1.0},
    {25, "transpiration", "transp", "mm", "gvo", "single", "--", false, GVO_FIELD(one(s.state->wett.trans)), none,
     obs_fn::single, 1.0},
    {42, "water potential", "tensio", "hPa", "gvo", "profil", "av", false, GVO_FIELD(all(s.state->tension)), none,
     obs_fn::sum, 1.0},
    {24, "seepage to groundw", "GW_seep", "mm", "gvo", "single", "--", false, GVO_FIELD(one(s.state->grndwssrbldng)),
     none, obs_fn::single, 1.0},
    {45, "ActRootDpth", "actRtDpth", "dm", "gvo", "single", "--", false, GVO_FIELD(one(s.state->ks.wutief)), none,
     obs_fn::single, 1.0},
    {46, "ActCropCover", "actCover", "-", "gvo", "single", "--", false, GVO_FIELD(one(s.state->ks.bedgrd)), none,
     obs_fn::single, 1.0},
    {47, "PotEvapTransp", "PET", "mm", "gvo", "single", "--", false, GVO_FIELD(one(s.state->wett.pet)), none,
     obs_fn::single, 1.0},
    {48, "corrected Rain", "corRain", "mm", "gvo", "single", "--", false, GVO_FIELD(one(s.state->wett.niedk)), none,
     obs_fn::single, 1.0},
    {50, "NinMulchLayer", "NtMulch", "kg/ha", "gvo", "single", "--", false, GVO_FIELD(one(s.state->n_mulch)), none,
     obs_fn::sum, 1.0},
    {51, "CinMulchLayer", "C_Mulch", "kg/ha", "gvo", "single", "--", false, GVO_FIELD(one(s.state->c_mulch)), none,
     obs_fn::sum, 1.0},
    {52, "BiolActTime", "BAT", "d", "gvo", "saeule", "av", false, GVO_FIELD(all(s.state->wmz)), none, obs_fn::sum,
     1.0},
    {53, "act.EvapoTransp", "AET", "mm", "gvo", "single", "--", false, GVO_FIELD(one(s.state->aet)), none,
     obs_fn::single, 1.0},
    {54, "water flux at layer", "Wflux_Lay", "mm", "gvo", "profil", "fx", false, GVO_FIELD(all(s.state->perko)),
     none, obs_fn::sum, 1.0},
    {55, "Nit.N.Conc", "NO3N_Conc", "mgN/L", "gvo", "profil", "--", false, GVO_FIELD(all(s.state->ks.nin)),
     GVO_FIELD(all(s.state->ks.bofeu)), obs_fn::no3_conc, 100.0},
    {56, "N upt from layer", "Nupt_Lay", "kg/ha", "gvo", "profil", "su", false, GVO_FIELD(all(s.state->n2crop)),
     none, obs_fn::sum, 1.0},
    {57, "W upt from layer", "Wupt_Lay", "mm", "gvo", "profil", "su", false, GVO_FIELD(all(s.state->entz)), none,
     obs_fn::sum, 1.0},
    {58, "N flux at layer", "Nflux_Lay", "kg/ha", "gvo", "profil", "fx", false, GVO_FIELD(all(s.state->nllay)),
     none, obs_fn::sum, 1.0},
    {69, "YldNofftake ", "YldNoff", "kg/ha", "yld", "single", "--", false, HARVEST_FIELD(n_yield), none,
     obs_fn::single, 1.0},
    {70, "DrainWaterFlow", "drainW", "mm", "gvo", "single", "--", false, GVO_FIELD(one(s.state->drain_flow)), none,
     obs_fn::sum, 1.0},
    {72, "DrainNitFlow", "drainN", "kg/ha", "gvo", "single", "--", false, GVO_FIELD(one(s.state->n_drain)), none,
     obs_fn::sum, 1.0},
    {26, "DM-Yld-Mp ", "DMYldMp", "kg/ha", "yld", "single", "--", false, HARVEST_FIELD(dm_yld_mp), none,
     obs_fn::single, 1.0},
    {27, "DM-Yld-byP ", "DMYldbyP", "kg/ha", "yld", "single", "--", false, HARVEST_FIELD(dm_yld_byp), none,
     obs_fn::single, 1.0},
    {29, "N-Yld-Mp ", "NYldMp", "kg/ha", "yld", "single", "--", false, HARVEST_FIELD(n_yld_mp), none,
     obs_fn::single, 1.0},
    {30, "N-Yld-byP ", "NYldbyP", "kg/ha", "yld", "single", "--", false, HARVEST_FIELD(n_yld_byp), none,
     obs_fn::single, 1.0},
    {31, "C-Yld-Mp ", "CYldMp", "kg/ha", "yld", "single", "--", false, HARVEST_FIELD(c_yld_mp), none,
     obs_fn::single, 1.0},
    {32, "C-Yld-byP ", "CYldbyP", "kg/ha", "yld", "single", "--", false, HARVEST_FIELD(c_yld_byp), none,
     obs_fn::single, 1.0},
    {20, "N_yield", "N_yield", "kg/ha", "yld", "single", "--", false, HARVEST_FIELD(n_yield), none, obs_fn::single,
     1.0},
    {21, "NatYldByp", "NatYldByp", "dt/ha", "yld", "single", "--", false, HARVEST_FIELD(nat_yld_byp), none,
     obs_fn::single, 1.0},
    {22, "NatYldMP", "NatYldMP", "dt/ha", "yld", "single", "--", false, HARVEST_FIELD(nat_yld_mp), none,
     obs_fn::single, 1.0},
    {35, "crop DC state ", "crop DC", "-", "crop", "single", "--", false, CROP_FIELD(dc_state), none,
     obs_fn::single, 1.0},
    {49, "LeafAreaIndex ", "LAI", "kg/ha", "crop", "single", "--", false, CROP_FIELD(lai), none, obs_fn::single,
     1.0},
    {36, "actDM_MainProd ", "aDM_MnPr", "kg/ha", "crop", "single", "--", false, CROP_FIELD(dm_mp), none,
     obs_fn::single, 1.0},
    {37, "actDM_ByProd ", "aDM_ByPr", "kg/ha", "crop", "single", "--", false, CROP_FIELD(dm_byp), none,
     obs_fn::single, 1.0},
    {59, "actDMcrop ", "aCropDM", "kg/ha", "crop", "single", "--", false, CROP_FIELD(dm_crop), none,
     obs_fn::single, 1.0},
    {75, "N2O_N", "NGasLoss", "kg/ha/d", "soil", "single", "--", false,
     [](const obs_sources& s) -> std::span<double> { return s.n2o_day; },
     none, obs_fn::single, 1.0},
    {76, "NGasLoss", "NGasLoss", "kg/ha/d", "gvo", "single", "--", false, GVO_FIELD(one(s.state->ngfv)), none,
     obs_fn::single, 1.0},
    {61, "field capacity", "FieldCap", "VOL%", "sprfl", "profil", "av", false, PROFILE_FIELD(fc_layer), none,
     obs_fn::sum, 1.0},
    {62, "perm. wilting point", "PWP", "VOL%", "sprfl", "profil", "av", false, PROFILE_FIELD(pwp_layer), none,
     obs_fn::sum, 1.0},
    {63, "bulk density", "BD", "g/cm³", "sprfl", "profil", "av", false, PROFILE_FIELD(bd_layer), none, obs_fn::sum,
     1.0},
    {64, "particle density", "PD", "g/cm³", "sprfl", "profil", "av", false, PROFILE_FIELD(pd_layer), none,
     obs_fn::sum, 1.0},
    {65, "pore volume", "P_VOL", "VOL%", "sprfl", "profil", "av", false, PROFILE_FIELD(pv_layer), none, obs_fn::sum,
     1.0},
    {99, "el_resistivity", "elRes", "S", "gvo", "profil", "--", false, GVO_FIELD(all(s.state->ks.bofeu)), none,
     obs_fn::resistivity, 1.0},
};

#undef GVO_FIELD
#undef PROFILE_FIELD
#undef CROP_FIELD
#undef HARVEST_FIELD

obs_definition definition_of(const catalogue_row& r) {
  obs_definition d;
  d.id = r.id;
  d.name = r.name;
  d.source = r.source;
  d.kind = r.kind;
  d.short_name = r.short_name;
  d.unit = r.unit;
  d.aggregation = r.aggregation;
  d.factor = r.factor;
  d.field = r.field;
  d.second_field = r.second_field;
  d.adaptable = r.adaptable;
  return d;
}

// Searches row by row because the ids do not ascend in the table (28 stands between 7 and 8).
// Gives null for an unknown id.
const catalogue_row* catalogue_row_of(int id) {
  for (const catalogue_row& r : catalogue)
    if (r.id == id) return &r;
  return nullptr;
}

// The pore-space submodel's arrays in place of the state's.
std::span<double> pore_aom_sum(const obs_sources& s) { return s.pore_aom_sum; }
std::span<double> pore_aos_obs(const obs_sources& s) { return s.pore_aos_obs; }
std::span<double> pore_sos_obs(const obs_sources& s) { return s.pore_sos_obs; }

// ---- value functions: helpers --------------------------------------------------

// The range of positions s0+1 .. s1 fits both arrays.
bool range_fits(const obs_args& a) {
  // With two arrays the shorter one sets the limit, since both are read at the same positions.
  std::size_t n = a.first.size();
  if (!a.second.empty()) n = std::min(n, a.second.size());
  // Requiring s0 < s1 keeps the later divisions by s1 - s0 away from zero, and s0 >= 0 makes the
  // conversion of s1 to an unsigned size harmless. Range 0-3 reads indexes 0, 1 and 2 and so needs
  // at least three elements.
  return a.s0 >= 0 && a.s0 < a.s1 && static_cast<std::size_t>(a.s1) <= n;
}

// A missing second array counts as 0, so the same sums serve variables with one array and with
// two.
double second_at(const obs_args& a, int i) { return a.second.empty() ? 0.0 : a.second[static_cast<std::size_t>(i)]; }
double first_at(const obs_args& a, int i) { return a.first[static_cast<std::size_t>(i)]; }

// Position i (0-based) lies in layer or zone i + 1, as do the profile's.
double trd_of(const obs_profile& p, int i) { return p.bd_horizon[static_cast<std::size_t>(i)]; }
// Density of the layer, as against trd_of, which takes that of the horizon. Neither checks i
// against the array's length.
double bd_of(const obs_profile& p, int i) { return p.bd_layer[static_cast<std::size_t>(i)]; }

// Share of the volume of the layer at position i that is fine earth.
double fine_earth_at(const obs_sources& s, int i) {
  // Without a profile, or for a position beyond the stone data, the whole volume counts as fine
  // earth. The stone content is in percent: 20 gives a share of 0.8.
  if (!s.profile) return 1;
  const std::span<const double> stones = s.profile->stone_layer;
  const auto at = static_cast<std::size_t>(i);
  return at < stones.size() ? 1 - stones[at] / 100 : 1;
}

}  // namespace

// ---- value functions ---------------------------------------------------------

namespace obs_fn {

// Adds both arrays over the range without averaging. For "av" variables report_observation divides
// afterwards: temperatures 12, 14 and 16 over 0-3 give 42 here and 14 in the report.
std::optional<double> sum(const obs_args& a) {
  if (!range_fits(a)) return std::nullopt;
  double v = 0;
  for (int i = a.s0; i < a.s1; ++i) v += first_at(a, i) + second_at(a, i);
  return v;
}

std::optional<double> zone_sum(const obs_args& a) { return sum(a); }

std::optional<double> cmic(const obs_args& a) {
  if (!range_fits(a)) return std::nullopt;
  // The pore-space submodel's array is summed as it stands, without the density conversion below.
  // The second array is left out on purpose.
  if (a.def.source == "vesk") return sum(obs_args{a.def, a.src, a.first, {}, a.s0, a.s1});
  if (!a.src.profile) return std::nullopt;
  double v = 0;
  // Each zone is converted with its own density before adding, since the densities may differ:
  // 1100 at density 1.6 gives 1100 / (5.5 * 1.6) = 125.
  for (int i = a.s0; i < a.s1; ++i) v += first_at(a, i) / (5.5 * trd_of(*a.src.profile, i));
  return v;
}

// Works as cmic does, but on the sum of both arrays and with another divisor: 450 in total at
// density 1.5 gives 450 / (150 * 1.5) = 2.
std::optional<double> hws(const obs_args& a) {
  if (!range_fits(a) || !a.src.profile) return std::nullopt;
  double v = 0;
  for (int i = a.s0; i < a.s1; ++i) v += (first_at(a, i) + second_at(a, i)) / (150 * trd_of(*a.src.profile, i));
  return v;
}

// The state's water content refers to the fine earth, so each layer is reduced by its stones: 30
// with 20 % stones counts as 24. adapt_observation applies the inverse and has to stay in step
// with this.
std::optional<double> held_water(const obs_args& a) {
  if (!range_fits(a)) return std::nullopt;
  double v = 0;
  for (int i = a.s0; i < a.s1; ++i) v += fine_earth_at(a.src, i) * first_at(a, i);
  return v;
}

// Adds up nitrogen and water first and divides once, so layers weigh in by their water instead of
// giving a mean of layer concentrations. 12 of nitrogen in 60 of water with factor 100 gives 20.
std::optional<double> no3_conc(const obs_args& a) {
  if (!range_fits(a)) return std::nullopt;
  double n = 0, w = 0;
  for (int i = a.s0; i < a.s1; ++i) {
    n += first_at(a, i);
    w += fine_earth_at(a.src, i) * second_at(a, i);
  }
  // Written as a negation so that a water sum that is not a number also ends here, not only zero
  // or less. -999 is an ordinary finite number to report_observation, which writes it as it is.
  if (!(w > 0)) return -999.0;
  return a.def.factor * n / w;
}

// Converts each zone's carbon to a content with that zone's density, takes the mean and adds the
// inert content. Two zones of 15000 at density 1.5 give 1 each, mean 1; with an inert content of
// 0.5 the result is 1.5.
std::optional<double> corg(const obs_args& a) {
  if (!range_fits(a) || !a.src.profile) return std::nullopt;
  double v = 0;
  for (int i = a.s0; i < a.s1; ++i)
    v += (first_at(a, i) + second_at(a, i)) / (10000 * trd_of(*a.src.profile, i));
  // The mean is taken here because the variable's aggregation is "--", so report_observation does
  // not divide again. range_fits has ensured that the divisor is at least 1.
  return v / (a.s1 - a.s0) + a.src.profile->c_inert;
}

// Unlike corg, this stays a mass per area: no density enters, and the profile is needed only for
// the inert stock the sum starts from.
std::optional<double> soc_stock(const obs_args& a) {
  if (!range_fits(a) || !a.src.profile) return std::nullopt;
  double v = a.src.profile->c_inert_stock;
  for (int i = a.s0; i < a.s1; ++i) v += first_at(a, i) + second_at(a, i);
  return v;
}

std::optional<double> mass_moisture(const obs_args& a) {
  if (!range_fits(a) || !a.src.profile) return std::nullopt;
  double v = 0;
  for (int i = a.s0; i < a.s1; ++i) v += first_at(a, i) / bd_of(*a.src.profile, i);
  return v;
}

// Ignores the range of the measured row and needs only one element, which is why
// report_observation does not check the range for it.
std::optional<double> single(const obs_args& a) {
  if (a.first.empty()) return std::nullopt;
  return a.first[0];
}

std::optional<double> resistivity(const obs_args& a) {
  if (!range_fits(a) || !a.src.profile) return std::nullopt;
  const obs_profile& p = *a.src.profile;
  double v = 0;
  for (int i = a.s0; i < a.s1; ++i) {
    const auto at = static_cast<std::size_t>(i);
    // The density of the current soil structure takes precedence where given; layers beyond its
    // length fall back on the profile's density.
    const double rho = at < a.src.structure_bd.size() ? a.src.structure_bd[at] : bd_of(p, i);
    const double d = p.grain_d[at], s = p.grain_s[at];
    // Turns volume percent into water per mass of soil as a fraction: 30 at density 1.5 gives 30 /
    // 150 = 0.2. With no water the quotient below is not finite, and report_observation then
    // writes 0.
    const double w = first_at(a, i) / (100 * rho);
    v += s / (0.772 * std::pow(w, 0.848) * std::pow(rho, 2.528) * d);
  }
  // Averaged here because the aggregation is "--", as with corg.
  return v / (a.s1 - a.s0);
}

}  // namespace obs_fn

// ---- cursors ----------------------------------------------------------------

void measured_cursor::next() {
  // At the end the position stays where it is, so further calls do no harm.
  if (pos < rows.size()) ++pos;
  // After the last row, day and year keep that row's date and do not go back to 0; the manager's
  // copies of them do the same.
  if (counts()) {
    day = row().day;
    year = row().year;
  }
}

// Moves forward only, so the rows must ascend by date and the days must be asked for in order.
// With rows on days 100 and 120, seeking 110 passes the first for good, stops at 120 and returns
// false; seeking 120 later returns true.
bool measured_cursor::seek(int d, int y) {
  if (rows.empty()) return false;
  while (counts() && row().year < y) next();
  // The year is tested again at each step: seeking day 310 must not run on past day 5 of the next
  // year just because 5 is less than 310.
  if (counts() && row().year == y)
    while (counts() && row().day < d && row().year == y) next();
  return counts() && row().day == d && row().year == y;
}

void measured_cursor::close() {
  rows.clear();
  pos = 0;
  day = year = 0;
}

// Leaves day and year alone when there are no rows; after close they are therefore 0.
void measured_cursor::reset_to_first() {
  pos = 0;
  if (counts()) {
    day = row().day;
    year = row().year;
  }
}

// The pointer belongs to the manager and becomes invalid when the variables are cleared or
// rebuilt. Null means that no variable has this id.
obs_variable* obs_manager::find(int id) const {
  for (const auto& v : variables)
    if (v->obs_def.id == id) return v.get();
  return nullptr;
}

// ---- the catalogue --------------------------------------------------------------

std::optional<obs_definition> catalogue_definition(int id) {
  // Always built afresh from the constant table, so changes made by redefine_pore_space_variables
  // do not show here.
  const catalogue_row* r = catalogue_row_of(id);
  if (!r) return std::nullopt;
  return definition_of(*r);
}

std::vector<int> catalogue_ids() {
  std::vector<int> ids;
  for (const catalogue_row& r : catalogue) ids.push_back(r.id);
  return ids;
}

std::unique_ptr<obs_manager> observations_init() { return std::make_unique<obs_manager>(); }

void build_obs_catalogue(obs_manager& m) {
  // Clearing first lets the catalogue be built again without doubling its entries, but pointers
  // from an earlier find are invalid afterwards.
  m.variables.clear();
  for (const catalogue_row& r : catalogue) m.variables.push_back(std::make_unique<obs_variable>(definition_of(r), r.value_of));
}

// Adds the one setting that build_obs_catalogue leaves out; gvoprop_is_current does without it, as
// it compares only table columns.
void load_obs_catalogue(obs_manager& m) {
  build_obs_catalogue(m);
  m.yr_end = plat::settings::read_string(plat::settings::switches_key, "yr_end", "");
}

// Only inserts: the table has to be emptied beforehand, since rows with the same item_ix would
// clash with its key. Note the column names: kind goes into "format" and aggregation into typ.
void write_gvoprop(const obs_manager& m) {
  const plat::connection db = workbench().ado_gvoprm();
  plat::transaction t(db);
  plat::statement insert(db,
                         "insert into gvoprop (item_ix, propname, shrtname, \"format\", typ, propunit, adptbl) "
                         "values (?, ?, ?, ?, ?, ?, ?)");
  for (const auto& v : m.variables) {
    const obs_definition& d = v->obs_def;
    insert.exec({d.id, d.name, d.short_name, d.kind, d.aggregation, d.unit, d.adaptable});
  }
  t.commit();
}

void observations_done(obs_manager& m) {
  m.variables.clear();
  // The variables it could point to have just been destroyed.
  m.current_var = nullptr;
  m.report_table.close();
  m.correction_query.close();
  // With this flag false and the count at 0, the daily calls return at once, so a late call does
  // not touch the emptied catalogue.
  m.has_rows = false;
  m.correction_count = 0;
}

namespace {

// Compares table and catalogue as sorted lists of texts, so a missing, additional or altered row
// each makes them differ. A change to the columns must be made in both the list built here and the
// select, in the same order.
bool gvoprop_holds(const plat::connection& db, const obs_manager& m) {
  using row = std::array<std::string, 7>;
  std::vector<row> wanted, held;
  for (const auto& v : m.variables) {
    const obs_definition& d = v->obs_def;
    wanted.push_back({std::to_string(d.id), d.name, d.short_name, d.kind, d.aggregation, d.unit, d.adaptable ? "1" : "0"});
  }
  auto rows = db.query("select item_ix, propname, shrtname, \"format\", typ, propunit, adptbl from gvoprop");
  while (rows.next()) {
    row r;
    // A NULL column reads as the text "NULL", which keeps it distinct from an empty text.
    for (int i = 0; i < 7; ++i) r[i] = rows.as_string(i, "NULL");
    held.push_back(std::move(r));
  }
  // item_ix is the table's key, so its rows come back in the order of the
  // numbers, not of the catalogue.
  std::sort(wanted.begin(), wanted.end());
  std::sort(held.begin(), held.end());
  return wanted == held;
}

}  // namespace

// Only reads: it uses a manager of its own and leaves both the table and cur_observations
// unchanged.
bool gvoprop_is_current() {
  obs_manager m;
  build_obs_catalogue(m);
  return gvoprop_holds(workbench().ado_gvoprm(), m);
}

void observations_check_database() {
  const plat::connection db = workbench().ado_gvoprm();
  auto m = observations_init();
  load_obs_catalogue(*m);
  if (!gvoprop_holds(db, *m)) {
    // One transaction: programs starting side by side on one database (the
    // workers of a pool) would otherwise each insert into the other's
    // emptied table.
    plat::transaction t(db);
    db.exec("delete from gvoprop");
    write_gvoprop(*m);
    t.commit();
  }
  // Assigned last, so an exception from the database work above leaves the previous manager in
  // place.
  cur_observations = std::move(m);
}

void observations_program_end() {
  // Makes a second call, or a call without earlier set-up, do nothing.
  if (!cur_observations) return;
  observations_done(*cur_observations);
  cur_observations.reset();
}

// The dereference relies on 5, 7 and 28 being in the catalogue table. Only the definition is put
// back, because value_of is not altered by the redefinition.
void restore_pore_space_variables(obs_manager& m) {
  for (int id : {5, 7, 28})
    if (obs_variable* v = m.find(id)) v->obs_def = *catalogue_definition(id);
}

void redefine_pore_space_variables(obs_manager& m) {
  for (int id : {5, 7, 28}) {
    obs_variable* v = m.find(id);
    if (!v) continue;
    obs_definition& d = v->obs_def;
    // This mark makes cmic add up the array directly and keeps adapt_observation from writing into
    // it. Carbon contents (id 7) are still corrected, as handle_correction branches off before
    // that.
    d.source = "vesk";
    d.kind = "saeule";
    d.aggregation = "--";
    d.adaptable = true;
    // Id 5 reads one array. Ids 7 and 28 read two, which their unchanged value functions corg and
    // soc_stock add together.
    if (id == 5) {
      d.field = pore_aom_sum;
      d.second_field = nullptr;
    } else {
      d.field = pore_aos_obs;
      d.second_field = pore_sos_obs;
    }
  }
}

// ---- a run ------------------------------------------------------------------------

namespace {

// The rows of a query into a cursor, the first row current.
void fill_cursor(measured_cursor& c, plat::cursor rows) {
  // Drops the rows of an earlier run, since the loop below only appends.
  c.close();
  while (rows.next()) {
    obs_row r;
    r.ix = rows.as_string("ix");
    // Only the patch query selects row_id; for the other table rowid keeps its initial value.
    if (rows.column_index("row_id") >= 0) r.rowid = rows.value("row_id").integer();
    // The date is split into day of the year and year once, here, so that seek can compare plain
    // numbers with the state's.
    const std::string date = rows.as_dmy("DATUM");
    r.day = date_to_day(date);
    r.year = sdate_year(date);
    r.m_ix = rows.as_int("M_IX");
    r.s0 = rows.as_int("S0");
    r.s1 = rows.as_int("S1");
    r.korrektur = rows.as_string("KORREKTUR");
    r.m_wert = rows.as_double("M_WERT");
    c.rows.push_back(std::move(r));
  }
  c.reset_to_first();
}

std::string state_date(const sysstat& state) { return day_to_date(state.ks.tag, state.ks.jahr); }

std::string range_text(const obs_row& r) { return std::to_string(r.s0) + "-" + std::to_string(r.s1); }

// Reads the current row into the manager: range widened when S0 = S1 and
// never starting above the first position.
void read_row(obs_manager& m, const measured_cursor& c) {
  const obs_row& r = c.row();
  m.m_ix = r.m_ix;
  m.s0 = r.s0;
  m.s1 = r.s1;
  // Any other mark leaves the row without correction; handle_correction reports such a row and
  // skips it.
  m.correct = r.korrektur == "J" || r.korrektur == "Y";
  m.m_wert = m.correct ? r.m_wert : -999;
  // Equal bounds are widened by one on both sides: 3-3 becomes 2-4 and reads positions 3 and 4;
  // 0-0 becomes -1 to 1, which the last step cuts to 0-1, the first position alone.
  if (m.s0 == m.s1) {
    m.s0 -= 1;
    m.s1 += 1;
  }
  // Position 0 would be the field before the array.
  if (m.s0 < 0) m.s0 = 0;
}

// Relies on read_row having raised a negative s0 to 0; only then is the conversion of s1 sure not
// to wrap.
bool range_within(const obs_manager& m, std::size_t length) {
  return m.s0 < m.s1 && static_cast<std::size_t>(m.s1) <= length;
}

// Shows the range as it stands in the row, not the widened one in the manager, so that the user
// finds it in the data. current_var must be set.
void refuse_range(const obs_manager& m, const obs_row& r, const std::string& date, std::size_t length) {
  add_message(date + ": range " + range_text(r) + " outside the " + std::to_string(length) +
                  " positions of the variable, row ignored:" + m.current_var->obs_def.name,
              0);
}

void report_observation(obs_manager& m, const obs_sources& src, const obs_row& r) {
  const obs_definition& d = m.current_var->obs_def;
  const std::span<double> first = d.field ? d.field(src) : std::span<double>{};
  const std::span<double> second = d.second_field ? d.second_field(src) : std::span<double>{};
  // Without its source object (no crop growing) the row stays as it is.
  if (first.empty() || (d.second_field && second.empty())) return;
  const std::string date = day_to_date(r.day, r.year);
  // Scalars have length 1, and a range such as 0-3 would be refused for them although single does
  // not use it.
  if (m.current_var->value_of != obs_fn::single) {
    std::size_t length = first.size();
    if (!second.empty()) length = std::min(length, second.size());
    if (!range_within(m, length)) {
      refuse_range(m, r, date, length);
      return;
    }
  }
  std::optional<double> v = m.current_var->value_of(obs_args{d, src, first, second, m.s0, m.s1});
  // A function that gives no value, or a result that is infinite or not a number, is written as 0.
  double value = v && std::isfinite(*v) ? *v : 0.0;
  // No "av" variable of the catalogue uses single, so the range has passed the check above and the
  // divisor is at least 1.
  if (d.aggregation == "av") value = value / (m.s1 - m.s0);
  write_simulated_value({m.patch_mode, r.ix, r.rowid, value});
  if (m.msg_level > 60) add_message(date + ": observation reported:" + d.name, 0);
}

// Returns whether the state was changed.
bool adapt_observation(obs_manager& m, const obs_sources& src, const obs_row& r, const std::string& date) {
  const obs_definition& d = m.current_var->obs_def;
  // Column variables hold derived quantities that cannot be put back into one array, and the other
  // sources are not the day state; both are left alone.
  if (d.source != "gvo" || d.kind == "saeule") return false;
  const std::span<double> target = d.field ? d.field(src) : std::span<double>{};
  if (target.empty()) return false;
  double value = m.m_wert;
  if (d.kind == "single") {
    target[0] = value;
    return true;
  }
  if (!range_within(m, target.size())) {
    refuse_range(m, r, date, target.size());
    return false;
  }
  // A measured total is shared evenly: 60 over 0-3 sets 20 in each of the three layers. For "av"
  // the measured mean goes into each layer unchanged.
  if (d.aggregation == "su") value = value / (m.s1 - m.s0);
  // A measured moisture is of the whole soil; the state holds the fine
  // earth's content.
  const bool whole_soil = m.current_var->value_of == obs_fn::held_water;
  for (int i = m.s0; i < m.s1; ++i) {
    // Inverse of held_water: a measured 24 in a layer with 20 % stones is stored as 24 / 0.8 = 30.
    // A layer without any fine earth takes the value as it is, which avoids dividing by zero.
    const double share = whole_soil ? fine_earth_at(src, i) : 1;
    target[static_cast<std::size_t>(i)] = share > 0 ? value / share : value;
  }
  return true;
}

// A measured organic-carbon content (%) for the zones of its range: handed
// back, since it sets the soil's pools (or the pore-space submodel's).
void correct_carbon(obs_manager& m, const obs_row& r, const std::string& date,
                    std::vector<carbon_correction>& carbon) {
  constexpr std::size_t zones = 6;
  if (!range_within(m, zones)) {
    refuse_range(m, r, date, zones);
    return;
  }
  // Only collected here; adapt_state_to_observations returns the list, and the state stays
  // unchanged until the caller acts on it.
  carbon.push_back({m.m_wert, m.s0, m.s1});
}

void handle_correction(obs_manager& m, const obs_sources& src, const obs_row& r,
                       std::vector<carbon_correction>& carbon) {
  const std::string date = state_date(*src.state);
  const obs_definition& d = m.current_var->obs_def;
  // The correction query takes in everything not marked "N", so marks other than "J" and "Y" do
  // arrive here.
  if (!m.correct) {
    add_message(date + ": KORREKTUR '" + r.korrektur + "' ignored", 0);
    return;
  }
  if (!d.adaptable) {
    add_message(date + ": not adaptable, correction skipped:" + d.name, 0);
    return;
  }
  // Has to come before adapt_observation, which refuses the kind "saeule" and would drop the
  // measured carbon.
  if (d.id == 7) {
    correct_carbon(m, r, date, carbon);
    return;
  }
  const bool changed = adapt_observation(m, src, r, date);
  if (m.msg_level > 60) add_message(date + (changed ? ": gvo adapted:" : ": not adapted:") + d.name, 0);
}

// Walks the rows of the state's date: corrections when `carbon` is given
// (the carbon contents go there), reports otherwise.
void walk_day(obs_manager& m, measured_cursor& c, const obs_sources& src, std::vector<carbon_correction>* carbon) {
  // src.state must not be null; its day and year choose the rows.
  const sysstat& state = *src.state;
  const int d = state.ks.tag, y = state.ks.jahr;
  if (!c.seek(d, y)) return;
  while (c.counts() && c.row().day == d && c.row().year == y) {
    const obs_row& r = c.row();
    read_row(m, c);
    // Looked up anew for each row, since rows of one date may belong to different variables; the
    // helpers below read it from the manager.
    m.current_var = m.find(m.m_ix);
    if (!m.current_var) {
      add_message(state_date(state) + ":unknown observation:" + std::to_string(m.m_ix), 0);
      return;
    }
    if (carbon)
      handle_correction(m, src, r, *carbon);
    else
      report_observation(m, src, r);
    c.next();
  }
}

}  // namespace

void prepare_observations_for_run(obs_manager& m, bool pore_space) {
  m.report_table.close();
  m.correction_query.close();
  m.correction_count = 0;
  m.has_rows = false;
  m.current_var = nullptr;
  // Restoring comes first, so that a run without the pore-space submodel does not inherit the
  // definitions of an earlier run with it.
  restore_pore_space_variables(m);
  if (pore_space) redefine_pore_space_variables(m);
}

void open_measured_values(obs_manager& m, const std::string& data_set, int field_nr, bool patch_mode, int part,
                          bool pore_space) {
  // Clears what the last run left behind; the catalogue has to be loaded by then, because
  // variables are only redefined here, not created.
  prepare_observations_for_run(m, pore_space);
  m.key_column = patch_mode ? "PATCH" : "SNR";
  m.patch_mode = patch_mode;
  m.data_set = data_set;
  m.plot_key.clear();
  m.plot_part.clear();
  const plat::connection db = workbench().ado_gvoprm();
  // Rows of one date keep their key order; rowid settles equal keys.
  const std::string rows_of =
      patch_mode ? "select rowid as row_id, * from gvo_mgdat where fname = ? and patch = ? "
                 : "select * from gvo_msdat where fname = ? and SNR = ? and UTLG = ? ";
  // seek depends on this order by date.
  const std::string order = patch_mode ? "order by DATUM, ix, rowid" : "order by DATUM, ix";
  const auto key = [&] {
    // The number of values must match the question marks in rows_of: two for a patch, three for a
    // plot with its part.
    return patch_mode ? plat::params{data_set, field_nr} : plat::params{data_set, field_nr, part};
  };
  // The rows are divided by their KORREKTUR mark: those not marked "N" are to change the state,
  // those marked "N" further down are to receive simulated values.
  fill_cursor(m.correction_query, db.query(rows_of + "and not KORREKTUR = 'N' " + order, key()));
  m.correction_count = static_cast<int>(m.correction_query.rows.size());
  m.corr_day = m.correction_query.day;
  m.corr_year = m.correction_query.year;

  fill_cursor(m.report_table, db.query(rows_of + "and KORREKTUR = 'N' " + order, key()));
  m.has_rows = !m.report_table.rows.empty();
  // Without rows to report, plot_key and plot_part stay empty.
  if (m.has_rows) {
    m.plot_key = std::to_string(field_nr);
    m.plot_part = patch_mode ? "0" : std::to_string(part);
    m.report_day = m.report_table.day;
    m.report_year = m.report_table.year;
  }
}

// Carbon contents are handed back for the caller to apply, while other corrections are written
// into the state directly. The list is empty on days without such rows.
std::vector<carbon_correction> adapt_state_to_observations(obs_manager& m, const obs_sources& src, int msg_class) {
  std::vector<carbon_correction> carbon;
  m.msg_level = msg_class;
  if (m.correction_count == 0) return carbon;
  walk_day(m, m.correction_query, src, &carbon);
  // Copies the date the cursor now stands on: that of the next pending row, or of the last row
  // once all are done.
  m.corr_day = m.correction_query.day;
  m.corr_year = m.correction_query.year;
  return carbon;
}

// The counterpart of adapt_state_to_observations for the rows marked "N"; the null list tells
// walk_day to report and not to correct, so the state is only read.
void report_simulated_observations(obs_manager& m, const obs_sources& src, int msg_class) {
  m.msg_level = msg_class;
  if (!m.has_rows) return;
  walk_day(m, m.report_table, src, nullptr);
  m.report_day = m.report_table.day;
  m.report_year = m.report_table.year;
}
