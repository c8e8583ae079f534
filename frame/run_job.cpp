/*
 * Carries one simulation job from its run line to a `job_outcome`, and tallies outcomes over a
 * series of runs. `gorvo_go` sets the job up with `init_job`, calls `driver_entry` and closes with
 * `done_job`; when an exception comes up instead, `abandon_job` releases what the job held. The
 * debug workbook `xla` is shared: `boot_excel` starts it during set-up, and whichever of the two
 * closing paths runs stops it. `run_series` turns each run's end into a count and a list of
 * failures.
 */
#include "frame/run_job.h"

#include <charconv>
#include <iostream>
#include <vector>

#include "frame/message_dialog.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/run_line.h"
#include "frame/run_options.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/program_end.h"

namespace platform = gorvo::platform;

grvjob run_job;
std::string gis_err_file;
debug_workbook xla;
run_window_view run_view;
run_job_hooks job_hooks;
// `gorvo_go` calls this without testing it, so it must hold something callable; the placeholder
// fills it until a driver is put in.
std::function<void(grvjob&)> driver_entry = driver_not_built;

// ---- debug workbook ---------------------------------------------------------

void debug_workbook::start() {
  book_ = platform::workbook{};
  book_.add_sheet();
  xlalastline = 0;
  lcid = active_lcid;
}

void debug_workbook::stop() {
  book_ = platform::workbook{};
  lcid = inactive_lcid;
}

void debug_workbook::set_number(int row, int col, double value) {
  // Callers count rows and columns from 1 and the workbook from 0, so cell (1, 1) is written to
  // (0, 0) of the first sheet. The write is dropped while the workbook is not active.
  if (active()) book_.set_number(0, row - 1, col - 1, value);
}

void debug_workbook::set_text(int row, int col, std::string_view text) {
  if (active()) book_.set_text(0, row - 1, col - 1, text);
}

void debug_workbook::save(const std::string& path) const {
  if (active()) book_.save(path);
}

// A debug name that starts with "xls", in upper or lower case, switches the workbook on and is cut
// down to the module in capitals: "xlsSoil" becomes "SOIL". Any other name stays as it is, and the
// workbook stays stopped.
void boot_excel(std::string& dbg_table) {
  xla.stop();
  const bool xls_prefix = dbg_table.size() >= 3 && (dbg_table[0] == 'x' || dbg_table[0] == 'X') &&
                          (dbg_table[1] == 'l' || dbg_table[1] == 'L') &&
                          (dbg_table[2] == 's' || dbg_table[2] == 'S');
  if (!xls_prefix) return;
  std::string module = dbg_table.substr(3);
  for (char& c : module)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  dbg_table = module;
  xla.start();
}

std::string debug_workbook_file(const std::string& result_path, const std::string& module) {
  return platform::normalise_dir(result_path) + "debug_" + module + ".xlsx";
}

// ---- driver placeholder ---------------------------------------------------

void driver_not_built(grvjob& job) {
  write_msg(std::string(driver_not_built_text));
  if (run_view.show_messages) run_view.show_messages();
  std::cerr << "gorvo: " << driver_not_built_text << "; run line not simulated\n";
  // The placeholder throws nothing, so `gorvo_go` still frees the pest list and goes through
  // `done_job`.
  job.stop = true;
}

// ---- the job ------------------------------------------------------------------

void init_job(grvjob& job, const std::string& batch_line) {
  // A new job starts with no abort left over from the last one: the last
  // run's "end" sets `run_abort`, and the table opening only adds to it.
  reset_dialog_for_job();
  // These go in before the line is read, because `read_run_line` starts from a copy of the global
  // `simparm`.
  simparm.spm_dyn = false;
  simparm.msg_class = 9;
  read_run_parms(job, batch_line);
  if (job.stop) return;  // the run-options dialog was cancelled
  // Must follow `read_run_parms`, which replaces `prmdlgf` as a whole, and precede `boot_excel`,
  // which works on the `dbg_table` set here.
  read_switches();
  boot_excel(prmdlgf.dbg_table);
  if (job_hooks.load_measured_classes) job_hooks.load_measured_classes(simparm.gvo_path);
}

