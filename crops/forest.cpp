#include "crops/forest.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/state_records.h"
#include "frame/weather.h"
#include "soil/organic_amendment.h"

namespace {

constexpr const char* stands_table = "gvoforst";
constexpr const char* deciduous_table = "gvolwprm";
constexpr const char* coniferous_table = "gvokfprm";

constexpr double pheno_start = 0.9;     // phenology factor at construction
constexpr double n_byprod_start = 0.01;  // kg N/ha
constexpr double wk_full_cover = 0.4;   // canopy size value of full cover
constexpr double bedgrd_low = 0.1;      // a cover below this ...
constexpr double bedgrd_floor = 0.08;   // ... is stored as this
constexpr double plantparm1_share = 0.9;
constexpr double quarter_turn = 1.5708;  // the deciduous season as a quarter of the sine
constexpr double conif_low = 0.8;       // coniferous factor at the start of the season
constexpr double conif_drop = 0.2;      // its fall from 1 over the dormant part of the year
constexpr int days_per_year = 365;

[[noreturn]] void missing_record(const std::string& table, int record) {
  subtext = " " + table + ": ITEM_IX " + std::to_string(record) + " not found";
  fatal_error(5);
}

// Mean air temperature of the simulated day from the run's weather source;
// the day's weather in the state when there is no source.
double day_temperature(const sysstat& state) {
  if (!wetter || sim_datum.datum.empty()) return state.wett.lt;
  wettrec day;
  day.datum = sim_datum.datum;
  wetter->get_day(day, false, nied_korr);
  return day.valid ? day.lt : state.wett.lt;
}

}  // namespace

// ---- construction ------------------------------------------------------------------

void tree_base::tree_init(sysstat& state, int item, const Tmmtent& crop_start, const std::string& path,
                          const std::string& table) {
  statrec& ks = state.ks;
  // The schedule's own node stays as it is: the tree type is sown from a
  // copy that reads as a sowing of its crop row.
  Tmmtent sowing = crop_start;
  sowing.mmt.code = 1;
  sowing.mmt.qual = static_cast<decltype(sowing.mmt.qual)>(item);
  init_plant(state, &sowing);

  share = 1.0;
  data_path = path;
  dbf_name = table;
  pheno = pheno_start;
  tree_day = ks.tag;
  n_total = 0;
  litter_due = true;
  cover = last_cover = 0;
  nat_yield = 0;
  n_byprod = n_byprod_start;
  n_mainprod = 0;

  ks.bedgrd = 0;
  ks.wutief = 1.0;
  ks.bestho = 1.0;
  ks.kumpflent = 0;
  ks.nvirt = 0;
}

void tree_base::open_on_start(sysstat& /*state*/, int record) {
  tree_tab = ado_table_open(dbf_name, true);
  std::string row_name;
  if (!find_item(*tree_tab, record, row_name)) missing_record(dbf_name, record);
  name = row_name;
}

void tree_base::tree_read_stand(sysstat& state) {
  ado_table& t = *tree_tab;
  const double r = ado_table_value(t, "RELWUTI");
  ontkrit = ado_table_value(t, "ONTKRIT");
  wk_max = ado_table_value(t, "WK_MAX");
  if (stand_no == 1) {
    dev_sum = 0;
    wk = 0;
  } else {
    // A stand that starts in a later class begins in the middle of it, from
    // the values of the class before (the start row itself when there is none).
    std::string row_name;
    find_item(t, stand_no - 1, row_name);
    dev_sum = ado_table_value(t, "ONTKRIT") / 2;
    const double before = ado_table_value(t, "WK_MAX");
    wk = (before + wk_max) / 2;
    // A class without passage has no slope to grow by.
    wk_slope = ontkrit > 0 ? (wk_max - before) / ontkrit : 0;
  }
  d_onto = ado_table_value(t, "D_ONTO");
  state.ks.wutief = wtmax * r;
}

void tree_base::read_season(const ado_table& t) {
  pheno_a = ado_table_value(t, "PHENO_A");
  pheno_e = ado_table_value(t, "PHENO_E");
  if (pheno_e <= pheno_a) {
    subtext = " " + dbf_name + ": ITEM_IX " + t.string_value("ITEM_IX") + ": PHENO_E not after PHENO_A";
    fatal_error(5);
  }
}

void tree_base::start_tree_type(sysstat& state, int start_id, const Tmmtent& crop_start, const std::string& path,
                                double type_share, int item, const char* table, const char* label) {
  tree_init(state, item, crop_start, path, table);
  open_on_start(state, start_id);
  write_msg(std::string(label) + tree_tab->string_value("NAME") + "; A=" + general_format(type_share));
  stand_no = start_id;
  tree_read_stand(state);
  read_params(*tree_tab);
  share = type_share;
  // A stand made before its season begins counts the late part of last
  // season across the year end, so its first factor stays within 0.8..1.
  year_shift = state.ks.tag <= pheno_a ? days_per_year : 0;
}

