#pragma once
// The current crop as the run frame sees it: the crop object with its fixed
// table of operations and the fields the frame reads, the factory that makes
// an object for a model code, the current crop `cur_crop`, and the few crop
// services the frame calls by name.
//
// The crop models themselves live in crops/ and register their constructors
// here (`register_crop_model`); a model code without a registered constructor
// makes no object, and the frame goes on without a crop.
//
// Ownership: the factory owns the one current object. `cur_crop` and the
// per-model pointers only refer to it; they are cleared when the object is
// released, so none of them ever points at a released object.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/run_records.h"
#include "frame/state_records.h"

struct Tmmtent;  // node of the management schedule

// Values the grassland keeps in the saved status (`apool`, `mtna`,
// `maxpflent`) and the residue kind whose mulch pool is stored as `nobfl`.
struct grass_status_values {
  double apool = 0;
  double mtna = 0;
  double maxpflent = 0;
  int litter_kind = 0;
};

class plantobj {
 public:
  virtual ~plantobj() = default;

  // ---- operations, in their fixed order ----------------------------------
  // The crop's own daily growth calls the first two; the frame calls the rest.
  virtual void n_demand(sysstat& state) = 0;
  virtual void n_uptake(sysstat& state, double& demand) = 0;
  // Daily growth; writes the water request of each layer into `entz` through
  // `store_layer_value`. `entry` is the schedule's current measure.
  virtual void grow_day(sysstat& state, Tmmtent* entry) = 0;
  virtual void harvest(sysstat& state) = 0;
  // A cut; `stays`: the cut material stays on the field.
  virtual void residues(sysstat& state, bool stays) = 0;
  // The crop is ploughed in or terminated.
  virtual void eliminate(sysstat& state) = 0;
  // Interception of the day's precipitation by the canopy (rule shared by
  // all models): nothing at an air temperature of 0.5 °C or below. Without
  // cover the store drains into the infiltration; with cover and at least
  // 0.01 mm of precipitation the store takes min(cover × precipitation,
  // capacity − store), half of the filled store evaporates, and the rest of
  // the precipitation infiltrates. With cover and less precipitation the
  // store and the infiltration stay as they are.
  virtual void interception(sysstat& state);
  // Last call before the object is released.
  virtual void crop_end(sysstat& state) = 0;

  // ---- model operations beyond the table ---------------------------------
  // The crop supplied through the run context keeps a copy of it; the frame
  // hands it over every day. Other crops keep none.
  virtual void receive_context(const TEssGvoConnex& connex) { (void)connex; }
  // The grassland's values for a saved status; other crops have none.
  virtual bool status_values(grass_status_values& out) const {
    (void)out;
    return false;
  }
  // Animals put on or taken off the pasture; only the grassland has one.
  virtual void start_grazing(int livestock, sysstat& state, double amount) {
    (void)livestock, (void)state, (void)amount;
  }
  virtual void end_grazing(int livestock, sysstat& state, double amount) {
    (void)livestock, (void)state, (void)amount;
  }
  // The crop coupled to the outside grassland-population library closes the
  // library; other crops have nothing to close.
  virtual void pdx_plant_close() {}

  // ---- fields the frame reads ---------------------------------------------
  int model = 0;           // model code, set by the factory
  std::string name;        // crop name
  bool own_harvest = false;  // the crop decides its harvest day itself ...
  bool ripe = false;         // ... and today is that day
  std::uint8_t harvest_code = 0;  // harvest code of the crop's own request
  bool autofert_req = false;  // model 10: fertilisation requested today
  double c_byprod = 0;        // C of the by-product, "C-Pool(NP)"
  double n_offtake_net = 0;   // N offtake of the last harvest, "N-Entzug netto"
  double n_res = 0;           // N of the harvest and root residues
  double n_gehalt = 0;        // default residue parameter
  double n_offtake = 0;       // harvest amount (the basis of `residue_input`)
  double kop_ix = 0;          // residue type: GVOOPSPA row of the by-product
  double hi = 0;              // residue share: by-product per unit of main product
  double int_cap = 0;         // interception capacity of the canopy, mm
  double dc_state = -99;      // development stage (DC scale)
  double lai = -99;           // leaf area index
  double dm_mp = -99;         // dry matter of the main product
  double dm_byp = -99;        // dry matter of the by-product
  double dm_crop = 0;         // dry matter of the whole crop
  harvest_data hrec;          // results of the crop's last harvest
};

