// The structure tests' tables, loess profile, day and fixture, shared with the day module's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

#include "frame/fatal_error.h"
#include "frame/message_list.h"
#include "frame/observations.h"
#include "frame/parameter_tables.h"
#include "frame/result_registry.h"
#include "frame/stand_in.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "soil/pore_space_coupling.h"
#include "soil/soil_profile.h"
#include "soil/soil_structure.h"
#include "soil/soil_turnover.h"
#include "tests/support/test_env.h"

namespace gorvo::test::soil_structure_fixture {

using gorvo::test::TestEnv;
namespace settings = gorvo::platform::settings;

constexpr const char* tables = R"sql(
insert into GVOAPARM (ITEM_IX, PARMSATZ) values (1, 'NORM');
insert into GVOTILLDEV (ITEM_IX, NAME, EFFECT) values (1, 'plough', 0.1), (2, 'roller', NULL);
insert into GVODEVPA (ITEM_IX, NAME, wheel_tracked_area, inflation_pressure, wheel_load, permanent_traffic_lanes,
                      working_width) values (1, 'tractor', 0.4, 120, 25, 0, 3), (2, 'sprayer', 0.2, 150, 30, 1, 12.5);
insert into GVOSSDPA (ITEM_IX, f_bioturb) values (1, 0.002);
)sql";

// A loess plough layer whose particle density stays 2.60 at carbon `ct`.
inline soilprofil loess(double ct = 1.2) {
  soilprofil p;
  p.topsoil_depth = 3;
  p.layer_count = 20;
  const double r = ct / 65;
  for (int i = 1; i <= 20; ++i) {
    p.clay[i] = 15;
    p.sand[i] = 15;
    p.ct[i] = ct;
    p.bd_horizon[i] = p.bd_layer[i] = 1.45;
    p.pd_horizon[i] = p.pd_layer[i] = 2.60;
    p.pd_mineral[i] = (1 - r) / (1 / 2.60 - r / (0.373 * r + 1.127));
    p.fc_layer[i] = 33;
    p.pwp_layer[i] = 12;
    p.pv_layer[i] = (1 - 1.45 / 2.60) * 100;
    p.ard[i] = -99;
  }
  return p;
}

inline sysstat quiet_day() {
  sysstat s{};
  s.ks.tag = 100;
  s.ks.jahr = 2001;
  for (int i = 1; i <= 20; ++i) s.ks.bofeu[i] = 25;
  return s;
}

// The pore-space submodel running, with the topsoil carbon the test sets.
struct carbon_of_test : pore_space_parts {
  double carbon = 0;
  bool active() override { return true; }
  double total_pool_carbon() override { return carbon; }
};

class Structure : public ::testing::Test {
 protected:
  TestEnv env{TestEnv::with_schema, tables};
  carbon_of_test pores;
  void SetUp() override {
    settings::write_bool(settings::switches_key, "BD_dynamics", true);
    open_parm_tables();
    init_messages();
  }
  // The daily step through the day's module, with the topsoil carbon `ct`
  // from a stand-in of the pore-space submodel.
  void connect_with_carbon(double ct) {
    pores.carbon = ct;
    pore_guard_.emplace(pores);
  }
  void TearDown() override {
    pore_guard_.reset();
    close_parm_tables();
    msg_list.clear();
    bd_dyn.reset();
    soil_profile.reset();
    gorvo::platform::set_unattended(false);
  }

 private:
  std::optional<stand_in<pore_space_parts>> pore_guard_;
};

}  // namespace gorvo::test::soil_structure_fixture
