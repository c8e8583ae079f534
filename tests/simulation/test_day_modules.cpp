// The day's modules of the run reach the run's soil objects: each module's
// calls act on the object the run made, and its create and release make and
// drop that object; the result and observation sources see the run's
// objects only while they exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/manure_samples.h"
#include "frame/message_list.h"
#include "frame/observations.h"
#include "frame/parameter_tables.h"
#include "frame/result_registry.h"
#include "frame/stand_in.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "simulation/day_modules.h"
#include "simulation/model_wiring.h"
#include "simulation/observation_sources.h"
#include "simulation/result_variables.h"
#include "soil/soil_turnover.h"
#include "soil/trace_gases.h"
#include "tests/soil/mulch_fixture.h"
#include "tests/soil/n_input_fixture.h"
#include "tests/soil/soil_structure_fixture.h"
#include "tests/soil/soil_temperature_fixture.h"
#include "tests/soil/soil_water_fixture.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::TestEnv;

// ---- water, temperature, turnover, mulch, N inputs ----------------------------------

namespace water {
using namespace gorvo::test::soil_water_fixture;

// The module handle from modules_of_day() owns no data here: each value set through it is read
// back from the global water_obj, and the reverse for release. The table row, connection record,
// message list and profile are in place before create, and the NUNB of 2 in the row comes back as
// nunb.
TEST(WaterObject, TheDaysModuleReachesTheRunObject) {
  TestEnv env{TestEnv::with_schema,
              "insert into GVOAPARM (ITEM_IX, PARMSATZ, XSI, NUNB, ZETU, ZETB) values (1, 'NORM', 0, 2, 0, 0);"};
  aparm_tab = ado_table_open("GVOAPARM", false);
  // parmsatz is a bare pointer into the table that aparm_tab owns, so the end of the test sets it
  // to null before the table is dropped.
  parmsatz = aparm_tab.get();
  parmsatz->first();
  ess_connex = std::make_unique<TEssGvoConnex>();
  init_messages();
  soil_profile = std::make_unique<soilprofil>(test_profile(3));

  water_module& h = modules_of_day().water;
  statrec ks;
  h.create(ks, "KoGl", true);
  ASSERT_TRUE(water_obj);
  EXPECT_EQ(water_obj->nunb, 2);
  EXPECT_TRUE(water_obj->pond);
  EXPECT_EQ(msg_list[1], "  1: lysimeter recognised");
  EXPECT_EQ(h.model_name(), "KoGl");
  // et_day() hands out a reference, so this assignment writes straight into the run's object.
  h.et_day() = 1.25;
  EXPECT_EQ(water_obj->et_day, 1.25);
  h.set_marked(1, 0.3);
  EXPECT_EQ(water_obj->marked[1], 0.3);
  h.set_srf_wret(true);
  EXPECT_TRUE(water_obj->srf_wret);
  h.release();
  EXPECT_FALSE(water_obj);

  // Water mode "DARCY": the grid fills the start status from the run's
  // start filling, once.
  std::unique_ptr<darcy_grid> saved = std::move(darcy);
  darcy_setup();
  vg_rec hyd;
  hyd.theta_s = hyd.theta_s_est = 0.4;
  hyd.alpha = 0.02;
  hyd.n = 2;
  // For these curves m is 1 - 1/n, so n = 2 goes with m = 0.5.
  hyd.m = 0.5;
  hyd.k0 = 10;
  darcy_add_horizon(3, hyd);
  darcy_set_bottom(1, 2000);
  statrec start;
  h.create(start, "DARCY", false);
  EXPECT_EQ(h.model_name(), "DARCY");
  // Half of the saturated content 0.4 is 0.2, which the start status holds as 20 percent.
  darcy_start_saturation = 0.5;
  h.darcy_init_moisture();
  EXPECT_NEAR(start.bofeu[1], 20, 1e-9);
  EXPECT_NEAR(start.bofeu[3], 20, 1e-6);  // one suction, one curve
  // The 33 is a value the filling would not give. If the second call filled again, it would turn
  // back to 20.
  start.bofeu[1] = 33;
  h.darcy_init_moisture();  // the filling is used up
  EXPECT_EQ(start.bofeu[1], 33);
  h.release();
  darcy = std::move(saved);

  soil_profile.reset();
  ess_connex.reset();
  parmsatz = nullptr;
  aparm_tab.reset();
  msg_list.clear();
}

}  // namespace water

