// "Check Result Tables": the table list, the object and attribute choice,
// the series with its mean, the cross-table export and the drop of tables,
// driven by the controls' names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCategoryAxis>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QValueAxis>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_dialogs.h"
#include "results/result_viewer.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// The name goes into the statement as it stands, so a caller has to pass a name with a blank
// already in double quotes.
std::string table_sql(const std::string& quoted_name) {
  return "create table " + quoted_name +
         " (id INTEGER PRIMARY KEY AUTOINCREMENT, datum TEXT, merkmal_id INTEGER, objekt_id INTEGER, wert REAL);";
}

// RS_A: object 20 has NMIN (1) on two days and WATER (12); object 10 only
// WATER. The other tables are empty; XRS_D and R_S are no result tables.
std::string fixture_rows() {
  std::string sql =
      "insert into GVO_RSLT (RESULTNR, RESULTAT, UNIT, REMARK) values "
      "(1, 'NMIN', 'kg/ha', ' mineral N '), (12, 'WATER', 'mm', 'soil water');";
  // XRS_D has the prefix but not at its start, and R_S only resembles it, so a search that is too
  // loose would list them.
  for (const char* t : {"RS_A", "rs_b", "Rs_C", "\"RS_x y\"", "XRS_D", "R_S"}) sql += table_sql(t);
  // rs_b gets one row and "RS_x y" two, while Rs_C stays without rows for the test of an empty
  // table.
  sql +=
      "insert into RS_A (datum, merkmal_id, objekt_id, wert) values "
      "('2001-03-05', 1, 20, 1.5), ('2001-03-06', 1, 20, 2.5), ('2001-03-05', 12, 20, 300),"
      "('2001-03-05', 12, 10, 290);"
      "insert into rs_b (datum, merkmal_id, objekt_id, wert) values ('2002-01-01', 1, 1, 7);"
      "insert into \"RS_x y\" (datum, merkmal_id, objekt_id, wert) values "
      "('2003-01-01', 1, 5, 4), ('2003-01-02', 1, 5, 6);";
  return sql;
}

// Both overloads return the entries in the order shown, so comparing with a vector checks the
// sorting as well as the content.
std::vector<std::string> texts(const QListWidget& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) out.push_back(list.item(i)->text().toStdString());
  return out;
}

std::vector<std::string> texts(const QComboBox& box) {
  std::vector<std::string> out;
  for (int i = 0; i < box.count(); ++i) out.push_back(box.itemText(i).toStdString());
  return out;
}

