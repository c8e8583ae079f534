// The check every opened database goes through: base tables, auxiliary
// tables from the program's schema, property classes, the catalogue of
// observable properties, measured values of unknown properties, newer
// columns and missing radiation.
#include <gtest/gtest.h>

#include <QFile>

#include <string>
#include <utility>
#include <vector>

#include "frame/observations.h"
#include "frame/result_registry.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "simulation/result_variables.h"
#include "tests/support/test_env.h"
#include "command_line/startup_checks.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// Puts small SQLite databases into an old or incomplete state, runs check_database on them and
// reads back the tables and the log of shown dialogs. Where the check is to ask something, the
// test queues the answer first, because the question comes up inside the call. Two helpers tell
// whether a check left a database alone: dump compares the content, while file_changes also
// notices a commit that wrote equal values. The check leaves its catalogue in the global
// cur_observations, which a test lets go with observations_program_end before its database
// disappears.
const std::vector<std::string> base = {"gvo_mvdat", "gvopflan", "gvoopspa", "gvo_rslt", "gvo_cldat"};
// The check makes these itself when they are missing, whereas a missing table of base stops it.
// Five base and eight auxiliary tables give the 13 counted below.
const std::vector<std::string> auxiliary = {"GVORSLT_LISTS", "GVORSLT_SELECTION", "GVOPRCLASS", "GVOCL2PR",
                                            "GVOPROP",       "GVO_OBSCH",         "GVO_OBSLT",  "gvo_explain"};

// Every table's definition and rows, in a fixed order.
std::string dump(const platform::connection& db) {
  std::string out;
  // SQLite keeps no SQL text for the indexes it makes itself for a key, so coalesce turns their
  // NULL into an empty text.
  auto schema = db.query("SELECT type, name, coalesce(sql, '') FROM sqlite_master ORDER BY type, name");
  while (schema.next()) out += schema.as_string(0) + " " + schema.as_string(1) + ": " + schema.as_string(2) + "\n";
  for (const std::string& table : db.tables()) {
    // Ordering by rowid makes two dumps comparable as plain strings; a table declared WITHOUT
    // ROWID would make this query fail.
    auto rows = db.query("SELECT * FROM \"" + table + "\" ORDER BY rowid");
    while (rows.next()) {
      out += table + ":";
      for (int i = 0; i < rows.column_count(); ++i) out += " " + rows.as_string(i, "NULL");
      out += "\n";
    }
  }
  return out;
}

// The pairs come in rowid order, so comparing them with a list tests their order as well as their
// values.
std::vector<std::pair<int, int>> class_pairs(const platform::connection& db) {
  std::vector<std::pair<int, int>> pairs;
  auto rows = db.query("SELECT class_item, prop_item FROM GVOCL2PR ORDER BY rowid");
  while (rows.next()) pairs.emplace_back(rows.as_int(0), rows.as_int(1));
  return pairs;
}

// The result is dereferenced unchecked, so the statement has to yield a row, as an aggregate
// without GROUP BY does even on an empty table.
long long count(const platform::connection& db, const std::string& sql) { return db.query_value(sql)->integer(); }

// The file change counter of an SQLite file (bytes 24-27 of its header):
// every transaction that writes to the file counts it up by one.
unsigned file_changes(const std::string& file) {
  QFile f(QString::fromStdString(file));
  // 0 stands for a file that cannot be opened or is shorter than 28 bytes, so a test should
  // compare two readings and not rely on one alone.
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray header = f.read(28);
  if (header.size() < 28) return 0;
  unsigned n = 0;
  // The counter is stored with its highest byte first: bytes 0, 0, 1, 2 give 1 * 256 + 2 = 258.
  // The cast keeps a byte above 127 from being sign-extended over the higher bits where char is
  // signed.
  for (int i = 24; i < 28; ++i) n = n << 8 | static_cast<unsigned char>(header[i]);
  return n;
}

std::vector<std::string> captions(TestEnv& env) {
  std::vector<std::string> out;
  for (const auto& b : env.dialogs().log()) out.push_back(b.caption);
  return out;
}

// GoogleTest calls TearDown before it destroys the fixture, so the observations are let go while
// env and its database still exist. Tests on the bare environment have no such hook and call
// observations_program_end themselves.
class DatabaseCheck : public ::testing::Test {
 protected:
  void TearDown() override { observations_program_end(); }
  TestEnv env;
};

