// The built program runs the demo meadow (plot 7) while the grassland-
// population library it names is missing: the sowing stops the run with the
// load error and the path, the status is non-zero, and the days simulated
// before the sowing stay in the result table.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/db.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/test_env.h"

using gorvo::test::TestEnv;

TEST(PradomixBinary, AMissingLibraryStopsTheRunAtTheSowingAndKeepsTheDaysBefore) {
  TestEnv env(TestEnv::with_schema, TestEnv::demo_rows());
  QDir().mkpath(QString::fromStdString(env.data_path() + "sysdat"));
  QFile::copy(QString::fromStdString(TestEnv::source_dir() + "/data/demo/DEM.per"),
              QString::fromStdString(env.data_path() + "DEM.per"));
  env.db().close();  // the program opens it itself

  const std::string missing = env.path("no_library_here/forpradomix.so");
  setenv("GORVO_PRADOMIX", missing.c_str(), 1);
  auto p = gorvo::test::start_gorvo(env, {"PDB=" + env.db_path(), "DP=" + env.data_path(), "A=01.01.2001",
                                          "E=31.12.2001", "D=DEMO_", "S=___70", "P=LOESS1", "W=DEM", "R=RS_PDX", "OF=1",
                                          "S+", "W-", "GO"});
  const gorvo::test::process_result r = gorvo::test::finish_gorvo(*p);
  unsetenv("GORVO_PRADOMIX");
  ASSERT_TRUE(r.finished) << "gorvo did not end";
  EXPECT_NE(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("DLL konnte nicht geladen werden."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" GVE  1:  error opening file / file not found "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;

  env.db().open(env.db_path());
  const auto before = env.db().query_value("select count(distinct datum) from RS_PDX where datum < '2001-04-01'");
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->integer(), 90);  // January to March
  EXPECT_EQ(env.db().query_value("select count(*) from RS_PDX where datum >= '2001-04-01'")->integer(), 0);
}
