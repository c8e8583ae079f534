#include "command_line/network_runs.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <variant>

#include "frame/model_utils.h"
#include "frame/result_output.h"
#include "frame/run_control.h"
#include "frame/run_line.h"
#include "runs/pooled_series.h"
#include "runs/run_pool.h"
#include "frame/status_catalogue.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "simulation/driver.h"
#include "command_line/run_lines.h"

namespace platform = gorvo::platform;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

bool has_blank(const std::string& s) { return s.find_first_of(" \t") != std::string::npos; }

std::string without_trailing_separator(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

std::string dmy_of(const QDate& d) { return QLocale::c().toString(d, QStringLiteral("dd.MM.yyyy")).toStdString(); }

// The file, found without regard to case; "" when there is none.
std::string existing(const std::string& path) {
  std::optional<std::string> found = platform::find_existing(path);
  return found && QFileInfo(qs(*found)).isFile() ? *found : std::string();
}

std::string plot_name(const network_row& r) {
  return r.fname + ":" + plot_key(r.snr, r.utlg) + " (object " + r.obj + ")";
}

}  // namespace

std::vector<network_row> network_selection(const platform::connection& db) {
  std::vector<network_row> rows;
  auto q = db.query(
      "select gvo_link.net_id, gvo_link.plot_id, netplot.fname, netplot.snr, netplot.utlg, netplot.srecno,"
      " netsoil.profile, netclim.wstat, gvo_link.R_faktor, gvo_fxdat.STOPDAT, gvo_fxdat.STARTDAT"
      " from net"
      " join gvo_link on gvo_link.net_id = net.Id"
      " join netsoil on netsoil.soil_id = gvo_link.soil_id"
      " join netclim on netclim.climate_id = gvo_link.climate_id"
      " join netplot on netplot.net_id = gvo_link.net_id and netplot.plot_id = gvo_link.plot_id"
      " join gvo_fxdat on gvo_fxdat.fname = netplot.fname and gvo_fxdat.SNR = netplot.snr"
      " and gvo_fxdat.UTLG = netplot.utlg"
      " where net.active <> 0 and gvo_link.gvo_call <> 0"
      " order by gvo_link.net_id, gvo_link.plot_id");
  while (q.next()) {
    network_row r;
    r.net_id = q.as_int64("net_id");
    r.obj = trimmed(q.as_string("plot_id"));
    r.fname = trimmed(q.as_string("fname"));
    r.snr = q.as_int64("snr");
    r.utlg = q.as_int64("utlg");
    if (!q.is_null("srecno")) r.srecno = q.as_int64("srecno");
    r.prfl = trimmed(q.as_string("profile"));
    r.wst = trimmed(q.as_string("wstat"));
    r.rf = q.as_optional_double("R_faktor");
    r.stopdat = q.as_string("STOPDAT");
    r.startdat = q.as_string("STARTDAT");
    rows.push_back(std::move(r));
  }
  return rows;
}

std::optional<std::string> network_start(const network_row& row) {
  const QDate stop = QDate::fromString(qs(row.stopdat), QStringLiteral("yyyy-MM-dd"));
  if (stop.isValid()) return dmy_of(stop.addDays(1));
  const QDate start = QDate::fromString(qs(row.startdat), QStringLiteral("yyyy-MM-dd"));
  if (start.isValid()) return dmy_of(start);
  return std::nullopt;
}

std::string network_run_line(const network_row& r, const std::string& anf, const network_call& call) {
  std::string line = "A=" + anf + " E=" + call.end + " D=" + run_line_value(r.fname);
  line += " S=" + plot_key(r.snr, r.utlg);
  line += " O=" + run_line_value(r.obj) + " W=" + run_line_value(r.wst);
  if (r.rf) line += " RF=" + general_format(*r.rf);
  line += " P=" + run_line_value(r.prfl);
  if (call.rs != "*") line += " R=" + run_line_value(call.rs);
  line += " DP=" + run_line_value(call.data_path);
  line += " OF=1";
  if (call.stc_on && r.srecno && *r.srecno >= 1)
    line += " W- P- G+ L- Z- D- K+ S- GO ST=" +
            run_line_value(call.data_path + "/" + r.fname + ".stc#" + std::to_string(*r.srecno));
  else
    line += " W- P- G+ L- Z- D- K+ S+ SS GO ";
  return line;
}

