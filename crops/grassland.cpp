/*
 * Runs a permanent grass sward as one crop object: set-up, daily N demand and growth, grazing,
 * cuts, frost, harvest and ploughing under. `grass_init` fills the object from the sward's table
 * row and must come first, because the day step divides by the C/N ratios and litter rate it sets.
 * `grass_grow_day` then drives each day: grazing takes N from the sward, transpiration gives the
 * demand, and the uptake is split between sward and litter. The sward N `sward_n` is the store the
 * steps share; a cut, frost, harvest or ploughing empties it into the offtake or the mulch. The
 * running sums feed a balance of N inputs against uptake, reported at the end of the year, at
 * harvest and at ploughing.
 */
#include "crops/grassland.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "frame/autofert_record.h"
#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "soil/mulch.h"
#include "soil/n_input.h"
#include "soil/organic_amendment.h"

namespace {

// The day step compares the first five characters with "31.12", so the text has to start with day
// and month.
std::string today(const sysstat& state) { return day_to_date(state.ks.tag, state.ks.jahr); }

constexpr double max_uptake_per_transk = 2;  // the day's N uptake is at most this many times TRANSK
constexpr int no_maturity_day = 366;         // the sward never starts to mature
constexpr int autofert_restart_day = 258;    // day of the year the automatic fertilisation starts again
constexpr double herd_min = 0.01;            // fewer animals count as none
constexpr double t_sum_base = 4;             // °C; base of the year's temperature sum
constexpr double n_demand_max = 4.0;         // kg N/ha a day, litter N included
constexpr double cut_cover = 0.2;            // ground cover left by a cut

// Takes the value first, then width and decimals, whereas `real_to_str2` wants the value last.
std::string str(double x, int w, int d) { return real_to_str2(w, d, x); }

[[noreturn]] void grassland_error(const std::string& detail) {
  subtext = detail;
  fatal_error(56);
}

// Takes carbon, not N: callers multiply the N by the C/N ratio of the kind. Without a mulch store
// the call does nothing.
void add_to_mulch(int kind, double carbon) {
  if (mulch) mulch->add(kind, carbon);
}

double mulch_n() { return mulch ? mulch->total_n() : 0.0; }

// The period's N inputs less `uptake` (the accumulator's surplus).
double input_balance(double uptake) { return n_input ? n_input->result(uptake, 0) : 0.0; }

// CNR of a GVOOPSPA kind; a kind the table lacks is fatal error 6.
double kind_cnr(int kind, const char* role) {
  // `find_item` has to succeed first, since CNR is read from the row it leaves current; `name` is
  // only there to satisfy the call.
  std::string name;
  if (!opspa_tab || !opspa_tab->is_open() || !find_item(*opspa_tab, kind, name)) {
    subtext = std::string(role) + " kind " + std::to_string(kind) + " not in GVOOPSPA";
    fatal_error(6);
  }
  return ado_table_value(*opspa_tab, "CNR");
}

// The livestock kind's NAME, with its row current; false when GVOLIVES has
// no row of that number.
bool find_livestock(int kind, std::string& name) {
  return lives_tab && lives_tab->is_open() && find_item(*lives_tab, kind, name);
}

}  // namespace

// ---- set-up ------------------------------------------------------------------------

void grasobj::trk_plant_init(sysstat& state, Tmmtent* entry, double scale) {
  statrec& ks = state.ks;
  // Read before `init_plant` runs, so it reflects the field as handed in: crop number 0 means a
  // new sowing, any other number a crop carried on from a stored state.
  new_sowing = ks.pnr == 0;
  init_plant(state, entry);
  transk = ado_table_value(*pflan_tab, "TRANSK");
  if (new_sowing) {
    if (art == 3 || art == 4) day = ks.tag;
    if (art == 5) ks.mtna = n_pot / transk;
    ks.nvirt = 0;
    // The scale has to be applied before the next two lines, as both derive from `transk`: a
    // scaled value of 0.2 gives a daily cap of 0.4.
    transk *= scale;
    state.fvirt = transk;
    ks.maxpflent = max_uptake_per_transk * transk;
  } else {
    // `nbok` stays the share of the demand the soil supplies, as for a new
    // sowing: a run continued from a stored state fixes N as an unbroken one.
    state.fvirt = transk;
    ks.nvirt = 0;
  }
}

