#include "crops/catch_crop.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/weather.h"
#include "soil/mulch.h"

namespace {

constexpr double start_cover = 0.01;        // ground cover at sowing, fraction
constexpr double n_byprod_start = 0.01;     // kg N/ha
constexpr double slow_growth_share = 0.75;  // of the biomass limit, from which growth slows down
constexpr double standing_dm_share = 0.15;  // dry-matter share behind the standing stand's fresh weight
constexpr double harvest_dm_share = 0.3;    // dry-matter share behind the harvested fresh yield

std::string today(const sysstat& state) { return day_to_date(state.ks.tag, state.ks.jahr); }

// N texts of the reports: rounded to one decimal, in the general format.
std::string n_text(double n) { return general_format(std::nearbyint(n * 10) / 10); }

[[noreturn]] void parameter_error(const std::string& detail) {
  subtext = detail;
  fatal_error(5);
}

void add_to_mulch(int kind, double carbon) {
  if (mulch) mulch->add(kind, carbon);
}

}  // namespace

// ---- set-up ------------------------------------------------------------------------

std::unique_ptr<zfkelmobj> init_zf_plant(sysstat& state, const std::string& variant, Tmmtent* entry,
                                         const std::string& /*data_path*/) {
  // The stored state keeps nothing from which the sowing's N could be had.
  if (!entry) parameter_error("catch crop cannot continue from a stored state");
  auto p = std::make_unique<zfkelmobj>();
  statrec& ks = state.ks;
  p->init_plant(state, entry);

  const std::string where = "gvoZFPRM, crop " + std::to_string(ks.pnr);
  std::unique_ptr<ado_table> t = ado_table_open("gvoZFPRM", true);
  int key = ks.pnr;
  std::string row_name;
  bool found = false;
  if (key != 0) ado_table_find(*t, key, row_name, found);
  if (!found) {
    ado_table_close(t);
    parameter_error(where);
  }
  const std::string row_variant = trimmed(t->string_value("VARIANTE"));
  if (row_variant != trimmed(variant)) {
    ado_table_close(t);
    parameter_error(where + ": VARIANTE '" + row_variant + "'");
  }

  p->n_total = 0;
  p->alive = true;
  p->n_max = p->sowing_quan;
  p->k_str = t->value("K_STR");
  p->k_tot = t->value("K_TOT");
  p->t_min = t->value("T_MIN");
  p->t_kil = t->value("T_KIL");
  p->snow_krit = t->value("SNOW_KRIT");
  p->t_kil_snow = t->value("T_KIL_SNOW");
  p->n_content = t->value("N_GEHALT_T");
  p->n_returned = 0;
  ado_table_close(t);
  // The biomass limit and the growth from N divide by the N content.
  if (!(p->n_content > 0)) parameter_error(where + ": N_GEHALT_T " + general_format(p->n_content));

  p->res_kind = p->grd_ix;
  int kind = p->res_kind;
  std::string kind_name;
  found = false;
  if (opspa_tab && opspa_tab->is_open() && kind != 0) ado_table_find(*opspa_tab, kind, kind_name, found);
  if (!found) {
    p->res_kind = -99;
    parameter_error("GVOOPSPA, residue kind " + std::to_string(kind) + " of crop " + std::to_string(ks.pnr));
  }
  p->res_c = ado_table_value(*opspa_tab, "C_GEH_TS");
  p->res_cnr = ado_table_value(*opspa_tab, "CNR");
  // The frost losses' N is their carbon divided by the kind's C:N.
  if (!(p->res_cnr > 0))
    parameter_error("GVOOPSPA, residue kind " + std::to_string(kind) + ": CNR " + general_format(p->res_cnr));

  p->biomass = 0;
  ks.bedgrd = start_cover;
  ks.wutief = 1.0;
  ks.bestho = 1.0;
  ks.kumpflent = 0;
  ks.nvirt = 0;
  p->n_byprod = n_byprod_start;
  p->n_mainprod = 0;
  p->n_total = 0;
  return p;
}

// ---- the day ---------------------------------------------------------------------------

void zfkelmobj::zf_n_demand(sysstat& state) {
  const statrec& ks = state.ks;
  if (alive) {
    if (ks.snow > snow_krit) rad = 0;  // nothing grows under snow
    growth = k_str * rad;
    const double limit = biomass_limit();
    if (limit > 0) {
      const double q = biomass / limit;
      if (q >= slow_growth_share) growth *= 1 - q;
      growth = std::min(growth, limit - biomass);
    } else {
      growth = 0;  // no N sown: nothing to grow to
    }
    loss = t_air < t_min ? k_tot * (t_min - t_air) : 0.0;
    loss = std::min(loss, biomass);
    biomass += growth - loss;
    n_demand_day = std::max(biomass * n_content - ks.kumpflent, 0.0);
  } else {
    n_demand_day = 0;
  }
  state.symb_n = 0;
  n_extra = 0;
}

void zfkelmobj::zf_grow_day(sysstat& state, Tmmtent* entry) {
  statrec& ks = state.ks;
  if (wetter) {
    wettrec day{};
    day.datum = sim_datum.datum;
    wetter->get_day(day, false, nied_korr);
    rad = day.glob / 100;
    t_air = day.lt;
  } else {
    rad = sim_datum.glob / 100;
    t_air = sim_datum.lt;
  }

  if (ks.snow > snow_krit) {
    if (ks.botem[1] < t_kil_snow) alive = false;
  } else if (t_air < t_kil) {
    alive = false;
  }

  double net_loss = 0;
  if (alive) {
    const double b0 = biomass;
    zf_n_demand(state);
    plant_day_step(state, entry);
    if (ks.besruh)
      state.nupt = 0;
    else
      growth = state.nupt / n_content;
    biomass = b0 + growth - loss;
    if (loss > growth) net_loss = loss - growth;
  }

  if (net_loss > 0) {
    // The lost biomass leaves with no more N than the crop holds.
    const double x = std::min(100 * net_loss * res_c / res_cnr, std::max(ks.kumpflent, 0.0));
    ks.kumpflent -= x;
    n_returned += x;
    add_to_mulch(res_kind, x * res_cnr);
    add_message(today(state) + "  crop->mulch " + n_text(x) + " kg N/ha", 0);
  }

  if (alive) {
    n_upt_crop = ks.kumpflent;
    dm_crop = biomass;
    n_total = biomass * n_content;
    hrec.yld_x2 = biomass / standing_dm_share;
  } else {
    clear_transpiration(state);  // a killed stand stays on the plot but takes no water
  }
  if (!alive && biomass > 0) {
    // The day of the killing frost: all of the crop goes to the mulch.
    zf_harvest(state);
    const double n = n_offtake_net;
    n_returned += n;
    add_to_mulch(res_kind, n * res_cnr);
    add_message(today(state) + "   frost: crop->mulch " + n_text(n) + " kg N/ha", 0);
    biomass = 0;
  }
}

void zfkelmobj::zf_harvest(sysstat& state) {
  n_total = state.ks.kumpflent;
  hrec.nat_yld_mp = biomass / harvest_dm_share;
  plant_harvest(state);
  add_message(today(state) + " total crop->soil " + n_text(n_returned) + " kg N/ha", 0);
  n_returned = 0;
}

void register_catch_crop() {
  register_crop_model(4, [](const crop_args& a) -> std::unique_ptr<plantobj> {
    return init_zf_plant(a.state, a.stand, a.entry, a.data_path);
  });
}
