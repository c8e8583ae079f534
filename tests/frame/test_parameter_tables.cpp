// Parameter tables of the database, dBASE parameter files, and the opening
// of a run's tables.
#include <gtest/gtest.h>

#include <QDir>

#include <fstream>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/message_dialog.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_control.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "frame/workbench_services.h"
#include "platform/dbase.h"
#include "platform/program_end.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::platform::answer;
using gorvo::platform::dbase_file;
using gorvo::platform::dbf_kind;
using gorvo::platform::program_end;
using gorvo::platform::shown_box;
using gorvo::test::TestEnv;

// Rows inserted out of key order; NAME in mixed case.
constexpr const char* crop_rows = R"(
  insert into GVOPFLAN (ITEM_IX, NAME, MODELL, CEWR, HI) values (5, 'ZUCKERRUEBE', 'GORVO_S', 20.5, NULL);
  insert into GVOPFLAN (ITEM_IX, NAME, MODELL, CEWR, HI) values (1, 'Winterweizen', 'GORVO_S', 12, 0.8);
  insert into GVOPFLAN (ITEM_IX, NAME, MODELL, CEWR, HI) values (3, 'Mais', 'CERES', 15, 1);
)";

// The tables, dialog state, schedule and flags these tests touch are globals, so leftovers of one
// test would reach the next. clean() therefore runs on both sides of each test body; derived
// fixtures inherit this.
class ParameterTables : public ::testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }
  static void clean() {
    close_parm_tables();
    reset_dialog_for_job();
    install_workbench(nullptr);
    // Set after install_workbench(nullptr), because it acts on whatever workbench() returns from
    // then on; a value set before the swap would go to the object a test had installed.
    workbench().set_wait_on_error(true);
    parmsatz_name = "NORM";
    // A test may hang a lambda here that refers to its own local variables. Left in place, the
    // next call would write into a stack frame that is gone.
    up_calls.process_pending_events = nullptr;
  }
};

// ---- ado_table --------------------------------------------------------------

TEST_F(ParameterTables, TableIsReadInKeyOrderAndStandsOnTheFirstRow) {
  // The rows go in with keys 5, 1, 3, so reading 1, 3, 5 shows an order by ITEM_IX and not by
  // insertion.
  TestEnv env{TestEnv::with_schema, crop_rows};
  std::unique_ptr<ado_table> t = ado_table_open("GVOPFLAN", true);
  ASSERT_TRUE(t->is_open());
  EXPECT_EQ(t->record_count(), 3);
  std::vector<int> keys;
  for (t->first(); !t->eof(); t->next()) keys.push_back(static_cast<int>(ado_table_value(*t, "ITEM_IX")));
  EXPECT_EQ(keys, (std::vector<int>{1, 3, 5}));
  // The loop above ran to eof, where no row is current, so the table has to be set back before a
  // field is read.
  t->first();
  EXPECT_EQ(t->string_value("name"), "Winterweizen");
  EXPECT_TRUE(env.dialogs().log().empty());
}