// Builds the sward in a fixed order: crop set-up, table row, parameters, then either the sowing
// quantity or the values of a stored state. The stored values come last because they replace what
// the set-up wrote to `transk` and the sums. A missing row or a vegetation period not above 0 ends
// the run with error 56, a missing residue kind with error 6.
std::unique_ptr<grasobj> grass_init(sysstat& state, Tmmtent* entry, double scale,
                                    const std::string& /*data_path*/) {
  auto p = std::make_unique<grasobj>();
  statrec& ks = state.ks;
  p->trk_plant_init(state, entry, scale);
  p->grazing = false;
  p->temp_sum = 0;
  p->trnsp_sum = 0;
  ks.legans = false;
  p->herd.clear();

  // The sward's row: by crop number, "Gras" for a field without one.
  int key = ks.pnr;
  // With crop number 0 the row is sought by the name "Gras"; otherwise the name stays empty and
  // the number identifies the row.
  std::string row_name = key == 0 ? "Gras" : std::string();
  const std::string which = key == 0 ? std::string("Gras") : std::to_string(key);
  bool found = false;
  if (gras_tab && gras_tab->is_open()) ado_table_find(*gras_tab, key, row_name, found);
  if (!found) grassland_error(which);
  ado_table& g = *gras_tab;

  const double wt = std::min(g.value("WTMAX"), 20.0);  // rooted to its full depth, within the 20 layers
  ks.wutief = wt;
  p->wtmax = nint(wt);
  ks.matanf = no_maturity_day;
  ks.bestho = g.value("BHMAX");
  p->bhmax = nint(ks.bestho);
  ks.szep = 0;
  ks.bedgrd = g.value("BGMAX");
  p->bgmax = ks.bedgrd;
  state.z_wasser = 0;

  p->n_out_sum = p->n_graze_sum = p->n_cut_sum = p->n_mulch_sum = 0;
  p->int_cap = ks.bestho * p->czep * ks.bedgrd;
  p->litter_n_sum = 0;
  ks.kumpflent = 0;
  p->sward_n = 0;
  state.nupt = 0;
  ks.besruh = false;

  const double cewr = g.value("CEWR");
  const double vegdau = g.value("VEGDAU");
  p->cut_kind = nint(g.value("GRD_IX"));
  p->litter_kind = nint(g.value("EWR_IX"));
  p->tk_max = g.value("TRANSK");
  p->tk_min = g.value("TK_MIN");
  p->ts1 = g.value("TS1");
  p->ts2 = g.value("TS2");
  // The daily litter divides the residue N over the vegetation period.
  if (!(vegdau > 0)) grassland_error(which + ": VEGDAU " + general_format(vegdau));
  p->cut_cnr = kind_cnr(p->cut_kind, "cut");
  p->litter_cnr = kind_cnr(p->litter_kind, "litter");
  // Carbon per day: 60 kg N over 300 days is 0.2 kg N a day, and at a C/N ratio of 20 that makes 4
  // kg C.
  p->litter_c_day = cewr / vegdau * p->litter_cnr;

  if (p->new_sowing) {
    p->fert_quan = p->sowing_quan;
  } else {
    // A stored state carries the sward's own values in general fields: `apool` holds the
    // fertiliser quantity, `mtna` the current `transk` and `maxpflent` the transpiration sum.
    // `status_values` hands them out under the same names, so both places must change together.
    p->fert_quan = ks.apool;
    p->transk = ks.mtna;
    p->trnsp_sum = ks.maxpflent;
    add_to_mulch(p->litter_kind, ks.nobfl);  // the litter's mulch carbon of the stored state
    // Cleared once its carbon is in the mulch, so the same carbon is not held in two places.
    ks.nobfl = 0;
    autofert.exp_yield = p->fert_quan;
  }
  return p;
}

// The counterpart of the stored-state branch in `grass_init`; the litter kind goes along because
// the stored mulch carbon is put back under that kind.
bool grasobj::status_values(grass_status_values& out) const {
  out.apool = fert_quan;
  out.mtna = transk;
  out.maxpflent = trnsp_sum;
  out.litter_kind = litter_kind;
  return true;
}

// ---- demand -------------------------------------------------------------------------

double grasobj::transk_of(double t) const {
  // Falls linearly from `tk_max` to `tk_min` between the two temperature sums: with 200 and 1000,
  // a sum of 600 gives the mean of both. The two tests also protect the division, since a `t` that
  // passes both implies `ts2` above `ts1`.
  if (t <= ts1) return tk_max;
  if (t >= ts2) return tk_min;
  return tk_min + (tk_max - tk_min) * (ts2 - t) / (ts2 - ts1);
}

