// The registry of result variables: folding a day into the period, the value
// rules, and the definitions added to GVO_RSLT at start-up.
#include <gtest/gtest.h>

#include <QFile>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/result_output.h"
#include "frame/result_registry.h"
#include "frame/state_records.h"
#include "platform/db.h"
#include "simulation/result_variables.h"
#include "soil/soil_profile.h"
#include "soil/soil_turnover.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::platform::db_error;
using gorvo::test::TestEnv;

// Throws when the file cannot be opened, so a missing catalogue fails the test instead of passing
// an empty script to the database.
std::string read_file(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path);
  return f.readAll().toStdString();
}

std::string demo_catalogue() {
  return read_file(TestEnv::source_dir() + "/data/demo/20_results_catalogue.sql");
}

// An item of the registry table, made as register_results makes it.
std::unique_ptr<registered_item> make_item(int number) {
  // A linear search by number. Every call builds a new item, so nothing a test does to one item
  // shows in the next.
  for (const registry_entry& e : result_registry_table()) {
    if (e.number != number) continue;
    auto item = std::make_unique<registered_item>(
        result_definition{e.number, e.long_name, e.short_name, e.unit, e.type, 0}, e.kind, e.rule);
    // The constructor takes only the definition, the kind and the rule. Layer range and selector
    // are copied afterwards, and must be in place before take_value().
    item->from_layer = e.from_layer;
    item->to_layer = e.to_layer;
    item->selector = e.selector;
    return item;
  }
  throw std::runtime_error("no item " + std::to_string(number));
}

// Takes the value of a fresh item from whatever result_src holds at that moment. prepare() is not
// called, so an item whose layers come from the run's profile has to be built with make_item() and
// prepared by the test itself.
double value_of(int number) {
  auto item = make_item(number);
  item->take_value();
  return item->value;
}

// One row of GVO_RSLT with every column but the key as text. SQL nulls are read as "NULL", which
// keeps them apart from an empty or blank text.
struct gvo_row {
  long long item_ix;
  std::string resultnr, resultat, unit, i_type, remark, auswahl;
  // Compares all fields, item_ix included. Tests that cannot know the key must equalise it first.
  bool operator==(const gvo_row&) const = default;
};

// Rows come back in key order, so positions can be compared between two reads. With with_remark
// false the columns are named one by one and remark stays empty, because the table may lack
// REMARK.
std::vector<gvo_row> gvo_rslt_rows(const gorvo::platform::connection& db, bool with_remark = true) {
  std::vector<gvo_row> rows;
  auto c = db.query(with_remark ? "select * from GVO_RSLT order by ITEM_IX"
                                : "select ITEM_IX, RESULTNR, RESULTAT, UNIT, I_TYPE, AUSWAHL from GVO_RSLT "
                                  "order by ITEM_IX");
  while (c.next())
    rows.push_back({c.as_int64("ITEM_IX"), c.as_string("RESULTNR", "NULL"), c.as_string("RESULTAT", "NULL"),
                    c.as_string("UNIT", "NULL"), c.as_string("I_TYPE", "NULL"),
                    with_remark ? c.as_string("REMARK", "NULL") : "", c.as_string("AUSWAHL", "NULL")});
  return rows;
}

// rlist and result_src are globals that outlive a test. They are reset before each test and again
// after it, so neither items nor pointers carry over.
class ResultRegistry : public ::testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }
  static void clean() {
    rlist.reset();
    // Drops the pointers that tests set to their own local variables or to fixture members.
    result_src = {};
  }
};

// ---- folding ------------------------------------------------------------------

