/*
 * Turns the objects of a region into run lines, writes them as a batch file and runs them one
 * after the other or through a pool. `prepare_region` builds an object line per row,
 * `apply_settings` puts the bracketed settings behind it, and `region_batch_line` wraps it into a
 * full command. `run_region_lines` gathers each object's messages in one file and sorts the
 * objects into ended, failed and not run, keeping the lines to run again. The helpers for the
 * result table, the patch measurements and the scenarios work on the database alone.
 */
#include "results/region_runs.h"

#include <algorithm>
#include <cctype>

#include "frame/model_utils.h"
#include "frame/run_line.h"
#include "runs/pooled_series.h"
#include "runs/run_pool.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/line_settings.h"
#include "command_line/run_lines.h"

namespace db = gorvo::platform;
namespace files = gorvo::platform;

namespace {

bool contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can have for letters outside ASCII.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The value of a run-line key ("D=", "O="), as the run line's reader reads
// it; nothing when the line lacks it.
std::string token_value(const std::string& line, const std::string& key) {
  // The key has to stand at the start of a token, so "D=" does not match "DP=..."; the first match
  // wins.
  for (const std::string& t : run_line_tokens(line))
    if (t.rfind(key, 0) == 0) return t.substr(key.size());
  return {};
}

}  // namespace

// ---- settings -------------------------------------------------------------

std::string settings_string(const region_settings& s) {
  // "Z=" comes last because `parse_settings` takes everything behind it as the years. Lysimeter
  // on, the other flags off and a repeat of 10 years give "L+ Z- D- K- Z=10".
  std::string out;
  out += s.lysimeter ? "L+ " : "L- ";
  out += s.generated ? "Z+ " : "Z- ";
  out += s.adapt_soil ? "D+ " : "D- ";
  out += s.raw_rainfall ? "K+ " : "K- ";
  if (s.repeat) out += "Z=" + trimmed(s.repeat_years);
  return out;
}

// The reverse of `settings_string`. A flag counts as on just when its "+" form is found, so a
// missing flag reads as off. "Z=" (repeat) and "Z+" (generated) share a letter but are looked up
// separately; without "Z=" the years are "0".
region_settings parse_settings(const std::string& settings) {
  region_settings s;
  const std::size_t z = settings.find("Z=");
  s.repeat = z != std::string::npos;
  s.repeat_years = s.repeat ? trimmed(settings.substr(z + 2)) : "0";
  s.raw_rainfall = contains(settings, "K+");
  s.adapt_soil = contains(settings, "D+");
  s.generated = contains(settings, "Z+");
  s.lysimeter = contains(settings, "L+");
  return s;
}

// Replaces the settings instead of adding a second bracket: "O=5 [ L- ]" with "L+" becomes "O=5 [
// L+ ]". Anything behind the old bracket is dropped too.
std::string apply_settings(const std::string& line, const std::string& settings) {
  std::string base = line;
  const std::size_t bracket = base.find('[');
  // One blank before the bracket goes as well, since the return line adds it again; otherwise the
  // gap would grow with each change of settings. The test for bracket > 0 keeps the index from
  // running below the string's start.
  if (bracket != std::string::npos) base = base.substr(0, bracket > 0 && base[bracket - 1] == ' ' ? bracket - 1 : bracket);
  return base + " [ " + settings + " ]";
}

// ---- object lines ---------------------------------------------------------

std::string object_line(const std::string& plot_key, const simulation_object& o) {
  // "O=" has to stay the last key: `object_number` takes everything from there to a "[" or the
  // line's end as the number.
  return "  S=" + plot_key + " P=" + run_line_value(o.soil) + " W=" + run_line_value(o.station) +
         " D=" + run_line_value(o.data_set) +
         " RF=" + general_format(o.r_factor) + " O=" + std::to_string(o.sim_obj);
}

// Gives 12 for "O=12 [ L- ]" and nothing for "O=12x" or for a line without "O=".
std::optional<long long> object_number(const std::string& line) {
  const std::size_t at = line.find("O=");
  if (at == std::string::npos) return std::nullopt;
  std::string text = line.substr(at + 2);
  // Without a bracket find returns npos, and substr then keeps the whole rest.
  text = trimmed(text.substr(0, text.find('[')));
  long long n = 0;
  std::size_t used = 0;
  try {
    n = std::stoll(text, &used);
  } catch (const std::exception&) {
    // std::stoll throws both for text without digits and for a number too large for long long;
    // either way the line has no object number.
    return std::nullopt;
  }
  // std::stoll stops quietly at the first character that is no digit, so the length it used shows
  // whether something else followed.
  if (used != text.size()) return std::nullopt;
  return n;
}