// Adds the day's transpiration times `transk` to the virtual N uptake `nvirt` and derives the
// demand by crop kind `art`. The result goes to `n_demand_day`, the part not asked of the soil to
// `n_extra`. `grass_grow_day` calls it after updating `transk`, then adds the litter N and splits
// the total anew.
void grasobj::transk_n_demand(sysstat& state) {
  statrec& ks = state.ks;
  const syswett& wett = state.wett;
  n_extra = 0;
  double d = 0;
  if (!ks.besruh) {
    ks.nvirt += transk * wett.trans;
    if (ks.tag < ks.matanf) {
      switch (art) {
        // The gap between virtual and real uptake, capped for the day: 50 against 47 leaves 3,
        // which a cap of 2 cuts to 2.
        case 1: d = std::min(ks.nvirt - ks.kumpflent, ks.maxpflent); break;
        case 2:
          if (ks.forts != 0)
            d = std::min(std::max(ks.nvirt + ks.apool - ks.kumpflent, 0.0), ks.maxpflent);
          else
            d = autumn_n_rate * wett.lt;
          break;
        case 3:
        case 4:
          // `mtna` serves as the day's open gap here; what the soil share `d` does not cover
          // becomes `n_extra`.
          ks.mtna = ks.nvirt - ks.kumpflent;
          if (ks.legans)
            d = (1 - season_curve(day, ks.veganf, steil, vegdau)) * (ks.mtna - nbok * wett.trans);
          else
            d = wett.trans * nbok;
          n_extra = ks.mtna - d;
          break;
        case 5: d = wett.trans * transk; break;
        default: break;
      }
    }
  }
  n_demand_day = d;
  state.symb_n = n_extra;
}

// ---- the day ---------------------------------------------------------------------------

void grasobj::grass_grow_day(sysstat& state, Tmmtent* entry) {
  // The order matters: grazing works on yesterday's sward, `transk` is updated before the demand
  // uses it, and the uptake is booked only after the growth step has set it. The annual report
  // comes last so that it includes the day itself.
  statrec& ks = state.ks;
  const syswett& wett = state.wett;

  if (ks.tag == autofert_restart_day) {
    done_autofert(autofert);
    autofert.exp_yield = fert_quan;
  }
  // The virtual uptake restarts from the N standing in the sward, and the temperature sum from 0,
  // so `transk` begins the year on its high side again.
  if (ks.tag == 1) {
    ks.nvirt = sward_n;
    litter_n_sum = n_mulch_sum = n_graze_sum = n_cut_sum = temp_sum = 0;
  }

  if (grazing) {
    // Each herd line holds a kind and its head count; table values are per animal and day. A kind
    // the table lacks is reported and skipped, the others still graze.
    for (const auto& [kind_name, count] : herd) {
      if (!lives_tab || !lives_tab->locate_text("NAME", kind_name)) {
        add_message(today(state) + " grazing: livestock kind " + kind_name + " not found", 1);
        continue;
      }
      const double a = count < herd_min ? 0.0 : count;
      const double eaten = lives_tab->value("N_UPT") * a;
      // The excreta, spread on the surface.
      const double carbon = lives_tab->value("C_INP") * a;
      if (carbon > 0) apply_organic_matter(99, nint(lives_tab->value("OD_ID")), -1, "0", state, carbon);
      sward_n -= eaten;
      // The sward cannot go below zero: 3 kg N with 5 eaten reports 2.0 as additional nutrition
      // and leaves 0.
      if (sward_n < 0) {
        add_message(today(state) + " additional nutrition : " + str(-sward_n, 3, 1) + " kg N/ha", 1);
        sward_n = 0;
      }
      n_out_sum += eaten;
      n_graze_sum += eaten;
    }
  }

  n_demand_day = 0;
  // Only the excess over the base counts: a day of 10 °C adds 6. On colder days `transk` keeps its
  // last value.
  if (wett.lt > t_sum_base) {
    temp_sum += wett.lt - t_sum_base;
    transk = transk_of(temp_sum);
  }

  plant_water_uptake(state, 1.0);
  transk_n_demand(state);
  trnsp_sum += wett.trans;

  const double b = litter_c_day / litter_cnr;  // litter N of a day
  // Worked through: a demand of 3.9 plus 0.2 litter N is capped at 4.0; with `nbok` at 0.75,
  // `n_extra` becomes 1.0 and 3.0 remains for the soil.
  n_demand_day = std::min(n_demand_day + b, n_demand_max);
  n_extra = std::max((1 - nbok) * n_demand_day, 0.0);
  n_demand_day -= n_extra;

  plant_day_step(state, entry);
  // Puts the split made above in place of the value `transk_n_demand` stored.
  state.symb_n = n_extra;

  // Runs before the day's uptake is booked, so N taken up on a frost day already belongs to the
  // new sward.
  if (wett.lt < 0) grass_frost_kill(state);

  if (n_demand_day > 0) {
    // Litter shrinks with the supply: an uptake of 2 against a total demand of 4 halves a litter N
    // of 0.2 to 0.1, and the sward gains 1.9. The divisor is above zero because `n_extra` is never
    // negative here.
    const double l = state.nupt / (n_demand_day + n_extra) * b;
    sward_n += state.nupt - l;
    // Litter is worked in by the soil fauna; a day without litter opens no
    // empty organic-matter fraction.
    if (l > 0) apply_organic_matter(99, litter_kind, 0, "0", state, l * litter_cnr);
    litter_n_sum += l;
  }

  const std::string date = today(state);
  if (date.compare(0, 5, "31.12") == 0) {
    const double m = mulch_n();
    // N still lying in the mulch is taken off the offtake. The balance must be read before the
    // inputs are reset.
    const double balance = input_balance(n_out_sum - m + litter_n_sum);
    add_message(date + ": annual N-offt. S/W/M (kg N/ha)=" + str(n_cut_sum, 5, 1) + "/" + str(n_graze_sum, 5, 1) +
                    "/" + str(n_mulch_sum, 5, 1),
                0);
    add_message(date + " " + str(balance, 6, 1) + " kg N/ha Saldo(Input-Uptake)", 0);
    if (n_input) n_input->reset();
    // Starting from the mulch N present makes the next balance see only its change: 10 now and 4 a
    // year later, without other offtake, count as 6.
    n_out_sum = m;
    litter_n_sum = 0;
  }
}

