// The SQL console: the output clause and its text files, the statement
// rules of a script, the history, the "$" parameters, the table editor it
// opens and the export of its grid.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frame/workbench_services.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/settings.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "widgets/grid_export.h"
#include "widgets/table_model.h"
#include "workbench/sql_console.h"
#include "workbench/table_editor.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;
using gorvo::test::TestEnv;

namespace {

// Tests the SQL console in two layers: first the free functions that take a script apart and
// format its output, then the window, where run() puts a script in the memo and clicks the button.
// Results are read from the grid, the database, the text files in the data path and the message
// boxes logged by env.dialogs(). Answers to dialogs are queued before the click that opens them.
// Where a test runs several scripts in a loop and looks at the boxes, it clears the log first, so
// that a box belongs to one script.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

// ---- the parts without a window ------------------------------------------------

TEST(SqlSeparators, PiecesBetweenMarksAfterTheBlank) {
  // The blank always takes index 0, so the number in a totxt;N clause picks the Nth piece between
  // the marks: for "!,!;!" 1 is the comma and 2 the semicolon.
  EXPECT_EQ(sql_separators("!,!"), (std::vector<std::string>{" ", ","}));
  EXPECT_EQ(sql_separators("!,!;!"), (std::vector<std::string>{" ", ",", ";"}));
  EXPECT_EQ(sql_separators(""), (std::vector<std::string>{" "}));
  EXPECT_EQ(sql_separators("!\t!"), (std::vector<std::string>{" ", "\t"}));
}

TEST(OutputClause, TakenOutOfTheStatementWithTheFileInTheDataPath) {
  struct row {
    const char* statement;
    char mode;
    int number;
    const char* file;
    const char* rest;
  };
  // The keyword, mark, number and the blank after them are removed, and the file name is
  // overwritten with blanks of its own length. In the second row "/tmp/out.csv" leaves 12, which
  // with the blank on either side makes 14 before "where". A relative name gets the data path in
  // front, an absolute one stays, and a clause without a mark reports mode '?' and number 0.
  for (row r : {row{"select a from t totxt*12 plots.txt", '*', 12, "/d/plots.txt", "select a from t          "},
                row{"select a from t TOTXT;1 /tmp/out.csv where 1", ';', 1, "/tmp/out.csv", "select a from t              where 1"},
                row{"select a totxt;2 o.txt\nfrom t", ';', 2, "/d/o.txt", "select a      \nfrom t"},
                row{"select a totxt x.txt", '?', 0, "/d/x.txt", "select a      "}}) {
    std::string statement = r.statement;
    output_clause c = take_output_clause(statement, "/d/");
    EXPECT_TRUE(c.given) << r.statement;
    EXPECT_EQ(c.mode, r.mode) << r.statement;
    EXPECT_EQ(c.number, r.number) << r.statement;
    EXPECT_EQ(c.file, r.file) << r.statement;
    EXPECT_EQ(statement, r.rest) << r.statement;
  }
  std::string plain = "select 1";
  EXPECT_FALSE(take_output_clause(plain, "/d/").given);
  EXPECT_EQ(plain, "select 1");
  // A clause that is started must be complete: a number that does not parse throws, and so does a
  // missing file name below.
  std::string bad = "select 1 totxt;x1 f.txt";
  EXPECT_THROW(take_output_clause(bad, "/d/"), std::runtime_error);
  std::string nameless = "select 1 totxt;1 ";
  EXPECT_THROW(take_output_clause(nameless, "/d/"), std::runtime_error);
}

TEST(OutputClause, LinesPadWithAtMostTenBlanksNeverCutAndSkipIx) {
  output_clause fixed;
  fixed.mode = '*';
  fixed.number = 12;
  const std::vector<std::string> seps = sql_separators("!,!;!");
  // In '*' mode the number is a column width and values are right-aligned. "DEMO_" gets 12 - 5 = 7
  // blanks; "1" would need 11 but gets the maximum of 10. The IX column is dropped whatever its
  // case.
  EXPECT_EQ(output_line({{"fname", "DEMO_"}, {"IX", "k"}, {"snr", "1"}}, fixed, seps),
            "       DEMO_" + std::string(10, ' ') + "1");
  fixed.number = 6;
  // Ten characters in a width of 6 are written whole, so a wide value shifts the line instead of
  // losing digits.
  EXPECT_EQ(output_line({{"x", "123456.789"}}, fixed, seps), "123456.789");

  output_clause separated;
  separated.mode = ';';
  separated.number = 1;
  // A skipped ix leaves no stray separator, whether it comes last, as here, or first, as in the
  // next check. An empty value still keeps its place, hence the comma at the end there.
  EXPECT_EQ(output_line({{"fname", "DEMO_"}, {"snr", "1"}, {"ix", "k"}}, separated, seps), "DEMO_,1");
  EXPECT_EQ(output_line({{"ix", "k"}, {"fname", "DEMO_"}, {"snr", ""}}, separated, seps), "DEMO_,");
  separated.number = 2;
  EXPECT_EQ(output_line({{"a", "1"}, {"b", "2"}}, separated, seps), "1;2");
  separated.number = 0;
  EXPECT_EQ(output_line({{"a", "1"}, {"b", "2"}}, separated, seps), "1 2");
  separated.number = 3;
  // The list ends at index 2, so 3 is rejected even though a single value needs no separator.
  EXPECT_THROW(output_line({{"a", "1"}}, separated, seps), std::runtime_error);
}

TEST(DataChange, AWordInsideANameCountsToo) {
  // The search ignores case and word boundaries: "select updated" counts because of the "update"
  // inside it. Such statements are executed as changes and fill no grid.
  for (const char* s : {"insert into t values (1)", "select updated from t", "DELETE FROM t", "drop table x",
                        "select a into b", "edit_table t"})
    EXPECT_TRUE(is_data_change(s)) << s;
  EXPECT_FALSE(is_data_change("select fname from gvo_fxdat"));
}

TEST(ScriptParameters, WholeNamesFoundAndReplacedIgnoringCase) {
  // Names come in order of first appearance and in their first spelling, so $A adds nothing after
  // $a. A "$" with no name behind it is ignored.
  EXPECT_EQ(parameter_names({"select * from t where x=$a", "and y = $ab and z=$A", "$b_1,$ alone"}),
            (std::vector<std::string>{"$a", "$ab", "$b_1"}));
  const std::vector<std::pair<std::string, std::string>> values{{"$a", "1"}, {"$AB", "'two'"}};
  // Replacing $a inside $ab would give "1b"; only whole names are matched. $abc has no value in
  // the list and stays as it is.
  EXPECT_EQ(substitute_parameters("x=$a and y=$ab and z=$A, $abc $", values), "x=1 and y='two' and z=1, $abc $");
}

// ---- the window ------------------------------------------------------------------

class SqlConsole : public ::testing::Test {
 protected:
  SqlConsole() {
    // The workbench is shared by the tests of this program, so its old path is kept here and put
    // back by the destructor. Otherwise a later test would write into this one's directory.
    previous_path_ = workbench().gvodpath();
    workbench().set_gvodpath(env.data_path());
  }
  ~SqlConsole() override { workbench().set_gvodpath(previous_path_); }

