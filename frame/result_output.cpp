#include "frame/result_output.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "frame/fatal_error.h"
#include "frame/fed_table.h"
#include "frame/message_list.h"
#include "frame/result_end_mark.h"
#include "frame/model_utils.h"
#include "frame/run_control.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/settings.h"

namespace db = gorvo::platform;
namespace settings = gorvo::platform::settings;

std::unique_ptr<result_list> rlist;

namespace {

// The list whose opening the rows of write_row belong to.
result_list* writing_list = nullptr;

// At most n bytes, never cutting a UTF-8 character in two.
std::string cut_utf8(const std::string& s, std::size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

long long object_id_of(const std::string& text) {
  std::string t = trimmed(text);
  const char* first = t.data();
  const char* last = t.data() + t.size();
  if (first != last && *first == '+') ++first;
  long long id = 0;
  auto [end, ec] = std::from_chars(first, last, id);
  if (t.empty() || ec != std::errc() || end != last)
    throw db::db_error("the object id \"" + text +
                       "\" of the run is not a whole number, so no result rows can be written for it");
  return id;
}

// The result file of this process, when its rows go into a file of their
// own instead of the parameter database ("" = the parameter database).
std::string result_file_path;

// Whether this process has begun its result file: the files an earlier
// run left under its names go then, once.
bool result_file_begun = false;

// Tables a result file holds besides its result tables.
bool bookkeeping_table(const std::string& name) {
  for (const char* own : {result_end_table, emptied_objects_table, simulated_values_table, "sqlite_sequence"})
    if (strcasecmp(name.c_str(), own) == 0) return true;
  return false;
}

// The columns of a result table, as create_result_table makes them.
bool result_table_layout(sqlite3* handle, const std::string& table) {
  std::vector<std::string> columns;
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = "select name from pragma_table_info(?1)";
  if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  static constexpr const char* layout[] = {"id", "datum", "merkmal_id", "objekt_id", "wert"};
  if (columns.size() != std::size(layout)) return false;
  return std::all_of(std::begin(layout), std::end(layout), [&](const char* c) {
    return std::any_of(columns.begin(), columns.end(),
                       [c](const std::string& have) { return strcasecmp(have.c_str(), c) == 0; });
  });
}

// "file:" URI of a path, so that SQLite opens it as it lies on the disk:
// read only, with no journal, lock or shared-memory file made beside it.
std::string immutable_uri(const std::string& path) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      uri += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    }
  }
  return uri + "?immutable=1";
}

// Why the existing regular file `path` is no result file of this program
// (nothing when it is one); `whole`: the end mark must be there. With
// `readable_only`, a file that is no SQLite file or cannot be read passes:
// the remains of a run killed while it wrote its part file.
std::optional<std::string> not_a_result_file(const std::string& path, bool whole, bool readable_only = false) {
  {
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    if (!in.read(head, sizeof head) || std::memcmp(head, "SQLite format 3", sizeof head) != 0) {
      if (readable_only) return std::nullopt;
      return std::string("it is no SQLite file");
    }
  }
  sqlite3* handle = nullptr;
  const std::string uri = immutable_uri(path);
  if (sqlite3_open_v2(uri.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    const std::string why = handle ? sqlite3_errmsg(handle) : "out of memory";
    sqlite3_close(handle);
    if (readable_only) return std::nullopt;
    return "it cannot be read: " + why;
  }
  std::optional<std::string> why;
  bool end_mark = false;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle, "select name from sqlite_master where type = 'table'", -1, &stmt, nullptr) !=
      SQLITE_OK) {
    why = std::string("it cannot be read: ") + sqlite3_errmsg(handle);
  } else {
    int rc = SQLITE_ROW;
    while (!why && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      if (strcasecmp(table.c_str(), result_end_table) == 0) end_mark = true;
      if (!bookkeeping_table(table) && !result_table_layout(handle, table))
        why = "its table " + table + " is no result table";
    }
    if (!why && rc != SQLITE_DONE) why = std::string("it cannot be read: ") + sqlite3_errmsg(handle);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(handle);
  if (readable_only && why && why->starts_with("it cannot be read")) return std::nullopt;
  if (!why && whole && !end_mark) why = "it has no end mark, which every result file of the program has";
  return why;
}

struct file_identity {
  dev_t device;
  ino_t inode;
};
std::optional<file_identity> identity_of(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return file_identity{st.st_dev, st.st_ino};
}