void grasobj::grass_frost_kill(sysstat& state) {
  // An empty sward has nothing to lose, which also keeps a run of frost days from repeating the
  // message.
  if (sward_n == 0) return;
  statrec& ks = state.ks;
  n_out_sum += sward_n;
  n_mulch_sum += sward_n;
  add_to_mulch(litter_kind, sward_n * litter_cnr);
  sward_n = 0;
  // Cleared together with `nvirt`, so the gap between virtual and real uptake starts again from
  // zero.
  ks.kumpflent = 0;
  ks.nvirt = 0;
  add_message(today(state) + " : Abfrieren bei " + general_format(std::nearbyint(state.wett.lt * 10) / 10) + "°C",
              5);
}

// ---- cuts, harvest, ploughing ----------------------------------------------------------------

void grasobj::grass_cut(sysstat& state, bool stays) {
  // Cover and height drop the same way for both kinds of cut; `stays` decides whether the sward N
  // is booked as harvest or goes to the mulch. The temperature sum is left alone, so `transk`
  // continues its course through the year after a cut.
  statrec& ks = state.ks;
  ks.bedgrd = cut_cover;
  ks.bestho = 0;
  state.plantparm1 = 0;
  state.plantparm2 = 1.0;
  // A cut left on the field goes to the mulch: no N leaves the field, and the
  // frame books this value as the day's offtake.
  n_offtake = stays ? 0 : sward_n;
  cut_left = stays;
  const std::string tail = "kg N/ha TrnspS=" + real_to_str(1, trnsp_sum) + "mm";
  if (!stays) {
    n_cut_sum += n_offtake;
    n_out_sum += sward_n;
    // Dry matter follows from the N through the inverse of the N content.
    hrec.dm_yld_mp = sward_n * n_gehalt_inv;
    harvest_rec = hrec;
    // The N yield and the harvested mark are set on the copy only; `hrec` itself does not receive
    // them here.
    harvest_rec.n_yld_mp = sward_n;
    harvest_rec.harvested = true;
    n_offtake_text = str(n_offtake, 5, 1);
    days_since_cut = 0;
    write_msg("cutting(harvest) at " + today(state) + ": " + n_offtake_text + tail);
  } else {
    n_mulch_sum += sward_n;
    n_offtake_text = str(sward_n, 5, 1);
    // Cut grass enters as its own residue kind with its own C/N ratio, unlike frosted or ploughed
    // sward, which counts as litter.
    add_to_mulch(cut_kind, sward_n * cut_cnr);
    write_msg("cutting ( leave ) at " + today(state) + ": " + n_offtake_text + tail);
  }
  ks.nvirt = 0;
  ks.kumpflent = 0;
  // Has to stay behind the bookings above, which all read the sward N.
  sward_n = 0;
  trnsp_sum = 0;
}

