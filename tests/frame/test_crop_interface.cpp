#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/crop_interface.h"
#include "frame/message_dialog.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "platform/program_end.h"
#include "tests/support/test_env.h"

namespace {

// A crop that records the operations the frame calls.
class recording_crop : public plantobj {
 public:
  // Keeps a pointer to the log without owning it, so the log must outlive the crop. The overrides
  // note their name and leave the state alone; interception() is not among them, so calling it
  // runs the base class's rule.
  explicit recording_crop(std::vector<std::string>* log) : log_(log) {}
  void n_demand(sysstat&) override { log_->push_back("n_demand"); }
  void n_uptake(sysstat&, double&) override { log_->push_back("n_uptake"); }
  void grow_day(sysstat&, Tmmtent*) override { log_->push_back("grow_day"); }
  void harvest(sysstat&) override { log_->push_back("harvest"); }
  void residues(sysstat&, bool) override { log_->push_back("residues"); }
  void eliminate(sysstat&) override { log_->push_back("eliminate"); }
  void crop_end(sysstat&) override { log_->push_back("crop_end"); }
  void pdx_plant_close() override { log_->push_back("pdx_plant_close"); }

 private:
  std::vector<std::string>* log_;
};

// Every test starts without crop, registry or queued messages.
class CropInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_crop_interface();
    clear_crop_models();
    ess_connex = std::make_unique<TEssGvoConnex>();
    // Day 105 of the leap year 2000 is 14 April (31 + 29 + 31 = 91, and 14 more), the date the
    // expected messages begin with.
    state.ks.tag = 105;
    state.ks.jahr = 2000;
  }
  // The registered constructors capture this fixture and the crops point to its log, so both have
  // to be let go before the fixture is destroyed.
  void TearDown() override {
    reset_crop_interface();
    clear_crop_models();
    ess_connex.reset();
    gras_tab.reset();
    opspa_tab.reset();
  }

  // Registers a recording constructor for `code`; `made` counts the calls.
  void register_stub(int code) {
    // The two vectors are filled when a crop is made, not when its code is registered, so
    // made.size() tells whether a constructor really ran.
    register_crop_model(code, [this](const crop_args& a) {
      made.push_back(a.code);
      stands.push_back(a.stand);
      return std::make_unique<recording_crop>(&log);
    });
  }

  std::vector<std::string> queued() const {
    std::vector<std::string> out;
    for (TMsg_rec* m = ess_connex->first_msg; m; m = m->next) out.push_back(m->message);
    return out;
  }

  sysstat state{};
  std::vector<int> made;
  std::vector<std::string> stands;
  std::vector<std::string> log;
};

TEST_F(CropInterface, FactoryMakesTheObjectOfEachKnownCodeAndRecordsTheCode) {
  struct row {
    int code;
    plantobj** global;
  };
  // Codes 0 and 1 share one global pointer; the other codes listed have one each.
  const row rows[] = {{0, &std_plant},   {1, &std_plant},    {2, &trk_plant},   {3, &zr_plant},
                      {4, &zf_plant},    {5, &ww_plant},     {10, &siwa_plant}, {23, &forst_plant},
                      {99, &ess_plant},  {100, &pdx_plant}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.code);
    reset_crop_interface();
    register_stub(r.code);
    // A leftover value, to show that making a crop sets n2crop back to zero.
    state.n2crop[3] = 1.5;
    create_crop_model("/data/", "/res/", r.code, r.code == 23 ? "2" : "", nullptr, 1.0, state);
    ASSERT_NE(cur_crop, nullptr);
    EXPECT_EQ(cur_crop->model, r.code);
    EXPECT_EQ(*r.global, cur_crop);
    EXPECT_EQ(state.n2crop[3], 0.0);
  }
  // Index 7 is the eighth row, code 23; a row added or moved above it shifts this index.
  EXPECT_EQ(stands[7], "2");  // the forest reads its tree type from the stand text
}

