#pragma once
// The end mark of a result file of its own (see set_result_file): what the
// run wrote, so that a merge can tell the file's rows from any others. It
// counts the result rows and their objects, names their first and last
// date, and carries a digest of every row the merge brings in: the result
// rows (id, date, result number, object, value), the objects whose run
// ended without rows, and the simulated values of measured-value rows.
// A file cut short, a row changed, or a mark copied from another file no
// longer agrees with it.
//
// The digest is the sum (modulo 2^64) of a 64-bit hash of each row, seeded
// by its table's name in capitals: so it does not depend on the order in
// which a merge reads the tables or the objects of a table, while each
// result row's id still ties it to its place.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace gorvo::platform {
class connection;
}

// The simulated values of measured-value rows that a run into a file of its
// own wrote there instead of the parameter database: `tabelle` is
// "gvo_msdat" (the row found by `ix`) or "gvo_mgdat" (by `row_id`).
inline constexpr const char* simulated_values_table = "gorvo_simulated_values";

class result_digest {
 public:
  // The rows of one table follow; `name` as the file has it.
  void begin_table(std::string_view name);
  void add_row(long long id, std::string_view datum, long long merkmal_id, long long objekt_id, double wert);
  // A row of the emptied objects or of the simulated values (with its rowid).
  void add_emptied(long long rowid, std::string_view table, long long objekt_id);
  void add_simulated(long long rowid, std::string_view table, std::string_view ix, long long row_id, double value);

  long long rows() const { return rows_; }
  long long objects() const { return static_cast<long long>(objects_.size()); }
  const std::string& first_date() const { return first_; }
  const std::string& last_date() const { return last_; }
  // 16 hexadecimal digits.
  std::string text() const;

 private:
  std::uint64_t sum_ = 0;
  std::uint64_t seed_ = 0;  // of the current table
  std::string table_;       // its name in capitals
  long long rows_ = 0;
  std::set<std::pair<std::string, long long>> objects_;
  std::optional<long long> last_object_;
  std::string first_, last_;
};

struct result_end_mark {
  long long rows = 0;
  long long objects = 0;
  std::string first_date, last_date;  // "" without rows
  std::string digest;
  long long status = 0;
};

// "6460 rows of 1 object from 2001-01-31 to 2030-12-31, digest 0f3c…".
std::string end_mark_text(const result_end_mark& m);
// The mark the digest makes, with the run's status.
result_end_mark end_mark_of(const result_digest& d, long long status);

// Reads every row of the file `con` holds, and writes its end mark (one
// row of `result_end_table`, an earlier mark replaced) with the run's end
// status, inside the caller's transaction.
void write_result_end_mark(const gorvo::platform::connection& con, int status);