TEST_F(ResultRegistry, DaysFoldByTheFirstTypeLetter) {
  struct fold_case {
    const char* type;
    double expected;
  };
  // With the days 1, 2, 3 the letter F gives the sum 6, M the mean 6 / 3 = 2, Z the last day's 3,
  // and X leaves the period value at 0.
  for (fold_case c : {fold_case{"FP", 6}, {"MP", 2}, {"ZP", 3}, {"XP", 0}}) {
    result_item item(result_definition{1, "x", "x", "-", c.type, 0});
    for (double v : {1.0, 2.0, 3.0}) {
      item.value = v;
      item.accumulate();
    }
    EXPECT_DOUBLE_EQ(item.period_value, c.expected) << c.type;
  }
}

TEST_F(ResultRegistry, AMeanStartsAfreshAfterARowIsWritten) {
  result_item item(result_definition{1, "x", "x", "-", "MP", 0});
  for (double v : {10.0, 20.0}) {
    item.value = v;
    item.accumulate();
  }
  EXPECT_DOUBLE_EQ(item.period_value, 15);
  item.write_row("31.01.2001");  // no output open: the item is only reset
  EXPECT_EQ(item.count, 0);
  EXPECT_EQ(item.total, 0);
  EXPECT_EQ(item.value, 20);  // the day's value stays
  // Had the count or total survived the row, the mean would now be (10 + 20 + 4) / 3 = 11.33
  // instead of 4.
  item.value = 4;
  item.accumulate();
  EXPECT_DOUBLE_EQ(item.period_value, 4);
}

// ---- value rules -----------------------------------------------------------------

class ValueRules : public ResultRegistry {
 protected:
  void SetUp() override {
    // The base set-up has to come first: it resets result_src and would wipe the state pointer set
    // on the next line.
    ResultRegistry::SetUp();
    result_src.state = &state;
  }
  // Value-initialised and new for each test, so a test sets only the fields its items read.
  sysstat state{};
};

TEST_F(ValueRules, SoilTemperatureIsTheMeanOfThreeLayers) {
  state.ks.botem[1] = 3;
  state.ks.botem[2] = 6;
  state.ks.botem[3] = 9;
  // A layer outside the range gets a value that would show: with it the mean would be 118 / 4 =
  // 29.5, not 18 / 3 = 6.
  state.ks.botem[4] = 100;
  EXPECT_DOUBLE_EQ(value_of(110), 6);
}

TEST_F(ValueRules, SoilWaterAndCarbonAreSumsOfLayers) {
  // Layers 1-3 hold 30, 20 and 10, the others 1 each, so layers 4-10 add 7 to the sum of the first
  // three.
  for (int i = 1; i <= 20; ++i) state.ks.bofeu[i] = i <= 3 ? 40 - 10 * i : 1;
  EXPECT_DOUBLE_EQ(value_of(108), 60);       // 30 + 20 + 10
  EXPECT_DOUBLE_EQ(value_of(109), 60 + 7);   // layers 1-10
  // Layer 2 stays 0 and the 50 in layer 4 must not be counted: 1 + 0 + 2 = 3.
  state.ks.aos[1] = 1, state.ks.aos[3] = 2, state.ks.aos[4] = 50;
  EXPECT_DOUBLE_EQ(value_of(90), 3);
}

TEST_F(ValueRules, MineralNSumsNitrateAndAmmoniumOfItsLayers) {
  for (int i = 1; i <= 20; ++i) {
    state.ks.nin[i] = i <= 3 ? 5 : i;
    state.ks.amn[i] = 1;
  }
  // Three layers with 5 nitrate and 1 ammonium each: 15 + 3.
  EXPECT_DOUBLE_EQ(value_of(112), 18);
  EXPECT_DOUBLE_EQ(value_of(113), (4 + 5 + 6) + 3);
  // Layers 7-10 are summed whatever the profile's depth.
  result_src.profile_layers = 6;
  EXPECT_DOUBLE_EQ(value_of(114), (7 + 8 + 9 + 10) + 4);
}