// Read in binary mode so that line ends are compared as written. A file that cannot be opened
// gives an empty text.
std::string file_text(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Null when the chart has no horizontal category axis. dates_of uses the result unchecked, so the
// axis has to exist before it is called.
QCategoryAxis* date_axis(const Tgvo_res_view& view) {
  return qobject_cast<QCategoryAxis*>(view.xyg_1->chart()->axes(Qt::Horizontal).value(0));
}
// The dates the axis shows (an empty one holds a single blank category).
QStringList dates_of(const Tgvo_res_view& view) {
  QStringList out;
  for (const QString& label : date_axis(view)->categoriesLabels())
    if (!label.trimmed().isEmpty()) out << label;
  return out;
}
QValueAxis* value_axis(const Tgvo_res_view& view) {
  return qobject_cast<QValueAxis*>(view.xyg_1->chart()->axes(Qt::Vertical).value(0));
}

// Needs the unzip program on the path; -p sends the member to standard output, so nothing is
// unpacked to disk. On failure or after 30 seconds a marker text comes back, in which a search for
// cell content finds nothing.
std::string unzip(const std::string& file, const char* member) {
  QProcess p;
  p.start("unzip", {"-p", QString::fromStdString(file), member});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return "<unzip failed>";
  return p.readAllStandardOutput().toStdString();
}

// Drives the window through its controls: the helpers find entries by their text and emit the
// signals or send the keys a user would cause, so the connections between controls and handlers
// are tested too.
class ResultViewer : public ::testing::Test {
 protected:
  void SetUp() override { view.show(); }

  // The ASSERT leaves this helper only, not the calling test, which goes on with no table chosen;
  // the name in the message tells which one was not found exactly once.
  void choose(const char* table) {
    auto found = view.FileListBox1->findItems(table, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << table;
    emit view.FileListBox1->itemDoubleClicked(found.front());
  }
  // Qt emits activated when a user picks an entry, not when the index is set by code, so the
  // signal is sent by hand.
  void choose_object(const char* oid) {
    view.DBLookupComboBox1->setCurrentIndex(view.DBLookupComboBox1->findText(oid));
    emit view.DBLookupComboBox1->activated(view.DBLookupComboBox1->currentIndex());
  }
  // Starts from an empty selection, so names from an earlier call do not add up. The names have to
  // be in the list, as front() on an empty result is undefined.
  void select_tables(const std::vector<const char*>& names) {
    view.FileListBox1->clearSelection();
    for (const char* n : names) view.FileListBox1->findItems(n, Qt::MatchExactly).front()->setSelected(true);
  }
  // sendEvent returns after the key has been handled, including the question it brings up, so the
  // answer has to be queued before this is called.
  void press_delete() {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(view.FileListBox1, &key);
  }
  // Clicks "export 2 XL" (or another export button) and saves into `file`.
  void export_to(const std::string& file, QPushButton* button = nullptr) {
    // Queued before the click, because the click opens the dialog and comes back after it has
    // closed. The callback picks the file in the real dialog and then confirms it.
    env.dialogs().answer_next([file](const platform::shown_box&, QDialog* d) {
      platform::select_file(*qobject_cast<QFileDialog*>(d), file);
      return platform::answer::ok;
    });
    (button ? button : view.Button3)->click();
  }

  // Declared before view, so the database with its tables is there when the window is built and is
  // still there when the window is destroyed.
  TestEnv env{TestEnv::with_schema, fixture_rows()};
  Tgvo_res_view view;
};

TEST_F(ResultViewer, ListsTheTablesWhoseNamesBeginWithRsInAnyCase) {
  // Sorted without regard to case: in plain byte order "RS_x y" would come before Rs_C, and rs_b
  // last.
  EXPECT_EQ(texts(*view.FileListBox1), (std::vector<std::string>{"RS_A", "rs_b", "Rs_C", "RS_x y"}));
  EXPECT_EQ(view.windowTitle(), "Check Result Tables");
  EXPECT_EQ(view.Edit2->text(), "01.01.1900");
}

TEST_F(ResultViewer, ATableShowsItsHighestObjectAndTheSeriesFromTheFirstDate) {
  choose("RS_A");
  EXPECT_EQ(view.objekt_name, "RS_A");
  // Objects are listed from the highest number down, and the first one is selected, so 20 is shown
  // without a further choice.
  EXPECT_EQ(texts(*view.DBLookupComboBox1), (std::vector<std::string>{"20", "10"}));
  EXPECT_EQ(view.DBLookupComboBox1->currentText(), "20");
  EXPECT_EQ(texts(*view.ComboBox1),
            (std::vector<std::string>{"NMIN \u2013 mineral N [kg/ha]", "WATER \u2013 soil water [mm]"}));
  EXPECT_EQ(view.ComboBox1->currentData().toInt(), 1);
  EXPECT_EQ(texts(*view.ListBox2), (std::vector<std::string>{"05.03.2001 : 1.5", "06.03.2001 : 2.5"}));
  // The mean of the listed values, (1.5 + 2.5) / 2 = 2. The start date follows the table as well:
  // it moves from 01.01.1900 to the first date of the series.
  EXPECT_EQ(view.Edit1->text(), "2");
  EXPECT_EQ(view.Edit2->text(), "05.03.2001");
  EXPECT_EQ(view.rec_anz, 2);
  EXPECT_EQ(view._oid, "20");
  EXPECT_EQ(view._mid, "1");
  EXPECT_EQ(view.Series1->count(), 2);
  EXPECT_EQ(view.Series1->at(1).y(), 2.5);
  // hint keeps the remark as stored, blanks included; the entries of the combo box and the chart
  // title show it trimmed.
  EXPECT_EQ(view.hint, (std::vector<std::string>{" mineral N ", "soil water"}));

  // Another attribute: the chart names it.
  view.ComboBox1->setCurrentIndex(1);
  emit view.ComboBox1->activated(1);
  EXPECT_EQ(texts(*view.ListBox2), std::vector<std::string>{"05.03.2001 : 300"});
  view.ComboBox1->setCurrentIndex(0);
  emit view.ComboBox1->activated(0);
  EXPECT_EQ(view.xyg_1->chart()->title(), "mineral N");
}

TEST_F(ResultViewer, TheChartNamesItsAxesAndTicksOnRoundDatesAndValues) {
  // Before a table is chosen the chart is empty: no date at all.
  ASSERT_NE(date_axis(view), nullptr);
  EXPECT_TRUE(dates_of(view).isEmpty());
  EXPECT_EQ(date_axis(view)->titleText(), "date");
  gorvo::test::screenshot(view, "empty");

  choose("RS_A");
  EXPECT_EQ(dates_of(view), (QStringList{"05.03.2001", "06.03.2001"}));
  EXPECT_EQ(value_axis(view)->titleText(), "NMIN [kg/ha]");
  EXPECT_EQ(view.xyg_1->chart()->title(), "mineral N");
  EXPECT_NEAR(value_axis(view)->min(), 1.4, 1e-9);  // 1.5 and 2.5 between round tenths
  EXPECT_NEAR(value_axis(view)->max(), 2.6, 1e-9);
  // Steps of 0.2 from 1.4 to 2.6 make six intervals and so seven ticks. The limits are compared
  // with a tolerance because tenths have no exact binary form.
  EXPECT_EQ(value_axis(view)->tickCount(), 7);
  gorvo::test::screenshot(view, "series");

  // An attribute that is zero throughout is drawn from zero up, not around it.
  env.exec("update RS_A set wert = 0 where merkmal_id = 1");
  // The table is chosen again because the update went straight to the database; the window reads
  // the rows anew on the double click.
  choose("RS_A");
  EXPECT_EQ(value_axis(view)->min(), 0);
  EXPECT_EQ(value_axis(view)->max(), 1);

  // A start after the last date empties the chart: its dates go too.
  view.Edit2->setText("01.01.2002");
  // Setting the text does not move the focus, so the handler for leaving the field is called by
  // hand.
  view.Edit2Exit();
  EXPECT_TRUE(dates_of(view).isEmpty());
  EXPECT_EQ(view.Series1->count(), 0);
}

TEST_F(ResultViewer, TheMeanAndTheValuesReadWithFourDigits) {
  env.exec("update RS_A set wert = 14.6507414492753 where merkmal_id = 1 and datum = '2001-03-05';"
           "update RS_A set wert = 1 / 3.0 where merkmal_id = 1 and datum = '2001-03-06'");
  choose("RS_A");
  // Four significant digits, not four decimals: 14.6507414492753 becomes 14.65, while a third
  // becomes 0.3333.
  EXPECT_EQ(texts(*view.ListBox2), (std::vector<std::string>{"05.03.2001 : 14.65", "06.03.2001 : 0.3333"}));
  EXPECT_EQ(view.Edit1->text(), "7.492");  // (14.6507414492753 + 0.333333333333333) / 2
}

TEST_F(ResultViewer, TheCsvExportKeepsEveryDigitWithAPointWhateverTheLocale) {
  env.exec("update RS_A set wert = 14.6507414492753 where merkmal_id = 1 and datum = '2001-03-05';"
           "insert into RS_A (datum, merkmal_id, objekt_id, wert) values ('2001-03-06', 77, 20, -0.5)");
  // Bound as a parameter to store 0.1f widened to double, about 0.1000000015. The export has to
  // recognise it and write 0.1, yet keep the 15 digits of the other value, which is no
  // single-precision number.
  env.db().exec("update RS_A set wert = ? where merkmal_id = 1 and datum = '2001-03-06'", {static_cast<double>(0.1f)});
  choose("RS_A");
  // German writes a decimal comma, which would split a number into two fields of the file. The
  // default locale belongs to the whole process, so it is put back right after the export.
  QLocale::setDefault(QLocale(QLocale::German));
  const std::string file = env.path("RS_A.csv");
  export_to(file, view.Button7);
  QLocale::setDefault(QLocale::c());
  // Object 20 only; attribute 77 has no definition and is named by its
  // number; WATER lacks a value on the 6th.
  EXPECT_EQ(file_text(file),
            "date,NMIN [kg/ha],WATER [mm],77\n"
            "2001-03-05,14.6507414492753,300,\n"
            "2001-03-06,0.1,,-0.5\n");

  // The restriction to the start date holds for it as for the workbook.
  view.Edit2->setText("06.03.2001");
  // Edit2Exit is not called, yet the export has to go by the new date. WATER has its single value
  // on the 5th and so loses its whole column, not just the entry.
  view.CheckBox1->setChecked(true);
  export_to(file, view.Button7);
  EXPECT_EQ(file_text(file), "date,NMIN [kg/ha],77\n2001-03-06,0.1,-0.5\n");

  // A cancelled choice writes nothing.
  const std::string other = env.path("other.csv");
  // No answer is queued this time, so the scripted dialog counts as cancelled.
  view.Button7->click();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(other)));
  EXPECT_EQ(view.Button7->text(), "export 2 CSV");
}

