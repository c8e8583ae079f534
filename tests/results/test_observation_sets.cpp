// "Measurements for Simulation": the key of a value handed to runs, the
// generated request dates, the averaged raw values, the hand-over to the
// run's table and the schemes, as functions and through the window's
// controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QAbstractItemModel>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "results/observation_sets.h"
#include "results/observation_window.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "command_line/run_lines.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;
using gorvo::test::TestEnv;

namespace {

// Checks the chain that supplies a run with measured values, first by direct calls and then
// through the controls of Tmw_modul. Raw rows in gvo_mvdat are averaged by use_for_run into the
// staging table gvo_mhdat, where add_requests also puts rows for generated dates, and
// hand_over_to_run carries the staging rows into gvo_msdat, the table of the run. The text built
// by measure_key is what joins these steps: equal keys are skipped while staging and replaced at
// the hand-over. Schemes keep request settings in gvo_obsch and gvo_obslt so that they can be
// turned into staging rows later. Each test builds its own TestEnv, so no rows pass from one test
// to the next.
QDate d(int day, int month, int year) { return QDate(year, month, day); }

// Turns the dates into text so that a failed comparison prints days a reader can recognise; the
// expected lists in dates_case use the same dd.MM.yyyy form.
std::vector<std::string> texts(const std::vector<QDate>& dates) {
  std::vector<std::string> out;
  for (const QDate& x : dates) out.push_back(x.toString("dd.MM.yyyy").toStdString());
  return out;
}

// The plot's two numbers stand next to each other and the date loses its hyphens, so 12, 1 and
// 2001-03-05 give "121 20010305". Blanks around the data set must not reach the key, or one plot
// would get two different keys.
TEST(MeasureKey, FollowsTheRuleWithTheDataSetTrimmed) {
  EXPECT_EQ(measure_key("TRIAL", 12, 1, "2001-03-05", 7, 0, 3), "TRIAL 121 20010305 7 0 3");
  // A negative depth puts its minus sign where a positive one has a blank: 7, 0, 3 ends in "7 0
  // 3", but 7, -99, -99 ends in "7-99-99". Stored keys are compared as text, so this spacing
  // matters.
  EXPECT_EQ(measure_key("TRIAL", 12, 1, "2001-03-05", 7, -99, -99), "TRIAL 121 20010305 7-99-99");
  EXPECT_EQ(measure_key(" TRIAL  ", 12, 1, "2001-03-05", 7, 0, 3), "TRIAL 121 20010305 7 0 3");
}

TEST(MeasureKey, EqualsEveryStoredKeyOfTheDemo) {
  TestEnv env{TestEnv::with_schema, TestEnv::demo_rows()};
  auto rows = env.db().query("select fname, SNR, UTLG, DATUM, M_IX, S0, S1, ix from gvo_msdat");
  int n = 0;
  while (rows.next()) {
    ++n;
    EXPECT_EQ(measure_key(rows.as_string("fname"), rows.as_int64("SNR"), rows.as_int64("UTLG"),
                          rows.as_string("DATUM"), rows.as_int64("M_IX"), rows.as_int64("S0"), rows.as_int64("S1")),
              rows.as_string("ix"));
  }
  // Without the count, an empty table would pass the test, because the loop would then compare
  // nothing.
  EXPECT_EQ(n, 53);
  EXPECT_TRUE(env.db().query_value("select 1 from gvo_msdat where ix = 'DEMO_ 10 20010301 1 0 3'").has_value());
}

// Rebuilds the demo's run table from its raw values and expects the same rows again. Each entry
// joins the key and the value, so a wrong average shows up as well as a wrong key, and the sorting
// by ix makes the order of insertion irrelevant.
TEST(MeasureKey, UseForRunAndTheHandOverWriteTheDemosKeysByteForByte) {
  TestEnv env{TestEnv::with_schema, TestEnv::demo_rows()};
  auto keys = [&] {
    std::vector<std::string> out;
    auto rows = env.db().query("select ix, M_WERT from gvo_msdat order by ix");
    while (rows.next()) out.push_back(rows.as_string("ix") + "=" + rows.as_string("M_WERT"));
    return out;
  };
  // Has to be read before the delete, since it is the only copy of the rows the rebuilt table is
  // compared with.
  const std::vector<std::string> stored = keys();
  env.exec("delete from gvo_msdat");
  const observation_plot demo{"DEMO_", 1, 0};
  // Staging works on one property at a time and the rows add up in gvo_mhdat; a single hand-over
  // afterwards moves them all.
  for (long long m_ix : {1, 3, 7, 8, 9, 20}) use_for_run(env.db(), demo, m_ix, d(1, 1, 2001));
  hand_over_to_run(env.db());
  EXPECT_EQ(keys(), stored);
}

struct dates_case {
  request_interval interval;
  QDate from, to;
  std::vector<std::string> expected;
};

TEST(RequestDates, FallOnTheLastDaysOfThePeriods) {
  const std::vector<dates_case> cases = {
      {request_interval::everyday, d(1, 3, 2001), d(3, 3, 2001), {"01.03.2001", "02.03.2001", "03.03.2001"}},
      {request_interval::monthly,
       d(15, 1, 2001),
       d(10, 4, 2001),
       {"15.01.2001", "31.01.2001", "28.02.2001", "31.03.2001", "10.04.2001"}},
      {request_interval::monthly,
       d(15, 1, 2000),
       d(10, 4, 2000),
       {"15.01.2000", "31.01.2000", "29.02.2000", "31.03.2000", "10.04.2000"}},
      {request_interval::pentades,
       d(1, 2, 2001),
       d(10, 3, 2001),
       {"01.02.2001", "05.02.2001", "10.02.2001", "15.02.2001", "20.02.2001", "25.02.2001", "28.02.2001",
        "05.03.2001", "10.03.2001"}},
      {request_interval::decades,
       d(1, 1, 2001),
       d(28, 2, 2001),
       {"01.01.2001", "10.01.2001", "20.01.2001", "31.01.2001", "10.02.2001", "20.02.2001", "28.02.2001"}},
      {request_interval::yearly,
       d(1, 6, 1999),
       d(31, 3, 2001),
       {"01.06.1999", "31.12.1999", "31.12.2000", "31.03.2001"}},
      {request_interval::monthly, d(31, 1, 2001), d(31, 1, 2001), {"31.01.2001"}},
      {request_interval::monthly, d(1, 2, 2001), d(31, 1, 2001), {}},
      {request_interval::everyday, d(2, 3, 2001), d(1, 3, 2001), {}},
  };
  for (const dates_case& c : cases)
    EXPECT_EQ(texts(request_dates(c.interval, c.from, c.to)), c.expected)
        << static_cast<int>(c.interval) << " " << c.from.toString().toStdString();
}

// Blanks around the format are ignored but the case of letters counts: " profil " is accepted and
// "Profil" is not. A format that is empty or holds only blanks means no depth range.
TEST(DepthRangeFormat, IsAPieceOfTheWord) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"profil", true}, {"saeule", true}, {" profil ", true}, {"", false}, {"  ", false},
      {"xyz", false},   {"single", false}, {"Profil", false}};
  for (const auto& [format, expected] : cases) EXPECT_EQ(depth_range_format(format), expected) << format;
}

