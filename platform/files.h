// Files and paths the way the program's users think of them: names match
// without regard to case, "\" and "/" both separate folders, and a data path
// ends with a separator.
//
// Every function here accepts "\" as a separator and a leading "~" for the home
// folder. Names are written as given; reading, appending and deleting find an
// existing file or folder whose name differs only in case ("SYSDAT\X.DBF"
// finds sysdat/x.dbf). Where several names differ only in case, the exact one
// wins, else the first in byte order.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gorvo::platform {

class file_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class line_end { lf, crlf };

std::string expand_home(std::string_view path);       // "~" or "~/x" → $HOME, $HOME/x
std::string normalise_path(std::string_view path);    // "\" → "/", "~" expanded
std::string normalise_dir(std::string_view path);     // normalise_path, ending with "/" ("" stays "")
std::string join_path(std::string_view dir, std::string_view name);  // an absolute name stands alone
std::string file_name(std::string_view path);         // the last component
bool has_extension(std::string_view path);            // judged on the last component only

// The existing file or folder, each component matched without regard to case;
// nullopt when there is none. A relative path is taken from the current folder.
std::optional<std::string> find_existing(std::string_view path);
std::optional<std::string> find_below(std::string_view dir, std::string_view relative);
// The leading components that exist, in their real case, followed by the rest
// as given: where a file is written or created.
std::string resolve_case(std::string_view path);
// Deletes the existing file (found ignoring case); false when there was none.
bool remove_existing(std::string_view path);

// Text files are UTF-8. `text` may use "\n" or "\r\n"; each line ends as chosen.
// Writing replaces the file, appending creates it when it is missing; a file
// that cannot be written throws file_error.
void write_text_file(std::string_view path, std::string_view text, line_end end = line_end::lf);
void write_lines(std::string_view path, const std::vector<std::string>& lines, line_end end = line_end::lf);
void append_line(std::string_view path, std::string_view line, line_end end = line_end::lf);
// Appends `text` (lines with their ends) in one open and write: a collector
// of many lines pays one open per piece, not one per line.
void append_text(std::string_view path, std::string_view text, line_end end = line_end::lf);
// The lines without their ends (CR LF or LF); a final line end adds no empty
// line; a UTF-8 byte-order mark is dropped. A missing file throws file_error.
std::vector<std::string> read_lines(std::string_view path);
// Line `number` (counted from 1) as read_lines gives it, read from the start
// of the file up to that line only; nothing when the file has fewer lines,
// whose count is then put into `lines_in_file`. Throws as read_lines.
std::optional<std::string> read_line(std::string_view path, std::size_t number, std::size_t* lines_in_file = nullptr);

// Puts a copy of the file `from` at `to` so that `to` is never lost: the
// bytes go to a temporary name beside `to`, which is renamed over `to` only
// when every byte was written. A failure (a full disk, a file-size limit, an
// unreadable source) keeps the old `to` as it was, removes the temporary,
// and throws file_error naming the file and the system's reason ("No space
// left on device"). The copy keeps the source's permissions.
void copy_file_safely(const std::string& from, const std::string& to);

// The temporary beside `to` that `copy_to_temporary` makes: "<to>.copying".
std::string temporary_name(const std::string& to);
// The first half of copy_file_safely: the copy of `from` made at
// temporary_name(to), which the caller renames over `to` (or removes) when it
// will. The temporary is created exclusively and never through a link: a
// file or a link left there by an earlier copy is removed first. A failure
// leaves no temporary and throws file_error as copy_file_safely does.
std::string copy_to_temporary(const std::string& from, const std::string& to);
// The same for a file that nobody writes any more and that goes once it has
// landed (a line's own file): where the file system allows, the temporary is
// a second name of `from` (no byte copied, nothing that a full disk could
// stop), else a copy as above.
std::string link_to_temporary(const std::string& from, const std::string& to);
// The same for a file that is to become `text` (`to` need not exist yet).
std::string text_to_temporary(const std::string& to, std::string_view text);
// Makes sure `bytes` more can be appended to the existing file `path` (the
// disk space taken for it now, where the file system can do that): a full
// disk throws file_error naming the file before anything is written.
void reserve_append(const std::string& path, long long bytes);

// A worker of a pool sees the data path as a folder of links to the files
// of the real one. Once `write_own_files_only(true)` is said, a file written
// anew (replaced, not appended to) whose name is such a link gets a file of
// its own in place of the link, so that the worker never rewrites the shared
// file; `detach_link` does that for writers outside this unit.
//
// The folder holds only the links its line has asked for, so that a line
// costs the same whatever the data path holds: a folder whose entry
// `read_through_link` links to the data path gets, while own files only are
// written, a link to the entry of the data path that a lookup above names
// (finding, writing, appending, removing) and does not find in the folder,
// at the moment of the lookup; a name the folder held once is never linked
// again, nor a message file ("GORVOMSG..."), which every line writes anew.
// Each link made is named, a line, in `links_made_file(folder)` beside the
// folder.
inline constexpr const char* read_through_link = ".gorvo-data-path";
std::string links_made_file(std::string_view folder);  // "<folder>.links"
void write_own_files_only(bool on);
void detach_link(std::string_view path);
// Holds the file `path` for this process alone until it goes: another
// process that takes the same lock waits (an advisory lock, which only the
// program's own writers honour). A file that cannot be opened throws
// file_error.
class file_lock {
 public:
  explicit file_lock(const std::string& path);
  ~file_lock();
  file_lock(const file_lock&) = delete;
  file_lock& operator=(const file_lock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace gorvo::platform
