#pragma once
// Model parameters from the parameter database and from dBASE files.
//
// ado_table: one parameter table of the database, keyed by ITEM_IX. A table
// counts as opened when it exists and has an ITEM_IX column; its rows are
// read at opening, ordered by ITEM_IX (parameter tables are small), and one
// of them is the current row. Fields are read by name without regard to case.
//
// db_file: one dBASE file (the crop parameter files below the data path's
// "sysdat" folder), with a current record counted from 1.
//
// open_parm_tables: opens the run's parameter tables and positions the
// general parameters on the run's parameter set.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db.h"
#include "platform/dbase.h"

// A parameter table that cannot be opened, a field it lacks, a value that is
// no number, or a read without a current row. It is the platform's database
// error, so it ends the run with its message wherever those are reported.
class ado_table_error : public gorvo::platform::db_error {
 public:
  using gorvo::platform::db_error::db_error;
};

class ado_table {
 public:
  // Reads `table` from `db`. A table that is missing or has no ITEM_IX
  // column, or cannot be read, leaves the object closed; every read of a
  // closed table throws ado_table_error with the reason.
  ado_table(const gorvo::platform::connection& db, std::string table);

  const std::string& table_name() const { return table_; }
  bool is_open() const { return open_; }
  // A number no other table object of the process has had: what was read
  // from one object is not taken for another at the same address.
  unsigned long long serial() const { return serial_; }
  const std::string& open_error() const { return open_error_; }  // why it is closed

  int record_count() const { return static_cast<int>(rows_.size()); }
  bool has_field(std::string_view field) const { return column_of(field) >= 0; }

  // The current row: 0-based, -1 when there is none (empty table).
  int row() const { return current_; }
  bool eof() const { return current_ < 0 || current_ >= record_count(); }
  void first() { current_ = rows_.empty() ? -1 : 0; }
  void next() {
    if (!eof()) ++current_;
  }
  // Moves to row `r` (0-based); a row that does not exist is ignored.
  void move_to(int r) {
    if (r >= 0 && r < record_count()) current_ = r;
  }

  // See ado_table_find.
  bool find(int& key, std::string& name);
  // The first row whose `field` equals `text` without regard to case becomes
  // current; false (and no move) when there is none.
  bool locate_text(std::string_view field, std::string_view text);

  // The current row's field. NULL and blank text read as 0 (false, "").
  double value(std::string_view field) const;
  bool bool_value(std::string_view field) const;  // non-zero is true
  std::string string_value(std::string_view field) const;
  bool is_null(std::string_view field) const;

 private:
  int column_of(std::string_view field) const;
  const gorvo::platform::sql_value& cell(std::string_view field) const;
  void check_open() const;

  std::string table_;
  unsigned long long serial_;
  bool open_ = false;
  std::string open_error_;
  std::vector<std::string> columns_;
  std::vector<std::vector<gorvo::platform::sql_value>> rows_;
  int key_column_ = -1;
  int name_column_ = -1;
  int current_ = -1;
};

// Opens `table` on the workbench's connection. When it cannot be opened:
// with messages, the box "ERROR on opening table" / "table <table> or INDEX
// on ITEM_IX missing" is shown, pending window events are processed and the
// table is opened once more, and a second failure throws ado_table_error;
// without messages the object stays closed.
std::unique_ptr<ado_table> ado_table_open(const std::string& table, bool with_messages);
void ado_table_close(std::unique_ptr<ado_table>& table);
bool ado_table_has_field(const ado_table& table, std::string_view field);
// `found` is false at first. A key other than 0 looks for the row with that
// ITEM_IX: when there is one it becomes current, `name` becomes its NAME and
// `found` true. Key 0 looks for the row whose NAME equals `name` without
// regard to case: it becomes current, `key` becomes its ITEM_IX and `found`
// true. When nothing is found the current row and both arguments stay.
void ado_table_find(ado_table& table, int& key, std::string& name, bool& found);
// The row whose ITEM_IX is `item` becomes current and `name` its NAME; false,
// with nothing moved, when `item` is 0 or no row has it.
bool find_item(ado_table& table, int item, std::string& name);
// The current row's field as a real; NULL is 0. A field the table lacks
// throws ado_table_error.
double ado_table_value(const ado_table& table, std::string_view field);

// ---- dBASE files ------------------------------------------------------------

class db_file {
 public:
  // See db_file_open.
  explicit db_file(const std::string& path);

  bool has_table() const { return table_.has_value(); }
  const std::string& path() const { return path_; }
  int record_count() const { return has_table() ? table_->record_count() : 0; }

  // The first record (from record 1 on) whose field equals `value` becomes
  // current; false and no move when there is none. A value that does not fit
  // the field (or a field the file lacks) shows the message dialog
  // "Error in db_file.locate" / "<value> is not a proper value for field
  // <field>" and gives false.
  bool locate(const std::string& field, const std::string& value);

