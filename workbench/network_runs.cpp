/*
 * Turns the plots of the active networks into map runs and carries the outcome back into the
 * database. network_selection reads the rows, network_start and network_run_line make one line of
 * text from each, and the callback given to run_network executes that line and answers whether it
 * ended normally. The merge waits until the last run has ended, because the run lines point into
 * the same "<fname>.stc" catalogues that merge_gis_status replaces. The new record numbers and
 * stop dates are what the next call starts from. connect_network_runs ties all this to the main
 * window and the driver through hooks.
 */
#include "workbench/network_runs.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QString>

#include <iostream>
#include <map>

#include "frame/driver.h"
#include "frame/model_utils.h"
#include "frame/status_catalogue.h"
#include "frame/ui/run_window.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "workbench/main_window.h"
#include "workbench/plot_workbench_run.h"

namespace platform = gorvo::platform;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// The values of a run line are separated by blanks, so a value that holds one would fall apart
// into two; run_network tests the texts from the database and the data path with this before it
// builds a line.
bool has_blank(const std::string& s) { return s.find_first_of(" \t") != std::string::npos; }

// Callers add their own "/" after the data path. "data//" becomes "data", while a lone "/" stays
// because the loop stops at one character.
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

// All joins are inner joins: a link whose soil, climate, plot or gvo_fxdat row is missing yields
// no row at all, and so no note either. The order matters later, since merge_gis_status numbers
// the states of a data set in the order of these rows.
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
    // NULL stays an empty optional instead of 0; network_run_line and run_network both ask for a
    // value of at least 1 before they use a stored state.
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
  // A stop date wins over the start date: "2020-12-31" gives "01.01.2021", so the new period joins
  // the old one without running a day twice. An empty or unreadable text makes an invalid QDate
  // and falls through to the start date, which is taken as it is.
  if (stop.isValid()) return dmy_of(stop.addDays(1));
  const QDate start = QDate::fromString(qs(row.startdat), QStringLiteral("yyyy-MM-dd"));
  if (start.isValid()) return dmy_of(start);
  return std::nullopt;
}

std::string network_run_line(const network_row& r, const std::string& anf, const network_call& call) {
  std::string line = "A=" + anf + " E=" + call.end + " D=" + r.fname;
  line += " S=" + plot_key(r.snr, r.utlg);
  line += " O=" + r.obj + " W=" + r.wst;
  // An R factor that is NULL in the link is left out of the line rather than written as 0.
  if (r.rf) line += " RF=" + general_format(*r.rf);
  line += " P=" + r.prfl;
  if (call.rs != "*") line += " R=" + call.rs;
  line += " DP=" + call.data_path;
  line += " OF=1";
  // With data path "/d", fname "demo" and srecno 3 the line ends in "ST=/d/demo.stc#3". The file
  // name has to match the catalogue that merge_gis_status writes, and the number the one it stored
  // in netplot.
  if (call.stc_on && r.srecno && *r.srecno >= 1)
    line += " W- P- G+ L- Z- D- K+ S- GO ST=" + call.data_path + "/" + r.fname + ".stc#" + std::to_string(*r.srecno);
  else
    line += " W- P- G+ L- Z- D- K+ S+ SS GO ";
  return line;
}

std::vector<int> merge_gis_status(const platform::connection& db, const std::string& path, const std::string& d,
                                  const std::vector<network_row>& rows) {
  const std::string catalogue = path + d + ".stc";
  // The previous catalogue is kept as ".bst". An older backup is removed first because
  // QFile::rename does not overwrite an existing file; if the rename fails, the exception leaves
  // before stc_create touches the catalogue.
  if (const std::string old = existing(catalogue); !old.empty()) {
    const std::string backup = path + d + ".bst";
    if (const std::string old_backup = existing(backup); !old_backup.empty()) QFile::remove(qs(old_backup));
    if (!QFile::rename(qs(old), qs(backup)))
      throw platform::file_error("cannot rename " + old + " to " + backup);
  }
  stc_create(catalogue);
  std::vector<int> numbers;
  platform::statement store(db, "update netplot set srecno = ? where net_id = ? and plot_id = ? and fname = ?");
  for (const network_row& r : rows) {
    // A plot without a usable state keeps -99. As that is below 1, the next call with stored
    // states gives this plot a generated state instead of a record of the catalogue.
    int n = -99;
    // A map run creates its state file empty and fills it at its end: a
    // run that did not end leaves no state to take.
    const std::string g = existing(path + "GIS" + d + r.obj + ".stc");
    if (!g.empty() && QFileInfo(qs(g)).size() >= static_cast<qint64>(stc_record_size)) {
      const statrec state = stc_read(g, 0);
      // Each plot begins with a fresh -1, so its state is not chained to that of the plot before
      // it. The value found in link after the append is the record number to store.
      int link = -1;
      stc_append(catalogue, state, link);
      n = link;
    }
    store.exec({n, r.net_id, r.obj, r.fname});
    numbers.push_back(n);
  }
  return numbers;
}

