// Reading a run line into the run parameters, the run options and the job.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/job_record.h"
#include "frame/message_dialog.h"
#include "frame/message_list.h"
#include "frame/run_line.h"
#include "frame/run_options.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "frame/workbench_services.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
namespace settings = gorvo::platform::settings;
using gorvo::platform::program_end;
using gorvo::test::TestEnv;

// These rows are put in the schema before each test's run. The case PSET=wet is read against the
// row 'WET' and still expects the name as it was typed.
constexpr const char* parameter_sets =
    "insert into GVOAPARM (ITEM_IX, PARMSATZ) values (1, 'NORM'), (2, 'WET'), (3, 'dry');";

// Holds the six keys a run cannot do without, A, E, D, S, P and W. The trailing blank lets a test
// append its tokens directly, and since a later token wins, an appended D= or A= replaces the
// value given here.
const std::string base = "A=01.02.2000 E=31.12.2000 D=Set1 S=__101 P=Prof W=STA ";

// The reader writes into global records such as simparm, prmdlgf and msg_list, so the fixture puts
// them back before each test. Otherwise a test would start with the values of the previous one.
class RunLine : public testing::Test {
 protected:
  void SetUp() override {
    prmdlgf = run_options{};
    // Leaves the text fields empty, not at the "?" the parser sets. An empty datenbank therefore
    // proves that no reading has reached the records yet.
    simparm = Tsimparm{};
    parmsatz_name = "NORM";
    // No dialog is installed by default. A test that wants one sets its own function, and a line
    // without GO is otherwise read with the stored switches.
    up_calls.show_run_options = nullptr;
    up_calls.run = run_window_view{};
    gis_err_file.clear();
    msg_list.clear();
    abbruch = false;
    run_abort = false;
    workbench().set_gvodpath(env.data_path());
    // Collects the message windows that do not wait for an answer, so a test can count them and
    // compare their text. The function holds this and must not outlive the fixture.
    up_calls.show_modeless = [this](const std::string& caption, const std::string& text) {
      modeless.emplace_back(caption, text);
    };
    env.dialogs().set_echo(false);
  }
  // The functions set here and in the tests refer to the fixture or to locals of a test body. They
  // are dropped before those objects go, so a later call cannot reach a dead one.
  void TearDown() override {
    up_calls.show_modeless = nullptr;
    up_calls.show_run_options = nullptr;
    workbench().set_gvodpath("");
  }

  // Job and records are kept between two calls in one test. That is how tests show that a second
  // line clears what the first one set.
  void read(const std::string& line) { read_run_parms(job, line); }

  // Built before SetUp runs, which already needs its data path and its dialogs.
  TestEnv env{TestEnv::with_schema, parameter_sets};
  grvjob job;
  std::vector<std::pair<std::string, std::string>> modeless;
};

// ---- one GO line per case --------------------------------------------------

struct line_case {
  const char* name;
  std::string tokens;  // added to the complete base line, before GO
  // Looks at the global records after the reading. The environment is passed in for the cases
  // whose expected paths start with the test's data folder.
  std::function<void(const TestEnv&)> check;
};

class GoLine : public RunLine, public testing::WithParamInterface<line_case> {};

// Reads the line as text in one call and then lets the row's own check look at the records. The
// expectations before that check hold for each row: no dialog, no stop, go_mode on.
TEST_P(GoLine, IsReadWithoutDialog) {
  int dialogs_shown = 0;
  // The comma expression counts the call and then answers true, as if the options were accepted. A
  // dialog shown by mistake thus does not stop the reading but turns up in the count.
  up_calls.show_run_options = [&](run_options&) { return ++dialogs_shown, true; };
  std::string tokens = GetParam().tokens;  // "<data>" stands for the test's data path
  // Replaces the marker, six characters long, until none is left; DP=<data>sub becomes the data
  // path followed by sub. The search starts again from the front each time, so the data path
  // itself must not contain the marker.
  for (std::size_t at; (at = tokens.find("<data>")) != std::string::npos;) tokens.replace(at, 6, env.data_path());
  read(base + tokens + " GO");
  EXPECT_EQ(dialogs_shown, 0);
  EXPECT_FALSE(job.stop);
  EXPECT_TRUE(go_mode);
  GetParam().check(env);
}

// A GO line of the command line is read once, at its check before the run,
// and its job takes that reading: each line gives the same run that way.
TEST_P(GoLine, ReadBeforeItsJobGivesTheSameRun) {
  int dialogs_shown = 0;
  up_calls.show_run_options = [&](run_options&) { return ++dialogs_shown, true; };
  std::string tokens = GetParam().tokens;
  for (std::size_t at; (at = tokens.find("<data>")) != std::string::npos;) tokens.replace(at, 6, env.data_path());
  // The two steps apart: the tokens become a reading, and only the call below moves it into the
  // records and the job. The row's check is the same as for the direct way, so any difference
  // between the two ways fails here.
  const run_line_reading reading = read_run_line(run_line_tokens(base + tokens + " GO"));
  read_run_parms(job, reading);
  EXPECT_EQ(dialogs_shown, 0);
  EXPECT_FALSE(job.stop);
  EXPECT_TRUE(go_mode);
  GetParam().check(env);
}

