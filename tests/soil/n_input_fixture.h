// A day's N inputs, shared by the accumulator's tests and the day module's.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "frame/state_records.h"
#include "soil/n_input.h"

namespace gorvo::test::n_input_fixture {

inline sysstat inputs(double mineral, double organic, double fixation) {
  sysstat s{};
  s.mDng_n = mineral;
  s.oDng_n = organic;
  s.symb_n = fixation;
  return s;
}

}  // namespace gorvo::test::n_input_fixture
