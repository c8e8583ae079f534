#pragma once
// The run line: a text of blank-separated keys and flags that describes a run
// completely ("A=01.01.2001 E=31.12.2001 D=DEMO_ S=___10 P=LOESS1 W=DEM GO").
// `read_run_parms` reads it into the run parameters `simparm` and the run
// options `prmdlgf`, lets the user confirm the options unless the line holds
// GO, reads them back, checks them, stores the model switches and prepares
// the map-mode files.
//
// The reading itself (`run_line_tokens`, `read_tokens`, `show_in_options`,
// `read_back`) touches neither settings, windows nor files, so it can be
// checked line by line.
#include <functional>
#include <initializer_list>
#include <utility>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frame/run_options.h"
#include "frame/run_records.h"

struct grvjob;

// A value of the run line or of the options that should be a whole number or
// a date and is not; the job is abandoned with this text.
class conversion_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- run-wide values the run line sets besides `simparm` -------------------

extern double run_ltem;             // mean air temperature of the site; -99: the site's LTEM
extern bool daily_output;           // daily output chosen (handed to the pesticide list)
extern bool gis_day_mode;           // map mode of the daily step
extern bool go_mode;                // the line holds GO
extern int risk_runs;               // risk-analysis count of the line, for the progress display

// ---- reading ---------------------------------------------------------------

// The tokens of a line: maximal runs of characters other than the blank, each
// trimmed of surrounding blanks and control characters (a tab inside a token
// belongs to it). Any number of tokens. A value that holds blanks (a folder
// such as "my data") is written in double quotes right after its key's "="
// (or a whole token in quotes), a quote inside it doubled: DP="/my data/"
// is the token DP=/my data/. The quotes count only when they close before a
// blank or the end of the line; any other quote is a character of its token.
std::vector<std::string> run_line_tokens(std::string_view line);

// A value as a run line carries it: as it is, unless it holds a blank or
// begins with a quote; then in quotes, as `run_line_tokens` reads it back.
std::string run_line_value(std::string_view value);

// The first control character of a value, in words ("a line break", "a
// carriage return", "a tab", "the control character 0x1b"); nothing when it
// holds none. A batch file holds one run line per line and its reader trims
// such characters off a token's ends, so no value of a run line that goes
// into a batch file may hold one.
std::optional<std::string> control_character_in(std::string_view value);

// "the <caption> holds <character>" for the first of the named values that
// holds a control character; nothing when none does.
std::optional<std::string> value_with_control_character(
    std::initializer_list<std::pair<std::string_view, std::string_view>> named);

// One word of a command line (one argument: "DP=/my data") as a token of a
// run line: a key's value by `run_line_value` ("DP=\"/my data\""), a word
// without a key in quotes when it holds a blank.
std::string run_line_word(std::string_view word);

// What the tokens say beyond `simparm`.
struct run_line_values {
  bool unit_mode = false;
  int unit_nr = 0;
  double ltem = -99;
  bool go = false;
  int risk_runs = 0;
  bool weather_path = false;  // the line gave WP=
  bool start_given = false, end_given = false;  // the line holds A= / E=
  // output-frequency flags as the tokens leave them
  bool daily = false, pentade = false, dekade = false, monthly = false, annual = true;
};

// Step 1 and 2 of the reading: `p` is reset (the data path becomes the
// current folder, the weather path `main_data_path`), the options' boxes that
// a line resets are reset, and every token is applied in order; a later token
// of the same key wins. `parmsatz_name` is changed by PSET=.
void read_tokens(const std::vector<std::string>& tokens, const std::string& main_data_path, Tsimparm& p,
                 run_options& o, run_line_values& v);

// Shows the values in the options: dates, names, flags, counts, data path;
// the result box gets data set + plot key when no result name was given.
// A start or end date that is no date "dd.mm.yyyy" throws conversion_error.
void show_in_options(const Tsimparm& p, run_options& o);

// Reads the final options back into `p` and the output flags of `v`; the data
// and result paths become the options' data path, which then ends with a
// separator. The weather path becomes it too, unless the line gave WP= or
// runs the unit mode: the monthly climate database of the unit mode is no
// data folder.
// A numeric box that holds no number throws conversion_error.
void read_back(run_options& o, Tsimparm& p, run_line_values& v);

// "dd.mm.yyyy" of a date written d.m.yyyy (day and month of one or two
// digits); conversion_error when it is no valid calendar date.
std::string checked_date(const std::string& text);

// As checked_date; the error names the key and the value
// ("A=2001-01-01: not a date of the form dd.mm.yyyy").
std::string checked_key_date(std::string_view key, const std::string& value);

// Both dates of a run are dates and the end is not before the start;
// conversion_error naming the keys otherwise.
void check_run_period(const std::string& start, const std::string& end);

// Whether a rule of the reading uses the token (or it is one of the flags
// that lines carry without effect, such as W+).
bool run_line_reads(const std::string& token);

// Keys of A/E/D/S/P/W whose values are missing ("?") after the reading, in
// that order; for a GO line also A and E when the line does not give them.
std::vector<std::string> missing_run_keys(const Tsimparm& p, const run_line_values& v);

// The fixed text followed by the missing keys: "...(A/E/D/S/P/W): A, D".
std::string missing_keys_text(const std::vector<std::string>& keys);

// ---- the job's reading -------------------------------------------------------

// The tokens of a run line read once, before its job: what `read_tokens`
// makes of them from the run's records as they stand (`simparm`, `prmdlgf`,
// `parmsatz_name`, none of which the reading changes), the weather path left
// to the run's data path. A job handed the reading takes it as it is, so that
// what was checked before the job is what runs; nothing may change the run's
// records between the reading and the job.
struct run_line_reading {
  std::vector<std::string> tokens;
  Tsimparm parms;
  run_options options;
  run_line_values values;
  std::string parameter_set;  // `parmsatz_name` after the reading
  // The reading's conversion_error: the tokens after the one it names are
  // not read, and the job ends on it as on a line read at its start.
  std::optional<std::string> error;
};
run_line_reading read_run_line(std::vector<std::string> tokens);

// Reads `batch_line` into `simparm`, `prmdlgf` and the job. The job's stop
// flag stays set when the user cancels the dialog; then nothing after the
// dialog happens. A line missing one of A/E/D/S/P/W, and a map-mode line
// without R=, end the program (`program_end`).
void read_run_parms(grvjob& job, const std::string& batch_line);
// The same for a line read before: `simparm`, `prmdlgf` and `parmsatz_name`
// become the reading's, the weather path the data path unless WP= gave one.
void read_run_parms(grvjob& job, const run_line_reading& reading);

// Reads `siwa_excel`, `debug` and `y_end` from Software\gorvo\switches into
// the options and the global `y_end`. Without that key the debug table is "?"
// (no debug table) and nothing else changes.
void read_switches();

// The texts that end a run before it starts.
inline constexpr std::string_view missing_caption = "G O R V O   V E R S I O N   2015";
inline constexpr std::string_view missing_text = "missing one of following parameters (A/E/D/S/P/W)";
inline constexpr std::string_view gis_no_result_text = "Es fehlt der Parameter für die Resultatausgabe R=<name>";
inline constexpr std::string_view gis_no_catalogue_text =
    "Es fehlt der Name vom Statuskatalog und/oder die Satznummer: ST=<name>#<nr>";
