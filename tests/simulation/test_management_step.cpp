// The day's management on a schedule built in memory, a stub crop, the real
// organic-matter application and layer mixing, and recording soil modules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/crop_interface.h"
#include "frame/management_schedule.h"
#include "frame/message_dialog.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/workbench_services.h"
#include "platform/dialogs.h"
#include "simulation/autofert.h"
#include "simulation/cycle.h"
#include "simulation/day_modules.h"
#include "simulation/management_step.h"
#include "tests/support/day_module_stand_ins.h"
#include "tests/support/test_env.h"

namespace {

// Crops are sown by ITEM_IX. Rows 2 and 3 carry trailing characters and an inner blank in MODELL,
// rows 4 and 6 have a model text for which no crop object is made, and 7 and 8 are the straw and
// slurry whose CNR, CNR_ALT and carbon contents enter the expected amounts below.
constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, TBED, TUNB, K_STAB, K_AKT, CNR_OBS) values (1, 'NORM', 1, 1, 0.002, 0.02, 10);
insert into GVOPFLAN (ITEM_IX, NAME, MODELL) values (1, 'Mais', 'GORVO_S');
insert into GVOPFLAN (ITEM_IX, NAME, MODELL) values (2, 'Ruebe', 'KELM_ZRxyz');
insert into GVOPFLAN (ITEM_IX, NAME, MODELL) values (3, 'Ruebe2', 'K ELM_ZR');
insert into GVOPFLAN (ITEM_IX, NAME, MODELL) values (4, 'Mais', 'ESS');
insert into GVOPFLAN (ITEM_IX, NAME, MODELL) values (5, 'Wiese', 'GVODGRN');
insert into GVOPFLAN (ITEM_IX, NAME, MODELL) values (6, 'Hirse', 'NOMODEL');
insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS) values (7, 'Stroh', 0.1, 0.2, 60, 60, 0.86, 0.45);
insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS) values (8, 'Guelle', 0.1, 0.2, 10, 25, 0.1, 0.4);
update GVOOPSPA set MOR = 0.5 where ITEM_IX = 8;
insert into GVOGRAS (ITEM_IX, NAME) values (1, 'Weide');
)sql";

// Crop models are registered as plain functions, which cannot see the fixture, so the stubs reach
// the running test's log through this pointer. SetUp must set it before a crop is made or called.
std::vector<std::string>* crop_log = nullptr;

// Logs the calls that end, cut or graze a crop, in their order, and ignores daily growth and
// nitrogen uptake. Tests set the inherited result fields by hand before a harvest or cut.
class stub_crop : public plantobj {
 public:
  void n_demand(sysstat&) override {}
  void n_uptake(sysstat&, double&) override {}
  void grow_day(sysstat&, Tmmtent*) override {}
  void harvest(sysstat&) override { crop_log->push_back("harvest"); }
  void residues(sysstat&, bool stays) override { crop_log->push_back(stays ? "residues stays" : "residues"); }
  void eliminate(sysstat&) override { crop_log->push_back("eliminate"); }
  void crop_end(sysstat&) override { crop_log->push_back("crop_end"); }
  void start_grazing(int livestock, sysstat&, double amount) override {
    // The amount is cut to a whole number, so a test can only tell whole amounts apart.
    crop_log->push_back("start_grazing " + std::to_string(livestock) + " " + std::to_string(int(amount)));
  }
};

// The name is read from the crop table's current row, so the table must already stand on the sown
// crop when the model is made. The "made" entry also lets a test prove that no crop was created.
std::unique_ptr<plantobj> make_stub(const crop_args& a) {
  auto c = std::make_unique<stub_crop>();
  c->name = pflan_tab->string_value("NAME");
  crop_log->push_back("made " + std::to_string(a.code) + " '" + a.stand + "' " + c->name);
  return c;
}

