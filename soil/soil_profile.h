#pragma once
// The soil column of one simulation object: up to 20 layers of 1 dm (layer 1
// at the top) built from the horizons the parameter database lists for a
// profile, with the quantities every soil module reads; the horizons below
// 20 dm as deep storage layers with their own daily step.
//
// Water contents are volume per cent, densities g/cm³, clay, silt, sand, FAT
// and organic carbon per cent by mass, depths in layers of 1 dm. -99 marks a
// layer entry that a layer does not use.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/one_based.h"
#include "frame/state_records.h"
#include "soil/horizon_hydraulics.h"

// Retention parameters of a layer from the method-0 completion of its horizon.
struct retention_rec {
  double theta_r = 0, theta_s = 0, alpha = 0, n = 0, m = 0;
};

class soilprofil {
 public:
  std::array<double, 21> relrootres{};  // share of root residues; element 0 unused (0)
  profil_t ct_layer{};     // organic carbon as set up
  profil_t ct{};           // CT of the layer's horizon
  profil_t k_trd{};        // K_TRD: ratio defining the reference bulk density
  profil_t bd_exponent{};  // exponent of bd_from_corg; 0 = not known yet
  profil_t pd_mineral{};   // particle density of the mineral part
  profil_t nin0{};         // start nitrate at the reference N level
  profil_t k_nin{};        // change of the start nitrate per N level step
  profil_t fc{};           // field capacity of the horizon
  profil_t fc_layer{};     // field capacity as used by the model
  profil_t pwp{};
  profil_t pwp_layer{};
  profil_t pwp_change{};   // last change of the wilting point (soil structure)
  profil_t bd_horizon{};
  profil_t bd_layer{};
  profil_t pd_horizon{};
  profil_t pd_layer{};
  profil_t fc_aeration{};
  profil_t pwp_aeration{};
  profil_t pv_layer{};     // total pore volume, (1 - bd/pd)·100
  profil_t hkap{};         // heat capacity HKAP
  profil_t fat{};
  profil_t tillage_factor{};
  profil_t stone_content{};    // vol per cent
  profil_t fine_pore_share{};  // topsoil layers under "PS"; -99 elsewhere
  profil_t sand{};
  profil_t clay{};
  profil_t ard{};              // -99 when not given
  profil_t k_drain{};          // percolation coefficient 0.01·KF/(PV - FC)
  arr1<retention_rec, 20> retention{};
  double thermal_diffusivity = 0;  // m²/s
  int drain_depth = 0;             // drain layer; -99 no drain row; 0 no drain column
  double drain_effect = 0;
  double ks_hydromorphic = 0;      // KF of the last hydromorphic horizon
  double c_inert = 0;              // inert organic carbon of the topsoil, per cent
  double c_inert_stock = 0;        // 10000·c_inert·bulk density
  double cip = 0;                  // KO factor of the layer last processed
  std::string cim;                 // inert carbon method: "RU", "KO", "PS" (or a part of "KORU")
  arr1<std::string, 20> horizon_name{};  // at most 10 characters
  int topsoil_depth = 0;           // lower layer of the plough layer, 0 = none
  int profile_depth = 0;           // lower layer of the deepest horizon (may exceed 20)
  int layer_count = 0;             // layers of the profile, at most 20
  bool auto_soil = false;
  bool hydromorphic = false;       // the last horizon read is hydromorphic
  double mdae00_30 = 0, mdae30_60 = 0, mdae60_90 = 0;  // sbasoil
  std::string profile_name;
  arr1<double, 6> ps_carbon{};     // pore-space carbon per topsoil layer

  int get_layer_count() const { return layer_count; }
  int get_profile_count2() const { return profile_depth; }
  double get_layer_value(int layer) const { return fat[layer]; }
  double get_profile_value() const { return ks_hydromorphic; }
  bool get_profile_flag() const { return !hydromorphic; }
  profil_t get_profile_block() const { return k_drain; }
  // Entries 1..n (at most 20) into `out`.
  void get_layer_array_1(int n, profil_t& out) const { copy_layers(fc_layer, n, out); }
  void get_layer_array_2(int n, profil_t& out) const { copy_layers(hkap, n, out); }
  void get_layer_array_3(int n, profil_t& out) const { copy_layers(ct_layer, n, out); }
  void get_layer_array_4(int n, profil_t& out) const { copy_layers(pwp_layer, n, out); }
  void get_layer_array_5(int n, profil_t& out) const { copy_layers(bd_layer, n, out); }
  void get_layer_array_6(int n, profil_t& out) const { copy_layers(pd_layer, n, out); }
  void get_layer_array_7(int n, profil_t& out) const { copy_layers(pv_layer, n, out); }

