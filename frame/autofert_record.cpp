/*
 * Applications append events to the shared record; closing a crop drops them and restarts the
 * stages, while prev_crop, the amounts and the soil values stay.
 */
#include "frame/autofert_record.h"

#include "frame/crop_interface.h"

autofertobj autofert;

namespace {

// The material that never counts as an organic fertiliser of the rules.
constexpr int never_recorded_kind = 35;

}  // namespace

void init_autofert(autofertobj& self) { self = autofertobj{}; }

void add_autofert_event(autofertobj& self, const std::string& date, int kind, double n_amount) {
  if (kind == never_recorded_kind) return;
  self.events.push_back(autofert_event{kind, n_amount, date});
}

void reset_autofert_stages(autofertobj& self) { self.done_1a = self.done_1b = self.done_2 = self.done_3 = false; }

void done_autofert(autofertobj& self) {
  self.events.clear();
  // A successor that is already installed keeps its crop and expected yield.
  if (!cur_crop) {
    self.crop = 0;
    self.exp_yield = 0;
  }
  reset_autofert_stages(self);
  self.early_crop = false;
}
