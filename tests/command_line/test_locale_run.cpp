// A user whose language writes a decimal comma gets the same results as
// everybody else: the built program runs a demo year under de_DE.UTF-8 and
// under C, and the result rows and the message file agree to the last digit.
#include <gtest/gtest.h>

#include <QFile>

#include <clocale>
#include <string>
#include <vector>

#include "platform/db.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/test_env.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

struct locale_run {
  std::vector<std::string> rows;
  std::string messages;
};

locale_run run_demo_year_under(const char* locale) {
  TestEnv env(TestEnv::with_schema, gorvo::test::demo_rows());
  env.db().close();
  gorvo::test::make_demo_data_path(env.data_path());
  const std::vector<std::string> line = {"PDB=" + env.db_path(), "DP=" + env.data_path(), "A=01.01.2001",
                                         "E=31.12.2001",         "D=DEMO_",              "S=___10",
                                         "P=LOESS1",             "W=DEM",                "R=RS_DEMO_",
                                         "OF=1",                 "S+",                   "W-",
                                         "GO"};
  gorvo::test::process_result r = gorvo::test::run_gorvo(
      line, {env.config_dir(), env.dir(), {{"LANG", locale}, {"LC_ALL", locale}, {"LC_NUMERIC", locale}}});
  EXPECT_EQ(r.status, 0) << locale << ": " << r.err;

  locale_run out;
  platform::connection db("locale_run");
  db.open(env.db_path());
  // The text of a REAL is SQLite's own shortest form: equal texts, equal values.
  for (auto c = db.query("select datum, objekt_id, merkmal_id, cast(wert as text) from RS_DEMO_ order by id"); c.next();)
    out.rows.push_back(c.as_string(0) + " " + c.as_string(1) + " " + c.as_string(2) + " " + c.as_string(3, "NULL"));
  db.close();
  QFile msg(QString::fromStdString(env.data_path() + "GORVOMSG.msg"));
  if (msg.open(QIODevice::ReadOnly)) out.messages = msg.readAll().toStdString();
  // Each run has a data path of its own.
  for (size_t at = out.messages.find(env.data_path()); at != std::string::npos; at = out.messages.find(env.data_path()))
    out.messages.replace(at, env.data_path().size(), "{dp}");
  return out;
}

TEST(LocaleRun, ADemoYearUnderADecimalCommaLocaleGivesTheRowsOfTheCLocale) {
  {
    // The locale must exist and write a comma, or the comparison shows nothing.
    gorvo::test::decimal_comma_scope comma;
    ASSERT_TRUE(comma.active()) << gorvo::test::decimal_comma_locale << " is missing: scripts/setup makes it";
  }
  const locale_run c = run_demo_year_under("C");
  const locale_run de = run_demo_year_under(gorvo::test::decimal_comma_locale);
  ASSERT_GT(c.rows.size(), 1000u);
  ASSERT_EQ(de.rows.size(), c.rows.size());
  for (std::size_t i = 0; i < c.rows.size(); ++i) ASSERT_EQ(de.rows[i], c.rows[i]) << "row " << i;
  EXPECT_NE(c.messages.find("GORVO finished"), std::string::npos);
  EXPECT_EQ(de.messages, c.messages);
}

}  // namespace