// Members are constructed in the order declared and destroyed in reverse. The recorders keep
// references to calls and extra_rain, and modules refers to the recorders, so this order must
// hold.
class ManagementStep : public ::testing::Test {
 protected:
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};
  grvcycl c;
  std::vector<std::string> log;
  std::vector<std::string> calls;  // soil and weather module calls
  double extra_rain = 0;

  // The soil and weather modules the step reaches record their calls.
  struct weather_rec : weather_module {
    double& rain;
    explicit weather_rec(double& r) : rain(r) {}
    void pass_weather_to_model(sysstat&) override {}
    // Adds up instead of logging, so a test reads the day's total in extra_rain.
    void add_to_precipitation(double mm) override { rain += mm; }
  };
  struct profile_rec : gorvo::test::quiet_profile {
    std::vector<std::string>& calls;
    explicit profile_rec(std::vector<std::string>& c) : calls(c) {}
    void set_tillage_factor(int layer, double f) override {
      // Three characters of the six-decimal text are kept: 0.8 gives "0.800000" and is logged as
      // "0.8". Further decimals are cut off, not rounded.
      calls.push_back("factor " + std::to_string(layer) + " " + std::to_string(f).substr(0, 3));
    }
  };
  struct water_rec : gorvo::test::quiet_water {
    std::vector<std::string>& calls;
    explicit water_rec(std::vector<std::string>& c) : calls(c) {}
    void set_marked(int layer, double share) override {
      calls.push_back("marked " + std::to_string(layer) + " " + std::to_string(share));
    }
  };
  struct mulch_rec : gorvo::test::quiet_mulch {
    std::vector<std::string>& calls;
    explicit mulch_rec(std::vector<std::string>& c) : calls(c) {}
    void incorporate(sysstat&) override { calls.push_back("mulch"); }
  };
  struct fertilisation_rec : gorvo::test::quiet_fertilisation {
    std::vector<std::string>& calls;
    explicit fertilisation_rec(std::vector<std::string>& c) : calls(c) {}
    void apply_min_fert(int f, sysstat&, double eff, double a) override {
      calls.push_back("minfert " + std::to_string(f) + " " + std::to_string(eff) + " " + std::to_string(a));
    }
  };
  struct pesticide_rec : gorvo::test::quiet_pesticides {
    std::vector<std::string>& calls;
    explicit pesticide_rec(std::vector<std::string>& c) : calls(c) {}
    void apply(int p, double kg) override { calls.push_back("pest " + std::to_string(p) + " " + std::to_string(kg)); }
  };
  gorvo::test::quiet_day_modules quiet;
  // The quiet set is put in place before modules is built and the recording set after it; on
  // destruction the recording set goes first.
  stand_in<day_modules> quiet_in_place{quiet.modules};
  weather_rec weather{extra_rain};
  profile_rec profile{calls};
  water_rec water{calls};
  mulch_rec mulch_r{calls};
  fertilisation_rec fertilisation{calls};
  pesticide_rec pesticides{calls};
  // Designated initialisers must follow the field order of day_modules. Fields not named here take
  // their default initialisers.
  day_modules modules{.weather = weather,
                      .profile = profile,
                      .water = water,
                      .mulch = mulch_r,
                      .fertilisation = fertilisation,
                      .pesticides = pesticides};
  stand_in<day_modules> modules_in_place{modules};

  // Much of the state used here is global and outlives a test, so each test starts by clearing and
  // refilling it. The crop models are cleared before the stubs are registered.
  void SetUp() override {
    crop_log = &log;
    open_parm_tables();
    reset_crop_interface();
    clear_crop_models();
    // One factory serves these codes; the code it was called for shows up in cur_crop->model. The
    // negative results of crop_model_of have no entry here.
    for (int code : {1, 2, 3, 4, 5, 10, 23, 90, 100}) register_crop_model(code, make_stub);

    ess_connex = std::make_unique<TEssGvoConnex>();
    // A plain pointer beside the owning ess_connex: whoever replaces ess_connex must set this
    // again.
    c.connex = ess_connex.get();
    // In the leap year 2000 the months to March have 31 + 29 + 31 = 91 days, and 15 more give day
    // 106. The day must match the date text of a measure for run() to take it.
    c.state.ks.tag = 106;  // 15.04.2000
    c.state.ks.jahr = 2000;
    // Starts as true although no crop exists yet, so a test that expects false sees the step clear
    // it.
    c.crop_growing = true;
    crop_results.clear();
    // The results are found by name, so an entry must exist before a test writes or reads it
    // through crop_result. The -99 differs from the values the tests expect.
    for (const char* n : {"N-Entzug total", "N-Entzug netto", "TM-Ertrag(HP)", "TM-Ertrag(NP)", "TM-Ertrag(TT)",
                          "C-Pool(NP)"})
      crop_results.push_back(cr_res_lst{n, -99, nullptr});

    new_schedule();
    // Measure names: "Aussaat" for a sowing, "A<code>" for the others.
    cur_scenario.actions.clear();
    // The position in the list is the measure code, so code 5 must sit at index 5 for its messages
    // to read "A5".
    for (int code = 0; code <= 23; ++code)
      cur_scenario.actions.push_back(code == 1 ? std::string("Aussaat") : "A" + std::to_string(code));
    init_autofert(autofert);
    init_messages();
  }

  // Undoes the global state so that nothing leaks into the next test. Removing the uniform draw
  // matters most: the random fertiliser test installs a lambda that refers to its own local
  // variables.
  void TearDown() override {
    reset_crop_interface();
    clear_crop_models();
    cur_scenario.mnmt.reset();
    cur_scenario.actions.clear();
    init_autofert(autofert);
    msg_list.clear();
    crop_results.clear();
    ess_connex.reset();
    set_uniform_draw(nullptr);
    close_parm_tables();
  }

  static void new_schedule() { cur_scenario.mnmt = init_management("", "DEMO_"); }

  // A measure at the end of the run's schedule. The end marker becomes the
  // measure, so a cursor that stood on it (every measure taken) stands on the
  // new measure, and a new marker follows.
  static void add(std::string datum, int code, double quan, int qual, std::string spez = "*") {
    mndobj& m = *cur_scenario.mnmt;
    Tmmtent* node = m.tail;
    // The last field is the ready flag, false for a measure not yet taken. The amount is stored as
    // float and the quality as an unsigned 16-bit number, so only the amount can carry a sign.
    node->mmt = TmmtRec{std::move(datum), static_cast<std::uint8_t>(code), static_cast<float>(quan),
                        static_cast<std::uint16_t>(qual), std::move(spez), false};
    Tmmtent* marker = m.make_node();
    // The new marker gets its end text before it is linked, and tail must move on to it, because
    // the next add() overwrites whatever node tail points to.
    marker->mmt.datum = schedule_end_mark;
    node->next = marker;
    m.tail = marker;
  }

  // Carbon (kg C/ha) of zone 1 in the organic-matter slots of `kind`.
  double om_carbon(int kind) const {
    double sum = 0;
    // Slots count from 1 to opsfra. Several applications of one kind may lie in separate slots,
    // hence the sum.
    for (int k = 1; k <= c.state.opsfra; ++k)
      if (c.state.ks.ops[k].kind == kind) sum += c.state.ks.ops[k].amount[1];
    return sum;
  }

  // Layer water 10, 20, 30, 40 mm in layers 1-4: mixing to depth d makes
  // layers 1..d their mean and leaves the rest.
  void stagger_layer_water() {
    for (int i = 1; i <= 4; ++i) c.state.ks.bofeu[i] = 10.0 * i;
  }
  std::vector<double> layer_water() const {
    return {c.state.ks.bofeu[1], c.state.ks.bofeu[2], c.state.ks.bofeu[3], c.state.ks.bofeu[4]};
  }

  // The day number is not advanced here. A test may therefore add another measure of the same date
  // and run again; measures already taken are not repeated.
  void run() { daily_management(c); }

  std::vector<std::string> queued() const {
    // Reads the messages without removing them, so they pile up over several runs until
    // clear_messages is called.
    std::vector<std::string> out;
    for (const TMsg_rec* m = ess_connex->first_msg; m; m = m->next) out.push_back(m->message);
    return out;
  }

  // The date is fixed, so this works only while the state stands on day 106 of 2000. The crop's
  // ITEM_IX travels in the measure's quality field.
  void sow(int crop) {
    add("15.04.2000", 1, 0, crop);
    run();
  }
};

