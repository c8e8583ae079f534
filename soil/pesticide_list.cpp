#include "soil/pesticide_list.h"

#include "frame/daily_modules.h"
#include "frame/driver.h"
#include "frame/message_list.h"
#include "frame/parameter_tables.h"
#include "frame/run_job.h"
#include "frame/run_records.h"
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
  if (found)
    pest_apply(list, key, 0);
  else
    write_msg("NO DOC processing");
}

void pest_apply(pestlist& list, int key, double kg_per_ha) {
  pestobj* last = nullptr;
  for (list.cur = list.first.get(); list.cur; list.cur = list.cur->next.get()) {
    if (list.cur->agchm_ix == key) break;
    last = list.cur;
  }
  pestobj* obj = list.cur;
  if (!obj) {
    if (!soil_profile) return;
    auto made = pest_init(list.data_path, key, *soil_profile, agchm_tab.get(), vesk_rec.active);
    obj = made.get();
    (last ? last->next : list.first) = std::move(made);
  }
  pest_add_application(*obj, kg_per_ha);
}

void pest_list_daily(pestlist& list, const sysstat& state) {
  if (!soil_profile) return;
  for (list.cur = list.first.get(); list.cur; list.cur = list.cur->next.get()) {
    pest_daily(*list.cur, state, *soil_profile);
    if (pest_applied(*list.cur)) pest_clear_application(*list.cur);
  }
}

void connect_pesticide_modules() {
  job_hooks.create_pest_list = [](bool daily_output) { pest_list = pest_list_create(daily_output); };
  job_hooks.free_pest_list = [] {
    if (pest_list) pest_list_free(*pest_list);
    pest_list.reset();
  };
  driver_hooks.reset_pest_list = [](const std::string&) {
    if (pest_list) pest_list_reset(*pest_list);
  };
  daily_modules.pesticides.daily = [](sysstat& s) {
    if (pest_list) pest_list_daily(*pest_list, s);
  };
  daily_modules.pesticides.apply = [](int key, double kg_per_ha) {
    if (pest_list) pest_apply(*pest_list, key, kg_per_ha);
  };
}