// Plot TRIAL 12/1: nitrate (1) twice on 05.03.2001 in 0-3 dm (mean 15), once
// on 03.05.2001 and on 04.03.2001 (before the start); ammonium (3) with two
// correction marks on one date; property 99 is not in GVOPROP. Another plot
// (TRIAL 13/0) holds a staging row.
const char* const fixture =
    "insert into GVOPROP (item_ix, propname, shrtname, format, typ, propunit) values"
    " (1, 'nitrate N', 'NO3_N', 'profil', 'su', 'kg/ha'),"
    " (3, 'amonium N', 'AMN_N', 'profil', 'su', 'kg/ha'),"
    " (25, 'transpiration', 'transp', 'single', '--', 'mm'),"
    " (54, 'water flux at layer', 'Wflux_Lay', 'profil', 'fx', 'mm');"
    "insert into gvo_mvdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR) values"
    " ('TRIAL', 12, 1, '2001-03-05', 1, 0, 3, 10, 'N'),"
    " ('TRIAL', 12, 1, '2001-03-05', 1, 0, 3, 20, 'N'),"
    " ('TRIAL', 12, 1, '2001-05-03', 1, 0, 3, 30, 'N'),"
    " ('TRIAL', 12, 1, '2001-03-04', 1, 0, 3, 40, 'N'),"
    " ('TRIAL', 12, 1, '2001-06-01', 3, 0, 3, 5, 'N'),"
    " ('TRIAL', 12, 1, '2001-06-01', 3, 0, 3, 7, 'J'),"
    " ('TRIAL', 13, 0, '2001-06-01', 3, 0, 3, 7, 'N');"
    "insert into gvo_mhdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR, ix) values"
    " ('TRIAL', 13, 0, '2001-06-01', 3, 0, 3, 7, 'N', 'TRIAL 130 20010601 3 0 3');";