void lwobj::read_params(const ado_table& t) {
  t_min = ado_table_value(t, "T_MIN");
  n_uptake_rate = ado_table_value(t, "N_UPTAKE");
  xs = ado_table_value(t, "XS");
  xw = ado_table_value(t, "XW");
  read_season(t);
  streufall = ado_table_value(t, "STREUFALL");
  izepmax = ado_table_value(t, "IZEPMAX");
  streu_id = nint(ado_table_value(t, "STREU_ID"));
}

void kfobj::read_params(const ado_table& t) {
  t_min = ado_table_value(t, "T_MIN");
  n_uptake_rate = ado_table_value(t, "N_UPTAKE");
  maiwuchs = ado_table_value(t, "MAIWUCHS");
  read_season(t);
  if (maiwuchs <= pheno_a) {
    subtext = " " + dbf_name + ": ITEM_IX " + t.string_value("ITEM_IX") + ": MAIWUCHS not after PHENO_A";
    fatal_error(5);
  }
  streufall = ado_table_value(t, "STREUFALL");
  izepmax = ado_table_value(t, "IZEPMAX");
  streu_id = nint(ado_table_value(t, "STREU_ID"));
}

std::unique_ptr<lwobj> init_lw(sysstat& state, int start_id, const Tmmtent& crop_start, const std::string& path,
                               double share, int item) {
  auto p = std::make_unique<lwobj>();
  p->start_tree_type(state, start_id, crop_start, path, share, item, deciduous_table, "...dec. tree type:");
  return p;
}

std::unique_ptr<kfobj> init_kf(sysstat& state, int start_id, const Tmmtent& crop_start, const std::string& path,
                               double share, int item) {
  auto p = std::make_unique<kfobj>();
  p->start_tree_type(state, start_id, crop_start, path, share, item, coniferous_table, "...con. tree type:");
  return p;
}

std::unique_ptr<forstobj> init_forest(sysstat& state, int stand, const Tmmtent& crop_start,
                                      const std::string& path) {
  int decf_id = 0, decf_item = 0, conf_id = 0, conf_item = 0;
  {
    std::unique_ptr<ado_table> stands = ado_table_open(stands_table, true);
    std::string row_name;
    if (!find_item(*stands, stand, row_name)) missing_record(stands_table, stand);
    decf_id = nint(ado_table_value(*stands, "decf_ID"));
    decf_item = nint(ado_table_value(*stands, "decf_item"));
    conf_id = nint(ado_table_value(*stands, "conf_ID"));
    conf_item = nint(ado_table_value(*stands, "conf_item"));
    ado_table_close(stands);
  }
  auto f = std::make_unique<forstobj>();
  f->data_path = path;
  f->decid_share = crop_start.mmt.quan / 100.0;
  f->decid = init_lw(state, decf_id, crop_start, path, f->decid_share, decf_item);
  f->conif = init_kf(state, conf_id, crop_start, path, 1 - f->decid_share, conf_item);
  // The stands grow on copies of the day's state: the soil answers the
  // forest's requests together, after both have grown.
  if (f->decid) f->decid->soil_answers = false;
  if (f->conif) f->conif->soil_answers = false;
  return f;
}

Tmmtent* forest_crop_start(Tmmtent* entry, int stand) {
  for (Tmmtent* n = entry; n && n->mmt.datum != schedule_end_mark; n = n->next)
    if (n->mmt.code == 23 && n->mmt.qual == stand) return n;
  return nullptr;
}

// ---- the day -------------------------------------------------------------------------

void tree_base::tree_n_demand(sysstat& state) {
  n_demand_day = n_uptake_rate * share;
  state.symb_n = 0;
  n_extra = 0;
  state.nupt = n_demand_day;
}

void tree_base::class_passage(sysstat& state) {
  dev_sum -= ontkrit;
  std::unique_ptr<ado_table> t = ado_table_open(dbf_name, true);
  std::string class_name;
  if (!find_item(*t, stand_no + 1, class_name)) {
    // The last class stays: the stand grows on without a slope.
    wk_slope = 0;
    if (!missing_reported)
      write_msg(sim_datum.datum + " " + name + ": class " + std::to_string(stand_no + 1) + " not found; class kept");
    missing_reported = true;
    return;
  }
  ++stand_no;
  name = class_name;
  write_msg(sim_datum.datum + "Bestand:" + name);
  read_params(*t);
  const double r = ado_table_value(*t, "RELWUTI");
  ontkrit = ado_table_value(*t, "ONTKRIT");
  d_onto = ado_table_value(*t, "D_ONTO");
  const double next_max = ado_table_value(*t, "WK_MAX");
  wk_slope = ontkrit > 0 ? (next_max - wk_max) / ontkrit : 0;
  wk_max = next_max;
  ado_table_close(t);
  state.ks.wutief = wtmax * r;
  state.ks.bestho = bhmax * r;
}

