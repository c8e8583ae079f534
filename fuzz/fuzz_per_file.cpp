// The weather generator's parameter file (.per), read as a run with
// generated weather reads it; a refused file ends the program.
#include "frame/weather_generator.h"
#include "fuzz/input.h"
#include "platform/program_end.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gorvo;
  fuzz::fresh_messages();
  const std::string path = fuzz::write_file("wg.per", fuzz::as_text(data, size));
  try {
    read_weather_parameters(path);
  } catch (const platform::program_end&) {
  }
  return 0;
}
