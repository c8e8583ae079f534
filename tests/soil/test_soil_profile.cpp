#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/workbench_services.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "soil/darcy.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "tests/support/test_env.h"

namespace {

using gorvo::test::TestEnv;
namespace pf = gorvo::platform;
namespace st = gorvo::platform::settings;

// One GRVHRZN row; the defaults give PV 45, FC 30, PWP 15, KF 10.
struct hz {
  std::string name;
  double fkap = 30, pwp = 15, tsd = 2.65, trd = 1.4575, fat = 20, kf = 10, ton = 20, schluff = 40, ct = 1.0;
  double nin0 = 5, k_nin = 2, hkap = 0.16, k_trd = 0, cip = 0.05;
  bool krume = false, hydromorph = false;
  std::optional<std::string> cim = "PS";
};

// A test database with the parameter set NORM (DISP_KF 0.5) open, a run
// context for the queued messages and auto_soil off unless a test turns it on.
class World {
 public:
  explicit World(std::string_view rows = {}, bool parameter_set = true)
      : env(TestEnv::with_schema,
            std::string(parameter_set ? "insert into GVOAPARM (ITEM_IX, PARMSATZ, DISP_KF, K_STAB, K_AKT)"
                                        " values (1, 'NORM', 0.5, 2, 1);"
                                      : "") +
                std::string(rows)) {
    aparm_tab = ado_table_open("GVOAPARM", false);
    parmsatz = aparm_tab.get();
    parmsatz->first();
    ess_connex = std::make_unique<TEssGvoConnex>();
    st::write_bool(st::switches_key, "auto_soil", false);
  }
  ~World() {
    parmsatz = nullptr;
    aparm_tab.reset();
    storage_layers.reset();
    ess_connex.reset();
    vesk_rec = vesk_coupling{};
    install_workbench(nullptr);
  }

  void add(const hz& h) {
    std::string cols = "NAME, FKAP, PWP, TSD, TRD, FAT, KF, TON, SCHLUFF, CT, NIN0, K_NIN, HKAP, K_TRD, CIP, KRUME, HYDROMORPH";
    std::string marks = "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";
    if (h.cim) {
      env.db().exec("insert into GRVHRZN (" + cols + ", CIM) values (" + marks + ", ?)",
                    {h.name, h.fkap, h.pwp, h.tsd, h.trd, h.fat, h.kf, h.ton, h.schluff, h.ct, h.nin0, h.k_nin,
                     h.hkap, h.k_trd, h.cip, h.krume, h.hydromorph, *h.cim});
    } else {
      env.db().exec("insert into GRVHRZN (" + cols + ") values (" + marks + ")",
                    {h.name, h.fkap, h.pwp, h.tsd, h.trd, h.fat, h.kf, h.ton, h.schluff, h.ct, h.nin0, h.k_nin,
                     h.hkap, h.k_trd, h.cip, h.krume, h.hydromorph});
    }
  }
  void layer(const std::string& profile, const std::string& horizon, int horizont) {
    env.db().exec("insert into profile (PROFIL, HORIZ_NAME, HORIZONT) values (?, ?, ?)", {profile, horizon, horizont});
  }
  std::unique_ptr<soilprofil> setup(const std::string& profile, double mode = 1.0, const std::string& water = "*",
                                    bool write = true) {
    return setup_profile("sysdat/", profile, mode, false, write, water);
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (PMsg_Rec m = ess_connex->first_msg; m; m = m->next) out.push_back(m->message);
    return out;
  }

  TestEnv env;
};

TEST(ProfileSetup, TwelveDecimetres) {
  World w;
  hz a{"A"};
  a.trd = 1.5;
  a.hydromorph = true;
  a.kf = 12;
  hz b{"B"};
  b.hkap = 0.2;
  w.add(a);
  w.add(b);
  w.layer("P12", "A", 3);
  w.layer("P12", "B", 12);
  auto p = w.setup("P12");

  EXPECT_EQ(p->layer_count, 12);
  EXPECT_EQ(p->profile_depth, 12);
  EXPECT_FALSE(storage_layers);
  EXPECT_NEAR(p->pv_layer[1], 43.396, 1e-3);
  EXPECT_NEAR(p->k_drain[4], 0.0066667, 1e-7);
  EXPECT_EQ(p->horizon_name[3], "A");
  EXPECT_EQ(p->horizon_name[4], "B");
  for (int i = 13; i <= 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p->bd_layer[i], 1.4575);
    EXPECT_EQ(p->pd_layer[i], 2.65);
    EXPECT_EQ(p->hkap[i], 0.2);
    EXPECT_EQ(p->horizon_name[i], "B");
    EXPECT_EQ(p->fc_layer[i], 0);
    EXPECT_EQ(p->pwp_layer[i], 0);
    EXPECT_EQ(p->ct_layer[i], 0);
    EXPECT_NEAR(p->pv_layer[i], 45, 1e-12);
  }
  EXPECT_EQ(p->fc_layer[1], 30);  // auto_soil off: table values stay
  EXPECT_EQ(p->fine_pore_share[1], -99);
  EXPECT_EQ(p->ard[1], -99);
  EXPECT_EQ(p->relrootres[0], 0);
  EXPECT_EQ(p->ks_hydromorphic, 12);  // from the last hydromorphic horizon ...
  EXPECT_FALSE(p->hydromorphic);      // ... while the flag follows the last horizon
  EXPECT_EQ(p->topsoil_depth, 0);
  EXPECT_FALSE(p->layer_mean_1());
  // the retention block of the method-0 completion
  EXPECT_NEAR(p->retention[1].theta_s, 0.6355 + 0.026 - 0.1631 * 1.5, 1e-12);
  EXPECT_EQ(p->retention[1].m, 1);
  EXPECT_TRUE(w.messages().empty());
}