// Where the result rows go.
db::connection result_db() {
  if (result_file_path.empty()) return workbench().ado_gvoprm();
  db::connection con{"results"};
  if (!con.is_open()) {
    const std::string part = result_file_in_progress(result_file_path);
    if (!result_file_begun) {
      // The start refused such a name already; a file put there since is
      // not replaced either.
      if (std::optional<std::string> refusal =
              result_file_refusal(result_file_path, workbench().ado_gvoprm().path()))
        throw db::db_error(*refusal);
      // An earlier run's file of this name is no result of this run; its
      // part file would lend it rows.
      std::remove(result_file_path.c_str());
      std::remove(part.c_str());
      result_file_begun = true;
    }
    con.open(part, db::open_mode::create);
    // The file is a temporary of the merge: only its rename at a clean end,
    // or its end mark, says it is whole, and the file of a killed run is not
    // merged. So a commit need not wait for the disk, and the journal is
    // kept in memory: a rollback inside the run still works, while a year
    // no longer makes, writes and removes a journal file of its own.
    con.exec("PRAGMA synchronous = OFF");
    con.exec("PRAGMA journal_mode = MEMORY");
  }
  return con;
}

// Simulated values of measured-value rows that a run into a file of its own
// has not yet written there.
std::vector<simulated_value> pending_simulated;

// Inside the caller's transaction on the result file.
void write_pending_simulated(const db::connection& con) {
  if (pending_simulated.empty()) return;
  con.exec(std::string("create table if not exists ") + simulated_values_table +
           " (tabelle TEXT, ix TEXT, row_id INTEGER, s_wert REAL)");
  db::statement insert(con, std::string("insert into ") + simulated_values_table +
                                " (tabelle, ix, row_id, s_wert) values (?, ?, ?, ?)");
  for (const simulated_value& v : pending_simulated)
    insert.exec({v.patch ? "gvo_mgdat" : "gvo_msdat", v.ix, v.row_id, v.value});
  pending_simulated.clear();
}

}  // namespace

void store_simulated_value(const db::connection& con, const simulated_value& v) {
  if (v.patch)
    con.exec("update gvo_mgdat set S_WERT = ? where rowid = ?", {v.value, v.row_id});
  else
    con.exec("update gvo_msdat set S_WERT = ? where ix = ?", {v.value, v.ix});
}

void write_simulated_value(const simulated_value& v) {
  if (result_file_path.empty())
    store_simulated_value(workbench().ado_gvoprm(), v);
  else
    pending_simulated.push_back(v);
}

void set_result_file(const std::string& path) {
  result_file_path = path;
  result_file_begun = false;
  pending_simulated.clear();
  db::connection con{"results"};
  if (con.is_open()) con.close();
}

std::string result_file_in_progress(const std::string& path) { return path + ".part"; }

std::optional<std::string> result_file_refusal(const std::string& path, const std::string& database) {
  const std::optional<file_identity> parameters = identity_of(database);
  const std::string part = result_file_in_progress(path);
  const std::string named = "--result-file=" + path;
  for (const bool final_name : {true, false}) {
    const std::string& file = final_name ? path : part;
    const std::string which = final_name ? named : named + ": its part file " + file;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return which + " cannot be looked at (" + std::strerror(errno) + "), so no result file is made there.";
    }
    if (!final_name && S_ISLNK(st.st_mode))
      return which + " is a link, which the program never makes; it is not replaced: remove it, or name "
                     "another file.";
    if (::stat(file.c_str(), &st) != 0) continue;  // a link to nothing: only the link is replaced
    if (const std::optional<file_identity> here = identity_of(file);
        here && parameters && here->device == parameters->device && here->inode == parameters->inode)
      return which + " is the parameter database " + database +
             ", which the result rows would replace: name a file of its own.";
    if (S_ISDIR(st.st_mode)) return which + " is a folder, so no result file can be made there.";
    if (!S_ISREG(st.st_mode)) return which + " is no regular file, so no result file can be made there.";
    if (st.st_size == 0) continue;
    // A part file that is no readable SQLite file is what a run killed
    // while writing it leaves; one that holds another program's tables is not.
    if (std::optional<std::string> why = not_a_result_file(file, final_name, !final_name))
      return which + " is an existing file that is no result file of this program (" + *why +
             "); it is not replaced: name another file, or move that one away.";
  }
  return std::nullopt;
}

