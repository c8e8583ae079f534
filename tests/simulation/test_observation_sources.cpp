// Observable variables and measured values in a run: the catalogue in
// gvoprop, walking the measured rows day by day, the range rules, the value
// functions, the corrections of the state and their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/crop_interface.h"
#include "frame/measured_value_classes.h"
#include "frame/model_utils.h"
#include "frame/observations.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/db.h"
#include "simulation/cycle.h"
#include "simulation/day_modules.h"
#include "simulation/model_wiring.h"
#include "simulation/observation_sources.h"
#include "soil/pore_space.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "tests/support/test_env.h"

namespace plat = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A crop with fixed values.
class fixed_crop : public plantobj {
 public:
  void n_demand(sysstat&) override {}
  void n_uptake(sysstat&, double&) override {}
  void grow_day(sysstat&, Tmmtent*) override {}
  void harvest(sysstat&) override {}
  void residues(sysstat&, bool) override {}
  void eliminate(sysstat&) override {}
  void crop_end(sysstat&) override {}
};

// One measured row of plot DEMO_ / 1 / 0.
struct row_spec {
  std::string ix;
  std::string date;  // ISO
  int m_ix;
  int s0, s1;
  std::string korrektur;
  double m_wert;
};

class Observations : public ::testing::Test {
 protected:
  TestEnv env;
  sysstat state{};

  void SetUp() override {
    ess_connex = std::make_unique<TEssGvoConnex>();
    ess_connex->DatenBank = "DEMO_";
    cur_observations = observations_init();
    load_obs_catalogue(*cur_observations);
    soil_profile = std::make_unique<soilprofil>();
    for (int i = 1; i <= 20; ++i) {
      soil_profile->bd_horizon[i] = 1.5;
      soil_profile->bd_layer[i] = 1.5;
    }
    harvest_rec = harvest_data{};
    vesk_rec = vesk_coupling{};
  }

  void TearDown() override {
    cur_observations.reset();
    soil_profile.reset();
    ess_connex.reset();
    vesk_rec = vesk_coupling{};
    cur_crop = nullptr;
    mw_patch_set.reset();
  }

  void add_rows(const std::vector<row_spec>& rows, const std::string& fname = "DEMO_", int snr = 1) {
    for (const row_spec& r : rows)
      env.db().exec(
          "insert into gvo_msdat (ix, fname, SNR, UTLG, DATUM, M_IX, S0, S1, KORREKTUR, M_WERT) "
          "values (?, ?, ?, 0, ?, ?, ?, ?, ?, ?)",
          {r.ix, fname, snr, r.date, r.m_ix, r.s0, r.s1, r.korrektur, r.m_wert});
  }

  void open_plot() { open_measured_values(*cur_observations, "DEMO_", 1, false, 0); }

  void set_day(const std::string& dmy) {
    state.ks.tag = date_to_day(dmy);
    state.ks.jahr = sdate_year(dmy);
  }

  // Adaptation and report of one day, as the daily step calls them.
  void day(const std::string& dmy, int msg_class = 9) {
    set_day(dmy);
    adapt_state_to_observations(*cur_observations, state, msg_class);
    report_simulated_observations(*cur_observations, state, msg_class);
  }

  // Every day from `from` through `to` (same year or later).
  void days(const std::string& from, const std::string& to, int msg_class = 9) {
    set_day(from);
    const int end_day = date_to_day(to), end_year = sdate_year(to);
    for (;;) {
      adapt_state_to_observations(*cur_observations, state, msg_class);
      report_simulated_observations(*cur_observations, state, msg_class);
      if (state.ks.tag == end_day && state.ks.jahr == end_year) break;
      next_day(state.ks);
    }
  }

  double s_wert(const std::string& ix) {
    auto v = env.db().query_value("select S_WERT from gvo_msdat where ix = ?", {ix});
    return v ? v->real() : -12345;
  }

  std::vector<std::string> queued() const {
    std::vector<std::string> out;
    for (TMsg_rec* m = ess_connex->first_msg; m; m = m->next) out.push_back(m->message);
    return out;
  }
};

// ---- the catalogue --------------------------------------------------------------

