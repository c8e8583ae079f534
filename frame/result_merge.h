#pragma once
// Result files written elsewhere brought into the result tables of the
// parameter database: the files of README's cluster recipes
// (`gorvo --merge-results`) and the pool's own files, line by line.
#include <string>
#include <vector>

namespace gorvo::platform {
class connection;
}

// Merges result files of runs made elsewhere (README's GNU parallel and
// Slurm recipes: `gorvo --merge-results`) into the result tables of `into`,
// in the order given: for each file each table and each object in the order
// of its rows, the object's rows in `into` go as a run's first write takes
// them, and the file's rows follow in their order; the simulated values of
// measured-value rows its run wrote into it go where the run would have
// written them. Each file is opened once and checked as it comes (a
// non-empty SQLite file that passes its integrity check, each table of the
// result layout with a name of letters, digits and "_" that is no other kind
// of table in `into`), and all files go in one transaction. A file must
// carry the end mark its run writes last (see seal_result_file) with status
// 0, and what the merge copies from it must agree with the mark: its rows,
// objects, first and last date and the digest of every row
// (frame/result_end_mark.h). A file of a run that was killed, still goes or
// failed, a file changed since its run and a file carrying another file's
// mark are refused. A file that fails, in the check or on the way (a row
// without a whole-number object id, a date yyyy-mm-dd, a result number or a
// value; an object that an earlier file of the merge brought, which two
// lines of one object would make; a mark that disagrees), ends the merge
// with an error that names it (gorvo::platform::file_error) and leaves
// `into` as it was. Returns the rows merged.
long long merge_result_files(const gorvo::platform::connection& into, const std::vector<std::string>& files);

// A result file to merge and, for a file of the pool's own, how its run
// ended: the pool's own file is guarded by its end mark's digest alone,
// which the merge compares with every row it copies; a file from anywhere
// else gets SQLite's integrity check first. Only the pool's own file of a
// run that failed may carry an end mark with a status other than 0 (its
// rows go in, as a failed run one after the other leaves its rows).
struct merge_source {
  std::string path;
  bool own_finished_run = false;
  bool own_failed_run = false;
};

// The pool's own files merged as above, in the order given, in one
// transaction, except that an object may come again in a later file, whose
// rows then replace the earlier file's, as the same lines one after the
// other would leave them.
long long merge_own_result_files(const gorvo::platform::connection& into, const std::vector<merge_source>& files);
