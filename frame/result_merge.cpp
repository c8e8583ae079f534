#include "frame/result_merge.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "frame/fed_table.h"
#include "frame/result_end_mark.h"
#include "frame/result_output.h"
#include "platform/db.h"
#include "platform/files.h"

namespace platform = gorvo::platform;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* result_columns[] = {"id", "datum", "merkmal_id", "objekt_id", "wert"};

platform::file_error refused(const std::string& file, const std::string& why) {
  return platform::file_error(file + ": " + why + "; nothing merged");
}

bool has_result_columns(const std::vector<std::string>& cols, std::string* missing) {
  for (const char* c : result_columns)
    if (std::find_if(cols.begin(), cols.end(), [&](const std::string& n) {
          return QString::compare(qs(n), c, Qt::CaseInsensitive) == 0;
        }) == cols.end()) {
      if (missing) *missing = c;
      return false;
    }
  return true;
}

// A file opened once for reading on SQLite's own API: checked, and its rows
// read by the hundred thousand, without a Qt value for each.
class source_file {
 public:
  explicit source_file(const std::string& file) : file_(file) {
    // One thread only reads it: no lock around every value read.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      // A failed open still hands back a handle, and a constructor that
      // throws runs no destructor.
      const std::string why = db_ ? sqlite3_errmsg(db_) : "no memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw refused(file_, "not a readable result file: " + why);
    }
  }
  ~source_file() {
    sqlite3_finalize(stmt_);
    sqlite3_close(db_);
  }
  source_file(const source_file&) = delete;
  source_file& operator=(const source_file&) = delete;

  // `what` names the step in the refusal: "cannot be read", or for the first
  // statements, which meet a file that is no database, "not a readable
  // result file".
  void prepare(const std::string& sql, const char* what = "cannot be read") {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) fail(what);
  }
  sqlite3_stmt* statement() const { return stmt_; }
  sqlite3* handle() const { return db_; }
  bool step(const char* what = "cannot be read") {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail(what);
    return false;
  }
  int type(int column) const { return sqlite3_column_type(stmt_, column); }
  long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string text(int column) const {
    const unsigned char* t = sqlite3_column_text(stmt_, column);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }
  [[noreturn]] void fail(const std::string& what) const {
    throw refused(file_, std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "no memory"));
  }

 private:
  std::string file_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// The result tables of a file, checked against the file itself and against
// the tables of `into` they go to; throws file_error naming the file. A file
// from elsewhere gets SQLite's integrity check first; the pool's own files
// are guarded by the digest of their end mark alone, which the merge checks
// against every row it copies.
std::vector<std::string> checked_result_tables(const platform::connection& into, source_file& src,
                                               const merge_source& f) {
  const std::string& file = f.path;
  if (!f.own_finished_run && !f.own_failed_run) {
    src.prepare("pragma integrity_check", "not a readable result file");
    if (!src.step("not a readable result file") || src.type(0) != SQLITE_TEXT || src.text(0) != "ok")
      throw refused(file, "the file is damaged (integrity check failed)");
  }
  std::vector<std::string> tables;
  src.prepare("select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by rowid",
              "not a readable result file");
  bool any = false;
  while (src.step("not a readable result file")) {
    any = true;
    const std::string name = src.text(0);
    if (QString::compare(qs(name), emptied_objects_table, Qt::CaseInsensitive) != 0 &&
        QString::compare(qs(name), result_end_table, Qt::CaseInsensitive) != 0 &&
        QString::compare(qs(name), simulated_values_table, Qt::CaseInsensitive) != 0)
      tables.push_back(name);
  }
  // A run's file holds its result table from the run's opening on.
  if (!any) throw refused(file, "the file holds no table, so it is no result file");
  for (const std::string& t : tables) {
    std::string quoted;
    try {
      quoted = platform::quote_identifier(t);
    } catch (const platform::db_error&) {
      throw refused(file, "table \"" + t + "\" is no result table name");
    }
    std::vector<std::string> columns;
    src.prepare("pragma table_info(" + quoted + ")");
    while (src.step()) columns.push_back(src.text(1));
    std::string missing;
    if (!has_result_columns(columns, &missing))
      throw refused(file, "table " + t + " has no column " + missing + ", so it holds no result rows");
    if (into.table_exists(t) && !has_result_columns(into.columns(t), nullptr))
      throw refused(file, "table " + t + " of the database is no result table, so no rows are merged into it");
  }
  return tables;
}

