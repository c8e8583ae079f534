// Group runs: the run line of each checked plot, the output frequencies, the
// result name, and the rebuild of a plot's simulation values.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <QFile>

#include "platform/db.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "tests/support/test_env.h"
#include "workbench/group_run.h"

using gorvo::test::TestEnv;

namespace {

// Checks how checked plots become run lines and how those lines are then worked through. The text
// functions are compared with literal expected strings, and the rebuild of simulation values runs
// on seeded tables. The run_group tests join the parts: a batch file is written and read back, and
// its lines go to a runner, here a lambda, so no simulation is started. Most tests start from
// these options and change what they examine; those that write files first replace the data path
// with that of the test environment.
group_run_options trial_options() {
  group_run_options o;
  o.program_dir = "/opt/g";
  o.start = "01.01.2000";
  o.stop = "31.12.2001";
  o.gvo_db = "TRIAL";
  o.data_path = "/d/";
  o.new_state = true;
  o.steady_state = true;
  o.lysimeter = false;
  o.raw_rainfall = true;
  o.output_frequency = annually;
  o.res_file = "r";
  return o;
}

// The first two values, 3 and 0, form the key ___30: both digits joined and filled with
// underscores on the left to five characters.
group_plot plot_30() { return {3, 0, "my plot", "P1", "W1"}; }

TEST(GroupRunLine, HoldsThePlotsValuesAndTheBoxesInOrder) {
  // The closing slash of "/d/" is dropped. The lysimeter box adds nothing when off, whereas raw
  // rainfall is written either way, as K+ or K-. The empty add_prm leaves two blanks before GO.
  EXPECT_EQ(group_run_line(trial_options(), plot_30()),
            "/opt/g/gorvo A=01.01.2000 E=31.12.2001 D=TRIAL S=___30 P=P1 W=W1 DP=/d W- P- S+ SS K+ OF=300 R=r  GO ! ");
  auto o = trial_options();
  // Backslashes become slashes, and the one at the end must not lead to a doubled slash before the
  // program name.
  o.program_dir = "C:\\g\\";
  o.new_state = false;
  o.steady_state = false;
  o.lysimeter = true;
  o.raw_rainfall = false;
  o.add_prm = "ZZ";
  EXPECT_EQ(group_run_line(o, plot_30()),
            "C:/g/gorvo A=01.01.2000 E=31.12.2001 D=TRIAL S=___30 P=P1 W=W1 DP=/d W- P- L+ K- OF=300 R=r ZZ GO ! ");
}

TEST(GroupRunLine, OutputFrequencyPieces) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"no output", ""}, {"dayly", " OF=1"}, {"pentades", " OF=5"},
      {"dekades", " OF=10"}, {"monthly", " OF=30"}, {"annually", " OF=300"}};
  ASSERT_EQ(std::size(output_frequencies), cases.size());
  // The position in output_frequencies is the option's value, so reordering that list would change
  // what a chosen entry means.
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(output_frequencies[i], cases[i].first);
    EXPECT_EQ(output_frequency_piece(static_cast<int>(i)), cases[i].second) << cases[i].first;
  }
  auto o = trial_options();
  o.output_frequency = 0;
  std::string line = group_run_line(o, plot_30());
  EXPECT_EQ(line.find(" OF="), std::string::npos);
  // Without output there is no result to name, so R= is dropped although res_file still holds "r".
  EXPECT_EQ(line.find(" R="), std::string::npos);
  EXPECT_TRUE(line.ends_with(" K+  GO ! ")) << line;
}

TEST(GroupRunLine, EachPlotRunsUnderItsOwnKeyAndStarTakesTheDescription) {
  auto o = trial_options();
  // Blanks around the star are ignored; it still means "take the description".
  o.res_file = " * ";
  group_plot first{3, 0, "my plot", "P1", "W1"}, second{4, 1, "my plot", "P1", "W1"};
  std::string a = group_run_line(o, first), b = group_run_line(o, second);
  EXPECT_NE(a.find(" S=___30 "), std::string::npos);
  // Both plots have the same description, so the key made of 4 and 1 is what tells their lines
  // apart.
  EXPECT_NE(b.find(" S=___41 "), std::string::npos);
  EXPECT_NE(a.find(" R=my_plot  GO"), std::string::npos) << a;
  EXPECT_EQ(group_result_name("res", "my plot"), "res");
}

