// A stand-in for the outside grassland-population library, for the tests:
// it exports the 108 entry points under their names without "_", logs each
// call with its arguments, and simulates a small deterministic community.
//
// Environment, read at every _loadParameter (the start of a set-up):
//   GORVO_PDX_LOG        file that gets one line per call: the name and the
//                        arguments, blank-separated (doubles with 17 digits)
//   GORVO_PDX_PFT_EXTRA  added to the count _getNumberPFT returns
//   GORVO_PDX_FIX        fixed stand values "cover=1.3;rooting=0.04;height=40"
//                        (any of them) in place of the simulated ones
//
// The community: each species' biomass grows with temperature, irradiance
// and the water of the rooted layers towards a common capacity; cover,
// height, individuals and rooting depth follow the biomass; a fixed share of
// the biomass falls as litter each day (green, woody, below ground), and the
// roots take a fixed share of the plant-available water and of the nitrate
// handed in. Carbon is in units of 10^7 kg C/ha, heights in cm, depths in m.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crops/pradomix_entry_points.h"

// Expands the list of entry points into declarations with C linkage and default visibility. The
// definitions below take both from here, which is why they carry no extern "C" of their own.
#define PDX_ENTRY(name, result, args, called) extern "C" __attribute__((visibility("default"))) result name args;
PDX_ENTRY_POINTS
#undef PDX_ENTRY

namespace {

using i32 = std::int32_t;

// Size of the species array; setNumberPFT clamps the count to it, so loops over the species stay
// inside.
constexpr int max_species = 64;
// Size of the layer arrays. Setters ignore a layer index outside 0 to 19, and getters return 0 for
// it.
constexpr int max_layers = 20;
constexpr double capacity = 4.0e-4;  // community biomass at full growth

// One species. biomass is what the results are derived from; setSeedPoolNumber gives it its start
// value and grow() changes it. cut_pending stays set until a grow() with a valid cutting height
// has handled it.
struct species_state {
  double seed_pool = 0;
  double max_height = 0.5;  // m
  double biomass = 0;
  int cut_pending = 0;
};

// Everything the entry points share: the log, the test overrides, the inputs last handed in and
// the results of the last grow().
struct community {
  FILE* log = nullptr;
  std::string log_path;
  int pft_extra = 0;
  // Negative means "not fixed", so that 0 can be used as a fixed value.
  double fix_cover = -1, fix_rooting = -1, fix_height = -1;

  i32 n_pft = 0;
  std::array<species_state, max_species> sp{};
  double soil_depth = 1.0;  // m
  double time = 0, time_step = 1.0 / 365;
  double temperature = 0, irradiance = 0, precipitation = 0, pet = 0;
  std::array<double, max_layers> water{}, pwp{}, fc{}, nitrate{};
  // Results per layer, written anew by each grow() and read by the getters until the next one.
  std::array<double, max_layers> water_uptake{}, n_uptake{}, root_litter{};
  double green_litter = 0, woody_litter = 0;
  // Sum of the nitrogen uptake since loadParameter; grow() adds to it and does not reset it.
  double n_shoot = 0;
  // Cutting height in cm, compared with species_height; negative until setLogMinimum is called,
  // and till then no cut is made.
  double log_minimum = -1;
};

// The entry points take no handle, so there is one community per loaded library.
community c;

void read_environment() {
  const char* path = std::getenv("GORVO_PDX_LOG");
  const std::string wanted = path ? path : "";
  // The file is reopened only when the path changes, so several set-ups with one path go on in the
  // same file. It is opened for appending: lines from before stay. If it cannot be opened, log is
  // null and log_call writes nothing.
  if (wanted != c.log_path) {
    if (c.log) std::fclose(c.log);
    c.log = wanted.empty() ? nullptr : std::fopen(wanted.c_str(), "a");
    c.log_path = wanted;
  }
  const char* extra = std::getenv("GORVO_PDX_PFT_EXTRA");
  c.pft_extra = extra ? std::atoi(extra) : 0;
  // Cleared at each set-up, so a value fixed for an earlier one does not live on.
  c.fix_cover = c.fix_rooting = c.fix_height = -1;
  if (const char* fix = std::getenv("GORVO_PDX_FIX")) {
    std::string t = fix;
    // For "cover=1.3;height=40" the first item ends at the semicolon at index 9 and the next
    // starts at 10. Items without "=" and unknown keys are passed over, and the last item needs no
    // semicolon.
    for (std::size_t at = 0; at < t.size();) {
      std::size_t end = t.find(';', at);
      if (end == std::string::npos) end = t.size();
      const std::string item = t.substr(at, end - at);
      const std::size_t eq = item.find('=');
      if (eq != std::string::npos) {
        const std::string key = item.substr(0, eq);
        const double v = std::strtod(item.c_str() + eq + 1, nullptr);
        if (key == "cover") c.fix_cover = v;
        if (key == "rooting") c.fix_rooting = v;
        if (key == "height") c.fix_height = v;
      }
      at = end + 1;
    }
  }
}

void put(std::string& line, i32 v) { line += " " + std::to_string(v); }
// 17 significant digits are enough to read the same double back, so a test can compare logged
// values exactly.
void put(std::string& line, double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, " %.17g", v);
  line += buf;
}