const observation_plot trial{"TRIAL", 12, 1};

// The result is dereferenced without a check, so the statement must return a row; a count(*) does
// so even when nothing matches.
long long count(const TestEnv& env, const std::string& sql) { return env.db().query_value(sql)->integer(); }

// The start date belongs to the range: both values of 5 March enter the mean, (10 + 20) / 2 = 15,
// while the 40 of 4 March stays out. Three raw rows therefore become two staged ones, and inserted
// counts the staged rows.
TEST(UseForRun, AveragesRowsOfOneKeyFromTheStartDateOn) {
  TestEnv env{TestEnv::with_schema, fixture};
  staging_count c = use_for_run(env.db(), trial, 1, d(5, 3, 2001));
  EXPECT_EQ(c.inserted, 2);
  EXPECT_EQ(c.skipped, 0);
  // The filter on SNR leaves out the row the fixture has already staged for plot 13/0. Dates are
  // stored with the year first, so sorting them as text also sorts them by time.
  auto rows = env.db().query("select DATUM, M_WERT, S_WERT, ix from gvo_mhdat where SNR = 12 order by DATUM");
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.as_string("DATUM"), "2001-03-05");
  EXPECT_DOUBLE_EQ(rows.as_double("M_WERT"), 15);
  EXPECT_DOUBLE_EQ(rows.as_double("S_WERT"), -99);
  EXPECT_EQ(rows.as_string("ix"), "TRIAL 121 20010305 1 0 3");
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.as_string("DATUM"), "2001-05-03");  // 3 May lies after 5 March
  EXPECT_FALSE(rows.next());
}

// Rows with different correction marks are averaged apart, but the mark is not part of the key.
// The 5 marked N and the 7 marked J thus form two groups with one key: the first one staged stays,
// the other is counted as skipped, and no mean of 6 arises.
TEST(UseForRun, GroupsThatDifferOnlyInTheirMarkShareAKeyAndAreCounted) {
  TestEnv env{TestEnv::with_schema, fixture};
  staging_count c = use_for_run(env.db(), trial, 3, d(1, 1, 2001));
  EXPECT_EQ(c.inserted, 1);
  EXPECT_EQ(c.skipped, 1);
  EXPECT_EQ(skipped_text(c.skipped), "1 skipped records because of key violence");
}

// A request for a date that is already staged is no error: it leaves the existing row alone and
// raises the skipped count. The five monthly dates are all inserted at first and all skipped the
// second time.
TEST(Requests, RepeatedRequestsAreSkippedAndCounted) {
  TestEnv env{TestEnv::with_schema, fixture};
  const auto dates = request_dates(request_interval::monthly, d(15, 1, 2001), d(10, 4, 2001));
  staging_count first = add_requests(env.db(), trial, 25, -99, -99, dates);
  EXPECT_EQ(first.inserted, 5);
  staging_count again = add_requests(env.db(), trial, 25, -99, -99, dates);
  EXPECT_EQ(again.inserted, 0);
  EXPECT_EQ(again.skipped, 5);
  EXPECT_EQ(skipped_text(again.skipped), "5 skipped records because of key violence");
  // The 28th of February is a generated month end, not a date passed in. A request carries -99 in
  // place of a measured value, and the depths of -99 run into the property number in its key.
  auto row = env.db().query("select M_WERT, KORREKTUR, ix from gvo_mhdat where DATUM = '2001-02-28'");
  ASSERT_TRUE(row.next());
  EXPECT_DOUBLE_EQ(row.as_double("M_WERT"), -99);
  EXPECT_EQ(row.as_string("KORREKTUR"), "N");
  EXPECT_EQ(row.as_string("ix"), "TRIAL 121 20010228 25-99-99");
}