TEST_F(Observations, StartUpWritesTheCatalogueInItsOrderWithTheLiteralTexts) {
  // The demo data's gvoprop rows, in the order they are listed.
  env.exec(
      "create table demo_prop (seq integer primary key autoincrement, item_ix integer, propname text, "
      "shrtname text, \"format\" text, typ text, propunit text, adptbl integer)");
  const std::string demo = read_file(TestEnv::source_dir() + "/data/demo/20_results_catalogue.sql");
  bool found = false;
  for (const auto& st : plat::split_sql_script(demo)) {
    const std::string head = "INSERT INTO GVOPROP";
    if (st.sql.find(head) == std::string::npos) continue;
    std::string sql = st.sql;
    sql.replace(sql.find(head), head.size(), "INSERT INTO demo_prop");
    env.db().exec(sql);
    found = true;
  }
  ASSERT_TRUE(found);
  // The order of the inserts (item_ix is the table's key, so the table
  // itself keeps no order).
  env.exec(
      "create temp table insert_log (seq integer primary key autoincrement, item_ix integer);"
      "create temp trigger log_gvoprop after insert on GVOPROP begin "
      "insert into insert_log (item_ix) values (new.item_ix); end;");
  env.exec("insert into GVOPROP (item_ix, propname, adptbl) values (500, 'stale', 0)");
  env.exec("delete from insert_log");

  observations_check_database();

  ASSERT_TRUE(cur_observations);
  EXPECT_EQ(cur_observations->variables.size(), 54u);
  EXPECT_EQ(env.db().query_value("select count(*) from GVOPROP")->integer(), 54);
  auto expected = env.db().query("select * from demo_prop order by seq");
  auto order = env.db().query("select item_ix from insert_log order by seq");
  int n = 0;
  while (expected.next()) {
    ASSERT_TRUE(order.next());
    const int id = expected.as_int("item_ix");
    EXPECT_EQ(order.as_int("item_ix"), id) << "row " << n;
    auto got = env.db().query("select * from GVOPROP where item_ix = ?", {id});
    ASSERT_TRUE(got.next()) << id;
    for (const char* col : {"propname", "shrtname", "format", "typ", "propunit"})
      EXPECT_EQ(got.as_string(col), expected.as_string(col)) << id << " " << col;
    EXPECT_EQ(got.as_int("adptbl"), expected.as_int("adptbl")) << id;
    ++n;
  }
  EXPECT_EQ(n, 54);
  EXPECT_FALSE(order.next());

  const std::vector<int> ids = catalogue_ids();
  ASSERT_EQ(ids.size(), 54u);
  EXPECT_EQ((std::vector<int>(ids.begin(), ids.begin() + 9)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 28, 8}));
  EXPECT_EQ(ids.back(), 99);
  auto soc = env.db().query("select * from GVOPROP where item_ix = 28");
  ASSERT_TRUE(soc.next());
  EXPECT_EQ(soc.as_string("propname"), "SOC_stock");
  EXPECT_EQ(soc.as_string("format"), "saeule");
  EXPECT_EQ(soc.as_string("typ"), "--");
  EXPECT_TRUE(soc.as_bool("adptbl"));
  // Both gas variables carry the same short name, as existing databases have it.
  EXPECT_EQ(catalogue_definition(75)->short_name, "NGasLoss");
  EXPECT_EQ(catalogue_definition(76)->short_name, "NGasLoss");
  EXPECT_EQ(catalogue_definition(9)->unit, "°C");
}

TEST_F(Observations, StartUpRewritesTheCatalogueTableAndCanRunTwice) {
  observations_check_database();
  EXPECT_EQ(env.db().query_value("select count(*) from gvoprop")->integer(), 54);
  observations_check_database();
  EXPECT_EQ(env.db().query_value("select count(*) from gvoprop")->integer(), 54);
  observations_program_end();
  EXPECT_FALSE(cur_observations);
}

// ---- walking the rows ---------------------------------------------------------------

TEST_F(Observations, RowsBeforeTheStartAreSkippedRowsOfTheDayHandledLaterRowsWait) {
  for (int i = 1; i <= 20; ++i) {
    state.ks.nin[i] = i;
    state.ks.amn[i] = 1;
  }
  // The keys do not follow the dates: the walk goes by date, then by key.
  add_rows({{"z_before", "2000-12-31", 1, 0, 1, "N", 5},
            {"y_day_a", "2001-03-01", 1, 0, 3, "N", 6},
            {"x_day_b", "2001-03-01", 3, 0, 2, "N", 2},
            {"a_later", "2001-03-05", 1, 0, 1, "N", 1}});
  open_plot();
  EXPECT_TRUE(cur_observations->has_rows);

  days("01.01.2001", "01.03.2001");
  EXPECT_EQ(s_wert("z_before"), -99);
  EXPECT_DOUBLE_EQ(s_wert("y_day_a"), 1 + 2 + 3);
  EXPECT_DOUBLE_EQ(s_wert("x_day_b"), 2);
  EXPECT_EQ(s_wert("a_later"), -99);

  state.ks.nin[1] = 40;
  days("02.03.2001", "05.03.2001");
  EXPECT_DOUBLE_EQ(s_wert("a_later"), 40);
  EXPECT_TRUE(queued().empty());
}

