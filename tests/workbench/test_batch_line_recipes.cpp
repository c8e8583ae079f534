// The batch lines of group, region and network runs carry every value a
// name or folder may hold: read back by the program, each line gives the
// value itself; a value the file cannot hold (a control character) is
// refused before the file is written. README's recipes for GNU parallel and
// Slurm hand no line to a shell: run through sh as README gives them, they
// start the program and nothing else; a Slurm task works on copies in a
// folder of its own and removes it; the lines that did not end are run again
// and merged as README writes it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/run_line.h"
#include "gorvo_build_paths.h"
#include "platform/db.h"
#include "platform/files.h"
#include "results/region_runs.h"
#include "tests/support/gorvo_process.h"
#include "tests/support/test_env.h"
#include "command_line/command_line.h"
#include "workbench/group_run.h"
#include "command_line/network_runs.h"

namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// Values a shell would read as something else, each holding the command
// that makes the marker file MARK in the current folder, where it could.
struct odd_value {
  const char* what;
  std::string value;
};
const std::vector<odd_value> odd_values{
    {"a blank", "a b"},
    {"an apostrophe", "it's"},
    {"double quotes", "say\"so\""},
    {"a double quote in front", "\"q\""},
    {"a command substitution", "$(touch${IFS}MARK)"},
    {"a backtick", "`touch${IFS}MARK`"},
    {"a semicolon", ";touch${IFS}MARK;"},
    {"a pipe", "|touch${IFS}MARK"},
    {"a line break", "a\ntouch${IFS}MARK"},
};

bool has_blank(const std::string& v) { return v.find(' ') != std::string::npos; }
bool has_control(const std::string& v) { return v.find('\n') != std::string::npos; }

bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

std::string make_dir(const std::string& path) {
  EXPECT_TRUE(QDir().mkpath(QString::fromStdString(path))) << path;
  return path;
}

std::string words_text(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += "[" + w + "]";
  return text;
}

void expect_word(const std::vector<std::string>& words, const std::string& word) {
  EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word << " in " << words_text(words);
}

group_run_options group_options(const std::string& program_dir, const std::string& data_path, const std::string& ds) {
  group_run_options o;
  o.program_dir = program_dir;
  o.start = "01.01.2001";
  o.stop = "31.03.2001";
  o.gvo_db = ds;
  o.data_path = data_path;
  o.output_frequency = 4;  // monthly
  o.res_file = "RS_GROUP";
  return o;
}

region_batch region_options(const std::string& program_dir, const std::string& data_path) {
  region_batch b;
  b.program_dir = program_dir;
  b.start = "01.01.2001";
  b.stop = "31.03.2001";
  b.data_path = data_path;
  b.result_table = "RS_REGION";
  return b;
}

job_outcome no_run(const std::string&) { return {}; }

// ---- the values, through each writer and back ---------------------------------------