// The key argument decides the search: a positive key is looked up in ITEM_IX and the name is
// filled in from the row; with key 0 the name is searched and the key is filled in.
TEST_F(ParameterTables, FindByKeyAndByNameWithoutRegardToCase) {
  TestEnv env{TestEnv::with_schema, crop_rows};
  std::unique_ptr<ado_table> t = ado_table_open("GVOPFLAN", true);

  int key = 3;
  // A start value found nowhere in the table, so "Mais" below can only have been written by the
  // call.
  std::string name = "?";
  bool found = true;
  ado_table_find(*t, key, name, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(name, "Mais");
  EXPECT_EQ(key, 3);
  EXPECT_EQ(ado_table_value(*t, "CEWR"), 15);

  // Key 0 switches to the search by name. The caller's spelling stays in the argument afterwards,
  // while the row itself still gives ZUCKERRUEBE.
  key = 0;
  name = "zuckerruebe";
  ado_table_find(*t, key, name, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(key, 5);
  EXPECT_EQ(name, "zuckerruebe");
  EXPECT_EQ(t->string_value("NAME"), "ZUCKERRUEBE");
  EXPECT_EQ(ado_table_value(*t, "cewr"), 20.5);
}

TEST_F(ParameterTables, FailedFindKeepsTheCurrentRowAndTheArguments) {
  TestEnv env{TestEnv::with_schema, crop_rows};
  std::unique_ptr<ado_table> t = ado_table_open("GVOPFLAN", true);
  int key = 3;
  std::string name;
  bool found = false;
  // Puts the table on row 3, which is neither the first nor the last, so a failed search that
  // moved to either end would show up below.
  ado_table_find(*t, key, name, found);
  ASSERT_TRUE(found);

  struct Case {
    int key;
    const char* name;
  };
  // With key 99 the name "Mais" does exist, yet the search fails: a positive key alone counts and
  // there is no second try by name. The others are an unknown name, an empty name and a negative
  // key.
  for (Case c : {Case{99, "Mais"}, Case{0, "Roggen"}, Case{0, ""}, Case{-1, "x"}}) {
    key = c.key;
    name = c.name;
    // Preset to the opposite of the expected result, so a call that left the flag untouched would
    // fail the test.
    found = true;
    ado_table_find(*t, key, name, found);
    EXPECT_FALSE(found) << c.key << " " << c.name;
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(t->string_value("NAME"), "Mais");  // still the row found before
  }
}

TEST_F(ParameterTables, FieldValuesNullAsZeroBooleansAndMissingFields) {
  TestEnv env{TestEnv::with_schema, std::string(crop_rows) + R"(
    insert into GVOOPSPA (ITEM_IX, NAME, OD, K, ETA, CNR) values (7, 'Stallmist#1', 1, 0.02, 0.6, 15);
  )"};
  std::unique_ptr<ado_table> crops = ado_table_open("GVOPFLAN", true);
  int key = 5;
  std::string name;
  bool found = false;
  // Row 5 is the one whose HI is NULL. The number 0.0 alone cannot tell NULL from a stored zero;
  // is_null can.
  ado_table_find(*crops, key, name, found);
  EXPECT_EQ(ado_table_value(*crops, "HI"), 0.0);  // NULL
  EXPECT_TRUE(crops->is_null("HI"));
  EXPECT_EQ(crops->string_value("HI"), "");
  EXPECT_EQ(crops->string_value("MODELL"), "GORVO_S");
  EXPECT_EQ(crops->string_value("CEWR"), "20.5");
  // Field names ignore case but must otherwise match in full: kop_ix is found, KOPIX without the
  // underscore is not.
  EXPECT_TRUE(ado_table_has_field(*crops, "kop_ix"));
  EXPECT_FALSE(ado_table_has_field(*crops, "KOPIX"));
  EXPECT_THROW(ado_table_value(*crops, "KOPIX"), ado_table_error);
  // The same throw is caught under both types, so callers that handle only the platform's db_error
  // also receive errors of ado_table.
  EXPECT_THROW(ado_table_value(*crops, "KOPIX"), gorvo::platform::db_error);  // the platform's error

  std::unique_ptr<ado_table> om = ado_table_open("GVOOPSPA", true);
  EXPECT_TRUE(om->bool_value("OD"));
  EXPECT_EQ(ado_table_value(*om, "OD"), 1.0);  // SQLite holds 1, never -1
}

// A table without rows opens normally and stands on eof at once. Reading a field then throws
// instead of giving 0, so callers must test eof() first.
TEST_F(ParameterTables, EmptyTableHasNoCurrentRow) {
  TestEnv env;
  std::unique_ptr<ado_table> t = ado_table_open("GVOMINDG", true);
  ASSERT_TRUE(t->is_open());
  EXPECT_TRUE(t->eof());
  EXPECT_THROW(t->value("AMMANTEIL"), ado_table_error);
}

TEST_F(ParameterTables, MissingTableShowsOneBoxAndIsOpenedOnceMore) {
  TestEnv env{TestEnv::plain};
  int pumped = 0;
  // Counts the calls between the two attempts; the single box is expected to bring exactly one
  // round of event processing.
  up_calls.process_pending_events = [&](bool) { ++pumped; };

  // The second attempt fails too: passed on.
  try {
    ado_table_open("GVOPFLAN", true);
    ADD_FAILURE() << "no error";
  } catch (const ado_table_error& e) {
    EXPECT_NE(std::string(e.what()).find("table GVOPFLAN or INDEX on ITEM_IX missing"), std::string::npos);
  }
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "ERROR on opening table");
  EXPECT_EQ(env.dialogs().log()[0].text, "table GVOPFLAN or INDEX on ITEM_IX missing");
  EXPECT_EQ(pumped, 1);
  EXPECT_FALSE(abbruch);  // a message box, not the severe-message dialog

  // The table appears while the box is up: the second attempt opens it.
  env.dialogs().clear_log();
  // The callback runs while the box is up, that is after the first attempt failed and before the
  // second, which then finds the new table.
  env.dialogs().answer_next([&](const shown_box&, QDialog*) {
    env.exec("create table GVOPFLAN (ITEM_IX integer, NAME text); insert into GVOPFLAN values (2, 'Hafer');");
    return answer::ok;
  });
  std::unique_ptr<ado_table> t = ado_table_open("GVOPFLAN", true);
  EXPECT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(t->string_value("NAME"), "Hafer");
}

// The table exists and has a row, but cannot be put in key order without an ITEM_IX column, so it
// gets the same treatment as a missing one.
TEST_F(ParameterTables, TableWithoutItemIxCountsAsMissing) {
  TestEnv env{TestEnv::plain, "create table GVOLIVES (NAME text); insert into GVOLIVES values ('Kuh');"};
  EXPECT_THROW(ado_table_open("GVOLIVES", true), ado_table_error);
  EXPECT_EQ(env.dialogs().log().size(), 1u);

  env.dialogs().clear_log();
  // Without messages a failure neither shows a box nor throws: the caller gets an object that is
  // not open, has to ask is_open(), and meets the exception only on reading a field.
  std::unique_ptr<ado_table> quiet = ado_table_open("GVOLIVES", false);  // without messages
  EXPECT_FALSE(quiet->is_open());
  EXPECT_TRUE(env.dialogs().log().empty());
  EXPECT_THROW(quiet->value("NAME"), ado_table_error);
}

// ---- db_file ----------------------------------------------------------------

class DbFile : public ParameterTables {
 protected:
  // sysdat/prm.dbf: three records.
  std::string make_file() {
    QDir().mkpath(QString::fromStdString(env.data_path() + "sysdat"));
    std::string path = env.data_path() + "sysdat/prm.dbf";
    dbase_file f = dbase_file::create(path);
    f.add_field("NAME", dbf_kind::text, 12);
    f.add_field("KF", dbf_kind::number, 8, 3);
    f.add_field("NR", dbf_kind::number, 4);
    f.add_field("AKTIV", dbf_kind::logical);
    f.add_field("DATUM", dbf_kind::date);
    f.add_field("TXT", dbf_kind::text, 10);
    // The number returned by add_record() addresses the record in the writes that follow; fields
    // not written stay null, as AKTIV and DATUM do in the third record.
    int r = f.add_record();
    f.write_string(r, "NAME", "Weizen");
    f.write_string(r, "KF", "1,5");  // a decimal comma, as some programs write it
    f.write_double(r, "NR", 12);
    f.write_string(r, "AKTIV", "T");
    f.write_string(r, "DATUM", "20010315");
    // The same characters as in KF, but in a text field: the tests use the pair to show that a
    // decimal comma is converted for number fields only.
    f.write_string(r, "TXT", "1,5");
    r = f.add_record();  // KF and DATUM stay null
    f.write_string(r, "NAME", "Gerste");
    f.write_double(r, "NR", 7);
    f.write_string(r, "AKTIV", "F");
    f.write_string(r, "TXT", "2.5");
    r = f.add_record();
    f.write_string(r, "NAME", "Mais");
    f.write_double(r, "KF", 2.25);
    f.write_double(r, "NR", 3);
    f.write_string(r, "TXT", "abc");
    return path;
  }

  // As a member this outlives TearDown(), so clean() runs while the environment still exists. In
  // the tests directly on ParameterTables it is a local and gone by then.
  TestEnv env{TestEnv::plain};
};

TEST_F(DbFile, RealValuesWithDecimalCommaAndNull) {
  make_file();
  std::unique_ptr<db_file> f = db_file_open(env.data_path() + "SYSDAT/PRM.DBF");  // found ignoring case
  ASSERT_TRUE(f->has_table());
  EXPECT_EQ(db_file_recno(*f), 1);
  EXPECT_EQ(f->record_count(), 3);
  EXPECT_EQ(db_file_real(*f, "KF"), 1.5);
  EXPECT_EQ(db_file_real(*f, "nr"), 12);

  ASSERT_TRUE(db_file_goto(*f, 2));
  EXPECT_EQ(db_file_real(*f, "KF"), 0.0);      // null
  EXPECT_EQ(db_file_real(*f, "TXT"), 2.5);     // a text field that holds a number
  // Preset to a value that is no kind, so the 5 below comes from the call. A null value is
  // reported as kind 5, while the filled NAME and DATUM fields give 4 in later tests.
  int kind = -1;
  EXPECT_EQ(db_file_string(*f, "KF", kind), "");
  EXPECT_EQ(kind, 5);
  EXPECT_TRUE(env.dialogs().log().empty());
  EXPECT_FALSE(abbruch);
}

TEST_F(DbFile, TextFieldWithDecimalCommaIsNoRealAndEndsTheProgram) {
  make_file();
  std::unique_ptr<db_file> f = db_file_open(env.data_path() + "sysdat/prm.dbf");
  int commits = 0;
  // The hook is expected to run once before the program ends. In the tests that end arrives as a
  // program_end exception, which lets the status be checked.
  on_fatal_commit = [&] { ++commits; };
  try {
    db_file_real(*f, "TXT");  // "1,5" in a text field: no comma conversion
    ADD_FAILURE() << "returned";
  } catch (const program_end& e) {
    EXPECT_EQ(e.status, fatal_exit_status);
  }
  // clean() does not reset this hook, and the lambda refers to the local commits, so it has to be
  // removed before the test returns.
  on_fatal_commit = nullptr;
  EXPECT_EQ(commits, 1);
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "Error:");
  EXPECT_EQ(env.dialogs().log()[0].text, "1,5 in TXT ist keine real-Zahl");
}

