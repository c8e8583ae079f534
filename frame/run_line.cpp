/*
 * Turns a run line into the settings of a run, and quotes values so that they can be put into such
 * a line. `run_line_tokens` splits the line, and `read_run_line` applies the tokens in order to
 * copies of the global settings, keeping a conversion error for later. `read_run_parms` then moves
 * that reading into `simparm` and `prmdlgf`, passes it through the options dialog unless the line
 * says GO, and takes the options back with `read_back`. Required keys and the period are checked
 * only after that, so they are judged on the final values.
 */
#include "frame/run_line.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "frame/fatal_error.h"
#include "frame/job_record.h"
#include "frame/message_dialog.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "frame/workbench_services.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/settings.h"

double run_ltem = -99;
bool daily_output = false;
bool gis_day_mode = false;
bool go_mode = false;
int risk_runs = 0;

namespace {

namespace files = gorvo::platform;
namespace settings = gorvo::platform::settings;

// One leading "+" is dropped and a second refused here, whatever `int_of_text` would make of it:
// "+5" is 5, "++5" is no number.
std::optional<int> whole_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') return std::nullopt;
  return int_of_text(s);
}

// For values that must not be passed over: the exception stops the reading of the line or the
// taking back of the options.
int whole_or_throw(std::string_view s) {
  if (auto n = whole_number(s)) return *n;
  throw conversion_error("'" + std::string(s) + "' is not a valid integer value");
}

// A real with "," or "." as the decimal separator, never by the locale.
std::optional<double> real_number(std::string_view v) {
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (!v.empty() && v.front() == '+') return std::nullopt;
  return real_of_text(v, true);
}

// The digits at the start of `s` as a number, 0 when there are none.
int leading_digits(std::string_view s) {
  long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    // Held at the largest int after each digit, so a long row of digits can't overflow. "12ab"
    // gives 12.
    n = std::min<long long>(n * 10 + (c - '0'), std::numeric_limits<int>::max());
  }
  return static_cast<int>(n);
}

// `key` must be in capitals, since only the token is folded: "sz=3" matches "SZ=".
bool starts_with_key(const std::string& token, std::string_view key) {
  return token.size() >= key.size() && upper_ascii(token.substr(0, key.size())) == key;
}

std::string rest(const std::string& token, std::size_t from) {
  return from < token.size() ? token.substr(from) : std::string();
}

// Blanks are kept: a token holds one only when its value was quoted, and
// then they are the folder's own.
std::string path_value(const std::string& value) { return files::normalise_dir(value); }

// Keeps the frequency both as a flag in `v` and as a type in `o`. An unknown value such as 7
// clears `annual` but leaves the type alone; as `read_back` rebuilds the flags from the type, the
// type decides in the end.
void set_frequency(int value, run_options& o, run_line_values& v) {
  v.annual = false;
  switch (value) {
    case 1: v.daily = true; o.gvo_r_type = 1; break;
    case 5: v.pentade = true; o.gvo_r_type = 2; break;
    case 10: v.dekade = true; o.gvo_r_type = 3; break;
    case 30: v.monthly = true; o.gvo_r_type = 4; break;
    case 300: v.annual = true; o.gvo_r_type = 5; break;
    default: break;
  }
}

