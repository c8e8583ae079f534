/*
 * Keeps the program-wide `prmdlgf` record in step with the stored switches and carries a confirmed
 * or cancelled dialog into the run. Values travel both ways: `load_switches` fills a `run_options`
 * from the settings, while `write_run_switches` and `write_switches` put its fields back, sharing
 * `write_boxes` for the common part. `start_simulation` hands the final options to the globals
 * `simparm` and `y_end` before the parameter tables are opened. The remaining functions build and
 * search the name lists offered for parameter sets and result tables; they read the database only.
 */
#include "frame/run_options.h"

#include <cctype>

#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/files.h"
#include "platform/settings.h"

run_options prmdlgf;

namespace settings = gorvo::platform::settings;

namespace {

constexpr std::string_view sw = settings::switches_key;

// Neither looks for the key nor catches `settings_error`; both are left to the caller.
// `load_switches` calls it just when the key is missing, the two write functions just when it
// exists.
void write_boxes(const run_options& o) {
  settings::write_bool(sw, "gvopfl", o.gvo_pfl);
  settings::write_bool(sw, "dynsp", o.gvo_dynsp);
  settings::write_bool(sw, "wgen", o.gvo_wgen);
  settings::write_bool(sw, "sgen", o.gvo_sgen);
  settings::write_bool(sw, "stst", o.gvo_ss);
  settings::write_bool(sw, "wait", o.gvo_wait);
  settings::write_bool(sw, "prsm", o.gvo_prs);
  settings::write_bool(sw, "lysm", o.lys_chkbx);
  settings::write_bool(sw, "gism", o.gvo_gis);
}

}  // namespace

void load_switches(run_options& o) {
  // Without the key the options stay as they are and become the stored values. A `settings_error`
  // is not caught here, unlike in the write functions, so it reaches the caller.
  if (!settings::key_exists(sw)) {
    settings::batch together;
    write_boxes(o);
    settings::write_bool(sw, "k_prec", o.preci_chkbx);
    settings::write_int(sw, "outfr", o.gvo_r_type);
    together.commit();
    return;
  }
  o.chk_vesk = settings::read_bool(sw, "vesk");
  o.chk_ssd = settings::read_bool(sw, "BD_dynamics");
  // Only the exact text "DARCY" switches the Darcy model on; "KoGl", which `write_switches` stores
  // for off, or other text gives false.
  o.chk_swms = settings::read_string(sw, "wdmode") == "DARCY";
  o.gd_edt = settings::read_string(sw, "gdmode");
  o.gvo_pfl = settings::read_bool(sw, "gvopfl");
  o.gvo_wgen = settings::read_bool(sw, "wgen");
  o.gvo_sgen = settings::read_bool(sw, "sgen");
  o.gvo_ss = settings::read_bool(sw, "stst");
  o.gvo_wait = settings::read_bool(sw, "wait");
  o.gvo_prs = settings::read_bool(sw, "prsm");
  o.lys_chkbx = settings::read_bool(sw, "lysm");
  o.gvo_gis = settings::read_bool(sw, "gism");
  o.Edit1 = settings::read_string(sw, "y_end", "31.12");
  // Read into a local first so that a bad number cannot reach the options: a stored 7 leaves
  // `gvo_r_type` at its former value, a stored 4 selects monthly output.
  int outfr = settings::read_int(sw, "outfr");
  if (outfr >= 0 && outfr <= 5) o.gvo_r_type = outfr;  // an index the radio group lacks selects nothing new
  o.SIWA_EXCEL = settings::read_bool(sw, "siwa_excel", false);
  o.dbg_table = settings::read_string(sw, "debug", "?");
}

void write_run_switches(const run_options& o) {
  try {
    settings::batch together;
    if (settings::key_exists(sw)) write_boxes(o);
    together.commit();
  } catch (const settings::settings_error&) {
    // The switches only preset the dialog of a later run; a run never fails for them.
  }
}

void write_switches(const run_options& o) {
  try {
    settings::batch together;
    if (settings::key_exists(settings::gorvo_key))
      settings::write_string(settings::gorvo_key, "restab", trimmed(o.gvo_fname));
    if (!settings::key_exists(sw)) return;
    settings::write_string(sw, "wdmode", o.chk_swms ? "DARCY" : "KoGl");
    settings::write_bool(sw, "BD_dynamics", o.chk_ssd);
    settings::write_bool(sw, "vesk", o.chk_vesk);
    write_boxes(o);
    settings::write_bool(sw, "k_prec", o.preci_chkbx);
    settings::write_int(sw, "outfr", o.gvo_r_type);
    settings::write_string(sw, "y_end", o.Edit1);
    settings::write_string(sw, "gdmode", o.gd_edt);
    together.commit();
  } catch (const settings::settings_error&) {
    // As above: stored switches are a convenience, never a reason to stop a run.
  }
}

// The path is normalised in `o` itself, so the caller sees the changed value. Because
// `write_switches` swallows settings errors, `y_end` is set and the tables are opened even when
// nothing could be stored.
void start_simulation(run_options& o) {
  o.gvodpath = gorvo::platform::normalise_dir(o.gvodpath);
  simparm.ergfile = o.gvo_fname;
  write_switches(o);
  y_end = o.Edit1;
  open_parm_tables();
}

void record_cancel() {
  try {
    settings::write_bool(settings::gorvo_key, "gvo_can", true);
  } catch (const settings::settings_error&) {
  }
}

std::vector<std::string> parameter_set_names(const gorvo::platform::connection& db) {
  std::vector<std::string> names{"NORM"};
  if (!db.is_open() || !db.table_exists("GVOAPARM")) return names;
  auto rows = db.query("select PARMSATZ from GVOAPARM order by rowid");
  while (rows.next()) {
    std::string name = trimmed(rows.as_string("PARMSATZ"));
    // NORM already heads the list, so a stored row of that name is skipped and not offered twice.
    // Other repeated names are kept.
    if (name != "NORM") names.push_back(name);
  }
  return names;
}

int find_name(const std::vector<std::string>& names, const std::string& name) {
  auto same = [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The cast matters: `std::toupper` is undefined for negative values, which a plain char above
    // 127 can have. Comparison goes byte by byte, so "norm" finds "NORM", and the first match
    // wins.
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  };
  for (std::size_t i = 0; i < names.size(); ++i)
    if (same(names[i], name)) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> result_table_names(const gorvo::platform::connection& db) {
  std::vector<std::string> out;
  if (!db.is_open()) return out;
  // The prefix counts in either case and needs at least one character after it: "rs_a" is listed,
  // "RS_" alone is not.
  for (const std::string& t : db.tables())
    if (t.size() > 3 && (t[0] == 'R' || t[0] == 'r') && (t[1] == 'S' || t[1] == 's') && t[2] == '_') out.push_back(t);
  return out;
}
