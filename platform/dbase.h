// dBASE (.dbf) files: reading and writing records field by field. Records and
// fields are counted from 0. Field names match without regard to case; so does
// the file name when a file is opened.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gorvo::platform {

class dbase_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Field kinds with the numbers the parameter-file reader reports.
enum class dbf_kind { date = 0, text = 1, number = 2, logical = 3, other = 4 };

struct dbf_field {
  std::string name;
  dbf_kind kind = dbf_kind::other;
  char type = ' ';  // the file's own letter: C, N, F, L, D, M ...
  int width = 0;
  int decimals = 0;
};

class dbase_file {
 public:
  enum class access { read, read_write };

  // A missing file throws dbase_error "file <path> not found "; a file whose
  // header claims more records or header bytes than the file holds throws
  // dbase_error naming the file, before any record is read.
  static dbase_file open(std::string_view path, access mode = access::read);
  // A new, empty file (an existing one is replaced); add fields, then records.
  static dbase_file create(std::string_view path);

  dbase_file(dbase_file&& o) noexcept;
  dbase_file& operator=(dbase_file&& o) noexcept;
  dbase_file(const dbase_file&) = delete;
  dbase_file& operator=(const dbase_file&) = delete;
  ~dbase_file();
  void close();  // writes everything out
  bool is_open() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }

  int record_count() const;
  int field_count() const;
  dbf_field field(int index) const;
  std::string field_name(int index) const { return field(index).name; }
  dbf_kind field_kind(int index) const { return field(index).kind; }
  int field_index(std::string_view name) const;  // -1 when there is no such field

  // Text fields take `width` characters; number fields `width` characters with
  // `decimals` of them after the point; logical and date fields have their
  // fixed widths. Names have at most 10 characters.
  int add_field(std::string_view name, dbf_kind kind, int width = 0, int decimals = 0);
  int add_record();  // appends an empty record; returns its index

  bool is_null(int record, int field) const;
  bool is_null(int record, std::string_view field) const;
  // The field's text without surrounding blanks; NULL gives "". Dates are the
  // stored "yyyymmdd".
  std::string read_string(int record, int field) const;
  std::string read_string(int record, std::string_view field) const;
  // NULL gives 0. In a number field the first "," counts as "."; any other
  // text that is no number throws dbase_error.
  double read_double(int record, int field) const;
  double read_double(int record, std::string_view field) const;

  // A number field gets the value with its decimals, right-aligned; a value
  // that does not fit, or is not finite, throws. A text field gets the number
  // as text. Writing to record_count() appends a record.
  void write_double(int record, int field, double value);
  void write_double(int record, std::string_view field, double value);
  // Text longer than the field is cut to its width (as dBASE does); in a
  // number field the text is right-aligned and must fit.
  void write_string(int record, int field, std::string_view value);
  void write_string(int record, std::string_view field, std::string_view value);
  void write_null(int record, int field);

  // The distinct texts of a field (as read_string gives them), in the order
  // of their first record.
  std::vector<std::string> distinct_values(std::string_view field) const;
  // The first record whose number in `field` equals `value`; -1 when none
  // does. Records whose field holds no number are passed over.
  int find_record(std::string_view field, double value) const;

 private:
  dbase_file(void* handle, std::string path, bool writable);
  int checked_field(std::string_view name) const;
  void check(int record, int field, bool for_write) const;
  void* handle_ = nullptr;
  std::string path_;
  bool writable_ = false;
};

}  // namespace gorvo::platform
