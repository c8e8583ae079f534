#pragma once
// The run job's chain of agrochemicals (`pestlist`, global `pest_list`), in
// the order of their first application, plus the dissolved organic carbon
// while the pore-space submodel runs. Made by the job, emptied at the start
// of every simulation cycle (objects carry over between its repetitions),
// stepped daily before the turnover. On the protocol's output days of a run
// with daily output it appends each object's budget to the listing file
// "GORVOPST.lst" in the data path; at every year end the budget of each
// applied agrochemical goes to the run's messages.
#include <memory>
#include <string>

#include "soil/pesticides.h"

struct pestlist {
  pestobj* cur = nullptr;          // cursor while walking the chain
  std::unique_ptr<pestobj> first;  // chain linked through `next`
  std::string data_path;
  bool daily_listing = false;      // the run's daily output choice
  bool listing_failed = false;     // the listing file could not be written
};

inline constexpr const char* pest_listing_file = "GORVOPST.lst";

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

// One line of the listing: date, day, key, then applied, in the soil, in
// layers 1-3, decayed, leached below the profile, volatilised and taken up
// (always 0), kg/ha with three decimals.
std::string pest_listing_line(const pestobj& p, const sysstat& state);
// Appends the day's lines of every object when the list lists daily.
void write_pest_output(pestlist& list, const sysstat& state);
// "<year> <name>: applied …, in soil …, decayed …, leached …, volatilised … kg/ha".
std::string pest_budget_message(const pestobj& p, int year);
