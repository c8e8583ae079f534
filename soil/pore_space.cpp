/*
 * Turns over carbon held in nine pool rows by three size classes and tracks the mean age of each
 * pool. Fresh material is split into a soluble, a labile and a resistant part and added to the
 * pools before the step. The step integrates the pools and the flows between them with the same
 * Runge-Kutta weights, then derives mineral nitrogen and the new ages from those flows and from
 * copies taken beforehand. Everything lives in one state record, so initialisation has to come
 * first. DOM and CO2 are single pools kept in class 1.
 */
#include "soil/pore_space.h"

#include <cmath>

#include "frame/message_dialog.h"
#include "frame/parameter_tables.h"
#include "platform/files.h"
#include "platform/ini_file.h"

namespace ini = gorvo::platform::ini;
using namespace vesk_rows;

vesk_state vesk;

namespace {

constexpr double years = 365;  // days of a year in the start ages

// Decay rates per day of active time and the splits of their carbon.
constexpr double k_labile = 0.25, k_resistant = 0.008;
// The splits of a pool must add up to its decay rate, or carbon is lost or made: 0.0165 + 0.0385 =
// 0.055 here, 0.000715 + 0.000385 = 0.0011 for ROM and 0.33033 + 0.09867 = 0.429 for DOM.
constexpr double k_aom = 0.055, aom_to_rom = 0.0165, aom_to_dom = 0.0385;
constexpr double k_rom = 0.0011, rom_to_aom = 0.65 * k_rom, rom_to_co2 = 0.000385;
constexpr double k_dom = 0.429, dom_to_aom = 0.33033, dom_to_co2 = 0.09867;

// Ages in days, 730000 being 2000 years. They hold when there is no start file; the fresh rows are
// not set here and start at 0.
void start_ages(vesk_table& age) {
  age[aom] = {730000, 365000, 365000};
  age[rom] = {1825000, 730000, 803000};
  age[dom] = {438000, 438000, 438000};
  age[co2] = {182500, 182500, 182500};
}

// Pools and ages of "vesk_i.ini" with their defaults; sizes are carbon,
// ages years.
struct start_value {
  const char* section;
  const char* size_key;
  const char* age_key;
  // Class 1 is micro, 2 meso and 3 macro; the entries name their class, so their order in the
  // table does not matter.
  int row, cls;
  double size, age;
};
constexpr start_value start_values[] = {
    {"ROM", "SIZE_MIC", "AGE_MIC", rom, 1, 3000, 6500}, {"ROM", "SIZE_MAC", "AGE_MAC", rom, 3, 2600, 3500},
    {"ROM", "SIZE_MES", "AGE_MES", rom, 2, 6200, 5000}, {"AOM", "SIZE_MIC", "AGE_MIC", aom, 1, 3000, 6500},
    {"AOM", "SIZE_MAC", "AGE_MAC", aom, 3, 2600, 3500}, {"AOM", "SIZE_MES", "AGE_MES", aom, 2, 6200, 5000},
    {"DOM", "SIZE", "AGE", dom, 1, 3000, 6500},
};

// Every key the file lacks takes its default.
void read_start_file(vesk_state& v, const ini::document& f) {
  for (const start_value& e : start_values) {
    v.vesk_pool[e.row][e.cls] = f.real(e.section, e.size_key).value_or(e.size);
    // The file and the defaults give years, the state keeps days: 6500 becomes 2372500.
    v.vesk_age[e.row][e.cls] = f.real(e.section, e.age_key).value_or(e.age) * years;
  }
  // ROM's micro size is a whole number.
  v.vesk_pool[rom][1] = f.integer("ROM", "SIZE_MIC").value_or(3000);
  // Fresh manure, half each in the meso and macro class; its age in days.
  const double fom = f.real("FOM", "SIZE").value_or(500);
  const double fom_age = f.real("FOM", "AGE").value_or(10);
  for (int c : {2, 3}) {
    v.vesk_pool[fom_r_om][c] = fom / 2;
    v.vesk_age[fom_r_om][c] = fom_age;
  }
}

// The fallback serves a missing set, a set at its end, an absent column and a null; a stored 0
// counts as a value.
double column_or(const ado_table* set, const char* column, double fallback) {
  if (!set || set->eof() || !set->has_field(column) || set->is_null(column)) return fallback;
  return set->value(column);
}

// Mass-weighted age of a pool after a step: what stayed keeps its old age,
// each inflow brings the age of its source; one day older. A pool left with
// nothing keeps the age it had.
struct age_mix {
  double amount = 0, age_mass = 0;
  void add(double a, double age) {
    if (a == 0) return;
    amount += a;
    age_mass += a * age;
  }
};

void set_mixed_age(double& age, double remaining, double old_age, age_mix inflow) {
  // Example: 90 left at 100 days and 10 flowing in at 10 days give (9000 + 100) / 100 + 1 = 92
  // days.
  age_mix all = inflow;
  all.add(remaining, old_age);
  const double new_amount = remaining + inflow.amount;
  if (new_amount <= 0) return;
  age = all.age_mass / new_amount + 1;
}

// A ratio of 0 or less counts as material without nitrogen instead of dividing by zero.
double inverse(double cnr) { return cnr > 0 ? 1 / cnr : 0; }

}  // namespace