TEST_F(ResultViewer, AnObjectWithoutTheAttributeShownTakesItsFirstAttribute) {
  choose("RS_A");
  ASSERT_EQ(view.ComboBox1->currentData().toInt(), 1);
  choose_object("10");
  EXPECT_EQ(texts(*view.ComboBox1), std::vector<std::string>{"WATER \u2013 soil water [mm]"});
  EXPECT_EQ(view.ComboBox1->currentIndex(), 0);
  EXPECT_EQ(texts(*view.ListBox2), std::vector<std::string>{"05.03.2001 : 290"});
  // Back to 20: WATER is kept.
  choose_object("20");
  // Object 20 has both attributes, so falling back to the first entry would show NMIN (1); the
  // attribute last shown takes precedence when the object has it.
  EXPECT_EQ(view.ComboBox1->currentData().toInt(), 12);
}

TEST_F(ResultViewer, ASinglePrecisionValueShowsItsShortestText) {
  // The value is bound because a literal 0.1 in the statement would be stored in double precision
  // and read as 0.1 without any special care.
  env.db().exec("update RS_A set wert = ? where merkmal_id = 1 and datum = '2001-03-06'", {static_cast<double>(0.1f)});
  choose("RS_A");
  EXPECT_EQ(texts(*view.ListBox2), (std::vector<std::string>{"05.03.2001 : 1.5", "06.03.2001 : 0.1"}));
}

