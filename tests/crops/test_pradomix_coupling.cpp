// The crop coupled to the outside grassland-population library, driven
// against the stand-in library of the tests, which logs every call: the
// set-up's calls in order, the daily hand-over and what is booked from the
// library's answers, the cut, and the refusals.
#include "gorvo_build_paths.h"
#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "crops/pradomix_coupling.h"
#include "frame/crop_interface.h"
#include "frame/fatal_error.h"
#include "frame/job_record.h"
#include "frame/management_schedule.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_options.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/program_end.h"
#include "soil/soil_profile.h"
#include "soil/soil_water.h"
#include "tests/crops/mulch_additions.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::platform::program_end;

// The one fixture for every test here. Population 700 has three species with abundances 1, 1 and
// 2, which become shares of 25, 25 and 50. Population 800 has a list entry but no species, for the
// refusal test. Expected values further down are worked out from these numbers, so a change here
// has to be carried through there.
constexpr const char* rows = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ, CZEP, XSI, ZETB, CNR_OBS) values (1, 'NORM', 0.2, 0.6, 0, 10);
insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS) values
  (701, 'roots', 0.1, 0.3, 25, 25, 0.3, 0.45), (702, 'green', 0.3, 0.2, 18, 18, 0.2, 0.42),
  (703, 'straw', 0.1, 0.3, 60, 60, 0.86, 0.45), (1, 'other', 0.1, 0.3, 40, 40, 0.86, 0.45);
insert into GVOPFLAN (ITEM_IX, NAME, ART, MODELL, STEIL, VEGDAU, NBOK, LNUB, WTMAX, WWG, DBHMAX, BHMAX,
                      MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT, EWR_IX, GRD_IX, KOP_IX, HI) values
  (700, 'meadow', -1, 'PRADOMIX', 3, 365, 1, 0, 8, 8, 40, 60, 10, 5, 1, 40, 10, 0.2, 0.5, 701, 702, 0, 0),
  (800, 'empty meadow', -1, 'PRADOMIX', 3, 365, 1, 0, 8, 8, 40, 60, 10, 5, 1, 40, 10, 0.2, 0.5, 701, 702, 0, 0);
insert into pradomix_poplist (item_ix, bname, litter_straw, litter_root, litter_green) values
  (700, 'meadow', 703, 701, 702), (800, 'empty', 703, 701, 702);
insert into pdx_crop (pl_id, art_id, aname, alias, abundance) values
  (700, 11, 'Lolium perenne', 'LOLPER', 1), (700, 12, 'Trifolium repens', 'TRIREP', 1),
  (700, 13, 'Festuca pratensis', 'FESPRA', 2);
insert into pradomix_par (art_id, mortsapling, mortbasic, lls, rls, lifespan, wue, nue, "mindage repro", seedmass,
                          germrate, emergence, "of", allocsh, hwratio, fs, hmax, sla, shootroot1, srl, rootda,
                          rootdb, CN, nfix, pmax, alpha, lightextk, minh, gresp, mresp, "m") values
  (11, 0.3, 0.05, 0.5, 1.0, 20, 3.0, 40, 0.5, 2.0, 0.8, 10, 0.5, 0.6, 50, 0.5, 60, 0.25, 1.2, 150, 0.8, 0.35,
   20, 0, 25, 0.05, 0.5, 2.0, 0.25, 0.02, 0.1),
  (12, 0.35, 0.05, 0.4, 0.8, 2, 2.5, 35, 0.6, 0.6, 0.7, 12, 0.5, 0.5, 40, 0.5, 30, 0.3, 1.0, 120, 0.7, 0.35,
   15, 1, 22, 0.05, 0.6, 3.0, 0.3, 0.03, 0.2),
  (13, 0.3, 0.04, 0.6, 1.2, 1, 3.2, 42, 0.7, 1.8, 0.8, 10, 0.5, 0.6, 55, 0.5, 80, 0.22, 1.3, 140, 0.8, 0.36,
   22, 0, 24, 0.05, 0.5, 4.0, 0.35, 0.04, 0.3);
)sql";

// Formats a call as the stand-in logs it.
void put(std::string& s, int v) { s += " " + std::to_string(v); }
// Seventeen significant digits bring a double back exactly, so comparing logged text compares the
// values bit for bit. A whole double prints without a point, 3.0 as "3", just like the int
// overload.
void put(std::string& s, double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, " %.17g", v);
  s += buf;
}
// The fold puts the arguments in from left to right, each behind a blank. Only int and double have
// an overload, so a long or a size_t is ambiguous and has to be cast first.
template <class... A>
std::string call(const char* name, A... args) {
  std::string s = name;
  (put(s, args), ...);
  return s;
}

