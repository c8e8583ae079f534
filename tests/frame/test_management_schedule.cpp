// The management schedule read from small gvo_MADAT / network tables: the
// reading rules per code, positioning, the day look-ups, days to tillage,
// the mean carbon reproduction and the action names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/message_list.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "tests/frame/management_schedule_fixture.h"
#include "tests/support/test_env.h"

namespace {

using namespace gorvo::test::management_schedule_fixture;

// ---- reading -----------------------------------------------------------------------

TEST_F(Schedule, ReadingMapsEveryCodeByItsRule) {
  madat(R"sql(
    ('DEMO_', 1, 0, '2001-04-10', 1, 8, 108.4, 600, 'N', NULL),
    ('DEMO_', 1, 0, '2001-04-11', 2, 12, 60, 45, 'J', NULL),
    ('DEMO_', 1, 0, '2001-04-12', 9, 12, 62.5, 62, 'N', NULL),
    ('DEMO_', 1, 0, '2001-04-13', 2, 12, 187, 85, 'J', NULL),
    ('DEMO_', 1, 0, '2001-04-14', 2, 12, 2000, 1, 'J', NULL),
    ('DEMO_', 1, 0, '2001-04-15', 2, 12, 2000, 5, 'J', NULL),
    ('DEMO_', 1, 0, '2001-04-16', 2, 12, 2.5, NULL, 'J', NULL),
    ('DEMO_', 1, 0, '2001-04-17', 3, 10, 3000, 300, 'N', NULL),
    ('DEMO_', 1, 0, '2001-04-18', 3, 10, 3000, 300, 'N', ' 1 '),
    ('DEMO_', 1, 0, '2001-04-19', 4, 1, 50, 80.5, 'N', NULL),
    ('DEMO_', 1, 0, '2001-04-20', 7, 0, 0, 30, 'N', NULL),
    ('DEMO_', 1, 0, '2001-04-21', 14, 2, 3, NULL, 'N', NULL),
    ('DEMO_', 1, 0, '2001-04-22', 14, 2, 3, 2.5, 'N', NULL),
    ('DEMO_', 1, 0, '2001-04-23', 5, 1, 3.5, 30, 'N', 'abcdefghij'),
    ('DEMO_', 2, 0, '2001-04-24', 5, 1, 3, 30, 'N', NULL),
    ('DEMO_', 1, 1, '2001-04-25', 5, 1, 3, 30, 'N', NULL),
    ('OTHER', 1, 0, '2001-04-26', 5, 1, 3, 30, 'N', NULL))sql");
  read();

  struct expected {
    std::string datum;
    int code;
    int qual;
    double quan;
    std::string spez;
  };
  const std::vector<expected> table = {
      {"10.04.2001", 1, 8, 108, "*"},     // WERT2 as a whole number
      {"11.04.2001", 2, 0, 60, "750"},    // 1000 x 45 / 60
      {"12.04.2001", 2, 1, 62.5, "*"},    // code 9: by-products left, WERT2 real
      {"13.04.2001", 2, 0, 187, "455"},   // 454.55
      {"14.04.2001", 2, 0, 2000, "0"},    // 0.5 to even
      {"15.04.2001", 2, 0, 2000, "2"},    // 2.5 to even
      {"16.04.2001", 2, 0, 2, "*"},       // no ORIGWERT: no ratio; 2.5 to even
      {"17.04.2001", 3, 10, 3000, "0"},   // no detail text
      {"18.04.2001", 3, 10, 3000, "1"},   // detail text trimmed
      {"19.04.2001", 4, 1, 80.5, ""},     // quantity from ORIGWERT
      {"20.04.2001", 7, 0, 30, ""},
      {"21.04.2001", 14, 2, 3, "0"},      // empty ORIGWERT
      {"22.04.2001", 14, 2, 3, "2.5"},
      {"23.04.2001", 5, 1, 4, "abcdefgh"},  // 3.5 to even; detail text cut to 8
  };
  const auto got = measures();
  ASSERT_EQ(got.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].datum);
    EXPECT_EQ(got[i]->datum, table[i].datum);
    EXPECT_EQ(got[i]->code, table[i].code);
    EXPECT_EQ(got[i]->qual, table[i].qual);
    EXPECT_FLOAT_EQ(got[i]->quan, static_cast<float>(table[i].quan));
    EXPECT_EQ(got[i]->spez, table[i].spez);
    EXPECT_FALSE(got[i]->ready);
  }
  EXPECT_EQ(m->tail->mmt.datum, "ENDE");
  EXPECT_EQ(m->tail->next, nullptr);
  EXPECT_EQ(m->current, m->head);
  EXPECT_EQ(queued(), std::vector<std::string>{"14 records received"});
}

