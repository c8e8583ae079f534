/*
 * Drives a simulation run through set-up, daily step, saving, cyclic restart and end while
 * recorders stand in for the soil, water, crop and management modules. The mocks and the crop stub
 * append their calls to one list and copy the values they see into the fixture, so a test can
 * compare the order of calls and the state at that moment. Set-up reads the global ess_connex,
 * which must therefore be filled before a cycle is made; a crop can be planted only after that.
 * Tables, messages, crop and options are global too and are reset around each test. The last test
 * needs no fixture and runs the program's own modules without their objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frame/crop_interface.h"
#include "frame/management_schedule.h"
#include "frame/message_dialog.h"
#include "frame/model_utils.h"
#include "frame/observations.h"
#include "frame/parameter_tables.h"
#include "frame/run_line.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/status_catalogue.h"
#include "frame/weather.h"
#include "simulation/cycle.h"
#include "simulation/day_modules.h"
#include "soil/mulch.h"
#include "soil/pesticide_list.h"
#include "soil/soil_profile.h"
#include "soil/soil_structure.h"
#include "tests/support/day_module_stand_ins.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::TestEnv;

// Parameter set with K_STAB / K_AKT = 0.1 and CNR_OBS 10; crop 5; the plot
// DEMO_ 1/0; one row each in the two tables that stay open after a run.
constexpr const char* rows =
    "insert into GVOAPARM (ITEM_IX, PARMSATZ, K_STAB, K_AKT, CNR_OBS, DNG_EFF) "
    "values (1, 'NORM', 0.002, 0.02, 10, 0.9);"
    "insert into GVOPFLAN (ITEM_IX, NAME) values (4, 'Weizen');"
    "insert into GVOPFLAN (ITEM_IX, NAME) values (5, 'Mais');"
    "insert into gvo_fxdat (fname, SNR, UTLG) values ('DEMO_', 1, 0);"
    "insert into GVOSSDPA (ITEM_IX) values (1);"
    "insert into GVO_vesk (ITEM_IX) values (1);"
    "insert into GVOOPSPA (ITEM_IX, NAME, OD, K, ETA, CNR) values (7, 'Stroh', 0, 0.05, 0.45, 80);";

// A crop that records what the daily step asks of it.
class stub_crop : public plantobj {
 public:
  // The log is borrowed, not owned: it is the fixture's list and must outlive the crop.
  explicit stub_crop(std::vector<std::string>* log) : log_(log) {}
  void n_demand(sysstat&) override {}
  void n_uptake(sysstat&, double&) override {}
  // Looks at n2crop on entry, before anything is changed, to show whether the daily step cleared
  // it. The uptake of 3 and the fertiliser request are then left in the state and the crop for the
  // step to pick up.
  void grow_day(sysstat& s, Tmmtent*) override {
    log_->push_back("crop.grow_day");
    n2crop_clear = true;
    for (double v : s.n2crop) n2crop_clear = n2crop_clear && v == 0;
    s.nupt = 3;
    autofert_req = request_fertiliser;
  }
  void harvest(sysstat&) override {}
  void residues(sysstat&, bool) override {}
  void eliminate(sysstat&) override {}
  // Notes what the step has prepared but leaves Infilt and the store as they are, since the real
  // work would belong to a crop model.
  void interception(sysstat& s) override {
    log_->push_back("crop.interception");
    infilt_seen = s.Infilt;
    wbil_seen = s.wett.wbil;
  }
  void crop_end(sysstat&) override { log_->push_back("crop.crop_end"); }
  void pdx_plant_close() override { log_->push_back("crop.pdx_plant_close"); }

  bool request_fertiliser = false;
  bool n2crop_clear = false;
  // The values start at -1, which the step does not produce in these tests, so a call that never
  // came is told apart from a value of 0.
  double infilt_seen = -1;
  double wbil_seen = -1;

 private:
  std::vector<std::string>* log_;
};

// The mocks hold a reference to this fixture and read its members, so a test steers them by
// setting a member, such as weather_lt or runoff, even after the cycle exists.
class Cycle : public ::testing::Test {
 protected:
  // Clears what an earlier test may have left in the globals before building the context. The
  // tables are opened here and the crop models registered here because set-up and planting look
  // them up.
  void SetUp() override {
    reset_crop_interface();
    clear_crop_models();
    msg_list.clear();
    msg_count = -1;
    cycle_exists = false;
    simparm = Tsimparm{};
    run_ltem = 8.5;
    abbruch = false;  // a severe message of an earlier test would abort the run
    run_abort = false;
    open_parm_tables();
    ess_connex = std::make_unique<TEssGvoConnex>();
    TEssGvoConnex& x = *ess_connex;
    x.GVO_Data_Path = env.data_path();
    x.gvo_res_path = env.data_path();
    x.DatenBank = "DEMO_";
    x.SchlagNr = "___10";
    x.SoilProfil = "LOESS1";
    x.climate = "DEM";
    x.aDatum = "01.01.2000";
    x.Datum_ = "01.01.2000";
    x.eDatum = "31.12.2001";
    x.Cums = 90;
    x.GorvoMode = 195;
    // Three different series make a swapped array or a shifted layer visible: layer 7 has water
    // 27, layer 20 has nitrate 21 and layer 4 has ammonium 2.
    for (int i = 1; i <= 20; ++i) {
      x.wCon[i] = 20 + i;
      x.nCon[i] = 1 + i;
      x.aCon[i] = 0.5 * i;
    }
    // Run options travel as queued messages in pairs of name and value. This pair sets the message
    // class to 9 for tests that do not queue their own.
    for (const char* m : {"MSG_CLASS", "9"}) add_message(x, m, 1);
    for (int code : {1, 3, 10})
      register_crop_model(code, [this](const crop_args&) {
        auto c = std::make_unique<stub_crop>(&calls);
        // The test keeps a plain pointer while the crop interface takes the ownership. It is valid
        // only until the crop is ended or the interface is reset.
        crop = c.get();
        return c;
      });
  }

  void TearDown() override {
    close_parm_tables();
    reset_crop_interface();
    clear_crop_models();
    // The cycle keeps a pointer to the context, so it goes before ess_connex does.
    grv_cycle.reset();
    ess_connex.reset();
    msg_list.clear();
    msg_count = -1;
    simparm = Tsimparm{};
  }

  void record(const std::string& name) { calls.push_back(name); }

  // Every module records its call; what it does not record does nothing.
  struct weather_mock : weather_module {
    Cycle& t;
    explicit weather_mock(Cycle& t) : t(t) {}
    // Rain 10 and potential evaporation 2 are fixed, so the balance that the crop sees must be 10
    // - 2 = 8. Only the temperature can be chosen by the test.
    void pass_weather_to_model(sysstat& s) override {
      t.record("weather");
      s.wett.lt = t.weather_lt;
      s.wett.niedk = 10;
      s.wett.pet = 2;
    }
    void add_to_precipitation(double) override {}
  };
  struct profile_mock : gorvo::test::quiet_profile {
    Cycle& t;
    explicit profile_mock(Cycle& t) : t(t) {}
    void setup(const std::string& p, const std::string& dir, const std::string& wd) override {
      t.record("profile.setup " + p + " " + dir + " " + wd);
    }
    void release() override { t.record("profile.release"); }
    void storage_begin_day() override { t.record("storage.begin_day"); }
    // Lowers the demand through the reference. The 0.25 taken here has to turn up again as the
    // day's aet.
    void storage_step(sysstat&, double& demand) override {
      t.record("storage.step");
      demand -= 0.25;
    }
  };
  struct water_mock : gorvo::test::quiet_water {
    Cycle& t;
    explicit water_mock(Cycle& t) : t(t) {}
    void create(statrec&, const std::string& wd, bool lys) override {
      t.record("water.create " + wd + (lys ? " lysimeter" : ""));
    }
    void set_srf_wret(bool on) override { t.srf_wret_on = on; }
    // The references lead to fixture members, so the cycle and the test share one value: a write
    // during set-up is seen by the test, and a value set by the test is read at the save.
    double& et_day() override { return t.et_day; }
    double& infil() override { return t.infil; }
    double& transp_def() override { return t.transp_def; }
    std::string model_name() override { return t.water_model; }
    void darcy_init_moisture() override { t.record("water.darcy_init_moisture"); }
    // Notes the runoff before step sets it, so the value seen is the one that the daily step left
    // there.
    void pre_step(sysstat& s) override {
      t.record("water.pre_step");
      t.obflflux_seen = s.obflflux;
    }
    void check_plant_water(sysstat&) override { t.record("water.check_plant_water"); }
    void step(sysstat& s) override {
      t.record("water.step");
      s.obflflux = t.runoff;
    }
    void release() override { t.record("water.release"); }
  };
  struct temperature_mock : gorvo::test::quiet_temperature {
    Cycle& t;
    explicit temperature_mock(Cycle& t) : t(t) {}
    void create(const std::string&) override { t.record("temperature.create"); }
    std::string parm_text() override { return "BT model 2"; }
    double& mt_up() override { return t.mt_up; }
    void step(sysstat&) override { t.record("temperature"); }
    void release() override { t.record("temperature.release"); }
  };
  struct turnover_mock : turnover_module {
    Cycle& t;
    explicit turnover_mock(Cycle& t) : t(t) {}
    // The rain is written into the entry, so the comparison of calls also checks the argument.
    void create(sysstat&, double rain) override { t.record("turnover.create " + general_format(rain)); }
    void step(sysstat& s) override {
      t.record("turnover");
      // Read at the moment of the call, which shows that the day was already counted when the
      // turnover ran. The -1 covers a call without a cycle.
      t.year_days_seen = grv_cycle ? grv_cycle->year_days : -1;
      s.c_min = 2.5;
    }
    // The N sums stop at this layer. Tests put 100 kg into layer 4 to prove that it stays out.
    int n_lay() override { return 3; }
    double n_drain() override { return t.n_drain; }
    double n_inert() override { return t.n_inert; }
    void release() override { t.record("turnover.release"); }
  };
  struct mulch_mock : gorvo::test::quiet_mulch {
    Cycle& t;
    explicit mulch_mock(Cycle& t) : t(t) {}
    void create() override { t.record("mulch.create"); }
    void decompose(sysstat&) override { t.record("mulch.decompose"); }
    double total_n() override {
      t.record("mulch.total_n");
      return 1.25;
    }
    // The result carries the kind asked for, so 107 can only come from a question for kind 7.
    double pool_value(int kind) override { return 100.0 + kind; }
    void release() override { t.record("mulch.release"); }
  };
  struct n_input_mock : n_input_module {
    Cycle& t;
    explicit n_input_mock(Cycle& t) : t(t) {}
    void create() override { t.record("n_input.create"); }
    void add(const sysstat&) override { t.record("n_input"); }
    void release() override { t.record("n_input.release"); }
  };
  struct management_mock : management_module {
    Cycle& t;
    explicit management_mock(Cycle& t) : t(t) {}
    // Copies the state as management finds it, before later modules of the day change it. The
    // start sum and the cleared day values can be checked only at this point.
    void daily_step(grvcycl& c) override {
      t.record("management");
      t.n_start_seen = c.n_start;
      t.yesterday_tag_seen = c.yesterday.ks.tag;
      t.z_wasser_seen = c.state.z_wasser;
      t.symb_seen = c.state.symb_n;
    }
  };
  struct schedule_mock : schedule_module {
    Cycle& t;
    explicit schedule_mock(Cycle& t) : t(t) {}
    void init(const std::string&, const std::string& db, const std::string& a, const std::string& e, double,
              const std::string& plot) override {
      t.record("schedule.init " + db + plot + " " + a + " " + e);
    }
    void read() override { t.record("schedule.read"); }
    // There is no current measure, so the steps run without sowing, harvest or any other action of
    // a schedule.
    Tmmtent* current() override { return nullptr; }
    std::string end_date() override { return "31.12.2001"; }
    void restart(const std::string& d) override { t.record("schedule.restart " + d); }
    void release() override { t.record("schedule.release"); }
  };
  struct fertilisation_mock : fertilisation_module {
    Cycle& t;
    explicit fertilisation_mock(Cycle& t) : t(t) {}
    void seed_autofert_events(sysstat&) override { t.record("seed_autofert_events"); }
    void apply_min_fert(int mode, sysstat&, double eff, double amount) override {
      t.record("apply_min_fert " + std::to_string(mode) + " " + general_format(eff) + " " + general_format(amount));
    }
  };
  struct manure_mock : manure_module {
    Cycle& t;
    explicit manure_mock(Cycle& t) : t(t) {}
    void create(const std::string& db) override { t.record("manure.create " + db); }
    void release() override { t.record("manure.release"); }
  };
  struct observation_mock : gorvo::test::quiet_observations {
    Cycle& t;
    explicit observation_mock(Cycle& t) : t(t) {}
    void open_plot(int snr, int utlg) override {
      t.record("observations.open " + std::to_string(snr) + "/" + std::to_string(utlg));
    }
    // As the first module call of the day, it shows whether the date was moved on before any
    // module ran.
    void adapt_state(sysstat& s, int) override {
      t.record("observations.adapt_state");
      t.tag_seen = s.ks.tag;
    }
    void report_simulated(sysstat& s, int) override {
      // Taken at the report, so both values must have been set by then: the losses by the cycle
      // and the mulch N from total_n.
      t.record("observations.report");
      t.n_losses_seen = grv_cycle ? grv_cycle->n_losses : -1;
      t.n_mulch_seen = s.n_mulch;
    }
  };
  struct structure_mock : gorvo::test::quiet_structure {
    Cycle& t;
    explicit structure_mock(Cycle& t) : t(t) {}
    void step(sysstat&) override { t.record("structure"); }
  };
  struct pesticide_mock : gorvo::test::quiet_pesticides {
    Cycle& t;
    explicit pesticide_mock(Cycle& t) : t(t) {}
    void daily(sysstat&) override { t.record("pesticides"); }
  };

  // A cycle made by init_cycle and kept in grv_cycle, as the driver does.
  grvcycl& make_cycle() {
    grv_cycle = init_cycle(*ess_connex);
    calls.clear();
    msg_count = 0;  // the day's messages count from 1
    return *grv_cycle;
  }

  // The state carries crop 5 of model `code`, grown by a stub.
  void plant(grvcycl& c, int code) {
    c.state.ks.pnr = 5;
    create_crop_model("", "", code, "", nullptr, 1.0, c.state);
    calls.clear();
  }

  // Walks the context's chained messages from the oldest one. These are separate from msg_list,
  // which holds the numbered lines.
  std::vector<std::string> queued() const {
    std::vector<std::string> out;
    for (TMsg_rec* m = ess_connex->first_msg; m; m = m->next) out.push_back(m->message);
    return out;
  }

  std::string last_msg() const { return msg_list.empty() ? std::string() : msg_list.back(); }

  TestEnv env{TestEnv::with_schema, rows};
  std::vector<std::string> calls;
  stub_crop* crop = nullptr;
  double et_day = 1.5, infil = 4.5, transp_def = 1.0, mt_up = -99;
  double weather_lt = 5, runoff = 0, n_drain = 0, n_inert = 0;
  std::string water_model = "KoGl";
  bool srf_wret_on = false;
  // values seen by the mocks
  int tag_seen = -1, yesterday_tag_seen = -1;
  double n_start_seen = -1, z_wasser_seen = -1, symb_seen = -1, obflflux_seen = -1;
  double year_days_seen = -1, n_losses_seen = -1, n_mulch_seen = -1;

  weather_mock weather{*this};
  profile_mock profile{*this};
  water_mock water{*this};
  temperature_mock temperature{*this};
  turnover_mock turnover{*this};
  mulch_mock mulch_m{*this};
  n_input_mock n_input_m{*this};
  management_mock management{*this};
  schedule_mock schedule{*this};
  fertilisation_mock fertilisation{*this};
  manure_mock manure{*this};
  observation_mock observations{*this};
  structure_mock structure{*this};
  pesticide_mock pesticides{*this};
  // The set stores references, so the mocks are declared before it and live longer than it does.
  day_modules mocks{weather,    profile,  water,         temperature, turnover,     mulch_m,   n_input_m,
                    management, schedule, fertilisation, manure,      observations, structure, pesticides};
  // Puts the mocks in place for the life of the fixture. As the last member it is destroyed first,
  // so the former set is back before the mocks disappear.
  stand_in<day_modules> mocks_in_place{mocks};
};

// ---- start state and set-up ------------------------------------------------------

TEST_F(Cycle, StartStateGradientDateAndPools) {
  sysstat s{};
  ess_connex->aDatum = "15.03.2000";
  init_start_state(s, *ess_connex, 0.002, 0.02);
  EXPECT_NEAR(s.ks.botem[1], 0.1667, 5e-5);  // 10 + 10 × (1 − 30.5) / 30
  EXPECT_NEAR(s.ks.botem[20], 6.5, 1e-12);
  EXPECT_EQ(s.ks.tag, 74);  // the day before 15.03 of a leap year
  EXPECT_EQ(s.ks.jahr, 2000);
  EXPECT_EQ(s.ks.schlag.str(), "___10");
  for (int z = 1; z <= 3; ++z) {
    EXPECT_NEAR(s.ks.aos[z], 27.2727, 5e-5);  // Cums / 3 / (0.1 + 1)
    EXPECT_NEAR(s.ks.sos[z], 2.7273, 5e-5);
  }
  for (int z = 4; z <= 6; ++z) EXPECT_EQ(s.ks.aos[z] + s.ks.sos[z], 0);
  EXPECT_EQ(s.ks.nin[20], 10);
  EXPECT_EQ(s.ks.amn[1], 0);
  EXPECT_TRUE(s.ks.besruh);
  EXPECT_EQ(s.plantparm2, 1.0);
}

// Messages before MSG_CLASS are passed over, then they are taken two at a time. The final Z has no
// partner and gives no option, and " 5" is read as 5 in spite of the blank. The queue is empty
// afterwards, so that the run's own messages start it anew.
TEST_F(Cycle, OptionsStartAtMsgClassInPairsAndEmptyTheQueue) {
  // The pair queued by SetUp has to go, or its MSG_CLASS would open the options instead of the one
  // further down the new list.
  clear_messages(*ess_connex);
  for (const char* m : {"X", "Y", "MSG_CLASS", " 5", "CYCLMODE", "ON", "Z"}) add_message(*ess_connex, m, 1);
  grvcycl& c = make_cycle();
  ASSERT_EQ(c.options.size(), 2u);
  EXPECT_EQ(c.options[0].p_bez, "MSG_CLASS");
  EXPECT_EQ(c.options[1].p_bez, "CYCLMODE");
  EXPECT_EQ(c.msg_class, 5);
  EXPECT_TRUE(c.cycl_mode);
  EXPECT_EQ(ess_connex->first_msg, nullptr);
}

TEST_F(Cycle, SetUpWithoutStoredStateTakesTheContextValues) {
  // A total left over from an earlier run, which set-up has to bring back to 0.
  c_min_total = 7;
  grvcycl& c = make_cycle();
  const statrec& ks = c.state.ks;
  EXPECT_TRUE(c.no_status);
  EXPECT_EQ(ks.tag, 0);  // the day before 01.01.2000
  EXPECT_EQ(ks.jahr, 2000);
  EXPECT_EQ(ks.bofeu[7], 27);
  EXPECT_EQ(ks.nin[20], 21);
  EXPECT_EQ(ks.amn[4], 2);
  // The pools come from Cums and not from aCon, nCon or wCon: 90 / 3 / 1.1 = 27.27. Those three
  // arrays replace the start values of ammonium, nitrate and water.
  EXPECT_NEAR(ks.aos[2], 27.2727, 5e-5);
  EXPECT_EQ(c.dng_eff, 0.9);
  EXPECT_EQ(c.msg_class, 9);
  EXPECT_EQ(c.strec_no, -1);
  EXPECT_EQ(c.status_file, "*");
  EXPECT_EQ(c.model_tag, "GRV");
  EXPECT_EQ(c.pfl_mode, 1);
  EXPECT_TRUE(c.crop_growing);
  EXPECT_EQ(c.snr, 1);
  EXPECT_EQ(c.utlg, 0);
  EXPECT_EQ(c.connex, ess_connex.get());
  // SetUp had put 195 here, so the 2 is written by the set-up itself.
  EXPECT_EQ(ess_connex->GorvoMode, 2);
  EXPECT_TRUE(nied_korr);
  EXPECT_FALSE(lysimeter);
  EXPECT_EQ(c_min_total, 0);
  EXPECT_EQ(mt_up, -99);  // only -999 takes the run's mean
  ASSERT_EQ(crop_results.size(), 6u);
  EXPECT_EQ(crop_results[1].pname, "N-Entzug netto");
  EXPECT_EQ(crop_results[5].pname, "C-Pool(NP)");
  EXPECT_EQ(crop_result("TM-Ertrag(TT)")->p_val, -99);
  EXPECT_EQ(crop_result("nothing"), nullptr);
  // The message file is created during set-up but is still empty, because the lines so far are
  // held in msg_list.
  EXPECT_TRUE(std::filesystem::exists(env.data_path() + "GORVOMSG.msg"));
  EXPECT_EQ(std::filesystem::file_size(env.data_path() + "GORVOMSG.msg"), 0u);
}

TEST_F(Cycle, SetUpCallsTheModulesAndWritesTheHeaderInOrder) {
  clear_messages(*ess_connex);
  for (const char* m : {"MSG_CLASS", "9", "NIED_KORR", "OFF", "LYSIMETER", "ON", "DYNSPARM", "ON", "AUTOFERT",
                        " 2", "PFLMODE", "2"})
    add_message(*ess_connex, m, 1);
  // The value -999 marks a missing mean temperature and is replaced by run_ltem 8.5. It must be
  // set before the cycle is made, as the replacement happens in the set-up.
  mt_up = -999;
  // With this name the set-up ends with darcy_init_moisture, after the water and temperature
  // objects exist. The create call still receives KoGl.
  water_model = "DARCY";
  // The cycle is made directly here, because make_cycle would throw away the calls and restart the
  // message count that this test compares.
  grv_cycle = init_cycle(*ess_connex);
  grvcycl& c = *grv_cycle;
  const std::string sysdat = env.data_path() + "SYSDAT/";
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "n_input.create", "mulch.create", "profile.setup LOESS1 " + sysdat + " KoGl",
                       "seed_autofert_events", "manure.create DEMO_", "observations.open 1/0",
                       "schedule.init DEMO____10 01.01.2000 31.12.2001", "schedule.read", "turnover.create 0",
                       "water.create KoGl lysimeter", "temperature.create", "water.darcy_init_moisture"}));
  EXPECT_EQ(msg_list, (std::vector<std::string>{
                          "Meldungen:", "  1: NO CORRECTION of PRECEPITATION data ", "  2: gvoaparm : PSET = NORM",
                          "  3: experimental values from: DEMO_: 1/0", "  4: soil profile: LOESS1",
                          "  5: climate data: DEM", "  6: management: DEMO____10 from 01.01.2000 to 31.12.2001",
                          "  7: parameters of temperatur module:", "  8: BT model 2",
                          "  9: average air temperature=8.5 °C"}));
  EXPECT_FALSE(nied_korr);
  EXPECT_TRUE(lysimeter);
  EXPECT_TRUE(c.dyn_sparm);
  EXPECT_TRUE(c.autofert_on);
  EXPECT_EQ(c.autofert_mode, 2);
  EXPECT_EQ(c.pfl_mode, 2);
  EXPECT_EQ(mt_up, 8.5);
  EXPECT_EQ(et_day, 0);  // from the start state's aet
  EXPECT_FALSE(srf_wret_on);
}

// The stored day 0 of 2001 is the same day as the start date 31.12.2000. Since sowing day 100 is
// later than day 0, the sowing must lie in the year before, and day 100 of the leap year 2000 is
// 09.04.
TEST_F(Cycle, SetUpFromAStoredStateRemakesTheCrop) {
  const std::string cat = env.data_path() + "S__DEMO_";
  stc_create(cat + ".stc");
  statrec stored{};
  stored.schlag = "other";
  stored.tag = 0;
  stored.jahr = 2001;
  stored.pnr = 5;
  // The stored point carries the code of the crop model, so 1 leads to the maker registered
  // further down.
  stored.pic_point = 1;
  stored.veganf = 100;
  // Two occupied slots give opsfra 2 after the state is read.
  stored.ops[1].kind = 3;
  stored.ops[2].kind = 4;
  stored.nin[1] = 33;
  int rec = 0;
  // The first state of a new catalogue gets record 1, which is the number passed as STRECNO.
  stc_append(cat + ".stc", stored, rec);
  clear_messages(*ess_connex);
  for (const std::string& m :
       {std::string("MSG_CLASS"), std::string("9"), std::string("STRECNO"), std::string("  1"),
        std::string("SFILE"), cat, std::string("CYCLMODE"), std::string("ON")})
    add_message(*ess_connex, m, 1);
  ess_connex->aDatum = "31.12.2000";
  ess_connex->GVO_Data_Path = env.data_path();
  std::string made_with_path = "?";
  double made_with_scale = -1;
  // Takes the place of the fixture's maker for code 1, in order to catch the arguments with which
  // the set-up remakes the crop. Without this the stub would not tell the path and scale.
  register_crop_model(1, [&](const crop_args& a) {
    made_with_path = a.data_path;
    made_with_scale = a.scale;
    auto crop_object = std::make_unique<stub_crop>(&calls);
    crop = crop_object.get();
    return crop_object;
  });
  pflan_tab->first();  // stands on crop 4 until the stored crop positions it
  grvcycl& c = make_cycle();
  // The stored crop is made like a sown one: with the run's data path and scale 1.
  EXPECT_EQ(made_with_path, env.data_path());
  EXPECT_EQ(made_with_scale, 1.0);
  const statrec& ks = c.state.ks;
  EXPECT_FALSE(c.no_status);
  EXPECT_EQ(c.strec_no, 1);
  EXPECT_EQ(c.status_file, cat);
  // The stored record says "other". Taking it over would tie the run to a foreign plot.
  EXPECT_EQ(ks.schlag.str(), "___10");  // the plot key of the run stays
  EXPECT_EQ(ks.nin[1], 33);             // not the context's values
  EXPECT_EQ(ks.forts, 1);
  EXPECT_EQ(c.state.opsfra, 2);
  EXPECT_EQ(ess_connex->Aussaat, "09.04.2000");  // day 100 of the year before
  EXPECT_EQ(ess_connex->Datum_, "01.01.2001");
  EXPECT_EQ(pflan_tab->string_value("NAME"), "Mais");
  ASSERT_NE(cur_crop, nullptr);
  EXPECT_EQ(cur_crop->model, 1);
  EXPECT_TRUE(c.cycl_mode);
  EXPECT_NE(std::find(msg_list.begin(), msg_list.end(), "  1: simulation start at 31.12.2000; StRec=  1 in " + cat),
            msg_list.end());
}

TEST_F(Cycle, MessageFileOfAScenarioIndex) {
  // The index has to be set before the cycle is made, because the set-up forms the file name from
  // it. Index 3 gives a name of its own, so it does not share GORVOMSG.msg with a run without an
  // index.
  simparm.szenario_ix = 3;
  make_cycle();
  EXPECT_EQ(msg_file_name, env.data_path() + "GORVOMSG.3.$$$");
  EXPECT_TRUE(std::filesystem::exists(msg_file_name));
}

// ---- the daily step -----------------------------------------------------------------

TEST_F(Cycle, DailyStepRunsTheModulesInTheirFixedOrder) {
  // One full day with each optional branch switched on: a crop, automatic fertilisation with an
  // open request, dynamic soil parameters and a save at the end. The order of the list matters,
  // since later modules read what earlier ones have written.
  grvcycl& c = make_cycle();
  plant(c, 10);
  c.autofert_on = true;
  c.autofert_mode = 4;
  c.dyn_sparm = true;
  // Fertiliser is applied only because the crop asks for it during its growth. The request is
  // cleared afterwards, or it would be served again on the following day.
  crop->request_fertiliser = true;
  // The save at the end of the day appends to a catalogue, so the catalogue has to exist
  // beforehand.
  stc_create(env.data_path() + "S__DEMO_.stc");
  // Values left from the day before. They must be 0 again by the time management runs, or
  // yesterday's amounts would enter today's balance.
  c.state.symb_n = 9;
  c.state.z_wasser = 9;
  c.state.ks.nin[1] = 5;
  c.state.ks.amn[2] = 1;
  c.state.ks.nin[4] = 100;  // below the turnover's three layers: not counted
  // Mode 5 asks for a save within this step. The mode is back at 0 afterwards, so the next day
  // does not save again.
  ess_connex->GorvoMode = 5;
  daily_step(c, *ess_connex, "ignored");

  EXPECT_EQ(calls, (std::vector<std::string>{
                       "observations.adapt_state", "storage.begin_day", "management", "structure", "weather",
                       "temperature", "crop.interception", "water.pre_step", "crop.grow_day",
                       "apply_min_fert 4 0.9 -999", "water.check_plant_water", "water.step", "mulch.decompose",
                       "storage.step", "pesticides", "turnover", "n_input", "mulch.total_n",
                       "observations.report"}));
  EXPECT_EQ(tag_seen, 1);  // the date advanced first
  EXPECT_EQ(symb_seen, 0);
  EXPECT_EQ(yesterday_tag_seen, 1);
  EXPECT_EQ(z_wasser_seen, 0);
  // organic N 90 / 10 + nitrate 5 + 3 + 4 and ammonium 0.5 + 1 + 1.5 of layers 1..3
  EXPECT_NEAR(n_start_seen, 9 + 15, 1e-9);
  // With 5 degrees and no snow the crop gets the slot, and it sees the whole rain of 10 and the
  // balance 10 - 2.
  EXPECT_EQ(crop->infilt_seen, 10);
  EXPECT_EQ(crop->wbil_seen, 8);
  EXPECT_EQ(obflflux_seen, 0);
  EXPECT_TRUE(crop->n2crop_clear);
  EXPECT_FALSE(crop->autofert_req);
  EXPECT_EQ(c.state.aet, 0.25);  // taken by the deep storage
  EXPECT_EQ(year_days_seen, 1);
  EXPECT_EQ(n_losses_seen, 0);
  // The mulch N is stored in the state before the report, so the observations compare against the
  // value of the same day.
  EXPECT_EQ(n_mulch_seen, 1.25);
  EXPECT_EQ(c_min_total, 2.5);
  EXPECT_TRUE(queued().empty());  // no date error
  // the save of the day and tomorrow's copy
  EXPECT_EQ(ess_connex->GorvoMode, 0);
  EXPECT_EQ(c.strec_no, 1);
  EXPECT_EQ(stc_read(env.data_path() + "S__DEMO_.stc", 1).pic_point, 10);
  // The copy already carries the next day's number while the state still stands on day 1. When
  // management runs on the next day both show the same day, as with the 1 seen above.
  EXPECT_EQ(c.yesterday.ks.tag, 2);
  EXPECT_EQ(c.state.ks.tag, 1);
  EXPECT_EQ(c.state.nupt, 3);
}

// The cycle counts its own date from the state and compares it with the date of the context. The
// state reaches 01.01 while the context says 02.01, and the message gives the context's date
// first.
TEST_F(Cycle, DateErrorIsQueuedWithClassTwo) {
  grvcycl& c = make_cycle();
  ess_connex->Datum_ = "02.01.2000";
  daily_step(c, *ess_connex, "");
  ASSERT_EQ(queued(), (std::vector<std::string>{"Datumsfehler:02.01.2000<>01.01.2000"}));
  EXPECT_EQ(ess_connex->first_msg->code, 2);
}

// The crop intercepts only when it is warmer than 0.5 degrees and no snow lies. Warm weather
// without a crop empties the store into the infiltration, 10 + 2 = 12, while cold or snow leaves
// both untouched.
TEST_F(Cycle, InterceptionSlotByTemperatureSnowAndCrop) {
  struct row {
    const char* name;
    double lt, snow;
    bool with_crop;
    double want_infilt, want_szep;
    bool crop_called;
  };
  const row rows[] = {
      {"warm, crop", 0.6, 0, true, 10, 2, true},
      {"warm, no crop: the store infiltrates", 0.6, 0, false, 12, 0, false},
      {"0.5 degrees", 0.5, 0, false, 10, 2, false},
      {"snow", 5, 1, true, 10, 2, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new cycle for each row gives the step its first day again, which fits the unchanged date
    // of the context.
    grvcycl& c = make_cycle();
    if (r.with_crop) plant(c, 1);
    weather_lt = r.lt;
    c.state.ks.snow = r.snow;
    c.state.ks.szep = 2;
    daily_step(c, *ess_connex, "");
    bool called = std::find(calls.begin(), calls.end(), "crop.interception") != calls.end();
    EXPECT_EQ(called, r.crop_called);
    if (!called) {
      EXPECT_EQ(c.state.Infilt, r.want_infilt);
      EXPECT_EQ(c.state.ks.szep, r.want_szep);
    }
    // The crop lives in global variables and not in the cycle, so it would still be there in the
    // row without a crop.
    reset_crop_interface();
  }
}

// A crop number alone must not lead to a call on a missing object. Both slots are skipped with a
// notice of class 0, and the uptake is set to 0 so that an old 7 does not enter the balance.
TEST_F(Cycle, ACropNumberWithoutCropObjectSkipsTheCropSlots) {
  grvcycl& c = make_cycle();
  c.state.ks.pnr = 5;  // as a stored state of a model that makes no object
  c.state.nupt = 7;
  daily_step(c, *ess_connex, "");
  // The context's date moves on with the state, or a date error would join the queue. The second
  // day adds no notices, so they are given once in a run.
  ess_connex->Datum_ = "02.01.2000";
  daily_step(c, *ess_connex, "");
  EXPECT_EQ(c.state.nupt, 0);
  EXPECT_EQ(queued(), (std::vector<std::string>{"01.01.2000: no crop active; interception skipped",
                                                "01.01.2000: no crop active; crop growth skipped"}));
  EXPECT_EQ(ess_connex->first_msg->code, 0);
}

// The limit itself is still silent: 0.00001 mm gives no line and 0.00002 mm does.
TEST_F(Cycle, SurfaceRunoffIsReportedAbove1e5) {
  grvcycl& c = make_cycle();
  runoff = 1e-5;
  daily_step(c, *ess_connex, "");
  EXPECT_EQ(last_msg().find("surface runoff"), std::string::npos);
  runoff = 2e-5;
  ess_connex->Datum_ = "02.01.2000";
  daily_step(c, *ess_connex, "");
  EXPECT_EQ(last_msg(), "  1: 02.01.2000: surface runoff: 0.000020 mm");
}

// The expected end is start + mineral 30 + organic 10 + fixed 5 - uptake 3 - losses 2 - drained
// 0.5 + inert 0.1, from 1000 to 1039.6. An end value of 1040 leaves a difference of 0.4.
TEST_F(Cycle, NBudgetMessageAboveTheThreshold) {
  grvcycl& c = make_cycle();
  c.state.ks.tag = 31;
  c.state.ks.jahr = 2000;
  n_drain = 0.5;
  n_inert = 0.1;
  c.n_start = 1000;
  c.n_losses = 2;
  c.state.mDng_n = 30;
  c.state.oDng_n = 10;
  c.state.symb_n = 5;
  c.state.nupt = 3;
  c.n_end = 1040;  // expected 1039.6
  check_n_budget(c);
  EXPECT_EQ(last_msg(), "  1: 31.01.2000: Diff. in N-Budget: 0.40000000 kg/ha");

  n_drain = n_inert = 0;
  c.n_start = c.n_losses = c.state.mDng_n = c.state.oDng_n = c.state.symb_n = c.state.nupt = 0;
  // A difference of exactly 0.001 is still accepted. The next case is negative, which shows that
  // the size counts and not the sign, although the message keeps the sign.
  c.n_end = 0.001;
  check_n_budget(c);
  EXPECT_EQ(msg_count, 1);
  c.n_end = -0.0011;
  check_n_budget(c);
  EXPECT_EQ(last_msg(), "  2: 31.01.2000: Diff. in N-Budget: -0.00110000 kg/ha");
}

// The day number is turned into a date with the leap year in mind: in 2000 day 365 is 30.12 and
// closes nothing, day 366 closes both month and year. A month end clears the monthly sums alone.
TEST_F(Cycle, MonthAndYearEnd) {
  grvcycl& c = make_cycle();
  auto fill = [&c] {
    c.month_leaching = c.month_aet = c.month_pet = 1;
    c.year_leaching = c.year_recharge = 2;
    c.year_cover_days = 123.44;
    c.year_days = 366;
    c.state.bat[5] = 3;
  };
  c.state.ks.jahr = 2000;
  c.state.ks.tag = 365;  // 30.12.2000
  fill();
  period_end(c);
  EXPECT_EQ(c.month_aet, 1);
  EXPECT_TRUE(queued().empty());

  c.state.ks.tag = 31;  // 31.01: month end only
  period_end(c);
  EXPECT_EQ(c.month_aet + c.month_leaching + c.month_pet, 0);
  EXPECT_EQ(c.year_leaching, 2);
  EXPECT_TRUE(queued().empty());

  c.state.ks.tag = 366;  // 31.12.2000
  // The sums are filled again because the January end has cleared the monthly ones. The cover days
  // of 123.44 are printed with one decimal before they are set to 0.
  fill();
  period_end(c);
  EXPECT_EQ(c.month_aet, 0);
  EXPECT_EQ(c.year_leaching + c.year_recharge + c.year_days + c.year_cover_days, 0);
  EXPECT_EQ(c.state.bat[5], 0);
  ASSERT_EQ(queued(), (std::vector<std::string>{"coverage with green crop: 123.4d   of 366d"}));
  EXPECT_EQ(ess_connex->first_msg->code, 1);
}

// ---- state save, cyclic restart, services, end -------------------------------------

TEST_F(Cycle, SaveOnTheLastDayStoresDayZeroOfTheNextYear) {
  grvcycl& c = make_cycle();
  const std::string cat = env.data_path() + "S__DEMO_.stc";
  stc_create(cat);
  plant(c, 3);
  et_day = 1.5;  // the water object's day values, not those of the set-up
  infil = 4.5;
  c.state.ks.tag = 366;
  c.state.ks.jahr = 2004;
  c.state.ks.aet = 9;
  ess_connex->Datum_ = "31.12.2004";
  // The asterisk selects the catalogue named after the database in the data path. From then on
  // that name is held in status_file.
  save_status(c, "*");
  EXPECT_EQ(c.status_file, env.data_path() + "S__DEMO_");
  EXPECT_EQ(c.strec_no, 1);
  statrec saved = stc_read(cat, 1);
  EXPECT_EQ(saved.tag, 0);
  EXPECT_EQ(saved.jahr, 2005);
  EXPECT_EQ(saved.pic_point, 3);
  // The two water values come from the water object, 1.5 and 4.5, although the state itself holds
  // an aet of 9.
  EXPECT_EQ(saved.aet, 1.5);
  EXPECT_EQ(saved.bw_zuf, 4.5);
  EXPECT_EQ(c.state.ks.tag, 366);
  EXPECT_EQ(c.state.ks.jahr, 2004);
  EXPECT_EQ(c.state.ks.pic_point, 0);
  EXPECT_EQ(c.state.ks.aet, 9);
  EXPECT_EQ(env.db().query_value("select STATUSEND from gvo_fxdat where fname = 'DEMO_'")->integer(), 1);

  // the next save follows in the chain; another catalogue starts a new one
  ess_connex->Datum_ = "30.12.2005";
  save_status(c, "*");
  EXPECT_EQ(c.strec_no, 2);
  // Reading a record also sets the global stc_prev to the number of its predecessor, so the read
  // must come before the comparison. Record 2 points back to 1.
  stc_read(cat, 2);
  EXPECT_EQ(stc_prev, 1);
  const std::string other = env.data_path() + "other.stc";
  stc_create(other);
  // Record numbers are valid within one catalogue only. After the change a link to record 2 would
  // lead nowhere, so the first record here gets -1 as its predecessor.
  save_status(c, other);
  EXPECT_EQ(c.strec_no, 1);
  stc_read(other, 1);
  EXPECT_EQ(stc_prev, -1);
}

// The catalogue lies there as s__demo_.STC, while the run forms S__DEMO_.stc. The save must append
// to the existing one and must not start a second file beside it.
TEST_F(Cycle, SaveFindsTheCatalogueWithoutRegardToCase) {
  grvcycl& c = make_cycle();
  const std::string cat = env.data_path() + "s__demo_.STC";
  stc_create(cat);
  save_status(c, "*");
  EXPECT_EQ(stc_size(cat), 2);
  EXPECT_FALSE(std::filesystem::exists(env.data_path() + "S__DEMO_.stc"));
}

TEST_F(Cycle, SaveKeepsTheGrasslandValues) {
  class grass : public stub_crop {
   public:
    using stub_crop::stub_crop;
    // Returning true tells the save that the values are filled. The fourth one, 7, is a litter
    // kind and not an amount: the save asks the mulch for that pool and stores 107.
    bool status_values(grass_status_values& v) const override {
      v = {11, 12, 13, 7};
      return true;
    }
  };
  register_crop_model(90, [this](const crop_args&) { return std::make_unique<grass>(&calls); });
  grvcycl& c = make_cycle();
  stc_create(env.data_path() + "S__DEMO_.stc");
  plant(c, 90);
  save_status(c, "*");
  statrec saved = stc_read(env.data_path() + "S__DEMO_.stc", 1);
  EXPECT_EQ(saved.apool, 11);
  EXPECT_EQ(saved.mtna, 12);
  EXPECT_EQ(saved.maxpflent, 13);
  EXPECT_EQ(saved.nobfl, 107);  // the mulch pool of the litter kind
  // As with the other extras, the pool is written to the saved copy and the running state keeps
  // its 0.
  EXPECT_EQ(c.state.ks.nobfl, 0);
}

// Two conditions must hold together, the cyclic mode and the end date of the schedule. Each of the
// first two calls lacks one of them and changes nothing, so the list shows a single restart. The
// state then stands on day 0 of 2002.
TEST_F(Cycle, CyclicRunRestartsAtTheEndDate) {
  grvcycl& c = make_cycle();
  simparm.amdy_offset = 2;
  c.state.ks.tag = 365;
  c.state.ks.jahr = 2001;
  ess_connex->Datum_ = "31.12.2001";
  restart_cycle_year(c);  // not cyclic
  EXPECT_EQ(c.state.ks.tag, 365);
  c.cycl_mode = true;
  ess_connex->Datum_ = "30.12.2001";
  restart_cycle_year(c);  // not the end date
  EXPECT_EQ(c.state.ks.tag, 365);
  ess_connex->Datum_ = "31.12.2001";
  restart_cycle_year(c);
  EXPECT_EQ(c.state.ks.tag, 0);
  EXPECT_EQ(c.state.ks.jahr, 2002);
  EXPECT_EQ(calls, (std::vector<std::string>{"schedule.restart 31.12.2001"}));
}

TEST_F(Cycle, CropServices) {
  grvcycl& c = make_cycle();
  c.state.ks.nin[2] = 1.0;
  c.state.ks.amn[2] = 0.5;
  // The layer holds 1.0 nitrate and 2.5 is asked for. The withdrawal is refused as a whole, with a
  // message of class 1, and neither the layer nor the uptake changes.
  withdraw_layer_n(c, 2, 2.5, 0);
  EXPECT_EQ(queued(), (std::vector<std::string>{"N_error in layer  2: 1.0- 2.5; 0.5- 0.0"}));
  EXPECT_EQ(ess_connex->first_msg->code, 1);
  EXPECT_EQ(c.state.ks.nin[2], 1.0);
  EXPECT_EQ(c.state.nupt, 0);
  // Taking exactly what is there is allowed, so ammonium ends at 0. The uptake grows by both
  // parts, 0.75 + 0.5 = 1.25.
  withdraw_layer_n(c, 2, 0.75, 0.5);
  EXPECT_EQ(c.state.ks.nin[2], 0.25);
  EXPECT_EQ(c.state.ks.amn[2], 0);
  EXPECT_EQ(c.state.nupt, 1.25);

  c.state.wett.trans = 1;
  // The value is kept for the layer and also added to the day's transpiration, 1 + 0.5.
  store_layer_value(c, 3, 0.5);
  EXPECT_EQ(c.state.entz[3], 0.5);
  EXPECT_EQ(c.state.wett.trans, 1.5);

  // A real mulch layer is used here instead of the mock, because the service works on the global
  // object. Kind 7 has a CNR of 80, so 250 brings 3.125 N. The object is freed again, as later
  // tests expect none.
  mulch = std::make_unique<mulch_layer>();
  add_fos(c, 7, 250);
  EXPECT_EQ(mulch->pool_value(7), 250);
  EXPECT_EQ(mulch->total_n(), 250.0 / 80);
  mulch.reset();
}

// Active N is the organic part 9, the surface 0.5, nitrate 9 and ammonium 3, together 21.5. The
// mineral sum leaves out the organic part and the surface and gives 12.
TEST_F(Cycle, ActiveNitrogenOverTheTurnoverLayers) {
  grvcycl& c = make_cycle();
  c.state.ks.nobfl = 0.5;
  c.state.ks.nin[4] = 100;  // below the turnover's three layers
  // 90 / 10 organic + 0.5 on the surface + nitrate 2, 3, 4 and ammonium 0.5, 1, 1.5
  report_active_n(c);
  EXPECT_EQ(last_msg(), "  1:  total active N in system= 21.5 kg/ha");
  sum_active_n(c);
  EXPECT_NEAR(c.state.n_system, 21.5, 1e-9);
  EXPECT_NEAR(c.state.n_min_system, 12.0, 1e-9);
}

// The crop is ended after the soil modules and the profile have been released, and before the
// manure. The record itself is still there afterwards, which is why its options can be checked.
TEST_F(Cycle, DoneCycleFreesTheModulesClosesTheTablesAndEndsTheCrop) {
  grvcycl& c = make_cycle();
  plant(c, 1);
  done_cycle(c);
  EXPECT_EQ(calls, (std::vector<std::string>{"water.release", "n_input.release", "temperature.release",
                                             "turnover.release", "mulch.release", "schedule.release",
                                             "profile.release", "crop.crop_end", "manure.release"}));
  EXPECT_FALSE(parm_ok);
  EXPECT_EQ(parmsatz, nullptr);
  // These tables are closed with the run, whereas the two below stay open for the next one.
  for (auto* t : {&aparm_tab, &pflan_tab, &gras_tab, &opspa_tab, &agchm_tab, &lives_tab, &mindg_tab, &rslt_tab,
                  &tilldev_tab, &devpa_tab})
    EXPECT_FALSE(*t);
  EXPECT_TRUE(ssdpa_tab);
  EXPECT_TRUE(vesk_tab);
  EXPECT_EQ(cur_crop, nullptr);
  EXPECT_EQ(std_plant, nullptr);
  EXPECT_TRUE(c.options.empty());
  EXPECT_TRUE(crop_results.empty());

  // a run after it opens the tables again; only models 1, 2 and 100 are ended
  grvcycl& d = make_cycle();
  EXPECT_TRUE(parm_ok);
  plant(d, 3);
  done_cycle(d);
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "crop.crop_end"), calls.end());
  EXPECT_EQ(cur_crop, nullptr);
}

// A crop of model 100 runs code from a library, so its own end has to come before the library is
// closed. In the other order the last call would go into code that is no longer loaded.
TEST_F(Cycle, LibraryCropEndsBeforeItsLibraryClosesAtTheRunEnd) {
  register_crop_model(100, [this](const crop_args&) { return std::make_unique<stub_crop>(&calls); });
  grvcycl& c = make_cycle();
  plant(c, 100);
  done_cycle(c);
  auto close = std::find(calls.begin(), calls.end(), "crop.pdx_plant_close");
  auto end = std::find(calls.begin(), calls.end(), "crop.crop_end");
  ASSERT_NE(end, calls.end());
  // A missing close would stand at the end of the list and still pass this comparison, so the next
  // check asks for the close itself.
  EXPECT_LT(end, close);
  EXPECT_NE(close, calls.end());
}

TEST_F(Cycle, ASetNamingOneModuleTakesTheOthersFromTheSetInUse) {
  gorvo::test::quiet_water quiet;
  {
    // The modules not named are taken from the set in use at this moment, here the mocks of the
    // fixture. The set is declared before its guard, so the guard is gone first and never points
    // to a dead set.
    day_modules mine{.water = quiet};
    stand_in<day_modules> guard(mine);
    EXPECT_EQ(&modules_of_day().water, &quiet);
    EXPECT_EQ(&modules_of_day().turnover, &turnover);
    EXPECT_EQ(&modules_of_day().pesticides, &pesticides);
  }
  EXPECT_EQ(&modules_of_day().water, &water);
}

// The program's own modules for what a run may lack: without the object
// each does nothing and reads no measure.
TEST(DayModules, WithoutTheirObjectTheOptionalModulesDoNothing) {
  // The test says something only while none of these objects exists. They are global, so it relies
  // on earlier tests having freed theirs and stops at once if one is left.
  ASSERT_FALSE(wetter);
  ASSERT_FALSE(storage_layers);
  ASSERT_FALSE(cur_scenario.mnmt);
  ASSERT_FALSE(cur_observations);
  ASSERT_FALSE(bd_dyn);
  ASSERT_FALSE(pest_list);
  day_modules& m = modules_of_day();
  sysstat s{};
  s.ks.tag = 100;
  s.ks.jahr = 2001;
  s.ks.nin[1] = 5;
  // The day's weather is global and may hold any value from before, so the comparison is with this
  // copy and not with 0.
  const double rain = sim_datum.niedk;

  m.weather.pass_weather_to_model(s);
  m.weather.add_to_precipitation(5);
  EXPECT_EQ(sim_datum.niedk, rain);
  EXPECT_EQ(s.wett.niedk, 0);

  double demand = 2;
  // Without storage layers nobody takes water, and the demand of 2 comes back unchanged.
  m.profile.storage_begin_day();
  m.profile.storage_step(s, demand);
  EXPECT_EQ(demand, 2);

  m.schedule.read();
  m.schedule.restart("01.01.2001");
  EXPECT_EQ(m.schedule.current(), nullptr);
  m.schedule.release();

  m.observations.open_plot(1, 0);
  m.observations.adapt_state(s, 9);
  m.observations.report_simulated(s, 9);
  m.structure.step(s);
  m.structure.tillage_effect(1, 2);
  m.structure.set_traffic(s, 1, 10, 100);
  m.pesticides.daily(s);
  m.pesticides.apply(1, 0.5);
  m.pesticides.write_output(s);
  // The calls above were given a state with known values, and none of them may touch it. The
  // checks after it show that the calls do not create the missing objects either.
  EXPECT_EQ(s.ks.nin[1], 5);
  EXPECT_EQ(s.ks.tag, 100);
  EXPECT_FALSE(bd_dyn);
  EXPECT_FALSE(pest_list);
  EXPECT_FALSE(cur_scenario.mnmt);
}

}  // namespace
