#include "crops/base_crop.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "crops/crop_daily.h"
#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "soil/soil_profile.h"
#include "soil/soil_water.h"

namespace {

ado_table& crop_table() {
  if (!pflan_tab || !pflan_tab->is_open()) throw ado_table_error("the crop table GVOPFLAN is not open");
  return *pflan_tab;
}

ado_table& parameter_set() {
  if (!parmsatz) throw ado_table_error("the parameter set (GVOAPARM) is not open");
  return *parmsatz;
}

// A column of the crop row that may replace the parameter set's value: only
// when the table has it and it holds a value.
bool crop_override(const ado_table& crops, const char* field, double& value) {
  if (!crops.has_field(field) || crops.is_null(field)) return false;
  value = crops.value(field);
  return true;
}

// The crop row of `crop` becomes current; its NAME goes into `name`.
constexpr double full_growth_share = 0.8;  // of DBHMAX and DBGMAX: the days to full height and cover
constexpr double lmnr_default = 0.25;      // LMNR of a crop table without the column
constexpr int cut_crop_veg_days = 265;     // vegetation period of the cut crops (kinds 4 and 5)

std::string model_text(const ado_table& crops) {
  if (!crops.has_field("MODELL")) return "GORVO_S";
  return strip_blanks(crops.string_value("MODELL")).substr(0, 7);
}

// Cover, height and root rates and the day counts of the crop row. A day
// count that rounds to 0 counts as 1, so that a rate is never infinite.
void read_growth_values(base_plantobj& p, const ado_table& crops) {
  p.root_rate = 1.0 / crops.value("WWG");
  p.dbh_full = std::max(1, nint(full_growth_share * crops.value("DBHMAX")));
  p.bhmax = nint(crops.value("BHMAX"));
  p.height_rate = full_growth_share * p.bhmax / p.dbh_full;
  p.matanf = nint(crops.value("MATANF"));
  p.tempanf = nint(crops.value("TEMPANF"));
  p.bgmax = crops.value("BGMAX");
  p.dbgmax = nint(crops.value("DBGMAX"));
  p.dbg_full = std::max(1, nint(full_growth_share * p.dbgmax));
  p.cover_rate = p.bgmax / p.dbg_full;
}

// The N share f of the sowing: FEWR, or scaled by the per-mille value of the
// measure's `spez` (decimal point or comma). A text that is no number keeps
// FEWR and says so.
double residue_share(const base_plantobj& p, const std::string& spez, const std::string& date) {
  std::string t = strip_blanks(spez);
  if (t.empty() || t == "*") return p.fewr;
  const std::optional<double> x = real_of_text(t, true);
  if (!x) {
    write_msg(date + ": sowing spez '" + spez + "' is no number; FEWR used");
    return p.fewr;
  }
  return p.fewr * 0.001 * *x / p.n_gehalt_inv;
}

bool is_sowing(const Tmmtent* n) { return n->mmt.code == 1 || n->mmt.code == 12; }
bool is_end_marker(const Tmmtent* n) { return n->mmt.datum == schedule_end_mark; }

}  // namespace

// ---- set-up ---------------------------------------------------------------------

