/*
 * These tests write a small dBASE table, open it again and check what comes back. make_file builds
 * the same three records for the tests that need a table and returns the path, so those tests
 * start from known contents. One test reads the values back, one changes fields in place and
 * reopens the file, and the others check how a missing file and a file shorter than its header
 * claims are refused. The expected values depend on the field widths and record order in
 * make_file, so a change there must be carried into the tests.
 */
#include "platform/dbase.h"

#include "tests/support/shape_fixture.h"
#include "tests/support/test_env.h"

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>

using namespace gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// A small crop-parameter file: a name, two numbers, a flag.
std::string make_file(const TestEnv& env) {
  QDir().mkpath(QString::fromStdString(env.data_path() + "sysdat"));
  std::string path = env.data_path() + "sysdat/grvpfl.dbf";
  dbase_file f = dbase_file::create(path);
  // add_field returns the zero-based index of the new field. The order matters, because
  // write_double(r, 2, 7.6) below and the checks by number in WrittenAndReadBack address fields by
  // this index.
  EXPECT_EQ(f.add_field("NAME", dbf_kind::text, 12), 0);
  EXPECT_EQ(f.add_field("KF", dbf_kind::number, 8, 3), 1);
  EXPECT_EQ(f.add_field("NR", dbf_kind::number, 4), 2);
  EXPECT_EQ(f.add_field("AKTIV", dbf_kind::logical), 3);
  EXPECT_EQ(f.add_field("REMARK", dbf_kind::text, 10), 4);

  int r = f.add_record();
  f.write_string(r, "name", "Weizen");
  f.write_double(r, "kf", 1.25);
  f.write_double(r, "NR", 12);
  f.write_string(r, "AKTIV", "T");
  // With a comma in record 0 and a point in record 1, the same text field gives one value that
  // read_double refuses and one that it accepts.
  f.write_string(r, "REMARK", "1,5");

  r = f.add_record();  // KF stays empty
  f.write_string(r, "NAME", "Rübenblatt");
  f.write_string(r, "KF", "1,5");  // as written by a program with a decimal comma
  f.write_double(r, 2, 7.6);       // rounded to the field's 0 decimals
  f.write_string(r, "REMARK", "1.5");

  // Two records exist, so index 2 equals record_count(). Only NAME is written here, which leaves
  // KF empty for the NULL checks.
  f.write_string(2, "NAME", "appended");  // writing to record_count() appends
  return path;
}

TEST(Dbase, WrittenAndReadBack) {
  TestEnv env{TestEnv::plain};
  make_file(env);
  // The path differs from the file on disk in both case and separator. path() must then give the
  // name as it stands on disk.
  dbase_file f = dbase_file::open(env.data_path() + "SYSDAT\\GRVPFL.DBF");  // found ignoring case
  EXPECT_EQ(f.path(), env.data_path() + "sysdat/grvpfl.dbf");
  ASSERT_EQ(f.record_count(), 3);
  ASSERT_EQ(f.field_count(), 5);
  EXPECT_EQ(f.field_name(1), "KF");
  EXPECT_EQ(f.field_index("kf"), 1);
  // An unknown name gives -1 here, whereas read_string with an unknown name throws.
  EXPECT_EQ(f.field_index("none"), -1);
  dbf_field kf = f.field(1);
  EXPECT_EQ(kf.kind, dbf_kind::number);
  EXPECT_EQ(kf.width, 8);
  EXPECT_EQ(kf.decimals, 3);
  EXPECT_EQ(f.field_kind(0), dbf_kind::text);
  EXPECT_EQ(f.field_kind(3), dbf_kind::logical);

  EXPECT_EQ(f.read_string(0, "Name"), "Weizen");
  // The text keeps the field's three decimals, so 1.25 comes back as "1.250".
  EXPECT_EQ(f.read_string(0, "KF"), "1.250");
  EXPECT_DOUBLE_EQ(f.read_double(0, "KF"), 1.25);
  EXPECT_DOUBLE_EQ(f.read_double(0, "nr"), 12.0);
  EXPECT_EQ(f.read_string(0, "AKTIV"), "T");

  EXPECT_EQ(f.read_string(1, "NAME"), "Rübenblatt");
  EXPECT_DOUBLE_EQ(f.read_double(1, "KF"), 1.5);  // the first "," of a number field counts as "."
  // 7.6 was written to a field without decimals and so was stored as 8.
  EXPECT_DOUBLE_EQ(f.read_double(1, "NR"), 8.0);
  EXPECT_DOUBLE_EQ(f.read_double(1, "REMARK"), 1.5);  // a text field holding a number

  EXPECT_TRUE(f.is_null(2, "KF"));
  EXPECT_DOUBLE_EQ(f.read_double(2, "KF"), 0.0);  // NULL reads as 0
  EXPECT_EQ(f.read_string(2, "KF"), "");
  EXPECT_FALSE(f.is_null(0, "KF"));

  // A text field gets no comma conversion; a text that is no number is an error.
  try {
    f.read_double(0, "REMARK");
    FAIL() << "no error";
  } catch (const dbase_error& e) {
    EXPECT_STREQ(e.what(), "1,5 in REMARK ist keine real-Zahl");
  }
  EXPECT_THROW(f.read_double(0, "AKTIV"), dbase_error);
  // Records run from 0 to 2. Index 3 equals record_count(), where a write would append but a read
  // throws.
  EXPECT_THROW(f.read_string(3, "NAME"), dbase_error);  // no such record
  EXPECT_THROW(f.read_string(0, "NONE"), dbase_error);
  EXPECT_THROW(f.write_double(0, "KF", 2.0), dbase_error);  // opened for reading
}

