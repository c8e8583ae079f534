/*
 * Keeps a singly linked chain of solutes, one object per key, and carries it through the run. An
 * application goes to the object of its key, which is made at the tail on first use; the daily
 * pass steps each object and then clears its amount of the day. Listing and budget lines only read
 * the sums that step leaves behind, so they belong after it. The links own the objects, while the
 * cursor is a plain pointer into the chain.
 */
#include "soil/pesticide_list.h"

#include <exception>

#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "platform/files.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_structure.h"

std::unique_ptr<pestlist> pest_list;

std::unique_ptr<pestlist> pest_list_create(bool daily_listing) {
  auto list = std::make_unique<pestlist>();
  list->daily_listing = daily_listing;
  return list;
}

void pest_list_free(pestlist& list) {
  // One by one, so that a long chain does not unwind recursively.
  while (list.first) list.first = std::move(list.first->next);
  // The cursor owns nothing and would dangle once the objects are gone.
  list.cur = nullptr;
}

void pest_list_reset(pestlist& list) {
  pest_list_free(list);
  list.data_path = ess_connex ? ess_connex->GVO_Data_Path : std::string();
  if (!vesk_rec.active) return;
  write_msg("VESK is active");
  if (bd_dyn) write_msg(bd_dyn->active ? "BD dynamics active" : "NO BD dynamics");
  int key = 0;
  std::string name = "DOC";
  bool found = false;
  if (agchm_tab) ado_table_find(*agchm_tab, key, name, found);
  if (found) {
    // An amount of 0 makes the object without adding mass; while its applied sum stays 0, the
    // year-end budget skips it.
    pest_apply(list, key, 0);
    // Nothing of the model brings carbon into this solute: it is carried,
    // but stays empty.
    write_msg("no DOC source");
  } else {
    write_msg("NO DOC processing");
  }
}

void pest_apply(pestlist& list, int key, double kg_per_ha) {
  pestobj* last = nullptr;
  for (list.cur = list.first.get(); list.cur; list.cur = list.cur->next.get()) {
    if (list.cur->agchm_ix == key) break;
    // Trails the cursor by one, so after a failed search it is the tail, or null for an empty
    // chain.
    last = list.cur;
  }
  pestobj* obj = list.cur;
  if (!obj) {
    if (!soil_profile) return;
    auto made = pest_init(list.data_path, key, *soil_profile, agchm_tab.get(), vesk_rec.active);
    // Taken before the move below empties the owner.
    obj = made.get();
    (last ? last->next : list.first) = std::move(made);
  }
  pest_add_application(*obj, kg_per_ha);
}

void pest_list_daily(pestlist& list, const sysstat& state) {
  if (!soil_profile) return;
  for (list.cur = list.first.get(); list.cur; list.cur = list.cur->next.get()) {
    pest_daily(*list.cur, state, *soil_profile);
    // Cleared only after the step, which reads the day's amount; left standing, it would enter the
    // soil again tomorrow.
    if (pest_applied(*list.cur)) pest_clear_application(*list.cur);
  }
  const int last_day = is_leap_year(state.ks.jahr) ? 366 : 365;
  if (state.ks.tag == last_day)
    for (const pestobj* p = list.first.get(); p; p = p->next.get())
      if (p->applied_sum > 0) write_msg(pest_budget_message(*p, state.ks.jahr));
}

std::string pest_budget_message(const pestobj& p, int year) {
  // Flux sums in g per cm² times 1e5 give kg/ha, so 2e-6 prints as 0.200; the applied and in-soil
  // figures are kg/ha already.
  return real_to_str2(4, 0, year) + " " + p.name + ": applied" + real_to_str2(9, 3, p.applied_sum) +
         ", in soil" + real_to_str2(9, 3, pest_amount_in_soil(p)) + ", decayed" +
         real_to_str2(9, 3, p.decay_sum * 1e5) + ", leached" + real_to_str2(9, 3, p.leach_bot_sum * 1e5) +
         ", volatilised" + real_to_str2(9, 3, p.volat_sum * 1e5) + " kg/ha";
}

std::string pest_listing_line(const pestobj& p, const sysstat& state) {
  std::string line = day_to_date(state.ks.tag, state.ks.jahr);
  if (line.size() < 8) line.insert(0, 8 - line.size(), ' ');
  line += real_to_str2(4, 0, state.ks.tag) + real_to_str2(4, 0, p.agchm_ix) + "   ";
  line += real_to_str2(6, 3, p.applied_sum);
  line += real_to_str2(10, 3, pest_amount_in_soil(p));
  line += real_to_str2(8, 3, pest_amount_in_layers(p, 3));
  for (double v : {p.decay_sum, p.leach_bot_sum, p.volat_sum, 0.0}) line += real_to_str2(8, 3, v * 1e5);
  return line;
}

void write_pest_output(pestlist& list, const sysstat& state) {
  // One failure ends the listing for good, since the reset leaves the flag set; the message thus
  // appears once.
  if (!list.daily_listing || list.listing_failed) return;
  const std::string file = gorvo::platform::join_path(list.data_path, pest_listing_file);
  try {
    for (const pestobj* p = list.first.get(); p; p = p->next.get())
      gorvo::platform::append_line(gorvo::platform::resolve_case(file), pest_listing_line(*p, state));
  } catch (const std::exception& e) {
    // The run does not depend on its listing.
    list.listing_failed = true;
    write_msg("pesticide listing not written: " + std::string(e.what()));
  }
}

