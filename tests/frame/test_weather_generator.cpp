// The weather generator: its random numbers, the parameter file, generated
// years, and their statistics on the demo station's file.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/weather.h"
#include "frame/weather_generator.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::TestEnv;

// The generator steps by state * lcg_a + 1 in 32-bit arithmetic that wraps, and a draw is the new
// state divided by 2^32. From seed 1 the state becomes 134775814, which gives 0.03138.
constexpr std::uint32_t lcg_a = 134775813u;

// The state whose next draw is x (the multiplier is odd, so it has an inverse
// modulo 2^32; Newton's iteration finds it).
std::uint32_t state_before(std::uint32_t x) {
  std::uint32_t inv = lcg_a;
  // An odd number is its own inverse modulo 8, so the start value has at least 3 correct bits.
  // Each round doubles them: 6, 12, 24, 48. Four rounds would cover the 32 bits, and the fifth
  // does no harm.
  for (int i = 0; i < 5; ++i) inv *= 2u - lcg_a * inv;
  // Solves x = s * a + 1 for s; the subtraction wraps for x = 0, as intended.
  return (x - 1u) * inv;
}

std::string demo_per() { return TestEnv::source_dir() + "/data/demo/DEM.per"; }

// Relies on the number and ": " at the start of each line; a line without them would lose its
// first character.
std::vector<std::string> message_texts() {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < msg_list.size(); ++i) {
    const std::string& line = msg_list[i];
    out.push_back(line.substr(line.find(": ") + 2));
  }
  return out;
}

class Generator : public testing::Test {
 protected:
  void SetUp() override { init_messages(); }
  void TearDown() override { msg_list.clear(); }

  // DEM.per with line `line` (1-based) replaced.
  std::string per_with(int line, const std::string& text) {
    auto lines = gorvo::platform::read_lines(demo_per());
    lines[static_cast<std::size_t>(line - 1)] = text;
    std::string f = env.dir() + "test.per";
    gorvo::platform::write_lines(f, lines);
    return f;
  }
  // All factors are 1 and the seed is fixed, so the tests see the drawn values unscaled and get
  // the same ones on each run.
  std::unique_ptr<genwetter> demo(std::uint32_t seed = 1) {
    return init_weather_generator(demo_per(), 1, 1, 1, 51.5, seed);
  }

  TestEnv env;
};

wettrec ask(wetterobj& w, const std::string& date) {
  wettrec r;
  r.datum = date;
  w.get_day(r, false, false);
  return r;
}

// ---- random numbers -------------------------------------------------------------------

TEST(WeatherRandom, CongruentialDrawsWithSeed1) {
  weather_lcg g(1);
  EXPECT_NEAR(g.draw(), 0.0313799395, 1e-10);
  EXPECT_EQ(g.state(), 134775814u);
  EXPECT_NEAR(g.draw(), 0.8610484672, 1e-10);
  EXPECT_NEAR(g.draw(), 0.2025809651, 1e-10);
}

TEST(WeatherRandom, BoxMullerCosineBranch) {
  weather_lcg g(1);
  // The two draws above are u1 = 0.03138 and u2 = 0.86105: sqrt(-2 ln u1) = 2.6312, times cos(2π
  // u2) = 0.6425, makes 1.6905.
  EXPECT_NEAR(g.random_normal(0, 1), 1.690504, 1e-6);
  // The sine value of the pair is not kept for the next call. Keeping it would change the number
  // of draws and with it all values that follow.
  weather_lcg two(1);  // one normal number takes two uniforms
  two.draw();
  two.draw();
  EXPECT_EQ(g.state(), two.state());
  weather_lcg h(1);
  EXPECT_NEAR(h.random_normal(10, 2), 10 + 2 * 1.690504, 2e-6);
  // A first uniform of exactly 0 is drawn again.
  weather_lcg z(state_before(0));
  double n = z.random_normal(0, 1);
  EXPECT_TRUE(std::isfinite(n));
}

