#pragma once
// The forest (model code 23): a mixed stand of a deciduous and a coniferous
// tree type. The deciduous share A is the crop start's quantity in per cent,
// the coniferous share 1 - A. Each tree type runs its day on a private copy
// of the state: development by temperature through the growth classes (the
// rows of its table `gvolwprm` or `gvokfprm`), a phenology factor over the
// year, cover and interception from the canopy size `wk`, water and N
// uptake weighted by its share, and one litter fall a year. The stand then
// merges what both copies did to the water uptake, the mineral N and the
// fresh organic matter into the real state.
//
// The stand's own base fields stay zero (apart from `int_cap`); the base
// harvest runs on them, with the residue kinds of the deciduous crop row.
#include <memory>
#include <string>

#include "crops/base_crop.h"

class ado_table;

// What the stand and both tree types share.
class tree_base : public base_plantobj {
 public:
  void n_demand(sysstat& state) override { tree_n_demand(state); }
  void grow_day(sysstat& state, Tmmtent* entry) override { tree_grow_day(state, entry); }
  void harvest(sysstat& state) override { tree_harvest(state); }
  void crop_end(sysstat& state) override { tree_type_end(state); }
  // Reads the class parameters of the row `table` stands on.
  virtual void read_params(const ado_table& table) { (void)table; }
  // Updates `pheno` for the day.
  virtual void phenology(const sysstat& state) { (void)state; }

  // The common construction: the crop set-up on `sowing` (a copy of the crop
  // start turned into a sowing of `item`), then the starting values.
  void tree_init(sysstat& state, int item, const Tmmtent& crop_start, const std::string& path,
                 const std::string& table);
  // Starting values of the class from `tree_tab` on its starting row.
  void tree_read_stand(sysstat& state);
  void tree_n_demand(sysstat& state);
  // The day of one tree type on its copy of the state.
  void tree_grow_day(sysstat& state, Tmmtent* entry);
  // The stand's harvest: the base harvest on the stand's own fields.
  void tree_harvest(sysstat& state);
  void tree_type_end(sysstat& state);

  std::unique_ptr<ado_table> tree_tab;  // open from construction to crop end
  std::string dbf_name;                 // "gvolwprm" or "gvokfprm"
  std::string data_path;
  double nat_yield = 0;
  double dev_sum = 0;        // development within the current class
  double d_onto = 0;         // development per degree above t_min
  double ontkrit = 0;        // development that ends the class; no passage when not above 0
  double share = 1.0;        // share of the tree type in the stand
  double wk = 0;             // canopy size; full cover from 0.4 on
  double wk_slope = 0;       // increase of wk per unit of development
  double wk_max = 0;
  double pheno_a = 0;        // day of the year: start of the season
  double pheno_e = 0;        // day of the year: end of the season
  double streufall = 0;      // litter of a full share per year, kg C/ha
  double n_uptake_rate = 0;  // daily N demand of a full share, kg N/ha
  int streu_id = 0;          // GVOOPSPA kind of the litter
  int stand_no = 0;          // ITEM_IX of the current class
  int tree_day = 0;          // day of the year of the last phenology step
  int year_shift = 0;        // 365 on days up to pheno_a
  double pheno = 0.9;
  double izepmax = 0;        // interception capacity of a full canopy, mm
  double cover = 0;
  double last_cover = 0;
  double t_day = 0;          // mean air temperature of the day
  double t_min = 0;          // base temperature of development
  bool litter_due = true;    // the season has begun and this year's litter is still to fall
  bool missing_reported = false;  // a passage to a missing class was reported

  // Opens the tree type's table on `record`; fatal error 5 naming the table
  // and the record when there is none.
  void open_on_start(sysstat& state, int record);
  // The shared construction of both tree types.
  void start_tree_type(sysstat& state, int start_id, const Tmmtent& crop_start, const std::string& path,
                       double type_share, int item, const char* table, const char* label);
  // The class passage after `ontkrit` of development.
  void class_passage(sysstat& state);
  // Season bounds of a class row; fatal error 5 when the season is empty.
  void read_season(const ado_table& table);
};

// The deciduous tree type: a sine over the season.
class lwobj : public tree_base {
 public:
  void read_params(const ado_table& table) override;
  void phenology(const sysstat& state) override;
  double xs = 0;  // amplitude of the phenology
  double xw = 0;  // base of the phenology
};

// The coniferous tree type: linear from 1.0 at pheno_e to 0.8 at the next
// pheno_a, up to 1.0 by maiwuchs.
class kfobj : public tree_base {
 public:
  void read_params(const ado_table& table) override;
  void phenology(const sysstat& state) override;
  double maiwuchs = 0;  // day of the year by which the new shoots are complete
};

class forstobj : public tree_base {
 public:
  void grow_day(sysstat& state, Tmmtent* entry) override { forest_grow_day(state, entry); }
  void crop_end(sysstat& state) override { forest_crop_end(state); }

  void forest_grow_day(sysstat& state, Tmmtent* entry);
  void forest_crop_end(sysstat& state);

  double decid_share = 0;  // A
  std::unique_ptr<lwobj> decid;
  std::unique_ptr<kfobj> conif;

 private:
  sysstat s1_{}, s2_{};  // the tree types' copies, kept to spare the day allocations
};

std::unique_ptr<lwobj> init_lw(sysstat& state, int start_id, const Tmmtent& crop_start, const std::string& path,
                               double share, int item);
std::unique_ptr<kfobj> init_kf(sysstat& state, int start_id, const Tmmtent& crop_start, const std::string& path,
                               double share, int item);

// The stand `stand` (ITEM_IX of gvoforst) started by `crop_start`, whose
// quantity is the deciduous share in per cent. A missing stand is fatal
// error 5.
std::unique_ptr<forstobj> init_forest(sysstat& state, int stand, const Tmmtent& crop_start,
                                      const std::string& path);

// The crop start that made the stand: the first node from `entry` on with
// code 23 and qualifier `stand`; nullptr when there is none.
Tmmtent* forest_crop_start(Tmmtent* entry, int stand);

// Registers the forest for model code 23 with the crop factory.
void register_forest_model();
