// Agrochemicals and dissolved organic carbon in the soil column: the
// parameters as read, one day worked by hand, closed budgets over a season
// of percolation, the errors that end the run, and the run's list of
// agrochemicals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame/message_list.h"
#include "frame/parameter_tables.h"
#include "frame/message_dialog.h"
#include "frame/model_utils.h"
#include "platform/files.h"
#include "frame/state_records.h"
#include "platform/program_end.h"
#include "soil/pesticide_list.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_structure.h"
#include "tests/support/test_env.h"

using gorvo::platform::program_end;
using gorvo::test::TestEnv;

namespace {

// The rows cover the cases the tests pick by key: blanks inside a name (1), H above 0 with FRN
// below 1 (2), FRN of 0 with no air diffusion (3), FRN above 1 (4), and H above 0 with FRN 1 (5).
// Key 77 must stay absent for the lookup error, and no row may be named DOC, because the reset
// test first expects DOC to be missing and then inserts it as key 9.
constexpr const char* rows = R"sql(
insert into GVOAGCHM (ITEM_IX, NAME, H, KOC, DIFAIR, VOLGRE, FRN, DEC_COEF, TEMPERATUR) values
  (1, ' herb X ', 0, 100, 5e-6, 0, 1, 0.1, 20),
  (2, 'volatile', 0.5, 50, 5e-6, 0.5, 0.7, 0.05, 20),
  (3, 'odd frn', 0, 10, 0, 1, 0, 0.05, 20),
  (4, 'big frn', 0, 10, 0, 1, 1.5, 0.05, 20),
  (5, 'volatile linear', 2, 20, 8e-6, 0.3, 1, 0.08, 25);
)sql";

// Layers count from 1. Densities of 1.4 and 2.6 leave a pore space of 1 - 1.4/2.6 = 0.4615, the
// ceiling for the water the tests put in.
soilprofil loam(int layers = 20) {
  soilprofil p;
  p.layer_count = layers;
  for (int i = 1; i <= layers; ++i) {
    p.bd_layer[i] = 1.4;
    p.pd_layer[i] = 2.6;
    p.fc_layer[i] = 27;
    // Layer 2 lies below the 0.1 % floor for carbon, so one profile shows both the floor and the
    // plain value.
    p.ct_layer[i] = i == 2 ? 0.05 : 1.0;
  }
  return p;
}

// A day of changing water, temperature, activity and percolation.
sysstat day(int d) {
  sysstat s{};
  s.ks.tag = d;
  // A depth of 5.7 ends inside layer 6, which is why activity is expected down to 6 and none from
  // 7 on.
  s.ks.wutief = 5.7;
  for (int i = 1; i <= 20; ++i) {
    s.ks.bofeu[i] = 25 + 3 * std::sin(0.1 * d + i);
    s.ks.botem[i] = 8 + 0.1 * d - 0.2 * i;
    s.wmz[i] = 0.4 + 0.1 * std::cos(0.2 * d);
    // Each seventh day brings 0.8 and the others 0.05, so day(7) is the choice for a test that
    // needs strong flow.
    s.perko[i] = (d % 7 == 0) ? 0.8 : 0.05;
  }
  return s;
}

// The sums are in g per cm² and a hectare has 1e8 cm², hence 1e5 to reach kg per ha.
// leach_root_sum stays out: it is a passage inside the column, and adding it would count the same
// substance twice. Together with pest_amount_in_soil the result must equal what was applied.
double losses_kg_per_ha(const pestobj& p) { return (p.decay_sum + p.leach_bot_sum + p.volat_sum) * 1e5; }

// The code under test works on globals (abbruch, agchm_tab, vesk_rec), so they are set before and
// after each test to keep one test from steering the next.
class Pesticides : public ::testing::Test {
 protected:
  // As a member it is built before SetUp and destroyed after TearDown, so the database exists
  // whenever the table is opened or released.
  TestEnv env{TestEnv::with_schema, rows};
  void SetUp() override {
    abbruch = false;
    agchm_tab = ado_table_open("GVOAGCHM", false);
    vesk_rec.active = false;
  }
  void TearDown() override {
    agchm_tab.reset();
    abbruch = false;
    vesk_rec.active = false;
  }
  std::unique_ptr<pestobj> make(int key, const soilprofil& p) { return pest_init("", key, p, agchm_tab.get(), false); }