// The rules are separate tests, not a chain, so a token is tried against all of them and a later
// rule can overwrite an earlier one. A key given twice in a line takes its last value. Numbers
// that can't be read throw for UNIT= and SZ=; for the other keys they are ignored or replaced by a
// default.
void apply_token(const std::string& t, Tsimparm& p, run_options& o, run_line_values& v) {
  if (starts_with_key(t, "UNIT=")) {
    v.unit_mode = true;
    v.unit_nr = whole_or_throw(rest(t, 5));
  }
  // This goes straight into a global, which is why `read_run_line` saves and restores that name
  // around the reading.
  if (starts_with_key(t, "PSET=")) parmsatz_name = rest(t, 5);
  if (starts_with_key(t, "SZ=")) p.szenario_ix = whole_or_throw(rest(t, 3));
  if (starts_with_key(t, "RP=")) p.res_path = path_value(rest(t, 3));
  if (starts_with_key(t, "DP=")) p.gvo_path = path_value(rest(t, 3));
  if (starts_with_key(t, "WP=")) {
    p.wet_path = path_value(upper_ascii(rest(t, 3)));
    // Keeps `read_back` and `read_run_parms` from putting the main data path over the folder given
    // here.
    v.weather_path = true;
  }
  if (starts_with_key(t, "Z=")) p.wdh_anz = whole_number(rest(t, 2)).value_or(1);
  // The number follows the key directly: "MC5" gives 5, while "MC" alone gives 99.
  if (starts_with_key(t, "MC")) p.msg_class = whole_number(rest(t, 2)).value_or(99);
  if (starts_with_key(t, "OF=")) {
    auto n = whole_number(rest(t, 3));
    set_frequency(n ? *n : 0, o, v);
  }
  if (starts_with_key(t, "DS=")) {
    if (auto n = whole_number(rest(t, 3))) {
      p.fert_std = *n;
      p.random_fert = true;
      // The option's text must be set as well, because `read_back` takes `fert_std` from it and
      // then derives `random_fert` from whether it is above 0.
      o.gvo_ds = std::to_string(*n);
    }
  }
  if (starts_with_key(t, "LT=")) {
    if (auto x = real_number(rest(t, 3))) p.geobreit = *x;
  }
  if (starts_with_key(t, "RF=")) {
    if (auto x = real_number(rest(t, 3))) p.r_faktor = *x;
  }
  if (starts_with_key(t, "LTEM=")) {
    if (auto x = real_number(rest(t, 5))) v.ltem = *x;
  }
  if (starts_with_key(t, "AF=")) {
    if (auto n = whole_number(rest(t, 3))) {
      p.auto_fert = true;
      p.fertilizer = *n;
    }
  }
  if (starts_with_key(t, "RA")) {
    p.risk_ana = true;
    // "RA" alone asks for 20 runs, "RA50" for 50.
    p.n_risk_ana = whole_number(rest(t, 2)).value_or(20);
    v.risk_runs = p.n_risk_ana;
  }
  if (starts_with_key(t, "A=")) {
    p.simanf = rest(t, 2);
    v.start_given = true;
  }
  if (starts_with_key(t, "E=")) {
    p.simend = rest(t, 2);
    v.end_given = true;
  }
  if (starts_with_key(t, "R=")) {
    std::string name = rest(t, 2);
    // The prefix is added only when it is absent in either case: "R=abc" gives "RS_abc", and
    // "R=rs_abc" stays "rs_abc".
    p.ergfile = starts_with_key(name, "RS_") ? name : "RS_" + name;
    p.outfile_style = 2;
    o.gvo_fname = p.ergfile;
  }
  if (starts_with_key(t, "X=")) {
    o.gvo_fname = rest(t, 2);
    // X= also chooses daily output, so an OF= counts over it only when it comes later in the line.
    set_frequency(1, o, v);
    p.outfile_style = 1;
  }
  if (starts_with_key(t, "P=")) p.profil = rest(t, 2);
  if (starts_with_key(t, "O=")) p.objekt_id = rest(t, 2);
  if (starts_with_key(t, "D=")) p.datenbank = rest(t, 2);
  if (starts_with_key(t, "S=")) p.schlagnr = rest(t, 2);
  if (starts_with_key(t, "W=")) {
    // "W=ABC12" gives the station "ABC12" and `wett_fix` "12". With five characters or fewer in
    // the token, `wett_fix` keeps what it had, except that "INKUB" in capitals empties it.
    p.wetterst = rest(t, 2);
    // Characters 6 and 7 of the whole token, whatever the station is called.
    if (p.wetterst == "INKUB")
      p.wett_fix.clear();
    else if (t.size() > 5)
      p.wett_fix = t.substr(5, 2);
  }
  if (starts_with_key(t, "ZOF=")) {
    if (auto n = whole_number(t.size() > 4 ? t.substr(4, 5) : std::string())) p.amdy_offset = *n;
  }
  if (starts_with_key(t, "Z=")) {
    // The repetition box takes up to nine characters; its count is their leading digits.
    p.wdh_anz = leading_digits(rest(t, 2).substr(0, 9));
  }
  if (starts_with_key(t, "ST=")) {
    // The record number follows the last "#": a folder may hold one too.
    std::size_t hash = t.rfind('#');
    std::optional<int> rec;
    if (hash != std::string::npos) rec = whole_number(t.substr(hash + 1, 5));
    if (rec) {
      // "ST=a#1.stc#12" gives the file "a#1.stc" and record 12. The "#" can't lie before position
      // 3, because the token starts with "ST=".
      p.stc_file = t.substr(3, hash - 3);
      p.s_recno = *rec;
    } else {
      // The "?" stands for no catalogue; `prepare_gis_files` tests for it.
      p.stc_file = "?";
    }
  }

  // Flags must match as a whole token, in either case: "v+" counts, "V+1" does not.
  const std::string flag = upper_ascii(t);
  if (flag == "V+") p.grv_pfl = false;
  if (flag == "Z+") p.rnd_wett = true;
  if (flag == "S+") p.sta_gen = true;
  if (flag == "SS") {
    p.sta_gen = true;
    p.steady_state = true;
  }
  if (flag == "W-") p.waite_mode = false;
  if (flag == "G+") p.gis_mode = true;
  if (flag == "L+") {
    p.lys_mode = true;
    o.lys_chkbx = true;
  }
  if (flag == "K-") {
    p.korr_preci = false;
    o.preci_chkbx = false;
  }
  if (flag == "P+") p.prst_mode = true;
  if (flag == "GO") v.go = true;
}