// Only three layers count, but values are set for 1 to 20, so a read beyond the third layer would
// show up as a plausible number, not a zero. Layer 1 has field capacity 31 and wilting point 11;
// both rise by 1 per layer.
soilprofil three_layers() {
  soilprofil p;
  p.layer_count = 3;
  for (int i = 1; i <= 20; ++i) {
    p.fc_layer[i] = 30 + i;
    p.pwp_layer[i] = 10 + i;
    p.pv_layer[i] = 45;
    p.k_drain[i] = 0.1;
  }
  p.drain_depth = -99;
  return p;
}

class Pradomix : public ::testing::Test {
 protected:
  // Declared first, so it is destroyed last and the database and the temporary directory outlive
  // the other members.
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema, rows};
  soilprofil profile = three_layers();
  statrec start_status{};
  Tmmtent sowing, end_mark;
  static std::vector<std::pair<int, double>> mulch_adds() { return gorvo::test::mulch_additions(); }

  // The environment comes first because the library path is read when a crop is made, not when the
  // program starts. No crop exists after this: each test sows for itself, and can still change
  // variables or tables before it does.
  void SetUp() override {
    setenv("GORVO_PRADOMIX", GORVO_PRADOMIX_STANDIN, 1);
    setenv("GORVO_PDX_LOG", log_path().c_str(), 1);
    unsetenv("GORVO_PDX_PFT_EXTRA");
    unsetenv("GORVO_PDX_FIX");
    open_parm_tables();
    ess_connex = std::make_unique<TEssGvoConnex>();
    init_messages();
    reset_crop_interface();
    // The registry is emptied before the registration, so this crop is the only model that
    // create_crop_model can find.
    clear_crop_models();
    register_pradomix_crop();
    day = std::make_unique<sysstat>();
    water_obj = std::make_unique<BWTVSS>(profile, water_parms{}, start_status, "KoGl", false);
    mulch = std::make_unique<mulch_layer>();
    sysstat& s = state();
    // Day 2 of 2001 matches the sowing date 02.01.2001. The number matters: the set-up repeats its
    // weather calls tag + 1 times, and the first day handed over afterwards has index 2.
    s.ks.tag = 2;
    s.ks.jahr = 2001;
    // Layers are numbered from 1 here, while the library counts them from 0. Water of 25 lies
    // between wilting point and field capacity in all three layers in use.
    for (int i = 1; i <= 20; ++i) {
      s.ks.bofeu[i] = 25;
      s.ks.nin[i] = 10;
      s.ks.amn[i] = 1;
    }
    s.wett = syswett{};
    s.wett.lt = 15;
    s.wett.glob = 10;
    s.wett.niedk = 2;
    s.wett.pet = 3;
    sowing.mmt = TmmtRec{"02.01.2001", 1, 0, 700, "*", false};
    end_mark.mmt.datum = schedule_end_mark;
    // The schedule is a linked list closed by an entry with the end mark as its date. Both entries
    // are members, so the pointer stays valid as long as the fixture does.
    sowing.next = &end_mark;
  }
  void TearDown() override {
    // The crop has to go first: its removal writes the result rows it still holds, which needs the
    // database tables and the day's records to be there. The rest follows roughly in reverse order
    // of the set-up.
    reset_crop_interface();
    clear_crop_models();
    mulch.reset();
    water_obj.reset();
    day.reset();
    ess_connex.reset();
    close_parm_tables();
    msg_list.clear();
    // These settings are global and would otherwise carry the debug sheet over into the next test.
    prmdlgf.dbg_table = "?";
    xla.stop();
    unsetenv("GORVO_PRADOMIX");
    unsetenv("GORVO_PDX_LOG");
    unsetenv("GORVO_PDX_PFT_EXTRA");
    unsetenv("GORVO_PDX_FIX");
  }

  // The day the crop is handed, as the cycle hands it.
  std::unique_ptr<sysstat> day;
  sysstat& state() { return *day; }
  // The cycle's move to the next day, across the year's end.
  static void next_day_of(sysstat& s) {
    s.ks.tag += 1;
    // Tested after the increment, so day 365 of 2001 becomes day 1 of 2002, while day 366 is still
    // reached in a leap year.
    if (s.ks.tag > (is_leap_year(s.ks.jahr) ? 366 : 365)) {
      s.ks.tag = 1;
      s.ks.jahr += 1;
    }
  }
  std::string log_path() const { return env.path("pdx.log"); }
  std::vector<std::string> log() const {
    std::vector<std::string> out;
    QFile f(QString::fromStdString(log_path()));
    // A file that cannot be opened reads as no calls. The refusal tests depend on this, since a
    // library that was never loaded has written no log.
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (!line.isEmpty()) out.push_back(line.toStdString());
    return out;
  }
  // The library keeps its log open for appending: the file is emptied in place.
  void clear_log() const { QFile(QString::fromStdString(log_path())).resize(0); }

  // Goes through the same factory as a model run and then takes the concrete type from the global
  // pointer. The reference is good until reset_crop_interface() removes the crop. The tests that
  // sow a second time call that first and set ks.pnr back to 0.
  pdxplantobj& sow(int population = 700) {
    sowing.mmt.qual = static_cast<std::uint16_t>(population);
    create_crop_model(env.data_path(), "", 100, "", &sowing, 1.0, state());
    return *dynamic_cast<pdxplantobj*>(pdx_plant);
  }
  void next_day(pdxplantobj& p) {
    sysstat& s = state();
    next_day_of(s);
    // entz holds the water taken from each layer on the current day, and whatever is in it before
    // grow_day is deducted from the water handed to the library. Left uncleared, yesterday's
    // uptake would be deducted again and would add to today's sum.
    for (double& e : s.entz) e = 0;
    p.grow_day(s, nullptr);
  }
};

