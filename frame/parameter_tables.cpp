/*
 * Reads the model's parameter tables from the workbench database and records from dBase files, and
 * serves their values by field name. An `ado_table` copies its whole table into memory when it is
 * made and then works with a current row, which the find and locate calls move and the value calls
 * read. `db_file` does the same kind of work on a dBase file that it keeps open, with record
 * numbers counted from 1. `open_parm_tables` fills the global tables and positions the parameter
 * set, and must run before the lookups at the end, which throw or return null without their table.
 * Those lookups keep values already read, tied to the serial number of the table they came from.
 * `close_parm_tables` releases the tables and the kept values together.
 */
#include "frame/parameter_tables.h"

#include <atomic>
#include <map>

#include <cmath>

#include "frame/fatal_error.h"
#include "frame/management_schedule.h"
#include "frame/message_dialog.h"
#include "frame/message_list.h"
#include "frame/model_utils.h"
#include "frame/run_control.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "frame/workbench_services.h"
#include "platform/dialogs.h"
#include "platform/files.h"

namespace platform = gorvo::platform;

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// As the schema's NOCASE collation compares: ASCII letters without regard
// to case, every other byte exactly.
bool same_text_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

// Trims the text and drops one leading plus sign before the conversion, so " +2.5" is converted as
// "2.5". Nothing is returned when the rest is no number.
std::optional<double> parse_real(std::string_view text) {
  std::string t = trimmed(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  return real_of_text(t);
}

std::string missing_table_text(const std::string& table) {
  return "table " + table + " or INDEX on ITEM_IX missing";
}

}  // namespace

// ---------------------------------------------------------------- ado_table

ado_table::ado_table(const platform::connection& db, std::string table) : table_(std::move(table)) {
  // The counter is shared by every table made, and the first one gets 1, so 0 can stand for "no
  // table" in the caches below. A reopened table gets a new serial even if it lands at the same
  // address, which a comparison of pointers would miss.
  static std::atomic<unsigned long long> made{0};
  serial_ = ++made;
  try {
    // A missing table or key column does not throw here: the object stays closed and keeps the
    // reason, which `check_open` throws at the first access.
    if (!db.table_exists(table_) || !db.column_exists(table_, "ITEM_IX")) {
      open_error_ = missing_table_text(table_);
      return;
    }
    // The order by key decides which row wins when a name or text occurs twice: the searches run
    // from the front and take the first match.
    platform::cursor c = db.query("SELECT * FROM " + platform::quote_identifier(table_) + " ORDER BY ITEM_IX");
    for (int i = 0; i < c.column_count(); ++i) columns_.push_back(c.column_name(i));
    while (c.next()) {
      std::vector<platform::sql_value> row;
      row.reserve(columns_.size());
      for (int i = 0; i < c.column_count(); ++i) row.push_back(c.value(i));
      rows_.push_back(std::move(row));
    }
  } catch (const platform::db_error& e) {
    // A failure halfway through reading would leave some rows behind, so a closed table is emptied
    // of what it had already read.
    columns_.clear();
    rows_.clear();
    open_error_ = missing_table_text(table_) + ": " + e.what();
    return;
  }
  // These positions can only be looked up once the column names are filled. `name_column_` is -1
  // for a table without NAME, which `find` allows for.
  key_column_ = column_of("ITEM_IX");
  name_column_ = column_of("NAME");
  open_ = true;
  first();
}

int ado_table::column_of(std::string_view field) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (same_text_nocase(columns_[i], field)) return static_cast<int>(i);
  return -1;
}

void ado_table::check_open() const {
  if (!open_) throw ado_table_error(open_error_.empty() ? "table " + table_ + " is not open" : open_error_);
}