TEST_F(CropInterface, CodesWithoutModelMakeNothingKeepTheCurrentCropAndQueueAMessage) {
  register_stub(1);
  create_crop_model("", "", 1, "", nullptr, 1.0, state);
  plantobj* before = cur_crop;
  // These codes are refused as unknown, whereas code 3 below is known and merely lacks a
  // constructor. The two cases differ in their message text, but both leave cur_crop as it was.
  for (int code : {21, 22, 7}) {
    SCOPED_TRACE(code);
    create_crop_model("", "", code, std::to_string(code), nullptr, 1.0, state);
    EXPECT_EQ(cur_crop, before);
  }
  // A known model whose constructor is not registered makes nothing either.
  create_crop_model("", "", 3, "", nullptr, 1.0, state);
  EXPECT_EQ(cur_crop, before);
  EXPECT_EQ(made.size(), 1u);
  std::vector<std::string> q = queued();
  // Three unknown codes and one without constructor give four messages, in the order of the calls.
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0], "14.04.2000: crop model 21 unknown; no crop made");
  EXPECT_EQ(q[3], "14.04.2000: crop model 3 not available; no crop made");
  EXPECT_EQ(ess_connex->first_msg->code, 0);
}

TEST_F(CropInterface, GrasslandIsKeptWhileCurrentAndNeedsItsParameterTable) {
  gorvo::test::TestEnv env;
  // The table can be opened only once env has set up the database.
  gras_tab = ado_table_open("GVOGRAS", false);
  register_stub(90);
  create_crop_model("", "", 90, "", nullptr, 1.0, state);
  plantobj* grass = cur_crop;
  ASSERT_NE(grass, nullptr);
  EXPECT_EQ(gras_plant, grass);
  // Asking for grassland again while it is current must return the same object, so made stays at
  // one entry.
  create_crop_model("", "", 90, "", nullptr, 1.0, state);
  EXPECT_EQ(cur_crop, grass);
  EXPECT_EQ(made.size(), 1u);

  // Without the reset the grass crop would still be current and simply be kept, and the missing
  // table would not be noticed.
  reset_crop_interface();
  gras_tab.reset();
  try {
    create_crop_model("", "", 90, "", nullptr, 1.0, state);
    FAIL() << "no fatal error";
  } catch (const gorvo::platform::program_end& e) {
    EXPECT_NE(std::string(e.what()).find("GVE 56:  Grasland parameters not in database"), std::string::npos)
        << e.what();
  }
  // The fatal error leaves this global flag set; cleared here, it cannot reach the tests that
  // follow.
  abbruch = false;  // confirmed by the scripted answer
  EXPECT_EQ(cur_crop, nullptr);
}

// Code 100 needs pdx_plant_close before crop_end, and the exact log comparison checks that order.
// Code 3 shows that other models get crop_end alone.
TEST_F(CropInterface, EndingTheLibraryCropClosesTheLibraryFirstAndForgetsEveryPointer) {
  register_stub(100);
  create_crop_model("", "", 100, "", nullptr, 1.0, state);
  ASSERT_EQ(pdx_plant, cur_crop);
  end_current_crop(state);
  EXPECT_EQ(log, (std::vector<std::string>{"pdx_plant_close", "crop_end"}));
  EXPECT_EQ(cur_crop, nullptr);
  EXPECT_EQ(pdx_plant, nullptr);

  log.clear();
  register_stub(3);
  create_crop_model("", "", 3, "", nullptr, 1.0, state);
  end_current_crop(state);
  EXPECT_EQ(log, (std::vector<std::string>{"crop_end"}));
  EXPECT_EQ(zr_plant, nullptr);
  end_current_crop(state);  // nothing left to end
  EXPECT_EQ(log.size(), 1u);
}

// The first crop is not ended by the test: making the second must itself clear std_plant, or that
// pointer would still name the replaced crop.
TEST_F(CropInterface, ANewObjectReplacesTheCurrentOneAndClearsItsModelPointer) {
  register_stub(1);
  register_stub(3);
  create_crop_model("", "", 1, "", nullptr, 1.0, state);
  create_crop_model("", "", 3, "", nullptr, 1.0, state);
  EXPECT_EQ(std_plant, nullptr);
  EXPECT_EQ(zr_plant, cur_crop);
}

// The slot is the text passed in. The second "interception" call returns false without a message,
// while "crop growth" still gets its own.
TEST_F(CropInterface, GuardQueuesOneMessagePerSlotAndRun) {
  EXPECT_FALSE(crop_present(state, "interception"));
  EXPECT_FALSE(crop_present(state, "interception"));
  EXPECT_FALSE(crop_present(state, "crop growth"));
  EXPECT_EQ(queued(), (std::vector<std::string>{"14.04.2000: no crop active; interception skipped",
                                                "14.04.2000: no crop active; crop growth skipped"}));
  // The reset forgets which slots have reported but leaves the queue alone, so the next call
  // brings the count from two to three.
  reset_crop_interface();
  EXPECT_FALSE(crop_present(state, "interception"));
  EXPECT_EQ(queued().size(), 3u);
  register_stub(1);
  create_crop_model("", "", 1, "", nullptr, 1.0, state);
  EXPECT_TRUE(crop_present(state, "interception"));
}