TEST(DatabaseCheckBare, DatabaseWithOnlyTheBaseTablesGetsEveryAuxiliaryTableAndItsRows) {
  TestEnv env{TestEnv::plain};
  for (const std::string& t : base)
    for (const std::string& sql : schema_statements_for(t)) env.db().exec(sql);
  check_database();

  for (const std::string& t : auxiliary) EXPECT_TRUE(env.db().table_exists(t)) << t;
  int tables = 0;
  // Names beginning with sqlite_ are left out because SQLite adds tables of its own, such as
  // sqlite_sequence for AUTOINCREMENT, which belong to neither list.
  for (const std::string& t : env.db().tables())
    if (t.rfind("sqlite_", 0) != 0) ++tables;
  EXPECT_EQ(tables, 13);
  // Created as the schema makes them, with its key and NOCASE.
  EXPECT_EQ(count(env.db(), "SELECT count(*) FROM GVOPROP WHERE propname = 'soc_stock'"), 1);

  auto classes = env.db().query("SELECT item_ix, classname FROM GVOPRCLASS ORDER BY item_ix");
  int ix = 0;
  for (const char* name : {"nitro", "SOM", "environment", "crop", "my list"}) {
    ASSERT_TRUE(classes.next());
    // ix is raised before the comparison, so nitro must have number 1 and "my list" number 5. The
    // class pairs below refer to these numbers.
    EXPECT_EQ(classes.as_int(0), ++ix);
    EXPECT_EQ(classes.as_string(1), name);
  }
  EXPECT_FALSE(classes.next());
  // Class number first, property number second: {4, 23} puts property 23 into crop. A property may
  // stand in several classes, as 46 does in 3 and 4. The classes hold 3, 5, 7, 6 and 4 pairs, 25
  // in all.
  const std::vector<std::pair<int, int>> expected = {
      {1, 1},  {1, 3},  {1, 4},  {2, 2},  {2, 5},  {2, 6},  {2, 7},  {2, 28}, {3, 9},
      {3, 10}, {3, 11}, {3, 42}, {3, 46}, {3, 52}, {3, 53}, {4, 23}, {4, 25}, {4, 45},
      {4, 46}, {4, 56}, {4, 57}, {5, 1},  {5, 7},  {5, 9},  {5, 10}};
  EXPECT_EQ(class_pairs(env.db()), expected);
  EXPECT_EQ(count(env.db(), "SELECT count(*) FROM GVOPROP"), 54);
  ASSERT_TRUE(cur_observations);
  EXPECT_EQ(cur_observations->variables.size(), 54u);
  // The hints table was missing too: the user is told.
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, explain_caption);
  EXPECT_EQ(env.dialogs().log()[0].text, explain_text);
  observations_program_end();
}

TEST(DatabaseCheckBare, EveryChangeOfACheckIsOneCommitAndACompleteDatabaseIsNotWritten) {
  // Only the base tables, in an old form: tables, class rows, catalogue,
  // columns and result definitions are all missing.
  TestEnv env{TestEnv::plain};
  for (const std::string& t : base)
    for (const std::string& sql : schema_statements_for(t)) env.db().exec(sql);
  env.exec("ALTER TABLE GVO_RSLT DROP COLUMN REMARK; INSERT INTO GVO_RSLT (RESULTNR) VALUES (1)");
  // Read after the setup, whose own statements also commit and would otherwise be counted as the
  // check's.
  const unsigned before = file_changes(env.db_path());
  check_database();
  // Exactly one more means that tables, class rows, catalogue, columns and definitions went into a
  // single transaction. A statement committed on its own inside the check would make the
  // difference 2 or more.
  EXPECT_EQ(file_changes(env.db_path()), before + 1);
  EXPECT_EQ(count(env.db(), "SELECT count(*) FROM GVO_RSLT WHERE REMARK IS NOT NULL"), 106);
  observations_program_end();

  const std::string after_first = dump(env.db());
  check_database();
  register_results();  // as the main window does after the check
  // Still the one commit of the first check. The counter is needed beside the dump because
  // rewriting rows with equal values would leave the dump the same.
  EXPECT_EQ(file_changes(env.db_path()), before + 1);
  EXPECT_EQ(dump(env.db()), after_first);
  ASSERT_TRUE(cur_observations);
  EXPECT_EQ(cur_observations->variables.size(), 54u);
  observations_program_end();
}

