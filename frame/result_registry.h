#pragma once
// The registry of result variables: every model quantity a run can write
// into its result table, one item per variable, built once at start-up by
// `register_results` from a table and kept until the program ends.
//
// A table line (`registry_entry`) gives a variable's number (RESULTNR, the
// merkmal_id of the result rows), short name, long name, unit, two-letter
// type, kind, layer range and the small function that reads the day's value;
// the model's table lives with the simulation (simulation/result_variables.h).
// Type letter 1 says how the days of an output period fold into one value
// ("F" summed, "M" mean, "Z" last day), letter 2 how layers combine ("P"
// summed, "Q" mean).
//
// The value functions read the objects of the current run only, through
// `result_src`: a source that the run has not made (or that belongs to an
// earlier run) reads as missing (-99). Quantities whose model object is not
// built yet read -99 through `no_source`.
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>

struct sysstat;
class result_list;

inline constexpr double result_missing = -99;
// The marker of an item none of whose values means "no value" (the
// placeholder 0, whose -9999 of every day is summed like any value).
inline constexpr double no_marker = std::numeric_limits<double>::quiet_NaN();

// What an item is made from; RESULTAT, REMARK, UNIT and I_TYPE of GVO_RSLT.
struct result_definition {
  int number = 0;          // RESULTNR
  std::string long_name;   // REMARK; after a run's opening its RESULTAT
  std::string short_name;  // RESULTAT
  std::string unit;        // UNIT
  std::string type;        // two letters, e.g. "FP"
  int source_field = 0;
};

// One result variable. The four virtual operations keep this order; the
// observable variables of the measured values derive from it.
class result_item {
 public:
  // kinds
  static constexpr std::uint8_t base_kind = 0;       // made by the base alone
  static constexpr std::uint8_t single_value = 100;  // one value of a source
  static constexpr std::uint8_t weather_value = 101;  // the weather source's day record
  static constexpr std::uint8_t layer_range = 200;   // a fixed range of layers
  static constexpr std::uint8_t whole_profile = 210;  // layers 1 .. the profile's layer count

  explicit result_item(result_definition def, std::uint8_t kind = base_kind);
  virtual ~result_item() = default;
  result_item(const result_item&) = delete;
  result_item& operator=(const result_item&) = delete;

  // period_value, total and count := 0; the day's value stays.
  virtual void reset();
  // Sets `value` from the item's source (the base does nothing).
  virtual void take_value();
  // Whole-profile items take layers 1 .. the run's layer count (the base does nothing).
  virtual void prepare();
  // Hands one row (date "dd.mm.yyyy", period_value) to the open result
  // output, then resets.
  virtual void write_row(const std::string& date);

  // Folds `value` into the period by type letter 1: a sum or a mean of the
  // days with a value (the marker while there is none), a state's last day.
  void accumulate();

  char fold_letter() const { return def.type.empty() ? ' ' : def.type[0]; }
  char layer_letter() const { return def.type.size() < 2 ? ' ' : def.type[1]; }

  std::uint8_t kind;
  double value = 0;         // the day's value
  double period_value = 0;  // the value of the current output period
  double total = 0;         // sum of the period's days with a value ("F", "M")
  int count = 0;            // the period's days with a value ("F", "M")
  // The item's "no value" marker: a sum or a mean leaves such days out, and
  // a period without a day with a value is the marker.
  double no_value = result_missing;
  result_definition def;
  int from_layer = 0;  // 1-based, layer 1 at the top
  int to_layer = 0;
  int selector = 0;    // 1 top soil, 2 subsoil (biologically active time)
};

// Reads one day's value for an item (its layers and selector may matter).
using value_rule = double (*)(const result_item&);

// An item of the registry table: its value comes from its rule.
class registered_item : public result_item {
 public:
  registered_item(result_definition def, std::uint8_t kind, value_rule rule);
  void take_value() override;
  void prepare() override;
  value_rule rule;
};

// The current run's objects as the value rules see them. Every pointer is
// null when the run has no such object.
class boden;
class bddynobj;
struct vesk_coupling;
class gas_column;

struct result_sources {
  const sysstat* state = nullptr;  // the simulation cycle's day state
  // The cycle's management results of the day (N of a harvest or cut).
  const double* day_harvest_n = nullptr;
  const double* day_residue_n = nullptr;
  const double* day_crop_res_n = nullptr;
  const double* day_net_n = nullptr;
  const double* day_om_water = nullptr;   // water of the day's organic amendments, mm
  const double* precipitation = nullptr;  // the driver's weather record: precipitation
  int profile_layers = 0;                 // layers of the run's soil profile; 0 = no profile
  const boden* turnover = nullptr;        // the run's soil turnover object
  const bddynobj* structure = nullptr;    // the run's soil-structure object while active
  const vesk_coupling* pore_space = nullptr;  // the pore-space record while the submodel runs
  const gas_column* co2_gas = nullptr;        // the run's CO2 gas column
};

// What the value rules read now. Refreshed from the run at every opening of
// the output and every day written; a test may set it directly.
extern result_sources result_src;

// Gathers the current run's objects; the simulation's wiring connects it
// (simulation/model_wiring.h), tests may replace it. Empty means "no run":
// every source null.
extern std::function<result_sources()> result_sources_of_run;

// result_src := result_sources_of_run().
void refresh_result_sources();

// A line of the registry table.
struct registry_entry {
  int number;
  const char* short_name;  // RESULTAT, at most 10 characters
  const char* long_name;   // REMARK, at most 102 characters
  const char* unit;        // at most 10 characters
  const char* type;        // two letters
  std::uint8_t kind;
  int from_layer, to_layer;
  int selector;
  value_rule rule;
  double no_value = result_missing;  // what the rule returns for "no value" (no_marker: none)
};

// The value rule of a quantity whose model object is not built: -99.
double no_source(const result_item&);

// The position of type letter 1 in "ZFM" (Z 0, F 1, M 2), -1 for any other.
int i_type_of(const std::string& type);

// Builds the registry: creates `rlist` when it does not exist, makes the
// items of `table` (once: a list that holds items keeps them) and adds the
// definitions that GVO_RSLT lacks. A database error of the definitions
// reaches the caller; the items are registered all the same.
void register_results(std::span<const registry_entry> table);
// Whether GVO_RSLT lacks the definition of a registered item (read only;
// registers the items like register_results).
bool result_definitions_missing(std::span<const registry_entry> table);

// A unit or long name that an earlier version registered for `number` and
// that did not say what the value holds (null: that text is as it was).
struct definition_mend {
  int number;
  const char* old_unit;
  const char* old_long_name;
};

// Whether a row of GVO_RSLT still holds one of the earlier texts (read only).
bool result_definitions_outdated(std::span<const registry_entry> table, std::span<const definition_mend> mends);
// Replaces every earlier text that a row of GVO_RSLT still holds by the
// table's; a text the database's owner chose stays as it is.
void mend_result_definitions(std::span<const registry_entry> table, std::span<const definition_mend> mends);

// Appends a row to GVO_RSLT for every item whose number it lacks, in
// registration order: RESULTNR, UNIT, RESULTAT, I_TYPE and, when the table
// has that column, REMARK. Rows that exist are not changed; a table that
// lacks none is not written to.
void save_result_definitions(const result_list& list);
