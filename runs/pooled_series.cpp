/*
 * Turns what each pooled line left in its folder into a list of landing steps, commits that list
 * to the database together with the line's rows, and then carries the steps out.
 * `run_pooled_series` does this in the `take` callback, which the pool calls in line order, so one
 * rerun list, one report and one stop flag serve the whole series. Before the commit the staged
 * files can still be discarded; after it the recorded steps count, and `finish_landings` replays
 * them through the same `do_step`. That relies on a repeated step changing nothing more, and on
 * leftovers being finished before a new rerun list is written.
 */
#include "runs/pooled_series.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/db.h"
#include "platform/files.h"

namespace platform = gorvo::platform;

namespace {

// Looks at the name itself, not at what a link points to, so a dangling link counts as present.
// Any failure of the call reads as absent.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Follows links, unlike `exists`. The -1 for a file that cannot be looked up must be clamped
// before it is used as a length.
long long size_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::string list_text(const std::vector<size_t>& lines) {
  std::string text;
  for (size_t n : lines) text += std::to_string(n) + "\n";
  return text;
}

// One step of a line's landing, done after its commit.
struct landing_step {
  enum class kind { rename, remove, append };
  kind what;
  std::string temporary;  // rename, append: the staged file
  std::string target;
  long long size = 0;  // append: the target's size before the line's text
};

// These words are stored in the pending table and read back by `finish_landings`, which takes any
// word it does not know for a rename. A new kind needs its word in both places.
const char* kind_word(landing_step::kind k) {
  switch (k) {
    case landing_step::kind::rename: return "rename";
    case landing_step::kind::remove: return "remove";
    case landing_step::kind::append: return "append";
  }
  return "";
}

// Appends the staged text to `target` cut back to `size`, so that a step
// done twice (killed after the append, before the record went) appends once.
void append_staged(const landing_step& s) {
  if (!exists(s.temporary)) return;  // done already
  // With a recorded size of 100 and a staged text of 20 bytes, a kill after the append leaves 120;
  // the repeat cuts back to 100 and ends at 120 again. A missing target gives -1, is not cut, and
  // is created by the open below.
  if (s.size >= 0 && size_of(s.target) > s.size && ::truncate(s.target.c_str(), s.size) != 0)
    throw platform::file_error("cannot append to " + s.target + ": " + std::strerror(errno));
  std::ifstream in(s.temporary, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(s.target, std::ios::binary | std::ios::app);
  // The flush has to succeed before the staged file is deleted, because its absence is what marks
  // this step as done.
  if (!(out << text) || !out.flush())
    throw platform::file_error("cannot append to " + s.target + ": " + std::strerror(errno));
  out.close();
  ::unlink(s.temporary.c_str());
}

// Each step is done so that doing it again does no harm.
void do_step(const landing_step& s) {
  switch (s.what) {
    case landing_step::kind::rename:
      // A missing temporary means that an earlier pass has already renamed it.
      if (exists(s.temporary) && ::rename(s.temporary.c_str(), s.target.c_str()) != 0)
        throw platform::file_error("cannot rename " + s.temporary + " to " + s.target + ": " + std::strerror(errno));
      break;
    case landing_step::kind::remove:
      // A target that is already gone is the wanted result, so a repeated removal succeeds.
      if (::unlink(s.target.c_str()) != 0 && errno != ENOENT)
        throw platform::file_error("cannot delete file " + s.target + ": " + std::strerror(errno));
      break;
    case landing_step::kind::append:
      append_staged(s);
      break;
  }
}

// Removal steps have no temporary and are skipped; no step's target is touched.
void discard(const std::vector<landing_step>& steps) {
  for (const landing_step& s : steps)
    if (!s.temporary.empty()) ::unlink(s.temporary.c_str());
}

void make_pending_table(const platform::connection& db) {
  // The inserts leave out `step`, so SQLite numbers the rows in the order they are added, and
  // reading by `step` gives back the order in which the steps were built.
  db.exec(std::string("create table if not exists ") + pending_landings_table +
          " (step INTEGER PRIMARY KEY, kind TEXT, temporary TEXT, target TEXT, size INTEGER)");
}

}  // namespace

// ---- the rerun list ------------------------------------------------------------

namespace {
std::vector<size_t> one_to(size_t lines) {
  std::vector<size_t> n(lines);
  for (size_t i = 0; i < lines; ++i) n[i] = i + 1;
  return n;
}
}  // namespace

rerun_list::rerun_list(std::string batch_file, size_t lines) : rerun_list(std::move(batch_file), one_to(lines)) {}

// `left_` is copied from the member, not from the parameter, which has been moved from by then.
// This depends on `numbers_` being declared before `left_`.
rerun_list::rerun_list(std::string batch_file, std::vector<size_t> numbers)
    : batch_file_(std::move(batch_file)), numbers_(std::move(numbers)), left_(numbers_) {
  if (batch_file_.empty()) return;
  if (left_.empty()) {
    // With no numbers this writes nothing and deletes the list of an earlier run.
    write_rerun_file(batch_file_, {});
    return;
  }
  const std::string file = rerun_file_name(batch_file_);
  const std::string temporary = platform::text_to_temporary(file, list_text(left_));
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    // Kept before the unlink, which may overwrite `errno`.
    const int e = errno;
    ::unlink(temporary.c_str());
    throw platform::file_error("cannot write " + file + ": " + std::strerror(e));
  }
}