void seal_result_file(int status) {
  if (result_file_path.empty()) return;
  db::connection con{"results"};
  // A run that wrote no rows may still have simulated measured values.
  if (!con.is_open() && pending_simulated.empty()) return;
  con = result_db();
  {
    db::transaction tx(con);
    write_pending_simulated(con);
    write_result_end_mark(con, status);
    tx.commit();
  }
  con.close();
  if (status != 0) return;
  const std::string part = result_file_in_progress(result_file_path);
  if (std::rename(part.c_str(), result_file_path.c_str()) != 0)
    throw db::file_error("cannot rename " + part + " to " + result_file_path + ": " + std::strerror(errno));
}

bool result_rows_in_file() { return !result_file_path.empty(); }

// The object's rows go. A table that holds no other object's rows is
// emptied as a whole, which SQLite does page by page instead of row by row:
// a rerun of a long daily run replaces its rows in a fraction of the time.
// Either way the new rows' ids follow the old ones (AUTOINCREMENT).
void delete_object_rows(const db::connection& con, const std::string& table, long long id) {
  auto ours = [&](const char* order) {
    auto v = con.query_value("select objekt_id from " + table + " order by objekt_id " + order + " limit 1");
    return !v || (v->is_integer() && v->integer() == id);  // no row, or the lowest/highest is ours
  };
  if (ours("asc") && ours("desc"))
    con.exec("delete from " + table);
  else
    con.exec("delete from " + table + " where objekt_id = ?", {id});
}

namespace {

// Inside the write transaction: the object's earlier rows go with the run's
// first rows; later writes find the run's own rows still there, or another
// run has replaced them since.
void claim_object_rows(const db::connection& con, result_list& list) {
  const std::string table = db::quote_identifier(list.table);
  if (list.replace_rows) {
    delete_object_rows(con, table, list.objekt_id);
    return;
  }
  if (list.last_row_id == 0 || con.query_value("select 1 from " + table + " where id = ?", {list.last_row_id}))
    return;
  throw db::db_error("the result rows of object " + std::to_string(list.objekt_id) + " in " + list.table +
                     " were replaced by another run while this one was going; its further rows are not written");
}

}  // namespace

sqlite3* result_sqlite_handle(const db::connection& con) {
  const QVariant v = con.qt().driver()->handle();
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
    throw db::db_error("the result rows can only be written to an SQLite database");
  sqlite3* handle = *static_cast<sqlite3* const*>(v.constData());
  if (!handle) throw db::db_error("the database connection of the result rows is not open");
  return handle;
}

namespace {

// The rows of one flush as a table of SQLite, so that one insert statement
// takes them all (frame/fed_table.h): a row whose index entry follows the
// last one is appended without a search from the index's root. Bound
// parameters would cost a statement step (and SQLite's locks) for every few
// rows instead. The rows are read in their order.
struct result_rows_table {
  static constexpr const char* name = "gorvo_result_rows";
  static constexpr const char* declaration = "create table x(datum, merkmal_id, wert, batch hidden)";
  static constexpr int source_column = 3;
  static constexpr const char* pointer_type = "gorvo_result_rows_batch";
  struct source {
    const result_row* rows = nullptr;
    std::size_t n = 0;
  };
  using position = std::size_t;
  static int first(sqlite3_vtab_cursor&, source&, position&) { return SQLITE_OK; }
  static int next(sqlite3_vtab_cursor&, source&, position& at) {
    ++at;
    return SQLITE_OK;
  }
  static bool at_end(const source& s, const position& at) { return at >= s.n; }
  static void column(const source& s, const position& at, sqlite3_context* out, int col) {
    const result_row& r = s.rows[at];
    switch (col) {
      case 0: sqlite3_result_text(out, r.datum.data(), static_cast<int>(r.datum.size()), SQLITE_STATIC); break;
      case 1: sqlite3_result_int(out, r.merkmal_id); break;
      case 2: sqlite3_result_double(out, r.wert); break;
      default: sqlite3_result_null(out); break;
    }
  }
  static sqlite3_int64 rowid(const source&, const position& at) { return static_cast<sqlite3_int64>(at); }
};

// Writes the rows by one statement, in their order (and so in the order of
// their ids).
void insert_rows(sqlite3* handle, const std::string& table, const std::vector<result_row>& rows,
                 long long objekt_id) {
  if (fed_table<result_rows_table>::register_on(handle, result_rows_table::name) != SQLITE_OK)
    throw db::db_error("the result rows cannot be written", sqlite3_errmsg(handle));
  const std::string sql = "insert into " + db::quote_identifier(table) +
                          " (datum, objekt_id, merkmal_id, wert) select datum, ?2, merkmal_id, wert from " +
                          result_rows_table::name + "(?1)";
  sqlite3_stmt* stmt = nullptr;
  auto fail = [&](const std::string& what) {
    const std::string text = sqlite3_errmsg(handle);
    sqlite3_finalize(stmt);
    throw db::db_error(what, text, sql);
  };
  if (sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size() + 1), &stmt, nullptr) != SQLITE_OK)
    fail("the result rows cannot be written");
  result_rows_table::source batch{rows.data(), rows.size()};
  if (sqlite3_bind_pointer(stmt, 1, &batch, result_rows_table::pointer_type, nullptr) != SQLITE_OK ||
      sqlite3_bind_int64(stmt, 2, objekt_id) != SQLITE_OK)
    fail("a result row cannot be bound");
  if (sqlite3_step(stmt) != SQLITE_DONE) fail("the result rows cannot be written");
  sqlite3_finalize(stmt);
}

