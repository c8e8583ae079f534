#pragma once
// The run job's chain of agrochemicals (`pestlist`, global `pest_list`), in
// the order of their first application, plus the dissolved organic carbon
// while the pore-space submodel runs. Made by the job, emptied at the start
// of every simulation cycle (objects carry over between its repetitions),
// stepped daily before the turnover. It keeps no listing of its own.
#include <memory>
#include <string>

#include "soil/pesticides.h"

struct pestlist {
  pestobj* cur = nullptr;          // cursor while walking the chain
  std::unique_ptr<pestobj> first;  // chain linked through `next`
  std::string data_path;
  bool daily_listing = false;      // the run's daily output choice
};

extern std::unique_ptr<pestlist> pest_list;

std::unique_ptr<pestlist> pest_list_create(bool daily_listing);
// Empties the list. With the pore-space submodel on: reports it and the
// structure dynamics, and adds DOC when GVOAGCHM has a "DOC" row.
void pest_list_reset(pestlist& list);
// Finds or makes (at the end of the chain) the object of `key` and records
// `kg_per_ha` for today.
void pest_apply(pestlist& list, int key, double kg_per_ha);
// Steps every object in chain order and clears its application.
void pest_list_daily(pestlist& list, const sysstat& state);
void pest_list_free(pestlist& list);

// Fills the job, driver and daily entries of the pesticide list.
void connect_pesticide_modules();
