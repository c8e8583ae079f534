#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "crops/base_crop.h"
#include "crops/crop_daily.h"
#include "crops/sugar_beet.h"
#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/message_dialog.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "platform/program_end.h"
#include "soil/soil_profile.h"

namespace {

// A crop whose N uptake is a fixed amount, so that the day step's
// bookkeeping can be seen on its own.
class fixed_uptake_crop : public base_plantobj {
 public:
  void n_uptake(sysstat& state, double& demand) override {
    seen_demand = demand;
    state.nupt = uptake;
    demand = 99;  // the returned mass flow is not kept
  }
  double uptake = 0;
  double seen_demand = -1;
};

class CropDaily : public ::testing::Test {
 protected:
  void SetUp() override {
    init_messages();
    soil_profile = std::make_unique<soilprofil>();
    soil_profile->layer_count = 10;
    soil_profile->profile_depth = 10;
    for (int i = 1; i <= 10; ++i) {
      soil_profile->fc_layer[i] = 30;
      soil_profile->pwp_layer[i] = 10;
    }
    state.ks.tag = 130;
    state.ks.jahr = 2011;
  }
  void TearDown() override {
    soil_profile.reset();
    msg_list.clear();
    subtext.clear();
    abbruch = false;
  }

  // A crop with field capacity 30 and wilting point 10 in every layer.
  void prepare(base_plantobj& p, double zetb = 0, double xsi = 0.8) {
    p.fill_root_table(zetb);
    p.xsi = xsi;
    for (int i = 1; i <= 20; ++i) {
      p.fc[i] = 30;
      p.pwp[i] = 10;
    }
  }