  void run(const std::string& script) {
    form.Memo1->setPlainText(QString::fromStdString(script));
    form.Button1->click();
  }
  // Dialogs such as the file chooser are logged too. Leaving them out lets a test take an empty
  // list to mean that no message was shown.
  std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const auto& b : env.dialogs().log())
      if (!b.is_dialog) out.push_back(b.text);
    return out;
  }
  std::string cell(int row, int col) { return form.Query1->index(row, col).data().toString().toStdString(); }

  TestEnv env{TestEnv::with_schema,
              "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ) values ('DEMO_', 1, 0, 'loess plot');"
              "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ) values ('DEMO_', 2, 0, NULL);"};
  Tsql_form form;

 private:
  std::string previous_path_;
};

TEST_F(SqlConsole, StatementsSplitOnlyAtAnExactGoAndADropFailureIsForgiven) {
  struct row {
    const char* script;
    const char* grid;  // first cell of the grid, "" when empty
    bool error;
  };
  // Only a lower-case "go" on its own line separates statements, so with "GO" the text is run as
  // one statement and fails. A failed "drop table" is passed over when it is in lower case and
  // more statements follow; in capitals, or as the last statement, it is reported. A line starting
  // with an apostrophe is a comment.
  for (row r : {row{"select 1\ngo\nselect 2", "2", false}, row{"select 1\nGO\nselect 2", "", true},
                row{"drop table nope\ngo\nselect 1", "1", false}, row{"DROP TABLE nope\ngo\nselect 1", "", true},
                row{"' a comment\n\n  select 3  \n", "3", false}, row{"drop table nope", "", true}}) {
    env.dialogs().clear_log();
    run(r.script);
    EXPECT_EQ(form.Query1->rowCount() > 0 ? cell(0, 0) : std::string(), r.grid) << r.script;
    EXPECT_EQ(!boxes().empty(), r.error) << r.script;
  }
}