// ---- set-up ---------------------------------------------------------------------------

TEST_F(Pradomix, SetUpCallsTheLibraryInItsFixedOrder) {
  pdxplantobj& p = sow();
  // The whole log is compared with this list, so one call too many, too few or out of place fails
  // the test. Species are 0 to 2 in the library's calls but 1 to 3 in p.species.
  std::vector<std::string> want = {call("loadParameter"), call("setNumberPFT", 3)};
  for (int k = 0; k < 3; ++k) want.push_back(call("setSowDate", k, -1));
  want.push_back(call("getNumberPFT"));
  // Holds the columns of pradomix_par that are passed on per species, in the table's order. The
  // last four columns are left out because they are set once for the whole community. The int
  // fields matter for choosing the overload of put.
  struct par {
    double mortsapling, mortbasic, lls, rls;
    int lifespan;
    double wue, nue, mindage, seedmass, germrate, emergence, of, allocsh, hwratio, fs, hmax, sla, shootroot1, srl,
        rootda, rootdb, cn;
    int nfix;
    double pmax, alpha, lightextk;
  };
  const par pars[3] = {
      {0.3, 0.05, 0.5, 1.0, 20, 3.0, 40, 0.5, 2.0, 0.8, 10, 0.5, 0.6, 50, 0.5, 60, 0.25, 1.2, 150, 0.8, 0.35, 20, 0,
       25, 0.05, 0.5},
      {0.35, 0.05, 0.4, 0.8, 2, 2.5, 35, 0.6, 0.6, 0.7, 12, 0.5, 0.5, 40, 0.5, 30, 0.3, 1.0, 120, 0.7, 0.35, 15, 1,
       22, 0.05, 0.6},
      {0.3, 0.04, 0.6, 1.2, 1, 3.2, 42, 0.7, 1.8, 0.8, 10, 0.5, 0.6, 55, 0.5, 80, 0.22, 1.3, 140, 0.8, 0.36, 22, 0,
       24, 0.05, 0.5}};
  for (int k = 0; k < 3; ++k) {
    const par& q = pars[k];
    want.push_back(call("setSeedMort", k, q.mortsapling));
    want.push_back(call("setBasicMortality", k, q.mortbasic));
    want.push_back(call("setLeafLifeSpan", k, q.lls));
    want.push_back(call("setRootLifeSpan", k, q.rls));
    want.push_back(call("setLifeSpan", k, q.lifespan));
    want.push_back(call("setWaterUseEfficiency", k, q.wue));
    want.push_back(call("setNitrogenUseEfficiency", k, q.nue));
    want.push_back(call("setReproduceMinSize", k, q.mindage));
    // The conversions have to be written with the same arithmetic as the crop uses: dividing by
    // 1000000 instead could change the last digit and with it the logged text.
    want.push_back(call("setSeedInvestPerTree", k, q.seedmass * 0.000001));
    want.push_back(call("setGerminationRate", k, q.germrate));
    want.push_back(call("setEmergenceTime", k, q.emergence));
    want.push_back(call("setOverlappingFactor", k, q.of));
    want.push_back(call("setAllocationRate", k, q.allocsh));
    want.push_back(call("setHeightDiameterRelation", k, q.hwratio, 1.0));
    want.push_back(call("setFormFactorDiameterRelation", k, q.fs));
    // The table's hmax is divided by 100, so 60 is passed as 0.6; sla goes the other way, 0.25
    // being passed as 25.
    want.push_back(call("setMaxHeight", k, q.hmax / 100));
    want.push_back(call("setLAIDiameterRelation", k, q.sla * 100));
    want.push_back(call("setShootRootRelation", k, q.shootroot1, 1.0));
    want.push_back(call("setSpecificRootLength", k, q.srl));
    want.push_back(call("setRootDepthShootRelation", k, q.rootda * std::pow(10.0, 6 * q.rootdb - 2), q.rootdb));
    want.push_back(call("setCNShootPFT", k, q.cn));
    want.push_back(call("setNitrogenFixing", k, q.nfix));
    want.push_back(call("setMaxPhotosynthesis", k, q.pmax));
    want.push_back(call("setAlpha", k, q.alpha));
    want.push_back(call("setLightExtinctionCoefficient", k, q.lightextk));
  }
  EXPECT_NEAR(0.8 * std::pow(10.0, 6 * 0.35 - 2), 1.00714, 1e-5);  // rootda x 10^0.1
  want.push_back(call("setSoilDepth", 0.3));  // three layers / 10
  want.push_back(call("setClimateModules", 1, 1, 1, 1, 1, 1));
  // The community parameters come from the last species' row.
  want.push_back(call("setEstablishMinSize", 4.0 / 100));
  want.push_back(call("setGrowthRespiration", 0.35));
  // The daily rate is multiplied up to a year, 0.04 x 365 = 14.6, in keeping with the time step of
  // 1/365 set below.
  want.push_back(call("setMaintenanceRespiration", 0.04 * 365));
  want.push_back(call("setLightTransmission", 0.3));
  want.push_back(call("setSizeClass", 0.05));
  want.push_back(call("setHeightLayerWidth", 0.01));
  want.push_back(call("setSimulationArea", 1.0));
  want.push_back(call("setPatchSize", 1.0));
  want.push_back(call("setRandomInit", 0, 0));
  want.push_back(call("init"));
  want.push_back(call("setTimeEnd", 999999.0));
  want.push_back(call("setTimeStep", 1.0 / 365));
  for (int pass = 0; pass <= 2; ++pass) {  // ks.tag + 1 passes, all with the sowing day
    want.push_back(call("setTemperature", 2, 0.0));
    want.push_back(call("setIrradiance", 2, 0.0, 12.0));
    want.push_back(call("setPrecipitation", 2, 0.0));
    want.push_back(call("setPotentialEvapoTranspiration", 2, 0.0));
  }
  // Each species gets its share of the summed abundance in percent: 1 of 4 is 25 and 2 of 4 is 50.
  want.push_back(call("setSeedPoolNumber", 0, 25.0));
  want.push_back(call("setSeedPoolNumber", 1, 25.0));
  want.push_back(call("setSeedPoolNumber", 2, 50.0));
  EXPECT_EQ(log(), want);

  EXPECT_EQ(p.n_species, 3);
  // The short name is the first four characters of the alias LOLPER; the debug sheet builds its
  // column titles from it.
  EXPECT_EQ(p.species[1].aka, "LOLP");
  EXPECT_EQ(p.species[3].name, "Festuca pratensis");
  // Cover stays at -99 until a first day has been calculated.
  EXPECT_EQ(p.species[1].cover, -99);
  EXPECT_EQ(p.cnr_root, 25);
  EXPECT_EQ(p.pdx_day, 1);  // the first day hands over the sowing day
  EXPECT_EQ(cur_crop, &p);
}