  // The error box with the caption "error", then the end of the run with GVE 201.
  template <class F>
  void expect_error(const std::string& text, F&& f) {
    // Emptied first, so that front() below is the box of this call and not of an earlier expected
    // error.
    env.dialogs().clear_log();
    try {
      f();
      ADD_FAILURE() << "no error for " << text;
      return;
    } catch (const program_end& e) {
      EXPECT_NE(std::string(e.what()).find("GVE 201"), std::string::npos) << e.what();
    }
    ASSERT_FALSE(env.dialogs().log().empty());
    EXPECT_EQ(env.dialogs().log().front().caption, "error");
    EXPECT_EQ(env.dialogs().log().front().text, text);
    // Cleared so that one test can provoke several errors in a row.
    abbruch = false;
  }
};

}  // namespace

TEST(PesticideParameters, DecayDispersionAndFreundlich) {
  EXPECT_NEAR(pest_decay_rate(0.1, 20), 0.304319, 1e-6);
  EXPECT_DOUBLE_EQ(pest_dispersion(0.2, 27), 3.75);
  // Exponents above 0 and up to 1 are kept; 0, negative values and values above 1 fall back to 1,
  // the linear case.
  struct row {
    double in, used;
  } cases[] = {{0, 1}, {1.5, 1}, {0.7, 0.7}, {1, 1}, {-0.3, 1}};
  for (const row& r : cases) EXPECT_EQ(pest_freundlich(r.in), r.used) << r.in;
}

TEST_F(Pesticides, TheRowIsReadAndTheDayUsesItsLimits) {
  const soilprofil prof = loam();
  auto p = make(1, prof);
  EXPECT_EQ(p->name, "herbX");
  // The table value is per second and the object holds it per day: 5e-6 times 86400 is 0.432.
  EXPECT_DOUBLE_EQ(p->d_air, 5e-6 * 86400);
  EXPECT_NEAR(p->phi[3], 1 - 1.4 / 2.6, 1e-15);
  EXPECT_EQ(p->frn, 1);
  EXPECT_EQ(make(3, prof)->frn, 1);
  EXPECT_EQ(make(4, prof)->frn, 1);
  EXPECT_EQ(make(2, prof)->frn, 0.7);

  sysstat s = day(1);
  s.ks.bofeu[4] = 60;  // saturated: no air
  pest_add_application(*p, 1);
  pest_daily(*p, s, prof);
  // The row has VOLGRE 0, yet 0.5 is in use once the day has run.
  EXPECT_EQ(p->volgre, 0.5);
  EXPECT_DOUBLE_EQ(p->kd[2], 100 * 0.1 / 100);  // 0.05 % carbon sorbs as 0.1 %
  EXPECT_DOUBLE_EQ(p->kd[3], 100 * 1.0 / 100);
  // Pore space 0.4615 less 0.60 water would be negative; the air share stops at 0, and gas
  // diffusion with it.
  EXPECT_EQ(p->eps[4], 0);
  EXPECT_EQ(p->d_gas[4], 0);
  EXPECT_GT(p->d_gas[3], 0);
  EXPECT_GT(p->bio_act[6], 0);
  for (int i = 7; i <= 20; ++i) EXPECT_EQ(p->bio_act[i], 0) << i;
  // The first application takes today's capacity for yesterday's.
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(p->cap_old[i], p->cap[i]) << i;
  EXPECT_NEAR(pest_amount_in_soil(*p) + losses_kg_per_ha(*p), 1, 1e-12);
  // The application enters at the top, so after one day the first layer must still hold the higher
  // concentration.
  EXPECT_GT(p->conc[1], p->conc[2]);
}

TEST_F(Pesticides, OneKilogramPerHectareIsOneMicrogramPerCubicCentimetre) {
  const soilprofil prof = loam();
  auto p = make(1, prof);
  sysstat s = day(1);
  for (int i = 1; i <= 20; ++i) {
    s.wmz[i] = 0;
    s.perko[i] = 0;
  }
  pest_add_application(*p, 1);
  pest_daily(*p, s, prof);
  // Nothing decays, percolates or evaporates: the soil holds 1e-6 g per cm³ of a 10 cm layer.
  double held = 0;
  // Concentration times capacity is the mass per cm³ of a layer. Exchange between layers changes
  // the terms but not their sum: 1 kg per ha is 1e-5 g per cm², spread over 10 cm.
  for (int i = 1; i <= 20; ++i) held += p->conc[i] * p->cap[i];
  EXPECT_NEAR(held, 1e-6, 1e-15);
}