void tree_base::tree_grow_day(sysstat& state, Tmmtent* /*entry*/) {
  statrec& ks = state.ks;
  plant_water_uptake(state, share);
  t_day = day_temperature(state);
  if (t_day > t_min) {
    dev_sum += d_onto * t_day;
    wk += d_onto * t_day * wk_slope;
    if (ontkrit > 0 && dev_sum >= ontkrit) class_passage(state);
  }
  phenology(state);

  // One litter fall a year, on the first day after the season.
  if (tree_day > pheno_a && tree_day < pheno_e && !litter_due) litter_due = true;
  if (tree_day > pheno_e && litter_due) {
    litter_due = false;
    // A tree type without share has no litter to drop.
    const double litter = share * streufall;
    if (litter > 0) apply_organic_matter(99, streu_id, 0, "0", state, litter);
  }

  const double g = std::min(wk / wk_full_cover, 1.0);
  cover = g * pheno * share;
  int_cap = pheno * wk * izepmax * share;
  ks.bedgrd = cover;
  if (ks.bedgrd < bedgrd_low) ks.bedgrd = bedgrd_floor;

  n_demand(state);
  double demand = n_demand_day;
  n_uptake(state, demand);
  ks.kumpflent += state.nupt;

  if (ks.bedgrd != last_cover) {
    state.plantparm1 = plantparm1_share * ks.bedgrd;
    state.plantparm2 = 1 - ks.bedgrd;
    last_cover = ks.bedgrd;
  }
}

void lwobj::phenology(const sysstat& state) {
  tree_day = state.ks.tag;
  const double f = std::sin((tree_day - pheno_a) * quarter_turn / (pheno_e - pheno_a)) * xs + xw;
  // Before the season the sine would give a negative cover.
  pheno = std::max(f, 0.0);
}

void kfobj::phenology(const sysstat& state) {
  const int d = state.ks.tag;
  if (tree_day > d) year_shift = tree_day;  // the year has turned
  tree_day = d;
  const double fall = conif_drop / (days_per_year + pheno_a - pheno_e);
  if (d <= pheno_a) {
    pheno = 1 - (d + year_shift - pheno_e) * fall;
  } else {
    year_shift = 0;
    if (d <= maiwuchs)
      pheno = conif_low + (d - pheno_a) * conif_drop / (maiwuchs - pheno_a);
    else if (d <= pheno_e)
      pheno = 1.0;
    else
      pheno = 1 - (d - pheno_e) * fall;
  }
  year_shift = d <= pheno_a ? days_per_year : 0;
}

void forstobj::forest_grow_day(sysstat& state, Tmmtent* /*entry*/) {
  statrec& ks = state.ks;
  s1_ = state;
  decid->grow_day(s1_, nullptr);
  s2_ = state;
  s2_.ks.nin = s1_.ks.nin;
  s2_.ks.amn = s1_.ks.amn;
  s2_.ks.ops = s1_.ks.ops;
  s2_.opsfra = s1_.opsfra;
  conif->grow_day(s2_, nullptr);

  state.nupt = s1_.nupt + s2_.nupt;
  ks.kumpflent += state.nupt;
  for (int i = 1; i <= 20; ++i) state.entz[i] = s1_.entz[i] + s2_.entz[i];
  ks.nin = s2_.ks.nin;
  ks.amn = s2_.ks.amn;
  ks.ops = s2_.ks.ops;
  state.opsfra = s2_.opsfra;
  state.new_ops = s1_.new_ops || s2_.new_ops;
  // Both copies started from the same inputs of the day: each adds only
  // what it changed, so the day's earlier inputs count once.
  const auto merge = [](double& x, double a, double b) { x = x + (a - x) + (b - x); };
  merge(state.oDng_n, s1_.oDng_n, s2_.oDng_n);
  merge(state.mDng_n, s1_.mDng_n, s2_.mDng_n);
  merge(state.ngfv, s1_.ngfv, s2_.ngfv);
  merge(state.nh4verl, s1_.nh4verl, s2_.nh4verl);
  merge(state.z_wasser, s1_.z_wasser, s2_.z_wasser);
  merge(ks.bofeu[1], s1_.ks.bofeu[1], s2_.ks.bofeu[1]);
  state.wett.trans = s1_.wett.trans + s2_.wett.trans;

  cover = decid->cover + conif->cover;
  int_cap = decid->int_cap + conif->int_cap;
  ks.bedgrd = cover;
}

// ---- harvest and end -------------------------------------------------------------------

void tree_base::tree_harvest(sysstat& state) {
  n_total = state.ks.kumpflent;
  hrec.nat_yld_mp = nat_yield;
  plant_harvest(state);
}

void tree_base::tree_type_end(sysstat& state) {
  ado_table_close(tree_tab);
  plant_crop_end(state);
}

void forstobj::forest_crop_end(sysstat& state) {
  if (decid) decid->crop_end(state);
  if (conif) conif->crop_end(state);
  plant_crop_end(state);
}

void register_forest_model() {
  register_crop_model(23, [](const crop_args& a) -> std::unique_ptr<plantobj> {
    if (!a.entry) {
      subtext = " forest cannot continue from a stored state";
      fatal_error(5);
    }
    const std::optional<int> stand = int_of_text(strip_blanks(a.stand));
    const Tmmtent* start = stand ? forest_crop_start(a.entry, *stand) : nullptr;
    if (!start) {
      subtext = " no forest crop start for stand " + a.stand;
      fatal_error(5);
    }
    return init_forest(a.state, *stand, *start, a.data_path);
  });
}