// The run's sources are gathered only on a day that has rows to walk: a
// plot without measured values, and a plot's days between its rows, hand
// the walk the state alone.
TEST_F(Observations, TheSourcesAreGatheredOnlyOnADayWithRows) {
  add_rows({{"a", "2001-03-01", 1, 0, 1, "N", 5}, {"b", "2001-03-05", 1, 0, 1, "N", 6}});
  open_plot();
  obs_manager& m = *cur_observations;
  const struct {
    const char* day;
    measured_cursor* rows;
    bool gathered;
  } cases[] = {
      {"28.02.2001", &m.report_table, false},    {"01.03.2001", &m.report_table, true},
      {"03.03.2001", &m.report_table, false},    {"05.03.2001", &m.report_table, true},
      {"06.03.2001", &m.report_table, false},    {"01.03.2001", &m.correction_query, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    set_day(c.day);
    const obs_sources s = obs_sources_of_day(*c.rows, state);
    EXPECT_EQ(s.state, &state);
    EXPECT_EQ(s.profile.has_value(), c.gathered);
    EXPECT_EQ(s.harvest != nullptr, c.gathered);
  }
  // A day between rows leaves the walk where it was: the next row's day
  // still finds it.
  open_plot();
  days("01.01.2001", "31.03.2001");
  EXPECT_DOUBLE_EQ(s_wert("a"), s_wert("b"));
  EXPECT_NE(s_wert("a"), -99);
}

TEST_F(Observations, UnknownVariableIsReportedAndEndsThatDaysRows) {
  add_rows({{"a", "2001-03-01", 123, 0, 1, "N", 1},
            {"b", "2001-03-01", 1, 0, 1, "N", 1},
            {"c", "2001-03-02", 1, 0, 1, "N", 1}});
  state.ks.nin[1] = 7;
  open_plot();
  days("01.03.2001", "02.03.2001");
  EXPECT_EQ(queued(), (std::vector<std::string>{"01.03.2001:unknown observation:123"}));
  EXPECT_EQ(s_wert("b"), -99);
  EXPECT_DOUBLE_EQ(s_wert("c"), 7);
}

TEST_F(Observations, CorrectionsWithoutRowsToCompareStillCorrect) {
  add_rows({{"a", "2001-03-01", 1, 0, 2, "J", 30}});
  open_plot();
  EXPECT_FALSE(cur_observations->has_rows);
  EXPECT_EQ(cur_observations->correction_count, 1);
  day("01.03.2001");
  EXPECT_DOUBLE_EQ(state.ks.nin[1], 15);
  EXPECT_DOUBLE_EQ(state.ks.nin[2], 15);
}

// ---- range rules -------------------------------------------------------------------

struct range_case {
  const char* what;
  int m_ix;
  int s0, s1;
  double m_wert;
  std::vector<double> layers_1_to_5;  // nin or botem afterwards (start: 1 each)
};

TEST_F(Observations, CorrectionRangeRules) {
  const std::vector<range_case> cases = {
      {"nitrate 30 over 0-3 spread evenly", 1, 0, 3, 30, {10, 10, 10, 1, 1}},
      {"soil temperature is a mean: each layer gets it", 9, 0, 3, 8, {8, 8, 8, 1, 1}},
      {"equal limits cover two layers", 1, 3, 3, 30, {1, 1, 15, 15, 1}},
      {"0-0 widens to layer 1 only", 1, 0, 0, 30, {30, 1, 1, 1, 1}},
      {"beyond layer 20 is refused", 1, 18, 22, 30, {1, 1, 1, 1, 1}},
      {"a negative start begins at layer 1", 1, -2, 2, 30, {15, 15, 1, 1, 1}},
  };
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.what);
    env.exec("delete from gvo_msdat");
    add_rows({{"a", "2001-03-01", c.m_ix, c.s0, c.s1, "J", c.m_wert}});
    for (int i = 1; i <= 20; ++i) state.ks.nin[i] = state.ks.botem[i] = 1;
    open_plot();
    day("01.03.2001");
    const profil_t& v = c.m_ix == 9 ? state.ks.botem : state.ks.nin;
    for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(v[i], c.layers_1_to_5[static_cast<std::size_t>(i - 1)]) << i;
    for (int i = 6; i <= 20; ++i) EXPECT_DOUBLE_EQ(v[i], 1) << i;
  }
}

TEST_F(Observations, RangeBeyondTheZonesIsRefusedWithAMessage) {
  for (int z = 1; z <= 6; ++z) state.ks.aos[z] = state.ks.sos[z] = 1;
  add_rows({{"a", "2001-03-01", 2, 5, 8, "N", 1}, {"b", "2001-03-01", 2, 0, 6, "N", 1}});
  open_plot();
  day("01.03.2001");
  EXPECT_EQ(s_wert("a"), -99);
  EXPECT_DOUBLE_EQ(s_wert("b"), 12);
  EXPECT_EQ(queued(), (std::vector<std::string>{
                          "01.03.2001: range 5-8 outside the 6 positions of the variable, row ignored:decomposable SOC"}));
}

