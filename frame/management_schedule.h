#pragma once
// The management schedule of one plot: its measures (sowing, harvest,
// tillage, fertilisation, irrigation, grazing, pesticides, traffic, crop
// termination) as a date-ordered list ending in an "ENDE" marker, read once
// per run from the parameter database, positioned at the run's start date
// and consumed day by day by the management step's look-ups.
//
// The unit also holds the run's scenario record `cur_scenario` (which owns
// the run's schedule), the names of the measure codes from GVOAKTION, the
// mean annual carbon reproduction of a rotation for steady-state starts, and
// the two plot-key parsers.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "frame/status_catalogue.h"

// One measure. `datum` is "dd.mm.yyyy" ("ENDE" at the end marker).
struct TmmtRec {
  std::string datum;
  std::uint8_t code = 0;   // measure code (MACODE; 9 is stored as 2)
  float quan = 0;          // quantity
  std::uint16_t qual = 0;  // crop, fertiliser, material, device or machine number
  std::string spez;        // the measure's detail text, at most 8 characters
  bool ready = false;      // taken
};

// Node of the schedule's list; `next` is nullptr at the end marker.
struct Tmmtent {
  TmmtRec mmt;
  Tmmtent* next = nullptr;
};

inline constexpr const char* schedule_end_mark = "ENDE";

// The schedule. It owns its nodes; `head`, `current`, `tail` and every
// `next` point into them.
class mndobj {
 public:
  mndobj() = default;
  mndobj(const mndobj&) = delete;
  mndobj& operator=(const mndobj&) = delete;

  Tmmtent* head = nullptr;
  Tmmtent* current = nullptr;  // where every look-up starts; nullptr: no measure left
  Tmmtent* tail = nullptr;     // the end marker
  float last_quan = 0;         // quantity of the last sowing or crop start taken
  Tmmtent* last_taken = nullptr;  // the measure the last look-up took; nullptr: it took none
  std::string fname;           // data set of the plot

  // A new node (not yet linked).
  Tmmtent* make_node();
  // Releases every node; the pointers become nullptr.
  void release_nodes();

 private:
  std::deque<Tmmtent> nodes_;  // stable addresses
};

// The run's scenario record; one global instance, set to these defaults when
// the program starts.
struct Tscenario {
  std::string anfg = "19800101";  // start date of the schedule
  std::string ende = "19801231";  // end date
  double cums = 25000.0;          // the context's start carbon
  std::string soil = "LOE";
  std::string wett;
  std::string dtbk = "MFELD";
  std::string s_nr = "___10";     // plot key
  std::string plotid;             // plot of the plot network (netplot.plot_id)
  bool standard = true;           // measures from gvo_MADAT; false: from the plot network
  std::unique_ptr<mndobj> mnmt;   // the schedule of the current run
  std::vector<std::string> actions;  // measure names by code (GVOAKTION)
};

extern Tscenario cur_scenario;

// ---- plot keys -----------------------------------------------------------------

// Field number of a plot key: leading "_" removed, then the last character
// (the last two when the rest holds "-"); 0 when the rest is no number.
inline int parse_plot_nr(const std::string& key) { return stc_chain_nr(key); }
// Part of a plot key: its last character as a digit (0 when it is none).
inline int last_digit(const std::string& key) { return stc_part_nr(key); }

// ---- the schedule --------------------------------------------------------------

// An empty schedule (only the end marker) for the data set. The data path is
// not used.
std::unique_ptr<mndobj> init_management(const std::string& data_path, const std::string& datenbank);

// Reads the plot's measures: from gvo_MADAT when `cur_scenario.standard`,
// else from the plot network (gvo_madat_f, netplot, gvo_mplot for
// `cur_scenario.plotid`). The dates are not used for the selection.
// Queues "<n> records received" (class 1). `current` is the first node
// afterwards. Sowings and harvests with REIN "J" get the per-mille ratio
// 1000 x ORIGWERT / WERT2, rounded half to even ("*" when ORIGWERT is
// missing or -99); WERT2 0 there is fatal error 4.
void read_management(mndobj& self, const std::string& start, const std::string& end,
                     const std::string& plot_key);

// Positions `current` at the first measure not before `date` ("dd.mm.yyyy"),
// queueing " skipped: ..." for each earlier one, and reports the first
// measure ("1.management action:  <date>" or "no management actions
// available ").
void skip_to_date(mndobj& self, const std::string& date);

// Every measure open again, positioned at `date` (cyclic runs).
void restart_schedule(mndobj& self, const std::string& date);

bool has_measure_today(const mndobj& self, const std::string& day);

// The day look-ups: 0 when no open measure of the kind lies at `day` from
// `current` on; otherwise the measure is taken and its qualifier answered
// (see each). Real outputs are cleared first.
int take_sowing(mndobj& self, const std::string& day);  // codes 1 and 12
int take_crop_start(mndobj& self, const std::string& day, int& code);  // 21..23
// Answers 1; `removed`: the by-products are taken off the field.
int take_harvest(mndobj& self, const std::string& day, bool& removed);
int take_termination(mndobj& self, const std::string& day, double& depth);  // -99 for qualifier 0
int take_cut(mndobj& self, const std::string& day, bool& stays);
int take_organic_fert(mndobj& self, const std::string& day, double& amount, std::string& spez);
int take_mineral_fert(mndobj& self, const std::string& day, double& amount);
int take_tillage(mndobj& self, const std::string& day, double& depth);  // -99 for qualifier 0
int take_irrigation(mndobj& self, const std::string& day, double& amount);
int take_pesticide(mndobj& self, const std::string& day, double& amount);
int take_grazing_start(mndobj& self, const std::string& day, double& amount);
int take_grazing_end(mndobj& self, const std::string& day, double& amount);
// `spez` read as a number is the second output (0 when it is none).
int take_traffic(mndobj& self, const std::string& day, double& amount, double& spez_value);

// Days from the current measure to the first following tillage (code 5),
// counted on full dates; 30 when none follows within 30 days, when the
// current measure is itself a tillage, or when there is no current measure.
int days_to_tillage(const mndobj& self);

// `current` moves to the next measure that is not taken (or the end marker).
void next_open_measure(mndobj& self);

// Measure code of the current measure; -1 when there is none.
int current_code(const mndobj& self);
// Detail text of the current measure; "" when there is none.
std::string current_spez(const mndobj& self);

// Mean annual carbon reproduction of the measures from `current` on (the
// first node after reading). A schedule without measures keeps `site_crep`
// and writes "no management: CREP of site used".
double mean_c_reproduction(const mndobj& self, double site_crep);

// Steady state: the plot's mean annual carbon reproduction from its
// management between the two dates (written "yyyymmdd"), read from a
// schedule of its own, with the plot's site value CREP of gvo_fxdat.
double plot_mean_c_reproduction(const std::string& data_path, const std::string& datenbank, const std::string& start,
                                const std::string& end, const std::string& plot_key);

// Releases every node.
void done_management(mndobj& self);

// Rebuilds `cur_scenario.actions` from GVOAKTION (positions without a row
// hold "dummy"); nothing while the parameter-set table is not open.
void read_actions();

// Name of a measure code; "" when the list has none.
std::string action_name(int code);