TEST(WeatherRandom, WeibullAmount) {
  weather_lcg g(state_before(0x80000000u));  // the draw is 0.5
  // The amount is (-ln v / alpha)^(1 / beta): with v = 0.5 this is (0.6931 / 0.5)^1.25 =
  // 1.3863^1.25 = 1.504.
  EXPECT_NEAR(g.random_weibull_amount(0.5, 0.8), 1.50425, 1e-5);
  // v = 0 is drawn again: the amount stays finite and positive.
  weather_lcg z(state_before(0));
  double p = z.random_weibull_amount(0.5, 0.8);
  EXPECT_TRUE(std::isfinite(p));
  EXPECT_GT(p, 0);
  EXPECT_EQ(z.state(), 1u);  // 0, then the redraw 0 * a + 1
}

TEST(WeatherRandom, TriangularFactor) {
  corr_factor f = factor_correlations(1, 0.5, 1);
  EXPECT_DOUBLE_EQ(f.b11, 1);
  EXPECT_DOUBLE_EQ(f.b21, 0.5);
  // The factor is the lower triangle whose product with its transpose gives the correlations back,
  // so b22 = sqrt(1 - 0.5 * 0.5).
  EXPECT_NEAR(f.b22, 0.8660254, 1e-7);
  testing::internal::CaptureStdout();
  try {
    // Full correlation leaves nothing under the root for b22, and that counts as a data error.
    factor_correlations(1, 1, 1);
    ADD_FAILURE() << "no stop";
  } catch (const gorvo::platform::program_end& e) {
    EXPECT_EQ(e.text, " Datenfehler bei den Korrelationsgroessen. Programmabbruch !");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Datenfehler bei den Korrelationsgroessen. Programmabbruch !\n");
}

// ---- the parameter file ----------------------------------------------------------------

TEST_F(Generator, ReadsTheDemoFile) {
  weather_parameters p = read_weather_parameters(demo_per());
  // Index 0 is January and index 11 December. Checking both ends of a row shows that no month is
  // shifted.
  EXPECT_DOUBLE_EQ(p.ltemw[0], 1.6868);
  EXPECT_DOUBLE_EQ(p.ltemw[11], 2.3597);
  EXPECT_DOUBLE_EQ(p.strahld[5], 2101.4);
  EXPECT_DOUBLE_EQ(p.lag1_22[11], 0.2109);
  EXPECT_DOUBLE_EQ(p.p_wet0, 0.4968);
}

struct file_case {
  int line;
  std::string text;
  std::string out;  // standard output; empty: the file is read
};

class GeneratorFile : public Generator, public testing::WithParamInterface<file_case> {};

TEST_P(GeneratorFile, DataErrors) {
  const file_case& c = GetParam();
  std::string f = per_with(c.line, c.text);
  testing::internal::CaptureStdout();
  bool stopped = false;
  try {
    read_weather_parameters(f);
  } catch (const gorvo::platform::program_end&) {
    stopped = true;
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, c.out);
  // The run must stop exactly when a text is expected, so the cases with an empty text also prove
  // that the file was accepted.
  EXPECT_EQ(stopped, !c.out.empty());
  if (stopped) {
    // The same lines reach the message list.
    std::string listed;
    // Each message gets one line end, so the list has to match the standard output line by line,
    // including texts of two or three lines.
    for (const auto& m : message_texts()) listed += m + "\n";
    EXPECT_EQ(listed, c.out);
  }
}

const std::string twelve = " 1 1 1 1 1 1 1 1 1 1 1 1";

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratorFile,
    testing::Values(
        file_case{3, " 3 3 0 3 3 3 3 3 3 3 3 3", " Datenfehler in Feld ltemstdw. Programmabbruch!\n"},
        file_case{4, " 3 3 3 3 3 3 3 3 3 3 3 -1", " Datenfehler in Feld ltemstdd. Programmabbruch!\n"},
        file_case{7, " 0 1 1 1 1 1 1 1 1 1 1 1", " Datenfehler in Feld strahlstdw. Programmabbruch!\n"},
        file_case{8, " 0 1 1 1 1 1 1 1 1 1 1 1", " Datenfehler in Feld strahlstdd. Programmabbruch!\n"},
        file_case{11, " 0 1 1 1 1 1 1 1 1 1 1 1", " Datenfehler in Feld alpha. Programmabbruch!\n"},
        file_case{12, " 1 1 1 1 1 1 1 1 1 1 1 0", " Datenfehler in Feld beta. Programmabbruch!\n"},
        file_case{13, " 0 0 0 0 0 1 0 0 0 0 0 0",
                  " Datenfehler in der Korrelationsgroessen Lag0_12. Programmabbruch!\n"},
        file_case{18, " 0", " Datenfehler in der Wettergeneratordaten-Datei.\n Programmabbruch!\n"},
        file_case{5, " 1 1 1 1 1 1 1 1 1 1 1", " Datenfehler in der Wettergeneratordaten-Datei.\n Programmabbruch!\n"},
        file_case{6, " 1 1 1 1 1 x 1 1 1 1 1 1",
                  " Datenfehler in der Wettergeneratordaten-Datei.\n Programmabbruch!\n"},
        file_case{2, " 1 1 1 1 1 nan 1 1 1 1 1 1",
                  " Datenfehler in der Wettergeneratordaten-Datei.\n"
                  " line 2 holds a number that is not finite:  1 1 1 1 1 nan 1 1 1 1 1 1\n Programmabbruch!\n"},
        file_case{16, " 1 1 1 1 1 1 1 1 1 1 1 -inf",
                  " Datenfehler in der Wettergeneratordaten-Datei.\n"
                  " line 16 holds a number that is not finite:  1 1 1 1 1 1 1 1 1 1 1 -inf\n Programmabbruch!\n"},
        file_case{18, "infinity",
                  " Datenfehler in der Wettergeneratordaten-Datei.\n"
                  " line 18 holds a number that is not finite: infinity\n Programmabbruch!\n"},
        file_case{5, twelve + "  written by hand", ""},
        file_case{18, "0.5 and a remark", ""}));

