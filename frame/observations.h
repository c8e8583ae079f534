#pragma once
// Observable variables and the measured values of a run.
//
// The observation manager `cur_observations` holds the catalogue of the 54
// observable variables (built once at start-up and written into `gvoprop`)
// and, during a run, the measured values of the run's plot as two forward
// cursors: the rows to compare ("N": the run writes its simulated value into
// `S_WERT`) and the rows that correct the state ("J" or "Y"). Every simulated
// day the cycle calls `adapt_state_to_observations` early and
// `report_simulated_observations` late; both look only at the rows of the
// state's date.
//
// The cursors hold the plot's rows in memory, ordered by date and then by
// `ix`, and move only forward. A row's range is given as layer limits:
// positions `S0`+1 .. `S1` (layers of 1 dm, or organic-matter zones).
//
// What the variables read of the run comes in as `obs_sources`: the
// simulation gathers them from its soil objects
// (simulation/observation_sources.h) and applies the carbon corrections that
// the walk hands back, since those set the soil's own pools.
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame/result_registry.h"
#include "frame/state_records.h"

class plantobj;

// ---- what the variables read ---------------------------------------------

// The run's soil profile as the variables read it. The layer arrays start at
// layer 1; TRD is the horizon's bulk density of a layer (zone z lies in layer
// z), BD the layer's current bulk density.
struct obs_profile {
  std::span<double> fc_layer, pwp_layer, bd_layer, pd_layer, pv_layer;
  std::span<const double> bd_horizon;  // TRD
  // Stones of the layers, vol per cent of the layer; empty: none. The water
  // arrays of the state (`bofeu`) are the fine earth's contents: a layer of
  // 1 dm holds (1 - stones/100) × bofeu mm.
  std::span<const double> stone_layer;
  double c_inert = 0;                  // inert organic carbon of the topsoil, per cent
  double c_inert_stock = 0;
  // Mean grain diameter d (mm) and s = 6.08025·d + 128.237·d² of each layer.
  std::array<double, 20> grain_d{}, grain_s{};
};

// The objects of the current run as the variables see them; a null pointer,
// no profile or an empty span is a source the run does not have.
struct obs_sources {
  sysstat* state = nullptr;              // "gvo": the cycle's day state
  std::optional<obs_profile> profile;    // "sprfl"; also TRD, BD and inert carbon
  plantobj* crop = nullptr;              // "crop"
  harvest_data* harvest = nullptr;       // "yld": the last harvest
  std::span<double> n2o_day;             // "soil": the turnover's N2O of the day, one value
  bool pore_space = false;               // "vesk" runs
  // The pore-space submodel's observed carbon (three equal topsoil values
  // each): AOM carbon, the active and the stable carbon as the state would
  // hold them.
  std::span<double> pore_aom_sum, pore_aos_obs, pore_sos_obs;
  // Bulk density of the layers from 1 on from the soil-structure object, when
  // this run has one; the profile's BD below them.
  std::span<const double> structure_bd;
};

// Where a variable's values lie in its source: the array (or the one value)
// as a span; empty when the source is missing.
using obs_field = std::span<double> (*)(const obs_sources&);

struct obs_definition {
  int id = 0;               // M_IX of the measured rows, item_ix of gvoprop
  std::string name;         // propname
  std::string source;       // "gvo", "vesk", "sprfl", "crop", "yld", "soil"
  std::string kind;         // "profil", "saeule", "single"
  std::string short_name;   // shrtname
  std::string unit;         // propunit
  std::string aggregation;  // "su", "av", "fx", "--"
  double factor = 1.0;      // of the nitrate concentration
  obs_field field = nullptr;
  obs_field second_field = nullptr;  // none
  bool adaptable = false;   // a measured value may correct the state
};

// What a value function is given. `first` and `second` are the variable's
// arrays; positions s0+1 .. s1 are first[s0] .. first[s1-1].
struct obs_args {
  const obs_definition& def;
  const obs_sources& src;
  std::span<const double> first;
  std::span<const double> second;  // empty: the variable has one array
  int s0 = 0;
  int s1 = 0;
};

// A value function; nothing when it cannot give a value.
using obs_value_fn = std::optional<double> (*)(const obs_args&);

// One observable variable. It is a result item whose own take_value and
// prepare do nothing; its value comes from `value_of`.
class obs_variable : public result_item {
 public:
  obs_variable(obs_definition d, obs_value_fn fn);
  obs_definition obs_def;
  obs_value_fn value_of;
};

// ---- value functions ------------------------------------------------------
// TRD and BD are those of the profile in the sources.
namespace obs_fn {
std::optional<double> sum(const obs_args& a);        // first (+ second) over the range
std::optional<double> zone_sum(const obs_args& a);   // the same on zone arrays
std::optional<double> cmic(const obs_args& a);       // Σ aos / (5.5·TRD); pore space: Σ aos
std::optional<double> hws(const obs_args& a);        // Σ (aos + amn) / (150·TRD)
std::optional<double> no3_conc(const obs_args& a);   // factor·Σ nin / Σ held water; -999 without water
std::optional<double> held_water(const obs_args& a);  // Σ water the layers hold (mm, 1-dm layers)
std::optional<double> corg(const obs_args& a);       // mean (aos + sos) / (10000·TRD) + inert C %
std::optional<double> soc_stock(const obs_args& a);  // inert C stock + Σ (aos + sos)
std::optional<double> mass_moisture(const obs_args& a);  // Σ water / BD
std::optional<double> single(const obs_args& a);     // the value itself
std::optional<double> resistivity(const obs_args& a);  // electrical resistivity, mean over the layers
}  // namespace obs_fn

