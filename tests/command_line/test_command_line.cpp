// Command lines as users type them, through the built program: each line
// gives its exit status and what it says; a line that fails leaves the
// database exactly as it was, so the plot keeps the rows of its earlier run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "frame/job_record.h"
#include "platform/db.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/test_env.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// Where one row runs; `prepare` of a row may change the settings folder.
struct row_place {
  std::string dir;  // the row's own folder, ending with "/"
  std::string dp;   // dir + "data/": the data path
  std::string db;   // dp + "gorvo_test.db": the row's copy of the demo database
  std::string config;
};

struct command_case {
  const char* line;  // as typed after the program's name; "..." keeps blanks in a value
  int status;
  std::vector<std::string> says;  // each is found on stdout or stderr
  bool runs = false;              // a run that ends and writes rows
  std::function<void(row_place&)> prepare = {};
  bool needs_permissions = false;  // shows only where permissions bind (not as root)
};

// {base} holds the keys of a one-year run of the demo plot; {db}, {dp} and
// {dir} name the row's database, data path and folder.
const char* const base = "A=01.01.2001 E=31.12.2001 D=DEMO_ S=___10 P=LOESS1 W=DEM R=RS_DEMO_ OF=30 S+ W-";

std::string replaced(std::string text, const row_place& at) {
  const std::pair<const char*, std::string> keys[] = {{"{base}", base}, {"{db}", at.db}, {"{dp}", at.dp}, {"{dir}", at.dir}};
  for (const auto& [key, value] : keys)
    for (size_t i = text.find(key); i != std::string::npos; i = text.find(key, i + value.size()))
      text.replace(i, std::string(key).size(), value);
  return text;
}

// The words of a line as a shell passes them: split at blanks outside "...".
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) out.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) out.push_back(word);
  return out;
}

// The row's data path and database move into "my d'ata é/" of its folder.
void move_to_odd_folder(row_place& at) {
  const std::string odd = at.dir + "my d'ata \u00e9/";
  ASSERT_TRUE(QDir().rename(QString::fromStdString(at.dp), QString::fromStdString(odd)));
  at.db = odd + "gorvo_test.db";
  at.dp = odd;
}

// Every table's definition and rows as one sorted text: equal texts, equal
// databases.
std::string content(const std::string& file) {
  platform::connection db("command_line_content");
  db.open(file);
  std::vector<std::string> lines;
  for (auto c = db.query("select type, name, sql from sqlite_master"); c.next();)
    lines.push_back(c.as_string(0) + " " + c.as_string(1) + ": " + c.as_string(2));
  for (auto c = db.query("select name from sqlite_master where type = 'table'"); c.next();) {
    const std::string table = c.as_string(0);
    auto rows = db.query("select * from \"" + table + "\"");
    while (rows.next()) {
      std::string row = table + ":";
      for (int i = 0; i < rows.column_count(); ++i) row += "|" + rows.as_string(i, "NULL");
      lines.push_back(row);
    }
  }
  db.close();
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

long long plot_rows(const std::string& file) {
  platform::connection db("command_line_rows");
  db.open(file);
  auto v = db.query_value("select count(*) from RS_DEMO_");
  db.close();
  return v ? v->integer() : -1;
}

void write_file(const std::string& path, const std::string& text) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.data(), static_cast<qint64>(text.size()));
}