void vesk_init(vesk_state& v, const std::string& data_path, const ado_table* parm_set) {
  v.vesk_rows = 9;
  v.vesk_pool = vesk_table{};
  v.vesk_age = vesk_table{};
  v.vesk_flux = vesk_flux_rec{};
  v.fom_input_day = 0;
  start_ages(v.vesk_age);
  // Without the file the pools stay at 0; the default sizes apply only to keys missing from a file
  // that exists.
  if (std::optional<ini::document> f =
          ini::read_file(gorvo::platform::normalise_dir(data_path) + "vesk_i.ini"))
    read_start_file(v, *f);
  // Each eta is the share of decayed fresh carbon that goes to AOM; the rest is respired.
  v.eta_l_cr = column_or(parm_set, "eta_l_cr", 0.5);
  v.eta_l_om = column_or(parm_set, "eta_l_om", 0.4);
  v.eta_r_cr = column_or(parm_set, "eta_r_cr", 0.7);
  v.eta_r_om = column_or(parm_set, "eta_r_om", 0.55);
}

fom_partition fom_partition_of(int kind) {
  if (kind == -1) return {};
  const int keep = find_om_kind_row(kind);
  const ado_table& t = *opspa_tab;
  fom_partition p;
  // A table without these columns leaves the defaults of the partition record in force.
  if (t.has_field("p_l")) p.p_l = t.value("p_l");
  if (t.has_field("p_s")) p.p_s = t.value("p_s");
  p.manure = t.has_field("OD") && t.bool_value("OD");
  opspa_tab->move_to(keep);
  return p;
}

// Added carbon counts as age 0 and dilutes the pool's age: 300 at 100 days raised to 400 gives 75
// days. An empty pool takes the default, which also avoids the division by zero.
void scale_age(double& age, double default_age, double new_amount, double old_amount) {
  if (new_amount == 0)
    age = default_age;
  else
    age = age * old_amount / new_amount;
}