TEST_F(Generator, MissingFileStopsTheRunBeforeAnyYear) {
  std::string f = env.dir() + "NONE.per";
  subtext.clear();
  EXPECT_THROW(init_weather_generator(f, 1, 1, 1, 51.5, 1), gorvo::platform::program_end);
  EXPECT_EQ(subtext, f);
  // The list holds this one text and no yearly figures, so the stop came before any year was
  // drawn.
  EXPECT_EQ(message_texts(),
            std::vector<std::string>{" Datei " + f + " konnte nicht gefunden werden. Programmabbruch!"});
}

TEST_F(Generator, MissingEighteenthLine) {
  auto lines = gorvo::platform::read_lines(demo_per());
  lines.resize(17);
  std::string f = env.dir() + "short.per";
  gorvo::platform::write_lines(f, lines);
  testing::internal::CaptureStdout();
  EXPECT_THROW(read_weather_parameters(f), gorvo::platform::program_end);
  // The text is not compared, but the capture has to be ended, as only one can be active at a
  // time.
  testing::internal::GetCapturedStdout();
}

// ---- generated years ---------------------------------------------------------------------

TEST_F(Generator, StartStateAndFirstDaysWithSeed1) {
  auto g = demo();
  // The start residuals come from the first two normal numbers.
  EXPECT_NEAR(g->res_t, 1.6905043, 1e-6);
  EXPECT_NEAR(g->res_r, -0.4410322, 1e-6);
  EXPECT_TRUE(g->wet);
  // Pins how many numbers the start consumes: one draw more or less would shift each later day.
  EXPECT_EQ(g->rng.state(), 1368768587u);
  // Values of an independent implementation of the same process.
  wettrec d = ask(*g, "01.01.2001");
  EXPECT_NEAR(d.nied, 3.1774538, 1e-6);
  EXPECT_NEAR(d.lt, 8.3030969, 1e-6);
  EXPECT_NEAR(d.glob, 249.2427090, 1e-6);
  d = ask(*g, "02.01.2001");
  EXPECT_DOUBLE_EQ(d.nied, 0);
  EXPECT_NEAR(d.lt, 4.2154334, 1e-6);
  EXPECT_NEAR(d.glob, 298.8096564, 1e-6);
  // Skipping two days does not change the result, because the whole year is drawn at once when its
  // first day is asked for.
  d = ask(*g, "05.01.2001");
  EXPECT_NEAR(d.nied, 4.2411471, 1e-6);
  EXPECT_NEAR(d.lt, 2.4652159, 1e-6);
}