TEST(CropModelOf, MatchesTheFirstSevenCharactersWithoutBlanks) {
  EXPECT_EQ(crop_model_of("KELM_ZRxyz", 1), 3);
  // Blanks must go before the cut to seven characters: cutting first would leave "K ELM_Z" and
  // lose the final R.
  EXPECT_EQ(crop_model_of("K ELM_ZR", 1), 3);
  EXPECT_EQ(crop_model_of("PRADOMIX", 1), 100);
  EXPECT_EQ(crop_model_of("KELM_ZF", 1), 4);
  EXPECT_EQ(crop_model_of("KELM_WW", 1), 5);
  EXPECT_EQ(crop_model_of("GVODGRN", 1), 90);
  EXPECT_EQ(crop_model_of("ZOVIROR", 1), 10);
  EXPECT_EQ(crop_model_of("GORVO_T", 1), 2);
  // GORVO_S and an empty text return the second argument, the caller's mode, instead of a fixed
  // code.
  EXPECT_EQ(crop_model_of("GORVO_S", 7), 7);
  EXPECT_EQ(crop_model_of("", 7), 7);
  // The two negative codes differ: -1 is a known model for which no crop object is made, -2 an
  // unknown text. The comparison is case-sensitive, as the next line shows.
  EXPECT_EQ(crop_model_of("ESS", 1), -1);
  EXPECT_EQ(crop_model_of("gorvo_s", 1), -2);
  EXPECT_EQ(crop_model_of("NOMODEL", 1), -2);
}

TEST(EarlyCrop, DayTwoHundredFifteenOfTheYearBeforeAfterSowing) {
  // Day 215 of 1999 is 03.08.1999.
  EXPECT_TRUE(is_early_crop("01.08.1999", 100, 2000));
  // Both limits are exclusive: sowing on day 215 itself is too late, and day 120 of the current
  // year no longer counts while day 119 does. Empty or unreadable dates give false.
  EXPECT_FALSE(is_early_crop("03.08.1999", 100, 2000));
  EXPECT_FALSE(is_early_crop("01.08.1999", 120, 2000));
  EXPECT_TRUE(is_early_crop("01.08.1999", 119, 2000));
  EXPECT_FALSE(is_early_crop("", 100, 2000));
  EXPECT_FALSE(is_early_crop("not a date", 100, 2000));
}

TEST(ResidueParameter, SpezAsPerMilleRatio) {
  // 1000 / 250 = 4. Zero, negative and non-numeric texts, among them the "*" that add() uses by
  // default, fall back to the second argument.
  EXPECT_DOUBLE_EQ(residue_parameter("250", 7), 4);
  EXPECT_DOUBLE_EQ(residue_parameter("0", 7), 7);
  EXPECT_DOUBLE_EQ(residue_parameter("abc", 7), 7);
  EXPECT_DOUBLE_EQ(residue_parameter("*", 7), 7);
  EXPECT_DOUBLE_EQ(residue_parameter("-5", 7), 7);
}