// A statement that never returns ends the test program with a message
// instead of holding the suite until its time-out.
class hang_guard {
 public:
  explicit hang_guard(std::string what) : what_(std::move(what)) {
    // Started in the constructor body, when the mutex, the condition and the flag it uses already
    // exist.
    thread_ = std::thread([this] {
      std::unique_lock lock(m_);
      // The predicate covers a notification sent before the wait began as well as a wake-up
      // without cause. The wait is false only if done_ is still unset after 30 seconds.
      if (!cv_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) {
        std::fprintf(stderr, "the SQL console did not return from: %s\n", what_.c_str());
        // The main thread is still inside the statement, so the process ends at once, without
        // destructors or exit handlers.
        std::_Exit(1);
      }
    });
  }
  ~hang_guard() {
    {
      // The flag is set under the lock so that the waiting thread cannot miss it between its check
      // and its sleep. The block ends before join(), because that thread needs the lock to wake
      // up.
      std::lock_guard lock(m_);
      done_ = true;
    }
    cv_.notify_one();
    // Destroying a thread that has not been joined would terminate the program.
    thread_.join();
  }

 private:
  std::string what_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// Statements that are neither queries nor data-change words: each returns,
// does what it says, and tells a failure.
TEST_F(SqlConsole, StatementsWithoutRowsRunAsChangesAndReturn) {
  auto count = [&](const std::string& sql) { return env.db().query_value(sql)->integer(); };
  struct row {
    const char* script;
    const char* check;  // a query giving 1 when the statement took effect
    bool error;
  };
  // The rows build on each other and must keep their order: t1 from the first is altered by the
  // third, and the user_version of 7 is read again after the loop. Where the check is just "select
  // 1" there is nothing to look up, and only the return and the message count.
  for (row r : {row{"create table t1 (a integer)", "select count(*) from sqlite_master where name = 't1'", false},
                row{"CREATE INDEX i1 ON gvo_fxdat (SBEZ)", "select count(*) from sqlite_master where name = 'i1'", false},
                row{"alter table t1 add column b text", "select count(*) from pragma_table_info('t1') where name = 'b'",
                    false},
                row{"vacuum", "select 1", false},
                row{"analyze", "select count(*) > 0 from sqlite_master where name = 'sqlite_stat1'", false},
                row{"pragma user_version = 7", "select user_version = 7 from pragma_user_version", false},
                row{"begin\ngo\nupdate gvo_fxdat set SBEZ = 'in tx' where SNR = 1\ngo\ncommit",
                    "select count(*) from gvo_fxdat where SBEZ = 'in tx'", false},
                row{"create table bad (", "select 1", true}}) {
    env.dialogs().clear_log();
    {
      // The inner block ends the guard right after run(), so the 30 seconds cover the script alone
      // and not the checks.
      hang_guard guard(r.script);
      run(r.script);
    }
    EXPECT_EQ(count(r.check), 1) << r.script;
    EXPECT_EQ(!boxes().empty(), r.error) << r.script;
  }
  // A statement about the database that gives rows is shown.
  run("pragma user_version");
  ASSERT_EQ(form.Query1->rowCount(), 1);
  EXPECT_EQ(cell(0, 0), "7");
}

// A transaction the script leaves open is rolled back at its end, with a
// note, so the program's own writes on the connection go on as before.
TEST_F(SqlConsole, ATransactionLeftOpenIsRolledBackAndTheProgramWritesOn) {
  // In SQLite a savepoint outside a transaction opens one, so the second script leaves the same
  // state as "begin". The third also fails midway, with the transaction still open.
  for (const char* script : {"begin\ngo\nupdate gvo_fxdat set SBEZ = 'lost' where SNR = 1",
                             "savepoint s1\ngo\nupdate gvo_fxdat set SBEZ = 'lost' where SNR = 1",
                             "begin\ngo\nupdate gvo_fxdat set SBEZ = 'lost' where SNR = 1\ngo\nupdate nope set x = 1"}) {
    env.dialogs().clear_log();
    {
      hang_guard guard(script);
      run(script);
    }
    // One box even for the script that also failed. The assertion protects the access to
    // boxes()[0] as well.
    ASSERT_EQ(boxes().size(), 1u) << script;
    EXPECT_NE(boxes()[0].find("rolled back"), std::string::npos) << boxes()[0];
    EXPECT_EQ(env.db().query_value("select SBEZ from gvo_fxdat where SNR = 1")->text(), "loess plot") << script;
    platform::transaction t(env.db());
    env.db().exec("update gvo_fxdat set SBEZ = 'program' where SNR = 2");
    t.commit();
    EXPECT_EQ(env.db().query_value("select SBEZ from gvo_fxdat where SNR = 2")->text(), "program") << script;
  }
  // The failure of the last script is told together with the rollback.
  EXPECT_NE(boxes()[0].find("nope"), std::string::npos) << boxes()[0];
  // With no transaction open there is nothing to roll back and the note is empty.
  EXPECT_EQ(end_script_transaction(env.db()), "");
}

TEST_F(SqlConsole, DataChangeIsExecutedAndTicked) {
  run("update gvo_fxdat set SBEZ = 'x' where SNR = 2");
  EXPECT_TRUE(form.CheckBox1->isChecked());
  EXPECT_EQ(env.db().query_value("select SBEZ from gvo_fxdat where SNR = 2")->text(), "x");
  // A column name holding "update" counts as data change: executed, nothing shown.
  run("select 1 as updated");
  EXPECT_TRUE(form.CheckBox1->isChecked());
  EXPECT_EQ(form.Query1->rowCount(), 0);
  run("select fname from gvo_fxdat");
  // The tick follows the last script, so a plain query takes it away again.
  EXPECT_FALSE(form.CheckBox1->isChecked());
  EXPECT_EQ(form.Query1->rowCount(), 2);
  gorvo::test::screenshot(form);
}

TEST_F(SqlConsole, TheElevenththScriptDropsTheOldest) {
  for (int i = 1; i <= 11; ++i) run("select " + std::to_string(i));
  // Entries are numbered from 1 to 10 and slot 0 stays empty. After eleven scripts entry n holds
  // "select n+1", so entry 1 is "select 2" and "select 1" is gone.
  EXPECT_EQ(form.mem_id, 10);
  EXPECT_EQ(form.Label1->text(), "10");
  for (int entry = 1; entry <= 10; ++entry)
    EXPECT_EQ(form.memos[static_cast<size_t>(entry)], (std::vector<std::string>{"select " + std::to_string(entry + 1)}));
  EXPECT_TRUE(form.memos[0].empty());
  // Up goes back to an older script, from entry 10 to 9. Of the two clicks down, the first returns
  // to 10 and the second stays there, as nothing newer exists.
  form.UpDown1_up->click();
  EXPECT_EQ(form.Label1->text(), "9");
  EXPECT_EQ(form.Memo1->toPlainText(), "select 10");
  form.UpDown1_down->click();
  form.UpDown1_down->click();
  EXPECT_EQ(form.Label1->text(), "10");
  EXPECT_EQ(form.Memo1->toPlainText(), "select 11");
}

TEST_F(SqlConsole, TotxtWritesFixedWidthOrSeparatedFilesAndNothingForAChange) {
  run("select fname, snr, 'k' as ix from gvo_fxdat order by snr totxt*12 plots.txt");
  EXPECT_EQ(file_text(env.data_path() + "plots.txt"),
            "       DEMO_" + std::string(10, ' ') + "1\n       DEMO_" + std::string(10, ' ') + "2\n");
  run("select 123456.789 as v totxt*6 wide.txt");
  EXPECT_EQ(file_text(env.data_path() + "wide.txt"), "123456.789\n");

  settings::write_string(settings::gorvo_key, "sql_deli", "!,!;!");
  // The form was built before this setting was written, so the list has to be read again before
  // totxt;2 can mean the semicolon.
  form.read_separators();
  run("select fname, snr from gvo_fxdat order by snr totxt;2 " + env.path("abs.csv"));
  EXPECT_EQ(file_text(env.path("abs.csv")), "DEMO_;1\nDEMO_;2\n");

  run("select fname from gvo_fxdat where snr = 99 totxt;1 empty.csv");
  // A query without rows still creates its file, with nothing in it. For the change further down
  // no file appears, although the update itself is carried out.
  EXPECT_TRUE(file_exists(env.data_path() + "empty.csv"));
  EXPECT_EQ(file_text(env.data_path() + "empty.csv"), "");

  run("update gvo_fxdat set SBEZ = 'y' totxt;1 changed.csv");
  EXPECT_FALSE(file_exists(env.data_path() + "changed.csv"));
  EXPECT_EQ(env.db().query_value("select count(*) from gvo_fxdat where SBEZ = 'y'")->integer(), 2);
}

TEST_F(SqlConsole, SevenParametersFillAGrowingGridAndAreSubstituted) {
  const std::string file = env.path("params.sql");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the dialog picks it.
  std::ofstream(file) << "select * from gvo_fxdat\nwhere snr = $a or snr = $ab\n-- $c $d $e $f $G\n";
  env.dialogs().answer_next([file](const platform::shown_box&, QDialog* d) {
    platform::select_file(*qobject_cast<QFileDialog*>(d), file);
    return platform::answer::ok;
  });
  form.Button3->click();
  // $a, $ab, $c, $d, $e, $f and $G make seven; the last one lands in row 6 with its capital kept.
  ASSERT_EQ(form.var_count, 7);
  ASSERT_GE(form.StringGrid1->rowCount(), 7);
  EXPECT_EQ(form.StringGrid1->item(6, 0)->text(), "$G");
  // The grid takes ownership of the item.
  form.StringGrid1->setItem(0, 1, new QTableWidgetItem("1"));
  form.StringGrid1->setItem(1, 1, new QTableWidgetItem("2"));
  form.Button2->click();
  EXPECT_EQ(form.Memo1->toPlainText().split('\n').at(1), "where snr = 1 or snr = 2");
  // The script before the substitution went into the history.
  EXPECT_EQ(form.memos[1].at(1), "where snr = $a or snr = $ab");
  form.Button5->click();
  EXPECT_EQ(form.var_count, 0);
  EXPECT_TRUE(form.StringGrid1->item(0, 0)->text().isEmpty());
  gorvo::test::screenshot(form, "parameters");
}

TEST_F(SqlConsole, ASavedScriptLoadsUnchanged) {
  // The lines hold what a careless save or load would alter: an apostrophe comment, leading
  // blanks, an empty line and a letter outside ASCII.
  const std::vector<std::string> script{"' plots of the demo", "select fname, snr", "  from gvo_fxdat", "go", "",
                                        "select ümlaut_free from t"};
  form.set_script(script);
  const std::string file = env.path("saved.sql");
  auto choose = [&](const std::string& path) {
    env.dialogs().answer_next([path](const platform::shown_box&, QDialog* d) {
      platform::select_file(*qobject_cast<QFileDialog*>(d), path);
      return platform::answer::ok;
    });
  };
  choose(env.path("saved"));  // the extension is added
  form.Button4->click();
  ASSERT_TRUE(file_exists(file));
  // The memo is overwritten first, so the comparison at the end can only succeed if the script
  // really came from the file.
  form.set_script({" "});
  choose(file);
  form.Button3->click();
  EXPECT_EQ(form.script_lines(), script);
}

TEST_F(SqlConsole, EditTableOpensTheModalEditorOnTheTrimmedName) {
  bool seen = false;
  // This runs inside run(), while the modal editor is open. It returns an answer, so the ASSERT
  // macros cannot be used in it; it checks with EXPECT and leaves early if the dialog is of
  // another type.
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* editor = qobject_cast<Tftabed*>(d);
    EXPECT_NE(editor, nullptr);
    if (!editor) return platform::answer::cancel;
    seen = true;
    EXPECT_TRUE(editor->waitmode);
    EXPECT_EQ(editor->windowTitle(), "table ready to edit");
    EXPECT_EQ(editor->ADOTable1->tableName(), "gvo_fxdat");
    EXPECT_TRUE(editor->ADOTable1->keyed_by_rowid());
    sql_table_model& m = *editor->ADOTable1;
    const int sbez = m.record().indexOf("SBEZ");
    // The search has no upper bound and relies on the fixture's row with SNR 2.
    int row = 0;
    while (m.record(row).value("SNR").toInt() != 2) ++row;
    EXPECT_TRUE(m.setData(m.index(row, sbez), "edited"));
    gorvo::test::screenshot(*editor);
    editor->Button1->click();
    return platform::answer::ok;
  });
  // The blanks and the line break after the name must not become part of it.
  run("edit_table gvo_fxdat   \n");
  ASSERT_TRUE(seen);
  // The editor object outlives its modal run, with waitmode switched off again.
  ASSERT_NE(ftabed, nullptr);
  EXPECT_FALSE(ftabed->waitmode);
  EXPECT_EQ(env.db().query_value("select SBEZ from gvo_fxdat where SNR = 2")->text(), "edited");
  EXPECT_EQ(env.db().query_value("select SBEZ from gvo_fxdat where SNR = 1")->text(), "loess plot");
  EXPECT_TRUE(boxes().empty());

  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* editor = qobject_cast<Tftabed*>(d);
    // A view opens in the same editor, but its cells cannot be edited.
    EXPECT_TRUE(editor && editor->ADOTable1->is_view());
    if (editor) {
      EXPECT_FALSE(editor->ADOTable1->flags(editor->ADOTable1->index(0, 0)) & Qt::ItemIsEditable);
    }
    return platform::answer::ok;
  });
  run("edit_table rsltobj");
  run("edit_table no_such_table");
  // The two editors opened before are dialogs and do not count here, so the one box is the message
  // about the missing table.
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find("no_such_table"), std::string::npos);
}

