// Lab analyses of sample-specific manures: numbering per data set, the sample
// tag from the material's full name, the link to exactly one measure, and the
// window that stores and links them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <string>
#include <variant>

#include "platform/db.h"
#include "platform/dialogs.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "workbench/om_result.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// Checks how a lab analysis of a manure goes from typed text into gvo_sldat and from there into
// the SPEC column of one gvo_madat row. The first tests call the functions behind the window
// directly; the later ones drive Tfrm_om_result through its boxes, grid and buttons and then read
// the database back. Calls that can be refused answer with a message text, and the tests pair that
// answer with a check that no row was stored or linked. Each test builds its own TestEnv first,
// because the functions and the window work on the database it sets up.
const char* const rows =
    "insert into GVOOPSPA (ITEM_IX, NAME, OD) values (1, 'Guelle#3', 1),"
    " (2, 'a very long name of a cattle slurry sample#12', 1), (3, 'straw', 0), (4, 'slurry#x', 1),"
    " (5, 'slurry#', 1);"
    "insert into gvo_madat (KEY, FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT) values"
    " (1, 'T', 1, 0, '2001-04-01', 3, 1, 0, 20), (2, 'T', 1, 0, '2001-04-01', 3, 1, 0, 20);";

// An entry that is accepted as it stands; only the manure's id varies. It mixes a decimal comma
// ("8,5") with decimal points, so both spellings are read.
lab_entry analysis(const char* ops_id) { return {ops_id, "8,5", "0.4", "3.5", "01.04.2001"}; }

// Reads the first value of any query as an integer, so it also serves for a single column such as
// STX. The query must yield a row, since the result is dereferenced unchecked.
long long count(const char* sql) { return platform::main_db().query_value(sql)->integer(); }

TEST(LabData, SampleTagIsTheDigitAfterTheFirstHashOfTheFullName) {
  TestEnv env{TestEnv::with_schema, rows};
  EXPECT_EQ(std::get<int>(sample_tag(env.db(), 1)), 3);
  // Past the listing's 25 characters, and one character as the run compares it.
  EXPECT_EQ(std::get<int>(sample_tag(env.db(), 2)), 1);
  // Item 3 has no "#", item 4 has a letter after it, item 5 ends with it, and item 9 does not
  // exist. Each must give the message alternative.
  for (long long no_tag : {3, 4, 5, 9})
    EXPECT_TRUE(std::holds_alternative<std::string>(sample_tag(env.db(), no_tag))) << no_tag;
}

TEST(LabData, AnalysesAreNumberedPerDataSetAndStoredInPerCentWithIsoDates) {
  TestEnv env{TestEnv::with_schema, rows};
  const auto db = env.db();
  EXPECT_EQ(std::get<long long>(save_lab_analysis(db, "T", analysis("1"))), 1);
  // Blanks around the id are ignored. The number is 2 because data set T already holds one
  // analysis, while U below starts again at 1.
  EXPECT_EQ(std::get<long long>(save_lab_analysis(db, "T", analysis(" 2 "))), 2);
  EXPECT_EQ(std::get<long long>(save_lab_analysis(db, "U", analysis("1"))), 1);
  auto c = db.query("select DATUM, TS_GEHALT, NT_GEHALT, CT_GEHALT, ops_id, STX from gvo_sldat"
                    " where fname = 'T' and rec_nr = 1");
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.as_string(0), "2001-04-01");
  EXPECT_EQ(c.as_double(1), 8.5);
  EXPECT_EQ(c.as_double(2), 0.4);
  EXPECT_EQ(c.as_double(3), 3.5);
  EXPECT_EQ(c.as_int(4), 1);
  EXPECT_EQ(c.as_int(5), 3);
  // Record 2 belongs to item 2, whose name ends in "#12": the stored tag is 1, not 12.
  EXPECT_EQ(count("select STX from gvo_sldat where fname = 'T' and rec_nr = 2"), 1);
}

TEST(LabData, BoxesThatAreNoNumberOrDateAndTagsThatAreNoDigitStoreNothing) {
  TestEnv env{TestEnv::with_schema, rows};
  // Each copy gets one spoiled box, so a refusal can only come from that box. The date is spoiled
  // by its ISO form, as the box takes day.month.year.
  lab_entry dm = analysis("1"), date = analysis("1"), inf = analysis("1"), empty = analysis("1");
  dm.dm_content = "?";
  date.reference_date = "2001-04-01";
  inf.c_content = "inf";
  empty.n_content = "";
  for (const auto& e : {dm, date, inf, empty, analysis("x"), analysis("3"), analysis("4"), analysis("9")}) {
    auto r = save_lab_analysis(env.db(), "T", e);
    EXPECT_TRUE(std::holds_alternative<std::string>(r)) << e.ops_id << " " << e.dm_content;
  }
  EXPECT_EQ(count("select count(*) from gvo_sldat"), 0);
}