TEST(BatchLineValues, GroupLinesGiveEachValueBackOrRefuseIt) {
  for (size_t i = 0; i < odd_values.size(); ++i) {
    const auto& [what, v] = odd_values[i];
    SCOPED_TRACE(what);
    TestEnv env{TestEnv::with_schema};
    // Names may hold no blank; the data path and the program folder may.
    const bool name_ok = !has_blank(v) && !has_control(v);
    const std::string ds = name_ok ? v : "DEMO_", soil = name_ok ? v : "LOESS1", station = name_ok ? v : "DEM";
    const std::string dp = env.path("data" + v);
    const group_plot plot{1, 0, "first", soil, station};
    if (has_control(v)) {
      try {
        run_group(env.db(), group_options("/opt/gorvo", dp, "DEMO_"), {plot}, false, no_run);
        ADD_FAILURE() << "written";
      } catch (const platform::file_error& e) {
        EXPECT_NE(std::string(e.what()).find("the data path holds a line break"), std::string::npos) << e.what();
      }
      try {
        run_group(env.db(), group_options("/opt/" + v, env.data_path(), "DEMO_"), {plot}, false, no_run);
        ADD_FAILURE() << "written";
      } catch (const platform::file_error& e) {
        EXPECT_NE(std::string(e.what()).find("the program folder holds a line break"), std::string::npos) << e.what();
      }
      // A plot's own value: that plot is left out and named, before the file.
      int runs = 0;
      const group_run_report report =
          run_group(env.db(), group_options("/opt/gorvo", env.data_path(), "DEMO_"),
                    {{1, 0, "first", v, "DEM"}, {2, 0, "second", "LOESS1", v}, {3, 0, "third", "LOESS1", "DEM"}}, false,
                    [&](const std::string&) {
                      ++runs;
                      return job_outcome{};
                    });
      EXPECT_EQ(report.problems, (std::vector<std::string>{
                                     "plot ___10: the soil profile holds a line break, which a batch file cannot carry",
                                     "plot ___20: the weather station holds a line break, which a batch file cannot carry"}));
      EXPECT_EQ(runs, 1);
      EXPECT_EQ(platform::read_lines(env.data_path() + group_batch_file_name).size(), 1u);
      continue;
    }
    make_dir(dp);
    std::vector<std::string> seen;
    const group_run_report report =
        run_group(env.db(), group_options("/opt/" + v, dp, ds), {plot}, false, [&](const std::string& line) {
          seen.push_back(line);
          return job_outcome{};
        });
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    const std::vector<std::string> words = batch_file_line_words("1", dp + "/" + group_batch_file_name);
    for (const std::string& w : {"DP=" + dp, "D=" + ds, "P=" + soil, "W=" + station, std::string("A=01.01.2001")})
      expect_word(words, w);
    EXPECT_EQ(words.front(), "A=01.01.2001");
    // The run the program makes of the line reads the same values.
    ASSERT_EQ(seen.size(), 1u);
    const std::vector<std::string> read = run_line_tokens(seen[0]);
    for (const std::string& w : {"DP=" + dp, "D=" + ds, "P=" + soil, "W=" + station}) expect_word(read, w);
    if (has_blank(v)) {
      const group_run_report blank = run_group(env.db(), group_options("/opt/gorvo", dp, "DEMO_"),
                                               {{1, 0, "first", v, "DEM"}}, false, no_run);
      ASSERT_EQ(blank.problems.size(), 1u);
      EXPECT_EQ(blank.problems[0], "plot ___10: the soil profile holds a blank, which the run line cannot carry");
      // A tab splits the line as a blank does, and is called what it is.
      const group_run_report tab = run_group(env.db(), group_options("/opt/gorvo", dp, "DEMO_"),
                                             {{1, 0, "first", "a\tb", "DEM"}}, false, no_run);
      ASSERT_EQ(tab.problems.size(), 1u);
      EXPECT_EQ(tab.problems[0], "plot ___10: the soil profile holds a tab, which the run line cannot carry");
    }
  }
}

TEST(BatchLineValues, RegionLinesGiveEachValueBackOrRefuseIt) {
  for (size_t i = 0; i < odd_values.size(); ++i) {
    const auto& [what, v] = odd_values[i];
    SCOPED_TRACE(what);
    TestEnv env;
    region_batch b = region_options("/opt/" + v, env.path("data" + v));
    const simulation_object object{3, v, v, v, 1.0};
    if (has_control(v)) {
      // Named before any line is written: the key whose value holds it.
      try {
        region_batch_line(b, object_line("___10", object));
        ADD_FAILURE() << "written";
      } catch (const platform::file_error& e) {
        EXPECT_NE(std::string(e.what()).find("holds a line break"), std::string::npos) << e.what();
      }
      b.program_dir = "/opt/gorvo";
      b.data_path = env.data_path();
      try {
        region_batch_line(b, object_line("___10", {3, "DEMO_", "LOESS1", v, 1.0}));
        ADD_FAILURE() << "written";
      } catch (const platform::file_error& e) {
        EXPECT_NE(std::string(e.what()).find("the value of W= holds a line break"), std::string::npos) << e.what();
      }
      continue;
    }
    make_dir(b.data_path);
    const std::string line = region_batch_line(b, object_line("___10", object));
    const std::vector<std::string> read = write_region_batch(b.data_path, {line});
    ASSERT_EQ(read.size(), 1u);
    const std::vector<std::string> words = batch_file_line_words("1", b.data_path + "/" + region_batch_file_name);
    for (const std::string& w : {"DP=" + b.data_path, "D=" + v, "P=" + v, "W=" + v, std::string("O=3")})
      expect_word(words, w);
    EXPECT_EQ(words.front(), "A=01.01.2001");
    const std::vector<std::string> in_program = run_line_tokens(batch_line_of(read[0]));
    for (const std::string& w : {"DP=" + b.data_path, "D=" + v, "P=" + v, "W=" + v}) expect_word(in_program, w);
    // The files a map run leaves are found under the object's data set.
    EXPECT_EQ(map_run_stem(b.data_path, read[0]), b.data_path + "/GIS" + v + "3");
  }
}

