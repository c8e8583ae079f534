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
// The object `autofert` (frame/autofert_record.h) is reset at every run's
// set-up (`seed_autofert_events`) so that runs of a group never share events
// or stage flags; every sowing starts the stages anew.
#include <string>

#include "frame/autofert_record.h"

class mndobj;
struct sysstat;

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

// The management step's look-ups of the measures the automatic
// fertilisation follows: each takes today's measure from the schedule as
// frame/management_schedule.h does and answers the same, and, when a measure
// was taken, tells `self` of the sowing (with its quantity), the harvest or
// the termination.
int take_sowing_for_autofert(autofertobj& self, mndobj& schedule, const std::string& day);
int take_harvest_for_autofert(autofertobj& self, mndobj& schedule, const std::string& day, bool& removed);
int take_termination_for_autofert(autofertobj& self, mndobj& schedule, const std::string& day, double& depth);

// Runs the first stage not yet run (1a, 1b, 2, 3) and answers its amount
// (kg N/ha, before the fertiliser-efficiency factor); after stage 3 the
// stage-3 amount again. Stage 1a without a crop and without a sowing ahead
// in the schedule is fatal error 121; a crop without an sbacrop rule, or
// with N_GEHALT 0, is fatal error 122.
double autofert_amount(autofertobj& self, const sysstat& state);

// Share of a layer group's mineral N that counts at a stone content x (%):
// 1.0 up to 10, 0.8 up to 30, 0.6 above.
double stone_factor(double x);