// "*" makes a valid table name of any description: what the run's table
// check refuses becomes "_", one for each character.
TEST(GroupRunLine, StarMakesATableNameOfAnyDescription) {
  // Outer blanks are trimmed before the replacement, so " field 12 " gets no underscore at its
  // ends. The ü takes two bytes in UTF-8 but gives one underscore, so the replacement cannot
  // simply go byte by byte.
  const std::pair<const char*, const char*> cases[] = {
      {"demo meadow (grassland-population library)", "demo_meadow__grassland_population_library_"},
      {"plot_1", "plot_1"},
      {" field 12 ", "field_12"},
      {"Weizen/Rüben 3.5%", "Weizen_R_ben_3_5_"},
      {"a\tb;drop", "a_b_drop"},
  };
  for (const auto& [description, table] : cases) {
    const std::string name = group_result_name("*", description);
    EXPECT_EQ(name, table) << description;
    EXPECT_TRUE(gorvo::platform::is_valid_identifier(name)) << name;
  }
  // A name typed into the box is the user's: only its blanks change, and
  // the run's check speaks about the rest.
  EXPECT_EQ(group_result_name("my (own)", "x"), "my_(own)");
  auto o = trial_options();
  o.res_file = "*";
  group_plot meadow{7, 0, "demo meadow (grassland-population library)", "P1", "W1"};
  // The blank at the end of the searched text makes sure that the name is not followed by further
  // characters.
  EXPECT_NE(group_run_line(o, meadow).find(" R=demo_meadow__grassland_population_library_ "), std::string::npos);
}

TEST(GroupRunLine, AValueWithABlankIsNamed) {
  auto o = trial_options();
  EXPECT_FALSE(group_value_with_blank(o, plot_30()));
  auto p = plot_30();
  // Station and soil stand unquoted in the line, so a blank inside one would split its piece in
  // two. The answer names the value concerned and is empty when there is none.
  p.station = "W 1";
  EXPECT_EQ(group_value_with_blank(o, p), "weather station holds a blank");
  p = plot_30();
  p.soil = "LOESS\t1";  // a tab is named as a tab
  EXPECT_EQ(group_value_with_blank(o, p), "soil profile holds a tab");
  // A data path with blanks is no such value: it goes in quotes.
  o.data_path = "/my data";
  EXPECT_FALSE(group_value_with_blank(o, plot_30()));
  const std::string line = group_run_line(o, plot_30());
  EXPECT_NE(line.find(" DP=\"/my data\" W- P-"), std::string::npos) << line;
}

TEST(MeasureKey, YearMonthDayAndBlanksBeforeNonNegativeNumbers) {
  // Plot number 12 and part 1 are joined to 121, and the date loses its dashes.
  EXPECT_EQ(measure_key("TRIAL", 12, 1, "2001-03-05", 7, 0, 3), "TRIAL 121 20010305 7 0 3");
  // A negative number gets no blank, since its minus sign already separates it: 7, -99, -99
  // becomes 7-99-99. Existing keys have this form, so adding blanks would stop them from matching.
  EXPECT_EQ(measure_key("TRIAL", 12, 1, "2001-11-25", 7, -99, -99), "TRIAL 121 20011125 7-99-99");
}

