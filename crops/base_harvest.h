#pragma once
// Pieces of the harvest, the cut and the ploughing-in of a crop that other
// crop models use as well: booking residue carbon into the fresh
// organic-matter fractions of the state, sending a share of residue N
// straight to the nitrate of the deep layers, and the yields of a crop split
// into main product and by-product. The operations themselves
// (`plant_harvest`, `plant_residues`, `biomass_input`, `plant_crop_end`) are
// members of `base_plantobj` (crops/base_crop.h).
//
// N in kg N/ha, carbon in kg C/ha.
#include <string>

#include "frame/state_records.h"

// Books `carbon` of residue kind `kind` (ITEM_IX of GVOOPSPA) into the fresh
// organic matter: zones 1..3 get 50, 25 and 25 %. A fraction in use whose
// kind has the same ETA, K and CNR takes it; otherwise a new fraction is
// opened (`new_ops`), after the slowest one has been dissolved when all six
// are in use. When no fraction can be freed, `overflow_message` is written
// and the run ends with fatal error 7.
void book_om_fraction(sysstat& state, double carbon, int kind, const std::string& overflow_message);

// The share `lnub` of the residue N `n` goes evenly into the nitrate of
// layers 4..nlay; returns the N that stays with the residues. A profile of
// fewer than 4 layers has no such layers: the residue N stays whole.
double deep_nitrate_share(sysstat& state, int nlay, double n, double lnub);

// Residue N of a harvest: (uptake × f + c) / (1 + f), less `deduct`, within
// 0..uptake (nothing when the crop took up nothing).
double harvest_residue_n(double uptake, double c, double f, double deduct);

// The by-product row (GVOOPSPA) and the crop's dry-matter share of the main
// product, as the yield split reads them.
struct byproduct_parms {
  double cnr = 0;      // CNR
  double ts = 0;       // TS_GEHALT, dry-matter share of the fresh by-product
  double c_geh_ts = 0;  // C_GEH_TS, carbon share of its dry matter
  double dm_nat = 0;   // DM_nat of the crop row
};

// Dry-matter, carbon and N yields of main product and by-product from the
// fresh yields already in `h` (`nat_yld_mp`, `nat_yld_byp`) and the net N
// offtake.
void byproduct_yields(harvest_data& h, double n_offtake_net, const byproduct_parms& b);