// Each row names a case, the tokens put between the base line and GO, and its check. The name
// becomes part of the test's name, so it must be unique and made of letters and digits.
const line_case go_lines[] = {
    {"Base", "",
     [](const TestEnv& env) {
       EXPECT_EQ(simparm.simanf, "01.02.2000");
       EXPECT_EQ(simparm.simend, "31.12.2000");
       EXPECT_EQ(simparm.datenbank, "Set1");
       EXPECT_EQ(simparm.schlagnr, "__101");
       EXPECT_EQ(simparm.profil, "Prof");
       EXPECT_EQ(simparm.wetterst, "STA");
       EXPECT_EQ(simparm.wett_fix, "");
       // A "?" stands for a name that was not given. The result name further down is then built
       // from data set and plot, Set1 and __101.
       EXPECT_EQ(simparm.ergfile, "?");
       EXPECT_EQ(simparm.outfile_style, -1);
       EXPECT_EQ(prmdlgf.gvo_fname, "Set1__101");  // no result name: data set + plot
       EXPECT_EQ(simparm.msg_class, 9);
       EXPECT_EQ(simparm.wdh_anz, 1);
       EXPECT_FALSE(simparm.cyc_mode);
       EXPECT_TRUE(simparm.waite_mode);
       EXPECT_TRUE(simparm.korr_preci);
       EXPECT_TRUE(simparm.grv_pfl);
       EXPECT_DOUBLE_EQ(simparm.r_faktor, 1.0);
       // The value -99 marks a latitude or temperature the line did not give; the cases with bad
       // numbers come back to it as well.
       EXPECT_DOUBLE_EQ(simparm.geobreit, -99);
       EXPECT_DOUBLE_EQ(run_ltem, -99);
       EXPECT_TRUE(out_annual);
       EXPECT_FALSE(out_daily || out_pentade || out_dekade || out_monthly);
       EXPECT_FALSE(daily_output);
       EXPECT_TRUE(msg_file_on);
       EXPECT_EQ(msg_list, std::vector<std::string>{"Meldungen:"});
       EXPECT_EQ(parmsatz_name, "NORM");
       (void)env;
     }},
    {"LowerCaseKeysKeepValueCase", "a=01.03.2001 e=30.11.2001 d=lowSet s=__102 p=lowProf w=sta o=obj1",
     [](const TestEnv&) {
       // Keys are matched in either case, but values are stored as typed: w=sta stays sta and is
       // not turned into STA.
       EXPECT_EQ(simparm.simanf, "01.03.2001");
       EXPECT_EQ(simparm.simend, "30.11.2001");
       EXPECT_EQ(simparm.datenbank, "lowSet");
       EXPECT_EQ(simparm.profil, "lowProf");
       EXPECT_EQ(simparm.wetterst, "sta");
       EXPECT_EQ(simparm.objekt_id, "obj1");
     }},
    {"OutputFrequency7KeepsAnnual", "OF=7",
     [](const TestEnv&) {
       // 7 is none of the known frequencies, so the default stays and no error is raised. OF=5 and
       // OF=30 in the next cases do replace the annual output.
       EXPECT_TRUE(out_annual);
       EXPECT_FALSE(out_daily || out_pentade || out_dekade || out_monthly);
     }},
    {"OutputFrequency0KeepsAnnual", "OF=0", [](const TestEnv&) { EXPECT_TRUE(out_annual); }},
    {"Pentades", "OF=5",
     [](const TestEnv&) {
       EXPECT_TRUE(out_pentade);
       EXPECT_FALSE(out_annual || out_daily || out_dekade || out_monthly);
       // The frequency is mirrored in the dialog's radio index. In these tests 1 is daily, 2
       // pentades, 3 decades and 4 monthly.
       EXPECT_EQ(prmdlgf.gvo_r_type, 2);
       // Radio index 2 takes the result table name from the result box.
       EXPECT_EQ(simparm.ergfile, "Set1__101");
     }},
    {"Monthly", "OF=30",
     [](const TestEnv&) {
       EXPECT_TRUE(out_monthly);
       EXPECT_FALSE(out_annual);
       EXPECT_EQ(prmdlgf.gvo_r_type, 4);
     }},
    {"RiskAnalysisRain", "RAIN",
     [](const TestEnv&) {
       // RAIN gives no count and gets 20 runs, held in the parameters and in risk_runs. RA3 in the
       // next case takes its count from the digits after the key.
       EXPECT_TRUE(simparm.risk_ana);
       EXPECT_EQ(simparm.n_risk_ana, 20);
       EXPECT_EQ(risk_runs, 20);
     }},
    {"RiskAnalysisThree", "RA3",
     [](const TestEnv&) {
       EXPECT_TRUE(simparm.risk_ana);
       EXPECT_EQ(simparm.n_risk_ana, 3);
     }},
    {"MessageClass5", "MC5", [](const TestEnv&) { EXPECT_EQ(simparm.msg_class, 5); }},
    {"MessageClassNoNumber", "MCx", [](const TestEnv&) { EXPECT_EQ(simparm.msg_class, 99); }},
    {"MessageClassWithEquals", "MC=5", [](const TestEnv&) { EXPECT_EQ(simparm.msg_class, 99); }},
    {"ResultTableKeepsPrefix", "R=rs_test",
     [](const TestEnv&) {
       // The prefix is recognised in lower case too, so rs_test is left alone, while test in the
       // next case becomes RS_test.
       EXPECT_EQ(simparm.ergfile, "rs_test");
       EXPECT_EQ(simparm.outfile_style, 2);
     }},
    {"ResultTableGetsPrefix", "R=test",
     [](const TestEnv&) {
       EXPECT_EQ(simparm.ergfile, "RS_test");
       EXPECT_EQ(simparm.outfile_style, 2);
       EXPECT_EQ(prmdlgf.gvo_fname, "RS_test");
     }},
    {"ResultName", "X=name",
     [](const TestEnv&) {
       // X= names a result but no result table: the style is 1 instead of the 2 of R=, ergfile
       // stays "?", and daily output replaces the annual one.
       EXPECT_EQ(simparm.outfile_style, 1);
       EXPECT_TRUE(out_daily);
       EXPECT_FALSE(out_annual);
       EXPECT_TRUE(daily_output);
       EXPECT_EQ(prmdlgf.gvo_fname, "name");
       EXPECT_EQ(simparm.ergfile, "?");
     }},
    {"Catalogue", "ST=cat#12",
     [](const TestEnv&) {
       EXPECT_EQ(simparm.stc_file, "cat");
       EXPECT_EQ(simparm.s_recno, 12);
     }},
    {"CatalogueInAFolderWithAHash", "ST=/trial#2/cat#12",
     [](const TestEnv&) {
       // The split is made at the last hash. A split at the first one would give the name /trial
       // and the record 2/cat#12.
       EXPECT_EQ(simparm.stc_file, "/trial#2/cat");
       EXPECT_EQ(simparm.s_recno, 12);
     }},
    {"CatalogueBadRecord", "ST=cat#x", [](const TestEnv&) { EXPECT_EQ(simparm.stc_file, "?"); }},
    {"CatalogueWithoutHash", "ST=cat", [](const TestEnv&) { EXPECT_EQ(simparm.stc_file, "?"); }},
    {"CatalogueRecordFiveCharacters", "ST=cat#123456",
     [](const TestEnv&) {
       // Only the first five characters after the hash count, so 123456 is read as 12345. The
       // offset ZOF= is cut in the same way.
       EXPECT_EQ(simparm.stc_file, "cat");
       EXPECT_EQ(simparm.s_recno, 12345);
     }},
    {"ClimateIncubation", "W=AB1234 W=INKUB",
     [](const TestEnv&) {
       // The last W= decides the year as well. AB1234 alone would give 23, but with INKUB after it
       // the year is empty.
       EXPECT_EQ(simparm.wetterst, "INKUB");
       EXPECT_EQ(simparm.wett_fix, "");
     }},
    {"ClimateYearFromLongToken", "W=AB1234",
     [](const TestEnv&) {
       EXPECT_EQ(simparm.wetterst, "AB1234");
       // The year is the fourth and fifth character of the name, here 2 and 3 of AB1234. They are
       // not tested for being digits: Potsdam gives sd.
       EXPECT_EQ(simparm.wett_fix, "23");
     }},
    {"ClimateYearLiteralForAnyLongName", "W=Potsdam",
     [](const TestEnv&) { EXPECT_EQ(simparm.wett_fix, "sd"); }},
    {"ShortClimateLeavesYear", "W=ABC",
     [](const TestEnv&) {
       EXPECT_EQ(simparm.wetterst, "ABC");
       EXPECT_EQ(simparm.wett_fix, "");
     }},
    {"DataPathGetsSeparatorAndIsEveryPath", "DP=<data>sub",
     [](const TestEnv& env) {
       EXPECT_EQ(simparm.gvo_path, env.data_path() + "sub/");
       // Without WP= the weather path follows DP=, and so does the result path. A separator is
       // added at the end because file names are appended directly.
       EXPECT_EQ(simparm.wet_path, env.data_path() + "sub/");
       EXPECT_EQ(simparm.res_path, env.data_path() + "sub/");
       EXPECT_EQ(prmdlgf.gvodpath, env.data_path() + "sub/");
     }},
    {"DataPathWithBackslashes", "DP=<data>sub\\deeper",
     [](const TestEnv& env) { EXPECT_EQ(simparm.gvo_path, env.data_path() + "sub/deeper/"); }},
    {"WeatherPathOfTheLineIsKept", "DP=<data>sub WP=/x/y",
     [](const TestEnv& env) {
       // A path given with WP= is stored in upper case, and DP= does not overwrite it. The data
       // path beside it keeps its case.
       EXPECT_EQ(simparm.wet_path, "/X/Y/");
       EXPECT_EQ(simparm.gvo_path, env.data_path() + "sub/");
     }},
    // The monthly climate of the unit mode is a database file, not the data
    // folder: its path stays the main window's data path without WP=.
    {"UnitModeKeepsTheMainDataPathAsWeatherPath", "DP=<data>sub UNIT=3",
     [](const TestEnv& env) {
       EXPECT_EQ(simparm.wet_path, env.data_path());
       EXPECT_EQ(simparm.gvo_path, env.data_path() + "sub/");
     }},
    {"UnitModeWithWeatherPath", "DP=<data>sub UNIT=3 WP=/clim/units.db",
     [](const TestEnv&) { EXPECT_EQ(simparm.wet_path, "/CLIM/UNITS.DB/"); }},
    {"DecimalCommas", "RF=1,5 LT=52,3 LTEM=8,5",
     [](const TestEnv&) {
       // A comma and a point are both taken as the decimal sign, so 1,5 is 1.5 whatever the
       // language of the system.
       EXPECT_DOUBLE_EQ(simparm.r_faktor, 1.5);
       EXPECT_DOUBLE_EQ(simparm.geobreit, 52.3);
       EXPECT_DOUBLE_EQ(run_ltem, 8.5);
     }},
    {"DecimalPoints", "RF=0.75 LT=-12.5",
     [](const TestEnv&) {
       EXPECT_DOUBLE_EQ(simparm.r_faktor, 0.75);
       EXPECT_DOUBLE_EQ(simparm.geobreit, -12.5);
     }},
    {"RealsThatAreNoNumbersKeepDefaults", "RF=abc LT=1,2,3 LTEM=",
     [](const TestEnv&) {
       // No digits, two commas and an empty value each leave the default in place without an
       // error. Whole numbers such as UNIT=x are stricter and abandon the job.
       EXPECT_DOUBLE_EQ(simparm.r_faktor, 1.0);
       EXPECT_DOUBLE_EQ(simparm.geobreit, -99);
       EXPECT_DOUBLE_EQ(run_ltem, -99);
     }},
    {"ManagementYearOffset", "ZOF=123456", [](const TestEnv&) { EXPECT_EQ(simparm.amdy_offset, 12345); }},
    {"Repetitions", "Z=3",
     [](const TestEnv&) {
       EXPECT_EQ(simparm.wdh_anz, 3);
       // More than one repetition also turns the cyclic mode on, and the count is copied to the
       // options so that both records agree.
       EXPECT_TRUE(simparm.cyc_mode);
       EXPECT_EQ(prmdlgf.gvo_zz, 3);
     }},
    {"RepetitionsLeadingDigits", "Z=12x",
     [](const TestEnv&) {
       // Digits are read up to the first other character, so 12x counts as 12. With no leading
       // digit, as in Z=x, the count falls back to 1 and the cyclic mode stays off.
       EXPECT_EQ(simparm.wdh_anz, 12);
       EXPECT_TRUE(simparm.cyc_mode);
     }},
    {"RepetitionsNoNumber", "Z=x",
     [](const TestEnv&) {
       EXPECT_EQ(simparm.wdh_anz, 1);
       EXPECT_FALSE(simparm.cyc_mode);
     }},
    {"LaterTokenWins", "A=01.01.1999 A=01.01.2000", [](const TestEnv&) { EXPECT_EQ(simparm.simanf, "01.01.2000"); }},
    {"ShortDateWritten", "A=1.3.2000", [](const TestEnv&) { EXPECT_EQ(simparm.simanf, "01.03.2000"); }},
    {"Flags", "V+ Z+ SS W- L+ K- P+",
     [](const TestEnv&) {
       // The flags grv_pfl, waite_mode and korr_preci are on by default, as the base case shows,
       // so false here is the effect of the line. The flag sta_gen comes on although the line has
       // no S+.
       EXPECT_FALSE(simparm.grv_pfl);
       EXPECT_TRUE(simparm.rnd_wett);
       EXPECT_TRUE(simparm.sta_gen);
       EXPECT_TRUE(simparm.steady_state);
       EXPECT_FALSE(simparm.waite_mode);
       EXPECT_TRUE(simparm.lys_mode);
       EXPECT_FALSE(simparm.korr_preci);
       EXPECT_TRUE(simparm.prst_mode);
       EXPECT_FALSE(simparm.gis_mode);
     }},
    {"IgnoredTokens", "W+ P- L- K+ Z- D+ D- G- S- [ ] ! whatever",
     [](const TestEnv&) {
       // Tokens that only repeat a default, loose brackets and unknown words change nothing and
       // raise no error. D+ and D- in particular must not touch the data set given with D=.
       EXPECT_TRUE(simparm.waite_mode);
       EXPECT_FALSE(simparm.prst_mode || simparm.lys_mode || simparm.rnd_wett || simparm.sta_gen);
       EXPECT_TRUE(simparm.korr_preci);
       EXPECT_EQ(simparm.datenbank, "Set1");
     }},
    {"SpreadOfFertiliser", "DS=5 AF=12",
     [](const TestEnv&) {
       EXPECT_EQ(simparm.fert_std, 5);
       // A spread above zero is what turns the random distribution on; there is no token of its
       // own for it. The next case shows DS=0 leaving it off.
       EXPECT_TRUE(simparm.random_fert);
       EXPECT_TRUE(simparm.auto_fert);
       EXPECT_EQ(simparm.fertilizer, 12);
     }},
    {"SpreadZeroIsNoRandomDistribution", "DS=0",
     [](const TestEnv&) {
       EXPECT_EQ(simparm.fert_std, 0);
       EXPECT_FALSE(simparm.random_fert);
     }},
    {"ParameterSetAndScenario", "PSET=wet SZ=4",
     [](const TestEnv&) {
       // The set's name is kept as typed, wet, though the table spells it WET.
       EXPECT_EQ(parmsatz_name, "wet");
       EXPECT_EQ(simparm.szenario_ix, 4);
     }},
};

