/*
 * Turns a plot's management rows into a linked schedule of dated measures and hands them out day
 * by day. `init_management` makes an empty schedule, `read_management` fills it, `skip_to_date`
 * moves `current` to the first measure on or after a date, and the `take_` functions look up a
 * day's measure by code and mark it done. The list ends in a marker node that is no measure. The
 * estimate of the mean carbon reproduction walks the same list without marking anything or moving
 * `current`. `cur_scenario` chooses between the two queries and keeps the list of action names.
 */
#include "frame/management_schedule.h"

#include <cmath>
#include <initializer_list>
#include <optional>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/workbench_services.h"
#include "platform/db.h"

Tscenario cur_scenario;

namespace db = gorvo::platform;

namespace {

constexpr std::size_t spez_length = 8;

std::string cut_spez(std::string s) {
  if (s.size() > spez_length) s.resize(spez_length);
  return s;
}

// "dd.mm.yyyy" as yyyymmdd, comparable as a number; nothing for another text.
std::optional<long> date_key(const std::string& date) {
  // Dates are compared through this key because their texts sort by day first: "02.05.2021" would
  // come before "15.04.2021", while 20210502 is greater than 20210415.
  const std::optional<calendar_date> d = dmy_of_text(date);
  if (!d) return std::nullopt;
  return d->year * 10000L + d->month * 100L + d->day;
}

// `date` lies after `measure_date`; false when either is no date.
bool is_after(const std::optional<long>& date, const std::optional<long>& measure_date) {
  // A date that cannot be read never counts as later, so the loop in `skip_to_date` stops at it
  // instead of running on.
  return date && measure_date && *date > *measure_date;
}

// Only the last node has no successor, and that node is the end marker; the walks test this before
// they treat a node as a measure.
bool is_end(const Tmmtent* n) { return n->next == nullptr; }

// ---- reading ----------------------------------------------------------------------

// The plot's measures in the plot mode.
constexpr const char* plot_sql =
    "select * from gvo_MADAT where SNR = ? and fname = ? and UTLG = ? order by SNR, UTLG, DATUM, MACODE";

// The plot's measures in the plot-network mode: measures without an intensity
// row for the plot as they are; with one, the intensity replaces the column
// the code takes its quantity from (ORIGWERT for mineral fertiliser,
// irrigation and grazing, WERT2 for the others). A per-mille ratio cannot be
// formed from such a row, so its ORIGWERT is missing (-99); traffic keeps its
// ORIGWERT, which is its second value, not its quantity.
constexpr const char* network_sql =
    "SELECT gvo_madat_f.fname, netplot.plot_id AS snr, 0 AS utlg, gvo_madat_f.DATUM, gvo_madat_f.MACODE, "
    "gvo_madat_f.WERT1, gvo_madat_f.WERT2, gvo_madat_f.ORIGWERT, gvo_madat_f.REIN "
    "FROM gvo_madat_f INNER JOIN netplot ON gvo_madat_f.fname = netplot.fname "
    "AND gvo_madat_f.SNR = netplot.snr AND gvo_madat_f.UTLG = netplot.utlg "
    "LEFT JOIN gvo_mplot ON gvo_madat_f.\"key\" = gvo_mplot.ma_id AND gvo_mplot.plot_id = netplot.plot_id "
    "WHERE gvo_mplot.ma_id IS NULL "
    "AND netplot.plot_id = ? AND gvo_madat_f.SNR = ? AND gvo_madat_f.fname = ? AND gvo_madat_f.UTLG = ? "
    "UNION "
    "SELECT gvo_madat_f.fname, netplot.plot_id AS snr, 0 AS utlg, gvo_madat_f.DATUM, gvo_madat_f.MACODE, "
    "gvo_madat_f.WERT1, gvo_mplot.intensity AS WERT2, "
    "CASE WHEN gvo_madat_f.MACODE = 14 THEN gvo_madat_f.ORIGWERT ELSE -99 END AS ORIGWERT, gvo_madat_f.REIN "
    "FROM gvo_madat_f INNER JOIN netplot ON gvo_madat_f.fname = netplot.fname "
    "AND gvo_madat_f.SNR = netplot.snr AND gvo_madat_f.UTLG = netplot.utlg "
    "INNER JOIN gvo_mplot ON netplot.plot_id = gvo_mplot.plot_id AND gvo_madat_f.\"key\" = gvo_mplot.ma_id "
    "WHERE gvo_madat_f.MACODE NOT IN (4, 7, 10, 11) "
    "AND netplot.plot_id = ? AND gvo_madat_f.SNR = ? AND gvo_madat_f.fname = ? AND gvo_madat_f.UTLG = ? "
    "UNION "
    "SELECT gvo_madat_f.fname, netplot.plot_id AS snr, 0 AS utlg, gvo_madat_f.DATUM, gvo_madat_f.MACODE, "
    "gvo_madat_f.WERT1, gvo_madat_f.WERT2, gvo_mplot.intensity AS ORIGWERT, gvo_madat_f.REIN "
    "FROM gvo_madat_f INNER JOIN netplot ON gvo_madat_f.fname = netplot.fname "
    "AND gvo_madat_f.SNR = netplot.snr AND gvo_madat_f.UTLG = netplot.utlg "
    "INNER JOIN gvo_mplot ON gvo_madat_f.\"key\" = gvo_mplot.ma_id AND netplot.plot_id = gvo_mplot.plot_id "
    "WHERE gvo_madat_f.MACODE IN (4, 7, 10, 11) "
    "AND netplot.plot_id = ? AND gvo_madat_f.SNR = ? AND gvo_madat_f.fname = ? AND gvo_madat_f.UTLG = ? "
    "ORDER BY DATUM, MACODE";

// One row as read, before its code decides which columns matter. ORIGWERT is kept twice: as a
// typed value, so that NULL, numbers and text can be told apart, and as text for traffic (code
// 14), whose detail is copied from it.
struct madat_row {
  std::string datum;
  int macode = 0;
  double wert1 = 0;
  double wert2 = 0;
  db::sql_value origwert;
  std::string origwert_text;
  std::string rein;
  std::string spez;  // column SPEC: the measure's detail text
};

std::vector<madat_row> query_rows(const std::string& fname, int field, int part) {
  db::connection c = workbench().ado_gvoprm();
  db::cursor rows = [&] {
    if (cur_scenario.standard) return c.query(plot_sql, {field, fname, part});
    const std::string& plot = cur_scenario.plotid;
    // The network query joins three selects, each with its own four placeholders, so the same four
    // values are bound three times in the same order.
    return c.query(network_sql, {plot, field, fname, part, plot, field, fname, part, plot, field, fname, part});
  }();
  const bool has_spez = rows.has_column("SPEC");
  std::vector<madat_row> out;
  // The number goes up for rows that are left out as well, so the messages give the row's place in
  // the query result.
  for (int row_number = 1; rows.next(); ++row_number) {
    madat_row r;
    // A measure without a day cannot be placed: it is left out, and said so.
    const std::string date_text = rows.as_string("DATUM");
    const std::optional<std::string> date = date_text.empty() ? std::nullopt : db::iso_to_dmy(date_text);
    if (!date) {
      write_msg("management of " + fname + " plot " + std::to_string(field) + "/" + std::to_string(part) +
                ", row " + std::to_string(row_number) + " (code " + rows.as_string("MACODE") + "): " +
                (date_text.empty() ? std::string("no date") : "\"" + date_text + "\" is no date") +
                "; the row is left out");
      continue;
    }
    r.datum = *date;
    // A measure without a code cannot be done; leaving it out would run
    // another management than the table's.
    if (const bool null = rows.is_null("MACODE"); null || trimmed(rows.as_string("MACODE")).empty()) {
      subtext = ": table " + std::string(cur_scenario.standard ? "gvo_MADAT" : "gvo_madat_f") + ", management of " +
                fname + " plot " + std::to_string(field) + "/" + std::to_string(part) + ", row " +
                std::to_string(row_number) + " (" + r.datum + "): MACODE is " + (null ? "NULL" : "blank");
      fatal_error(18);
    }
    r.macode = rows.as_int("MACODE");
    r.wert1 = rows.as_double("WERT1");
    r.wert2 = rows.as_double("WERT2");
    r.origwert = rows.value("ORIGWERT");
    r.origwert_text = rows.as_string("ORIGWERT");
    r.rein = rows.as_string("REIN");
    if (has_spez) r.spez = rows.as_string("SPEC");
    out.push_back(std::move(r));
  }
  return out;
}

// ORIGWERT as a number; nothing for NULL, a blank or a text that is no number.
std::optional<double> origwert_value(const madat_row& r) {
  // The column may hold a number or a text, so each stored type is converted on its own; only a
  // text has to be parsed.
  const db::sql_value& v = r.origwert;
  if (v.is_null()) return std::nullopt;
  if (v.is_integer()) return static_cast<double>(v.integer());
  if (v.is_real()) return v.real();
  return real_of_text(trimmed(v.text()));
}

// ORIGWERT as a known number: -99 stands for a missing value too.
std::optional<double> origwert_number(const madat_row& r) {
  auto x = origwert_value(r);
  if (x && *x == -99) return std::nullopt;
  return x;
}

// Used for the quantity of codes 4, 7, 10 and 11, where a missing or unreadable ORIGWERT counts as
// 0. The ratio of codes 1 and 2 uses `origwert_number` instead, because there a missing value must
// not pass for a zero.
double origwert_real(const madat_row& r) { return origwert_value(r).value_or(0); }

// Translates a table row into a measure. The code decides where quality and quantity come from,
// and for sowing, harvest and traffic `spez` is then replaced by a value derived from ORIGWERT.
// The node's `next` is not touched; linking is left to `read_management`.
void fill_measure(TmmtRec& m, const madat_row& r) {
  m.ready = false;
  m.code = static_cast<std::uint8_t>(r.macode);
  m.spez = cut_spez(trimmed(r.spez));
  if (r.macode == 3 && m.spez.empty()) m.spez = "0";

  const auto qual_of = [](double v) { return static_cast<std::uint16_t>(nint(v)); };
  switch (r.macode) {
    // These codes carry their quantity in ORIGWERT, and it is kept unrounded; the default case
    // takes WERT2 rounded to a whole number.
    case 4:
    case 7:
    case 10:
    case 11:
      m.qual = qual_of(r.wert1);
      m.quan = static_cast<float>(origwert_real(r));
      break;
    case 9:
      // Code 9 is stored as a harvest (code 2) with quality 1, while a row of code 2 gets quality
      // 0. `take_harvest` tells the two apart by this quality alone, and both go through the ratio
      // step below.
      m.code = 2;
      m.qual = 1;
      m.quan = static_cast<float>(r.wert2);
      break;
    case 2:
      m.qual = 0;
      m.quan = static_cast<float>(std::nearbyint(r.wert2));
      break;
    default:
      m.qual = qual_of(r.wert1);
      m.quan = static_cast<float>(std::nearbyint(r.wert2));
      break;
  }
  m.datum = r.datum;

  if (m.code == 1 || m.code == 2) {
    // "*" means that the crop's own ratio holds. It replaces whatever SPEC gave and stays unless
    // REIN is "J" and ORIGWERT is a known number.
    m.spez = "*";
    if (r.rein == "J") {
      // The per-mille ratio of the typed value to WERT2; none can be formed
      // from a missing value.
      if (auto orig = origwert_number(r)) {
        if (r.wert2 == 0) {
          // The detail starts with a blank because `fatal_error` joins it to the code's text
          // without a separator. That call does not return, so the division below never meets a
          // zero.
          subtext = " " + r.datum + " code " + std::to_string(r.macode) + ": WERT2 = 0";
          fatal_error(4);
        }
        // With ORIGWERT 45 and WERT2 60 this is 1000 × 45 / 60 = 750, stored as "750";
        // `ratio_from_spez` reads it back as 0.75.
        const double ratio = std::nearbyint(1000.0 * *orig / r.wert2);
        m.spez = cut_spez(std::to_string(static_cast<long long>(ratio)));
      }
    }
  }
  if (r.macode == 14) {
    // Traffic has a second value, which travels as text in `spez` and is turned back into a number
    // by `take_traffic`; a blank becomes "0".
    const std::string t = trimmed(r.origwert_text);
    m.spez = cut_spez(t.empty() ? "0" : t);
  }
}

// ---- look-ups -----------------------------------------------------------------

// Today's open measure of one of `codes`, reached from `current` over
// today's measures without passing a taken one; marked taken.
Tmmtent* take(mndobj& self, const std::string& day, std::initializer_list<int> codes) {
  // Cleared first, so that after a failed look-up `last_taken` does not still point at an earlier
  // measure.
  self.last_taken = nullptr;
  if (!has_measure_today(self, day)) return nullptr;
  auto wanted = [&codes](const Tmmtent* n) {
    for (int c : codes)
      if (n->mmt.code == c) return true;
    return false;
  };
  Tmmtent* n = self.current;
  while (n->mmt.datum == day && !wanted(n) && !n->mmt.ready && n->next) n = n->next;
  // The scan can stop for four reasons: another day, a match, a measure already taken or the end
  // of the list. Only an open match of today may be handed out, so all the conditions are tested
  // again here.
  if (n->mmt.datum != day || n->mmt.ready || !wanted(n)) return nullptr;
  n->mmt.ready = true;
  self.last_taken = n;
  return n;
}

// The callers return 0 for "no measure today", so a measure whose quality is 0 is reported as -99
// to keep the two cases apart.
int qual_or_99(const Tmmtent* n) { return n->mmt.qual == 0 ? -99 : n->mmt.qual; }

// Shared by the look-ups that need one code and its quantity. A result of 0 can also come from a
// measure with quality 0; `last_taken` is null only when none was found.
int take_amount(mndobj& self, const std::string& day, int code, double& amount) {
  amount = 0;
  Tmmtent* n = take(self, day, {code});
  if (!n) return 0;
  amount = n->mmt.quan;
  return n->mmt.qual;
}

// ---- carbon reproduction ------------------------------------------------------

// A parameter table for the estimate: the run's when it is open, else one
// opened for the computation. The row it stood on is restored at the end.
class table_use {
 public:
  table_use(std::unique_ptr<ado_table>& run_table, const char* name) {
    if (run_table && run_table->is_open()) {
      table_ = run_table.get();
    } else {
      own_ = ado_table_open(name, false);
      table_ = own_.get();
    }
    // The row is noted before the first `find`, because the run may still rely on where its own
    // table stands; the destructor moves the table back on every way out.
    if (table_) row_ = table_->row();
  }
  ~table_use() {
    if (table_) table_->move_to(row_);
  }
  table_use(const table_use&) = delete;
  table_use& operator=(const table_use&) = delete;