TEST_F(Pradomix, EveryEntryPointIsBoundToItsExactType) {
  load_grassland_lib(GORVO_PRADOMIX_STANDIN);
  int bound = 0;
// The list macro expands this once per entry point, so the sum counts the pointers that were
// filled. An entry point added to the list is covered without a change here.
#define PDX_ENTRY(name, result, args, called) bound += pdx.name != nullptr;
  PDX_ENTRY_POINTS
#undef PDX_ENTRY
  EXPECT_EQ(bound, pdx_entry_count);
}

TEST_F(Pradomix, AnExtraSpeciesCountFromTheLibraryDoesNotOverrun) {
  setenv("GORVO_PDX_PFT_EXTRA", "5", 1);
  pdxplantobj& p = sow();
  // Three species plus slot 0, since species are numbered from 1. The size follows the rows of the
  // table and not the count the library reports.
  EXPECT_EQ(p.species.size(), 4u);
  EXPECT_DOUBLE_EQ(p.species[3].abundance, 50);
}

TEST_F(Pradomix, APopulationWithoutSpeciesEndsTheRunBeforeAnyLibraryCall) {
  try {
    sow(800);
    // FAIL() returns from the test and throws nothing, so the handler below sees only the
    // program's end.
    FAIL() << "no end";
  } catch (const program_end& e) {
    EXPECT_NE(e.text.find("GVE  5"), std::string::npos) << e.text;
    EXPECT_NE(e.text.find("800"), std::string::npos) << e.text;
  }
  ASSERT_FALSE(env.dialogs().log().empty());
  EXPECT_EQ(env.dialogs().log().front().caption, "Error");
  EXPECT_EQ(env.dialogs().log().front().text, "no pradomix parameters found");
  // An empty log shows that the species are checked before the library is asked for anything, and
  // the null crop that nothing half-built is left behind.
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(cur_crop, nullptr);
}

