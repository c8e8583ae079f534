/*
 * Checks which days count as output days and that the daily output step follows that choice. The
 * first test feeds dates straight to the day rule, with the frequency switches as arguments. The
 * second sets the global switches, puts a recording pesticide module in place of the run's own and
 * steps through two months; the switches are shared state, so it saves them first and writes them
 * back last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/model_utils.h"
#include "frame/state_records.h"
#include "frame/stand_in.h"
#include "simulation/day_modules.h"
#include "simulation/protocol.h"
#include "soil/pesticide_list.h"

namespace {

TEST(Protocol, OutputDaysByFrequencySwitch) {
  struct row {
    const char* date;
    bool none, pentade, dekade;
  };
  // Month ends depend on the year: 28.02 counts in 2001 but not in leap year 2000. 30.12.2000
  // stays false under both switches, because that month closes on the 31st.
  const row rows[] = {
      {"01.01.2001", true, true, true},   {"05.03.2001", false, true, false},
      {"10.03.2001", false, true, true},  {"15.03.2001", false, true, false},
      {"20.03.2001", false, true, true},  {"31.01.2001", true, true, true},
      {"28.02.2001", true, true, true},   {"28.02.2000", false, false, false},
      {"29.02.2000", true, true, true},   {"31.12.2001", true, true, true},
      {"30.12.2000", false, false, false}, {"02.01.2001", false, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.date);
    const int tag = date_to_day(r.date);
    const int jahr = sdate_year(r.date);
    EXPECT_EQ(is_output_day(tag, jahr, false, false, false), r.none);
    EXPECT_EQ(is_output_day(tag, jahr, false, true, false), r.pentade);
    EXPECT_EQ(is_output_day(tag, jahr, false, false, true), r.dekade);
    EXPECT_TRUE(is_output_day(tag, jahr, true, false, false));
  }
}

TEST(Protocol, OutputStepHandsTheStateToThePesticideListOnOutputDaysOnly) {
  const bool saved_daily = out_daily, saved_pentade = out_pentade, saved_dekade = out_dekade;
  struct output_days : pesticide_module {
    std::vector<std::string> written;
    void write_output(const sysstat& s) override { written.push_back(day_to_date(s.ks.tag, s.ks.jahr)); }
  } seen;
  out_daily = out_pentade = false;
  out_dekade = true;
  sysstat s{};
  s.ks.jahr = 2001;
  {
    day_modules watched{.pesticides = seen};
    stand_in<day_modules> guard(watched);
    // Days 1 to 59 are 31 + 28, so the walk ends on 28.02.2001.
    for (int tag = 1; tag <= 59; ++tag) {
      s.ks.tag = tag;
      output_step(s);
    }
  }
  EXPECT_EQ(seen.written, (std::vector<std::string>{"01.01.2001", "10.01.2001", "20.01.2001", "31.01.2001",
                                                    "10.02.2001", "20.02.2001", "28.02.2001"}));
  // The state still stands on day 59, an output day, so the date alone does not stop the next
  // call.
  ASSERT_EQ(pest_list, nullptr);
  output_step(s);  // without a pesticide list nothing is written and nothing fails
  write_listing_page_header();
  out_daily = saved_daily;
  out_pentade = saved_pentade;
  out_dekade = saved_dekade;
}

}  // namespace