TEST_F(SqlConsole, TheExportHoldsTitlesNumberAndTextCells) {
  run("select fname, snr from gvo_fxdat order by snr");
  const std::string file = env.path("grid.xlsx");
  std::string opened;
  auto saved_opener = grid_export_opener();
  grid_export_opener() = [&](const std::string& path) { opened = path; };
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    EXPECT_EQ(dialog->selectedFiles().value(0).toStdString(), env.data_path() + "grid.xlsx");
    platform::select_file(*dialog, file);
    return platform::answer::ok;
  });
  form.Button6->click();
  grid_export_opener() = saved_opener;
  EXPECT_EQ(opened, file);
  // An xlsx file is a zip archive; "unzip -p" writes one part of it to standard output, so the
  // tool must be installed.
  auto unzip = [&](const char* part) {
    QProcess p;
    p.start("unzip", {"-p", QString::fromStdString(file), part});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().toStdString();
  };
  const std::string sheet = unzip("xl/worksheets/sheet1.xml");
  const std::string strings = unzip("xl/sharedStrings.xml");
  // Row 1 holds the titles, so the first record is in row 2. The number stands in the cell itself,
  // while the text cell A2 is marked t="s" and refers to the shared strings.
  EXPECT_NE(sheet.find("<c r=\"B2\"><v>1</v></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"A2\" t=\"s\">"), std::string::npos) << sheet;
  // Taken from the grid instead of written out, so the check follows the spelling the grid shows.
  const std::string snr_title = form.Query1->headerData(1, Qt::Horizontal).toString().toStdString();
  for (const std::string& text : {std::string("<t>fname</t>"), "<t>" + snr_title + "</t>", std::string("<t>DEMO_</t>")})
    EXPECT_NE(strings.find(text), std::string::npos) << strings;
}

TEST_F(SqlConsole, AnUnattendedExportOpensNothing) {
  run("select fname from gvo_fxdat");
  int opened = 0;
  auto saved_opener = grid_export_opener();
  grid_export_opener() = [&](const std::string&) { ++opened; };
  // Set before the click, since the export must find the mode when it decides whether to open the
  // file. The queued answer still serves the file dialog, so the file is written and only the
  // opening is left out.
  platform::set_unattended(true);
  const std::string file = env.path("quiet.xlsx");
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    platform::select_file(*qobject_cast<QFileDialog*>(d), file);
    return platform::answer::ok;
  });
  form.Button6->click();
  grid_export_opener() = saved_opener;
  EXPECT_TRUE(file_exists(file));
  EXPECT_EQ(opened, 0);
}

}  // namespace
