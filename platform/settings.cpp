/*
 * Answers each read from layered sources: values held in memory for this process come before the
 * file, and the file is seen with the edits of open batches replayed on it. Calls that take a key
 * turn it into a section name through section_of, which throws settings_error for a key outside
 * the program's root. Writers pass their change as a function on the parsed document to change(),
 * which applies and saves it at once or queues it while a batch is open. The batch depth, the
 * queue and the held values are plain globals without a lock, so calls must not overlap on
 * different threads.
 */
#include "platform/settings.h"

#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>

namespace gorvo::platform::settings {

namespace {

using entry = ini::entry;
using section = ini::section;
using ini_file = ini::document;

bool same(std::string_view a, std::string_view b) { return ini::same_name(a, b); }

// "Software\gorvo" → "gorvo", "Software/GORVO/switches" → "switches".
std::string section_of(std::string_view key) {
  // Separators are unified and stripped at both ends, so "\Software\gorvo\" works like
  // "Software/gorvo". A key made only of separators becomes "" and ends in the throw below.
  std::string k(key);
  std::replace(k.begin(), k.end(), '\\', '/');
  size_t b = k.find_first_not_of('/');
  size_t e = k.find_last_not_of('/');
  k = b == std::string::npos ? std::string() : k.substr(b, e - b + 1);
  static constexpr std::string_view root = "software/gorvo";
  // The root matches in any case, but the bare root gives the fixed spelling "gorvo", while a
  // subkey keeps the caller's spelling, which is what a newly created section is named.
  if (k.size() >= root.size() && same(std::string_view(k).substr(0, root.size()), root)) {
    if (k.size() == root.size()) return "gorvo";
    // The root must end at a separator: "Software/gorvo2" is refused, and "Software/gorvo/a/b"
    // gives the section "a/b".
    if (k[root.size()] == '/') return k.substr(root.size() + 1);
  }
  throw settings_error("unknown settings key \"" + std::string(key) + "\"");
}

// Quotes a value only when a bare line would lose part of it. Backslashes are doubled only inside
// quotes: C:\data is written as it stands, but with a leading blank it becomes " C:\\data" in
// quotes.
std::string encode(std::string_view v) {
  // The empty test comes first because front() and back() need a character. The casts are needed
  // because std::isspace is undefined for negative values, which UTF-8 bytes are where char is
  // signed.
  bool quote = !v.empty() && (std::isspace(static_cast<unsigned char>(v.front())) ||
                              std::isspace(static_cast<unsigned char>(v.back())) || v.front() == '"' ||
                              v.find_first_of("\r\n") != std::string_view::npos);
  if (!quote) return std::string(v);
  std::string out = "\"";
  for (char c : v) {
    if (c == '\\' || c == '"') out += '\\', out += c;
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out + "\"";
}

section* find_section(ini_file& f, std::string_view name) { return f.find(name); }

using ini::find_entry;

// A missing file counts as an empty document, so defaults apply and the first write creates the
// file. A file that exists but cannot be opened has to throw: taken as empty, it would be replaced
// on the next save by the new values alone.
ini_file load_file(const std::string& path) {
  ini_file f;
  QFile file(QString::fromStdString(path));
  if (!file.exists()) return f;
  if (!file.open(QIODevice::ReadOnly)) throw settings_error("cannot read the settings file " + path);
  const QByteArray bytes = file.readAll();
  return ini::parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// Builds the whole file from the parsed document, with a blank line between sections. save_pending
// also uses this text to tell whether anything changed.
std::string text_of(const ini_file& f) {
  std::string text;
  for (const auto& s : f.sections) {
    if (!text.empty()) text += '\n';
    text += "[" + s.name + "]\n";
    for (const auto& e : s.entries) text += e.name + "=" + encode(e.value) + "\n";
  }
  return text;
}

// The folder is created first, because QSaveFile does not create it; if that fails, the open below
// fails and reports it. QSaveFile writes to a temporary file and replaces the real one in
// commit(), so an error on the way leaves the old content in place.
void save(const ini_file& f, const std::string& file) {
  const std::string text = text_of(f);
  QString path = QString::fromStdString(file);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) ||
      out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
      !out.commit())
    throw settings_error("cannot write the settings file " + file);
}

// A change of the file's content; true when it changed something.
using edit = std::function<bool(ini_file&)>;

// The changes of the open batches, each with the file it was made to (the
// folder may change while a batch is open, as it does between tests).
struct pending_edit {
  std::string file;
  edit change;
};
// Number of batches begun and not yet finished; above 0, change() queues instead of saving.
int batch_depth = 0;
std::vector<pending_edit> pending;

// The file as the readers see it: with the changes of an open batch.
ini_file load() {
  const std::string path = file_path();
  ini_file f = load_file(path);
  // Edits run in the order they were made, so a later write to the same name wins. Their results
  // are ignored, since only the final content matters to a reader.
  for (const pending_edit& p : pending)
    if (p.file == path) p.change(f);
  return f;
}

// A file is saved (and synced) only when its content changes.
void change(edit e) {
  // The path is fixed when the change is made, not when it is saved.
  const std::string path = file_path();
  if (batch_depth > 0) {
    pending.push_back({path, std::move(e)});
    return;
  }
  ini_file f = load_file(path);
  // The edit tells whether it changed anything: writing "1" over a stored "1" returns false and
  // the file is not touched.
  if (e(f)) save(f, path);
}

void save_pending() {
  std::vector<pending_edit> edits;
  // The queue is emptied before anything can throw, so edits of a failed save are not replayed by
  // a later batch or seen by later reads.
  edits.swap(pending);
  std::vector<std::string> files;
  for (const pending_edit& p : edits)
    if (std::find(files.begin(), files.end(), p.file) == files.end()) files.push_back(p.file);
  for (const std::string& file : files) {
    // The file is read again here, so changes another program saved while the batch was open are
    // kept unless an edit touches the same value. Both sides of the comparison come from text_of,
    // so a file that is merely laid out differently is not rewritten.
    ini_file f = load_file(file);
    // Edits that undo each other leave the file alone.
    const std::string before = text_of(f);
    for (const pending_edit& p : edits)
      if (p.file == file) p.change(f);
    if (text_of(f) != before) save(f, file);
  }
}

// Values held in place of the file's (hold_values).
ini_file held;

// The stored text of a value; false when the key or the value is missing.
bool stored(std::string_view key, std::string_view name, std::string& out) {
  // Held values win name by name: one missing from the held section is still looked up in the
  // file. Returning here also means a held value needs no readable file.
  if (const entry* e = find_entry(find_section(held, section_of(key)), name)) {
    out = e->value;
    return true;
  }
  ini_file f = load();
  // The entry lies inside the local document, so its text is copied out before that goes away.
  entry* e = find_entry(find_section(f, section_of(key)), name);
  if (!e) return false;
  out = e->value;
  return true;
}

// The whole trimmed text must be one number in int range: " 42 " gives 42, while "3.5", "12cm" and
// "+3" fail. After "3.5" the output already holds 3, so callers may use it only when the result is
// true.
bool parse_int(std::string_view text, int& out) {
  std::string t = trimmed(text);
  if (t.empty()) return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && p == t.data() + t.size();
}

bool parse_bool(std::string_view text, bool& out) {
  std::string t = trimmed(text);
  // The comma expression sets the output and then returns true for "was readable"; the text
  // "false" therefore also returns true.
  if (same(t, "true")) return out = true, true;
  if (same(t, "false")) return out = false, true;
  double d = 0;
  if (t.empty()) return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  if (ec != std::errc() || p != t.data() + t.size()) return false;
  out = d != 0.0;
  return true;
}

struct default_entry {
  std::string_view section, name, value;
};

// Where the run frame and the settings window disagree (auto_soil, GWD), the
// run frame's defaults hold, so that a run does not depend on whether the
// settings window was ever opened.
// The first group of the table below: what a run reads while it goes.
constexpr std::string_view run_value_table[] = {"wdmode", "srf_wret", "gdmode",   "vesk",   "BD_dynamics",
                                                "auto_soil", "ptfmode", "GWD", "y_end", "yr_end",
                                                "siwa_excel", "debug"};

// Defaults are kept as text in the form a stored value has and go through the same parsers. The
// "?" of debug is thus 0 for read_int and false for read_bool.
constexpr default_entry defaults[] = {
    // switches read by the run frame and the soil modules (run_value_table)
    {"switches", "wdmode", "KoGl"},
    {"switches", "srf_wret", "0"},
    {"switches", "gdmode", "-"},
    {"switches", "vesk", "0"},
    {"switches", "BD_dynamics", "0"},
    {"switches", "auto_soil", "1"},
    {"switches", "ptfmode", "3"},
    {"switches", "GWD", "6000"},
    {"switches", "y_end", "31.12"},
    {"switches", "yr_end", ""},
    {"switches", "siwa_excel", "0"},
    {"switches", "debug", "?"},
    // switches of the settings window and the run-options dialog
    {"switches", "lysm", "0"},
    {"switches", "wait", "0"},
    {"switches", "stst", "1"},
    {"switches", "sgen", "1"},
    {"switches", "prsm", "0"},
    {"switches", "wgen", "0"},
    {"switches", "k_prec", "0"},
    {"switches", "outfr", "3"},
    {"switches", "outfm", "0"},
    {"switches", "gism", "0"},
    {"switches", "gvopfl", "1"},
    {"switches", "dynsp", "0"},
    // switches of the main window and the plot workbench
    {"switches", "quick_start", "0"},
    {"switches", "obs_dlg", "1"},
    {"switches", "gvo_db", ""},
    // paths, database and program state
    {"gorvo", "ppath", ""},  // computed: the program's folder
    {"gorvo", "database", ""},
    {"gorvo", "provider", ""},
    {"gorvo", "ado_parm", ""},
    {"gorvo", "wait_on_error", ""},
    {"gorvo", "dpath", "~/gorvo/gorvo_da"},
    {"gorvo", "rpath", ""},
    {"gorvo", "restab", ""},
    {"gorvo", "gvo_can", "0"},
    {"gorvo", "vsnr", ""},
    {"gorvo", "imsg", "0"},
    {"gorvo", "web_base", ""},  // the program's web site; "" = none
    {"gorvo", "sql_deli", "!,!"},
    {"gorvo", "pool_workers", "0"},  // worker processes of group runs; 0 = one per core
    {"gorvo", "wpath", ""},
};

}  // namespace

// The variable is read on each call, and one that is set but empty counts as unset.
std::string file_path() {
  QString dir = qEnvironmentVariable("GORVO_CONFIG_DIR");
  if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.config/gorvo");
  return QDir(dir).filePath(QStringLiteral("gorvo.ini")).toStdString();
}

bool key_exists(std::string_view key) {
  if (find_section(held, section_of(key))) return true;
  ini_file f = load();
  return find_section(f, section_of(key)) != nullptr;
}

void create_key(std::string_view key) {
  // The name is captured as an owned string because the edit may run long after this call, when
  // the batch is saved; a view could dangle by then.
  change([name = section_of(key)](ini_file& f) {
    if (find_section(f, name)) return false;
    f.sections.push_back({name, {}});
    return true;
  });
}

bool value_exists(std::string_view key, std::string_view name) {
  std::string ignored;
  return stored(key, name, ignored);
}

std::vector<std::string> value_names(std::string_view key) {
  ini_file f = load();
  std::vector<std::string> out;
  if (section* s = find_section(f, section_of(key)))
    for (const auto& e : s->entries) out.push_back(e.name);
  return out;
}

void delete_value(std::string_view key, std::string_view name) {
  // Only the entry goes; a section left without entries stays, so its key still exists.
  change([sec = section_of(key), name = std::string(name)](ini_file& f) {
    section* s = find_section(f, sec);
    if (!s) return false;
    auto it = std::find_if(s->entries.begin(), s->entries.end(), [&](const entry& e) { return same(e.name, name); });
    if (it == s->entries.end()) return false;
    s->entries.erase(it);
    return true;
  });
}

std::string default_value(std::string_view key, std::string_view name) {
  std::string sec = section_of(key);
  // The program's folder is known only once an application object exists; before that the default
  // is "".
  if (same(sec, "gorvo") && same(name, "ppath"))
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath().toStdString() : std::string();
  for (const auto& d : defaults)
    if (same(d.section, sec) && same(d.name, name)) return expand_home(d.value);
  return {};
}

// A stored empty text is a value and wins over the fallback; only a missing one gives the
// fallback.
std::string read_string(std::string_view key, std::string_view name, std::string_view fallback) {
  std::string v;
  return stored(key, name, v) ? v : std::string(fallback);
}

int read_int(std::string_view key, std::string_view name, int fallback) {
  std::string v;
  int n = 0;
  return stored(key, name, v) && parse_int(v, n) ? n : fallback;
}

bool read_bool(std::string_view key, std::string_view name, bool fallback) {
  std::string v;
  bool b = false;
  return stored(key, name, v) && parse_bool(v, b) ? b : fallback;
}

std::string read_string(std::string_view key, std::string_view name) {
  return read_string(key, name, default_value(key, name));
}

// With no GWD stored, the table's "6000" is parsed to 6000 and passed on as the fallback; a stored
// "abc" gives 6000 as well.
int read_int(std::string_view key, std::string_view name) {
  int n = 0;
  return read_int(key, name, parse_int(default_value(key, name), n) ? n : 0);
}

bool read_bool(std::string_view key, std::string_view name) {
  bool b = false;
  return read_bool(key, name, parse_bool(default_value(key, name), b) ? b : false);
}

void write_string(std::string_view key, std::string_view name, std::string_view value) {
  std::string sec = section_of(key);
  std::string n = trimmed(name);
  // These characters would make the line read as a comment, a section or a different name. The
  // check runs before the change is queued, so a bad name throws at the call and not when the
  // batch is saved.
  if (n.empty() || n[0] == ';' || n[0] == '#' || n.find_first_of("=[]\r\n") != std::string::npos)
    throw settings_error("invalid settings value name \"" + std::string(name) + "\"");
  change([sec, n, value = std::string(value)](ini_file& f) {
    section* s = find_section(f, sec);
    if (!s) {
      f.sections.push_back({sec, {}});
      // The pointer is taken after push_back, which may move the sections.
      s = &f.sections.back();
    }
    entry* e = find_entry(s, n);
    if (!e) {
      s->entries.push_back({n, value});
      return true;
    }
    // Values compare exactly, so "01" over "1" is a change. Only the value is replaced; the name
    // keeps the case it was first stored in.
    if (e->value == value) return false;
    e->value = value;
    return true;
  });
}

void write_int(std::string_view key, std::string_view name, int value) {
  write_string(key, name, std::to_string(value));
}

void write_bool(std::string_view key, std::string_view name, bool value) {
  write_string(key, name, value ? "1" : "0");
}

const std::vector<std::string>& run_value_names() {
  static const std::vector<std::string> names(std::begin(run_value_table), std::end(run_value_table));
  return names;
}

// The pairs have the form hold_values takes, and they include held values and the writes of open
// batches.
std::vector<std::pair<std::string, std::string>> run_values() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& name : run_value_names()) out.emplace_back(name, read_string(switches_key, name));
  return out;
}