  // The row of `key` becomes current; false (kind "none", -99, 0 or missing)
  // when there is none.
  bool find(int key) {
    std::string name;
    return table_ && table_->is_open() && find_item(*table_, key, name);
  }
  // Call it only after `find` has returned true: it reads the current row and does not check that
  // there is a table.
  double value(std::string_view field) const { return ado_table_value(*table_, field); }

 private:
  std::unique_ptr<ado_table> own_;
  ado_table* table_ = nullptr;
  int row_ = -1;
};

// ---- the site -----------------------------------------------------------------

double site_crep(const std::string& datenbank, const std::string& plot_key) {
  // The plot key is split into plot number and part, as for the measures. No row, NULL or a value
  // that is not numeric gives 0.
  auto v = workbench().ado_gvoprm().query_value("select CREP from gvo_fxdat where fname = ? and SNR = ? and UTLG = ?",
                                                {datenbank, parse_plot_nr(plot_key), last_digit(plot_key)});
  if (!v || v->is_null()) return 0;
  if (v->is_real()) return v->real();
  if (v->is_integer()) return static_cast<double>(v->integer());
  return 0;
}

}  // namespace

// Runs the estimate on a schedule of its own, so a schedule the run already holds is not
// disturbed. The dates and the plot in `cur_scenario`, however, are overwritten and keep the new
// values after the return.
double plot_mean_c_reproduction(const std::string& data_path, const std::string& datenbank, const std::string& start,
                                const std::string& end, const std::string& plot_key) {
  std::unique_ptr<mndobj> m = init_management(data_path, datenbank);
  cur_scenario.anfg = start;
  cur_scenario.ende = end;
  cur_scenario.s_nr = plot_key;
  read_management(*m, start, end, plot_key);
  const double crep = mean_c_reproduction(*m, site_crep(datenbank, plot_key));
  done_management(*m);
  return crep;
}

