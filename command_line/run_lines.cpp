/*
 * Builds run lines and keys as plain strings and keeps no state between calls. value_with_blank
 * belongs before plot_run_line, which writes data set, soil and station without quotes.
 * batch_line_of then cuts the program path off the finished line.
 */
#include "command_line/run_lines.h"
#include "frame/model_utils.h"

#include "frame/run_line.h"

namespace {

// What the first blank or tab of `s` is called, "" when it has none.
std::string blank_in(const std::string& s) {
  const size_t at = s.find_first_of(" \t");
  if (at == std::string::npos) return {};
  return s[at] == '\t' ? "a tab" : "a blank";
}

// A negative number brings no blank, so 7 followed by -1 reads " 7-1".
std::string str_of(long long n) { return n < 0 ? std::to_string(n) : " " + std::to_string(n); }

}  // namespace

std::string plot_key(long long snr, long long utlg) {
  std::string key = std::to_string(snr) + std::to_string(utlg);
  if (key.size() < 5) key.insert(0, 5 - key.size(), '_');
  return key;
}

// A one-letter search yields the letter and the character after it, while "SS" yields just itself.
// Falling back to position 0 keeps substr from throwing on an empty string.
std::string get_switch(const std::string& switches, const std::string& letter) {
  size_t at = switches.find(letter);
  return " " + switches.substr(at == std::string::npos ? 0 : at, 2);
}

// Lengths count bytes; a shortened name has 23 + 3 + 23 = 49.
std::string shortened_db_name(const std::string& name) {
  if (name.size() <= 50) return name;
  return name.substr(0, 23) + "..." + name.substr(name.size() - 23);
}

std::optional<std::string> value_with_blank(const plot_run_input& in) {
  // Trailing blanks of a data set name are written after "D=" as they are
  // (the line then has an empty token), blanks inside it are not.
  const std::pair<const char*, std::string> values[] = {
      {"data set", trimmed(in.gvo_db)}, {"soil profile", in.soil}, {"weather station", in.station}};
  for (const auto& [caption, value] : values)
    if (const std::string blank = blank_in(value); !blank.empty()) return std::string(caption) + " holds " + blank;
  return std::nullopt;
}

std::string plot_run_line(const plot_run_input& in) {
  std::string dir = in.program_dir;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  // Separators of either kind are stripped here so that DP= ends in the single "/" added below.
  std::string data = in.data_path;
  while (!data.empty() && (data.back() == '/' || data.back() == '\\')) data.pop_back();

  std::string line = dir + "/gorvo ";
  line += " A=" + in.start;
  line += " E=" + in.stop;
  line += " D=" + in.gvo_db;
  line += " S=" + in.plot;
  line += " P=" + in.soil;
  line += " W=" + in.station;
  line += " DP=" + run_line_value(data + "/");
  line += "  R=RS_" + trimmed(in.gvo_db);
  line += " S+ ";
  for (const char* letter : {"P", "L", "K", "SS"}) line += get_switch(in.switches, letter);
  line += in.quick_start ? " W- GO  " : " W+  ";
  return line;
}

std::string batch_line_of(const std::string& run_line) {
  size_t at = run_line.find(" A=");
  return at == std::string::npos ? run_line : run_line.substr(at);
}

// The position in `pieces` must match output_frequencies: index 5, `annually`, gives " OF=300".
std::string output_frequency_piece(int index) {
  static const char* pieces[] = {"", " OF=1", " OF=5", " OF=10", " OF=30", " OF=300"};
  if (index < 0 || index >= static_cast<int>(std::size(pieces))) return {};
  return pieces[index];
}

// The date must have its full form: stoll throws when the year is not numeric, and substr throws
// when the text ends before the month or day position.
std::string measure_key(const std::string& fname, long long snr, long long utlg, const std::string& iso_date,
                        long long m_ix, long long s0, long long s1) {
  // "YYYY-MM-DD": the year as a number, month and day as their two digits.
  long long year = std::stoll(iso_date.substr(0, 4));
  return trimmed(fname) + str_of(10 * snr + utlg) + str_of(year) + iso_date.substr(5, 2) + iso_date.substr(8, 2) +
         str_of(m_ix) + str_of(s0) + str_of(s1);
}