TEST_F(ManagementStep, SowingGorvoSUsesThePflModeAndTheActionName) {
  c.pfl_mode = 1;
  sow(1);
  ASSERT_NE(cur_crop, nullptr);
  EXPECT_EQ(cur_crop->model, 1);
  EXPECT_EQ(queued(), std::vector<std::string>{"15.04.2000: Aussaat Mais(GORVO)"});
  EXPECT_TRUE(c.crop_growing);
  EXPECT_EQ(ess_connex->Variety, "Mais");
  EXPECT_EQ(ess_connex->Aussaat, "15.04.2000");
  EXPECT_EQ(autofert.crop, 1) << "the automatic fertilisation follows the sowing";
}

TEST_F(ManagementStep, SowingSelectsTheModelOfTheModellText) {
  sow(2);
  ASSERT_NE(cur_crop, nullptr);
  EXPECT_EQ(cur_crop->model, 3);
  // The message shows the model text cut to seven characters, not the full "KELM_ZRxyz" of the
  // table.
  EXPECT_EQ(queued(), std::vector<std::string>{"15.04.2000 starting Ruebe(KELM_ZR)"});
}

TEST_F(ManagementStep, SowingGrasslandQueuesItsStartMessage) {
  sow(5);
  ASSERT_NE(cur_crop, nullptr);
  // Grassland is held in gras_plant as well as in cur_crop; both must point to the same object.
  EXPECT_EQ(cur_crop, gras_plant);
  EXPECT_EQ(queued(), std::vector<std::string>{"15.04.2000Start Dauergruenland"});
}

TEST_F(ManagementStep, SowingEssMakesNoCropAndClearsCropGrowing) {
  sow(4);
  EXPECT_EQ(cur_crop, nullptr);
  EXPECT_FALSE(c.crop_growing);
  EXPECT_EQ(queued(), std::vector<std::string>{"sowing Mais(ESS)"});
  EXPECT_EQ(ess_connex->Variety, "Mais");
}

TEST_F(ManagementStep, SowingAnUnknownModelQueuesAMessageAndMakesNoCrop) {
  sow(6);
  EXPECT_EQ(cur_crop, nullptr);
  // An empty log proves that the factory was never called, not merely that its crop was dropped.
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_NE(queued()[0].find("unknown crop model 'NOMODEL'"), std::string::npos) << queued()[0];
}

TEST_F(ManagementStep, SowingWhileACropGrowsIsRefused) {
  sow(1);
  plantobj* first = cur_crop;
  clear_messages(*ess_connex);
  // The refusal needs the name of the new crop from the same table, which moves its row. Starting
  // from a known row shows that the step puts it back.
  pflan_tab->move_to(0);  // the growing crop's row
  add("15.04.2000", 1, 0, 2);
  run();
  EXPECT_EQ(cur_crop, first);
  EXPECT_EQ(queued(), std::vector<std::string>{
                         "15.04.2000 A L E R T :Ruebe could not be initialized ! (Mais is still growing)"});
  // The crop table stays on the growing crop's row.
  EXPECT_EQ(pflan_tab->row(), 0);

  // A crop model that keeps no name: its crop number names it.
  first->name.clear();
  // With no name the step looks up crop number 5, which is Wiese. Number 0 below leaves nothing to
  // look up and gives the general wording.
  c.state.ks.pnr = 5;
  clear_messages(*ess_connex);
  add("15.04.2000", 1, 0, 2);
  run();
  EXPECT_EQ(queued(), std::vector<std::string>{
                         "15.04.2000 A L E R T :Ruebe could not be initialized ! (Wiese is still growing)"});
  EXPECT_EQ(pflan_tab->row(), 0);
  c.state.ks.pnr = 0;
  clear_messages(*ess_connex);
  add("15.04.2000", 1, 0, 2);
  run();
  EXPECT_EQ(queued(), std::vector<std::string>{
                         "15.04.2000 A L E R T :Ruebe could not be initialized ! (a crop is still growing)"});
}

TEST_F(ManagementStep, TillageDepthFactorsAndMixedLayers) {
  struct tcase {
    double depth;
    int factor_layers;
    std::vector<double> water;  // layers 1-4 after mixing
    std::string text;
  };
  // Depth 2.4 gives the factor to three layers but mixes only two: (10 + 20) / 2 = 15. Depth 3.5
  // stays at three layers in both, with the mean (10 + 20 + 30) / 3 = 20, and layer 4 keeps its
  // 40.
  for (const tcase& t : {tcase{3.5, 3, {20, 20, 20, 40}, "15.04.2000: A5   3dm"},
                         tcase{2.4, 3, {15, 15, 30, 40}, "15.04.2000: A5   2dm"}}) {
    SCOPED_TRACE(t.depth);
    new_schedule();
    calls.clear();
    stagger_layer_water();
    clear_messages(*ess_connex);
    add("15.04.2000", 5, t.depth, 4);
    run();
    // The order is part of the check: the mulch is worked in before the first layer gets its
    // factor.
    std::vector<std::string> expected{"mulch"};
    for (int i = 1; i <= t.factor_layers; ++i) expected.push_back("factor " + std::to_string(i) + " 0.8");
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(layer_water(), t.water);
    EXPECT_EQ(queued(), std::vector<std::string>{t.text});
  }
}

