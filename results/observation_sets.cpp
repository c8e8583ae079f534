/*
 * Collects measured values and requested dates of a plot as staging rows, hands these to the table
 * of the run, and stores observation schemes from which requests can be repeated. use_for_run and
 * add_requests both insert through staging_insert, which builds the key of each row and counts the
 * rows left out. hand_over_to_run then moves what was staged, for whichever plots, into gvo_msdat.
 * Steps with several writes use one transaction that is committed at the end.
 */
#include "results/observation_sets.h"

#include <QString>

#include "frame/model_utils.h"
#include "platform/db.h"
#include "command_line/run_lines.h"

namespace platform = gorvo::platform;

namespace {

// In this form text order equals date order, which the comparison DATUM >= ? in use_for_run relies
// on.
std::string iso(QDate d) { return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }

QDate date_of_iso(const std::string& text) { return QDate::fromString(QString::fromStdString(text), Qt::ISODate); }

// The day after `d` begins a new period of the interval.
bool period_ends(request_interval interval, QDate d) {
  // Testing the following day avoids month lengths: 28 February ends a month when the next day is
  // 1 March. The last pentade runs from the 26th to the end of the month, so it has three to six
  // days.
  const QDate next = d.addDays(1);
  const int day = next.day();
  switch (interval) {
    case request_interval::pentades:
      return day == 1 || day == 6 || day == 11 || day == 16 || day == 21 || day == 26;
    case request_interval::decades:
      return day == 1 || day == 11 || day == 21;
    case request_interval::monthly:
      return day == 1;
    case request_interval::yearly:
      return day == 1 && next.month() == 1;
    case request_interval::everyday:
      return true;
  }
  return false;
}

}  // namespace

std::vector<QDate> request_dates(request_interval interval, QDate from, QDate to) {
  std::vector<QDate> dates;
  if (!from.isValid() || !to.isValid() || from > to) return dates;
  if (interval == request_interval::everyday) {
    for (QDate d = from; d <= to; d = d.addDays(1)) dates.push_back(d);
    return dates;
  }
  dates.push_back(from);
  // Stops before `to`, which is added below, so a period ending on that day is not listed twice.
  // Decades from 5 to 25 January give the 5th, 10th, 20th and 25th; equal dates give one entry.
  for (QDate d = from.addDays(1); d < to; d = d.addDays(1))
    if (period_ends(interval, d)) dates.push_back(d);
  if (dates.back() != to) dates.push_back(to);
  return dates;
}

// Nominal days per period, not calendar lengths, so the caller has to cap the sum at the range of
// its bar.
int progress_step(request_interval interval) {
  switch (interval) {
    case request_interval::everyday: return 1;
    case request_interval::pentades: return 5;
    case request_interval::decades: return 10;
    case request_interval::monthly: return 30;
    case request_interval::yearly: return 365;
  }
  return 1;
}

bool depth_range_format(const std::string& format) {
  const std::string f = trimmed(format);
  // The piece may come from anywhere in the word and case counts: "saeule" matches, "Profil" does
  // not.
  return !f.empty() && std::string("profilsaeule").find(f) != std::string::npos;
}

std::string skipped_text(int skipped) { return std::to_string(skipped) + " skipped records because of key violence"; }

namespace {

// One staging row, keyed by the shared rule; a key the table holds already
// leaves the row out.
class staging_insert {
 public:
  explicit staging_insert(const platform::connection& db)
      : insert_(db,
                "insert or ignore into gvo_mhdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR, ix,"
                " S_WERT) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, -99)") {}

  void add(const observation_plot& p, const std::string& datum, long long m_ix, long long s0, long long s1,
           const platform::sql_value& m_wert, const platform::sql_value& korrektur) {
    // The key holds neither the measured value nor the correction mark. Rows that differ only in
    // these collide, and the one inserted first stays.
    const std::string ix = measure_key(p.fname, p.snr, p.utlg, datum, m_ix, s0, s1);
    if (insert_.exec({p.fname, p.snr, p.utlg, datum, m_ix, s0, s1, m_wert, korrektur, ix}) == 1)
      ++count.inserted;
    else
      ++count.skipped;
  }

  staging_count count;

 private:
  platform::statement insert_;
};

}  // namespace

staging_count use_for_run(const platform::connection& db, const observation_plot& plot, long long m_ix,
                          QDate start) {
  platform::transaction t(db);
  // Null depths are turned into -99 before grouping, so they join rows stored with -99. Two values
  // 10 and 14 of one group become one row with 12. The sort by KORREKTUR decides which mark is
  // inserted first when keys collide.
  auto groups = db.query(
      "select DATUM, coalesce(S0, -99) as S0, coalesce(S1, -99) as S1, avg(M_WERT) as M_WERT, KORREKTUR"
      " from gvo_mvdat where M_IX = ? and DATUM >= ? and SNR = ? and UTLG = ? and fname = ?"
      " group by DATUM, coalesce(S0, -99), coalesce(S1, -99), KORREKTUR"
      " order by DATUM, S0, S1, KORREKTUR",
      {m_ix, iso(start), plot.snr, plot.utlg, plot.fname});
  staging_insert rows(db);
  while (groups.next())
    rows.add(plot, groups.as_string("DATUM"), m_ix, groups.as_int64("S0"), groups.as_int64("S1"),
             groups.value("M_WERT"), groups.value("KORREKTUR"));
  db.exec("update gvo_mhdat set S_WERT = -99 where SNR = ? and UTLG = ? and fname = ?",
          {plot.snr, plot.utlg, plot.fname});
  t.commit();
  return rows.count;
}