TEST(ProfileSetup, TwentySixDecimetresMakeStorageLayers) {
  World w;
  st::write_bool(st::switches_key, "auto_soil", true);
  hz a{"A"};
  a.tsd = 2.6322768;
  a.ct = 1.3;
  hz c{"C"};
  c.pwp = 10;
  w.add(a);
  w.add(hz{"B"});
  w.add(c);
  w.layer("P26", "A", 3);
  w.layer("P26", "B", 20);
  w.layer("P26", "C", 26);
  auto p = w.setup("P26");

  EXPECT_EQ(p->layer_count, 20);
  EXPECT_EQ(p->profile_depth, 26);
  EXPECT_NEAR(p->pd_mineral[1], 2.7051667, 1e-7);
  ASSERT_TRUE(storage_layers);
  ASSERT_EQ(storage_layers->layers.size(), 6u);
  EXPECT_EQ(storage_layers->total, 30);
  for (std::size_t k = 0; k < 6; ++k) {
    const storage_layer& e = storage_layers->layers[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(e.layer, 21 + static_cast<int>(k));
    EXPECT_EQ(e.fc, 30);  // the table's FKAP, not the estimate of auto_soil
    EXPECT_EQ(e.pwp, 10);
    EXPECT_EQ(e.water, 30);
    EXPECT_EQ(e.nitrate, 1.0);
    EXPECT_EQ(e.conc, 0);
    EXPECT_NEAR(e.k, 0.1 / 15, 1e-12);
    EXPECT_NEAR(e.disp, k == 0 ? 1 - 0.5 * 10 / 30.0 : 1.0, 1e-12);
  }
  EXPECT_NE(p->fc[4], 30);  // auto_soil replaced the table value in the layers

  // A second set-up rebuilds the list instead of adding to it.
  auto again = w.setup("P26");
  EXPECT_EQ(storage_layers->layers.size(), 6u);
}

TEST(ProfileSetup, DarcyGridPerProfileRow) {
  World w;
  hz b{"B"};
  b.kf = 77;
  w.add(hz{"A"});
  w.add(b);
  w.add(hz{"C"});
  w.add(hz{"D"});
  w.layer("PD", "A", 3);
  w.layer("PD", "B", 3);  // no layer of its own, still a horizon of the grid
  w.layer("PD", "C", 20);
  w.layer("PD", "D", 26);  // below 20 dm: storage only

  darcy.reset();
  auto p = w.setup("PD", 2.0, "DARCY");
  ASSERT_TRUE(darcy);
  std::vector<int> bottoms;
  std::vector<double> ks;
  for (std::size_t i = 1; i < darcy->horizons.size(); ++i) {
    bottoms.push_back(darcy->horizons[i].bottom);
    ks.push_back(darcy->horizons[i].hyd.ks);
  }
  EXPECT_EQ(bottoms, (std::vector<int>{3, 3, 20}));
  EXPECT_EQ(ks, (std::vector<double>{10, 77, 10}));
  // Closed over groundwater at 2000 cm below a grid of 200 cm, one sub-layer
  // below it: (2000 - 200 - 10/2) / 2.
  EXPECT_DOUBLE_EQ(darcy->h_bottom, 897.5);
  EXPECT_EQ(p->horizon_name[3], "A");
  EXPECT_EQ(p->horizon_name[4], "C");

  for (auto [mode, water] : {std::pair{1.0, "DARCY"}, std::pair{2.0, "KoGl"}}) {
    darcy.reset();
    w.setup("PD", mode, water);
    EXPECT_FALSE(darcy);
  }
}

TEST(ProfileSetup, NamesWithApostropheAndOtherCase) {
  World w;
  w.add(hz{"Ap'1"});
  w.layer("O'Neil Acker", "AP'1", 4);
  auto p = w.setup("o'neil ACKER");
  EXPECT_EQ(p->layer_count, 4);
  EXPECT_EQ(p->horizon_name[1], "AP'1");
  EXPECT_EQ(p->fc_layer[4], 30);
}

TEST(ProfileSetup, HorizonNameCutToTenCharacters) {
  World w;
  w.add(hz{"Übergangshorizont"});
  w.layer("P", "Übergangshorizont", 2);
  EXPECT_EQ(w.setup("P")->horizon_name[1], "Übergangsh");
}

TEST(ProfileSetup, MissingHorizonRowEndsTheRun) {
  World w;
  w.add(hz{"A"});
  w.layer("PX", "A", 3);
  w.layer("PX", "Nowhere", 8);
  try {
    w.setup("PX");
    FAIL() << "no error";
  } catch (const pf::program_end& e) {
    std::string text = e.what();
    EXPECT_EQ(text, " GVE 200: soil data not found (profile PX: horizon Nowhere has no row in GRVHRZN)");
  }
}

// A profile row without a horizon name or without a depth (or with a depth
// that is no number) leaves a gap or an unknown horizon in the profile: the
// set-up stops, naming the table, the profile and the row. The empty row a new profile starts with is no layer.
TEST(ProfileSetup, RowWithoutNameOrDepthStopsTheSetUp) {
  struct row_case {
    const char* what;
    const char* name;   // SQL
    const char* depth;  // SQL
    const char* said;   // nullptr: the set-up goes on without the row
  } cases[] = {
      {"no name", "NULL", "7", ": table profile, profile PN, row 2 (depth 7): HORIZ_NAME is NULL"},
      {"a blank name", "' '", "7", ": table profile, profile PN, row 2 (depth 7): HORIZ_NAME is blank"},
      // Second in the table, though first in depth order.
      {"no depth", "'B'", "NULL", ": table profile, profile PN, row 2 (horizon B): HORIZONT is NULL"},
      {"a depth in words", "'B'", "'30 cm'",
       ": table profile, profile PN, row 2 (horizon B): HORIZONT \"30 cm\" is no depth (a whole number of cm)"},
      {"the row of a new profile", "NULL", "NULL", nullptr},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.add(hz{"A"});
    w.add(hz{"B"});
    w.layer("PN", "A", 3);
    w.env.exec(std::string("insert into profile (PROFIL, HORIZ_NAME, HORIZONT) values ('PN', ") + c.name + ", " +
               c.depth + ")");
    w.layer("PN", "B", 20);
    if (!c.said) {
      const auto p = w.setup("PN");
      EXPECT_EQ(p->layer_count, 20);
      EXPECT_EQ(p->horizon_name[3], "A");
      EXPECT_EQ(p->horizon_name[4], "B");
      continue;
    }
    try {
      w.setup("PN");
      ADD_FAILURE() << "no error";
    } catch (const pf::program_end& e) {
      EXPECT_EQ(std::string(e.what()), fatal_error_text(18) + c.said);
    }
  }
}

TEST(ProfileSetup, ProfileWithoutHorizonsEndsTheRun) {
  World w;
  try {
    w.setup("Unknown");
    FAIL() << "no error";
  } catch (const pf::program_end& e) {
    std::string text = e.what();
    EXPECT_NE(text.find("GVE 10"), std::string::npos) << text;
    EXPECT_NE(text.find("Unknown"), std::string::npos) << text;
  }
}

// Texture that does not add up is bad input: the set-up stops and names the
// horizon and its values; texture at the edges and values not given pass.
TEST(ProfileSetup, TextureThatDoesNotAddUpStopsTheSetUp) {
  struct row {
    const char* what;
    double ton, schluff, fat;
    std::optional<double> stones;
    const char* fault;  // nullptr: the set-up goes on
  } rows[] = {
      {"clay and silt above 100", 70, 50, -99, std::nullopt, "clay 70 % and silt 50 % add up to 120 %"},
      {"negative clay", -5, 40, 20, std::nullopt, "clay -5 % is not within 0 to 100 %"},
      {"silt above 100", 0, 101, -99, std::nullopt, "silt 101 %"},
      {"FAT above 100", 20, 40, 120, std::nullopt, "FAT 120 %"},
      {"negative stones", 20, 40, 20, -1.0, "stones -1 %"},
      {"stones only", 20, 40, 20, 100.0, "stones 100 % leave no fine earth"},
      {"clay and silt exactly 100", 30, 70, 40, 0.0, nullptr},
      {"silt not given", 20, -99, 30, 99.0, nullptr},
      {"pure sand", 0, 0, 0, std::nullopt, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    World w;
    hz h{"Ap_T"};
    h.ton = r.ton;
    h.schluff = r.schluff;
    h.fat = r.fat;
    w.add(h);
    if (r.stones) w.env.db().exec("update GRVHRZN set STONE_CONT = ? where NAME = 'Ap_T'", {*r.stones});
    w.layer("PT", "Ap_T", 3);
    if (!r.fault) {
      EXPECT_NO_THROW(w.setup("PT"));
      continue;
    }
    try {
      w.setup("PT");
      ADD_FAILURE() << "no error";
    } catch (const pf::program_end& e) {
      const std::string text = e.what();
      EXPECT_NE(e.status, 0);
      EXPECT_NE(text.find("GVE 18"), std::string::npos) << text;
      EXPECT_NE(text.find("horizon Ap_T (profile PT)"), std::string::npos) << text;
      EXPECT_NE(text.find(r.fault), std::string::npos) << text;
    }
  }
}

TEST(ProfileSetup, BulkDensityExponentOfKtrd) {
  World w;
  hz a{"A"};
  a.k_trd = 1;
  a.trd = 1.5;
  a.ct = 1.5;
  hz b{"B"};
  b.k_trd = 0.01;  // bd/K_TRD = 145.75: no root
  w.add(a);
  w.add(b);
  w.layer("PK", "A", 2);
  w.layer("PK", "B", 5);
  auto p = w.setup("PK");
  EXPECT_NEAR(p->bd_exponent[1], -0.0071888, 2e-6);
  EXPECT_EQ(p->bd_exponent[2], p->bd_exponent[1]);
  EXPECT_EQ(p->bd_exponent[3], 0);
  EXPECT_EQ(p->k_trd[3], 0.01);
  auto msgs = w.messages();
  ASSERT_EQ(msgs.size(), 1u);  // once for the horizon, not once per layer
  EXPECT_NE(msgs[0].find("K_TRD"), std::string::npos);
  EXPECT_NE(msgs[0].find("B"), std::string::npos);
}

TEST(BdExponent, SolvedWithinTheResidual) {
  auto p = solve_bd_exponent(1.5, 1.5);
  ASSERT_TRUE(p);
  EXPECT_NEAR(*p, -0.0071888, 2e-6);
  EXPECT_LT(std::fabs((2.684 + 140.943 * *p) * std::exp(15 * *p) - 1.5), 1.5e-4);
  EXPECT_NEAR(*solve_bd_exponent(2.684, 0), 0, 1e-6);
  EXPECT_FALSE(solve_bd_exponent(0, 1.5));
  EXPECT_FALSE(solve_bd_exponent(-1, 1.5));
  EXPECT_FALSE(solve_bd_exponent(1e6, 1.5));
  EXPECT_FALSE(solve_bd_exponent(std::nan(""), 1.5));
}

// The drain of a profile; a drain effect is a share of the water passing
// the drain layer: outside 0 to 1 the set-up refuses it, naming profile,
// horizon and value, instead of a run that stops months later on a negative
// water content.
TEST(ProfileSetup, DrainVariants) {
  const std::string outside = ": table profile, profile P, horizon B: drain effect DR_EFFCT ";
  struct row {
    std::string setup;
    int depth;
    double effect;
    std::string said;  // "": the set-up goes on
  } rows[] = {
      {"alter table profile drop column DR_EFFCT;", 0, 0, ""},
      {"", -99, 0, ""},
      {"update profile set DR_EFFCT = 0.4, DR_DEPTH = 8 where HORIZ_NAME = 'B';"
       "insert into profile (PROFIL, HORIZ_NAME, HORIZONT, DR_EFFCT, DR_DEPTH) values ('Q', 'A', 3, 0.9, 5);",
       8, 0.4, ""},
      {"update profile set DR_EFFCT = 1, DR_DEPTH = 9 where HORIZ_NAME = 'B'", 9, 1, ""},
      {"update profile set DR_EFFCT = 2, DR_DEPTH = 9 where HORIZ_NAME = 'B'", 0, 0, outside + "2 lies outside 0 to 1"},
      {"update profile set DR_EFFCT = 5.5, DR_DEPTH = 9 where HORIZ_NAME = 'B'", 0, 0,
       outside + "5.5 lies outside 0 to 1"},
      {"update profile set DR_EFFCT = -0.5, DR_DEPTH = 9 where HORIZ_NAME = 'B'", 0, 0,
       outside + "-0.5 lies outside 0 to 1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.setup);
    World w;
    w.add(hz{"A"});
    w.add(hz{"B"});
    w.layer("P", "A", 3);
    w.layer("P", "B", 9);
    w.env.exec(r.setup);
    if (!r.said.empty()) {
      try {
        w.setup("P");
        ADD_FAILURE() << "no error";
      } catch (const pf::program_end& e) {
        EXPECT_EQ(std::string(e.what()), fatal_error_text(18) + r.said);
      }
      continue;
    }
    auto p = w.setup("P");
    EXPECT_EQ(p->drain_depth, r.depth);
    EXPECT_EQ(p->drain_effect, r.effect);
  }
}

TEST(ProfileSetup, SamplingDepths) {
  World w("insert into sbasoil values ('p', 70, 80, 90);");
  w.add(hz{"A"});
  w.layer("P", "A", 3);
  auto p = w.setup("P");
  EXPECT_EQ(p->mdae00_30, 70);
  EXPECT_EQ(p->mdae60_90, 90);
  w.env.exec("insert into sbasoil values ('P', 1, 2, 3);");  // two rows: none taken
  EXPECT_EQ(w.setup("P")->mdae30_60, 0);
}

TEST(ProfileSetup, InertCarbonMethods) {
  struct row {
    std::optional<std::string> cim;  // nullopt: the column is missing
    std::string kept;
    double c_inert;
  } rows[] = {
      {"KO", "KO", 1.0},  {"RU", "RU", 0.850753}, {"KORU", "KORU", 0}, {"OR", "OR", 0},
      {"", "PS", 0},      {"ko", "PS", 0},        {std::nullopt, "PS", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.cim.value_or("(no column)"));
    World w(r.cim ? "" : "alter table GRVHRZN drop column CIM;");
    hz top{"Ap"};
    top.krume = true;
    top.cim = r.cim;
    hz sub{"Bv"};
    sub.cim = r.cim ? std::optional<std::string>("PS") : std::nullopt;
    w.add(top);
    w.add(sub);
    w.layer("P", "Ap", 3);
    w.layer("P", "Bv", 10);
    auto p = w.setup("P");
    EXPECT_EQ(p->cim, r.kept);
    EXPECT_EQ(p->topsoil_depth, 3);
    EXPECT_NEAR(p->c_inert, r.c_inert, 1e-6);
    EXPECT_NEAR(p->c_inert_stock, 10000 * r.c_inert * 1.4575, 1e-2);
    double share = r.kept == "PS" ? 0.66225 : -99;
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(p->fine_pore_share[i], share, 1e-5) << i;
    EXPECT_EQ(p->fine_pore_share[4], -99);
    EXPECT_EQ(p->cip, 0.05);
    EXPECT_NEAR(*p->layer_mean_3(), 45, 1e-9);
    EXPECT_EQ(*p->layer_mean_1(), 30);
    EXPECT_EQ(*p->layer_mean_2(), 15);
  }
}

TEST(ProfileSetup, PloughLayerDownToTheBottomCountsOnlyItsOwnLayers) {
  World w;
  hz top{"Ap"};
  top.krume = true;
  w.add(top);
  w.layer("P", "Ap", 3);
  auto p = w.setup("P");
  for (int i = 4; i <= 20; ++i) EXPECT_EQ(p->fine_pore_share[i], -99) << i;
  bool done = false;
  p->layer_texture_update(done, 2);
  EXPECT_TRUE(done);
  EXPECT_NEAR(p->c_inert, 2 * 0.66225, 1e-5);  // the mean over layers 1-3, not over 20
}

TEST(ProfileSetup, NegativeKfTakesTheEstimateWithoutAutoSoil) {
  World w;
  hz a{"A"};
  a.kf = -99;
  w.add(a);
  w.layer("P", "A", 2);
  auto p = w.setup("P");
  EXPECT_NEAR(p->k_drain[1], 0.01 * 378.3783 / 15, 1e-6);
}

TEST(ProfileSetup, UnknownPtfModeIsReportedAndLinearUsed) {
  World w;
  st::write_bool(st::switches_key, "auto_soil", true);
  st::write_int(st::switches_key, "ptfmode", 7);
  hz a{"A"};
  a.fat = -99;
  w.add(a);
  w.layer("P", "A", 2);
  auto p = w.setup("P");
  EXPECT_NEAR(p->fc[1], 31.74180, 1e-5);  // 0.85·f10 + 3.4
  EXPECT_NEAR(p->pwp[1], 16.03, 1e-9);
  auto msgs = w.messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_NE(msgs[0].find("ptfmode 7"), std::string::npos) << msgs[0];
  EXPECT_NE(msgs[1].find("horizon A: typed FC 30.0 and PWP 15.0 (vol %) replaced by FC 31.7 and PWP 16.0"),
            std::string::npos)
      << msgs[1];
}

TEST(HorizonOutput, TmphrznRowsOfTheProfileAreReplaced) {
  World w("insert into tmphrzn (NAME, clay) values ('Other', 1);");
  st::write_bool(st::switches_key, "auto_soil", true);
  w.add(hz{"A"});
  w.add(hz{"B"});
  w.layer("P", "A", 3);
  w.layer("P", "A", 5);  // same name again: one row
  w.layer("P", "B", 9);
  w.setup("P");
  w.setup("P");
  auto c = w.env.db().query("select NAME, count(*) as n from tmphrzn group by NAME order by NAME");
  std::vector<std::pair<std::string, int>> rows;
  while (c.next()) rows.emplace_back(c.as_string("NAME"), c.as_int("n"));
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, int>>{{"A", 1}, {"B", 1}, {"Other", 1}}));
  auto fc = w.env.db().query_value("select FC from tmphrzn where NAME = 'B'");
  EXPECT_NEAR(fc->real(), 0.85 * texture_interpol(20, 60, 0.0063, 0.063, 0.01) + 3.4, 1e-12);

  // Nothing is written without auto_soil or without the writing flag.
  w.env.exec("delete from tmphrzn;");
  w.setup("P", 1.0, "*", false);
  st::write_bool(st::switches_key, "auto_soil", false);
  w.setup("P");
  EXPECT_EQ(w.env.db().query_value("select count(*) from tmphrzn")->integer(), 0);
}

// A set-up whose horizons are stored as they are commits nothing to the
// database (another connection sees no new data version), so that many
// runs of one profile take no write lock; a horizon that differs, a stored
// value changed, or a name stored twice is written again, and only that one.
TEST(HorizonOutput, UnchangedHorizonsAreNotWrittenAgain) {
  World w;
  st::write_bool(st::switches_key, "auto_soil", true);
  w.add(hz{"A"});
  w.add(hz{"B"});
  w.layer("P", "A", 3);
  w.layer("P", "B", 9);
  w.setup("P");
  pf::connection watch("watch");
  watch.open(w.env.db_path());
  auto version = [&] { return watch.query_value("PRAGMA data_version")->integer(); };
  auto rows = [&] {
    std::vector<std::string> out;
    auto c = w.env.db().query("select rowid, NAME, FC from tmphrzn order by rowid");
    while (c.next()) out.push_back(c.as_string(0) + " " + c.as_string(1) + " " + c.as_string(2));
    return out;
  };
  const std::vector<std::string> first = rows();
  ASSERT_EQ(first.size(), 2u);

  long long before = version();
  w.setup("P");
  EXPECT_EQ(version(), before);
  EXPECT_EQ(rows(), first);

  // B's horizon changes: B's row is written anew, A's stays where it was.
  w.env.exec("update GRVHRZN set FAT = 25 where NAME = 'B'");
  before = version();
  w.setup("P");
  EXPECT_NE(version(), before);
  std::vector<std::string> now = rows();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0], first[0]);
  EXPECT_NE(now[1], first[1]);
  EXPECT_EQ(now[1].substr(now[1].find(' ') + 1, 2), "B ");

  // A stored value changed by hand, and a name stored twice, are put right.
  const double fc_a = w.env.db().query_value("select FC from tmphrzn where NAME = 'A'")->real();
  w.env.exec("update tmphrzn set FC = 0 where NAME = 'A'");
  w.setup("P");
  EXPECT_EQ(w.env.db().query_value("select FC from tmphrzn where NAME = 'A'")->real(), fc_a);
  w.env.exec("insert into tmphrzn select * from tmphrzn where NAME = 'B'");
  w.setup("P");
  EXPECT_EQ(w.env.db().query_value("select count(*) from tmphrzn where NAME = 'B'")->integer(), 1);
  before = version();
  w.setup("P");
  EXPECT_EQ(version(), before);
  watch.close();
}

