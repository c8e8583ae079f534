#pragma once
// Automatic fertilisation by the soil mineral-N method: a crop that asks for
// fertiliser itself gets, request by request, the amounts of four stages
// (1a, 1b, 2, 3). Stage 1a is the crop's nominal demand corrected for the
// expected yield, the organic fertilisers applied before, the by-products of
// the previous crop, heavy soils and early preceding crops, minus the
// mineral N of the sampled depths; it may defer a part to stage 1b. Stages
// 2 and 3 give the rule's fixed amounts. The rules come from sbacrop and
// sbamanure.
//
// One object, `autofert`, lives for the whole program. It is reset at every
// run's set-up (`seed_autofert_events`) so that runs of a group never share
// events or stage flags; every sowing starts the stages anew.
#include <string>
#include <vector>

#include "frame/one_based.h"

struct sysstat;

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

// The run's set-up: resets the object, takes the state's crop, and records
// the N of every fresh-organic-matter slot of the state (carbon of zones 1-3
// / CNR for kinds that count as organic fertiliser, OD; 0 otherwise) with
// the state's date. Kinds without a GVOOPSPA row are not recorded.
void seed_autofert_events(autofertobj& self, const sysstat& state);

// A sowing of `crop` with quantity `quan`: the crop and its expected-yield
// basis; the stages and the deferred amount start anew (events are kept).
void autofert_sowing(autofertobj& self, int crop, double quan);
// A harvest: the crop becomes the previous crop, then `done_autofert`.
void autofert_harvest(autofertobj& self, bool by_products_removed);
// A crop termination: no crop.
void autofert_termination(autofertobj& self);

// Events released, stage flags and the early-crop flag cleared; crop and
// expected yield cleared when no crop object exists.
void done_autofert(autofertobj& self);

// Runs the first stage not yet run (1a, 1b, 2, 3) and answers its amount
// (kg N/ha, before the fertiliser-efficiency factor); after stage 3 the
// stage-3 amount again. Stage 1a without a crop and without a sowing ahead
// in the schedule is fatal error 121; a crop without an sbacrop rule, or
// with N_GEHALT 0, is fatal error 122.
double autofert_amount(autofertobj& self, const sysstat& state);

// Share of a layer group's mineral N that counts at a stone content x (%):
// 1.0 up to 10, 0.8 up to 30, 0.6 above.
double stone_factor(double x);