TEST_F(ValueRules, ProfileItemsTakeTheLayersOfTheRunsProfile) {
  for (int i = 1; i <= 20; ++i) {
    state.ks.bofeu[i] = i;
    state.ks.nin[i] = 2;
    state.ks.amn[i] = 1;
  }
  // The items are kept here, not read through value_of(), because prepare() has to run between
  // building them and taking the value.
  auto water = make_item(115);
  auto nmin = make_item(116);
  EXPECT_EQ(water->kind, result_item::whole_profile);

  // prepare() reads the number of layers, so it must be set first. Item 116 then sums 12 layers of
  // 2 + 1, which is 36.
  result_src.profile_layers = 12;
  water->prepare();
  nmin->prepare();
  water->take_value();
  nmin->take_value();
  EXPECT_EQ(water->from_layer, 1);
  EXPECT_EQ(water->to_layer, 12);
  EXPECT_DOUBLE_EQ(water->value, 78);  // 1 + ... + 12
  EXPECT_DOUBLE_EQ(nmin->value, 36);

  // Without a profile the layers stay as they were.
  result_src.profile_layers = 0;
  // A value other than the 12 set before, so that an untouched range can be told from one set
  // again.
  water->to_layer = 5;
  water->prepare();
  EXPECT_EQ(water->to_layer, 5);
}

TEST_F(ValueRules, ActiveTimeIsTheMeanOfTopSoilOrSubsoil) {
  // Each layer holds its own number: the mean of layers 1-3 is 2, that of layers 4-6 is 5.
  for (int i = 1; i <= 6; ++i) state.wmz[i] = i;
  EXPECT_DOUBLE_EQ(value_of(104), 2);
  EXPECT_DOUBLE_EQ(value_of(131), 5);
}

TEST_F(ValueRules, StateWeatherAndStatusFields) {
  state.c_min = 1.5;
  state.wett.lt = -2.25;
  state.wett.kwbil = 3;
  state.ks.nobfl = 7;
  state.ks.bedgrd = 0.4;
  state.aet = 2.5;
  state.ks.aet = 99;  // the state's own aet is meant
  state.ks.snow = 1, state.ks.speisch = 2, state.ks.szep = 4;
  for (int z = 1; z <= 6; ++z) state.ks.aos[z] = z, state.ks.sos[z] = 10;
  EXPECT_DOUBLE_EQ(value_of(139), 1.5);
  EXPECT_DOUBLE_EQ(value_of(141), -2.25);
  EXPECT_DOUBLE_EQ(value_of(101), 3);
  EXPECT_DOUBLE_EQ(value_of(111), 7);
  EXPECT_DOUBLE_EQ(value_of(127), 0.4);
  EXPECT_DOUBLE_EQ(value_of(142), 2.5);
  // Snow, speisch and szep together: 1 + 2 + 4.
  EXPECT_DOUBLE_EQ(value_of(140), 7);
  EXPECT_DOUBLE_EQ(value_of(92), 21 + 60);  // zones 1-6 of both pools
}

TEST_F(ValueRules, ManagementResultsOfTheDay) {
  double harvest = 120, residue = 30, crop_res = 8, net = 90;
  // The day's management amounts are reached through pointers. While they are null the item gives
  // result_missing rather than 0, so a day without a source differs from a day with nothing
  // harvested.
  EXPECT_EQ(value_of(201), result_missing);  // no cycle connected
  result_src.day_harvest_n = &harvest;
  result_src.day_residue_n = &residue;
  result_src.day_crop_res_n = &crop_res;
  result_src.day_net_n = &net;
  EXPECT_EQ(value_of(201), 90);
  EXPECT_EQ(value_of(202), 120);
  EXPECT_EQ(value_of(203), 30);
  EXPECT_EQ(value_of(204), 8);
}