TEST(HorizonOutput, ReportFileWhenTheTableIsMissing) {
  World w("drop table tmphrzn;");
  st::write_bool(st::switches_key, "auto_soil", true);
  install_workbench(std::make_unique<headless_workbench>());
  workbench().set_gvodpath(w.env.data_path());
  w.add(hz{"A"});
  w.add(hz{"B"});
  w.layer("P", "A", 3);
  w.layer("P", "B", 9);
  for (int k = 0; k < 2; ++k) {
    w.setup("P");
    auto lines = pf::read_lines(w.env.data_path() + "P.spm");
    ASSERT_EQ(lines.size(), 24u);  // rewritten by each set-up, appended within one
    EXPECT_EQ(lines[0], "horizon, parameter, value, original");
    EXPECT_EQ(lines[1], "A, clay,  2.00000000000000E+0001, TRUE");
    EXPECT_EQ(lines[12], "horizon, parameter, value, original");
    EXPECT_EQ(lines[13], "B, clay,  2.00000000000000E+0001, TRUE");
  }
}

// A dense clay (PV = (1 - 2.15/2.6)·100 = 17.308 vol %) whose field
// capacity and wilting point the PTF fills, and one whose table values lie
// above its pores: with the estimates off, both are held at FC = PV - 1 and
// PWP = FC - 1, so the percolation coefficient is 0.01·KF/(PV - FC) = 0.1.
TEST(ProfileSetup, WaterContentsStayBelowThePoresWithTheEstimatesOff) {
  World w;
  hz filled{"Clay"};
  filled.fkap = filled.pwp = -99;
  filled.ton = 45;
  filled.schluff = 50;
  filled.fat = -99;
  filled.trd = 2.15;
  filled.tsd = 2.6;
  hz table = filled;
  table.name = "Tab";
  table.fkap = 40;
  table.pwp = 25;
  w.add(filled);
  w.add(table);
  w.layer("P", "Clay", 3);
  w.layer("P", "Tab", 6);
  auto p = w.setup("P");
  const double pv = (1 - 2.15 / 2.6) * 100;
  for (int i : {1, 3, 4, 6}) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(p->pv_layer[i], pv, 1e-9);
    EXPECT_NEAR(p->fc_layer[i], pv - 1, 1e-9);
    EXPECT_NEAR(p->pwp_layer[i], pv - 2, 1e-9);
    EXPECT_NEAR(p->k_drain[i], 0.1, 1e-9);
  }
  const std::vector<std::string> m = w.messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], "horizon Clay: PTF method 0 gives FC 32.9 and PWP 19.9 with PV 17.3 (vol %); limited to FC 16.3 "
                  "and PWP 15.3");
  EXPECT_EQ(m[1], "horizon Tab: the horizon table gives FC 40.0 and PWP 25.0 with PV 17.3 (vol %); limited to FC 16.3 "
                  "and PWP 15.3");
}