void vesk_add_fom(vesk_state& v, const fom_partition& part, double a) {
  double p_l = part.p_l, p_s = part.p_s;
  bool scaled = false;
  if (p_l < 0 || p_s < 0 || p_l + p_s > 1) {
    ok_dialog_inform("VESK-ERROR", "error in FOM partitioning");
    // After the message the run goes on with usable shares: negatives become 0, and a sum above 1
    // is scaled back to 1, so 0.9 and 0.6 become 0.6 and 0.4.
    p_l = std::max(p_l, 0.0);
    p_s = std::max(p_s, 0.0);
    if (const double sum = p_l + p_s; sum > 1) {
      p_l /= sum;
      p_s /= sum;
      scaled = true;
    }
  }
  // The soluble part is the remainder, 0.2 for shares of 0.3 and 0.5. Scaled shares leave none,
  // and setting 0 keeps rounding from producing a trace.
  const double p_sol = scaled ? 0 : std::max(1 - p_l - p_s, 0.0);

  double& sol = v.vesk_pool[fom_sol][1];
  sol += p_sol * a;
  const double d = v.vesk_pool[dom][1];
  // The soluble carbon waits in its own row until the step moves it to DOM, but DOM's age is
  // diluted here already.
  scale_age(v.vesk_age[dom][1], 50, d + sol, d);

  const int labile = part.manure ? fom_l_om : fom_l_cr;
  const int resistant = part.manure ? fom_r_om : fom_r_cr;
  for (auto [row, share] : {std::pair{labile, p_l}, std::pair{resistant, p_s}}) {
    // Particulate material enters the meso and macro classes in equal halves; the micro class gets
    // none.
    const double added = share * a / 2;
    for (int c : {2, 3}) {
      double& pool = v.vesk_pool[row][c];
      pool += added;
      scale_age(v.vesk_age[row][c], 0, pool, pool - added);
    }
  }
}

void vesk_rates(vesk_state& v, const vesk_classes& w, const vesk_table& y, vesk_table& r, vesk_flux_rec& f) {
  // Cleared first because DOM's rate is summed over the classes, as is its CO2 flow below.
  r = vesk_table{};
  f.dom_co2 = 0;
  const vesk_table& age = v.vesk_age;
  const double d = y[dom][1];
  double co2_rate = 0, co2_age = 0;
  auto respire = [&](double rate, double source_age) {
    co2_rate += rate;
    co2_age += rate * source_age;
  };
  for (int c = 1; c <= 3; ++c) {
    const double wc = w[c];
    const double l_cr = k_labile * y[fom_l_cr][c] * wc, l_om = k_labile * y[fom_l_om][c] * wc;
    const double r_cr = k_resistant * y[fom_r_cr][c] * wc, r_om = k_resistant * y[fom_r_om][c] * wc;
    r[fom_l_cr][c] = -l_cr;
    r[fom_l_om][c] = -l_om;
    r[fom_r_cr][c] = -r_cr;
    r[fom_r_om][c] = -r_om;

    f.fom_l_cr_aom[c] = v.eta_l_cr * l_cr;
    f.fom_l_om_aom[c] = v.eta_l_om * l_om;
    f.fom_r_cr_aom[c] = v.eta_r_cr * r_cr;
    f.fom_r_om_aom[c] = v.eta_r_om * r_om;
    f.fom_l_cr_co2[c] = (1 - v.eta_l_cr) * l_cr;
    f.fom_l_om_co2[c] = (1 - v.eta_l_om) * l_om;
    f.fom_r_cr_co2[c] = (1 - v.eta_r_cr) * r_cr;
    f.fom_r_om_co2[c] = (1 - v.eta_r_om) * r_om;
    f.rom_aom[c] = rom_to_aom * y[rom][c] * wc;
    f.aom_rom[c] = aom_to_rom * y[aom][c] * wc;
    // Each class draws on the one DOM pool in proportion to its own activity, so DOM's total loss
    // depends on the sum of the three activities.
    f.dom_aom[c] = dom_to_aom * d * wc;
    f.aom_dom[c] = aom_to_dom * y[aom][c] * wc;
    f.rom_co2[c] = rom_to_co2 * y[rom][c] * wc;
    const double dom_co2 = dom_to_co2 * d * wc;
    // DOM respires in every class; the flow counts all of them, as the CO2
    // pool does.
    f.dom_co2 += dom_co2;

    r[aom][c] = f.dom_aom[c] + f.rom_aom[c] + f.fom_r_om_aom[c] + f.fom_r_cr_aom[c] + f.fom_l_om_aom[c] +
                f.fom_l_cr_aom[c] - k_aom * y[aom][c] * wc;
    r[rom][c] = f.aom_rom[c] - k_rom * y[rom][c] * wc;
    r[dom][1] += f.aom_dom[c] - k_dom * d * wc;

    respire(f.fom_r_om_co2[c], age[fom_r_om][c]);
    respire(f.fom_r_cr_co2[c], age[fom_r_cr][c]);
    respire(f.fom_l_om_co2[c], age[fom_l_om][c]);
    respire(f.fom_l_cr_co2[c], age[fom_l_cr][c]);
    respire(f.rom_co2[c], age[rom][c]);
    respire(dom_co2, age[dom][1]);
  }
  // Soluble input drains into DOM at a rate of 1 per day whatever the activity. With a step of one
  // day the fourth-order scheme leaves 0.375 of it, so 8 become 3.
  r[fom_sol][1] = -y[fom_sol][1];
  r[dom][1] += y[fom_sol][1];
  r[co2][1] = co2_rate;
  // Mean age of the carbon being respired, weighted by rate; -999 marks that nothing is respired.
  v.vesk_age[co2][1] = co2_rate == 0 ? -999 : co2_age / co2_rate;
}