TEST_F(Generator, TwoGeneratorsWithSeed1GiveTheSameYears) {
  auto a = demo();
  auto b = demo();
  // The second year goes on from the state the first one left, so an error in that carry-over
  // would show in 2002.
  for (int year : {2001, 2002}) {
    a->load_year(year);
    b->load_year(year);
    for (int i = 0; i < day_list_size; ++i) {
      ASSERT_EQ(a->items[i].datum, b->items[i].datum);
      ASSERT_EQ(a->items[i].nied, b->items[i].nied);
      ASSERT_EQ(a->items[i].lt, b->items[i].lt);
      ASSERT_EQ(a->items[i].glob, b->items[i].glob);
    }
  }
}

TEST_F(Generator, WetAndDryDaysAndRadiationBounds) {
  auto g = demo();
  const weather_parameters& p = g->parms;
  for (int year = 2001; year <= 2005; ++year) {
    // The chain state before each day tells whether it is wet.
    g->load_year(year);
    // A common year leaves the last entry unused with the date "*", which ends the loop one entry
    // early.
    for (const wett_item* e = g->first; e && e->datum != "*"; e = e->next) {
      int m = std::stoi(e->datum.substr(3, 2)) - 1;
      EXPECT_GE(e->nied, 0);
      EXPECT_GE(e->glob, rad_min) << e->datum;
      EXPECT_LE(e->glob, rad_max[m]) << e->datum;
      EXPECT_DOUBLE_EQ(e->pet, weather_absent);
    }
  }
  (void)p;
}

TEST_F(Generator, EachDayDrawsInTheFixedOrder) {
  auto g = demo();
  // Replays the chain from the generator's own state: u, v on a wet day, then
  // two normal numbers of two uniforms each.
  weather_lcg replay = g->rng;
  bool wet = g->wet;
  const weather_parameters& p = g->parms;
  g->load_year(2003);
  int day = 0;
  for (const wett_item* e = g->first; e && e->datum != "*"; e = e->next, ++day) {
    int m = std::stoi(e->datum.substr(3, 2)) - 1;
    // This draw decides about tomorrow, but it is taken before today's amount. Today's rain
    // follows from the state the day began with, so the switch comes last.
    double u = replay.draw();
    if (wet) {
      double amount = replay.random_weibull_amount(p.alpha[m], p.beta[m]);
      ASSERT_EQ(e->nied, amount) << e->datum;
      ASSERT_GT(e->nied, 0);
      if (u <= p.p_wd[m]) wet = false;
    } else {
      // A dry day draws no amount and so uses one number less; the numbers of all later days
      // depend on that.
      ASSERT_EQ(e->nied, 0) << e->datum;
      if (u <= p.p_dw[m]) wet = true;
    }
    // The results are not needed here; the calls only move the replay past the numbers behind
    // temperature and radiation.
    replay.random_normal(0, 1);
    replay.random_normal(0, 1);
  }
  EXPECT_EQ(day, 365);
  // Equal end states show that the year used no draw beyond those replayed.
  EXPECT_EQ(replay.state(), g->rng.state());
  EXPECT_EQ(wet, g->wet);
}