namespace {

// The catalogue of one data set while a merge is under way: the new one and
// the copy of the old one wait under temporary names until the database has
// taken their record numbers.
struct pending_catalogue {
  std::string target;        // "<path><d>.stc" (the existing file, found without regard to case)
  std::string old;           // the existing catalogue, "" when there is none
  std::string fresh;         // the new catalogue
  std::string backup;        // "<path><d>.bst" (found without regard to case)
  std::string backup_fresh;  // the copy of the old catalogue; "" without one
};

void remove_file(const std::string& name) {
  if (!name.empty()) QFile::remove(qs(name));
}

pending_catalogue prepare_catalogue(const std::string& path, const std::string& d) {
  pending_catalogue c;
  c.old = existing(path + d + ".stc");
  c.target = c.old.empty() ? path + d + ".stc" : c.old;
  const std::string old_backup = existing(path + d + ".bst");
  c.backup = old_backup.empty() ? path + d + ".bst" : old_backup;
  c.fresh = c.target + ".new";
  remove_file(c.fresh);
  stc_create(c.fresh);
  if (!c.old.empty()) {
    c.backup_fresh = c.backup + ".new";
    remove_file(c.backup_fresh);
    try {
      platform::copy_file_safely(c.old, c.backup_fresh);
    } catch (const platform::file_error&) {
      remove_file(c.fresh);
      throw;
    }
  }
  return c;
}

void rename_over(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);  // replaces `to` in one step
  if (ec) throw platform::file_error("cannot rename " + from + " to " + to + ": " + ec.message());
}

// The state a row carries into the new catalogue, as a chain of its own:
// the state its run left when it ran, else the state it had. Nothing when a
// row that did not run had no state to keep (its srecno stays as it is).
std::optional<int> merged_state(const std::string& path, const std::string& d, const network_row& r, bool ran,
                                const pending_catalogue& c, const std::function<void(const std::string&)>& note) {
  int link = -1;
  if (ran) {
    // A map run creates its state file empty and fills it at its end.
    const std::string g = existing(path + "GIS" + d + r.obj + ".stc");
    if (g.empty() || QFileInfo(qs(g)).size() < static_cast<qint64>(stc_record_size)) return -99;
    stc_append(c.fresh, stc_read(g, 0), link);
    return link;
  }
  if (!r.srecno || *r.srecno < 1) return std::nullopt;
  try {
    if (c.old.empty() || *r.srecno >= stc_size(c.old)) throw std::runtime_error("no such record");
    stc_append(c.fresh, stc_read(c.old, static_cast<int>(*r.srecno)), link);
    return link;
  } catch (const std::exception& e) {
    note("DBCALL: plot " + plot_name(r) + ": its stored state (record " + std::to_string(*r.srecno) + " of " +
         d + ".stc) cannot be read, and it is lost: " + e.what());
    return -99;
  }
}

}  // namespace

void merge_network_states(const platform::connection& db, const network_call& call,
                          const std::vector<network_row>& rows, const std::vector<bool>& ran,
                          const std::function<void(const std::string& note)>& note) {
  const std::string path = call.data_path + "/";
  std::vector<std::string> data_sets;
  for (const network_row& r : rows)
    if (std::find(data_sets.begin(), data_sets.end(), r.fname) == data_sets.end()) data_sets.push_back(r.fname);

  std::vector<pending_catalogue> pending;
  struct drop_on_failure {
    std::vector<pending_catalogue>& catalogues;
    bool armed = true;
    ~drop_on_failure() {
      if (!armed) return;
      for (const pending_catalogue& c : catalogues) {
        remove_file(c.fresh);
        remove_file(c.backup_fresh);
      }
    }
  } guard{pending};

  std::vector<std::optional<int>> numbers(rows.size());
  for (const std::string& d : data_sets) {
    pending.push_back(prepare_catalogue(path, d));
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].fname == d) numbers[i] = merged_state(path, d, rows[i], ran[i], pending.back(), note);
  }

  platform::transaction t(db);
  platform::statement store(db, "update netplot set srecno = ? where net_id = ? and plot_id = ? and fname = ?");
  platform::statement stop(db, "update gvo_fxdat set STOPDAT = ? where fname = ? and SNR = ? and UTLG = ?");
  const std::string end_iso = platform::dmy_to_iso(call.end).value_or(call.end);
  for (size_t i = 0; i < rows.size(); ++i) {
    const network_row& r = rows[i];
    if (numbers[i]) store.exec({*numbers[i], r.net_id, r.obj, r.fname});
    if (ran[i]) stop.exec({end_iso, r.fname, r.snr, r.utlg});
  }
  t.commit();

  // The database holds the new record numbers: now the files follow.
  guard.armed = false;
  for (const pending_catalogue& c : pending) {
    if (!c.backup_fresh.empty()) rename_over(c.backup_fresh, c.backup);
    rename_over(c.fresh, c.target);
  }
}