// The three rows set up here cover the three cases: one with the key of a staged row, one whose
// stored key does not fit its columns, and one of another data set. Each has its own S_WERT, 4, 5
// or 6, by which it can be recognised afterwards.
TEST(HandOver, ReplacesRowsOfTheSameKeyKeepsOthersAndRebuildsEveryKey) {
  TestEnv env{TestEnv::with_schema, fixture};
  env.exec(
      "insert into gvo_msdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR, ix, S_WERT) values"
      " ('TRIAL', 12, 1, '2001-03-05', 1, 0, 3, 99, 'N', 'TRIAL 121 20010305 1 0 3', 4),"
      " ('TRIAL', 12, 1, '2000-01-01', 1, 0, 3, 8, 'N', 'stale key', 5),"
      " ('OTHER', 2, 0, '2000-01-01', 7, -99, -99, 1, 'N', 'OTHER 20 20000101 7-99-99', 6);");
  use_for_run(env.db(), trial, 1, d(5, 3, 2001));
  hand_over_to_run(env.db());
  // Three rows before, one replaced, one new, and the other plot's staging row.
  EXPECT_EQ(count(env, "select count(*) from gvo_msdat"), 5);
  EXPECT_DOUBLE_EQ(env.db().query_value("select M_WERT from gvo_msdat where ix = 'TRIAL 121 20010305 1 0 3'")->real(), 15);
  // The old S_WERT of 4 is gone, so a row with the same key is replaced as a whole and not merged
  // column by column.
  EXPECT_DOUBLE_EQ(env.db().query_value("select S_WERT from gvo_msdat where ix = 'TRIAL 121 20010305 1 0 3'")->real(), -99);
  // This row was stored under 'stale key'; finding its S_WERT of 5 under the proper key proves
  // that keys are rebuilt for rows already in the table too.
  EXPECT_DOUBLE_EQ(env.db().query_value("select S_WERT from gvo_msdat where ix = 'TRIAL 121 20000101 1 0 3'")->real(), 5);
  EXPECT_DOUBLE_EQ(env.db().query_value("select S_WERT from gvo_msdat where ix = 'OTHER 20 20000101 7-99-99'")->real(), 6);
}

// The trigger refuses only the row of 3 May, so the row of 5 March may already have been dealt
// with when the error comes. The old value 99 must still be there and no row added, which requires
// the hand-over to take effect as a whole or not at all.
TEST(HandOver, AFailureLeavesTheRunsTableAsItWas) {
  TestEnv env{TestEnv::with_schema, fixture};
  env.exec(
      "insert into gvo_msdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, ix) values"
      " ('TRIAL', 12, 1, '2001-03-05', 1, 0, 3, 99, 'TRIAL 121 20010305 1 0 3');"
      "create trigger no_may before insert on gvo_msdat when new.DATUM = '2001-05-03'"
      " begin select raise(abort, 'refused'); end;");
  use_for_run(env.db(), trial, 1, d(5, 3, 2001));
  EXPECT_THROW(hand_over_to_run(env.db()), platform::db_error);
  EXPECT_EQ(count(env, "select count(*) from gvo_msdat"), 1);
  EXPECT_DOUBLE_EQ(env.db().query_value("select M_WERT from gvo_msdat")->real(), 99);
}

// Both spellings lead to the same scheme, so the second call adds an item to it and no second
// scheme. Equal items are kept side by side, which is why two come back. Names are cut to 20
// characters, as the 30 x's show.
TEST(Schemes, TheTrimmedNameIsFoundAgain) {
  TestEnv env{TestEnv::with_schema, fixture};
  scheme_item item{request_interval::monthly, 1, 0, 3, d(1, 1, 2001), d(31, 3, 2001)};
  const long long a = add_to_scheme(env.db(), "tmp  ", item);
  const long long b = add_to_scheme(env.db(), " tmp", item);
  EXPECT_EQ(a, b);
  EXPECT_EQ(count(env, "select count(*) from gvo_obsch"), 1);
  EXPECT_EQ(env.db().query_value("select sname from gvo_obsch")->text(), "tmp");
  EXPECT_EQ(env.db().query_value("select start from gvo_obslt limit 1")->text(), "2001-01-01");
  const auto items = scheme_items(env.db(), a);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].interval, request_interval::monthly);
  EXPECT_EQ(items[0].end, d(31, 3, 2001));
  add_to_scheme(env.db(), std::string(30, 'x'), item);
  EXPECT_EQ(env.db().query_value("select sname from gvo_obsch where item_ix <> ?", {a})->text(), std::string(20, 'x'));
}