TEST_F(Observations, ReportOfAMeanOverThreeLayersAndOfEqualLimits) {
  state.ks.botem[1] = 3;
  state.ks.botem[2] = 6;
  state.ks.botem[3] = 9;
  state.ks.botem[4] = 12;
  add_rows({{"a", "2001-03-01", 9, 0, 3, "N", 0}, {"b", "2001-03-01", 9, 3, 3, "N", 0}});
  open_plot();
  day("01.03.2001");
  EXPECT_DOUBLE_EQ(s_wert("a"), 6);
  EXPECT_DOUBLE_EQ(s_wert("b"), (9 + 12) / 2.0);
}

// ---- value functions -----------------------------------------------------------------

// A stony layer's water is what its fine earth holds over the whole layer:
// 30 vol % of fine earth in a layer of 40 % stones are 0.6 × 30 = 18 mm per
// dm, as result 108 and the crops count it. The soil water (8), the
// volumetric moisture (10, of the whole soil) and the nitrate concentration
// (55) compare that; a measured moisture that corrects the state sets the
// fine earth's content that holds it.
TEST_F(Observations, StonyLayersAreComparedWithTheWaterTheyHold) {
  struct stone_case {
    double stones;       // vol % of layers 1 to 3
    double soil_water;   // 8 over 0-3, mm
    double moisture;     // 10 over 0-3, vol % of the whole soil
    double nitrate;      // 55 over 0-3, mg N/L: 100 × 30 kg N/ha / soil water
    double corrected;    // fine-earth content after a measured moisture of 24
  };
  for (const stone_case& c : {stone_case{0, 90, 30, 100.0 * 30 / 90, 24},
                              stone_case{40, 54, 18, 100.0 * 30 / 54, 40}}) {
    SCOPED_TRACE(c.stones);
    env.exec("delete from gvo_msdat");
    add_rows({{"w", "2001-06-01", 8, 0, 3, "N", 0},
              {"v", "2001-06-01", 10, 0, 3, "N", 0},
              {"c", "2001-06-01", 55, 0, 3, "N", 0},
              {"k", "2001-06-02", 10, 0, 3, "J", 24}});
    for (int i = 1; i <= 20; ++i) {
      soil_profile->stone_content[i] = i <= 3 ? c.stones : 0;
      state.ks.bofeu[i] = 30;
      state.ks.nin[i] = i <= 3 ? 10 : 0;
    }
    open_plot();
    day("01.06.2001");
    EXPECT_NEAR(s_wert("w"), c.soil_water, 1e-9);
    EXPECT_NEAR(s_wert("w"), held_water(soil_profile.get(), state.ks.bofeu, 1, 3), 1e-9);
    EXPECT_NEAR(s_wert("v"), c.moisture, 1e-9);
    EXPECT_NEAR(s_wert("c"), c.nitrate, 1e-9);
    day("02.06.2001");
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(state.ks.bofeu[i], c.corrected, 1e-9) << i;
    EXPECT_DOUBLE_EQ(state.ks.bofeu[4], 30);
  }
}