// Both GoLine tests run once for each row. The last argument names them after the row, so a
// failure shows a name like Base instead of an index.
INSTANTIATE_TEST_SUITE_P(Lines, GoLine, testing::ValuesIn(go_lines),
                         [](const testing::TestParamInfo<line_case>& i) { return std::string(i.param.name); });


// ---- tokens ------------------------------------------------------------------

TEST(RunLineTokens, BlanksSeparateControlCharactersAreTrimmed) {
  // Several blanks in a row make no empty tokens, nor do blanks at either end.
  EXPECT_EQ(run_line_tokens("  A=1   B=2 "), (std::vector<std::string>{"A=1", "B=2"}));
  // A tab inside a token belongs to it; at its ends it is trimmed away.
  EXPECT_EQ(run_line_tokens("A=01.01.2000\tGO \tW-\r"), (std::vector<std::string>{"A=01.01.2000\tGO", "W-"}));
  // A line of blanks gives an empty list, not one empty token.
  EXPECT_TRUE(run_line_tokens("    ").empty());
}

// A value in quotes keeps its blanks; quotes that do not close before a
// blank or the end of the line stay characters of their token, so lines
// without such a value read as they always did.
TEST(RunLineTokens, QuotedValuesKeepTheirBlanks) {
  struct quoted_case {
    const char* line;
    std::vector<std::string> tokens;
  };
  // A quote opens a value only at the start of a token or right after the equals sign, and closes
  // it only before a blank or the end. Inside, two quotes stand for one: dp="/a ""b"" c" becomes
  // dp=/a "b" c. In DP="/a b"x the second quote is followed by x, so nothing is closed and the
  // blank separates.
  const quoted_case cases[] = {
      {"DP=\"/my data/\" GO", {"DP=/my data/", "GO"}},
      {"A=1 ST=\"/d'où  x/S.stc#3\"", {"A=1", "ST=/d'où  x/S.stc#3"}},
      {"dp=\"/a \"\"b\"\" c\"", {"dp=/a \"b\" c"}},
      {"\"S+ GO\" W-", {"S+ GO", "W-"}},
      {"R=\"\" GO", {"R=", "GO"}},
      // Not closed before a blank or the end: characters as before.
      {"R=\"a b GO", {"R=\"a", "b", "GO"}},
      {"DP=\"/a b\"x GO", {"DP=\"/a", "b\"x", "GO"}},
      {"D=a\"b S=c\"d", {"D=a\"b", "S=c\"d"}},
      {"R=5\" GO", {"R=5\"", "GO"}},
  };
  for (const quoted_case& c : cases) EXPECT_EQ(run_line_tokens(c.line), c.tokens) << c.line;
}

