#include "workbench/startup_checks.h"

#include "frame/observations.h"
#include "platform/db.h"
#include "workbench/main_window.h"

namespace plat = gorvo::platform;

void check_run_tables() {
  auto db = plat::main_db();
  // Older databases lack the tables of named result selections.
  if (!db.table_exists("GVORSLT_LISTS"))
    db.exec("CREATE TABLE GVORSLT_LISTS (item_ix INTEGER PRIMARY KEY AUTOINCREMENT, listname TEXT COLLATE NOCASE)");
  if (!db.table_exists("GVORSLT_SELECTION"))
    db.exec(
        "CREATE TABLE GVORSLT_SELECTION (item_ix INTEGER PRIMARY KEY AUTOINCREMENT, list_ix INTEGER, "
        "resultnr INTEGER)");
  observations_check_database();
}

void connect_startup_checks() {
  uif_hooks.check_database = [](Tgvo_UIF&) { check_run_tables(); };
  uif_hooks.observations_done = [] { observations_program_end(); };
}