// Reads the region's objects in the order of their numbers and looks up the plot of each for its
// key and dates. Where several rows of gvo_fxdat match, the lowest SNR, then UTLG, is taken, which
// keeps the result the same from call to call.
prepared_region prepare_region(const db::connection& con, const std::string& region) {
  prepared_region out;
  std::string start_iso, stop_iso;
  db::cursor objects = con.query("select * from gvo_simob where fname = ? order by sim_obj", {region});
  while (objects.next()) {
    simulation_object o;
    o.sim_obj = objects.value("sim_obj").integer();
    o.data_set = objects.as_string("fname");
    o.soil = objects.as_string("soil");
    o.station = objects.as_string("climate");
    o.r_factor = objects.as_double("r_faktor");
    db::cursor plot = con.query("select SNR, UTLG, STARTDAT, STOPDAT from gvo_fxdat where fname = ? and SBEZ = ? "
                                "order by SNR, UTLG limit 1",
                                {region, objects.as_string("plot")});
    // An object whose plot has no row in gvo_fxdat gets no line and has no influence on the dates,
    // so there can be fewer lines than objects.
    if (!plot.next()) continue;
    // ISO dates compare as dates.
    const std::string a = plot.as_string("STARTDAT"), e = plot.as_string("STOPDAT");
    // An empty date is passed over; it would otherwise sort before every real one. An empty
    // start_iso means that no date has been found yet.
    if (!a.empty() && (start_iso.empty() || a < start_iso)) start_iso = a;
    if (!e.empty() && (stop_iso.empty() || e < stop_iso)) stop_iso = e;
    out.lines.push_back(object_line(plot_key(plot.as_int("SNR"), plot.as_int("UTLG")), o));
  }
  out.start = db::iso_to_dmy(start_iso).value_or("");
  out.stop = db::iso_to_dmy(stop_iso).value_or("");
  return out;
}

// ---- batch file -------------------------------------------------------------

std::string region_batch_line(const region_batch& b, const std::string& line) {
  // A batch file holds a run line per line: a value with a line break would
  // make half a line an object of its own.
  const std::optional<long long> object = object_number(line);
  // Puts the object's number in front of the refusal, so that the user can tell which of many
  // lines is meant; a line without a readable number is refused without it.
  const std::string who = object ? "O=" + std::to_string(*object) + ": " : std::string();
  auto refuse = [&](const std::string& what) -> files::file_error {
    return files::file_error(who + what + ", which a batch file cannot carry");
  };
  if (std::optional<std::string> what = value_with_control_character(
          {{"program folder", b.program_dir}, {"data path", b.data_path}, {"result table", b.result_table}}))
    throw refuse(*what);
  if (std::optional<std::string> c = control_character_in(line)) {
    std::size_t at = 0;
    while (!control_character_in(std::string_view(line).substr(at, 1))) ++at;
    // Looks for the key that owns the character: back to the last blank, then on to the next "=".
    // In "P=a<tab>b" the "=" stands before the tab, so the message names "P=". If no "=" lies
    // between the two, the object line as a whole is named.
    const std::size_t blank = line.rfind(' ', at);
    const std::size_t from = blank == std::string::npos ? 0 : blank + 1;
    const std::size_t equals = line.find('=', from);
    throw refuse(equals < at ? "the value of " + line.substr(from, equals - from + 1) + " holds " + *c
                             : "the object line holds " + *c);
  }
  // Slashes at the end are cut, but a data path of just "/" keeps its one. The program folder may
  // become empty, as "/gorvo" is put behind it: "/" then gives "/gorvo" and not "//gorvo".
  std::string dp = files::normalise_path(b.data_path);
  while (dp.size() > 1 && dp.back() == '/') dp.pop_back();
  std::string dir = files::normalise_path(b.program_dir);
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  std::string out = run_line_value(dir + "/gorvo") + " " + " A=" + b.start + " E=" + b.stop + " S+ SS " + line + " DP=" + run_line_value(dp) +
                    " R=" + run_line_value(b.result_table) + " W- P- GO !  G+ ";
  if (b.lysimeter) out += " L+ ";
  out += output_frequency_piece(b.output_frequency + 1);
  return out;
}

// Blank lines are dropped, so a position in the result counts the lines with content and can
// differ from the line's place in the file.
std::vector<std::string> read_region_batch(const std::string& path) {
  std::vector<std::string> out;
  for (std::string& l : files::read_lines(path))
    if (!trimmed(l).empty()) out.push_back(std::move(l));
  return out;
}

// Returns what is read back from the file, not the list passed in: blank entries are gone, and the
// caller goes on with the lines as they stand on disk.
std::vector<std::string> write_region_batch(const std::string& data_path, const std::vector<std::string>& lines) {
  const std::string file = files::join_path(files::normalise_dir(data_path), region_batch_file_name);
  files::write_lines(file, lines, files::line_end::crlf);
  files::write_line_settings(file);
  return read_region_batch(file);
}