TEST_F(ManagementStep, TerminationEndsTheCropAtThreeDecimetresAtMost) {
  sow(1);
  clear_messages(*ess_connex);
  log.clear();
  c.state.ks.tag = 289;  // 15.10.2000
  // A depth of 5 dm is asked for, but the text shows 3 dm and layer 4 keeps its 40 mm, so the
  // mixing stopped at layer 3.
  add("15.10.2000", 0, 5, 0);
  // Set by hand so that the termination has something to clear.
  autofert.early_crop = true;
  stagger_layer_water();
  run();
  EXPECT_EQ(log, (std::vector<std::string>{"eliminate", "crop_end"}));
  EXPECT_EQ(cur_crop, nullptr);
  EXPECT_FALSE(c.crop_growing);
  EXPECT_FALSE(autofert.early_crop);
  EXPECT_EQ(autofert.crop, 0);
  EXPECT_EQ(layer_water(), (std::vector<double>{20, 20, 20, 40}));
  EXPECT_EQ(queued(), std::vector<std::string>{"15.10.2000:  Mais A0   3dm"});
}

TEST_F(ManagementStep, IrrigationToPrecipitationOrAsMarkedWater) {
  c.state.ks.bofeu[1] = 30;
  add("15.04.2000", 7, 20, 1);
  // The sign chooses the path: 20 goes to precipitation, -20 puts 20 mm straight into layer 1.
  // That layer then holds 30 + 20 = 50 mm, of which 20 / 50 = 0.4 is marked. The messages show the
  // amount without its sign.
  add("15.04.2000", 7, -20, 1);
  add("15.04.2000", 7, 0, 1);
  run();
  EXPECT_DOUBLE_EQ(extra_rain, 20);
  EXPECT_DOUBLE_EQ(c.state.ks.bofeu[1], 50);
  // Only the marked amount was recorded; the amount 0 changed nothing.
  EXPECT_EQ(calls, std::vector<std::string>{"marked 1 " + std::to_string(20.0 / 50)});
  EXPECT_EQ(queued(), (std::vector<std::string>{" 20mmA7 ", " 20mmA7 ", "  0mmA7 "}));
}

TEST_F(ManagementStep, NegativeOrganicAmountIsCnrAltTimesTheLastNetOfftake) {
  // Slurry: CNR_ALT 25 x net offtake 40 = 1000 kg C/ha; CNR 10 gives 100 kg
  // organic N, MOR 0.5 50 kg ammonium N. A tillage more than two days ahead
  // loses 20 % of the ammonium; one within two days loses none.
  struct tcase {
    const char* tillage_date;
    double loss, ammonium;
    std::vector<std::string> texts;
  };
  // The 150 kg N are the 100 kg organic N plus the 50 kg ammonium N, before any loss is taken off.
  const std::string applied = "15.04.2000 150.0 kg N/ha OM:Guelle 1000 kg C/ha";
  // The second date is exactly two days ahead and still counts as within two days. In the first
  // case 20 % of 50 is 10 lost and 40 left.
  for (const tcase& t : {tcase{"27.04.2000", 10, 40, {applied, "    NH4-loss:  10.0 kg N/ha"}},
                         tcase{"17.04.2000", 0, 50, {applied}}}) {
    SCOPED_TRACE(t.tillage_date);
    new_schedule();
    // A fresh state drops the organic-matter slots and nitrogen sums of the case before; the day
    // must then be set again.
    c.state = sysstat{};
    c.state.ks.tag = 106;
    c.state.ks.jahr = 2000;
    clear_messages(*ess_connex);
    init_messages();
    crop_result("N-Entzug netto")->p_val = 40;
    add("15.04.2000", 3, -1, 8, "S12");
    // This tillage is not carried out in the run. It is there only for the application to look
    // ahead to.
    add(t.tillage_date, 5, 2, 1);
    run();
    EXPECT_EQ(c.state.opsfra, 1);
    EXPECT_DOUBLE_EQ(om_carbon(8), 1000);
    EXPECT_DOUBLE_EQ(c.state.oDng_n, 100);
    EXPECT_DOUBLE_EQ(c.state.ngfv, t.loss);
    EXPECT_DOUBLE_EQ(c.state.ks.amn[1], t.ammonium);
    EXPECT_EQ(queued(), t.texts);
    // The measure's sample text reached the application: without sample
    // data it says so.
    EXPECT_EQ(msg_list.back(), "  1: 15.04.2000: manure parameter not adapted");
  }
}

