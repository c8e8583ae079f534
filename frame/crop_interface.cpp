/*
 * Owns the one active crop and hands out non-owning pointers to it: cur_crop plus one pointer per
 * model. Constructors must be registered by model code first; create_crop_model then looks one up,
 * builds the crop and installs it, and end_current_crop runs the crop's closing calls before the
 * object is freed. The remaining functions are services that work out interception, residues and
 * the water and nitrogen a crop takes from the soil layers.
 */
#include "frame/crop_interface.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"

plantobj* cur_crop = nullptr;
plantobj* std_plant = nullptr;
plantobj* trk_plant = nullptr;
plantobj* zr_plant = nullptr;
plantobj* zf_plant = nullptr;
plantobj* ww_plant = nullptr;
plantobj* siwa_plant = nullptr;
plantobj* forst_plant = nullptr;
plantobj* gras_plant = nullptr;
plantobj* ess_plant = nullptr;
plantobj* pdx_plant = nullptr;

namespace {

// The one owner of the current crop object.
std::unique_ptr<plantobj> crop_owner;

// The map is built on the first call, so registration works even during static initialisation.
std::map<int, crop_constructor>& constructors() {
  static std::map<int, crop_constructor> m;
  return m;
}

// Slots already reported as skipped in this run.
std::set<std::string>& reported_slots() {
  static std::set<std::string> s;
  return s;
}

// Codes 0 and 1 share one pointer. A null result also serves known_crop_model as the test for an
// unknown code.
plantobj** model_global(int code) {
  switch (code) {
    case 0:
    case 1: return &std_plant;
    case 2: return &trk_plant;
    case 3: return &zr_plant;
    case 4: return &zf_plant;
    case 5: return &ww_plant;
    case 10: return &siwa_plant;
    case 23: return &forst_plant;
    case 90: return &gras_plant;
    case 99: return &ess_plant;
    case 100: return &pdx_plant;
    default: return nullptr;
  }
}

void forget(const plantobj* crop) {
  for (plantobj** p : {&cur_crop, &std_plant, &trk_plant, &zr_plant, &zf_plant, &ww_plant, &siwa_plant,
                       &forst_plant, &gras_plant, &ess_plant, &pdx_plant})
    if (*p == crop) *p = nullptr;
}

std::string today(const sysstat& state) { return day_to_date(state.ks.tag, state.ks.jahr); }

}  // namespace

// ---- the shared interception rule ------------------------------------------

void plantobj::interception(sysstat& state) {
  statrec& ks = state.ks;
  const double niedk = state.wett.niedk;
  // At or below this temperature the store and Infilt both keep their values.
  if (state.wett.lt <= 0.5) return;
  double taken = 0;
  double evaporated = 0;
  if (ks.bedgrd == 0) {
    // No canopy: the store drains into the soil.
    taken = -ks.szep;
    ks.szep = 0;
  } else if (niedk < 0.01) {
    taken = 0;
  } else {
    // With niedk 10, bedgrd 0.5, int_cap 3 and szep 1, the canopy takes min(2, 5) = 2. The store
    // rises to 3, half of it evaporates, 1.5 remains and Infilt becomes 8.
    taken = std::min(int_cap - ks.szep, niedk * ks.bedgrd);
    ks.szep += taken;
    evaporated = ks.szep / 2;
  }
  ks.szep -= evaporated;
  state.Infilt = niedk - taken;
}

// ---- factory ---------------------------------------------------------------

bool known_crop_model(int code) { return model_global(code) != nullptr; }

void register_crop_model(int code, crop_constructor make) { constructors()[code] = std::move(make); }

void clear_crop_models() { constructors().clear(); }

bool crop_model_registered(int code) {
  auto it = constructors().find(code);
  return it != constructors().end() && it->second;
}

void install_crop(std::unique_ptr<plantobj> crop, int code) {
  if (!crop) return;
  // The old crop goes first, while its address can still be matched against the global pointers;
  // otherwise the pointer of another model would be left dangling.
  release_current_crop();
  crop->model = code;
  crop_owner = std::move(crop);
  cur_crop = crop_owner.get();
  if (plantobj** g = model_global(code)) *g = cur_crop;
}