TEST(BatchLineValues, NetworkLinesGiveEachValueBack) {
  for (const auto& [what, v] : odd_values) {
    if (has_control(v)) continue;  // refused before a run: below
    SCOPED_TRACE(what);
    network_row r;
    r.obj = "7";
    r.fname = v;
    r.snr = 1;
    r.prfl = v;
    r.wst = v;
    r.srecno = 2;
    const network_call call{"31.12.2020", "/data" + v, "r", true};
    const std::vector<std::string> words = run_line_tokens(network_run_line(r, "01.01.2020", call));
    for (const std::string& w : {"DP=/data" + v, "D=" + v, "P=" + v, "W=" + v, "ST=/data" + v + "/" + v + ".stc#2"})
      expect_word(words, w);
  }
}

// One network link whose profile holds a line break: it does not run and is
// named; the other runs.
TEST(BatchLineValues, ANetworkValueWithALineBreakIsNotRun) {
  TestEnv env{TestEnv::with_schema,
              "insert into gvo_fxdat (fname, SNR, UTLG, SBEZ, STOPDAT) values ('D', 1, 0, 'a', '2019-12-31'),"
              " ('D', 2, 0, 'b', '2019-12-31');"
              "insert into net (Id, active) values (1, 1);"
              "insert into netsoil (soil_id, profile) values (1, 'P1'), (2, 'P' || char(10) || '1');"
              "insert into netclim (climate_id, wstat) values (1, 'W1');"
              "insert into gvo_link (net_id, plot_id, soil_id, climate_id, R_faktor, gvo_call) values"
              " (1, 7, 2, 1, 1, 1), (1, 8, 1, 1, 1, 1);"
              "insert into netplot (net_id, plot_id, fname, snr, utlg, srecno) values (1, 7, 'D', 1, 0, 5),"
              " (1, 8, 'D', 2, 0, 6)"};
  std::vector<std::string> notes, lines;
  const network_call call{"31.12.2020", env.data_path().substr(0, env.data_path().size() - 1), "RS_NET", false};
  run_network(
      env.db(), call,
      [&](const std::string& line) {
        lines.push_back(line);
        return job_outcome{};
      },
      [&](const std::string& note) { notes.push_back(note); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" O=8 "), std::string::npos) << lines[0];
  bool named = false;
  for (const std::string& n : notes)
    named |= n.find("plot D:___10 (object 7): the soil profile holds a line break; not run") != std::string::npos;
  EXPECT_TRUE(named) << (notes.empty() ? std::string("no note") : notes.front());
}

// ---- README's recipes -------------------------------------------------------------------