TEST_F(Pesticides, OneLayerWorkedByHand) {
  // One layer of 0.3 water, bulk density 1.4, 1 % carbon, KOC 100 (kd 1):
  // capacity 1.7; dispersion 3.75·0.3/10² = 0.01125; decay 0.5·0.304319·1.7.
  soilprofil prof = loam(1);
  auto p = make(1, prof);
  sysstat s{};
  s.ks.bofeu[1] = 30;
  s.ks.botem[1] = 10;
  s.wmz[1] = 0.5;
  pest_add_application(*p, 1);
  pest_daily(*p, s, prof);
  EXPECT_NEAR(p->cap[1], 1.7, 1e-12);
  // The day is solved implicitly: the applied 1e-6 is divided by capacity, dispersion and decay
  // together, 1.7 + 0.01125 + 0.258671 = 1.969921.
  EXPECT_NEAR(p->conc[1], 5.076345508e-7, 1e-15);
  // The new concentration times 0.258671, times 10 cm, times 1e5 gives 0.1313 kg per ha.
  EXPECT_NEAR(p->decay_sum * 1e5, 0.1313103749, 1e-9);
  // Percolation is 0 here; dispersion alone carries this across the lower boundary.
  EXPECT_NEAR(p->leach_bot_sum * 1e5, 0.0057108887, 1e-9);
  // The three parts, 0.86298 in the soil, 0.13131 decayed and 0.00571 leached, add up to the 1
  // applied.
  EXPECT_NEAR(pest_amount_in_soil(*p), 0.8629787364, 1e-9);
  EXPECT_EQ(p->volat_sum, 0);
}

// The day's percolation is water over the whole layer; with stones it passes
// through the water of the fine earth alone, which the fine earth's share
// holds: 0.9 mm through 0.6 x 0.3 is 5 (3 without stones).
TEST_F(Pesticides, PercolationMovesFasterThroughAStonyLayer) {
  const struct {
    double stones, vel;
  } cases[] = {{0, 3}, {40, 5}, {70, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stones) + " % stones");
    soilprofil prof = loam(2);
    // Stones go into layer 1 only, so layer 2 must stay at 3 in each case. With 70 % stones the
    // first layer gives 0.9 / (0.3 x 0.3) = 10.
    prof.stone_content[1] = c.stones;
    auto p = make(1, prof);
    sysstat s{};
    s.ks.bofeu[1] = s.ks.bofeu[2] = 30;
    s.perko[1] = s.perko[2] = 0.9;
    pest_add_application(*p, 1);
    pest_daily(*p, s, prof);
    EXPECT_NEAR(p->vel[1], c.vel, 1e-12);
    EXPECT_NEAR(p->vel[2], 3, 1e-12);
  }
}

TEST_F(Pesticides, OverAHundredDaysTheBudgetCloses) {
  const soilprofil prof = loam();
  struct row {
    int key;
    const char* what;
  } cases[] = {{1, "H 0, FRN 1"}, {2, "H > 0, FRN 0.7"}, {5, "H > 0, FRN 1"}, {3, "H 0, no air diffusion"}};
  for (const row& r : cases) {
    auto p = make(r.key, prof);
    double applied = 0;
    for (int d = 1; d <= 100; ++d) {
      if (d == 1 || d == 30) {
        // This gives 0.5 on day 1 and 15 on day 30, so the budget has to close on 15.5, with
        // substance already in the soil at the second dose.
        pest_add_application(*p, 0.5 * d);
        applied += 0.5 * d;
      }
      pest_daily(*p, day(d), prof);
      // Cleared after the day, so that each dose counts once; applied_sum is not touched by it.
      if (pest_applied(*p)) pest_clear_application(*p);
    }
    EXPECT_EQ(p->applied_sum, applied);
    // Taken relative to the applied amount, so the tolerance means the same for each substance.
    EXPECT_NEAR((pest_amount_in_soil(*p) + losses_kg_per_ha(*p)) / applied, 1, 1e-9) << r.what;
    EXPECT_GT(p->decay_sum, 0) << r.what;
    EXPECT_GT(p->leach_bot_sum, 0) << r.what;
    EXPECT_GE(p->leach_root_sum, p->leach_bot_sum) << r.what;
    if (r.key == 2 || r.key == 5) {
      EXPECT_GT(p->volat_sum, 0) << r.what;
    }
  }
}