std::string rerun_list::staged_without(size_t line, bool& removed) const {
  removed = false;
  if (batch_file_.empty()) return {};
  std::vector<size_t> rest;
  for (size_t n : left_)
    if (n != numbers_[line]) rest.push_back(n);
  removed = rest.empty();
  return platform::text_to_temporary(rerun_file_name(batch_file_), list_text(rest));
}

// Only `left_` shrinks. `numbers_` keeps its full length, so the 0-based index of a later line
// still finds its number.
void rerun_list::forget(size_t line) {
  left_.erase(std::remove(left_.begin(), left_.end(), numbers_[line]), left_.end());
}

void rerun_list::ended(size_t line) {
  bool removed = false;
  const std::string temporary = staged_without(line, removed);
  forget(line);
  if (temporary.empty()) return;
  const std::string file = rerun_file_name(batch_file_);
  if (removed) {
    ::unlink(temporary.c_str());
    ::unlink(file.c_str());
  } else if (::rename(temporary.c_str(), file.c_str()) != 0) {
    const int e = errno;
    ::unlink(temporary.c_str());
    throw platform::file_error("cannot write " + file + ": " + std::strerror(e));
  }
}

std::string rerun_list::file() const {
  return batch_file_.empty() || left_.empty() ? std::string() : rerun_file_name(batch_file_);
}

// A reason of "disk full\nstopped" drops the lines "gorvo: disk full" and "gorvo: stopped" from
// `said`. The comparison ignores blanks at both ends, but a line that is kept retains its own
// indentation; blank lines go.
std::string line_warnings(const std::string& said, const job_outcome& outcome) {
  auto trim = [](std::string t) {
    const size_t from = t.find_first_not_of(" \t\r");
    if (from == std::string::npos) return std::string();
    return t.substr(from, t.find_last_not_of(" \t\r") - from + 1);
  };
  std::vector<std::string> reason;
  if (!outcome.ok())
    for (size_t from = 0; from <= outcome.reason.size();) {
      // Without a further newline the piece runs to the end of the text, and the step past it ends
      // the loop.
      const size_t to = std::min(outcome.reason.find('\n', from), outcome.reason.size());
      reason.push_back(trim("gorvo: " + outcome.reason.substr(from, to - from)));
      from = to + 1;
    }
  std::string shown;
  for (size_t from = 0; from < said.size();) {
    const size_t to = std::min(said.find('\n', from), said.size());
    const std::string line = said.substr(from, to - from);
    if (!trim(line).empty() && std::find(reason.begin(), reason.end(), trim(line)) == reason.end()) shown += line + "\n";
    from = to + 1;
  }
  return shown;
}

// ---- landings ----------------------------------------------------------------------

void finish_landings(const platform::connection& db) {
  if (!db.table_exists(pending_landings_table)) return;
  // All rows are read before the first step, so that no select is still reading the table when it
  // is dropped; SQLite would refuse the drop.
  std::vector<landing_step> steps;
  auto rows = db.query(std::string("select kind, temporary, target, size from ") + pending_landings_table +
                       " order by step");
  while (rows.next()) {
    const std::string k = rows.as_string(0);
    const landing_step::kind what = k == "remove"   ? landing_step::kind::remove
                                    : k == "append" ? landing_step::kind::append
                                                    : landing_step::kind::rename;
    steps.push_back({what, rows.as_string(1), rows.as_string(2), rows.as_int64(3)});
  }
  // If a step throws, the table stays, and the next call starts again from the first step; those
  // already done have no further effect.
  for (const landing_step& s : steps) do_step(s);
  db.exec(std::string("drop table ") + pending_landings_table);
}

