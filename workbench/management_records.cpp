/*
 * Turns what was typed for a management measure into the numbers stored in gvo_madat, and inserts,
 * overwrites or deletes such rows. Insert and overwrite both go through derive_management_values
 * first, so bad input or a missing subject parameter comes back as a message before any row is
 * touched. The derivation reads the intensity, then takes the second value from its box or
 * computes it by measure code, partly from parameter tables. No state is kept between calls.
 */
#include "workbench/management_records.h"

#include <cmath>

#include "frame/model_utils.h"
#include "platform/db.h"

namespace platform = gorvo::platform;

namespace {

std::string not_a_number(const std::string& text) { return "'" + text + "' is not a valid floating point value"; }

// A box's number, "," or "." as the separator; nothing when it is none or not finite.
std::optional<double> number_of_box(const std::string& text) {
  // The finite check matters because a parsed infinity or NaN would otherwise pass through the
  // arithmetic into the table.
  auto v = real_of_text(trimmed(text), true);
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

// One parameter of a subject, or the message that it is missing.
std::variant<double, std::string> subject_parameter(const platform::connection& db, const char* table,
                                                    const char* column, long long item_ix) {
  // Table and column names cannot be bound as parameters, so they are joined into the text and
  // must be fixed names from the code; only the subject number is bound.
  auto c = db.query(std::string("select ") + column + " from " + table + " where ITEM_IX = ?", {item_ix});
  if (!c.next() || c.is_null(0))
    return std::string("no ") + column + " for subject " + std::to_string(item_ix) + " in " + table;
  return c.as_double(0);
}

}  // namespace

std::variant<management_values, std::string> derive_management_values(const platform::connection& db,
                                                                       const management_entry& e) {
  management_values out;
  if (!trimmed(e.intensity_text).empty()) {
    auto v = number_of_box(e.intensity_text);
    if (!v) return not_a_number(e.intensity_text);
    out.origwert = *v;
  }
  const double intensity = out.origwert;
  // Captures the intensity by reference, so it must be called after the first box is read. A
  // content of 2.5 and an intensity of 60 give 150.
  auto crop_uptake = [&]() -> std::variant<double, std::string> {
    auto n = subject_parameter(db, "GVOPFLAN", "N_GEHALT", e.wert1);
    if (auto* msg = std::get_if<std::string>(&n)) return *msg;
    return std::get<double>(n) * intensity;
  };

  std::variant<double, std::string> wert2 = 0.0;
  // A second value changed by hand overrides the rule of every measure code, and no parameter
  // table is read.
  if (e.wert2changed) {
    auto v = number_of_box(e.wert2_text);
    if (!v) return not_a_number(e.wert2_text);
    wert2 = *v;
  } else {
    switch (e.macode) {
      case 0:
      case 5: wert2 = intensity / 10; break;
      case 1:
      case 12: wert2 = crop_uptake(); break;
      case 2:
      case 9:
        // A "?" asks for the computed uptake; other text must be a number.
        if (trimmed(e.wert2_text) == "?") {
          wert2 = crop_uptake();
        } else {
          auto v = number_of_box(e.wert2_text);
          if (!v) return not_a_number(e.wert2_text);
          wert2 = *v;
        }
        break;
      case 3: {
        auto ts = subject_parameter(db, "GVOOPSPA", "TS_GEHALT", e.wert1);
        if (auto* msg = std::get_if<std::string>(&ts)) return *msg;
        auto c = subject_parameter(db, "GVOOPSPA", "C_GEH_TS", e.wert1);
        if (auto* msg = std::get_if<std::string>(&c)) return *msg;
        // With 20, 0.25 and 0.4 this gives 20 * 0.25 * 0.4 * 100 = 200.
        wert2 = intensity * std::get<double>(ts) * std::get<double>(c) * 100;
        break;
      }
      case 4: wert2 = subject_parameter(db, "GVOMINDG", "AMMANTEIL", e.wert1); break;
      // The run takes the agrochemical's amount from the second value.
      case 6:
      case 8:
      case 23: wert2 = intensity; break;
      default: break;
    }
  }
  // Catches the messages that crop_uptake and code 4 leave in wert2; std::get below would throw on
  // them.
  if (auto* msg = std::get_if<std::string>(&wert2)) return *msg;
  // An intensity of 125 under code 0 gives 12.5, stored as 12; 135 gives 13.5, stored as 14.
  out.wert2 = std::nearbyint(std::get<double>(wert2));  // ties to even in the default rounding mode
  out.rein = e.wert2changed ? "J" : "N";
  return out;
}

std::optional<std::string> insert_measure(const platform::connection& db, const std::string& gvo_db, long long snr,
                                          long long utlg, const management_entry& e) {
  auto v = derive_management_values(db, e);
  if (auto* msg = std::get_if<std::string>(&v)) return *msg;
  const auto& m = std::get<management_values>(v);
  db.exec("insert into gvo_madat (FNAME, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN, SNR, UTLG)"
          " values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {gvo_db, e.date_iso, e.macode, e.wert1, m.wert2, m.origwert, m.rein, snr, utlg});
  return std::nullopt;
}

std::optional<std::string> overwrite_measure(const platform::connection& db, long long key,
                                             const management_entry& e) {
  auto v = derive_management_values(db, e);
  if (auto* msg = std::get_if<std::string>(&v)) return *msg;
  const auto& m = std::get<management_values>(v);
  // FNAME, SNR and UTLG keep the values given at insertion.
  db.exec("update gvo_madat set DATUM = ?, MACODE = ?, WERT1 = ?, WERT2 = ?, ORIGWERT = ?, REIN = ? where KEY = ?",
          {e.date_iso, e.macode, e.wert1, m.wert2, m.origwert, m.rein, key});
  return std::nullopt;
}

// False means that no row had this key.
bool delete_measure(const platform::connection& db, long long key) {
  return db.exec("delete from gvo_madat where KEY = ?", {key}) > 0;
}