// Record numbers run from 1 to the record count. A number outside that range is refused with false
// and the current record stays.
TEST_F(DbFile, GotoIsAbsoluteAndStaysWithinTheRecords) {
  make_file();
  std::unique_ptr<db_file> f = db_file_open(env.data_path() + "sysdat/prm.dbf");
  int kind = 0;
  EXPECT_TRUE(db_file_goto(*f, 3));  // n equal to the record count
  EXPECT_EQ(db_file_recno(*f), 3);
  EXPECT_FALSE(db_file_goto(*f, 4));  // one more: no move
  EXPECT_FALSE(db_file_goto(*f, 0));
  EXPECT_EQ(db_file_recno(*f), 3);
  EXPECT_EQ(db_file_string(*f, "NAME", kind), "Mais");

  // A second goto lands where it is asked to.
  EXPECT_TRUE(db_file_goto(*f, 2));
  EXPECT_EQ(db_file_recno(*f), 2);
  EXPECT_EQ(db_file_string(*f, "NAME", kind), "Gerste");
  EXPECT_EQ(kind, 4);
}

TEST_F(DbFile, LocateMovesToTheFirstMatchOrStays) {
  make_file();
  std::unique_ptr<db_file> f = db_file_open(env.data_path() + "sysdat/prm.dbf");
  int kind = 0;
  struct Case {
    const char* field;
    const char* value;
    bool found;
    int recno;  // afterwards; goto 1 before each case
  };
  // Values are compared by field type: "3,0" matches the number 3, and "15.03.2001" matches the
  // date stored as 20010315. Text must agree in case, whereas the field name need not, as "kf"
  // shows.
  const Case cases[] = {
      {"NR", "7", true, 2},           {"NR", "3,0", true, 3},     {"NR", "99", false, 1},
      {"NAME", "Mais", true, 3},      {"NAME", "mais", false, 1},  // exact, as given
      {"DATUM", "15.03.2001", true, 1}, {"AKTIV", "F", true, 2},    {"kf", "2.25", true, 3},
  };
  for (const Case& c : cases) {
    // A common start makes the result readable: a failed search must leave record 1. For the DATUM
    // case the match is record 1 itself, so there only the returned flag tells success.
    db_file_goto(*f, 1);
    EXPECT_EQ(f->locate(c.field, c.value), c.found) << c.field << "=" << c.value;
    EXPECT_EQ(db_file_recno(*f), c.recno) << c.field << "=" << c.value;
  }
  EXPECT_TRUE(env.dialogs().log().empty());

  // After a locate, goto still goes where it is told.
  ASSERT_TRUE(f->locate("NAME", "Mais"));
  ASSERT_TRUE(db_file_goto(*f, 1));
  EXPECT_EQ(db_file_string(*f, "NAME", kind), "Weizen");
}

