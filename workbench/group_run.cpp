#include "workbench/group_run.h"

#include <QFile>
#include <QString>

#include "platform/db.h"
#include "platform/files.h"
#include "platform/line_settings.h"
#include "frame/run_line.h"
#include "runs/pooled_series.h"
#include "runs/run_pool.h"
#include "frame/model_utils.h"

namespace {

std::string without_trailing_separator(std::string path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

}  // namespace

std::string group_result_name(const std::string& res_file, const std::string& description) {
  if (trimmed(res_file) != "*") {
    std::string name = res_file;
    for (char& c : name)
      if (c == ' ' || c == '\t') c = '_';
    return name;
  }
  // A description is free text: whatever a table name cannot hold becomes
  // "_", one for each character (a character of several UTF-8 bytes too).
  std::string name;
  for (const char c : trimmed(description)) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) == 0x80) continue;
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    name += kept ? c : '_';
  }
  return name;
}

std::optional<std::string> group_value_with_blank(const group_run_options& o, const group_plot& p) {
  plot_run_input in;
  in.gvo_db = o.gvo_db;
  in.soil = p.soil;
  in.station = p.station;
  return value_with_blank(in);
}

std::optional<std::string> group_value_with_control_character(const group_run_options& o) {
  return value_with_control_character({{"program folder", o.program_dir},
                                       {"data path", o.data_path},
                                       {"data set", o.gvo_db},
                                       {"result table", o.res_file},
                                       {"text of further parameters", o.add_prm}});
}

std::optional<std::string> group_value_with_control_character(const group_plot& p) {
  return value_with_control_character(
      {{"soil profile", p.soil}, {"weather station", p.station}, {"description", p.description}});
}

std::string group_run_line(const group_run_options& o, const group_plot& p) {
  std::string dir = without_trailing_separator(o.program_dir);
  for (char& c : dir)
    if (c == '\\') c = '/';
  std::string line = run_line_value(dir + "/gorvo") + " ";
  line += "A=" + o.start;
  line += " E=" + o.stop;
  line += " D=" + run_line_value(o.gvo_db);
  line += " S=" + plot_key(p.snr, p.utlg);
  line += " P=" + run_line_value(p.soil);
  line += " W=" + run_line_value(p.station);
  line += " DP=" + run_line_value(without_trailing_separator(o.data_path));
  line += " W- P-";
  if (o.new_state) line += " S+";
  if (o.steady_state) line += " SS";
  if (o.lysimeter) line += " L+";
  line += o.raw_rainfall ? " K+" : " K-";
  if (std::string of = output_frequency_piece(o.output_frequency); !of.empty())
    line += of + " R=" + run_line_value(group_result_name(o.res_file, p.description));
  line += " " + o.add_prm + " GO ! ";
  return line;
}

measurements_rebuilt use_all_measurements(const gorvo::platform::connection& db, const std::string& fname,
                                          long long snr, long long utlg) {
  using gorvo::platform::params;
  measurements_rebuilt done;
  gorvo::platform::transaction t(db);
  const params plot{fname, snr, utlg};
  db.exec("delete from gvo_msdat where fname = ? and SNR = ? and UTLG = ?", plot);
  auto rows = db.query(
      "select fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR from gvo_mvdat"
      " where fname = ? and SNR = ? and UTLG = ? order by DATUM, M_IX, S0, S1",
      plot);
  gorvo::platform::statement exists(db, "select 1 from gvo_msdat where ix = ?");
  gorvo::platform::statement insert(db,
                                    "insert into gvo_msdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT,"
                                    " KORREKTUR, ix, S_WERT) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, -99)");
  while (rows.next()) {
    const std::string row_fname = rows.as_string("fname");
    const std::string datum = rows.as_string("DATUM");
    const long long m_ix = rows.as_int64("M_IX");
    const long long s0 = rows.as_int64("S0", -99), s1 = rows.as_int64("S1", -99);
    const std::string ix = measure_key(row_fname, snr, utlg, datum, m_ix, s0, s1);
    if (exists.query({ix}).next()) {
      ++done.skipped;
      continue;
    }
    insert.exec({row_fname, snr, utlg, datum, m_ix, rows.value("S0"), rows.value("S1"), rows.value("M_WERT"), rows.value("KORREKTUR"), ix});
    ++done.inserted;
  }
  t.commit();
  return done;
}

namespace {

// "<data path>/<data set><plot key>.msg" becomes a copy of `msg`, an older
// copy replaced only by a whole one; no source, no copy. True when copied;
// a copy that fails throws file_error with the reason.
bool copy_messages(const QString& msg, const std::string& copy_name) {
  if (!QFile::exists(msg)) return false;
  gorvo::platform::copy_file_safely(msg.toStdString(), copy_name);
  return true;
}

}  // namespace