TEST(CommandLine, EachLineEndsAsItShouldAndAFailedLineKeepsTheDatabase) {
  // The demo database after one run: the plot has earlier rows to lose.
  TestEnv env(TestEnv::with_schema, gorvo::test::demo_rows());
  env.db().close();
  gorvo::test::make_demo_data_path(env.data_path());
  const std::vector<std::string> first = words(replaced("PDB={db} DP={dp} {base} GO", {env.dir(), env.data_path(), env.db_path(), {}}));
  gorvo::test::process_result earlier = gorvo::test::run_gorvo(first, {env.config_dir(), env.dir(), {}});
  ASSERT_EQ(earlier.status, 0) << earlier.err;
  const std::string template_db = env.db_path();
  ASSERT_GT(plot_rows(template_db), 0);

  const command_case cases[] = {
      {"PDB={db} DP={dp} {base} GO", 0, {"gorvo: run 01.01.2001 to 31.12.2001 ended; ", " rows written to table RS_DEMO_ of {db}; messages in {dp}GORVOMSG.msg"}, true},
      {"PDB={db} DP={dp} {base} XYZ=1 GO", 0, {"unknown run-line token: XYZ=1", "rows written"}, true},
      {"PDB={db} DP={dp} {base} OF=7 GO", 0, {"OF=7 is not an output frequency (1, 5, 10, 30, 300): annual output"}, true},
      {"PDB={db} DP={dp} {base} A=01.01.2010 E=31.03.2011 GO", 0, {"weather generator from 01.01.2011: station DEM has no weather for this day", "run 01.01.2010 to 31.03.2011 ended"}, true},
      // A command-line run stores no paths: a settings folder that cannot be written costs nothing.
      {"PDB={db} DP={dp} {base} GO", 0, {"rows written"}, true,
       [](row_place& at) {
         write_file(at.dir + "blocked", "");  // a file where the settings folder would have to be
         at.config = at.dir + "blocked/config";
       }},
      {"PDB={dir}nope.db DP={dp} {base} GO", 1, {"database file not found: {dir}nope.db"}},
      {"PDB={dp} DP={dp} {base} GO", 1, {"database file not found: {dp}"}},
      {"PDB={dir}text.db DP={dp} {base} GO", 1, {"the parameter database \"{dir}text.db\" cannot be opened"}, false,
       [](row_place& at) { write_file(at.dir + "text.db", "not a database\n"); }},
      {"PBD={db} DP={dp} {base} GO", 1, {"unknown run-line token: PBD={db}"}},
      {"PDB={db} DP={dp} A=01.01.2001 E=31.12.2001 S=___10 P=LOESS1 W=DEM S+ W- GO", 1, {"missing one of following parameters (A/E/D/S/P/W): D\n"}},
      {"PDB={db} DP={dp} E=31.12.2001 D=DEMO_ S=___10 W=DEM S+ W- GO", 1, {"missing one of following parameters (A/E/D/S/P/W): A, P\n"}},
      {"PDB={db} DP={dp} {base} A=2001-01-01 GO", 1, {"A=2001-01-01: not a date of the form dd.mm.yyyy"}},
      {"PDB={db} DP={dp} {base} E=31.02.2001 GO", 1, {"E=31.02.2001: not a date of the form dd.mm.yyyy"}},
      {"PDB={db} DP={dp} {base} E=31.12.2000 GO", 1, {"E=31.12.2000 is before A=01.01.2001"}},
      {"PDB={db} DP={dp} {base} A=01.07.2001 E=1.3.2001 GO", 1, {"E=01.03.2001 is before A=01.07.2001"}},
      // A value with a blank is one value: here a table name that cannot be.
      {"PDB={db} DP={dp} {base} R=\"a b\" GO", 1, {"invalid table name \"RS_a b\""}},
      // A folder whose name holds a blank, an apostrophe and a non-ASCII letter.
      {"\"PDB={db}\" \"DP={dp}\" {base} GO", 0, {" rows written to table RS_DEMO_ of {db}; messages in {dp}GORVOMSG.msg"}, true,
       [](row_place& at) { move_to_odd_folder(at); }},
      // The rows of a worker's line go into its own file, and the end line says so.
      {"PDB={db} DP={dp} {base} --result-file={dir}r.db GO", 0, {" rows written to table RS_DEMO_ of {dir}r.db; messages in"}},
      {"PDB={db} DP={dir}nowhere/ {base} GO", 1, {"DP={dir}nowhere/: no such folder"}},
      {"PDB={db} DP={db} {base} GO", 1, {"DP={db}: not a folder"}},
      {"PDB={db} DP={dir}locked/ {base} GO", 1, {"DP={dir}locked/: the folder cannot be written to"}, false,
       [](row_place& at) {
         QDir().mkpath(QString::fromStdString(at.dir + "locked"));
         QFile::setPermissions(QString::fromStdString(at.dir + "locked"), QFile::ReadOwner | QFile::ExeOwner);
       },
       true},
      {"PDB={db} {base} GO", 1, {"give DP=<folder>: the data path of the settings ("}},
      {"--new-database {dir}new.db", 0, {"gorvo: new database {dir}new.db made"}},
      {"--new-database {db}", 1, {"gorvo: {db} exists already; a new database never replaces a file"}},
      {"--new-database {dir}nowhere/new.db", 1, {"gorvo: no such folder: {dir}nowhere"}},
      {"--new-database", 1, {"gorvo: --new-database needs the name of the file to make"}},
      {"--help", 0, {"PDB=file", "\n  OF=n ", "\n  GO ", "\n  --new-database FILE ", "\nThe manual: "}},
      {"--version", 0, {"gorvo " + program_version() + "\n"}},
  };

  for (const command_case& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.needs_permissions && ::geteuid() == 0) continue;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    row_place at;
    at.dir = tmp.path().toStdString() + "/";
    at.dp = at.dir + "data/";
    at.db = at.dp + "gorvo_test.db";
    at.config = at.dir + "config";
    gorvo::test::make_demo_data_path(at.dp);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(template_db), QString::fromStdString(at.db)));
    if (c.prepare) c.prepare(at);
    const std::string before = content(at.db);

    gorvo::test::process_result r = gorvo::test::run_gorvo(words(replaced(c.line, at)), {at.config, at.dir, {}});
    ASSERT_TRUE(r.finished);
    const std::string said = r.out + r.err;
    EXPECT_EQ(r.status, c.status) << said;
    for (const std::string& s : c.says) EXPECT_NE(said.find(replaced(s, at)), std::string::npos) << replaced(s, at) << "\n--\n" << said;
    // Headless, nothing is shown, so the platform has nothing to refuse.
    EXPECT_EQ(r.err.find("This plugin does not support"), std::string::npos) << r.err;
    // The settings of a command-line run hold no folder of the machine.
    QFile ini(QString::fromStdString(at.config + "/gorvo.ini"));
    if (ini.open(QIODevice::ReadOnly)) {
      EXPECT_FALSE(ini.readAll().contains(at.dir.c_str())) << "paths in the settings";
    }
    if (c.runs) {
      EXPECT_GT(plot_rows(at.db), 0);
    } else {
      EXPECT_EQ(plot_rows(at.db), plot_rows(template_db));
      EXPECT_TRUE(content(at.db) == before) << "the database changed";
    }
  }
}