TEST_F(DbFile, LocateWithAValueThatDoesNotFitShowsTheError) {
  make_file();
  std::unique_ptr<db_file> f = db_file_open(env.data_path() + "sysdat/prm.dbf");
  // Record 2 and not 1, so that staying in place differs from a reset to the first record. A
  // number that is merely absent, like 99 above, fails silently; "abc" cannot be a number at all
  // and brings the box.
  db_file_goto(*f, 2);
  EXPECT_FALSE(f->locate("NR", "abc"));
  EXPECT_EQ(db_file_recno(*f), 2);
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "Error in db_file.locate");
  EXPECT_EQ(env.dialogs().log()[0].text, "abc is not a proper value for field NR");
  EXPECT_TRUE(abbruch);  // confirmed: the run ends
}

TEST_F(DbFile, TextsOfDatesLogicalsAndNames) {
  make_file();
  std::unique_ptr<db_file> f = db_file_open(env.data_path() + "sysdat/prm.dbf");
  int kind = 0;
  // Texts are formed by field type: the stored 20010315 becomes day.month.year and T becomes
  // "True", but the number in KF keeps its comma as written in the file.
  EXPECT_EQ(db_file_string(*f, "DATUM", kind), "15.03.2001");
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(db_file_string(*f, "AKTIV", kind), "True");
  EXPECT_EQ(db_file_string(*f, "KF", kind), "1,5");
  bool found = false;
  // Fields are counted from 1. The file has six, so 6 is the last valid number and 7 gives an
  // empty name with found false, not an exception.
  EXPECT_EQ(db_file_field_name(*f, 1, found), "NAME");
  EXPECT_TRUE(found);
  EXPECT_EQ(db_file_field_name(*f, 6, found), "TXT");
  EXPECT_EQ(db_file_field_name(*f, 7, found), "");
  EXPECT_FALSE(found);
  EXPECT_THROW(db_file_string(*f, "NONE", kind), gorvo::platform::dbase_error);
}

