// Manure values from laboratory samples: which sample is chosen, how the
// ratios change, the messages, and the day counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frame/manure_samples.h"
#include "frame/message_list.h"
#include "frame/state_records.h"
#include "tests/support/test_env.h"

namespace {

// Type 1 of DEMO_: March (TS 20, CT 35, NT 2.5) and June (TS 10, CT 40,
// NT 4), entered June first. Type 2 has only a sample after the days used.
constexpr const char* rows = R"sql(
insert into gvo_sldat (rec_nr, fname, DATUM, TS_GEHALT, NT_GEHALT, CT_GEHALT, STX) values
  (1, 'DEMO_', '2001-06-01', 10, 4, 40, 1),
  (2, 'DEMO_', '2001-03-01', 20, 2.5, 35, 1),
  (3, 'DEMO_', '2001-01-01', 30, 1, 30, 3),
  (4, 'DEMO_', '2001-09-01', 15, 1, 45, 2),
  (5, 'OTHER', '2001-02-01', 50, 1, 50, 1),
  (6, 'DEMO_', '2001-02-01', 12, 0, 36, 4),
  (7, 'x"y', '2001-02-01', 25, 0, 30, 1);
)sql";

// Each test gets its own database filled from the rows above and a newly started message list, so
// message numbers begin at 1 and no test sees another's samples.
class ManureSamples : public ::testing::Test {
 protected:
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};

  void SetUp() override { init_messages(); }
  void TearDown() override {
    msg_list.clear();
    manure_adapt.reset();
  }

  // Starting values of an application. The tests read them as "unchanged", so 25 in ts after a
  // refused adaptation means that nothing was written.
  struct values {
    double mor = 0.5, cnr = 20, cc = 40, ts = 25;
  };

  // Builds a new object for every call, so nothing carries over from one look-up to the next. The
  // date must be a real one, because the optional day count is dereferenced unchecked.
  bool adapt(const std::string& date, const std::string& type, values& v, const std::string& fname = "DEMO_") {
    manure_adapt_obj obj(fname);
    return obj.adapt_manure(*days_since_1799(date), type, v.mor, v.cnr, v.cc, v.ts);
  }
};

TEST(DaySince1799, CountsCivilDaysFromNewYear1800) {
  // New Year 1800 is day 1, not 0, and the conversion back has to keep the same offset.
  EXPECT_EQ(days_since_1799(1, 1, 1800), 1);
  EXPECT_EQ(days_since_1799(1, 3, 2001), 73474);
  EXPECT_EQ(days_since_1799("15.05.2001"), 73549);
  EXPECT_EQ(days_since_1799("01.06.2001"), 73566);
  // 2001 is no leap year, so this date yields no count instead of rolling over to 1 March.
  EXPECT_EQ(days_since_1799("29.02.2001"), std::nullopt);
  EXPECT_EQ(date_of_days_since_1799(73474), "01.03.2001");
  EXPECT_EQ(date_of_days_since_1799(1), "01.01.1800");
}

TEST_F(ManureSamples, TheLastSampleAtOrBeforeTheDayIsUsed) {
  struct tcase {
    const char* day;
    bool adapted;
    double ts;
  };
  // June has the lower record number, so the choice must go by date. A sample counts from its own
  // day on: 31.05. still takes March (20), 01.06. takes June (10). In February only other types or
  // another data set have samples, so ts stays 25.
  for (const tcase& c : {tcase{"15.05.2001", true, 20}, tcase{"01.06.2001", true, 10}, tcase{"31.05.2001", true, 20},
                         tcase{"15.12.2001", true, 10}, tcase{"15.02.2001", false, 25}}) {
    SCOPED_TRACE(c.day);
    values v;
    EXPECT_EQ(adapt(c.day, "1", v), c.adapted);
    EXPECT_DOUBLE_EQ(v.ts, c.ts);
  }
}

TEST_F(ManureSamples, MessagesNameTheApplicationAndTheSamplingDate) {
  values v;
  ASSERT_TRUE(adapt("01.06.2001", "1", v));
  EXPECT_EQ(msg_list.back(), "  1: 01.06.2001: manure adapted; sampling date=01.06.2001");

  values before;
  values w = before;
  EXPECT_FALSE(adapt("15.02.2001", "1", w));
  EXPECT_EQ(msg_list.back(), "  2: 15.02.2001: manure parameter not adapted");
  EXPECT_EQ(w.mor, before.mor);
  EXPECT_EQ(w.cnr, before.cnr);
  EXPECT_EQ(w.cc, before.cc);
  EXPECT_EQ(w.ts, before.ts);
}

TEST_F(ManureSamples, NoSampleOfTheTypeAtOrBeforeTheDayAdaptsNothing) {
  values v;
  EXPECT_FALSE(adapt("15.05.2001", "2", v));  // its only sample is later
  EXPECT_FALSE(adapt("15.05.2001", "9", v));  // no sample of the type
  EXPECT_FALSE(adapt("15.05.2001", "1", v, "NOSET"));
  EXPECT_DOUBLE_EQ(v.ts, 25);
  // A data-set name with a quote is a value like any other.
  EXPECT_TRUE(adapt("15.05.2001", "1", v, "x\"y"));
  EXPECT_DOUBLE_EQ(v.ts, 25);
  EXPECT_DOUBLE_EQ(v.cc, 30);
}

// With C/N 20 against the sample's 14, the share becomes 20 / 14 - 1 = 6/14. With C/N 10 that
// would be negative, so the share drops to 0, C/N rises to 14 and a message is given. A share that
// is already 0 leaves both ratios alone.
TEST_F(ManureSamples, TheSamplesRatioReplacesTheMineralShare) {
  // March sample: CT 35, NT 2.5, so C / N total = 14.
  struct tcase {
    double cnr, mor;
    double cnr_after, mor_after;
    bool message;
  };
  for (const tcase& c : {tcase{20, 0.5, 20, 6.0 / 14, false}, tcase{10, 0.5, 14, 0, true},
                         tcase{10, 0, 10, 0, false}}) {
    SCOPED_TRACE(c.cnr);
    // Restarts the numbering, since the text searched for below carries the number 1.
    init_messages();
    values v;
    v.cnr = c.cnr;
    v.mor = c.mor;
    ASSERT_TRUE(adapt("15.05.2001", "1", v));
    EXPECT_DOUBLE_EQ(v.ts, 20);
    EXPECT_DOUBLE_EQ(v.cc, 35);
    EXPECT_DOUBLE_EQ(v.cnr, c.cnr_after);
    EXPECT_NEAR(v.mor, c.mor_after, 1e-12);
    const bool said = std::find(msg_list.begin(), msg_list.end(), "  1: no mineral nitrogen in FOM application") !=
                      msg_list.end();
    EXPECT_EQ(said, c.message);
  }
}

// NT is 0 here, so no C/N ratio can be formed from the sample.
TEST_F(ManureSamples, ASampleWithoutNitrogenChangesOnlyTheContents) {
  values v;
  ASSERT_TRUE(adapt("15.05.2001", "4", v));
  EXPECT_DOUBLE_EQ(v.ts, 12);
  EXPECT_DOUBLE_EQ(v.cc, 36);
  EXPECT_DOUBLE_EQ(v.cnr, 20);
  EXPECT_DOUBLE_EQ(v.mor, 0.5);
}

TEST(ManureSamplesNoTable, CreatingWithoutTheSampleTableIsHarmless) {
  gorvo::test::TestEnv env{gorvo::test::TestEnv::plain, "create table t (x);"};
  EXPECT_NO_THROW(manure_adapt_obj("DEMO_"));
}

}  // namespace