TEST_F(Schedule, ReadingWithoutRowsLeavesOnlyTheEndMarker) {
  read();
  EXPECT_EQ(m->head, m->tail);
  EXPECT_EQ(m->head->mmt.datum, "ENDE");
  EXPECT_EQ(queued(), std::vector<std::string>{"0 records received"});
}

// A measure without a day cannot be placed in the schedule; the user learns
// which row it was, and the run goes on with the others.
TEST_F(Schedule, RowWithoutAReadableDateIsLeftOutWithAMessage) {
  // The table as an older database has it, without the date check.
  env.exec("drop table gvo_madat; create table gvo_madat (\"KEY\" INTEGER PRIMARY KEY, FNAME, SNR, UTLG, DATUM, "
           "MACODE, WERT1, WERT2, ORIGWERT, REIN, SPEC)");
  madat(R"sql(
    ('DEMO_', 1, 0, NULL, 1, 8, 108.4, 600, 'N', NULL),
    ('DEMO_', 1, 0, '2001-02-30', 3, 10, 3000, 300, 'N', NULL),
    ('DEMO_', 1, 0, '2001-04-10', 5, 1, 3, 30, 'N', NULL))sql");
  read();
  auto got = measures();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->code, 5);
  EXPECT_EQ(got[0]->datum, "10.04.2001");
  EXPECT_EQ(msg_list, (std::vector<std::string>{
                          "Meldungen:", "  1: management of DEMO_ plot 1/0, row 1 (code 1): no date; the row is left out",
                          "  2: management of DEMO_ plot 1/0, row 2 (code 3): \"2001-02-30\" is no date; the row "
                          "is left out"}));
  EXPECT_EQ(queued(), std::vector<std::string>{"1 records received"});
}

// A measure without a code cannot be done, and leaving it out (or taking it
// for code 0, an end of crop) would run another management than the table's:
// the run stops, naming the table, the plot, the row and its date.
TEST_F(Schedule, RowWithoutACodeStopsTheRunNamingIt) {
  gorvo::platform::set_unattended(true);
  // The table as an older database or an import has it, without NOT NULL.
  env.exec("drop table gvo_madat; create table gvo_madat (\"KEY\" INTEGER PRIMARY KEY, FNAME, SNR, UTLG, DATUM, "
           "MACODE, WERT1, WERT2, ORIGWERT, REIN, SPEC)");
  struct code_case {
    const char* code;
    std::string said;
  };
  for (const code_case& c : {code_case{"NULL", "MACODE is NULL"}, code_case{"' '", "MACODE is blank"}}) {
    SCOPED_TRACE(c.code);
    env.exec("delete from gvo_madat");
    madat("('DEMO_', 1, 0, '2001-04-10', 1, 8, 108, 600, 'N', NULL), "
          "('DEMO_', 1, 0, '2001-04-11', " + std::string(c.code) + ", 8, 60, 60, 'N', NULL), "
          "('DEMO_', 1, 0, '2001-04-12', 5, 1, 3, 30, 'N', NULL)");
    try {
      read();
      FAIL() << "the row was taken";
    } catch (const gorvo::platform::program_end& e) {
      EXPECT_EQ(e.status, fatal_exit_status);
      EXPECT_EQ(e.text, fatal_error_text(18) + ": table gvo_MADAT, management of DEMO_ plot 1/0, row 2 (11.04.2001): " +
                            c.said);
    }
  }
}

TEST_F(Schedule, TypedRatioWithWert2ZeroIsFatalError4) {
  gorvo::platform::set_unattended(true);
  madat("('DEMO_', 1, 0, '2001-04-10', 1, 8, 0, 600, 'J', NULL)");
  try {
    read();
    FAIL() << "no fatal error";
  } catch (const gorvo::platform::program_end& e) {
    EXPECT_EQ(e.status, fatal_exit_status);
    EXPECT_EQ(e.text.rfind(fatal_error_text(4), 0), 0u) << e.text;
  }
}