// The object id of a row, refusing the file where it is none: read as
// object 0 such a row would take that object's rows.
std::optional<std::string> object_problem(sqlite3_stmt* s, int column, const std::string& table) {
  switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER: return std::nullopt;
    case SQLITE_NULL: return "table " + table + " holds rows without an object id (objekt_id)";
    default: {
      const unsigned char* t = sqlite3_column_text(s, column);
      return "table " + table + " holds the object id \"" + (t ? reinterpret_cast<const char*>(t) : "") +
             "\", which is no whole number";
    }
  }
}

long long object_of_row(const source_file& src, int column, const std::string& file, const std::string& table) {
  if (std::optional<std::string> problem = object_problem(src.statement(), column, table)) throw refused(file, *problem);
  return src.integer(column);
}

// The objects of a table of a file, in the order of their first rows.
std::vector<long long> objects_of(source_file& src, const std::string& file, const std::string& table) {
  src.prepare("select objekt_id from " + platform::quote_identifier(table) + " group by objekt_id order by min(id)");
  std::vector<long long> out;
  while (src.step()) out.push_back(object_of_row(src, 0, file, table));
  return out;
}

// The object of the first and of the last row of a table, in the order of
// its ids (at no cost, without an index): the same whole number for a
// run's table, which then takes the short way; nothing for an empty table.
std::optional<std::pair<std::optional<long long>, std::optional<long long>>> end_objects(source_file& src,
                                                                                         const std::string& table) {
  const std::string q = platform::quote_identifier(table);
  std::optional<long long> ends[2];
  const char* orders[] = {"asc", "desc"};
  for (int i = 0; i < 2; ++i) {
    src.prepare("select objekt_id from " + q + " order by id " + orders[i] + " limit 1");
    if (!src.step()) return std::nullopt;
    if (src.type(0) == SQLITE_INTEGER) ends[i] = src.integer(0);
  }
  return std::make_pair(ends[0], ends[1]);
}

// The objects whose run in the file ended without rows, by table; a name
// that is no result table name refuses the file.
std::vector<std::pair<std::string, long long>> emptied_objects(source_file& src, const std::string& file,
                                                               result_digest& digest) {
  std::vector<std::pair<std::string, long long>> out;
  src.prepare(std::string("select name from sqlite_master where type = 'table' and name = '") + emptied_objects_table +
              "' collate nocase");
  if (!src.step()) return out;
  src.prepare(std::string("select tabelle, objekt_id, rowid from ") + emptied_objects_table + " order by rowid");
  while (src.step()) {
    const std::string table = src.type(0) == SQLITE_TEXT ? src.text(0) : std::string();
    bool plain = !table.empty();
    try {
      if (plain) platform::quote_identifier(table);
    } catch (const platform::db_error&) {
      plain = false;
    }
    if (!plain || src.type(1) != SQLITE_INTEGER)
      throw refused(file, std::string("table ") + emptied_objects_table + " holds a row that names no result table and object");
    out.emplace_back(table, src.integer(1));
    digest.add_emptied(src.integer(2), table, src.integer(1));
  }
  return out;
}

