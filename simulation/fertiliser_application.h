#pragma once
// Material brought onto or into the soil, changing the day's state in place:
// organic materials (manure, slurry, compost, residues, mulch) as a fresh
// organic-matter slot of the top zone with their water, ammonium and
// ammonia loss; mineral fertilisers as nitrate and ammonium of the top layer
// with the nitrification inhibitor of the turnover; and the mixing of the
// tilled layers.
//
// The run's turnover object takes the inhibitor, and a running pore-space
// submodel the fresh organic matter; without them nothing of that happens.
// Tillage changes nothing in the pore classes.
#include <string>

struct sysstat;

// Organic material `kind` (GVOOPSPA ITEM_IX), `amount` kg C/ha; a negative
// amount stands for the carbon of the last harvest's by-products
// ("C-Pool(NP)", 0 when negative). A "#" in the material's name adapts it to
// the samples of the type after the "#"; a sample text other than "0"
// adapts it to the samples of the kind's number, starting from the same
// applied fresh mass. An adapted material gets a slot of its own. The
// ammonium is lost by 20 % when the material is not worked in within 2 days.
// Queues, with `msg_class`, "<date> <N> kg N/ha OM:<name><C> kg C/ha" and,
// with a loss, "    NH4-loss: <N> kg N/ha". A kind missing from GVOOPSPA is
// fatal error 6; a material whose TS_GEHALT, C_GEH_TS or CNR is not above 0
// is not applied (a message says so); more than six slots is fatal error 7.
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

// Fills the management step's organic application and layer mixing, the
// mulch's organic application, and the inhibitor entry with the run's
// turnover object.
void connect_fertiliser_modules();