namespace {

// Why a row cannot run: the reason its series notes and the note said.
struct not_runnable {
  std::string reason;
  std::string note;
};

// The run line of a row, or why it cannot run.
std::variant<std::string, not_runnable> line_of(const network_row& r, const network_call& call,
                                                const std::string& who) {
  const std::optional<std::string> anf = network_start(r);
  if (!anf)
    return not_runnable{"it has neither a stop nor a start date; not run",
                        "DBCALL: " + who + " has neither a stop nor a start date; not run"};
  if (has_blank(r.fname) || has_blank(r.prfl) || has_blank(r.wst) || has_blank(r.obj))
    return not_runnable{"a value of its run line holds a blank; not run",
                        "DBCALL: " + who + ": a value of its run line holds a blank; not run"};
  // Read back, a value with a line break would end its token there.
  if (std::optional<std::string> what = value_with_control_character({{"data set", r.fname},
                                                                       {"soil profile", r.prfl},
                                                                       {"weather station", r.wst},
                                                                       {"object", r.obj},
                                                                       {"data path", call.data_path},
                                                                       {"result table", call.rs}}))
    return not_runnable{*what + "; not run", "DBCALL: " + who + ": " + *what + "; not run"};
  return network_run_line(r, *anf, call);
}

// The rows' runs in worker processes, their outcomes by row (rows without
// a line do not run). Each worker runs its line as this call runs it:
// "DBCALL" on its command line makes its map run one of the network, with
// the network plot's measures (gvo_madat_f, gvo_mplot), where the line
// alone would take those of the data set's plot. Each line lands as the
// pooled series lands it: its files (its state for the merge, its
// messages) and its rows (those of a run that failed too, which were
// written all the same) together, while later lines run. A line whose
// files cannot be carried back lands nothing and stops the run: the plot
// counts as failed, so its old state and stop date stay, never "no state"
// for a plot that ran. What each line said on standard error (the weather
// generator's take-over) is said here, as the serial call says it.
std::vector<job_outcome> run_in_pool(const std::vector<std::optional<std::string>>& lines,
                                     const std::vector<std::string>& who, const network_call& call,
                                     const pool_setup& pool, long long& merged_rows, std::vector<std::string>& said) {
  said.assign(lines.size(), std::string());
  series_lines pooled;
  pooled.data_path = call.data_path + "/";
  std::vector<size_t> row_of;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i]) continue;
    pooled.lines.push_back({who[i], *lines[i] + " DBCALL"});
    row_of.push_back(i);
  }
  std::vector<job_outcome> outcomes(lines.size());
  if (pooled.lines.empty()) return outcomes;
  pooled.noted = [&](size_t k, const job_outcome& outcome, const line_landing& l) {
    outcomes[row_of[k]] = outcome;
    said[row_of[k]] = line_warnings(l.said, outcome);
  };
  merged_rows += run_pooled_series(platform::main_db(), pooled, pool).merged_rows;
  return outcomes;
}

}  // namespace