TEST_F(DbFile, FieldKinds) {
  // Written as C, N, N, L, D, C, then two type letters changed to F and M:
  // the platform writes neither.
  std::string path = env.path("kinds.dbf");
  {
    // The inner block closes the file before its bytes are patched below; the second block
    // likewise closes the stream before db_file_open() reads the result.
    dbase_file f = dbase_file::create(path);
    f.add_field("C", dbf_kind::text, 5);
    f.add_field("N", dbf_kind::number, 6, 2);
    f.add_field("F", dbf_kind::number, 6, 2);
    f.add_field("L", dbf_kind::logical);
    f.add_field("D", dbf_kind::date);
    f.add_field("M", dbf_kind::text, 10);
    f.add_record();
  }
  {
    // Opening for both reading and writing keeps the existing contents; output alone would
    // truncate the file.
    std::fstream raw(path, std::ios::in | std::ios::out | std::ios::binary);
    auto set_type = [&](int field, char type) {
      // A dBASE header takes 32 bytes, followed by 32 bytes per field with the type letter at
      // offset 11. Field 2, counted from 0, gives 32 + 64 + 11 = 107, and field 5 gives 203.
      raw.seekp(32 + 32 * field + 11);
      raw.put(type);
    };
    set_type(2, 'F');
    set_type(5, 'M');
  }
  std::unique_ptr<db_file> f = db_file_open(path);
  struct Case {
    const char* field;
    int kind;
    bool found;
  };
  // X gets 4 only because M is the last field, so the kind means nothing unless found is true.
  const Case cases[] = {{"C", 1, true}, {"N", 2, true}, {"F", 2, true}, {"L", 3, true},
                        {"D", 0, true}, {"m", 4, true}, {"X", 4, false}};  // unknown: the last field's kind
  for (const Case& c : cases) {
    bool found = !c.found;
    EXPECT_EQ(db_file_field_kind(*f, c.field, found), c.kind) << c.field;
    EXPECT_EQ(found, c.found) << c.field;
  }
}