void base_plantobj::init_plant(sysstat& state, Tmmtent* entry) {
  statrec& ks = state.ks;
  ado_table& crops = crop_table();
  ado_table& set = parameter_set();

  days_since_cut = 0;
  hi = 0;

  czep = set.value("CZEP");
  double v = 0;
  if (crop_override(crops, "CZEP", v) && v != czep) {
    write_msg("CZEP aus GVOPFLAN");
    czep = v;
  }
  xsi = set.value("XSI");

  nlay = 0;
  if (soil_profile) {
    nlay = std::clamp(soil_profile->get_layer_count(), 0, 20);
    soil_profile->get_layer_array_1(20, fc);
    soil_profile->get_layer_array_4(20, pwp);
  }

  double zetb = set.value("ZETB");
  if (crop_override(crops, "ZETB", v) && v != zetb) {
    write_msg("crop specific ZETB value ");
    zetb = v;
  }
  fill_root_table(zetb);

  own_harvest = false;
  ripe = false;

  // The harvest copies the crop's own record over the run's, so both carry
  // the "not computed" mark: yields a harvest does not compute stay -99.
  for (harvest_data* h : {&harvest_rec, &hrec}) {
    h->harvested = false;
    for (double* f : {&h->dm_yld_mp, &h->dm_yld_byp, &h->yld_x2, &h->yld_x3, &h->c_yld_mp, &h->c_yld_byp,
                      &h->n_yld_mp, &h->n_yld_byp, &h->nat_yld_byp, &h->nat_yld_mp})
      *f = -99;
  }

  lai = dm_mp = dm_byp = model_out = dc_state = -99;

  const int today = ks.tag;
  if (ks.pnr != 0) {
    // A crop continued from a stored state.
    if (!find_item(crops, ks.pnr, name)) {
      subtext = " crop " + std::to_string(ks.pnr) + " not in GVOPFLAN";
      fatal_error(5);
    }
    cewr = crops.value("CEWR");
    fewr = crops.value("FEWR");
    art = nint(crops.value("ART"));
    steil = crops.value("STEIL");
    vegdau = crops.value("VEGDAU");
    nbok = crops.value("NBOK");
    lnub = crops.value("LNUB");
    wtmax = nint(crops.value("WTMAX"));
    limit_rooting_depth();
    read_growth_values(*this, crops);
    n_gehalt_inv = 1.0 / crops.value("N_GEHALT");

    state.fvirt = 1.0;
    n_upt_crop = ks.kumpflent;
    if (today == 0) ks.besruh = true;  // the state of 31 December: the crop rests
    if (ks.pnr == 1 || (ks.pnr == 2 && ks.forts == 1 && !ks.besruh))
      state.fvirt = season_curve(ks.vegend, ks.veganf, steil, vegdau);
    cover_decline = matanf > 0 ? bgmax / matanf : bgmax;
    int_cap = ks.bestho * ks.bedgrd * czep;
  } else {
    // A new sowing.
    n_upt_crop = 0;
    const std::string date = day_to_date(today, ks.jahr);
    Tmmtent* sowing = entry;
    while (sowing && !is_end_marker(sowing) && !is_sowing(sowing)) sowing = sowing->next;
    if (!sowing || is_end_marker(sowing)) {
      write_msg("Fehler beim Lesen der Pflanzenparameter !");
      subtext = " no sowing measure from " + date + " on";
      fatal_error(5);
    }
    ks.pnr = sowing->mmt.qual;

    const bool found = find_item(crops, ks.pnr, name);
    const std::string modell = found ? model_text(crops) : std::string();
    if (water_obj) water_obj->pond = pond_for_crop(name, lysimeter);
    if (!found) {
      write_msg("Fehler beim Lesen der Pflanzenparameter !");
      subtext = " crop " + std::to_string(ks.pnr) + " not in GVOPFLAN";
      fatal_error(5);
    }

    ks.veganf = today;
    ks.forts = 0;
    ks.wutief = ks.bestho = ks.apool = ks.szep = ks.kumpflent = ks.bedgrd = 0;
    ks.besruh = false;

    czep = set.value("CZEP");
    crop_override(crops, "CZEP", czep);

    art = nint(crops.value("ART"));
    ks.legans = art == 3 || art == 4;
    steil = crops.value("STEIL");
    vegdau = crops.value("VEGDAU");
    cewr = crops.value("CEWR");
    fewr = crops.value("FEWR");
    nbok = crops.value("NBOK");
    lnub = crops.value("LNUB");
    lmnr = crops.has_field("LMNR") ? crops.value("LMNR") : lmnr_default;
    wtmax = nint(crops.value("WTMAX"));
    limit_rooting_depth();

    // Every model grows cover, height and roots at the rates of its row;
    // models other than the standard one start maturity one day before the end.
    read_growth_values(*this, crops);
    if (modell != "GORVO_S") matanf = 1;

    n_gehalt_inv = 1.0 / crops.value("N_GEHALT");
    const double q = sowing->mmt.quan;
    sowing_quan = q;
    n_ewr = q * fewr + cewr;
    const double f = residue_share(*this, entry ? entry->mmt.spez : std::string(), date);
    n_pot = (1 + f) * q + cewr;

    cover_decline = matanf > 0 ? bgmax / matanf : bgmax;
    ks.dbgmax = dbgmax + today;
    ks.tempanf = tempanf + today;

    // The end of the crop: the next harvest or termination measure.
    const Tmmtent* end = sowing->next;
    while (end && !is_end_marker(end) && end->mmt.code != 0 && end->mmt.code != 2 && end->mmt.code != 9)
      end = end->next;
    int end_year = 0;
    if (!end || is_end_marker(end) || end->mmt.code == 0) {
      ks.vegend = ks.veganf + nint(vegdau);
    } else {
      ks.vegend = sdate_to_daynr(end->mmt.datum);
      end_year = sdate_year(end->mmt.datum);
    }

    ks.matanf = ks.vegend - matanf;
    state.fvirt = 1.0;
    state.nupt = 0;
    state.symb_n = 0;

    if (ks.pnr == 12 && end_year == ks.jahr) {
      ks.forts = 1;
      ks.besruh = true;
    }
  }

  ewr_ix = nint(crops.value("EWR_IX"));
  grd_ix = nint(crops.value("GRD_IX"));
  switch (art) {
    case 1:
    case 3: veg_days = ks.vegend - ks.veganf; break;
    case 2: veg_days = -99; break;
    case 4:
    case 5: veg_days = cut_crop_veg_days; break;
    default: break;
  }
  days_active = 0;
  if (crops.has_field("HI")) {
    hi = crops.value("HI");
    kop_ix = nint(crops.value("KOP_IX"));
    n_gehalt = crops.value("N_GEHALT");
  }
}

void base_plantobj::plant_n_demand(sysstat& /*state*/) {}

void base_plantobj::plant_grow_day(sysstat& /*state*/, Tmmtent* /*entry*/) {}

// ---- the crop of model 99 ----------------------------------------------------------

essplantobj::essplantobj() {
  // An object without parameters: every value starts at 0.
  dc_state = lai = dm_mp = dm_byp = model_out = 0;
}

void essplantobj::n_uptake(sysstat& /*state*/, double& /*demand*/) {}

void essplantobj::receive_context(const TEssGvoConnex& context) {
  connex = context;
  clear_messages(connex);
}

std::unique_ptr<plantobj> init_ess_plant(sysstat& /*state*/) { return std::make_unique<essplantobj>(); }

void register_base_crop_models() {
  register_crop_model(99, [](const crop_args& a) { return init_ess_plant(a.state); });
}