TEST_F(Pradomix, AbundancesSummingToZeroAreRefused) {
  // The shares are abundances divided by their sum, so a sum of zero has no valid result and has
  // to end the run.
  env.exec("update pdx_crop set abundance = 0");
  EXPECT_THROW(sow(), program_end);
}

TEST_F(Pradomix, ARootLitterKindMissingFromTheKindsIsFatal6) {
  // Kind 999 has no row in GVOOPSPA, so the C/N ratio needed to book the root litter cannot be
  // found.
  env.exec("update pradomix_poplist set litter_root = 999");
  try {
    sow();
    FAIL() << "no end";
  } catch (const program_end& e) {
    EXPECT_NE(e.text.find("GVE  6"), std::string::npos) << e.text;
  }
}

TEST_F(Pradomix, AMissingLibraryEndsTheRunWithItsPathAndMakesNoCrop) {
  const std::string missing = env.path("nowhere/forpradomix.so");
  // Replaces the path from the set-up. This still takes effect because the library is loaded only
  // when the crop is made.
  setenv("GORVO_PRADOMIX", missing.c_str(), 1);
  try {
    sow();
    FAIL() << "no end";
  } catch (const program_end& e) {
    EXPECT_NE(e.text.find(" GVE  1:  error opening file / file not found "), std::string::npos) << e.text;
    EXPECT_NE(e.text.find(missing), std::string::npos) << e.text;
  }
  ASSERT_FALSE(env.dialogs().log().empty());
  EXPECT_EQ(env.dialogs().log().front().caption, "DLL konnte nicht geladen werden.");
  EXPECT_EQ(env.dialogs().log().front().text, "PRADOMIX error");
  EXPECT_EQ(cur_crop, nullptr);
  EXPECT_TRUE(log().empty());
}

TEST_F(Pradomix, TheLibraryPathIsTheEnvironmentsOrBesideTheProgram) {
  EXPECT_EQ(pradomix_library_path(), GORVO_PRADOMIX_STANDIN);
  unsetenv("GORVO_PRADOMIX");
  // The program directory is global, so it is put back for the tests that follow.
  const std::string old = program_directory();
  set_program_directory("/opt/gorvo/bin");
  EXPECT_EQ(pradomix_library_path(), "/opt/gorvo/bin/forpradomix.so");
  set_program_directory(old);
}

// ---- the day --------------------------------------------------------------------------------

TEST_F(Pradomix, DayLengthFollowsForsythe) {
  EXPECT_NEAR(forsythe_day_length(172, 52.3), 16.7933, 1e-4);
  // The period of the formula is about 365.3 days: a day index past the
  // year's end goes on along the curve.
  EXPECT_NEAR(forsythe_day_length(172 + 365, 52.3), forsythe_day_length(172, 52.3), 0.02);
}

