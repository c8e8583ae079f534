// Several runs of the built program on one database file, started together
// as batch callers do: they queue for the write lock instead of failing, a
// program that holds the file open for reading only delays them, and two
// runs of the same plot leave the rows of one of them, never both.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/gorvo_process.h"
#include "tests/support/other_connection.h"
#include "tests/support/test_env.h"

using gorvo::test::process_result;
using gorvo::test::finish_gorvo;
using gorvo::test::other_connection;
using gorvo::test::start_gorvo;
using gorvo::test::TestEnv;

namespace {

// The demo plot again as plot 99 (SNR 99, a number the demo leaves free): same site and
// management.
constexpr const char* second_plot = R"sql(
create temp table plot2 as select * from gvo_fxdat where fname = 'DEMO_' and SNR = 1 and UTLG = 0;
update plot2 set SNR = 99;
insert into gvo_fxdat select * from plot2;
create temp table madat2 as select * from gvo_madat where FNAME = 'DEMO_' and SNR = 1 and UTLG = 0;
update madat2 set SNR = 99, "KEY" = NULL;
insert into gvo_madat select * from madat2;
)sql";

// Ten years of daily rows: long enough for the runs to overlap.
constexpr int run_days = 3652;  // 2001 to 2010

class SharedDatabase : public ::testing::Test {
 protected:
  SharedDatabase() : env(TestEnv::with_schema, TestEnv::demo_rows() + second_plot) {
    items = env.db().query_value("select count(*) from GVO_RSLT where AUSWAHL = '*'")->integer();
    env.db().close();  // the programs open it themselves
  }

  // Starts a ten-year daily run of plot `plot` ("___10") into RS_SHARED, with
  // a data path of its own (each run writes its own message file).
  std::unique_ptr<QProcess> start(const std::string& plot) {
    const std::string data = env.path("run" + std::to_string(++runs) + "/");
    QDir().mkpath(QString::fromStdString(data + "sysdat"));
    QFile::copy(QString::fromStdString(TestEnv::source_dir() + "/data/demo/DEM.per"),
                QString::fromStdString(data + "DEM.per"));
    std::vector<std::string> args = {"PDB=" + env.db_path(), "DP=" + data, "A=01.01.2001", "E=31.12.2010",
                                     "D=DEMO_", "S=" + plot, "P=LOESS1", "W=DEM", "R=RS_SHARED", "OF=1",
                                     "S+", "W-", "GO"};
    auto p = start_gorvo(env, args);
    EXPECT_EQ(p->state(), QProcess::Running);
    return p;
  }

  // Rows of an object: how many, how many different days and items, and the
  // span of their ids (the rows of one run's writes follow each other, as
  // long as no other object's rows come between).
  struct object_rows {
    long long count = 0, distinct = 0, id_span = 0;
  };
  object_rows rows_of(long long object) const {
    gorvo::platform::connection c("shared_database_check");
    c.open(env.db_path());
    object_rows r;
    auto v = c.query("select count(*), count(distinct datum || '/' || merkmal_id), max(id) - min(id) + 1 "
                     "from RS_SHARED where objekt_id = ?",
                     {object});
    if (v.next()) r = {v.as_int64(0), v.as_int64(1), v.as_int64(2)};
    c.close();
    return r;
  }

  // Two plots at once; `during` runs while both are going.
  void two_plots_together(const std::function<void()>& during) {
    auto first = start("___10");
    auto second = start("__990");
    during();
    for (auto* p : {first.get(), second.get()}) {
      process_result r = finish_gorvo(*p);
      EXPECT_EQ(r.status, 0) << r.err;
    }
    for (long long object : {10, 990}) {
      SCOPED_TRACE(object);
      object_rows r = rows_of(object);
      EXPECT_EQ(r.count, run_days * items);
      EXPECT_EQ(r.distinct, r.count);
    }
  }

  TestEnv env;
  long long items = 0;
  int runs = 0;
};

TEST_F(SharedDatabase, TwoRunsOfDifferentPlotsBothWriteAllTheirRows) {
  ASSERT_GT(items, 0);
  two_plots_together([] {});
}

// Another program reading for ten seconds keeps the runs from committing
// while it reads; they wait for it and go on. It reads before the runs
// start: a run that reached its job first would have the file in write-ahead
// mode, where a reader delays nobody.
TEST_F(SharedDatabase, AReaderHoldingTheFileOnlyDelaysTheRuns) {
  using namespace std::chrono;
  const auto start_time = steady_clock::now();
  auto reader = std::make_unique<other_connection>(
      env.db_path(), std::vector<std::string>{"BEGIN", "select count(*) from gvo_fxdat"}, seconds(10));
  two_plots_together([] {});
  EXPECT_GE(steady_clock::now() - start_time, seconds(9));
  EXPECT_EQ(reader->error(), "");
}

// The same plot twice: the later first write replaces the object's rows, and
// the run whose rows were replaced stops writing with a reason.
TEST_F(SharedDatabase, TheSamePlotTwiceAtOnceLeavesOneRunsRows) {
  auto first = start("___10");
  auto second = start("___10");
  int succeeded = 0;
  for (auto* p : {first.get(), second.get()}) {
    process_result r = finish_gorvo(*p);
    if (r.status == 0) {
      ++succeeded;
    } else {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find("replaced by another run"), std::string::npos) << r.err;
    }
  }
  EXPECT_GE(succeeded, 1);
  object_rows r = rows_of(10);
  EXPECT_EQ(r.count, run_days * items);
  EXPECT_EQ(r.distinct, r.count);
  EXPECT_EQ(r.id_span, r.count);
}

}  // namespace