TEST_F(ManagementStep, HarvestAppliesTheResiduesAndEndsTheCrop) {
  sow(1);
  clear_messages(*ess_connex);
  log.clear();
  cur_crop->n_offtake = 50;      // harvest amount
  cur_crop->hi = 0.8;            // residue share
  cur_crop->kop_ix = 7;          // straw: C_GEH_TS 0.45, TS_GEHALT 0.86, CNR_ALT 60
  cur_crop->n_offtake_net = 120;
  cur_crop->n_res = 9;
  cur_crop->c_byprod = 1800;
  // This is the crop's own residue parameter. The measure's "250" must win over it, or the carbon
  // would be 1548 instead of 387.
  cur_crop->n_gehalt = 1;
  add("15.04.2000", 2, 60, 1, "250");  // by-products stay; residue parameter 1000 / 250 = 4
  run();
  EXPECT_EQ(log, (std::vector<std::string>{"harvest", "crop_end"}));
  EXPECT_EQ(cur_crop, nullptr);
  EXPECT_FALSE(c.crop_growing);
  EXPECT_EQ(autofert.prev_crop, 1);
  EXPECT_FALSE(autofert.bp_removed);
  // 50 × 100 × 0.45 × 0.86 × 0.8 / 4 = 387 kg C/ha, N 387 / 60 = 6.45.
  EXPECT_EQ(c.state.opsfra, 1);
  EXPECT_NEAR(om_carbon(7), 387, 1e-9);
  // Worked in at once: no ammonia loss, and no sample adaptation asked for.
  EXPECT_DOUBLE_EQ(c.state.ngfv, 0);
  // The one line is the list's heading, which init_messages writes.
  EXPECT_EQ(msg_list.size(), 1u);
  EXPECT_NEAR(c.day_residue_n, 6.45, 1e-12);
  EXPECT_DOUBLE_EQ(c.day_harvest_n, 120);
  EXPECT_DOUBLE_EQ(c.day_crop_res_n, 9);
  // Only the nitrogen returned with the by-products is taken off the net offtake: 120 - 6.45 =
  // 113.55. The 9 in day_crop_res_n is reported separately.
  EXPECT_NEAR(c.day_net_n, 120 - 6.45, 1e-12);
  EXPECT_DOUBLE_EQ(crop_result("N-Entzug netto")->p_val, 120);
  EXPECT_DOUBLE_EQ(crop_result("C-Pool(NP)")->p_val, 1800);
}

TEST_F(ManagementStep, HarvestWithSpezZeroUsesTheCropsDefaultParameter) {
  sow(1);
  cur_crop->n_offtake = 50;
  cur_crop->hi = 0.8;
  cur_crop->kop_ix = 7;
  cur_crop->n_gehalt = 1;  // x = 1: 1548 kg C/ha
  // "0" is no usable ratio, so the crop's own parameter 1 divides the carbon: 50 × 100 × 0.45 ×
  // 0.86 × 0.8 / 1 = 1548, and 1548 / 60 = 25.8 kg N.
  add("15.04.2000", 2, 60, 1, "0");
  run();
  EXPECT_NEAR(om_carbon(7), 1548, 1e-9);
  EXPECT_NEAR(c.day_residue_n, 25.8, 1e-12);
}

TEST_F(ManagementStep, HarvestWithByProductsRemovedAppliesNoResidues) {
  sow(1);
  cur_crop->n_offtake = 50;
  cur_crop->kop_ix = 7;
  // Quality 0 means the by-products are removed. Harvest amount and straw item are set, so the
  // missing application comes from this quality alone.
  add("15.04.2000", 2, 60, 0);
  run();
  EXPECT_EQ(c.state.opsfra, 0);
  EXPECT_EQ(cur_crop, nullptr);
}

TEST_F(ManagementStep, CropsOwnHarvestRequestIsHeardOnADayWithoutMeasures) {
  sow(1);
  // A trap for the crop's own harvest: were this measure's "250" used, the carbon would be 387 and
  // the measure would be marked as taken.
  add("20.04.2000", 2, 60, 1, "250");  // the schedule's next measure, days ahead
  log.clear();
  cur_crop->n_offtake = 50;
  cur_crop->hi = 0.8;
  cur_crop->kop_ix = 7;
  cur_crop->n_gehalt = 1;
  cur_crop->own_harvest = true;
  c.state.ks.tag = 107;  // 16.04.2000, no measure
  run();
  EXPECT_TRUE(log.empty()) << "not ripe: no harvest";

  // The request alone did nothing above; the harvest needs own_harvest and ripe together. The
  // crop's harvest_code then plays the part of the measure's quality.
  cur_crop->ripe = true;
  cur_crop->harvest_code = 1;  // by-products stay
  run();
  EXPECT_EQ(log, (std::vector<std::string>{"harvest", "crop_end"}));
  EXPECT_EQ(cur_crop, nullptr);
  EXPECT_FALSE(c.crop_growing);
  EXPECT_EQ(c.action_text, "A2 ");
  // The residue parameter is the crop's own (x = 1: 1548 kg C/ha), not the
  // 1000 / 250 of the harvest measure still to come.
  EXPECT_NEAR(om_carbon(7), 1548, 1e-9);
  const Tmmtent* ahead = cur_scenario.mnmt->current;
  ASSERT_EQ(ahead->mmt.datum, "20.04.2000");
  EXPECT_FALSE(ahead->mmt.ready) << "the schedule's harvest stays for its day";
}

