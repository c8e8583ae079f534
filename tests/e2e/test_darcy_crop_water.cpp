// The crop transpires the water that left the soil, in both water models:
// on every day the actual evapotranspiration (142) holds the crop's
// transpiration (130) and the evaporation from snow, interception store and
// the wet canopy (146). Dry years, where a dried-out top cannot give the
// day's withdrawal, are the cases that count; a wet year keeps its figures.
// The crop grows on that water: the season's transpiration it reports at
// harvest is the sum of its days' 130, and its N uptake (122) follows the
// water its layers gave.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "tests/e2e/demo_plot.h"

using gorvo::e2e::demo_plot;
namespace settings = gorvo::platform::settings;

namespace {

struct crop_water_case {
  const char* name;
  const char* mode;
  const char* sql;  // on the copy of the demo database
  const char* from;
  const char* to;
  // Sums of 142 and 130 over the run that must stay as they are (< 0: none).
  double aet = -1;
  double transpiration = -1;
  // The run's N uptake (122) while the crops grew on water that they were
  // refused or that the dried-out top could not give (< 0: none): crops
  // whose growth follows their water stress take up less when they grow on
  // the water they got. (The spring barley of the dry loess grows by its
  // curve whatever its water, and its layers' uptake keeps its shares.)
  double n_uptake_uncut = -1;
};

void PrintTo(const crop_water_case& c, std::ostream* os) { *os << c.name; }

constexpr const char* rainless_summer_2003 =
    "update gvo_cldat set NIED = 0 where wstat = 'DEM' and DATUM between '2003-04-01' and '2003-09-30';";
constexpr const char* hot_dry_clay =
    "update GRVHRZN set TON = 55, SCHLUFF = 35 where NAME in (select HORIZ_NAME from profile where PROFIL = 'LOESS1');"
    "update gvo_cldat set LTEM = LTEM + 8, LTMAX = LTMAX + 8, LTMIN = LTMIN + 8, NIED = NIED * 0.3"
    " where wstat = 'DEM';";

class CropWaterDarcyAndCapacity : public ::testing::TestWithParam<crop_water_case> {};

TEST_P(CropWaterDarcyAndCapacity, EvapotranspirationHoldsTheCropsTranspiration) {
  const crop_water_case& c = GetParam();
  demo_plot plot;
  settings::write_string(settings::switches_key, "wdmode", c.mode);
  if (*c.sql) plot.env.exec(c.sql);
  plot.select_results({122, 130, 142, 146});
  ASSERT_TRUE(plot.run(plot.run_line(c.from, c.to, "RS_CROP_WATER", 1))) << ::testing::PrintToString(plot.message_lines());

  struct day_values {
    double aet = 0, transpiration = 0, surface = 0, n_uptake = 0;
  };
  std::map<std::string, day_values> days;
  auto rows = plot.env.db().query("select datum, merkmal_id, wert from RS_CROP_WATER");
  while (rows.next()) {
    day_values& d = days[rows.as_string(0)];
    const long long id = rows.as_int64(1);
    const double v = rows.as_double(2);
    if (id == 142) d.aet = v;
    if (id == 130) d.transpiration = v;
    if (id == 146) d.surface = v;
    if (id == 122) d.n_uptake = v;
  }
  ASSERT_FALSE(days.empty());
  int short_days = 0;
  double short_mm = 0, aet = 0, transpiration = 0, n_uptake = 0;
  std::string first;
  for (const auto& [date, d] : days) {
    aet += d.aet;
    transpiration += d.transpiration;
    n_uptake += d.n_uptake;
    const double missing = d.transpiration + d.surface - d.aet;
    if (missing > 1e-9) {
      if (short_days++ == 0)
        first = date + ": AET " + std::to_string(d.aet) + ", transpiration " + std::to_string(d.transpiration) +
                ", surface " + std::to_string(d.surface);
      short_mm += missing;
    }
  }
  EXPECT_EQ(short_days, 0) << short_mm << " mm in all, first " << first;
  EXPECT_LE(transpiration, aet);
  if (c.aet >= 0) {
    EXPECT_NEAR(aet, c.aet, 1e-9);
    EXPECT_NEAR(transpiration, c.transpiration, 1e-9);
  }
  if (c.n_uptake_uncut >= 0) {
    EXPECT_LT(n_uptake, c.n_uptake_uncut - 1);
  }

  // Each crop's season: from its sowing ("dd.mm.yyyy: sowing ...") to its
  // harvest ("dd.mm.yyyy Transpiration=x mm"), one decimal.
  const auto iso = [](const std::string& d) { return d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2); };
  std::string sown;
  int seasons = 0;
  for (const std::string& line : plot.message_lines()) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos || line.size() < colon + 12) continue;
    const std::string text = line.substr(colon + 2);
    if (text.find(": sowing ") == 10) sown = iso(text.substr(0, 10));
    const std::size_t at = text.find(" Transpiration=");
    if (at != 10 || sown.empty()) continue;
    double reported = 0;
    const char* from = text.c_str() + at + 15;
    ASSERT_EQ(std::from_chars(from, text.c_str() + text.size(), reported).ec, std::errc{}) << text;
    const std::string harvested = iso(text.substr(0, 10));
    double season = 0;
    for (auto d = days.lower_bound(sown); d != days.end() && d->first <= harvested; ++d) season += d->second.transpiration;
    EXPECT_NEAR(reported, season, 0.05 + 1e-9) << "sown " << sown << ", harvested " << harvested;
    ++seasons;
    sown.clear();
  }
  if (c.n_uptake_uncut >= 0) {
    EXPECT_GE(seasons, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    DryAndWetYears, CropWaterDarcyAndCapacity,
    ::testing::Values(crop_water_case{"dry_loess_darcy", "DARCY", rainless_summer_2003, "01.01.2003", "31.12.2003"},
                      crop_water_case{"dry_loess_capacity", "KoGl", rainless_summer_2003, "01.01.2003", "31.12.2003"},
                      crop_water_case{"hot_dry_clay_darcy", "DARCY", hot_dry_clay, "01.01.2001", "31.12.2002", -1,
                                      -1, 435.63},
                      crop_water_case{"hot_dry_clay_capacity", "KoGl", hot_dry_clay, "01.01.2001", "31.12.2002", -1,
                                      -1, 501.56},
                      // Twice the rain: the top always gives what is asked of
                      // it, and the year keeps the figures it had before the
                      // crop was told of a cut.
                      crop_water_case{"wet_loess_darcy", "DARCY",
                                      "update gvo_cldat set NIED = NIED * 2 where wstat = 'DEM';", "01.01.2001",
                                      "31.12.2001", 664.6742888461, 429.9821121651}),
    [](const ::testing::TestParamInfo<crop_water_case>& i) { return std::string(i.param.name); });

}  // namespace
