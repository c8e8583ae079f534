#pragma once
// The catch crop with winter kill (model code 4, MODELL "KELM_ZF"): a green
// manure sown after the main crop. It grows from radiation towards a biomass
// limit that its sowing quantity of N sets, takes up N in proportion to its
// growth, loses biomass to frost and dies under a killing frost (air
// temperature without snow, top-soil temperature under snow). What frost
// takes goes to the surface mulch with its N.
//
// Parameters from gvoZFPRM (one row per crop number); the residue kind is
// the crop's GRD_IX in GVOOPSPA.
#include <memory>
#include <string>

#include "crops/base_crop.h"

class zfkelmobj : public base_plantobj {
 public:
  zfkelmobj() = default;

  void n_demand(sysstat& state) override { zf_n_demand(state); }
  void grow_day(sysstat& state, Tmmtent* entry) override { zf_grow_day(state, entry); }
  void harvest(sysstat& state) override { zf_harvest(state); }
  void crop_end(sysstat& state) override { plant_crop_end(state); }

  // Growth and frost loss of the day, and the N demand that keeps the
  // biomass at its N content.
  void zf_n_demand(sysstat& state);
  // The day's weather, the kill test, growth with the common day step, and
  // the frost losses to the mulch.
  void zf_grow_day(sysstat& state, Tmmtent* entry);
  // The base harvest and the report of the N returned to the soil.
  void zf_harvest(sysstat& state);

  // Biomass limit set by the sowing's N: n_max / n_content.
  double biomass_limit() const { return n_max / n_content; }

  // gvoZFPRM
  double k_str = 0;       // growth per unit of radiation term
  double k_tot = 0;       // frost loss per degree below t_min
  double t_min = 0;       // air temperature below which biomass is lost, °C
  double t_kil = 0;       // air temperature that kills without snow, °C
  double snow_krit = 0;   // snow height above which the stand is covered
  double t_kil_snow = 0;  // top-soil temperature that kills under snow, °C
  double n_content = 0;   // N per unit of biomass

  int res_kind = 0;       // GVOOPSPA kind of the dead biomass (GRD_IX)
  double res_c = 0;       // its C_GEH_TS
  double res_cnr = 0;     // its CNR
  double n_max = 0;       // N quantity of the sowing, kg N/ha

  double biomass = 0;
  double growth = 0;      // growth of the day
  double loss = 0;        // frost loss of the day
  double n_returned = 0;  // N given to the soil since the last report, kg N/ha
  double t_air = 0;       // mean air temperature of the day, °C
  double rad = 0;         // radiation term of the day: GLOB (J/cm²) / 100
  bool alive = true;
};

// Makes the catch crop for the sowing `entry`; `variant` must match the
// row's VARIANTE. No sowing entry (a crop of a stored state), no parameter
// row, another variant, N_GEHALT_T not above 0, or a residue kind missing
// from GVOOPSPA or with CNR not above 0 is fatal error 5.
std::unique_ptr<zfkelmobj> init_zf_plant(sysstat& state, const std::string& variant, Tmmtent* entry,
                                         const std::string& data_path);

// Registers the model for code 4 with the crop factory.
void register_catch_crop();