// Prefixes and flags that a rule of `apply_token` reads, and the flags that
// lines built by the workbench carry but no rule reads: among them the
// brackets around a region's settings ("[ L- Z+ D- K+ Z=30 ]"), whose
// tokens are read as any other token of the line.
constexpr std::string_view read_prefixes[] = {"UNIT=", "PSET=", "SZ=", "RP=", "DP=", "WP=", "Z=",  "MC",
                                              "OF=",   "DS=",   "LT=", "RF=", "LTEM=", "AF=", "RA", "A=",
                                              "E=",    "R=",    "X=",  "P=",  "O=",  "D=",  "S=",  "W=",
                                              "ZOF=",  "ST="};
// A rule added to `apply_token` needs its key in one of these two lists as well, or
// `run_line_reads` answers that the token isn't read.
constexpr std::string_view read_flags[] = {"V+", "Z+", "S+", "SS", "W-", "G+", "L+", "K-", "P+", "GO",
                                           "W+", "P-", "L-", "K+", "Z-", "D+", "D-", "G-", "S-", "[", "]"};

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

bool has_question_mark(const std::string& s) { return s.find('?') != std::string::npos; }

}  // namespace

namespace {

// The value of a quoted token whose opening quote is at `open`: the text up
// to the closing quote, "" read as ", and the end of the token after it;
// nothing when no quote closes before a blank or the end of the line.
std::optional<std::pair<std::string, std::size_t>> quoted_value(std::string_view line, std::size_t open) {
  std::string value;
  for (std::size_t i = open + 1; i < line.size(); ++i) {
    if (line[i] != '"') {
      value += line[i];
      continue;
    }
    // A doubled quote must be tested before the closing one, or the first quote of the pair would
    // end the value.
    if (i + 1 < line.size() && line[i + 1] == '"') {
      value += '"';
      ++i;
      continue;
    }
    // Text right behind the closing quote, as in "a"b, means this is no quoted value;
    // `run_line_tokens` then keeps the word as it was split at the blank.
    if (i + 1 == line.size() || line[i + 1] == ' ') return std::make_pair(value, i + 1);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Splits at blanks first, then looks again at a word whose value opens with a quote, since that
// value may run on over blanks. From RP="a b" GO the first split is RP="a, which becomes the token
// RP=a b, and the next token is GO.
std::vector<std::string> run_line_tokens(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    // Only blanks were left at the end of the line.
    if (i == start) break;
    std::string token(line.substr(start, i - start));
    // KEY="..." or "...": the value runs to its closing quote, blanks and all.
    std::size_t open = token.find('=');
    if (token.front() == '"')
      open = 0;
    else if (open != std::string::npos)
      ++open;
    // Without "=" and without a leading quote `open` is npos, so this test fails and the word
    // stays as split.
    if (open < token.size() && token[open] == '"') {
      if (auto quoted = quoted_value(line, start + open)) {
        token = token.substr(0, open) + quoted->first;
        // Reading goes on behind the closing quote, not at the blank where the first split
        // stopped, or the rest of the value would come out as further tokens.
        i = quoted->second;
      }
    }
    // Control characters such as a tab or carriage return are cut from both ends. A word made of
    // nothing else still gives an empty token.
    std::string_view tok = token;
    while (!tok.empty() && static_cast<unsigned char>(tok.front()) < ' ') tok.remove_prefix(1);
    while (!tok.empty() && static_cast<unsigned char>(tok.back()) < ' ') tok.remove_suffix(1);
    out.emplace_back(tok);
  }
  return out;
}

// The counterpart of `quoted_value`: what is quoted here is read back unchanged there. Quotes are
// needed only for a blank or a leading quote, so a"b stays as it is, while the value my "x"
// becomes "my ""x""".
std::string run_line_value(std::string_view value) {
  if (value.find(' ') == std::string_view::npos && (value.empty() || value.front() != '"')) return std::string(value);
  std::string quoted = "\"";
  for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::optional<std::string> control_character_in(std::string_view value) {
  for (const char ch : value) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and count
    // as control characters.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= ' ' && c != 0x7f) continue;
    if (c == '\n') return "a line break";
    if (c == '\r') return "a carriage return";
    if (c == '\t') return "a tab";
    static constexpr char digits[] = "0123456789abcdef";
    // The two halves of the byte as hexadecimal digits: 0x1b is written "1b".
    return std::string("the control character 0x") + digits[c >> 4] + digits[c & 15];
  }
  return std::nullopt;
}

// Reports the first bad value in the order given, so the order of the list decides which caption
// the user sees.
std::optional<std::string> value_with_control_character(
    std::initializer_list<std::pair<std::string_view, std::string_view>> named) {
  for (const auto& [caption, value] : named)
    if (std::optional<std::string> c = control_character_in(value))
      return "the " + std::string(caption) + " holds " + *c;
  return std::nullopt;
}

std::string run_line_word(std::string_view word) {
  const std::size_t equals = word.find('=');
  const std::size_t blank = word.find(' ');
  // Only the part after the first "=" is quoted, so that the key stays readable: RP=a b becomes
  // RP="a b". With a blank before the "=", as in a b=c, the whole word must be quoted, since the
  // line would otherwise be split inside it.
  if (equals != std::string_view::npos && (blank == std::string_view::npos || equals < blank))
    return std::string(word.substr(0, equals + 1)) + run_line_value(word.substr(equals + 1));
  return run_line_value(word);
}

// Tells whether the key is known, not whether its value is good: "SZ=x" passes here and fails in
// `apply_token`.
bool run_line_reads(const std::string& token) {
  for (std::string_view key : read_prefixes)
    if (starts_with_key(token, key)) return true;
  const std::string flag = upper_ascii(token);
  return std::find(std::begin(read_flags), std::end(read_flags), flag) != std::end(read_flags);
}

// A "?" anywhere in a value marks it as not given. The order of the checks is the order of the
// keys in the message.
std::vector<std::string> missing_run_keys(const Tsimparm& p, const run_line_values& v) {
  std::vector<std::string> keys;
  auto check = [&keys](const char* key, bool missing) {
    if (missing) keys.emplace_back(key);
  };
  // A GO line has no dialog to show the default dates in: they must be given.
  check("A", has_question_mark(p.simanf) || (v.go && !v.start_given));
  check("E", has_question_mark(p.simend) || (v.go && !v.end_given));
  check("D", has_question_mark(p.datenbank));
  check("S", has_question_mark(p.schlagnr));
  check("P", has_question_mark(p.profil));
  check("W", has_question_mark(p.wetterst));
  return keys;
}

std::string missing_keys_text(const std::vector<std::string>& keys) {
  std::string text(missing_text);
  for (std::size_t i = 0; i < keys.size(); ++i) text += (i == 0 ? ": " : ", ") + keys[i];
  return text;
}

// Throws the error again with the key in front, so that the user can tell which of the two dates
// is wrong.
std::string checked_key_date(std::string_view key, const std::string& value) {
  try {
    return checked_date(value);
  } catch (const conversion_error&) {
    throw conversion_error(std::string(key) + "=" + value + ": not a date of the form dd.mm.yyyy");
  }
}

void check_run_period(const std::string& start, const std::string& end) {
  const std::string a = checked_key_date("A", start);
  const std::string e = checked_key_date("E", end);
  // Turns "01.02.2020" into "20200201", so that comparing texts compares dates. The fixed
  // positions hold because `checked_date` has padded day and month to two digits. Equal dates
  // pass, which allows a run of one day.
  auto key = [](const std::string& d) { return d.substr(6, 4) + d.substr(3, 2) + d.substr(0, 2); };
  if (key(e) < key(a)) throw conversion_error("E=" + e + " is before A=" + a);
}

// Returns the date as dd.mm.yyyy, padded where needed: "1.2.2020" gives "01.02.2020". "29.02.2000"
// is accepted and "29.02.1900" refused, as 1900 is no leap year.
std::string checked_date(const std::string& text) {
  auto fail = [&]() -> std::string { throw conversion_error("'" + text + "' is not a valid date"); };
  std::size_t d1 = text.find('.');
  if (d1 == std::string::npos) return fail();
  std::size_t d2 = text.find('.', d1 + 1);
  if (d2 == std::string::npos) return fail();
  std::string ds = text.substr(0, d1), ms = text.substr(d1 + 1, d2 - d1 - 1), ys = text.substr(d2 + 1);
  auto digits = [](const std::string& s, std::size_t lo, std::size_t hi) {
    return s.size() >= lo && s.size() <= hi &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // After this test `std::stoi` can't fail on any of the three parts. A third dot ends up in the
  // year and is refused here too.
  if (!digits(ds, 1, 2) || !digits(ms, 1, 2) || !digits(ys, 4, 4)) return fail();
  int d = std::stoi(ds), m = std::stoi(ms), y = std::stoi(ys);
  static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be in range before it is used as an index into `month_days`.
  if (y < 1 || m < 1 || m > 12 || d < 1) return fail();
  int last = month_days[m - 1] + (m == 2 && is_leap(y) ? 1 : 0);
  if (d > last) return fail();
  return two(d) + "." + two(m) + "." + ys;
}

void read_tokens(const std::vector<std::string>& tokens, const std::string& main_data_path, Tsimparm& p,
                 run_options& o, run_line_values& v) {
  // Everything is reset before the first token is applied, so nothing from an earlier line's keys
  // is mixed into this one. The type 5 set below is annual output, which holds unless OF= or X=
  // changes it.
  reset_simparm(p, main_data_path);
  v = run_line_values{};
  o.preci_chkbx = true;
  o.gvo_prs = false;
  o.gvo_r_type = 5;
  for (const std::string& t : tokens) apply_token(t, p, o, v);
}

// Puts the settings into the form the options dialog edits; `read_back` is its counterpart, and a
// setting the dialog can change belongs in both. The output type and the DS= value aren't copied
// here, because `apply_token` has already written them to the options.
void show_in_options(const Tsimparm& p, run_options& o) {
  o.gvo_zz = std::clamp(p.wdh_anz, repetitions_min, repetitions_max);
  o.gvo_MC = std::to_string(p.msg_class);
  o.gvo_pfl = p.grv_pfl;
  o.gvo_dynsp = p.spm_dyn;
  o.gvo_wgen = p.rnd_wett;
  o.gvo_sgen = p.sta_gen;
  o.gvo_ss = p.steady_state;
  o.gvo_wait = p.waite_mode;
  o.gvo_gis = p.gis_mode;
  o.gvo_prs = p.prst_mode;
  o.lys_chkbx = p.lys_mode;
  o.preci_chkbx = p.korr_preci;
  o.gvodaba = p.datenbank;
  o.gvoplot = p.schlagnr;
  o.gvosoil = p.profil;
  o.gvowett = p.wetterst;
  o.gvoanf = checked_key_date("A", p.simanf);
  o.gvoend = checked_key_date("E", p.simend);
  o.gvo_stcfile = p.stc_file;
  o.gvo_srec = std::to_string(p.s_recno);
  o.gvoobj = p.objekt_id;
  o.gvo_rf = general_format(p.r_faktor);
  o.gvodpath = p.gvo_path;
  // While the style is still -1, neither R= nor X= has named a result file, so the name is made
  // from the database and the plot.
  if (p.outfile_style == -1) o.gvo_fname = p.datenbank + p.schlagnr;
}

void read_back(run_options& o, Tsimparm& p, run_line_values& v) {
  // Every file of the run is named by appending to these paths.
  o.gvodpath = files::normalise_dir(o.gvodpath);
  p.gvo_path = o.gvodpath;
  // The weather folder follows the main data path unless WP= named one or the line is in unit
  // mode.
  if (!v.weather_path && !v.unit_mode) p.wet_path = o.gvodpath;
  p.res_path = o.gvodpath;
  p.wdh_anz = std::clamp(o.gvo_zz, repetitions_min, repetitions_max);
  // From here on just the flag of the chosen type is set, whatever mix the tokens left; a type
  // outside 1 to 5 sets none.
  v.daily = o.gvo_r_type == 1;
  v.pentade = o.gvo_r_type == 2;
  v.dekade = o.gvo_r_type == 3;
  v.monthly = o.gvo_r_type == 4;
  v.annual = o.gvo_r_type == 5;
  p.msg_class = whole_or_throw(o.gvo_MC);
  p.datenbank = o.gvodaba;
  p.schlagnr = o.gvoplot;
  p.profil = o.gvosoil;
  p.wetterst = o.gvowett;
  p.objekt_id = o.gvoobj;
  // Checked again, since the dates may have been changed in the dialog after `show_in_options`
  // checked them.
  p.simanf = checked_key_date("A", o.gvoanf);
  p.simend = checked_key_date("E", o.gvoend);
  p.fert_std = whole_or_throw(o.gvo_ds);
  p.random_fert = p.fert_std > 0;
  if (auto x = real_number(o.gvo_rf))
    p.r_faktor = *x;
  else
    throw conversion_error("'" + o.gvo_rf + "' is not a valid floating point value");
  p.grv_pfl = o.gvo_pfl;
  p.spm_dyn = o.gvo_dynsp;
  p.rnd_wett = o.gvo_wgen;
  p.sta_gen = o.gvo_sgen;
  p.steady_state = o.gvo_ss;
  p.waite_mode = o.gvo_wait;
  p.gis_mode = o.gvo_gis;
  p.prst_mode = o.gvo_prs;
  p.lys_mode = o.lys_chkbx;
  p.korr_preci = o.preci_chkbx;
  p.stc_file = o.gvo_stcfile;
  p.s_recno = whole_or_throw(o.gvo_srec);
  if (o.gvo_r_type == 2) p.ergfile = o.gvo_fname;
}

namespace {

void set_output_flags(const run_line_values& v) {
  out_daily = v.daily;
  out_pentade = v.pentade;
  out_dekade = v.dekade;
  out_monthly = v.monthly;
  out_annual = v.annual;
}

// Map mode: the markers a map run leaves for the program that called it.
void prepare_gis_files() {
  // A map run without a result name ends before any marker file is written.
  if (simparm.ergfile == "?") {
    ok_dialog_show_modeless("Dialog", std::string(gis_no_result_text));
    throw gorvo::platform::program_end(fatal_exit_status, std::string(gis_no_result_text));
  }
  if (!simparm.sta_gen && simparm.stc_file == "?")
    ok_dialog_show_modeless("Dialog", std::string(gis_no_catalogue_text));
  gis_day_mode = true;
  simparm.prst_mode = false;
  simparm.waite_mode = false;
  const std::string stem = gis_file_stem(simparm, prmdlgf.gvodpath);
  files::write_text_file(stem + ".ERR", "");
  // Set only once the file has been written, so `done_job` never deletes a marker that this run
  // didn't make.
  gis_err_file = stem + ".ERR";
  files::remove_existing(stem + ".CAN");
  try {
    files::write_text_file(stem + ".stc", "");
  } catch (const files::file_error&) {
    // Set before `fatal_error` is called, so that the file's name is already there for the error.
    subtext = stem + ".stc";
    fatal_error(1);
  }
  files::remove_existing(stem + ".MSG");
  msg_file_on = true;
}

}  // namespace

run_line_reading read_run_line(std::vector<std::string> tokens) {
  // Works on copies of the globals, so a line can be read and examined without starting or
  // disturbing a run.
  run_line_reading r{std::move(tokens), simparm, prmdlgf, {}, {}, {}};
  // PSET= names the parameter set in the global the tables are opened with:
  // the reading keeps it for the job.
  struct kept_parameter_set {
    std::string name = parmsatz_name;
    // The destructor puts the name back on every way out, also when an exception other than
    // `conversion_error` passes through.
    ~kept_parameter_set() { parmsatz_name = name; }
  } kept;
  try {
    read_tokens(r.tokens, "", r.parms, r.options, r.values);
  } catch (const conversion_error& e) {
    // Kept instead of thrown; `read_run_parms` throws it once the line is really to be run. The
    // settings then hold only what stood before the bad token.
    r.error = e.what();
  }
  r.parameter_set = parmsatz_name;
  return r;
}

void read_run_parms(grvjob& job, const std::string& batch_line) {
  read_run_parms(job, read_run_line(run_line_tokens(batch_line)));
}

void read_run_parms(grvjob& job, const run_line_reading& reading) {
  // Thrown before any global is touched, so a bad line leaves the present settings as they were.
  if (reading.error) throw conversion_error(*reading.error);
  simparm = reading.parms;
  prmdlgf = reading.options;
  parmsatz_name = reading.parameter_set;
  // What `read_tokens` gives a line without WP=: the main data path.
  if (!reading.values.weather_path) simparm.wet_path = workbench().gvodpath();
  // A copy, because `read_back` changes the frequency flags and the reading is const.
  run_line_values v = reading.values;
  job.unit_mode = v.unit_mode;
  if (v.unit_mode) job.unit_nr = v.unit_nr;
  run_ltem = v.ltem;
  go_mode = v.go;
  risk_runs = v.risk_runs;
  set_output_flags(v);
  daily_output = false;
  gis_day_mode = false;
  gis_err_file.clear();
  msg_file_on = true;

  if (up_calls.run.show_run_label) up_calls.run.show_run_label(" GORVO run : " + simparm.datenbank + simparm.schlagnr);
  show_in_options(simparm, prmdlgf);
  write_run_switches(prmdlgf);

  // Stays true until the run is really started, so that returning after a cancelled dialog tells
  // `init_job` and `gorvo_go` to run nothing.
  job.stop = !v.go;
  if (v.go) {
    open_parm_tables();
  } else {
    bool started = false;
    if (up_calls.show_run_options) {
      started = up_calls.show_run_options(prmdlgf);
    } else {
      // With no dialog connected, the run starts at once with the options as they stand.
      load_switches(prmdlgf);
      start_simulation(prmdlgf);
      started = true;
    }
    if (!started) return;
    job.stop = false;
  }

  read_back(prmdlgf, simparm, v);
  // Set a second time because the dialog may have changed the frequency since the first call.
  set_output_flags(v);
  daily_output = prmdlgf.gvo_r_type == 1;

  if (simparm.prst_mode && up_calls.run.set_width) up_calls.run.set_width(1000);

  // Comes after `read_back`, so that a value filled in through the dialog no longer counts as
  // missing.
  if (const std::vector<std::string> missing = missing_run_keys(simparm, v); !missing.empty()) {
    abbruch = true;
    ok_dialog_show(std::string(missing_caption), missing_keys_text(missing));
    throw gorvo::platform::program_end(fatal_exit_status, missing_keys_text(missing));
  }
  // A period that ends before it starts would run nothing the user asked for.
  check_run_period(simparm.simanf, simparm.simend);

  simparm.cyc_mode = simparm.wdh_anz > 1;

  // Follows the checks of keys and period, so a run refused by them leaves no marker files behind.
  // It precedes `init_messages`, so an old .MSG file is gone before this run's messages begin.
  if (simparm.gis_mode) prepare_gis_files();

  init_messages();
  if (up_calls.run.show_messages) up_calls.run.show_messages();
}

// Takes the debug table and the year's end from the stored switches. When their key is missing
// altogether, `y_end` and `SIWA_EXCEL` keep their present values; when only an entry is missing,
// its default applies.
void read_switches() {
  constexpr std::string_view sw = settings::switches_key;
  prmdlgf.dbg_table = "*";
  if (!settings::key_exists(sw)) {
    prmdlgf.dbg_table = "?";  // no debug table: "*" would switch on every module's
    return;
  }
  prmdlgf.SIWA_EXCEL = settings::read_bool(sw, "siwa_excel", false);
  prmdlgf.dbg_table = settings::read_string(sw, "debug", "?");
  prmdlgf.Edit1 = settings::read_string(sw, "y_end", "31.12");
  y_end = prmdlgf.Edit1;
}
