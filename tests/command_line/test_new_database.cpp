// A new parameter database: the schema with the reference rows a user needs
// to start, and nothing of anybody's trial; never made over an existing file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "frame/observations.h"
#include "platform/db.h"
#include "tests/support/test_env.h"
#include "command_line/new_database.h"
#include "command_line/startup_checks.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

long long count(const platform::connection& db, const std::string& table) {
  return db.query_value("select count(*) from " + table)->integer();
}

TEST(NewDatabase, HoldsTheReferenceTablesAndNoTrial) {
  QTemporaryDir tmp;
  const std::string file = tmp.path().toStdString() + "/mine.db";
  ASSERT_EQ(make_new_database(file), std::nullopt);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(file + ".part")));

  platform::connection db("new_database_test");
  db.open(file);
  // What a user needs before the first plot of their own.
  for (const char* table : {"GVOAPARM", "GVOPFLAN", "GVOOPSPA", "GVOMINDG", "GVOAGCHM", "GVOTILLDEV", "GVOBTPRM",
                            "GVOAKTION", "GVO_RSLT", "GVOTGPRM", "grv_mwcl", "grv_mwml", "GVOPRCLASS", "GVOCL2PR"})
    EXPECT_GT(count(db, table), 0) << table;
  // Nobody's trial: no plots, sites, soils, weather, measures, measured values, networks, regions.
  for (const char* table : {"gvo_fxdat", "profile", "GRVHRZN", "sbasoil", "gvo_cldat", "gvo_madat", "gvo_mvdat",
                            "gvo_msdat", "net", "netplot", "gvo_gsdat", "gvo_simob"})
    EXPECT_EQ(count(db, table), 0) << table;
  for (const std::string& t : db.tables()) EXPECT_NE(t.rfind("RS_", 0), 0u) << t;
  // The parameter set the runs default to, and result definitions with their long names.
  EXPECT_EQ(db.query_value("select count(*) from GVOAPARM where PARMSATZ = 'norm'")->integer(), 1);
  auto r = db.query("select RESULTAT, UNIT, REMARK from GVO_RSLT where RESULTNR = 92");
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.as_string("RESULTAT"), "CDEC");
  EXPECT_EQ(r.as_string("UNIT"), "kg/ha");
  EXPECT_EQ(r.as_string("REMARK"), "decomposable carbon (0-30cm)");
  EXPECT_EQ(db.query_value("select count(*) from GVO_RSLT where trim(coalesce(REMARK, '')) = ''")->integer(), 0);
  db.close();
}

TEST(NewDatabase, PassesTheStartUpCheckWithoutAQuestion) {
  TestEnv env;
  const std::string file = env.path("fresh.db");
  ASSERT_EQ(make_new_database(file), std::nullopt);
  env.db().open(file);
  check_database();
  observations_program_end();
  EXPECT_TRUE(env.dialogs().log().empty());
  EXPECT_GT(count(env.db(), "GVOPROP"), 0);
}

TEST(NewDatabase, NeverReplacesAFileAndLeavesNothingWhenItCannot) {
  QTemporaryDir tmp;
  const std::string dir = tmp.path().toStdString() + "/";
  {
    QFile f(QString::fromStdString(dir + "taken.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
  }
  struct row {
    std::string file, reason;
  };
  for (const row& r : {row{dir + "taken.db", dir + "taken.db exists already; a new database never replaces a file"},
                       row{dir + "nowhere/x.db", "no such folder: " + dir + "nowhere"},
                       row{"", "no file name given for the new database"}}) {
    EXPECT_EQ(make_new_database(r.file), r.reason);
  }
  QFile f(QString::fromStdString(dir + "taken.db"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("mine"));
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"taken.db"});
}

}  // namespace