// The terms of the water balance that no other variable holds.
TEST_F(ValueRules, RunoffAmendmentWaterAndStores) {
  state.obflflux = 3.25;
  state.z_wasser = 9;  // cleared by the cycle before the results are read
  state.ks.snow = 1, state.ks.speisch = 2, state.ks.szep = 4;
  EXPECT_EQ(value_of(147), 3.25);
  // z_wasser is 9 at this point and is still not used: the item reads only through day_om_water.
  EXPECT_EQ(value_of(148), result_missing);  // no cycle connected
  double om_water = 1.5;
  result_src.day_om_water = &om_water;
  EXPECT_EQ(value_of(148), 1.5);
  EXPECT_DOUBLE_EQ(value_of(149), 7);
  storage_layers = std::make_unique<storage_list>();
  storage_layers->layers.resize(2);
  storage_layers->layers[0].water = 30;
  storage_layers->layers[1].water = 25.5;
  // The 7 from the state's own stores plus 30 + 25.5 from the two storage layers.
  EXPECT_DOUBLE_EQ(value_of(149), 62.5);  // with the deep storage layers below 20 dm
  // clean() does not touch this global, so it must be emptied here or the layers would add to item
  // 149 in later tests.
  storage_layers.reset();
}

TEST_F(ValueRules, ConstantsAndMissingSources) {
  EXPECT_EQ(value_of(0), -9999);
  EXPECT_EQ(value_of(995), result_missing);  // no CO2 gas object
  for (int n : {701, 702, 703, 704})         // no soil structure object
    EXPECT_EQ(value_of(n), result_missing) << n;
  EXPECT_EQ(value_of(128), result_missing);  // no weather record
  double rain = 4.5;
  // Connecting the source is enough; the amount is read through the pointer when the value is
  // taken.
  result_src.precipitation = &rain;
  EXPECT_EQ(value_of(128), 4.5);

  // Both a plain state field and a layer sum have to check for the null state before they read it.
  result_src.state = nullptr;  // a day without a cycle
  EXPECT_EQ(value_of(139), result_missing);
  EXPECT_EQ(value_of(112), result_missing);
}

TEST_F(ValueRules, GasesDepositionAndPoreTimesComeFromTheRunsTurnover) {
  const int from_turnover[] = {145, 999, 998, 997, 996, 994, 136, 137, 138};
  for (int n : from_turnover) EXPECT_EQ(value_of(n), result_missing) << n;  // no turnover object

  soilprofil profile;
  boden turnover(state, 0, turnover_parms{}, profile, "-");
  turnover.n_immi = 0.05;
  turnover.co2_day = 12.5;
  turnover.n2o_day = 0.25;
  turnover.n2_day = 0.75;
  turnover.no_day = 0.125;
  // Layer 4 is filled too, so a range one layer too wide would show: act_mac would then give 10 /
  // 4 = 2.5 instead of 2.
  for (int i = 1; i <= 4; ++i) {
    turnover.act_mac[i] = i;       // layers 1-3: (1 + 2 + 3) / 3 = 2
    turnover.act_mes[i] = 2 * i;   // 4
    turnover.act_mic[i] = 10 * i;  // 20
  }
  result_src.turnover = &turnover;
  // Every gas has a different amount, so two items reading each other's field could not pass. Item
  // 994 is left out because it also needs a CO2 column.
  const std::map<int, double> expected = {{145, 0.05}, {999, 12.5}, {998, 0.125}, {997, 0.25},
                                          {996, 0.75}, {136, 2},    {137, 4},     {138, 20}};
  for (auto [n, v] : expected) EXPECT_DOUBLE_EQ(value_of(n), v) << n;

  // What left the CO2 column: only a run with a column has it; without one
  // it is 0, as the gases nobody follows.
  turnover.co2_emission = 9.5;
  EXPECT_EQ(value_of(994), 0);
  // A minimal gas column whose gas_value() is 3000 whatever it is asked for. Item 995 gives that
  // 3000 unchanged, not multiplied by the five air cells.
  struct column : gas_column {
    double gas_value(int, int) const override { return 3000; }
    int air_cells() const override { return 5; }
    int cells_per_layer() const override { return 1; }
    void gas_diffuse(const profil_t&, const profil_t&, const profil_t&, double&, double&) override {}
  } co2;
  result_src.co2_gas = &co2;
  EXPECT_DOUBLE_EQ(value_of(994), 9.5);
  EXPECT_DOUBLE_EQ(value_of(999), 12.5);
  EXPECT_DOUBLE_EQ(value_of(995), 3000);
  // turnover and co2 are locals that end before TearDown() runs, so the pointers to them are
  // cleared while both still exist.
  result_src.co2_gas = nullptr;
  result_src.turnover = nullptr;
}

