// A run line with a result file of its own, as README's cluster recipes run
// it on a node that shares the parameter database: the run writes nothing
// into the database, not even the simulated values of the plot's measured
// values, which go into its result file; `--merge-results` brings them in
// with the rows, as a run into the database writes them.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/db.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/test_env.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

QByteArray bytes_of(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::map<std::string, double> simulated_values(const std::string& db_path) {
  platform::connection db{"values"};
  db.open(db_path);
  std::map<std::string, double> out;
  auto c = db.query("select ix, S_WERT from gvo_msdat order by ix");
  while (c.next()) out[c.as_string(0)] = c.as_double(1);
  db.close();
  return out;
}

using stored = std::vector<std::tuple<long long, std::string, long long, long long, double>>;
stored result_rows(const std::string& db_path) {
  platform::connection db{"values"};
  db.open(db_path);
  stored out;
  auto c = db.query("select id, datum, objekt_id, merkmal_id, wert from RS_F order by id");
  while (c.next()) out.emplace_back(c.as_int64(0), c.as_string(1), c.as_int64(2), c.as_int64(3), c.as_double(4));
  db.close();
  return out;
}

TEST(ResultFileLine, WritesNothingIntoTheDatabaseAndItsSimulatedValuesComeWithTheMerge) {
  TestEnv env(TestEnv::with_schema, gorvo::test::demo_rows());
  gorvo::test::make_demo_data_path(env.data_path());
  env.exec(
      "update GVO_RSLT set AUSWAHL = ' '; update GVO_RSLT set AUSWAHL = '*' where RESULTNR in (116, 100);"
      "update gvo_msdat set S_WERT = -99");
  env.db().close();  // the program opens it itself
  const std::string serial = env.path("serial.db"), file = env.path("line.db");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(env.db_path()), QString::fromStdString(serial)));
  const gorvo::test::process_setup setup{env.config_dir(), env.dir(), {}};
  const std::vector<std::string> line{"DP=" + env.data_path(), "A=01.01.2001", "E=31.12.2003", "D=DEMO_", "S=___10",
                                      "P=LOESS1", "W=DEM", "R=RS_F", "OF=30", "S+", "W-", "GO"};
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.end(), line.begin(), line.end());
    const gorvo::test::process_result r = gorvo::test::run_gorvo(args, setup);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err;
  };

  run({"PDB=" + serial});
  const std::map<std::string, double> reported = simulated_values(serial);
  int written = 0;
  for (const auto& [ix, value] : reported) written += value != -99 ? 1 : 0;
  ASSERT_GT(written, 0) << "the plot's run reports no simulated value";

  // The profile's completed horizons as the run stores them, which a run
  // of many lines writes once (and so here before the line).
  {
    platform::connection db{"values"};
    db.open(env.db_path());
    db.exec_script("attach '" + serial + "' as serial; delete from tmphrzn;"
                   "insert into tmphrzn select * from serial.tmphrzn");
    db.close();
  }
  const QByteArray before = bytes_of(env.db_path());
  run({"PDB=" + env.db_path(), "--result-file=" + file});
  EXPECT_TRUE(bytes_of(env.db_path()) == before) << "the run wrote into the parameter database";
  for (const char* journal : {"-wal", "-journal"})
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(env.db_path() + journal))) << journal;

  const gorvo::test::process_result merged =
      gorvo::test::run_gorvo({"PDB=" + env.db_path(), "--merge-results", file}, setup);
  ASSERT_TRUE(merged.finished);
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(simulated_values(env.db_path()), reported);
  EXPECT_EQ(result_rows(env.db_path()), result_rows(serial));
}

}  // namespace
