/*
 * Runs a species-rich grassland sward by driving one outside simulation library through a
 * process-wide table of function pointers. Creating the crop loads and binds the library, reads
 * the population and its species from the database, passes them on and initialises the community.
 * Each day then hands over weather and soil, steps the library once and books the litter, water
 * and nitrogen it returns into the soil state. Daily species values collect in memory and reach
 * the database in batches, with a hook that also writes them on a fatal error. Since table,
 * community and held-rows pointer are shared, the code relies on one such crop at a time.
 */
#include "crops/pradomix_coupling.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>

#include "frame/fatal_error.h"
#include "frame/job_record.h"
#include "frame/message_dialog.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_options.h"
#include "frame/weather.h"
#include "platform/dynlib.h"
#include "soil/mulch.h"
#include "soil/soil_profile.h"
#include "soil/soil_water.h"

namespace platform = gorvo::platform;

// All pointers stay null until load_grassland_lib has run. The crop's methods call through the
// table without a null check, except for gclose, so loading must come first.
pdx_entry_table pdx;

namespace {

// Highest usable index in ks.ops, whose slots are counted from 1 here.
constexpr int max_fractions = 6;
// Library carbon to kg C/ha.
constexpr double carbon_unit = 10000000.0;

// Day length by the sun's revolution angle and declination.
constexpr double rev_a = 0.2163108, rev_b = 0.9671396, rev_c = 0.0086;
constexpr int rev_day = 186;               // day of the year of the revolution angle's origin
constexpr double decl_max_sin = 0.39795;   // sine of the earth's tilt
constexpr double sunrise_angle = 0.014543828656868749;  // rad: the sun's centre below the horizon at sunrise
constexpr double hours_per_radian = 7.639437268410976;  // 24 / pi

// The library's stand.
constexpr double size_class = 0.05;
constexpr double height_layer_width = 0.01;
constexpr double time_end = 999999.0;
constexpr double sowing_day_hours = 12.0;  // day length handed in for the sowing day
constexpr double log_minimum = 10.0;

// Irradiance handed to the library.
constexpr double umol_per_joule = 4.452;   // photons per joule of global radiation
constexpr double par_share = 0.5;          // photosynthetically active share

constexpr double cut_height = 10;     // cm; a cut takes what stands above
constexpr double mulch_share = 0.33;  // of a cut left on the field, carbon going to the mulch
constexpr double n_keep = 1;          // kg N/ha of nitrate a layer keeps from the library

// The string is built on first use, so it exists whatever the order in which static objects start
// up. It is empty until set_program_directory is called.
std::string& program_dir() {
  static std::string dir;
  return dir;
}

// Each library file is opened once per process and stays open until the
// program ends: a community lives inside it, and unloading it under a
// caller that still holds its entry points would be fatal.
platform::shared_library& library_at(const std::string& path) {
  // A path seen for the first time gets a default entry that is not yet open, so the caller has to
  // test is_open. Map entries do not move when others are added, which keeps the returned
  // reference valid.
  static std::map<std::string, platform::shared_library> open;
  return open[path];
}

// Upper and lower case count the same, so "X.SO" passes too. The cast to unsigned char is needed
// because tolower is undefined for negative char values.
bool ends_with_so(const std::string& name) {
  if (name.size() < 3) return false;
  std::string tail = name.substr(name.size() - 3);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".so";
}

// The detail travels in the global subtext, which therefore has to be set before fatal_error is
// called.
[[noreturn]] void library_failure(const std::string& detail) {
  subtext = " " + detail;
  fatal_error(1);
}

// Without a water object there are 0 layers and the layer loops do nothing. The cap of 20 bounds
// every layer index used with the state arrays in this crop.
int soil_layers() { return water_obj ? std::clamp(water_obj->n_lay, 0, 20) : 0; }

// Month and day are padded to two digits; write_results depends on that when it recognises the
// year end by the text "-12-31".
std::string iso_date(int day, int year) {
  const calendar_date d = calendar_of_day(day, year);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

bool debug_sheet_on() { return prmdlgf.dbg_table == "PDX" && xla.active(); }

// Turns a missing run context into an exception instead of a null dereference in the daily step.
TEssGvoConnex& run_context() {
  if (!ess_connex) throw std::logic_error("the grassland-population crop runs only inside a run");
  return *ess_connex;
}

}  // namespace

// ---- the library -------------------------------------------------------------------

void set_program_directory(const std::string& dir) { program_dir() = dir; }

const std::string& program_directory() { return program_dir(); }

// A variable that is set but empty counts as not set. Without a program directory the bare file
// name is returned, which load_grassland_lib then looks for in ".".
std::string pradomix_library_path() {
  if (const char* p = std::getenv("GORVO_PRADOMIX"); p && *p) return p;
  const std::string& dir = program_dir();
  if (dir.empty()) return "forpradomix.so";
  return dir.back() == '/' ? dir + "forpradomix.so" : dir + "/forpradomix.so";
}

// Splits the path for the loader: "/opt/g/forpradomix.so" becomes folder "/opt/g" and stem
// "forpradomix". A name that does not end in .so is never opened and takes the same failure route
// as a file that cannot be loaded. A library already open skips this part and is only bound again.
void load_grassland_lib(const std::string& path) {
  platform::shared_library& lib = library_at(path);
  if (!lib.is_open()) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string stem = slash == std::string::npos ? path : path.substr(slash + 1);
    bool opened = false;
    if (ends_with_so(stem)) {
      stem.resize(stem.size() - 3);
      opened = lib.open(folder, stem);
    }
    if (!opened) {
      ok_dialog_inform("DLL konnte nicht geladen werden.", "PRADOMIX error");
      library_failure(path);
    }
  }
  // Binding goes into a local table that replaces pdx only after every required name was found, so
  // pdx is never left half filled.
  pdx_entry_table bound;
// Each list entry expands to one lookup, cast to the type the list gives, and one check. An entry
// whose called flag is false may stay null without ending the run.
#define PDX_ENTRY(name, result, args, called)                                        \
  bound.name = lib.function<result(*) args>("_" #name);                              \
  if ((called) && !bound.name) library_failure(path + ": _" #name " missing");
  PDX_ENTRY_POINTS
#undef PDX_ENTRY
  pdx = bound;
}

// The day index may run on over the years because the tangent repeats every pi / 0.0086, about
// 365.3 days. With the sun over the equator (delta 0) and latitude 0, x is about 0.0145 and the
// result about 12.11 hours, a little over 12 because of the sunrise angle.
double forsythe_day_length(int day, double latitude) {
  const double theta = rev_a + 2 * std::atan(rev_b * std::tan(rev_c * (day - rev_day)));
  const double delta = std::asin(decl_max_sin * std::cos(theta));
  const double l = latitude * std::numbers::pi / 180;
  double x = (std::sin(sunrise_angle) + std::sin(l) * std::sin(delta)) / (std::cos(l) * std::cos(delta));
  // Near the poles x can leave the range of acos, which would give NaN. Clamping gives 24 hours
  // for x = 1 (the sun never sets) and 0 hours for x = -1 (it never rises).
  x = std::clamp(x, -1.0, 1.0);
  return 24 - hours_per_radian * std::acos(x);
}

// ---- construction ----------------------------------------------------------------------

std::unique_ptr<pdxplantobj> init_pdx_plant(sysstat& state, Tmmtent* entry) {
  // The order matters: the species list must be known before read_pdx_species, and that must run
  // before the community parameters it fills (min_h, gresp, mresp, m_transmission) are handed
  // over.
  statrec& ks = state.ks;
  auto p = std::make_unique<pdxplantobj>();
  p->std_plant_setup(state, entry);
  p->pdx_day = ks.tag;
  p->population = static_cast<std::int32_t>(nint(ado_table_value(*pflan_tab, "ITEM_IX")));
  const std::string pop_text = std::to_string(p->population);

  platform::connection db = platform::main_db();
  // Empties the whole table, not just this population's rows, so each new crop of this model
  // starts its results afresh.
  db.exec("DELETE FROM pdx_simres");
  std::vector<tpdx_crop> rows;
  int litter_straw = 0, litter_root = 0, litter_green = 0;
  try {
    platform::cursor c = db.query(
        "SELECT pdx_crop.pl_id, pradomix_poplist.bname, pdx_crop.art_id, pdx_crop.aname, pdx_crop.alias, "
        "pdx_crop.abundance, pradomix_poplist.litter_straw, pradomix_poplist.litter_root, "
        "pradomix_poplist.litter_green FROM pradomix_poplist INNER JOIN pdx_crop "
        "ON pradomix_poplist.item_ix = pdx_crop.pl_id WHERE pdx_crop.pl_id = ? ORDER BY pdx_crop.id",
        {p->population});
    while (c.next()) {
      // The litter kinds belong to the population and not to the species, so the first joined row
      // supplies them.
      if (rows.empty()) {
        litter_root = c.as_int("litter_root");
        litter_green = c.as_int("litter_green");
        litter_straw = c.as_int("litter_straw");
      }
      tpdx_crop s;
      s.ID = c.as_int("art_id");
      s.abundance = c.as_double("abundance");
      s.name = c.as_string("aname").substr(0, 30);
      s.aka = c.as_string("alias").substr(0, 4);
      rows.push_back(std::move(s));
    }
  } catch (const platform::db_error&) {
    // A species list that cannot be read counts as no species.
    rows.clear();
  }
  if (rows.empty()) {
    ok_dialog_inform("Error", "no pradomix parameters found");
    subtext = " no pradomix parameters found for population " + pop_text;
    fatal_error(5);
  }

  p->simres_insert.emplace(db, "INSERT INTO pdx_simres (datum, art_id, var_code, wert) VALUES (?, ?, ?, ?)");
  pdx.loadParameter();

  p->n_species = static_cast<std::int32_t>(rows.size());
  // One entry more than there are species, because the crop counts from 1 while the library counts
  // from 0. That is why library calls take i - 1.
  p->species.assign(rows.size() + 1, tpdx_crop{});
  p->litter_root = litter_root;
  p->litter_green = litter_green;
  p->litter_straw = litter_straw;
  {
    ado_table& kinds = *opspa_tab;
    // Only the root litter kind is looked up here, since its C:N ratio is needed to turn root
    // litter carbon into nitrogen. A kind of 0 is treated as not found.
    int key = litter_root;
    std::string kind_name;
    bool found = false;
    if (key != 0) ado_table_find(kinds, key, kind_name, found);
    if (!found) {
      subtext = " litter_root " + std::to_string(litter_root) + " of population " + pop_text + " not in GVOOPSPA";
      fatal_error(6);
    }
    p->cnr_root = ado_table_value(kinds, "CNR");
  }

  pdx.setNumberPFT(p->n_species);
  double sum = 0;
  for (std::int32_t i = 1; i <= p->n_species; ++i) {
    p->species[i] = rows[i - 1];
    pdx.setSowDate(i - 1, -1);
    sum += p->species[i].abundance;
  }
  const std::int32_t count = std::min(pdx.getNumberPFT(), p->n_species);
  // Written as a negation so that a NaN sum is caught as well as zero and negative ones. It also
  // protects the division by sum below.
  if (!(sum > 0)) {
    write_msg("population " + pop_text + ": abundances sum to " + general_format(sum) + "; no seed pools");
    subtext = " population " + pop_text + ": abundances sum to " + general_format(sum);
    fatal_error(5);
  }
  for (std::int32_t i = 1; i <= count; ++i) {
    tpdx_crop& s = p->species[i];
    // Scales the abundances to per cent: 2, 1 and 1 become 50, 25 and 25. The seed pools are later
    // filled with these figures, so only the proportions in the database matter.
    s.abundance = s.abundance * 100 / sum;
    s.num_ind = -99;
    s.cover = s.bm = s.bm_green = s.root_dpth = -99;
  }

  p->read_pdx_species();

  // A layer counts as a tenth of the library's depth unit, so 20 layers give 2.0. The daily step
  // uses the same factor of 10 to turn rooting depth back into layers.
  pdx.setSoilDepth(soil_layers() / 10.0);
  pdx.setClimateModules(1, 1, 1, 1, 1, 1);
  pdx.setEstablishMinSize(p->min_h / 100);
  pdx.setGrowthRespiration(p->gresp);
  // The library's time unit is a year, as the step of 1/365 below shows; the factor 365 turns a
  // daily rate into a yearly one.
  pdx.setMaintenanceRespiration(p->mresp * 365);
  pdx.setLightTransmission(p->m_transmission);
  pdx.setSizeClass(size_class);
  pdx.setHeightLayerWidth(height_layer_width);
  pdx.setSimulationArea(1.0);
  pdx.setPatchSize(1.0);
  pdx.setRandomInit(0, 0);
  pdx.init();
  pdx.setTimeEnd(time_end);
  pdx.setTimeStep(1.0 / 365);
  // Zero weather for the sowing day, whose values the first daily step
  // replaces; the passes are kept as the library has always been driven.
  const std::int32_t d = ks.tag;
  for (int pass = 0; pass <= ks.tag; ++pass) {
    pdx.setTemperature(d, 0.0);
    pdx.setIrradiance(d, 0.0, sowing_day_hours);
    pdx.setPrecipitation(d, 0.0);
    pdx.setPotentialEvapoTranspiration(d, 0.0);
  }
  for (std::int32_t i = 1; i <= p->n_species; ++i) pdx.setSeedPoolNumber(i - 1, p->species[i].abundance);
  p->pdx_day -= 1;  // the first daily step hands over the sowing day
  if (debug_sheet_on()) p->debug_title_row();
  return p;
}

// Passes each species' row to the library under its 0-based index. A species without a row ends
// the run. The four community parameters are overwritten on every pass, so the order of the
// species list decides which row supplies them.
void pdxplantobj::read_pdx_species() {
  platform::connection db = platform::main_db();
  for (std::int32_t i = 1; i <= n_species; ++i) {
    const std::int32_t k = i - 1;
    platform::cursor c = db.query("SELECT * FROM pradomix_par WHERE art_id = ?", {species[i].ID});
    if (!c.next()) {
      subtext = " pradomix_par: art_id " + std::to_string(species[i].ID) + " not found";
      fatal_error(5);
    }
    const auto v = [&c](const char* column) { return c.as_double(column); };
    // Rounds before the cast, which alone would cut 2.9999 down to 2.
    const auto as_int32 = [&v](const char* column) { return static_cast<std::int32_t>(nint(v(column))); };
    pdx.setSeedMort(k, v("mortsapling"));
    pdx.setBasicMortality(k, v("mortbasic"));
    pdx.setLeafLifeSpan(k, v("LLS"));
    pdx.setRootLifeSpan(k, v("RLS"));
    pdx.setLifeSpan(k, as_int32("lifespan"));
    pdx.setWaterUseEfficiency(k, v("WUE"));
    pdx.setNitrogenUseEfficiency(k, v("NUE"));
    pdx.setReproduceMinSize(k, v("mindage repro"));
    pdx.setSeedInvestPerTree(k, v("seedmass") * 0.000001);
    pdx.setGerminationRate(k, v("germrate"));
    pdx.setEmergenceTime(k, v("emergence"));
    pdx.setOverlappingFactor(k, v("OF"));
    pdx.setAllocationRate(k, v("allocsh"));
    pdx.setHeightDiameterRelation(k, v("hwratio"), 1.0);
    pdx.setFormFactorDiameterRelation(k, v("fs"));
    pdx.setMaxHeight(k, v("hmax") / 100);
    pdx.setLAIDiameterRelation(k, v("SLA") * 100);
    pdx.setShootRootRelation(k, v("shootroot1"), 1.0);
    pdx.setSpecificRootLength(k, v("SRL"));
    // The factor carries a unit change through the power law a * x^b: taking x a million times
    // larger and the result a hundred times smaller gives a * 10^(6b - 2). For b = 0.5 that is 10
    // times rootda.
    pdx.setRootDepthShootRelation(k, v("rootda") * std::pow(10.0, 6 * v("rootdb") - 2), v("rootdb"));
    pdx.setCNShootPFT(k, v("CN"));
    pdx.setNitrogenFixing(k, as_int32("NFIX"));
    pdx.setMaxPhotosynthesis(k, v("pmax"));
    pdx.setAlpha(k, v("alpha"));
    pdx.setLightExtinctionCoefficient(k, v("lightextk"));
    min_h = v("minH");
    gresp = v("gresp");
    mresp = v("mresp");
    m_transmission = v("m");
  }
}

// ---- the day ------------------------------------------------------------------------------

void pdxplantobj::pdx_grow_day(sysstat& state) {
  statrec& ks = state.ks;
  syswett& w = state.wett;
  const int layers = soil_layers();
  ++pdx_day;

  // Without a weather object the day length is that of the equator.
  const double hours = forsythe_day_length(pdx_day, wetter ? wetter->lat : 0.0);
  pdx.setPrecipitation(pdx_day, w.niedk);
  // Turns the day's radiation sum into a mean photon flux over all 86400 seconds: glob = 10 gives
  // 10 * 1000000 * 4.452 / 86400 * 0.5, about 258. The day length goes in separately.
  pdx.setIrradiance(pdx_day, w.glob * 100 * 100 * 100 * umol_per_joule / 86400 * par_share, hours);
  pdx.setTemperature(pdx_day, w.lt);
  pdx.setPotentialEvapoTranspiration(pdx_day, w.pet);
  for (int j = 1; j <= layers; ++j) {
    double pwp_j = 0, fc_j = 0;
    water_obj->get_pwp(j, pwp_j);
    water_obj->get_fc(j, fc_j);
    // The content of the fine earth, like the wilting point and field
    // capacity beside it, after the withdrawal over the whole layer.
    pdx.setSoilWater(ks.bofeu[j] - layer_content(soil_profile.get(), j, state.entz[j]), j - 1);
    pdx.setPWP(pwp_j, j - 1);
    pdx.setFC(fc_j, j - 1);
    // Never negative: a layer with 0.6 kg offers 0 and one with 5 kg offers 4.
    pdx.setSoilNitrogen(std::max(ks.nin[j] - n_keep, 0.0), j - 1);
  }
  pdx.step(pdx.getCurrentTime());

  for (std::int32_t i = 1; i <= n_species; ++i) {
    const std::int32_t k = i - 1;
    tpdx_crop& s = species[i];
    s.cover = pdx.getCoverPFT(k);
    s.num_ind = pdx.getNumberIndividualsPFT(k);
    s.bm = pdx.getBiomassPFT(k);
    s.bm_green = pdx.getBiomassGreenPFT(k);
    s.root_dpth = pdx.getRootingDepthPFT(k);
    s.max_height = pdx.getMaxCommunityHeightPFT(k);
    // From the first step on this holds a count of individuals, no longer the share in per cent
    // set at construction.
    s.abundance = pdx.getNumberIndividualsPFT(k);
  }
  write_results(ks);

  // The roots never reach below the profile.
  ks.wutief = std::min(std::ceil(pdx.getRootingDepth() * 10), static_cast<double>(layers));
  ks.bestho = pdx.getAverageCommunityHeight();
  ks.bedgrd = std::min(pdx.getCover(), 1.0);

  TEssGvoConnex& connex = run_context();
  const double green = pdx.getC_AGLitter_Green() * carbon_unit;
  if (mulch) mulch->add(litter_green, green);
  const double woody = pdx.getC_AGLitter_Woody() * carbon_unit;
  if (mulch) mulch->add(litter_straw, woody);
  // Counts the litter even if there is no mulch object to take it; book_root_litter adds the root
  // part later.
  litter_c = green + woody;

  double below = 0;
  const int rooted = nint(ks.wutief);
  for (int j = 1; j <= rooted; ++j) below += pdx.getC_BGLitter(j - 1);
  below *= carbon_unit;
  // A day without root litter must not claim a pool slot.
  if (below > 0) book_root_litter(state, below);

  // Both daily totals start from 0 before the layers' uptake is booked one by one.
  w.trans = 0;
  state.nupt = 0;
  for (int j = 1; j <= layers; ++j) {
    store_layer_value(state, j, pdx.getSoilWaterUptake(j - 1, 0));
    withdraw_layer_n(state, connex, j, pdx.getSoilNitrogenUptake(j - 1, 0), 0);
  }
  ks.kumpflent = pdx.getNShoot();
  int_cap = std::min(ks.bestho, 100.0) * czep * ks.bedgrd;
  n_total = pdx.getNShoot();
  hrec.dm_yld_mp = -99;
  hrec.dm_yld_byp = 0;
  hrec.yld_x1 = hrec.dm_yld_mp + hrec.dm_yld_byp;
  hrec.n_yld_mp = n_total;
  if (debug_sheet_on()) debug_day_row(ks);
}

namespace {

// The model-100 crop whose rows a fatal error must still write (there is
// one at a time).
pdxplantobj* holding_rows = nullptr;

// Does nothing when no crop has written rows yet or the last one has already gone.
void flush_held_rows() {
  if (holding_rows) holding_rows->flush_results();
}

// Puts the flush in front of whatever hook was there before and keeps calling that one. The flag
// makes this happen once per process; otherwise each daily write would wrap the hook again and the
// chain would keep growing.
void connect_fatal_flush() {
  static bool connected = false;
  if (connected) return;
  connected = true;
  std::function<void()> earlier = on_fatal_commit;
  on_fatal_commit = [earlier] {
    flush_held_rows();
    if (earlier) earlier();
  };
}

}  // namespace

// An exception leaving a destructor would end the program, so a failed write is only reported.
// Clearing holding_rows keeps the fatal-error hook from reaching a deleted crop.
pdxplantobj::~pdxplantobj() {
  try {
    flush_results();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gorvo: rows of pdx_simres not written: %s\n", e.what());
  }
  if (holding_rows == this) holding_rows = nullptr;
}

// The position in values sets var_code: 1 cover, 2 green biomass, 3 rooting depth, 4 maximum
// height, 5 individuals. Changing the order changes the meaning of stored rows. Three species give
// 15 rows a day.
void pdxplantobj::write_results(const statrec& ks) {
  if (!simres_insert || n_species == 0) return;
  const std::string date = iso_date(ks.tag, ks.jahr);
  for (std::int32_t i = 1; i <= n_species; ++i) {
    const tpdx_crop& s = species[i];
    const double values[5] = {s.cover, s.bm_green, s.root_dpth, s.max_height, s.abundance};
    for (int code = 1; code <= 5; ++code) held_rows.push_back({date, s.ID, code, values[code - 1]});
  }
  holding_rows = this;
  connect_fatal_flush();
  if (date.ends_with("-12-31")) flush_results();
}

// Swapping the rows out first leaves held_rows empty during the write, so a flush called again
// after an error finds nothing to repeat.
void pdxplantobj::flush_results() {
  if (held_rows.empty() || !simres_insert) return;
  std::vector<simres_row> rows;
  rows.swap(held_rows);  // a failed batch is not tried again
  platform::transaction tx;
  for (const simres_row& r : rows) simres_insert->exec({r.datum, r.art_id, r.var_code, r.wert});
  tx.commit();
  // The next year's rows go into the room of this year's.
  rows.clear();
  if (held_rows.empty()) held_rows.swap(rows);
}

// Adds root carbon to the fresh organic matter, a third to each of the top three zones: 30 kg give
// 10 each, and with a C:N of 30 they add 1 kg to oDng_n. An existing pool of the same kind is
// topped up; otherwise a new slot is opened.
void pdxplantobj::book_root_litter(sysstat& state, double carbon) {
  statrec& ks = state.ks;
  litter_c += carbon;
  state.oDng_n += carbon / cnr_root;
  for (int f = 1; f <= std::min(state.opsfra, max_fractions); ++f) {
    if (ks.ops[f].kind == litter_root) {
      for (int z = 1; z <= 3; ++z) ks.ops[f].amount[z] += carbon / 3;
      return;
    }
  }
  if (state.opsfra < max_fractions) {
    state.opsfra += 1;
  } else {
    // With all 6 slots taken, this call has to lower opsfra. If it stays at 6, the increment makes
    // 7 and the run ends with fatal error 7.
    report_min_k(state);
    state.opsfra += 1;
    if (state.opsfra > max_fractions) {
      write_msg("zu viele OPS-Fraktionen ! - Abbruch");
      subtext.clear();
      fatal_error(7);
    }
  }
  ops_pool& slot = ks.ops[state.opsfra];
  // A slot taken anew holds nothing else, also not in the deeper zones.
  slot.amount = SAEULE{};
  for (int z = 1; z <= 3; ++z) slot.amount[z] = carbon / 3;
  slot.kind = litter_root;
  state.new_ops = true;
}

// ---- cut and close --------------------------------------------------------------------------

void pdxplantobj::pdx_residue_to_mulch(sysstat& /*state*/, bool keep_on_field) {
  const double h = pdx.getAverageCommunityHeight();
  // Only what stands above the cutting height is cut.
  const double f = h > 0 ? std::max(0.0, (h - cut_height) / h) : 0.0;
  pdx.setDisturbanceModuls(0, 0, 1);
  pdx.setLogMinimum(log_minimum);
  hrec.dm_yld_mp = pdx.getBiomass() * f;
  if (keep_on_field && mulch) mulch->add(litter_green, mulch_share * hrec.dm_yld_mp);
}

// Held rows are written before the library closes its community. The pointer test allows a call
// when nothing was bound.
void pdxplantobj::pdx_plant_close() {
  flush_results();
  if (pdx.gclose) pdx.gclose();
}

// ---- debug sheet ----------------------------------------------------------------------------

void pdxplantobj::debug_title_row() const {
  // Three general columns are followed by five per species: species 1 fills columns 4 to 8,
  // species 2 columns 9 to 13. debug_day_row repeats this layout, so both must change together.
  const int row = ++xla.xlalastline;
  xla.set_text(row, 1, "DATE");
  xla.set_text(row, 2, "spec");
  xla.set_text(row, 3, "C_Litter");
  static const char* const suffix[5] = {"_cover", "_DM", "_RD", "_height", "_count"};
  for (std::int32_t i = 1; i <= n_species; ++i)
    for (int c = 0; c < 5; ++c) xla.set_text(row, 5 * i - 1 + c, species[i].aka + suffix[c]);
}

void pdxplantobj::debug_day_row(const statrec& ks) const {
  const int row = ++xla.xlalastline;
  for (std::int32_t i = 1; i <= n_species; ++i) {
    const tpdx_crop& s = species[i];
    xla.set_text(row, 1, day_to_date(ks.tag, ks.jahr));
    xla.set_number(row, 2, n_species);
    xla.set_number(row, 3, litter_c);
    xla.set_number(row, 5 * i - 1, s.cover);
    xla.set_number(row, 5 * i, s.bm * carbon_unit);
    xla.set_number(row, 5 * i + 1, s.root_dpth * 100);
    xla.set_number(row, 5 * i + 2, s.max_height);
    xla.set_number(row, 5 * i + 3, s.abundance);
  }
}

// ---- factory ----------------------------------------------------------------------------------

void register_pradomix_crop() {
  // Loading comes first because init_pdx_plant calls through pdx straight away. Each new crop
  // binds the names again, while the library file itself is opened only once.
  register_crop_model(100, [](const crop_args& a) -> std::unique_ptr<plantobj> {
    load_grassland_lib(pradomix_library_path());
    return init_pdx_plant(a.state, a.entry);
  });
}