namespace {

// y + h·k over all values.
vesk_table step_by(const vesk_table& y, const vesk_table& k, double h) {
  vesk_table out = y;
  for (int r = 1; r <= 9; ++r)
    for (int c = 1; c <= 3; ++c) out[r][c] += h * k[r][c];
  return out;
}

// Weights 1, 2, 2, 1 over 6: rates of 10, 8, 8 and 6 with h = 1 give (8 + 16) / 3 = 8.
double combine(double k1, double k2, double k3, double k4, double h) {
  return ((k1 + k4) * h / 2 + (k2 + k3) * h) / 3;
}

void combine(vesk_classes& out, const vesk_classes& f1, const vesk_classes& f2, const vesk_classes& f3,
             const vesk_classes& f4, double h) {
  for (int c = 1; c <= 3; ++c) out[c] = combine(f1[c], f2[c], f3[c], f4[c], h);
}

}  // namespace

void vesk_rk4(vesk_state& v, const vesk_classes& w, double h) {
  vesk_table& y = v.vesk_pool;
  vesk_table k1, k2, k3, k4;
  vesk_flux_rec f1, f2, f3, f4;
  // The pools must stay unchanged until all four stages are evaluated, so the trial states are
  // copies. The CO2 age, however, is overwritten by each call and ends as that of the last stage.
  vesk_rates(v, w, y, k1, f1);
  vesk_rates(v, w, step_by(y, k1, h / 2), k2, f2);
  vesk_rates(v, w, step_by(y, k2, h / 2), k3, f3);
  vesk_rates(v, w, step_by(y, k3, h), k4, f4);
  for (int r = 1; r <= 9; ++r)
    for (int c = 1; c <= 3; ++c) y[r][c] += combine(k1[r][c], k2[r][c], k3[r][c], k4[r][c], h);

  vesk_flux_rec& f = v.vesk_flux;
  // The flows get the same weights as the pools, so the amounts moved match the pool changes. A
  // per-class flow left out of this list would keep its old value and falsify nitrogen and ages.
  for (auto m : {&vesk_flux_rec::fom_l_cr_aom, &vesk_flux_rec::fom_l_om_aom, &vesk_flux_rec::fom_r_cr_aom,
                 &vesk_flux_rec::fom_r_om_aom, &vesk_flux_rec::rom_aom, &vesk_flux_rec::aom_rom,
                 &vesk_flux_rec::dom_aom, &vesk_flux_rec::aom_dom, &vesk_flux_rec::rom_co2,
                 &vesk_flux_rec::fom_l_cr_co2, &vesk_flux_rec::fom_r_cr_co2, &vesk_flux_rec::fom_l_om_co2,
                 &vesk_flux_rec::fom_r_om_co2})
    combine(f.*m, f1.*m, f2.*m, f3.*m, f4.*m, h);
  f.dom_co2 = combine(f1.dom_co2, f2.dom_co2, f3.dom_co2, f4.dom_co2, h);
}

