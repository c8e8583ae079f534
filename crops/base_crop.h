#pragma once
// The base crop object: what every crop model shares. Its identity and
// parameters from the crop table GVOPFLAN, copies of the soil water limits,
// the table of root distributions, the day's N demand and uptake values, and
// the base implementation of every operation of the crop table.
//
// The operations are spread over three units:
//   crops/base_crop.cpp     set-up (`init_plant`), the do-nothing operations,
//                           the crop of model 99 and the factory registration;
//   crops/crop_daily.cpp    roots, water and N uptake, interception and the
//                           common day step;
//   crops/base_harvest.cpp  harvest, cut, ploughing in and the end of a crop.
//
// A model derives from `base_plantobj`, calls `init_plant` from its
// constructor and replaces the operations it computes differently.
#include <array>
#include <memory>
#include <string>

#include "frame/crop_interface.h"
#include "frame/one_based.h"
#include "frame/state_records.h"

struct Tmmtent;

// Thresholds of the common day step that the models with a day step of
// their own share.
inline constexpr double t_dormancy = 5;   // °C; colder days rest
inline constexpr double t_growth = 4.9;   // °C; the canopy and the roots grow on warmer days
inline constexpr double height_cap = 100;  // cm; interception and transpiration grow with height up to it
inline constexpr double cover_min = 0.001;  // a thinner cover counts as none
inline constexpr double autumn_n_rate = 0.068;  // N demand of a winter crop before winter, kg N/ha per °C

class base_plantobj : public plantobj {
 public:
  base_plantobj() = default;
  ~base_plantobj() override = default;

  // ---- the crop table's operations (base implementations) ---------------
  void n_demand(sysstat& state) override { plant_n_demand(state); }
  void n_uptake(sysstat& state, double& demand) override { plant_n_uptake(state, demand); }
  void grow_day(sysstat& state, Tmmtent* entry) override { plant_grow_day(state, entry); }
  void harvest(sysstat& state) override { plant_harvest(state); }
  void residues(sysstat& state, bool stays) override { plant_residues(state, stays); }
  void eliminate(sysstat& state) override { biomass_input(state); }
  void interception(sysstat& state) override { canopy_interception(state); }
  void crop_end(sysstat& state) override { plant_crop_end(state); }

  // ---- set-up (base_crop.cpp) ---------------------------------------------
  // The shared set-up every model constructor calls. `pflan_tab` stands on
  // the crop being sown. `entry` is the schedule's current measure at a
  // sowing and nullptr for a crop continued from a stored state (`ks.pnr`
  // other than 0). A crop row that cannot be found, or a sowing without a
  // sowing measure ahead, is fatal error 5.
  void init_plant(sysstat& state, Tmmtent* entry);

  // Base operations that do nothing.
  void plant_n_demand(sysstat& state);
  void plant_grow_day(sysstat& state, Tmmtent* entry);

  // ---- daily processes (crop_daily.cpp) ------------------------------------
  // Fills `root_start` and `root_tab` with the distributions for 1..20
  // rooted layers of root shape `zetb`.
  void fill_root_table(double zetb);
  // Share of layer i when n layers are rooted, from the table (0 outside).
  double root_share(int i, int n) const;
  // Distributes the transpiration `demand` (mm) over the `n` rooted layers
  // into `entz` and adds the total to `uptake`.
  void root_water_uptake(double& uptake, int n, double demand, double cover, double xsi, sysstat& state);
  // The crop's transpiration of the day: `wett.trans` and `wett.trstr`,
  // and its water uptake per layer in `entz`. When `soil_answers`, the soil
  // answers the request at once: both cut to the share the soil gave, and
  // `entz` what each layer gave.
  void plant_water_uptake(sysstat& state, double factor);
  // Operation `interception` of every model.
  void canopy_interception(sysstat& state);
  // Operation `n_uptake` of the base: mineral N of the rooted layers by
  // water uptake; `nupt` and `n2crop`; returns the mass-flow N in `demand`.
  void plant_n_uptake(sysstat& state, double& demand);
  // The common day step of the simple models.
  void plant_day_step(sysstat& state, Tmmtent* entry);
  // A winter crop leaves dormancy today (`day`): its vegetation period, cover
  // and harvest day start anew.
  void start_vegetation(sysstat& state, Tmmtent* entry);
  // Crop factors of the water module (`plantparm1`, `plantparm2`) for `day`.
  void set_crop_factors(sysstat& state) const;
  // A winter crop before winter: a small canopy over its first month.
  void autumn_canopy(sysstat& state) const;
  // Cuts `wtmax` to the rootable depth of the soil profile (with a message).
  void limit_rooting_depth();
  // End of the vegetation period from the next harvest measure after `entry`
  // (`ks.vegend`, then `ks.matanf`).
  void find_harvest_day(sysstat& state, Tmmtent* entry);

