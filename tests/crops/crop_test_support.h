// Pieces the crop-model tests share: a weather source that delivers what a
// test sets, and the text of the fatal error a call ends the program with.
#pragma once

#include <functional>
#include <string>

#include "frame/message_dialog.h"
#include "frame/weather.h"
#include "platform/program_end.h"

namespace gorvo::test {

// The day's PET, mean temperature and global radiation as set.
class stub_weather : public wetterobj {
 public:
  double pet = 2.5, lt = 12, glob = 1500;
  void get_day(wettrec& d, bool /*scale*/, bool /*korr*/) override {
    d.pet = pet;
    d.lt = lt;
    d.glob = glob;
    d.valid = true;
    day = d;
  }
  void load_year(int /*year*/) override {}
};

// The text of the fatal error `f` ends the program with; "no fatal error"
// when it returns. The confirmed message is taken back.
inline std::string fatal_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const gorvo::platform::program_end& e) {
    abbruch = false;
    return e.what();
  }
  return "no fatal error";
}

}  // namespace gorvo::test