std::string text_of(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string readme() { return text_of(TestEnv::source_dir() + "/README.md"); }

// The command GNU parallel runs for each line in README's recipe (the text
// in single quotes after "parallel"), for line `n`.
std::string parallel_command(int n) {
  const std::string text = readme();
  const size_t at = text.find("'mkdir -p results && gorvo --line");
  if (at == std::string::npos) return {};
  std::string command = text.substr(at + 1, text.find('\'', at + 1) - at - 1);
  for (size_t p; (p = command.find("{}")) != std::string::npos;) command.replace(p, 2, std::to_string(n));
  return command;
}

// README's Slurm script as it stands there.
std::string slurm_script() {
  const std::string text = readme();
  const size_t at = text.find("#!/bin/sh\n# run_line.sh");
  if (at == std::string::npos) return {};
  return text.substr(at, text.find("```", at) - at);
}

// README's command that begins with `start`: up to the end of its line, or
// of the code span it stands in; empty when README has none.
std::string readme_command(const std::string& start) {
  const std::string text = readme();
  const size_t at = text.find(start);
  if (at == std::string::npos) return {};
  const bool in_span = at > 0 && text[at - 1] == '`';
  return text.substr(at, text.find(in_span ? '`' : '\n', at) - at);
}

// README's GNU parallel recipe (first run or rerun) for one host: the
// command from `seq` to its closing quote, its ssh logins replaced by this
// machine with two slots.
std::string parallel_recipe(bool rerun) {
  const std::string text = readme();
  const std::string head = rerun ? "parallel --resume-failed" : "parallel --joblog";
  const size_t at = text.find(head);
  if (at == std::string::npos) return {};
  const size_t from = text.rfind("seq ", at), quote = text.find('\'', at);
  std::string command = text.substr(from, text.find('\'', quote + 1) + 1 - from);
  const std::string hosts = "--sshlogin 1/node1,1/node2";
  const size_t h = command.find(hosts);
  if (h == std::string::npos) return {};
  return command.replace(h, hosts.size(), "--sshlogin 2/:");
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const QString& n : QDir(QString::fromStdString(dir))
                              .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
    names.push_back(n.toStdString());
  return names;
}

std::string program_on_path(const std::string& name) {
  for (const QString& dir : qEnvironmentVariable("PATH").split(':')) {
    const QFileInfo f(dir + "/" + QString::fromStdString(name));
    if (f.isFile() && f.isExecutable()) return f.filePath().toStdString();
  }
  return {};
}

// A world where README's recipes run: gorvo.db, the data path data/ and
// the program as `gorvo` on the PATH.
class BatchLineRecipes : public ::testing::Test {
 protected:
  BatchLineRecipes() : env(TestEnv::with_schema, gorvo::test::demo_rows()) {
    env.db().close();
    make_dir(world(""));
    EXPECT_TRUE(QFile::copy(QString::fromStdString(env.db_path()), QString::fromStdString(world("gorvo.db"))));
    gorvo::test::make_demo_data_path(world("data"));
    make_dir(env.path("bin"));
    EXPECT_TRUE(QFile::link(QString::fromStdString(std::string(GORVO_TEST_BINARY_DIR) + "/gorvo"),
                            QString::fromStdString(env.path("bin/gorvo"))));
  }
  std::string world(const std::string& name) const { return env.path("world/" + name); }

  gorvo::test::process_result sh(const std::vector<std::string>& args, int line) const {
    return sh_with_tmpdir(args, line, make_dir(env.path("node" + std::to_string(++calls))));
  }
  // The same with this TMPDIR, or none where it is empty.
  gorvo::test::process_result sh_with_tmpdir(
      const std::vector<std::string>& args, int line, const std::string& tmpdir,
      const std::vector<std::pair<std::string, std::string>>& more = {}) const {
    gorvo::test::process_setup setup{env.config_dir(), world(""), {}};
    setup.env = {{"PATH", env.path("bin") + ":" + qgetenv("PATH").toStdString()},
                 {"SLURM_ARRAY_TASK_ID", std::to_string(line)}};
    setup.env.insert(setup.env.end(), more.begin(), more.end());
    if (!tmpdir.empty()) {
      setup.env.push_back({"TMPDIR", tmpdir});
      return gorvo::test::run_program("/bin/sh", args, setup);
    }
    std::vector<std::string> words{"-u", "TMPDIR", "/bin/sh"};
    words.insert(words.end(), args.begin(), args.end());
    return gorvo::test::run_program("/usr/bin/env", words, setup);
  }

  // SZERUN.BAT in the world: a group run's lines of these plots (data set
  // DEMO_, the data path data/ unless a plot's own is given).
  void write_batch(const std::vector<std::pair<group_plot, std::string>>& plots) {
    std::vector<std::string> lines;
    for (const auto& [plot, own_dp] : plots) {
      const std::string dp = own_dp.empty() ? world("data") : own_dp;
      run_group(env.db(), group_options(GORVO_TEST_BINARY_DIR, dp, "DEMO_"), {plot}, false, no_run);
      const std::vector<std::string> written = platform::read_lines(dp + "/" + group_batch_file_name);
      ASSERT_EQ(written.size(), 1u);
      lines.push_back(written[0]);
    }
    platform::write_lines(world("SZERUN.BAT"), lines, platform::line_end::crlf);
    // The settings the lines were written with travel beside them.
    QFile::remove(QString::fromStdString(world("SZERUN.BAT.settings")));
    EXPECT_TRUE(QFile::copy(QString::fromStdString(world("data/SZERUN.BAT.settings")),
                            QString::fromStdString(world("SZERUN.BAT.settings"))));
  }

  // The rows of the world's result table RS_GROUP: object and count.
  std::vector<std::pair<std::string, long long>> rows_per_object() const {
    const gorvo::test::process_result r = gorvo::test::run_program(
        "/usr/bin/sqlite3",
        {world("gorvo.db"), "select objekt_id || ' ' || count(*) from RS_GROUP group by objekt_id order by objekt_id"},
        {env.config_dir(), world(""), {}});
    std::vector<std::pair<std::string, long long>> rows;
    std::istringstream in(r.out);
    std::string object;
    long long count = 0;
    while (in >> object >> count) rows.emplace_back(object, count);
    return rows;
  }

  TestEnv env;
  mutable int calls = 0;
};

// For each value: a group's and a region's batch file whose first line
// holds it in every name and the data path, whose second line is the demo
// plot with the value in its data path only. Each line through each recipe:
// no marker file, the names reach the program whole (it says which is
// missing), and the demo plot runs from the data path that holds the value
// (GNU parallel) or from the node's copy (Slurm), its rows in
// results/<line>.db.
TEST_F(BatchLineRecipes, RunNothingButTheProgram) {
  ASSERT_NE(parallel_command(1), "") << "README's GNU parallel recipe runs no `gorvo --line`";
  ASSERT_NE(slurm_script(), "") << "README has no Slurm script run_line.sh";
  platform::write_text_file(world("run_line.sh"), slurm_script());
  for (size_t i = 0; i < odd_values.size(); ++i) {
    const auto& [what, v] = odd_values[i];
    if (has_control(v)) continue;  // refused by the writers: above
    SCOPED_TRACE(what);
    const bool name_ok = !has_blank(v);
    const std::string dp = make_dir(world("data" + v));
    gorvo::test::make_demo_data_path(dp);

    group_run_options o = group_options(std::string(GORVO_TEST_BINARY_DIR), dp, "DEMO_");
    const group_run_report written =
        run_group(env.db(), o, {{1, 0, "a", name_ok ? v : "LOESS1", name_ok ? v : "DEM"}, {1, 0, "demo", "LOESS1", "DEM"}},
                  false, no_run);
    ASSERT_TRUE(written.problems.empty()) << written.problems.front();
    const region_batch b = region_options(GORVO_TEST_BINARY_DIR, dp);
    write_region_batch(dp, {region_batch_line(b, object_line("___10", {3, v, v, v, 1.0})),
                            region_batch_line(b, object_line("___10", {4, "DEMO_", "LOESS1", "DEM", 1.0}))});

    for (const char* batch : {group_batch_file_name, region_batch_file_name}) {
      SCOPED_TRACE(batch);
      QFile::remove(QString::fromStdString(world("SZERUN.BAT")));
      ASSERT_TRUE(QFile::copy(QString::fromStdString(dp + "/" + batch), QString::fromStdString(world("SZERUN.BAT"))));
      // The region's second line is the group's second line as a map run.
      for (int line : {1, 2}) {
        if (line == 2 && batch == std::string(region_batch_file_name)) continue;
        SCOPED_TRACE("line " + std::to_string(line));
        QDir(QString::fromStdString(world("results"))).removeRecursively();
        const gorvo::test::process_result by_parallel = sh({"-c", parallel_command(line)}, line);
        const gorvo::test::process_result by_slurm = sh({"run_line.sh"}, line);
        EXPECT_FALSE(exists(world("MARK")));
        EXPECT_FALSE(exists(env.path("MARK")));
        // The group carries no name with a blank: its first line is the
        // demo plot too.
        const bool runs = line == 2 || (batch == std::string(group_batch_file_name) && !name_ok);
        for (const auto& r : {by_parallel, by_slurm}) {
          ASSERT_TRUE(r.finished);
          if (runs) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find(" rows written to table "), std::string::npos) << r.out;
          } else {
            EXPECT_EQ(r.status, 1) << r.out;
            // Whichever name the run looks up first, it is the value itself.
            EXPECT_NE(r.err.find(v), std::string::npos) << r.err;
          }
        }
        if (runs) {
          EXPECT_TRUE(exists(world("results/" + std::to_string(line) + ".db")));
          EXPECT_TRUE(exists(dp + "/GORVOMSG.msg"));  // the line's own data path, by GNU parallel
        }
      }
    }
  }
}