void flush_program_results() {
  if (rlist) result_list_flush(*rlist);
}

// Rows held back are written before a fatal error ends the program (and by
// the program's own end).
void connect_hooks() {
  auto* ours = on_fatal_commit.target<void (*)()>();
  if (!on_fatal_commit) {
    on_fatal_commit = flush_program_results;
  } else if (!ours || *ours != flush_program_results) {
    std::function<void()> earlier = on_fatal_commit;
    on_fatal_commit = [earlier] {
      flush_program_results();
      earlier();
    };
  }
}

}  // namespace

void insert_result_rows(const db::connection& con, const std::string& table, const std::vector<result_row>& rows,
                        long long objekt_id) {
  insert_rows(result_sqlite_handle(con), table, rows, objekt_id);
}

void create_result_table(const db::connection& con, const std::string& name, bool with_index) {
  std::string q = db::quote_identifier(name);
  db::transaction tx(con);
  con.exec("create table if not exists " + q +
           " (id INTEGER PRIMARY KEY AUTOINCREMENT, datum TEXT, merkmal_id INTEGER, objekt_id INTEGER, wert REAL)");
  // Rows come day by day: with the date before the result number each
  // year's rows go to the end of the index instead of into sixteen places.
  if (with_index)
    con.exec("create index if not exists " + db::quote_identifier(name + "_ix") + " on " + q +
             " (objekt_id, datum, merkmal_id)");
  tx.commit();
}

result_list::~result_list() {
  if (writing_list == this) writing_list = nullptr;
}

std::unique_ptr<result_list> result_list_init() {
  auto list = std::make_unique<result_list>();
  list->yr_end = settings::read_string(settings::switches_key, "yr_end", "");
  connect_hooks();
  return list;
}

void add_result_item(result_list& list, std::unique_ptr<result_item> item) {
  list.items.push_back(std::move(item));
}

// ---- opening ----------------------------------------------------------------