// ---- mndobj -----------------------------------------------------------------------

Tmmtent* mndobj::make_node() {
  // The object owns its nodes through `nodes_`; the links between them and `head`, `current` and
  // `tail` are plain pointers, valid until `release_nodes`.
  nodes_.emplace_back();
  return &nodes_.back();
}

void mndobj::release_nodes() {
  nodes_.clear();
  head = current = tail = nullptr;
}

// ---- the schedule -------------------------------------------------------------

std::unique_ptr<mndobj> init_management(const std::string& /*data_path*/, const std::string& datenbank) {
  auto m = std::make_unique<mndobj>();
  m->fname = datenbank;
  // Even an empty schedule holds the end marker, so the walks find a node to stop at without a
  // special case.
  Tmmtent* end = m->make_node();
  end->mmt.datum = schedule_end_mark;
  m->head = m->current = m->tail = end;
  return m;
}

void read_management(mndobj& self, const std::string& /*start*/, const std::string& /*end*/,
                     const std::string& plot_key) {
  // The list is rebuilt from scratch, with its marker in place before the query runs. If a row
  // without a code ends the reading there, an empty but well-formed schedule remains.
  self.release_nodes();
  Tmmtent* end = self.make_node();
  end->mmt.datum = schedule_end_mark;
  self.head = self.current = self.tail = end;

  const std::vector<madat_row> rows = query_rows(self.fname, parse_plot_nr(plot_key), last_digit(plot_key));
  add_message(std::to_string(rows.size()) + " records received", 1);
  for (const madat_row& r : rows) {
    // `current` serves as the write position: the marker node itself becomes the measure and a new
    // marker is linked behind it, so the list is properly ended after each row. Two rows give
    // three nodes.
    Tmmtent* node = self.current;
    fill_measure(node->mmt, r);
    Tmmtent* marker = self.make_node();
    marker->mmt.datum = schedule_end_mark;
    node->next = marker;
    self.current = self.tail = marker;
  }
  // Back to the first measure, as the look-ups and the estimate start from `current`.
  self.current = self.head;
}