TEST(LabData, SelectLinksExactlyTheChosenMeasure) {
  TestEnv env{TestEnv::with_schema, rows};
  const auto db = env.db();
  EXPECT_EQ(link_lab_analysis(db, 2, std::nullopt), std::string(no_analysis_chosen_text));
  EXPECT_TRUE(link_lab_analysis(db, 99, 1).has_value());
  // Both refusals above, no analysis chosen and no measure 99, must leave the table untouched.
  EXPECT_EQ(count("select count(*) from gvo_madat where SPEC is not null"), 0);
  // An empty result means success. No analysis has been stored in this test, so the link is made
  // from the number alone.
  EXPECT_FALSE(link_lab_analysis(db, 2, 1));
  EXPECT_EQ(db.query_value("select group_concat(KEY) from gvo_madat where SPEC = '1'")->text(), "2");
}

// The window on the second of two slurry measures of one day.
TEST(LabDataWindow, SavesAnAnalysisAndLinksTheChosenRowToItsMeasureOnly) {
  TestEnv env{TestEnv::with_schema, rows};
  Tfrm_om_result w;
  // Measure 2 uses item 1 'Guelle#3' through WERT1, which gives the id "1" and the tag "3" in the
  // window.
  ASSERT_TRUE(w.prepare(2));
  EXPECT_EQ(w.Edit5->text(), "1");
  EXPECT_EQ(w.Edit4->text(), "01.04.2001");
  EXPECT_EQ(w.stx_label->text(), "3");
  EXPECT_EQ(w.Edit1->text(), "?");
  EXPECT_EQ(w.DBGrid1->rowCount(), 0);

  // "?" left in a content box: a message and nothing stored.
  w.Button1->click();
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_NE(env.dialogs().log()[0].text.find("DM-content"), std::string::npos);
  EXPECT_EQ(count("select count(*) from gvo_sldat"), 0);

  w.Edit1->setText("7,5");
  w.Edit2->setText("4.8");
  w.Edit3->setText("38");
  w.Edit4->setText("20.03.2001");
  gorvo::test::screenshot(w);
  w.Button1->click();
  w.Edit4->setText("25.03.2001");
  w.Button1->click();
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet2);
  ASSERT_EQ(w.DBGrid1->rowCount(), 2);
  EXPECT_EQ(w.DBGrid1->item(0, 0)->text(), "1");
  // The grid shows the date as day.month.year, though it is stored in ISO form.
  EXPECT_EQ(w.DBGrid1->item(1, 2)->text(), "25.03.2001");

  // "select" without a chosen row: a message and no link.
  env.dialogs().clear_log();
  w.show();
  w.Button2->click();
  EXPECT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(count("select count(*) from gvo_madat where SPEC is not null"), 0);
  EXPECT_TRUE(w.isVisible());

  // Row 1 is the second analysis, number 2. Together with measure 2 that gives "2:2" below, and
  // measure 1 of the same day stays unlinked.
  w.DBGrid1->selectRow(1);
  gorvo::test::screenshot(w, "table");
  w.Button2->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(env.db().query_value("select group_concat(KEY || ':' || SPEC) from gvo_madat where SPEC is not null")
                ->text(),
            "2:2");
}

TEST(LabDataWindow, AMeasureThatIsGoneGivesAMessage) {
  TestEnv env{TestEnv::with_schema, rows};
  Tfrm_om_result w;
  EXPECT_FALSE(w.prepare(42));
  EXPECT_EQ(env.dialogs().log().size(), 1u);
}

TEST(LabDataWindow, OnTheDemoPlotTheCattleSlurryMeasureLinksToLabRowOne) {
  TestEnv env{TestEnv::with_schema, TestEnv::demo_rows()};
  // The key is looked up by the measure's manure name, so the test does not depend on how the demo
  // rows are numbered.
  const long long key = env.db()
                            .query_value("select m.KEY from gvo_madat m join GVOOPSPA o on o.ITEM_IX = m.WERT1"
                                         " where m.FNAME = 'DEMO_' and m.MACODE = 3 and o.NAME = 'cattle slurry#1'")
                            ->integer();
  open_om_result(key, nullptr);
  ASSERT_NE(frm_om_result, nullptr);
  Tfrm_om_result& w = *frm_om_result;
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet1);
  EXPECT_EQ(w.stx_label->text(), "1");
  EXPECT_EQ(w.Edit4->text(), "15.10.2008");
  ASSERT_EQ(w.DBGrid1->rowCount(), 1);
  // The window opens on the entry page, so the test turns to the table page before choosing a row.
  w.PageControl1->setCurrentWidget(w.TabSheet2);
  w.DBGrid1->selectRow(0);
  w.Button2->click();
  EXPECT_EQ(env.db().query_value("select SPEC from gvo_madat where KEY = ?", {key})->text(), "1");
  EXPECT_EQ(count("select count(*) from gvo_madat where SPEC is not null"), 1);

  // A measure that is gone: a message, and the window is not left open on
  // the boxes of the last one.
  open_om_result(key, nullptr);
  EXPECT_TRUE(w.isVisible());
  open_om_result(-1, nullptr);
  EXPECT_FALSE(w.isVisible());
  // The window is held by a global pointer and would outlive this test's database. Clearing the
  // pointer as well keeps later code from using a deleted window.
  delete frm_om_result;
  frm_om_result = nullptr;
}

}  // namespace
