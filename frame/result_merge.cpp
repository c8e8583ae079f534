#include "frame/result_merge.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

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

// A result file to merge, and how far it is trusted: a file that the pool's
// own worker wrote and ended with status 0 needs only SQLite's quick check,
// which leaves out the comparison of every index with its table (three
// quarters of the full check's reading); a file from anywhere else, or of a
// run that failed, gets the full integrity check.
// A file's end mark says how its run ended; only the pool's own file of a
// run that failed may carry another status than 0 (its rows go in, as a
// failed run one after the other leaves its rows).

// A file opened once for reading on SQLite's own API: checked, and its rows
// read by the hundred thousand, without a Qt value for each.
class source_file {
 public:
  explicit source_file(const std::string& file) : file_(file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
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
// the tables of `into` they go to; throws file_error naming the file.
std::vector<std::string> checked_result_tables(const platform::connection& into, source_file& src,
                                               const merge_source& f) {
  const std::string& file = f.path;
  src.prepare(f.own_finished_run ? "pragma quick_check" : "pragma integrity_check", "not a readable result file");
  if (!src.step("not a readable result file") || src.type(0) != SQLITE_TEXT || src.text(0) != "ok")
    throw refused(file, f.own_finished_run ? "the file is damaged (quick check failed)"
                                           : "the file is damaged (integrity check failed)");
  std::vector<std::string> tables;
  src.prepare("select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by rowid");
  bool any = false;
  while (src.step()) {
    any = true;
    if (QString::compare(qs(src.text(0)), emptied_objects_table, Qt::CaseInsensitive) != 0 &&
        QString::compare(qs(src.text(0)), result_end_table, Qt::CaseInsensitive) != 0)
      tables.push_back(src.text(0));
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
long long object_of_row(const source_file& src, int column, const std::string& file, const std::string& table) {
  switch (src.type(column)) {
    case SQLITE_INTEGER: return src.integer(column);
    case SQLITE_NULL: throw refused(file, "table " + table + " holds rows without an object id (objekt_id)");
    default:
      throw refused(file, "table " + table + " holds the object id \"" + src.text(column) + "\", which is no whole number");
  }
}

// The objects of a table of a file, in the order of their first rows.
std::vector<long long> objects_of(source_file& src, const std::string& file, const std::string& table) {
  src.prepare("select objekt_id from " + platform::quote_identifier(table) + " group by objekt_id order by min(id)");
  std::vector<long long> out;
  while (src.step()) out.push_back(object_of_row(src, 0, file, table));
  return out;
}

// The one object of a table whose rows all have that whole-number id, as
// its lowest and highest ids tell (through the table's index where it has
// one, so at no cost); nothing for an empty table or one of several objects
// or of odd ids, which take the way of `objects_of`.
std::optional<long long> single_object(source_file& src, const std::string& table) {
  const std::string q = platform::quote_identifier(table);
  std::optional<long long> ends[2];
  const char* orders[] = {"asc", "desc"};
  for (int i = 0; i < 2; ++i) {
    src.prepare("select objekt_id from " + q + " order by objekt_id " + orders[i] + " limit 1");
    if (!src.step() || src.type(0) != SQLITE_INTEGER) return std::nullopt;
    ends[i] = src.integer(0);
  }
  if (*ends[0] != *ends[1]) return std::nullopt;
  return ends[0];
}

// The objects whose run in the file ended without rows, by table; a name
// that is no result table name refuses the file.
std::vector<std::pair<std::string, long long>> emptied_objects(source_file& src, const std::string& file) {
  std::vector<std::pair<std::string, long long>> out;
  src.prepare(std::string("select name from sqlite_master where type = 'table' and name = '") + emptied_objects_table +
              "' collate nocase");
  if (!src.step()) return out;
  src.prepare(std::string("select tabelle, objekt_id from ") + emptied_objects_table + " order by rowid");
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

// Rows of one object go into the database in parts of this many, so that a
// long daily run is never held in memory at once.
constexpr size_t merge_part = 100000;

// The object's rows, read by the prepared statement (object id, date,
// result number, value; in their order), into the same table of `into`; a
// row that is no result row of the object refuses the file.
long long merge_object_rows(const platform::connection& into, source_file& src, const std::string& file,
                            const std::string& table, long long id) {
  long long merged = 0;
  std::vector<result_row> rows;
  auto write = [&] {
    insert_result_rows(into, table, rows, id);
    merged += static_cast<long long>(rows.size());
    rows.clear();
  };
  sqlite3_stmt* s = src.statement();
  while (src.step()) {
    if (object_of_row(src, 0, file, table) != id)
      throw refused(file, "table " + table + " holds rows of other objects than its index tells (the file is damaged)");
    const int date_type = sqlite3_column_type(s, 1), wert_type = sqlite3_column_type(s, 3);
    if (date_type != SQLITE_TEXT || sqlite3_column_type(s, 2) != SQLITE_INTEGER ||
        (wert_type != SQLITE_FLOAT && wert_type != SQLITE_INTEGER))
      throw refused(file, "table " + table + " holds a row of object " + std::to_string(id) +
                              " without a date, a result number or a value of the result layout");
    const unsigned char* date = sqlite3_column_text(s, 1);
    if (!is_result_date(date, sqlite3_column_bytes(s, 1)))
      throw refused(file, "table " + table + " holds a row of object " + std::to_string(id) + " whose date \"" +
                              src.text(1) + "\" is no date of the form yyyy-mm-dd");
    const long long merkmal = sqlite3_column_int64(s, 2);
    if (merkmal < std::numeric_limits<int>::min() || merkmal > std::numeric_limits<int>::max())
      throw refused(file, "table " + table + " holds the result number " + std::to_string(merkmal) +
                              ", which no result has");
    rows.push_back({reinterpret_cast<const char*>(date), static_cast<int>(merkmal), sqlite3_column_double(s, 3)});
    if (rows.size() == merge_part) write();
  }
  if (!rows.empty()) write();
  return merged;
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

// The rows the file's end mark counts: a run writes the mark with its last
// transaction, so a file without it is the file of a run that did not end
// (killed, or still going) and holds part of its rows at most.
long long marked_rows(source_file& src, const merge_source& f) {
  src.prepare(std::string("select name from sqlite_master where type = 'table' and name = '") + result_end_table +
              "' collate nocase");
  if (!src.step()) throw refused(f.path, no_end_mark_text);
  src.prepare(std::string("select rows, status from ") + result_end_table);
  std::optional<std::pair<long long, long long>> mark;
  while (src.step()) {
    if (mark || src.type(0) != SQLITE_INTEGER || src.type(1) != SQLITE_INTEGER)
      throw refused(f.path, "the file's end mark is damaged");
    mark = {{src.integer(0), src.integer(1)}};
  }
  if (!mark) throw refused(f.path, "the file's end mark is empty, so its run did not end");
  if (mark->second != 0 && !f.own_failed_run)
    throw refused(f.path, "its run ended with status " + std::to_string(mark->second) +
                              ", so its rows are not those of a whole run");
  return mark->first;
}

// One file into `into`, inside the caller's transaction: checked, then each
// object's rows in `into` replaced by the file's.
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
    const long long marked = marked_rows(src, f);
    for (const auto& [t, id] : emptied_objects(src, file)) {
      claim_object(claims, n, file, t, id);
      if (!into.table_exists(t)) continue;  // nothing to replace
      if (!has_result_columns(into.columns(t), nullptr))
        throw refused(file, "table " + t + " of the database is no result table, so no rows are merged into it");
      delete_object_rows(into, platform::quote_identifier(t), id);
    }
    for (const std::string& t : tables) {
      create_result_table(into, t);
      const std::string q = platform::quote_identifier(t);
      // A run's file holds one object: its rows are read in the order of
      // the table itself, without a search or a sort.
      if (const std::optional<long long> one = single_object(src, t)) {
        claim_object(claims, n, file, t, *one);
        delete_object_rows(into, q, *one);
        src.prepare("select objekt_id, datum, merkmal_id, wert from " + q + " order by id");
        merged += merge_object_rows(into, src, file, t, *one);
        continue;
      }
      for (long long id : objects_of(src, file, t)) {
        claim_object(claims, n, file, t, id);
        delete_object_rows(into, q, id);
        src.prepare("select objekt_id, datum, merkmal_id, wert from " + q + " where objekt_id = ? order by id");
        sqlite3_bind_int64(src.statement(), 1, id);
        merged += merge_object_rows(into, src, file, t, id);
      }
    }
    if (merged != marked)
      throw refused(file, "its end mark counts " + std::to_string(marked) + " rows, the file holds " +
                              std::to_string(merged));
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