namespace temperature {
using namespace gorvo::test::soil_temperature_fixture;

// The expected 4.5000001 is 0.5 * 3 + 0.3 * 10 plus a tiny last term: the 3 comes from
// uniform_day, the 10 from the air temperature set on the day. The water object must exist before
// the step and is dropped after the temperature object.
TEST(TemperatureObject, TheDaysStepUsesTheWaterObject) {
  temperature_module& h = modules_of_day().temperature;
  const soilprofil water_profile = test_profile(20);
  statrec start{};
  water_obj = std::make_unique<BWTVSS>(water_profile, water_parms{}, start, "KoGl", false);
  water_obj->infil = water_obj->et_day = 0;
  bodtemp = std::make_unique<btobj>(test_profile(20), test_parms());
  h.mt_up() = 7;
  EXPECT_EQ(bodtemp->mt_up, 7);
  sysstat s = uniform_day(100, 3, 30);
  s.wett.lt = 10;
  h.step(s);  // a day without infiltration and ET
  EXPECT_NEAR(s.ks.botem[1], 0.5 * 3 + 0.3 * 10 + 0.1 * 1e-6, 1e-12);
  h.release();
  EXPECT_FALSE(bodtemp);
  water_obj.reset();
}

}  // namespace temperature

TEST(TurnoverModule, TheDaysModuleDrivesTheRunsObject) {
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema,
                           "insert into GVOAPARM (ITEM_IX, PARMSATZ, K_AOS, K_STAB, K_AKT, K_DENI, MAXDENI, "
                           "CNR_OBS, DISP_KF) values (1, 'NORM', 0.0056, 0.002, 0.0007, 0.0001, 3, 8.5, 0.4)"};
  // The gas mode is written to the settings before create, because create takes it from there into
  // the new soil object.
  gorvo::platform::settings::write_string(gorvo::platform::settings::switches_key, "gdmode", "CO2");
  parmsatz_name = "NORM";
  open_parm_tables();
  soil_profile = std::make_unique<soilprofil>();
  // Four layers are in use, which n_lay() reports, while the profile arrays are filled over their
  // whole range from 1 to 20.
  soil_profile->layer_count = 4;
  for (int i = 1; i <= 20; ++i) {
    soil_profile->bd_layer[i] = 1.4;
    soil_profile->fc_layer[i] = 30;
    soil_profile->pv_layer[i] = 45;
  }
  turnover_module& turnover = modules_of_day().turnover;
  sysstat s;
  turnover.create(s, 12);
  ASSERT_NE(soil_obj, nullptr);
  EXPECT_EQ(soil_obj->gdmode, "CO2");
  ASSERT_NE(co2_gas, nullptr);  // the gas mode asks for the CO2 column
  EXPECT_EQ(tracegas, nullptr);
  EXPECT_EQ(co2_gas->air_cells(), 5);  // 50 cm of air, one cell per 10 cm
  EXPECT_EQ(turnover.n_lay(), 4);
  turnover.step(s);
  EXPECT_GT(soil_obj->co2_column, 0);
  // The 12 given to create is a yearly amount. One step books one day of it, 12 / 365.25 or about
  // 0.0329.
  EXPECT_NEAR(s.mDng_n, 12 / 365.25, 1e-12);
  EXPECT_DOUBLE_EQ(turnover.n_drain(), 0);
  EXPECT_DOUBLE_EQ(turnover.n_inert(), 0);
  // One release drops both the soil object and the gas column that create made beside it.
  turnover.release();
  EXPECT_EQ(soil_obj, nullptr);
  EXPECT_EQ(co2_gas, nullptr);
  soil_profile.reset();
  close_parm_tables();
}

namespace mulch_day {
using namespace gorvo::test::mulch_fixture;

TEST_F(Mulch, TheDaysModuleWorksOnTheRunsMulch) {
  mulch_module& m = modules_of_day().mulch;
  m.create();
  ASSERT_TRUE(mulch);
  // The rate is set after create, since create makes a new object and a value set earlier would be
  // lost with the old one.
  mulch->k_mulch = 0.02;
  mulch->add(1, 100);
  EXPECT_DOUBLE_EQ(m.total_n(), 5);
  EXPECT_DOUBLE_EQ(m.pool_value(1), 100);
  s.wett.lt = 35;
  m.decompose(s);
  // At 35 degrees the full rate applies: 100 * 0.02 = 2 are decomposed and 98 stay in the pool.
  EXPECT_DOUBLE_EQ(m.pool_value(1), 98);
  m.incorporate(s);
  expect_slots({{1, 100}});  // 2 decomposed, 98 worked in
  EXPECT_EQ(queued().back().msg_class, 99);

  m.create();  // every run starts with an empty mulch
  EXPECT_TRUE(mulch->pools().empty());
  m.release();
  EXPECT_FALSE(mulch);
}

}  // namespace mulch_day

