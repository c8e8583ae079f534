#pragma once
// The runs of the plot network (`DBCALL` on the command line): every active
// link of every active network runs as a map run from the day after its
// plot's stop date to the end date of the call; afterwards the final states
// of each data set's plots are merged into that data set's status catalogue
// "<ds>.stc", their record numbers go into `netplot.srecno`, and the stop
// date of each plot that ran becomes the end date; a plot whose run failed
// keeps its stop date and its state. With `STC_ON` the next call starts each
// plot from its merged state.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/job_record.h"

namespace gorvo::platform {
class connection;
}

// One row of the network selection.
struct network_row {
  long long net_id = 0;
  std::string obj;       // gvo_link.plot_id as text
  std::string fname;
  long long snr = 0, utlg = 0;
  std::string prfl;      // soil profile
  std::string wst;       // weather station
  std::optional<double> rf;  // R factor of the link
  std::optional<long long> srecno;
  std::string stopdat;   // "YYYY-MM-DD", "" when NULL
  std::string startdat;  // "YYYY-MM-DD", "" when NULL
};

// Every link with gvo_call set of every active network, with its plot,
// soil and station, ordered by network and plot.
std::vector<network_row> network_selection(const gorvo::platform::connection& db);

struct network_call {
  std::string end;        // "dd.mm.yyyy"
  std::string data_path;  // without its trailing separator
  std::string rs;         // "*": no result table
  bool stc_on = false;
};

// "dd.mm.yyyy" of the first day of the row's period: the day after its stop
// date, or its start date when it has never run; nothing when it has
// neither.
std::optional<std::string> network_start(const network_row& row);

// The map-run line of a row starting on `anf`. With STC_ON and a stored
// state (`srecno` >= 1) the run starts from record `srecno` of
// "<DP>/<fname>.stc"; otherwise from a generated state in steady state.
std::string network_run_line(const network_row& row, const std::string& anf, const network_call& call);

// Merges the rows' states into one new catalogue "<DP>/<d>.stc" per data
// set, each state a chain of its own in the order given: for a row that ran,
// record 0 of its map run's "<DP>/GIS<d><obj>.stc" (-99 without one); for a
// row that did not, the state it had (record `srecno` of the old catalogue),
// so that it starts from there again. The new catalogues are built under
// temporary names; then, in one transaction, each record number goes into
// netplot.srecno and the stop date of each row that ran becomes the end
// date; only after the commit do the files change places (the old catalogue
// becomes "<d>.bst"). Any failure before the commit leaves the catalogues
// and the database as they were.
void merge_network_states(const gorvo::platform::connection& db, const network_call& call,
                          const std::vector<network_row>& rows, const std::vector<bool>& ran,
                          const std::function<void(const std::string& note)>& note);

struct network_report {
  int plots = 0;      // rows of the selection
  run_series series;  // each plot's run; the plots that failed or were not run
  long long merged_rows = 0;  // result rows the workers of a pool wrote
};

// The whole call: checks E=, runs each row through `run`, noting a plot that
// failed (or could not be run) with its reason and going on with the next,
// then merges the states. Notes go to `note`. Throws program_end (status 1)
// when E= is no date or RS= is missing, before anything ran.
//
// Given a pool, the rows run there instead of through `run`, each in a
// worker process of the program whose command line carries "DBCALL" beside
// the row's run line, as this call's own does, so that its run takes the
// network plot's measures; the files each run made come into the data path
// and its result rows into the table in row order, and then the notes, the
// failures and the states' merge are those of the runs one after the other.
// A result merge that fails throws (gorvo::platform::file_error or db_error)
// before the states are merged: the plots keep their stop dates and states.
struct pool_setup;
network_report run_network(const gorvo::platform::connection& db, const network_call& call, const line_runner& run,
                           const std::function<void(const std::string& note)>& note,
                           const pool_setup* pool = nullptr);

// "DBCALL: <k> of <n> plots failed; ...", then one line per failed plot.
std::string network_failure_text(const network_report& report);

// The line a batch caller reads after DBCALL: "gorvo: network run to <E>
// ended; <n> plots: <k> run, <f> failed; <rows> rows written to table <T> of
// <database>". `rows` are the rows the call's runs wrote.
std::string network_summary(const network_report& report, const network_call& call, long long rows);

// DBCALL as the start-up makes it: the call with each line run by `run`, the
// summary line on stdout; a plot that failed ends the call with program_end
// (status 1) once every plot has had its run.
void run_network_call(const network_call& call, const line_runner& run);

// The call of a command line: its E=, RS= and STC_ON, and its DP= (`dp`,
// "*" when not given) or else the start-up's data path.
network_call network_call_of(const std::string& end, const std::string& dp, const std::string& data_path,
                             const std::string& rs, bool stc_on);