TEST_F(ManagementStep, CropsOwnHarvestIsHeardWithoutASchedule) {
  sow(1);
  cur_crop->n_offtake = 50;
  cur_crop->hi = 0.8;
  cur_crop->kop_ix = 7;
  cur_crop->n_gehalt = 1;
  cur_crop->own_harvest = true;
  cur_crop->ripe = true;
  cur_crop->harvest_code = 1;
  // Only the schedule goes. The action names stay in the scenario, so the text "A2 " can still be
  // formed.
  cur_scenario.mnmt.reset();
  log.clear();
  Tmmtent elsewhere;
  // A pointer to some other measure, so that the null expected below must have been written by the
  // step.
  c.state.usp = &elsewhere;
  run();
  EXPECT_EQ(log, (std::vector<std::string>{"harvest", "crop_end"}));
  EXPECT_EQ(c.state.usp, nullptr) << "no schedule: the crop sees no measures";
  EXPECT_EQ(c.action_text, "A2 ");
  EXPECT_NEAR(om_carbon(7), 1548, 1e-9);
}

TEST_F(ManagementStep, HarvestWithoutCropUnattendedGoesToTheMessageListAndDoesNotAbort) {
  gorvo::platform::set_unattended(true);
  init_messages();
  abbruch = false;
  add("15.04.2000", 2, 60, 1);
  run();
  EXPECT_EQ(msg_list.back(), "  1: 15.04.2000: no crop active; harvest event will be ignored");
  // Ignoring the harvest must not stop the simulation, so the abort flag stays false.
  EXPECT_FALSE(abbruch);
  EXPECT_TRUE(env.dialogs().log().empty());
  msg_list.clear();
}

TEST_F(ManagementStep, HarvestWithoutCropAttendedShowsTheDialogAndDoesNotAbort) {
  gorvo::platform::set_unattended(false);
  // With waiting on errors switched on and attended mode set, the same case goes to a dialog,
  // which the test environment records. Its text has neither the date nor the number of the list
  // entry.
  workbench().set_wait_on_error(true);
  abbruch = false;
  add("15.04.2000", 2, 60, 1);
  run();
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].text, "no crop active; harvest event will be ignored");
  EXPECT_FALSE(abbruch);
}

// A crop grown outside the model learns its harvest day from the context, and
// the line names the measure with its date. Without such a crop on the field
// (a harvest dated before its sowing, or after the crop was ended) the
// harvest is ignored and said so.
TEST_F(ManagementStep, HarvestOfACropFromOutsideSetsTheHarvestDate) {
  struct outside_case {
    const char* what;
    bool sown_outside;
    bool ended;  // a termination before the harvest
    int qual;    // 0: by-products removed (code 2), 1: left (code 9)
    std::vector<std::string> queued;
    std::string harvest_day;
    std::string message;  // the message list's last line
  };
  const std::string ignored = "15.04.2000: no crop active; harvest event will be ignored";
  const outside_case cases[] = {
      {"removed", true, false, 0, {"sowing Mais(ESS)", "15.04.2000: A2 "}, "15.04.2000", ""},
      {"left", true, false, 1, {"sowing Mais(ESS)", "15.04.2000: A9 "}, "15.04.2000", ""},
      {"before its sowing", false, false, 1, {}, "", ignored},
      {"after the crop was ended", true, true, 0, {"sowing Mais(ESS)", "15.04.2000:  no crop A0   2dm"}, "", ignored},
  };
  gorvo::platform::set_unattended(true);
  for (const outside_case& k : cases) {
    SCOPED_TRACE(k.what);
    // A new context starts with no messages and an empty Ernte, so each case sees only its own.
    // The cycle's pointer must follow, since the old context is destroyed here.
    ess_connex = std::make_unique<TEssGvoConnex>();
    c.connex = ess_connex.get();
    // The crop before has been harvested.
    c.crop_growing = false;
    c.outside_crop = false;
    new_schedule();
    init_messages();
    if (k.sown_outside) sow(4);
    // Termination and harvest fall on the same day and are taken in one run, the termination
    // first, so the harvest no longer finds a crop.
    if (k.ended) add("15.04.2000", 0, 2, 1);
    add("15.04.2000", 2, 60, k.qual);
    run();
    EXPECT_EQ(queued(), k.queued);
    EXPECT_EQ(ess_connex->Ernte, k.harvest_day);
    std::vector<std::string> expected = {"Meldungen:"};
    if (!k.message.empty()) expected.push_back("  1: " + k.message);
    EXPECT_EQ(msg_list, expected);
    EXPECT_TRUE(env.dialogs().log().empty());
  }
  msg_list.clear();
}

TEST_F(ManagementStep, CutWithoutCropIsIgnoredWithAMessage) {
  add("15.04.2000", 6, -1, 1);
  run();
  EXPECT_EQ(queued(), std::vector<std::string>{"15.04.2000: no crop active; cut ignored"});
  EXPECT_DOUBLE_EQ(c.day_harvest_n, 0);
}

