// Adding and deleting plots and data sets.
#include <gtest/gtest.h>

#include <QFile>

#include <string>
#include <variant>
#include <vector>

#include "tests/support/test_env.h"
#include "command_line/run_lines.h"
#include "workbench/plot_editing.h"

using gorvo::test::TestEnv;

namespace {

TEST(NewDataSetName, PaddedToFiveNewAndOnlyNameCharacters) {
  // The blank before "x2___" is deliberate: the refusal for "X2" quotes the name without it, so
  // stored names are trimmed too before they are compared.
  const std::vector<std::string> existing = {"DEMO_", "ab___", " x2___"};
  struct typed_name {
    const char* typed;
    const char* name;  // nullptr: refused
    const char* why;   // a part of the refusal
  };
  // "  x_1 " loses its blanks, has three characters left and gets two underscores: "x_1__". "DEMO"
  // becomes "DEMO_" first and only then meets the existing name, so the search for duplicates has
  // to come after the padding. The last row is one letter outside ASCII, written as its two UTF-8
  // bytes; it does not count as a letter.
  const typed_name table[] = {
      {"ab", nullptr, "\"ab___\" exists already"},  // the padded name is taken
      {"abc", "abc__", ""},
      {"  x_1 ", "x_1__", ""},
      {"ABCDE", "ABCDE", ""},
      {"DEMO", nullptr, "\"DEMO_\" exists already"},
      {"demo_", nullptr, "\"DEMO_\" exists already"},  // any case: the files are found without it
      {"X2", nullptr, "\"x2___\" exists already"},
      {"DEMO_X", nullptr, "longer than five characters"},  // never cut to an existing name
      {"abcdefg", nullptr, "longer than five characters"},
      {"", nullptr, "enter a name"},
      {"   ", nullptr, "enter a name"},
      {"a b", nullptr, "only letters"},
      {"ab;", nullptr, "only letters"},
      {"a'b", nullptr, "only letters"},
      {"\xc3\xa4", nullptr, "only letters"},
  };
  for (const typed_name& t : table) {
    auto got = new_data_set_name(t.typed, existing);
    if (t.name) {
      // The result is a variant of name or refusal. The assertion stops the test on the wrong
      // kind, since std::get would throw on it.
      ASSERT_TRUE(std::holds_alternative<std::string>(got)) << t.typed;
      EXPECT_EQ(std::get<std::string>(got), t.name);
    } else {
      ASSERT_TRUE(std::holds_alternative<refused>(got)) << t.typed;
      EXPECT_NE(std::get<refused>(got).message.find(t.why), std::string::npos)
          << t.typed << ": " << std::get<refused>(got).message;
    }
  }
}

TEST(AddPlot, NextFieldNumberWithTheDefaults) {
  TestEnv env{TestEnv::with_schema,
              "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ) values ('ab___', 7, 0, 'seven'), ('ab___', 2, 1, 'two');"
              "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ) values ('other', 20, 0, 'x');"};
  auto db = env.db();
  // The highest SNR of ab___ is 7, so the new plot gets 8. The gap between 2 and 7 is not filled,
  // and the 20 of data set other does not count.
  long long snr = add_plot(db, "ab___", {"PROF1", "ST1", "2000-01-01"});
  EXPECT_EQ(snr, 8);
  // The key joins field 8 and part 0 to "80" and fills it on the left to five characters.
  EXPECT_EQ(plot_key(snr, 0), "___80");
  auto row = db.query("select * from gvo_fxdat where fname = 'ab___' and SNR = 8 and UTLG = 0");
  ASSERT_TRUE(row.next());
  // Without a name from the caller, the plot is called "new" plus its number.
  EXPECT_EQ(row.as_string("SBEZ"), "new8");
  EXPECT_EQ(row.as_string("STANDORT"), "PROF1");
  EXPECT_EQ(row.as_string("WETTER"), "ST1");
  EXPECT_EQ(row.as_string("STARTDAT"), "2000-01-01");
  // Columns the caller does not pass; add_plot has to fill each of them with this value.
  const std::vector<std::pair<const char*, double>> defaults = {
      {"IMMISSION", 50}, {"LTEM", 10}, {"NIED", 500}, {"CREP", 9},
      {"NLEVEL", 3},     {"NFK0", 100}, {"GEOBREITE", 51}, {"WMZ", 35}};
  for (const auto& [column, value] : defaults) EXPECT_DOUBLE_EQ(row.as_double(column), value) << column;

  // A data set without plots starts at 1. The empty start date must arrive as NULL, not as an
  // empty text, and the fourth argument takes the place of the "new" name.
  EXPECT_EQ(add_plot(db, "new__", {"PROF1", "ST1", ""}, "neu"), 1);
  EXPECT_TRUE(db.query_value("select STARTDAT from gvo_fxdat where fname = 'new__'")->is_null());
  EXPECT_EQ(db.query_value("select SBEZ from gvo_fxdat where fname = 'new__'")->text(), "neu");
}

// Plot 1/0 and plot 2/0 of data set D, one row of each table each; lab row 1
// is named only by plot 1's management, 2 by both plots, 3 by none.
constexpr const char* two_plots =
    "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ) values ('D____', 1, 0, 'a'), ('D____', 2, 0, 'b'),"
    " ('E____', 1, 0, 'e');"
    "insert into gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, SPEC) values"
    " ('D____', 1, 0, '2000-03-01', 1, '1'), ('D____', 1, 0, '2000-04-01', 1, '2'),"
    " ('D____', 2, 0, '2000-03-01', 1, ' 2'), ('E____', 1, 0, '2000-03-01', 1, '1');"
    "insert into gvo_mvdat (fname, SNR, UTLG, DATUM, M_IX) values ('D____', 1, 0, '2000-05-01', 7),"
    " ('D____', 2, 0, '2000-05-01', 7), ('E____', 1, 0, '2000-05-01', 7);"
    "insert into gvo_msdat (fname, SNR, UTLG, DATUM, M_IX, ix) values ('D____', 1, 0, '2000-05-01', 7, 'a'),"
    " ('D____', 2, 0, '2000-05-01', 7, 'b'), ('E____', 1, 0, '2000-05-01', 7, 'c');"
    "insert into gvo_mhdat (fname, SNR, UTLG, DATUM, M_IX, ix) values ('D____', 1, 0, '2000-05-01', 7, 'a'),"
    " ('D____', 2, 0, '2000-05-01', 7, 'b');"
    "insert into gvo_sldat (rec_nr, fname) values (1, 'D____'), (2, 'D____'), (3, 'D____'), (1, 'E____');";

// The condition is pasted into the statement as it stands, so it must be a complete SQL
// expression; an empty one leaves a bare "where" and the query fails.
long long count(const gorvo::platform::connection& db, const std::string& table, const std::string& where) {
  return db.query_value("select count(*) from " + table + " where " + where)->integer();
}

TEST(DeletePlot, RemovesThePlotsRowsAndTheLabRowsOnlyItNamed) {
  TestEnv env{TestEnv::with_schema, two_plots};
  auto db = env.db();
  // Plot 1 names lab rows 1 and 2 through SPEC, plot 2 names row 2 as " 2" with a leading blank.
  // Row 1 loses its only user and goes; row 2 stays only if the blank is ignored in the
  // comparison; row 3 was not named by plot 1 and stays as well.
  delete_plot(db, "D____", 1, 0);
  // gvo_sldat is checked apart from these tables: its rows belong to a data set and a rec_nr, not
  // to a plot.
  for (const char* table : {"gvo_fxdat", "gvo_madat", "gvo_mvdat", "gvo_msdat", "gvo_mhdat"}) {
    EXPECT_EQ(count(db, table, "fname = 'D____' and SNR = 1"), 0) << table;
    EXPECT_EQ(count(db, table, "fname = 'D____' and SNR = 2"), 1) << table;
  }
  EXPECT_EQ(count(db, "gvo_madat", "fname = 'E____'"), 1);
  EXPECT_EQ(count(db, "gvo_sldat", "fname = 'D____' and rec_nr = 1"), 0);
  EXPECT_EQ(count(db, "gvo_sldat", "fname = 'D____' and rec_nr in (2, 3)"), 2);
  // Data set E____ has a lab row 1 too, so the delete has to compare fname as well as rec_nr.
  EXPECT_EQ(count(db, "gvo_sldat", "fname = 'E____'"), 1);
}

TEST(DeletePlot, AFailureDeletesNothing) {
  TestEnv env{TestEnv::with_schema, two_plots};
  auto db = env.db();
  // The trigger makes the delete on gvo_mvdat fail. In SQLite, abort takes back only the statement
  // that failed, so whatever was deleted before it returns only if delete_plot rolls back its own
  // transaction.
  db.exec("create trigger no_mv before delete on gvo_mvdat begin select raise(abort, 'kept'); end");
  EXPECT_THROW(delete_plot(db, "D____", 1, 0), gorvo::platform::db_error);
  EXPECT_EQ(count(db, "gvo_fxdat", "fname = 'D____' and SNR = 1"), 1);
  // Plot 1 has two management rows, and both must still be there.
  EXPECT_EQ(count(db, "gvo_madat", "fname = 'D____' and SNR = 1"), 2);
  EXPECT_EQ(count(db, "gvo_sldat", "fname = 'D____'"), 3);
}

TEST(DeleteDataSet, RemovesAllItsRowsAndItsDbfButKeepsItsStc) {
  TestEnv env{TestEnv::with_schema, two_plots};
  auto db = env.db();
  // Both files are made empty; only their presence counts. The QFile closes at the end of each
  // pass, before the delete touches the folder.
  for (const char* name : {"S__D____.dbf", "S__D____.stc"}) {
    QFile f(QString::fromStdString(env.data_path() + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  delete_data_set(db, "D____", env.data_path());
  // Here gvo_sldat is in the list: with the whole data set gone, lab row 3, which no plot names,
  // has to go too.
  for (const char* table : {"gvo_fxdat", "gvo_madat", "gvo_mvdat", "gvo_msdat", "gvo_mhdat", "gvo_sldat"}) {
    EXPECT_EQ(count(db, table, "fname = 'D____'"), 0) << table;
  }
  EXPECT_EQ(count(db, "gvo_fxdat", "fname = 'E____'"), 1);
  EXPECT_EQ(count(db, "gvo_sldat", "fname = 'E____'"), 1);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(env.data_path() + "S__D____.dbf")));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(env.data_path() + "S__D____.stc")));
}

}  // namespace