// The demo's parameter set and its soil and site rows.
std::string demo_soil_rows() {
  std::string rows;
  for (const char* f : {"10_parameters.sql", "30_site_soil.sql"}) {
    std::ifstream in(TestEnv::source_dir() + "/data/demo/" + f);
    std::stringstream s;
    s << in.rdbuf();
    rows += s.str();
  }
  return rows;
}

TEST(DemoProfile, Loess1) {
  World w(demo_soil_rows(), false);  // auto_soil off, as the demo's settings have it
  ASSERT_TRUE(parmsatz->locate_text("PARMSATZ", "NORM"));

  vesk_rec.n_top = -1;
  auto p = w.setup("LOESS1");
  EXPECT_EQ(p->layer_count, 20);
  EXPECT_EQ(p->profile_depth, 20);
  EXPECT_EQ(p->topsoil_depth, 3);
  EXPECT_EQ(p->cim, "RU");
  EXPECT_EQ(p->drain_depth, -99);
  EXPECT_EQ(p->mdae00_30, 100);
  EXPECT_GT(p->thermal_diffusivity, 0);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_TRUE(std::isfinite(p->k_drain[i]) && p->k_drain[i] > 0) << i;
    EXPECT_GT(p->fc_layer[i], p->pwp_layer[i]) << i;
    EXPECT_GT(p->pv_layer[i], p->fc_layer[i]) << i;
  }
  EXPECT_EQ(vesk_rec.n_top, 3);  // the pore-space submodel was set up for the plough layer
  EXPECT_FALSE(vesk_rec.active);  // its switch is off
  EXPECT_FALSE(storage_layers);
  EXPECT_EQ(w.env.db().query_value("select count(*) from tmphrzn")->integer(), 0);

  // With the estimates on, tmphrzn holds the three horizons once, however
  // often the profile is set up.
  st::write_bool(st::switches_key, "auto_soil", true);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(w.setup("LOESS1")->layer_count, 20);
  // The linear PTF keeps the loess below its pores: nothing is limited, and
  // each set-up names the three horizons whose typed values it replaced.
  const std::vector<std::string> m = w.messages();
  ASSERT_EQ(m.size(), 6u);
  for (const std::string& line : m) EXPECT_NE(line.find("replaced by"), std::string::npos) << line;
  auto c = w.env.db().query("select NAME from tmphrzn order by rowid");
  std::vector<std::string> names;
  while (c.next()) names.push_back(c.as_string("NAME"));
  EXPECT_EQ(names, (std::vector<std::string>{"Ap_L", "Bt_L", "C_L"}));
}

