// The demo plot's ten years as a regression guard: the monthly values of a
// dozen key results must stay what tests/fixtures/demo_golden.csv holds,
// each within a tolerance that matches its smallest meaningful change.
//
// A change of the model that moves them updates the fixture in the same
// commit, with the reason in the commit message:
//   GORVO_UPDATE_GOLDEN=1 build/test_e2e --gtest_filter='DemoGolden.*'
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/demo_plot.h"

using gorvo::e2e::demo_plot;

namespace {

enum class kind { state, water_flux, n_flux };

struct golden_variable {
  int number;  // RESULTNR
  const char* name;
  kind k;
};

// States compare relatively (1e-6), fluxes absolutely per month: 0.1 mm of
// water, 0.1 kg N/ha.
constexpr golden_variable variables[] = {
    {100, "RAIN_K", kind::water_flux},   {142, "AET_SUM", kind::water_flux}, {103, "seepage", kind::water_flux},
    {115, "SlWt_PRFL", kind::state},     {110, "SlT_0_3", kind::state},      {116, "NMIN_PRFL", kind::state},
    {102, "N_leach", kind::n_flux},      {107, "N_MIN_S", kind::n_flux},     {106, "NGasLoss", kind::n_flux},
    {122, "N_UPT", kind::n_flux},        {90, "C_AOS", kind::state},         {91, "C_SOS", kind::state},
    {124, "NSUMSYS", kind::state},
};

std::string tolerance_text(kind k) {
  switch (k) {
    case kind::state: return "rel 1e-6";
    case kind::water_flux: return "abs 0.1 mm";
    case kind::n_flux: return "abs 0.1 kg N/ha";
  }
  return {};
}

bool within(kind k, double golden, double now) {
  if (!std::isfinite(now)) return false;
  if (k == kind::state) return std::fabs(now - golden) <= 1e-6 * std::fabs(golden) + 1e-12;
  return std::fabs(now - golden) <= 0.1 + 1e-9;
}

std::string fixture_path() { return gorvo::test::TestEnv::source_dir() + "/tests/fixtures/demo_golden.csv"; }

std::string header_line() {
  std::string h = "date";
  for (const golden_variable& v : variables) h += "," + std::to_string(v.number) + " " + v.name;
  return h;
}

std::string tolerance_line() {
  std::string t = "tolerance";
  for (const golden_variable& v : variables) t += "," + tolerance_text(v.k);
  return t;
}

// date (ISO) -> value per variable, in the order of `variables`.
using monthly_table = std::map<std::string, std::vector<double>>;

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream s(line);
  std::string cell;
  while (std::getline(s, cell, ',')) out.push_back(cell);
  return out;
}

void write_fixture(const monthly_table& t) {
  std::ofstream f(fixture_path(), std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(f) << "cannot write " << fixture_path();
  f << "# Monthly results of the demo plot 2001-2010 (D=DEMO_ S=___10 P=LOESS1 W=DEM OF=30 S+), made by\n"
       "# tests/e2e/test_golden.cpp; regenerate with GORVO_UPDATE_GOLDEN=1 and say why in the commit message.\n";
  f << header_line() << "\n" << tolerance_line() << "\n";
  char buf[64];
  for (const auto& [date, values] : t) {
    f << date;
    for (double v : values) {
      std::snprintf(buf, sizeof buf, ",%.12g", v);
      f << buf;
    }
    f << "\n";
  }
}

class DemoGolden : public ::testing::Test {
 protected:
  // The run of the ten years, as scripts/demo makes it, with the golden variables selected.
  static monthly_table run_demo() {
    demo_plot plot;
    std::vector<int> numbers;
    for (const golden_variable& v : variables) numbers.push_back(v.number);
    plot.select_results(numbers);
    monthly_table t;
    if (!plot.run(plot.run_line("01.01.2001", "31.12.2010", "RS_GOLDEN", 30))) {
      ADD_FAILURE() << "the demo run was abandoned";
      return t;
    }
    auto rows = plot.env.db().query("select datum, merkmal_id, wert from RS_GOLDEN order by datum, merkmal_id");
    while (rows.next()) {
      std::vector<double>& line = t[rows.as_string(0)];
      line.resize(std::size(variables), std::nan(""));
      const int number = rows.as_int(1);
      for (std::size_t i = 0; i < std::size(variables); ++i)
        if (variables[i].number == number) line[i] = rows.is_null(2) ? std::nan("") : rows.as_double(2);
    }
    return t;
  }
};

}  // namespace

TEST_F(DemoGolden, MonthlyKeyResultsOfTheTenYearsMatchTheFixture) {
  const monthly_table now = run_demo();
  ASSERT_EQ(now.size(), 120u) << "one row per month of 2001-2010";

  const char* update = std::getenv("GORVO_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    write_fixture(now);
    std::printf("golden fixture regenerated: %s\n", fixture_path().c_str());
    GTEST_SKIP() << "GORVO_UPDATE_GOLDEN=1: the fixture " << fixture_path() << " was regenerated, nothing compared";
  }

  std::ifstream f(fixture_path());
  ASSERT_TRUE(f) << "no fixture " << fixture_path() << "; make it with GORVO_UPDATE_GOLDEN=1";
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(f, line))
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  ASSERT_GE(lines.size(), 2u);
  ASSERT_EQ(lines[0], header_line()) << "the golden variables changed: regenerate the fixture";
  ASSERT_EQ(lines[1], tolerance_line()) << "the tolerances changed: regenerate the fixture";
  ASSERT_EQ(lines.size() - 2, now.size()) << "months in the fixture";

  std::vector<std::string> moved;
  int compared = 0;
  for (std::size_t r = 2; r < lines.size(); ++r) {
    const std::vector<std::string> cells = split(lines[r]);
    ASSERT_EQ(cells.size(), std::size(variables) + 1) << lines[r];
    const auto it = now.find(cells[0]);
    ASSERT_NE(it, now.end()) << "the run has no row for " << cells[0];
    for (std::size_t i = 0; i < std::size(variables); ++i) {
      const double golden = std::stod(cells[i + 1]);
      const double value = it->second[i];
      ++compared;
      if (!within(variables[i].k, golden, value)) {
        std::ostringstream s;
        s.precision(10);
        s << cells[0] << " " << variables[i].number << " " << variables[i].name << ": fixture " << golden << ", now "
          << value << " (" << tolerance_text(variables[i].k) << ")";
        moved.push_back(s.str());
      }
    }
  }
  EXPECT_EQ(compared, 120 * static_cast<int>(std::size(variables)));
  std::string first;
  for (std::size_t i = 0; i < moved.size() && i < 15; ++i) first += "  " + moved[i] + "\n";
  EXPECT_TRUE(moved.empty()) << moved.size() << " monthly values moved beyond their tolerance; first ones:\n"
                             << first
                             << "If the change is intended, regenerate with GORVO_UPDATE_GOLDEN=1 and give the reason "
                                "in the commit message.";
}
