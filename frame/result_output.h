#pragma once
// The result output: the list of result items (the registry, and the items
// the current run writes), and the rows of the run's result table.
//
// A run opens the output (`result_list_open`): the selection is read from
// GVO_RSLT (rows marked "*") and the result table is created when missing.
// The rows of the run's object are deleted in the transaction that writes
// the run's first rows, or at the run's end when it wrote none, so that a
// run which fails before that keeps the results of the earlier one. Every simulated day
// `write_results` folds each selected item's value into its period and, on
// the output days of the run's output frequency, adds one row per item.
//
// Rows are kept in memory and written by one insert statement inside one
// transaction at every year end, on the run's last day, when the run is held
// or stepped, at `result_list_close`, at the next opening and before a fatal
// error ends the program (`result_list_flush`). So a killed run loses at
// most its current year, and no other statement ever runs inside an open
// transaction of the output. A day's rows are handed over by result number,
// the order of the table's index, so that each row's index entry is appended
// to the index instead of being searched for; the ids of a day's rows
// therefore rise with the result number.
//
// Two runs of one object into one table at the same time: the later first
// write replaces the object's rows, and the run whose rows were replaced
// stops at its next write, so the table holds one run's rows, not both.
//
// Result table: id INTEGER PRIMARY KEY AUTOINCREMENT, datum TEXT (ISO date),
// merkmal_id INTEGER (RESULTNR), objekt_id INTEGER, wert REAL, with an index
// on (objekt_id, datum, merkmal_id) (not in a result file of its own).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/result_registry.h"

struct Tsimparm;
struct sqlite3;
namespace gorvo::platform {
class connection;
}

// Creates the result table `name` with its index (unless `with_index` is
// false), when it does not exist yet. The name is quoted; callers check it
// against [A-Za-z0-9_]+ first.
void create_result_table(const gorvo::platform::connection& con, const std::string& name, bool with_index = true);

// From now on the result rows of this process go into the SQLite file
// `path` (created when missing, each table as create_result_table makes it)
// instead of the parameter database, so that runs in several processes
// never share a table; "" returns them to the parameter database. The
// selection and the names of the tables are still read from the parameter
// database.
//
// While the run goes the rows go into "<path>.part" (a file of that name or
// of `path` left by an earlier run goes at the first write); the name
// `path` comes only with `seal_result_file(0)`, so that a file of the name
// given always holds a whole run.
void set_result_file(const std::string& path);

// Why the result rows of a run may not go into `path`; nothing when they
// may. A result file never replaces a file the program did not make: `path`
// and its part file are refused when either is the parameter database
// `database` (the same file by device and inode, whatever link or other
// path names it), a folder, or an existing file that is no result file of
// this program. Such a file is an SQLite file whose tables are all result
// tables (id, datum, merkmal_id, objekt_id, wert) or the program's own
// bookkeeping tables of a result file; under the final name it also holds
// the end mark, which only the program's own end gives. An empty file
// holds nothing to lose and may be replaced, and so may a part file that
// is no readable SQLite file (what a run killed while writing it leaves).
// Reads, changes nothing.
std::optional<std::string> result_file_refusal(const std::string& path, const std::string& database);
// Whether the result rows go into such a file.
bool result_rows_in_file();

// The end of a run into a result file of its own: the end mark (one row of
// `result_end_table`, see frame/result_end_mark.h: what the file holds and
// a digest of it, and the run's end status) goes in with the last
// transaction, the file is closed, and on status 0 "<path>.part" becomes
// `path`. A file that was never opened (no rows, no simulated values) stays
// unmade. Throws file_error or db_error when the mark or the name cannot
// be given.
void seal_result_file(int status);

// The file a result file holds while its run goes.
std::string result_file_in_progress(const std::string& path);
inline constexpr const char* result_end_table = "gorvo_result_end";

// The simulated value of a measured-value row: `s_wert` of the row of
// gvo_msdat with `ix`, or (`patch`) of the row of gvo_mgdat with rowid
// `row_id`.
struct simulated_value {
  bool patch = false;
  std::string ix;
  long long row_id = 0;
  double value = 0;
};
// Written into the parameter database at once. A run whose rows go into a
// file of its own writes nothing into the parameter database, which
// README's cluster recipes share: the value goes into the file (table
// `simulated_values_table`) with the run's next rows or its end mark, and
// the merge writes it where the run would have.
void write_simulated_value(const simulated_value& v);
// The value into the measured-value table of `con`.
void store_simulated_value(const gorvo::platform::connection& con, const simulated_value& v);

// The SQLite handle of a connection on SQLite, through which rows are
// bound and read without a Qt value for each; throws db_error on another.
sqlite3* result_sqlite_handle(const gorvo::platform::connection& con);

// The rows of object `id` leave the table `quoted_table`, as a run's first
// write takes them: a table holding no other object's rows is emptied as a
// whole. The ids of later rows follow the old ones (AUTOINCREMENT).
void delete_object_rows(const gorvo::platform::connection& con, const std::string& quoted_table, long long id);

// Writes `rows` of object `objekt_id` into the result table `table` of `con`
// by one statement, in their order (and so in the order of their ids),
// inside the caller's transaction.
struct result_row {
  std::string datum;  // ISO
  int merkmal_id;
  double wert;
};
void insert_result_rows(const gorvo::platform::connection& con, const std::string& table,
                        const std::vector<result_row>& rows, long long objekt_id);