// ---- the window ------------------------------------------------------------------------

class ObservationWindow : public ::testing::Test {
 protected:
  // The plot and the start date are set before show(), because showing the window reads the plot
  // to fill the lists. With 5 March as the start date nitrate yields two rows, and 15 January to
  // 10 April yields five monthly requests.
  void SetUp() override {
    w.snr = "12";
    w.utlg = "1";
    w.f_name = "TRIAL";
    w.fda_start = d(5, 3, 2001);
    w.Date_a->setDate(d(15, 1, 2001));
    w.Date_e->setDate(d(10, 4, 2001));
    w.show();
  }
  bool box_shown(const std::string& text) {
    const auto& log = env.dialogs().log();
    return std::any_of(log.begin(), log.end(), [&](const platform::shown_box& b) { return b.text == text; });
  }
  // The default condition "1" is true for every row, so staged() without an argument counts the
  // whole staging table, other plots included.
  long long staged(const std::string& where = "1") {
    return count(env, "select count(*) from gvo_mhdat where " + where);
  }
  // Sets the entry and then runs the handler that follows when a user closes the list; the handler
  // is what adapts the depth fields to the property.
  void choose_property(const QString& name) {
    w.DBLookupComboBox1->setCurrentIndex(w.DBLookupComboBox1->findText(name));
    w.DBLookupComboBox1CloseUp();
  }

  // Declared ahead of the window so that the database exists when the window is built and is still
  // there when it is destroyed.
  TestEnv env{TestEnv::with_schema, fixture};
  Tmw_modul w;
};

// The fixture stages a row for plot 13/0, so a count of 0 means that showing the window empties
// the table for all plots, not just for its own. The list names only properties with raw values on
// this plot, which is why transpiration is not in it.
TEST_F(ObservationWindow, ShowingEmptiesTheStagingRowsAndListsThePlotsProperties) {
  EXPECT_EQ(staged(), 0);
  ASSERT_EQ(w.CheckListBox1->count(), 2);
  EXPECT_EQ(w.CheckListBox1->item(0)->text(), "NO3_N");
  EXPECT_EQ(w.CheckListBox1->item(1)->text(), "AMN_N");
  EXPECT_EQ(w.Label6->text(), ">>TRIAL<<");
  EXPECT_TRUE(w.DBLookupComboBox2->isHidden());  // no scheme yet
}

// Showing the window empties the staging table, so the three rows still counted after the warning
// box prove that the box did not set this off again. Entries once used are greyed but stay ticked,
// as a sign that their rows are staged.
TEST_F(ObservationWindow, UseForRunGreysTheEntryAndTheWarningDoesNotWipeTheRows) {
  w.CheckListBox1->item(0)->setCheckState(Qt::Checked);
  w.CheckListBox1->item(1)->setCheckState(Qt::Checked);
  w.Button2->click();
  EXPECT_EQ(staged(), 3);  // two nitrate dates, one ammonium row (the other mark skipped)
  EXPECT_TRUE(box_shown("1 skipped records because of key violence"));
  EXPECT_EQ(w.DBGrid1->model()->rowCount(), 3);
  QListWidgetItem* nitrate = w.CheckListBox1->item(0);
  EXPECT_EQ(nitrate->checkState(), Qt::Checked);
  EXPECT_FALSE(nitrate->flags() & Qt::ItemIsEnabled);
  EXPECT_TRUE(w.items[0].selected);
  gorvo::test::screenshot(w, "use4run");

  // "none" and "invert" pass over the greyed entries.
  w.Button7->click();
  w.Button8->click();
  EXPECT_EQ(nitrate->checkState(), Qt::Checked);
  // A second use4run adds nothing.
  w.Button2->click();
  EXPECT_EQ(staged(), 3);
}

TEST_F(ObservationWindow, AllNoneAndInvertChangeTheFreeEntries) {
  w.Button6->click();
  EXPECT_EQ(w.CheckListBox1->item(1)->checkState(), Qt::Checked);
  w.Button8->click();
  EXPECT_EQ(w.CheckListBox1->item(1)->checkState(), Qt::Unchecked);
  // Ticks the entries again, so that "none" has something to clear in the next step.
  w.Button8->click();
  w.Button7->click();
  EXPECT_EQ(w.CheckListBox1->item(0)->checkState(), Qt::Unchecked);
}

