/*
 * Works out the nitrogen amount for automatic fertilising in four steps, 1a, 1b, 2 and 3, one for
 * each call of `autofert_amount`. Step 1a does the real work: it combines the crop's rule from the
 * parameter database with mineral nitrogen, stones, organic fertiliser events and the previous
 * crop, and leaves the amounts for the later steps in the `autofertobj`. That object carries all
 * state between calls. The sowing, harvest and termination functions keep its crop fields in step
 * with the schedule, so they have to run in the order of the field events.
 */
#include "simulation/autofert.h"

#include <algorithm>
#include <cmath>

#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/state_records.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "soil/soil_profile.h"

namespace {

// Limit, in either direction, on the sum of corrections to the nominal amount: +30 for yield and
// +20 for soil give 40, not 50.
constexpr double max_correction = 40;

// One sbacrop rule, with the crop's N_GEHALT.
struct crop_rule {
  double n2 = 0, n3_m = 0, n3_l = 0, n3_h = 0;
  double yield_low = 0, yield_high = 0;
  double n_decrease = 0, n_increase = 0;
  double nominal_n = 0, sample_depth = 0;
  double bp_rem = 0, bp_left = 0;
  double min_n_top = 0, max_n1 = 0;
  double n_gehalt = 0;
};

// Between T1 and T2 the credited share runs linearly from `m1` to `m2`; up to T1 nothing is
// credited, from T2 on the full `m2`.
struct manure_rule {
  int kind = 0;  // GVOOPSPA ITEM_IX
  int t1 = 0, t2 = 0;
  double m1 = 0, m2 = 0;  // shares credited at T1 and T2
};

gorvo::platform::connection parm_db() { return workbench().ado_gvoprm(); }

// Leaves `n_gehalt` at 0, as it comes from the joined crop table; `rule_of` fills it.
crop_rule read_crop_rule(const gorvo::platform::cursor& r) {
  crop_rule c;
  c.n2 = r.as_double("N2");
  c.n3_m = r.as_double("N3_m");
  c.n3_l = r.as_double("N3_l");
  c.n3_h = r.as_double("N3_h");
  c.yield_low = r.as_double("yield_low");
  c.yield_high = r.as_double("yield_high");
  c.n_decrease = r.as_double("N_decrease");
  c.n_increase = r.as_double("N_increase");
  c.nominal_n = r.as_double("nominal_N");
  c.sample_depth = r.as_double("sample_depth");
  c.bp_rem = r.as_double("N_p_crop_bp_rem");
  c.bp_left = r.as_double("N_p_crop_bp_left");
  c.min_n_top = r.as_double("min_N_top");
  c.max_n1 = r.as_double("max_N1");
  return c;
}

// The crop's rule; fatal error 122 when it has none or its N content is 0,
// which would make the expected yield infinite.
crop_rule rule_of(int crop) {
  auto rows = parm_db().query(
      "select sba.*, gvo.N_GEHALT from sbacrop sba, GVOPFLAN gvo "
      "where gvo.SBA_ID = sba.sba_crop_id and gvo.ITEM_IX = ?",
      {crop});
  if (rows.next()) {
    crop_rule c = read_crop_rule(rows);
    c.n_gehalt = rows.as_double("N_GEHALT");
    if (c.n_gehalt != 0) return c;
  }
  subtext = " " + std::to_string(crop);
  fatal_error(122);
}

std::vector<manure_rule> manure_rules_of(int crop) {
  auto rows = parm_db().query(
      "select sba.*, ops.ITEM_IX from sbamanure sba, GVOPFLAN gvo, GVOOPSPA ops "
      "where sba.sba_crop_id = gvo.SBA_ID and ops.sba_id = sba.sba_om_id and gvo.ITEM_IX = ?",
      {crop});
  std::vector<manure_rule> out;
  while (rows.next()) {
    manure_rule m;
    m.kind = rows.as_int("ITEM_IX");
    m.t1 = nint(rows.as_double("T1"));
    m.t2 = nint(rows.as_double("T2"));
    // The table holds percentages; the division turns 40 into a share of 0.4.
    m.m1 = rows.as_double("mdae_T1") / 100;
    m.m2 = rows.as_double("mdae_T2") / 100;
    out.push_back(m);
  }
  return out;
}

// N credit of the previous crop's by-products: its rule's value when it has
// exactly one.
double by_product_credit(int prev_crop, bool removed) {
  auto rows = parm_db().query(
      "select * from sbacrop sba, GVOPFLAN gvo where sba.sba_crop_id = gvo.SBA_ID and gvo.ITEM_IX = ?", {prev_crop});
  int count = 0;
  double value = 0;
  while (rows.next()) {
    // The value is taken from the first row, but counting goes on, so that a second row turns the
    // result into 0.
    if (++count == 1) value = rows.as_double(removed ? "N_p_crop_bp_rem" : "N_p_crop_bp_left");
  }
  return count == 1 ? value : 0;
}

// Both ends are included and layers count from 1. `to` must not be below `from`: `to` = `from` - 1
// would divide by zero, hence the callers' checks on `k`.
double mean_stone(const soilprofil& p, int from, int to) {
  double sum = 0;
  for (int i = from; i <= to; ++i) sum += p.stone_content[i];
  return sum / (to - from + 1);
}

// The crop of the next sowing in the schedule when none is known.
void find_crop(autofertobj& self) {
  // Walks forward from the current entry to the first one with code 1. An entry without a
  // successor is not accepted, so reaching the end of the list is fatal error 121.
  const mndobj* m = cur_scenario.mnmt.get();
  const Tmmtent* n = m ? m->current : nullptr;
  while (n && n->mmt.code != 1 && n->next) n = n->next;
  if (!n || !n->next || n->mmt.code != 1) {
    subtext.clear();
    fatal_error(121);
  }
  self.crop = n->mmt.qual;
  self.exp_yield = n->mmt.quan;
}

void stage_1a(autofertobj& self, const sysstat& state) {
  if (self.crop == 0) find_crop(self);
  const crop_rule rule = rule_of(self.crop);

  // Turns the sowing quantity into a yield in place: 160 at a content of 2 becomes 80. Running
  // this twice for one sowing would divide twice; `done_1a` prevents that.
  self.exp_yield = self.exp_yield / rule.n_gehalt;
  double dy = 0;
  self.stage2_amount = rule.n2;
  self.stage3_amount = rule.n3_m;
  // A yield equal to either bound keeps the middle values, with no yield correction.
  if (rule.yield_low > self.exp_yield) {
    dy = -rule.n_decrease;
    self.stage3_amount = rule.n3_l;
  }
  if (rule.yield_high < self.exp_yield) {
    dy = rule.n_increase;
    self.stage3_amount = rule.n3_h;
  }
  double nominal = rule.nominal_n;

  // Stone contents of the three layer groups; a group the profile does not
  // reach stays 0.
  const soilprofil* profile = soil_profile.get();
  self.stone = {};
  const int layers = profile ? std::clamp(profile->layer_count, 0, 20) : 0;
  // Each group is looked at only when the one above is full. With 5 layers, group 1 averages
  // layers 1 to 3, group 2 layers 4 and 5, and group 3 stays 0, which `stone_factor` treats as no
  // reduction.
  int k = std::min(layers, 3);
  if (k > 0) self.stone[1] = mean_stone(*profile, 1, k);
  if (k == 3) {
    k = std::min(layers, 6);
    if (k > 3) self.stone[2] = mean_stone(*profile, 4, k);
    if (k == 6) {
      k = std::min(layers, 9);
      if (k > 6) self.stone[3] = mean_stone(*profile, 7, k);
    }
  }

  // The totals are cumulative, so the groups above are subtracted: totals of 30, 50 and 60 give
  // 30, 20 and 10.
  self.nmin[1] = total_min_n(state, 3);
  self.nmin[2] = total_min_n(state, 6) - self.nmin[1];
  self.nmin[3] = total_min_n(state, 9) - self.nmin[1] - self.nmin[2];

  const double mdae1 = profile ? profile->mdae00_30 : 0;
  const double mdae2 = profile ? profile->mdae30_60 : 0;
  const double mdae3 = profile ? profile->mdae60_90 : 0;
  // For example, 40 in the first group with 15 stone and a percentage of 50 credits 0.8 * 40 * 50
  // / 100 = 16. Deeper groups count only when the sample depth goes beyond 30 or 60.
  self.nmin_credit = stone_factor(self.stone[1]) * self.nmin[1] * mdae1 / 100;
  if (rule.sample_depth > 30) self.nmin_credit += stone_factor(self.stone[2]) * self.nmin[2] * mdae2 / 100;
  if (rule.sample_depth > 60) self.nmin_credit += stone_factor(self.stone[3]) * self.nmin[3] * mdae3 / 100;

  // Organic fertilisers credited by the crop's rule; the rule year runs from
  // day 150 to day 149 of the next year.
  const std::vector<manure_rule> manure = manure_rules_of(self.crop);
  double org = 0;
  bool recent = false;
  for (const autofert_event& e : self.events) {
    auto rule_it = std::find_if(manure.begin(), manure.end(), [&e](const manure_rule& r) { return r.kind == e.kind; });
    if (rule_it == manure.end()) continue;
    const manure_rule& r = *rule_it;
    int d = date_to_day(e.date);
    // Must come before the shift below, since it compares plain days of the same year.
    recent = recent || (datestr_year(e.date) == state.ks.jahr && state.ks.tag - d <= 10);
    // Day 100 becomes 465, so that spring follows autumn on one rising scale. With T1 200, T2 300
    // and shares 0.1 and 0.5, day 250 credits 0.3. Equal T1 and T2 never reach the division,
    // because a day after T1 is then not before T2.
    if (d < 150) d += 365;
    if (d > r.t1) {
      if (d < r.t2)
        org += (r.m1 + (r.m2 - r.m1) * (d - r.t1) / (r.t2 - r.t1)) * e.n_amount;
      else
        org += r.m2 * e.n_amount;
    }
  }

  const double bp = by_product_credit(self.prev_crop, self.bp_removed);
  const double heavy = profile && profile->layer_count >= 1 && profile->fat[1] > 50 ? 20 : 0;
  const double early = self.early_crop ? 8 : 0;

  self.correction = dy - org - bp + heavy - early;
  if (std::abs(self.correction) >= max_correction) self.correction = std::copysign(max_correction, self.correction);
  nominal += self.correction;

  self.amount = std::max(nominal - self.nmin_credit, 0.0);
  // Raises the amount until it and the credit reach the minimum: a credit of 100 and a minimum of
  // 120 give at least 20.
  if (self.amount + self.nmin_credit < rule.min_n_top) self.amount = rule.min_n_top - self.nmin_credit;

  write_msg("autofert 1a");

  self.deferred = 0;
  // A credited fertiliser within the last 10 days moves the whole amount to step 1b; otherwise
  // only the part above `max_n1` moves, so 90 with a limit of 60 splits into 60 and 30.
  if (recent) {
    self.deferred = self.amount;
    self.amount = 0;
  } else if (rule.max_n1 < self.amount) {
    self.deferred = self.amount - rule.max_n1;
    self.amount = rule.max_n1;
  }
  self.done_1a = true;
}

}  // namespace

