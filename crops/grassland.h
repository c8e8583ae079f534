#pragma once
// Permanent grassland (model code 90, MODELL "GVODGRN"): one sward that stays
// on the plot over many years. Its N demand follows the transpiration (kg N
// per mm, falling from a spring to a summer value as the year's temperature
// sum grows), plus a daily litter share; the N taken up accumulates in the
// standing sward, which cuts remove or leave as mulch, grazing animals eat
// (returning excreta as organic fertiliser), and frost kills into the mulch.
// Each year the counters restart on 1 January, the automatic fertilisation
// restarts on day 258 and an annual N report is written on 31 December.
//
// Parameters: TRANSK of the crop row (GVOPFLAN), the sward's row of GVOGRAS
// (by crop number, "Gras" for crop 0), the C:N of its cut and litter kinds
// (GVOOPSPA) and the livestock kinds (GVOLIVES).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crops/base_crop.h"

class grasobj : public base_plantobj {
 public:
  grasobj() = default;

  void n_demand(sysstat& state) override { transk_n_demand(state); }
  void grow_day(sysstat& state, Tmmtent* entry) override { grass_grow_day(state, entry); }
  void harvest(sysstat& state) override { grass_harvest(state); }
  void residues(sysstat& state, bool stays) override { grass_cut(state, stays); }
  void eliminate(sysstat& state) override { grass_eliminate(state); }

  bool status_values(grass_status_values& out) const override;
  void start_grazing(int livestock, sysstat& state, double amount) override;
  void end_grazing(int livestock, sysstat& state, double amount) override;

  // The shared set-up and the crop row's transpiration coefficient.
  void trk_plant_init(sysstat& state, Tmmtent* entry, double scale);
  // Transpiration-driven N demand of the day by crop kind (`n_demand_day`,
  // `n_extra`, `symb_n`).
  void transk_n_demand(sysstat& state);
  // The day step: yearly events, grazing, demand with litter, the common
  // day step, frost, the sward's N and the year-end report.
  void grass_grow_day(sysstat& state, Tmmtent* entry);
  // A cut: the sward's N removed (`stays` false) or left as mulch.
  void grass_cut(sysstat& state, bool stays);
  // The last cut, which ends the grassland.
  void grass_harvest(sysstat& state);
  // The sward is ploughed: its N goes to the mulch.
  void grass_eliminate(sysstat& state);
  // Frost: the sward's N goes to the mulch.
  void grass_frost_kill(sysstat& state);

  // `transk` of the temperature sum: tk_max up to ts1, tk_min from ts2 on,
  // linear between.
  double transk_of(double temperature_sum) const;

  double transk = 0;        // N demand per mm transpiration, kg N/ha/mm
  double trnsp_sum = 0;     // transpiration since the last cut, mm
  double temp_sum = 0;      // sum of (lt - 4) over the days above 4 °C since 1 January
  double tk_max = 0;        // transk up to ts1
  double tk_min = 0;        // transk from ts2 on
  double ts1 = 0, ts2 = 0;  // temperature sums where transk starts and stops falling
  double litter_c_day = 0;  // litter carbon of a day, kg C/ha
  int cut_kind = 0;         // GVOOPSPA kind of cut material left on the field
  int litter_kind = 0;      // GVOOPSPA kind of litter, frost-killed and ploughed sward
  double fert_quan = 0;     // yearly N amount of the automatic fertilisation
  double sward_n = 0;       // N in the standing sward, kg N/ha
  double cut_cnr = 0;
  double litter_cnr = 0;
  double n_out_sum = 0;     // N that left the sward since the last 31 December (+ mulch N then)
  double n_cut_sum = 0;     // N removed by cuts since 1 January
  double n_graze_sum = 0;   // N eaten by animals since 1 January
  double n_mulch_sum = 0;   // N of left cuts, frost-killed and ploughed sward since 1 January
  double litter_n_sum = 0;  // N passed to litter since the last 31 December
  double graze_count = 0;   // animals of the last grazing event
  bool grazing = false;     // animals are on the pasture
  bool cut_left = false;    // the last cut stayed on the field
  // Animals on the pasture: one line per livestock kind (NAME of GVOLIVES)
  // with its count, in the order the kinds came.
  std::vector<std::pair<std::string, double>> herd;
};

// Makes the grassland: the shared set-up, then its GVOGRAS row. A missing
// row, or VEGDAU not above 0, is fatal error 56. A continued grassland takes
// back the values the status keeps. `data_path` is not used.
std::unique_ptr<grasobj> grass_init(sysstat& state, Tmmtent* entry, double scale, const std::string& data_path);

// Registers the model for code 90 with the crop factory.
void register_grassland();