// The name handed to create must arrive in the global adapter, and release must leave that pointer
// null, so that code testing the pointer sees no adapter between runs.
TEST(ManureModule, TheDaysManureModuleMakesAndReleasesTheRunsObject) {
  TestEnv env;
  manure_module& manure = modules_of_day().manure;
  manure.create("DEMO_");
  ASSERT_NE(manure_adapt, nullptr);
  EXPECT_EQ(manure_adapt->fname(), "DEMO_");
  manure.release();
  EXPECT_EQ(manure_adapt, nullptr);
}

namespace n_input_day {
using namespace gorvo::test::n_input_fixture;

TEST(NInput, TheDaysModuleWorksOnTheRunsAccumulator) {
  n_input_module& m = modules_of_day().n_input;
  m.create();
  ASSERT_TRUE(n_input);
  // The two calls add up by kind: mineral 40 + 2 = 42, while organic 30 and fixed 5 are unchanged
  // by the zeros of the second call.
  m.add(inputs(40, 30, 5));
  m.add(inputs(2, 0, 0));
  EXPECT_DOUBLE_EQ(n_input->min_n, 42);
  EXPECT_DOUBLE_EQ(n_input->org_n, 30);
  EXPECT_DOUBLE_EQ(n_input->fix_n, 5);
  // This gives the accumulator a balance as well as sums, so the checks after the second create
  // show that both are discarded: min_n is 0 again and surplus is back at its start value of -999.
  n_input->result(10, 0);
  m.create();  // a new run starts afresh
  EXPECT_EQ(n_input->min_n, 0);
  EXPECT_EQ(n_input->surplus, -999);
  m.release();
  EXPECT_FALSE(n_input);
}

}  // namespace n_input_day

// ---- soil structure: traffic, the day's step, results and observations --------------

