#include "simulation/result_variables.h"

#include <iterator>

#include "frame/model_utils.h"
#include "frame/state_records.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_structure.h"
#include "soil/soil_turnover.h"

namespace {

// ---- value rules ------------------------------------------------------------

double co2_column_amount(const result_item&) {
  return result_src.co2_gas ? result_src.co2_gas->gas_value(1, 25) : result_missing;
}

// Without a CO2 column nothing leaves one: 0, as the other gases of a run
// that does not follow them.
double co2_column_emission(const result_item&) {
  if (!result_src.turnover) return result_missing;
  return result_src.co2_gas ? result_src.turnover->co2_emission : 0;
}

const sysstat* day_state() { return result_src.state; }

// A double of the day state.
template <double sysstat::*field>
double state_value(const result_item&) {
  const sysstat* s = day_state();
  return s ? s->*field : result_missing;
}

// A double of the day's weather terms.
template <double syswett::*field>
double weather_value(const result_item&) {
  const sysstat* s = day_state();
  return s ? s->wett.*field : result_missing;
}

// A double of the status.
template <double statrec::*field>
double status_value(const result_item&) {
  const sysstat* s = day_state();
  return s ? s->ks.*field : result_missing;
}

// The layers from_layer .. to_layer of a status array: the sum, starting
// with the first layer and adding the following ones in order, or its mean
// for a quality ("Q").
template <auto field>
double status_layers(const result_item& item) {
  const sysstat* s = day_state();
  if (!s) return result_missing;
  const auto& x = s->ks.*field;
  int a = item.from_layer, b = item.to_layer;
  double sum = x[a];
  for (int i = a + 1; i <= b; ++i) sum += x[i];
  if (item.layer_letter() == 'Q') sum /= (b - a + 1);
  return sum;
}

// Soil water of from_layer .. to_layer, mm: what the fine earth holds.
double soil_water_layers(const result_item& item) {
  const sysstat* s = day_state();
  if (!s) return result_missing;
  return held_water(soil_profile.get(), s->ks.bofeu, item.from_layer, item.to_layer);
}

// Nitrate plus ammonium of from_layer .. to_layer (0 when the range is empty).
double mineral_n_layers(const result_item& item) {
  const sysstat* s = day_state();
  if (!s) return result_missing;
  double sum = 0;
  for (int i = item.from_layer; i <= item.to_layer; ++i) sum += s->ks.nin[i] + s->ks.amn[i];
  return sum;
}

// Mean biologically active time of three layers: 1-3 (selector 1) or 4-6.
double active_time_mean(const result_item& item) {
  const sysstat* s = day_state();
  if (!s) return result_missing;
  int a = item.selector == 2 ? 4 : 1;
  return (s->wmz[a] + s->wmz[a + 1] + s->wmz[a + 2]) / 3;
}

double water_above_soil(const result_item&) {
  const sysstat* s = day_state();
  return s ? s->ks.snow + s->ks.speisch + s->ks.szep : result_missing;
}

// Water the soil profile does not hold at the day's end: snow with its
// liquid water, the canopy store and the deep storage layers below 20 dm
// (a pond stays in the top layer and counts with the profile's water).
double water_stores(const result_item&) {
  const sysstat* s = day_state();
  if (!s) return result_missing;
  double w = s->ks.snow + s->ks.speisch + s->ks.szep;
  if (storage_layers)
    for (const storage_layer& e : storage_layers->layers) w += e.water;
  return w;
}

double decomposable_carbon(const result_item&) {
  const sysstat* s = day_state();
  return s ? sum_pool_c2(*s) : result_missing;
}

double fresh_om_carbon(const result_item&) {
  const sysstat* s = day_state();
  return s ? sum_pool_c(*s) : result_missing;
}

double fresh_om_nitrogen(const result_item&) {
  const sysstat* s = day_state();
  return s ? fom_n_total(*s) : result_missing;
}

// One of the cycle's management results of the day.
template <const double* result_sources::*field>
double management_result(const result_item&) {
  const double* v = result_src.*field;
  return v ? *v : result_missing;
}

double precipitation(const result_item&) {
  return result_src.precipitation ? *result_src.precipitation : result_missing;
}

// A field of the day of the run's turnover object.
template <double boden::*field>
double turnover_value(const result_item&) {
  return result_src.turnover ? result_src.turnover->*field : result_missing;
}

// Mean active time of layers 1-3 in one pore class of the turnover object.
template <profil_t boden::*field>
double pore_active_time(const result_item&) {
  if (!result_src.turnover) return result_missing;
  const profil_t& t = result_src.turnover->*field;
  return (t[1] + t[2] + t[3]) / 3;
}

// A value of the run's active soil-structure object.
template <double bddynobj::*field>
double structure_value(const result_item&) {
  return result_src.structure ? result_src.structure->*field : result_missing;
}

// Values of the pore-space record while the submodel runs: a total, one
// class of a flux of the day, a pool row's carbon in a class, an age.
template <double vesk_coupling::*field>
double pore_value(const result_item&) {
  return result_src.pore_space ? result_src.pore_space->*field : result_missing;
}

template <vesk_classes vesk_flux_rec::*field, int c>
double pore_flux(const result_item&) {
  return result_src.pore_space ? (result_src.pore_space->flux_copy.*field)[c] : result_missing;
}

template <vesk_classes vesk_coupling::*field, int c>
double pore_class(const result_item&) {
  return result_src.pore_space ? (result_src.pore_space->*field)[c] : result_missing;
}

template <int row, int c>
double pore_pool(const result_item&) {
  return result_src.pore_space ? result_src.pore_space->pool_copy[row][c] : result_missing;
}

template <int row>
double pore_row(const result_item&) {
  return result_src.pore_space ? result_src.pore_space->row_sum[row] : result_missing;
}

template <int row, int c>
double pore_age(const result_item&) {
  return result_src.pore_space ? result_src.pore_space->age_years[row][c] : result_missing;
}

// The turnover object keeps a field for the day's NO emission that none of
// its steps sets.
// The placeholder variable holds -9999 every day, a value summed over a
// period like any other, not a "no value" marker.
double constant_dummy(const result_item&) { return -9999; }

constexpr std::uint8_t base = result_item::base_kind;
constexpr std::uint8_t single = result_item::single_value;
constexpr std::uint8_t weather = result_item::weather_value;
constexpr std::uint8_t layers = result_item::layer_range;
constexpr std::uint8_t profile = result_item::whole_profile;

// Numbers, names, units and types are those existing databases hold; the
// texts are kept byte for byte (two blanks before "(VESK)" in the pool
// carbon names, a trailing blank in three long names).
//
// The CO2 column (995) reads -99 in runs without one.
// Soil structure (701-704) and the pore-space record (900-993) read their
// objects only while the current run has them active.
constexpr registry_entry registry[] = {
    {139, "C_MIN", "C-Mineralisation", "kg/ha", "FP", single, 0, 0, 0, state_value<&sysstat::c_min>},
    {145, "N_depos", "N-Deposition", "kg/ha", "FP", single, 0, 0, 0, turnover_value<&boden::n_immi>},
    {999, "CO2", "CO2-production (TRG: CO2-emission)", "kg/ha CO2", "FP", single, 0, 0, 0, turnover_value<&boden::co2_day>},
    {995, "CO2_mass", "CO2-mass in soil pores (TGM)", "kg/ha CO2", "ZP", base, 0, 0, 0, co2_column_amount},
    {998, "NO", "NO-emission (TGM)", "kg/ha N", "FP", single, 0, 0, 0, turnover_value<&boden::no_day>},
    {997, "N2O", "N2O-emission", "kg/ha N", "FP", single, 0, 0, 0, turnover_value<&boden::n2o_day>},
    {996, "N2", "N2-emission", "kg/ha N", "FP", single, 0, 0, 0, turnover_value<&boden::n2_day>},
    {104, "BAT_top", "BAT in top soil", "d", "FP", single, 0, 0, 1, active_time_mean},
    {131, "BATsub", "BAT in subsoil", "d", "FP", single, 0, 0, 2, active_time_mean},
    {136, "BAT_MA", "BAT in macro pores (VESK)", "d", "FP", single, 0, 0, 0, pore_active_time<&boden::act_mac>},
    {137, "BAT_ME", "BAT in meso pores (VESK)", "d", "FP", single, 0, 0, 0, pore_active_time<&boden::act_mes>},
    {138, "BAT_MI", "BAT in micro pores (VESK)", "d", "FP", single, 0, 0, 0, pore_active_time<&boden::act_mic>},
    {704, "BD_30", "BulkDens 0-3dm (SSD)", "g/cm³", "MP", single, 0, 0, 0, structure_value<&bddynobj::bd_mean>},
    {702, "DD_BI", "load index (SSD)", "-", "MP", single, 0, 0, 0, structure_value<&bddynobj::load_index>},
    {703, "DD_GefStab", "structure stability index (SSD)", "log10 kPa", "MP", single, 0, 0, 0, structure_value<&bddynobj::log_pc>},
    {701, "DD_AP_val", "AP horz. height (SSD)", "cm", "MP", single, 0, 0, 0, structure_value<&bddynobj::ap_height>},
    // pore-space record: carbon fluxes between its pools per pore class and in total
    {937, "aom2dom_ma", "C-flux aom2dom in macro p. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_flux<&vesk_flux_rec::aom_dom, 3>},
    {938, "dom2aom_ma", "C-flux dom2aom in macro p. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_flux<&vesk_flux_rec::dom_aom, 3>},
    {936, "rom2aom_ma", "C-flux rom2aom in macro p. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_flux<&vesk_flux_rec::rom_aom, 3>},
    {935, "aom2rom_ma", "C-flux aom2rom in macro p. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_flux<&vesk_flux_rec::aom_rom, 3>},
    {927, "aom2dom_mi", "C-flux aom2dom in micro p. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_flux<&vesk_flux_rec::aom_dom, 1>},
    {928, "dom2aom_mi", "C-flux dom2aom in micro p. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_flux<&vesk_flux_rec::dom_aom, 1>},
    {926, "rom2aom_mi", "C-flux rom2aom in micro p. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_flux<&vesk_flux_rec::rom_aom, 1>},
    {925, "aom2rom_mi", "C-flux aom2rom in micro p. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_flux<&vesk_flux_rec::aom_rom, 1>},
    {934, "aom2rom_me", "C-flux aom2rom in meso p. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_flux<&vesk_flux_rec::aom_rom, 2>},
    {933, "aom2dom_me", "C-flux aom2dom in meso p. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_flux<&vesk_flux_rec::aom_dom, 2>},
    {932, "dom2aom_me", "C-flux dom2aom in meso p. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_flux<&vesk_flux_rec::dom_aom, 2>},
    {931, "rom2aom_me", "C-flux rom2aom in meso p. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_flux<&vesk_flux_rec::rom_aom, 2>},
    {924, "aom2rom", "C-flux aom2rom totl. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_value<&vesk_coupling::aom2rom>},
    {923, "aom2dom", "C-flux aom2dom totl. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_value<&vesk_coupling::aom2dom>},
    {922, "dom2aom", "C-flux dom2aom totl. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_value<&vesk_coupling::dom2aom>},
    {921, "rom2aom", "C-flux rom2aom totl. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_value<&vesk_coupling::rom2aom>},
    {920, "fom2aom", "C-flux fom2aom totl. (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_value<&vesk_coupling::fom2aom>},
    // pore-space record: CO2 production and N mineralisation of the day
    {929, "CO2_VESK", "CO2 production (VESK)", "mg C/kg", "FP", single, 0, 0, 0, pore_value<&vesk_coupling::co2_prod>},
    {930, "dNmin_VESK", "N-mineralisation (VESK)", "mg N/kg", "FP", single, 0, 0, 0, pore_value<&vesk_coupling::vesk_nmin_copy>},
    // pore-space record: carbon of its pools per pore class and in total
    {990, "C_FOM_t", "C in FOM totl. (VESK)", "mg C/kg", "ZP", single, 0, 0, 0, pore_value<&vesk_coupling::fom_total>},
    {940, "C_FOM_mic", "FOM C in micro p.  (VESK)", "mg C/kg", "ZP", single, 0, 0, 0, pore_class<&vesk_coupling::fom_class, 1>},
    {950, "C_FOM_mes", "FOM C in meso p.  (VESK)", "mg C/kg", "ZP", single, 0, 0, 0, pore_class<&vesk_coupling::fom_class, 2>},
    {960, "C_FOM_mac", "FOM C in macro p.  (VESK)", "mg C/kg", "ZP", single, 0, 0, 0, pore_class<&vesk_coupling::fom_class, 3>},
    {942, "C_ROM_mic", "ROM C in micro p.  (VESK)", "mg C/kg", "ZP", single, 0, 0, 0, pore_pool<7, 1>},
    {952, "C_ROM_mes", "ROM C in meso p.  (VESK)", "mg C/kg", "ZP", single, 0, 0, 0, pore_pool<7, 2>},
    {962, "C_ROM_mac", "ROM C in macro p.  (VESK)", "mg C/kg", "ZP", single, 0, 0, 0, pore_pool<7, 3>},
    {943, "C_AOM_mic", "AOM C in micro p.  (VESK)", "mg C/kg", "ZP", single, 0, 0, 0, pore_pool<6, 1>},
    {953, "C_AOM_mes", "AOM C in meso p.  (VESK)", "mg C/kg", "ZP", single, 0, 0, 0, pore_pool<6, 2>},
    {963, "C_AOM_mac", "AOM C in macro p.  (VESK)", "mg C/kg", "ZP", single, 0, 0, 0, pore_pool<6, 3>},
    // pore-space record: mean ages of its pools
    {908, "AOM_age", "AOM age (VESK)", "years", "MP", single, 0, 0, 0, pore_value<&vesk_coupling::aom_age>},
    {907, "ROM_age", "ROM age (VESK)", "years", "MP", single, 0, 0, 0, pore_value<&vesk_coupling::rom_age>},
    {906, "FOM_age", "FOM age (VESK)", "years", "MP", single, 0, 0, 0, pore_value<&vesk_coupling::fom_age>},
    {905, "aom_mes_ag", "AOM age in meso p. (VESK)", "years", "MP", single, 0, 0, 0, pore_age<6, 2>},
    {901, "doc_age", "DOC age (VESK)", "years", "MP", single, 0, 0, 0, pore_age<8, 1>},
    {902, "rom_mic_ag", "ROM age in micro p. (VESK)", "years", "ZP", single, 0, 0, 0, pore_age<7, 1>},
    {909, "rom_mac_ag", "ROM age in macro p. (VESK)", "years", "ZP", single, 0, 0, 0, pore_age<7, 3>},
    {900, "rom_mes_ag", "ROM age in meso p. (VESK)", "years", "ZP", single, 0, 0, 0, pore_age<7, 2>},
    {904, "aom_mic_ag", "AOM age in micro p. (VESK)", "years", "MP", single, 0, 0, 0, pore_age<6, 1>},
    {903, "aom_mac_ag", "AOM age in macro p. (VESK)", "years", "MP", single, 0, 0, 0, pore_age<6, 3>},
    {991, "DOC_t", "C in DOM totl. (VESK)", "mg C/kg", "ZP", single, 0, 0, 0, pore_row<8>},
    {992, "ROC_t", "C in ROM totl. (VESK)", "mg C/kg", "ZP", single, 0, 0, 0, pore_row<7>},
    {993, "AOC_t", "C in AOM totl. (VESK)", "mg C/kg", "ZP", single, 0, 0, 0, pore_row<6>},
    // the day state
    {103, "seepage", "GroundWaterRecharge", "mm", "FP", single, 0, 0, 0, state_value<&sysstat::grndwssrbldng>},
    {143, "WDF", "accum.WaterFluxDrain", "mm", "FP", single, 0, 0, 0, state_value<&sysstat::drain_flow>},
    {144, "NDF", "accum.NitrogFluxDrain", "kg/ha", "FP", single, 0, 0, 0, state_value<&sysstat::n_drain>},
    {101, "WBIL", "clim.Waterbil (not filled, always 0)", "mm", "FP", single, 0, 0, 0, weather_value<&syswett::kwbil>},
    {141, "TEMP", "air temp", "°C", "MP", single, 0, 0, 0, weather_value<&syswett::lt>},
    {128, "rain", "rainfall amount", "mm", "FP", weather, 0, 0, 0, precipitation},
    {102, "N_leach", "N-leached from profile", "kg/ha", "FP", single, 0, 0, 0, state_value<&sysstat::ninauswasch>},
    {106, "NGasLoss", "totl. gas. N-loss", "kg/ha", "FP", single, 0, 0, 0, state_value<&sysstat::ngfv>},
    {107, "N_MIN_S", "totl. N-Mineralisation", "kg/ha", "FP", single, 0, 0, 0, state_value<&sysstat::n_min>},
    {90, "C_AOS", "C in AOS (0-30cm)", "kg/ha", "ZP", layers, 1, 3, 0, status_layers<&statrec::aos>},
    {91, "C_SOS", "C in SOS (0-30cm)", "kg/ha", "ZP", layers, 1, 3, 0, status_layers<&statrec::sos>},
    {92, "CDEC", "decomposable carbon (0-30cm)", "kg/ha", "ZP", single, 0, 0, 0, decomposable_carbon},
    {93, "C_FOM", "C in FOM (0-30cm)", "kg/ha", "ZP", single, 0, 0, 0, fresh_om_carbon},
    {109, "SlWt_0_10", "soil water 0-100cm", "mm", "ZP", layers, 1, 10, 0, soil_water_layers},
    {108, "SlWt_0_3", "soil water 0-30cm", "mm", "ZP", layers, 1, 3, 0, soil_water_layers},
    {110, "SlT_0_3", "soil temp. 0-30cm", "°C", "MQ", layers, 1, 3, 0, status_layers<&statrec::botem>},
    {111, "N_SURF", "N on soil surface", "kg/ha", "ZP", single, 0, 0, 0, status_value<&statrec::nobfl>},
    {112, "NMIN_0_3", "Nmin 0-30cm", "kg/ha", "ZP", layers, 1, 3, 0, mineral_n_layers},
    {113, "NMIN_3_6", "Nmin 30-60cm", "kg/ha", "ZP", layers, 4, 6, 0, mineral_n_layers},
    {114, "NMIN_6_10", "Nmin 60-100cm", "kg/ha", "ZP", layers, 7, 10, 0, mineral_n_layers},
    {115, "SlWt_PRFL", "soil water (0-smax)", "mm", "ZP", profile, 0, 0, 0, soil_water_layers},
    {116, "NMIN_PRFL", "mineral N in soil profile (0-smax)", "kg/ha", "ZP", profile, 0, 0, 0, mineral_n_layers},
    {117, "N_FOM", "N in FOM", "kg/ha", "ZP", single, 0, 0, 0, fresh_om_nitrogen},
    {135, "C_REP_SUM", "C-REP-Flux", "kg/ha", "FP", single, 0, 0, 0, state_value<&sysstat::c_rep>},
    {119, "NI_MIN", "mineral N Input ", "kg/ha", "FP", single, 0, 0, 0, state_value<&sysstat::mDng_n>},
    {120, "NI_ORG", "organic N Input ", "kg/ha", "FP", single, 0, 0, 0, state_value<&sysstat::oDng_n>},
    {121, "NI_SYM", "N Input from symbiontic fix.", "kg/ha", "FP", single, 0, 0, 0, state_value<&sysstat::symb_n>},
    {122, "N_UPT", "N-uptake of crop", "kg/ha", "FP", single, 0, 0, 0, state_value<&sysstat::nupt>},
    {123, "NH4VT", "gaseous NH4-loss", "kg/ha", "FP", single, 0, 0, 0, state_value<&sysstat::nh4verl>},
    {124, "NSUMSYS", "total N in system", "kg/ha", "ZP", single, 0, 0, 0, state_value<&sysstat::n_system>},
    {125, "N_M_SUMSYS", "total mineral N in system", "kg/ha", "ZP", single, 0, 0, 0, state_value<&sysstat::n_min_system>},
    {126, "M_INFILT", "Infilt. rain", "mm", "FP", single, 0, 0, 0, state_value<&sysstat::Infilt>},
    {127, "M_cover", "crop coverage", "-", "MP", single, 0, 0, 0, status_value<&statrec::bedgrd>},
    {100, "RAIN_K", "corrected rain", "mm", "FP", single, 0, 0, 0, weather_value<&syswett::niedk>},
    {129, "PET_SUM", "pot. evapotr.", "mm", "FP", single, 0, 0, 0, weather_value<&syswett::pet>},
    {142, "AET_SUM", "act. avapotr.", "mm", "FP", single, 0, 0, 0, state_value<&sysstat::aet>},
    {146, "ASE_SUM", "surf. evap. from snow and interz.", "mm", "FP", single, 0, 0, 0, state_value<&sysstat::ae_srf>},
    {130, "S_TRANSP", "transpiration", "mm", "FP", single, 0, 0, 0, weather_value<&syswett::trans>},
    {140, "WSAS", "water storage above soil ", "mm", "ZP", single, 0, 0, 0, water_above_soil},
    // the cycle's management results of the day
    {201, "N_off_crop", "N-offtake by crop", "kg/ha", "FP", single, 0, 0, 0, management_result<&result_sources::day_net_n>},
    {202, "N_upt_crop", "N-uptake by crop", "kg/ha", "FP", single, 0, 0, 0, management_result<&result_sources::day_harvest_n>},
    {203, "Nupt_BPR", "by-product: N-uptake", "kg/ha", "FP", single, 0, 0, 0, management_result<&result_sources::day_residue_n>},
    {204, "Nupt_CrRes", "crop residues: N-uptake", "kg/ha", "FP", single, 0, 0, 0, management_result<&result_sources::day_crop_res_n>},
    {0, "_dummy", "_dummy", "?", "FP", base, 0, 0, 0, constant_dummy, no_marker},
    // The terms that close the water balance from the result table; they
    // follow the dummy, as they do in a database that start-up completes.
    {147, "RUNOFF", "surface runoff", "mm", "FP", single, 0, 0, 0, state_value<&sysstat::obflflux>},
    {148, "OM_WATER", "water of organic amendments", "mm", "FP", single, 0, 0, 0, management_result<&result_sources::day_om_water>},
    {149, "W_STORE", "water in snow, canopy, pond and deep storage", "mm", "ZP", single, 0, 0, 0, water_stores},
    // What left the CO2 column through the surface; 999 holds it only in the
    // trace-gas mode.
    {994, "CO2_emis", "CO2-emission from the soil surface (TGM)", "kg/ha CO2", "FP", single, 0, 0, 0, co2_column_emission},
};

static_assert(std::size(registry) == 106);

}  // namespace


namespace {

// Units and long names that earlier versions registered and that did not say
// what the value holds: carbon of the pore-space pools, in mg C per kg of
// soil (their total / 10000 is the topsoil's carbon in per cent), their N in
// mg N/kg, their ages in years; the pools of the turnover in kg C/ha; NO in
// kg N/ha; load index and crop cover as shares; the stability index as log10
// of a pressure in kPa.
constexpr definition_mend mends[] = {
    {998, "m³/m²", nullptr},  {702, "g/cm³", nullptr}, {703, "g/cm³", nullptr},  {937, "cm", nullptr},
    {938, "cm", nullptr},     {936, "cm", nullptr},    {935, "cm", nullptr},     {927, "cm", nullptr},
    {928, "cm", nullptr},     {926, "cm", nullptr},    {925, "cm", nullptr},     {934, "cm", nullptr},
    {933, "cm", nullptr},     {932, "cm", nullptr},    {931, "cm", nullptr},     {924, "cm", nullptr},
    {923, "cm", nullptr},     {922, "cm", nullptr},    {921, "cm", nullptr},     {920, "cm", nullptr},
    {929, "cm", nullptr},     {930, "cm", nullptr},    {990, "cm", nullptr},     {940, "cm", nullptr},
    {950, "cm", nullptr},     {960, "cm", nullptr},    {942, "cm", nullptr},     {952, "cm", nullptr},
    {962, "cm", nullptr},     {943, "cm", nullptr},    {953, "cm", nullptr},     {963, "cm", nullptr},
    {908, "cm", nullptr},     {907, "cm", nullptr},    {906, "cm", nullptr},     {905, "cm", nullptr},
    {901, "cm", nullptr},     {902, "cm", nullptr},    {909, "cm", nullptr},     {900, "cm", nullptr},
    {904, "cm", nullptr},     {903, "cm", nullptr},    {991, "cm", nullptr},     {992, "cm", nullptr},
    {993, "cm", nullptr},     {90, "dt/ha", nullptr},  {91, "dt/ha", nullptr},   {127, "d", nullptr},
    {999, nullptr, "CO2-emission"},                    {101, nullptr, "clim.Waterbil"},
};

}  // namespace

std::span<const registry_entry> result_registry_table() { return registry; }

bool result_definitions_outdated() { return result_definitions_outdated(result_registry_table(), mends); }

void mend_result_definitions() { mend_result_definitions(result_registry_table(), mends); }

void register_results() { register_results(result_registry_table()); }

bool result_definitions_missing() { return result_definitions_missing(result_registry_table()); }
