#pragma once
// The nitrogen inputs of one crop period: mineral fertiliser (deposition
// included, as it enters the same state term), organic fertiliser and
// symbiotic fixation, summed day by day. At the end of a crop period the
// crop model asks for the period's surplus and balance and starts the sums
// anew.
//
// One object per run, owned by the global `n_input`: made at the run's
// set-up, released at its end.
#include <memory>

struct sysstat;

class n_input_acc {
 public:
  // Adds the day's mDng_n, oDng_n and symb_n of the state.
  void add(const sysstat& state);

  // surplus := the period's inputs - uptake (the crop's cumulative uptake);
  // balance := surplus - removal (N removed with the harvest). Returns the
  // surplus.
  double result(double uptake, double removal);

  // Clears the three sums; the last surplus and balance stay.
  void reset();

  // kg N/ha; surplus and balance are -999 until the first query.
  double balance = -999;
  double surplus = -999;
  double min_n = 0;
  double org_n = 0;
  double fix_n = 0;
};

extern std::unique_ptr<n_input_acc> n_input;