TEST_F(Pesticides, ARootingDepthAtTheLowestLayerLeachesFromTheBottom) {
  const soilprofil prof = loam(8);
  auto p = make(1, prof);
  pest_add_application(*p, 1);
  sysstat s = day(3);
  // Deeper than the 8 layers of this profile: the root layer is held at the lowest one, where both
  // leaching figures describe the same boundary and are exactly equal.
  s.ks.wutief = 12;
  pest_daily(*p, s, prof);
  EXPECT_EQ(p->root_layer, 8);
  EXPECT_EQ(p->leach_root, p->leach_bot);
  // A depth within the first layer must give 1, as index 0 is no layer.
  s.ks.wutief = 0.4;
  pest_daily(*p, s, prof);
  EXPECT_EQ(p->root_layer, 1);
}

TEST_F(Pesticides, ErrorsEndTheRun) {
  const soilprofil prof = loam();
  expect_error("Pestizidname- oder -Index- Fehler!", [&] { make(77, prof); });
  soilprofil dense = loam();
  // Bulk density equal to particle density leaves 1 - 2.6/2.6 = 0 pore space.
  dense.bd_layer[5] = 2.6;
  expect_error("pestdyn: thetas <= 0", [&] { make(1, dense); });
  soilprofil no_density = loam();
  // A particle density of 0 cannot be divided by; it ends in the same message as a layer without
  // pores.
  no_density.pd_layer[7] = 0;
  expect_error("pestdyn: thetas <= 0", [&] { make(1, no_density); });
  auto volatile_one = make(2, prof);
  // The negative amount is accepted here, outside expect_error; the day's calculation is what
  // rejects it.
  pest_add_application(*volatile_one, -1);
  expect_error("pest.austrag mit negativen Zahlen", [&] { pest_daily(*volatile_one, day(1), prof); });
  auto p = make(1, prof);
  p->conc[3] = -1e-3;
  expect_error("Fatal error: pestkonz <0", [&] { pest_daily(*p, day(1), prof); });
  // A dry column of a chemical that neither sorbs nor enters the air.
  auto q = make(3, prof);
  sysstat dry = day(1);
  for (int i = 1; i <= 20; ++i) dry.ks.bofeu[i] = 0;
  // With H 0, no sorption and no water the capacity is 0 in each layer, so the equation system has
  // nothing on its diagonal to divide by.
  q->koc = 0;
  expect_error("pest_tridag: zero pivot", [&] { pest_daily(*q, dry, prof); });
}

TEST_F(Pesticides, WithoutWaterThereIsNoFlow) {
  const soilprofil prof = loam();
  auto p = make(1, prof);
  sysstat s = day(7);
  // Velocity is percolation over water content, so a dry layer would divide by zero; it must get 0
  // although day 7 percolates strongly.
  s.ks.bofeu[5] = 0;
  pest_add_application(*p, 1);
  pest_daily(*p, s, prof);
  EXPECT_EQ(p->vel[5], 0);
  for (int i = 1; i <= 20; ++i) EXPECT_TRUE(std::isfinite(p->conc[i])) << i;
}

TEST_F(Pesticides, DocWithoutARowIsLinearAndStaysFinite) {
  const soilprofil prof = loam();
  // Key 0 has no row either, but the last argument asks for DOC, so an object with default values
  // comes back where key 77 ends the run.
  auto doc = pest_init("", 0, prof, agchm_tab.get(), true);
  EXPECT_EQ(doc->name, "DOC");
  EXPECT_EQ(doc->frn, 1);
  pest_add_application(*doc, 2);
  for (int d = 1; d <= 10; ++d) {
    pest_daily(*doc, day(d), prof);
    pest_clear_application(*doc);
  }
  EXPECT_NEAR(pest_amount_in_soil(*doc) + losses_kg_per_ha(*doc), 2, 1e-9);
}