group_run_report run_group(const gorvo::platform::connection& db, const group_run_options& o,
                           const std::vector<group_plot>& checked, bool use_all, const line_runner& run,
                           const pool_setup* pool) {
  namespace platform = gorvo::platform;
  group_run_report report;
  const std::string dir = platform::normalise_dir(o.data_path);
  const std::string ds = trimmed(o.gvo_db);
  std::vector<std::string> lines, keys;
  int skipped = 0;
  // A batch file holds a run line per line: a value with a line break would
  // split its line, and every later plot would run another plot's line.
  if (std::optional<std::string> what = group_value_with_control_character(o))
    throw platform::file_error(*what + ", which a batch file cannot carry; no plot was run");
  for (const group_plot& p : checked) {
    const std::string key = plot_key(p.snr, p.utlg);
    if (std::optional<std::string> what = group_value_with_blank(o, p)) {
      report.problems.push_back("plot " + key + ": the " + *what + ", which the run line cannot carry");
      continue;
    }
    if (std::optional<std::string> what = group_value_with_control_character(p)) {
      report.problems.push_back("plot " + key + ": " + *what + ", which a batch file cannot carry");
      continue;
    }
    lines.push_back(group_run_line(o, p));
    keys.push_back(key);
    if (use_all) skipped += use_all_measurements(db, ds, p.snr, p.utlg).skipped;
  }
  if (skipped > 0)
    report.problems.push_back(std::to_string(skipped) + " measured values left out: their key was there already");
  platform::write_lines(dir + group_batch_file_name, lines, platform::line_end::crlf);
  platform::write_line_settings(dir + group_batch_file_name);

  const std::vector<std::string> read = platform::read_lines(dir + group_batch_file_name);
  // Plots and lines are paired by their place: only a file of one line per
  // plot pairs each plot with its own line.
  if (read.size() != keys.size())
    throw platform::file_error(dir + group_batch_file_name + " holds " + std::to_string(read.size()) + " lines, " +
                               std::to_string(keys.size()) + " were written; no plot was run");
  const size_t count = keys.size();
  auto from_a = [&](size_t i) {
    const size_t at = read[i].find("A=");
    return at == std::string::npos ? read[i] : read[i].substr(at);
  };
  run_series series;
  auto noted = [&](size_t i, const job_outcome& outcome, bool copied) {
    if (outcome.ok()) {
      ++report.runs;
    } else {
      // The run's messages, the reason among them, stay in the plot's copy.
      const run_failure& f = series.failures.back();
      report.problems.push_back(f.who + ": " + f.reason + (copied ? "; messages in " + ds + keys[i] + ".msg" : ""));
      ++report.failed;
    }
  };

  if (pool && count > 0) {
    QFile::remove(QString::fromStdString(dir + "GORVOMSG.msg"));
    series_lines pooled;
    pooled.data_path = dir;
    pooled.batch_file = dir + group_batch_file_name;
    for (size_t i = 0; i < count; ++i) pooled.lines.push_back({"plot " + keys[i], from_a(i)});
    // The plot's copy of its messages lands with its other files.
    pooled.prepare = [&](line_landing& l) {
      if (QFile::exists(QString::fromStdString(l.folder + "GORVOMSG.msg")))
        l.copies.emplace_back(l.folder + "GORVOMSG.msg", dir + ds + keys[l.line] + ".msg");
    };
    pooled.noted = [&](size_t i, const job_outcome& outcome, const line_landing& l) {
      if (not_run(outcome)) {
        ++report.not_run;
        return;
      }
      series.note(pooled.lines[i].who, outcome);
      noted(i, outcome, l.landed && !l.copies.empty());
    };
    report.rerun_file = run_pooled_series(db, pooled, *pool).rerun_file;
    return report;
  }

  // A line that ended well leaves the list at once: a killed program
  // leaves exactly the plots to run again.
  rerun_list rerun(dir + group_batch_file_name, count);
  for (size_t i = 0; i < count; ++i) {
    // A run that ends before its message file is written must not leave the
    // previous plot's messages to be copied under its own name.
    const QString msg = QString::fromStdString(dir + "GORVOMSG.msg");
    QFile::remove(msg);
    const job_outcome outcome = series.run_one("plot " + keys[i], run, from_a(i));
    if (outcome.end_requested) {
      report.not_run += static_cast<int>(count - i);
      break;
    }
    bool copied = false;
    try {
      copied = copy_messages(msg, dir + ds + keys[i] + ".msg");
    } catch (const platform::file_error& e) {
      report.problems.push_back(e.what());
    }
    noted(i, outcome, copied);
    if (outcome.ok()) rerun.ended(i);
  }
  report.rerun_file = rerun.file();
  return report;
}

std::string group_end_text(const group_run_report& r) {
  std::string text = series_end_text(r.runs, r.failed, r.not_run, "plots");
  if (!r.rerun_file.empty()) text += "; the lines to run again are listed in " + r.rerun_file;
  return text;
}