TEST_F(Pradomix, TheDayHandsOverWeatherAndSoilAndStepsTheLibrary) {
  pdxplantobj& p = sow();
  // Drops the set-up's calls, so that the log begins with those of the day.
  clear_log();
  sysstat& s = state();
  s.entz[1] = 0.5;  // the soil evaporation taken from layer 1 before the crop
  // Below the 1 that is held back: 0.4 - 1 would be negative, so the library is given 0.
  s.ks.nin[2] = 0.4;
  // The move is made by hand because next_day() would clear the evaporation just entered in
  // entz[1].
  next_day_of(s);
  p.grow_day(s, nullptr);
  const std::vector<std::string> l = log();
  // The day index is 2 although ks.tag is already 3: the index starts one behind the sowing day
  // and is raised by one per day. The latitude is 0.
  const double hours = forsythe_day_length(2, 0.0);
  std::vector<std::string> want = {
      call("setPrecipitation", 2, 2.0), call("setIrradiance", 2, 10 * 100 * 100 * 100 * 4.452 / 86400 * 0.5, hours),
      call("setTemperature", 2, 15.0), call("setPotentialEvapoTranspiration", 2, 3.0)};
  // Layer 1 has 25 less the 0.5 already evaporated; the others are untouched.
  const double water[3] = {24.5, 25, 25};
  const double nitrate[3] = {9, 0, 9};  // nitrate less 1, never below 0
  for (int j = 0; j < 3; ++j) {
    want.push_back(call("setSoilWater", water[j], j));
    want.push_back(call("setPWP", 11.0 + j, j));
    want.push_back(call("setFC", 31.0 + j, j));
    want.push_back(call("setSoilNitrogen", nitrate[j], j));
  }
  want.push_back(call("getCurrentTime"));
  want.push_back(call("step", 0.0));
  // Guards the iterator arithmetic in the next comparison. Only the beginning of the log is
  // compared, as the reading of the results follows after step.
  ASSERT_GE(l.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + static_cast<long>(want.size())), want);
  EXPECT_EQ(l.back(), "getNShoot");

  // The day index runs on across the year's end.
  for (int d = 4; d <= 367; ++d) next_day(p);
  // The loop adds 364 days to day 3, which gives 367, or day 2 of 2002. The library's index does
  // not start again with the year: 1 + 1 + 364 = 366.
  EXPECT_EQ(s.ks.tag, 2);
  EXPECT_EQ(s.ks.jahr, 2002);
  EXPECT_EQ(p.pdx_day, 366);
}

TEST_F(Pradomix, StandValuesAreBookedWithinTheirLimits) {
  // Fixes the library's answers at values outside the limits. A cover of 1.3 is cut to 1, and a
  // rooting depth of 0.04, less than one layer of 0.1, still counts as one layer.
  setenv("GORVO_PDX_FIX", "cover=1.3;rooting=0.04;height=150", 1);
  pdxplantobj& p = sow();
  clear_log();
  next_day(p);
  sysstat& s = state();
  EXPECT_EQ(s.ks.wutief, 1);
  EXPECT_EQ(s.ks.bedgrd, 1);
  EXPECT_EQ(s.ks.bestho, 150);
  // Uses the limited cover: 100 x 0.2 x 1 = 20, where 1.3 would have given 26.
  EXPECT_DOUBLE_EQ(p.int_cap, 100 * 0.2 * 1);
  // Counts the calls by prefix, whatever their index, so a request for a second layer would be
  // noticed. With one rooted layer only index 0 is asked for.
  int below = 0;
  for (const std::string& line : log())
    if (line.rfind("getC_BGLitter", 0) == 0) {
      ++below;
      EXPECT_EQ(line, "getC_BGLitter 0");
    }
  EXPECT_EQ(below, 1);
  // On a day without a cut the yields carry -99, while the nitrogen field carries the stand's
  // total.
  EXPECT_EQ(p.hrec.dm_yld_mp, -99);
  EXPECT_EQ(p.hrec.yld_x1, -99);
  EXPECT_EQ(p.hrec.n_yld_mp, p.n_total);
}

TEST_F(Pradomix, RootingIsLimitedToTheSoilLayers) {
  // A depth of 0.9 would be nine layers of 0.1, but the profile has three.
  setenv("GORVO_PDX_FIX", "rooting=0.9", 1);
  pdxplantobj& p = sow();
  next_day(p);
  EXPECT_EQ(state().ks.wutief, 3);
}

TEST_F(Pradomix, FiveResultRowsPerSpeciesAndDayWithIsoDates) {
  pdxplantobj& p = sow();
  next_day(p);
  next_day(p);
  // Held until the year or the crop ends.
  EXPECT_EQ(env.db().query_value("select count(*) from pdx_simres")->integer(), 0);
  // Closing the crop writes the rows held in memory; until then the table is empty.
  p.pdx_plant_close();
  auto c = env.db().query("select datum, count(*), count(distinct var_code), count(distinct art_id) "
                          "from pdx_simres group by datum order by datum");
  std::vector<std::string> days;
  while (c.next()) {
    days.push_back(c.as_string(0));
    // Five variables for each of three species make 15 rows a day. The sowing day itself has none,
    // so the dates begin with 3 January.
    EXPECT_EQ(c.as_int(1), 15);
    EXPECT_EQ(c.as_int(2), 5);
    EXPECT_EQ(c.as_int(3), 3);
  }
  EXPECT_EQ(days, (std::vector<std::string>{"2001-01-03", "2001-01-04"}));
  auto v = env.db().query_value("select wert from pdx_simres where art_id = 13 and var_code = 1 and "
                                "datum = '2001-01-04'");
  ASSERT_TRUE(v.has_value());
  EXPECT_DOUBLE_EQ(v->real(), p.species[3].cover);
  // A new sowing empties the table.
  reset_crop_interface();
  state().ks.pnr = 0;
  sow();
  EXPECT_EQ(env.db().query_value("select count(*) from pdx_simres")->integer(), 0);
}