// Each round leaves out another base table in a fresh database. The dump taken before the check
// shows that no auxiliary table was made on the way to the error, and the empty log that no dialog
// was shown.
TEST(DatabaseCheckBare, MissingBaseTableStopsBeforeAnythingIsCreated) {
  for (const std::string& missing : base) {
    TestEnv env{TestEnv::plain};
    for (const std::string& t : base)
      if (t != missing)
        for (const std::string& sql : schema_statements_for(t)) env.db().exec(sql);
    const std::string before = dump(env.db());
    try {
      check_database();
      // Reached only when the check did not throw. ADD_FAILURE does not leave the test, so the
      // remaining tables are still tried.
      ADD_FAILURE() << "no error for " << missing;
    } catch (const platform::db_error& e) {
      EXPECT_EQ(std::string(e.what()), "database check: table " + missing + " is missing");
    }
    EXPECT_EQ(dump(env.db()), before) << missing;
    EXPECT_TRUE(env.dialogs().log().empty());
  }
}

TEST(DatabaseCheckBare, SchemaStatementsOfATableAreItsCreateAndItsIndexes) {
  // The name is given in capitals while the schema writes gvo_cldat, so the lookup must ignore
  // case. The CREATE TABLE has to come first, since callers run the statements in the order
  // returned and an index needs its table.
  const std::vector<std::string> cldat = schema_statements_for("GVO_CLDAT");
  ASSERT_EQ(cldat.size(), 3u);
  EXPECT_EQ(cldat[0].rfind("CREATE TABLE gvo_cldat (", 0), 0u) << cldat[0];
  EXPECT_EQ(cldat[1].rfind("CREATE UNIQUE INDEX gvo_cldat_day ON gvo_cldat", 0), 0u) << cldat[1];
  EXPECT_EQ(cldat[2].rfind("CREATE INDEX gvo_cldat_widx ON gvo_cldat", 0), 0u) << cldat[2];
  // A name that is a prefix of another table's name finds only its own.
  EXPECT_EQ(schema_statements_for("gvo_explain").size(), 1u);
  EXPECT_TRUE(schema_statements_for("no_such_table").empty());
}

TEST_F(DatabaseCheck, SchemaDatabaseGetsItsEmptyClassTablesFilledAndASecondCheckChangesNothing) {
  ASSERT_EQ(count(env.db(), "SELECT count(*) FROM GVOPRCLASS"), 0);
  check_database();
  EXPECT_EQ(count(env.db(), "SELECT count(*) FROM GVOPRCLASS"), 5);
  EXPECT_EQ(class_pairs(env.db()).size(), 25u);
  EXPECT_TRUE(env.dialogs().log().empty());

  // One class of the user's own is added and the pairs of class 5 are removed. Neither table is
  // empty now, so the check must not take the missing pairs for a gap and fill them in again.
  env.exec("INSERT INTO GVOPRCLASS (classname) VALUES ('mine'); DELETE FROM GVOCL2PR WHERE class_item = 5;");
  const std::string before = dump(env.db());
  check_database();
  // Classes the user has are kept as they are; GVOPROP is rewritten alike.
  EXPECT_EQ(dump(env.db()), before);
  EXPECT_TRUE(env.dialogs().log().empty());
}

TEST_F(DatabaseCheck, ClassTablesOfAnotherAgeAreNumberedFromOne) {
  // Rows deleted from an AUTOINCREMENT table leave its counter behind.
  env.exec("INSERT INTO GVOPRCLASS (classname) VALUES ('a'), ('b'); DELETE FROM GVOPRCLASS;");
  check_database();
  // One number holds both ends: 1 * 10 + 5 = 15. Had the counter left by the two deleted rows been
  // used, the classes would run from 3 to 7 and give 37, and the class pairs would point at the
  // wrong classes.
  EXPECT_EQ(count(env.db(), "SELECT min(item_ix) * 10 + max(item_ix) FROM GVOPRCLASS"), 15);
}