TEST_F(Generator, FebruaryAndTheLastEntry) {
  auto g = demo();
  g->load_year(2004);
  EXPECT_EQ(g->items[59].datum, "29.02.2004");
  EXPECT_EQ(g->items[365].datum, "31.12.2004");
  // The common year is loaded after the leap year on purpose: a left-over 31.12.2004 in the last
  // entry would show below.
  g->load_year(2003);
  EXPECT_EQ(g->items[58].datum, "28.02.2003");
  EXPECT_EQ(g->items[59].datum, "01.03.2003");
  EXPECT_EQ(g->items[364].datum, "31.12.2003");
  EXPECT_EQ(g->items[365].datum, "*");
  EXPECT_FALSE(ask(*g, "29.02.2003").valid);
}

TEST_F(Generator, YearFiguresMessage) {
  auto g = demo();
  g->load_year(2001);
  // The entry from init_messages() and one line for the year.
  ASSERT_EQ(msg_list.size(), 2u);
  std::string expected = "2001" + real_to_str2(8, 1, g->sum_nied) + "mm" + real_to_str2(8, 1, g->sum_glob) +
                         "MJ/m^2" + real_to_str2(8, 1, g->sum_lt) + "°C";
  EXPECT_EQ(message_texts()[0], expected);
  double nied = 0, lt = 0;
  for (const wett_item* e = g->first; e && e->datum != "*"; e = e->next) {
    nied += e->nied;
    lt += e->lt;
  }
  EXPECT_NEAR(g->sum_nied, nied, 1e-9);
  // Despite its name sum_lt ends up as the mean over the days of the year, while sum_nied stays a
  // sum.
  EXPECT_NEAR(g->sum_lt, lt / 365, 1e-9);
}

TEST_F(Generator, AnotherYearNeverRedrawsTheSimulatedOne) {
  auto g = demo();
  wettrec first = ask(*g, "15.06.2001");
  ASSERT_TRUE(first.valid);
  EXPECT_TRUE(ask(*g, "15.06.2002").valid);  // a crop model asks for another year
  // The year is kept, not computed again. A second drawing would start from another random state
  // and give other weather for the same date.
  wettrec again = ask(*g, "15.06.2001");
  EXPECT_EQ(again.nied, first.nied);
  EXPECT_EQ(again.lt, first.lt);
  EXPECT_EQ(again.glob, first.glob);
  EXPECT_EQ(msg_list.size(), 3u);  // two years generated, not three
  // A restart for the next run draws the years anew.
  g->load_year(0);
  EXPECT_EQ(g->first->datum, "01.01.0000");
  EXPECT_TRUE(ask(*g, "29.02.0000").valid);
  wettrec next_run = ask(*g, "15.06.2001");
  EXPECT_NE(next_run.lt, first.lt);
}

// A run of many years keeps only the years it still uses: one asked for
// every year in between (a fixed climate year) stays as drawn, while the
// years left behind are released.
TEST_F(Generator, LongRunsKeepOnlyTheYearsInUse) {
  auto g = demo();
  wettrec fixed = ask(*g, "15.06.1990");
  ASSERT_TRUE(fixed.valid);
  for (int year = 2001; year <= 2100; ++year) {
    ASSERT_TRUE(ask(*g, "01.07." + std::to_string(year)).valid);
    // Asking for 1990 in each turn keeps it in use. If it were released in between, it would be
    // drawn again with other values, and the count of messages would rise.
    wettrec again = ask(*g, "15.06.1990");
    ASSERT_EQ(again.lt, fixed.lt) << year;
    ASSERT_EQ(again.nied, fixed.nied) << year;
    ASSERT_LE(g->kept_year_count(), genwetter::kept_years_max);
  }
  // The entry from init_messages(), the year 1990 and the hundred years from 2001 to 2100.
  EXPECT_EQ(msg_list.size(), 1u + 101u);  // each year drawn once
}