// Each unit is that of the value: the pore-space pools hold mg C per kg of
// soil (their total / 10000 is the topsoil's carbon in per cent, the
// turnover's c_org), their N mg N/kg, their ages years (days / 365.25).
TEST_F(ValueRules, EachUnitIsThatOfItsValue) {
  for (const registry_entry& e : result_registry_table()) {
    const std::string name = e.long_name;
    // Only items numbered from 900 with "(VESK)" in the long name are checked here; the map below
    // covers single items of other groups.
    if (e.number < 900 || name.find("(VESK)") == std::string::npos) continue;
    // The order of the tests decides: "age" is looked for first, then "N-mineralisation", and
    // every other name counts as a carbon pool.
    const std::string expected = name.find("age") != std::string::npos                ? "years"
                                 : name.find("N-mineralisation") != std::string::npos ? "mg N/kg"
                                                                                      : "mg C/kg";
    EXPECT_EQ(e.unit, expected) << e.number << " " << name;
  }
  const std::map<int, std::string> units = {{90, "kg/ha"}, {91, "kg/ha"}, {998, "kg/ha N"},       {702, "-"},
                                            {703, "log10 kPa"}, {127, "-"}, {994, "kg/ha CO2"}, {999, "kg/ha CO2"}};
  for (auto [n, unit] : units) EXPECT_EQ(make_item(n)->def.unit, unit) << n;

}

// ---- the table ---------------------------------------------------------------------

TEST_F(ResultRegistry, TableHoldsTheHundredAndSixVariables) {
  auto table = result_registry_table();
  // An assertion, not an expectation, because table[101] is read further down.
  ASSERT_EQ(table.size(), 106u);
  std::set<int> numbers;
  std::set<std::string> names;
  std::map<std::string, int> types;
  for (const registry_entry& e : table) {
    numbers.insert(e.number);
    names.insert(e.short_name);
    types[e.type] += 1;
    EXPECT_NE(e.rule, nullptr) << e.number;
  }
  // Sets drop duplicates, so 106 entries in each mean that no number and no short name occurs
  // twice.
  EXPECT_EQ(numbers.size(), 106u);
  EXPECT_EQ(names.size(), 106u);
  // The counts add up to the table size: 58 + 34 + 13 + 1 = 106.
  EXPECT_EQ(types, (std::map<std::string, int>{{"FP", 58}, {"ZP", 34}, {"MP", 13}, {"MQ", 1}}));
  // The positions matter: rows missing from GVO_RSLT are added in table order, so moving an entry
  // changes the order in which a new database gets them.
  EXPECT_EQ(table.front().number, 139);
  EXPECT_EQ(table[101].number, 0);
  EXPECT_EQ(table.back().number, 994);
}

// The demo catalogue holds the definitions as existing databases have them
// (with "°C"); the registry must add exactly these rows.
TEST_F(ResultRegistry, EmptyTableGetsTheDefinitionsInRegistrationOrder) {
  TestEnv demo{TestEnv::with_schema, demo_catalogue()};
  std::vector<gvo_row> expected = gvo_rslt_rows(demo.db());
  // The registry writes a single blank into AUSWAHL, so the expected rows take that value in place
  // of the catalogue's own.
  for (gvo_row& r : expected) r.auswahl = " ";
  demo.exec("delete from GVO_RSLT");
  register_results();
  ASSERT_TRUE(rlist);
  EXPECT_EQ(rlist->item_count(), 106);
  std::vector<gvo_row> rows = gvo_rslt_rows(demo.db());
  ASSERT_EQ(rows.size(), 106u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].item_ix = expected[i].item_ix;  // numbering goes on after the deleted rows
    EXPECT_EQ(rows[i], expected[i]) << "row " << i;
  }
  EXPECT_EQ(rows[0].resultnr, "139");
  EXPECT_EQ(rows[0].i_type, "1");
}