series_report run_pooled_series(const platform::connection& db, const series_lines& series, const pool_setup& pool) {
  series_report report;
  const size_t count = series.lines.size();
  report.outcomes.resize(count);
  // Must come before the rerun list is built: a leftover step may rename or delete that same file,
  // and done later it would overwrite the new list with an old one.
  finish_landings(db);
  // Built even for a series without lines, since that is what removes an older list.
  rerun_list rerun(series.batch_file, series.numbers.empty() ? one_to(count) : series.numbers);
  if (count == 0) return report;

  QTemporaryDir work;
  if (!work.isValid()) throw platform::file_error("no folder for the worker processes: " + work.errorString().toStdString());
  pool_setup setup = pool;
  setup.work_dir = work.path().toStdString();
  setup.data_path = series.data_path;
  const std::string dir = platform::normalise_dir(series.data_path);

  bool carried_back_stopped = false;  // a line's files could not be carried back
  auto note = [&](size_t i, const job_outcome& outcome, const line_landing& landing) {
    report.outcomes[i] = outcome;
    if (not_run(outcome))
      ++report.not_run;
    else if (outcome.ok())
      ++report.ended;
    else
      ++report.failed;
    if (series.noted) series.noted(i, outcome, landing);
  };

  setup.take = [&](const pool_run& done, size_t i) {
    line_landing landing;
    landing.line = i;
    landing.folder = done.folders[i];
    landing.outcome = done.outcomes[i];
    landing.said = i < done.said.size() ? done.said[i] : std::string();
    // When an earlier line stops the series, the pool refuses only lines that have not finished.
    // Those that had already ended still arrive here with their real outcome and are turned into
    // refused ones.
    if (!not_run(landing.outcome) && carried_back_stopped)
      landing.outcome = {job_outcome::end::refused, "not run: the run was ended before this line was carried back", 1,
                         false};
    if (not_run(landing.outcome)) {
      note(i, landing.outcome, landing);
      return true;
    }
    if (series.prepare) series.prepare(landing);

    // Every file of the line beside its place first; nothing lands unless
    // all are whole.
    std::vector<landing_step> steps;
    bool list_removed = false;
    try {
      for (const std::string& name : done.removed_files[i])
        steps.push_back({landing_step::kind::remove, "", dir + name, 0});
      for (const std::string& name : done.made_files[i]) {
        const std::string target = dir + name;
        // The line's folder goes once it has landed: its files need not be copied.
        steps.push_back({landing_step::kind::rename, platform::link_to_temporary(done.folders[i] + name, target), target, 0});
      }
      for (const auto& [from, to] : landing.copies)
        steps.push_back({landing_step::kind::rename, platform::copy_to_temporary(from, to), to, 0});
      for (const auto& [to, text] : landing.appends) {
        if (text.empty()) continue;
        // A target that does not exist yet counts as size 0, so a repeated append cuts it back to
        // empty.
        const long long size = std::max(0LL, size_of(to));
        platform::reserve_append(to, static_cast<long long>(text.size()));
        steps.push_back({landing_step::kind::append, platform::text_to_temporary(to + ".appending", text), to, size});
      }
      // A line that failed still lands its files and rows, but only one that ended well leaves the
      // rerun list. The list's change is one more step, so it is committed with the rows.
      if (landing.outcome.ok()) {
        const std::string staged = rerun.staged_without(i, list_removed);
        if (!staged.empty()) {
          const std::string file = rerun_file_name(series.batch_file);
          if (list_removed) {
            ::unlink(staged.c_str());
            steps.push_back({landing_step::kind::remove, "", file, 0});
          } else {
            steps.push_back({landing_step::kind::rename, staged, file, 0});
          }
        }
      }
    } catch (const platform::file_error& e) {
      discard(steps);
      carried_back_stopped = true;
      // Abandoned rather than refused, so that `note` counts the line as failed and not as one
      // that did not run.
      landing.outcome = {job_outcome::end::abandoned,
                         std::string(e.what()) + "; nothing of this line was carried back: its files in the data path "
                                                 "stay as they were and its rows were not merged",
                         1, false};
      note(i, landing.outcome, landing);
      // False tells the pool to start no more lines and to end those still going.
      return false;
    }

    // Its rows and the record of its renames in one commit.
    try {
      platform::transaction t(db);
      report.merged_rows += merge_pool_line(db, done, i);
      make_pending_table(db);
      platform::statement record(db, std::string("insert into ") + pending_landings_table +
                                         " (kind, temporary, target, size) values (?, ?, ?, ?)");
      for (const landing_step& s : steps) record.exec({std::string(kind_word(s.what)), s.temporary, s.target, s.size});
      t.commit();
    } catch (const std::exception& e) {
      // The targets have not been touched yet, so dropping the staged files is enough. The series
      // goes on after this, unlike after a failed staging; a line that had already failed keeps
      // its own reason, with this one added.
      discard(steps);
      if (landing.outcome.ok())
        landing.outcome = {job_outcome::end::abandoned, std::string("result rows not merged: ") + e.what(), 1, false};
      else
        landing.outcome.reason += std::string("; result rows not merged: ") + e.what();
      note(i, landing.outcome, landing);
      return true;
    }
    landing.landed = true;
    // Only after the commit: otherwise the list staged for a later line would leave out a line
    // whose rows never went in.
    if (landing.outcome.ok()) rerun.forget(i);
    // The files follow the rows; a step that cannot be done now is done by
    // the next series.
    try {
      for (const landing_step& s : steps) do_step(s);
      db.exec(std::string("drop table ") + pending_landings_table);
    } catch (const std::exception& e) {
      landing.outcome = {job_outcome::end::abandoned,
                         std::string("its rows were merged, but ") + e.what() +
                             "; the next run of many lines puts its files in place",
                         1, false};
    }
    note(i, landing.outcome, landing);
    return true;
  };
  // Returns only after each line has been through `take`, so the locals that the callbacks hold by
  // reference outlive their use. If the pool refuses to start, the lines still pass through `take`
  // as refused, and the report is complete.
  run_lines_in_pool(series.lines, setup);
  report.rerun_file = rerun.file();
  return report;
}
