// A run's result file never takes the place of a file the program did not
// make: the parameter database (by any name that reaches it) and any other
// existing file that is no result file of the program are refused before
// the run, with a sentence and status 1, and stay byte for byte as they
// were. An earlier result file of the program, and an empty file, are
// replaced as before.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/db.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/test_env.h"

using gorvo::test::process_result;
using gorvo::test::TestEnv;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

bool exists(const std::string& path) { return QFileInfo::exists(qs(path)) || QFileInfo(qs(path)).isSymLink(); }

// The bytes of a file as a digest, "" when it cannot be read.
std::string digest(const std::string& path) {
  QFile f(qs(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

void write_file(const std::string& path, const std::string& content) {
  QFile f(qs(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content.data(), static_cast<qint64>(content.size()));
}

void make_sqlite(const std::string& path, const std::string& script) {
  gorvo::platform::connection c("made");
  c.open(path, gorvo::platform::open_mode::create);
  c.exec_script(script);
  c.close();
}

class ResultFileSafety : public ::testing::Test {
 protected:
  ResultFileSafety() : env(TestEnv::with_schema, gorvo::test::demo_rows()) {
    gorvo::test::make_demo_data_path(env.data_path());
    env.db().close();  // the program opens it itself
  }
  process_result run_into(const std::string& file) const {
    return gorvo::test::run_gorvo({"PDB=" + env.db_path(), "DP=" + env.data_path(), "A=01.01.2001",
                                   "E=15.01.2001", "D=DEMO_", "S=___10", "P=LOESS1", "W=DEM", "R=RS_DEMO_",
                                   "OF=1", "S+", "W-", "GO", "--result-file=" + file},
                                  {env.config_dir(), env.dir(), {}});
  }
  TestEnv env;
};

struct refused_case {
  const char* what;
  // Makes the file the run is pointed at; returns the name given to the run
  // and the file whose bytes must stay.
  std::function<std::pair<std::string, std::string>(const TestEnv&)> make;
  const char* said;  // part of the sentence on stderr
};

TEST_F(ResultFileSafety, FilesThatAreNoResultFileOfTheProgramAreRefusedBeforeTheRunAndKept) {
  const std::vector<refused_case> cases = {
      {"the parameter database by its own name",
       [](const TestEnv& e) { return std::pair{e.db_path(), e.db_path()}; }, "is the parameter database"},
      {"the parameter database through a link",
       [](const TestEnv& e) {
         const std::string link = e.path("results.db");
         EXPECT_EQ(::symlink(e.db_path().c_str(), link.c_str()), 0);
         return std::pair{link, e.db_path()};
       },
       "is the parameter database"},
      {"the parameter database by another path",
       [](const TestEnv& e) { return std::pair{e.data_path() + "../data/./gorvo_test.db", e.db_path()}; },
       "is the parameter database"},
      {"the parameter database through a second name of the same file",
       [](const TestEnv& e) {
         const std::string hard = e.path("hard.db");
         EXPECT_EQ(::link(e.db_path().c_str(), hard.c_str()), 0);
         return std::pair{hard, e.db_path()};
       },
       "is the parameter database"},
      {"a text file",
       [](const TestEnv& e) {
         write_file(e.path("notes.txt"), "field notes of 2001\n");
         return std::pair{e.path("notes.txt"), e.path("notes.txt")};
       },
       "no result file of this program (it is no SQLite file)"},
      {"another program's SQLite file",
       [](const TestEnv& e) {
         make_sqlite(e.path("other.db"), "create table samples (id INTEGER, depth REAL); insert into samples values (1, 0.3);");
         return std::pair{e.path("other.db"), e.path("other.db")};
       },
       "its table samples is no result table"},
      {"result tables without the end mark",
       [](const TestEnv& e) {
         make_sqlite(e.path("unsealed.db"),
                     "create table RS_X (id INTEGER PRIMARY KEY, datum TEXT, merkmal_id INTEGER, objekt_id INTEGER, "
                     "wert REAL); insert into RS_X values (1, '2001-01-01', 1, 1, 2.5);");
         return std::pair{e.path("unsealed.db"), e.path("unsealed.db")};
       },
       "it has no end mark"},
      {"a part file that is another program's database",
       [](const TestEnv& e) {
         make_sqlite(e.path("line.db.part"), "create table samples (id INTEGER, depth REAL);");
         return std::pair{e.path("line.db"), e.path("line.db.part")};
       },
       "its part file"},
      {"a part file that links elsewhere",
       [](const TestEnv& e) {
         write_file(e.path("elsewhere.txt"), "kept\n");
         EXPECT_EQ(::symlink(e.path("elsewhere.txt").c_str(), e.path("linked.db.part").c_str()), 0);
         return std::pair{e.path("linked.db"), e.path("elsewhere.txt")};
       },
       "is a link"},
      {"a folder",
       [](const TestEnv& e) {
         QDir().mkpath(qs(e.path("folder.db")));
         return std::pair{e.path("folder.db"), std::string()};
       },
       "is a folder"},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [given, kept] = c.make(env);
    const std::string database_before = digest(env.db_path());
    const std::string kept_before = kept.empty() ? std::string() : digest(kept);
    ASSERT_TRUE(kept.empty() || !kept_before.empty());
    const process_result r = run_into(given);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("gorvo: --result-file=" + given), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("rows written"), std::string::npos) << "the run went: " << r.out;
    EXPECT_EQ(digest(env.db_path()), database_before) << "the parameter database changed";
    if (!kept.empty()) {
      EXPECT_EQ(digest(kept), kept_before);
    }
    if (given.ends_with(".db") && kept != given + ".part" && !given.ends_with("linked.db")) {
      EXPECT_FALSE(exists(given + ".part")) << "a part file was made";
    }
  }
}

// What the program made itself, and what holds nothing, is replaced: an
// earlier result file of the same name, the part file a killed run left
// (whole or cut in its first write), an empty file that a scheduler's
// script made to reserve the name.
TEST_F(ResultFileSafety, AnEarlierResultFileAPartFileOfTheProgramAndAnEmptyFileAreReplaced) {
  const std::string file = env.path("line.db");
  process_result first = run_into(file);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(exists(file));
  const std::string first_bytes = digest(file);

  // A second run replaces the first's file, and a part file it finds.
  ASSERT_TRUE(QFile::copy(qs(file), qs(file + ".part")));
  process_result second = run_into(file);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(exists(file));
  EXPECT_FALSE(exists(file + ".part"));
  write_file(file + ".part", "half");
  process_result cut = run_into(file);
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_FALSE(exists(file + ".part"));

  const std::string empty = env.path("reserved.db");
  write_file(empty, "");
  process_result third = run_into(empty);
  EXPECT_EQ(third.status, 0) << third.err;
  gorvo::platform::connection c("check");
  c.open(empty);
  EXPECT_GT(c.query_value("select count(*) from RS_DEMO_")->integer(), 0);
  c.close();
}

}  // namespace