// A line the file does not hold, or a call without a file: said, and
// nothing runs.
TEST_F(BatchLineRecipes, ALineThatIsNotThereIsNamed) {
  platform::write_lines(world("SZERUN.BAT"), {"/opt/gorvo A=01.01.2001 E=31.12.2001 GO ! ", ""},
                        platform::line_end::crlf);
  const std::vector<std::tuple<std::vector<std::string>, int, std::string>> cases{
      {{"--line", "3", "SZERUN.BAT"}, 1, "SZERUN.BAT has 2 lines, so no line 3"},
      {{"--line", "2", "SZERUN.BAT"}, 1, "line 2 of SZERUN.BAT holds no A=<start date>"},
      {{"--line", "0", "SZERUN.BAT"}, 2, "--line 0: no line number"},
      {{"--line", "x", "SZERUN.BAT"}, 2, "--line x: no line number"},
      {{"--line", "1"}, 2, "--line needs a line number and a batch file"},
      {{"--line", "1", "NONE.BAT"}, 1, "cannot read file NONE.BAT"},
  };
  for (const auto& [args, status, said] : cases) {
    SCOPED_TRACE(said);
    const gorvo::test::process_result r = gorvo::test::run_gorvo(args, {env.config_dir(), world(""), {}});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, status);
    EXPECT_NE(r.err.find("gorvo: " + said), std::string::npos) << r.err;
  }
}