TEST_F(ResultViewer, DatesBeforeTheStartAreLeftOutAndAnEmptySeriesHasNoMean) {
  choose("RS_A");
  view.Edit2->setText("06.03.2001");
  view.Edit2Exit();
  // The start date itself belongs to the series: the value of the 6th stays and that of the 5th
  // goes.
  EXPECT_EQ(texts(*view.ListBox2), std::vector<std::string>{"06.03.2001 : 2.5"});
  EXPECT_EQ(view.Edit1->text(), "2.5");

  view.Edit2->setText("01.01.2002");
  view.Edit2Exit();
  EXPECT_TRUE(texts(*view.ListBox2).empty());
  EXPECT_EQ(view.Edit1->text(), "");
  // With no value left, the start falls back to 01.01.1900, so the field does not go on excluding
  // the whole series.
  EXPECT_EQ(view.Edit2->text(), "01.01.1900");

  // A day that does not exist. The log is cleared first so that the one box counted below comes
  // from leaving the field, and its text has to quote the input.
  view.Edit2->setText("31.02.2001");
  env.dialogs().clear_log();
  view.Edit2Exit();
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_NE(env.dialogs().log()[0].text.find("31.02.2001"), std::string::npos);
}

TEST_F(ResultViewer, ATableWithoutRowsShowsNothing) {
  // A date other than the default is entered first; otherwise the check that an empty table resets
  // the field would hold without any reset.
  view.Edit2->setText("05.05.2005");
  choose("Rs_C");
  EXPECT_EQ(view.DBLookupComboBox1->count(), 0);
  EXPECT_EQ(view.ComboBox1->count(), 0);
  EXPECT_EQ(view.ListBox2->count(), 0);
  EXPECT_EQ(view.Edit1->text(), "");
  EXPECT_EQ(view.Edit2->text(), "01.01.1900");
  EXPECT_TRUE(env.dialogs().log().empty());
}