void hold_values(std::string_view key, const std::vector<std::pair<std::string, std::string>>& values) {
  const std::string sec = section_of(key);
  auto& sections = held.sections;
  // The section is replaced as a whole: a name held earlier but absent from the new list comes
  // from the file again. Other sections stay held.
  sections.erase(std::remove_if(sections.begin(), sections.end(), [&](const section& s) { return same(s.name, sec); }),
                 sections.end());
  if (values.empty()) return;
  section s{sec, {}};
  for (const auto& [name, value] : values) s.entries.push_back({name, value});
  sections.push_back(std::move(s));
}

std::string value_text(std::string_view value) { return encode(value); }

batch::batch() { ++batch_depth; }

// commit() may throw, but an exception leaving a destructor ends the program, hence the catch.
batch::~batch() {
  if (done_) return;
  try {
    commit();
  } catch (const settings_error& e) {
    // Settings only preset what comes later: a file that cannot be written
    // is said, never the end of what the batch was part of.
    std::fprintf(stderr, "gorvo: settings not saved: %s\n", e.what());
    std::fflush(stderr);
  }
}

void batch::commit() {
  if (done_) return;
  // Set before saving, so that after a commit() that throws the destructor neither saves again nor
  // lowers the depth twice. An inner commit only lowers the depth; the file is written when the
  // outermost batch finishes.
  done_ = true;
  if (--batch_depth == 0) save_pending();
}

}  // namespace gorvo::platform::settings