// ---- result table -------------------------------------------------------------

std::string normalise_result_table(const std::string& name) {
  // The prefix is recognised in upper or lower case and kept as typed: " rs_a " gives "rs_a",
  // while "abc" gives "RS_abc".
  std::string n = trimmed(name);
  if (lower(n.substr(0, 3)) == "rs_") return n;
  return "RS_" + n;
}

bool valid_result_table_name(const std::string& name) { return db::is_valid_identifier(name); }

bool result_table_exists(const db::connection& con, const std::string& name) { return con.table_exists(name); }

// Counts up from 1 until a name is unused; the bare name is not tried. With "RS_a1" present,
// "RS_a" gives "RS_a2". Nothing is created here, so the name is not reserved.
std::string free_result_table_name(const db::connection& con, const std::string& name) {
  for (int i = 1;; ++i) {
    std::string candidate = name + std::to_string(i);
    if (!con.table_exists(candidate)) return candidate;
  }
}

// The objects go in one transaction, committed after the last of them. A table name cannot be
// bound as a parameter, so it is quoted into the text, while the numbers are bound.
void delete_object_results(const db::connection& con, const std::string& table,
                           const std::vector<long long>& objects) {
  db::transaction tx(con);
  db::statement del(con, "delete from " + db::quote_identifier(table) + " where objekt_id = ?");
  for (long long o : objects) del.exec({o});
  tx.commit();
}

// ---- measured values of the patches ---------------------------------------

void rewrite_patch_measurements(const db::connection& con) {
  // Between the delete and the insert the rows exist just in tmp_mgdat, so the steps belong in one
  // transaction. The copy stays after the commit and is dropped at the start of the next call.
  db::transaction tx(con);
  con.exec("drop table if exists tmp_mgdat");
  con.exec("create table tmp_mgdat as select * from gvo_mgdat");
  con.exec("delete from gvo_mgdat");
  // Every column comes back: the rows are only put in order, and values
  // entered on the patch's tab (part, spread, count, first mark) must not
  // be lost on the way.
  con.exec("insert into gvo_mgdat select * from tmp_mgdat order by patch, DATUM, S0, KORREKTUR");
  tx.commit();
}

// ---- scenarios -------------------------------------------------------------------

long long new_scenario(const db::connection& con) {
  con.exec("insert into SIM_SCEN (precursor) values (-99)");
  // The -99 written by the insert is how the new row is found again; as that row exists by now,
  // the result can be dereferenced without a test.
  return con.query_value("select id from SIM_SCEN where precursor = -99 order by id limit 1")->integer();
}

// ---- the runs ------------------------------------------------------------------

std::string map_run_stem(const std::string& data_path, const std::string& line) {
  // For "D=ab O=7" the name is "GISab7" in the data path; `run_region_lines` adds .MSG and .ERR to
  // it to find what the run left.
  return files::normalise_dir(data_path) + "GIS" + token_value(line, "D=") + token_value(line, "O=");
}

