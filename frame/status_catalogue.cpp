#include "frame/status_catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/program_end.h"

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

// Catalogue names come from data-set names that may differ in case from the
// file on disk ("S__DEMO_.stc" for data set "demo_"): an existing file is
// found without regard to the case of its own name.
std::string existing_file(const std::string& file) {
  std::error_code ec;
  if (fs::exists(file, ec)) return file;
  // Through the files' own lookup: a pool line's folder shows a file of the
  // data path once it is looked up by name.
  return gorvo::platform::find_existing(file).value_or(file);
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

bool day_is_a_date(const statrec& s) { return s.tag >= 0 && s.tag <= 366 && s.jahr >= 1 && s.jahr <= 9999; }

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
  gorvo::platform::detach_link(name);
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
  if (recno > 0 && !day_is_a_date(r.state)) {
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
  // Workers of a pool append to one catalogue: the count read here must
  // still hold when the record goes in behind it.
  std::optional<gorvo::platform::file_lock> alone;
  try {
    alone.emplace(file);
  } catch (const gorvo::platform::file_error&) {
    io_failure(file, "cannot be opened for writing");
  }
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
      [](int i, const record& r) { return stc_chain{r.state.schlag.str(), r.next, {r.state}, {i}}; },
      [](stc_chain& c, int i, const record& r) {
        c.states.push_back(r.state);
        c.recnos.push_back(i);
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

namespace {

// The numbers stc_compress gives the records it keeps.
std::map<int, int> compressed_numbers(const std::vector<stc_chain>& chains) {
  std::map<int, int> renumbered;
  int r = 0;
  for (std::size_t i = 0; i < chains.size(); ++i) {
    if (!stc_is_new(chains, i)) continue;
    for (std::size_t k = 0; k < chains[i].states.size(); ++k) {
      ++r;
      if (k < chains[i].recnos.size()) renumbered[chains[i].recnos[k]] = r;
    }
  }
  return renumbered;
}

}  // namespace

std::map<int, int> stc_compress(const std::string& name, const std::vector<stc_chain>& chains) {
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
      // A chain left without states (all of them damaged) still stands for
      // its name: an earlier chain of the name stays dropped.
      if (!stc_is_new(chains, i) || chains[i].states.empty()) continue;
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
  return compressed_numbers(chains);
}

int stc_find_last(const std::string& name, const std::string& chain_name) {
  std::vector<stc_list_entry> chains = stc_list(name);
  for (auto it = chains.rbegin(); it != chains.rend(); ++it)
    if (it->name == chain_name) return it->last_rec;
  subtext = stc_file_name(name) + ": " + chain_name;
  fatal_error(15);
}

namespace {

// "S__" + data set + ".stc" (any case): the data set; else empty.
std::string data_set_of_catalogue(const std::string& file) {
  std::string leaf = fs::path(file).filename().string();
  std::string upper = upper_ascii(leaf);
  if (upper.size() <= 7 || upper.compare(0, 3, "S__") != 0 || upper.compare(upper.size() - 4, 4, ".STC") != 0)
    return {};
  return leaf.substr(3, leaf.size() - 7);
}

// Field number followed by part number, padded with "_" to 5 characters.
std::string plot_key_text(long long snr, long long utlg) {
  std::string key = std::to_string(snr) + std::to_string(utlg);
  return key.size() < 5 ? std::string(5 - key.size(), '_') + key : key;
}

// Makes `backup` a complete copy of `file`; the old backup is replaced only
// by a complete one.
void copy_to_backup(const std::string& file, const std::string& backup) {
  const std::string temp = backup + ".new";
  std::error_code ec;
  fs::copy_file(file, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temp, backup, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw std::system_error(ec, "status catalogue backup " + backup + ": cannot be written");
  }
}

// The stored first and last states of the data set's plots follow the new
// record numbers. Returns the lines of the states that are gone.
std::vector<std::string> renumber_plot_states(const gorvo::platform::connection& db, const std::string& data_set,
                                              const std::map<int, int>& renumbered) {
  std::vector<std::string> dropped;
  struct plot_row {
    long long snr, utlg;
    gorvo::platform::sql_value anf, end;
  };
  std::vector<plot_row> rows;
  auto c = db.query("select SNR, UTLG, STATUSANF, STATUSEND from gvo_fxdat where fname = ?", {data_set});
  while (c.next()) rows.push_back({c.as_int64("SNR"), c.as_int64("UTLG"), c.value("STATUSANF"), c.value("STATUSEND")});
  auto moved = [&](const gorvo::platform::sql_value& v, const std::string& key) -> gorvo::platform::sql_value {
    if (v.is_null() || !v.is_integer() || v.integer() <= 0) return v;
    auto it = renumbered.find(static_cast<int>(v.integer()));
    if (it != renumbered.end()) return it->second;
    std::string line = key + ": state " + std::to_string(v.integer()) + " dropped by the compress";
    if (std::find(dropped.begin(), dropped.end(), line) == dropped.end()) dropped.push_back(line);
    return -1;
  };
  for (const plot_row& p : rows) {
    const std::string key = plot_key_text(p.snr, p.utlg);
    db.exec("update gvo_fxdat set STATUSANF = ?, STATUSEND = ? where fname = ? and SNR = ? and UTLG = ?",
            {moved(p.anf, key), moved(p.end, key), data_set, p.snr, p.utlg});
  }
  return dropped;
}

// A state whose day is no date could never be read again: the compressed
// catalogue leaves it out, and the backup keeps it. One line per state.
std::vector<std::string> leave_out_damaged_states(std::vector<stc_chain>& chains, const std::string& backup) {
  std::vector<std::string> lines;
  for (stc_chain& c : chains) {
    for (std::size_t k = 0; k < c.states.size();) {
      const statrec& s = c.states[k];
      if (day_is_a_date(s)) {
        ++k;
        continue;
      }
      const std::string recno = k < c.recnos.size() ? std::to_string(c.recnos[k]) : std::string("?");
      lines.push_back(c.name + ": record " + recno + " left out, its day " + std::to_string(s.tag) + " of year " +
                      std::to_string(s.jahr) + " is no date (" + backup + " keeps it)");
      c.states.erase(c.states.begin() + static_cast<std::ptrdiff_t>(k));
      if (k < c.recnos.size()) c.recnos.erase(c.recnos.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  return lines;
}

void read_index(const std::string& index) {
  std::ifstream f(index);
  if (!f) io_failure(index, "cannot be opened for reading");
  // Five fields of six characters per chain; nothing here needs them.
  std::string line;
  while (std::getline(f, line)) {
  }
  if (f.bad()) io_failure(index, "read failed");
}

}  // namespace

stc_compress_outcome stc_compress_file(const std::string& filename) {
  fs::path given(filename);
  fs::path dir = given.parent_path();
  std::string stem = given.filename().string();
  if (auto dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
  auto beside = [&](const std::string& leaf) { return dir.empty() ? leaf : (dir / leaf).string(); };

  stc_compress_outcome out;
  out.catalogue = catalogue_file(beside(stem + ".stc"));
  out.backup = existing_file(beside(stem + ".bak"));
  copy_to_backup(out.catalogue, out.backup);

  std::vector<stc_chain> chains = stc_catalog(out.catalogue);
  out.damaged = leave_out_damaged_states(chains, fs::path(out.backup).filename().string());
  out.renumbered = compressed_numbers(chains);

  const std::string data_set = data_set_of_catalogue(out.catalogue);
  const gorvo::platform::connection db = workbench().ado_gvoprm();
  std::optional<gorvo::platform::transaction> plots;
  if (!data_set.empty() && db.is_open() && db.table_exists("gvo_fxdat")) {
    plots.emplace(db);
    out.dropped = renumber_plot_states(db, data_set, out.renumbered);
  }
  // The index serves the compress alone: it is gone when the compress
  // ends, however it ends.
  struct index_removed {
    std::string file;
    ~index_removed() {
      std::error_code ec;
      if (fs::is_regular_file(file, ec)) fs::remove(file, ec);
    }
  } index{stc_index_name(out.catalogue)};
  // The plots change only together with the catalogue.
  stc_compress(out.catalogue, chains);
  if (plots) plots->commit();
  read_index(index.file);
  return out;
}

bool stc_compress_reported(const std::string& filename) {
  stc_compress_outcome out;
  try {
    out = stc_compress_file(filename);
  } catch (const gorvo::platform::program_end&) {
    throw;
  } catch (const std::exception& e) {
    gorvo::platform::show_message("compress file", e.what());
    return false;
  }
  if (!out.damaged.empty() || !out.dropped.empty()) {
    std::string text;
    for (const auto* lines : {&out.damaged, &out.dropped})
      for (const std::string& line : *lines) text += (text.empty() ? "" : "\n") + line;
    gorvo::platform::show_message(gorvo::platform::message_box{
        "compress file", text, gorvo::platform::answer::ok, gorvo::platform::answer::none,
        out.damaged.empty() ? gorvo::platform::icon::information : gorvo::platform::icon::warning});
  }
  return true;
}
