#include "platform/files.h"

#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace gorvo::platform {

namespace {

bool same_name(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

std::vector<std::string> components(const std::string& p) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    std::string c = p.substr(pos, end - pos);
    if (!c.empty() && c != ".") out.push_back(c);
    pos = end + 1;
  }
  return out;
}

std::string child(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool exists(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec)) || fs::exists(p, ec);
}

bool own_files_only = false;

// The line folder of this process, once a lookup in it has missed: the data
// path it stands in for, the names of that data path by their folded case
// (read once, for the lookups that differ in case from the file), and the
// names linked so far, or found gone, which are never linked again: a file
// the line removed stays removed for the rest of its run.
struct read_through_folder {
  std::string folder;
  std::string data_path;
  std::optional<std::multimap<std::string, std::string>> names_by_case;
  std::set<std::string> linked;
};
std::optional<read_through_folder> line_folder;

std::string folded(const std::string& name) { return QString::fromStdString(name).toCaseFolded().toStdString(); }

bool never_read_through(const std::string& name) {
  return QString::fromStdString(name).startsWith(QStringLiteral("GORVOMSG"), Qt::CaseInsensitive);
}

// The data path `dir` reads through, when `dir` is a line's folder.
read_through_folder* read_through_of(const std::string& dir) {
  if (!own_files_only || dir.empty()) return nullptr;
  const std::string folder = dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
  if (line_folder) return line_folder->folder == folder ? &*line_folder : nullptr;
  std::error_code ec;
  const fs::path target = fs::read_symlink(child(folder, read_through_link), ec);
  if (ec) return nullptr;
  line_folder = read_through_folder{folder, target.string(), std::nullopt, {}};
  return &*line_folder;
}

void link_into(read_through_folder& r, const std::string& name) {
  if (never_read_through(name) || !r.linked.insert(name).second) return;
  const std::string at = child(r.folder, name);
  if (exists(at)) return;
  std::error_code ec;
  fs::create_symlink(child(r.data_path, name), at, ec);
  if (ec) return;
  // One name a line: the pool learns from it what the line removed.
  const int log = ::open(links_made_file(r.folder).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) return;
  const std::string text = name + "\n";
  [[maybe_unused]] const ssize_t written = ::write(log, text.data(), text.size());
  ::close(log);
}

// A lookup of `name` that missed in the line folder `r`: the entries of the
// data path of that name (apart from case) get their links, as if the folder
// had held a link to every entry of the data path all along.
void read_through(read_through_folder& r, const std::string& name) {
  if (exists(child(r.data_path, name))) {
    link_into(r, name);
    return;
  }
  if (!r.names_by_case) {
    r.names_by_case.emplace();
    std::error_code ec;
    for (fs::directory_iterator it(r.data_path, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string entry = it->path().filename().string();
      r.names_by_case->emplace(folded(entry), entry);
    }
  }
  const auto [from, to] = r.names_by_case->equal_range(folded(name));
  for (auto it = from; it != to; ++it) link_into(r, it->second);
}

// The entry of `dir` named `name` apart from case; exact match first.
std::optional<std::string> match_in(const std::string& dir, const std::string& name) {
  std::string exact = child(dir, name);
  if (name == "..") return exists(exact) ? std::optional(exact) : std::nullopt;
  if (exists(exact)) return exact;
  if (read_through_folder* r = read_through_of(dir)) {
    read_through(*r, name);
    if (exists(exact)) return exact;
  }
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? "." : dir, ec), end;
  std::optional<std::string> best;
  for (; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (same_name(entry, name) && (!best || entry < *best)) best = entry;
  }
  if (!best) return std::nullopt;
  return child(dir, *best);
}

// Walks the path; `found` is how far it exists, `rest` the components after.
void walk(std::string_view path, std::string& found, std::vector<std::string>& rest) {
  std::string p = normalise_path(path);
  found = !p.empty() && p.front() == '/' ? "/" : "";
  rest = components(p);
  size_t i = 0;
  for (; i < rest.size(); ++i) {
    std::optional<std::string> next = match_in(found, rest[i]);
    if (!next) break;
    found = *next;
  }
  rest.erase(rest.begin(), rest.begin() + static_cast<long>(i));
}

std::string with_line_ends(std::string_view text, line_end end) {
  std::string out;
  out.reserve(text.size() + text.size() / 20);
  const char* eol = end == line_end::crlf ? "\r\n" : "\n";
  // Line by line: a generated weather year is written this way every year.
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.append(text.substr(start));
      break;
    }
    const size_t stop = nl > start && text[nl - 1] == '\r' ? nl - 1 : nl;  // a "\r\n" is one line end
    out.append(text.substr(start, stop - start));
    out += eol;
    start = nl + 1;
  }
  return out;
}

