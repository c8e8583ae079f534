#pragma once
// The day's management: every measure of the schedule dated today is carried
// out on the model in a fixed order (sowing, crop start, termination,
// harvest, cut, mineral fertilisation, grazing, organic fertilisation,
// tillage, irrigation, pesticide, traffic), pass after pass until no
// measure of today is left.
//
// The measures are taken from the run's schedule (frame/management_schedule.h,
// `cur_scenario.mnmt`); sowings, harvests and terminations keep the automatic
// fertilisation up to date as they are taken. Organic material and the mixing
// of tilled layers go to simulation/fertiliser_application.h. The soil and
// weather modules are called through `modules_of_day()`, the crop through
// frame/crop_interface.h. Without a schedule there are no measures; only a
// crop that decides its own harvest day is still heard.
#include <string>

struct grvcycl;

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