// ---- the list ---------------------------------------------------------------------------

class PesticideList : public Pesticides {
 protected:
  // The base comes first because it opens the parameter table; the list then also needs the global
  // profile and an empty message list.
  void SetUp() override {
    Pesticides::SetUp();
    init_messages();
    soil_profile = std::make_unique<soilprofil>(loam());
  }
  void TearDown() override {
    soil_profile.reset();
    bd_dyn.reset();
    Pesticides::TearDown();
  }
  bool said(const std::string& text) const {
    for (const std::string& l : msg_list)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // The pointers are borrowed from the list, which owns the objects through first and next. They
  // are invalid after a reset or pest_list_free, so the tests walk the chain again then.
  static std::vector<pestobj*> chain(const pestlist& list) {
    std::vector<pestobj*> out;
    for (pestobj* p = list.first.get(); p; p = p->next.get()) out.push_back(p);
    return out;
  }
};

TEST_F(PesticideList, TheResetReportsThePoreSpaceAndAddsDoc) {
  auto list = pest_list_create(false);
  // Gives the reset something to remove; the chain must be empty afterwards.
  pest_apply(*list, 1, 1);
  pest_list_reset(*list);
  EXPECT_TRUE(chain(*list).empty());
  EXPECT_EQ(msg_list.size(), 1u);  // the list's heading only

  vesk_rec.active = true;
  pest_list_reset(*list);
  EXPECT_TRUE(said("VESK is active"));
  EXPECT_TRUE(said("NO DOC processing"));
  // No bd_dyn exists yet, so neither form of the message may appear; the search text would match
  // "NO BD dynamics" as well.
  EXPECT_FALSE(said("BD dynamics"));
  EXPECT_TRUE(chain(*list).empty());

  init_messages();
  env.exec("insert into GVOAGCHM (ITEM_IX, NAME, KOC, FRN, DEC_COEF, TEMPERATUR) values (9, 'DOC', 5, 1, 0.02, 20);");
  // Opened again after the insert, so that the reset looks up DOC in a table holding the new row.
  agchm_tab = ado_table_open("GVOAGCHM", false);
  bd_dyn = std::make_unique<bddynobj>(*soil_profile, false, 0.001);
  pest_list_reset(*list);
  EXPECT_TRUE(said("VESK is active"));
  EXPECT_TRUE(said("NO BD dynamics"));
  EXPECT_FALSE(said("NO DOC processing"));
  EXPECT_TRUE(said("no DOC source"));  // the solute is carried, but nothing feeds it
  auto objs = chain(*list);
  ASSERT_EQ(objs.size(), 1u);
  EXPECT_EQ(objs[0]->name, "DOC");
  EXPECT_EQ(objs[0]->agchm_ix, 9);
  EXPECT_EQ(objs[0]->applied_day, 0);

  init_messages();
  bd_dyn->active = true;
  pest_list_reset(*list);
  EXPECT_TRUE(said("BD dynamics active"));
  // A second reset builds the chain anew instead of appending another DOC.
  EXPECT_EQ(chain(*list).size(), 1u);
}

TEST_F(PesticideList, ChainOrderIsFirstApplicationAndOneDayAddsUp) {
  auto list = pest_list_create(true);
  EXPECT_TRUE(list->daily_listing);
  // Key 2 comes before key 1 on purpose, to tell order of application from order of key. The two
  // doses of key 1 share one object: 0.3 + 0.2 = 0.5.
  pest_apply(*list, 2, 0.1);
  pest_apply(*list, 1, 0.3);
  pest_apply(*list, 1, 0.2);
  pest_apply(*list, 5, 0.4);
  auto objs = chain(*list);
  ASSERT_EQ(objs.size(), 3u);
  EXPECT_EQ(objs[0]->agchm_ix, 2);
  EXPECT_EQ(objs[1]->agchm_ix, 1);
  EXPECT_EQ(objs[2]->agchm_ix, 5);
  EXPECT_DOUBLE_EQ(objs[1]->applied_day, 0.5);
  // Runs the day for the whole chain and clears the doses itself, which the tests calling
  // pest_daily directly do on their own.
  pest_list_daily(*list, day(1));
  for (pestobj* p : objs) {
    EXPECT_FALSE(pest_applied(*p));
    EXPECT_EQ(p->applied_day, 0);
  }
  const pestobj& p = *objs[1];
  EXPECT_NEAR(pest_amount_in_soil(p) + losses_kg_per_ha(p), 0.5, 1e-12);
  // A later application finds the object it made.
  pest_apply(*list, 1, 0.1);
  EXPECT_EQ(chain(*list).size(), 3u);
  // The total runs on across days: 0.5 from the first day plus 0.1.
  EXPECT_DOUBLE_EQ(objs[1]->applied_sum, 0.6);
  pest_list_free(*list);
  EXPECT_TRUE(chain(*list).empty());
}

TEST_F(Pesticides, EachDayUsesTheDensityAndFieldCapacityTheProfileHasNow) {
  soilprofil p = loam(5);
  auto o = make(1, p);
  pest_add_application(*o, 1);
  pest_daily(*o, day(1), p);
  // the soil structure loosens layer 1 and raises its field capacity
  p.bd_layer[1] = 1.1;
  p.fc_layer[1] = 33;
  // The same object gets the changed profile; values kept from pest_init would still show density
  // 1.4 and field capacity 27.
  pest_daily(*o, day(2), p);
  EXPECT_DOUBLE_EQ(o->bd[1], 1.1);
  EXPECT_NEAR(o->phi[1], 1 - 1.1 / 2.6, 1e-15);
  EXPECT_NEAR(o->d_liq[1], pest_dispersion(0.2, 33), 1e-15);
  // capacity: theta + bd·kd (KOC 100 at 1 % carbon) + no air partitioning
  EXPECT_NEAR(o->cap[1], o->theta[1] + 1.1 * 1.0, 1e-12);
}

TEST_F(PesticideList, TheDailyListingAndTheYearEndBudget) {
  const std::string dir = env.data_path();
  auto list = pest_list_create(true);
  // File names are appended directly, so the path has to end in a separator.
  list->data_path = dir;
  pest_apply(*list, 1, 1.5);
  sysstat s = day(1);
  s.ks.jahr = 2003;
  // The day runs before the output, so the line shows the state at the end of the day.
  pest_list_daily(*list, s);
  write_pest_output(*list, s);
  pestobj& o = *list->first;
  const std::string line = pest_listing_line(o, s);
  // date, day, key, three blanks, then applied (6.3), in the soil (10.3),
  // layers 1-3 (8.3), decayed, leached, volatilised and uptake (8.3 each)
  EXPECT_EQ(line.substr(0, 21), "01.01.2003   1   1   ");
  EXPECT_EQ(line.size(), 21u + 6 + 10 + 8 + 4 * 8);
  EXPECT_EQ(line.substr(21, 6), " 1.500");
  // The expected amount is rounded by the same formatting as the column, so only equal printed
  // figures are compared.
  EXPECT_EQ(std::stod(line.substr(27, 10)), std::stod(real_to_str2(10, 3, pest_amount_in_soil(o))));
  EXPECT_EQ(line.substr(line.size() - 8), "   0.000");
  const auto lines = gorvo::platform::read_lines(dir + pest_listing_file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], line);

  // the budget closes in the listing's own figures and reaches the messages at the year's end
  for (int d = 2; d <= 365; ++d) {
    sysstat t = day(d);
    t.ks.jahr = 2003;
    pest_list_daily(*list, t);
  }
  EXPECT_NEAR(pest_amount_in_soil(o) + losses_kg_per_ha(o), 1.5, 1e-6);
  ASSERT_FALSE(msg_list.empty());
  // Day 365 was the last one run, so the object is still as it was when the message was written
  // and the text must match exactly.
  EXPECT_TRUE(said(pest_budget_message(o, 2003)));
  EXPECT_EQ(pest_budget_message(o, 2003).substr(0, 28), "2003 herbX: applied    1.500");

  // without the daily output choice nothing is listed
  auto quiet = pest_list_create(false);
  // A folder of its own, because the first list has already written a listing in dir.
  quiet->data_path = dir + "q/";
  pest_apply(*quiet, 1, 1);
  write_pest_output(*quiet, s);
  EXPECT_FALSE(gorvo::platform::find_existing(dir + "q/" + pest_listing_file));
}