TEST(UseAllMeasurements, ReplacesThePlotsSimulationValuesOnly) {
  // The third measurement has the same key as the first and differs only in its value, 40 against
  // 41.5. The row "old" belongs to the plot being rebuilt and has to go; the row of plot 13 has to
  // stay.
  TestEnv env{TestEnv::with_schema,
              "insert into gvo_mvdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR) values"
              " ('TRIAL', 12, 1, '2001-03-05', 7, 0, 3, 41.5, 'N'),"
              " ('TRIAL', 12, 1, '2001-11-25', 7, NULL, NULL, 12, 'K'),"
              " ('TRIAL', 12, 1, '2001-03-05', 7, 0, 3, 40, 'N'),"
              " ('TRIAL', 13, 0, '2001-03-05', 7, 0, 3, 9, 'N');"
              "insert into gvo_msdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, ix, S_WERT) values"
              " ('TRIAL', 12, 1, '1999-01-01', 1, 0, 3, 5, 'old', 3),"
              " ('TRIAL', 13, 0, '2001-03-05', 7, 0, 3, 9, 'TRIAL 130 20010305 7 0 3', 8.5);"};
  auto db = env.db();
  measurements_rebuilt done = use_all_measurements(db, "TRIAL", 12, 1);
  EXPECT_EQ(done.inserted, 2);
  // The repeated key is skipped rather than stored twice, and the 41.5 checked below shows that
  // the first row is the one kept.
  EXPECT_EQ(done.skipped, 1);
  auto rows = db.query("select ix, M_WERT, KORREKTUR, S_WERT, S0 from gvo_msdat where SNR = 12 order by ix");
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.as_string("ix"), "TRIAL 121 20010305 7 0 3");
  EXPECT_DOUBLE_EQ(rows.as_double("M_WERT"), 41.5);
  // A rebuilt row has no simulated value yet; -99 marks that.
  EXPECT_DOUBLE_EQ(rows.as_double("S_WERT"), -99);
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.as_string("ix"), "TRIAL 121 20011125 7-99-99");
  EXPECT_EQ(rows.as_string("KORREKTUR"), "K");
  // The -99 for a missing S0 is used in the key only; the column itself stays NULL.
  EXPECT_TRUE(rows.is_null("S0"));
  EXPECT_FALSE(rows.next());
  EXPECT_DOUBLE_EQ(db.query_value("select S_WERT from gvo_msdat where SNR = 13")->real(), 8.5);
}

void write_file(const std::string& path, const std::string& text) {
  // The file is closed when f goes out of scope, so the text is on disk once the helper returns.
  // Opening with WriteOnly empties an existing file first.
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.c_str());
}