// With a pool the lines go to `run_pooled_series` and the lambdas are called back from there;
// without one they run here in turn. Both ways use the same `collect`, `noted` and `did_not_run`,
// so the report and the collected messages are built by the same rules.
region_run_report run_region_lines(const std::vector<std::string>& lines, const std::string& data_path,
                                   const std::string& gvo_db, const line_runner& run, const pool_setup* pool) {
  region_run_report report;
  const std::string collected = files::normalise_dir(data_path) + gvo_db + ".msg";
  // Emptied once at the start, since everything later is appended and would otherwise follow the
  // messages of an earlier series.
  files::write_text_file(collected, "");
  run_series series;
  // What a run left (its messages and its marker, under `stem`) is collected
  // the same way, whoever ran it; the series has noted the run already.
  // The outcome, a marker's failure added; `text` gets the object's piece
  // of the collected messages.
  auto collect = [&](size_t i, job_outcome outcome, const std::string& stem, std::string& text) {
    const std::string& line = lines[i];
    const std::string object = token_value(line, "O=");
    text = line + "\n";
    if (auto msg = files::find_existing(stem + ".MSG")) {
      for (const std::string& l : files::read_lines(*msg)) text += l + "\n";
    }
    // A run can report success and still leave a marker: it then counts as abandoned. An outcome
    // that has failed already keeps its own reason.
    if (outcome.ok() && files::find_existing(stem + ".ERR"))
      outcome = {job_outcome::end::abandoned, map_run_marker_reason, 1, false};
    return outcome;
  };
  auto noted = [&](size_t i, const job_outcome& outcome) {
    if (!outcome.ok()) {
      const std::string object = token_value(lines[i], "O=");
      // Takes the newest failure of the series, so the series must have noted this object's
      // failure before `noted` is called.
      const std::string reason = series.failures.back().reason;
      // An object whose "O=" value is no number is missing from `failed`, yet its line still goes
      // to the lines to run again, which count from 1.
      if (auto n = object_number(" O=" + object)) report.failed.push_back({*n, reason});
      report.rerun_lines.push_back(i + 1);
    } else {
      ++report.ended;
    }
  };
  auto did_not_run = [&](size_t i) {
    ++report.not_run;
    report.rerun_lines.push_back(i + 1);
    return lines[i] + "\nobject " + token_value(lines[i], "O=") + " did not run\n";
  };
  const std::string batch_file = files::normalise_dir(data_path) + region_batch_file_name;

  // An empty list takes the way below even with a pool; the loop then has nothing to do.
  if (pool && !lines.empty()) {
    series_lines pooled;
    pooled.data_path = files::normalise_dir(data_path);
    pooled.batch_file = batch_file;
    for (const std::string& line : lines) pooled.lines.push_back({"O=" + token_value(line, "O="), batch_line_of(line)});
    // The object's piece of the collected messages lands with its files.
    pooled.prepare = [&](line_landing& l) {
      std::string text;
      // A pooled run leaves its files in the landing's folder, so just the file name of the usual
      // stem is used.
      const std::string stem = l.folder + files::file_name(map_run_stem(data_path, lines[l.line]));
      job_outcome outcome = collect(l.line, l.outcome, stem, text);
      if (!outcome.ok() && l.outcome.ok()) l.outcome = outcome;
      l.appends.emplace_back(collected, text);
    };
    pooled.noted = [&](size_t i, const job_outcome& outcome, const line_landing& l) {
      // Has to come before `series.note`: an object that never ran is counted in `not_run` and
      // must not appear among the failures.
      if (not_run(outcome)) {
        files::append_text(collected, did_not_run(i));
        return;
      }
      series.note(pooled.lines[i].who, outcome);
      noted(i, outcome);
      // A line that did not land still names its failure among the messages.
      if (!outcome.ok())
        files::append_text(collected, (l.landed ? std::string() : lines[i] + "\n") + "object " +
                                          token_value(lines[i], "O=") + " failed: " + series.failures.back().reason + "\n");
    };
    const series_report done = run_pooled_series(db::main_db(), pooled, *pool);
    if (pool->progress) {
      pool_progress last;
      last.done = last.total = static_cast<int>(lines.size());
      last.step = "removing the temporary folder";
      pool->progress(last);
    }
    report.runs = series.runs;
    report.rerun_file = done.rerun_file;
    return report;
  }

  // A line that ended well leaves the list at once: a killed program
  // leaves exactly the objects to run again.
  rerun_list rerun(batch_file, lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const job_outcome ran = series.run_one("O=" + token_value(lines[i], "O="), run, batch_line_of(lines[i]));
    if (ran.end_requested) {
      // Its rows are a part of its run's: it runs again with the rest.
      std::string text = lines[i] + "\n";
      for (size_t k = i; k < lines.size(); ++k) text += did_not_run(k);
      files::append_text(collected, text);
      break;
    }
    std::string text;
    const job_outcome outcome = collect(i, ran, map_run_stem(data_path, lines[i]), text);
    // The series took this run as good; the marker's failure is added now because `noted` and the
    // message below read the last entry of `series.failures`.
    if (ran.ok() && !outcome.ok()) series.note_not_run("O=" + token_value(lines[i], "O="), outcome.reason);
    noted(i, outcome);
    if (!outcome.ok()) text += "object " + token_value(lines[i], "O=") + " failed: " + series.failures.back().reason + "\n";
    files::append_text(collected, text);
    // Comes after the messages are written: a program killed in between runs the object again
    // instead of losing its messages.
    if (outcome.ok()) rerun.ended(i);
  }
  report.runs = series.runs;
  report.rerun_file = rerun.file();
  return report;
}

// `total` comes from the caller and is not checked against the counts. Two failures among ten give
// "2 of 10 objects failed:", then a line such as "O=4: " with the reason for each; the hint at the
// lines to run again appears just when there is such a file.
std::string failed_objects_text(const region_run_report& r, int total, const std::string& gvo_db) {
  std::string text = std::to_string(r.failed.size()) + " of " + std::to_string(total) + " objects failed:";
  for (const region_failure& f : r.failed) text += "\nO=" + std::to_string(f.object) + ": " + f.reason;
  text += "\nmessages of every object in " + gvo_db + ".msg";
  text += "\n" + series_end_text(r.ended, static_cast<int>(r.failed.size()), r.not_run, "objects");
  if (!r.rerun_file.empty()) text += "; the lines to run again are listed in " + r.rerun_file;
  return text;
}