TEST_F(DbFile, MissingFileShowsSevereErrorAndSetsTheAbortFlag) {
  std::string path = env.data_path() + "sysdat/none.dbf";
  // The result is an object even when the file is missing. Its accessors then answer with 0 or
  // false without further boxes, so callers have to look at has_table() or abbruch to notice.
  std::unique_ptr<db_file> f = db_file_open(path);
  EXPECT_FALSE(f->has_table());
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "Severe Error");
  EXPECT_EQ(env.dialogs().log()[0].text, "file " + path + " not found ");
  EXPECT_TRUE(abbruch);
  EXPECT_EQ(db_file_recno(*f), 0);
  EXPECT_FALSE(db_file_goto(*f, 1));
  EXPECT_FALSE(f->locate("NAME", "x"));
  EXPECT_EQ(db_file_real(*f, "KF"), 0.0);
  // Closing also clears the caller's pointer, so it cannot be used again by mistake.
  db_file_close(f);
  EXPECT_EQ(f, nullptr);
}

// ---- open_parm_tables -------------------------------------------------------

constexpr const char* run_rows = R"(
  insert into GVOAPARM (ITEM_IX, PARMSATZ, CNR_OBS, K_STAB, K_AKT) values (2, 'OTHER', 12, 0.1, 0.5);
  insert into GVOAPARM (ITEM_IX, PARMSATZ, CNR_OBS, K_STAB, K_AKT) values (1, 'NORM', 10, 0.2, 0.4);
  insert into GVOOPSPA (ITEM_IX, NAME, OD, K, ETA, CNR) values (7, 'Stroh', 0, 0.05, 0.45, 80);
  insert into GVOOPSPA (ITEM_IX, NAME, OD, K, ETA, CNR) values (9, 'Guelle', 1, 0.3, 0.7, 6);
  insert into GVOSSDPA (ITEM_IX, f_bioturb) values (1, 0.002);
  drop table GVO_vesk;
)";