void create_crop_model(const std::string& data_path, const std::string& result_path, int code,
                       const std::string& stand, Tmmtent* entry, double scale, sysstat& state) {
  // Cleared even when no crop is made below.
  for (double& v : state.n2crop) v = 0;
  if (!known_crop_model(code)) {
    add_message(today(state) + ": crop model " + std::to_string(code) + " unknown; no crop made", 0);
    return;
  }
  if (code == 90) {
    // A grassland that is already on the field stays.
    if (gras_plant != nullptr && gras_plant == cur_crop) return;
    if (!gras_tab) fatal_error(56);
  }
  auto it = constructors().find(code);
  if (it == constructors().end() || !it->second) {
    add_message(today(state) + ": crop model " + std::to_string(code) + " not available; no crop made", 0);
    return;
  }
  crop_args args{data_path, result_path, code, stand, entry, scale, state};
  // The constructor runs while the previous crop is still installed; if it returns null, that crop
  // stays.
  install_crop(it->second(args), code);
}

void release_current_crop() {
  if (!crop_owner) {
    cur_crop = nullptr;
    return;
  }
  // Ownership moves to a local, so the pointers are already null when the crop is destroyed on
  // return.
  std::unique_ptr<plantobj> gone = std::move(crop_owner);
  forget(gone.get());
}

void end_current_crop(sysstat& state) {
  if (!cur_crop) return;
  if (cur_crop->model == 100) cur_crop->pdx_plant_close();
  cur_crop->crop_end(state);
  release_current_crop();
}

bool crop_present(const sysstat& state, const std::string& slot) {
  if (cur_crop) return true;
  // The insert succeeds only the first time, giving one message per slot until
  // reset_crop_interface.
  if (reported_slots().insert(slot).second)
    add_message(today(state) + ": no crop active; " + slot + " skipped", 0);
  return false;
}

void reset_crop_interface() {
  // Frees the crop without calling crop_end; registered constructors remain.
  crop_owner.reset();
  for (plantobj** p : {&cur_crop, &std_plant, &trk_plant, &zr_plant, &zf_plant, &ww_plant, &siwa_plant,
                       &forst_plant, &gras_plant, &ess_plant, &pdx_plant})
    *p = nullptr;
  reported_slots().clear();
}

// ---- crop services ------------------------------------------------------------

void residue_input(const plantobj& crop, double& amount, double& residue_n, int& om_type, double x) {
  amount = 0;
  om_type = nint(crop.kop_ix);
  bool found = false;
  if (opspa_tab && opspa_tab->is_open() && om_type != 0) {
    int key = om_type;
    std::string name;
    ado_table_find(*opspa_tab, key, name, found);
  }
  if (!found) {
    // -99 marks a material that was not found; residue_n is left as the caller had it.
    amount = -99;
    return;
  }
  amount = crop.n_offtake * 100 * ado_table_value(*opspa_tab, "C_GEH_TS") *
           ado_table_value(*opspa_tab, "TS_GEHALT") * crop.hi / x;
  residue_n = amount / ado_table_value(*opspa_tab, "CNR_ALT");
}

bool pond_for_crop(const std::string& crop_name, bool lysimeter_on) {
  return crop_name == "paddy_rice" ? true : lysimeter_on;
}

// The text holds thousandths: "850" gives 0.85. Blank, "*" or non-numeric text falls back to
// own_ratio.
double ratio_from_spez(const std::string& spez, double own_ratio) {
  std::string t = strip_blanks(spez);
  if (t.empty() || t == "*") return own_ratio;
  const std::optional<double> v = real_of_text(t);
  return v ? *v / 1000.0 : own_ratio;
}

// ---- what a crop takes from the soil --------------------------------------------

void withdraw_layer_n(sysstat& state, TEssGvoConnex& connex, int layer, double nitrate, double ammonium) {
  statrec& ks = state.ks;
  // All or nothing: if either form falls short, neither pool nor nupt changes. A demand of 6
  // nitrate against 5 also blocks ammonium that would have sufficed.
  if (nitrate > ks.nin[layer] || ammonium > ks.amn[layer]) {
    add_message(connex,
                "N_error in layer" + real_to_str(3, layer) + ":" + real_to_str2(4, 1, ks.nin[layer]) + "-" +
                    real_to_str2(4, 1, nitrate) + ";" + real_to_str2(4, 1, ks.amn[layer]) + "-" +
                    real_to_str2(4, 1, ammonium),
                1);
    return;
  }
  ks.nin[layer] -= nitrate;
  ks.amn[layer] -= ammonium;
  state.nupt += nitrate + ammonium;
}

// The layer value is overwritten but the total accumulates: storing 2 and then 3 for one layer
// leaves entz at 3 and adds 5 to trans.
void store_layer_value(sysstat& state, int layer, double value) {
  state.entz[layer] = value;
  state.wett.trans += value;
}