template <class... A>
void log_call(const char* name, A... args) {
  if (!c.log) return;
  std::string line = name;
  (put(line, args), ...);
  line += "\n";
  std::fputs(line.c_str(), c.log);
  // Flushed after each line, so the log can be read while the program still runs and is complete
  // up to the last call after a crash.
  std::fflush(c.log);
}

// Indices start at 0 and must lie below the count set by setNumberPFT; before that call no species
// is valid.
bool valid_species(i32 k) { return k >= 0 && k < c.n_pft && k < max_species; }
bool valid_layer(i32 j) { return j >= 0 && j < max_layers; }

double total_biomass() {
  double s = 0;
  for (i32 k = 0; k < c.n_pft && k < max_species; ++k) s += c.sp[k].biomass;
  return s;
}

// A biomass of 1.5e-4 is a cover of 1. At the full capacity of 4.0e-4 the covers add up to about
// 2.67, so users that need a share of the ground cap the sum at 1.
double species_cover(i32 k) { return valid_species(k) ? c.sp[k].biomass / 1.5e-4 : 0; }
// Height in cm, rising towards max_height without reaching it. With the default of 0.5 m and a
// biomass of 1.0e-4 it is half of that, 25 cm.
double species_height(i32 k) {
  if (!valid_species(k)) return 0;
  const species_state& s = c.sp[k];
  return 100 * s.max_height * s.biomass / (s.biomass + 1.0e-4);
}
// A fixed value replaces only the figure for the stand; species_cover goes on following the
// biomass. The same holds for the fixed height below.
double stand_cover() {
  if (c.fix_cover >= 0) return c.fix_cover;
  double s = 0;
  for (i32 k = 0; k < c.n_pft && k < max_species; ++k) s += species_cover(k);
  return s;
}
double stand_height() {
  if (c.fix_height >= 0) return c.fix_height;
  const double b = total_biomass();
  // Leaves before the division by the total biomass, which is 0 for a bare stand.
  if (b <= 0) return 0;
  double h = 0;
  // Mean of the species' heights weighted with their biomass, so a tall species with little
  // biomass counts little.
  for (i32 k = 0; k < c.n_pft && k < max_species; ++k) h += species_height(k) * c.sp[k].biomass / b;
  return h;
}
// From 0.1 m without biomass to 1.0 m at capacity, but not below the soil: half the capacity gives
// 0.55 m. A fixed value is taken as it is, without the limit of the soil depth.
double stand_rooting() {
  if (c.fix_rooting >= 0) return c.fix_rooting;
  return std::min(c.soil_depth, 0.1 + 0.9 * total_biomass() / capacity);
}
// Layers are 0.1 m thick and a layer begun counts in full: 0.55 m are 6 layers, a fixed 0.04 m is
// 1, a fixed 0 is none.
int rooted_layers() { return std::clamp(static_cast<int>(std::ceil(stand_rooting() * 10)), 0, max_layers); }