// A database whose folder cannot be written (SQLite writes its journal
// beside the file): the run ends naming the folder, not with SQLite's
// "attempt to write a readonly database". Everything else of the row is
// open to the user who runs it.
TEST(CommandLine, ADatabaseFolderThatCannotBeWrittenIsNamed) {
  // Root writes into any folder: the program runs as an unprivileged user,
  // who must be able to reach the build.
  if (!gorvo::test::unprivileged_user_reaches_gorvo())
    GTEST_SKIP() << "the build folder is closed to an unprivileged user";
  TestEnv env(TestEnv::with_schema, gorvo::test::demo_rows());
  env.db().close();
  const std::string locked = env.path("locked/"), dp = env.path("open/");
  gorvo::test::make_demo_data_path(dp);
  QDir().mkpath(QString::fromStdString(locked));
  ASSERT_TRUE(QFile::copy(QString::fromStdString(env.db_path()), QString::fromStdString(locked + "gorvo.db")));
  const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                   QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  const auto read_only = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                         QFile::ReadOther | QFile::ExeOther;
  for (const std::string& open : {env.dir(), dp, dp + "sysdat", dp + "DEM.per", env.config_dir(), locked + "gorvo.db"})
    QFile::setPermissions(QString::fromStdString(open), all);
  QFile::setPermissions(QString::fromStdString(locked), read_only);

  std::vector<std::string> args = {"PDB=" + locked + "gorvo.db", "DP=" + dp};
  for (const std::string& w : words(base)) args.push_back(w);
  args.push_back("GO");
  gorvo::test::process_setup setup{env.config_dir(), env.dir(), {}};
  setup.without_root = true;
  const gorvo::test::process_result r = gorvo::test::run_gorvo(args, setup);
  QFile::setPermissions(QString::fromStdString(locked), all);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("the folder " + env.path("locked") + " cannot be written"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("readonly"), std::string::npos) << r.err;
}

// Ten days without rain data in May put the run on the weather generator to
// its end: the message file names the day and says so, and the run's last
// line says from which day its weather was generated.
TEST(CommandLine, MissingWeatherPutsTheRestOfTheRunOnGeneratedWeather) {
  TestEnv env(TestEnv::with_schema, gorvo::test::demo_rows());
  ASSERT_EQ(env.db().exec("update gvo_cldat set NIED = NULL where wstat = 'DEM' and DATUM between "
                          "'2003-05-01' and '2003-05-10'"),
            10);
  env.db().close();
  const std::string dp = env.data_path();
  gorvo::test::make_demo_data_path(dp);
  const std::vector<std::string> args = {"PDB=" + env.db_path(), "DP=" + dp, "A=01.01.2003", "E=31.12.2003",
                                         "D=DEMO_", "S=___10", "P=LOESS1", "W=DEM", "R=RS_DEMO_", "OF=30",
                                         "S+", "W-", "GO"};
  const gorvo::test::process_result r = gorvo::test::run_gorvo(args, {env.config_dir(), env.dir(), {}});
  ASSERT_TRUE(r.finished);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("gorvo: run 01.01.2003 to 31.12.2003 ended; weather generated from 01.05.2003 to the end "
                       "of the run; "),
            std::string::npos)
      << r.out;
  QFile messages(QString::fromStdString(dp + "GORVOMSG.msg"));
  ASSERT_TRUE(messages.open(QIODevice::ReadOnly));
  const std::string text = messages.readAll().toStdString();
  EXPECT_NE(text.find("climate data of DEM on 01.05.2003: NIED is NULL"), std::string::npos) << text;
  EXPECT_NE(text.find("01.05.2003: generated weather from this day to the end of the run"), std::string::npos)
      << text;
}

}  // namespace
