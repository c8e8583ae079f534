#pragma once
// What the command line asks of the program before any window, setting or
// file is touched: the texts of --help and --version, and the checks of a
// GO line, whose run has nobody to correct it afterwards. A GO line that
// cannot be the run the user asked for stops here, naming the key, the value
// and what was expected; doubtful tokens that leave the run as asked are
// only named.
#include <string>
#include <vector>

// "--help": the keys of the run line, one line each.
std::string command_line_help();

// "--version": the program name and its version.
std::string command_line_version();

struct go_line_check {
  std::vector<std::string> errors;    // the run cannot go; exit status 1
  std::vector<std::string> warnings;  // said on stderr; the run goes on
};

// The command-line parameters hold "GO" (as a whole parameter, any case).
bool is_go_command_line(const std::vector<std::string>& params);

// The run line of command-line words: each word after a blank, a value with
// blanks in quotes (`run_line_word`), so that each word is one token again.
std::string command_run_line(const std::vector<std::string>& params);

// Tokens of any command line that nothing reads ("GOO" for "GO") and OF=
// values that are no output frequency, one warning each.
std::vector<std::string> token_warnings(const std::vector<std::string>& params);

// Checks the parameters of a GO command line: the database of PDB=, the data path of DP= (an existing, writable folder),
// values the run line cannot read, missing keys, dates and their order, OF=
// values, tokens that nothing reads and a missing result table. Reads files and folders but changes
// none.
go_line_check check_go_command_line(const std::vector<std::string>& params);
