/*
 * Reads and writes dBASE tables through shapelib, adding its own checks on sizes, indexes and
 * number text. Opening first finds the real file and compares its header with its size, then hands
 * over to the library, whose file opening, error and number parsing hooks are replaced here. Two
 * thread-local strings link those hooks to the open or create call in progress. Reads and writes
 * pass through one check of record, field and write permission before the library is called, and
 * failures are thrown as dbase_error. A new table needs its fields before its first record, and
 * numbers are formatted and padded here so that their text doesn't depend on the locale.
 */
#include "platform/dbase.h"

#include "platform/files.h"
#include "platform/text.h"

#include <QString>

#include <shapefil.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace gorvo::platform {

namespace {

// The header holds the handle as void*, so code that includes it needs no shapefil.h; this casts
// it back.
DBFHandle h(void* p) { return static_cast<DBFHandle>(p); }

// The library opens "<base>.dbf" (then "<base>.DBF") whatever the caller's
// extension and case; the file actually meant is set here for the duration of
// one open or create call.
thread_local std::string target_file;
// The library's error hook gets nothing but a text, so the message waits here for the open or
// create call that reports it. Both calls clear it first, otherwise a failure without a message
// would show an older one.
thread_local std::string last_library_error;

std::string without_extension(const std::string& p) {
  size_t slash = p.rfind('/');
  size_t dot = p.rfind('.');
  // A dot counts only after the last slash: "a.b/c.dbf" gives "a.b/c", while "a.b/c" stays whole.
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? p.substr(0, dot) : p;
}

SAFile open_hook(const char* name, const char* mode) {
  std::string requested = normalise_path(name);
  std::string file = requested;
  // What remains after the stem is the extension with its dot, so this compares ".dbf" or ".DBF"
  // and leaves side files to the branch below.
  bool is_table = QString::fromStdString(requested.substr(without_extension(requested).size()))
                      .compare(QStringLiteral(".dbf"), Qt::CaseInsensitive) == 0;
  // With "Roads.Dbf" as target, a request for "Roads.dbf" has the same stem and is sent to the
  // target. The stems must match exactly, including case.
  if (!target_file.empty() && is_table && without_extension(requested) == without_extension(target_file)) {
    file = target_file;
  } else if (mode[0] == 'r') {
    if (auto found = find_existing(requested)) file = *found;
  }
  return reinterpret_cast<SAFile>(std::fopen(file.c_str(), mode));
}

void error_hook(const char* message) { last_library_error = message ? message : ""; }

// from_chars ignores the locale, so "1.5" is read alike where the decimal sign is a comma. Text it
// can't parse leaves v at 0.
double atof_hook(const char* text) {
  double v = 0;
  std::from_chars(text, text + std::strlen(text), v);
  return v;
}

// The defaults must be filled in first: they supply the hooks not replaced here, and would
// overwrite the three that are.
SAHooks hooks() {
  SAHooks k;
  SASetupDefaultHooks(&k);
  k.FOpen = open_hook;
  k.Error = error_hook;
  k.Atof = atof_hook;
  return k;
}

std::optional<double> parse_number(std::string t) {
  t = trimmed(t);
  // from_chars accepts a minus sign but no plus sign.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be used up, so "12 m" yields nothing instead of 12; a number out of
  // double's range yields nothing as well.
  if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

dbf_kind kind_of(char type) {
  switch (type) {
    case 'C': return dbf_kind::text;
    case 'N':
    case 'F': return dbf_kind::number;
    case 'L': return dbf_kind::logical;
    case 'D': return dbf_kind::date;
    default: return dbf_kind::other;
  }
}

std::uint64_t little_endian(const unsigned char* b, int n) {
  std::uint64_t v = 0;
  // Starts at the highest byte: 0x10 0x02 becomes 0x02, then 0x0210, which is 528.
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[i];
  return v;
}

// The library takes the header's record count at its word: a table that
// claims more records than it holds would be read as that many empty ones.
void check_sizes(const std::string& file) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(file, ec);
  if (ec) throw dbase_error("cannot open dBASE file " + file + ": " + ec.message());
  unsigned char head[32] = {};
  std::ifstream in(file, std::ios::binary);
  if (size < sizeof head || !in.read(reinterpret_cast<char*>(head), sizeof head))
    throw dbase_error("dBASE file " + file + " is too short for its header (" + std::to_string(size) + " bytes)");
  // The counts are held in 64 bits so that comparing them with the file size can't overflow.
  const std::uint64_t records = little_endian(head + 4, 4);
  const std::uint64_t header_length = little_endian(head + 8, 2);
  const std::uint64_t record_length = little_endian(head + 10, 2);
  // The smallest header is the 32 bytes read above plus one byte ending the field list. The upper
  // bound also keeps the subtraction below from wrapping around.
  if (header_length < sizeof head + 1 || header_length > size)
    throw dbase_error("dBASE file " + file + ": its header claims " + std::to_string(header_length) +
                      " bytes, the file holds " + std::to_string(size));
  // Must come before the division below.
  if (record_length < 1)
    throw dbase_error("dBASE file " + file + ": its header gives records of 0 bytes");
  // Division rounds down, so trailing bytes are tolerated: 1000 bytes with a header of 97 and
  // records of 20 leave 903 bytes, room for 45 records and 3 bytes over.
  const std::uint64_t room = (size - header_length) / record_length;
  if (records > room)
    throw dbase_error("dBASE file " + file + ": its header claims " + std::to_string(records) +
                      " records, the file holds " + std::to_string(room));
}

}  // namespace

