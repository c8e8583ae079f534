#include "crops/base_harvest.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "crops/base_crop.h"
#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "soil/mulch.h"
#include "soil/n_input.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"

namespace {

constexpr int max_fractions = 6;

// Shares of residue carbon in the three pools of an organic fraction.
constexpr double om_share1 = 0.5, om_share2 = 0.25, om_share3 = 0.25;
constexpr int deep_layer = 4;       // first layer below the rooted top that residue nitrate may reach
constexpr double c_per_dm = 0.44;   // carbon per unit of main-product dry matter
constexpr double cut_cover = 0.2;   // ground cover left by a cut

std::string today(const sysstat& state) { return day_to_date(state.ks.tag, state.ks.jahr); }

// Str(x, w, d).
std::string str(double x, int w, int d) { return real_to_str2(w, d, x); }

ado_table& om_table() {
  if (!opspa_tab || !opspa_tab->is_open()) throw ado_table_error("the organic-material table GVOOPSPA is not open");
  return *opspa_tab;
}

// The GVOOPSPA row of `kind` becomes current and its NAME goes into `name`;
// a kind the table lacks ends the run with fatal error 6, naming it.
void find_om_row(int kind, std::string& name, const std::string& what) {
  if (!find_item(om_table(), kind, name)) {
    subtext = what + std::to_string(kind) + " not found";
    fatal_error(6);
  }
}

// Positions the crop table on `crop` (its NAME into `name`). When the table
// has no such row it stays where it was: on the row of the crop sown last,
// which is how the crop supplied through the run context (no crop number of
// its own) finds its residue kinds. False when the table has no current row
// at all; the caller then keeps the object's own values.
bool position_crop_row(int crop, std::string& name) {
  if (!pflan_tab || !pflan_tab->is_open()) return false;
  find_item(*pflan_tab, crop, name);
  return !pflan_tab->eof();
}

// The harvest measure's `spez` read as a number X > 0 (decimal point or
// comma); 0 when it is "*", empty or no such number.
double spez_number() {
  const mndobj* schedule = cur_scenario.mnmt.get();
  std::string t = strip_blanks(schedule && schedule->current ? schedule->current->mmt.spez : std::string());
  if (t.empty() || t == "*") return 0;
  const std::optional<double> x = real_of_text(t, true);
  return x && *x > 0 ? *x : 0;
}

bool pore_space_on() { return vesk_rec.active; }

}  // namespace

// ---- shared pieces ------------------------------------------------------------------

void book_om_fraction(sysstat& state, double carbon, int kind, const std::string& overflow_message) {
  statrec& ks = state.ks;
  const int used = std::clamp(state.opsfra, 0, max_fractions);
  int k = 1;
  while (k < used && !same_om_parms(ks.ops[k].kind, kind)) ++k;
  // Only a fraction in use can take the carbon: with none in use, a stale
  // kind left in slot 1 must not swallow it.
  if (k <= used && same_om_parms(ks.ops[k].kind, kind)) {
    ks.ops[k].amount[1] += om_share1 * carbon;
    ks.ops[k].amount[2] += om_share2 * carbon;
    ks.ops[k].amount[3] += om_share3 * carbon;
    return;
  }
  state.new_ops = true;
  if (state.opsfra >= max_fractions) report_min_k(state);
  state.opsfra += 1;
  if (state.opsfra > max_fractions) {
    write_msg(overflow_message);
    subtext.clear();
    fatal_error(7);
  }
  ops_pool& slot = ks.ops[state.opsfra];
  slot.amount = SAEULE{};
  slot.amount[1] = om_share1 * carbon;
  slot.amount[2] = om_share2 * carbon;
  slot.amount[3] = om_share3 * carbon;
  slot.kind = kind;
}

double deep_nitrate_share(sysstat& state, int nlay, double n, double lnub) {
  nlay = std::min(nlay, 20);
  if (nlay < deep_layer) return n;  // no deep layers: nothing may go astray
  const double per_layer = n * lnub / (nlay - (deep_layer - 1));
  for (int k = deep_layer; k <= nlay; ++k) state.ks.nin[k] += per_layer;
  return (1 - lnub) * n;
}

double harvest_residue_n(double uptake, double c, double f, double deduct) {
  double r = (uptake * f + c) / (1 + f) - deduct;
  r = std::min(r, uptake);
  return std::max(r, 0.0);
}

void byproduct_yields(harvest_data& h, double n_offtake_net, const byproduct_parms& b) {
  h.dm_yld_mp = h.nat_yld_mp * b.dm_nat;
  h.c_yld_byp = b.ts * 100 * h.nat_yld_byp * b.c_geh_ts;
  h.n_yld_byp = h.c_yld_byp / b.cnr;
  h.c_yld_mp = c_per_dm * h.dm_yld_mp;
  h.n_yld_mp = n_offtake_net - h.n_yld_byp;
  h.dm_yld_byp = h.nat_yld_byp * b.ts;
}

// ---- operations of the base crop -------------------------------------------------------

