#pragma once
// What the automatic fertilisation keeps between its requests: the current
// and previous crop, the stages run, and the organic applications it credits.
// The applications of organic matter record their events here and the
// grassland restarts the stages every autumn; the stages themselves are
// worked out by the simulation's automatic fertilisation.
//
// One object, `autofert`, lives for the whole program.
#include <string>
#include <vector>

#include "frame/one_based.h"

struct autofert_event {
  int kind = 0;         // GVOOPSPA ITEM_IX of the material
  double n_amount = 0;  // kg N/ha
  std::string date;     // "dd.mm.yyyy"
};

struct autofertobj {
  int crop = 0;       // GVOPFLAN ITEM_IX of the current crop; 0 = none
  int prev_crop = 0;  // crop of the last harvest
  double correction = 0;  // stage-1a corrections, within ±40 kg N/ha
  double amount = 0;      // amount of the stage run last, kg N/ha
  double stage2_amount = 0;
  double stage3_amount = 0;
  double deferred = 0;    // held over from stage 1a for stage 1b
  double exp_yield = 0;   // sowing quantity; divided by N_GEHALT in stage 1a
  bool early_crop = false;  // the ending crop was sown early the year before
  bool bp_removed = true;   // the previous crop's by-products were removed
  std::vector<autofert_event> events;  // organic applications
  bool done_1a = false, done_1b = false, done_2 = false, done_3 = false;
  arr1<double, 3> stone{};  // mean stone content (%) of layers 1-3, 4-6, 7-9
  arr1<double, 3> nmin{};   // mineral N (kg N/ha) of the same groups
  double nmin_credit = 0;   // the mineral N counted against the demand
};

extern autofertobj autofert;

// The whole object to its start: no events, no stages run, nothing deferred,
// no previous crop, by-products removed, no early crop, no crop.
void init_autofert(autofertobj& self);

// Records an organic application; kind 35 is never recorded.
void add_autofert_event(autofertobj& self, const std::string& date, int kind, double n_amount);

// Events released, stage flags and the early-crop flag cleared; crop and
// expected yield cleared when no crop object exists.
void done_autofert(autofertobj& self);

// No stage run yet: the next request starts with stage 1a.
void reset_autofert_stages(autofertobj& self);