void result_list_open(result_list& list, const Tsimparm& parms) {
  result_list_flush(list);  // what an earlier run left
  list.selected_count = 0;
  list.selected_items.clear();
  list.row_order.clear();
  list.reported_non_finite.clear();
  writing_list = nullptr;
  refresh_result_sources();
  if (list.items.empty()) {
    list.opened = true;
    return;
  }

  db::connection con = workbench().ado_gvoprm();
  long long id = object_id_of(parms.objekt_id);
  std::string name = parms.ergfile;
  bool exists = con.table_exists(name);
  if (!exists && name.size() < 3) {
    name = "RS_0";
    exists = con.table_exists(name);
  }
  db::quote_identifier(name);  // a name that is no plain name ends the run before anything is written

  // The selection: rows marked "*", in ITEM_IX order.
  {
    db::cursor c = con.query("select RESULTNR, RESULTAT, I_TYPE, AUSWAHL from GVO_RSLT order by ITEM_IX");
    while (c.next()) {
      if (trimmed(c.as_string("AUSWAHL")) != "*" || c.is_null("RESULTNR")) continue;
      int n = nint(c.as_double("RESULTNR"));
      auto found = std::find_if(list.items.begin(), list.items.end(),
                                [n](const auto& item) { return item->def.number == n; });
      if (found == list.items.end()) continue;
      result_item& item = **found;
      list.selected_items.push_back(&item);
      list.selected_count += 1;

      std::optional<double> i_type = c.as_optional_double("I_TYPE");
      int ix = i_type ? nint(*i_type) : -1;
      if (ix < 0 || ix > 2) {
        write_msg(" i_type of " + item.def.long_name + " is not 0, 1 or 2; type " + item.fold_letter() +
                  " is kept");
      } else {
        char letter = "ZFM"[ix];
        if (letter != item.fold_letter()) {
          // Informs only: the database decides, and the run goes on.
          write_msg(" i_type will be changed for " + item.def.long_name + " from " + item.fold_letter() +
                    " to " + letter);
          if (item.def.type.empty()) item.def.type = std::string(1, letter);
          else item.def.type[0] = letter;
        }
      }
      item.reset();
      if (item.kind == result_item::whole_profile) item.prepare();
      item.def.long_name = cut_utf8(c.as_string("RESULTAT"), 80);
    }
  }

  list.row_order = list.selected_items;
  std::stable_sort(list.row_order.begin(), list.row_order.end(),
                   [](const result_item* a, const result_item* b) { return a->def.number < b->def.number; });

  // A file of its own is read by the merge in the order of its rows, which
  // needs no index: the run does not keep one up to date.
  if (!exists || !result_file_path.empty()) create_result_table(result_db(), name, result_file_path.empty());

  // The repetitions of one risk analysis add their rows to those of the
  // first; every other opening replaces the object's rows.
  result_list::opening_key key{ess_connex.get(), name, id, parms.n_risk_ana, parms.risk_ana};
  const auto& last = list.last_opening;
  bool repetition = parms.risk_ana && key.job_context && last && last->risk_ana &&
                    last->job_context == key.job_context && last->table == name && last->objekt_id == id &&
                    parms.n_risk_ana < last->risk_runs_left;
  if (!repetition) {
    list.replace_rows = true;
    list.last_row_id = 0;
  }
  list.last_opening = key;

  list.table = name;
  list.objekt_id = id;
  list.opened = true;
  writing_list = &list;
}

// ---- rows ---------------------------------------------------------------------

void result_item::write_row(const std::string& date) {
  result_list* list = writing_list;
  if (list) {
    double v = period_value;
    if (!std::isfinite(v)) {
      v = result_missing;
      auto& seen = list->reported_non_finite;
      if (std::find(seen.begin(), seen.end(), def.number) == seen.end()) {
        seen.push_back(def.number);
        write_msg(" result " + def.short_name + " (" + std::to_string(def.number) +
                  ") is not a finite number; written as -99");
      }
    }
    // All items of a day write the same date.
    if (date != list->row_date || list->row_date_iso.empty()) {
      std::optional<std::string> iso = db::dmy_to_iso(date);
      if (!iso) throw db::db_error("result row of " + def.short_name + ": \"" + date + "\" is no date");
      list->row_date = date;
      list->row_date_iso = *iso;
    }
    list->pending.push_back({list->row_date_iso, def.number, v});
  }
  reset();
}

void result_list_flush(result_list& list) {
  if (list.pending.empty()) return;
  std::vector<result_list::pending_row> rows;
  rows.swap(list.pending);  // a failed batch is not tried again
  db::connection con = result_db();
  db::transaction tx(con);
  claim_object_rows(con, list);
  sqlite3* handle = result_sqlite_handle(con);
  insert_rows(handle, list.table, rows, list.objekt_id);
  const long long last_id = sqlite3_last_insert_rowid(handle);
  if (!result_file_path.empty()) write_pending_simulated(con);
  tx.commit();
  list.rows_written += static_cast<long long>(rows.size());
  list.replace_rows = false;
  list.last_row_id = last_id;
  // The next year's rows go into the room of this year's.
  rows.clear();
  if (list.pending.empty()) list.pending.swap(rows);
}

