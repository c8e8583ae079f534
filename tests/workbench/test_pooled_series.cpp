// A program killed after a line's rows were committed, before its files
// were put in place: the next series finishes what the commit recorded, and
// each step done twice does no harm.
#include <gtest/gtest.h>

#include <QFile>

#include <string>

#include "platform/db.h"
#include "platform/files.h"
#include "runs/pooled_series.h"
#include "tests/support/test_env.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

std::string bytes_of(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

TEST(PooledSeries, TheNextSeriesFinishesTheFilesOfACommittedLine) {
  TestEnv env{TestEnv::with_schema};
  const std::string dp = env.data_path();
  platform::write_text_file(dp + "GISDEMO_3.stc", "old state\n");
  platform::write_text_file(dp + "GISDEMO_3.ERR", "marker\n");
  platform::write_text_file(dp + "DEMO_.msg", "object 2\n");
  platform::write_text_file(dp + "GISRUN.BAT.rerun", "3\n4\n");
  // What the killed series had staged and recorded with the line's rows;
  // the collected messages had been appended once already.
  platform::write_text_file(dp + "GISDEMO_3.stc.copying", "new state\n");
  platform::write_text_file(dp + "GISRUN.BAT.rerun.copying", "4\n");
  platform::write_text_file(dp + "DEMO_.msg.appending.copying", "object 3\n");
  platform::append_text(dp + "DEMO_.msg", "object 3\n");
  env.exec(std::string("create table ") + pending_landings_table +
           " (step INTEGER PRIMARY KEY, kind TEXT, temporary TEXT, target TEXT, size INTEGER)");
  platform::statement record(env.db(), std::string("insert into ") + pending_landings_table +
                                           " (kind, temporary, target, size) values (?, ?, ?, ?)");
  record.exec({"remove", "", dp + "GISDEMO_3.ERR", 0});
  record.exec({"rename", dp + "GISDEMO_3.stc.copying", dp + "GISDEMO_3.stc", 0});
  record.exec({"append", dp + "DEMO_.msg.appending.copying", dp + "DEMO_.msg", 9});
  record.exec({"rename", dp + "GISRUN.BAT.rerun.copying", dp + "GISRUN.BAT.rerun", 0});

  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    finish_landings(env.db());
    EXPECT_EQ(bytes_of(dp + "GISDEMO_3.stc"), "new state\n");
    EXPECT_EQ(bytes_of(dp + "GISDEMO_3.ERR"), "<missing>");
    EXPECT_EQ(bytes_of(dp + "DEMO_.msg"), "object 2\nobject 3\n");
    EXPECT_EQ(bytes_of(dp + "GISRUN.BAT.rerun"), "4\n");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dp + "GISDEMO_3.stc.copying")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dp + "DEMO_.msg.appending.copying")));
    EXPECT_FALSE(env.db().table_exists(pending_landings_table));
  }
}

// The rerun list of a series: every line at its start, an older list
// replaced; a line that ended well leaves it at once; none left, no list.
TEST(PooledSeries, TheRerunListShrinksAsLinesEndWell) {
  TestEnv env;
  const std::string batch = env.path("GISRUN.BAT");
  platform::write_lines(batch + ".rerun", {"100", "500", "900"});
  rerun_list list(batch, {2, 5, 9});
  EXPECT_EQ(platform::read_lines(batch + ".rerun"), (std::vector<std::string>{"2", "5", "9"}));
  list.ended(1);
  EXPECT_EQ(platform::read_lines(batch + ".rerun"), (std::vector<std::string>{"2", "9"}));
  EXPECT_EQ(list.file(), batch + ".rerun");
  list.ended(0);
  list.ended(2);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(batch + ".rerun")));
  EXPECT_EQ(list.file(), "");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(batch + ".rerun.copying")));
}

}  // namespace
