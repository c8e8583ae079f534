#pragma once
// `gorvo --lines FILE [word ...]`: every line of a batch file the program
// wrote (a region's GISRUN.BAT, a group's SZERUN.BAT) on the pool, as the
// windows run it, without a window: each line's rows merged into the
// parameter database as it and the lines before it have ended, the rerun
// list "<FILE>.rerun" beside the file true at every moment, progress and
// the end text on standard error.
#include <string>
#include <vector>

// The lines of `file` as the pool runs them: each line's tokens from its
// first A= on, without the "!" that ends a line for the run window,
// followed by `words` (a later key wins, as with `--line`). A token that
// holds a blank is quoted as the run line's reader reads it back. Lines
// without A= are no run lines and are left out; throws batch_line_error.
struct batch_pool_line {
  size_t number;     // 1-based, as `--line N` and the rerun list count
  std::string who;   // "line 3 (O=12)"
  std::string line;  // from A= on
};
std::vector<batch_pool_line> batch_pool_lines(const std::string& file, const std::vector<std::string>& words);

// `args` are the words after "--lines": FILE and the words that win over
// each line's own. Returns the program's status: 0 only when every line
// ended; 1 when a line failed or did not run; 2 when the command line is
// wrong.
int run_batch_lines(const std::vector<std::string>& args);