// Checks in turn that the table is open, the field exists and a row is current, so each failure
// has its own message. The reference points into the table's own rows and must not outlive the
// table.
const platform::sql_value& ado_table::cell(std::string_view field) const {
  check_open();
  int c = column_of(field);
  if (c < 0) throw ado_table_error("field " + std::string(field) + " not found in table " + table_);
  if (eof()) throw ado_table_error("table " + table_ + " has no current row (reading " + std::string(field) + ")");
  return rows_[static_cast<size_t>(current_)][static_cast<size_t>(c)];
}

// Searches by key when `key` is not 0 and fills in `name`; with key 0 it searches by `name`,
// ignoring ASCII case, and fills in `key`. When nothing matches, the current row and both
// arguments stay as they were. Only keys stored as integers can match.
bool ado_table::find(int& key, std::string& name) {
  check_open();
  if (key != 0) {
    for (size_t r = 0; r < rows_.size(); ++r) {
      const platform::sql_value& k = rows_[r][static_cast<size_t>(key_column_)];
      if (k.is_integer() && k.integer() == key) {
        current_ = static_cast<int>(r);
        if (name_column_ >= 0) name = string_value("NAME");
        return true;
      }
    }
    return false;
  }
  if (name_column_ < 0) return false;
  for (size_t r = 0; r < rows_.size(); ++r) {
    const platform::sql_value& n = rows_[r][static_cast<size_t>(name_column_)];
    if (n.is_text() && same_text_nocase(n.text(), name)) {
      // The row must become current before the next line, since `value` reads the key from the
      // current row.
      current_ = static_cast<int>(r);
      key = static_cast<int>(value("ITEM_IX"));
      return true;
    }
  }
  return false;
}

// Only cells stored as text are compared; a number in the column does not match its written form.
// Without a match the current row stays where it was, which `open_parm_tables` uses as its
// fallback.
bool ado_table::locate_text(std::string_view field, std::string_view text) {
  check_open();
  int c = column_of(field);
  if (c < 0) throw ado_table_error("field " + std::string(field) + " not found in table " + table_);
  for (size_t r = 0; r < rows_.size(); ++r) {
    const platform::sql_value& v = rows_[r][static_cast<size_t>(c)];
    if (v.is_text() && same_text_nocase(v.text(), text)) {
      current_ = static_cast<int>(r);
      return true;
    }
  }
  return false;
}

// NULL and blank text count as 0, so a caller that must tell them from a stored 0 has to ask
// `is_null`. Numbers stored as text are converted; other text throws instead of passing as 0.
double ado_table::value(std::string_view field) const {
  const platform::sql_value& v = cell(field);
  if (v.is_null()) return 0.0;
  if (v.is_integer()) return static_cast<double>(v.integer());
  if (v.is_real()) return v.real();
  if (trimmed(v.text()).empty()) return 0.0;
  std::optional<double> d = parse_real(v.text());
  if (!d)
    throw ado_table_error("field " + std::string(field) + " of table " + table_ + ": \"" + v.text() +
                          "\" is no number");
  return *d;
}

bool ado_table::bool_value(std::string_view field) const { return value(field) != 0.0; }

std::string ado_table::string_value(std::string_view field) const {
  const platform::sql_value& v = cell(field);
  if (v.is_null()) return {};
  if (v.is_integer()) return std::to_string(v.integer());
  if (v.is_real()) return general_format(v.real());
  return v.text();
}

bool ado_table::is_null(std::string_view field) const { return cell(field).is_null(); }

// The result is never null, but without messages it may be a closed table, so the caller has to
// test `is_open`. With messages the user is told of the failure, the table is tried once more
// after the dialog, and a second failure throws.
std::unique_ptr<ado_table> ado_table_open(const std::string& table, bool with_messages) {
  auto t = std::make_unique<ado_table>(workbench().ado_gvoprm(), table);
  if (t->is_open() || !with_messages) return t;
  platform::show_message("ERROR on opening table", missing_table_text(table));
  if (up_calls.process_pending_events) up_calls.process_pending_events(false);
  t = std::make_unique<ado_table>(workbench().ado_gvoprm(), table);
  if (!t->is_open()) throw ado_table_error(t->open_error());
  return t;
}

