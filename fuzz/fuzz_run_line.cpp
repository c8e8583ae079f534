// The run line of a command-line or batch run, read into the run's
// parameters and options and checked as the job reads it.
#include "frame/run_line.h"
#include "fuzz/input.h"
#include "platform/program_end.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gorvo;
  fuzz::fresh_messages();
  const std::string& folder = fuzz::scratch();
  const std::string line(fuzz::as_text(data, size));
  try {
    const std::vector<std::string> tokens = run_line_tokens(line);
    for (const std::string& t : tokens) run_line_reads(t);
    Tsimparm p;
    run_options o;
    run_line_values v;
    read_tokens(tokens, folder, p, o, v);
    missing_keys_text(missing_run_keys(p, v));
    show_in_options(p, o);
    read_back(o, p, v);
    check_run_period(p.simanf, p.simend);
  } catch (const conversion_error&) {
  } catch (const platform::program_end&) {
  }
  return 0;
}