// Starts with three measured values: key 1 with the known property 1, key 2 with the unknown 999
// and key 3 without a property. bad_mvdat is dropped, so a move has to create it first.
class MeasuredValues : public DatabaseCheck {
 protected:
  void SetUp() override {
    // An older table that took rows without a property number.
    env.exec(
        "DROP TABLE bad_mvdat; DROP TABLE gvo_mvdat;"
        "CREATE TABLE gvo_mvdat (\"key\" INTEGER PRIMARY KEY AUTOINCREMENT, fname TEXT, \"FIRST\" TEXT, "
        "SNR INTEGER, UTLG INTEGER, DATUM TEXT, M_IX INTEGER, S0 INTEGER, S1 INTEGER, M_WERT REAL, "
        "VARIATION REAL, ANZAHL INTEGER, S_WERT REAL, KORREKTUR TEXT);"
        "INSERT INTO gvo_mvdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT) VALUES "
        "('DEMO_', 10, 0, '2001-05-02', 1, 0, 3, 41.5),"
        "('DEMO_', 10, 0, '2001-05-02', 999, 0, 3, 7.25),"
        "('DEMO_', 10, 0, '2001-06-02', NULL, -99, -99, 3);");
  }
  // One text per row, key/property/value, such as 2/999/7.25. The key is included to show that a
  // moved row keeps it.
  std::vector<std::string> keys(const std::string& table) {
    std::vector<std::string> out;
    auto rows = env.db().query("SELECT \"key\", M_IX, M_WERT FROM " + table + " ORDER BY \"key\"");
    while (rows.next()) out.push_back(rows.as_string(0) + "/" + rows.as_string(1, "NULL") + "/" + rows.as_string(2));
    return out;
  }
};

TEST_F(MeasuredValues, NoLeavesThemAndYesMovesThemTwiceAppending) {
  env.dialogs().answer_next(platform::answer::no);
  check_database();
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, inconsistent_caption);
  EXPECT_EQ(env.dialogs().log()[0].text, inconsistent_question);
  EXPECT_EQ(keys("gvo_mvdat").size(), 3u);
  EXPECT_FALSE(env.db().table_exists("bad_mvdat"));

  env.dialogs().answer_next(platform::answer::yes);
  check_database();
  EXPECT_EQ(keys("gvo_mvdat"), (std::vector<std::string>{"1/1/41.5"}));
  EXPECT_EQ(keys("bad_mvdat"), (std::vector<std::string>{"2/999/7.25", "3/NULL/3"}));
  // keys looks at three columns only, so this row is read in full to see that its other columns
  // were carried over too.
  auto moved = env.db().query("SELECT * FROM bad_mvdat WHERE \"key\" = 2");
  ASSERT_TRUE(moved.next());
  EXPECT_EQ(moved.as_string("fname"), "DEMO_");
  EXPECT_EQ(moved.as_string("DATUM"), "2001-05-02");
  EXPECT_EQ(moved.as_int("S1"), 3);

  // Nothing left to move: no question.
  env.dialogs().clear_log();
  check_database();
  EXPECT_TRUE(env.dialogs().log().empty());

  // Property 0 is unknown as well. AUTOINCREMENT gives this row key 4 although only key 1 is left
  // in the table; a plain rowid would be 2 again and clash with the row already moved under that
  // key.
  env.exec("INSERT INTO gvo_mvdat (fname, SNR, UTLG, DATUM, M_IX, M_WERT) VALUES ('DEMO_', 10, 0, '2002-01-01', 0, 1)");
  env.dialogs().answer_next(platform::answer::yes);
  check_database();
  EXPECT_EQ(keys("bad_mvdat"), (std::vector<std::string>{"2/999/7.25", "3/NULL/3", "4/0/1"}));
  EXPECT_EQ(keys("gvo_mvdat"), (std::vector<std::string>{"1/1/41.5"}));
}

// No answer is queued here, and the question must then not count as a yes.
TEST_F(MeasuredValues, WithoutAnAnswerTheValuesStay) {
  check_database();
  EXPECT_EQ(keys("gvo_mvdat").size(), 3u);
}

