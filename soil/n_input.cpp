/*
 * Sums the daily nitrogen terms of the state; result only reads the sums, so it has to run before
 * reset.
 */
#include "soil/n_input.h"

#include "frame/state_records.h"

std::unique_ptr<n_input_acc> n_input;

void n_input_acc::add(const sysstat& state) {
  min_n += state.mDng_n;
  org_n += state.oDng_n;
  fix_n += state.symb_n;
}

double n_input_acc::result(double uptake, double removal) {
  surplus = org_n + min_n + fix_n - uptake;
  balance = surplus - removal;
  return surplus;
}

void n_input_acc::reset() {
  min_n = 0;
  org_n = 0;
  fix_n = 0;
}