  // Means of field capacity, wilting point and pore volume over the plough
  // layer; no value for a profile without one.
  std::optional<double> layer_mean_1() const { return topsoil_mean(fc_layer); }
  std::optional<double> layer_mean_2() const { return topsoil_mean(pwp_layer); }
  std::optional<double> layer_mean_3() const { return topsoil_mean(pv_layer); }

  // Geometric mean grain diameter d (mm) and s = 6.08025·d + 128.237·d².
  void mean_grain_diameter(int layer, double& d, double& s) const;

  // Inert carbon of method "PS" from a measured carbon content c (per cent);
  // done tells whether there was a layer to update.
  void layer_texture_update(bool& done, double c);

 private:
  static void copy_layers(const profil_t& from, int n, profil_t& out);
  std::optional<double> topsoil_mean(const profil_t& v) const;
};

// The run's profile.
extern std::unique_ptr<soilprofil> soil_profile;

// The water of a layer with stones. `bofeu` is the water content of the
// layer's fine earth (vol % of the fine earth, like its field capacity,
// wilting point and pore volume); every flux (infiltration, withdrawal,
// percolation, drain flow, runoff) is water over the whole layer, in mm.
// The fine earth holds fine_earth_share × bofeu mm in a layer of 1 dm.
//
// Share of layer i's volume that is fine earth: 1 - stones/100; 1 without
// a profile.
double fine_earth_share(const soilprofil* p, int layer);
// Water that layers from..to hold, mm.
double held_water(const soilprofil* p, const profil_t& bofeu, int from, int to);
// The fine earth's content (vol %) that `mm` of water over a 1-dm layer
// stand for; 0 for a layer without fine earth.
double layer_content(const soilprofil* p, int layer, double mm);
// Puts `mm` of water into the fine earth of a layer.
void add_layer_water(const soilprofil* p, profil_t& bofeu, int layer, double mm);

// What makes a horizon's texture unreadable, for the set-up's message;
// empty when it adds up. Clay, silt and FAT are per cent by mass (the
// missing mark -99 is a value not given), stones per cent by volume.
std::string texture_fault(double clay, double silt, double fat, std::optional<double> stones);

// The fine fraction FAT (below 6.3 µm) holds the clay (below 2 µm) and part
// of the silt (2 to 63 µm): the warning for a FAT outside clay to clay + silt
// (the missing mark -99 is a value not given; silt missing checks the clay
// side only), empty when it lies within or cannot be checked.
std::string fat_outside_texture(double clay, double silt, double fat);

// Mean thermal diffusivity (m²/s) of the layers 1..layer_count from their
// field capacity, bulk density, sand and stone content (Kersten form).
double thermal_diffusivity_of(const soilprofil& p);

// ---- deep storage layers ----------------------------------------------------------

struct storage_layer {
  int layer = 0;        // 21 and more
  double conc = 0;      // share of marked water
  double fc = 0, pwp = 0;
  double k = 0;         // outflow coefficient 0.01·KF/(PV - FC)
  double disp = 0;      // dispersion factor of nitrate
  double water = 0;
  double nitrate = 0;
};

struct storage_list {
  double total = 0;  // water of all elements, rebuilt each day
  std::vector<storage_layer> layers;  // top first
};

// The storage layers of the run's profile; empty when it ends at 20 dm or above.
extern std::unique_ptr<storage_list> storage_layers;

// Relative uptake of the lowest profile layer today (soil water object).
extern double deep_uptake_share;

// The day's cascade through the storage layers. The state's groundwater
// recharge and leached nitrate enter the first element and leave the last;
// `demand` (remaining transpiration demand) is reduced by what the layers
// within the rooting depth give.
void storage_list_step(storage_list& list, sysstat& state, double& demand);

// ---- set-up ----------------------------------------------------------------------

// The Darcy model's sub-layer grid, for mode 2.0 with water mode "DARCY",
// the set-up makes itself: created, one horizon appended per profile row from
// the top, closed.

// Builds the profile `profile_name` from the database (horizons of table
// profile, their rows of GRVHRZN, sbasoil, drains) and the settings auto_soil
// and ptfmode. The parameter directory and `flag` are not used. With
// `write_horizons` and auto_soil, the completed horizons replace this
// profile's rows of tmphrzn, or go to "<data path><profile>.spm" when that
// table cannot be written. A profile without horizons ends the run with
// fatal error 10, a horizon without its GRVHRZN row with fatal error 200.
// The pore-space submodel is set up for the profile's plough layer
// (`read_vesk_cn_ratios`). Database errors pass on.
std::unique_ptr<soilprofil> setup_profile(const std::string& param_dir, const std::string& profile_name,
                                          double mode, bool flag, bool write_horizons,
                                          const std::string& water_mode);

// Releases the profile.
void profile_done(std::unique_ptr<soilprofil>& profile);

// The exponent p of (2.684 + 140.943·p)·exp(10·p·ct) = target on the range
// where the factor stays positive; nothing when no root lies there.
std::optional<double> solve_bd_exponent(double target, double ct);