TEST_F(MeasuredValues, FailedMoveKeepsEveryRowWhereItWas) {
  // A bad_mvdat with only two columns cannot take the measured rows, so the move fails after the
  // user has agreed to it.
  env.exec("CREATE TABLE bad_mvdat (\"key\" INTEGER, note TEXT); INSERT INTO bad_mvdat VALUES (77, 'old');");
  env.dialogs().answer_next(platform::answer::yes);
  check_database();
  // The question and the failure message share a caption, hence the same text twice; the second
  // entry's text tells them apart.
  EXPECT_EQ(captions(env), (std::vector<std::string>{inconsistent_caption, inconsistent_caption}));
  EXPECT_EQ(env.dialogs().log()[1].text, move_failed_text);
  EXPECT_EQ(keys("gvo_mvdat").size(), 3u);
  // Only the old row 77 is there, so a failed move leaves no copies behind in the target.
  EXPECT_EQ(count(env.db(), "SELECT count(*) FROM bad_mvdat"), 1);
}

TEST_F(DatabaseCheck, NewerColumnsAreAddedAndTheResultDefinitionsComeBack) {
  // Rebuilds three tables without the newer columns. GVO_RSLT keeps one old definition, which must
  // not survive beside the new ones: 106 rows are expected afterwards, not 107.
  env.exec(
      "CREATE TABLE p2 (ITEM_IX INTEGER PRIMARY KEY, NAME TEXT); INSERT INTO p2 SELECT ITEM_IX, NAME FROM GVOPFLAN;"
      "DROP TABLE GVOPFLAN; ALTER TABLE p2 RENAME TO GVOPFLAN;"
      "CREATE TABLE o2 (ITEM_IX INTEGER PRIMARY KEY, NAME TEXT); DROP TABLE GVOOPSPA; ALTER TABLE o2 RENAME TO GVOOPSPA;"
      "DROP TABLE GVO_RSLT;"
      "CREATE TABLE GVO_RSLT (ITEM_IX INTEGER PRIMARY KEY, RESULTNR INTEGER, RESULTAT TEXT, UNIT TEXT, "
      "I_TYPE INTEGER, AUSWAHL TEXT DEFAULT ' ');"
      "INSERT INTO GVO_RSLT (RESULTNR, RESULTAT, AUSWAHL) VALUES (1, 'old', '*');");
  check_database();
  EXPECT_TRUE(env.db().column_exists("gvopflan", "source"));
  EXPECT_TRUE(env.db().column_exists("gvopflan", "dm_nat"));
  EXPECT_TRUE(env.db().column_exists("gvoopspa", "source"));
  EXPECT_TRUE(env.db().column_exists("gvo_rslt", "remark"));
  // Emptied for the new column and filled again in the same check.
  EXPECT_EQ(count(env.db(), "SELECT count(*) FROM GVO_RSLT"), 106);
  EXPECT_EQ(count(env.db(), "SELECT count(*) FROM GVO_RSLT WHERE REMARK IS NOT NULL AND REMARK <> ''"), 106);
}

TEST_F(DatabaseCheck, EmptyRadiationWithSunshineIsMarkedMissingOnlyOnYes) {
  // Only the first day qualifies, with empty radiation and 5 of sunshine. The second has a
  // negative sunshine value, the third has its radiation and the fourth has neither.
  env.exec(
      "INSERT INTO gvo_cldat (wstat, DATUM, GLOB, SONN) VALUES ('DEM', '2001-01-01', NULL, 5),"
      "('DEM', '2001-01-02', NULL, -1), ('DEM', '2001-01-03', 800, 6), ('DEM', '2001-01-04', NULL, NULL);");
  auto marked = [&] { return count(env.db(), "SELECT count(*) FROM gvo_cldat WHERE GLOB = -999"); };
  env.dialogs().answer_next(platform::answer::no);
  check_database();
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, radiation_caption);
  EXPECT_EQ(env.dialogs().log()[0].text, radiation_question);
  EXPECT_EQ(marked(), 0);
  env.dialogs().answer_next(platform::answer::yes);
  check_database();
  EXPECT_EQ(marked(), 1);
  // The days with sunshine -1 and NULL keep their empty radiation even after a yes.
  EXPECT_EQ(count(env.db(), "SELECT count(*) FROM gvo_cldat WHERE GLOB IS NULL"), 2);
}

TEST_F(DatabaseCheck, ClimateTableWithoutSunshineIsNotAsked) {
  // The row has empty radiation, but without a SONN column there is no sunshine to set against it,
  // so the check must neither ask nor fail.
  env.exec(
      "DROP TABLE gvo_cldat; CREATE TABLE gvo_cldat (wstat TEXT, DATUM TEXT, GLOB REAL);"
      "INSERT INTO gvo_cldat VALUES ('DEM', '2001-01-01', NULL);");
  check_database();
  EXPECT_TRUE(env.dialogs().log().empty());
}

