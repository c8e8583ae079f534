#pragma once
// The crop of model code 100 (MODELL "PRADOMI"): a grassland sward computed
// as a community of species by the outside grassland-population library.
// The object hands the library the species of a population with their
// parameters, each day the weather and every soil layer, steps it by one
// day and books what comes back: cover, height, rooting depth, litter to
// the mulch and to the fresh organic matter, water and nitrate uptake per
// layer. Per species it appends five values a day to `pdx_simres`: held in
// memory and written in one transaction at every year end, when the crop or
// the run ends (a fatal error included) and when the object goes; a commit
// a day would cost a sward run most of its time.
//
// The library is process-wide: one table of entry points, one community.
// Only one model-100 crop exists at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crops/pradomix_entry_points.h"
#include "crops/standard_crop.h"
#include "platform/db.h"

// The program's directory; main sets it once at start-up.
void set_program_directory(const std::string& dir);
const std::string& program_directory();

// The library file: $GORVO_PRADOMIX (a full path) when set, else
// <program directory>/forpradomix.so.
std::string pradomix_library_path();

// The table of entry points, each of its exact type.
struct pdx_entry_table {
#define PDX_ENTRY(name, result, args, called) result(*name) args = nullptr;
  PDX_ENTRY_POINTS
#undef PDX_ENTRY
};
extern pdx_entry_table pdx;

// Loads the library at `path` (each path once per process; it stays loaded
// until the program ends) and binds the 108 names anew. A library that is
// absent or cannot be loaded shows the box "PRADOMIX error" / "DLL konnte
// nicht geladen werden." and ends the run with fatal error 1 and the path;
// a name that is called but missing ends it with fatal error 1,
// "<path>: <name> missing".
void load_grassland_lib(const std::string& path);

// One species of the community.
struct tpdx_crop {
  std::int32_t ID = 0;        // art_id
  std::int32_t num_ind = -99;
  std::string name;           // at most 30 characters
  std::string aka;            // alias, at most 4 characters
  double cover = -99;
  double bm = -99;
  double bm_green = -99;
  double root_dpth = -99;
  double max_height = 0;
  double abundance = 0;       // per cent of the population at set-up, then individuals
};

class pdxplantobj : public stdplantobj {
 public:
  void grow_day(sysstat& state, Tmmtent* entry) override {
    (void)entry;
    pdx_grow_day(state);
  }
  void n_uptake(sysstat& state, double& demand) override { plant_n_uptake(state, demand); }
  void residues(sysstat& state, bool keep_on_field) override { pdx_residue_to_mulch(state, keep_on_field); }
  void eliminate(sysstat& state) override { biomass_input(state); }
  void pdx_plant_close() override;

  void pdx_grow_day(sysstat& state);
  void pdx_residue_to_mulch(sysstat& state, bool keep_on_field);
  // The species' parameters to the library (construction only).
  void read_pdx_species();

  std::int32_t pdx_day = 0;  // day index of the weather setters; runs on past 365
  double litter_c = 0;       // litter carbon of the day
  double cnr_root = 0;       // CNR of the below-ground litter kind
  std::int32_t litter_root = 0, litter_green = 0, litter_straw = 0;
  std::int32_t n_species = 0;
  std::vector<tpdx_crop> species;  // 1..n_species; entry 0 stays empty
  std::int32_t population = 0;
  // Community parameters of the last species' row.
  double min_h = 0, gresp = 0, mresp = 0, m_transmission = 0;

  ~pdxplantobj() override;
  // The day's five rows per species, held for pdx_simres; written on the
  // year's last day.
  void write_results(const statrec& ks);
  // Writes the rows held back in one transaction. A failure drops them and
  // throws db_error.
  void flush_results();
  struct simres_row {
    std::string datum;  // ISO
    std::int32_t art_id;
    int var_code;
    double wert;
  };
  std::vector<simres_row> held_rows;
  void book_root_litter(sysstat& state, double carbon);
  void debug_title_row() const;
  void debug_day_row(const statrec& ks) const;
  std::optional<gorvo::platform::statement> simres_insert;  // the prepared row of pdx_simres
};

// The constructor: the standard crop's set-up, then the library's. The
// library must be loaded. A population without species shows "no pradomix
// parameters found" / "Error" and ends with fatal error 5; abundances that
// sum to 0 or less end with fatal error 5; a below-ground litter kind missing
// from GVOOPSPA ends with fatal error 6.
std::unique_ptr<pdxplantobj> init_pdx_plant(sysstat& state, Tmmtent* entry);

// Hours of daylight on day index `day` at `latitude` degrees (Forsythe et
// al. 1995, with the 0.8333° sun-edge correction); the period runs on past
// 365.
double forsythe_day_length(int day, double latitude);

// Registers model code 100 with the crop factory: its constructor loads the
// library from `pradomix_library_path()` first.
void register_pradomix_crop();
