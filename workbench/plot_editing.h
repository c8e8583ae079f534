#pragma once
// Adding and deleting plots and data sets of the plot table and the tables
// keyed by plot. Plain functions on a connection; the workbench asks and
// shows, these change the database.
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace gorvo::platform {
class connection;
}

// The name of a new data set from the typed text: trimmed, "_" added up to
// five characters ("ab" → "ab___"). The name enters run lines and
// result-table names, so an empty text, one with characters other than
// letters, digits and "_", one longer than five characters, and one that
// names a data set of `existing` (in any case) give the refusal text.
struct refused {
  std::string message;
};
std::variant<std::string, refused> new_data_set_name(const std::string& typed,
                                                     const std::vector<std::string>& existing = {});

struct new_plot_defaults {
  std::string profile;   // first profile of the profile list
  std::string station;   // first weather station
  std::string start;     // start date, "YYYY-MM-DD" ("" leaves it empty)
};

// Inserts the plot after the data set's highest field number (1 in an empty
// data set), part 0, with `description` (empty: "new" + number) and the
// defaults of a new plot (WMZ 35 when the table has that column), in one
// transaction. Returns the new field number.
long long add_plot(const gorvo::platform::connection& db, const std::string& data_set,
                   const new_plot_defaults& defaults, const std::string& description = {});

// Deletes the plot's rows of gvo_fxdat, gvo_madat, gvo_mvdat, gvo_msdat and
// gvo_mhdat, and the lab rows of the data set that only the deleted
// management rows named, in one transaction. Throws db_error (nothing
// deleted).
void delete_plot(const gorvo::platform::connection& db, const std::string& data_set, long long snr,
                 long long utlg);

// Deletes every row of the data set in the plot, management, measured-value,
// lab and staging tables in one transaction, then the file
// "<data path>/S__<ds>.dbf" (its ".stc" stays). Throws db_error.
void delete_data_set(const gorvo::platform::connection& db, const std::string& data_set,
                     const std::string& data_path);
