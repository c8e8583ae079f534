#include "frame/status_catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"

namespace fs = std::filesystem;

int stc_recno = 0;
int stc_prev = 0;
int stc_next = 0;

namespace {

constexpr std::streamoff record_bytes = static_cast<std::streamoff>(stc_record_size);

[[noreturn]] void io_failure(const std::string& file, const char* what) {
  throw std::system_error(std::make_error_code(std::errc::io_error),
                          "status catalogue " + file + ": " + what);
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Catalogue names come from data-set names that may differ in case from the
// file on disk ("S__DEMO_.stc" for data set "demo_"): an existing file is
// found without regard to the case of its own name.
std::string existing_file(const std::string& file) {
  std::error_code ec;
  if (fs::exists(file, ec)) return file;
  fs::path p(file);
  fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  std::string want = p.filename().string();
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (same_ignoring_case(entry.path().filename().string(), want))
      return p.parent_path().empty() ? entry.path().filename().string() : entry.path().string();
  }
  return file;
}

// The catalogue file of `name`, ended with fatal error 1 when it is missing.
std::string catalogue_file(const std::string& name) {
  std::string file = existing_file(stc_file_name(name));
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    subtext = file;
    fatal_error(1);
  }
  return file;
}

std::ifstream open_for_reading(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  if (!f) io_failure(file, "cannot be opened for reading");
  return f;
}

int record_count(std::istream& f, const std::string& file) {
  f.seekg(0, std::ios::end);
  std::streamoff size = f.tellg();
  if (size < 0) io_failure(file, "size unknown");
  return static_cast<int>(std::min<std::streamoff>(size / record_bytes, INT_MAX));
}

struct record {
  int prev = -1;
  int next = -1;
  statrec state;
};

void put_i32(std::uint8_t* at, int v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

int get_i32(const std::uint8_t* at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return static_cast<int>(u);
}

record read_record(std::istream& f, int n, const std::string& file) {
  std::array<std::uint8_t, stc_record_size> buf;
  f.clear();
  f.seekg(record_bytes * n);
  f.read(reinterpret_cast<char*>(buf.data()), record_bytes);
  if (!f) io_failure(file, "read failed");
  record r;
  r.prev = get_i32(buf.data());
  r.next = get_i32(buf.data() + 4);
  decode_statrec(std::span<const std::uint8_t, statrec_size>(buf.data() + 8, statrec_size), r.state);
  return r;
}

void write_record(std::ostream& f, int n, int prev, int next, const statrec& s, const std::string& file) {
  std::array<std::uint8_t, stc_record_size> buf;
  put_i32(buf.data(), prev);
  put_i32(buf.data() + 4, next);
  encode_statrec(s, std::span<std::uint8_t, statrec_size>(buf.data() + 8, statrec_size));
  f.seekp(record_bytes * n);
  f.write(reinterpret_cast<const char*>(buf.data()), record_bytes);
  if (!f) io_failure(file, "write failed");
}

// Walks records 1.. in file order and hands each record with prev = -1 to
// `start`, every other one to `follow` with the first chain of its name that
// expects this record number (or skips it).
template <class Chain, class Start, class Follow>
void assign_records(const std::string& name, std::vector<Chain>& chains, Start start, Follow follow) {
  std::string file = catalogue_file(name);
  std::ifstream f = open_for_reading(file);
  int n = record_count(f, file);
  for (int i = 1; i < n; ++i) {
    record r = read_record(f, i, file);
    if (r.prev == -1) {
      chains.push_back(start(i, r));
      continue;
    }
    std::string key = r.state.schlag.str();
    for (auto& c : chains) {
      if (c.name == key && c.expect_next == i) {
        follow(c, i, r);
        break;
      }
    }
  }
}

}  // namespace

std::string stc_file_name(const std::string& name) {
  std::size_t sep = name.find_last_of("/\\");
  std::size_t last = sep == std::string::npos ? 0 : sep + 1;
  if (name.find('.', last) == std::string::npos) return name + ".stc";
  return name;
}

std::string stc_index_name(const std::string& name) {
  fs::path dir = fs::path(stc_file_name(name)).parent_path();
  return (dir / "CATALOG.$$$").string();
}

void stc_create(const std::string& name) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  if (!f) io_failure(name, "cannot be created");
  write_record(f, 0, -1, -1, statrec{}, name);
  f.close();
  if (!f) io_failure(name, "write failed");
}

void stc_open(std::fstream& f, const std::string& name) {
  std::string file = catalogue_file(name);
  f.open(file, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) io_failure(file, "cannot be opened for writing");
}

int stc_size(const std::string& name) {
  std::string file = catalogue_file(name);
  std::ifstream f = open_for_reading(file);
  return record_count(f, file);
}

statrec stc_read(const std::string& name, int recno) {
  std::string file = catalogue_file(name);
  std::ifstream f = open_for_reading(file);
  if (recno < 0 || recno >= record_count(f, file)) {
    subtext = file + " #" + std::to_string(recno);
    fatal_error(15);
  }
  record r = read_record(f, recno, file);
  // Day and year go into date arithmetic: a damaged record must not get
  // that far. The header's content is never used.
  if (recno > 0 && (r.state.tag < 0 || r.state.tag > 366 || r.state.jahr < 1 || r.state.jahr > 9999)) {
    subtext = file + " #" + std::to_string(recno) + ": day " + std::to_string(r.state.tag) + " of year " +
              std::to_string(r.state.jahr) + " is no date";
    fatal_error(15);
  }
  stc_recno = recno;
  stc_prev = r.prev;
  stc_next = r.next;
  return r.state;
}

