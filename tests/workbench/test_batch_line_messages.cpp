// What the program says when it runs a line of a region's batch file as a
// scheduler's job does (`gorvo --line N GISRUN.BAT ...`): the settings the
// region wrote in brackets draw no warning, an error names the line and its
// object, the end line gives the days the run simulated, a folder in place
// of the batch file is refused with a sentence, and a line whose rows go
// into a result file of its own leaves the parameter database as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/db.h"
#include "platform/files.h"
#include "results/region_runs.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/test_env.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// The database file as a program that changed it would leave it: its
// bytes, its modification time to the nanosecond, and its journals.
struct file_state {
  std::string bytes;
  long long mtime_ns = 0;
  bool wal = false, shm = false, journal = false;
  bool operator==(const file_state&) const = default;
};

file_state state_of(const std::string& db) {
  file_state s;
  QFile f(QString::fromStdString(db));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << db;
  s.bytes = f.readAll().toStdString();
  struct stat st {};
  EXPECT_EQ(::stat(db.c_str(), &st), 0) << db;
  s.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  s.wal = QFileInfo::exists(QString::fromStdString(db + "-wal"));
  s.shm = QFileInfo::exists(QString::fromStdString(db + "-shm"));
  s.journal = QFileInfo::exists(QString::fromStdString(db + "-journal"));
  return s;
}

// The demo database and data path, and a region's batch file whose lines
// carry the region's settings in brackets.
class BatchLineMessages : public ::testing::Test {
 protected:
  BatchLineMessages() : env(TestEnv::with_schema, gorvo::test::demo_rows()) {
    env.db().close();
    gorvo::test::make_demo_data_path(env.data_path());
  }

  // The region line of object `object` (data set DEMO_, plot ___10) on the
  // profile `soil` with the settings `settings`, 2001.
  std::string region_line(long long object, const std::string& soil, const std::string& settings) const {
    region_batch b;
    b.program_dir = "/opt/gorvo";
    b.start = "01.01.2001";
    b.stop = "31.12.2001";
    b.data_path = env.data_path();
    b.result_table = "RS_REGION";
    b.output_frequency = 3;  // monthly
    return region_batch_line(b, apply_settings(object_line("___10", {object, "DEMO_", soil, "DEM", 1.0}), settings));
  }

  // `gorvo --line n GISRUN.BAT PDB=<database> --result-file=<n>.db` in the
  // data path, as README's recipes run it.
  gorvo::test::process_result run_line(int n) const {
    return gorvo::test::run_gorvo({"--line", std::to_string(n), region_batch_file_name, "PDB=" + env.db_path(),
                                   "--result-file=" + env.path(std::to_string(n) + ".db")},
                                  {env.config_dir(), env.data_path(), {}});
  }

  TestEnv env;
};

// Line 1 holds the settings "L- Z- D- K+ Z=2" (two years from the one of
// its period): it runs with one word on standard error, which settings
// hold (those written beside the batch file), and its end line
// gives the days it ran, the last of them the date of its last result row.
// Line 2 holds a token nothing reads among its settings and a profile the
// database does not know: the token and the error are named with the line
// and its object, the brackets are not.
TEST_F(BatchLineMessages, RegionSettingsDrawNoWarningAndTheLinesSayWhatHappened) {
  region_settings repeat;
  repeat.repeat = true;
  repeat.repeat_years = "2";
  ASSERT_EQ(settings_string(repeat), "L- Z- D- K+ Z=2");
  write_region_batch(env.data_path(),
                     {region_line(4, "LOESS1", settings_string(repeat)), region_line(5, "NOSUCH", "L- XYZ")});

  const gorvo::test::process_result ran = run_line(1);
  ASSERT_TRUE(ran.finished);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "gorvo: line 1 of GISRUN.BAT (O=4): the settings of GISRUN.BAT.settings hold\n");
  EXPECT_NE(ran.out.find("gorvo: run 01.01.2001 to 31.12.2002 ended; "), std::string::npos) << ran.out;
  platform::connection rows("rows");
  rows.open(env.path("1.db"));
  EXPECT_EQ(rows.query_value("select max(datum) from RS_REGION")->text(), "2002-12-31");
  rows.close();

  const gorvo::test::process_result failed = run_line(2);
  ASSERT_TRUE(failed.finished);
  EXPECT_EQ(failed.status, 1) << failed.err;
  EXPECT_EQ(failed.err.find("token: ["), std::string::npos) << failed.err;
  EXPECT_EQ(failed.err.find("token: ]"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("gorvo: line 2 of GISRUN.BAT (O=5): unknown run-line token: XYZ\n"), std::string::npos)
      << failed.err;
  EXPECT_NE(failed.err.find("gorvo: line 2 of GISRUN.BAT (O=5): GVE 10:  profile not found  NOSUCH"),
            std::string::npos)
      << failed.err;
}

// A folder where the batch file should be: a sentence and status 1, not an
// abort.
TEST_F(BatchLineMessages, AFolderInPlaceOfTheBatchFileIsRefused) {
  const std::string folder = env.path("RUNS");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  const gorvo::test::process_result r =
      gorvo::test::run_gorvo({"--line", "1", folder}, {env.config_dir(), env.data_path(), {}});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "gorvo: cannot read file " + folder + ": it is a folder\n");
}

// A line whose rows go into a result file of its own writes nothing into
// the parameter database once what it would store there is stored: the
// file keeps its bytes and its time, and no journal or log appears, so that
// many such lines at once never queue for its write lock.
TEST_F(BatchLineMessages, ALineWithAResultFileLeavesTheParameterDatabaseAlone) {
  write_region_batch(env.data_path(), {region_line(4, "LOESS1", "L- Z- D- K+ ")});
  const gorvo::test::process_result first = run_line(1);
  ASSERT_TRUE(first.finished);
  ASSERT_EQ(first.status, 0) << first.err;
  const file_state before = state_of(env.db_path());
  EXPECT_FALSE(before.wal || before.shm || before.journal);

  const gorvo::test::process_result again = run_line(1);
  ASSERT_TRUE(again.finished);
  ASSERT_EQ(again.status, 0) << again.err;
  const file_state after = state_of(env.db_path());
  EXPECT_EQ(after.mtime_ns, before.mtime_ns);
  EXPECT_TRUE(after.bytes == before.bytes);
  EXPECT_FALSE(after.wal || after.shm || after.journal);
}

}  // namespace