TEST_F(Schedule, NetworkIntensityReplacesTheColumnTheCodeTakesItsQuantityFrom) {
  env.exec(R"sql(
    insert into netplot (plot_id, fname, snr, utlg) values (7, 'NET__', 1, 0), (8, 'NET__', 1, 0);
    insert into gvo_madat_f ("key", fname, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN) values
      (1, 'NET__', 1, 0, '2001-05-01', 7, 0, 0, 30, 'N'),
      (2, 'NET__', 1, 0, '2001-05-02', 4, 1, 50, 80, 'N'),
      (3, 'NET__', 1, 0, '2001-05-03', 1, 8, 100, 50, 'J'),
      (4, 'NET__', 1, 0, '2001-05-04', 5, 1, 3, 30, 'N'),
      (5, 'NET__', 1, 0, '2001-05-05', 10, 3, 0, 2, 'N'),
      (6, 'NET__', 1, 0, '2001-05-06', 14, 2, 5, 1.5, 'N'),
      (7, 'NET__', 1, 0, '2001-05-07', 11, 3, 0, 2, 'N');
    insert into gvo_mplot (plot_id, ma_id, intensity) values
      (7, 1, 25), (7, 2, 60), (7, 3, 120), (8, 5, 9), (7, 6, 4), (7, 7, 1.5);
  )sql");
  cur_scenario.standard = false;
  cur_scenario.plotid = "7";
  read("NET__", "___10");

  struct expected {
    int code;
    double quan;
    std::string spez;
  };
  const std::vector<expected> table = {
      {7, 25, ""},      // irrigation: intensity, never -99
      {4, 60, ""},      // mineral fertiliser: intensity
      {1, 120, "*"},    // sowing: intensity as WERT2; no ratio from a missing ORIGWERT
      {5, 3, ""},       // no intensity row
      {10, 2, ""},      // intensity only for another plot
      {14, 4, "1.5"},   // traffic keeps its second value
      {11, 1.5, ""},    // grazing end: intensity
  };
  const auto got = measures();
  ASSERT_EQ(got.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i]->code, table[i].code);
    EXPECT_FLOAT_EQ(got[i]->quan, static_cast<float>(table[i].quan));
    EXPECT_EQ(got[i]->spez, table[i].spez);
  }
}

// ---- positioning --------------------------------------------------------------------

TEST_F(Schedule, PositioningSkipsEarlierMeasuresWithOneMessageEach) {
  madat(R"sql(
    ('DEMO_', 1, 0, '2001-03-01', 3, 10, 3000, 300, 'N', NULL),
    ('DEMO_', 1, 0, '2001-03-05', 5, 1, 3, 30, 'N', NULL),
    ('DEMO_', 1, 0, '2001-03-25', 4, 1, 50, 80, 'N', NULL))sql");
  read();
  clear_queue();
  skip_to_date(*m, "10.03.2001");
  EXPECT_EQ(queued(), (std::vector<std::string>{" skipped: 01.03.2001; dnr=60 yr=2001",
                                                " skipped: 05.03.2001; dnr=64 yr=2001",
                                                "1.management action:  25.03.2001"}));
  ASSERT_NE(m->current, nullptr);
  EXPECT_EQ(m->current->mmt.datum, "25.03.2001");

  // A start on a measure's date skips nothing.
  read();
  clear_queue();
  skip_to_date(*m, "01.03.2001");
  EXPECT_EQ(queued(), std::vector<std::string>{"1.management action:  01.03.2001"});
}

TEST_F(Schedule, PositioningAfterEveryMeasureOrOnAnEmptyScheduleLeavesNoCurrent) {
  madat("('DEMO_', 1, 0, '2001-03-01', 5, 1, 3, 30, 'N', NULL)");
  read();
  clear_queue();
  skip_to_date(*m, "02.03.2001");
  EXPECT_EQ(m->current, nullptr);
  EXPECT_EQ(queued().back(), "no management actions available ");
  double d = 0;
  EXPECT_EQ(take_tillage(*m, "02.03.2001", d), 0);
  EXPECT_FALSE(has_measure_today(*m, "02.03.2001"));
  EXPECT_EQ(days_to_tillage(*m), 30);

  read("EMPTY");
  clear_queue();
  skip_to_date(*m, "01.01.2001");
  EXPECT_EQ(m->current, nullptr);
  EXPECT_EQ(queued(), std::vector<std::string>{"no management actions available "});
}

