#pragma once
// The day's management: every measure of the schedule dated today is carried
// out on the model in a fixed order (sowing, crop start, termination,
// harvest, cut, mineral fertilisation, grazing, organic fertilisation,
// tillage, irrigation, pesticide, traffic), pass after pass until no
// measure of today is left.
//
// The schedule, the organic-matter application, the mixing of tilled layers
// and the result writer's harvest flag are reached through the entries of
// `management_hooks`, which the simulation's wiring fills; the automatic
// fertilisation's early-crop flag is set directly. The soil and weather
// modules are called through `modules_of_day()`, the crop through
// frame/crop_interface.h. Without a connected schedule there are no measures
// and the step does nothing; an entry that is empty is skipped.
#include <functional>
#include <string>
#include <vector>

struct grvcycl;
struct sysstat;
struct Tmmtent;

struct management_services {
  // The day look-ups of the schedule. Each finds today's measure of its kind
  // from the current node, marks it taken and answers its qualifier (crop,
  // fertiliser, material, device number ...), or 0 when there is none today.
  // Termination and tillage answer -99 for a qualifier of 0, the harvest 1.
  struct schedule_lookups {
    std::function<bool(const std::string& day)> has_measure_today;
    std::function<int(const std::string& day)> take_sowing;
    std::function<int(const std::string& day, int& code)> take_crop_start;
    // `removed`: the by-products are taken off the field (no residues).
    std::function<int(const std::string& day, bool& removed)> take_harvest;
    std::function<int(const std::string& day, double& depth)> take_termination;
    // `stays`: the cut material stays on the field.
    std::function<int(const std::string& day, bool& stays)> take_cut;
    std::function<int(const std::string& day, double& amount)> take_mineral_fert;
    std::function<int(const std::string& day, double& amount)> take_grazing_start;
    std::function<int(const std::string& day, double& amount)> take_grazing_end;
    std::function<int(const std::string& day, double& amount, std::string& spez)> take_organic_fert;
    std::function<int(const std::string& day, double& depth)> take_tillage;
    std::function<int(const std::string& day, double& amount)> take_irrigation;
    std::function<int(const std::string& day, double& amount)> take_pesticide;
    std::function<int(const std::string& day, double& wheel_load, double& pressure)> take_traffic;
    // Days from the current measure to the next tillage within 30 days, else 30.
    std::function<int()> days_to_tillage;
    std::function<void()> next_open_measure;
    std::function<Tmmtent*()> head;             // first node of the schedule
    std::function<int()> current_code;          // measure code of the current node
    std::function<std::string()> current_spez;  // its detail text
    std::function<std::string(int code)> action_name;  // name of a measure code (GVOAKTION)
  } schedule;

  // Organic material onto or into the soil (kg C/ha).
  std::function<void(int msg_class, int kind, int days_to_incorporation, const std::string& sample,
                     sysstat& state, double amount)>
      apply_om;
  // Makes the tilled layers 1..depth uniform.
  std::function<void(int depth, sysstat& state)> mix_tilled_layers;
  // Tells the result writer that the crop was harvested today.
  std::function<void()> mark_harvest;
};

extern management_services management_hooks;

// Names of the management services that are not connected.
std::vector<std::string> absent_management_services();

// The day's management of the cycle (step 9 of the daily step).
void daily_management(grvcycl& cycle);

// ---- pieces, for the tests -----------------------------------------------

// Model code of a crop's MODELL text: blanks removed, cut to 7 characters;
// an empty text counts as "GORVO_S", which takes `pfl_mode`. -1 for "ESS"
// (a crop supplied from outside: no object), -2 for a text of no model.
int crop_model_of(const std::string& modell, int pfl_mode);

// The automatic fertilisation's early-crop rule: a sowing date is known,
// the day is before day 120 and day 215 of the year before lies after the
// sowing date. A sowing date that is no date "dd.mm.yyyy" is no early crop.
bool is_early_crop(const std::string& aussaat, int tag, int jahr);

// The residue parameter of a harvest: 1000 / n when `spez` reads as a
// number n > 0, else the crop's default.
double residue_parameter(const std::string& spez, double crop_default);