TEST_F(ManagementStep, CutCallsResiduesAndTakesTheHarvestAmount) {
  sow(1);
  log.clear();
  cur_crop->n_offtake = 33;
  add("15.04.2000", 6, -1, 1);
  run();
  // The log has no "crop_end": a cut leaves the crop standing, unlike a harvest. The amount comes
  // from n_offtake, whereas a harvest takes the day's nitrogen from n_offtake_net.
  EXPECT_EQ(log, std::vector<std::string>{"residues stays"});
  EXPECT_DOUBLE_EQ(c.day_harvest_n, 33);
  EXPECT_DOUBLE_EQ(c.day_net_n, 33);
}

TEST_F(ManagementStep, RandomFertiliserDeviatesAroundTheAmountMinusMineralN) {
  c.random_fert_on = true;
  c.random_fert_var = 100;
  c.dng_eff = 0.9;
  c.state.ks.nobfl = 30;  // total_min_n 30
  // g = ln((1 + u) / (1 - u)) / sqrt(8 / pi) = 0.5; the second draw keeps it positive.
  const double k = 0.5 * std::sqrt(8 / std::acos(-1.0));
  // Inverts the formula above to find the draw that gives g = 0.5. The expected amount is 80 - 30
  // + 0.5 × 10 = 55, so the 100 acts as a variance with a standard deviation of 10.
  const double u = (std::exp(k) - 1) / (std::exp(k) + 1);
  std::vector<double> draws{u, 0.9};
  std::size_t next = 0;
  // The draws are used in turn and start again at the end; setting next to 0 repeats the same
  // deviation in the second run.
  set_uniform_draw([&] { return draws[next++ % draws.size()]; });
  add("15.04.2000", 4, 80, 3);
  run();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].substr(0, 16), "minfert 3 0.9000");
  // The amount is read back from text with six decimals, which sets the tolerance.
  EXPECT_NEAR(std::stod(calls[0].substr(calls[0].rfind(' ') + 1)), 55, 1e-6);

  // Below zero the amount is 0.
  calls.clear();
  // Now 80 - 100 + 5 = -15, which must be held at 0. The module is still called, with that zero.
  c.state.ks.nobfl = 100;
  next = 0;
  add("15.04.2000", 4, 80, 3);
  run();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].substr(calls[0].rfind(' ') + 1), "0.000000");
}

TEST_F(ManagementStep, PesticideInKilogramsPerHectare) {
  add("15.04.2000", 8, 500, 2);
  run();
  // The measure gives grams, the module takes kilograms: 500 / 1000 = 0.5. The message keeps the
  // grams.
  EXPECT_EQ(calls, std::vector<std::string>{"pest 2 0.500000"});
  EXPECT_EQ(queued(), std::vector<std::string>{"500 g/ha A8 "});
}

TEST_F(ManagementStep, GrazingOnlyOnTheCurrentGrassland) {
  add("15.04.2000", 10, 2, 1);
  run();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(queued(), std::vector<std::string>{"15.04.2000: no grassland; grazing start ignored"});

  sow(5);
  log.clear();
  add("15.04.2000", 10, 2, 1);
  run();
  // The quality is passed on as the livestock number and the amount as the grazing amount, in that
  // order.
  EXPECT_EQ(log, std::vector<std::string>{"start_grazing 1 2"});
}

TEST_F(ManagementStep, SeveralMeasuresOfOneDayInTheFixedOrder) {
  // Listed tillage first, then two pesticide measures and the sowing: the
  // first pass sows and tills; the look-ups then stop at the taken tillage,
  // so each pesticide is taken in a pass of its own.
  add("15.04.2000", 5, 2, 4);
  add("15.04.2000", 8, 100, 1);
  add("15.04.2000", 8, 200, 2);
  add("15.04.2000", 1, 0, 1);
  // A measure of the next day: it must stay untaken, so the rain stays 0 and the schedule's cursor
  // comes to rest on it.
  add("16.04.2000", 7, 10, 1);
  run();
  ASSERT_NE(cur_crop, nullptr);
  EXPECT_EQ(queued(), (std::vector<std::string>{"15.04.2000: A5 Mais(GORVO)", "15.04.2000: A5   2dm",
                                                "100 g/ha A8 ", "200 g/ha A8 "}));
  EXPECT_DOUBLE_EQ(extra_rain, 0);
  EXPECT_EQ(cur_scenario.mnmt->current->mmt.datum, "16.04.2000");
}

TEST_F(ManagementStep, WithoutScheduleNothingHappensAndDayValuesAreReset) {
  cur_scenario.mnmt.reset();
  // Non-zero starting values show that the day sums are reset even when there is no schedule to
  // work through.
  c.day_harvest_n = c.day_residue_n = c.day_crop_res_n = c.day_net_n = 5;
  run();
  EXPECT_EQ(c.day_harvest_n + c.day_residue_n + c.day_crop_res_n + c.day_net_n, 0);
  EXPECT_TRUE(queued().empty());
}

}  // namespace
