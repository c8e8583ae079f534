#pragma once
// What the command line asks of the program before any window, setting or
// file is touched: the texts of --help and --version, and the checks of a
// GO line, whose run has nobody to correct it afterwards. A GO line that
// cannot be the run the user asked for stops here, naming the key, the value
// and what was expected; doubtful tokens that leave the run as asked are
// only named.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/run_line.h"

// "--help": the keys of the run line, one line each.
std::string command_line_help();

// "--version": the program name and its version.
std::string command_line_version();

struct go_line_check {
  std::vector<std::string> errors;    // the run cannot go; exit status 1
  std::vector<std::string> warnings;  // said on stderr; the run goes on
  // The GO line's tokens as its run reads them, read once here: the run
  // takes this reading (`gorvo_go`) instead of reading them again.
  std::optional<run_line_reading> reading;
};

// The program's words read once: the run line they make, its tokens as the
// run line's reader makes them, and the keys the start-up and the checks
// look up. Every check and the run take this record, so that no two of them
// can read the same words differently.
struct command_line_record {
  std::vector<std::string> params;  // the words as given
  // Each word after a blank, a value with blanks in quotes (`run_line_word`),
  // so that each word is one token again.
  std::string run_line;
  std::vector<std::string> tokens;  // `run_line_tokens` of the run line
  bool go = false;                  // a word "GO" (any case)
  bool dbcall = false;              // a word beginning with DBCALL
  bool stc_on = false;              // a word beginning with STC_ON
  // The values of the last word with the key PDB=, DP=, RS=, E= (any case).
  std::optional<std::string> database, data_path, network_results, end_date;
};
command_line_record read_command_line_record(const std::vector<std::string>& params);

// Tokens of any command line that nothing reads ("GOO" for "GO") and OF=
// values that are no output frequency, one warning each.
std::vector<std::string> token_warnings(const command_line_record& line);

// Checks the parameters of a GO command line: the database of PDB=, the data path of DP= (an existing, writable folder),
// values the run line cannot read, missing keys, dates and their order, OF=
// values, tokens that nothing reads and a missing result table. Reads files and folders but changes
// none.
go_line_check check_go_command_line(const command_line_record& line);

// `gorvo --line N FILE [word ...]`: line N (counted from 1, as `sed -n Np`
// counts) of a batch file the program wrote ("SZERUN.BAT", "GISRUN.BAT"),
// read by the run line's own reader and run as if its tokens were the
// program's words, followed by the words after FILE (a later key wins, so
// PDB=, DP= and --result-file= given there take the place of the line's).
// No shell reads the line, so nothing in a value (a quote, "$(...)", a
// backtick, ";") can run a command, whatever a scheduler's recipe does with
// the words it is given.
class batch_line_error : public std::runtime_error {
 public:
  batch_line_error(int status, const std::string& text) : std::runtime_error(text), status(status) {}
  int status;  // 2: the command line is wrong; 1: the file or its line
};

// The words of line `number` of `file`: its tokens from its first A= on
// (the program in front of it left out), without the "!" that ends a line
// for the run window. Throws batch_line_error.
std::vector<std::string> batch_file_line_words(const std::string& number, const std::string& file);

// "line N of FILE", followed by " (O=<object>)" when the words give one (the
// last O=): what names the run of a batch line in its errors.
std::string batch_line_name(const std::string& number, const std::string& file, const std::vector<std::string>& words);

// The words of a command line that begins with "--line N FILE": the line's
// words and the rest; any other command line as it is. Throws
// batch_line_error.
std::vector<std::string> with_batch_line(const std::vector<std::string>& params);