  // ---- harvest, cut, ploughing in, end (base_harvest.cpp) -------------------
  void plant_harvest(sysstat& state);
  void plant_residues(sysstat& state, bool stays);
  void biomass_input(sysstat& state);
  void plant_crop_end(sysstat& state);

  // ---- fields ----------------------------------------------------------------
  // (model, name, own_harvest, ripe, c_byprod, n_offtake_net, n_res,
  // n_gehalt, n_offtake, kop_ix, hi, int_cap, dc_state, lai, dm_mp, dm_byp,
  // dm_crop and hrec are fields of plantobj.)
  bool new_sowing = false;     // the state held no crop when the object was made
  // The soil answers the crop's water request when the crop makes it; not
  // for a stand that grows on a copy of the day's state.
  bool soil_answers = true;
  std::string n_offtake_text;  // N offtake of the last harvest or cut, Str(x, 5, 1)
  std::string byprod_name;     // GVOOPSPA NAME of the by-product (kop_ix)
  std::string residue_name;    // GVOOPSPA NAME of harvest and root residues (ewr_ix)
  int art = 0;                 // crop kind: 2 winter crop; 3, 4 legumes; 4, 5 cut crops
  int tempanf = 0;             // days from the start of vegetation to cover growth
  int day = 0;                 // day of the year of the current daily step
  int days_since_cut = 0;      // days of growth since the start or the last cut
  int matanf = 0;              // days before the end of vegetation when cover declines
  double cewr = 0;             // residue N: constant part, kg N/ha
  double fewr = 0;             // residue N: share per unit of main-product N
  double n_ewr = 0;            // expected residue N of the sowing, kg N/ha
  double xsi = 0;              // XSI of the parameter set (root water uptake)
  double czep = 0;             // interception parameter
  double bgmax = 0;            // maximum ground cover, fraction
  double root_rate = 0;        // rooting depth increase, dm/day
  double height_rate = 0;      // height increase per day
  double cover_rate = 0;       // cover increase per day
  double cover_decline = 0;    // cover loss per day after the start of maturity
  double vegdau = 0;           // standard length of vegetation, days
  double steil = 0;            // steepness of the season curve
  double nbok = 0;             // share of the N demand taken from the soil (legumes)
  double n_extra = 0;          // N taken up today besides the soil uptake
  double lmnr = 0;             // LMNR; 0.25 when the column is missing
  double n_res_deduct = 0;     // deducted from the residue N of kind 3
  double lnub = 0;             // residue N share to the nitrate of layers >= 4
  double n_pot = 0;            // expected total N uptake, kg N/ha
  double sowing_quan = 0;      // quantity of the sowing measure; 0 for a continued crop
  double n_demand_day = 0;     // N demand of the day, kg N/ha
  double n_upt_crop = 0;       // N taken up by this object since its start
  int days_active = 0;         // days without dormancy since the start
  int veg_days = 0;            // length of the vegetation period
  int dbgmax = 0;              // days to full cover
  int dbg_full = 0;            // nint(0.8 * DBGMAX)
  int dbh_full = 0;            // nint(0.8 * DBHMAX)
  int bhmax = 0;               // maximum crop height
  int wtmax = 0;               // maximum rooting depth, dm
  int grd_ix = 0;              // GVOOPSPA row of the crop ploughed in
  int ewr_ix = 0;              // GVOOPSPA row of harvest and root residues
  double n_total = 0;          // total N taken up, kept at harvest
  double n_byprod = 0;         // N of the by-product
  double n_mainprod = 0;       // N of the main product
  double model_out = -99;      // an output a model may compute
  double n_gehalt_inv = 0;     // 1 / N_GEHALT
  arr1<int, 20> root_start{};  // first position in root_tab for n rooted layers
  int nlay = 0;                // layers of the soil profile
  profil_t fc{};               // field capacity per layer, Vol%
  profil_t pwp{};              // wilting point per layer, Vol%
  arr1<double, 210> root_tab{};  // root shares for 1..20 rooted layers, one after the other
  double root_pot = 0;         // rooting depth without soil resistance, dm
};

// The crop of model 99: its growth is computed outside and delivered through
// the run context, of which it keeps a daily copy. It reads no parameters.
class essplantobj : public base_plantobj {
 public:
  essplantobj();
  void n_uptake(sysstat& state, double& demand) override;  // does nothing
  // Copies the context's plain data; the message queue stays with the run.
  void receive_context(const TEssGvoConnex& context) override;

  TEssGvoConnex connex;
};

std::unique_ptr<plantobj> init_ess_plant(sysstat& state);

// No living crop takes water today: the transpiration of the day and the
// crop's water requests per layer are 0. Without this the day's results
// would repeat the last crop day's transpiration, and the soil water would
// take the soil evaporation's amounts in `entz` for the crop's requests.
void clear_transpiration(sysstat& state);

// Registers the constructors of the models this unit makes (code 99) with
// the crop factory.
void register_base_crop_models();
