/*
 * Keeps what a run job shares within its process: the job record, the name of the map-mode marker,
 * the debug workbook and the tally of a series of runs. `boot_excel` has to come before the first
 * row is written, because it decides from the debug table's name whether the workbook is active. A
 * series sends each batch line through `run_one`, which turns a fatal end or a standard exception
 * into an outcome and passes it to `note`. The version functions bring a version text to four
 * numbers.
 */
#include "frame/job_record.h"

#include <charconv>
#include <vector>

#include "frame/model_utils.h"
#include "platform/files.h"
#include "platform/program_end.h"

namespace platform = gorvo::platform;

grvjob run_job;
std::string gis_err_file;
debug_workbook xla;

// ---- debug workbook ---------------------------------------------------------

void debug_workbook::start() {
  book_ = platform::workbook{};
  book_.add_sheet();
  xlalastline = 0;
  lcid = active_lcid;
}

void debug_workbook::stop() {
  // The rows go with the old workbook, so `save` has to come before `stop`, and also before the
  // next `boot_excel`, which stops first.
  book_ = platform::workbook{};
  lcid = inactive_lcid;
}

void debug_workbook::set_number(int row, int col, double value) {
  // Callers count from 1 and the workbook from 0: cell (1, 1) is written at row 0, column 0 of
  // sheet 0.
  if (active()) book_.set_number(0, row - 1, col - 1, value);
}

void debug_workbook::set_text(int row, int col, std::string_view text) {
  if (active()) book_.set_text(0, row - 1, col - 1, text);
}

void debug_workbook::save(const std::string& path) const {
  if (active()) book_.save(path);
}

void boot_excel(std::string& dbg_table) {
  xla.stop();
  const bool xls_prefix = dbg_table.size() >= 3 && (dbg_table[0] == 'x' || dbg_table[0] == 'X') &&
                          (dbg_table[1] == 'l' || dbg_table[1] == 'L') &&
                          (dbg_table[2] == 's' || dbg_table[2] == 'S');
  if (!xls_prefix) return;
  // "xlsWater" becomes "WATER"; a name without the prefix has already returned unchanged, with the
  // workbook inactive.
  std::string module = dbg_table.substr(3);
  for (char& c : module)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  dbg_table = module;
  xla.start();
}

std::string debug_workbook_file(const std::string& result_path, const std::string& module) {
  return platform::normalise_dir(result_path) + "debug_" + module + ".xlsx";
}

// ---- series of runs -------------------------------------------------------------

job_outcome run_series::run_one(const std::string& who, const line_runner& run, const std::string& line) {
  job_outcome outcome;
  try {
    outcome = run(line);
  } catch (const platform::program_end& end) {
    // Status and `shown` are carried over, so the caller can end with the same status and need not
    // show the text twice.
    outcome = {job_outcome::end::fatal, trimmed(end.text), end.status, end.shown};
  } catch (const std::exception& e) {
    outcome = {job_outcome::end::abandoned, trimmed(e.what()), 1, false};
  }
  note(who, outcome);
  return outcome;
}

void run_series::note(const std::string& who, const job_outcome& outcome) {
  // A refused run never started: it joins the failures without raising `runs`.
  if (outcome.how != job_outcome::end::refused) ++runs;
  if (outcome.ok()) return;
  std::string reason = trimmed(outcome.reason);
  if (reason.empty()) reason = "the run did not end normally";
  failures.push_back({who, reason});
}

void run_series::note_not_run(const std::string& who, const std::string& reason) {
  failures.push_back({who, trimmed(reason)});
}

std::string run_series::failure_lines() const {
  std::string text;
  for (const run_failure& f : failures) text += (text.empty() ? "" : "\n") + f.who + ": " + f.reason;
  return text;
}

std::string sim_day_text(int day, int year) {
  return "(" + real_to_str(3, day) + ")" + day_to_datestr(day, year);
}

// ---- version ------------------------------------------------------------------

std::string four_part_version(std::string_view raw) {
  std::vector<unsigned> parts;
  size_t pos = 0;
  while (true) {
    size_t dot = raw.find('.', pos);
    std::string_view part = raw.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    unsigned n = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // Each part is one of the four 16-bit numbers of a file version.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() || n > 65535) return "0.0.0.0";
    parts.push_back(n);
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  if (parts.size() > 4) return "0.0.0.0";
  parts.resize(4, 0);
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
         std::to_string(parts[3]);
}

std::string program_version() {
#ifdef GORVO_VERSION_TEXT
  return four_part_version(GORVO_VERSION_TEXT);
#else
  return four_part_version("0");
#endif
}
