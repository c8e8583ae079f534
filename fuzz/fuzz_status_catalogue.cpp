// A status catalogue (.stc) of stored model states: listed as the state
// viewer lists it, and its records read one by one.
#include <system_error>

#include "frame/status_catalogue.h"
#include "fuzz/input.h"
#include "platform/program_end.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gorvo;
  fuzz::fresh_messages();
  const std::string path = fuzz::write_file("states.stc", fuzz::as_text(data, size));
  try {
    stc_list(path);
    const std::vector<stc_chain> chains = stc_catalog(path);
    for (std::size_t i = 0; i < chains.size(); ++i) {
      stc_is_new(chains, i);
      stc_chain_nr(chains[i].name);
      stc_part_nr(chains[i].name);
    }
    const int records = stc_size(path);
    for (int r = 0; r < records && r < 16; ++r) stc_read(path, r);
  } catch (const platform::program_end&) {
  } catch (const std::system_error&) {
  }
  return 0;
}
