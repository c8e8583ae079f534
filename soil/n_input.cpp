#include "soil/n_input.h"

#include "frame/state_records.h"
#include "simulation/daily_modules.h"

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

void connect_n_input_modules() {
  auto& m = daily_modules.n_input;
  m.create = [] { n_input = std::make_unique<n_input_acc>(); };
  m.add = [](const sysstat& s) {
    if (n_input) n_input->add(s);
  };
  m.release = [] { n_input.reset(); };
}