// The day's rows reach the table in one transaction on the year's last day,
// and those of the days after it when the crop goes or a fatal error ends
// the run.
TEST_F(Pradomix, RowsAreWrittenAtTheYearEndAndWhenTheRunEnds) {
  pdxplantobj& p = sow();
  auto rows = [&] { return env.db().query_value("select count(*) from pdx_simres")->integer(); };
  // Day 363 is set after sowing, so the next two days are 364 and 365, the last of 2001.
  state().ks.tag = 363;
  next_day(p);  // 30.12.
  EXPECT_EQ(rows(), 0);
  next_day(p);  // 31.12.
  EXPECT_EQ(rows(), 2 * 15);
  // The rows have to be dropped once written, or the next write would store them a second time.
  EXPECT_TRUE(p.held_rows.empty());
  next_day(p);  // 1.1. of the next year
  EXPECT_EQ(rows(), 2 * 15);
  ASSERT_TRUE(on_fatal_commit);
  // The hook that a fatal error would run is called directly, so the test can go on afterwards.
  // The later count of 4 x 15 also shows that the rows written here are not written again.
  on_fatal_commit();
  EXPECT_EQ(rows(), 3 * 15);
  next_day(p);
  reset_crop_interface();  // the crop goes without its close
  EXPECT_EQ(rows(), 4 * 15);
  EXPECT_EQ(env.db().query_value("select max(datum) from pdx_simres")->text(), "2002-01-02");
}

TEST_F(Pradomix, LitterGoesToTheMulchAndTheFreshOrganicMatter) {
  pdxplantobj& p = sow();
  sysstat& s = state();
  s.opsfra = 1;
  s.ks.ops[1].kind = 701;
  s.ks.ops[1].amount[1] = 10;
  s.new_ops = false;
  // Set to zero so that the nitrogen found afterwards comes from this day's litter alone.
  s.oDng_n = 0;
  next_day(p);
  ASSERT_EQ(mulch_adds().size(), 2u);
  EXPECT_EQ(mulch_adds()[0].first, 702);
  EXPECT_EQ(mulch_adds()[1].first, 703);
  // The total litter less the green and straw parts given to the mulch leaves the root litter,
  // which is spread evenly over the three layers.
  const double below = p.litter_c - mulch_adds()[0].second - mulch_adds()[1].second;
  ASSERT_GT(below, 0);
  // It joins the fraction of its kind.
  EXPECT_NEAR(s.ks.ops[1].amount[1], 10 + below / 3, 1e-9);
  EXPECT_NEAR(s.ks.ops[1].amount[3], below / 3, 1e-9);
  EXPECT_EQ(s.opsfra, 1);
  EXPECT_FALSE(s.new_ops);
  // The nitrogen follows from the C/N ratio of the roots, 25: a carbon amount of 50 would bring 2.
  EXPECT_NEAR(s.oDng_n, below / 25, 1e-12);

  // Without a fraction of its kind it opens the next one.
  s.ks.ops[1].kind = 1;
  s.opsfra = 2;
  s.ks.ops[2].kind = 1;
  s.ks.ops[3].kind = 0;
  s.ks.ops[3].amount[5] = 7;  // a stale value in the free slot
  next_day(p);
  EXPECT_EQ(s.opsfra, 3);
  EXPECT_EQ(s.ks.ops[3].kind, 701);
  // Layer 5 lies below the profile and gets no litter, so only clearing the slot when it is opened
  // can remove the 7.
  EXPECT_EQ(s.ks.ops[3].amount[5], 0);
  EXPECT_TRUE(s.new_ops);

  // With six fractions of other kinds one is dropped and the litter takes number 6.
  s.opsfra = 6;
  for (int f = 1; f <= 6; ++f) {
    s.ks.ops[f].kind = 1;
    s.ks.ops[f].amount = SAEULE{};
    s.ks.ops[f].amount[1] = 100.0 * f;
  }
  next_day(p);
  EXPECT_EQ(s.opsfra, 6);
  EXPECT_EQ(s.ks.ops[6].kind, 701);
  EXPECT_TRUE(s.new_ops);
}