void result_list_run_ended(result_list& list) {
  const bool ended_by_user = run_abort || (up_calls.dialog_abort_set && up_calls.dialog_abort_set());
  if (writing_list != &list || !list.replace_rows || ended_by_user) return;
  result_list_flush(list);
  if (!list.replace_rows) return;  // the rows held back took them
  db::connection con = result_db();
  db::transaction tx(con);
  claim_object_rows(con, list);
  // In a file of its own the run's rows are merged later: the merge learns
  // here that the object's rows go although none follow.
  if (!result_file_path.empty()) {
    con.exec(std::string("create table if not exists ") + emptied_objects_table + " (tabelle TEXT, objekt_id INTEGER)");
    con.exec(std::string("insert into ") + emptied_objects_table + " (tabelle, objekt_id) values (?, ?)",
             {list.table, list.objekt_id});
  }
  tx.commit();
  list.replace_rows = false;
}

void result_list_close(result_list& list) { result_list_flush(list); }

std::optional<long long> reconnect_result_table(result_list& list) {
  if (list.table.empty()) return std::nullopt;
  result_list_flush(list);
  auto n = result_db().query_value("select count(*) from " + db::quote_identifier(list.table));
  return n ? n->integer() : 0;
}

// ---- the day ------------------------------------------------------------------

namespace {

// "dd.mm" of a date (day and month of 1 to 99).
std::array<char, 5> day_month_chars(const calendar_date& date) {
  auto digit = [](int n) { return static_cast<char>('0' + n % 10); };
  return {digit(date.day / 10), digit(date.day), '.', digit(date.month / 10), digit(date.month)};
}

bool starts_with_day_month(std::string_view text, const calendar_date& date) {
  std::array<char, 5> ddmm = day_month_chars(date);
  return text.substr(0, 5) == std::string_view(ddmm.data(), ddmm.size());
}

}  // namespace

output_frequency current_output_frequency() {
  if (out_daily) return output_frequency::daily;
  if (out_pentade) return output_frequency::pentade;
  if (out_dekade) return output_frequency::dekade;
  if (out_monthly) return output_frequency::monthly;
  if (out_annual) return output_frequency::annual;
  return output_frequency::none;
}

std::string normalise_day_month(std::string_view text) {
  std::string t = trimmed(text);
  auto number = [&](std::size_t& pos, int& out) {
    std::size_t start = pos;
    out = 0;
    while (pos < t.size() && pos - start < 2 && t[pos] >= '0' && t[pos] <= '9') out = out * 10 + (t[pos++] - '0');
    return pos > start;
  };
  std::size_t pos = 0;
  int day = 0, month = 0;
  if (!number(pos, day) || pos >= t.size() || t[pos] != '.') return t;
  ++pos;
  if (!number(pos, month) || (pos < t.size() && t[pos] != '.')) return t;
  if (day < 1 || day > 31 || month < 1 || month > 12) return t;
  return std::string(day_month_chars({day, month, 0}).data(), 5);
}

// Called every simulated day: day and month are numbers here, and texts only
// where a rule is a text.
bool is_output_day(const output_day_rule& rule, int t, int climate_year, int management_year) {
  if (rule.risk_ana) return day_to_datestr(t, climate_year) == rule.simend;
  auto contains = [&](const std::string& day_month) {
    std::string key = normalise_day_month(day_month);
    std::array<char, 5> ddmm = day_month_chars(calendar_of_day(t, management_year));
    return !key.empty() && std::string_view(ddmm.data(), ddmm.size()).find(key) != std::string_view::npos;
  };
  if (rule.random_fert) return contains(trimmed(rule.yr_end).empty() ? rule.y_end : rule.yr_end);
  // The day of the month of the following day: 1 closes a month.
  auto next_day_in = [&](std::initializer_list<int> days) {
    int dd = calendar_of_day(t + 1, management_year).day;
    return std::find(days.begin(), days.end(), dd) != days.end();
  };
  switch (rule.frequency) {
    case output_frequency::none: return false;
    case output_frequency::daily: return true;
    case output_frequency::pentade: return next_day_in({1, 6, 11, 16, 21, 26});
    case output_frequency::dekade: return next_day_in({1, 11, 21});
    case output_frequency::monthly: return next_day_in({1});
    case output_frequency::annual: return contains(rule.y_end);
  }
  return false;
}

