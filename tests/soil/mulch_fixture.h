// The mulch fixture: two mulch kinds and a day, shared by the mulch tests and the day module's.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/autofert_record.h"
#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/program_end.h"
#include "soil/mulch.h"
#include "tests/support/test_env.h"

namespace gorvo::test::mulch_fixture {

using gorvo::platform::program_end;
using gorvo::test::TestEnv;

// One queued message with its class.
struct queued_msg {
  std::string text;
  int msg_class;
  bool operator==(const queued_msg&) const = default;
};

// Kinds 1 (straw, CNR 20, 80 % dry matter with 50 % carbon, no ammonium)
// and 2 (beet leaves, CNR 10, 20 % dry matter with 40 % carbon, ammonium
// 0.4 of the organic N). Carbon leaving the mulch enters the state's fresh
// organic matter.
class Mulch : public testing::Test {
 protected:
  void SetUp() override {
    opspa_tab = ado_table_open("GVOOPSPA", false);
    ess_connex = std::make_unique<TEssGvoConnex>();
    init_autofert(autofert);
    s.ks.tag = 100;
    s.ks.jahr = 2001;
  }
  void TearDown() override {
    opspa_tab.reset();
    ess_connex.reset();
    mulch.reset();
    init_autofert(autofert);
  }
  // The state's fresh organic-matter slots, in order: kind and zone-1 carbon.
  void expect_slots(const std::vector<std::pair<int, double>>& slots) const {
    ASSERT_EQ(s.opsfra, static_cast<int>(slots.size()));
    for (std::size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(s.ks.ops[i + 1].kind, slots[i].first) << i;
      EXPECT_NEAR(s.ks.ops[i + 1].amount[1], slots[i].second, 1e-12) << i;
    }
  }
  std::vector<queued_msg> queued() const {
    std::vector<queued_msg> out;
    for (TMsg_rec* m = ess_connex->first_msg; m; m = m->next) out.push_back({m->message, m->code});
    return out;
  }

  TestEnv env{TestEnv::with_schema,
              "insert into GVOOPSPA (ITEM_IX, NAME, K, ETA, CNR, TS_GEHALT, C_GEH_TS, MOR) values"
              " (1, 'STROH', 0.1, 0.3, 20, 0.8, 0.5, 0), (2, 'RUEBENBLATT', 0.2, 0.4, 10, 0.2, 0.4, 0.4);"};
  sysstat s{};
};

}  // namespace gorvo::test::mulch_fixture