// Reading, exporting and dropping each build a statement with the table name, and each fails on
// the blank unless the name is quoted.
TEST_F(ResultViewer, ANameWithABlankIsShownExportedAndDropped) {
  choose("RS_x y");
  EXPECT_EQ(texts(*view.ListBox2), (std::vector<std::string>{"01.01.2003 : 4", "02.01.2003 : 6"}));
  const std::string file = env.path("blank.xlsx");
  export_to(file);
  EXPECT_NE(unzip(file, "xl/worksheets/sheet1.xml").find("<v>6</v>"), std::string::npos);

  select_tables({"RS_x y"});
  // The answer has to be waiting before the key is pressed, since the question comes up while the
  // key is being handled.
  env.dialogs().answer_next(platform::answer::yes);
  press_delete();
  EXPECT_FALSE(env.db().table_exists("RS_x y"));
  EXPECT_EQ(texts(*view.FileListBox1), (std::vector<std::string>{"RS_A", "rs_b", "Rs_C"}));
  EXPECT_EQ(view.ListBox2->count(), 0);  // the table shown is gone
}

TEST_F(ResultViewer, DeleteDropsTheSelectedTablesOnlyOnYes) {
  select_tables({"rs_b", "Rs_C"});
  env.dialogs().answer_next(platform::answer::no);
  press_delete();
  // One question covers both tables. It stands in the caption with an empty text, and No is the
  // default, so a hasty Enter drops nothing.
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, "Delete selected tables ?");
  EXPECT_EQ(env.dialogs().log()[0].text, "");
  EXPECT_EQ(env.dialogs().log()[0].default_answer, platform::answer::no);
  EXPECT_EQ(view.FileListBox1->count(), 4);

  // Selected again, so that the second round does not depend on whether the selection survives a
  // refusal.
  select_tables({"rs_b", "Rs_C"});
  env.dialogs().answer_next(platform::answer::yes);
  press_delete();
  EXPECT_EQ(texts(*view.FileListBox1), (std::vector<std::string>{"RS_A", "RS_x y"}));
  EXPECT_FALSE(env.db().table_exists("rs_b"));
  EXPECT_FALSE(env.db().table_exists("Rs_C"));
}

TEST_F(ResultViewer, ARefusedDropIsReportedAndEndsTheDrop) {
  select_tables({"rs_b", "Rs_C"});
  // Dropped after the selection was made, so the list still offers a table the database no longer
  // has, and the first drop is bound to fail.
  env.exec("drop table rs_b");  // gone behind the window's back
  env.dialogs().answer_next(platform::answer::yes);
  press_delete();
  // The question comes first and the error second, the latter under the window's title.
  ASSERT_EQ(env.dialogs().log().size(), 2u);
  EXPECT_EQ(env.dialogs().log()[1].caption, "Check Result Tables");
  EXPECT_TRUE(env.db().table_exists("Rs_C"));  // not reached
  // The list is read again even after a failure: rs_b is gone from it, while Rs_C, whose turn did
  // not come, is still offered.
  EXPECT_EQ(texts(*view.FileListBox1), (std::vector<std::string>{"RS_A", "Rs_C", "RS_x y"}));
}

