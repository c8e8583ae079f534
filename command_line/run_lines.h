#pragma once
// The texts the windows hand to runs: the run line of a single plot from the
// plot workbench (the plot key, the run-switch pieces, the line written to
// "last_GORVO_run.BAT" and the part the run window reads), the
// output-frequency piece of group and region runs, and the key of a measured
// value; besides, the database name as the plot workbench's tree shows it.
// Plain functions, so that every piece can be checked without a window; the
// workbench and the result windows both write such lines.
#include <optional>
#include <string>

// Field number and part as the plot key: the decimal texts one after the
// other, "_" added on the left up to five characters (12, 1 → "__121"); a
// longer key stays as it is.
std::string plot_key(long long snr, long long utlg);

// A blank and the two characters of `switches` from the first occurrence
// of `letter` on; without it, a blank and the string's first two characters
// (a blank, or nothing when the string is empty).
std::string get_switch(const std::string& switches, const std::string& letter);

// The database file name of the tree's top node: a name longer than 50
// characters as its first 23, "..." and its last 23.
std::string shortened_db_name(const std::string& name);

struct plot_run_input {
  std::string program_dir;   // folder of the program file
  std::string start;         // "dd.mm.yyyy"
  std::string stop;          // "dd.mm.yyyy"
  std::string gvo_db;        // data set, as chosen (blanks kept)
  std::string plot;          // plot key
  std::string soil;          // soil profile
  std::string station;       // weather station
  std::string data_path;     // with or without its trailing separator
  std::string switches;      // the settings' run-switch string
  bool quick_start = false;  // run without the run-options dialog
};

// The run line splits at blanks and tabs, so a name holding one would end
// up as other tokens: the caption of the first such value ("data set",
// "soil profile", "weather station") with what it holds ("soil profile
// holds a tab"), or nothing. The data path goes in quotes
// when it holds a blank; the program folder may hold blanks, it stays in
// front of the line's first token.
std::optional<std::string> value_with_blank(const plot_run_input& in);

// "<program dir>/gorvo " followed by the line's pieces:
// " A=.. E=.. D=.. S=.. P=.. W=.. DP=<path>/  R=RS_<data set> S+ " + switch
// (the path as `run_line_value` writes it)
// pieces + " W- GO  " (quick start) or " W+  ".
std::string plot_run_line(const plot_run_input& in);

// The part of a run line the run window reads: from its first " A=" on.
std::string batch_line_of(const std::string& run_line);

inline constexpr const char* batch_file_name = "last_GORVO_run.BAT";

// The entries of the output-frequency box, in order; "annually" is preset.
inline constexpr const char* output_frequencies[] = {"no output", "dayly",   "pentades",
                                                     "dekades",   "monthly", "annually"};
inline constexpr int annually = 5;

// " OF=<days>" for an entry of the output-frequency box; "" for "no output"
// (index 0) and any index outside the list.
std::string output_frequency_piece(int index);

// The text key `ix` of a measured value handed to runs: the trimmed fname, then
// Str(10*SNR+UTLG), Str(year), the month and the day in two digits, Str(M_IX),
// Str(S0), Str(S1), where Str(n) puts a blank before a number that is not
// negative. `iso_date` is "YYYY-MM-DD". TRIAL, 12, 1, 2001-03-05, 7, 0, 3
// → "TRIAL 121 20010305 7 0 3".
std::string measure_key(const std::string& fname, long long snr, long long utlg, const std::string& iso_date,
                        long long m_ix, long long s0, long long s1);