TEST_F(ResultRegistry, FullTableIsNotChanged) {
  TestEnv env{TestEnv::with_schema, demo_catalogue()};
  // A number that is already present counts as defined, even when its unit, type and remark differ
  // from the registry's. The user's edits must survive the start of a run.
  env.exec("update GVO_RSLT set UNIT = 'own', I_TYPE = 2, REMARK = 'mine' where RESULTNR = 139");
  std::vector<gvo_row> before = gvo_rslt_rows(env.db());
  register_results();
  EXPECT_EQ(gvo_rslt_rows(env.db()), before);
}

TEST_F(ResultRegistry, OnlyTheMissingNumbersAreAppended) {
  TestEnv env{TestEnv::with_schema, demo_catalogue()};
  env.exec("delete from GVO_RSLT where RESULTNR in (110, 995, 0);"
           "update GVO_RSLT set RESULTAT = 'kept' where RESULTNR = 139");
  std::vector<gvo_row> before = gvo_rslt_rows(env.db());
  register_results();
  std::vector<gvo_row> after = gvo_rslt_rows(env.db());
  ASSERT_EQ(after.size(), 106u);
  // Compares the 103 rows that were left, keys and the edited RESULTAT included; they must still
  // come first and be unchanged.
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
  // In registration order: 995 (4th), 110, 0, numbered after the others.
  EXPECT_LT(after[102].item_ix, after[103].item_ix);
  // The new keys are given out at insertion and are not fixed values, so they are zeroed before
  // the rows are compared.
  for (std::size_t i = 103; i < 106; ++i) after[i].item_ix = 0;
  EXPECT_EQ(after[103], (gvo_row{0, "995", "CO2_mass", "kg/ha CO2", "0", "CO2-mass in soil pores (TGM)", " "}));
  EXPECT_EQ(after[104], (gvo_row{0, "110", "SlT_0_3", "°C", "2", "soil temp. 0-30cm", " "}));
  EXPECT_EQ(after[105], (gvo_row{0, "0", "_dummy", "?", "1", "_dummy", " "}));
}

TEST_F(ResultRegistry, TableWithoutRemarkGetsRowsWithoutIt) {
  // No schema script here: the only table is this GVO_RSLT, which has no REMARK column, so an
  // insert naming that column would fail.
  TestEnv env{TestEnv::plain,
              "create table GVO_RSLT (ITEM_IX INTEGER PRIMARY KEY, RESULTNR INTEGER, RESULTAT TEXT, "
              "UNIT TEXT, I_TYPE INTEGER, AUSWAHL TEXT)"};
  register_results();
  auto rows = gvo_rslt_rows(env.db(), false);
  ASSERT_EQ(rows.size(), 106u);
  EXPECT_EQ(rows[3].resultnr, "995");
  EXPECT_EQ(rows[3].i_type, "0");
  EXPECT_EQ(rows[3].auswahl, "NULL");  // not set
}

TEST_F(ResultRegistry, MissingDefinitionTableReachesTheCallerAfterRegistering) {
  TestEnv env{TestEnv::plain};
  EXPECT_THROW(register_results(), db_error);
  // The items are made before the table is touched, so the list is complete although the call
  // threw.
  ASSERT_TRUE(rlist);
  EXPECT_EQ(rlist->item_count(), 106);
  EXPECT_THROW(register_results(), db_error);
  // A second set of items would make 212.
  EXPECT_EQ(rlist->item_count(), 106);  // a second call keeps the items it has
}

}  // namespace