// A task makes its folder inside the node's TMPDIR, where another task's
// copies may lie, and leaves them as they were; where no TMPDIR is set, the
// folder lies beside results/. Either way it is gone when the task has
// ended, well or not. (The run's last line names the message file in the
// data path the task used.)
TEST_F(BatchLineRecipes, ASlurmTaskWorksInAFolderOfItsOwnAndRemovesIt) {
  ASSERT_NE(slurm_script(), "") << "README has no Slurm script run_line.sh";
  platform::write_text_file(world("run_line.sh"), slurm_script());
  write_batch({{{1, 0, "demo", "LOESS1", "DEM"}, ""}, {{2, 0, "none", "NOSUCH", "DEM"}, ""}});
  const std::string node = make_dir(env.path("shared_tmp"));
  platform::write_text_file(node + "/gorvo.db", "another task's copy");
  make_dir(node + "/data");
  const std::vector<std::string> on_node = entries(node);
  for (int line : {1, 2}) {
    SCOPED_TRACE("line " + std::to_string(line));
    const gorvo::test::process_result r = sh_with_tmpdir({"run_line.sh"}, line, node);
    ASSERT_TRUE(r.finished);
    if (line == 1) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("messages in " + node + "/gorvo-line1."), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_NE(r.err.find("NOSUCH"), std::string::npos) << r.err;
    }
    EXPECT_EQ(entries(node), on_node);
    EXPECT_TRUE(text_of(node + "/gorvo.db") == "another task's copy") << "another task's copy was overwritten";
  }
  EXPECT_TRUE(exists(world("results/1.db")));
  // Without TMPDIR a script that still copied into "$TMPDIR/" would write
  // into the root folder: tried only once the task keeps to its own folder.
  ASSERT_FALSE(HasFailure());
  QFile::remove(QString::fromStdString(world("results/1.db")));
  const std::vector<std::string> in_world = entries(world(""));
  const gorvo::test::process_result r = sh_with_tmpdir({"run_line.sh"}, 1, "");
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("messages in " + world("gorvo-line1.")), std::string::npos) << r.out;
  EXPECT_EQ(entries(world("")), in_world);
  EXPECT_TRUE(exists(world("results/1.db")));
}

