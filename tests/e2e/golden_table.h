// Monthly key results of a demo run compared with a fixture file, each value
// to 1e-9 of itself (1e-9 absolute near zero); with
// GORVO_UPDATE_GOLDEN=1 the fixture is written from the run instead.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/demo_plot.h"

namespace gorvo::e2e::golden {

struct variable {
  int number;  // RESULTNR
  const char* name;
};

// The thirteen results every golden run keeps: water, nitrogen and carbon.
const std::vector<variable>& key_variables();

// date (ISO) -> value per variable, in the order of the variables.
using monthly_table = std::map<std::string, std::vector<double>>;

// Runs `line` with exactly `vars` selected and reads the rows of `table`.
// Fails the test (and returns an empty table) when the run is abandoned.
monthly_table run(demo_plot& plot, const std::string& line, const std::string& table,
                  const std::vector<variable>& vars);

// Compares `now` with the fixture at `path` (or writes it when
// GORVO_UPDATE_GOLDEN=1); `about` becomes the fixture's comment lines (what
// run made it, how to regenerate it).
void compare_or_update(const std::string& path, const std::string& about, const std::vector<variable>& vars,
                       const monthly_table& now);

}  // namespace gorvo::e2e::golden