std::string read_file(const std::string& path) {
  QFile f(QString::fromStdString(path));
  // An ASSERT cannot be used in a function that returns a value. The marker text keeps a missing
  // file distinct from an empty one, which the empty batch file test depends on.
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

// The second run ends with a fatal error (its message file holds it), the
// third throws out of the runner: both are named with their reasons and the
// plots after them still run.
TEST(RunGroup, GoesOnPastFailedPlotsAndNamesEachWithItsReason) {
  TestEnv env{TestEnv::with_schema,
              "insert into gvo_mvdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT) values"
              " ('TRIAL', 3, 0, '2001-03-05', 7, 0, 3, 41.5), ('TRIAL', 4, 1, '2001-03-05', 7, 0, 3, 40);"};
  auto o = trial_options();
  o.data_path = env.data_path();
  const std::string dp = gorvo::platform::normalise_dir(env.data_path());
  // Copies from an earlier run, put there to show which ones are replaced and which are left
  // alone.
  write_file(dp + "TRIAL___30.msg", "old copy");
  write_file(dp + "TRIAL___41.msg", "old copy");
  write_file(dp + "TRIAL___60.msg", "old copy");
  std::vector<std::string> seen;
  // Plot b has a blank in its soil name and is refused before the batch file is written. The
  // runner therefore sees a, c, d and e as its runs 1 to 4.
  std::vector<group_plot> plots = {{3, 0, "a", "P1", "W1"},
                                   {5, 0, "b", "P 1", "W1"},
                                   {4, 1, "c", "P1", "W1"},
                                   {6, 0, "d", "P1", "W1"},
                                   {7, 0, "e", "P1", "W1"}};
  auto report = run_group(env.db(), o, plots, true, [&](const std::string& line) -> job_outcome {
    seen.push_back(line);
    if (seen.size() == 1) write_file(dp + "GORVOMSG.msg", "first run");
    if (seen.size() == 2) {
      write_file(dp + "GORVOMSG.msg", " GVE 10:  profile not found  P1");
      // This run reports its failure through the returned outcome, the next one by throwing;
      // run_group has to treat both as a failed plot and go on.
      return {job_outcome::end::fatal, "GVE 10:  profile not found  P1", 1, false};
    }
    if (seen.size() == 3) throw gorvo::platform::program_end(1, " GVE  1:  error opening file / file not found  x.so");
    return {};
  });
  ASSERT_EQ(seen.size(), 4u);
  // The runner gets the parameters alone, without the program path that begins a line made by
  // group_run_line.
  EXPECT_TRUE(seen[0].starts_with("A=01.01.2000 E=31.12.2001 D=TRIAL S=___30 ")) << seen[0];
  EXPECT_NE(seen[1].find(" S=___41 "), std::string::npos);
  EXPECT_NE(seen[3].find(" S=___70 "), std::string::npos);
  // Only a and e ended normally.
  EXPECT_EQ(report.runs, 2);
  ASSERT_EQ(report.problems.size(), 3u);
  // The refused plot comes first because it is found before any run starts; the failed runs follow
  // in the order of their lines.
  EXPECT_EQ(report.problems[0].rfind("plot ___50: the soil profile", 0), 0u) << report.problems[0];
  EXPECT_EQ(report.problems[1], "plot ___41: GVE 10:  profile not found  P1; messages in TRIAL___41.msg");
  // No message file is mentioned, because this run wrote none. The GORVOMSG.msg text of the run
  // before must not be taken for its own.
  EXPECT_EQ(report.problems[2], "plot ___60: GVE  1:  error opening file / file not found  x.so");
  const auto lines = gorvo::platform::read_lines(dp + group_batch_file_name);
  ASSERT_EQ(lines.size(), 4u);
  // The lines end in CR LF, which read_lines strips. "GO ! " is five characters long, so it starts
  // at the line's length minus 5.
  EXPECT_EQ(read_file(dp + group_batch_file_name).find("GO ! \r\n"), lines[0].size() - 5);
  EXPECT_EQ(read_file(dp + "TRIAL___30.msg"), "first run");
  EXPECT_EQ(read_file(dp + "TRIAL___41.msg"), " GVE 10:  profile not found  P1");
  EXPECT_EQ(read_file(dp + "TRIAL___60.msg"), "old copy");  // that run wrote none
  // The failed lines of the batch file, by number, to run again; the last
  // words count the plots of the written lines.
  EXPECT_EQ(gorvo::platform::read_lines(dp + group_batch_file_name + ".rerun"), (std::vector<std::string>{"2", "3"}));
  // Four lines were written, two ended and two failed; plot b is in the problems but not in these
  // counts.
  EXPECT_EQ(group_end_text(report), "2 plots ended, 2 failed, 0 did not run; the lines to run again are listed in " +
                                        dp + group_batch_file_name + ".rerun");
  auto db = env.db();
  // One rebuilt row each for plots ___30 and ___41, the only ones with seeded measurements.
  EXPECT_EQ(db.query_value("select count(*) from gvo_msdat where S_WERT = -99")->integer(), 2);
}

TEST(RunGroup, NothingCheckedWritesAnEmptyFileAndRunsNothing) {
  TestEnv env;
  auto o = trial_options();
  o.data_path = env.data_path();
  int runs = 0;
  auto report = run_group(env.db(), o, {}, false, [&](const std::string&) {
    ++runs;
    return job_outcome{};
  });
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(report.problems.empty());
  // The file has to exist and be empty; had it not been written, read_file would return its marker
  // instead.
  EXPECT_EQ(read_file(gorvo::platform::normalise_dir(env.data_path()) + group_batch_file_name), "");
}

}  // namespace

namespace {

// A batch file that does not give back one line per plot (here one that
// keeps nothing, a device, which is not read) stops the run before any plot
// runs: paired by position, a plot would run another plot's line under its
// own key.
TEST(RunGroup, ABatchFileReadBackWithoutOneLinePerPlotRunsNothing) {
  TestEnv env;
  auto o = trial_options();
  o.data_path = env.data_path();
  const std::string batch = gorvo::platform::normalise_dir(env.data_path()) + group_batch_file_name;
  // The link takes the batch file's name before run_group writes it, so the writing succeeds but
  // nothing can be read back.
  ASSERT_TRUE(QFile::link("/dev/null", QString::fromStdString(batch)));
  int runs = 0;
  try {
    run_group(env.db(), o, {{3, 0, "a", "P1", "W1"}, {4, 1, "b", "P1", "W1"}}, false, [&](const std::string&) {
      ++runs;
      return job_outcome{};
    });
    // Reached only if run_group returns normally, which would mean that the unreadable batch file
    // went unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const gorvo::platform::file_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read file " + batch + ": it is not a plain file");
  }
  // Two plots were passed in, so 0 proves that the check comes before the first run and not
  // between runs.
  EXPECT_EQ(runs, 0);
}

}  // namespace