TEST_F(ResultViewer, TheListFollowsAChangedDatabase) {
  choose("RS_A");
  env.exec(table_sql("RS_new"));
  view.rebuild_models();
  EXPECT_EQ(texts(*view.FileListBox1), (std::vector<std::string>{"RS_A", "rs_b", "Rs_C", "RS_new", "RS_x y"}));
  // rebuild_models drops the choice as well, even though RS_A still exists in the database, so no
  // series stays on screen from before the change.
  EXPECT_EQ(view.ListBox2->count(), 0);
  EXPECT_EQ(view.DBLookupComboBox1->count(), 0);
}

// ---- the cross table of the export

class CrossTable : public ::testing::Test {
 protected:
  // Attribute 12 is written before 1; two objects share 02.01.2001.
  TestEnv env{TestEnv::with_schema,
              table_sql("RS_P") +
                  "insert into RS_P (datum, merkmal_id, objekt_id, wert) values "
                  "('2001-01-01', 12, 1, 120), ('2001-01-01', 1, 1, 10),"
                  "('2001-01-02', 12, 2, 222), ('2001-01-02', 12, 1, 121), ('2001-01-02', 1, 1, 11),"
                  "('2001-01-03', 1, 2, 32), ('2001-01-03', 0, 1, 99)"};
};

TEST_F(CrossTable, DatesAscendingAttributesAscendingFirstValueKept) {
  using row = std::vector<std::optional<double>>;
  // An empty oid takes the rows of all objects together, and from without a value sets no lower
  // limit. In values the entries follow the order of the attributes, with nullopt where a date has
  // no value.
  struct Case {
    const char* what;
    std::string oid;
    std::optional<std::string> from;
    std::vector<std::string> dates;
    std::vector<row> values;
  };
  // On 02.01.2001 attribute 12 has 222 from object 2, written first, and 121 from object 1. All
  // objects together keep 222; restricted to object 1, the same cell holds 121.
  const Case cases[] = {
      {"all objects: the first row of a date and attribute", "", std::nullopt,
       {"2001-01-01", "2001-01-02", "2001-01-03"},
       {row{10, 120}, row{11, 222}, row{32, std::nullopt}}},
      {"object 1", "1", std::nullopt, {"2001-01-01", "2001-01-02"}, {row{10, 120}, row{11, 121}}},
      {"from 02.01.2001", "", "2001-01-02", {"2001-01-02", "2001-01-03"}, {row{11, 222}, row{32, std::nullopt}}},
  };
  for (const Case& c : cases) {
    result_cross_table t = build_result_cross_table(env.db(), "RS_P", c.oid, c.from);
    // Attribute 0 gets no column in any of the cases. Its row is also the only one of object 1 on
    // 03.01.2001, which is why that date does not appear for object 1.
    EXPECT_EQ(t.attributes, (std::vector<int>{1, 12})) << c.what;
    std::vector<std::string> dates;
    std::vector<row> values;
    for (const auto& r : t.rows) {
      dates.push_back(r.datum);
      values.push_back(r.values);
    }
    EXPECT_EQ(dates, c.dates) << c.what;
    EXPECT_EQ(values, c.values) << c.what;
  }
}

