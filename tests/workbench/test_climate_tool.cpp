// " Climate Data": creating the rows of a station-year, pasting a column,
// the station-years of a station, and the generator file from marked years.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QTableView>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/dialogs.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "workbench/climate_tool.h"
#include "workbench/main_window.h"
#include "workbench/table_model.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

int count(TestEnv& env, const std::string& where) {
  auto c = env.db().query("select count(*) as n from gvo_cldat where " + where);
  c.next();
  return c.as_int("n");
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool message_seen(TestEnv& env, const std::string& text) {
  for (const auto& box : env.dialogs().log())
    if (box.text == text) return true;
  return false;
}

}  // namespace

TEST(ClimateTool, StationYearKeySplitsAtTheLastUnderscore) {
  EXPECT_EQ(split_station_year("DEM_2001"), (std::pair<std::string, std::string>{"DEM", "2001"}));
  EXPECT_EQ(split_station_year("A_B_1999"), (std::pair<std::string, std::string>{"A_B", "1999"}));
}

TEST(ClimateTool, CreateDataSetWritesEachDayOnceAndRefusesBadStations) {
  TestEnv env;
  Tgvo_UIF uif;
  Tcli_tool tool(&uif);
  tool.Edit2->setText(" ABC ");
  tool.Edit3->setText("2004");
  tool.Button7->click();
  EXPECT_EQ(count(env, "WIDX = 'ABC_2004' and wstat = 'ABC' and KIND is null and LTEM is null"), 366);
  tool.Edit3->setText("2003");
  tool.Button7->click();
  EXPECT_EQ(count(env, "WIDX = 'ABC_2003'"), 365);
  tool.Button7->click();
  EXPECT_EQ(count(env, "WIDX = 'ABC_2003'"), 365);
  EXPECT_TRUE(message_seen(env, "The station-year ABC_2003 already has rows."));
  tool.Edit2->setText("ABCD");
  tool.Edit3->setText("2005");
  tool.Button7->click();
  EXPECT_EQ(count(env, "WIDX like 'ABCD%'"), 0);
  // the station's years, in order
  EXPECT_EQ(tool.DBLookupComboBox1->currentText(), "ABC");
  ASSERT_EQ(tool.wyr->rowCount(), 2);
  EXPECT_EQ(tool.wyr->index(0, 0).data().toString(), "ABC_2003");
  EXPECT_EQ(tool.wyr->index(1, 0).data().toString(), "ABC_2004");
}

TEST(ClimateTool, SunshineModeAddsTheColumnWhenMissing) {
  TestEnv env{TestEnv::plain,
              "create table gvo_cldat (wstat TEXT, DATUM TEXT, KIND TEXT, WIDX TEXT, LTEM REAL, NIED REAL, GLOB REAL)"};
  Tgvo_UIF uif;
  Tcli_tool tool(&uif);
  tool.Edit2->setText("X1");
  tool.Edit3->setText("2003");
  tool.RadioButton2->setChecked(true);
  tool.Button7->click();
  EXPECT_EQ(count(env, "WIDX = 'X1_2003' and SONN is null"), 365);
}

TEST(ClimateTool, PasteStopsAtTheLastRowAndCountsTheRest) {
  TestEnv env;
  for (int d = 1; d <= 10; ++d)
    env.db().exec("insert into gvo_cldat (wstat, WIDX, DATUM, NIED) values ('XY', 'XY_2001', ?, 7)",
                  {"2001-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d)});
  Tgvo_UIF uif;
  Tcli_tool tool(&uif);
  tool.show_station_year("XY_2001");
  ASSERT_EQ(tool.Table1->rowCount(), 10);
  const int nied = tool.Table1->fieldIndex("NIED");
  tool.DBGrid1->setCurrentIndex(tool.Table1->index(8, nied));
  tool.paste_text("1\r\n2\r\n3\r\n");
  auto value = [&](const char* day) {
    auto c = env.db().query("select NIED from gvo_cldat where DATUM = ?", {day});
    c.next();
    return c.is_null("NIED") ? -1.0 : c.as_double("NIED");
  };
  EXPECT_EQ(value("2001-01-08"), 7.0);
  EXPECT_EQ(value("2001-01-09"), 1.0);
  EXPECT_EQ(value("2001-01-10"), 2.0);
  EXPECT_TRUE(message_seen(env, "values dropped: 1"));
  // the last row is writable; a last value without a line break counts; an empty text clears
  tool.DBGrid1->setCurrentIndex(tool.Table1->index(9, nied));
  tool.paste_text("4,5");
  EXPECT_EQ(value("2001-01-10"), 4.5);
  tool.DBGrid1->setCurrentIndex(tool.Table1->index(0, nied));
  tool.paste_text("");
  EXPECT_EQ(value("2001-01-01"), -1.0);
  tool.paste_text("8\n9\n");  // line feeds alone end values as well
  EXPECT_EQ(value("2001-01-01"), 8.0);
  EXPECT_EQ(value("2001-01-02"), 9.0);
}

TEST(ClimateTool, DemoYearsMarkedGiveTheDemoGeneratorFile) {
  TestEnv env{TestEnv::with_schema, TestEnv::demo_rows()};
  Tgvo_UIF uif;
  uif.set_data_path(env.data_path());
  connect_climate_tool(uif);
  ASSERT_TRUE(uif.Button11->isEnabled());
  uif.Button11->click();
  Tcli_tool* tool = climate_tool();
  ASSERT_NE(tool, nullptr);
  EXPECT_TRUE(tool->isVisible());
  tool->DBLookupComboBox1->setCurrentIndex(tool->DBLookupComboBox1->findText("DEM"));
  tool->station_chosen();
  EXPECT_EQ(tool->wgname->text(), "DEM");
  ASSERT_EQ(tool->wyr->rowCount(), 10);
  for (int r = 0; r < 10; ++r) emit tool->DBGrid2->doubleClicked(tool->wyr->index(r, 0));
  emit tool->DBGrid2->doubleClicked(tool->wyr->index(0, 0));  // listed once only
  ASSERT_EQ(tool->wstat_clb->count(), 10);
  tool->Button4->click();
  tool->Edit1->setText("51.5");
  tool->Button1->click();
  EXPECT_EQ(file_bytes(env.data_path() + "DEM.per"), file_bytes(TestEnv::source_dir() + "/data/demo/DEM.per"));
  EXPECT_EQ(tool->lb->item(tool->lb->count() - 1)->text(), " End of Calculation.");
  gorvo::test::screenshot(*tool, "generator");

  // a halt leaves the window working and writes nothing
  tool->Button5->click();
  tool->wgname->setText("NONE");
  tool->Button1->click();
  EXPECT_FALSE(std::ifstream(env.data_path() + "NONE.per").good());
  tool->DBGrid2->selectRow(0);
  EXPECT_EQ(tool->Table1->rowCount(), 365);
  tool->pages->setCurrentIndex(0);
  gorvo::test::screenshot(*tool, "data");
  tool->close();
}