TEST_F(Schedule, RestartOpensEveryMeasureAgain) {
  madat(R"sql(
    ('DEMO_', 1, 0, '2001-03-01', 5, 1, 3, 30, 'N', NULL),
    ('DEMO_', 1, 0, '2001-03-05', 5, 2, 1, 10, 'N', NULL))sql");
  read();
  skip_to_date(*m, "01.01.2001");
  double d = 0;
  EXPECT_EQ(take_tillage(*m, "01.03.2001", d), 1);
  next_open_measure(*m);
  EXPECT_EQ(take_tillage(*m, "05.03.2001", d), 2);
  next_open_measure(*m);
  EXPECT_EQ(m->current, m->tail);

  restart_schedule(*m, "31.12.2000");
  EXPECT_EQ(m->current, m->head);
  for (const TmmtRec* r : measures()) EXPECT_FALSE(r->ready);
  EXPECT_EQ(take_tillage(*m, "01.03.2001", d), 1);
  EXPECT_DOUBLE_EQ(d, 3);
}

// ---- look-ups ----------------------------------------------------------------------

TEST_F(Schedule, TwoKindsOnOneDayAreBothTakenWhateverTheirOrder) {
  madat(R"sql(
    ('DEMO_', 1, 0, '2001-03-01', 3, 10, 3000, 300, 'N', NULL),
    ('DEMO_', 1, 0, '2001-03-01', 5, 1, 3, 30, 'N', NULL))sql");
  read();
  double d = 0, a = 0;
  std::string spez;
  // Tillage is asked for first although the fertilisation lies before it.
  EXPECT_EQ(take_tillage(*m, "01.03.2001", d), 1);
  EXPECT_DOUBLE_EQ(d, 3);
  EXPECT_EQ(take_organic_fert(*m, "01.03.2001", a, spez), 10);
  EXPECT_DOUBLE_EQ(a, 3000);
  EXPECT_EQ(spez, "0");
  EXPECT_EQ(take_organic_fert(*m, "01.03.2001", a, spez), 0);
  EXPECT_DOUBLE_EQ(a, 0);  // cleared before the search
}

TEST_F(Schedule, TheSecondMeasureOfAKindIsReachedAfterTheCursorMoves) {
  madat(R"sql(
    ('DEMO_', 1, 0, '2001-03-01', 4, 1, 50, 40, 'N', NULL),
    ('DEMO_', 1, 0, '2001-03-01', 4, 2, 50, 60, 'N', NULL))sql");
  read();
  double a = 0;
  EXPECT_EQ(take_mineral_fert(*m, "01.03.2001", a), 1);
  EXPECT_DOUBLE_EQ(a, 40);
  EXPECT_EQ(take_mineral_fert(*m, "01.03.2001", a), 0);  // the taken one blocks the walk
  next_open_measure(*m);
  EXPECT_TRUE(has_measure_today(*m, "01.03.2001"));
  EXPECT_EQ(take_mineral_fert(*m, "01.03.2001", a), 2);
  EXPECT_DOUBLE_EQ(a, 60);
  next_open_measure(*m);
  EXPECT_FALSE(has_measure_today(*m, "01.03.2001"));
}

TEST_F(Schedule, CurrentMeasureCodeAndDetailText) {
  madat(R"sql(('DEMO_', 1, 0, '2001-03-01', 3, 10, 1000, 0, 'N', 'S12'))sql");
  read();
  EXPECT_EQ(current_code(*m), 3);
  EXPECT_EQ(current_spez(*m), "S12");
  m->current = nullptr;  // no measure left
  EXPECT_EQ(current_code(*m), -1);
  EXPECT_EQ(current_spez(*m), "");
}

// ---- days to tillage ----------------------------------------------------------------