TEST(ResultExport, TheWorkbookHoldsNamesUnitsDateCellsAndNumbers) {
  TestEnv env{TestEnv::with_schema,
              "insert into GVO_RSLT (RESULTNR, RESULTAT, UNIT, REMARK) values (1, 'NMIN', 'kg/ha', ''),"
              " (12, 'WATER', 'mm', '');" +
                  table_sql("RS_E") +
                  "insert into RS_E (datum, merkmal_id, objekt_id, wert) values "
                  "('2001-03-05', 12, 7, 300), ('2001-03-05', 99, 7, 9), ('2001-03-05', 1, 7, 1.5),"
                  "('2001-03-06', 1, 7, 2.5), ('2001-03-04', 1, 7, 0.5)"};
  env.db().exec("update RS_E set wert = ? where datum = '2001-03-06'", {static_cast<double>(0.1f)});
  Tgvo_res_view view;
  view.show();
  // RS_E is the only result table here, so the first entry is the right one; the ASSERT below
  // confirms it before the export depends on it.
  emit view.FileListBox1->itemDoubleClicked(view.FileListBox1->item(0));
  ASSERT_EQ(view.objekt_name, "RS_E");
  view.Edit2->setText("05.03.2001");
  view.CheckBox1->setChecked(true);

  const std::string file = env.path("RS_E.xlsx");
  // Runs while the dialog is open, so the caption and the folder it starts in can be checked
  // before a file is chosen. rdir, which supplies that folder, is set further down but still ahead
  // of the click.
  env.dialogs().answer_next([&](const platform::shown_box& box, QDialog* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    EXPECT_EQ(box.caption, "export 2 XL");
    EXPECT_EQ(dialog->directory().absolutePath().toStdString() + "/", env.data_path());
    platform::select_file(*dialog, file);
    return platform::answer::ok;
  });
  view.rdir = env.data_path();
  view.Button3->click();
  EXPECT_TRUE(view.Button3->isEnabled());

  const std::string sheet = unzip(file, "xl/worksheets/sheet1.xml");
  const std::string strings = unzip(file, "xl/sharedStrings.xml");
  // Shared strings by cell, row by row: Date, NMIN, WATER, 99, kg/ha, mm.
  for (const char* s : {"<t>Date</t>", "<t>NMIN</t>", "<t>kg/ha</t>", "<t>WATER</t>", "<t>mm</t>", "<t>99</t>"})
    EXPECT_NE(strings.find(s), std::string::npos) << s << "\n" << strings;
  // Names fill row 1 and units row 2, so values start in row 3. Text cells hold an index into the
  // shared strings; dates are numbers with a style, counted in days from 30.12.1899, so 05.03.2001
  // is 36955.
  for (const char* cell : {
           "<c r=\"A1\" t=\"s\"><v>0</v></c>",  // Date
           "<c r=\"B1\" t=\"s\"><v>1</v></c>",  // NMIN
           "<c r=\"C1\" t=\"s\"><v>2</v></c>",  // WATER
           "<c r=\"D1\" t=\"s\"><v>3</v></c>",  // 99 without a definition, no unit
           "<c r=\"B2\" t=\"s\"><v>4</v></c>",  // kg/ha
           "<c r=\"C2\" t=\"s\"><v>5</v></c>",  // mm
           "<c r=\"A3\" s=\"1\"><v>36955</v></c>",
           "<c r=\"B3\"><v>1.5</v></c>",
           "<c r=\"C3\"><v>300</v></c>",
           "<c r=\"D3\"><v>9</v></c>",
           "<c r=\"A4\" s=\"1\"><v>36956</v></c>",
           "<c r=\"B4\"><v>0.1</v></c>",
       })
    EXPECT_NE(sheet.find(cell), std::string::npos) << cell << "\n" << sheet;
  // An attribute without a definition has no unit, and its unit cell is left out altogether
  // instead of being written empty.
  EXPECT_EQ(sheet.find("r=\"D2\""), std::string::npos);
  EXPECT_EQ(sheet.find("r=\"A5\""), std::string::npos);  // 04.03.2001 lies before the restriction
  // Without this format a spreadsheet would show the date cells as bare day numbers such as 36955.
  EXPECT_NE(unzip(file, "xl/styles.xml").find("formatCode=\"dd.mm.yyyy\""), std::string::npos);
}

TEST(ResultExport, ACancelledSaveWritesNothing) {
  TestEnv env{TestEnv::with_schema, table_sql("RS_E") + "insert into RS_E (datum, merkmal_id, objekt_id, wert) "
                                                        "values ('2001-03-05', 1, 7, 1)"};
  Tgvo_res_view view;
  view.show();
  emit view.FileListBox1->itemDoubleClicked(view.FileListBox1->item(0));
  // Sets the folder in which the file is looked for below, so a file written in spite of the
  // cancelled dialog would be noticed.
  view.rdir = env.data_path();
  view.Button3->click();  // the scripted dialog is cancelled
  EXPECT_FALSE(QFile::exists(QString::fromStdString(env.data_path() + "RS_E.xlsx")));
  // The button has to be usable after a cancelled export too, or a second attempt would not be
  // possible.
  EXPECT_TRUE(view.Button3->isEnabled());
}

}  // namespace