void skip_to_date(mndobj& self, const std::string& date) {
  // On the marker there is nothing left to do. A null `current` is the sign for "no measures",
  // which `has_measure_today`, `next_open_measure` and `current_code` each test for.
  if (self.current && is_end(self.current)) self.current = nullptr;
  if (self.current) {
    const auto target = date_key(date);
    auto measure_date = date_key(self.current->mmt.datum);
    if (target != measure_date) {
      while (self.current->next && is_after(target, measure_date)) {
        const std::string& d = self.current->mmt.datum;
        add_message(" skipped: " + d + "; dnr=" + std::to_string(date_to_day(d)) +
                        " yr=" + std::to_string(datestr_year(d)),
                    1);
        next_open_measure(self);
        // On the marker the date of the last real measure is kept, for the test after the loop.
        // With measures on 01.03. and 15.04. and a target of 01.05., both are skipped, 15.04.
        // still lies before the target, and `current` becomes null. With a target of 10.04. the
        // loop stops at 15.04. and `current` stays there.
        if (self.current->mmt.datum != schedule_end_mark) measure_date = date_key(self.current->mmt.datum);
      }
    }
    if (is_after(target, measure_date)) self.current = nullptr;
  }
  add_message(self.current ? "1.management action:  " + self.current->mmt.datum
                           : std::string("no management actions available "),
              1);
}