// One step of the simulation with the weather and soil values last set. The growth rate comes from
// the state before the step; then each species is cut, grows and loses litter, and the uptake is
// worked out from the stand that results.
void grow() {
  // Temperature factor: 0 up to 3 degrees, 0.5 at 13, 1 from 23 on.
  const double ft = std::clamp((c.temperature - 3) / 20, 0.0, 1.0);
  // Light factor: 0 in the dark, 0.5 at an irradiance of 150, approaching 1 beyond.
  const double fr = c.irradiance / (c.irradiance + 150);
  // At least one layer, since fw is divided by n and a fixed rooting depth of 0 gives no layer.
  const int n = std::max(rooted_layers(), 1);
  double fw = 0;
  for (int j = 0; j < n; ++j) {
    // Water of the layer as a share of the range between pwp and fc. Where fc does not exceed pwp
    // the layer counts 0, which avoids a division by zero, for instance before the soil values are
    // set.
    const double span = c.fc[j] - c.pwp[j];
    fw += span > 0 ? std::clamp((c.water[j] - c.pwp[j]) / span, 0.0, 1.0) : 0;
  }
  fw /= n;
  const double total = total_biomass();
  // Growth slows as the stand fills up: at half the capacity it is at most 0.04 of the biomass.
  // Above the capacity it is 0, not negative. The rate is fixed before the loop, so the order of
  // the species does not matter.
  const double g = 0.08 * ft * fr * fw * std::max(0.0, 1 - total / capacity);

  c.green_litter = c.woody_litter = 0;
  c.root_litter.fill(0);
  double below = 0;
  for (i32 k = 0; k < c.n_pft && k < max_species; ++k) {
    species_state& s = c.sp[k];
    if (s.cut_pending && c.log_minimum >= 0) {
      const double h = species_height(k);
      // Scales the biomass by the ratio of the heights: at 25 cm and a cutting height of 5 cm a
      // fifth is left. A species no taller than the cutting height keeps its biomass, but its mark
      // is cleared as well.
      if (h > c.log_minimum) s.biomass *= c.log_minimum / h;
      s.cut_pending = 0;
    }
    s.biomass += g * s.biomass;
    // Taken from the biomass after growth. The shares 0.6, 0.2 and 0.2 add up to 1 and split it
    // into green, woody and below-ground litter; a biomass of 1.0e-4 sheds 4.0e-7, of which
    // 1.08e-7 is reported as green.
    const double litter = 0.004 * s.biomass;
    s.biomass -= litter;
    c.green_litter += 0.6 * 0.45 * litter;
    c.woody_litter += 0.2 * 0.45 * litter;
    below += 0.2 * 0.45 * litter;
  }
  // Counted again because the biomass, and with it the rooting depth, has changed since n was
  // taken. With at least one layer the below-ground litter always has a place to go.
  const int rooted = std::max(rooted_layers(), 1);
  for (int j = 0; j < rooted; ++j) c.root_litter[j] = below / rooted;

  // Capped, so that a stand cover above 1, such as a fixed 1.3, does not raise the uptake further.
  const double cover = std::min(stand_cover(), 1.0);
  // Cleared in all layers first: the roots may reach fewer layers than in the last step, and old
  // values would remain below them.
  c.water_uptake.fill(0);
  c.n_uptake.fill(0);
  // Here no layer is forced: with a fixed rooting depth of 0 nothing is taken up. The uptake is
  // only reported; c.water and c.nitrate keep what was handed in until the caller sets them again.
  for (int j = 0; j < rooted_layers(); ++j) {
    c.water_uptake[j] = 0.02 * cover * ft * std::max(0.0, c.water[j] - c.pwp[j]);
    c.n_uptake[j] = 0.03 * cover * ft * std::max(0.0, c.nitrate[j]);
    c.n_shoot += c.n_uptake[j];
  }
}

}  // namespace

// ---- set-up and time --------------------------------------------------------------

void loadParameter() {
  // Comes before log_call, so that the line of this very call already goes to the file now asked
  // for.
  read_environment();
  // Species, time, nitrogen sum and cutting height start afresh; weather, soil values and the time
  // step keep what was set last. As the count is 0 again, setNumberPFT has to come before the
  // setters that store a value for a species.
  c.n_pft = 0;
  c.sp = {};
  c.time = 0;
  c.n_shoot = 0;
  c.log_minimum = -1;
  log_call("loadParameter");
}
void init() { log_call("init"); }
// Works with the inputs set before the call, so weather, soil and cuts of a day must be handed in
// first. The clock then stands at the end of the step, t plus the time step.
void step(double t) {
  log_call("step", t);
  grow();
  c.time = t + c.time_step;
}
// Leaves the log file open, so later calls are still logged.
void gclose() { log_call("gclose"); }
void setTimeStart(double t) { log_call("setTimeStart", t); }
void setTimeStep(double t) {
  log_call("setTimeStep", t);
  c.time_step = t;
}
void setTimeEnd(double t) { log_call("setTimeEnd", t); }
void setSizeClass(double v) { log_call("setSizeClass", v); }
void setHeightLayerWidth(double v) { log_call("setHeightLayerWidth", v); }
void setSimulationArea(double v) { log_call("setSimulationArea", v); }
void setPatchSize(double v) { log_call("setPatchSize", v); }
void setStochasticity(i32 v) { log_call("setStochasticity", v); }
void setRandomInit(i32 a, i32 b) { log_call("setRandomInit", a, b); }
void setClimateModules(i32 a, i32 b, i32 d, i32 e, i32 f, i32 g) { log_call("setClimateModules", a, b, d, e, f, g); }
void setRespirationQ10TemperatureBasis(double v) { log_call("setRespirationQ10TemperatureBasis", v); }
void setRespirationQ10TemperatureRef(double v) { log_call("setRespirationQ10TemperatureRef", v); }

