/*
 * Reduces the stored results of a region to one working table, tmp_get_res, and turns that table
 * into averages, extremes and a distribution. The selection is built first; the readers take
 * whatever tmp_get_res holds at that moment, so the aggregated reader needs an aggregated
 * selection and the single-value reader one with _time. The aggregated path also goes through the
 * region's dBASE table, which is rewritten and read back. The figures at the end use just the rows
 * handed to them, which must be ordered by value for the distribution.
 */
#include "results/region_statistics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "frame/model_utils.h"
#include "platform/db.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "results/chart_format.h"

namespace db = gorvo::platform;

namespace {

// The detour over unsigned char is needed because toupper is undefined for a negative char, which
// a letter outside ASCII can be.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Throws on a text that is no date, so a bad bound ends the selection with a message naming it.
std::string iso(const std::string& dmy) {
  auto v = db::dmy_to_iso(dmy);
  if (!v) throw db::db_error("\"" + dmy + "\" is no date");
  return *v;
}

int period_days(const region_selection& s) { return date_diff(s.stop, s.start); }

std::string value_label(const region_figures& f, const char* head, double v) {
  return std::string(head) + (f.any ? readable_number(v) : std::string("no values"));
}

}  // namespace

std::optional<std::string> selection_period_error(const region_selection& s) {
  const int days = period_days(s);
  // Both bounds are inclusive, so a single day can still hold values. It is refused for a flux per
  // year, where the 0 days would become the divisor.
  if (days < 0 || (days == 0 && s.aggregated && s.i_type == 1 && s.per_year)) return std::string(empty_period_text);
  return std::nullopt;
}

void build_region_selection(const db::connection& con, const region_selection& s) {
  std::vector<db::sql_value> bound;
  std::string value;
  if (s.aggregated && s.i_type == 1 && s.per_year) {
    value = "sum(res.wert) / ?";
    // A flux is summed and divided by the period in years: 01.01.2001 to 01.01.2003 is 730 days,
    // 730 / 365.25 = 1.9986. It is bound first because its placeholder stands in the select list,
    // ahead of the where clause.
    bound.emplace_back(period_days(s) / 365.25);
  } else if (s.aggregated && s.i_type == 1) {
    value = "sum(res.wert)";
  } else if (s.aggregated) {
    value = "avg(res.wert)";
  } else {
    value = "res.datum as _time, res.wert";
  }
  // A stored date may carry a time; the day decides.
  const std::string sql =
      "create table tmp_get_res as select s2g.gis_id as objekt_id, gis.area as _area, " + value +
      " as result from " + db::quote_identifier(s.result_table) +
      " res, gvo_sob2gis s2g, gvo_gsdat gis where gis.\"range\" = ? and gis.\"range\" = s2g.fname "
      "and s2g.sim_obj = res.objekt_id and gis.ID = s2g.gis_id and substr(res.datum, 1, 10) >= ? "
      "and substr(res.datum, 1, 10) <= ? and res.merkmal_id = ? " +
      (s.aggregated ? std::string("group by s2g.gis_id, gis.area") : std::string("order by res.wert, res.datum"));
  // The dates are converted before the table is dropped, so a bad one leaves the previous
  // tmp_get_res in place.
  const std::string from = iso(s.start), to = iso(s.stop);
  bound.emplace_back(s.region_key);
  bound.emplace_back(from);
  bound.emplace_back(to);
  bound.emplace_back(s.attribute);
  db::transaction tx(con);
  con.exec("drop table if exists tmp_get_res");
  con.exec(sql, db::params(std::move(bound)));
  tx.commit();
}

std::string region_key_of(const std::string& shapefile) {
  std::string name = db::file_name(shapefile);
  const std::size_t gis = upper(name).find("GIS");
  // The first "GIS" counts, in upper or lower case: "myGisNorth.shp" gives "North". Without it the
  // whole name up to its last dot is the key.
  std::string rest = gis == std::string::npos ? name : name.substr(gis + 3);
  return rest.substr(0, rest.rfind('.'));
}