// What a line is given is what its reader takes back, one token per word;
// a word that needs no quotes is written as it is.
TEST(RunLineTokens, WordsComeBackAsTheyWereGiven) {
  // The words are chosen to be hard for the reader: blanks, a tab, a lone quote, and values
  // already in quotes, which would lose them if they were written unchanged.
  const std::vector<std::string> words = {"A=01.01.2001",       "DP=/tmp/my data/",  "PDB=/x/l'été 2/g.db",
                                          "S+",                 "R=\"quoted\"",      "X=a\"",
                                          "ST=/a b/c.stc#2",    "a word with blanks", "\"",
                                          "DP=/plain/path/",    "W=x\ty",            "LT=\"\""};
  std::string line;
  // The leading blank separates the words and is skipped by the reader in front of the first one.
  for (const std::string& w : words) line += " " + run_line_word(w);
  EXPECT_EQ(run_line_tokens(line), words) << line;
  EXPECT_EQ(run_line_word("DP=/plain/path/"), "DP=/plain/path/");
  // The quotes go around the value, after the equals sign, so the key stays readable.
  EXPECT_EQ(run_line_word("DP=/my data/"), "DP=\"/my data/\"");
  EXPECT_EQ(run_line_value("/d/l'été"), "/d/l'été");
  // Each quote of the value is doubled and one pair is put around the whole, so three stand at
  // either end.
  EXPECT_EQ(run_line_value("\"a\""), "\"\"\"a\"\"\"");
}