// ---- weather and soil -------------------------------------------------------------

void setPrecipitation(i32 day, double v) {
  // The day is only logged; the value holds for the steps that follow until it is set again. The
  // other weather setters do the same.
  log_call("setPrecipitation", day, v);
  c.precipitation = v;
}
void setIrradiance(i32 day, double v, double hours) {
  log_call("setIrradiance", day, v, hours);
  c.irradiance = v;
}
void setTemperature(i32 day, double v) {
  log_call("setTemperature", day, v);
  c.temperature = v;
}
void setPotentialEvapoTranspiration(i32 day, double v) {
  log_call("setPotentialEvapoTranspiration", day, v);
  c.pet = v;
}
void setDisturbanceModuls(i32 a, i32 b, i32 d) {
  log_call("setDisturbanceModuls", a, b, d);
  // Marks all species slots, whatever the current count. A later call with d = 0 before the next
  // step takes the mark back.
  for (auto& s : c.sp) s.cut_pending = d;
}
void setLogMinimum(double v) {
  log_call("setLogMinimum", v);
  c.log_minimum = v;
}
// The value comes first and the layer second, unlike the weather and species setters, which begin
// with the index. The same order holds for setFC, setSoilWater and setSoilNitrogen.
void setPWP(double v, i32 j) {
  log_call("setPWP", v, j);
  if (valid_layer(j)) c.pwp[j] = v;
}
void setFC(double v, i32 j) {
  log_call("setFC", v, j);
  if (valid_layer(j)) c.fc[j] = v;
}
void setSoilDepth(double v) {
  log_call("setSoilDepth", v);
  c.soil_depth = v;
}
void setSoilWater(double v, i32 j) {
  log_call("setSoilWater", v, j);
  if (valid_layer(j)) c.water[j] = v;
}
void setSoilNitrogen(double v, i32 j) {
  log_call("setSoilNitrogen", v, j);
  if (valid_layer(j)) c.nitrate[j] = v;
}

// ---- species parameters -----------------------------------------------------------