void ado_table_close(std::unique_ptr<ado_table>& table) { table.reset(); }

bool ado_table_has_field(const ado_table& table, std::string_view field) { return table.has_field(field); }

void ado_table_find(ado_table& table, int& key, std::string& name, bool& found) {
  // Cleared first because `find` throws on a closed table; the caller's flag is then already
  // false.
  found = false;
  found = table.find(key, name);
}

// Item 0 is refused here because `find` would take it as a request to search by `name`. With any
// other item `name` is purely an output.
bool find_item(ado_table& table, int item, std::string& name) {
  return item != 0 && table.find(item, name);
}

double ado_table_value(const ado_table& table, std::string_view field) { return table.value(field); }

// ---------------------------------------------------------------- db_file

db_file::db_file(const std::string& path) : path_(path) {
  // A file that cannot be opened does not throw: the user sees a message, `abbruch` is set, and
  // the object remains without a table. The functions below therefore test `table_` before using
  // it.
  try {
    table_.emplace(platform::dbase_file::open(path));
    recno_ = 1;
  } catch (const platform::dbase_error& e) {
    table_.reset();
    recno_ = 0;
    bool missing = !platform::find_existing(path);
    abbruch = true;
    ok_dialog_show("Severe Error", missing ? "file " + path + " not found " : std::string(e.what()));
  }
}

// Turns the record number, counted from 1, into the file's row index, counted from 0. An empty
// file has `recno_` 1 but 0 records and so gives no row.
std::optional<int> db_file::record() const {
  if (!table_ || recno_ < 1 || recno_ > table_->record_count()) return std::nullopt;
  return recno_ - 1;
}

// Searches from the first record, not from the current one, and compares according to the field's
// type. `recno_` changes only on a match. An unknown field or a value that does not fit the type
// brings up a message and returns false.
bool db_file::locate(const std::string& field, const std::string& value) {
  if (!table_) return false;
  auto not_proper = [&] {
    ok_dialog_show("Error in db_file.locate", value + " is not a proper value for field " + field);
    return false;
  };
  int f = table_->field_index(field);
  if (f < 0) return not_proper();
  platform::dbf_field info = table_->field(f);
  int n = table_->record_count();

  switch (info.kind) {
    case platform::dbf_kind::number: {
      std::string t = value;
      // A decimal comma is accepted in the wanted value: "2,5" is searched as 2.5.
      size_t comma = t.find(',');
      if (comma != std::string::npos) t[comma] = '.';
      std::optional<double> wanted = parse_real(t);
      if (!wanted) return not_proper();
      for (int r = 0; r < n; ++r) {
        if (table_->is_null(r, f)) continue;
        try {
          // The comparison is exact, without tolerance. The comma expression sets the record
          // number and then returns true; the other branches use the same form.
          if (table_->read_double(r, f) == *wanted) return recno_ = r + 1, true;
        } catch (const platform::dbase_error&) {
          // a stored text that is no number matches nothing
        }
      }
      return false;
    }
    case platform::dbf_kind::date: {
      std::optional<std::string> iso = platform::dmy_to_iso(trimmed(value));
      if (!iso) return not_proper();
      // Cuts the separators out to get the eight digits the file stores: "2004-03-15" becomes
      // "20040315".
      std::string stored = iso->substr(0, 4) + iso->substr(5, 2) + iso->substr(8, 2);
      for (int r = 0; r < n; ++r)
        if (!table_->is_null(r, f) && table_->read_string(r, f) == stored) return recno_ = r + 1, true;
      return false;
    }
    case platform::dbf_kind::logical: {
      std::string v = trimmed(value);
      bool wanted = false;
      if (same_text_nocase(v, "true") || same_text_nocase(v, "t") || same_text_nocase(v, "y")) wanted = true;
      else if (same_text_nocase(v, "false") || same_text_nocase(v, "f") || same_text_nocase(v, "n")) wanted = false;
      else return not_proper();
      for (int r = 0; r < n; ++r) {
        if (table_->is_null(r, f)) continue;
        std::string s = table_->read_string(r, f);
        // Any stored mark other than t or y counts as false here; null fields were skipped above
        // and match neither value.
        bool stored = same_text_nocase(s, "t") || same_text_nocase(s, "y");
        if (stored == wanted) return recno_ = r + 1, true;
      }
      return false;
    }
    case platform::dbf_kind::text:
    case platform::dbf_kind::other:
      // Text is compared exactly, with regard to case, unlike the searches in `ado_table`.
      for (int r = 0; r < n; ++r)
        if (table_->read_string(r, f) == value) return recno_ = r + 1, true;
      return false;
  }
  return false;
}

