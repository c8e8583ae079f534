// The program's settings, kept where a registry would keep them: an INI file,
// $GORVO_CONFIG_DIR/gorvo.ini when that variable is set, else
// ~/.config/gorvo/gorvo.ini.
//
// Keys are written as registry paths, with "\" or "/" and in any case:
//   "Software\gorvo"          → section [gorvo]
//   "Software\gorvo\switches" → section [switches]
// Value names (and keys) match without regard to case; writing a name that
// exists in another case overwrites that value. A key exists as soon as it is
// created, also without values. Booleans are stored as 0/1.
//
// The file is read afresh by every call (nothing is cached), so a changed
// GORVO_CONFIG_DIR or a file changed by another program is seen at once.
// Writes replace the file atomically, and only when its content changes
// (writing the value a file holds already leaves it alone). The file is a plain INI file:
// "[section]" lines and "name=value" lines; a value that begins or ends with
// blanks or begins with '"' is written in double quotes; "\\", "\n" and "\r"
// stand for a backslash, a line feed and a carriage return.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gorvo::platform::settings {

inline constexpr std::string_view gorvo_key = "Software\\gorvo";
inline constexpr std::string_view switches_key = "Software\\gorvo\\switches";

class settings_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string file_path();  // the INI file in use now

bool key_exists(std::string_view key);
void create_key(std::string_view key);  // no change when it exists
bool value_exists(std::string_view key, std::string_view name);
std::vector<std::string> value_names(std::string_view key);  // as stored, in file order
void delete_value(std::string_view key, std::string_view name);  // no change when missing

// The default of a value when it is absent: one table for the whole program.
// A value that the table does not hold gives "" (0, false).
std::string default_value(std::string_view key, std::string_view name);

// Readers with the table's default.
std::string read_string(std::string_view key, std::string_view name);
int read_int(std::string_view key, std::string_view name);
bool read_bool(std::string_view key, std::string_view name);

// Readers with the caller's default. A missing key or value gives the default;
// so does a value that is no whole number (read_int) or no Boolean (read_bool:
// "true", "false" or a number; every non-zero number is true).
std::string read_string(std::string_view key, std::string_view name, std::string_view fallback);
int read_int(std::string_view key, std::string_view name, int fallback);
bool read_bool(std::string_view key, std::string_view name, bool fallback);

// Writers create the key when it is missing; callers that must not create it
// test key_exists first. A file that cannot be written throws settings_error.
void write_string(std::string_view key, std::string_view name, std::string_view value);
void write_int(std::string_view key, std::string_view name, int value);
void write_bool(std::string_view key, std::string_view name, bool value);

// The values of `switches_key` that the model reads while a run goes (the
// water model, the gas mode, the soil-structure and pore-space switches,
// the year end, ...), in the order of the table of defaults: the settings a
// run's rows depend on.
const std::vector<std::string>& run_value_names();
// Each of them as this process reads it: the stored text, or the table's
// default where none is stored.
std::vector<std::pair<std::string, std::string>> run_values();

// Values that hold in place of the settings file's for the rest of this
// process: every reader sees them (and their key exists), whatever the file
// holds or whether there is one; writers still write the file. Replaces
// the values held by an earlier call; an empty list holds none.
void hold_values(std::string_view key, const std::vector<std::pair<std::string, std::string>>& values);

// The text of a value as the settings file writes it ("name=" + this).
std::string value_text(std::string_view value);

// Where several values change together, the file is written (and synced)
// once: the writes made while a batch is open are kept in memory, where
// every reader sees them, and go to the file in one save when the
// outermost batch is committed or ends. commit() throws settings_error
// when the file cannot be written; a batch that ends without commit() (an
// exception passing through) still saves, and only says on stderr when it
// cannot.
class batch {
 public:
  batch();
  ~batch();
  batch(const batch&) = delete;
  batch& operator=(const batch&) = delete;
  void commit();

 private:
  bool done_ = false;
};

}  // namespace gorvo::platform::settings
