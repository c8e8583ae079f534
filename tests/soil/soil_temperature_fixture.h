// Profiles, parameters and days of the temperature tests, shared with the day module's.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "platform/program_end.h"
#include "soil/soil_profile.h"
#include "soil/soil_temperature.h"
#include "soil/soil_water.h"
#include "tests/support/test_env.h"

namespace gorvo::test::soil_temperature_fixture {

using gorvo::test::TestEnv;

// Layers of bulk density 1.5 and heat capacity 0.2; 20 layers unless said.
inline soilprofil test_profile(int layers = 20) {
  soilprofil p;
  p.layer_count = layers;
  for (int i = 1; i <= 20; ++i) {
    p.bd_layer[i] = 1.5;
    p.hkap[i] = 0.2;
  }
  p.thermal_diffusivity = 8.37738e-7;
  p.profile_name = "LOESS1";
  return p;
}

inline surface_coeffs coeffs(double f_bt, double f_lt, double f_gs, double e_gs, double f_et) {
  return surface_coeffs{f_bt, f_lt, f_gs, e_gs, f_et};
}

inline btprm_values test_parms() {
  btprm_values v;
  v.high = coeffs(0.5, 0.3, 0.1, 1, -0.2);
  v.low = coeffs(0.9, 0.1, 0, 1, 0);
  v.mt_up = 8.5;
  return v;
}

class Temperature : public ::testing::Test {
 protected:
  Temperature() { ess_connex = std::make_unique<TEssGvoConnex>(); }
  ~Temperature() override { ess_connex.reset(); }

  std::vector<std::pair<std::string, int>> queued() const {
    std::vector<std::pair<std::string, int>> out;
    for (PMsg_Rec m = ess_connex->first_msg; m; m = m->next) out.emplace_back(m->message, m->code);
    return out;
  }
};

// A day with every layer at `t` °C and `theta` volume per cent.
inline sysstat uniform_day(int tag, double t, double theta) {
  sysstat s;
  s.ks.tag = tag;
  s.ks.jahr = 2001;
  for (int i = 1; i <= 20; ++i) {
    s.ks.botem[i] = t;
    s.ks.bofeu[i] = theta;
  }
  return s;
}

// ---- coefficients ---------------------------------------------------------------

}  // namespace gorvo::test::soil_temperature_fixture
