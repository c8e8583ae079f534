/*
 * Turns the database rows of one run into a table of dates and values, and holds that table
 * against a text fixture. The same list of variables selects the results, orders the columns and
 * forms the header line, so a changed list stops the comparison before values are read. Writer and
 * reader share one form: comment lines with #, the header, then a comma-separated row per date.
 */
#include "tests/e2e/golden_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace gorvo::e2e::golden {

namespace {

// Every value is compared as closely as the fixture's twelve printed digits
// allow: a run that does what it did gives the same digits, so any drift,
// however small, is a moved value. Values near zero compare absolutely.
constexpr double relative_tolerance = 1e-9;
constexpr double absolute_floor = 1e-9;

bool within(double golden, double now) {
  if (std::isnan(golden)) return std::isnan(now);
  if (!std::isfinite(now)) return false;
  return std::fabs(now - golden) <= std::max(relative_tolerance * std::fabs(golden), absolute_floor);
}

std::string header_line(const std::vector<variable>& vars) {
  std::string h = "date";
  for (const variable& v : vars) h += "," + std::to_string(v.number) + " " + v.name;
  return h;
}

// An empty cell after a trailing comma is not returned, so such a row comes out one short and the
// reader's check of the cell count stops on it.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream s(line);
  std::string cell;
  while (std::getline(s, cell, ',')) out.push_back(cell);
  return out;
}

void write_fixture(const std::string& path, const std::string& about, const std::vector<variable>& vars,
                   const monthly_table& t) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(f) << "cannot write " << path;
  std::stringstream comment(about);
  for (std::string l; std::getline(comment, l);) f << "# " << l << "\n";
  f << header_line(vars) << "\n";
  char buf[64];
  for (const auto& [date, values] : t) {
    f << date;
    for (double v : values) {
      if (std::isnan(v))
        f << ",nan";
      else {
        // Twelve significant digits round a value by at most about 5e-12 of itself, far inside the
        // tolerance, so printing alone does not show as a moved value.
        std::snprintf(buf, sizeof buf, ",%.12g", v);
        f << buf;
      }
    }
    f << "\n";
  }
}

}  // namespace

const std::vector<variable>& key_variables() {
  static const std::vector<variable> vars = {
      {100, "RAIN_K"},  {142, "AET_SUM"}, {103, "seepage"}, {115, "SlWt_PRFL"}, {110, "SlT_0_3"},
      {116, "NMIN_PRFL"}, {102, "N_leach"}, {107, "N_MIN_S"}, {106, "NGasLoss"}, {122, "N_UPT"},
      {90, "C_AOS"},    {91, "C_SOS"},    {124, "NSUMSYS"},
  };
  return vars;
}

monthly_table run(demo_plot& plot, const std::string& line, const std::string& table,
                  const std::vector<variable>& vars) {
  std::vector<int> numbers;
  for (const variable& v : vars) numbers.push_back(v.number);
  plot.select_results(numbers);
  monthly_table t;
  if (!plot.run(line)) {
    ADD_FAILURE() << "the run was abandoned: " << line;
    return t;
  }
  auto rows = plot.env.db().query("select datum, merkmal_id, wert from " + table + " order by datum, merkmal_id");
  while (rows.next()) {
    std::vector<double>& values = t[rows.as_string(0)];
    // The first row of a date sizes the vector and later ones leave it as it is. A variable with
    // no row for that date stays NaN, the same as a null wert, and the fixture writes both as nan.
    values.resize(vars.size(), std::nan(""));
    const int number = rows.as_int(1);
    for (std::size_t i = 0; i < vars.size(); ++i)
      if (vars[i].number == number) values[i] = rows.is_null(2) ? std::nan("") : rows.as_double(2);
  }
  return t;
}

void compare_or_update(const std::string& path, const std::string& about, const std::vector<variable>& vars,
                       const monthly_table& now) {
  const char* update = std::getenv("GORVO_UPDATE_GOLDEN");
  // The null test comes first because a std::string must not be built from a null pointer; a value
  // other than 1 compares as usual.
  if (update && std::string(update) == "1") {
    write_fixture(path, about, vars, now);
    std::printf("golden fixture regenerated: %s\n", path.c_str());
    GTEST_SKIP() << "GORVO_UPDATE_GOLDEN=1: the fixture " << path << " was regenerated, nothing compared";
  }

  std::ifstream f(path);
  ASSERT_TRUE(f) << "no fixture " << path << "; make it with GORVO_UPDATE_GOLDEN=1";
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(f, line))
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  ASSERT_GE(lines.size(), 1u);
  ASSERT_EQ(lines[0], header_line(vars)) << "the golden variables changed: regenerate the fixture";
  // Equal counts, with the lookup of each fixture date below, also catch a date that only the run
  // has.
  ASSERT_EQ(lines.size() - 1, now.size()) << "output dates in the fixture";

  std::vector<std::string> moved;
  std::size_t compared = 0;
  for (std::size_t r = 1; r < lines.size(); ++r) {
    const std::vector<std::string> cells = split(lines[r]);
    ASSERT_EQ(cells.size(), vars.size() + 1) << lines[r];
    const auto it = now.find(cells[0]);
    ASSERT_NE(it, now.end()) << "the run has no row for " << cells[0];
    for (std::size_t i = 0; i < vars.size(); ++i) {
      const double golden = cells[i + 1] == "nan" ? std::nan("") : std::stod(cells[i + 1]);
      const double value = it->second[i];
      ++compared;
      if (!within(golden, value)) {
        std::ostringstream s;
        // The default six digits could print a tiny move as two equal numbers.
        s.precision(15);
        s << cells[0] << " " << vars[i].number << " " << vars[i].name << ": fixture " << golden << ", now " << value;
        moved.push_back(s.str());
      }
    }
  }
  EXPECT_EQ(compared, now.size() * vars.size());
  std::string first;
  for (std::size_t i = 0; i < moved.size() && i < 15; ++i) first += "  " + moved[i] + "\n";
  EXPECT_TRUE(moved.empty()) << path << ": " << moved.size() << " values moved (beyond 1e-9 relative, 1e-9 near zero); first ones:\n"
                             << first
                             << "If the change is intended, regenerate with GORVO_UPDATE_GOLDEN=1 and give the reason "
                                "in the commit message.";
}

}  // namespace gorvo::e2e::golden