statrec stc_walk::read(int recno) {
  const bool again = walked_.count(recno) > 0;
  if (again || (recno == 0 && !walked_.empty())) {
    subtext = catalogue_file(name_) + " #" + std::to_string(recno) + ": the chain leads back to " +
              (again ? "a record already read" : "the header");
    fatal_error(15);
  }
  statrec s = stc_read(name_, recno);
  walked_.insert(recno);
  return s;
}

void stc_append(const std::string& name, const statrec& state, int& link) {
  std::string file = catalogue_file(name);
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) io_failure(file, "cannot be opened for writing");
  int n = record_count(f, file);
  // The record to link behind must exist before anything is written.
  if (link > 0 && link >= (n == 0 ? 1 : n)) {
    subtext = file + " #" + std::to_string(link);
    fatal_error(15);
  }
  if (n == 0) {
    write_record(f, 0, -1, -1, state, file);
    n = 1;
  }
  if (link <= 0) {
    write_record(f, n, -1, -1, state, file);
  } else {
    write_record(f, n, link, -1, state, file);
    record before = read_record(f, link, file);
    write_record(f, link, before.prev, n, before.state, file);
  }
  f.close();
  if (!f) io_failure(file, "write failed");
  link = n;
}

std::vector<stc_chain> stc_catalog(const std::string& name) {
  std::vector<stc_chain> chains;
  assign_records(
      name, chains,
      [](int, const record& r) { return stc_chain{r.state.schlag.str(), r.next, {r.state}}; },
      [](stc_chain& c, int, const record& r) {
        c.states.push_back(r.state);
        c.expect_next = r.next;
      });
  return chains;
}

std::vector<stc_list_entry> stc_list(const std::string& name) {
  std::vector<stc_list_entry> chains;
  assign_records(
      name, chains,
      [](int i, const record& r) { return stc_list_entry{r.state.schlag.str(), 1, i, r.next}; },
      [](stc_list_entry& c, int i, const record& r) {
        c.count += 1;
        c.last_rec = i;
        c.expect_next = r.next;
      });
  return chains;
}

bool stc_is_new(const std::vector<stc_chain>& chains, std::size_t i) {
  for (std::size_t j = i + 1; j < chains.size(); ++j)
    if (chains[j].name == chains[i].name) return false;
  return true;
}

int stc_chain_nr(const std::string& chain_name) {
  std::size_t first = chain_name.find_first_not_of('_');
  std::string s = first == std::string::npos ? std::string() : chain_name.substr(first);
  std::size_t drop = s.find('-') != std::string::npos ? 2 : 1;
  s.resize(s.size() > drop ? s.size() - drop : 0);
  // Only the index file shows the number; a key that is not numeric gives 0
  // instead of stopping the compression.
  return int_of_text(s).value_or(0);
}

int stc_part_nr(const std::string& chain_name) {
  if (chain_name.empty()) return 0;
  char c = chain_name.back();
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

void stc_compress(const std::string& name, const std::vector<stc_chain>& chains) {
  std::string file = existing_file(stc_file_name(name));
  std::string index = stc_index_name(name);
  std::string temp = file + ".new";

  // The old catalogue stays untouched until the new one and its index are
  // complete; any failure leaves it as it was.
  try {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) io_failure(temp, "cannot be created");
    std::ofstream idx(index, std::ios::trunc);
    if (!idx) io_failure(index, "cannot be created");
    write_record(out, 0, -1, -1, statrec{}, temp);
    int r = 0;
    for (std::size_t i = 0; i < chains.size(); ++i) {
      if (!stc_is_new(chains, i)) continue;
      const stc_chain& c = chains[i];
      char line[96];
      std::snprintf(line, sizeof line, "%6s%6d%6d%6d", c.name.c_str(), stc_chain_nr(c.name),
                    stc_part_nr(c.name), r + 1);
      idx << line;
      int count = static_cast<int>(c.states.size());
      for (int k = 0; k < count; ++k) {
        ++r;
        int prev = k == 0 ? -1 : r - 1;
        int next = k == count - 1 ? -1 : r + 1;
        write_record(out, r, prev, next, c.states[static_cast<std::size_t>(k)], temp);
      }
      std::snprintf(line, sizeof line, "%6d\n", r);
      idx << line;
    }
    idx.close();
    if (!idx) io_failure(index, "write failed");
    out.close();
    if (!out) io_failure(temp, "write failed");
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) throw std::system_error(ec, "status catalogue " + file + ": cannot be replaced");
  } catch (...) {
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
}

int stc_find_last(const std::string& name, const std::string& chain_name) {
  std::vector<stc_list_entry> chains = stc_list(name);
  for (auto it = chains.rbegin(); it != chains.rend(); ++it)
    if (it->name == chain_name) return it->last_rec;
  subtext = stc_file_name(name) + ": " + chain_name;
  fatal_error(15);
}