void base_plantobj::plant_harvest(sysstat& state) {
  statrec& ks = state.ks;
  const std::string d = today(state);
  add_message(d + " harvest ", 0);
  for (int i = 1; i <= 20; ++i) state.n2crop[i] = 0;

  std::vector<std::string> summary;
  if (art >= 4) {
    // A cut crop: its last growth is booked as a cut.
    residues(state, false);
    if (n_input) n_input->reset();
    n_total = ks.kumpflent;
    n_offtake_net = n_offtake;
    hrec.nat_yld_mp = n_offtake_net * n_gehalt_inv;
    hrec.n_yield = n_offtake_net;
  } else {
    const double c = cewr;
    double f = fewr;
    // A crop without an N content (no parameters) keeps its share.
    if (const double x = spez_number(); x > 0 && n_gehalt_inv > 0) f = 0.001 * f * x / n_gehalt_inv;

    int residue_kind = ewr_ix;
    if (position_crop_row(ks.pnr, name)) residue_kind = nint(ado_table_value(*pflan_tab, "EWR_IX"));
    find_om_row(residue_kind, residue_name, "ewr_id:");
    const double cnr = ado_table_value(*opspa_tab, "CNR");
    const double eta = ado_table_value(*opspa_tab, "ETA");

    double r = harvest_residue_n(ks.kumpflent, c, f, art == 3 ? n_res_deduct : 0.0);
    state.oDng_n += r;

    if (pore_space_on()) {
      write_msg(" ops_gvo:  D=" + date_of_day(ks.tag, ks.jahr) + "   X=" + general_format(r * cnr) +
                "  ID=" + std::to_string(residue_kind) + " is_od= nein");
      if (soil_profile) add_fom_input(vesk_rec, *soil_profile, residue_kind, r * cnr);
    }

    n_offtake = ks.kumpflent - r;
    n_offtake_text = str(n_offtake, 5, 1);
    const std::string t_res = str(r, 5, 1);

    const double balance = n_input ? n_input->result(ks.kumpflent, r) : 0.0;
    const std::string t_bal = str(balance, 5, 1);
    if (n_input) n_input->reset();

    n_total = ks.kumpflent;
    n_res = r;
    n_offtake_net = n_offtake;
    hrec.nat_yld_mp = n_offtake_net * n_gehalt_inv;
    hrec.nat_yld_byp = hrec.nat_yld_mp * hi;
    hrec.n_yield = n_offtake_net;

    if (hi > 0) {
      byproduct_parms b;
      int byprod_kind = nint(kop_ix);
      if (position_crop_row(ks.pnr, name)) {
        byprod_kind = nint(ado_table_value(*pflan_tab, "KOP_IX"));
        b.dm_nat = ado_table_value(*pflan_tab, "DM_nat");
      }
      find_om_row(byprod_kind, byprod_name, "kop_id:");
      b.cnr = ado_table_value(*opspa_tab, "CNR");
      b.ts = ado_table_value(*opspa_tab, "TS_gehalt");
      b.c_geh_ts = ado_table_value(*opspa_tab, "C_geh_TS");
      byproduct_yields(hrec, n_offtake_net, b);
    }

    if (art == 3) r = deep_nitrate_share(state, nlay, r, lnub);

    book_om_fraction(state, r * cnr, residue_kind, "zu viele OPS-Fraktionen ! - Abbruch");

    summary.push_back(d + " " + std::to_string(days_active) + " days active  " + name);
    summary.push_back(d + " " + n_offtake_text + " kg N/ha uptake by crop (above ground) " + name);
    summary.push_back(d + " " + t_bal + " kg N/ha balance(input-uptake)");
    summary.push_back(d + " " + t_res + " kg N/ha Residue-Input of " + residue_name);
    summary.push_back(d + " " + general_format(r * cnr * eta) + " kg Crep/ha of " + residue_name);
  }

  // The crop leaves the plot.
  ks.pnr = 0;
  ks.bedgrd = ks.bestho = ks.wutief = ks.kumpflent = 0;
  clear_transpiration(state);
  state.plantparm1 = 0;
  state.plantparm2 = 1;
  hrec.harvested = true;
  harvest_rec = hrec;
  n_upt_crop = 0;

  for (const std::string& line : summary) add_message(line, 0);
}

void base_plantobj::plant_residues(sysstat& state, bool /*stays*/) {
  if (art < 4) return;
  statrec& ks = state.ks;
  ks.bedgrd = cut_cover;
  ks.bestho = 0;
  state.plantparm1 = 0;
  state.plantparm2 = 1;

  // Residues of the growth since the last cut; a crop without a season
  // length leaves all of it.
  double r = vegdau > 0 ? days_since_cut * n_ewr / vegdau : ks.kumpflent;
  r = std::min(r, ks.kumpflent);
  state.oDng_n += r;

  // The offtake is what the crop took up less all of its residues, the
  // share sent to the deep nitrate included (that share stays on the field).
  ks.kumpflent -= r;
  n_offtake = ks.kumpflent;
  ks.kumpflent = 0;
  n_offtake_text = str(n_offtake, 5, 1);

  if (art == 4) r = deep_nitrate_share(state, nlay, r, lnub);
  n_res = r;

  find_om_row(ewr_ix, residue_name, "ewr_id:");
  const double cnr = ado_table_value(*opspa_tab, "CNR");

  days_since_cut = 0;
  book_om_fraction(state, n_res * cnr, ewr_ix, "too man  FOM-Pools ! - EXIT");
  write_msg("cutting at " + today(state) + ": " + n_offtake_text + "kg N/ha  Newr=" + str(n_res, 3, 0));
}

void base_plantobj::biomass_input(sysstat& state) {
  harvest(state);
  std::string kind_name;
  find_om_row(grd_ix, kind_name, "grd_id:");
  const float a = static_cast<float>(ado_table_value(*opspa_tab, "CNR_ALT") * n_offtake);
  if (mulch) mulch->add(grd_ix, a);
  add_message("    biomass input : " + str(a, 3, 0) + "kg/ha", 0);
}

void base_plantobj::plant_crop_end(sysstat& state) {
  statrec& ks = state.ks;
  ks.pnr = 0;
  ks.bedgrd = ks.bestho = ks.wutief = ks.kumpflent = 0;
  clear_transpiration(state);
}

void clear_transpiration(sysstat& state) {
  for (double& e : state.entz) e = 0;
  state.wett.trans = 0;
}
