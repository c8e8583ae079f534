// The water tests' profile and run context, shared with the day module's.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/message_list.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "platform/program_end.h"
#include "soil/darcy.h"
#include "soil/soil_profile.h"
#include "soil/soil_water.h"
#include "soil/start_values.h"
#include "tests/support/test_env.h"

namespace gorvo::test::soil_water_fixture {

using gorvo::test::TestEnv;

// Layers with wilting point 10, field capacity 30, pore volume 45 and a
// percolation coefficient of 0.1 per day; no drain.
inline soilprofil test_profile(int layers) {
  soilprofil p;
  p.layer_count = layers;
  for (int i = 1; i <= 20; ++i) {
    p.fc_layer[i] = 30;
    p.pwp_layer[i] = 10;
    p.pv_layer[i] = 45;
    p.k_drain[i] = 0.1;
    p.retention[i] = retention_rec{0.05, 0.45, 0.02, 1.5, 1.0 / 3};
  }
  p.drain_depth = -99;
  return p;
}

// A run context for queued messages and a fresh message list.
class Water : public ::testing::Test {
 protected:
  Water() {
    ess_connex = std::make_unique<TEssGvoConnex>();
    init_messages();
  }
  ~Water() override {
    ess_connex.reset();
    msg_list.clear();
  }

  BWTVSS make(const soilprofil& p, double nunb = 3, double zetu = 0, bool lysimeter = false,
              const std::string& mode = "KoGl") {
    water_parms parms;
    parms.nunb = nunb;
    parms.zetu = zetu;
    return BWTVSS(p, parms, start, mode, lysimeter);
  }

  // A day of the cascade from the given water contents: no withdrawal.
  static sysstat day(int tag, std::initializer_list<double> water) {
    sysstat s;
    s.ks.tag = tag;
    s.ks.jahr = 2001;
    int i = 1;
    for (double w : water) s.ks.bofeu[i++] = w;
    return s;
  }

  std::vector<std::string> queued() const {
    std::vector<std::string> out;
    for (PMsg_Rec m = ess_connex->first_msg; m; m = m->next) out.push_back(m->message);
    return out;
  }

  statrec start;
};

// ---- evaporation weights --------------------------------------------------------

}  // namespace gorvo::test::soil_water_fixture
