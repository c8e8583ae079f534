#include "tests/e2e/golden_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace gorvo::e2e::golden {

namespace {

std::string tolerance_text(kind k) {
  switch (k) {
    case kind::state: return "rel 1e-6";
    case kind::water_flux: return "abs 0.1 mm";
    case kind::n_flux: return "abs 0.1 kg N/ha";
    case kind::exact: return "rel 1e-9";
  }
  return {};
}

bool within(kind k, double golden, double now) {
  if (std::isnan(golden)) return std::isnan(now);
  if (!std::isfinite(now)) return false;
  switch (k) {
    case kind::state: return std::fabs(now - golden) <= 1e-6 * std::fabs(golden) + 1e-12;
    case kind::exact: return std::fabs(now - golden) <= 1e-9 * std::fabs(golden) + 1e-12;
    default: return std::fabs(now - golden) <= 0.1 + 1e-9;
  }
}

std::string header_line(const std::vector<variable>& vars) {
  std::string h = "date";
  for (const variable& v : vars) h += "," + std::to_string(v.number) + " " + v.name;
  return h;
}

std::string tolerance_line(const std::vector<variable>& vars) {
  std::string t = "tolerance";
  for (const variable& v : vars) t += "," + tolerance_text(v.k);
  return t;
}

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
  f << header_line(vars) << "\n" << tolerance_line(vars) << "\n";
  char buf[64];
  for (const auto& [date, values] : t) {
    f << date;
    for (double v : values) {
      if (std::isnan(v))
        f << ",nan";
      else {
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
      {100, "RAIN_K", kind::water_flux}, {142, "AET_SUM", kind::water_flux}, {103, "seepage", kind::water_flux},
      {115, "SlWt_PRFL", kind::state},   {110, "SlT_0_3", kind::state},      {116, "NMIN_PRFL", kind::state},
      {102, "N_leach", kind::n_flux},    {107, "N_MIN_S", kind::n_flux},     {106, "NGasLoss", kind::n_flux},
      {122, "N_UPT", kind::n_flux},      {90, "C_AOS", kind::state},         {91, "C_SOS", kind::state},
      {124, "NSUMSYS", kind::state},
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
  ASSERT_GE(lines.size(), 2u);
  ASSERT_EQ(lines[0], header_line(vars)) << "the golden variables changed: regenerate the fixture";
  ASSERT_EQ(lines[1], tolerance_line(vars)) << "the tolerances changed: regenerate the fixture";
  ASSERT_EQ(lines.size() - 2, now.size()) << "output dates in the fixture";

  std::vector<std::string> moved;
  std::size_t compared = 0;
  for (std::size_t r = 2; r < lines.size(); ++r) {
    const std::vector<std::string> cells = split(lines[r]);
    ASSERT_EQ(cells.size(), vars.size() + 1) << lines[r];
    const auto it = now.find(cells[0]);
    ASSERT_NE(it, now.end()) << "the run has no row for " << cells[0];
    for (std::size_t i = 0; i < vars.size(); ++i) {
      const double golden = cells[i + 1] == "nan" ? std::nan("") : std::stod(cells[i + 1]);
      const double value = it->second[i];
      ++compared;
      if (!within(vars[i].k, golden, value)) {
        std::ostringstream s;
        s.precision(10);
        s << cells[0] << " " << vars[i].number << " " << vars[i].name << ": fixture " << golden << ", now " << value
          << " (" << tolerance_text(vars[i].k) << ")";
        moved.push_back(s.str());
      }
    }
  }
  EXPECT_EQ(compared, now.size() * vars.size());
  std::string first;
  for (std::size_t i = 0; i < moved.size() && i < 15; ++i) first += "  " + moved[i] + "\n";
  EXPECT_TRUE(moved.empty()) << path << ": " << moved.size() << " values moved beyond their tolerance; first ones:\n"
                             << first
                             << "If the change is intended, regenerate with GORVO_UPDATE_GOLDEN=1 and give the reason "
                                "in the commit message.";
}

}  // namespace gorvo::e2e::golden