// The current crop; nullptr when none grows.
extern plantobj* cur_crop;

// The last object made for each model while it is the current crop
// (cleared with it).
extern plantobj* std_plant;    // 0, 1
extern plantobj* trk_plant;    // 2
extern plantobj* zr_plant;     // 3
extern plantobj* zf_plant;     // 4
extern plantobj* ww_plant;     // 5
extern plantobj* siwa_plant;   // 10
extern plantobj* forst_plant;  // 23
extern plantobj* gras_plant;   // 90
extern plantobj* ess_plant;    // 99
extern plantobj* pdx_plant;    // 100

// Everything a model's constructor receives from the factory.
struct crop_args {
  const std::string& data_path;    // empty when the crop of a stored status is made again
  const std::string& result_path;
  int code;
  const std::string& stand;        // "*" for KELM_ZF, tree type for code 23, else empty
  Tmmtent* entry;                  // the schedule's current measure; nullptr for a stored crop
  double scale;                    // 1.0 at sowing, 0.0 for the crop of a stored status
  sysstat& state;
};

using crop_constructor = std::function<std::unique_ptr<plantobj>(const crop_args&)>;

// Model codes the factory knows: 0, 1, 2, 3, 4, 5, 10, 23, 90, 99, 100.
bool known_crop_model(int code);

// Registers the constructor of a model code (replacing an earlier one). The
// constructor of code 100 loads the outside library itself before it makes
// the object.
void register_crop_model(int code, crop_constructor make);
// Removes every registered constructor.
void clear_crop_models();
bool crop_model_registered(int code);

// Makes the crop object for a model code and makes it the current crop.
// `n2crop` of the state is cleared first. Code 90 keeps the grassland when
// it is already the current crop; without the grassland parameter table it
// is fatal error 56. An unknown code, or a known code whose model is not
// registered, makes nothing, leaves the current crop as it is, and queues a
// class-0 message.
void create_crop_model(const std::string& data_path, const std::string& result_path, int code,
                       const std::string& stand, Tmmtent* entry, double scale, sysstat& state);

// Makes `crop` the current crop of model `code` (the factory's last step):
// an earlier current object is released first.
void install_crop(std::unique_ptr<plantobj> crop, int code);

// Releases the current object and clears `cur_crop` and every per-model
// pointer to it. Nothing when there is no current crop.
void release_current_crop();

// Ends the current crop: the library-coupled crop (model 100) closes its
// library first, then `crop_end`, then the object is released. Nothing when
// there is no current crop.
void end_current_crop(sysstat& state);

// The guard of every call through `cur_crop`: true when a crop object
// exists. Without one, the first refusal of each `slot` in a run queues
// "<date>: no crop active; <slot> skipped" with class 0.
bool crop_present(const sysstat& state, const std::string& slot);

// Clears the current crop and the per-model pointers without calling the
// crop (a new run starts without crop), and re-arms the guard's messages.
void reset_crop_interface();

// Carbon and nitrogen of the by-product the current crop leaves on the field,
// for a residue parameter x. The residue type is the crop's `kop_ix`
// rounded; when GVOOPSPA holds it: amount = harvest amount × 100 × C_GEH_TS ×
// TS_GEHALT × residue share / x and residue N = amount / CNR_ALT; when it
// does not, amount = -99 and the residue N is left unchanged.
void residue_input(const plantobj& crop, double& amount, double& residue_n, int& om_type, double x);

// The soil water object's paddy switch at sowing: on for "paddy_rice",
// otherwise the run's lysimeter switch.
bool pond_for_crop(const std::string& crop_name, bool lysimeter_on);

// The per-mille ratio of a measure's `spez`: "*" or an empty text keeps the
// crop's own ratio; a number n gives n / 1000; any other text keeps the own
// ratio too.
double ratio_from_spez(const std::string& spez, double own_ratio);

// ---- what a crop takes from the soil --------------------------------------------

// Takes nitrate and ammonium of a layer for the crop; refuses (with a
// class-1 message in the run context `connex`) when the layer has less.
void withdraw_layer_n(sysstat& state, TEssGvoConnex& connex, int layer, double nitrate, double ammonium);
// The crop's water uptake of a layer: `entz` of the layer and the day's
// transpiration.
void store_layer_value(sysstat& state, int layer, double value);