void seed_autofert_events(autofertobj& self, const sysstat& state) {
  init_autofert(self);
  self.crop = state.ks.pnr;
  if (!opspa_tab) return;
  ado_table& t = *opspa_tab;
  // The table is shared and the lookups move its current row, so the row is put back at the end.
  const int row = t.row();
  const std::string date = day_to_datestr(state.ks.tag, state.ks.jahr);
  for (int k = 1; k <= 6; ++k) {
    const ops_pool& slot = state.ks.ops[k];
    if (slot.kind == 0) continue;
    int key = slot.kind;
    std::string name;
    bool found = false;
    ado_table_find(t, key, name, found);
    if (!found) continue;  // the built-in kind and unknown kinds have no rule
    const double cnr = ado_table_value(t, "CNR");
    const bool organic = t.bool_value("OD");
    double n = 0;
    // Nitrogen is the pool's three amounts divided by the C/N ratio; without a positive ratio the
    // event is still recorded, with 0.
    if (organic && cnr > 0) n = (slot.amount[1] + slot.amount[2] + slot.amount[3]) / cnr;
    add_autofert_event(self, date, slot.kind, n);
  }
  t.move_to(row);
}

// `quan` is stored undivided; step 1a converts it to a yield.
void autofert_sowing(autofertobj& self, int crop, double quan) {
  self.crop = crop;
  self.exp_yield = quan;
  reset_autofert_stages(self);
  self.deferred = 0;
}

