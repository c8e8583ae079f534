/*
 * Checks how a crop sets itself up, either from a new sowing or from the state carried over from
 * an earlier day, and how the factory and the context-supplied crop behave. The fixture builds a
 * small in-memory world out of SQL tables, a ten-layer soil, a run state and a linked list of
 * measures. A test then hands the state and the current measure to init_plant and compares the
 * crop's fields, the state and the message list with hand-worked values. Much of that world lives
 * in globals, so the fixture tears it down before each rebuild, and tests restore by hand the
 * globals it does not cover.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crops/base_crop.h"
#include "crops/crop_daily.h"
#include "frame/crop_interface.h"
#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/message_dialog.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "platform/program_end.h"
#include "soil/soil_profile.h"
#include "soil/soil_water.h"
#include "tests/support/test_env.h"

namespace {

// The crop table and parameter set of the tests. `crop_columns` are the
// optional columns of GVOPFLAN beyond the required ones.
std::string tables_sql(const std::string& crop_columns) {
  // crop_columns is pasted straight after the last required column, so a non-empty value has to
  // begin with a comma. The parameter set row gives CZEP 0.3, XSI 0.6 and ZETB 0.5, which are the
  // values the tests expect when the crop row brings none of its own.
  return "create table GVOAPARM (ITEM_IX integer primary key, PARMSATZ text, CZEP real, XSI real, ZETB real);"
         "insert into GVOAPARM values (1, 'NORM', 0.3, 0.6, 0.5);"
         "create table GVOPFLAN (ITEM_IX integer primary key, NAME text, CEWR real, FEWR real, ART real,"
         " STEIL real, VEGDAU real, NBOK real, LNUB real, WTMAX real, WWG real, DBHMAX real, BHMAX real,"
         " MATANF real, TEMPANF real, BGMAX real, DBGMAX real, N_GEHALT real, EWR_IX real, GRD_IX real" +
         crop_columns + ");";
}

// The crop of the sowing table: VEGDAU 130, MATANF 20, TEMPANF 10, DBGMAX
// 60, BGMAX 0.9, BHMAX 80, DBHMAX 50, WWG 10, FEWR 0.2, CEWR 10, N_GEHALT 2,
// WTMAX 12, ART 1.
std::string crop_row(int item, const std::string& name, int art, const std::string& extra_values = "") {
  // The insert names no columns, so values match by position: extra_values must begin with a comma
  // and supply one value for each column in crop_columns, in the same order. A mismatch makes the
  // SQL statement fail.
  return "insert into GVOPFLAN values (" + std::to_string(item) + ", '" + name + "', 10, 0.2, " +
         std::to_string(art) + ", 3, 130, 0.6, 0.3, 12, 10, 50, 80, 20, 10, 0.9, 60, 2, 5, 6" + extra_values + ");";
}

// Rows written for these columns need six extra values in this order; NULL for CZEP and ZETB
// leaves the parameter set in force.
const std::string full_columns = ", MODELL text, CZEP real, ZETB real, LMNR real, HI real, KOP_IX real";

// Fixture that can be rebuilt in the middle of a test: calling SetUp or use_tables again gives an
// empty schedule, a zeroed state and fresh tables, so several cases can run in one test body.
class BaseCrop : public ::testing::Test {
 protected:
  // Default world: one crop, number 7, of kind 1, with LMNR 0.4, HI 0.8 and KOP_IX 3. Some tests
  // call this directly to start over.
  void SetUp() override { use_tables(full_columns, crop_row(7, "oats", 1, ", 'GORVO_S', NULL, NULL, 0.4, 0.8, 3")); }

  void use_tables(const std::string& columns, const std::string& rows) {
    // The old tables and models go first, because the globals still refer to the environment that
    // the next line replaces.
    close();
    env = std::make_unique<gorvo::test::TestEnv>(gorvo::test::TestEnv::plain, tables_sql(columns) + rows);
    aparm_tab = ado_table_open("GVOAPARM", false);
    // parmsatz is a plain pointer into aparm_tab and owns nothing, so it is valid only as long as
    // that table object lives.
    parmsatz = aparm_tab.get();
    pflan_tab = ado_table_open("GVOPFLAN", false);
    ASSERT_TRUE(pflan_tab->is_open()) << pflan_tab->open_error();
    pflan_tab->first();
    init_messages();
    ess_connex = std::make_unique<TEssGvoConnex>();

    soil_profile = std::make_unique<soilprofil>();
    // The profile is 10 deep while the crop row asks for a WTMAX of 12. This is what forces the
    // limit of 10 and the message about restricted rooting depth.
    soil_profile->layer_count = 10;
    soil_profile->profile_depth = 10;
    // Layers 11 to 20 are set to zero, so only the ten layers of the profile hold water.
    for (int i = 1; i <= 20; ++i) {
      soil_profile->fc_layer[i] = i <= 10 ? 30 : 0;
      soil_profile->pwp_layer[i] = i <= 10 ? 10 : 0;
    }

    // A zeroed state has crop number 0, which makes init_plant treat the call as a new sowing. A
    // test of a continued crop sets ks.pnr itself.
    state = sysstat{};
    state.ks.tag = 105;  // 15.04.2001
    state.ks.jahr = 2001;
    schedule = std::make_unique<mndobj>();
    // The previous schedule has just been replaced; without this reset the next add would link its
    // node to one from the old list.
    last = nullptr;
  }

  void TearDown() override { close(); }

  // Runs both before a rebuild and at the end of a test, so it has to cope with members that are
  // already empty; resetting a null smart pointer does nothing. The order matters: objects that
  // use others go first, such as the water object before the soil profile it was built from, and
  // the environment goes last, after the tables opened on it.
  void close() {
    reset_crop_interface();
    clear_crop_models();
    water_obj.reset();
    soil_profile.reset();
    pflan_tab.reset();
    // Cleared before its owner so that the global never points at a destroyed table.
    parmsatz = nullptr;
    aparm_tab.reset();
    gras_tab.reset();
    ess_connex.reset();
    msg_list.clear();
    subtext.clear();
    // A fatal error can leave this flag set, and it would carry over into the next test.
    abbruch = false;
    env.reset();
  }

  // Appends a measure (or the end marker for "ENDE") and returns it.
  Tmmtent* add(const std::string& datum, int code = 0, int qual = 0, float quan = 0, const std::string& spez = "*") {
    // Only the next links are set here, not the schedule's head, so tests pass the returned node
    // to init_plant as the current measure. In these tests code 1 or 12 is a sowing with the crop
    // number in qual and the expected uptake in quan, 2 or 9 ends the crop, and 4 is a
    // fertilisation.
    Tmmtent* n = schedule->make_node();
    n->mmt.datum = datum;
    n->mmt.code = static_cast<std::uint8_t>(code);
    n->mmt.qual = static_cast<std::uint16_t>(qual);
    n->mmt.quan = quan;
    n->mmt.spez = spez;
    if (last) last->next = n;
    last = n;
    return n;
  }

  // The sowing fixture: crop 7 sown on day 105 with 120, harvested on day 232.
  Tmmtent* sowing_schedule(const std::string& spez = "*") {
    // The harvest date 20.08.2001 is day 232, so the season lasts 232 - 105 = 127 days.
    Tmmtent* sow = add("15.04.2001", 1, 7, 120, spez);
    add("20.08.2001", 2, 0, 0);
    add("ENDE");
    return sow;
  }

  // Compares only the end of each entry, because entries carry a number in front of their text. An
  // expected text must therefore run to the very end of the message.
  bool has_message(const std::string& text) const {
    for (const std::string& m : msg_list)
      if (m.size() >= text.size() && m.compare(m.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  }

  // A fatal error arrives as a program_end exception, whose text is returned. Other exceptions
  // pass through and fail the test. A call that ends normally returns a fixed phrase, which the
  // callers' searches for an error number do not find.
  std::string fatal_text(const std::function<void()>& f) {
    try {
      f();
    } catch (const gorvo::platform::program_end& e) {
      // Cleared at once, so that a test can go on with another call after a fatal error.
      abbruch = false;
      return e.what();
    }
    return "no fatal error";
  }

  std::unique_ptr<gorvo::test::TestEnv> env;
  std::unique_ptr<mndobj> schedule;
  Tmmtent* last = nullptr;
  sysstat state{};
};

// The expected values follow from the crop row. Maturity starts at 232 - 20 = 212 and full cover
// is due on 105 + 60 = 165. Cover grows over 0.8 × 60 = 48 days, at 0.9 / 48 = 0.01875 a day, and
// declines by 0.9 / 20 = 0.045. Residues hold 120 × 0.2 + 10 = 34, and the potential uptake is 120
// + 34 = 154.
TEST_F(BaseCrop, NewSowingSetsUpTheSeasonFromTheSowingAndItsHarvest) {
  base_plantobj p;
  p.init_plant(state, sowing_schedule());
  const statrec& ks = state.ks;
  EXPECT_EQ(ks.pnr, 7);
  EXPECT_EQ(p.name, "oats");
  EXPECT_EQ(ks.veganf, 105);
  EXPECT_EQ(ks.vegend, 232);
  EXPECT_EQ(ks.matanf, 212);
  EXPECT_EQ(ks.dbgmax, 165);
  EXPECT_EQ(ks.tempanf, 115);
  EXPECT_EQ(p.dbg_full, 48);
  EXPECT_DOUBLE_EQ(p.cover_rate, 0.01875);
  EXPECT_EQ(p.dbh_full, 40);
  EXPECT_DOUBLE_EQ(p.height_rate, 1.6);
  EXPECT_DOUBLE_EQ(p.root_rate, 0.1);
  EXPECT_DOUBLE_EQ(p.cover_decline, 0.045);
  EXPECT_EQ(p.veg_days, 127);
  EXPECT_DOUBLE_EQ(p.n_ewr, 34);
  EXPECT_DOUBLE_EQ(p.n_pot, 154);
  EXPECT_EQ(p.wtmax, 10);
  EXPECT_TRUE(has_message("restricted rooting depth= 10 dm"));
  // The rest of the set-up.
  EXPECT_EQ(ks.forts, 0);
  EXPECT_FALSE(ks.besruh);
  EXPECT_FALSE(ks.legans);
  EXPECT_DOUBLE_EQ(state.fvirt, 1.0);
  EXPECT_DOUBLE_EQ(p.n_gehalt_inv, 0.5);
  EXPECT_DOUBLE_EQ(p.lmnr, 0.4);
  EXPECT_DOUBLE_EQ(p.czep, 0.3);
  EXPECT_DOUBLE_EQ(p.xsi, 0.6);
  EXPECT_EQ(p.ewr_ix, 5);
  EXPECT_EQ(p.grd_ix, 6);
  EXPECT_DOUBLE_EQ(p.hi, 0.8);
  EXPECT_DOUBLE_EQ(p.kop_ix, 3);
  EXPECT_DOUBLE_EQ(p.n_gehalt, 2);
  EXPECT_EQ(p.nlay, 10);
  EXPECT_DOUBLE_EQ(p.fc[3], 30);
  EXPECT_DOUBLE_EQ(p.pwp[3], 10);
  // With ZETB NULL in the crop row, the root distribution has to use the 0.5 of the parameter set.
  EXPECT_DOUBLE_EQ(p.root_share(1, 3), root_fraction(1, 3, 0.5));
  // -99 marks a value that has not been computed, as opposed to a real zero.
  EXPECT_DOUBLE_EQ(p.lai, -99);
  EXPECT_DOUBLE_EQ(p.dc_state, -99);
  EXPECT_DOUBLE_EQ(p.model_out, -99);
}

// A numeric spez replaces FEWR by a factor f in (1 + f) × 120 + 10. For "200" f is 0.08, which
// gives 1.08 × 120 + 10 = 139.6, while FEWR 0.2 itself gives 154.
TEST_F(BaseCrop, ThePerMilleSpezOfTheCurrentMeasureScalesThePotentialUptake) {
  struct row {
    const char* spez;
    double n_pot;
    bool message;
  };
  const row rows[] = {
      {"*", 154, false},
      {"", 154, false},
      {"200", 139.6, false},   // f = 0.2 × 0.001 × 200 / 0.5 = 0.08
      {"200,0", 139.6, false},  // a decimal comma reads as a point
      {"abc", 154, true},       // no number: FEWR, with a message
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.spez);
    // Starts each case afresh: the previous init_plant left crop 7 in the state, and a second call
    // would take it as a continued crop.
    SetUp();
    base_plantobj p;
    p.init_plant(state, sowing_schedule(r.spez));
    EXPECT_NEAR(p.n_pot, r.n_pot, 1e-9);
    EXPECT_DOUBLE_EQ(p.n_ewr, 34);  // the expected residues do not depend on spez
    EXPECT_EQ(has_message("15.04.2001: sowing spez '" + std::string(r.spez) + "' is no number; FEWR used"),
              r.message);
  }
}

// Without a harvest the season runs VEGDAU days from sowing, 105 + 130 = 235. A harvest or end of
// crop sets its own day of year, even in the following year, so vegend can be smaller than the
// sowing day: 10.03.2002 gives 69.
TEST_F(BaseCrop, TheEndOfTheSeasonComesFromTheNextHarvestOrTermination) {
  struct row {
    const char* name;
    int crop;
    const char* end_date;
    int end_code;
    int vegend;
    int forts;
  };
  const row rows[] = {
      {"end marker", 7, nullptr, 0, 105 + 130, 0},
      {"termination: its date does not count", 7, "01.06.2001", 0, 235, 0},
      {"harvest of the same year", 7, "20.08.2001", 2, 232, 0},
      {"end of crop in the next year", 7, "10.03.2002", 9, 69, 0},
      // Crop 12 ending in its sowing year has passed winter already.
      {"crop 12, same year", 12, "20.08.2001", 2, 232, 1},
      {"crop 12, next year", 12, "20.07.2002", 2, 201, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    use_tables(full_columns, crop_row(r.crop, "crop", r.crop == 12 ? 2 : 1, ", 'GORVO_S', NULL, NULL, 0.4, 0, 0"));
    Tmmtent* sow = add("15.04.2001", 1, r.crop, 120);
    add("01.05.2001", 4, 1, 60);  // fertiliser: not an end
    if (r.end_date) add(r.end_date, r.end_code);
    add("ENDE");
    base_plantobj p;
    p.init_plant(state, sow);
    EXPECT_EQ(state.ks.vegend, r.vegend);
    // MATANF 20 is counted back from whichever end was found.
    EXPECT_EQ(state.ks.matanf, r.vegend - 20);
    EXPECT_EQ(state.ks.forts, r.forts);
    EXPECT_EQ(state.ks.besruh, r.forts == 1);
  }
}

TEST_F(BaseCrop, TheSowingIsFoundFromTheCurrentMeasureOn) {
  Tmmtent* first = add("15.04.2001", 4, 1, 60, "77");  // the current measure: its spez counts
  // Code 12 counts as a sowing too. Crop number and expected uptake come from this node, although
  // the spez is taken from the measure before it.
  add("15.04.2001", 12, 7, 100);
  add("ENDE");
  base_plantobj p;
  p.init_plant(state, first);
  EXPECT_EQ(state.ks.pnr, 7);
  EXPECT_DOUBLE_EQ(p.n_ewr, 100 * 0.2 + 10);
  // f = 0.2 × 0.001 × 77 / 0.5
  EXPECT_NEAR(p.n_pot, (1 + 0.0308) * 100 + 10, 1e-9);
  EXPECT_EQ(state.ks.vegend, 105 + 130);
}

// Three ways to fail share fatal error 5: a list without a sowing, no list at all, and a sown crop
// missing from the table. The part of the text after the error number tells them apart.
TEST_F(BaseCrop, SowingWithoutSowingMeasureOrCropRowIsFatal5) {
  // Only a fertilisation ahead.
  Tmmtent* fert = add("15.04.2001", 4, 1, 60);
  add("ENDE");
  base_plantobj p;
  std::string t = fatal_text([&] { p.init_plant(state, fert); });
  EXPECT_NE(t.find("GVE  5:  error reading crop parameters   no sowing measure from 15.04.2001 on"),
            std::string::npos)
      << t;
  EXPECT_TRUE(has_message("Fehler beim Lesen der Pflanzenparameter !"));

  // No measure left at all.
  SetUp();
  base_plantobj q;
  t = fatal_text([&] { q.init_plant(state, nullptr); });
  EXPECT_NE(t.find("GVE  5:"), std::string::npos) << t;

  // The sown crop is not in the table.
  SetUp();
  Tmmtent* sow = add("15.04.2001", 1, 8, 100);
  add("ENDE");
  base_plantobj r;
  t = fatal_text([&] { r.init_plant(state, sow); });
  EXPECT_NE(t.find("GVE  5:  error reading crop parameters   crop 8 not in GVOPFLAN"), std::string::npos) << t;
  EXPECT_TRUE(has_message("Fehler beim Lesen der Pflanzenparameter !"));
}

// A crop number already in the state makes init_plant continue that crop: it needs no measure,
// rereads the parameters from the table and leaves season and canopy as stored.
TEST_F(BaseCrop, ContinuedCropReadsItsRowAndKeepsTheStoredCanopy) {
  use_tables(full_columns, crop_row(1, "wheat", 1, ", 'GORVO_S', 0.5, NULL, 0.4, 0.8, 3") +
                               crop_row(2, "rye", 2, ", 'GORVO_S', NULL, NULL, 0.4, 0.8, 3"));
  statrec& ks = state.ks;
  ks.pnr = 1;
  ks.tag = 0;  // the state of 31 December
  ks.veganf = 100;
  ks.vegend = 200;
  ks.kumpflent = 42;
  ks.bestho = 50;
  ks.bedgrd = 0.6;
  ks.forts = 1;
  base_plantobj p;
  p.init_plant(state, nullptr);
  EXPECT_TRUE(ks.besruh);
  EXPECT_EQ(p.name, "wheat");
  EXPECT_DOUBLE_EQ(p.n_upt_crop, 42);
  EXPECT_DOUBLE_EQ(p.czep, 0.5);
  EXPECT_TRUE(has_message("CZEP aus GVOPFLAN"));
  // Interception capacity is height × cover × CZEP, here 15, and it uses the crop row's own CZEP
  // of 0.5 rather than the 0.3 of the parameter set.
  EXPECT_DOUBLE_EQ(p.int_cap, 50 * 0.6 * 0.5);
  EXPECT_DOUBLE_EQ(p.cover_decline, 0.045);
  EXPECT_DOUBLE_EQ(p.cover_rate, 0.01875);
  EXPECT_EQ(p.veg_days, 100);
  EXPECT_EQ(p.wtmax, 10);
  EXPECT_DOUBLE_EQ(p.lmnr, 0);  // not read for a continued crop
  EXPECT_EQ(ks.pnr, 1);
  EXPECT_EQ(ks.veganf, 100);  // the season stays as stored
  EXPECT_DOUBLE_EQ(ks.bedgrd, 0.6);
  // Crop 1: the season curve with period VEGDAU (130) and steepness STEIL (3).
  const double x = (2.0 * (200 - 100) / 130 - 1) * 3;
  // Worked through: x = (200 / 130 - 1) × 3 = 1.615, tanh(x) = 0.924, divided by tanh(3) = 0.995
  // gives 0.9285, and (0.9285 + 1) / 2 = 0.9643.
  EXPECT_NEAR(state.fvirt, (std::tanh(x) / std::tanh(3.0) + 1) / 2, 1e-12);
  EXPECT_NEAR(state.fvirt, 0.964272, 1e-6);

  // Crop 2 resting on day 0 keeps fvirt 1.
  ks = statrec{};
  ks.pnr = 2;
  ks.forts = 1;
  ks.veganf = 100;
  ks.vegend = 200;
  base_plantobj q;
  q.init_plant(state, nullptr);
  EXPECT_DOUBLE_EQ(state.fvirt, 1.0);
  // ... but computes it when it grows.
  ks.tag = 150;
  // Cleared by hand, since the state is reused from the call before and a crop still marked as
  // resting would not show the growing case.
  ks.besruh = false;
  base_plantobj r;
  r.init_plant(state, nullptr);
  EXPECT_NEAR(state.fvirt, 0.964272, 1e-6);
  EXPECT_EQ(r.veg_days, -99);

  // A stored crop the table lacks.
  ks.pnr = 9;
  base_plantobj s;
  const std::string t = fatal_text([&] { s.init_plant(state, nullptr); });
  EXPECT_NE(t.find("GVE  5:  error reading crop parameters   crop 9 not in GVOPFLAN"), std::string::npos) << t;
}

// The message appears only when the row's value differs from the parameter set; a column holding
// the same number stays silent, just like a missing column or a NULL.
TEST_F(BaseCrop, CzepAndZetbOfTheCropRowReplaceTheParameterSetOnlyWhenGiven) {
  struct row {
    const char* name;
    std::string columns;
    std::string values;
    double czep, zetb;
    bool czep_msg, zetb_msg;
  };
  const row rows[] = {
      {"columns absent", "", "", 0.3, 0.5, false, false},
      {"null values", ", CZEP real, ZETB real", ", NULL, NULL", 0.3, 0.5, false, false},
      {"equal values", ", CZEP real, ZETB real", ", 0.3, 0.5", 0.3, 0.5, false, false},
      {"own values", ", CZEP real, ZETB real", ", 0.45, -0.2", 0.45, -0.2, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    use_tables(r.columns, crop_row(7, "oats", 1, r.values));
    base_plantobj p;
    p.init_plant(state, sowing_schedule());
    EXPECT_DOUBLE_EQ(p.czep, r.czep);
    // The crop's ZETB is checked through its effect, by comparing a root share with the one
    // computed directly from the expected value.
    EXPECT_DOUBLE_EQ(p.root_share(2, 4), root_fraction(2, 4, r.zetb));
    EXPECT_EQ(has_message("CZEP aus GVOPFLAN"), r.czep_msg);
    EXPECT_EQ(has_message("crop specific ZETB value "), r.zetb_msg);
  }
}

TEST_F(BaseCrop, LmnrHiAndModellColumns) {
  // No optional column at all: LMNR 0.25, no by-product, the standard model.
  use_tables("", crop_row(7, "oats", 1));
  base_plantobj p;
  p.init_plant(state, sowing_schedule());
  EXPECT_DOUBLE_EQ(p.lmnr, 0.25);
  EXPECT_DOUBLE_EQ(p.hi, 0);
  EXPECT_DOUBLE_EQ(p.kop_ix, 0);
  // The row does hold an N_GEHALT of 2, but without an HI column the crop's field stays 0.
  EXPECT_DOUBLE_EQ(p.n_gehalt, 0);
  EXPECT_EQ(p.matanf, 20);

  // A Null LMNR reads as 0.
  use_tables(", LMNR real", crop_row(7, "oats", 1, ", NULL"));
  base_plantobj q;
  q.init_plant(state, sowing_schedule());
  // A column that exists but is NULL differs from an absent one, which gives 0.25.
  EXPECT_DOUBLE_EQ(q.lmnr, 0);
}

// The blanks around the model name test that it is trimmed or otherwise makes no difference here.
// With maturity one day long, cover falls by 0.9 / 1 = 0.9 a day and starts to fall on 232 - 1 =
// 231, while the growth rates equal those of the standard model.
TEST_F(BaseCrop, OtherModelsStartMaturityOneDayBeforeTheEndButGrowAtTheirRates) {
  use_tables(full_columns, crop_row(7, "clover", 3, ", ' GORVO_T ', NULL, NULL, 0.4, 0, 0"));
  base_plantobj p;
  p.init_plant(state, sowing_schedule());
  EXPECT_EQ(p.matanf, 1);
  EXPECT_EQ(state.ks.matanf, 231);
  EXPECT_DOUBLE_EQ(p.cover_decline, 0.9);
  EXPECT_EQ(p.dbg_full, 48);
  EXPECT_DOUBLE_EQ(p.cover_rate, 0.01875);
  EXPECT_DOUBLE_EQ(p.height_rate, 1.6);
  EXPECT_DOUBLE_EQ(p.root_rate, 0.1);
  EXPECT_EQ(state.ks.dbgmax, 165);
  EXPECT_TRUE(state.ks.legans);  // kind 3
  EXPECT_EQ(p.veg_days, 127);
}

// Kind 2 keeps -99, so code reading veg_days has to expect the unset marker. Kinds 3 and 4 are the
// ones that set legans.
TEST_F(BaseCrop, VegetationDaysByCropKind) {
  const struct {
    int art;
    int veg_days;
    bool legans;
  } rows[] = {{1, 127, false}, {2, -99, false}, {3, 127, true}, {4, 265, true}, {5, 265, false}, {6, 0, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.art);
    use_tables(full_columns, crop_row(7, "crop", r.art, ", 'GORVO_S', NULL, NULL, 0.4, 0, 0"));
    base_plantobj p;
    p.init_plant(state, sowing_schedule());
    EXPECT_EQ(p.veg_days, r.veg_days);
    EXPECT_EQ(state.ks.legans, r.legans);
  }
}

TEST_F(BaseCrop, PaddyRiceFloodsTheSoilOtherCropsFollowTheLysimeterSwitch) {
  struct row {
    const char* name;
    bool lysimeter_on;
    bool pond;
  };
  const row rows[] = {{"paddy_rice", false, true}, {"oats", true, true}, {"oats", false, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + (r.lysimeter_on ? " lysimeter" : ""));
    use_tables(full_columns, crop_row(7, r.name, 1, ", 'GORVO_S', NULL, NULL, 0.4, 0, 0"));
    // Built with the opposite of the expected pond value as last argument, so the expectation does
    // not merely repeat what was passed in.
    water_obj = std::make_unique<BWTVSS>(*soil_profile, water_parms{}, state.ks, "KoGl", !r.pond);
    lysimeter = r.lysimeter_on;
    base_plantobj p;
    p.init_plant(state, sowing_schedule());
    EXPECT_EQ(water_obj->pond, r.pond);
    last = nullptr;
  }
  // The switch is a global that close() does not touch; left on, it would change later tests.
  lysimeter = false;
}

// Values from an earlier harvest must not show up in the new crop's record, so the yields are set
// to -99 on sowing. yld_x1 and n_yield are the exceptions and keep what they held.
TEST_F(BaseCrop, HarvestRecordIsPresetExceptTheFirstExtraValueAndTheOfftake) {
  harvest_rec = harvest_data{};
  harvest_rec.harvested = true;
  harvest_rec.yld_x1 = 7;
  harvest_rec.n_yield = 120;
  harvest_rec.dm_yld_mp = 55;
  base_plantobj p;
  p.init_plant(state, sowing_schedule());
  EXPECT_FALSE(harvest_rec.harvested);
  EXPECT_DOUBLE_EQ(harvest_rec.yld_x1, 7);
  EXPECT_DOUBLE_EQ(harvest_rec.n_yield, 120);
  for (double v : {harvest_rec.dm_yld_mp, harvest_rec.dm_yld_byp, harvest_rec.yld_x2, harvest_rec.yld_x3,
                   harvest_rec.c_yld_mp, harvest_rec.c_yld_byp, harvest_rec.n_yld_mp, harvest_rec.n_yld_byp,
                   harvest_rec.nat_yld_byp, harvest_rec.nat_yld_mp})
    EXPECT_DOUBLE_EQ(v, -99);
  // The record is global and outlives the fixture, so the test empties it itself.
  harvest_rec = harvest_data{};
}

TEST_F(BaseCrop, YieldsAHarvestWithoutByproductDoesNotComputeStayUnset) {
  // HI 0: the harvest fills only the fresh yields and the N offtake.
  use_tables(full_columns, crop_row(7, "oats", 1, ", 'GORVO_S', NULL, NULL, 0.4, 0, 0") +
                               "create table GVOOPSPA (ITEM_IX integer primary key, NAME text, K real, ETA real,"
                               " CNR real);"
                               "insert into GVOOPSPA values (5, 'oat residues', 0.1, 0.3, 40);");
  // The harvest looks up the residues by EWR_IX, which is 5 in the crop row, so this table needs a
  // row 5.
  opspa_tab = ado_table_open("GVOOPSPA", false);
  harvest_rec = harvest_data{};
  base_plantobj p;
  p.init_plant(state, sowing_schedule());
  state.ks.kumpflent = 100;
  p.plant_harvest(state);
  // Closed here because the fixture's close() does not handle this table, and it must be gone
  // before the database is.
  opspa_tab.reset();

  // R = (100 x 0.2 + 10) / 1.2 = 25, offtake 75, fresh yield 75 / N_GEHALT 2.
  EXPECT_TRUE(harvest_rec.harvested);
  EXPECT_DOUBLE_EQ(harvest_rec.n_yield, 75);
  EXPECT_DOUBLE_EQ(harvest_rec.nat_yld_mp, 37.5);
  EXPECT_DOUBLE_EQ(harvest_rec.nat_yld_byp, 0);
  for (double v : {harvest_rec.dm_yld_mp, harvest_rec.dm_yld_byp, harvest_rec.yld_x2, harvest_rec.yld_x3,
                   harvest_rec.c_yld_mp, harvest_rec.c_yld_byp, harvest_rec.n_yld_mp, harvest_rec.n_yld_byp})
    EXPECT_DOUBLE_EQ(v, -99);
  harvest_rec = harvest_data{};
}

// ---- factory -------------------------------------------------------------------------

TEST_F(BaseCrop, FactoryMakesTheContextCropWithoutParameters) {
  // The fixture registers no models, and close() removes those registered here.
  register_base_crop_models();
  harvest_rec = harvest_data{};
  harvest_rec.dm_yld_mp = 12;
  // With the crop table gone, an attempt to read parameters would show up at once.
  pflan_tab.reset();  // no parameters are read
  create_crop_model("", "", 99, "", nullptr, 0.0, state);
  ASSERT_NE(cur_crop, nullptr);
  EXPECT_EQ(cur_crop, ess_plant);
  EXPECT_EQ(cur_crop->model, 99);
  auto* ess = dynamic_cast<essplantobj*>(cur_crop);
  ASSERT_NE(ess, nullptr);
  EXPECT_DOUBLE_EQ(ess->int_cap, 0);
  EXPECT_EQ(ess->ewr_ix, 0);
  EXPECT_DOUBLE_EQ(ess->lai, 0);
  EXPECT_DOUBLE_EQ(ess->dc_state, 0);
  EXPECT_DOUBLE_EQ(harvest_rec.dm_yld_mp, 12);  // init_plant did not run
  harvest_rec = harvest_data{};

  // Its N uptake does nothing.
  state.ks.amn[1] = 5;
  state.entz[1] = 1;
  double d = 3;
  cur_crop->n_uptake(state, d);
  EXPECT_DOUBLE_EQ(d, 3);
  EXPECT_DOUBLE_EQ(state.ks.amn[1], 5);

  // A code without a model makes nothing and keeps the current crop.
  plantobj* before = cur_crop;
  // Code 7 is a crop number in the table tests, but here it stands for a model that is not
  // registered. The call returns without a fatal error.
  create_crop_model("", "", 7, "", nullptr, 1.0, state);
  EXPECT_EQ(cur_crop, before);
}

// The copy takes the values but leaves its message queue null, so the two contexts do not share
// nodes and the queued message stays with the run.
TEST_F(BaseCrop, ContextCropCopiesTheContextButNotItsQueue) {
  essplantobj ess;
  TEssGvoConnex run;
  run.Cover = 0.7;
  run.nRoot = 4;
  run.wRem[3] = 1.25;
  run.Variety = "rice";
  add_message(run, "queued", 0);
  ess.receive_context(run);
  EXPECT_DOUBLE_EQ(ess.connex.Cover, 0.7);
  EXPECT_EQ(ess.connex.nRoot, 4);
  EXPECT_DOUBLE_EQ(ess.connex.wRem[3], 1.25);
  EXPECT_EQ(ess.connex.Variety, "rice");
  EXPECT_EQ(ess.connex.first_msg, nullptr);
  ASSERT_NE(run.first_msg, nullptr);
  EXPECT_EQ(run.first_msg->message, "queued");
  // Refreshed every day.
  run.Cover = 0.8;
  ess.receive_context(run);
  EXPECT_DOUBLE_EQ(ess.connex.Cover, 0.8);
}

}  // namespace
