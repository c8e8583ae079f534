#include "frame/fatal_error.h"

#include <cstdio>
#include <exception>
#include <string_view>

#include "frame/message_dialog.h"
#include "frame/workbench_services.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "platform/text.h"

std::string subtext;
bool fatal_hints_for_windows = false;
std::function<void()> on_fatal_commit;

namespace {

struct coded_text {
  int code;
  std::string_view text;
};

// Tools match these texts: blanks and spelling are kept as they are.
constexpr coded_text fatal_texts[] = {
    {1, " GVE  1:  error opening file / file not found "},
    {2, " GVE  2"},
    {3, " GVE  3:  no valid latitude "},
    {4, " GVE  4:  error reading management data  "},
    {5, " GVE  5:  error reading crop parameters  "},
    {6, " GVE  6:  fos parameters not found  "},
    {7, " GVE  7:  to many fos pools in system "},
    {8, " GVE  8:  error reading climate data "},
    {9, " GVE  9  "},
    {10, " GVE 10:  profile not found  "},
    {11, " GVE 11 "},
    {12, " GVE 12:  error reading climate data  "},
    {13, " GVE 13:  wrong structure of climate file(to many records)  "},
    {14, " GVE 14:  unexpected end or gap of climate data  "},
    {15, " GVE 15:  error reading stc file  "},
    {16, " GVE 16:  GORVO-error  "},
    {17, " GVE 17:  Nmin<0  "},
    {18, " GVE 18:  read- or conversion error  "},
    {19, " GVE 19:  unknown parameter  "},
    {20, " GVE 20:  error during SOM intialisation"},
    {22, " GVE 22:  error in job control "},
    {23, " GVE 23:  no state for initialisation "},
    {24, " GVE 24:  Data not longer consistent"},
    {50, " GVE 50:  error in water module"},
    {51, " GVE 51:  error in N-cycle"},
    {55, " GVE 55:  Item in GVODEVPA not found "},
    {56, " GVE 56:  Grasland parameters not in database"},
    {60, " GVE 60:  incomplete definition of MW class "},
    {100, " GVE 100: error reading FDA file "},
    {101, " GVE 101: no data for gvoaparm "},
    {121, " GVE 121: no crop for autofert-module "},
    {122, " GVE 122: no sbacrop rule for crop"},
    {200, " GVE 200: soil data not found"},
    {201, " GVE 201: could not initialize a requested agrochemical"},
};

void to_stderr(const std::string& text) {
  std::fprintf(stderr, "%s\n", gorvo::platform::shown_text(text).c_str());
  std::fflush(stderr);
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A line after the code's text that says what to do, for the errors a
// command line runs into by a slip: a plot run without S+ looks for the
// plot's stored states ("S__<data set>.stc"), and a plot key that is not in
// the data set. In the windows the stored states are missed by the
// forecast and the state viewer too, and what makes one is a button.
std::string what_to_do(int code, const std::string& detail) {
  if (code == 1) {
    const std::string name = lower(detail.substr(detail.find_last_of("/\\") + 1));
    if (name.size() > 7 && name.rfind("s__", 0) == 0 && name.ends_with(".stc"))
      return fatal_hints_for_windows
                 ? "no stored state: \"create status\" in the plot workbench makes one, and so does a run of the plot "
                   "from there"
                 : "no stored state: start from a generated one with S+";
  }
  if (code == 100) {
    static constexpr std::string_view table = "gvo_fxdat: ";
    if (!detail.starts_with(table)) return {};
    const std::string plot = detail.substr(table.size());
    const size_t blank = plot.rfind(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 == plot.size()) return {};
    return "plot " + plot.substr(blank + 1) + " of data set " + plot.substr(0, blank) + " is not in gvo_fxdat";
  }
  return {};
}

}  // namespace

std::string fatal_error_text(int code) {
  for (const coded_text& t : fatal_texts)
    if (t.code == code) return std::string(t.text);
  return {};
}

void fatal_error(int code) {
  std::string text = fatal_error_text(code) + subtext;
  if (const std::string hint = what_to_do(code, subtext); !hint.empty()) text += "\n" + hint;
  // Without the dialog the text still reaches the user: main writes the
  // text of every program end to stderr.
  const bool shown = workbench().wait_on_error() && !gorvo::platform::unattended();
  if (shown) ok_dialog_show("error message", text);
  end_after_fatal_error(text, shown);
}

void end_after_fatal_error(const std::string& text, bool shown) {
  // An error raised while committing comes back here: it must not commit
  // again.
  static bool committing = false;
  if (on_fatal_commit && !committing) {
    committing = true;
    try {
      on_fatal_commit();
    } catch (const std::exception& e) {
      to_stderr(std::string("result rows could not be committed: ") + e.what());
    } catch (...) {
      to_stderr("result rows could not be committed");
    }
    committing = false;
  }
  throw gorvo::platform::program_end(fatal_exit_status, text, shown);
}

void report_action_end(const gorvo::platform::program_end& end, const std::string& caption) {
  if (end.shown) return;
  gorvo::platform::show_message(gorvo::platform::message_box{caption, end.text, gorvo::platform::answer::ok,
                                                             gorvo::platform::answer::none,
                                                             gorvo::platform::icon::critical});
}