TEST_F(Observations, ValueFunctionsByHand) {
  // The sources hold the profile's values as they were when made.
  obs_sources src = current_obs_sources(state);
  const obs_definition no3 = *catalogue_definition(55);
  const std::vector<double> nin = {10, 0}, water = {100, 0}, dry = {0, 0};
  EXPECT_DOUBLE_EQ(*obs_fn::no3_conc(obs_args{no3, src, nin, water, 0, 1}), 10);
  EXPECT_DOUBLE_EQ(*obs_fn::no3_conc(obs_args{no3, src, nin, dry, 0, 2}), -999);

  soil_profile->c_inert = 0.2;
  soil_profile->c_inert_stock = 5000;
  src = current_obs_sources(state);
  const obs_definition corg = *catalogue_definition(7);
  const std::vector<double> aos = {3000, 3000, 3000, 3000, 3000, 3000}, sos = {9000, 9000, 9000, 9000, 9000, 9000};
  EXPECT_DOUBLE_EQ(*obs_fn::corg(obs_args{corg, src, aos, sos, 0, 3}), 0.8 + 0.2);
  EXPECT_DOUBLE_EQ(*obs_fn::soc_stock(obs_args{*catalogue_definition(28), src, aos, sos, 0, 2}), 5000 + 24000);
  const std::vector<double> aos_550 = {550, 550};
  soil_profile->bd_horizon[1] = soil_profile->bd_horizon[2] = 1;
  src = current_obs_sources(state);
  EXPECT_DOUBLE_EQ(*obs_fn::cmic(obs_args{*catalogue_definition(5), src, aos_550, {}, 0, 2}), 200);
  const std::vector<double> amn = {50, 50};
  EXPECT_DOUBLE_EQ(*obs_fn::hws(obs_args{*catalogue_definition(6), src, aos_550, amn, 0, 2}), 8);
  const std::vector<double> bofeu = {30, 45};
  EXPECT_DOUBLE_EQ(*obs_fn::mass_moisture(obs_args{*catalogue_definition(11), src, bofeu, {}, 0, 2}), 50);

  // Resistivity of one layer: clay 20 %, sand 10 %, 30 mm of water, BD 1.5.
  soil_profile->clay[1] = 20;
  soil_profile->sand[1] = 10;
  src = current_obs_sources(state);
  const obs_definition res = *catalogue_definition(99);
  const std::vector<double> w = {30};
  EXPECT_NEAR(*obs_fn::resistivity(obs_args{res, src, w, {}, 0, 1}), 13.1439, 1e-4);
  // With the soil-structure object its bulk density counts.
  obs_sources with_structure = src;
  const std::vector<double> structure_bd = {1.2, 1.2, 1.2};
  with_structure.structure_bd = structure_bd;
  const double rho = 1.2, wc = 30 / (100 * rho);
  double d = 0, s = 0;
  soil_profile->mean_grain_diameter(1, d, s);
  EXPECT_NEAR(*obs_fn::resistivity(obs_args{res, with_structure, w, {}, 0, 1}),
              s / (0.772 * std::pow(wc, 0.848) * std::pow(rho, 2.528) * d), 1e-12);
  // Below the structure object's three layers the profile's BD (1.5) counts
  // again: four layers of the same texture and water.
  for (int i = 2; i <= 4; ++i) {
    soil_profile->clay[i] = 20;
    soil_profile->sand[i] = 10;
  }
  with_structure.profile = current_obs_sources(state).profile;
  auto one_layer = [&](double density) {
    const double wd = 30 / (100 * density);
    return s / (0.772 * std::pow(wd, 0.848) * std::pow(density, 2.528) * d);
  };
  const std::vector<double> w4 = {30, 30, 30, 30};
  EXPECT_NEAR(*obs_fn::resistivity(obs_args{res, with_structure, w4, {}, 0, 4}),
              (3 * one_layer(1.2) + one_layer(1.5)) / 4, 1e-12);

  // Without a profile the functions that need it give no value.
  obs_sources no_profile = src;
  no_profile.profile = std::nullopt;
  EXPECT_FALSE(obs_fn::corg(obs_args{corg, no_profile, aos, sos, 0, 3}));
}

TEST_F(Observations, FailedValueFunctionWritesZeroAndMissingCropLeavesTheRow) {
  for (int i = 1; i <= 20; ++i) soil_profile->bd_horizon[i] = 0;  // TRD 0: no finite value
  add_rows({{"a", "2001-03-01", 7, 0, 3, "N", 0}, {"b", "2001-03-01", 35, 0, 1, "N", 0}});
  open_plot();
  day("01.03.2001");
  EXPECT_EQ(s_wert("a"), 0);
  EXPECT_EQ(s_wert("b"), -99);

  fixed_crop crop;
  crop.dc_state = 31;
  cur_crop = &crop;
  env.exec("update gvo_msdat set DATUM = '2001-03-02'");
  open_plot();
  day("02.03.2001");
  EXPECT_DOUBLE_EQ(s_wert("b"), 31);
}

TEST_F(Observations, HarvestAndStateSingleValues) {
  harvest_rec.n_yield = 112;
  state.ngfv = 0.25;
  add_rows({{"a", "2001-10-10", 20, 0, 1, "N", 0}, {"b", "2001-10-10", 76, 0, 0, "N", 0}});
  open_plot();
  day("10.10.2001");
  EXPECT_DOUBLE_EQ(s_wert("a"), 112);
  EXPECT_DOUBLE_EQ(s_wert("b"), 0.25);
}

// ---- corrections -------------------------------------------------------------------

TEST_F(Observations, CarbonCorrectionSetsBothPoolsOfTheZones) {
  soil_profile->c_inert = 0.2;
  for (int z = 1; z <= 6; ++z) state.ks.aos[z] = state.ks.sos[z] = 1;
  add_rows({{"a", "2001-03-01", 7, 0, 3, "J", 1.2}});
  open_plot();
  day("01.03.2001");
  for (int z = 1; z <= 3; ++z) {
    EXPECT_NEAR(state.ks.aos[z], 3947.37, 0.005) << z;
    EXPECT_NEAR(state.ks.sos[z], 11052.63, 0.005) << z;
  }
  EXPECT_DOUBLE_EQ(state.ks.aos[4], 1);
  EXPECT_DOUBLE_EQ(state.ks.sos[4], 1);
}

