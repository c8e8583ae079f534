// What a crop put into the run's mulch, for tests that follow its litter.
#pragma once

#include <utility>
#include <vector>

#include "soil/mulch.h"

namespace gorvo::test {

// (kind, carbon) of each pool of the run's mulch, in the order of first
// addition; nothing without a mulch.
inline std::vector<std::pair<int, double>> mulch_additions() {
  std::vector<std::pair<int, double>> out;
  if (mulch)
    for (const mulch_pool& p : mulch->pools()) out.emplace_back(p.type_ix, p.c);
  return out;
}

}  // namespace gorvo::test