dbase_file::dbase_file(void* handle, std::string path, bool writable)
    : handle_(handle), path_(std::move(path)), writable_(writable) {}

dbase_file::dbase_file(dbase_file&& o) noexcept
    : handle_(o.handle_), path_(std::move(o.path_)), writable_(o.writable_) {
  // Ownership moves with the handle; if both objects kept it, both destructors would close it.
  o.handle_ = nullptr;
}

dbase_file& dbase_file::operator=(dbase_file&& o) noexcept {
  // Without this test, assigning an object to itself would close its own table.
  if (this != &o) {
    close();
    handle_ = o.handle_;
    path_ = std::move(o.path_);
    writable_ = o.writable_;
    o.handle_ = nullptr;
  }
  return *this;
}

dbase_file::~dbase_file() { close(); }

void dbase_file::close() {
  if (handle_) DBFClose(h(handle_));
  // Makes a second call harmless, such as the destructor's after an explicit close, and is what
  // the other methods test to detect a closed file.
  handle_ = nullptr;
}

dbase_file dbase_file::open(std::string_view path, access mode) {
  std::optional<std::string> found = find_existing(path);
  if (!found) throw dbase_error("file " + std::string(path) + " not found ");
  check_sizes(*found);
  SAHooks k = hooks();
  target_file = *found;
  last_library_error.clear();
  DBFHandle d = DBFOpenLL(found->c_str(), mode == access::read ? "rb" : "rb+", &k);
  // Cleared before the result is tested, so the name doesn't outlive the call even when opening
  // fails.
  target_file.clear();
  if (!d) throw dbase_error("cannot open dBASE file " + *found + (last_library_error.empty() ? "" : ": " + last_library_error));
  return dbase_file(d, *found, mode == access::read_write);
}

dbase_file dbase_file::create(std::string_view path) {
  std::string target = resolve_case(path);
  SAHooks k = hooks();
  target_file = target;
  last_library_error.clear();
  DBFHandle d = DBFCreateLL(target.c_str(), "LDID/87", &k);
  target_file.clear();
  if (!d) throw dbase_error("cannot create dBASE file " + target + (last_library_error.empty() ? "" : ": " + last_library_error));
  return dbase_file(d, target, true);
}

int dbase_file::record_count() const {
  if (!handle_) throw dbase_error("dBASE file is closed");
  return DBFGetRecordCount(h(handle_));
}

int dbase_file::field_count() const {
  if (!handle_) throw dbase_error("dBASE file is closed");
  return DBFGetFieldCount(h(handle_));
}

dbf_field dbase_file::field(int index) const {
  // field_count() throws on a closed file, so the library calls below have a live handle.
  if (index < 0 || index >= field_count())
    throw dbase_error("no field " + std::to_string(index) + " in " + path_);
  char name[XBASE_FLDNAME_LEN_READ + 1] = {};
  dbf_field f;
  DBFGetFieldInfo(h(handle_), index, name, &f.width, &f.decimals);
  f.name = name;
  // The kind is derived from the native letter rather than from the library's own type, which
  // splits numbers into integers and doubles.
  f.type = DBFGetNativeFieldType(h(handle_), index);
  f.kind = kind_of(f.type);
  return f;
}