// Under the inert-carbon method "PS" the measured content first sets the
// profile's inert carbon (the mean over the fine-pore layers), and the pools
// take the rest; the report of the same day reads the corrected profile.
TEST_F(Observations, CarbonCorrectionUnderMethodPsUpdatesTheInertCarbonFirst) {
  soil_profile->cim = "PS";
  soil_profile->topsoil_depth = 3;
  for (int i = 1; i <= 20; ++i) {
    soil_profile->fine_pore_share[i] = i <= 2 ? 0.5 : hmissing;
    soil_profile->pwp_layer[i] = 10;
  }
  add_rows({{"a", "2001-03-01", 7, 0, 3, "J", 1.2}, {"b", "2001-03-01", 7, 0, 3, "N", 0}});
  open_plot();
  day("01.03.2001");
  // Inert carbon 1.2·0.5 = 0.6 %; the pools share (1.2 - 0.6)·1.5·10000 = 9000.
  EXPECT_DOUBLE_EQ(soil_profile->c_inert, 0.6);
  for (int z = 1; z <= 3; ++z) {
    EXPECT_NEAR(state.ks.aos[z], 9000 / 3.8, 1e-9) << z;
    EXPECT_NEAR(state.ks.sos[z], 9000 * 2.8 / 3.8, 1e-9) << z;
  }
  EXPECT_NEAR(s_wert("b"), 9000 / 15000.0 + 0.6, 1e-12);
}

TEST_F(Observations, CorrectionsThatChangeNothing) {
  for (int z = 1; z <= 6; ++z) state.ks.aos[z] = state.ks.sos[z] = 1;
  add_rows({{"a", "2001-03-01", 7, 0, 7, "J", 1.2}, {"b", "2001-03-01", 28, 0, 3, "J", 50000}});
  open_plot();
  day("01.03.2001", 61);
  for (int z = 1; z <= 6; ++z) {
    EXPECT_DOUBLE_EQ(state.ks.aos[z], 1);
    EXPECT_DOUBLE_EQ(state.ks.sos[z], 1);
  }
  EXPECT_EQ(queued(), (std::vector<std::string>{
                          "01.03.2001: range 0-7 outside the 6 positions of the variable, row ignored:SoilOrganicCarbon",
                          "01.03.2001: not adapted:SOC_stock"}));
}

TEST_F(Observations, CorrectionMessages) {
  for (int i = 1; i <= 20; ++i) state.ks.nin[i] = state.ks.amn[i] = 1;
  add_rows({{"a", "2001-03-01", 1, 0, 1, "J", 9},
            {"b", "2001-03-01", 1, 1, 2, "j", 9},
            {"c", "2001-03-01", 1, 2, 3, "", 9},
            {"d", "2001-03-01", 4, 0, 1, "Y", 9},
            {"e", "2001-03-01", 1, 4, 5, "N", 0}});
  open_plot();
  day("01.03.2001", 61);
  EXPECT_DOUBLE_EQ(state.ks.nin[1], 9);
  EXPECT_DOUBLE_EQ(state.ks.nin[2], 1);
  EXPECT_DOUBLE_EQ(state.ks.nin[3], 1);
  // The ignored rows write nothing into the row being compared.
  EXPECT_DOUBLE_EQ(s_wert("e"), 1);
  EXPECT_EQ(s_wert("b"), -99);
  EXPECT_EQ(queued(), (std::vector<std::string>{"01.03.2001: gvo adapted:nitrate N",
                                                 "01.03.2001: KORREKTUR 'j' ignored",
                                                 "01.03.2001: KORREKTUR '' ignored",
                                                 "01.03.2001: not adaptable, correction skipped:mineralN",
                                                 "01.03.2001: observation reported:nitrate N"}));
}

TEST_F(Observations, ReportMessagesOnlyAboveClass60) {
  add_rows({{"a", "2001-03-01", 1, 0, 1, "N", 0},
            {"b", "2001-03-01", 3, 0, 1, "N", 0},
            {"c", "2001-03-02", 1, 0, 1, "N", 0},
            {"d", "2001-03-02", 1, 0, 2, "J", 4}});
  open_plot();
  day("01.03.2001", 61);
  EXPECT_EQ(queued(), (std::vector<std::string>{"01.03.2001: observation reported:nitrate N",
                                                 "01.03.2001: observation reported:amonium N"}));
  clear_messages();
  day("02.03.2001", 60);
  EXPECT_TRUE(queued().empty());
  EXPECT_DOUBLE_EQ(state.ks.nin[2], 2);
}

// ---- runs -----------------------------------------------------------------------------