void write_bytes(std::string_view path, const std::string& bytes, std::ios::openmode mode) {
  std::string target = resolve_case(path);
  if (mode & std::ios::trunc) detach_link(target);
  std::ofstream out(target, std::ios::binary | mode);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw file_error("cannot write file " + target);
}

}  // namespace

std::string expand_home(std::string_view path) {
  if (path.empty() || path[0] != '~') return std::string(path);
  if (path.size() > 1 && path[1] != '/' && path[1] != '\\') return std::string(path);  // "~user" stays
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + std::string(path.substr(1));
}

std::string normalise_path(std::string_view path) {
  std::string p = expand_home(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

std::string normalise_dir(std::string_view path) {
  std::string p = normalise_path(path);
  if (!p.empty() && p.back() != '/') p += '/';
  return p;
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string n = normalise_path(name);
  if (!n.empty() && n.front() == '/') return n;
  std::string d = normalise_path(dir);
  if (d.empty()) return n;
  if (d.back() != '/') d += '/';
  return d + n;
}

std::string file_name(std::string_view path) {
  std::string p = normalise_path(path);
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool has_extension(std::string_view path) {
  std::string name = file_name(path);
  size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

std::optional<std::string> find_existing(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::string found;
  std::vector<std::string> rest;
  walk(path, found, rest);
  if (!rest.empty() || found.empty()) return std::nullopt;
  std::string p = normalise_path(path);
  std::error_code ec;
  if (p.back() == '/' && found.back() != '/' && fs::is_directory(found, ec)) found += '/';
  return found;
}

std::optional<std::string> find_below(std::string_view dir, std::string_view relative) {
  return find_existing(join_path(dir, relative));
}

std::string resolve_case(std::string_view path) {
  std::string found;
  std::vector<std::string> rest;
  walk(path, found, rest);
  for (const auto& c : rest) found = child(found, c);
  std::string p = normalise_path(path);
  if (!p.empty() && p.back() == '/' && (found.empty() || found.back() != '/')) found += '/';
  return found;
}

void write_own_files_only(bool on) {
  own_files_only = on;
  line_folder.reset();
}

std::string links_made_file(std::string_view folder) {
  std::string f = normalise_path(folder);
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f + ".links";
}

void detach_link(std::string_view path) {
  if (!own_files_only) return;
  const std::string p = normalise_path(path);
  std::error_code ec;
  if (fs::is_symlink(p, ec)) fs::remove(p, ec);
}

bool remove_existing(std::string_view path) {
  std::optional<std::string> f = find_existing(path);
  if (!f) return false;
  std::error_code ec;
  if (!fs::is_regular_file(*f, ec)) return false;
  if (!fs::remove(*f, ec)) throw file_error("cannot delete file " + *f + ": " + ec.message());
  return true;
}

void write_text_file(std::string_view path, std::string_view text, line_end end) {
  write_bytes(path, with_line_ends(text, end), std::ios::trunc);
}

void write_lines(std::string_view path, const std::vector<std::string>& lines, line_end end) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  write_text_file(path, text, end);
}

void append_line(std::string_view path, std::string_view line, line_end end) {
  write_bytes(path, with_line_ends(std::string(line) + "\n", end), std::ios::app);
}

void append_text(std::string_view path, std::string_view text, line_end end) {
  if (!text.empty()) write_bytes(path, with_line_ends(text, end), std::ios::app);
}

namespace {

// Opens `temporary` for a copy of its own: whatever is there (a leftover of
// a copy that was killed, or a link someone planted) is removed, never
// written through, and the file is created anew or not at all.
int open_temporary(const std::string& temporary, mode_t mode) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out >= 0 || errno != EEXIST) return out;
    struct stat there {};
    if (::lstat(temporary.c_str(), &there) == 0 && S_ISDIR(there.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Writes every byte of `data`; the error of the first write that fails, else 0.
int write_all(int out, const char* data, size_t size) {
  for (size_t put = 0; put < size;) {
    const ssize_t n = ::write(out, data + put, size - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    put += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

std::string temporary_name(const std::string& to) { return to + ".copying"; }

std::string copy_to_temporary(const std::string& from, const std::string& to) {
  const std::string temporary = temporary_name(to);
  auto fail = [&](int error) {
    return file_error("cannot copy " + from + " to " + to + ": " + std::strerror(error) + "; " + to +
                      " kept as it was");
  };
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw fail(errno);
  struct stat source {};
  const mode_t mode = ::fstat(in, &source) == 0 ? (source.st_mode & 07777) : 0644;
  const int out = open_temporary(temporary, mode);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    throw fail(e);
  }
  // The first error wins; the temporary goes with it.
  int error = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    if ((error = write_all(out, buffer, static_cast<size_t>(got))) != 0) break;
  }
  ::close(in);
  if (::fchmod(out, mode) != 0 && !error) error = errno;
  if (::close(out) != 0 && !error) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    throw fail(error);
  }
  return temporary;
}

std::string link_to_temporary(const std::string& from, const std::string& to) {
  const std::string temporary = temporary_name(to);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::link(from.c_str(), temporary.c_str()) == 0) return temporary;
    if (errno != EEXIST) break;
    // Whatever lies at the temporary's name goes, as for a copy; a folder
    // there stops the copy below with its reason.
    struct stat there {};
    if (::lstat(temporary.c_str(), &there) == 0 && S_ISDIR(there.st_mode)) break;
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) break;
  }
  // Another file system, or one without second names: the bytes are copied.
  return copy_to_temporary(from, to);
}

std::string text_to_temporary(const std::string& to, std::string_view text) {
  const std::string temporary = temporary_name(to);
  const int out = open_temporary(temporary, 0644);
  int error = out < 0 ? errno : write_all(out, text.data(), text.size());
  if (out >= 0 && ::close(out) != 0 && !error) error = errno;
  if (error) {
    if (out >= 0) ::unlink(temporary.c_str());
    throw file_error("cannot write " + to + ": " + std::strerror(error) + "; " + to + " kept as it was");
  }
  return temporary;
}

void reserve_append(const std::string& path, long long bytes) {
  if (bytes <= 0) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;  // a file that is not there yet is made by the append
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, bytes) != 0) error = errno;
  ::close(fd);
  // A file system that cannot reserve says so at the append itself.
  if (error == ENOSPC || error == EFBIG || error == EDQUOT)
    throw file_error("cannot append to " + path + ": " + std::strerror(error) + "; " + path + " kept as it was");
}

