#pragma once
// A new parameter database: the program's schema and the reference rows a
// user needs before entering a trial of their own (crops and their model
// parameters, organic materials, fertilisers, agrochemicals, tillage,
// management actions, soil-temperature coefficients, measured-value and
// property classes, result definitions with their long names, control
// hints), and no plots, sites, soils, weather stations or results. The rows
// come from the demo data set at build time and are compiled in.
#include <optional>
#include <string>

// The reference rows (SQL text, run after the schema).
const std::string& reference_rows();

// Makes `file`; nullopt when done, else the reason. An existing file is never
// replaced, and nothing is left behind when it fails.
std::optional<std::string> make_new_database(const std::string& file);

// "--new-database FILE": the reason goes to stderr; 0 when made, 1 when not.
int new_database_command(const std::string& file);