  bool has_message(const std::string& text) const {
    for (const std::string& m : msg_list)
      if (m.size() >= text.size() && m.compare(m.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  }

  sysstat state{};
};

// ---- roots ---------------------------------------------------------------------------

TEST_F(CropDaily, RootFractions) {
  EXPECT_NEAR(root_fraction(1, 3, 0), 5.0 / 9, 1e-12);
  EXPECT_NEAR(root_fraction(2, 3, 0), 3.0 / 9, 1e-12);
  EXPECT_NEAR(root_fraction(3, 3, 0), 1.0 / 9, 1e-12);
  EXPECT_NEAR(root_fraction(1, 3, 0.0005), 5.0 / 9, 1e-12);  // still the linear profile
  EXPECT_NEAR(root_fraction(1, 3, 0.5), 0.59668, 1e-5);
  EXPECT_NEAR(root_fraction(2, 3, 0.5), 0.31082, 1e-5);
  EXPECT_NEAR(root_fraction(3, 3, 0.5), 0.09250, 1e-5);
  EXPECT_DOUBLE_EQ(root_fraction(1, 1, 0.5), 1);
  EXPECT_DOUBLE_EQ(root_fraction(4, 3, 0.5), 0);
  for (double x : {-0.5, 0.0, 0.0005, 0.5, 2.0})
    for (int n = 1; n <= 20; ++n) {
      double sum = 0;
      for (int i = 1; i <= n; ++i) sum += root_fraction(i, n, x);
      EXPECT_NEAR(sum, 1, 1e-12) << "n=" << n << " x=" << x;
    }
}

TEST_F(CropDaily, RootTableHoldsEveryDistribution) {
  base_plantobj p;
  p.fill_root_table(0.5);
  for (int n = 1; n <= 20; ++n) {
    EXPECT_EQ(p.root_start[n], 1 + n * (n - 1) / 2);
    for (int i = 1; i <= n; ++i) EXPECT_DOUBLE_EQ(p.root_tab[n * (n - 1) / 2 + i], root_fraction(i, n, 0.5));
  }
  EXPECT_DOUBLE_EQ(p.root_tab[210], root_fraction(20, 20, 0.5));
  EXPECT_DOUBLE_EQ(p.root_share(2, 3), root_fraction(2, 3, 0.5));
  EXPECT_DOUBLE_EQ(p.root_share(4, 3), 0);
  EXPECT_DOUBLE_EQ(p.root_share(1, 0), 0);
}

TEST_F(CropDaily, RootingDepthIsLimitedByTheSoil) {
  base_plantobj p;
  p.wtmax = 12;
  soil_profile->profile_depth = 9;
  p.limit_rooting_depth();
  EXPECT_EQ(p.wtmax, 9);
  EXPECT_TRUE(has_message("restricted rooting depth=  9 dm"));
  const std::size_t n = msg_list.size();
  p.limit_rooting_depth();  // within the soil: no message
  EXPECT_EQ(msg_list.size(), n);
}

// ---- water -----------------------------------------------------------------------------

TEST_F(CropDaily, WaterStressFactor) {
  EXPECT_NEAR(water_stress_factor(0.5, 10, 3, 2.5), 0.6, 1e-12);
  EXPECT_NEAR(water_stress_factor(0.5, 10, 3, 5), 0.525, 1e-12);
  EXPECT_DOUBLE_EQ(water_stress_factor(0.5, 10, 12, 25), 1);
  EXPECT_DOUBLE_EQ(water_stress_factor(0.5, 10, 0, 5), 0);
  EXPECT_DOUBLE_EQ(water_stress_factor(0.5, 0, 0, 5), 1);  // nothing needed, nothing missing
  EXPECT_DOUBLE_EQ(water_stress_factor(0.5, -1, -2, 5), 0);  // threshold not positive
  // The threshold is continuous where its formula changes.
  for (double d : {2.5, 20.0}) {
    const double below = water_stress_factor(0.4, 10, 1, d - 1e-9);
    const double above = water_stress_factor(0.4, 10, 1, d + 1e-9);
    EXPECT_NEAR(below, above, 1e-7) << d;
  }
}

TEST_F(CropDaily, InfiltrationCoversTheWholeDemand) {
  base_plantobj p;
  prepare(p);
  state.Infilt = 5;
  double uptake = 7;
  p.root_water_uptake(uptake, 3, 4, 0.5, p.xsi, state);
  EXPECT_DOUBLE_EQ(uptake, 2);
  EXPECT_DOUBLE_EQ(state.entz[1], 2);
  EXPECT_DOUBLE_EQ(state.entz[2], 0);
}

TEST_F(CropDaily, WetLayersShareTheDemandByTheRootDistribution) {
  base_plantobj p;
  prepare(p);
  for (int i = 1; i <= 3; ++i) state.ks.bofeu[i] = 30;
  state.entz[5] = 9;  // yesterday's values are cleared
  double uptake = 0;
  p.root_water_uptake(uptake, 3, 4.5, 1, p.xsi, state);
  EXPECT_NEAR(state.entz[1], 2.5, 1e-12);
  EXPECT_NEAR(state.entz[2], 1.5, 1e-12);
  EXPECT_NEAR(state.entz[3], 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(state.entz[5], 0);
  EXPECT_NEAR(uptake, 4.5, 1e-12);

  // Infiltration below the demand: covered first, the rest from the soil.
  state.Infilt = 0.9;
  uptake = 0;
  p.root_water_uptake(uptake, 3, 4.5, 0.5, p.xsi, state);
  EXPECT_NEAR(state.entz[1], 5.0 / 9 * 3.6 * 0.5 + 0.45, 1e-12);
  EXPECT_NEAR(state.entz[3], 1.0 / 9 * 3.6 * 0.5, 1e-12);
  EXPECT_NEAR(uptake, 4.5 * 0.5, 1e-12);

  // Nothing without cover or roots.
  for (auto [n, cover] : {std::pair{3, 0.0005}, std::pair{0, 1.0}}) {
    uptake = 0;
    p.root_water_uptake(uptake, n, 4.5, cover, p.xsi, state);
    EXPECT_DOUBLE_EQ(uptake, 0);
    EXPECT_DOUBLE_EQ(state.entz[1], 0);
  }
}

TEST_F(CropDaily, OneRootedLayerGivesItsStressedShare) {
  base_plantobj p;
  prepare(p);
  // p = 7.5, cap 22.5, frac (24 - 7.5) / 22.5; demand 4 needs 17.0143 mm.
  const double g = ((24 - 7.5) / 22.5 + (1 - (24 - 7.5) / 22.5) / 17.5 * 1.5) * 22.5;
  state.ks.bofeu[1] = 7.5 + g / 2;
  state.Infilt = 0;
  double uptake = 0;
  p.root_water_uptake(uptake, 1, 4, 1, p.xsi, state);
  EXPECT_NEAR(state.entz[1], 2, 1e-9);
  EXPECT_NEAR(uptake, 2, 1e-9);
}

// Today's infiltration is water over the whole layer: of what a stony top
// layer holds above 0.75 x wilting point, (content - 7.5) x share mm, it takes
// w0 mm, not w0 x share. Demand 12, w0 2: 10 mm from the soil, which a layer
// gives without stress when it holds g = (frac + (1 - frac) / 17.5 x 7.5) x cap.
TEST_F(CropDaily, InfiltrationOfAStonyTopLayerIsWaterOverTheWholeLayer) {
  const double frac = (24 - 7.5) / 22.5;
  const struct {
    double stones, avail_mm;
  } cases[] = {{0, 12.5 - 2}, {50, 12.5 * 0.5 - 2}, {80, 12.5 * 0.2 - 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stones) + " % stones");
    base_plantobj p;
    prepare(p);
    soil_profile->stone_content[1] = c.stones;
    state.ks.bofeu[1] = 20;
    state.Infilt = 2;
    double uptake = 0;
    p.root_water_uptake(uptake, 1, 12, 1, p.xsi, state);
    const double g = (frac + (1 - frac) / 17.5 * 7.5) * 22.5 * (1 - c.stones / 100);
    EXPECT_NEAR(state.entz[1], c.avail_mm / g * 10 + 2, 1e-9);
    EXPECT_NEAR(uptake, state.entz[1], 1e-9);
  }
}

TEST_F(CropDaily, StressedTopLayerSearchesTheBestDepth) {
  base_plantobj p;
  prepare(p);
  // Demand 4 mm: a layer needs g = 17.0143 mm above 0.75 × wilting point.
  const double g = ((24 - 7.5) / 22.5 + (1 - (24 - 7.5) / 22.5) / 17.5 * 1.5) * 22.5;
  state.ks.bofeu[1] = 7.5 + g / 2;  // factor 0.5
  state.ks.bofeu[2] = 30;           // factor 1
  state.ks.bofeu[3] = 7.5;          // factor 0
  // k = 1: s = 2, r = 0.5.  k = 2: s = 0.5·0.75·4 = 1.5, 1·0.25·4 = 1, r = 0.625 (new best).
  // k = 3: s = 0.5·5/9·4 = 1.1111, 1·3/9·4 = 1.3333, 0; r = 0.6111 falls behind: depth 2 is kept,
  // with the amounts of that last pass.
  double uptake = 0;
  p.root_water_uptake(uptake, 3, 4, 1, p.xsi, state);
  EXPECT_NEAR(state.entz[1], 0.5 * 5 / 9 * 4, 1e-9);
  EXPECT_NEAR(state.entz[2], 3.0 / 9 * 4, 1e-9);
  EXPECT_DOUBLE_EQ(state.entz[3], 0);
  EXPECT_NEAR(uptake, 0.5 * 5 / 9 * 4 + 3.0 / 9 * 4, 1e-9);

  // Evenly stressed layers: every depth holds, the search goes to the bottom.
  for (int i = 1; i <= 3; ++i) state.ks.bofeu[i] = 7.5 + g / 2;
  state.Infilt = 0.5;
  state.ks.bofeu[1] += 0.5;  // the day's infiltration is not counted in layer 1
  uptake = 0;
  p.root_water_uptake(uptake, 3, 4.5, 1, p.xsi, state);
  EXPECT_NEAR(state.entz[1], 0.5 * 5 / 9 * 4 + 0.5, 1e-9);
  EXPECT_NEAR(state.entz[2], 0.5 * 3 / 9 * 4, 1e-9);
  EXPECT_NEAR(state.entz[3], 0.5 * 1 / 9 * 4, 1e-9);
  EXPECT_NEAR(uptake, 0.5 + 2, 1e-9);
}

TEST_F(CropDaily, TranspirationOfTheDay) {
  base_plantobj p;
  prepare(p);
  for (int i = 1; i <= 10; ++i) state.ks.bofeu[i] = 30;
  state.ks.wutief = 3;
  state.ks.bedgrd = 0.5;
  state.trnsp_soll = 2;
  state.wett.lt = 10;

  // Height beyond 100 counts as 100: demand × 1.4; all from the infiltration.
  state.ks.bestho = 150;
  state.Infilt = 10;
  p.plant_water_uptake(state, 1.0);
  EXPECT_NEAR(state.wett.trans, 2 * 1.4 * 0.5, 1e-12);
  EXPECT_NEAR(state.wett.trstr, 1, 1e-12);

  // Below 2 °C the roots take nothing.
  state.wett.lt = 1.9;
  p.plant_water_uptake(state, 1.0);
  EXPECT_DOUBLE_EQ(state.wett.trans, 0);
  EXPECT_DOUBLE_EQ(state.wett.trstr, 0);

  // Without cover the ratio is 1.
  state.wett.lt = 10;
  state.ks.bedgrd = 0;
  p.plant_water_uptake(state, 1.0);
  EXPECT_DOUBLE_EQ(state.wett.trans, 0);
  EXPECT_DOUBLE_EQ(state.wett.trstr, 1);

  // Roots above half a layer reach nothing.
  state.ks.bedgrd = 0.5;
  state.ks.wutief = 0.4;
  state.Infilt = 0;
  p.plant_water_uptake(state, 2.0);
  EXPECT_DOUBLE_EQ(state.wett.trans, 0);
}

TEST_F(CropDaily, CanopyInterception) {
  struct row {
    double lt, cover, store, niedk, cap;
    double want_store, want_infilt;
  };
  const row rows[] = {
      {10, 0.5, 0, 5, 2, 1.0, 3.0},
      {10, 0, 1.2, 3, 2, 0, 4.2},
      {10, 0.8, 1.5, 4, 1.0, 0.5, 4.5},
      {0.5, 0.5, 1.5, 4, 2, 1.5, -1},  // cold: nothing changes
  };
  base_plantobj p;
  for (const row& r : rows) {
    SCOPED_TRACE(r.lt + r.cover + r.store);
    state.wett.lt = r.lt;
    state.ks.bedgrd = r.cover;
    state.ks.szep = r.store;
    state.wett.niedk = r.niedk;
    state.Infilt = -1;
    p.int_cap = r.cap;
    p.interception(state);
    EXPECT_NEAR(state.ks.szep, r.want_store, 1e-12);
    EXPECT_NEAR(state.Infilt, r.want_infilt, 1e-12);
  }
}

// ---- nitrogen ---------------------------------------------------------------------------

TEST_F(CropDaily, NitrogenUptakeByMineralNAndWaterUptake) {
  base_plantobj p;
  statrec& ks = state.ks;
  ks.wutief = 2;
  state.entz[1] = state.entz[2] = 1;
  ks.nin[1] = 10;
  ks.nin[2] = 5;
  ks.amn[1] = 2;
  ks.amn[2] = 0;
  ks.bofeu[1] = ks.bofeu[2] = 20;
  double demand = 6;
  p.plant_n_uptake(state, demand);
  EXPECT_NEAR(state.nupt, 6, 1e-12);
  EXPECT_NEAR(state.n2crop[1], 4.4, 1e-12);
  EXPECT_NEAR(state.n2crop[2], 1.6, 1e-12);
  EXPECT_NEAR(ks.amn[1], 1.60181, 1e-5);
  EXPECT_NEAR(ks.nin[1], 5.99819, 1e-5);
  EXPECT_NEAR(ks.nin[2], 3.4, 1e-12);
  EXPECT_NEAR(demand, 0.75, 1e-12);  // the mass flow
}

// The N that the water taken up carries is the share of the layer's water the
// roots take. A stony layer keeps its fine earth's content in bofeu and holds
// (1 - stones/100) x bofeu mm: it carries what a stone-free layer holding the
// same mm carries, in every crop model that counts mass flow this way.
TEST_F(CropDaily, MassFlowOfAStonyLayerIsThatOfTheWaterItHolds) {
  // One rooted layer, mineral N 10 + 2 kg N/ha, 1.5 mm taken up.
  auto layer_day = [&](double stones, double mm) {
    soil_profile->stone_content[1] = stones;
    state = sysstat{};
    state.ks.tag = 130;
    state.ks.jahr = 2011;
    state.ks.wutief = 1;
    state.ks.nin[1] = 10;
    state.ks.amn[1] = 2;
    state.ks.bofeu[1] = mm / (1 - stones / 100);
    state.entz[1] = 1.5;
  };
  struct model {
    const char* name;
    std::function<double(double stones, double mm)> mass_flow;
    double per_mm;  // mass flow times the layer's water, hand-checked
  };
  const model models[] = {
      {"standard crop: mineral N above 1 kg",
       [&](double stones, double mm) {
         layer_day(stones, mm);
         base_plantobj p;
         double demand = 0;
         p.plant_n_uptake(state, demand);
         return demand;  // the mass flow comes back in the demand
       },
       11 * 1.5},
      {"sugar beet: nitrate times TRANSKO",
       [&](double stones, double mm) {
         layer_day(stones, mm);
         zrkelmobj p;
         p.var.transko = 2;
         p.root_depth = 10;
         p.take_up_n(state);
         return p.n_massflow;
       },
       2 * 10 * 1.5},
  };
  const struct {
    double stones, mm;
  } layers[] = {{0, 18}, {40, 18}, {75, 18}, {40, 4.5}, {90, 2}};
  for (const model& m : models)
    for (const auto& l : layers) {
      SCOPED_TRACE(std::string(m.name) + ", stones " + std::to_string(l.stones) + " %, " + std::to_string(l.mm) +
                   " mm");
      const double stone_free = m.mass_flow(0, l.mm);
      EXPECT_NEAR(stone_free, m.per_mm / l.mm, 1e-12);
      EXPECT_NEAR(m.mass_flow(l.stones, l.mm), stone_free, 1e-12);
    }
}

TEST_F(CropDaily, NitrogenUptakeIsLimitedByTheMineralNAboveOneKilogram) {
  base_plantobj p;
  statrec& ks = state.ks;
  ks.wutief = 2;
  state.entz[1] = state.entz[2] = 1;
  ks.bofeu[1] = ks.bofeu[2] = 20;
  ks.nin[1] = 0.8;
  ks.amn[1] = 0.1;
  ks.nin[2] = 1;
  double demand = 5;
  p.plant_n_uptake(state, demand);
  EXPECT_DOUBLE_EQ(state.nupt, 0);
  EXPECT_DOUBLE_EQ(ks.nin[1], 0.8);

  // Mineral N of 3 above the 1 kg of each layer: the demand is cut to it.
  ks.nin[1] = 3;
  ks.nin[2] = 2;
  ks.amn[1] = 0;
  demand = 10;
  p.plant_n_uptake(state, demand);
  EXPECT_NEAR(state.nupt, 3, 1e-9);
  EXPECT_NEAR(state.n2crop[1] + state.n2crop[2], state.nupt, 1e-9);

  // A layer without water uptake gives nothing.
  ks.nin[1] = 10;
  ks.nin[2] = 10;
  ks.amn[1] = ks.amn[2] = 0;
  state.entz[2] = 0;
  demand = 4;
  p.plant_n_uptake(state, demand);
  EXPECT_NEAR(state.nupt, 4, 1e-12);
  EXPECT_DOUBLE_EQ(ks.nin[2], 10);
}

TEST_F(CropDaily, ANegativeDemandTakesAndBooksNothing) {
  base_plantobj p;
  statrec& ks = state.ks;
  ks.wutief = 1;
  state.entz[1] = 1;
  ks.bofeu[1] = 20;
  ks.nin[1] = 10;
  double demand = -2.5;
  p.plant_n_uptake(state, demand);
  EXPECT_DOUBLE_EQ(state.nupt, 0);
  EXPECT_DOUBLE_EQ(state.n2crop[1], 0);
  EXPECT_DOUBLE_EQ(ks.nin[1], 10);
  EXPECT_NEAR(demand, 9.0 / 20, 1e-12);
}

TEST_F(CropDaily, ANegativePoolEndsTheRunWithFatal17) {
  base_plantobj p;
  state.ks.wutief = 1;
  state.ks.tag = 227;  // 15.08.2011
  state.ks.amn[1] = -0.5;
  double demand = 1;
  try {
    p.plant_n_uptake(state, demand);
    FAIL() << "no fatal error";
  } catch (const gorvo::platform::program_end& e) {
    EXPECT_NE(std::string(e.what()).find("GVE 17:  Nmin<0"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(has_message("Fehler gefunden(Pflanze): Nan < 0 am 15.08.2011"));
}

// ---- the common day step -------------------------------------------------------------------

TEST_F(CropDaily, RampValue) {
  EXPECT_DOUBLE_EQ(ramp_value(100, 160, 90, 0, 0.9), 0);
  EXPECT_DOUBLE_EQ(ramp_value(100, 160, 130, 0, 0.9), 0.45);
  EXPECT_DOUBLE_EQ(ramp_value(100, 160, 130, 1, 0), 0.5);
  EXPECT_DOUBLE_EQ(ramp_value(100, 160, 170, 1, 0), 0);
  EXPECT_DOUBLE_EQ(ramp_value(100, 100, 100, 1, 0), 1);  // no span: no division
}

TEST_F(CropDaily, CropFactorsAndGrowthOfCoverAndHeight) {
  fixed_uptake_crop p;
  prepare(p);
  statrec& ks = state.ks;
  ks.pnr = 4;
  p.art = 1;
  ks.tempanf = 100;
  ks.dbgmax = 160;
  ks.matanf = 200;
  ks.bedgrd = 0.3;
  ks.bestho = 20;
  p.cover_rate = 0.02;
  p.bgmax = 0.9;
  p.bhmax = 80;
  p.height_rate = 1.6;
  p.czep = 0.05;
  state.wett.lt = 10;
  p.plant_day_step(state, nullptr);
  EXPECT_DOUBLE_EQ(state.plantparm1, 0.45);
  EXPECT_DOUBLE_EQ(state.plantparm2, 0.5);
  EXPECT_NEAR(ks.bedgrd, 0.32, 1e-12);
  EXPECT_NEAR(ks.bestho, 21.6, 1e-12);
  EXPECT_NEAR(p.int_cap, 0.05 * 0.32 * 21.6, 1e-12);
  EXPECT_EQ(p.day, 130);
  EXPECT_EQ(p.days_active, 1);

  // Cover declines from the start of maturity on; never below 0.
  ks.matanf = 120;
  p.matanf = 20;
  p.cover_decline = 0.3;
  p.plant_day_step(state, nullptr);
  EXPECT_NEAR(ks.bedgrd, 0.02, 1e-12);
  p.plant_day_step(state, nullptr);
  EXPECT_DOUBLE_EQ(ks.bedgrd, 0);

  // Without a crop number the factors are those of bare soil.
  ks.pnr = 0;
  p.plant_day_step(state, nullptr);
  EXPECT_DOUBLE_EQ(state.plantparm1, 0);
  EXPECT_DOUBLE_EQ(state.plantparm2, 1);
}

TEST_F(CropDaily, NoGrowthOnColdDaysButTheNitrogenBookkeepingRuns) {
  fixed_uptake_crop p;
  prepare(p);
  statrec& ks = state.ks;
  ks.pnr = 4;
  p.art = 1;
  ks.matanf = 300;
  ks.bedgrd = 0.3;
  ks.bestho = 20;
  ks.wutief = 2;
  ks.kumpflent = 10;
  p.cover_rate = 0.02;
  p.bgmax = 0.9;
  p.bhmax = 80;
  p.height_rate = 1.6;
  p.root_rate = 0.1;
  p.wtmax = 10;
  p.n_demand_day = 2.5;
  p.n_extra = 0.5;
  p.uptake = 1.5;
  p.n_upt_crop = 3;
  state.wett.lt = 4.9;
  p.plant_day_step(state, nullptr);
  EXPECT_DOUBLE_EQ(ks.bedgrd, 0.3);
  EXPECT_DOUBLE_EQ(ks.bestho, 20);
  EXPECT_DOUBLE_EQ(ks.wutief, 2);
  EXPECT_DOUBLE_EQ(p.seen_demand, 2.5);
  EXPECT_DOUBLE_EQ(state.nupt, 2);
  EXPECT_DOUBLE_EQ(ks.kumpflent, 12);
  EXPECT_DOUBLE_EQ(p.n_upt_crop, 5);
  EXPECT_EQ(p.days_since_cut, 1);
}

TEST_F(CropDaily, RootsGrowOnceADaySlowedByTheResistanceOfTheirLayers) {
  fixed_uptake_crop p;
  prepare(p);
  statrec& ks = state.ks;
  ks.pnr = 4;
  p.art = 1;
  ks.matanf = 300;
  p.root_rate = 0.4;
  p.wtmax = 3;
  state.wett.lt = 10;
  // Before any root, the resistance of layer 1 counts (never layer 0).
  soil_profile->relrootres[1] = 0.5;
  soil_profile->relrootres[2] = 0.25;
  ks.wutief = 0.3;
  p.plant_day_step(state, nullptr);
  // reach 0.3 + 0.5·0.4 = 0.5 → layer 1: 0.3 + 0.2
  EXPECT_NEAR(ks.wutief, 0.5, 1e-12);
  EXPECT_NEAR(p.root_pot, 0.7, 1e-12);
  // Entering layer 2: reach 1.0 + 0.5·0.4 = 1.2 → layer 2 with resistance 0.25.
  ks.wutief = 1.0;
  p.plant_day_step(state, nullptr);
  EXPECT_NEAR(ks.wutief, 1.3, 1e-12);
  // At the maximum: no more growth.
  ks.wutief = 2.9;
  soil_profile->relrootres[3] = 0;
  p.plant_day_step(state, nullptr);
  EXPECT_DOUBLE_EQ(ks.wutief, 3);
  EXPECT_DOUBLE_EQ(p.root_pot, 3);
  p.plant_day_step(state, nullptr);
  EXPECT_DOUBLE_EQ(ks.wutief, 3);

  // A rate of 0 leaves the roots where they are, day after day.
  fixed_uptake_crop q;
  prepare(q);
  q.art = 1;
  q.wtmax = 3;
  ks.wutief = 0;
  for (int d = 0; d < 3; ++d) q.plant_day_step(state, nullptr);
  EXPECT_DOUBLE_EQ(ks.wutief, 0);
}

TEST_F(CropDaily, WinterCropRestsFromTheFirstColdDayOrDay365) {
  fixed_uptake_crop p;
  prepare(p);
  statrec& ks = state.ks;
  ks.pnr = 12;
  p.art = 2;
  ks.veganf = 290;
  p.uptake = 1;
  state.wett.lt = 12;
  state.wett.ltg = 12;
  state.wett.ltvg = 12;
  ks.tag = 300;
  p.plant_day_step(state, nullptr);
  EXPECT_FALSE(ks.besruh);
  // Before winter: a small canopy over the first month.
  EXPECT_NEAR(ks.bedgrd, 0.2 * 10 / 30, 1e-12);
  EXPECT_NEAR(ks.bestho, 10.0 * 10 / 30, 1e-12);
  EXPECT_DOUBLE_EQ(state.plantparm1, 0);  // no crop factors before winter
  EXPECT_DOUBLE_EQ(state.plantparm2, 1);
  EXPECT_DOUBLE_EQ(state.nupt, 1);

  // One warm day among cold ones keeps it growing ...
  state.wett.lt = 4;
  state.wett.ltg = 4;
  ks.tag = 310;
  p.plant_day_step(state, nullptr);
  EXPECT_FALSE(ks.besruh);
  // ... day 365 ends it whatever the weather.
  ks.tag = 365;
  const double before = ks.kumpflent;
  p.plant_day_step(state, nullptr);
  EXPECT_TRUE(ks.besruh);
  EXPECT_DOUBLE_EQ(state.nupt, 0);
  EXPECT_DOUBLE_EQ(ks.kumpflent, before);
  const int active = p.days_active;
  p.plant_day_step(state, nullptr);
  EXPECT_EQ(p.days_active, active);  // resting days do not count
}

TEST_F(CropDaily, DormancyEndsOnTheFirstWarmDayAndTheSeasonStartsAgain) {
  fixed_uptake_crop p;
  prepare(p);
  statrec& ks = state.ks;
  auto schedule = std::make_unique<mndobj>();
  auto add = [&](const std::string& datum, int code, Tmmtent* prev) {
    Tmmtent* n = schedule->make_node();
    n->mmt.datum = datum;
    n->mmt.code = static_cast<std::uint8_t>(code);
    if (prev) prev->next = n;
    return n;
  };
  Tmmtent* fert = add("10.03.2012", 4, nullptr);
  Tmmtent* harvest = add("10.08.2012", 2, fert);  // day 223 (leap year)
  add("ENDE", 0, harvest);

  ks.pnr = 12;
  ks.jahr = 2012;
  p.art = 2;
  p.tempanf = 10;
  p.dbgmax = 60;
  p.matanf = 25;
  p.steil = 4;
  p.vegdau = 150;
  ks.besruh = true;
  ks.forts = 1;
  ks.kumpflent = 30;
  ks.nvirt = 180;

  // Cold: it rests; no uptake.
  state.wett.lt = 6;
  state.wett.ltg = 6;
  state.wett.ltvg = 4;
  ks.tag = 60;
  p.plant_day_step(state, fert);
  EXPECT_TRUE(ks.besruh);
  EXPECT_DOUBLE_EQ(state.nupt, 0);

  // All three days at 5 °C or more: growth starts again.
  state.wett.ltvg = 5;
  ks.tag = 70;
  p.plant_day_step(state, fert);
  EXPECT_FALSE(ks.besruh);
  EXPECT_EQ(ks.veganf, 70);
  EXPECT_DOUBLE_EQ(ks.apool, 30);
  EXPECT_EQ(ks.tempanf, 80);
  EXPECT_EQ(ks.dbgmax, 130);
  EXPECT_EQ(ks.vegend, 223);
  EXPECT_EQ(ks.matanf, 198);
  EXPECT_EQ(p.veg_days, 153);
  const double x = (2.0 * (223 - 70) / 150 - 1) * 4;
  const double fvirt = (std::tanh(x) / std::tanh(4.0) + 1) / 2;
  EXPECT_NEAR(state.fvirt, fvirt, 1e-12);
  EXPECT_NEAR(ks.nvirt, 180 / fvirt, 1e-9);

  // Without a harvest ahead the season lasts VEGDAU days.
  ks.besruh = true;
  ks.nvirt = 180;
  ks.tag = 71;
  p.plant_day_step(state, nullptr);
  EXPECT_EQ(ks.vegend, 71 + 150);
  EXPECT_NEAR(ks.nvirt, 180, 1e-9);  // a full season: the curve gives 1
}

TEST_F(CropDaily, ASeasonOfNoLengthKeepsTheTarget) {
  fixed_uptake_crop p;
  prepare(p);
  statrec& ks = state.ks;
  ks.pnr = 1;
  p.art = 1;
  p.vegdau = 0;
  p.steil = 3;
  ks.besruh = true;
  ks.forts = 1;
  ks.nvirt = 150;
  state.wett.lt = state.wett.ltg = state.wett.ltvg = 10;
  p.name = "oats";
  p.plant_day_step(state, nullptr);
  EXPECT_DOUBLE_EQ(state.fvirt, 1);
  EXPECT_DOUBLE_EQ(ks.nvirt, 150);
  EXPECT_TRUE(std::isfinite(ks.nvirt));
  EXPECT_TRUE(has_message("10.05.2011: oats: season curve not positive after dormancy; 1 used"));
}

TEST_F(CropDaily, HarvestDayFromTheNextHarvestMeasure) {
  base_plantobj p;
  p.vegdau = 120;
  p.matanf = 20;
  state.ks.veganf = 100;
  auto schedule = std::make_unique<mndobj>();
  Tmmtent* a = schedule->make_node();
  Tmmtent* b = schedule->make_node();
  Tmmtent* c = schedule->make_node();
  a->mmt = {"01.06.2011", 0, 0, 0, "", false};  // a termination is no harvest here
  b->mmt = {"01.08.2011", 2, 0, 0, "", false};
  c->mmt.datum = "ENDE";
  a->next = b;
  b->next = c;
  p.find_harvest_day(state, a);
  EXPECT_EQ(state.ks.vegend, 213);
  EXPECT_EQ(state.ks.matanf, 193);
  p.find_harvest_day(state, c);
  EXPECT_EQ(state.ks.vegend, 220);
  EXPECT_EQ(state.ks.matanf, 200);
}

}  // namespace