// The program's defaults (auto_soil on, PTF method 3) on the demo's loess:
// the linear PTF gives field capacities 4-10 vol % below the pore volume.
// By hand: FC = 0.85·f10 + 3.4 with f10 = FAT + (silt + clay -
// FAT)·ln(0.01/0.0063)/ln 10; PV = (1 - TRD/TSD)·100; PWP = 0.74·clay + 1.23.
TEST(DemoProfile, EstimatedFieldCapacityStaysBelowThePoreVolume) {
  World w(demo_soil_rows(), false);
  ASSERT_TRUE(parmsatz->locate_text("PARMSATZ", "NORM"));
  st::write_bool(st::switches_key, "auto_soil", true);
  st::write_int(st::switches_key, "ptfmode", 3);
  auto p = w.setup("LOESS1");
  // Ap_L 1-3: FC 37.263 < PV 44.231; Bt_L 4-7: FC 40.660, PV 45.283;
  // C_L 8-20: FC 31.316, PV 41.509. Nothing to limit.
  const struct {
    int layer;
    double fc, pwp;
  } expected[] = {{1, 37.263071, 12.33}, {4, 40.660269, 17.51}, {8, 31.315874, 10.11}, {20, 31.315874, 10.11}};
  for (const auto& e : expected) {
    EXPECT_NEAR(p->fc[e.layer], e.fc, 1e-6) << e.layer;
    EXPECT_NEAR(p->pwp[e.layer], e.pwp, 1e-9) << e.layer;
  }
  for (int i = 1; i <= 20; ++i) EXPECT_GT(p->pv_layer[i] - 4, p->fc_layer[i]) << i;
  // The typed FKAP and PWP (35/12, 39/17, 31/10) gave way to the estimates:
  // the run says so for every horizon, with both values.
  const std::string how = " from the texture (PTF method 3, \"autofill missing soil parameters\" on)";
  EXPECT_EQ(w.messages(),
            (std::vector<std::string>{
                "horizon Ap_L: typed FC 35.0 and PWP 12.0 (vol %) replaced by FC 37.3 and PWP 12.3" + how,
                "horizon Bt_L: typed FC 39.0 and PWP 17.0 (vol %) replaced by FC 40.7 and PWP 17.5" + how,
                "horizon C_L: typed FC 31.0 and PWP 10.0 (vol %) replaced by FC 31.3 and PWP 10.1" + how}));
}

