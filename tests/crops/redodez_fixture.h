// The world of the REDODEZ crop tests: a parameter database with a kind-1
// and a kind-2 ZOVIROR crop, their GVOSIWAP rows (columns can be left out or
// changed per test), a ten-layer profile, a run context for queued
// messages, and a weather source of synthetic days.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crops/redodez_crop.h"
#include "frame/management_schedule.h"
#include "frame/weather.h"
#include "tests/support/test_env.h"

namespace redodez_test {

// Weather of day-of-year d: mean air temperature, global radiation (J/cm²),
// EDI and AWRI.
struct synthetic_day {
  double lt = 15, glob = 1500, edi = weather_absent, awri = weather_absent;
};

class synthetic_weather : public wetterobj {
 public:
  std::function<synthetic_day(int doy, int year)> make;
  std::vector<std::string> asked;

  explicit synthetic_weather(double latitude) { lat = latitude; }
  void get_day(wettrec& d, bool scale, bool korr) override;
  void load_year(int) override {}
};

// One column of the GVOSIWAP row: name and SQL value.
using siwap_row = std::vector<std::pair<std::string, std::string>>;

// A plausible kind-1 row (every column of the schema).
siwap_row default_siwap();
void set_column(siwap_row& row, const std::string& column, const std::string& value);
void drop_column(siwap_row& row, const std::string& column);

class Redodez : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces GVOSIWAP by a table with exactly these columns (plus ITEM_IX
  // and NAME) and this row for each of `items`.
  void use_siwap(const siwap_row& row, std::vector<int> items = {1, 2});
  // The crop `item` sown on day `tag` of `year` (kind 1 is crop 1, kind 2
  // crop 2), made through its constructor as the factory does.
  std::unique_ptr<redodezobj> sow(int item = 1, int tag = 105, int year = 2011);
  // The fatal error text a call ends with, "no fatal error" otherwise.
  std::string fatal_text(const std::function<void()>& f);

  std::vector<std::string> written() const;  // message list without numbers
  std::vector<std::pair<std::string, int>> queued() const;  // queued messages with class
  bool was_written(const std::string& text) const;

  // Soil of the profile's layers: moisture (mm), wilting point, nitrate.
  void set_soil(double bofeu, double pwp, double nin);
  // A crop sown, emerged, with 10 g of above-ground growth yesterday, NCT0 2
  // and roots in 2 layers of the soil of set_soil: ready to take up N.
  std::unique_ptr<redodezobj> sow_taking_n(double bofeu, double pwp, double nin);
  // One grow_day on the day after the state's day.
  void next_day(redodezobj& p);

  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, std::string()};
  sysstat s{};
  std::unique_ptr<mndobj> schedule;
  Tmmtent* sowing = nullptr;
  synthetic_weather* weather = nullptr;  // owned by `wetter`
  std::string result_path;
};

}  // namespace redodez_test
