#pragma once
// Material the management brings onto or into the soil, changing the day's
// state in place: organic materials of a measure (applied by
// soil/organic_amendment.h); mineral fertilisers as nitrate and ammonium of
// the top layer with the nitrification inhibitor of the turnover; and the
// mixing of the tilled layers.
//
// The run's turnover object takes the inhibitor; without it nothing of that
// happens. Tillage changes nothing in the pore classes.
#include <string>

struct sysstat;

// Organic material of a measure: soil/organic_amendment.h's
// `apply_organic_matter` with `amount` kg C/ha, where a negative amount
// stands for the carbon of the last harvest's by-products ("C-Pool(NP)", 0
// when negative).
void apply_om(int msg_class, int kind, int days_to_incorporation, const std::string& sample, sysstat& state,
              double amount);

// Mineral fertiliser `kind` (GVOMINDG ITEM_IX), `amount` kg N/ha times
// `factor`: AMMANTEIL % as ammonium, the rest as nitrate, into layer 1; the
// inhibitor rate is NINHITI (99.0 when the column is missing or empty).
// Amount -999 asks the automatic fertilisation; another negative amount is
// a target: its absolute value minus the nitrate and ammonium of layers 1-9
// (0 when below). Queues "<date> <N> kg N/ha min.Fert." (class 0). An
// unknown fertiliser queues "unknown fertiliser <n>" and applies nothing.
void apply_min_fert(int kind, sysstat& state, double factor, double amount);

// Layers (zones) 1..depth take the mean of their water, nitrate, ammonium,
// active and stable carbon and every slot's carbon. Nothing for depth < 1.
void mix_tilled_layers(int depth, sysstat& state);