TEST_F(ParameterTables, OpensTheRunsTablesOnTheParameterSet) {
  TestEnv env{TestEnv::with_schema, std::string(run_rows) + crop_rows +
                                        "insert into GVOAKTION (ACTION_ID, \"ACTION\") values (1, 'Aussaat');"};
  // Stale names that must be replaced and not appended to: the expected list starts afresh with
  // "dummy", which puts the action with ACTION_ID 1 at index 1.
  cur_scenario.actions = {"from an earlier database"};
  // OTHER has key 2 and is not the first row, so the fallback to the first row would be noticed as
  // NORM.
  parmsatz_name = "other";  // found without regard to case
  init_messages();
  open_parm_tables();

  EXPECT_TRUE(parm_ok);
  EXPECT_FALSE(run_abort);
  // The schedule's action names are read with the tables (a name needs
  // GVOAPARM open: without it nothing is read).
  EXPECT_EQ(cur_scenario.actions, (std::vector<std::string>{"dummy", "Aussaat"}));
  EXPECT_TRUE(env.dialogs().log().empty());
  ASSERT_NE(parmsatz, nullptr);
  // parmsatz owns nothing: it points at the object held by aparm_tab, standing on the chosen row,
  // and is valid only as long as that table is.
  EXPECT_EQ(parmsatz, aparm_tab.get());
  EXPECT_EQ(parmsatz->string_value("PARMSATZ"), "OTHER");
  EXPECT_EQ(msg_list.size(), 1u);  // no complaint

  for (auto* t : {&aparm_tab, &pflan_tab, &gras_tab, &opspa_tab, &agchm_tab, &lives_tab, &mindg_tab, &rslt_tab,
                  &tilldev_tab, &ssdpa_tab})
    EXPECT_NE(*t, nullptr);
  // Empty and missing end alike for these two, as a null pointer, so code using them must test the
  // pointer first.
  EXPECT_EQ(devpa_tab, nullptr);  // empty
  EXPECT_EQ(vesk_tab, nullptr);   // missing
  EXPECT_EQ(pflan_tab->record_count(), 3);

  // The model utilities read through the opened tables.
  EXPECT_EQ(cnr_obs_of_parameter_set(), 12);
  om_kind_parms guelle = om_parms_of(9);
  EXPECT_EQ(guelle.name, "Guelle");
  EXPECT_EQ(guelle.k, 0.3);
  EXPECT_EQ(guelle.eta, 0.7);
  EXPECT_EQ(guelle.cnr, 6);
  // Key -1 has no row in GVOOPSPA, yet it is answered with "BBM", while the unknown key 99 below
  // is fatal.
  EXPECT_EQ(om_parms_of(-1).name, "BBM");
  EXPECT_EQ(opspa_tab->string_value("NAME"), "Stroh");  // the lookup did not move the table
  EXPECT_TRUE(same_om_parms(7, 7));
  EXPECT_FALSE(same_om_parms(7, 9));
  try {
    om_parms_of(99);
    ADD_FAILURE() << "no fatal error";
  } catch (const program_end& e) {
    EXPECT_EQ(e.text, " GVE  6:  fos parameters not found  ITEM_IX 99");
  }

  close_parm_tables();
  EXPECT_FALSE(parm_ok);
  EXPECT_EQ(parmsatz, nullptr);
  EXPECT_EQ(aparm_tab, nullptr);
  EXPECT_EQ(opspa_tab, nullptr);
  // Nothing read from the closed tables is answered any more.
  EXPECT_EQ(om_kind_from_table(9), nullptr);
  EXPECT_THROW(om_parms_of(9), program_end);
  EXPECT_THROW(cnr_obs_of_parameter_set(), ado_table_error);
}

