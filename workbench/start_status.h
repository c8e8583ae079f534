#pragma once
// "create status" and "N - prediction" of the plot workbench: the start
// state of a plot built from its site data and soil profile, as a run that
// generates its start builds it, appended to the data set's status
// catalogue; and the inputs of the N forecast from the plot.
#include <optional>
#include <string>
#include <variant>

class Trange_select;

// The texts of the site boxes these actions read.
struct site_boxes {
  std::string wmz;   // "biol. active time"
  std::string nied;  // "precipitation"
  std::string ltem;  // "air temperature"
  std::string crep;  // "C-level"
  std::string nfk0;  // "moisture level"
};

struct status_request {
  std::string data_path;  // with its separator
  std::string gvo_db;
  long long snr = 0, utlg = 0;
  std::string profile;    // STANDORT
  std::string start;      // "dd.mm.yyyy"
  int nlevel = 2;
  site_boxes boxes;
};

struct status_made {
  int recno = 0;                        // the new record of the catalogue
  std::string catalogue;                // its file
  std::optional<double> wmz_estimate;   // the active time, when the box held no number
};

// Builds the start state and appends it as a new chain to "S__<data set>.stc"
// (created when missing); the plot row gets the record as first and last
// state, and the estimated active time when the box held no number and the
// table has the column. A box that is no number gives the message naming it
// and nothing is stored. The global soil profile is null afterwards.
std::variant<status_made, std::string> create_start_status(const status_request& request);

// The biologically active time for the N forecast: the box's number, or when
// it holds none, estimated from air temperature, precipitation and the soil
// of the plot's profile (a profile of its own, released before the return).
std::variant<double, std::string> forecast_active_time(const std::string& data_path, const std::string& profile,
                                                      const site_boxes& boxes);

// The two buttons of the tab "Basic-Info".
void create_statusClick(Trange_select& w);
void n_predictionClick(Trange_select& w);

inline constexpr const char* status_caption = "create status";
inline constexpr const char* moisture_placeholder = "?was soll hier stehen?";