TEST_F(CropInterface, InterceptionRule) {
  recording_crop crop(&log);
  struct row {
    const char* name;
    double lt, bedgrd, niedk, cap, szep;
    double want_szep, want_infilt;
  };
  // Columns three to five are rain, capacity and the store before the call. Without cover the
  // whole store joins the rain: 10 + 1.2 = 11.2 infiltrates and the store is 0. With rain of 0.005
  // the store stays at 1 and all the rain infiltrates.
  const row rows[] = {
      // min(0.5 × 10, 3 − 1) = 2 taken; store 3, half evaporates
      {"cover", 5, 0.5, 10, 3, 1, 1.5, 8},
      {"cover, store beyond room", 5, 1.0, 10, 3, 2.5, 1.5, 9.5},
      {"no cover", 5, 0, 10, 3, 1.2, 0, 11.2},
      {"cover, almost no rain", 5, 0.5, 0.005, 3, 1, 1, 0.005},
      {"cold day", 0.5, 0.5, 10, 3, 1, 1, -7},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    state.wett.lt = r.lt;
    state.wett.niedk = r.niedk;
    state.ks.bedgrd = r.bedgrd;
    state.ks.szep = r.szep;
    // A marker no rule would produce: the cold day expects it back, which proves that Infilt is
    // not written at all.
    state.Infilt = -7;
    crop.int_cap = r.cap;
    crop.interception(state);
    EXPECT_NEAR(state.ks.szep, r.want_szep, 1e-12);
    EXPECT_NEAR(state.Infilt, r.want_infilt, 1e-12);
  }
}

// The amount follows from the nitrogen offtake and the GVOOPSPA row of the by-product; the
// nitrogen is that amount divided by CNR_ALT.
TEST_F(CropInterface, ResidueInputOfTheByProduct) {
  gorvo::test::TestEnv env{gorvo::test::TestEnv::with_schema,
                           "insert into GVOOPSPA (ITEM_IX, NAME, CNR_ALT, TS_GEHALT, C_GEH_TS) "
                           "values (7, 'Stroh', 60, 0.86, 0.45);"};
  opspa_tab = ado_table_open("GVOOPSPA", false);
  recording_crop crop(&log);
  crop.n_offtake = 50;
  crop.hi = 0.8;
  crop.kop_ix = 7.2;  // rounded to the type
  double amount = 0, n = 0;
  int type = 0;
  residue_input(crop, amount, n, type, 1.0);
  EXPECT_EQ(type, 7);
  EXPECT_NEAR(amount, 1548.0, 1e-9);  // 50 × 100 × 0.45 × 0.86 × 0.8
  EXPECT_NEAR(n, 25.8, 1e-12);        // 1548 / 60
  // The last argument divides the amount: 1548 / 4 = 387.
  residue_input(crop, amount, n, type, 4.0);
  EXPECT_NEAR(amount, 387.0, 1e-9);

  // Type 8 has no row in the table. The amount then becomes -99 as a mark, and n keeps the 3 it
  // had before the call.
  crop.kop_ix = 8;
  n = 3;
  residue_input(crop, amount, n, type, 1.0);
  EXPECT_EQ(amount, -99);
  EXPECT_EQ(n, 3);
}

TEST(CropSetup, PondAndRatioOfTheSowing) {
  // Either condition is enough for a pond: the crop name paddy_rice or the flag.
  EXPECT_TRUE(pond_for_crop("paddy_rice", false));
  EXPECT_TRUE(pond_for_crop("paddy_rice", true));
  EXPECT_FALSE(pond_for_crop("Mais", false));
  EXPECT_TRUE(pond_for_crop("Mais", true));

  // The text counts in thousandths, so 450 gives 0.45, and blanks around it do no harm. An
  // asterisk, an empty text or one that is no number returns the default unchanged, hence the
  // exact comparison.
  EXPECT_EQ(ratio_from_spez("*", 0.3), 0.3);
  EXPECT_EQ(ratio_from_spez("", 0.3), 0.3);
  EXPECT_DOUBLE_EQ(ratio_from_spez("450", 0.3), 0.45);
  EXPECT_DOUBLE_EQ(ratio_from_spez(" 450 ", 0.3), 0.45);
  EXPECT_EQ(ratio_from_spez("abc", 0.3), 0.3);
}

}  // namespace