// Follows a quoted value through to the stored paths: the quotes are gone, the blanks are kept and
// the separator is added behind the last folder.
TEST_F(RunLine, QuotedDataPathKeepsItsBlanks) {
  read(base + "DP=\"/my data/x y\" GO");
  EXPECT_EQ(simparm.gvo_path, "/my data/x y/");
  EXPECT_EQ(simparm.res_path, "/my data/x y/");
  EXPECT_EQ(simparm.wet_path, "/my data/x y/");
}

TEST_F(RunLine, LinesLongerThanFortyNineTokensAreReadToTheEnd) {
  std::string line = base;
  // The base line has six tokens and the loop adds 60, so Z=4 is number 67 and GO number 68. W+
  // only repeats a default, so the filling has no effect of its own.
  for (int i = 0; i < 60; ++i) line += "W+ ";
  read(line + "Z=4 GO");
  EXPECT_TRUE(go_mode);
  EXPECT_FALSE(job.stop);
  EXPECT_EQ(simparm.wdh_anz, 4);
}

TEST_F(RunLine, ProgramPathAndBracketsAreIgnored) {
  // The program's own path is read as a token like the others. It matches no key and is passed
  // over, as are the brackets and the exclamation mark.
  read("/opt/gorvo/bin/gorvo [ " + base + " ] ! GO");
  EXPECT_TRUE(go_mode);
  EXPECT_EQ(simparm.datenbank, "Set1");
  EXPECT_EQ(simparm.wetterst, "STA");
}

TEST_F(RunLine, DataPathOfTheCurrentFolderEndsWithSeparator) {
  fs::path before = fs::current_path();
  // With no DP= the current folder is the data path. This setting belongs to the whole process, so
  // the old folder is put back right after the reading.
  fs::current_path(env.data_path());
  read(base + "GO");
  fs::current_path(before);
  // The system may report the current folder with its links resolved, so the expected path is
  // resolved too before the separator is added.
  std::string expected = gorvo::platform::normalise_dir(fs::canonical(env.data_path()).string());
  EXPECT_EQ(simparm.gvo_path, expected);
  EXPECT_EQ(simparm.res_path, expected);
  EXPECT_EQ(simparm.wet_path, expected);
}

TEST_F(RunLine, WeatherPathIsUpperCasedWhenRead) {
  Tsimparm p;
  run_options o;
  run_line_values v;
  // Calls the token step directly with records of its own, so the path is seen as this step leaves
  // it. The second argument is the main window's data path.
  read_tokens(run_line_tokens("WP=/x/y"), "/main/", p, o, v);
  EXPECT_EQ(p.wet_path, "/X/Y/");
  // The same records are used again: /X/Y/ must give way to /main/, which shows that each call
  // starts from the defaults and keeps nothing of the line before.
  read_tokens(run_line_tokens("A=1.1.2000"), "/main/", p, o, v);
  EXPECT_EQ(p.wet_path, "/main/");  // the main window's data path by default
}

TEST_F(RunLine, UnitModeGoesToTheJob) {
  read(base + "UNIT=3 GO");
  EXPECT_TRUE(job.unit_mode);
  EXPECT_EQ(job.unit_nr, 3);
  // The same job is read again without UNIT=, and the mode must be cleared or the next run would
  // still be a unit run.
  read(base + "GO");
  EXPECT_FALSE(job.unit_mode);
}

