#include "simulation/run_job.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <vector>

#include "frame/measured_value_classes.h"
#include "frame/message_dialog.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/result_output.h"
#include "frame/run_control.h"
#include "frame/run_line.h"
#include "frame/run_options.h"
#include "frame/run_records.h"
#include "frame/stand_in.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "simulation/driver.h"
#include "soil/pesticide_list.h"

namespace platform = gorvo::platform;

// ---- the program's own parts ------------------------------------------------

job_parts& job_parts::current() {
  static job_parts own;
  return in_use_or(own);
}

void job_parts::load_measured_classes(const std::string& data_path) { job_mw_classes = load_mw_classes(data_path); }

void job_parts::free_measured_classes() { free_mw_classes(job_mw_classes); }

void job_parts::create_pest_list(bool daily_output) { pest_list = pest_list_create(daily_output); }

void job_parts::free_pest_list() {
  if (pest_list) pest_list_free(*pest_list);
  pest_list.reset();
}

void job_parts::run_driver(grvjob& job) { run_simulation(job); }

void job_parts::release_run_objects() { release_driver_objects(); }

void job_parts::result_list_close() {
  if (rlist) ::result_list_close(*rlist);
}

void job_parts::commit_results() {
  if (rlist) result_list_flush(*rlist);
}

std::optional<long long> job_parts::reconnect_result_table() {
  if (!rlist) return std::nullopt;
  return ::reconnect_result_table(*rlist);
}

// ---- the job ------------------------------------------------------------------

namespace {

// `line`: the run line's text, or its tokens read before the job.
template <class Line>
void init_job_of(grvjob& job, const Line& line) {
  // A new job starts with no abort left over from elsewhere: the table
  // opening only adds to `run_abort`.
  reset_dialog_for_job();
  simparm.spm_dyn = false;
  simparm.msg_class = 9;
  read_run_parms(job, line);
  if (job.stop) return;  // the run-options dialog was cancelled
  read_switches();
  boot_excel(prmdlgf.dbg_table);
  job_parts::current().load_measured_classes(simparm.gvo_path);
}

}  // namespace

void init_job(grvjob& job, const std::string& batch_line) { init_job_of(job, batch_line); }
void init_job(grvjob& job, const run_line_reading& reading) { init_job_of(job, reading); }

namespace {

bool measured_classes_loaded = false;
bool pest_list_made = false;

void free_measured_classes() {
  if (measured_classes_loaded) job_parts::current().free_measured_classes();
  measured_classes_loaded = false;
}

void free_pest_list() {
  if (pest_list_made) job_parts::current().free_pest_list();
  pest_list_made = false;
}

// What a job leaves behind when an error abandons it. The map-mode error
// marker stays: it is the sign that the run failed.
void abandon_job() {
  job_parts::current().release_run_objects();
  free_pest_list();
  free_measured_classes();
  xla.stop();
}

}  // namespace

void done_job(grvjob& /*job*/) {
  write_msg(" GORVO finished  ");
  write_msg(" ");
  if (!msg_list.empty() && up_calls.run.show_messages) up_calls.run.show_messages();

  free_measured_classes();

  if (xla.active()) {
    const std::string file = debug_workbook_file(simparm.res_path, prmdlgf.dbg_table);
    try {
      xla.save(file);
    } catch (const std::exception& e) {
      write_msg("debug workbook not saved: " + std::string(e.what()));
      std::cerr << "gorvo: debug workbook " << file << " not saved: " << e.what() << '\n';
    }
    xla.stop();
  }

  if (simparm.gis_mode && !gis_err_file.empty()) platform::remove_existing(gis_err_file);
}

namespace {

template <class Line>
job_outcome go(grvjob& job, const Line& batch_line) {
  if (up_calls.run.clear_messages) up_calls.run.clear_messages();
  measured_classes_loaded = false;
  pest_list_made = false;
  const run_going_mark going;
  // The waits for a database held by another program up to the first
  // simulated day share one limit.
  const platform::start_of_run_waits start;
  // The run's message file is the run's own: closed when it ends, however.
  struct message_file_closer {
    ~message_file_closer() { close_message_file(); }
  } const closer;
  // A run commits every simulated year, and its modules as they go. One
  // whose rows go into a file of their own commits nothing of that kind to
  // the parameter database: its journal is left alone, so that many such
  // runs on one database (a pool's lines, a scheduler's jobs) write and
  // sync nothing there.
  std::optional<platform::write_ahead_scope> fast_commits;
  if (!result_rows_in_file()) fast_commits.emplace(workbench().ado_gvoprm());
  try {
    init_job(job, batch_line);
    measured_classes_loaded = !job.stop;
    if (!job.stop) {
      job_parts::current().create_pest_list(daily_output);
      pest_list_made = true;
      job_parts::current().run_driver(job);
      free_pest_list();
    }
    done_job(job);
    return {};
  } catch (const platform::program_end& end) {
    // Written while the run's message file is still open, so that the file
    // holds why the run ended.
    write_msg(end.text);
    if (up_calls.run.show_messages) up_calls.run.show_messages();
    abandon_job();
    return {job_outcome::end::fatal, trimmed(end.text), end.status, end.shown};
  } catch (const std::exception& e) {
    const std::string text = e.what();
    write_msg("run abandoned: " + text);
    if (up_calls.run.show_messages) up_calls.run.show_messages();
    abandon_job();
    platform::show_message(platform::message_box{"GORVO", text, platform::answer::ok,
                                                 platform::answer::none, platform::icon::critical});
    return {job_outcome::end::abandoned, trimmed(text), 1, true};
  }
}

}  // namespace

namespace {

template <class Line>
job_outcome go_and_end_flags(grvjob& job, const Line& line) {
  // The run's end request and the abort of its messages end with the run:
  // left standing, they would make the next forecast or start state of the
  // session fail to open the parameter tables.
  struct flags_end_with_the_run {
    ~flags_end_with_the_run() { end_action_flags(); }
  } flags_ended;
  job_outcome outcome = go(job, line);
  outcome.end_requested = run_abort || run_control.end_requested;
  return outcome;
}

}  // namespace

job_outcome gorvo_go(grvjob& job, const std::string& batch_line) { return go_and_end_flags(job, batch_line); }
job_outcome gorvo_go(grvjob& job, const run_line_reading& reading) { return go_and_end_flags(job, reading); }

void end_program_on(const job_outcome& outcome) {
  if (outcome.how == job_outcome::end::fatal) throw platform::program_end(outcome.status, outcome.reason, outcome.shown);
}