network_report run_network(const platform::connection& db, const network_call& call, const line_runner& run,
                           const std::function<void(const std::string& note)>& note, const pool_setup* pool) {
  if (const char* going = run_refused_because()) throw platform::program_end(1, std::string(going));
  const std::optional<std::string> end_iso = platform::dmy_to_iso(call.end);
  if (!end_iso)
    throw platform::program_end(1, "DBCALL needs the end of the period as E=dd.mm.yyyy; nothing was run");
  // A map run without a result table ends the program at its start.
  if (call.rs == "*" || trimmed(call.rs).empty())
    throw platform::program_end(1, "DBCALL needs a result table as RS=<name>; nothing was run");

  network_report report;
  const std::vector<network_row> rows = network_selection(db);
  report.plots = static_cast<int>(rows.size());
  if (rows.empty()) {
    note("DBCALL: no active plot in any active network; nothing was run");
    return report;
  }
  std::vector<std::string> who(rows.size());
  std::vector<std::variant<std::string, not_runnable>> planned;
  std::vector<std::optional<std::string>> lines(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    who[i] = "plot " + plot_name(rows[i]);
    planned.push_back(line_of(rows[i], call, who[i]));
    if (const std::string* line = std::get_if<std::string>(&planned.back())) lines[i] = *line;
  }
  std::vector<job_outcome> pooled;
  std::vector<std::string> said;
  if (pool) pooled = run_in_pool(lines, who, call, *pool, report.merged_rows, said);

  // One after the other, or what the workers did noted in the same order:
  // the same notes and failures either way.
  std::vector<bool> ran(rows.size(), false);
  for (size_t i = 0; i < rows.size(); ++i) {
    const network_row& r = rows[i];
    if (const not_runnable* no = std::get_if<not_runnable>(&planned[i])) {
      report.series.note_not_run(who[i], no->reason);
      note(no->note);
      continue;
    }
    if (call.stc_on && !(r.srecno && *r.srecno >= 1))
      note("DBCALL: " + who[i] + " has no stored state; it starts from a generated state");
    job_outcome outcome;
    if (pool) {
      std::cerr << said[i] << std::flush;
      outcome = pooled[i];
      report.series.note(who[i], outcome);
    } else {
      outcome = report.series.run_one(who[i], run, *lines[i]);
    }
    ran[i] = outcome.ok();
    if (!ran[i])
      note("DBCALL: " + who[i] + " failed: " + report.series.failures.back().reason +
           "; its stop date and state stay as they were");
  }
  merge_network_states(db, call, rows, ran, note);
  return report;
}

std::string network_failure_text(const network_report& report) {
  return "DBCALL: " + std::to_string(report.series.failures.size()) + " of " + std::to_string(report.plots) +
         " plots failed; the others were merged and their stop dates advanced:\n" + report.series.failure_lines();
}

std::string network_summary(const network_report& report, const network_call& call, long long rows) {
  const int failed = static_cast<int>(report.series.failures.size());
  // The table as the run line's R= names it.
  std::string table = trimmed(call.rs);
  if (upper_ascii(table.substr(0, 3)) != "RS_") table = "RS_" + table;
  return "gorvo: network run to " + call.end + " ended; " + std::to_string(report.plots) + " plots: " +
         std::to_string(report.plots - failed) + " run, " + std::to_string(failed) + " failed; " +
         std::to_string(rows) + " rows written to table " + table + " of " + platform::main_db().path();
}

network_call network_call_of(const std::string& end, const std::string& dp, const std::string& data_path,
                             const std::string& rs, bool stc_on) {
  return {end, without_trailing_separator(dp != "*" ? dp : data_path), rs, stc_on};
}

void run_network_call(const network_call& call, const line_runner& run) {
  long long rows = 0;
  // Several plots go to worker processes of the program, one per core.
  std::optional<pool_setup> pool = pool_for_lines(QCoreApplication::applicationDirPath().toStdString(),
                                                  static_cast<int>(network_selection(platform::main_db()).size()));
  const network_report report = run_network(
      platform::main_db(), call,
      [&rows, &run](const std::string& line) {
        const long long before = rlist ? rlist->rows_written : 0;
        struct count_rows {
          long long& rows;
          long long before;
          // Rows of a run that failed were written all the same.
          ~count_rows() { rows += (rlist ? rlist->rows_written : 0) - before; }
        } counter{rows, before};
        return run(line);
      },
      [](const std::string& text) { std::cerr << "gorvo: " << text << "\n"; }, pool ? &*pool : nullptr);
  std::cout << network_summary(report, call, rows + report.merged_rows) << std::endl;
  // A batch caller learns from the status that a plot did not run.
  if (!report.series.failures.empty()) throw platform::program_end(1, network_failure_text(report));
}