enum class output_frequency { none, daily, pentade, dekade, monthly, annual };

// The frequency of the output flags (out_daily … out_annual), the first that is set.
output_frequency current_output_frequency();

// What decides the output days of a run.
struct output_day_rule {
  bool risk_ana = false;     // only the run's end date
  std::string simend;        // "dd.mm.yyyy"
  bool random_fert = false;  // the day of yr_end ("dd.mm"); y_end when empty
  std::string yr_end;
  output_frequency frequency = output_frequency::annual;
  std::string y_end = "31.12";  // "dd.mm" of the annual output
};

class result_list {
 public:
  result_list() = default;
  result_list(const result_list&) = delete;
  result_list& operator=(const result_list&) = delete;
  ~result_list();

  std::vector<std::unique_ptr<result_item>> items;  // the registry, in registration order
  std::vector<result_item*> selected_items;         // the current run's, in GVO_RSLT order
  std::vector<result_item*> row_order;              // the same by result number: the order of a day's rows
  int item_count() const { return static_cast<int>(items.size()); }
  int selected_count = 0;
  bool opened = false;  // set by every opening
  std::string yr_end;   // setting yr_end of the switches, read when the list is made

  // The run's result table after the opening ("" before the first) and its
  // object id.
  std::string table;
  long long objekt_id = 0;

  using pending_row = result_row;
  std::vector<pending_row> pending;  // rows not yet in the table
  bool replace_rows = false;  // the object's earlier rows go with the next written ones
  long long last_row_id = 0;  // id of the last row written by this run; 0 before the first
  // Rows committed into result tables since the list was made, all runs
  // together: a caller takes the difference around a run to learn what that
  // run wrote without counting a table.
  long long rows_written = 0;
  std::string row_date, row_date_iso;  // the last row date and its ISO text

  // The last opening, to tell the repetitions of one risk analysis apart
  // from a new run.
  struct opening_key {
    const void* job_context = nullptr;
    std::string table;
    long long objekt_id = 0;
    int risk_runs_left = 0;
    bool risk_ana = false;
  };
  std::optional<opening_key> last_opening;
  std::vector<int> reported_non_finite;  // numbers already reported in this run
  output_day_rule day_rule;              // the current run's, refreshed every day
};

// The program's result list (made by register_results).
extern std::unique_ptr<result_list> rlist;

// A new, empty list; yr_end read from the settings. Connects the list's
// flush to the fatal-error exit and the output's close and reconnect to the
// run window's job hooks.
std::unique_ptr<result_list> result_list_init();

void add_result_item(result_list& list, std::unique_ptr<result_item> item);

// Opens the output for the run `parms` (called once per run before the day
// loop when the result table is not "?"). The object id must be a whole
// number and the table name letters, digits and "_" (a name under 3
// characters that is no table becomes "RS_0"); otherwise a
// gorvo::platform::db_error with a clear text ends the run here. Only the
// first opening of a run replaces the object's old rows (at its first
// write): the later repetitions of a risk analysis append theirs.
void result_list_open(result_list& list, const Tsimparm& parms);

// One simulated day (day number `tag` of the cycle's state): every selected
// item takes its value and folds it in; on an output day each writes a row.
void write_results(result_list& list, int climate_year, int management_year, const Tsimparm& parms);

// Writes the rows held back into the result table (one transaction, which
// also deletes the object's earlier rows at the run's first write). A
// failure leaves the table as it was and throws; so does finding that the
// rows this run wrote before are gone (another run replaced them).
void result_list_flush(result_list& list);

// The run reached its end (not ended by the user or a fatal error): an
// object whose run wrote no rows (monthly output over a fortnight) loses its
// earlier rows all the same, which are no results of this run. A run that
// fails keeps them.
void result_list_run_ended(result_list& list);

// In a result file of its own (set_result_file), the objects whose run
// ended without rows: (tabelle, objekt_id), for the merge to replace their
// rows by none.
inline constexpr const char* emptied_objects_table = "gorvo_emptied_objects";

// The run's end through the run window: the rows held back are written.
void result_list_close(result_list& list);

// Writes the rows held back and counts the rows of the run's result table;
// nothing when no table has been opened.
std::optional<long long> reconnect_result_table(result_list& list);

// ---- output days and date texts ---------------------------------------------

// Whether day t (day of the year; 0 = 31 December before) is an output day.
bool is_output_day(const output_day_rule& rule, int t, int climate_year, int management_year);

// The date of a row: day and month of t in the management year, the year of
// the climate year ("31.12." of the climate year for t = 0). With monthly
// output 29 February becomes 28 February when that date does not exist in
// the climate year. Nothing when the date does not exist otherwise (29
// February of a daily, pentade or dekade output in a common climate year):
// the day is then no output day and its values fold into the next row, as
// one more day of that row's period.
std::optional<std::string> result_date_text(int t, int climate_year, int management_year, bool monthly);

// "31.12.", " 1.7" and "31.12" → "31.12"; a text that is no day and month
// is returned trimmed.
std::string normalise_day_month(std::string_view text);