int dbase_file::field_index(std::string_view name) const {
  // Blanks around the wanted name are ignored; if two fields share a name, the lower index wins.
  QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed();
  for (int i = 0; i < field_count(); ++i)
    if (QString::fromStdString(field(i).name).compare(n, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

int dbase_file::checked_field(std::string_view name) const {
  int i = field_index(name);
  if (i < 0) throw dbase_error("no field " + std::string(name) + " in " + path_);
  return i;
}

void dbase_file::check(int record, int field, bool for_write) const {
  if (field < 0 || field >= field_count()) throw dbase_error("no field " + std::to_string(field) + " in " + path_);
  // Writing may address one record past the end, which appends it: with 5 records, reads accept 0
  // to 4 and writes 0 to 5.
  int limit = record_count() + (for_write ? 1 : 0);
  if (record < 0 || record >= limit) throw dbase_error("no record " + std::to_string(record) + " in " + path_);
  if (for_write && !writable_) throw dbase_error("dBASE file " + path_ + " is open for reading only");
}

int dbase_file::add_field(std::string_view name, dbf_kind kind, int width, int decimals) {
  if (!handle_ || !writable_) throw dbase_error("dBASE file " + path_ + " is not open for writing");
  if (name.empty() || name.size() > XBASE_FLDNAME_LEN_WRITE)
    throw dbase_error("invalid dBASE field name \"" + std::string(name) + "\"");
  char type = 'C';
  switch (kind) {
    case dbf_kind::text: type = 'C'; break;
    case dbf_kind::number: type = 'N'; break;
    // Logical and date fields override the caller's width and decimals, so the defaults of 0 pass
    // the range check below.
    case dbf_kind::logical: type = 'L', width = 1, decimals = 0; break;
    case dbf_kind::date: type = 'D', width = 8, decimals = 0; break;
    case dbf_kind::other: throw dbase_error("cannot add a field of kind other");
  }
  // Decimals need room for the point and one digit before it: width 8 allows at most 6.
  if (width < 1 || width > 254 || decimals < 0 || (decimals > 0 && decimals > width - 2))
    throw dbase_error("invalid width or decimals for dBASE field " + std::string(name));
  std::string n(name);
  int i = DBFAddNativeFieldType(h(handle_), n.c_str(), type, width, decimals);
  if (i < 0) throw dbase_error("cannot add field " + n + " to " + path_);
  return i;
}

int dbase_file::add_record() {
  if (!handle_ || !writable_) throw dbase_error("dBASE file " + path_ + " is not open for writing");
  int r = record_count();
  // Without fields the loop below would write nothing, and the returned index would name a record
  // that doesn't exist.
  if (field_count() == 0) throw dbase_error("a dBASE file needs fields before records");
  for (int f = 0; f < field_count(); ++f)
    if (!DBFWriteNULLAttribute(h(handle_), r, f)) throw dbase_error("cannot add a record to " + path_);
  return r;
}

bool dbase_file::is_null(int record, int field) const {
  check(record, field, false);
  return DBFIsAttributeNULL(h(handle_), record, field) != 0;
}

std::string dbase_file::read_string(int record, int field) const {
  if (is_null(record, field)) return {};
  const char* v = DBFReadStringAttribute(h(handle_), record, field);
  return trimmed(v ? v : "");
}

double dbase_file::read_double(int record, int field) const {
  if (is_null(record, field)) return 0.0;
  std::string text = read_string(record, field);
  // The unchanged text is kept for the error message; only the copy has its comma replaced. "3,25"
  // reads as 3.25, while a second comma stops the parse and throws.
  std::string t = text;
  if (field_kind(field) == dbf_kind::number) {
    size_t comma = t.find(',');
    if (comma != std::string::npos) t[comma] = '.';
  }
  std::optional<double> v = parse_number(t);
  if (!v) throw dbase_error(text + " in " + field_name(field) + " ist keine real-Zahl");
  return *v;
}

void dbase_file::write_double(int record, int field, double value) {
  check(record, field, true);
  dbf_field f = this->field(field);
  if (f.kind != dbf_kind::number) {
    if (f.kind != dbf_kind::text) throw dbase_error("field " + f.name + " takes no number");
    char buf[64];
    // Without a format, to_chars gives the shortest text that reads back as the same double: 0.1
    // becomes "0.1".
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return write_string(record, field, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  }
  // Infinity or NaN would otherwise be formatted as a short word that could pass the width test.
  if (!std::isfinite(value)) throw dbase_error("field " + f.name + ": a value that is not finite cannot be stored");
  char buf[400];
  // Fixed notation avoids exponents: 3.14159 with 2 decimals becomes "3.14", which write_string
  // pads to the field's width.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, f.decimals);
  if (r.ec != std::errc()) throw dbase_error("field " + f.name + ": value cannot be written");
  write_string(record, field, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

void dbase_file::write_string(int record, int field, std::string_view value) {
  check(record, field, true);
  dbf_field f = this->field(field);
  std::string v(value);
  int ok = 0;
  if (f.kind == dbf_kind::text) {
    if (static_cast<int>(v.size()) > f.width) {
      // Steps back while the first byte dropped continues a character: "abcdé" takes 6 bytes, so
      // at width 5 the cut moves to 4 and "abcd" is stored.
      size_t cut = static_cast<size_t>(f.width);
      while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;  // keep whole UTF-8 characters
      v.resize(cut);
    }
    ok = DBFWriteStringAttribute(h(handle_), record, field, v.c_str());
  } else {
    if (f.kind == dbf_kind::number) v = trimmed(v);
    // Only text fields are shortened; a number that lost digits would be a different value.
    if (static_cast<int>(v.size()) > f.width)
      throw dbase_error("\"" + v + "\" does not fit into field " + f.name + " (width " + std::to_string(f.width) + ")");
    // Relies on the width test above, as the unsigned difference would wrap for longer text.
    if (f.kind == dbf_kind::number) v.insert(0, static_cast<size_t>(f.width) - v.size(), ' ');
    ok = DBFWriteAttributeDirectly(h(handle_), record, field, v.data());
  }
  if (!ok) throw dbase_error("cannot write field " + f.name + " of " + path_);
}

void dbase_file::write_null(int record, int field) {
  check(record, field, true);
  if (!DBFWriteNULLAttribute(h(handle_), record, field)) throw dbase_error("cannot write field of " + path_);
}

std::vector<std::string> dbase_file::distinct_values(std::string_view field) const {
  const int f = checked_field(field);
  std::vector<std::string> out;
  for (int r = 0; r < record_count(); ++r) {
    std::string v = read_string(r, f);
    // The linear search keeps first-seen order but compares against each value found so far, so it
    // suits fields with few distinct values. NULL fields count as "".
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(std::move(v));
  }
  return out;
}

int dbase_file::find_record(std::string_view field, double value) const {
  const int f = checked_field(field);
  for (int r = 0; r < record_count(); ++r) {
    // read_string turns NULL into "" and read_double into 0; skipping it here keeps a search for 0
    // from matching empty fields.
    if (is_null(r, f)) continue;
    std::string t = read_string(r, f);
    if (field_kind(f) == dbf_kind::number)
      if (size_t comma = t.find(','); comma != std::string::npos) t[comma] = '.';
    // The comparison is exact: a stored "0.30" matches 0.3 but not the sum 0.1 + 0.2. Parsing here
    // instead of calling read_double lets unreadable text be skipped rather than throw.
    if (std::optional<double> v = parse_number(t); v && *v == value) return r;
  }
  return -1;
}

// The overloads by name look the field up on each call and throw if it is unknown, so -1 never
// reaches the indexed versions. Loops over many records do better to fetch the index once.
bool dbase_file::is_null(int record, std::string_view field) const { return is_null(record, checked_field(field)); }
std::string dbase_file::read_string(int record, std::string_view field) const {
  return read_string(record, checked_field(field));
}
double dbase_file::read_double(int record, std::string_view field) const {
  return read_double(record, checked_field(field));
}
void dbase_file::write_double(int record, std::string_view field, double value) {
  write_double(record, checked_field(field), value);
}
void dbase_file::write_string(int record, std::string_view field, std::string_view value) {
  write_string(record, checked_field(field), value);
}

}  // namespace gorvo::platform