// The steps after a cluster run as README writes them: merge the lines that
// ended, list the others in rerun.txt, run those again, merge their files.
// Afterwards each object's rows are in the table once.
class ClusterReruns : public BatchLineRecipes {
 protected:
  gorvo::test::process_result sh_c(const std::string& command,
                                   const std::vector<std::pair<std::string, std::string>>& more = {}) const {
    return sh_with_tmpdir({"-c", command}, 0, make_dir(env.path("node" + std::to_string(++calls))), more);
  }

  // README's merge command that begins with `start`, run: it merges that
  // many files.
  void merge_by_readme(const std::string& start, size_t files) const {
    const std::string merge = readme_command(start);
    ASSERT_NE(merge, "") << start;
    const gorvo::test::process_result r = sh_c(merge);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" result rows merged from " + std::to_string(files) + " files"), std::string::npos) << r.out;
  }

  // The first merge, by README's command after a run: only whole files.
  void merge_what_ended(size_t files) const { merge_by_readme("gorvo PDB=gorvo.db --merge-results $(ls", files); }

  // README's list of the lines to run again, as rerun.txt holds it.
  std::string list_reruns() const {
    const std::string list = readme_command("for n in $(seq");
    EXPECT_NE(list.find("> rerun.txt"), std::string::npos) << list;
    const gorvo::test::process_result r = sh_c(list);
    EXPECT_EQ(r.status, 0) << r.err;
    return text_of(world("rerun.txt"));
  }

  static constexpr const char* rerun_merge = "gorvo PDB=gorvo.db --merge-results $(for n in";

  // README's merge of the rerun lines' files, then every object's rows once.
  void merge_reruns_and_expect_every_object(size_t files) const {
    merge_by_readme(rerun_merge, files);
    const auto rows = rows_per_object();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first, "10");
    EXPECT_EQ(rows[1].first, "20");
    EXPECT_EQ(rows[2].first, "30");
    // Three months of the demo's monthly output: the same count for each plot.
    for (const auto& [object, count] : rows) {
      EXPECT_GT(count, 0) << object;
      EXPECT_EQ(count, rows[0].second) << object;
    }
  }

  const group_plot first{1, 0, "demo", "LOESS1", "DEM"}, second{2, 0, "grass", "LOESS1", "DEM"},
      third{3, 0, "maize", "LOESS1", "DEM"};
};

// Slurm, through a stand-in `sbatch` that runs an array's tasks on this
// machine, one after the other; the task LOST_TASK names is lost with its
// node the first time, its result file left half written.
TEST_F(ClusterReruns, ASlurmArrayRunsTheMissingLinesAgain) {
  ASSERT_NE(slurm_script(), "") << "README has no Slurm script run_line.sh";
  platform::write_text_file(world("run_line.sh"), slurm_script());
  platform::write_text_file(env.path("bin/sbatch"),
                            "#!/bin/sh\n"
                            "case \"$1\" in --array=*) list=${1#--array=} ;; *) exit 2 ;; esac\n"
                            "shift\n"
                            "for r in $(echo \"$list\" | tr , ' '); do\n"
                            "  case $r in *-*) tasks=$(seq \"${r%-*}\" \"${r#*-}\") ;; *) tasks=$r ;; esac\n"
                            "  for n in $tasks; do\n"
                            "    if [ \"$n\" = \"${LOST_TASK:-}\" ]; then echo half > results/$n.db.part; continue; fi\n"
                            "    SLURM_ARRAY_TASK_ID=$n sh \"$@\"\n"
                            "  done\n"
                            "done\n");
  ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(env.path("bin/sbatch")),
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  write_batch({{first, ""}, {second, ""}, {third, ""}});

  const std::string array = readme_command("sbatch --array=1-");
  ASSERT_NE(array, "");
  const gorvo::test::process_result run = sh_c(array, {{"LOST_TASK", "2"}});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(exists(world("results/1.db")) && exists(world("results/3.db")));
  ASSERT_FALSE(exists(world("results/2.db")));
  merge_what_ended(2);
  EXPECT_EQ(list_reruns(), "2\n");

  const std::string rerun = readme_command("sbatch --array=$(");
  ASSERT_NE(rerun, "");
  const gorvo::test::process_result again = sh_c(rerun);
  EXPECT_EQ(again.status, 0) << again.err;
  merge_reruns_and_expect_every_object(1);
}