 private:
  friend int db_file_recno(const db_file& f);
  friend bool db_file_goto(db_file& f, int n);
  friend std::string db_file_field_name(const db_file& f, int n, bool& found);
  friend int db_file_field_kind(const db_file& f, const std::string& field, bool& found);
  friend std::string db_file_string(const db_file& f, const std::string& field, int& kind);
  friend double db_file_real(const db_file& f, const std::string& field);

  // The current record as the file counts it (0-based), nullopt when the
  // file has no table or no records.
  std::optional<int> record() const;

  std::string path_;
  std::optional<gorvo::platform::dbase_file> table_;
  int recno_ = 0;
};

// When the file exists it is opened and record 1 is current. When it does
// not, the message dialog shows "Severe Error" / "file <path> not found "
// (which sets `abbruch`), and the object has no table.
std::unique_ptr<db_file> db_file_open(const std::string& path);
void db_file_close(std::unique_ptr<db_file>& f);
int db_file_recno(const db_file& f);  // the current record, from 1; 0 without table
// Record n (from 1) becomes current; false, and no move, when there is no
// record n.
bool db_file_goto(db_file& f, int n);
// Name of field n (from 1); found is false when there is no field n.
std::string db_file_field_name(const db_file& f, int n, bool& found);
// Kind of the field: 1 text; 2 number (N, F); 3 logical; 0 date; 4 any other.
// For a name that is no field, found is false and the kind is that of the
// last field.
int db_file_field_kind(const db_file& f, const std::string& field, bool& found);
// The current record's field as text: a date as "dd.mm.yyyy", a logical as
// "True" or "False". `kind` is 4, or 5 with an empty text when the value is
// null. A field the file lacks throws gorvo::platform::dbase_error.
std::string db_file_string(const db_file& f, const std::string& field, int& kind);
// The current record's field as a real; null is 0. In a number field the
// first "," counts as "."; a text that is then no number is db_file_error
// "<text> in <field> ist keine real-Zahl".
double db_file_real(const db_file& f, const std::string& field);
// Shows the message dialog "Error:" / `text` and ends the program.
[[noreturn]] void db_file_error(const std::string& text);

// ---- the run's parameter tables ---------------------------------------------

extern std::unique_ptr<ado_table> aparm_tab;    // GVOAPARM, general parameters
extern std::unique_ptr<ado_table> pflan_tab;    // GVOPFLAN, crops
extern std::unique_ptr<ado_table> gras_tab;     // GVOGRAS, grassland; may be absent
extern std::unique_ptr<ado_table> opspa_tab;    // GVOOPSPA, organic-material kinds
extern std::unique_ptr<ado_table> agchm_tab;    // GVOAGCHM, agrochemicals
extern std::unique_ptr<ado_table> lives_tab;    // GVOLIVES, livestock kinds
extern std::unique_ptr<ado_table> mindg_tab;    // GVOMINDG, mineral fertilisers
extern std::unique_ptr<ado_table> rslt_tab;     // GVO_RSLT, result definitions
extern std::unique_ptr<ado_table> tilldev_tab;  // GVOTILLDEV, tillage devices
extern std::unique_ptr<ado_table> devpa_tab;    // GVODEVPA, device parameters; may be absent
extern std::unique_ptr<ado_table> ssdpa_tab;    // GVOSSDPA, soil structure; may be absent
extern std::unique_ptr<ado_table> vesk_tab;     // GVO_vesk, pore-space C:N ratios; may be absent

// GVOAPARM positioned on the run's parameter set (refers to aparm_tab).
extern ado_table* parmsatz;

struct om_kind_parms;

// Row of GVOOPSPA with that ITEM_IX, null when there is none or the table is
// closed (key 0 names no kind). Read without moving the table, once per
// opening: the day asks for the kinds of its pools several times. The row
// stays valid until the tables are opened again.
const om_kind_parms* om_kind_from_table(int kind);

// CNR_OBS of the parameter set, read at its first use after each opening; a
// closed parameter set throws.
double cnr_obs_of_parameter_set();

// Makes the GVOOPSPA row of organic-material `kind` current and returns the
// row that was current before, for the caller to go back to. A kind the
// table lacks is fatal error 6 (" kind <n>"); a closed table throws.
int find_om_kind_row(int kind);

// Opens the tables above in their fixed order (`directory` is not used).
// GVOAPARM is positioned on `parmsatz_name` without regard to case; when the
// set does not exist it stays on its first row and the message list gets
// "parameter set <name> not found; using <actual>". A confirmed severe
// message (`abbruch`) sets `run_abort`; `parm_ok` tells whether the main
// tables are open and the run is not aborted. Connects the organic-material
// and CNR_OBS lookups of the model utilities to the opened tables.
void open_parm_tables(const std::string& directory = {});

// Releases every table, clears `parm_ok` and disconnects the lookups: the
// end of the simulation cycle.
void close_parm_tables();