TEST_F(DatabaseCheck, MissingHintsTableIsCreatedAndTheUserTold) {
  env.exec("DROP TABLE gvo_explain; DROP TABLE GVO_OBSCH;");
  check_database();
  EXPECT_TRUE(env.db().table_exists("gvo_explain"));
  EXPECT_TRUE(env.db().table_exists("GVO_OBSCH"));
  // Two tables were missing but only one message appears: GVO_OBSCH is put back silently.
  EXPECT_EQ(captions(env), (std::vector<std::string>{explain_caption}));
  EXPECT_EQ(env.dialogs().log()[0].text, explain_text);
}

}  // namespace

// A database whose GVO_RSLT earlier versions filled: units that did not say
// what the value holds and two long names that did not say what the value is.
// The check gives every variable the unit the program registers for it; a
// unit the database's owner chose stays, and a second check writes nothing.
TEST(DatabaseCheckResults, EveryResultVariableGetsTheUnitOfItsValue) {
  QFile f(QString::fromStdString(TestEnv::source_dir() + "/data/demo/20_results_catalogue.sql"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  TestEnv env{TestEnv::with_schema, f.readAll().toStdString()};
  env.exec(
      "UPDATE GVO_RSLT SET UNIT = 'cm' WHERE REMARK LIKE '%(VESK)' AND RESULTNR >= 900;"
      "UPDATE GVO_RSLT SET UNIT = 'dt/ha' WHERE RESULTNR IN (90, 91);"
      "UPDATE GVO_RSLT SET UNIT = 'm³/m²' WHERE RESULTNR = 998;"
      "UPDATE GVO_RSLT SET UNIT = 'g/cm³' WHERE RESULTNR IN (702, 703);"
      "UPDATE GVO_RSLT SET UNIT = 'd' WHERE RESULTNR = 127;"
      "UPDATE GVO_RSLT SET REMARK = 'CO2-emission' WHERE RESULTNR = 999;"
      "UPDATE GVO_RSLT SET REMARK = 'clim.Waterbil' WHERE RESULTNR = 101;"
      "DELETE FROM GVO_RSLT WHERE RESULTNR = 994;"
      "UPDATE GVO_RSLT SET UNIT = 't/ha' WHERE RESULTNR = 93;");  // the owner's own
  // Makes sure that the updates above took hold; had the LIKE pattern matched nothing, the unit
  // checks below would prove little.
  EXPECT_EQ(count(env.db(), "SELECT count(*) FROM GVO_RSLT WHERE UNIT = 'cm'"), 43);
  check_database();

  // Goes through the program's registry and not through the table, so a variable without a row
  // fails too. That covers 994, deleted above, which the check has to insert again.
  for (const registry_entry& e : result_registry_table()) {
    const auto unit = env.db().query_value("SELECT UNIT FROM GVO_RSLT WHERE RESULTNR = ?", {e.number});
    ASSERT_TRUE(unit.has_value()) << e.number;
    // 93 was set to t/ha as the owner's choice and must stay so, while 90 and 91, set to dt/ha,
    // must return to the registered unit.
    EXPECT_EQ(unit->text(), e.number == 93 ? std::string("t/ha") : std::string(e.unit)) << e.number;
  }
  auto remark = [&](int n) { return env.db().query_value("SELECT REMARK FROM GVO_RSLT WHERE RESULTNR = ?", {n})->text(); };
  EXPECT_EQ(remark(999), "CO2-production (TRG: CO2-emission)");
  EXPECT_EQ(remark(101), "clim.Waterbil (not filled, always 0)");
  EXPECT_EQ(remark(994), "CO2-emission from the soil surface (TGM)");
  // Only the height of the plough layer is in cm.
  EXPECT_EQ(env.db().query_value("SELECT group_concat(RESULTNR) FROM GVO_RSLT WHERE UNIT = 'cm'")->text(), "701");

  // Taken after the repairing check, so that an equal reading below means the second check
  // committed nothing.
  const unsigned before = file_changes(env.db_path());
  check_database();
  EXPECT_EQ(file_changes(env.db_path()), before);
  observations_program_end();
}