void setWaterUseEfficiency(i32 k, double v) { log_call("setWaterUseEfficiency", k, v); }
void setNitrogenUseEfficiency(i32 k, double v) { log_call("setNitrogenUseEfficiency", k, v); }
void setCNShootPFT(i32 k, double v) { log_call("setCNShootPFT", k, v); }
void setSeedInvestPerTree(i32 k, double v) { log_call("setSeedInvestPerTree", k, v); }
void setSeedMort(i32 k, double v) { log_call("setSeedMort", k, v); }
void setReproduceMinSize(i32 k, double v) { log_call("setReproduceMinSize", k, v); }
void setEstablishMinSize(double v) { log_call("setEstablishMinSize", v); }
void setBasicMortality(i32 k, double v) { log_call("setBasicMortality", k, v); }
void setMaxHeight(i32 k, double v) {
  log_call("setMaxHeight", k, v);
  // A height of 0 or less is logged but not taken, which leaves the default of 0.5 m.
  if (valid_species(k) && v > 0) c.sp[k].max_height = v;
}
void setOverlappingFactor(i32 k, double v) { log_call("setOverlappingFactor", k, v); }
void setAllocationRate(i32 k, double v) { log_call("setAllocationRate", k, v); }
void setGerminationRate(i32 k, double v) { log_call("setGerminationRate", k, v); }
void setEmergenceTime(i32 k, double v) { log_call("setEmergenceTime", k, v); }
void setHeightDiameterRelation(i32 k, double v, double w) { log_call("setHeightDiameterRelation", k, v, w); }
void setLAIDiameterRelation(i32 k, double v) { log_call("setLAIDiameterRelation", k, v); }
void setFormFactorDiameterRelation(i32 k, double v) { log_call("setFormFactorDiameterRelation", k, v); }
void setLeafLifeSpan(i32 k, double v) { log_call("setLeafLifeSpan", k, v); }
void setMaxPhotosynthesis(i32 k, double v) { log_call("setMaxPhotosynthesis", k, v); }
void setAlpha(i32 k, double v) { log_call("setAlpha", k, v); }
void setGrowthRespiration(double v) { log_call("setGrowthRespiration", v); }
void setMaintenanceRespiration(double v) { log_call("setMaintenanceRespiration", v); }
void setLightExtinctionCoefficient(i32 k, double v) { log_call("setLightExtinctionCoefficient", k, v); }
void setShootRootRelation(i32 k, double v, double w) { log_call("setShootRootRelation", k, v, w); }
void setRootDepthShootRelation(i32 k, double v, double w) { log_call("setRootDepthShootRelation", k, v, w); }
void setRootLifeSpan(i32 k, double v) { log_call("setRootLifeSpan", k, v); }
void setSpecificRootLength(i32 k, double v) { log_call("setSpecificRootLength", k, v); }
void setLifeSpan(i32 k, i32 v) { log_call("setLifeSpan", k, v); }
void setNitrogenFixing(i32 k, i32 v) { log_call("setNitrogenFixing", k, v); }
void setSeedPoolNumber(i32 k, double v) {
  log_call("setSeedPoolNumber", k, v);
  // Sets the biomass anew rather than adding to it: 100 per cent give 1.0e-5, that is 100 kg C/ha.
  // Growth is proportional to biomass, so a species left at 0 stays there.
  if (valid_species(k)) {
    c.sp[k].seed_pool = v;
    c.sp[k].biomass = 1.0e-7 * v;  // 10 kg C/ha per per cent
  }
}
void setLightTransmission(double v) { log_call("setLightTransmission", v); }
void setSowDate(i32 k, i32 d) { log_call("setSowDate", k, d); }
void setNumberPFT(i32 n) {
  log_call("setNumberPFT", n);
  // Raises the range that valid_species accepts; the log above keeps the number as it was handed
  // in.
  c.n_pft = std::clamp(n, 0, max_species);
}

// ---- results ------------------------------------------------------------------------