void vesk_step(vesk_state& v, const std::string& date, const vesk_classes& w, double& n_min, double h) {
  // Mixing needs the amounts and ages from before the step; ages already updated in the loop below
  // would otherwise feed into later pools.
  const vesk_table pool0 = v.vesk_pool;
  const vesk_table age0 = v.vesk_age;
  vesk_rk4(v, w, h);
  const vesk_flux_rec& f = v.vesk_flux;

  // Relies on the fresh rows being numbered consecutively. Decay takes carbon of the pool's mean
  // age, so what remains only grows a day older; emptied pools keep their age.
  for (int r = fom_sol; r <= fom_r_om; ++r)
    for (int c = 1; c <= 3; ++c)
      if (v.vesk_pool[r][c] > 0) v.vesk_age[r][c] += 1;

  // Each flow releases the nitrogen its source holds beyond what the target needs, and a negative
  // result is uptake: 10 C from a C/N of 20 into AOM at 10 gives 10 * (0.05 - 0.1) = -0.5.
  // Respired carbon releases all its nitrogen. Without C/N ratios the caller's value stays
  // untouched.
  if (v.cnr_present) {
    const arr1<double, 9>& cn = v.vesk_cnr;
    auto per_n = [&](int row) { return inverse(cn[row]); };
    double n = 0;
    for (int c = 1; c <= 3; ++c) {
      n += f.fom_l_cr_aom[c] * (per_n(fom_l_cr) - per_n(aom));
      n += f.fom_l_om_aom[c] * (per_n(fom_l_om) - per_n(aom));
      n += f.fom_r_cr_aom[c] * (per_n(fom_r_cr) - per_n(aom));
      n += f.fom_r_om_aom[c] * (per_n(fom_r_om) - per_n(aom));
      n += f.rom_aom[c] * (per_n(rom) - per_n(aom));
      n += f.aom_rom[c] * (per_n(aom) - per_n(rom));
      n += f.dom_aom[c] * (per_n(dom) - per_n(aom));
      n += f.aom_dom[c] * (per_n(aom) - per_n(dom));
      n += f.rom_co2[c] * per_n(rom);
      n += f.fom_l_cr_co2[c] * per_n(fom_l_cr);
      n += f.fom_r_cr_co2[c] * per_n(fom_r_cr);
      n += f.fom_l_om_co2[c] * per_n(fom_l_om);
      n += f.fom_r_om_co2[c] * per_n(fom_r_om);
    }
    n += f.dom_co2 * per_n(dom);
    n_min = n;
  }

  // Declared outside the loop because one DOM pool collects from all three classes, whereas AOM
  // and ROM are mixed class by class.
  age_mix into_dom;
  for (int c = 1; c <= 3; ++c) {
    age_mix into_aom;
    into_aom.add(f.dom_aom[c], age0[dom][1]);
    into_aom.add(f.rom_aom[c], age0[rom][c]);
    into_aom.add(f.fom_l_cr_aom[c], age0[fom_l_cr][c]);
    into_aom.add(f.fom_l_om_aom[c], age0[fom_l_om][c]);
    into_aom.add(f.fom_r_cr_aom[c], age0[fom_r_cr][c]);
    into_aom.add(f.fom_r_om_aom[c], age0[fom_r_om][c]);
    set_mixed_age(v.vesk_age[aom][c], pool0[aom][c] - f.aom_rom[c] - f.aom_dom[c], age0[aom][c], into_aom);

    age_mix into_rom;
    into_rom.add(f.aom_rom[c], age0[aom][c]);
    set_mixed_age(v.vesk_age[rom][c], pool0[rom][c] - f.rom_aom[c] - f.rom_co2[c], age0[rom][c], into_rom);

    into_dom.add(f.aom_dom[c], age0[aom][c]);
  }
  // DOM's losses are likewise summed over the classes before its single age is mixed; the CO2 flow
  // already holds all three.
  double dom_out = f.dom_co2;
  for (int c = 1; c <= 3; ++c) dom_out += f.dom_aom[c];
  set_mixed_age(v.vesk_age[dom][1], pool0[dom][1] - dom_out, age0[dom][1], into_dom);

  // The day's inputs are handed over: the sum starts again.
  if (date.rfind("31.12", 0) == 0 || v.fom_input_day != 0) v.fom_input_day = 0;
}