TEST_F(Schedule, DaysToTillageCountsFullDatesAndKeepsTheCap) {
  struct tcase {
    const char* rows;
    int expected;
  };
  const std::vector<tcase> cases = {
      // organic application on 31.12., tillage the next day
      {"('DEMO_', 1, 0, '2001-12-31', 3, 10, 1000, 0, 'N', NULL),"
       "('DEMO_', 1, 0, '2002-01-01', 5, 1, 3, 0, 'N', NULL)",
       1},
      {"('DEMO_', 1, 0, '2001-12-20', 3, 10, 1000, 0, 'N', NULL),"
       "('DEMO_', 1, 0, '2002-01-04', 4, 1, 50, 40, 'N', NULL),"
       "('DEMO_', 1, 0, '2002-01-08', 5, 1, 3, 0, 'N', NULL)",
       19},
      // the first tillage lies beyond 30 days
      {"('DEMO_', 1, 0, '2001-12-20', 3, 10, 1000, 0, 'N', NULL),"
       "('DEMO_', 1, 0, '2002-01-04', 4, 1, 50, 40, 'N', NULL),"
       "('DEMO_', 1, 0, '2002-02-03', 5, 1, 3, 0, 'N', NULL)",
       30},
      // no tillage at all
      {"('DEMO_', 1, 0, '2001-12-20', 3, 10, 1000, 0, 'N', NULL)", 30},
      // the current measure is itself a tillage
      {"('DEMO_', 1, 0, '2001-12-20', 5, 1, 3, 0, 'N', NULL),"
       "('DEMO_', 1, 0, '2001-12-22', 5, 1, 3, 0, 'N', NULL)",
       30},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.rows);
    env.exec("delete from gvo_madat");
    madat(c.rows);
    read();
    EXPECT_EQ(days_to_tillage(*m), c.expected);
  }
}

// ---- carbon reproduction -------------------------------------------------------------

TEST_F(Schedule, MeanCarbonReproductionOfARotation) {
  madat(R"sql(
    ('DEMO_', 1, 0, '2001-04-10', 1, 8, 100, 0, 'N', NULL),
    ('DEMO_', 1, 0, '2001-10-10', 2, 8, 50, 0, 'N', NULL),
    ('DEMO_', 1, 0, '2002-03-01', 3, 10, 3000, 0, 'N', NULL),
    ('DEMO_', 1, 0, '2002-08-01', 2, 8, 60, 45, 'J', NULL))sql");
  // sowing (0.5 x 100 + 10) x 20 x 0.2 = 240; harvest 0.25 x 100 x 50 x 0.4 x
  // 0.2 x 0.8 / 0.2 = 400; manure 3000 x 0.5 = 1500; the typed harvest adds
  // nothing: 2140 over 2 years / 100.
  read();
  EXPECT_NEAR(mean_c_reproduction(*m, 33), 10.7, 1e-12);

  // The same as the driver asks for it: the plot's schedule read anew.
  EXPECT_NEAR(plot_mean_c_reproduction("", "DEMO_", "20010101", "20101231", "___10"), 10.7, 1e-12);
  EXPECT_EQ(cur_scenario.anfg, "20010101");
  EXPECT_EQ(cur_scenario.s_nr, "___10");
}

TEST_F(Schedule, MeanCarbonReproductionWithoutMeasuresKeepsTheSiteValue) {
  EXPECT_DOUBLE_EQ(plot_mean_c_reproduction("", "EMPTY", "20010101", "20101231", "___10"), 41);
  ASSERT_FALSE(msg_list.empty());
  EXPECT_EQ(msg_list.back(), "  1: no management: CREP of site used");
}

// ---- plot keys and action names ------------------------------------------------------

TEST(PlotKey, FieldAndPart) {
  struct kcase {
    const char* key;
    int field, part;
  };
  for (const kcase& c : {kcase{"___10", 1, 0}, kcase{"__123", 12, 3}, kcase{"_12-3", 12, 3}, kcase{"abc", 0, 0}}) {
    EXPECT_EQ(parse_plot_nr(c.key), c.field) << c.key;
    EXPECT_EQ(last_digit(c.key), c.part) << c.key;
  }
}

TEST_F(Schedule, ActionNamesAreRebuiltAtEveryTableOpening) {
  read_actions();  // the parameter set is not open yet: nothing
  EXPECT_TRUE(cur_scenario.actions.empty());
  open_parm_tables();
  const std::vector<std::string> names = {"Umbruch", "Aussaat", "dummy", "org. Duengung"};
  EXPECT_EQ(cur_scenario.actions, names);
  read_actions();
  EXPECT_EQ(cur_scenario.actions, names);
  EXPECT_EQ(action_name(3), "org. Duengung");
  EXPECT_EQ(action_name(14), "");
}

// ---- the day's schedule module ---------------------------------------------------------

}  // namespace