// The property's format and type decide the fields: a flux at a layer needs one depth and uses
// Edit2 alone, a property without depths hides the fields and sets both to -99, and a depth range
// shows both, starting with 0 and 3.
TEST_F(ObservationWindow, PropertyChoiceShowsTheDepthsItNeeds) {
  choose_property("water flux at layer");
  EXPECT_TRUE(w.one_layer);
  // isHidden() asks for the field's own state; isVisible() would also be false whenever the page
  // around the field is not the current one.
  EXPECT_TRUE(w.Edit1->isHidden());
  EXPECT_FALSE(w.Edit2->isHidden());
  choose_property("transpiration");
  EXPECT_FALSE(w.one_layer);
  EXPECT_TRUE(w.Edit2->isHidden());
  EXPECT_EQ(w.Edit1->text(), "-99");
  EXPECT_EQ(w.Edit2->text(), "-99");
  choose_property("nitrate N");
  EXPECT_FALSE(w.Edit1->isHidden());
  EXPECT_EQ(w.Edit1->text(), "0");
  EXPECT_EQ(w.Edit2->text(), "3");
}

TEST_F(ObservationWindow, AddingRequestsTwiceWarnsOnceWithTheCount) {
  w.PageControl1->setCurrentIndex(1);
  choose_property("transpiration");
  w.findChild<QRadioButton*>("RadioGroup1_3")->setChecked(true);  // monthly
  w.Button3->click();
  EXPECT_EQ(staged(), 5);
  // Stands at 1 although five rows were staged, so it must not be read as a number of rows.
  EXPECT_EQ(w.new_recs, 1);
  gorvo::test::screenshot(w, "requests");
  w.Button3->click();
  EXPECT_EQ(staged(), 5);
  EXPECT_TRUE(box_shown("5 skipped records because of key violence"));
}

// The depth is checked before anything is written: the box names the refused text and the staging
// table stays empty.
TEST_F(ObservationWindow, ADepthThatIsNoWholeNumberImportsNothing) {
  choose_property("nitrate N");
  w.Edit1->setText("0.5");
  w.Button3->click();
  EXPECT_EQ(staged(), 0);
  EXPECT_TRUE(box_shown("'0.5' is not a valid integer value"));
}

TEST_F(ObservationWindow, UtilizedSchemeItemsKeepTheirOwnDepths) {
  // "tmp": a flux item at 5 dm and a nitrate item over 0-3 dm.
  w.CheckBox2->setChecked(false);
  // With this box ticked and the other one cleared, Button3 stores the request as a scheme item
  // and stages nothing, as the counts of 0 staging rows and 2 items below show.
  w.CheckBox1->setChecked(true);
  choose_property("water flux at layer");
  w.Edit2->setText("5");
  w.Date_a->setDate(d(1, 3, 2001));
  w.Date_e->setDate(d(2, 3, 2001));
  w.Button3->click();
  choose_property("nitrate N");
  w.Button3->click();
  EXPECT_EQ(staged(), 0);
  EXPECT_EQ(count(env, "select count(*) from gvo_obslt"), 2);
  ASSERT_FALSE(w.DBLookupComboBox2->isHidden());
  ASSERT_FALSE(w.Button10->isHidden());
  EXPECT_EQ(w.DBGrid2->model()->rowCount(), 2);

  // The flux property was chosen last by hand: the nitrate item still
  // keeps its two depths.
  choose_property("water flux at layer");
  w.Button10->click();
  // A property with a single layer stores its depth in both columns, so 5 in Edit2 becomes S0 = 5
  // and S1 = 5. Two days for each of the two items make four rows.
  EXPECT_EQ(staged("M_IX = 54 and S0 = 5 and S1 = 5"), 2);
  EXPECT_EQ(staged("M_IX = 1 and S0 = 0 and S1 = 3"), 2);
  EXPECT_EQ(staged(), 4);

  // An item whose property is gone from the catalogue requests nothing.
  env.exec("insert into gvo_obslt (sch_ix, intervall, m_ix, s0, s1, start, enddat)"
           " select sch_ix, 0, 77, 0, 3, '2001-04-01', '2001-04-02' from gvo_obslt limit 1");
  w.Button4->click();
  // The scheme has to be chosen again, since the third item was put into the table behind the
  // window's back. The reset has emptied the staging rows, so a count of 4 means the two known
  // items were staged anew and property 77 added nothing.
  w.DBLookupComboBox2->setCurrentIndex(0);
  w.DBLookupComboBox2CloseUp();
  w.Button10->click();
  EXPECT_EQ(staged(), 4);
}