void run_network(const platform::connection& db, const network_call& call,
                 const std::function<bool(const std::string& line)>& run,
                 const std::function<void(const std::string& note)>& note) {
  // Both checks come before the first run, and the converted date is kept for the stop dates at
  // the end; a bad end date therefore costs no computing time.
  const std::optional<std::string> end_iso = platform::dmy_to_iso(call.end);
  if (!end_iso)
    throw platform::program_end(1, "DBCALL needs the end of the period as E=dd.mm.yyyy; nothing was run");
  // A map run without a result table ends the program at its start.
  if (call.rs == "*" || trimmed(call.rs).empty())
    throw platform::program_end(1, "DBCALL needs a result table as RS=<name>; nothing was run");

  const std::vector<network_row> rows = network_selection(db);
  if (rows.empty()) {
    note("DBCALL: no active plot in any active network; nothing was run");
    return;
  }
  // Runs parallel to rows by index. A plot that is skipped or fails keeps false, and the update at
  // the end leaves its stop date alone.
  std::vector<bool> ran(rows.size(), false);
  for (size_t i = 0; i < rows.size(); ++i) {
    const network_row& r = rows[i];
    const std::optional<std::string> anf = network_start(r);
    if (!anf) {
      note("DBCALL: plot " + plot_name(r) + " has neither a stop nor a start date; not run");
      continue;
    }
    if (has_blank(r.fname) || has_blank(r.prfl) || has_blank(r.wst) || has_blank(r.obj) ||
        has_blank(call.data_path)) {
      note("DBCALL: plot " + plot_name(r) + ": a value of its run line holds a blank; not run");
      continue;
    }
    if (call.stc_on && !(r.srecno && *r.srecno >= 1))
      note("DBCALL: plot " + plot_name(r) + " has no stored state; it starts from a generated state");
    ran[i] = run(network_run_line(r, *anf, call));
    if (!ran[i]) note("DBCALL: the run of plot " + plot_name(r) + " did not end normally");
  }

  // One catalogue per data set, its plots in selection order.
  std::vector<std::string> data_sets;
  // The map would give the data sets in alphabetical order; data_sets remembers the order in which
  // they first appear, and each vector keeps the selection order of its plots.
  std::map<std::string, std::vector<network_row>> by_set;
  for (const network_row& r : rows) {
    if (!by_set.count(r.fname)) data_sets.push_back(r.fname);
    by_set[r.fname].push_back(r);
  }
  const std::string path = call.data_path + "/";
  // Record numbers and stop dates are committed together, so the next call does not find a new
  // stop date beside an old srecno.
  platform::transaction t(db);
  for (const std::string& d : data_sets) merge_gis_status(db, path, d, by_set[d]);
  platform::statement stop(db, "update gvo_fxdat set STOPDAT = ? where fname = ? and SNR = ? and UTLG = ?");
  // A plot whose run failed keeps its old stop date, so the next call computes the same period
  // again from the same first day.
  for (size_t i = 0; i < rows.size(); ++i)
    if (ran[i]) stop.exec({*end_iso, rows[i].fname, rows[i].snr, rows[i].utlg});
  t.commit();
}

void connect_network_runs() {
  // Nothing runs here: the lambda is stored and works when the main window calls the hook with its
  // own settings. "*" as net_dpath stands for no path given, and then the window's data path is
  // used.
  uif_hooks.network_runs = [](Tgvo_UIF& uif) {
    network_call call;
    call.end = uif.net_end;
    call.data_path = without_trailing_separator(uif.net_dpath != "*" ? uif.net_dpath : uif.data_path());
    call.rs = uif.net_rs;
    call.stc_on = uif.stc_on;
    uif.sim_call = true;
    run_network(
        platform::main_db(), call,
        [](const std::string& line) {
          // Without a main run window each line counts as not ended normally, which leaves the
          // stop dates as they were.
          if (!GVOmain) return false;
          GVOmain->batch_line = line;
          if (!platform::unattended()) GVOmain->show();
          const bool ran = GVOmain->do_it();
          // A job that was abandoned counts as failed even when do_it answers true; otherwise its
          // plot would get a stop date it never reached.
          return ran && !GVOmain->job_abandoned;
        },
        [](const std::string& text) { std::cerr << "gorvo: " << text << "\n"; });
  };
  driver_hooks.plot_network_run = [] { return gvo_UIF && gvo_UIF->sql_call; };
}
