/*
 * Condenses the content of a result file into one summary row and stores that row in the file
 * itself. write_result_end_mark walks the tables through reader, which streams rows from SQLite,
 * and feeds each row to a result_digest. The digest hashes every row separately and adds the
 * hashes up, while result rows also update the counts and the date range. begin_table has to come
 * before the add_row calls of a table, because it sets the seed and name they use; add_emptied and
 * add_simulated carry their own seeds.
 */
#include "frame/result_end_mark.h"

#include <sqlite3.h>
#include <strings.h>

#include <cstring>
#include <vector>

#include "frame/result_output.h"
#include "platform/db.h"

namespace db = gorvo::platform;

namespace {

constexpr std::uint64_t fnv_offset = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnv_prime = 0x100000001b3ull;

// Chains on from h, so one hash can run over several fields. With n = 0 it returns h unchanged and
// never touches data, which may then be null.
std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * fnv_prime;
  return h;
}

// Feeds eight bytes, lowest first, whatever the machine's byte order: 258 goes in as 2, 1 and six
// zeros.
std::uint64_t fnv_int(std::uint64_t h, long long v) {
  auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i, u >>= 8) h = (h ^ (u & 0xff)) * fnv_prime;
  return h;
}

// A text with its length first, so that two texts side by side cannot
// pass for two others.
std::uint64_t fnv_text(std::uint64_t h, std::string_view s) {
  return fnv(fnv_int(h, static_cast<long long>(s.size())), s.data(), s.size());
}

// Hashes the bit pattern without rounding, so 0.0 and -0.0 give different hashes.
std::uint64_t fnv_real(std::uint64_t h, double v) {
  long long bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return fnv_int(h, bits);
}

// Spreads the bits of a row's hash over the whole word before the sum, so
// that the sum of many rows keeps what each row changes.
std::uint64_t spread(std::uint64_t h) {
  // Each step can be undone, so two different hashes never become equal here.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

std::string capitals(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Starting from the table's name makes the same row count differently in two tables.
std::uint64_t seed_of(std::string_view table_in_capitals) { return fnv_text(fnv_offset, table_in_capitals); }

}  // namespace

void result_digest::begin_table(std::string_view name) {
  table_ = capitals(name);
  seed_ = seed_of(table_);
  // Without this reset, a table starting with the object id that ended the previous one would not
  // enter that object under its own name.
  last_object_.reset();
}

void result_digest::add_row(long long id, std::string_view datum, long long merkmal_id, long long objekt_id,
                            double wert) {
  std::uint64_t h = fnv_int(seed_, id);
  h = fnv_text(h, datum);
  h = fnv_int(h, merkmal_id);
  h = fnv_int(h, objekt_id);
  // Adding makes the order of rows irrelevant, and two equal hashes do not cancel out as they
  // would with xor.
  sum_ += spread(fnv_real(h, wert));
  ++rows_;
  // Skips the insertion while the object stays the same: ids 7, 7, 8, 7 insert three times, not
  // four.
  if (!last_object_ || *last_object_ != objekt_id) {
    objects_.emplace(table_, objekt_id);
    last_object_ = objekt_id;
  }
  // Dates are compared as text, and an empty first_ means that none has been taken yet.
  if (first_.empty() || datum < first_) first_.assign(datum);
  if (last_.empty() || datum > last_) last_.assign(datum);
}

void result_digest::add_emptied(long long rowid, std::string_view table, long long objekt_id) {
  // Changes only the digest; row count, objects and dates stay as they are.
  std::uint64_t h = fnv_int(seed_of(capitals(emptied_objects_table)), rowid);
  h = fnv_text(h, capitals(table));
  sum_ += spread(fnv_int(h, objekt_id));
}

void result_digest::add_simulated(long long rowid, std::string_view table, std::string_view ix, long long row_id,
                                  double value) {
  std::uint64_t h = fnv_int(seed_of(capitals(simulated_values_table)), rowid);
  h = fnv_text(h, capitals(table));
  h = fnv_text(h, ix);
  h = fnv_int(h, row_id);
  sum_ += spread(fnv_real(h, value));
}

std::string result_digest::text() const {
  static const char hex[] = "0123456789abcdef";
  std::string out(16, '0');
  std::uint64_t v = sum_;
  // Fills from the right and keeps leading zeros: a sum of 0x2f gives fourteen zeros and "2f".
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = hex[v & 15];
  return out;
}

result_end_mark end_mark_of(const result_digest& d, long long status) {
  return {d.rows(), d.objects(), d.first_date(), d.last_date(), d.text(), status};
}

std::string end_mark_text(const result_end_mark& m) {
  std::string text = std::to_string(m.rows) + (m.rows == 1 ? " row" : " rows") + " of " + std::to_string(m.objects) +
                     (m.objects == 1 ? " object" : " objects");
  if (!m.first_date.empty()) text += " from " + m.first_date + " to " + m.last_date;
  return text + ", digest " + m.digest;
}

namespace {

// Statements on the file's own handle: a Qt query would wrap every value
// of every row.
class reader {
 public:
  reader(sqlite3* handle, const std::string& sql) : handle_(handle) {
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) fail(sql);
  }
  ~reader() { sqlite3_finalize(stmt_); }
  reader(const reader&) = delete;
  reader& operator=(const reader&) = delete;
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail(sqlite3_sql(stmt_));
    return false;
  }
  long long integer(int c) const { return sqlite3_column_int64(stmt_, c); }
  double real(int c) const { return sqlite3_column_double(stmt_, c); }
  // The view points into SQLite's memory and holds only until the next step or the end of the
  // reader, so callers use or copy it at once. NULL gives an empty text.
  std::string_view text(int c) const {
    const unsigned char* t = sqlite3_column_text(stmt_, c);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c)))
             : std::string_view();
  }

 private:
  [[noreturn]] void fail(const std::string& sql) {
    // The message is copied before finalizing can change it. A throwing constructor runs no
    // destructor, so the statement is released here; the null pointer keeps the destructor from
    // releasing it again after a failed step.
    const std::string why = sqlite3_errmsg(handle_);
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw db::db_error("the end mark of the result file cannot be made", why, sql);
  }
  sqlite3* handle_;
  sqlite3_stmt* stmt_ = nullptr;
};