TEST_F(Observations, EveryRunSetUpClosesTheCursorsOfTheRunBefore) {
  add_rows({{"a", "2001-03-01", 1, 0, 1, "J", 50}, {"b", "2001-03-01", 1, 0, 1, "N", 0}});
  modules_of_day().observations.open_plot(1, 0);
  EXPECT_EQ(cur_observations->data_set, "DEMO_");
  days("01.01.2001", "28.02.2001");

  // A map run follows: it opens its patch and walks nothing of the plot.
  modules_of_day().observations.load_patch(17);
  ASSERT_TRUE(mw_patch_set);
  EXPECT_EQ(mw_patch_set->key_column, "PATCH");
  set_day("01.03.2001");
  modules_of_day().observations.adapt_state(state, 9);
  modules_of_day().observations.report_simulated(state, 9);
  EXPECT_DOUBLE_EQ(state.ks.nin[1], 0);
  EXPECT_EQ(s_wert("b"), -99);

  // Without a manager the module does nothing.
  cur_observations.reset();
  modules_of_day().observations.open_plot(1, 0);
  modules_of_day().observations.adapt_state(state, 9);
}

TEST_F(Observations, PoreSpaceRedefinitionHoldsOnlyForRunsWithTheSubmodel) {
  vesk_rec.active = true;
  vesk_rec.aom_sum = {100, 100, 100};
  vesk_rec.aos_obs = {3000, 3000, 3000};
  vesk_rec.sos_obs = {9000, 9000, 9000};
  // The submodel's pools; a measured carbon content rescales DOM to its share
  // of the pools' carbon: 100 of 100 + 3·200 + 3·150.
  const vesk_table saved_pools = vesk.vesk_pool;
  vesk_table& pools = vesk.vesk_pool;
  pools[vesk_rows::dom][1] = 100;
  for (int c = 1; c <= 3; ++c) {
    pools[vesk_rows::aom][c] = 200;
    pools[vesk_rows::rom][c] = 150;
  }

  for (int z = 1; z <= 6; ++z) state.ks.aos[z] = state.ks.sos[z] = 1;
  add_rows({{"a", "2001-03-01", 7, 0, 3, "N", 0},
            {"b", "2001-03-01", 5, 0, 2, "N", 0},
            {"c", "2001-03-01", 7, 0, 3, "J", 1.4}});
  open_plot();
  const obs_definition& d7 = cur_observations->find(7)->obs_def;
  EXPECT_EQ(d7.source, "vesk");
  EXPECT_EQ(cur_observations->find(5)->obs_def.aggregation, "--");
  EXPECT_TRUE(cur_observations->find(5)->obs_def.adaptable);
  day("01.03.2001");
  EXPECT_DOUBLE_EQ(s_wert("a"), 0.8);
  EXPECT_DOUBLE_EQ(s_wert("b"), 200);
  EXPECT_DOUBLE_EQ(pools[vesk_rows::dom][1], 1.4 * 10000 * 100 / 1150);
  EXPECT_DOUBLE_EQ(state.ks.aos[1], 1);  // the state is left to the submodel

  // The next run goes without the submodel: the state's pools again.
  vesk_rec.active = false;
  const double dom_before = pools[vesk_rows::dom][1];
  env.exec("update gvo_msdat set S_WERT = -99, DATUM = '2001-03-02'");
  open_plot();
  EXPECT_EQ(cur_observations->find(7)->obs_def.source, "gvo");
  EXPECT_EQ(cur_observations->find(5)->obs_def.aggregation, "su");
  EXPECT_FALSE(cur_observations->find(5)->obs_def.adaptable);
  day("02.03.2001");
  // The correction now sets the state's pools, and the report reads them.
  EXPECT_NEAR(state.ks.aos[1], 1.4 * 1.5 * 10000 / 3.8, 1e-9);
  EXPECT_DOUBLE_EQ(pools[vesk_rows::dom][1], dom_before);
  EXPECT_NEAR(s_wert("a"), 1.4, 1e-12);
  vesk.vesk_pool = saved_pools;
}