staging_count add_requests(const platform::connection& db, const observation_plot& plot, long long m_ix,
                           long long s0, long long s1, const std::vector<QDate>& dates) {
  platform::transaction t(db);
  staging_insert rows(db);
  // A date already staged for the same property and depth is skipped, so a request does not
  // overwrite a measured value.
  for (const QDate& d : dates) rows.add(plot, iso(d), m_ix, s0, s1, -99.0, "N");
  t.commit();
  return rows.count;
}

void reset_staging(const platform::connection& db, const observation_plot& plot) {
  db.exec("delete from gvo_mhdat where SNR = ? and UTLG = ? and fname = ?", {plot.snr, plot.utlg, plot.fname});
}

bool has_raw_values(const platform::connection& db, const observation_plot& plot) {
  return db
      .query_value("select 1 from gvo_mvdat where SNR = ? and UTLG = ? and fname = ? limit 1",
                   {plot.snr, plot.utlg, plot.fname})
      .has_value();
}

void hand_over_to_run(const platform::connection& db) {
  platform::transaction t(db);
  // Must come before the insert: afterwards it would delete the rows just copied as well.
  db.exec("delete from gvo_msdat where ix in (select ix from gvo_mhdat)");
  db.exec(
      "insert into gvo_msdat (fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR, ix, S_WERT)"
      " select fname, SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR, ix, S_WERT from gvo_mhdat"
      " order by SNR, UTLG, DATUM, M_IX, S0, S1, KORREKTUR");
  // Keys written by older versions or by hand follow the one rule again.
  struct row {
    long long rowid;
    std::string ix;
  };
  // Changed keys are collected first and written after the loop, so the table is not updated while
  // the query is reading it.
  std::vector<row> rows;
  auto all = db.query("select rowid, fname, SNR, UTLG, DATUM, M_IX, S0, S1, ix from gvo_msdat");
  while (all.next()) {
    std::string ix = measure_key(all.as_string("fname"), all.as_int64("SNR"), all.as_int64("UTLG"),
                                 all.as_string("DATUM"), all.as_int64("M_IX"), all.as_int64("S0", -99),
                                 all.as_int64("S1", -99));
    if (ix != all.as_string("ix")) rows.push_back({all.as_int64("rowid"), std::move(ix)});
  }
  platform::statement update(db, "update gvo_msdat set ix = ? where rowid = ?");
  for (const row& r : rows) update.exec({r.ix, r.rowid});
  t.commit();
}

long long add_to_scheme(const platform::connection& db, const std::string& name, const scheme_item& item) {
  const std::string sname = trimmed(name).substr(0, scheme_name_length);
  platform::transaction t(db);
  long long scheme = 0;
  // If several schemes share the name, the sort puts the one with the lowest item_ix first.
  if (auto found = db.query_value("select item_ix from gvo_obsch where sname = ? order by item_ix", {sname})) {
    scheme = found->integer();
  } else {
    db.exec("insert into gvo_obsch (sname) values (?)", {sname});
    // Has to be read before the item is inserted, which would change the last id.
    scheme = db.last_insert_id();
  }
  db.exec("insert into gvo_obslt (sch_ix, intervall, m_ix, s0, s1, start, enddat) values (?, ?, ?, ?, ?, ?, ?)",
          {scheme, static_cast<int>(item.interval), item.m_ix, item.s0, item.s1, iso(item.start), iso(item.end)});
  t.commit();
  return scheme;
}

std::vector<scheme_item> scheme_items(const platform::connection& db, long long scheme) {
  std::vector<scheme_item> items;
  auto rows = db.query(
      "select intervall, m_ix, s0, s1, start, enddat from gvo_obslt where sch_ix = ? order by item_ix", {scheme});
  while (rows.next()) {
    scheme_item it;
    const int itv = rows.as_int("intervall");
    // A stored number outside 0 to 4, such as 7, is read as everyday.
    it.interval = itv >= 0 && itv <= 4 ? static_cast<request_interval>(itv) : request_interval::everyday;
    it.m_ix = rows.as_int64("m_ix");
    it.s0 = rows.as_int64("s0", -99);
    it.s1 = rows.as_int64("s1", -99);
    it.start = date_of_iso(rows.as_string("start"));
    it.end = date_of_iso(rows.as_string("enddat"));
    items.push_back(it);
  }
  return items;
}