void copy_file_safely(const std::string& from, const std::string& to) {
  const std::string temporary = copy_to_temporary(from, to);
  if (::rename(temporary.c_str(), to.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw file_error("cannot copy " + from + " to " + to + ": " + std::strerror(error) + "; " + to +
                     " kept as it was");
  }
}

namespace {

// A plain file of `path`, opened for reading; its name as said in errors.
std::ifstream open_plain_file(std::string_view path, std::string& name) {
  std::optional<std::string> f = find_existing(path);
  name = normalise_path(path);
  if (!f) throw file_error("cannot read file " + name);
  // A folder reads as an error in the middle of the stream, and a pipe or a
  // device may never end: only a plain file is opened.
  std::error_code ec;
  const fs::file_status st = fs::status(*f, ec);
  if (fs::is_directory(st)) throw file_error("cannot read file " + name + ": it is a folder");
  if (!fs::is_regular_file(st)) throw file_error("cannot read file " + name + ": it is not a plain file");
  std::ifstream in(*f, std::ios::binary);
  if (!in) throw file_error("cannot read file " + name + ": " + std::strerror(errno));
  return in;
}

}  // namespace

std::optional<std::string> read_line(std::string_view path, std::size_t number, std::size_t* lines_in_file) {
  std::string name;
  std::ifstream in = open_plain_file(path, name);
  std::string line;
  std::size_t at = 0;
  // One line in memory at a time: a node reads its own line of a batch file
  // of any length in the time of the lines before it.
  while (std::getline(in, line)) {
    ++at;
    if (at == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (at < number) continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  if (in.bad()) throw file_error("cannot read file " + name + ": " + std::strerror(errno));
  if (lines_in_file) *lines_in_file = at;
  return std::nullopt;
}

std::vector<std::string> read_lines(std::string_view path) {
  std::string name;
  std::ifstream in = open_plain_file(path, name);
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    throw file_error("cannot read file " + name + ": " + std::strerror(errno));
  }
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

file_lock::file_lock(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) throw file_error(path + ": cannot be opened for writing (" + std::strerror(errno) + ")");
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int e = errno;
    ::close(fd_);
    throw file_error(path + ": cannot be locked (" + std::strerror(e) + ")");
  }
}

file_lock::~file_lock() {
  if (fd_ >= 0) ::close(fd_);  // which releases the lock
}

}  // namespace gorvo::platform