namespace {

// The row date of day t as numbers, by the rules of result_date_text;
// nothing when the day has no row date.
std::optional<calendar_date> row_day(int t, int climate_year, int management_year, bool monthly) {
  calendar_date d{31, 12, climate_year};
  if (t != 0) {
    const calendar_date in_management = calendar_of_day(t, management_year);
    const int climate_day = t == 366 && !is_leap_year(climate_year) ? 365 : t;
    d = {in_management.day, in_management.month, calendar_of_day(climate_day, climate_year).year};
  }
  if (monthly && d.day == 29 && !is_leap_year(climate_year)) d.day = 28;
  if (!db::is_valid_date(d.year, d.month, d.day)) {
    if (monthly && d.day == 29 && d.month == 2) d.day = 28;
    else return std::nullopt;
  }
  return d;
}

// n as `width` digits into `at`.
void put_digits(char* at, int n, int width) {
  for (int i = width - 1; i >= 0; --i, n /= 10) at[i] = static_cast<char>('0' + n % 10);
}

// "dd.mm.yyyy", or with `iso` "yyyy-mm-dd", of a valid date (year 1 to
// 9999), into the room the text already has.
void set_date_text(std::string& out, const calendar_date& d, bool iso) {
  const int width = iso ? 4 : 2;  // of the first part
  const char separator = iso ? '-' : '.';
  out.resize(10);
  put_digits(out.data(), iso ? d.year : d.day, width);
  out[width] = separator;
  put_digits(out.data() + width + 1, d.month, 2);
  out[width + 3] = separator;
  put_digits(out.data() + width + 4, iso ? d.day : d.year, 6 - width);
}

}  // namespace

std::optional<std::string> result_date_text(int t, int climate_year, int management_year, bool monthly) {
  if (climate_year < 1 || climate_year > 9998) {
    // Years of more or fewer than four digits: as the texts of the dates
    // make them, digit by digit.
    int y = climate_year + (t == 0 ? 1 : 0);
    std::string text = day_to_date(t, management_year).substr(0, 6) + day_to_datestr(t, y).substr(6, 4);
    if (monthly && text.starts_with("29") && !is_leap_year(climate_year)) text[1] = '8';
    if (!db::dmy_to_iso(text)) {
      if (monthly && text.starts_with("29.02")) text[1] = '8';
      else return std::nullopt;
    }
    return text;
  }
  std::optional<calendar_date> d = row_day(t, climate_year, management_year, monthly);
  if (!d) return std::nullopt;
  std::string text;
  set_date_text(text, *d, false);
  return text;
}

void write_results(result_list& list, int climate_year, int management_year, const Tsimparm& parms) {
  refresh_result_sources();
  if (!result_src.state) return;  // no simulation cycle, no day
  int t = result_src.state->ks.tag;
  output_frequency freq = current_output_frequency();
  // Kept from day to day: assigning the same short texts again allocates nothing.
  output_day_rule& rule = list.day_rule;
  rule.risk_ana = parms.risk_ana;
  rule.simend = parms.simend;
  rule.random_fert = parms.random_fert;
  rule.yr_end = list.yr_end;
  rule.frequency = freq;
  rule.y_end = y_end;
  // An output day's date, as text for the items and as the ISO text of its
  // rows, made from the day's numbers once for all items of the day.
  const std::string* date = nullptr;
  if (is_output_day(rule, t, climate_year, management_year)) {
    const bool monthly = freq == output_frequency::monthly;
    if (climate_year < 1 || climate_year > 9998) {
      if (std::optional<std::string> text = result_date_text(t, climate_year, management_year, monthly)) {
        list.row_date = *text;
        list.row_date_iso.clear();  // made by the first row
        date = &list.row_date;
      }
    } else if (std::optional<calendar_date> day = row_day(t, climate_year, management_year, monthly)) {
      set_date_text(list.row_date, *day, false);
      set_date_text(list.row_date_iso, *day, true);
      date = &list.row_date;
    }
  }

  // An output day without a date of its own folds into the next row like
  // any other day of that row's period.
  for (result_item* item : list.row_order) {
    item->take_value();
    item->accumulate();
    if (date) item->write_row(*date);
  }

  // Rows reach the table at every year end, on the run's last day, when the
  // run is about to end and whenever it may be held. The date text of the
  // day is built only on the day and month of the run's end.
  calendar_date today = calendar_of_day(t, management_year);
  bool year_end = today.day == 31 && today.month == 12;
  bool run_end = !year_end && starts_with_day_month(parms.simend, today) &&
                 day_to_date(t, management_year) == parms.simend;
  if (year_end || run_end || (date && parms.risk_ana) || run_abort || (up_calls.dialog_abort_set && up_calls.dialog_abort_set()) ||
      run_control.run_paused || run_control.step_mode)
    result_list_flush(list);
}
