#pragma once
// The database steps behind "Measurements for Simulation": which measured
// values of one plot go to its next run. Rows are collected in the staging
// table gvo_mhdat and handed to gvo_msdat when the run is asked for. Every
// key `ix` written here comes from measure_key, row by row, so that the
// window, the group runs and the run's sort order agree on one text.
//
// Plain functions on a connection, so that each step can be checked without
// the window. Database failures throw db_error.
#include <QDate>

#include <string>
#include <vector>

namespace gorvo::platform {
class connection;
}

// The entries of "time intervall", in order.
enum class request_interval { everyday = 0, pentades = 1, decades = 2, monthly = 3, yearly = 4 };

// The dates at which simulated values are requested: every day from `from`
// to `to`, or `from`, then the last day of each period that ends before
// `to`, then `to`. Nothing when `from` lies after `to` or a date is invalid.
std::vector<QDate> request_dates(request_interval interval, QDate from, QDate to);

// How far the progress bar moves per request of an interval.
int progress_step(request_interval interval);

// A property measured over a depth range: its trimmed `format` is a
// non-empty piece of "profilsaeule".
bool depth_range_format(const std::string& format);

// One plot of one data set, as the workbench names it.
struct observation_plot {
  std::string fname;
  long long snr = 0;
  long long utlg = 0;
};

struct staging_count {
  int inserted = 0;
  int skipped = 0;  // rows whose key the staging table held already
};

// "<n> skipped records because of key violence".
std::string skipped_text(int skipped);

// The raw values of one property of the plot from `start` on, averaged over
// rows of the same date, depth and correction mark, as staging rows with the
// simulated value -99. A missing depth counts as -99 (no depth).
staging_count use_for_run(const gorvo::platform::connection& db, const observation_plot& plot, long long m_ix,
                          QDate start);

// Requests of simulated values (measured value -99, mark "N") for a property
// and depth at the given dates.
staging_count add_requests(const gorvo::platform::connection& db, const observation_plot& plot, long long m_ix,
                           long long s0, long long s1, const std::vector<QDate>& dates);

// Removes the plot's staging rows only.
void reset_staging(const gorvo::platform::connection& db, const observation_plot& plot);

// True when the plot has raw measurements at all.
bool has_raw_values(const gorvo::platform::connection& db, const observation_plot& plot);

// The staging rows go to gvo_msdat, replacing rows of the same key, and every
// key of gvo_msdat is built again; all of it or nothing.
void hand_over_to_run(const gorvo::platform::connection& db);

// One item of an observation scheme.
struct scheme_item {
  request_interval interval = request_interval::everyday;
  long long m_ix = 0;
  long long s0 = 0;
  long long s1 = 0;
  QDate start;
  QDate end;
};

// The scheme of that name (trimmed; at most 20 characters are kept),
// created when missing, with `item` added. Returns the scheme's item_ix.
long long add_to_scheme(const gorvo::platform::connection& db, const std::string& name, const scheme_item& item);

// The items of a scheme in their order.
std::vector<scheme_item> scheme_items(const gorvo::platform::connection& db, long long scheme);

inline constexpr int scheme_name_length = 20;
