// The run's side of the management schedule: the management step's look-ups
// that keep the automatic fertilisation up to date, and the day's schedule
// module reading, positioning and releasing the run's schedule.
#include <gtest/gtest.h>

#include <string>

#include "frame/autofert_record.h"
#include "frame/management_schedule.h"
#include "simulation/autofert.h"
#include "simulation/day_modules.h"
#include "tests/frame/management_schedule_fixture.h"

namespace {

using namespace gorvo::test::management_schedule_fixture;

TEST_F(Schedule, LookUpsAnswerTheirQualifierAndOutputs) {
  madat(R"sql(
    ('DEMO_', 1, 0, '2001-03-01', 12, 8, 70, 0, 'N', NULL),
    ('DEMO_', 1, 0, '2001-03-01', 9, 8, 62, 0, 'N', NULL),
    ('DEMO_', 1, 0, '2001-03-01', 0, 0, 2, 0, 'N', NULL),
    ('DEMO_', 1, 0, '2001-03-01', 5, 0, 3, 0, 'N', NULL),
    ('DEMO_', 1, 0, '2001-03-01', 6, 4, -50, 0, 'N', NULL),
    ('DEMO_', 1, 0, '2001-03-01', 14, 3, 6, 2.5, 'N', NULL),
    ('DEMO_', 1, 0, '2001-03-01', 22, 5, 80, 0, 'N', NULL))sql");
  read();
  // The management step's look-ups of sowing, harvest and termination take
  // the measures and keep the automatic fertilisation up to date.
  mndobj& s = *m;
  const std::string day = "01.03.2001";
  autofert.done_1a = autofert.done_2 = true;
  autofert.deferred = 12;

  EXPECT_EQ(take_sowing_for_autofert(autofert, s, day), 8);
  EXPECT_FLOAT_EQ(s.last_quan, 70);
  EXPECT_EQ(autofert.crop, 8);
  EXPECT_DOUBLE_EQ(autofert.exp_yield, 70);
  EXPECT_FALSE(autofert.done_1a || autofert.done_2);
  EXPECT_DOUBLE_EQ(autofert.deferred, 0);

  bool removed = true;
  EXPECT_EQ(take_harvest_for_autofert(autofert, s, day, removed), 1);
  EXPECT_FALSE(removed);  // code 9: by-products left
  EXPECT_EQ(autofert.prev_crop, 8);
  EXPECT_FALSE(autofert.bp_removed);

  double depth = 0;
  autofert.crop = 8;
  EXPECT_EQ(take_termination_for_autofert(autofert, s, day, depth), -99);
  EXPECT_DOUBLE_EQ(depth, 2);
  EXPECT_EQ(autofert.crop, 0);
  // The taken termination blocks the walk until the cursor moves on.
  EXPECT_EQ(take_tillage(s, day, depth), 0);
  next_open_measure(s);
  EXPECT_EQ(take_tillage(s, day, depth), -99);
  next_open_measure(s);

  bool stays = false;
  EXPECT_EQ(take_cut(s, day, stays), 4);
  EXPECT_TRUE(stays);
  next_open_measure(s);  // passes the taken harvest and sowing too

  double load = 0, pressure = 0;
  EXPECT_EQ(take_traffic(s, day, load, pressure), 3);
  EXPECT_DOUBLE_EQ(load, 6);
  EXPECT_DOUBLE_EQ(pressure, 2.5);
  next_open_measure(s);

  int code = 0;
  EXPECT_EQ(take_crop_start(s, day, code), 5);
  EXPECT_EQ(code, 22);
  EXPECT_FLOAT_EQ(s.last_quan, 80);

  EXPECT_EQ(take_sowing(s, "02.03.2001"), 0);
}

TEST_F(Schedule, TheDaysScheduleReadsPositionsAndReleasesTheRunsSchedule) {
  madat(R"sql(
    ('DEMO_', 1, 0, '2001-03-01', 5, 1, 3, 30, 'N', NULL),
    ('DEMO_', 1, 0, '2001-03-25', 4, 1, 50, 80, 'N', NULL))sql");
  schedule_module& s = modules_of_day().schedule;
  s.init("", "DEMO_", "10.03.2001", "31.12.2001", 2500, "___10");
  s.read();
  ASSERT_NE(s.current(), nullptr);
  EXPECT_EQ(s.current()->mmt.datum, "25.03.2001");
  EXPECT_EQ(s.end_date(), "31.12.2001");

  mndobj& l = *cur_scenario.mnmt;
  EXPECT_EQ(current_code(l), 4);
  double a = 0;
  EXPECT_EQ(take_mineral_fert(l, "25.03.2001", a), 1);
  EXPECT_DOUBLE_EQ(a, 80);

  s.release();
  EXPECT_EQ(cur_scenario.mnmt, nullptr);
  EXPECT_EQ(s.current(), nullptr);
}

}  // namespace