TEST_F(Generator, ValuesTheGeneratorDoesNotDraw) {
  // Set before the generator is made; gwd is then this fixed value on the generated days instead
  // of absent.
  gorvo::platform::settings::write_int(gorvo::platform::settings::switches_key, "GWD", 300);
  auto g = demo();
  wettrec d = ask(*g, "03.03.2001");
  ASSERT_TRUE(d.valid);
  EXPECT_DOUBLE_EQ(d.gwd, 300);
  EXPECT_DOUBLE_EQ(d.ncgw, 0);
  for (double v : {d.ltmin, d.ltmax, d.sonn, d.lfeu, d.wspeed, d.edi, d.awri, d.btem, d.theta})
    EXPECT_DOUBLE_EQ(v, weather_absent);
}

TEST_F(Generator, SummaryFileOf2004) {
  Tsimparm saved = simparm;
  simparm.res_path = env.dir();
  auto g = demo();
  g->write_weather_file(2004);
  simparm = saved;
  auto lines = gorvo::platform::read_lines(env.dir() + "wet2004.txt");
  ASSERT_EQ(lines.size(), 367u);
  for (std::size_t i = 1; i < lines.size(); ++i) ASSERT_EQ(lines[i].size(), 58u) << lines[i];
  EXPECT_EQ(lines[60].substr(0, 10), "29.02.2004");
  EXPECT_EQ(lines.back().substr(0, 10), "31.12.2004");
  // The simulated days of 2004 are the days of the file.
  wettrec d = ask(*g, "01.01.2004");
  EXPECT_EQ(lines[1].substr(10, 7), real_to_str2(7, 1, d.nied));
  EXPECT_EQ(lines[1].substr(17, 7), real_to_str2(7, 1, d.lt));
}

// Thirty years on the demo station's file against what its parameters imply:
// the stationary wet-day share of the chain, p_dw / (p_dw + p_wd), the mean
// Weibull amount alpha^(-1/beta) Γ(1 + 1/beta), and the wet and dry means of
// temperature.
TEST_F(Generator, ThirtyYearsMatchTheFile) {
  auto g = demo();
  const weather_parameters& p = g->parms;
  constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  double implied_rain = 0;
  std::array<double, 12> implied_t{};
  for (int m = 0; m < 12; ++m) {
    // For example, p_dw = 0.2 and p_wd = 0.3 would give a share of 0.2 / 0.5 = 40 percent wet days
    // in the long run.
    double wet_share = p.p_dw[m] / (p.p_dw[m] + p.p_wd[m]);
    implied_rain += days[m] * wet_share * std::pow(p.alpha[m], -1 / p.beta[m]) * std::tgamma(1 + 1 / p.beta[m]);
    implied_t[m] = wet_share * p.ltemw[m] + (1 - wet_share) * p.ltemd[m];
  }
  std::array<double, 12> t_sum{};
  std::array<int, 12> t_n{};
  double rain = 0;
  for (int year = 2001; year <= 2030; ++year) {
    // The years are drawn in one sequence from a fixed seed, so the averages are the same on each
    // run and the test cannot fail by chance.
    g->load_year(year);
    for (const wett_item* e = g->first; e && e->datum != "*"; e = e->next) {
      int m = std::stoi(e->datum.substr(3, 2)) - 1;
      rain += e->nied;
      t_sum[m] += e->lt;
      ++t_n[m];
    }
  }
  // The limits are wide because thirty years still scatter around the expected mean, and because
  // the implied sum counts February with 28 days, while the leap years have 29.
  EXPECT_NEAR(rain / 30, implied_rain, 0.3 * implied_rain);
  for (int m = 0; m < 12; ++m) EXPECT_NEAR(t_sum[m] / t_n[m], implied_t[m], 1.0) << "month " << m + 1;
}

}  // namespace