void grasobj::grass_harvest(sysstat& state) {
  statrec& ks = state.ks;
  const double m = mulch_n();
  // The standing sward joins the offtake before the balance is drawn, so the harvest itself is
  // included.
  n_out_sum += sward_n;
  const double balance = input_balance(n_out_sum - m + litter_n_sum);
  if (n_input) n_input->reset();
  n_offtake_text = str(sward_n, 6, 1);
  // What the frame books for the harvest: the sward leaves the field whole.
  n_offtake = n_offtake_net = sward_n;
  n_res = 0;

  // Crop number 0 marks the field as free; the next set-up recognises a new sowing by it.
  ks.pnr = 0;
  ks.bedgrd = ks.bestho = ks.wutief = ks.kumpflent = 0;
  clear_transpiration(state);
  hrec.dm_yld_mp = sward_n * n_gehalt_inv;
  state.plantparm1 = 0;
  state.plantparm2 = 1.0;
  hrec.harvested = true;
  harvest_rec = hrec;
  n_upt_crop = 0;
  sward_n = 0;

  const std::string date = today(state);
  add_message(date + " " + n_offtake_text + " kg N/ha N-Entzug im Erntejahr ", 0);
  add_message(date + " " + str(balance, 6, 1) + " kg N/ha Saldo(Input-Uptake)", 0);
}

// Ends the sward without a harvest: its N stays on the field as litter carbon in the mulch and no
// harvest record is written. The crop number is not changed here.
void grasobj::grass_eliminate(sysstat& state) {
  statrec& ks = state.ks;
  n_mulch_sum += sward_n;
  add_to_mulch(litter_kind, sward_n * litter_cnr);
  sward_n = 0;
  const double balance = input_balance(litter_n_sum);
  ks.kumpflent = 0;
  ks.nvirt = 0;
  const std::string date = today(state);
  add_message(date + " : Crop eliminated", 5);
  add_message(date + " " + str(balance, 6, 1) + " kg N/ha Saldo(Input-Uptake)", 0);
}

// ---- grazing -----------------------------------------------------------------------------

void grasobj::start_grazing(int livestock, sysstat& state, double amount) {
  graze_count = amount;
  std::string kind_name;
  if (!find_livestock(livestock, kind_name)) return;
  double total = amount;
  // One line per kind, so repeated starts add up: 2 animals and later 3 more give 5.
  auto line = std::find_if(herd.begin(), herd.end(), [&](const auto& h) { return h.first == kind_name; });
  if (line != herd.end()) {
    total = line->second + amount;
    line->second = total;
  } else {
    herd.emplace_back(kind_name, amount);
  }
  grazing = true;
  add_message(today(state) + " " + str(amount, 4, 1) + " " + kind_name + " auf Weide; total=" + str(total, 4, 1), 0);
}

void grasobj::end_grazing(int livestock, sysstat& state, double amount) {
  graze_count = amount;
  std::string kind_name;
  if (!find_livestock(livestock, kind_name)) return;
  double total = 0;
  auto line = std::find_if(herd.begin(), herd.end(), [&](const auto& h) { return h.first == kind_name; });
  if (line != herd.end()) {
    // Taking off more animals than are present ends at 0 and removes the line. A kind not in the
    // herd changes nothing, but is still reported with a total of 0.
    total = std::max(line->second - amount, 0.0);
    if (total > 0)
      line->second = total;
    else
      herd.erase(line);
  }
  // Grazing goes on as long as another kind is left on the field.
  grazing = !herd.empty();
  add_message(today(state) + " " + str(amount, 4, 1) + " " + kind_name + " von Weide; total=" + str(total, 4, 1), 0);
}

void register_grassland() {
  // Model code 90 leads to `grass_init` with scale 1.0, so a new sowing uses TRANSK as the crop
  // row gives it.
  register_crop_model(90, [](const crop_args& a) -> std::unique_ptr<plantobj> {
    return grass_init(a.state, a.entry, 1.0, a.data_path);
  });
}