// The simulated values of measured-value rows the file's run wrote in
// place of the parameter database, in the order it wrote them.
std::vector<simulated_value> simulated_values(source_file& src, const std::string& file, result_digest& digest) {
  std::vector<simulated_value> out;
  src.prepare(std::string("select name from sqlite_master where type = 'table' and name = '") +
              simulated_values_table + "' collate nocase");
  if (!src.step()) return out;
  src.prepare(std::string("select rowid, tabelle, ix, row_id, s_wert from ") + simulated_values_table +
              " order by rowid");
  while (src.step()) {
    const std::string table = src.type(1) == SQLITE_TEXT ? src.text(1) : std::string();
    const bool patch = QString::compare(qs(table), "gvo_mgdat", Qt::CaseInsensitive) == 0;
    const int value_type = src.type(4);
    if ((!patch && QString::compare(qs(table), "gvo_msdat", Qt::CaseInsensitive) != 0) ||
        (value_type != SQLITE_FLOAT && value_type != SQLITE_INTEGER) ||
        (patch ? src.type(3) != SQLITE_INTEGER : src.type(2) != SQLITE_TEXT))
      throw refused(file, std::string("table ") + simulated_values_table +
                              " holds a row that names no measured value and its simulated value");
    const double value = sqlite3_column_double(src.statement(), 4);
    out.push_back({patch, src.text(2), src.integer(3), value});
    digest.add_simulated(src.integer(0), table, src.text(2), src.integer(3), value);
  }
  return out;
}

