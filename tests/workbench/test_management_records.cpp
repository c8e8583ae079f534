// Writing management measures: the derived second value by action code, and
// insert, overwrite and delete of single rows.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/db.h"
#include "tests/support/test_env.h"
#include "workbench/management_records.h"

using gorvo::test::TestEnv;

namespace {

// Each table holds subject 1, the default subject of entry(), so any derivation finds its
// parameter. Subject 2 exists but its N_GEHALT is NULL, which has to be refused just like a
// subject with no row at all.
const char* const subject_rows =
    "insert into GVOPFLAN (ITEM_IX, NAME, N_GEHALT) values (1, 'wheat', 0.02), (2, 'bare', NULL);"
    "insert into GVOOPSPA (ITEM_IX, NAME, OD, TS_GEHALT, C_GEH_TS) values (1, 'slurry', 1, 0.25, 0.4);"
    "insert into GVOMINDG (ITEM_IX, NAME, AMMANTEIL) values (1, 'CAN', 50);";

// Builds a measure as the input boxes would hand it over, numbers still as text. The default "?"
// stands in a second box nobody filled in; it does no harm while typed is false, but is refused as
// a number once typed is true.
management_entry entry(int code, std::string intensity, std::string wert2 = "?", bool typed = false, long long subject = 1) {
  management_entry e;
  e.date_iso = "2001-04-01";
  e.macode = code;
  e.wert1 = subject;
  e.intensity_text = std::move(intensity);
  e.wert2_text = std::move(wert2);
  // With this flag set the text wins over the derivation: code 1 at intensity 60 gives 1 from the
  // subject's 0.02, but 13 from a typed "12,6".
  e.wert2changed = typed;
  return e;
}

// Runs one table of entries through derive_management_values without writing a row. The second
// value comes out rounded to a whole number, while ORIGWERT keeps the intensity unrounded: " 12,5
// " is read as 12.5, blanks and decimal comma included.
TEST(ManagementValues, SecondValueDerivedByActionCode) {
  TestEnv env{TestEnv::with_schema, subject_rows};
  struct row {
    management_entry e;
    double wert2;
    double origwert;
    // "J" marks a second value that was typed, "N" one that was not, even where code 2 takes it
    // from the box text.
    const char* rein;
  };
  const std::vector<row> cases = {
      {entry(5, "25"), 2, 25, "N"},  // 2.5 → even neighbour
      {entry(5, "35"), 4, 35, "N"},
      {entry(0, "15"), 2, 15, "N"},
      {entry(1, "60"), 1, 60, "N"},  // 0.02 · 60 = 1.2
      {entry(12, "60"), 1, 60, "N"},
      {entry(2, "60", "15"), 15, 60, "N"},
      {entry(9, "60", "?"), 1, 60, "N"},
      {entry(3, "20"), 200, 20, "N"},  // 20 · 0.25 · 0.4 · 100
      {entry(4, "1"), 50, 1, "N"},
      {entry(6, "12"), 12, 12, "N"},
      {entry(8, "500"), 500, 500, "N"},
      {entry(23, "7"), 7, 7, "N"},
      {entry(7, "30"), 0, 30, "N"},
      {entry(10, "3"), 0, 3, "N"},
      {entry(11, "3"), 0, 3, "N"},
      {entry(21, "-99"), 0, -99, "N"},
      {entry(22, "-99"), 0, -99, "N"},
      {entry(99, ""), 0, 0, "N"},  // an empty intensity is 0
      {entry(1, "60", "12,6", true), 13, 60, "J"},
      {entry(5, " 12,5 ", "0.5", true), 0, 12.5, "J"},  // typed halves to even too
  };
  for (const auto& c : cases) {
    auto v = derive_management_values(env.db(), c.e);
    // The streamed std::get runs only when the assertion fails, when the variant does hold the
    // message; on success it would throw. Stopping here also protects the std::get of the values
    // below.
    ASSERT_TRUE(std::holds_alternative<management_values>(v))
        << c.e.macode << " " << c.e.intensity_text << ": " << std::get<std::string>(v);
    const auto& m = std::get<management_values>(v);
    EXPECT_EQ(m.wert2, c.wert2) << c.e.macode << " " << c.e.intensity_text;
    EXPECT_EQ(m.origwert, c.origwert) << c.e.macode;
    EXPECT_EQ(m.rein, c.rein) << c.e.macode;
  }
}

// A refusal comes back as the message text in the variant's other alternative. Code 2 reads its
// second box even when it is not marked as typed, so "x" is refused there.
TEST(ManagementValues, BoxesThatAreNoNumberAndSubjectsWithoutParametersAreRefused) {
  TestEnv env{TestEnv::with_schema, subject_rows};
  const std::vector<std::pair<management_entry, std::string>> cases = {
      {entry(5, "abc"), "'abc' is not a valid floating point value"},
      {entry(5, "inf"), "'inf' is not a valid floating point value"},
      {entry(2, "60", "x"), "'x' is not a valid floating point value"},
      {entry(1, "60", "?", true), "'?' is not a valid floating point value"},
      {entry(1, "60", "?", false, 7), "no N_GEHALT for subject 7 in GVOPFLAN"},
      {entry(1, "60", "?", false, 2), "no N_GEHALT for subject 2 in GVOPFLAN"},
      {entry(3, "20", "?", false, 9), "no TS_GEHALT for subject 9 in GVOOPSPA"},
      {entry(4, "1", "?", false, 9), "no AMMANTEIL for subject 9 in GVOMINDG"},
  };
  for (const auto& [e, message] : cases) {
    auto v = derive_management_values(env.db(), e);
    ASSERT_TRUE(std::holds_alternative<std::string>(v)) << e.intensity_text;
    EXPECT_EQ(std::get<std::string>(v), message);
    // and nothing is written
    EXPECT_EQ(insert_measure(env.db(), "T", 1, 0, e), message);
  }
  // Catches an insert that returns the message but has already written its row.
  EXPECT_EQ(env.db().query_value("select count(*) from gvo_madat")->integer(), 0);
}

// The members stand in the column order of the select in row_of, which fills them by position;
// change both together.
struct stored {
  std::string datum;
  long long macode, wert1;
  double wert2, origwert;
  std::string rein;
};

stored row_of(const gorvo::platform::connection& db, long long key) {
  auto c = db.query("select DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN from gvo_madat where KEY = ?", {key});
  // ASSERT_TRUE cannot be used in a function that returns a value, so a missing key is reported
  // and the reading goes on.
  EXPECT_TRUE(c.next()) << key;
  return {c.as_string(0), c.as_int64(1), c.as_int64(2), c.as_double(3), c.as_double(4), c.as_string(5)};
}

TEST(ManagementRecords, FirstMeasureOfAnEmptyPlotIsDerivedAndATypedValueSurvivesAnOverwrite) {
  TestEnv env{TestEnv::with_schema, subject_rows};
  const auto db = env.db();
  ASSERT_FALSE(insert_measure(db, "T", 1, 0, entry(3, "20")));
  // Taken before the next insert, which would replace it with its own key.
  const long long first = db.last_insert_id();
  auto r = row_of(db, first);
  EXPECT_EQ(r.wert2, 200);
  EXPECT_EQ(r.rein, "N");
  EXPECT_EQ(r.datum, "2001-04-01");

  // A value typed at insert is marked, so the row keeps it afterwards.
  ASSERT_FALSE(insert_measure(db, "T", 1, 0, entry(2, "60", "35", true)));
  const long long typed = db.last_insert_id();
  EXPECT_EQ(row_of(db, typed).rein, "J");
  EXPECT_EQ(row_of(db, typed).wert2, 35);
}

// Rows 10 and 11 differ in nothing but KEY, so a statement that selected by plot, date or code
// would hit both and fail the checks on row 10.
TEST(ManagementRecords, OverwriteAndDeleteAddressOneRowByKey) {
  TestEnv env{TestEnv::with_schema,
              std::string(subject_rows) +
                  "insert into gvo_madat (KEY, FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN) values"
                  " (10, 'T', 1, 0, '2001-04-01', 3, 1, 100, 10, 'N'),"
                  " (11, 'T', 1, 0, '2001-04-01', 3, 1, 100, 10, 'N');"};
  const auto db = env.db();
  auto e = entry(3, "30");
  e.date_iso = "2001-05-02";
  ASSERT_FALSE(overwrite_measure(db, 11, e));
  auto changed = row_of(db, 11);
  EXPECT_EQ(changed.datum, "2001-05-02");
  // Derived anew from the new intensity: 30 · 0.25 · 0.4 · 100 = 300.
  EXPECT_EQ(changed.wert2, 300);
  EXPECT_EQ(changed.origwert, 30);
  auto kept = row_of(db, 10);
  EXPECT_EQ(kept.datum, "2001-04-01");
  EXPECT_EQ(kept.wert2, 100);

  // A refused overwrite leaves the row as it was.
  EXPECT_TRUE(overwrite_measure(db, 10, entry(3, "abc")).has_value());
  EXPECT_EQ(row_of(db, 10).origwert, 10);

  // The result tells whether a row was deleted; an unknown key is no error and leaves both rows in
  // place.
  EXPECT_FALSE(delete_measure(db, 99));
  EXPECT_EQ(db.query_value("select count(*) from gvo_madat")->integer(), 2);
  EXPECT_TRUE(delete_measure(db, 10));
  // Lists the remaining keys instead of counting them, so deleting the wrong row would show.
  EXPECT_EQ(db.query_value("select group_concat(KEY) from gvo_madat")->text(), "11");
}

}  // namespace
