#pragma once
// Records every harvest and removed cut of a run from inside the daily step:
// it puts in place a management module that wraps the one in use (which
// still does its work) and keeps the crop's harvest record whenever the step harvested.
#include <string>
#include <vector>

#include "frame/state_records.h"
#include "frame/stand_in.h"
#include "simulation/day_modules.h"

namespace gorvo::e2e {

struct harvest_seen {
  std::string date;      // dd.mm.yyyy
  std::string crop;      // crop name
  int model = 0;         // model code
  double n_uptake = 0;   // N the crop took up since sowing or the last cut, kg N/ha
  double dm_crop = 0;    // the crop's dry matter before the harvest (model units)
  double dm_mp = 0;      // the crop's main product before the harvest (model units)
  harvest_data record;   // the crop's harvest record
  int year() const { return std::stoi(date.substr(6, 4)); }
};

class harvest_recorder {
 public:
  harvest_recorder();   // wraps the management step
  ~harvest_recorder() = default;  // puts it back
  harvest_recorder(const harvest_recorder&) = delete;
  harvest_recorder& operator=(const harvest_recorder&) = delete;

  std::vector<harvest_seen> harvests;

 private:
  struct recording_management : management_module {
    harvest_recorder& r;
    management_module& earlier;
    recording_management(harvest_recorder& r, management_module& e) : r(r), earlier(e) {}
    void daily_step(grvcycl& c) override;
  };
  recording_management management_{*this, modules_of_day().management};
  day_modules modules_{.management = management_};
  stand_in<day_modules> in_place_{modules_};
};

}  // namespace gorvo::e2e
