// A run that fails costs no earlier results: each line runs the built
// program on its own copy of the demo database, whose result table holds
// rows of an earlier run of the plot. A failing line ends with its status
// and reason and leaves every table as it was; a line that runs replaces the
// plot's rows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <map>
#include <string>
#include <vector>

#include "platform/db.h"
#include "platform/files.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/test_env.h"

using gorvo::test::TestEnv;

namespace {

// Rows of an earlier run of the demo plot (object 10).
constexpr const char* earlier_rows = R"sql(
create table RS_KEPT (id INTEGER PRIMARY KEY AUTOINCREMENT, datum TEXT, merkmal_id INTEGER, objekt_id INTEGER,
                      wert REAL);
insert into RS_KEPT (datum, merkmal_id, objekt_id, wert) values ('2000-12-31', 128, 10, 612.5),
  ('2000-12-31', 102, 10, 31.25), ('2000-12-31', 128, 20, 580);
)sql";

// Every table's rows as one text each; not tmphrzn, which every run's
// profile set-up fills anew with the completed horizons.
std::map<std::string, std::string> table_texts(const gorvo::platform::connection& db) {
  std::map<std::string, std::string> out;
  for (const std::string& table : db.tables()) {
    if (table == "tmphrzn") continue;
    std::string& text = out[table];
    auto c = db.query("select * from " + gorvo::platform::quote_identifier(table));
    while (c.next()) {
      for (int i = 0; i < c.column_count(); ++i) text += c.as_string(i, "NULL") + "|";
      text += "\n";
    }
  }
  return out;
}

struct line_case {
  const char* name;
  std::vector<std::string> keys;  // besides PDB, DP, D, S, P, R, OF, S+, W-, GO
  std::string per_line_6;         // replaces line 6 of DEM.per when set
  int status;
  std::string message;  // a fragment of stderr
};

class FailedRun : public ::testing::TestWithParam<line_case> {};

TEST_P(FailedRun, KeepsTheEarlierResults) {
  const line_case& c = GetParam();
  TestEnv env(TestEnv::with_schema, TestEnv::demo_rows() + earlier_rows);
  QDir().mkpath(QString::fromStdString(env.data_path() + "sysdat"));
  std::vector<std::string> per = gorvo::platform::read_lines(TestEnv::source_dir() + "/data/demo/DEM.per");
  if (!c.per_line_6.empty()) per.at(5) = c.per_line_6;
  gorvo::platform::write_lines(env.data_path() + "DEM.per", per);
  const auto before = table_texts(env.db());
  env.db().close();

  std::vector<std::string> args = {"PDB=" + env.db_path(), "DP=" + env.data_path(), "D=DEMO_", "S=___10",
                                   "P=LOESS1", "R=RS_KEPT", "OF=30"};
  args.insert(args.end(), c.keys.begin(), c.keys.end());
  for (const char* flag : {"S+", "W-", "GO"}) args.push_back(flag);
  auto p = gorvo::test::start_gorvo(env, args);
  const gorvo::test::process_result r = gorvo::test::finish_gorvo(*p);
  ASSERT_TRUE(r.finished) << "gorvo did not end";
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;

  env.db().open(env.db_path());
  const auto after = table_texts(env.db());
  if (c.status != 0) {
    for (const auto& [table, text] : before) EXPECT_EQ(after.at(table), text) << table << " changed";
    EXPECT_EQ(after.size(), before.size());
  } else {
    // The line that runs: the plot's rows are the new ones, the other
    // plot's row stays.
    EXPECT_NE(after.at("RS_KEPT"), before.at("RS_KEPT"));
    auto old_rows = env.db().query_value("select count(*) from RS_KEPT where datum = '2000-12-31'");
    EXPECT_EQ(old_rows->integer(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FailedRun,
    testing::Values(
        line_case{"StationTypo", {"A=01.01.2001", "E=31.12.2001", "W=DEMX"}, "", 1,
                  " GVE 12:  error reading climate data "},
        line_case{"DamagedGeneratorFile",
                  {"A=01.01.2001", "E=31.12.2001", "W=DEM", "Z+"},
                  "1 1 1 1 nan 1 1 1 1 1 1 1",
                  1,
                  "line 6 holds a number that is not finite"},
        line_case{"DamagedGeneratorFileFoundWhenTheStationDataEnd",
                  {"A=01.01.2011", "E=31.12.2011", "W=DEM"},
                  "1 1 1 1 inf 1 1 1 1 1 1 1",
                  1,
                  "line 6 holds a number that is not finite"},
        line_case{"ImpossibleEndDate", {"A=01.01.2001", "E=31.02.2001", "W=DEM"}, "", 1,
                  "E=31.02.2001: not a date of the form dd.mm.yyyy"},
        line_case{"ARunThatEndsReplacesTheRows", {"A=01.01.2001", "E=31.12.2001", "W=DEM"}, "", 0, ""}),
    [](const testing::TestParamInfo<line_case>& info) { return std::string(info.param.name); });

}  // namespace

// A run killed while it writes (kill -9, no chance to clean up) leaves an
// intact file holding whole years of its rows: every year it wrote has all
// of its months of every selected result.
TEST(KilledRun, LeavesWholeYearsAndAnIntactFile) {
  TestEnv env(TestEnv::with_schema, TestEnv::demo_rows());
  gorvo::test::make_demo_data_path(env.data_path());
  const long long selected =
      env.db().query_value("select count(*) from GVO_RSLT where AUSWAHL = '*'")->integer();
  ASSERT_GT(selected, 0);
  env.db().close();

  auto p = gorvo::test::start_gorvo(
      env, {"PDB=" + env.db_path(), "DP=" + env.data_path(), "A=01.01.2001", "E=31.12.2010", "D=DEMO_", "S=___10",
            "P=LOESS1", "W=DEM", "R=RS_KILL", "OF=30", "Z=100", "Z+", "S+", "W-", "GO"});
  ASSERT_TRUE(p->waitForStarted(30000));
  // Killed soon after its first years reach the table, in the middle of
  // its later ones.
  {
    gorvo::platform::connection watch("watch");
    watch.open(env.db_path());
    long long rows = 0;
    for (int i = 0; i < 6000 && rows == 0 && p->state() == QProcess::Running; ++i) {
      p->waitForFinished(10);
      if (watch.table_exists("RS_KILL")) rows = watch.query_value("select count(*) from RS_KILL")->integer();
    }
    watch.close();
    ASSERT_GT(rows, 0) << "no rows before the run ended";
  }
  p->waitForFinished(37);
  p->kill();
  p->waitForFinished(30000);

  env.db().open(env.db_path());
  EXPECT_EQ(env.db().query_value("PRAGMA integrity_check")->text(), "ok");
  auto years = env.db().query("select substr(datum, 1, 4), count(*) from RS_KILL group by 1 order by 1");
  int n = 0, first = 0, last = 0;
  while (years.next()) {
    const int year = years.as_int(0);
    if (n++ == 0) first = year;
    last = year;
    EXPECT_EQ(years.as_int64(1), 12 * selected) << year;
  }
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 100) << "the run was killed before its end";
  EXPECT_EQ(last - first + 1, n) << "the years are consecutive";
}