// Every horizon whose typed FC or PWP the estimate replaced is named once,
// however many profile rows it serves, with the values typed and taken; a
// horizon with nothing typed, and the switch off, say nothing.
TEST(ProfileSetup, TheEstimatesNameEveryHorizonWhoseTypedValuesTheyReplaced) {
  World w;
  st::write_int(st::switches_key, "ptfmode", 3);
  hz both{"Both"};  // clay 20, silt 40, FAT 20
  hz pwp_only{"PwpOnly"};
  pwp_only.fkap = -99;
  pwp_only.pwp = 9;
  hz none{"None"};
  none.fkap = none.pwp = -99;
  for (const hz& h : {both, pwp_only, none}) w.add(h);
  w.layer("P", "Both", 2);
  w.layer("P", "PwpOnly", 4);
  w.layer("P", "None", 6);
  w.layer("P", "Both", 8);  // the same horizon again, deeper

  EXPECT_NO_THROW(w.setup("P"));
  EXPECT_TRUE(w.messages().empty());  // switch off: the typed values hold

  st::write_bool(st::switches_key, "auto_soil", true);
  auto p = w.setup("P");
  // Linear PTF by hand: PWP = 0.74·clay + 1.23 = 16.03; FC = 0.85·f10 + 3.4
  // with f10 = 20 + 40·ln(0.01/0.0063)/ln 10 = 28.0264, FC = 27.2224.
  EXPECT_NEAR(p->pwp[1], 16.03, 1e-9);
  EXPECT_NEAR(p->fc[1], 27.2224, 1e-4);
  const std::string how = " from the texture (PTF method 3, \"autofill missing soil parameters\" on)";
  EXPECT_EQ(w.messages(),
            (std::vector<std::string>{
                "horizon Both: typed FC 30.0 and PWP 15.0 (vol %) replaced by FC 27.2 and PWP 16.0" + how,
                "horizon PwpOnly: typed PWP 9.0 (vol %) replaced by PWP 16.0" + how}));
}