double getTimeStart() { return log_call("getTimeStart"), 0.0; }
double getCurrentTime() { return log_call("getCurrentTime"), c.time; }
double getSizeClass() { return log_call("getSizeClass"), 0.05; }
double getRespirationQ10TemperatureBasis() { return log_call("getRespirationQ10TemperatureBasis"), 0.0; }
double getRespirationQ10TemperatureRef() { return log_call("getRespirationQ10TemperatureRef"), 0.0; }
double getPWP(i32 j) { return log_call("getPWP", j), valid_layer(j) ? c.pwp[j] : 0.0; }
double getFC(i32 j) { return log_call("getFC", j), valid_layer(j) ? c.fc[j] : 0.0; }
double getSoilWater(i32 j) { return log_call("getSoilWater", j), valid_layer(j) ? c.water[j] : 0.0; }
// The uptake is not split by species: k is logged, and the layer's whole uptake is returned for
// any k. getSoilNitrogenUptake works alike.
double getSoilWaterUptake(i32 j, i32 k) {
  return log_call("getSoilWaterUptake", j, k), valid_layer(j) ? c.water_uptake[j] : 0.0;
}
double getSoilNitrogen(i32 j) { return log_call("getSoilNitrogen", j), valid_layer(j) ? c.nitrate[j] : 0.0; }
double getSoilNitrogenUptake(i32 j, i32 k) {
  return log_call("getSoilNitrogenUptake", j, k), valid_layer(j) ? c.n_uptake[j] : 0.0;
}
// With GORVO_PDX_PFT_EXTRA the answer differs from the count in use, while the simulation itself
// keeps to c.n_pft.
i32 getNumberPFT() { return log_call("getNumberPFT"), c.n_pft + c.pft_extra; }
double getBiomass() { return log_call("getBiomass"), total_biomass(); }
double getBiomassPFT(i32 k) { return log_call("getBiomassPFT", k), valid_species(k) ? c.sp[k].biomass : 0.0; }
// Green 0.7 and brown 0.3 add up to the total biomass, for the stand as for each species.
double getBiomassGreen() { return log_call("getBiomassGreen"), 0.7 * total_biomass(); }
double getBiomassGreenPFT(i32 k) {
  return log_call("getBiomassGreenPFT", k), valid_species(k) ? 0.7 * c.sp[k].biomass : 0.0;
}
double getBiomassBrown() { return log_call("getBiomassBrown"), 0.3 * total_biomass(); }
double getBiomassBrownPFT(i32 k) {
  return log_call("getBiomassBrownPFT", k), valid_species(k) ? 0.3 * c.sp[k].biomass : 0.0;
}
double getSizeSum() { return log_call("getSizeSum"), total_biomass(); }
double getSizeSumPFT(i32 k) { return log_call("getSizeSumPFT", k), valid_species(k) ? c.sp[k].biomass : 0.0; }
double getAverageCommunityHeight() { return log_call("getAverageCommunityHeight"), stand_height(); }
double getMaxCommunityHeight() {
  log_call("getMaxCommunityHeight");
  double h = 0;
  // Always from the simulated heights; a fixed height changes only the average above.
  for (i32 k = 0; k < c.n_pft && k < max_species; ++k) h = std::max(h, species_height(k));
  return h;
}
double getMaxCommunityHeightPFT(i32 k) { return log_call("getMaxCommunityHeightPFT", k), species_height(k); }
double getCover() { return log_call("getCover"), stand_cover(); }
double getCoverPFT(i32 k) { return log_call("getCoverPFT", k), species_cover(k); }
double getCoverGreenPFT(i32 k) { return log_call("getCoverGreenPFT", k), 0.7 * species_cover(k); }
double getCoverGreen() { return log_call("getCoverGreen"), 0.7 * stand_cover(); }
i32 getNumberIndividuals() {
  log_call("getNumberIndividuals");
  i32 n = 0;
  // Rounded for each species before adding, so the sum agrees with getNumberIndividualsPFT. A
  // cover of 0.5 counts as 50 individuals.
  for (i32 k = 0; k < c.n_pft && k < max_species; ++k) n += static_cast<i32>(std::lround(100 * species_cover(k)));
  return n;
}
i32 getNumberIndividualsPFT(i32 k) {
  return log_call("getNumberIndividualsPFT", k), static_cast<i32>(std::lround(100 * species_cover(k)));
}
// Cannot exceed 3, since the cover is capped at 1 first.
double getLAI() { return log_call("getLAI"), 3 * std::min(stand_cover(), 1.0); }
double getSpaceLimitationPFT(i32 k) { return log_call("getSpaceLimitationPFT", k), 0.0; }
double getRootingDepth() { return log_call("getRootingDepth"), stand_rooting(); }
// Every valid species has the rooting depth of the stand, a fixed one included.
double getRootingDepthPFT(i32 k) { return log_call("getRootingDepthPFT", k), valid_species(k) ? stand_rooting() : 0.0; }
double getIrradiancePFT(i32 k) { return log_call("getIrradiancePFT", k), c.irradiance; }
double getRWPFT(i32 k) { return log_call("getRWPFT", k), 0.0; }
double getRNPFT(i32 k) { return log_call("getRNPFT", k), 0.0; }
double getRSPFT(i32 k) { return log_call("getRSPFT", k), 0.0; }
double getNShoot() { return log_call("getNShoot"), c.n_shoot; }
double getMSW() { return log_call("getMSW"), 0.0; }
double getC_AGLitter_Green() { return log_call("getC_AGLitter_Green"), c.green_litter; }
double getC_AGLitter_Woody() { return log_call("getC_AGLitter_Woody"), c.woody_litter; }
double getTreeRecord(i32 k) { return log_call("getTreeRecord", k), 0.0; }
// One cohort for each species, without the extra count that getNumberPFT adds.
i32 getNumberCohorts() { return log_call("getNumberCohorts"), c.n_pft; }
// The layers' values add up to the below-ground litter of the last step, as grow() spreads it
// evenly over the rooted layers.
double getC_BGLitter(i32 j) { return log_call("getC_BGLitter", j), valid_layer(j) ? c.root_litter[j] : 0.0; }
double getPB() { return log_call("getPB"), 0.0; }
double getVegetationRespiration() { return log_call("getVegetationRespiration"), 0.0; }
double getDeadwoodRespiration() { return log_call("getDeadwoodRespiration"), 0.0; }
double getNEE() { return log_call("getNEE"), 0.0; }
double getNRoot() { return log_call("getNRoot"), 0.0; }