std::string attribute_table_of(const std::string& shapefile) {
  // Only the extension goes: a dot earlier in the name or in a folder
  // would name another file.
  const std::size_t slash = shapefile.find_last_of("/\\");
  const std::size_t dot = shapefile.rfind('.');
  // A dot counts only after the last separator: "v1.2/GISA" becomes "v1.2/GISA.dbf", and
  // "v1.2/GIS.A.shp" becomes "v1.2/GIS.A.dbf".
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? shapefile.substr(0, dot + 1) : shapefile + ".") + "dbf";
}

std::vector<result_attribute> result_table_attributes(const db::connection& con, const std::string& table) {
  std::vector<result_attribute> out;
  if (table.empty()) return out;
  // The left join keeps an attribute that GVO_RSLT does not list. Joining over a single rowid
  // gives one row per attribute even when RESULTNR occurs more than once there.
  db::cursor c = con.query(
      "select m.merkmal_id, r.RESULTAT, r.I_TYPE, r.UNIT, r.REMARK from (select distinct merkmal_id from " +
      db::quote_identifier(table) +
      " where merkmal_id is not null) m left join GVO_RSLT r on r.rowid = "
      "(select rowid from GVO_RSLT where RESULTNR = m.merkmal_id limit 1) order by m.merkmal_id");
  while (c.next()) {
    result_attribute a;
    a.merkmal_id = c.as_int64(0);
    a.merkmal = c.is_null(1) ? std::to_string(a.merkmal_id) : c.as_string(1);
    a.i_type = c.is_null(2) ? 0 : c.as_int(2);
    a.unit = c.is_null(3) ? std::string() : c.as_string(3);
    a.remark = c.is_null(4) ? std::string() : c.as_string(4);
    out.push_back(std::move(a));
  }
  return out;
}

std::optional<double> result_time_step(const db::connection& con, const std::string& table) {
  const std::string q = db::quote_identifier(table);
  db::cursor first = con.query("select merkmal_id, objekt_id from " + q + " order by id limit 1");
  if (!first.next()) return std::nullopt;
  db::cursor dates = con.query("select distinct substr(datum, 1, 10) from " + q +
                                   " where merkmal_id = ? and objekt_id = ? order by 1 limit 2",
                               {first.value(0), first.value(1)});
  std::vector<std::string> d;
  while (dates.next()) d.push_back(db::iso_to_dmy(dates.as_string(0)).value_or(""));
  if (d.size() < 2 || d[0].empty() || d[1].empty()) return std::nullopt;
  // The later date goes first, so the step is positive: 31.01.2001 and 28.02.2001 give 28.
  return date_diff(d[1], d[0]);
}

aggregated_values write_region_values(const db::connection& con, const std::string& dbf_path) {
  aggregated_values out;
  db::dbase_file dbf = db::dbase_file::open(dbf_path, db::dbase_file::access::read_write);
  const int id_field = dbf.field_index("ID");
  const int wert = dbf.field_index("WERT");
  if (id_field < 0 || wert < 0) throw db::dbase_error("fields ID and WERT missing in " + dbf_path);
  std::map<long long, int> record_of;
  for (int r = 0; r < dbf.record_count(); ++r) {
    // Every record is reset first, so values of an earlier selection cannot survive. emplace keeps
    // the first record when an ID occurs twice.
    dbf.write_double(r, wert, no_region_value);
    record_of.emplace(static_cast<long long>(std::llround(dbf.read_double(r, id_field))), r);
  }
  db::cursor sel = con.query("select objekt_id, result from tmp_get_res order by objekt_id");
  while (sel.next()) {
    const long long id = sel.value(0).is_null() ? 0 : sel.value(0).integer();
    auto at = record_of.find(id);
    if (at == record_of.end()) {
      out.missing.push_back(id);
      continue;
    }
    const std::optional<double> v = sel.as_optional_double("result");
    // An object without a result keeps the marker and so drops out of the rows below.
    if (!v) continue;
    try {
      dbf.write_double(at->second, wert, *v);
    } catch (const db::dbase_error&) {
      // A value the field cannot take is counted and the loop goes on, so one wide number does not
      // cost the others.
      ++out.not_fitting;
    }
  }
  // The values are read back from the file rather than taken from the query, so the figures rest
  // on what WERT holds.
  for (int r = 0; r < dbf.record_count(); ++r) {
    const double w = dbf.read_double(r, wert);
    if (w == no_region_value) continue;
    map_object_value m;
    m.id = std::llround(dbf.read_double(r, id_field));
    // A field the table lacks reads as empty text or 0, so ID and WERT alone are required.
    auto text = [&](const char* f) { return dbf.field_index(f) >= 0 ? dbf.read_string(r, f) : std::string(); };
    auto number = [&](const char* f) { return dbf.field_index(f) >= 0 ? dbf.read_double(r, f) : 0.0; };
    m.patch = std::llround(number("PATCH"));
    m.gebiet = text("GEBIET");
    m.parzelle = text("PARZELLE");
    m.wetter = text("WETTER");
    m.boden = text("BODEN");
    m.area = number("FLAECHE");
    m.flaeche = std::round(m.area * 1000) / 1000;
    m.wert = w;
    out.f_sum += m.area;
    out.rows.push_back(std::move(m));
  }
  dbf.close();
  std::stable_sort(out.rows.begin(), out.rows.end(),
                   [](const map_object_value& a, const map_object_value& b) { return a.wert < b.wert; });
  return out;
}