TEST_F(Pradomix, UptakeIsBookedPerLayer) {
  pdxplantobj& p = sow();
  // Growth is run for a month so that there is an uptake to measure. entz then holds the last
  // day's uptake only, which is why its sum can equal that day's transpiration.
  for (int d = 0; d < 30; ++d) next_day(p);
  sysstat& s = state();
  double entz = 0;
  for (int j = 1; j <= 3; ++j) entz += s.entz[j];
  EXPECT_GT(s.nupt, 0);
  EXPECT_GT(entz, 0);
  EXPECT_DOUBLE_EQ(s.wett.trans, entz);
  EXPECT_GT(s.ks.kumpflent, 0);
}

// ---- cut ----------------------------------------------------------------------------------------

TEST_F(Pradomix, ACutTakesTheBiomassAboveTenCentimetres) {
  // The share is the part of the height above 10: (40 - 10) / 40 = 0.75. A stand of 8 lies wholly
  // below the cut and yields 0, and a height of 0 must give 0 as well, not a division by zero.
  for (auto [height, share] : {std::pair<const char*, double>{"40", 0.75}, {"8", 0.0}, {"0", 0.0}}) {
    SCOPED_TRACE(height);
    setenv("GORVO_PDX_FIX", (std::string("height=") + height).c_str(), 1);
    reset_crop_interface();
    state().ks.pnr = 0;
    mulch = std::make_unique<mulch_layer>();
    pdxplantobj& p = sow();
    next_day(p);
    clear_log();
    // The first cut is there for its log alone. Reading the biomass here would add a call of the
    // test's own, so the amounts are checked on a second cut.
    p.residues(state(), true);
    const std::vector<std::string> l = log();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[1], "setDisturbanceModuls 0 0 1");
    EXPECT_EQ(l[2], call("setLogMinimum", 10.0));
    mulch = std::make_unique<mulch_layer>();
    // Read immediately before the second cut, so the yield is compared with the biomass that this
    // cut finds.
    const double biomass = pdx.getBiomass();
    p.residues(state(), true);
    EXPECT_NEAR(p.hrec.dm_yld_mp, share * biomass, 1e-15);
    // The green litter is booked even when the yield is 0, then with an amount of 0.
    ASSERT_EQ(mulch_adds().size(), 1u);
    EXPECT_EQ(mulch_adds()[0].first, 702);
    EXPECT_NEAR(mulch_adds()[0].second, 0.33 * p.hrec.dm_yld_mp, 1e-18);
    mulch = std::make_unique<mulch_layer>();
    // Without the flag nothing goes to the mulch, which was renewed just before to make this
    // visible.
    p.residues(state(), false);
    EXPECT_TRUE(mulch_adds().empty());
    // The next day reports no cut.
    next_day(p);
    EXPECT_EQ(p.hrec.dm_yld_mp, -99);
  }
}

// ---- debug sheet --------------------------------------------------------------------------------

TEST_F(Pradomix, TheDebugSheetHasTitlesAndOneRowADay) {
  // The sheet has to be chosen and started before sowing, so that the crop finds it ready when it
  // writes its titles.
  prmdlgf.dbg_table = "PDX";
  xla.start();
  pdxplantobj& p = sow();
  next_day(p);
  const auto& b = xla.book();
  EXPECT_EQ(b.text_at(0, 0, 0), "DATE");
  EXPECT_EQ(b.text_at(0, 0, 2), "C_Litter");
  EXPECT_EQ(b.text_at(0, 0, 3), "LOLP_cover");  // column 5i - 1 of species 1
  EXPECT_EQ(b.text_at(0, 0, 7), "LOLP_count");
  // The count is the last of the five columns of a species, so the next species starts directly
  // after it, in column 8 counted from 0.
  EXPECT_EQ(b.text_at(0, 0, 8), "TRIR_cover");
  EXPECT_EQ(b.text_at(0, 1, 0), "03.01.2001");
  EXPECT_EQ(b.number_at(0, 1, 1), 3);
  EXPECT_EQ(b.number_at(0, 1, 3), p.species[1].cover);
  EXPECT_EQ(b.number_at(0, 1, 4), p.species[1].bm * 10000000.0);
  // The title line and one day; this count starts at 1, unlike the row index used above.
  EXPECT_EQ(xla.xlalastline, 2);
}

}  // namespace