void restart_schedule(mndobj& self, const std::string& date) {
  // The marks have to go before the skip, because `next_open_measure` passes over measures that
  // are marked as taken.
  for (Tmmtent* n = self.head; n; n = n->next) n->mmt.ready = false;
  self.current = self.head;
  skip_to_date(self, date);
}

bool has_measure_today(const mndobj& self, const std::string& day) {
  // The texts are compared as they are, so `day` must be written exactly like the dates that
  // `query_rows` stores.
  return self.current && self.current->mmt.datum == day;
}

int take_sowing(mndobj& self, const std::string& day) {
  Tmmtent* n = take(self, day, {1, 12});
  if (!n) return 0;
  // The quantity goes out through `last_quan` because the return value is already used for the
  // quality, which for a sowing is the crop's number.
  self.last_quan = n->mmt.quan;
  return n->mmt.qual;
}

int take_crop_start(mndobj& self, const std::string& day, int& code) {
  Tmmtent* n = take(self, day, {21, 22, 23});
  if (!n) return 0;
  // `code` says which of the three codes was found; without a measure it keeps the caller's value.
  code = n->mmt.code;
  self.last_quan = n->mmt.quan;
  return n->mmt.qual;
}

int take_harvest(mndobj& self, const std::string& day, bool& removed) {
  Tmmtent* n = take(self, day, {2});
  if (!n) return 0;
  // True for a row of code 2, false for one that came in as code 9. Without a harvest today
  // `removed` is left as it was.
  removed = n->mmt.qual == 0;
  return 1;
}