// ---- the measured rows ------------------------------------------------------

struct obs_row {
  std::string ix;  // key of the row
  long long rowid = 0;  // where the simulated value goes in a patch's table
  int day = 0;     // day of the year of DATUM
  int year = 0;
  int m_ix = 0;
  int s0 = 0;
  int s1 = 0;
  std::string korrektur;
  double m_wert = 0;
};

// Forward cursor over a plot's rows.
class measured_cursor {
 public:
  std::vector<obs_row> rows;
  std::size_t pos = 0;
  int day = 0;   // date of the current row
  int year = 0;

  // The current row exists.
  bool counts() const { return pos < rows.size(); }
  const obs_row& row() const { return rows[pos]; }
  void next();
  // Moves forward to the first row at or after day d of year y; true when
  // that row is of this date.
  bool seek(int d, int y);
  void close();
  void reset_to_first();  // the first row current, its date taken
};

class obs_manager {
 public:
  measured_cursor report_table;      // rows "N" of the plot
  measured_cursor correction_query;  // the plot's other rows
  int correction_count = 0;
  // The catalogue in its order; the variables live as long as the manager.
  std::vector<std::unique_ptr<obs_variable>> variables;
  std::string plot_key;
  std::string plot_part;
  std::string key_column = "SNR";
  std::string data_set;
  std::string yr_end;  // setting yr_end of the switches (kept, not used)
  obs_variable* current_var = nullptr;
  int m_ix = 0;
  int corr_day = 0, corr_year = 0;
  int report_day = 0, report_year = 0;
  int msg_level = 0;
  int s0 = 0, s1 = 0;
  bool has_rows = false;
  bool patch_mode = false;
  bool correct = false;
  double m_wert = -999;

  obs_variable* find(int id) const;
};

// The manager of the program: made by the start-up's database check, kept
// until the program ends.
extern std::unique_ptr<obs_manager> cur_observations;

// ---- the catalogue ------------------------------------------------------------

// The definition of a variable as the catalogue gives it (no pore-space
// redefinition); nothing for an id that is not in the catalogue.
std::optional<obs_definition> catalogue_definition(int id);
// The ids in catalogue order.
std::vector<int> catalogue_ids();

std::unique_ptr<obs_manager> observations_init();
// Builds the catalogue and reads yr_end.
void load_obs_catalogue(obs_manager& m);
void build_obs_catalogue(obs_manager& m);
// Appends one gvoprop row per variable in catalogue order, in one
// transaction on the workbench's connection; the caller empties the table.
void write_gvoprop(const obs_manager& m);
// Drops the catalogue and closes the cursors.
void observations_done(obs_manager& m);

// The database check's part (the check has made sure that gvoprop exists):
// makes `cur_observations` with its catalogue and, unless gvoprop holds
// the catalogue row for row already, empties gvoprop and writes the
// catalogue into it.
void observations_check_database();
// Whether gvoprop holds the catalogue row for row (read only).
bool gvoprop_is_current();
// Program end: `observations_done` and the manager released.
void observations_program_end();

// With the pore-space submodel the variables 5, 7 and 28 read the
// submodel's carbon in place of the state's; restoring gives them their
// catalogue definitions back.
void redefine_pore_space_variables(obs_manager& m);
void restore_pore_space_variables(obs_manager& m);

// ---- a run ------------------------------------------------------------------------

// What every run's set-up does first: both cursors closed, the variables 5,
// 7 and 28 restored and redefined again only when the pore-space submodel
// runs.
void prepare_observations_for_run(obs_manager& m, bool pore_space);

// Opens the measured values of the run's object: for a plot the rows of
// `gvo_msdat` of the data set, field number and part; for a patch of a map
// (patch_mode) the rows of `gvo_mgdat` of the data set and the patch number
// `field_nr` (part unused). A patch's simulated values are written by rowid,
// since its `ix` is neither unique nor always set. `pore_space`: the run
// has the pore-space submodel.
void open_measured_values(obs_manager& m, const std::string& data_set, int field_nr, bool patch_mode, int part,
                          bool pore_space);

// A measured organic-carbon content (%) for the zones s0+1 .. s1 (range
// checked), in row order: it sets the active and stable pools of those
// zones, or the pore-space submodel's pools.
struct carbon_correction {
  double carbon = 0;
  int s0 = 0;
  int s1 = 0;
};

// The corrections of the date of `src.state`. The state's own values are set
// here; the organic-carbon contents are handed back for the soil's pools.
std::vector<carbon_correction> adapt_state_to_observations(obs_manager& m, const obs_sources& src, int msg_class);
// The simulated values of the date of `src.state`, written into S_WERT.
void report_simulated_observations(obs_manager& m, const obs_sources& src, int msg_class);