// Copies the crop before termination sets it to 0; the other order would lose the previous crop
// and its by-product credit.
void autofert_harvest(autofertobj& self, bool by_products_removed) {
  self.prev_crop = self.crop;
  self.bp_removed = by_products_removed;
  done_autofert(self);
}

// A crop of 0 makes step 1a search the schedule for the next sowing.
void autofert_termination(autofertobj& self) { self.crop = 0; }

// `last_taken` is read after the take, and the state changes only when it is set.
int take_sowing_for_autofert(autofertobj& self, mndobj& schedule, const std::string& day) {
  const int crop = take_sowing(schedule, day);
  if (schedule.last_taken) autofert_sowing(self, crop, schedule.last_taken->mmt.quan);
  return crop;
}

int take_harvest_for_autofert(autofertobj& self, mndobj& schedule, const std::string& day, bool& removed) {
  const int found = take_harvest(schedule, day, removed);
  if (schedule.last_taken) autofert_harvest(self, removed);
  return found;
}

int take_termination_for_autofert(autofertobj& self, mndobj& schedule, const std::string& day, double& depth) {
  const int qual = take_termination(schedule, day, depth);
  if (schedule.last_taken) autofert_termination(self);
  return qual;
}

// Each call moves on one step, even when step 1b has 0 to give. Once step 3 is done, further calls
// return the last amount unchanged.
double autofert_amount(autofertobj& self, const sysstat& state) {
  if (!self.done_1a) {
    stage_1a(self, state);
  } else if (!self.done_1b) {
    self.amount = self.deferred;
    self.deferred = 0;
    self.done_1b = true;
    write_msg("autofert 1b");
  } else if (!self.done_2) {
    self.amount = self.stage2_amount;
    self.done_2 = true;
    write_msg("autofert 2");
  } else if (!self.done_3) {
    self.amount = self.stage3_amount;
    self.done_3 = true;
    write_msg("autofert 3");
  }
  return self.amount;
}

// The bounds belong to the milder class: 30 gives 0.8 and 10 gives 1.0.
double stone_factor(double x) {
  if (x > 30) return 0.6;
  if (x > 10) return 0.8;
  return 1.0;
}