TEST_F(ObservationWindow, ResetRemovesOnlyThisPlotsRows) {
  // Inserted only now, because showing the window has already removed the row the fixture staged
  // for this plot. Reset is narrower than showing: it deletes by plot and keeps this row.
  env.exec(
      "insert into gvo_mhdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR, ix) values"
      " ('TRIAL', 13, 0, '2001-06-01', 3, 0, 3, 7, 'N', 'TRIAL 130 20010601 3 0 3');");
  choose_property("transpiration");
  w.set_interval_index(3);  // monthly
  w.Button3->click();
  EXPECT_EQ(staged("SNR = 12"), 5);
  w.Button4->click();
  EXPECT_EQ(staged("SNR = 12"), 0);
  EXPECT_EQ(staged("SNR = 13"), 1);
  EXPECT_EQ(w.CheckListBox1->count(), 2);
}

// The caller learns the outcome from call_gorvo, which Button1 sets and Button5 takes back when
// the window is opened again. The window closes as accepted only after the rows have arrived in
// gvo_msdat.
TEST_F(ObservationWindow, RunHandsTheRowsOverAndGoBackWithdrawsTheRun) {
  w.CheckListBox1->item(0)->setCheckState(Qt::Checked);
  w.Button2->click();
  w.Button1->click();
  EXPECT_TRUE(w.call_gorvo);
  EXPECT_FALSE(w.no_evaluation);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(count(env, "select count(*) from gvo_msdat where SNR = 12"), 2);

  w.show();
  w.Button5->click();
  EXPECT_FALSE(w.call_gorvo);
  EXPECT_FALSE(w.isVisible());
}

// The trigger refuses every insert, so the hand-over fails at its first row. No run may be asked
// for then, and the window stays open with the user's choices.
TEST_F(ObservationWindow, AFailedHandOverAsksForNoRunAndStaysOpen) {
  env.exec("create trigger refuse before insert on gvo_msdat begin select raise(abort, 'refused'); end;");
  choose_property("transpiration");
  w.Button3->click();
  w.Button1->click();
  EXPECT_FALSE(w.call_gorvo);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(count(env, "select count(*) from gvo_msdat"), 0);
}

void show_for(Tmw_modul& w, const char* snr, const char* utlg) {
  w.snr = snr;
  w.utlg = utlg;
  w.f_name = "TRIAL";
  w.show();
}

// Plot 14/0 has no raw values, so there is nothing to hand over. The run is still wanted, only
// without evaluation, and the stored "gvo_can" setting must not read as a cancelled run.
TEST(ObservationWindowPlot, NothingToCompareIsNoCancelledRun) {
  TestEnv env{TestEnv::with_schema, fixture};
  Tmw_modul w;
  show_for(w, "14", "0");
  EXPECT_EQ(w.CheckListBox1->count(), 0);
  w.Button1->click();
  EXPECT_TRUE(w.call_gorvo);
  EXPECT_TRUE(w.no_evaluation);
  EXPECT_FALSE(settings::read_bool(settings::gorvo_key, "gvo_can", false));
}

// The properties of the plot are taken in the order of their numbers, 1, 2, 3, 99, and the first
// one without an entry in GVOPROP stops the filling of the window.
TEST(ObservationWindowPlot, APropertyMissingInTheCatalogueEndsTheList) {
  TestEnv env{TestEnv::with_schema,
              std::string(fixture) +
                  "insert into gvo_mvdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT) values"
                  " ('TRIAL', 12, 1, '2001-06-01', 2, 0, 3, 5), ('TRIAL', 12, 1, '2001-06-01', 99, 0, 3, 5);"
                  "insert into gvo_obsch (sname) values ('kept');"};
  Tmw_modul w;
  show_for(w, "12", "1");
  // 1 is listed, 2 is missing: 3 and 99 are not reached, nor the schemes.
  ASSERT_EQ(w.CheckListBox1->count(), 1);
  EXPECT_EQ(w.DBLookupComboBox2->count(), 0);
}

}  // namespace