// What the look-ups read belongs to one table object: a table opened anew
// (here without the run's opening, as a closed run leaves it) is read anew,
// even where the new object takes the old one's place in memory.
TEST_F(ParameterTables, LookUpsReadATableOpenedAnew) {
  // Both rounds use the same keys with different values, so anything remembered from the first
  // table would show as 20 in the second round.
  for (const double cnr : {20.0, 30.0}) {
    SCOPED_TRACE(cnr);
    const std::string c = std::to_string(cnr);
    TestEnv env{TestEnv::with_schema, "insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR) values (1, 'k1', 0.1, 0.2, " +
                                          c + "); insert into GVOAPARM (ITEM_IX, PARMSATZ, CNR_OBS) values (1, 'NORM', " +
                                          c + ");"};
    opspa_tab = ado_table_open("GVOOPSPA", false);
    aparm_tab = ado_table_open("GVOAPARM", false);
    // open_parm_tables() normally sets this; here it is done by hand, on the only row of the
    // table.
    parmsatz = aparm_tab.get();
    EXPECT_EQ(om_parms_of(1).cnr, cnr);
    EXPECT_EQ(cnr_obs_of_parameter_set(), cnr);
    // Cleared before the table it points to is destroyed. Both tables are dropped before env goes
    // out of scope and takes the database with it.
    parmsatz = nullptr;
    aparm_tab.reset();
    opspa_tab.reset();
  }
}

TEST_F(ParameterTables, UnknownParameterSetFallsBackToTheFirstRowWithAMessage) {
  TestEnv env{TestEnv::with_schema, run_rows};
  parmsatz_name = "foo";
  init_messages();
  open_parm_tables();
  // NORM was inserted second but has key 1, so "first row" means first in key order.
  EXPECT_EQ(parmsatz->string_value("PARMSATZ"), "NORM");
  EXPECT_EQ(cnr_obs_of_parameter_set(), 10);
  // One entry is there from init_messages(), hence the complaint is the second, at index 1. The
  // requested name is kept in parmsatz_name although another set is in use.
  ASSERT_EQ(msg_list.size(), 2u);
  EXPECT_EQ(msg_list[1], "  1: parameter set foo not found; using NORM");
  EXPECT_EQ(parmsatz_name, "foo");
  EXPECT_TRUE(parm_ok);
}

TEST_F(ParameterTables, ConfirmedSevereMessageAbortsTheRun) {
  TestEnv env{TestEnv::with_schema, run_rows};
  // Set by hand in place of a severe message that the user confirmed. The tables themselves are
  // complete, so this flag alone makes the opening end with run_abort.
  abbruch = true;
  open_parm_tables();
  EXPECT_TRUE(run_abort);
  EXPECT_FALSE(parm_ok);
  bool aborted = false;
  check_pause(aborted);
  EXPECT_TRUE(aborted);
}

// Grassland is optional: the user sees the box, but the error goes no further and the run opens
// without the table.
TEST_F(ParameterTables, MissingGrasslandTableIsAbsentAfterItsBox) {
  TestEnv env{TestEnv::with_schema, std::string(run_rows) + "drop table GVOGRAS;"};
  open_parm_tables();
  EXPECT_EQ(gras_tab, nullptr);
  EXPECT_NE(opspa_tab, nullptr);
  EXPECT_TRUE(parm_ok);
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].text, "table GVOGRAS or INDEX on ITEM_IX missing");
}

// Unlike the grassland table, this one is required: the error leaves open_parm_tables() with
// parm_ok still false. Whatever was opened before it is closed by clean() in TearDown().
TEST_F(ParameterTables, MissingMainTableIsPassedOnAfterOneRetry) {
  TestEnv env{TestEnv::with_schema, std::string(run_rows) + "drop table GVOMINDG;"};
  EXPECT_THROW(open_parm_tables(), ado_table_error);
  EXPECT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_FALSE(parm_ok);
}

// Here the caller gets the error without a box, and its text must name the table, since nothing
// else tells the user which one is missing.
TEST_F(ParameterTables, MissingParameterSetTableIsTheDatabaseError) {
  TestEnv env{TestEnv::with_schema, "drop table GVOAPARM;"};
  try {
    open_parm_tables();
    ADD_FAILURE() << "no error";
  } catch (const gorvo::platform::db_error& e) {
    EXPECT_NE(std::string(e.what()).find("GVOAPARM"), std::string::npos);
  }
  EXPECT_TRUE(env.dialogs().log().empty());  // opened without messages
}

}  // namespace