std::unique_ptr<db_file> db_file_open(const std::string& path) { return std::make_unique<db_file>(path); }

void db_file_close(std::unique_ptr<db_file>& f) { f.reset(); }

int db_file_recno(const db_file& f) { return f.recno_; }

// A number outside 1 to the record count is refused and leaves the current record unchanged.
bool db_file_goto(db_file& f, int n) {
  if (!f.table_ || n < 1 || n > f.table_->record_count()) return false;
  f.recno_ = n;
  return true;
}

// `n` counts the fields from 1, while the file's own index starts at 0.
std::string db_file_field_name(const db_file& f, int n, bool& found) {
  found = f.table_ && n >= 1 && n <= f.table_->field_count();
  return found ? f.table_->field_name(n - 1) : std::string();
}

// For an unknown field the result is the type of the last field, so the caller must look at
// `found` before using it. Without a table or without fields the result is `other`.
int db_file_field_kind(const db_file& f, const std::string& field, bool& found) {
  found = false;
  if (!f.table_ || f.table_->field_count() == 0) return static_cast<int>(platform::dbf_kind::other);
  int i = f.table_->field_index(field);
  found = i >= 0;
  if (!found) i = f.table_->field_count() - 1;
  return static_cast<int>(f.table_->field_kind(i));
}

// `kind` is set to 5 when there is no current record or the field is null, and is 4 otherwise,
// also when no table is open. That distinguishes a null from an empty text, since both return an
// empty string. An unknown field throws.
std::string db_file_string(const db_file& f, const std::string& field, int& kind) {
  kind = 4;
  if (!f.table_) return {};
  int i = f.table_->field_index(field);
  if (i < 0) throw platform::dbase_error("no field " + field + " in " + f.path_);
  std::optional<int> r = f.record();
  if (!r || f.table_->is_null(*r, i)) {
    kind = 5;
    return {};
  }
  std::string text = f.table_->read_string(*r, i);
  switch (f.table_->field_kind(i)) {
    case platform::dbf_kind::date:
      // Turns the stored year-month-day digits round for display: "20040315" becomes "15.03.2004".
      // Text of another length is returned as it is.
      if (text.size() == 8) return text.substr(6, 2) + "." + text.substr(4, 2) + "." + text.substr(0, 4);
      return text;
    case platform::dbf_kind::logical:
      return same_text_nocase(text, "t") || same_text_nocase(text, "y") ? "True" : "False";
    default:
      return text;
  }
}

// Gives 0 without a table, without a current record or for a null field. An unknown field throws,
// and text that is no number ends the program.
double db_file_real(const db_file& f, const std::string& field) {
  if (!f.table_) return 0.0;
  int i = f.table_->field_index(field);
  if (i < 0) throw platform::dbase_error("no field " + field + " in " + f.path_);
  std::optional<int> r = f.record();
  if (!r || f.table_->is_null(*r, i)) return 0.0;
  std::string text = f.table_->read_string(*r, i);
  std::string t = text;
  // Only in number fields is a comma read as the decimal point; text from other fields goes to the
  // conversion unchanged.
  if (f.table_->field_kind(i) == platform::dbf_kind::number) {
    size_t comma = t.find(',');
    if (comma != std::string::npos) t[comma] = '.';
  }
  std::optional<double> v = parse_real(t);
  if (!v) db_file_error(text + " in " + field + " ist keine real-Zahl");
  // `v` holds a value here because `db_file_error` ends the program instead of returning.
  return *v;
}