int take_termination(mndobj& self, const std::string& day, double& depth) {
  depth = 0;
  Tmmtent* n = take(self, day, {0});
  if (!n) return 0;
  depth = n->mmt.quan;
  return qual_or_99(n);
}

int take_cut(mndobj& self, const std::string& day, bool& stays) {
  stays = false;
  Tmmtent* n = take(self, day, {6});
  if (!n) return 0;
  // The sign of the quantity is the flag: a cut with a negative quantity stays on the field.
  stays = n->mmt.quan < 0;
  return n->mmt.qual;
}

int take_organic_fert(mndobj& self, const std::string& day, double& amount, std::string& spez) {
  amount = 0;
  Tmmtent* n = take(self, day, {3});
  if (!n) return 0;
  amount = n->mmt.quan;
  spez = n->mmt.spez;
  return n->mmt.qual;
}

int take_mineral_fert(mndobj& self, const std::string& day, double& amount) {
  return take_amount(self, day, 4, amount);
}

int take_tillage(mndobj& self, const std::string& day, double& depth) {
  depth = 0;
  Tmmtent* n = take(self, day, {5});
  if (!n) return 0;
  depth = n->mmt.quan;
  return qual_or_99(n);
}

int take_irrigation(mndobj& self, const std::string& day, double& amount) {
  return take_amount(self, day, 7, amount);
}

int take_pesticide(mndobj& self, const std::string& day, double& amount) {
  return take_amount(self, day, 8, amount);
}

int take_grazing_start(mndobj& self, const std::string& day, double& amount) {
  return take_amount(self, day, 10, amount);
}

int take_grazing_end(mndobj& self, const std::string& day, double& amount) {
  return take_amount(self, day, 11, amount);
}

int take_traffic(mndobj& self, const std::string& day, double& amount, double& spez_value) {
  amount = 0;
  spez_value = 0;
  Tmmtent* n = take(self, day, {14});
  if (!n) return 0;
  amount = n->mmt.quan;
  spez_value = real_of_text(trimmed(n->mmt.spez)).value_or(0);
  return n->mmt.qual;
}

// Days from the current measure to the next tillage (code 5) after it, with 30 standing for "none
// within 30 days". From a measure on 01.04., a tillage on 11.04. gives 10 and one on 06.05. gives
// 30. Neither `current` nor the marks change.
int days_to_tillage(const mndobj& self) {
  const Tmmtent* n = self.current;
  if (!n || is_end(n)) return 30;
  const std::string& d0 = n->mmt.datum;
  int result = 30;
  int days = 0;
  while (n->next && n->mmt.code != 5 && days < 30 && n->next->mmt.datum != schedule_end_mark) {
    n = n->next;
    days = date_diff(n->mmt.datum, d0);
    if (n->mmt.code == 5 && days < 30) result = days;
  }
  return result;
}