bool named(const std::string& name, const char* table) { return strcasecmp(name.c_str(), table) == 0; }

}  // namespace

void write_result_end_mark(const db::connection& con, int status) {
  sqlite3* handle = result_sqlite_handle(con);
  result_digest digest;
  std::vector<std::string> tables;
  {
    reader c(handle, "select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by rowid");
    while (c.step()) tables.emplace_back(c.text(0));
  }
  for (const std::string& t : tables) {
    const std::string q = db::quote_identifier(t);
    // An earlier end mark stays out of the digest, so marking an unchanged file again gives the
    // same digest.
    if (named(t, result_end_table)) continue;
    if (named(t, emptied_objects_table)) {
      reader c(handle, "select rowid, tabelle, objekt_id from " + q);
      while (c.step()) digest.add_emptied(c.integer(0), c.text(1), c.integer(2));
    } else if (named(t, simulated_values_table)) {
      reader c(handle, "select rowid, tabelle, ix, row_id, s_wert from " + q);
      while (c.step()) digest.add_simulated(c.integer(0), c.text(1), c.text(2), c.integer(3), c.real(4));
    } else {
      // Any other table is taken for a result table; one lacking these columns ends in db_error.
      digest.begin_table(t);
      reader c(handle, "select id, datum, merkmal_id, objekt_id, wert from " + q + " order by id");
      while (c.step()) digest.add_row(c.integer(0), c.text(1), c.integer(2), c.integer(3), c.real(4));
    }
  }
  // The status is stored but not hashed.
  const result_end_mark m = end_mark_of(digest, status);
  con.exec(std::string("drop table if exists ") + result_end_table);
  con.exec(std::string("create table ") + result_end_table +
           " (rows INTEGER, status INTEGER, objects INTEGER, first_date TEXT, last_date TEXT, digest TEXT)");
  con.exec(std::string("insert into ") + result_end_table +
               " (rows, status, objects, first_date, last_date, digest) values (?, ?, ?, ?, ?, ?)",
           {m.rows, m.status, m.objects, m.first_date, m.last_date, m.digest});
}