TEST_F(RunLine, ConversionErrorsAbandonTheJob) {
  // The bad token follows the base line and so replaces its value. Besides values that do not
  // convert there is a day that does not exist, a date in another order, a GO glued to its date by
  // a tab, and a valid end, 31.01.2000, one day before the start.
  for (const char* bad : {"UNIT=x", "SZ=1.5", "A=31.02.2001", "E=2001-01-01", "A=01.01.2000\tGO", "E=31.01.2000"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(read(base + bad + " GO"), conversion_error);
  }
}

// What the check of a command line reads is only the job's to take: the
// run's records, the parameter set included, stay as they were until then.
TEST_F(RunLine, AReadingChangesNothingBeforeItsJob) {
  // The tokens reach different records: the parameter set, the run parameters and the options.
  // Each is checked before and after the job takes the reading.
  const run_line_reading reading = read_run_line(run_line_tokens(base + "PSET=WET MC5 R=check GO"));
  EXPECT_FALSE(reading.error);
  EXPECT_EQ(parmsatz_name, "NORM");
  EXPECT_EQ(simparm.datenbank, "");
  EXPECT_EQ(simparm.ergfile, "");
  EXPECT_EQ(prmdlgf.gvo_fname, run_options{}.gvo_fname);
  // Only here are the records written. The table name gets its prefix on this way too, check
  // becoming RS_check.
  read_run_parms(job, reading);
  EXPECT_EQ(parmsatz_name, "WET");
  EXPECT_EQ(simparm.datenbank, "Set1");
  EXPECT_EQ(simparm.msg_class, 5);
  EXPECT_EQ(simparm.ergfile, "RS_check");
  EXPECT_EQ(prmdlgf.gvo_fname, "RS_check");
}

// A value the reading cannot convert is held with the reading: the check
// names it, and a job handed the reading ends on it as on the line itself.
TEST_F(RunLine, AReadingThatFailedEndsItsJobWithTheSameReason) {
  for (const char* bad : {"UNIT=x", "SZ=1.5"}) {
    SCOPED_TRACE(bad);
    const std::string line = base + bad + " GO";
    // This form does not throw. It keeps the reason in the reading, so a caller can report it
    // before any job exists.
    const run_line_reading reading = read_run_line(run_line_tokens(line));
    // The reason is dereferenced below, so the test must end here if there is none.
    ASSERT_TRUE(reading.error);
    std::string from_the_line;
    try {
      read(line);
    } catch (const conversion_error& e) {
      from_the_line = e.what();
    }
    // If reading the line had not thrown, the text on the right would still be empty and the
    // comparison would fail.
    EXPECT_EQ(*reading.error, from_the_line);
    EXPECT_THROW(read_run_parms(job, reading), conversion_error);
  }
}

TEST_F(RunLine, RunLabelAndPresentationWidth) {
  std::string label;
  int width = 0;
  // The reader reports to the run window through these functions, which store what they are given
  // in the locals above.
  up_calls.run.show_run_label = [&](const std::string& s) { label = s; };
  up_calls.run.set_width = [&](int w) { width = w; };
  read(base + "GO");
  EXPECT_EQ(label, " GORVO run : Set1__101");
  // Still the starting value: a run without P+ sets no width. The presentation mode asks for 1000.
  EXPECT_EQ(width, 0);
  read(base + "P+ GO");
  EXPECT_EQ(width, 1000);
}

// ---- incomplete lines ----------------------------------------------------------

TEST_F(RunLine, MissingBaseParameterEndsTheProgram) {
  // The second field is the end of the message: the missing keys in the order A, E, D, S, P, W. A
  // value with a question mark counts as missing, so D=Set? and S=? are both named.
  const struct {
    const char* line;
    const char* missing;
  } cases[] = {
      {"A=01.02.2000 E=31.12.2000 D=Set1 S=__101 P=Prof GO", ": W"},
      {"A=01.02.2000 E=31.12.2000 D=Set1 S=__101 W=STA GO", ": P"},
      {"A=01.02.2000 E=31.12.2000 S=__101 P=Prof W=STA GO", ": D"},
      {"A=01.02.2000 E=31.12.2000 D=Set? S=? P=Prof W=STA GO", ": D, S"},
      // A GO line has no dialog that shows the default dates.
      {"E=31.12.2000 D=Set1 S=__101 P=Prof W=STA GO", ": A"},
      {"D=Set1 S=__101 P=Prof GO", ": A, E, W"},
  };
  for (const auto& [line, missing] : cases) {
    SCOPED_TRACE(line);
    // The cases share one fixture, so the log, the abort flag and the message list are cleared by
    // hand before each of them.
    env.dialogs().clear_log();
    abbruch = false;
    msg_list.clear();
    try {
      read(line);
      // Reached only when the reading returns normally, which would otherwise pass unnoticed
      // because the checks of the exception sit in the handler.
      ADD_FAILURE() << "the program went on";
    } catch (const program_end& end) {
      EXPECT_EQ(end.status, fatal_exit_status);
    }
    ASSERT_EQ(env.dialogs().log().size(), 1u);
    EXPECT_EQ(env.dialogs().log()[0].caption, "G O R V O   V E R S I O N   2015");
    EXPECT_EQ(env.dialogs().log()[0].text, std::string("missing one of following parameters (A/E/D/S/P/W)") + missing);
    EXPECT_TRUE(abbruch);
    EXPECT_TRUE(msg_list.empty());  // nothing of the run was started
  }
}

// ---- map mode ---------------------------------------------------------------------

TEST_F(RunLine, MapModeWithoutResultTableHalts) {
  // S+ makes the catalogue unnecessary, so the missing R= is the only reason for a message. It
  // ends the program before the marker file is made.
  EXPECT_THROW(read(base + "DP=" + env.data_path() + " G+ S+ GO"), program_end);
  ASSERT_EQ(modeless.size(), 1u);
  EXPECT_EQ(modeless[0].second, "Es fehlt der Parameter für die Resultatausgabe R=<name>");
  EXPECT_FALSE(fs::exists(env.data_path() + "GISSet1.ERR"));
}

TEST_F(RunLine, MapModeMarkerFiles) {
  // The files of a map run are named GIS, then the data set, then the object: Set1 and O=7 give
  // GISSet17. Without O= the name ends after the data set.
  const std::string stem = env.data_path() + "GISSet17";
  // The stream is a temporary and closes at the end of the statement, so the file is complete on
  // disk before the line is read.
  auto write = [](const std::string& path, const char* text) { std::ofstream(path) << text; };
  write(stem + ".can", "stopped before");  // found whatever the case of its name
  write(stem + ".MSG", "old messages");
  write(stem + ".stc", "old state");

  // The line has neither ST= nor S+, so the message about the catalogue is expected. Unlike a
  // missing R=, this does not end the program.
  read(base + "DP=" + env.data_path() + " O=7 R=map G+ GO");

  ASSERT_EQ(modeless.size(), 1u);
  EXPECT_EQ(modeless[0].second, "Es fehlt der Name vom Statuskatalog und/oder die Satznummer: ST=<name>#<nr>");
  EXPECT_FALSE(job.stop);  // the job goes on
  EXPECT_TRUE(fs::exists(stem + ".ERR"));
  // The marker is made anew and empty. The leftovers of the earlier run are treated differently:
  // the .can and .MSG files are removed, the .stc file is only emptied.
  EXPECT_EQ(fs::file_size(stem + ".ERR"), 0u);
  EXPECT_EQ(gis_err_file, stem + ".ERR");
  EXPECT_FALSE(fs::exists(stem + ".can"));
  EXPECT_FALSE(fs::exists(stem + ".MSG"));
  EXPECT_EQ(fs::file_size(stem + ".stc"), 0u);
  EXPECT_TRUE(gis_day_mode);
  // waite_mode is on by default and the line does not mention it, so it is the map mode that turns
  // it off.
  EXPECT_FALSE(simparm.waite_mode);
  EXPECT_FALSE(simparm.prst_mode);
  EXPECT_TRUE(msg_file_on);
}

TEST_F(RunLine, MapModeWithGeneratedStateNeedsNoCatalogue) {
  read(base + "DP=" + env.data_path() + " R=map G+ S+ GO");
  EXPECT_TRUE(modeless.empty());
  EXPECT_TRUE(fs::exists(env.data_path() + "GISSet1.ERR"));
  // Mode and marker name are globals. Without this reset a normal run after a map run would still
  // use the map run's marker file.
  read(base + "DP=" + env.data_path() + " R=map GO");  // the next run is no map run
  EXPECT_FALSE(gis_day_mode);
  EXPECT_TRUE(gis_err_file.empty());
}

TEST_F(RunLine, MapModeStatusFileThatCannotBeMadeIsFatal) {
  // A file cannot be opened for writing where a folder has its name, so the failure does not
  // depend on access rights.
  fs::create_directories(env.data_path() + "GISSet1.stc");  // a folder in the file's place
  try {
    read(base + "DP=" + env.data_path() + " R=map G+ S+ GO");
    ADD_FAILURE() << "the program went on";
  } catch (const program_end& end) {
    EXPECT_EQ(end.status, fatal_exit_status);
    EXPECT_NE(std::string(end.text).find(" GVE  1:  error opening file / file not found "), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(env.data_path() + "GISSet1.ERR"));  // the marker of the failed run stays
}

// ---- switches ---------------------------------------------------------------------

TEST_F(RunLine, SwitchesAreStoredOnlyWhenTheirKeyExists) {
  // Reading a line must not create the key as a side effect; it is made on purpose below and the
  // line is read again.
  read(base + "L+ Z+ GO");
  EXPECT_FALSE(settings::key_exists(settings::switches_key));

  settings::create_key(settings::switches_key);
  read(base + "L+ Z+ SS W- GO");
  // The default passed to each of these reads is the opposite of what is expected, so a value that
  // was never stored fails the check.
  EXPECT_TRUE(settings::read_bool(settings::switches_key, "lysm", false));
  EXPECT_TRUE(settings::read_bool(settings::switches_key, "wgen", false));
  EXPECT_TRUE(settings::read_bool(settings::switches_key, "sgen", false));
  EXPECT_TRUE(settings::read_bool(settings::switches_key, "stst", false));
  EXPECT_FALSE(settings::read_bool(settings::switches_key, "wait", true));
  // The line says nothing about this one or about gism below. They are stored with their defaults,
  // on and off, so the key holds a full set.
  EXPECT_TRUE(settings::read_bool(settings::switches_key, "gvopfl", false));
  EXPECT_FALSE(settings::read_bool(settings::switches_key, "gism", true));
  EXPECT_FALSE(settings::value_exists(settings::switches_key, "outfr"));  // only the dialog stores it
}

TEST_F(RunLine, ReadSwitchesWithoutKeyMeansNoDebugTable) {
  y_end = "31.12";
  read_switches();
  EXPECT_EQ(prmdlgf.dbg_table, "?");
  EXPECT_EQ(y_end, "31.12");
}

TEST_F(RunLine, ReadSwitches) {
  settings::write_bool(settings::switches_key, "siwa_excel", true);
  settings::write_string(settings::switches_key, "debug", "xlsboden");
  // The last day of the year is held twice, in the options box Edit1 and in the global y_end, and
  // both are expected to change.
  settings::write_string(settings::switches_key, "y_end", "30.06");
  read_switches();
  EXPECT_TRUE(prmdlgf.SIWA_EXCEL);
  EXPECT_EQ(prmdlgf.dbg_table, "xlsboden");
  EXPECT_EQ(prmdlgf.Edit1, "30.06");
  EXPECT_EQ(y_end, "30.06");

  // The key stays and only two values go. They must fall back to "?" and 31.12 instead of keeping
  // what the first call read.
  settings::delete_value(settings::switches_key, "debug");
  settings::delete_value(settings::switches_key, "y_end");
  read_switches();
  EXPECT_EQ(prmdlgf.dbg_table, "?");
  EXPECT_EQ(y_end, "31.12");
}

// ---- lines without GO --------------------------------------------------------------

TEST_F(RunLine, CancelledOptionsStopTheJob) {
  // Answering false is the user's cancel. The line has no GO, so the dialog is asked.
  up_calls.show_run_options = [](run_options&) { return false; };
  read(base + "DP=" + env.data_path() + "x");
  EXPECT_TRUE(job.stop);
  EXPECT_FALSE(go_mode);
  EXPECT_TRUE(msg_list.empty());                          // nothing after the dialog
  EXPECT_EQ(simparm.gvo_path, env.data_path() + "x/");   // not read back
  // The weather path takes over DP= only after the dialog, so a cancelled job still shows the main
  // window's data path here.
  EXPECT_EQ(simparm.wet_path, env.data_path());
}

TEST_F(RunLine, OptionsChangedInTheDialogAreReadBack) {
  run_options seen;
  up_calls.show_run_options = [&](run_options& o) {
    // Copied before the changes below, so the test can compare what the line put into the dialog
    // with what the run takes out of it.
    seen = o;
    o.gvodaba = "Other";
    o.gvo_r_type = 3;
    o.gvo_zz = 2;
    o.gvo_ds = "4";
    // Typed with a comma, as a user may do; it is read back as 0.8. The dialog itself was filled
    // with a point, 1.5 for the line's 1,5.
    o.gvo_rf = "0,8";
    o.gvoanf = "15.03.2000";
    o.gvo_wait = false;
    return true;
  };
  read(base + "DP=" + env.data_path() + " RF=1,5 K- ST=cat#3");
  // The dialog is shown with the line's values ...
  EXPECT_EQ(seen.gvodaba, "Set1");
  EXPECT_EQ(seen.gvoanf, "01.02.2000");
  EXPECT_EQ(seen.gvo_rf, "1.5");
  EXPECT_FALSE(seen.preci_chkbx);
  EXPECT_EQ(seen.gvo_stcfile, "cat");
  EXPECT_EQ(seen.gvo_srec, "3");
  EXPECT_EQ(seen.gvodpath, env.data_path());
  // ... and what it holds afterwards is the run.
  EXPECT_FALSE(job.stop);
  EXPECT_EQ(simparm.datenbank, "Other");
  // Radio index 3 has replaced the annual output, so the frequency is worked out again from the
  // options.
  EXPECT_TRUE(out_dekade);
  EXPECT_FALSE(out_annual);
  EXPECT_EQ(simparm.wdh_anz, 2);
  EXPECT_TRUE(simparm.cyc_mode);
  EXPECT_EQ(simparm.fert_std, 4);
  EXPECT_TRUE(simparm.random_fert);
  EXPECT_DOUBLE_EQ(simparm.r_faktor, 0.8);
  EXPECT_EQ(simparm.simanf, "15.03.2000");
  EXPECT_FALSE(simparm.waite_mode);
  EXPECT_FALSE(simparm.korr_preci);
  // Not touched in the dialog: the 3 of ST=cat#3 went into the box as text and came back as a
  // number.
  EXPECT_EQ(simparm.s_recno, 3);
}

TEST_F(RunLine, NumberBoxWithTextIsAConversionError) {
  up_calls.show_run_options = [](run_options& o) {
    // Text in a number box throws, while the same mistake in a line, MCx, is read as class 99.
    o.gvo_MC = "nine";
    return true;
  };
  EXPECT_THROW(read(base), conversion_error);
}

TEST_F(RunLine, WithoutDialogTheStoredOutputFrequencyReplacesTheLines) {
  // The dialog's activation loads the output frequency stored by the last
  // "start simulation"; the nine switches the parser stored come back as given.
  settings::write_int(settings::switches_key, "outfr", 1);
  read(base + "OF=30 L+");
  EXPECT_FALSE(job.stop);
  EXPECT_TRUE(out_daily);
  EXPECT_FALSE(out_monthly);
  // L+ survives because the parser had written it to the key before the switches were loaded
  // again.
  EXPECT_TRUE(simparm.lys_mode);
  EXPECT_EQ(simparm.gvo_path.back(), '/');
}

// ---- the options' settings -----------------------------------------------------------

TEST_F(RunLine, OptionSwitchesAreNeverStoredWithoutTheirKey) {
  run_options o;
  o.gvo_fname = " RS_x ";
  o.gvo_r_type = 2;
  // With neither key present nothing is written, and the call must not create them.
  write_switches(o);
  EXPECT_FALSE(settings::key_exists(settings::gorvo_key));
  EXPECT_FALSE(settings::key_exists(settings::switches_key));

  settings::create_key(settings::gorvo_key);
  write_switches(o);
  // The name is stored without its outer blanks. Only the key that exists is written; the one for
  // the switches is still missing.
  EXPECT_EQ(settings::read_string(settings::gorvo_key, "restab"), "RS_x");
  EXPECT_FALSE(settings::key_exists(settings::switches_key));

  // The activation makes the key from the boxes when it is missing ...
  o.lys_chkbx = true;
  o.preci_chkbx = false;
  load_switches(o);
  EXPECT_TRUE(settings::read_bool(settings::switches_key, "lysm", false));
  EXPECT_FALSE(settings::read_bool(settings::switches_key, "k_prec", true));
  // Taken from the radio index set on the options at the start of the test.
  EXPECT_EQ(settings::read_int(settings::switches_key, "outfr"), 2);
  // ... and reads it when it is there.
  settings::write_string(settings::switches_key, "wdmode", "DARCY");
  settings::write_bool(settings::switches_key, "lysm", false);
  settings::write_int(settings::switches_key, "outfr", 4);
  // The key now exists, so the direction is reversed: the stored values overwrite the boxes, and
  // lys_chkbx goes from true back to false.
  load_switches(o);
  EXPECT_TRUE(o.chk_swms);
  EXPECT_FALSE(o.lys_chkbx);
  EXPECT_EQ(o.gvo_r_type, 4);
  // Neither y_end nor debug was stored, so both boxes get their defaults.
  EXPECT_EQ(o.Edit1, "31.12");
  EXPECT_EQ(o.dbg_table, "?");
}

}  // namespace