// FAT (below 6.3 µm) lies between the clay (below 2 µm) and clay + silt; a
// horizon outside gets one warning naming it and its three values, and the
// set-up goes on.
TEST(ProfileSetup, AFineFractionOutsideClayAndSiltIsWarnedOnce) {
  struct row {
    const char* what;
    double ton, schluff, fat;
    const char* warning;  // nullptr: none
  } rows[] = {
      {"FAT above clay + silt", 20, 30, 90,
       "horizon H: FAT 90 %, clay 20 %, silt 30 %: FAT (below 6.3 µm) is more than clay + silt (50 %)"},
      {"FAT below clay", 25, 40, 10,
       "horizon H: FAT 10 %, clay 25 %, silt 40 %: FAT (below 6.3 µm) is less than the clay (below 2 µm) it holds"},
      {"FAT below clay, silt missing", 25, -99, 10,
       "horizon H: FAT 10 %, clay 25 %, silt missing: FAT (below 6.3 µm) is less than the clay (below 2 µm) it "
       "holds"},
      {"FAT equal to clay", 20, 40, 20, nullptr},
      {"FAT equal to clay + silt", 20, 40, 60, nullptr},
      {"FAT missing", 20, 40, -99, nullptr},
      {"FAT above clay, silt missing", 20, -99, 80, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    World w;
    hz h{"H"};
    h.ton = r.ton;
    h.schluff = r.schluff;
    h.fat = r.fat;
    w.add(h);
    w.layer("P", "H", 3);
    w.layer("P", "H", 6);  // two rows of one horizon: one warning
    ASSERT_NO_THROW(w.setup("P"));
    std::vector<std::string> fat_lines;
    for (const std::string& m : w.messages())
      if (m.find("FAT") != std::string::npos) fat_lines.push_back(m);
    if (r.warning)
      EXPECT_EQ(fat_lines, std::vector<std::string>{r.warning});
    else
      EXPECT_TRUE(fat_lines.empty()) << fat_lines.front();
  }
}

// ---- profile-wide values on hand-made profiles ------------------------------------

TEST(Profile, ThermalDiffusivityOfOneLayer) {
  soilprofil p;
  p.layer_count = 1;
  p.sand[1] = 40;
  p.fc_layer[1] = 30;
  p.bd_layer[1] = 1.5;
  EXPECT_NEAR(thermal_diffusivity_of(p), 8.37738e-7, 1e-11);

  // a second, fine layer with stones enters the running mean
  p.layer_count = 2;
  p.sand[2] = 0.3;
  p.stone_content[2] = 20;
  p.fc_layer[2] = 30;
  p.bd_layer[2] = 1.5;
  double w = 20, s = 0.2;
  double kmin = 0.1442 * (0.9 * std::log10(w) - 0.2) * std::pow(10.0, 0.6243 * 1.5);
  double k = 0.8 * kmin + 2.93 * s;
  double c = (72122 + 4190 * 16) / 116.0;
  EXPECT_NEAR(thermal_diffusivity_of(p), (8.37738e-7 + k / (c * 1500)) / 2, 1e-11);
}

TEST(Profile, MeanGrainDiameter) {
  soilprofil p;
  p.clay[2] = 20;
  p.sand[2] = 40;
  double d = 0, s = 0;
  p.mean_grain_diameter(2, d, s);
  EXPECT_NEAR(d, 0.0251358, 1e-7);
  EXPECT_NEAR(s, 0.233853, 1e-5);
}

TEST(Profile, PoreSpaceCarbonStaysWithinItsArrays) {
  soilprofil p;
  p.cim = "PS";
  p.topsoil_depth = 20;  // every layer topsoil
  for (int i = 1; i <= 20; ++i) {
    p.fine_pore_share[i] = 0.5;
    p.bd_layer[i] = 1.5;
    p.pwp_layer[i] = 15;
  }
  bool done = false;
  p.layer_texture_update(done, 2);
  EXPECT_TRUE(done);
  EXPECT_NEAR(p.c_inert, 1.0, 1e-12);
  for (int i = 1; i <= 6; ++i) EXPECT_NEAR(p.ps_carbon[i], 1000, 1e-9);

  soilprofil none;
  none.cim = "PS";
  for (double& f : none.fine_pore_share) f = -99;
  none.c_inert = 3;
  none.layer_texture_update(done, 2);
  EXPECT_FALSE(done);
  EXPECT_EQ(none.c_inert, 0);

  soilprofil ko;
  ko.cim = "KO";
  ko.c_inert = 3;
  ko.layer_texture_update(done, 2);
  EXPECT_FALSE(done);
  EXPECT_EQ(ko.c_inert, 3);
}

TEST(Profile, AccessorsCopyTheFirstLayers) {
  soilprofil p;
  for (int i = 1; i <= 20; ++i) p.pwp_layer[i] = i;
  profil_t out{};
  p.get_layer_array_4(3, out);
  EXPECT_EQ(out[3], 3);
  EXPECT_EQ(out[4], 0);
  p.get_layer_array_4(99, out);
  EXPECT_EQ(out[20], 20);
  p.hydromorphic = true;
  EXPECT_FALSE(p.get_profile_flag());
}

// ---- deep storage layers ----------------------------------------------------------------

TEST(StorageLayers, OutflowOfOneElement) {
  storage_list list;
  list.layers.push_back(storage_layer{21, 0, 30, 10, 1 / 150.0, 1.0, 35, 1.0});
  sysstat s;
  double demand = 0;
  storage_list_step(list, s, demand);
  EXPECT_NEAR(s.grndwssrbldng, 0.161290, 1e-6);
  EXPECT_NEAR(s.ninauswasch, 0.161290 / 35, 1e-7);
  EXPECT_NEAR(list.layers[0].water, 35 - 0.161290, 1e-6);
  EXPECT_NEAR(list.total, list.layers[0].water, 1e-12);
}

TEST(StorageLayers, ChainAndUptakeWithinRootingDepth) {
  storage_list list;
  list.layers.push_back(storage_layer{21, 0, 30, 10, 1 / 150.0, 0.8, 35, 2});
  list.layers.push_back(storage_layer{22, 0, 30, 10, 1 / 150.0, 1.0, 30, 1});
  sysstat s;
  s.ks.wutief = 21;
  deep_uptake_share = 0.1;
  double demand = 5;
  storage_list_step(list, s, demand);
  deep_uptake_share = 0;
  EXPECT_NEAR(demand, 2.5, 1e-12);  // only layer 21 lies within the roots
  EXPECT_NEAR(list.layers[0].water, 32.459016, 1e-6);
  EXPECT_NEAR(list.layers[0].nitrate, 1.9979823, 1e-7);
  EXPECT_NEAR(list.layers[1].water, 30.040972, 1e-6);
  EXPECT_NEAR(list.layers[1].nitrate, 1.0020173, 1e-7);
  EXPECT_NEAR(s.grndwssrbldng, 1.1194648e-5, 1e-12);  // what leaves the deepest element
  EXPECT_NEAR(s.ninauswasch, 3.733977e-7, 1e-12);
  EXPECT_NEAR(list.total, 62.499989, 1e-6);
}

TEST(StorageLayers, MarkedWaterMixesIntoTheElement) {
  storage_list list;
  list.layers.push_back(storage_layer{21, 0.5, 30, 10, 1 / 150.0, 1.0, 20, 1});
  sysstat s;
  s.grndwssrbldng = 5;
  s.w_marked = 0.8;
  double demand = 0;
  storage_list_step(list, s, demand);
  EXPECT_NEAR(list.layers[0].conc, (0.8 * 5 + 0.5 * 20) / 25, 1e-12);
  EXPECT_EQ(s.grndwssrbldng, 0);  // still below field capacity
  EXPECT_EQ(s.ninauswasch, 0);
}

}  // namespace
