#pragma once
// Writing the management measures of a plot (`gvo_madat`): the derived
// second value of a measure from its subject's parameters, and the insert,
// overwrite and delete of one row, the latter two addressed by the row's key
// so that two measures of one code on one day stay apart.
#include <optional>
#include <string>
#include <variant>

namespace gorvo::platform {
class connection;
}

// A measure as the edit group holds it.
struct management_entry {
  std::string date_iso;        // "yyyy-mm-dd"
  int macode = 0;
  long long wert1 = 0;         // the subject's item_ix
  std::string intensity_text;  // as typed; empty is 0
  std::string wert2_text;      // the second-value box; "?" when not typed
  bool wert2changed = false;   // the user typed the second value
};

// The numbers a measure is written with.
struct management_values {
  double wert2 = 0;     // a whole number, halves to even
  double origwert = 0;
  std::string rein;     // "J" when the second value was typed, else "N"
};

// The values of `entry`, or the message that stops the write (a box that is
// no number, a subject without parameters). Subject parameters are read from
// GVOPFLAN, GVOOPSPA and GVOMINDG by the subject's ITEM_IX.
std::variant<management_values, std::string> derive_management_values(const gorvo::platform::connection& db,
                                                                       const management_entry& entry);

// Each returns the message that stopped it, nothing when written. A database
// error throws db_error.
std::optional<std::string> insert_measure(const gorvo::platform::connection& db, const std::string& gvo_db,
                                          long long snr, long long utlg, const management_entry& entry);
std::optional<std::string> overwrite_measure(const gorvo::platform::connection& db, long long key,
                                             const management_entry& entry);
// True when a row with the key was there and is gone.
bool delete_measure(const gorvo::platform::connection& db, long long key);