namespace {

// These flags let the free functions below call each hook at most once per job, even when
// `done_job` has freed something and then an error leads to `abandon_job`.
bool measured_classes_loaded = false;
bool pest_list_made = false;

void free_measured_classes() {
  if (measured_classes_loaded && job_hooks.free_measured_classes) job_hooks.free_measured_classes();
  measured_classes_loaded = false;
}

void free_pest_list() {
  if (pest_list_made && job_hooks.free_pest_list) job_hooks.free_pest_list();
  pest_list_made = false;
}

// What a job leaves behind when an error abandons it. The map-mode error
// marker stays: it is the sign that the run failed.
void abandon_job() {
  if (job_hooks.release_run_objects) job_hooks.release_run_objects();
  free_pest_list();
  free_measured_classes();
  // Stopped without saving: an abandoned run leaves no debug workbook.
  xla.stop();
}

}  // namespace

void done_job(grvjob& /*job*/) {
  write_msg(" GORVO finished  ");
  write_msg(" ");
  if (!msg_list.empty() && run_view.show_messages) run_view.show_messages();

  free_measured_classes();

  if (xla.active()) {
    const std::string file = debug_workbook_file(simparm.res_path, prmdlgf.dbg_table);
    // A workbook that can't be saved is only reported; the finished run still counts as a good
    // one.
    try {
      xla.save(file);
    } catch (const std::exception& e) {
      write_msg("debug workbook not saved: " + std::string(e.what()));
      std::cerr << "gorvo: debug workbook " << file << " not saved: " << e.what() << '\n';
    }
    xla.stop();
  }

  // `prepare_gis_files` created this marker, and removing it here is what tells a map run that
  // ended normally from one that failed.
  if (simparm.gis_mode && !gis_err_file.empty()) platform::remove_existing(gis_err_file);
}

namespace {

std::string trimmed_text(const std::string& s) {
  const char* blanks = " \t\r\n";
  const size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace

job_outcome gorvo_go(grvjob& job, const std::string& batch_line) {
  if (run_view.clear_messages) run_view.clear_messages();
  measured_classes_loaded = false;
  pest_list_made = false;
  // A run commits every simulated year, and its modules as they go.
  platform::write_ahead_scope fast_commits(workbench().ado_gvoprm());
  try {
    init_job(job, batch_line);
    // A stop at this point means the options dialog was cancelled, and `init_job` then returned
    // before loading the classes.
    measured_classes_loaded = !job.stop;
    if (!job.stop) {
      if (job_hooks.create_pest_list) job_hooks.create_pest_list(daily_output);
      pest_list_made = true;
      driver_entry(job);
      free_pest_list();
    }
    done_job(job);
    return {};
  } catch (const platform::program_end& end) {
    // Written while the run's message file is still open, so that the file
    // holds why the run ended.
    write_msg(end.text);
    if (run_view.show_messages) run_view.show_messages();
    abandon_job();
    return {job_outcome::end::fatal, trimmed_text(end.text), end.status, end.shown};
  } catch (const std::exception& e) {
    const std::string text = e.what();
    write_msg("run abandoned: " + text);
    if (run_view.show_messages) run_view.show_messages();
    // The job's objects are released before the message box goes up.
    abandon_job();
    platform::show_message(platform::message_box{"GORVO", text, platform::answer::ok,
                                                 platform::answer::none, platform::icon::critical});
    return {job_outcome::end::abandoned, trimmed_text(text), 1, true};
  }
}

// Turns a fatal outcome back into the exception it came from, with its status and `shown` mark;
// other outcomes return to the caller.
void end_program_on(const job_outcome& outcome) {
  if (outcome.how == job_outcome::end::fatal) throw platform::program_end(outcome.status, outcome.reason, outcome.shown);
}

// ---- series of runs -------------------------------------------------------------

job_outcome run_series::run_one(const std::string& who, const line_runner& run, const std::string& line) {
  // The runner may return an outcome or throw; both end up in `note`, so one failing line doesn't
  // break off the series.
  job_outcome outcome;
  try {
    outcome = run(line);
  } catch (const platform::program_end& end) {
    outcome = {job_outcome::end::fatal, trimmed_text(end.text), end.status, end.shown};
  } catch (const std::exception& e) {
    // `shown` is false here, unlike in `gorvo_go`, because no message box has been put up for this
    // error.
    outcome = {job_outcome::end::abandoned, trimmed_text(e.what()), 1, false};
  }
  note(who, outcome);
  return outcome;
}

void run_series::note(const std::string& who, const job_outcome& outcome) {
  // A refused run never started, so it isn't counted among the runs.
  if (outcome.how != job_outcome::end::refused) ++runs;
  if (outcome.ok()) return;
  std::string reason = trimmed_text(outcome.reason);
  if (reason.empty()) reason = "the run did not end normally";
  failures.push_back({who, reason});
}

void run_series::note_not_run(const std::string& who, const std::string& reason) {
  failures.push_back({who, trimmed_text(reason)});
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
