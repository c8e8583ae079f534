/*
 * Tests the date against the output switches and, on an output day, passes the state to the
 * pesticide list.
 */
#include "simulation/protocol.h"

#include "frame/model_utils.h"
#include "frame/state_records.h"
#include "simulation/day_modules.h"

bool is_output_day(int tag, int jahr, bool daily, bool pentade, bool dekade) {
  if (daily) return true;
  const std::string today = day_to_date(tag, jahr);
  const std::string tomorrow = day_to_date(tag + 1, jahr);
  const std::string dom = today.substr(0, 2);
  // A prefix test, so the year in the text does not matter.
  if (today.rfind("01.01", 0) == 0) return true;
  if (tomorrow.substr(0, 2) == "01") return true;
  if (pentade && (dom == "05" || dom == "15" || dom == "25")) return true;
  // The 5-day switch includes the 10-day dates, but not the reverse.
  if ((pentade || dekade) && (dom == "10" || dom == "20")) return true;
  return false;
}

void output_step(const sysstat& state) {
  if (!is_output_day(state.ks.tag, state.ks.jahr, out_daily, out_pentade, out_dekade)) return;
  modules_of_day().pesticides.write_output(state);
}

void write_listing_page_header() {}
