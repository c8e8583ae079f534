#pragma once
// Organic material brought onto or into the soil (manure, slurry, compost,
// residues, litter, the mulch's carbon): a fresh organic-matter slot of the
// top zone with its water and ammonium, the ammonia lost when it is not
// worked in soon, and the event the automatic fertilisation credits later.
// A running pore-space submodel takes the material as a fresh input too.
#include <string>

struct sysstat;

// Organic material `kind` (GVOOPSPA ITEM_IX), `carbon` kg C/ha (not
// negative). A "#" in the material's name adapts it to the samples of the
// type after the "#"; a sample text other than "0" adapts it to the samples
// of the kind's number, starting from the same applied fresh mass. An
// adapted material gets a slot of its own. The ammonium is lost by 20 % when
// the material is not worked in within 2 days (`days_to_incorporation`
// negative: never). Queues, with `msg_class`, "<date> <N> kg N/ha
// OM:<name><C> kg C/ha" and, with a loss, "    NH4-loss: <N> kg N/ha". A kind
// missing from GVOOPSPA is fatal error 6; a material whose TS_GEHALT,
// C_GEH_TS or CNR is not above 0 is not applied (a message says so); more
// than six slots is fatal error 7.
void apply_organic_matter(int msg_class, int kind, int days_to_incorporation, const std::string& sample,
                          sysstat& state, double carbon);
