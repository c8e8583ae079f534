#pragma once
// The result variables of the model: the table of every quantity a run can
// write into its result table, in registration order, with the small rule
// that reads each one's day value from the current run's objects (the day
// state, the cycle's management results, the weather record, the soil
// turnover, structure, pore-space and gas objects, the deep storage layers).
//
// frame/result_registry keeps the mechanism (items, folding, GVO_RSLT); this
// table is what the program registers into it. The order is that of existing
// databases' GVO_RSLT rows and of the result list: keep it.
#include <span>

#include "frame/result_registry.h"

// The 106 variables in registration order.
std::span<const registry_entry> result_registry_table();

// register_results / result_definitions_missing of frame/result_registry.h
// with this table: what the program's start-up and the database check call.
void register_results();
bool result_definitions_missing();

// The database check's calls that replace the units and long names earlier
// versions registered where they did not fit the value, in a database that
// still holds them (frame/result_registry.h).
bool result_definitions_outdated();
void mend_result_definitions();