// The demo plot's measured rows over its ten years: every row to compare
// gets its simulated value, and the two corrections reach the state.
TEST_F(Observations, DemoPlotRowsAreReportedAndCorrected) {
  env.exec(read_file(TestEnv::source_dir() + "/data/demo/50_measured.sql"));
  const long long rows_n = env.db().query_value("select count(*) from gvo_msdat where KORREKTUR = 'N'")->integer();
  ASSERT_GT(rows_n, 40);
  for (int i = 1; i <= 20; ++i) {
    state.ks.nin[i] = 2;
    state.ks.amn[i] = 1;
    state.ks.bofeu[i] = 30;
    state.ks.botem[i] = 5;
  }
  harvest_rec.n_yield = 100;
  open_plot();
  days("01.01.2001", "28.02.2001");
  // Before the carbon correction.
  day("01.03.2001", 61);
  EXPECT_NEAR(state.ks.aos[1], (1.2 - 0) * 1.5 * 10000 / 3.8, 1e-9);
  EXPECT_NEAR(state.ks.sos[3], (1.2 - 0) * 1.5 * 10000 * 2.8 / 3.8, 1e-9);
  EXPECT_DOUBLE_EQ(state.ks.aos[4], 0);
  days("02.03.2001", "31.05.2005");
  EXPECT_DOUBLE_EQ(state.ks.botem[1], 5);
  day("01.06.2005", 61);
  EXPECT_DOUBLE_EQ(state.ks.botem[1], 15);
  EXPECT_DOUBLE_EQ(state.ks.botem[2], 5);
  EXPECT_EQ(queued().back(), "01.06.2005: gvo adapted:soil temperature");
  days("02.06.2005", "31.12.2010");

  EXPECT_EQ(env.db().query_value("select count(*) from gvo_msdat where KORREKTUR = 'N' and S_WERT = -99")->integer(),
            0);
  EXPECT_EQ(env.db().query_value("select count(*) from gvo_msdat where KORREKTUR <> 'N' and S_WERT <> -99")->integer(),
            0);
  auto check = [&](int m_ix, int s0, double expected) {
    auto c = env.db().query("select S_WERT from gvo_msdat where M_IX = ? and S0 = ? and KORREKTUR = 'N'", {m_ix, s0});
    int n = 0;
    while (c.next()) {
      EXPECT_DOUBLE_EQ(c.as_double("S_WERT"), expected) << m_ix << " " << s0;
      ++n;
    }
    EXPECT_GT(n, 0);
  };
  check(1, 0, 6);    // nitrate 0-3 dm
  check(1, 6, 6);    // nitrate 6-9 dm
  check(3, 0, 3);    // ammonium 0-3 dm
  check(8, 0, 90);   // soil water 0-3 dm
  check(20, 0, 100);  // N taken off with the yield
}

}  // namespace

// A map run's patch: its rows of gvo_mgdat are corrected and compared like a
// plot's, the simulated values go to the very rows (their ix repeats), and
// nothing of another patch or of the plots' table is touched.
TEST_F(Observations, MapRunOpensItsPatchAndWritesItsRowsOnly) {
  for (int i = 1; i <= 20; ++i) state.ks.nin[i] = state.ks.amn[i] = 1;
  auto patch_row = [&](int patch, const std::string& date, int s0, int s1, const std::string& k, double v) {
    env.db().exec(
        "insert into gvo_mgdat (fname, patch, DATUM, M_IX, S0, S1, KORREKTUR, M_WERT, ix) "
        "values ('DEMO_', ?, ?, 1, ?, ?, ?, ?, 'same')",
        {patch, date, s0, s1, k, v});
    return env.db().last_insert_id();
  };
  const long long corrected = patch_row(17, "2001-03-01", 0, 1, "J", 9);
  const long long top = patch_row(17, "2001-03-02", 0, 1, "N", 0);
  const long long second = patch_row(17, "2001-03-02", 1, 2, "N", 0);
  const long long other_patch = patch_row(18, "2001-03-02", 0, 1, "N", 0);
  add_rows({{"plot17", "2001-03-02", 1, 0, 1, "N", 0}}, "DEMO_", 17);

  modules_of_day().observations.load_patch(17);
  EXPECT_TRUE(cur_observations->patch_mode);
  EXPECT_EQ(cur_observations->key_column, "PATCH");
  days("28.02.2001", "02.03.2001", 61);

  auto mg = [&](long long rowid) {
    return env.db().query_value("select S_WERT from gvo_mgdat where rowid = ?", {rowid})->real();
  };
  EXPECT_DOUBLE_EQ(state.ks.nin[1], 9);
  EXPECT_DOUBLE_EQ(mg(top), 9);
  EXPECT_DOUBLE_EQ(mg(second), 1);
  EXPECT_DOUBLE_EQ(mg(corrected), -99);
  EXPECT_DOUBLE_EQ(mg(other_patch), -99);
  EXPECT_EQ(s_wert("plot17"), -99);
  EXPECT_EQ(queued(), (std::vector<std::string>{"01.03.2001: gvo adapted:nitrate N",
                                                 "02.03.2001: observation reported:nitrate N",
                                                 "02.03.2001: observation reported:nitrate N"}));

  // The plot run after it reads the plots' table again.
  modules_of_day().observations.open_plot(17, 0);
  EXPECT_FALSE(cur_observations->patch_mode);
  ASSERT_EQ(cur_observations->report_table.rows.size(), 1u);
  EXPECT_EQ(cur_observations->report_table.rows[0].ix, "plot17");
}
