/*
 * Builds workbooks in memory, reads cells back through the class itself, then saves them and looks
 * at the XML inside the xlsx file, which is a zip archive. The unzip program must be on the path
 * for this, since the checks search its output for the exact cell elements. Rows and columns count
 * from zero in the calls but from one, with letters for columns, in the file.
 */
#include "platform/xlsx.h"

#include "tests/support/test_env.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

using namespace gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// A program that does not start, takes longer than 30 seconds or exits with an error yields a text
// with its error output. The searches of the callers then fail and print that text.
std::string run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return "<failed: " + p.readAllStandardError().toStdString() + ">";
  return p.readAllStandardOutput().toStdString();
}

TEST(Xlsx, WorkbookSavedAndReadable) {
  TestEnv env{TestEnv::plain};
  workbook wb;
  int trg = wb.add_sheet("TRG");
  wb.set_number(trg, 4, 2, 1.5);  // C5 before A1: out of order
  wb.set_text(trg, 0, 0, "DATUM");
  wb.set_text(trg, 1, 0, "01.01.2001");
  wb.set_number(trg, 1, 1, std::nan(""));
  wb.set_number(trg, 1, 2, 17.0);
  wb.set_number(trg, 1, 2, 18.25);  // replaces
  int second = wb.add_sheet();
  EXPECT_EQ(wb.sheet_name(second), "Sheet2");
  // Counts up to the last row in use, not the filled ones: the cell in row index 4 makes 5, though
  // two rows between are empty.
  EXPECT_EQ(wb.rows_used(trg), 5);
  EXPECT_EQ(wb.number_at(trg, 1, 2), 18.25);
  EXPECT_EQ(wb.text_at(trg, 1, 1), "NaN");  // a workbook cannot hold NaN

  std::string file = env.path("debug.xlsx");
  wb.save(file);

  std::string listing = run("unzip", {"-l", QString::fromStdString(file)});
  EXPECT_NE(listing.find("xl/worksheets/sheet1.xml"), std::string::npos) << listing;
  EXPECT_NE(listing.find("xl/worksheets/sheet2.xml"), std::string::npos) << listing;
  std::string sheet = run("unzip", {"-p", QString::fromStdString(file), "xl/worksheets/sheet1.xml"});
  EXPECT_NE(sheet.find("<c r=\"C5\"><v>1.5</v></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"C2\"><v>18.25</v></c>"), std::string::npos) << sheet;
  std::string strings = run("unzip", {"-p", QString::fromStdString(file), "xl/sharedStrings.xml"});
  EXPECT_NE(strings.find("01.01.2001"), std::string::npos) << strings;
  std::string book = run("unzip", {"-p", QString::fromStdString(file), "xl/workbook.xml"});
  EXPECT_NE(book.find("name=\"TRG\""), std::string::npos) << book;
}

TEST(Xlsx, DateCellsAreDayNumbersWithTheDayMonthYearFormat) {
  TestEnv env{TestEnv::plain};
  workbook wb;
  int sh = wb.add_sheet();
  // The serial jumps from 59 to 61 between 28 February and 1 March 1900, because spreadsheets
  // count a 29 February 1900 that never existed.
  const struct {
    int y, m, d;
    double serial;
  } cases[] = {{1900, 1, 1, 1}, {1900, 2, 28, 59}, {1900, 3, 1, 61}, {2001, 3, 5, 36955}, {2010, 12, 31, 40543}};
  int row = 0;
  for (const auto& c : cases) {
    wb.set_date(sh, row, 0, c.y, c.m, c.d);
    EXPECT_EQ(wb.date_at(sh, row, 0), c.serial) << c.d << "." << c.m << "." << c.y;
    // A date cell is not handed out as a plain number, although a day number is stored in it.
    EXPECT_FALSE(wb.number_at(sh, row, 0));
    ++row;
  }
  wb.set_date(sh, row, 0, 1899, 12, 31);  // no day number before 1900
  EXPECT_EQ(wb.text_at(sh, row, 0), "31.12.1899");
  EXPECT_THROW(wb.set_date(sh, 0, 1, 2001, 2, 29), xlsx_error);
  // A plain number in the same row as a date, to show below that B4 gets no style while A4 does.
  wb.set_number(sh, 3, 1, 2.5);

  std::string file = env.path("dates.xlsx");
  wb.save(file);
  std::string sheet = run("unzip", {"-p", QString::fromStdString(file), "xl/worksheets/sheet1.xml"});
  EXPECT_NE(sheet.find("<c r=\"A4\" s=\"1\"><v>36955</v></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"B4\"><v>2.5</v></c>"), std::string::npos) << sheet;
  std::string styles = run("unzip", {"-p", QString::fromStdString(file), "xl/styles.xml"});
  EXPECT_NE(styles.find("formatCode=\"dd.mm.yyyy\""), std::string::npos) << styles;
}

TEST(Xlsx, Errors) {
  TestEnv env{TestEnv::plain};
  workbook wb;
  wb.add_sheet("Data");
  EXPECT_THROW(wb.add_sheet("DATA"), xlsx_error);        // names are unique ignoring case
  EXPECT_THROW(wb.add_sheet("a/b"), xlsx_error);
  // Sheet names hold at most 31 characters, so 32 is the first length refused.
  EXPECT_THROW(wb.add_sheet(std::string(32, 'x')), xlsx_error);
  EXPECT_THROW(wb.set_number(0, -1, 0, 1.0), xlsx_error);
  // A sheet has 16384 columns, with indexes 0 to 16383.
  EXPECT_THROW(wb.set_number(0, 0, 16384, 1.0), xlsx_error);
  // Only sheet 0 exists here.
  EXPECT_THROW(wb.set_text(5, 0, 0, "x"), xlsx_error);
  EXPECT_THROW(wb.save(env.path("no/such/dir/x.xlsx")), xlsx_error);
}

}  // namespace