TEST(Dbase, UpdateInPlace) {
  TestEnv env{TestEnv::plain};
  std::string path = make_file(env);
  {
    // The inner block destroys this object before the file is opened again, so the checks below
    // read from the file and not from the writer.
    dbase_file f = dbase_file::open(path, dbase_file::access::read_write);
    // Rounded to three decimals this is -12.346, seven characters in a field of width 8. The two
    // refused writes that follow must leave this value in place.
    f.write_double(1, "KF", -12.3456);
    EXPECT_THROW(f.write_double(1, "KF", 123456.0), dbase_error);  // 123456.000 needs 10 places
    EXPECT_THROW(f.write_double(1, "KF", std::numeric_limits<double>::quiet_NaN()), dbase_error);
    f.write_string(0, "REMARK", "a text longer than ten");
  }
  dbase_file f = dbase_file::open(path);
  EXPECT_EQ(f.read_string(1, "KF"), "-12.346");
  EXPECT_DOUBLE_EQ(f.read_double(1, "KF"), -12.346);
  EXPECT_EQ(f.read_string(0, "REMARK"), "a text lon");  // cut to the field width
}

TEST(Dbase, MissingFile) {
  TestEnv env{TestEnv::plain};
  try {
    dbase_file::open(env.data_path() + "sysdat/none.dbf");
    FAIL() << "no error";
  } catch (const dbase_error& e) {
    // The space at the end belongs to the expected message, as the comparison is exact.
    EXPECT_EQ(std::string(e.what()), "file " + env.data_path() + "sysdat/none.dbf not found ");
  }
}

TEST(Dbase, HeaderThatOverstatesTheFileIsRefusedBeforeReading) {
  TestEnv env{TestEnv::plain};
  const std::string path = make_file(env);  // three records
  struct damage {
    const char* what;
    std::function<void()> apply;
    const char* message_part;
  };
  // Each case pairs one kind of damage with the part of the message it must cause. Cutting 5 bytes
  // takes only the tail of the third record, so two whole records remain. The fixed part of a
  // dBASE header is 32 bytes: a cut at 40 falls in the field descriptions behind it, a cut at 10
  // within it.
  const damage cases[] = {
      {"2^31-1 records claimed", [&] { gorvo::test::claim_dbf_records(path, 0x7FFFFFFF); },
       "claims 2147483647 records, the file holds 3"},
      {"four records claimed", [&] { gorvo::test::claim_dbf_records(path, 4); }, "claims 4 records, the file holds 3"},
      {"last record cut", [&] { gorvo::test::cut_file(path, std::filesystem::file_size(path) - 5); },
       "claims 3 records, the file holds 2"},
      {"cut inside the header", [&] { gorvo::test::cut_file(path, 40); }, "its header claims"},
      {"shorter than a header", [&] { gorvo::test::cut_file(path, 10); }, "too short for its header"},
  };
  for (const damage& d : cases) {
    // The table is written anew for each case, since the damage of the case before is still in the
    // file.
    make_file(env);
    d.apply();
    for (auto mode : {dbase_file::access::read, dbase_file::access::read_write}) {
      try {
        dbase_file::open(path, mode);
        // ADD_FAILURE lets the loops go on, so one file wrongly opened does not hide the results
        // of the remaining cases.
        ADD_FAILURE() << d.what << ": opened";
      } catch (const dbase_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(path), std::string::npos) << d.what << ": " << text;
        EXPECT_NE(text.find(d.message_part), std::string::npos) << d.what << ": " << text;
      }
    }
  }
  // A count below what the file holds is the file's business: read as stated.
  make_file(env);
  gorvo::test::claim_dbf_records(path, 2);
  EXPECT_EQ(dbase_file::open(path).record_count(), 2);
}

}  // namespace