std::vector<single_value> read_single_values(const db::connection& con) {
  std::vector<single_value> out;
  // The selection was stored in order of value and rowid returns it in that order, which
  // single_figures relies on.
  db::cursor c = con.query("select objekt_id, _area, _time, result from tmp_get_res order by rowid");
  while (c.next()) {
    single_value v;
    v.object = c.value(0).is_null() ? 0 : c.value(0).integer();
    v.area = c.as_double("_area");
    v.time = db::iso_to_dmy(c.as_string("_time")).value_or(c.as_string("_time"));
    v.value = c.as_double("result");
    out.push_back(std::move(v));
  }
  return out;
}

region_figures aggregated_figures(const aggregated_values& v) {
  region_figures f;
  if (v.rows.empty()) return f;
  f.any = true;
  double weighted = 0, cumulative = 0;
  f.minimum = f.maximum = v.rows.front().wert;
  // Areas 1 and 3 with values 2 and 6 give the points (0.25, 2) and (1, 6) and the average (2 +
  // 18) / 4 = 5.
  for (const map_object_value& m : v.rows) {
    weighted += m.wert * m.area;
    f.minimum = std::min(f.minimum, m.wert);
    f.maximum = std::max(f.maximum, m.wert);
    cumulative += m.flaeche;
    f.distribution.emplace_back(v.f_sum > 0 ? cumulative / v.f_sum : 0, m.wert);
  }
  f.average = v.f_sum > 0 ? weighted / v.f_sum : 0;
  return f;
}

region_figures single_figures(const std::vector<single_value>& v) {
  region_figures f;
  if (v.empty()) return f;
  f.any = true;
  double total = 0, weighted = 0, cumulative = 0;
  // The area counts once per value, not once per object: an object of area 10 with three dates
  // adds 30.
  for (const single_value& s : v) total += s.area;
  f.minimum = f.maximum = v.front().value;
  for (const single_value& s : v) {
    weighted += s.value * s.area;
    f.minimum = std::min(f.minimum, s.value);
    f.maximum = std::max(f.maximum, s.value);
    cumulative += s.area;
    f.distribution.emplace_back(total > 0 ? cumulative / total : 0, s.value);
  }
  f.average = total > 0 ? weighted / total : 0;
  return f;
}

std::string average_label(const region_figures& f) { return value_label(f, "regional average=", f.average); }
std::string maximum_label(const region_figures& f) { return value_label(f, "maximum value   =", f.maximum); }
std::string minimum_label(const region_figures& f) { return value_label(f, "minimum value   =", f.minimum); }

std::optional<long long> picked_object(const std::string& entry) {
  std::size_t i = entry.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  std::size_t j = i;
  if (entry[j] == '-') ++j;
  const std::size_t digits = j;
  while (j < entry.size() && std::isdigit(static_cast<unsigned char>(entry[j]))) ++j;
  // A text without a digit after the optional minus, such as "-" or "at 5", names no object.
  if (j == digits) return std::nullopt;
  return std::stoll(entry.substr(i, j - i));
}