// GNU parallel on this machine: the second line's data path is not there at
// first (a node without the data), so its job fails; the job log names it,
// and `--resume-failed` runs that line alone once the data path is there.
TEST_F(ClusterReruns, GnuParallelRunsTheFailedLinesAgain) {
  if (program_on_path("parallel").empty()) GTEST_SKIP() << "GNU parallel is not installed";
  ASSERT_NE(parallel_recipe(false), "") << "README's GNU parallel recipe keeps no job log";
  ASSERT_NE(parallel_recipe(true), "") << "README shows no rerun with --resume-failed";
  const std::string later = make_dir(world("later"));
  write_batch({{first, ""}, {second, later}, {third, ""}});
  ASSERT_TRUE(QDir(QString::fromStdString(later)).removeRecursively());

  const gorvo::test::process_result run = sh_c(parallel_recipe(false));
  EXPECT_EQ(run.status, 1) << run.err;  // GNU parallel's count of failed jobs
  ASSERT_TRUE(exists(world("results/1.db")) && exists(world("results/3.db")));
  ASSERT_FALSE(exists(world("results/2.db")));
  merge_what_ended(2);
  EXPECT_EQ(list_reruns(), "2\n");

  make_dir(later);
  gorvo::test::make_demo_data_path(later);
  const gorvo::test::process_result again = sh_c(parallel_recipe(true));
  EXPECT_EQ(again.status, 0) << again.err;
  // The log: its head, the three jobs, then the second line once more.
  const std::vector<std::string> log = platform::read_lines(world("lines.log"));
  ASSERT_EQ(log.size(), 5u) << text_of(world("lines.log"));
  EXPECT_EQ(log[4].substr(0, 2), "2\t") << log[4];
  merge_reruns_and_expect_every_object(1);
}

}  // namespace

namespace {

// A rerun in which one line fails for good (its profile does not exist):
// README's merge of the rerun takes the files the other lines made and names
// the line still without one, instead of refusing them all.
TEST_F(ClusterReruns, TheRerunMergeTakesTheFilesThereAreAndNamesTheLineStillWithoutOne) {
  const group_plot gone{2, 0, "gone", "NOSUCH", "DEM"};
  const std::string later = make_dir(world("later"));
  write_batch({{first, ""}, {gone, ""}, {third, later}});
  ASSERT_TRUE(QDir(QString::fromStdString(later)).removeRecursively());
  auto run_lines = [&](const std::string& numbers) {
    return sh_c("mkdir -p results; for n in " + numbers +
                "; do gorvo --line $n SZERUN.BAT PDB=gorvo.db --result-file=results/$n.db; done");
  };
  run_lines("1 2 3");
  ASSERT_TRUE(exists(world("results/1.db")));
  ASSERT_FALSE(exists(world("results/2.db")) || exists(world("results/3.db")));
  merge_what_ended(1);
  EXPECT_EQ(list_reruns(), "2\n3\n");

  make_dir(later);
  gorvo::test::make_demo_data_path(later);
  run_lines("$(cat rerun.txt)");
  ASSERT_TRUE(exists(world("results/3.db")));
  ASSERT_FALSE(exists(world("results/2.db")));
  const std::string merge = readme_command(rerun_merge);
  ASSERT_NE(merge, "");
  const gorvo::test::process_result r = sh_c(merge);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" result rows merged from 1 files"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "line 2: still no result file\n");
  const auto rows = rows_per_object();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].first, "10");
  EXPECT_EQ(rows[1].first, "30");
  EXPECT_EQ(rows[0].second, rows[1].second);
}

}  // namespace