void db_file_error(const std::string& text) {
  ok_dialog_show("Error:", text);
  // The run must not go on with a made-up value: the program ends here.
  end_after_fatal_error(text);
}

// ---------------------------------------------------------------- open_parm_tables

std::unique_ptr<ado_table> aparm_tab;
std::unique_ptr<ado_table> pflan_tab;
std::unique_ptr<ado_table> gras_tab;
std::unique_ptr<ado_table> opspa_tab;
std::unique_ptr<ado_table> agchm_tab;
std::unique_ptr<ado_table> lives_tab;
std::unique_ptr<ado_table> mindg_tab;
std::unique_ptr<ado_table> rslt_tab;
std::unique_ptr<ado_table> tilldev_tab;
// This table and the next two are optional: after opening they are null when missing or empty, so
// their users must test them.
std::unique_ptr<ado_table> devpa_tab;
std::unique_ptr<ado_table> ssdpa_tab;
std::unique_ptr<ado_table> vesk_tab;
// Points at the table owned by `aparm_tab`, standing on the chosen parameter set. It must be set
// and cleared together with that owner.
ado_table* parmsatz = nullptr;

namespace {

// A confirmed severe message ends the run; a pending end request is kept.
void take_abort_flag() { run_abort = run_abort || abbruch; }

// Optional tables: absent when missing, closed or empty.
std::unique_ptr<ado_table> open_optional(const std::string& table) {
  std::unique_ptr<ado_table> t = ado_table_open(table, false);
  if (!t->is_open() || t->record_count() == 0) t.reset();
  return t;
}

// The kinds already read from the open GVOOPSPA. The turnover asks for them
// several times a day and the table does not change while it is open, so
// each kind is looked up once per opening.
std::map<int, std::optional<om_kind_parms>> om_kind_cache;
unsigned long long om_kind_cache_of = 0;  // serial of the table read; 0: none

// CNR_OBS of the parameter set, read at its first use after each opening:
// the rows of an opening stay as they were read, and the day asks twice.
std::optional<double> cnr_obs_read;
unsigned long long cnr_obs_read_of = 0;  // serial of the set read

}  // namespace

// The pointer returned leads into the cache. Further lookups leave it valid, because a map does
// not move its entries, but it dies when the cache is cleared, so it must not be kept across
// reopening or closing the tables.
const om_kind_parms* om_kind_from_table(int kind) {
  // Key 0 never names a kind: it is the empty slot.
  if (!opspa_tab || !opspa_tab->is_open() || kind == 0) return nullptr;
  // A different serial means that GVOOPSPA was opened anew, so what was read from the previous
  // opening no longer counts.
  if (om_kind_cache_of != opspa_tab->serial()) {
    om_kind_cache.clear();
    om_kind_cache_of = opspa_tab->serial();
  }
  if (auto hit = om_kind_cache.find(kind); hit != om_kind_cache.end()) return hit->second ? &*hit->second : nullptr;
  // Read without moving the table: callers may stand on another kind.
  int keep = opspa_tab->row();
  int key = kind;
  std::string name;
  std::optional<om_kind_parms> p;
  if (opspa_tab->find(key, name))
    p = om_kind_parms{name, opspa_tab->value("K"), opspa_tab->value("ETA"), opspa_tab->value("CNR")};
  opspa_tab->move_to(keep);
  // A kind that is not in the table is kept too, as an empty entry, so asking for it again does
  // not search the table again.
  const std::optional<om_kind_parms>& kept = om_kind_cache.emplace(kind, std::move(p)).first->second;
  return kept ? &*kept : nullptr;
}