// "yyyy-mm-dd" of a day of the calendar, as a run writes a row's date.
bool is_result_date(const unsigned char* t, int n) {
  if (!t || n != 10 || t[4] != '-' || t[7] != '-') return false;
  int v[3] = {0, 0, 0};
  const int from[] = {0, 5, 8}, to[] = {4, 7, 10};
  for (int part = 0; part < 3; ++part)
    for (int i = from[part]; i < to[part]; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      v[part] = v[part] * 10 + (t[i] - '0');
    }
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = v[0], month = v[1], day = v[2];
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The rows of a file's table as a table of SQLite on the connection they go
// to, so that one insert statement copies them (frame/fed_table.h): each
// row is read once from the file, checked, added to the digest and handed
// on, without a copy of its own. The rows come from a statement on the file
// (id, object id, date, result number, value; in the order they go in). A
// row that is no result row ends the statement with an error; the feed
// keeps its text.
struct merge_rows_table {
  static constexpr const char* name = "gorvo_merge_rows";
  static constexpr const char* declaration = "create table x(datum, merkmal_id, objekt_id, wert, feed hidden)";
  static constexpr int source_column = 4;
  static constexpr const char* pointer_type = "gorvo_merge_rows_feed";
  struct source {
    sqlite3_stmt* rows = nullptr;
    sqlite3* file = nullptr;  // for its errors
    const std::string* table = nullptr;
    result_digest* digest = nullptr;
    std::optional<long long> only_object;          // every row of this object, else it stops
    const std::set<long long>* objects = nullptr;  // every row of one of these
    bool other_object = false;  // a row of another object than `only_object` stopped it
    std::optional<long long> last_id;
    std::string error;
  };
  using position = bool;  // at the end

  static int first(sqlite3_vtab_cursor& c, source& f, position& done) { return next(c, f, done); }

  // The next row of the file, checked and added to the digest.
  static int next(sqlite3_vtab_cursor& c, source& f, position& done) {
    sqlite3_stmt* s = f.rows;
    const int rc = sqlite3_step(s);
    done = rc == SQLITE_DONE;
    if (done) return SQLITE_OK;
    auto stop = [&](std::string why) {
      f.error = std::move(why);
      c.pVtab->zErrMsg = sqlite3_mprintf("%s", f.error.c_str());
      return SQLITE_ERROR;
    };
    if (rc != SQLITE_ROW) return stop(std::string("cannot be read: ") + sqlite3_errmsg(f.file));
    const std::string& table = *f.table;
    if (std::optional<std::string> problem = object_problem(s, 1, table)) return stop(*problem);
    const long long object = sqlite3_column_int64(s, 1);
    if (f.only_object && object != *f.only_object) {
      f.other_object = true;
      return stop("table " + table + " holds more than one object");
    }
    if (f.objects && !f.objects->contains(object))
      return stop("table " + table + " holds rows of other objects than it tells (the file is damaged)");
    const long long id = sqlite3_column_int64(s, 0);
    // A row's id is its place: the rows of an object go in in the order of
    // their ids.
    if (sqlite3_column_type(s, 0) != SQLITE_INTEGER || (f.only_object && f.last_id && id <= *f.last_id))
      return stop("table " + table + " holds its rows out of the order of their ids (the file is damaged)");
    f.last_id = id;
    const int date_type = sqlite3_column_type(s, 2), wert_type = sqlite3_column_type(s, 4);
    if (date_type != SQLITE_TEXT || sqlite3_column_type(s, 3) != SQLITE_INTEGER ||
        (wert_type != SQLITE_FLOAT && wert_type != SQLITE_INTEGER))
      return stop("table " + table + " holds a row of object " + std::to_string(object) +
                  " without a date, a result number or a value of the result layout");
    const unsigned char* date = sqlite3_column_text(s, 2);
    const int date_bytes = sqlite3_column_bytes(s, 2);
    if (!is_result_date(date, date_bytes))
      return stop("table " + table + " holds a row of object " + std::to_string(object) + " whose date \"" +
                  reinterpret_cast<const char*>(date) + "\" is no date of the form yyyy-mm-dd");
    const long long merkmal = sqlite3_column_int64(s, 3);
    if (merkmal < std::numeric_limits<int>::min() || merkmal > std::numeric_limits<int>::max())
      return stop("table " + table + " holds the result number " + std::to_string(merkmal) + ", which no result has");
    f.digest->add_row(id, std::string_view(reinterpret_cast<const char*>(date), static_cast<size_t>(date_bytes)),
                      merkmal, object, sqlite3_column_double(s, 4));
    return SQLITE_OK;
  }

  static bool at_end(const source&, const position& done) { return done; }

  static void column(const source& f, const position&, sqlite3_context* out, int col) {
    sqlite3_stmt* s = f.rows;
    switch (col) {
      // The file's text stays until its statement steps on, after the row
      // has gone in.
      case 0:
        sqlite3_result_text(out, reinterpret_cast<const char*>(sqlite3_column_text(s, 2)), sqlite3_column_bytes(s, 2),
                            SQLITE_STATIC);
        break;
      case 1: sqlite3_result_int(out, sqlite3_column_int(s, 3)); break;
      case 2: sqlite3_result_int64(out, sqlite3_column_int64(s, 1)); break;
      case 3: sqlite3_result_double(out, sqlite3_column_double(s, 4)); break;
      default: sqlite3_result_null(out); break;
    }
  }

  static sqlite3_int64 rowid(const source& f, const position&) { return sqlite3_column_int64(f.rows, 0); }
};

// Copies the rows `rows` reads from the file (see merge_rows_table) into
// the same table of `into` by one statement; returns the rows copied. A row
// that is no result row refuses the file; a row of another object than the
// one expected returns nothing, the rows before it copied.
std::optional<long long> copy_rows(const platform::connection& into, source_file& src, const std::string& file,
                                   const std::string& table, merge_rows_table::source& feed) {
  sqlite3* handle = result_sqlite_handle(into);
  if (fed_table<merge_rows_table>::register_on(handle, merge_rows_table::name) != SQLITE_OK)
    throw refused(file, std::string("cannot be merged: ") + sqlite3_errmsg(handle));
  const std::string sql = "insert into " + platform::quote_identifier(table) +
                          " (datum, merkmal_id, objekt_id, wert) select datum, merkmal_id, objekt_id, wert from " +
                          merge_rows_table::name + "(?1)";
  sqlite3_stmt* stmt = nullptr;
  feed.rows = src.statement();
  feed.file = src.handle();
  feed.table = &table;
  int rc = sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_pointer(stmt, 1, &feed, merge_rows_table::pointer_type, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  const std::string why = sqlite3_errmsg(handle);
  const int changes = sqlite3_changes(handle);
  sqlite3_finalize(stmt);
  if (rc == SQLITE_DONE) return changes;
  if (feed.other_object) return std::nullopt;
  if (!feed.error.empty()) throw refused(file, feed.error);
  throw refused(file, "its rows cannot be merged: " + why);
}

// Which file brought each object of each table (by the table's name in
// capitals, as SQLite tells table names apart), where a merge takes every
// object from one file only.
using object_files = std::map<std::pair<std::string, long long>, std::pair<size_t, std::string>>;

std::string upper_name(const std::string& table) { return QString::fromStdString(table).toUpper().toStdString(); }

// Notes that `file`, the merge's file number `n`, brings `id` of `table`;
// an object that an earlier file brought refuses the file, naming both.
void claim_object(object_files* claims, size_t n, const std::string& file, const std::string& table, long long id) {
  if (!claims) return;
  const auto [at, added] = claims->try_emplace({upper_name(table), id}, n, file);
  if (!added && at->second.first != n)
    throw refused(file, "object " + std::to_string(id) + " of table " + table + " is in " + at->second.second +
                            " too: one object's rows come from one file");
}

constexpr const char* no_end_mark_text =
    "the file has no end mark, so its run did not end (it was killed or still goes) and its rows may be a part only";

// The file's end mark: a run writes it with its last transaction, so a file
// without it is the file of a run that did not end (killed, or still going)
// and holds part of its rows at most.
result_end_mark end_mark(source_file& src, const merge_source& f) {
  src.prepare(std::string("select name from sqlite_master where type = 'table' and name = '") + result_end_table +
              "' collate nocase");
  if (!src.step()) throw refused(f.path, no_end_mark_text);
  std::vector<std::string> columns;
  src.prepare(std::string("pragma table_info(") + result_end_table + ")");
  while (src.step()) columns.push_back(src.text(1));
  if (std::find(columns.begin(), columns.end(), "digest") == columns.end())
    throw refused(f.path, "its end mark holds no digest of its rows (the mark of an older program), so they cannot be "
                          "told from others; run its line again");
  src.prepare(std::string("select rows, status, objects, first_date, last_date, digest from ") + result_end_table);
  std::optional<result_end_mark> mark;
  while (src.step()) {
    if (mark || src.type(0) != SQLITE_INTEGER || src.type(1) != SQLITE_INTEGER || src.type(2) != SQLITE_INTEGER ||
        src.type(3) != SQLITE_TEXT || src.type(4) != SQLITE_TEXT || src.type(5) != SQLITE_TEXT)
      throw refused(f.path, "the file's end mark is damaged");
    mark = result_end_mark{src.integer(0), src.integer(2), src.text(3), src.text(4), src.text(5), src.integer(1)};
  }
  if (!mark) throw refused(f.path, "the file's end mark is empty, so its run did not end");
  if (mark->status != 0 && !f.own_failed_run)
    throw refused(f.path, "its run ended with status " + std::to_string(mark->status) +
                              ", so its rows are not those of a whole run");
  return *mark;
}

// One table of a file into the same table of `into`, each object's rows in
// `into` replaced by the file's. A run's table holds one object: its rows
// go in the order of their ids, as they are stored. Otherwise each object
// goes after the other in the order of its first row.
long long merge_table(const platform::connection& into, source_file& src, const std::string& file,
                      const std::string& t, size_t n, object_files* claims, result_digest& digest) {
  create_result_table(into, t);
  const std::string q = platform::quote_identifier(t);
  const auto ends = end_objects(src, t);
  if (!ends) return 0;
  if (ends->first && ends->second && *ends->first == *ends->second) {
    const long long one = *ends->first;
    claim_object(claims, n, file, t, one);
    platform::transaction attempt(into);
    const result_digest before = digest;
    delete_object_rows(into, q, one);
    src.prepare("select id, objekt_id, datum, merkmal_id, wert from " + q + " order by id");
    merge_rows_table::source feed;
    feed.digest = &digest;
    feed.only_object = one;
    digest.begin_table(t);
    if (const std::optional<long long> copied = copy_rows(into, src, file, t, feed)) {
      attempt.commit();
      return *copied;
    }
    // Another object between the first and the last row: the long way.
    attempt.rollback();
    digest = before;
  }
  const std::vector<long long> ids = objects_of(src, file, t);
  const std::set<long long> objects(ids.begin(), ids.end());
  for (long long id : ids) {
    claim_object(claims, n, file, t, id);
    delete_object_rows(into, q, id);
  }
  src.prepare("select r.id, r.objekt_id, r.datum, r.merkmal_id, r.wert from " + q +
              " r join (select objekt_id as o, min(id) as first from " + q +
              " group by objekt_id) f on r.objekt_id = f.o order by f.first, r.id");
  merge_rows_table::source feed;
  feed.digest = &digest;
  feed.objects = &objects;
  digest.begin_table(t);
  return *copy_rows(into, src, file, t, feed);
}

// One file into `into`, inside the caller's transaction: checked, then each
// object's rows in `into` replaced by the file's, the digest of what went in
// compared with the file's end mark at the end.
long long merge_file(const platform::connection& into, const merge_source& f, size_t n, object_files* claims) {
  const std::string& file = f.path;
  const QFileInfo info(qs(file));
  if (!info.isFile()) throw refused(file, "no such file");
  // SQLite takes an empty file for an empty database; no run leaves one.
  if (info.size() == 0) throw refused(file, "the file is empty, so it is no result file");
  // A run that ends closes its file, which takes its journal away: a
  // journal left beside it is that of a write the run never finished.
  for (const char* journal : {"-journal", "-wal"})
    if (QFileInfo(qs(file + journal)).size() > 0) throw refused(file, no_end_mark_text);
  long long merged = 0;
  try {
    source_file src(file);
    const std::vector<std::string> tables = checked_result_tables(into, src, f);
    const result_end_mark marked = end_mark(src, f);
    result_digest digest;
    for (const auto& [t, id] : emptied_objects(src, file, digest)) {
      claim_object(claims, n, file, t, id);
      if (!into.table_exists(t)) continue;  // nothing to replace
      if (!has_result_columns(into.columns(t), nullptr))
        throw refused(file, "table " + t + " of the database is no result table, so no rows are merged into it");
      delete_object_rows(into, platform::quote_identifier(t), id);
    }
    for (const simulated_value& v : simulated_values(src, file, digest)) store_simulated_value(into, v);
    for (const std::string& t : tables) merged += merge_table(into, src, file, t, n, claims, digest);
    const result_end_mark found = end_mark_of(digest, marked.status);
    if (found.rows != marked.rows || found.objects != marked.objects || found.first_date != marked.first_date ||
        found.last_date != marked.last_date || found.digest != marked.digest)
      throw refused(file, "its end mark tells " + end_mark_text(marked) + ", the file holds " + end_mark_text(found) +
                              ": the mark is not that of these rows (copied from another file, or the file was "
                              "changed or damaged since its run)");
  } catch (const platform::db_error& e) {
    throw refused(file, e.what());
  }
  return merged;
}

// All files in one transaction: a file that fails, in its check or on the
// way, leaves the tables as they were before the first.
long long merge_files(const platform::connection& into, const std::vector<merge_source>& files, object_files* claims) {
  long long merged = 0;
  platform::transaction tx(into);
  for (size_t n = 0; n < files.size(); ++n) merged += merge_file(into, files[n], n, claims);
  tx.commit();
  return merged;
}

}  // namespace

long long merge_result_files(const platform::connection& into, const std::vector<std::string>& files) {
  std::vector<merge_source> sources;
  for (const std::string& f : files) sources.push_back({f, false});
  object_files claims;
  return merge_files(into, sources, &claims);
}

long long merge_own_result_files(const platform::connection& into, const std::vector<merge_source>& files) {
  return merge_files(into, files, nullptr);
}