void next_open_measure(mndobj& self) {
  if (!self.current) return;
  // Moves on at least one node, even when the current measure is still open, then past those
  // already taken. At the end it rests on the marker and does not become null.
  if (!is_end(self.current)) self.current = self.current->next;
  while (!is_end(self.current) && self.current->mmt.ready) self.current = self.current->next;
}

// -1 cannot be mistaken for a code; 0 could, since it is the termination of a crop.
int current_code(const mndobj& self) { return self.current ? static_cast<int>(self.current->mmt.code) : -1; }

std::string current_spez(const mndobj& self) { return self.current ? self.current->mmt.spez : std::string(); }

// Adds up what the measures from `current` onward contribute and divides by the number of years
// met. Sowings count through their root residues, harvests through the by-product and organic
// fertiliser through its own material; the other codes only count towards the years.
double mean_c_reproduction(const mndobj& self, double site_crep) {
  table_use crops(pflan_tab, "GVOPFLAN");
  table_use materials(opspa_tab, "GVOOPSPA");
  double sum = 0;
  int years = 0;
  int last_year = 0;
  int crop = 0;  // the crop of the last sowing met
  for (const Tmmtent* n = self.current; n && !is_end(n); n = n->next) {
    const TmmtRec& m = n->mmt;
    const int year = datestr_year(m.datum);
    // A year counts once, when it first appears; this relies on the date order of the list. Years
    // without a measure are not counted.
    if (years == 0 || year != last_year) {
      ++years;
      last_year = year;
    }
    switch (m.code) {
      case 1:
      case 12: {
        // Remembered even if the crop is not in the table, because a later harvest carries no crop
        // number and is assigned to the last sowing.
        crop = m.qual;
        if (!crops.find(crop)) break;
        const double cewr = crops.value("CEWR");
        const double fewr = crops.value("FEWR");
        const int ewr = nint(crops.value("EWR_IX"));
        if (!materials.find(ewr)) break;  // no root residues given
        sum += (fewr * m.quan + cewr) * materials.value("CNR") * materials.value("ETA");
        break;
      }
      case 2: {
        if (m.spez != "*" || !crops.find(crop)) break;
        const double hi = crops.value("HI");
        const double n_gehalt = crops.value("N_GEHALT");
        // `n_gehalt` is the divisor below, and without a positive residue share there is no
        // by-product to count.
        if (hi <= 0 || n_gehalt <= 0) break;
        if (!materials.find(nint(crops.value("KOP_IX")))) break;
        sum += materials.value("ETA") * 100 * m.quan * materials.value("C_GEH_TS") * materials.value("TS_GEHALT") *
               hi / n_gehalt;
        break;
      }
      case 3:
        if (materials.find(m.qual)) sum += m.quan * materials.value("ETA");
        break;
      default: break;
    }
  }
  if (years == 0) {
    write_msg("no management: CREP of site used");
    return site_crep;
  }
  // The factor 100 takes the percentage out of ETA: 300 units of fertiliser with ETA 20 add 6000,
  // which over two years gives 6000 / 200 = 30 per year.
  return sum / (100.0 * years);
}

void done_management(mndobj& self) { self.release_nodes(); }

void read_actions() {
  if (!aparm_tab || !aparm_tab->is_open()) return;
  std::vector<std::string>& list = cur_scenario.actions;
  list.clear();
  db::cursor rows = workbench().ado_gvoprm().query("select * from GVOAKTION order by action_id");
  while (rows.next()) {
    const int id = rows.as_int("action_id");
    if (id < 0) continue;
    // The list index is the action's id, so gaps are filled up first: with ids 0, 1 and 3, index 2
    // holds "dummy" and the third name lands at index 3. Negative ids have no place and are
    // skipped.
    const auto at = static_cast<std::size_t>(id);
    while (list.size() < at) list.emplace_back("dummy");
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), rows.as_string("action"));
  }
}

std::string action_name(int code) {
  const auto& list = cur_scenario.actions;
  // A code outside the list gives an empty name, while an id missing within it gives the filler
  // "dummy".
  if (code < 0 || static_cast<std::size_t>(code) >= list.size()) return {};
  return list[static_cast<std::size_t>(code)];
}