// The value comes from the row that is current at the first call. Moving `parmsatz` to another row
// afterwards does not change the result until the table is opened again or the kept value is
// reset.
double cnr_obs_of_parameter_set() {
  if (!parmsatz) throw ado_table_error("the parameter set GVOAPARM is not open");
  if (cnr_obs_read && cnr_obs_read_of == parmsatz->serial()) return *cnr_obs_read;
  cnr_obs_read = parmsatz->value("CNR_OBS");
  cnr_obs_read_of = parmsatz->serial();
  return *cnr_obs_read;
}

// `parm_ok` is false from the start, so an exception from one of the first required tables leaves
// it that way. The abort flag is taken over after each of these steps, so that `abbruch` raised on
// the way reaches `run_abort`.
void open_parm_tables(const std::string& /*directory*/) {
  message_dialog_connect();
  parm_ok = false;

  aparm_tab = ado_table_open("GVOAPARM", false);
  parmsatz = aparm_tab.get();
  take_abort_flag();
  // A closed GVOAPARM fails here with its reason.
  if (!aparm_tab->locate_text("PARMSATZ", parmsatz_name)) {
    // The failed search has not moved the table, so the run goes on with the row it stands on, and
    // the message names that set. An empty table gives an empty name.
    std::string actual = aparm_tab->eof() ? std::string() : aparm_tab->string_value("PARMSATZ");
    write_msg("parameter set " + parmsatz_name + " not found; using " + actual);
  }
  take_abort_flag();

  pflan_tab = ado_table_open("GVOPFLAN", true);
  take_abort_flag();

  // A database error here is not fatal: `gras_tab` is left null and the opening continues.
  try {
    gras_tab = ado_table_open("GVOGRAS", true);
  } catch (const platform::db_error&) {
    gras_tab.reset();
  }

  for (auto [global, table] : {std::pair{&opspa_tab, "GVOOPSPA"}, std::pair{&agchm_tab, "GVOAGCHM"},
                               std::pair{&lives_tab, "GVOLIVES"}, std::pair{&mindg_tab, "GVOMINDG"},
                               std::pair{&rslt_tab, "GVO_RSLT"}}) {
    *global = ado_table_open(table, true);
    take_abort_flag();
  }
  parm_ok = !run_abort;

  tilldev_tab = ado_table_open("GVOTILLDEV", true);
  parm_ok = !run_abort;

  devpa_tab = open_optional("GVODEVPA");
  ssdpa_tab = open_optional("GVOSSDPA");
  vesk_tab = open_optional("GVO_vesk");

  om_kind_cache.clear();
  om_kind_cache_of = 0;
  cnr_obs_read.reset();

  // The schedule's action names are read last, with every table open.
  read_actions();
}

// Moves GVOOPSPA to the given kind but returns the row that was current before, so that the caller
// can move back to it afterwards. Kind 0 and unknown kinds end in the fatal error.
int find_om_kind_row(int kind) {
  if (!opspa_tab) throw ado_table_error("the organic-material table GVOOPSPA is not open");
  ado_table& t = *opspa_tab;
  const int row = t.row();
  std::string name;
  if (!find_item(t, kind, name)) {
    subtext = " kind " + std::to_string(kind);
    fatal_error(6);
  }
  return row;
}

// Pointers obtained from `om_kind_from_table` become invalid here. `parmsatz` is cleared before
// its owner `aparm_tab` is released, so it does not dangle, and a later `cnr_obs_of_parameter_set`
// throws instead of reading freed memory.
void close_parm_tables() {
  om_kind_cache.clear();
  om_kind_cache_of = 0;
  cnr_obs_read.reset();
  parmsatz = nullptr;
  for (std::unique_ptr<ado_table>* t : {&pflan_tab, &gras_tab, &opspa_tab, &agchm_tab, &mindg_tab, &rslt_tab,
                                        &devpa_tab, &tilldev_tab, &lives_tab, &aparm_tab, &ssdpa_tab, &vesk_tab})
    t->reset();
  parm_ok = false;
}
