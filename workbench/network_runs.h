#pragma once
// The runs of the plot network (`DBCALL` on the command line): every active
// link of every active network runs as a map run from the day after its
// plot's stop date to the end date of the call; afterwards the final states
// of each data set's plots are merged into that data set's status catalogue
// "<ds>.stc", their record numbers go into `netplot.srecno`, and the stop
// date of each plot that ran becomes the end date. With `STC_ON` the next
// call starts each plot from its merged state.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gorvo::platform {
class connection;
}
class Tgvo_UIF;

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

// Merges record 0 of each row's map-run state "<path>GIS<d><obj>.stc" into
// a new catalogue "<path><d>.stc" (an older one becomes "<d>.bst") as one
// chain each, in the order given, and stores each record number (-99 for a
// plot without a state file) in netplot.srecno. `path` ends with a
// separator. Returns the record numbers in the order of `rows`.
std::vector<int> merge_gis_status(const gorvo::platform::connection& db, const std::string& path,
                                  const std::string& d, const std::vector<network_row>& rows);

// The whole call: checks E=, runs each row through `run` (true: the run
// ended normally), merges each data set and sets the stop dates of the
// plots that ran. Notes go to `note`. Throws program_end (status 1) when E=
// is no date or RS= is missing, before anything ran.
void run_network(const gorvo::platform::connection& db, const network_call& call,
                 const std::function<bool(const std::string& line)>& run,
                 const std::function<void(const std::string& note)>& note);

// Connects DBCALL of the main window's start-up and the driver's question
// whether a network is being run.
void connect_network_runs();