namespace structure {
using namespace gorvo::test::soil_structure_fixture;

// A zero load or pressure makes set_traffic take the machine's own value: machine 1 with load 0
// gets 25, machine 2 with pressure 0 gets 150. The traffic stays pending until the next step,
// which clears it and leaves the density at 1.45.
TEST_F(Structure, TrafficIsReportedAndCompactsNothing) {
  soil_profile = std::make_unique<soilprofil>(loess());
  bd_dyn = bd_dynamics_init();
  connect_with_carbon(1.2);
  sysstat s = quiet_day();  // 10.04.2001
  modules_of_day().structure.set_traffic(s, 1, 0, 200);
  // The text is compared from behind the first ": ", so the check doesn't depend on the number in
  // front of the message.
  EXPECT_EQ(msg_list.back().substr(msg_list.back().find(": ") + 2), "10.04.2001 overdrive with tractor");
  EXPECT_TRUE(bd_dyn->traffic_pending);
  EXPECT_EQ(bd_dyn->wheel_load, 25);
  EXPECT_EQ(bd_dyn->inflation_pressure, 200);
  modules_of_day().structure.set_traffic(s, 2, 40, 0);
  EXPECT_EQ(msg_list.back().substr(msg_list.back().find(": ") + 2),
            "10.04.2001 overdrive with sprayer on lanes of 12.5 m ");
  EXPECT_EQ(bd_dyn->wheel_load, 40);
  EXPECT_EQ(bd_dyn->inflation_pressure, 150);
  modules_of_day().structure.step(s);
  EXPECT_FALSE(bd_dyn->traffic_pending);
  EXPECT_EQ(bd_dyn->load_index, 0);
  EXPECT_NEAR(bd_dyn->bd[1], 1.45, 1e-12);

  // Unattended mode turns a fatal error into a program_end exception instead of a dialog that
  // would wait for a user.
  gorvo::platform::set_unattended(true);
  try {
    modules_of_day().structure.set_traffic(s, 7, 0, 0);
    FAIL() << "no fatal error";
  } catch (const gorvo::platform::program_end& e) {
    EXPECT_EQ(e.text, fatal_error_text(55) + " machine 7");
  }
}

TEST_F(Structure, TheDayHandsTheLimitChangesToThePoreSpaceClasses) {
  soil_profile = std::make_unique<soilprofil>(loess());
  bd_dyn = bd_dynamics_init();
  connect_with_carbon(1.2);
  // Both shifts are globals, so they start from zero here. The later check that the change is not
  // zero keeps the equalities from passing as 0 == 0.
  vesk_rec.sh_mic_mes = vesk_rec.sh_mes_mac = 0;
  sysstat s = quiet_day();
  for (int i = 1; i <= 3; ++i) s.wmz[i] = 20;  // strong loosening
  modules_of_day().structure.step(s);
  ASSERT_TRUE(bd_dyn->limits_changed);
  EXPECT_NE(bd_dyn->pwp_rel_change, 0);
  EXPECT_EQ(vesk_rec.sh_mic_mes, bd_dyn->pwp_rel_change);
  EXPECT_EQ(vesk_rec.sh_mes_mac, bd_dyn->fc_rel_change);
  EXPECT_EQ(soil_profile->bd_layer[1], bd_dyn->bd[1]);

  // No carbon: nothing is handed over.
  pores.carbon = 0;
  vesk_rec.sh_mic_mes = 0;
  modules_of_day().structure.step(s);
  EXPECT_FALSE(bd_dyn->limits_changed);
  EXPECT_EQ(vesk_rec.sh_mic_mes, 0);
  // The first step left a shift in this global, and the step without carbon does not touch it. It
  // is cleared so that later tests start from zero.
  vesk_rec.sh_mes_mac = 0;
}

TEST_F(Structure, ResultsAndObservationsSeeOnlyAnActiveObject) {
  soil_profile = std::make_unique<soilprofil>(loess());
  soil_profile->ard[1] = 1.75;
  // The bulk density of a layer as the observable variables see it.
  sysstat day{};
  auto observed_bd = [&](int layer) -> std::optional<double> {
    const obs_sources src = current_obs_sources(day);
    // Layers count from 1 and the observed densities from 0: layer 1 is read at index 0, and a
    // layer past the end gives no value.
    const auto at = static_cast<std::size_t>(layer - 1);
    if (at >= src.structure_bd.size()) return std::nullopt;
    return src.structure_bd[at];
  };
  const auto saved_sources = result_sources_of_run;
  result_sources_of_run = current_run_sources;
  connect_with_carbon(1.2);
  // The number must be in the registry, because the search result is used without a check for the
  // end of the table.
  auto rule_of = [](int number) {
    const auto table = result_registry_table();
    return std::find_if(table.begin(), table.end(), [&](const registry_entry& e) { return e.number == number; })
        ->rule;
  };
  result_item item(result_definition{});

  // An object made directly with false is present but not active. The results then give -99 and no
  // density can be observed, just as with no object.
  bd_dyn = std::make_unique<bddynobj>(*soil_profile, false, 0.001);
  // The rules read result_src, not bd_dyn itself, so the sources are refreshed after every change
  // of the object. After the reset below, a skipped refresh would leave them pointing at a
  // destroyed object.
  refresh_result_sources();
  for (int n : {701, 702, 703, 704}) EXPECT_EQ(rule_of(n)(item), -99) << n;
  EXPECT_FALSE(observed_bd(1));

  bd_dyn = bd_dynamics_init();
  bd_dyn->bd_dynamics_step(quiet_day(), *soil_profile, 1.2, nullptr);
  // The density is overwritten after the step, so the observed 1.31 can't be a value the step
  // worked out.
  bd_dyn->bd[2] = 1.31;
  refresh_result_sources();
  EXPECT_EQ(rule_of(704)(item), bd_dyn->bd_mean);
  EXPECT_EQ(rule_of(702)(item), 0);
  EXPECT_NEAR(rule_of(703)(item), 1.904, 5e-4);
  EXPECT_NEAR(rule_of(701)(item), 30, 1e-9);
  EXPECT_EQ(observed_bd(2), 1.31);
  EXPECT_FALSE(observed_bd(4));

  bd_dyn.reset();
  refresh_result_sources();
  EXPECT_EQ(rule_of(704)(item), -99);
  result_src = result_sources{};
  result_sources_of_run = saved_sources;
}

}  // namespace structure

// ---- trace gases: the result of the CO2 column -------------------------------------

namespace gases {

// Layer values sit at 1 to 20; element 0 stays zero.
profil_t filled(double v) {
  profil_t p{};
  for (int i = 1; i <= 20; ++i) p[i] = v;
  return p;
}

TEST(GasResults, TheColumnAmountIsReportedOnlyWithAColumn) {
  gas_obj co2("CO2", true, 1, 200, 50, filled(20), filled(45));
  const result_sources old = result_src;
  // Empty sources hold no column, so the rule must give result_missing until the pointer is set
  // below.
  result_src = result_sources{};
  value_rule rule = nullptr;
  for (const registry_entry& e : result_registry_table())
    if (e.number == 995) rule = e.rule;
  ASSERT_NE(rule, nullptr);
  result_item item(result_definition{995, "", "", "", "ZP", 0});
  EXPECT_EQ(rule(item), result_missing);
  // The sources now point at a local object, so the old ones are put back before the test ends and
  // co2 is destroyed.
  result_src.co2_gas = &co2;
  EXPECT_DOUBLE_EQ(rule(item), co2.gas_value(1, 25));
  result_src = old;
}

}  // namespace gases

}  // namespace
