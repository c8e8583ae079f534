#include "workbench/plot_editing.h"

#include <QFile>
#include <QString>

#include <vector>

#include "platform/db.h"
#include "frame/model_utils.h"

using gorvo::platform::connection;
using gorvo::platform::params;

namespace {

bool name_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Tables whose rows belong to one plot by fname, SNR and UTLG.
constexpr const char* plot_tables[] = {"gvo_madat", "gvo_mvdat", "gvo_msdat", "gvo_mhdat", "gvo_fxdat"};

}  // namespace

std::variant<std::string, refused> new_data_set_name(const std::string& typed,
                                                     const std::vector<std::string>& existing) {
  std::string name = trimmed(typed);
  if (name.empty()) return refused{"Please enter a name for the new folder."};
  for (char c : name)
    if (!name_character(c))
      return refused{"The name \"" + name + "\" may hold only letters, digits and \"_\"."};
  // Cut to five, a longer name would name another data set than the one typed.
  if (name.size() > 5)
    return refused{"The name \"" + name + "\" is longer than five characters: a folder name has at most five."};
  name.append(5 - name.size(), '_');
  // The catalogue and the files of a data set are found without regard to
  // case: "demo_" would add its plots to "DEMO_".
  for (const std::string& set : existing)
    if (upper_ascii(trimmed(set)) == upper_ascii(name))
      return refused{"The folder \"" + trimmed(set) + "\" exists already: a new folder needs a name of its own."};
  return name;
}

long long add_plot(const connection& db, const std::string& data_set, const new_plot_defaults& d,
                   const std::string& description) {
  gorvo::platform::transaction t(db);
  auto max = db.query_value("select max(SNR) from gvo_fxdat where fname = ?", {data_set});
  const long long snr = (max && max->is_integer()) ? max->integer() + 1 : 1;
  const std::string sbez = description.empty() ? "new" + std::to_string(snr) : description;
  db.exec("insert into gvo_fxdat (fname, SNR, UTLG, SBEZ) values (?, ?, 0, ?)", {data_set, snr, sbez});
  std::string sql =
      "update gvo_fxdat set STANDORT = ?, WETTER = ?, IMMISSION = 50, LTEM = 10, NIED = 500, CREP = 9,"
      " NLEVEL = 3, NFK0 = 100, GEOBREITE = 51, STARTDAT = ?";
  if (db.column_exists("gvo_fxdat", "WMZ")) sql += ", WMZ = 35";
  sql += " where fname = ? and SNR = ? and UTLG = 0";
  gorvo::platform::sql_value start;
  if (!d.start.empty()) start = d.start;
  db.exec(sql, {d.profile, d.station, start, data_set, snr});
  t.commit();
  return snr;
}

void delete_plot(const connection& db, const std::string& data_set, long long snr, long long utlg) {
  gorvo::platform::transaction t(db);
  const params plot{data_set, snr, utlg};
  // A lab row is linked from management rows by SPEC = rec_nr; it goes with
  // the plot only when no other plot's management row names it.
  db.exec(
      "delete from gvo_sldat where fname = :ds and exists (select 1 from gvo_madat m where m.FNAME = :ds"
      " and m.SNR = :snr and m.UTLG = :utlg and trim(m.SPEC) = cast(gvo_sldat.rec_nr as text))"
      " and not exists (select 1 from gvo_madat m where m.FNAME = :ds"
      " and not (m.SNR = :snr and m.UTLG = :utlg) and trim(m.SPEC) = cast(gvo_sldat.rec_nr as text))",
      {{":ds", data_set}, {":snr", snr}, {":utlg", utlg}});
  for (const char* table : plot_tables)
    if (db.table_exists(table))
      db.exec(std::string("delete from ") + table + " where fname = ? and SNR = ? and UTLG = ?", plot);
  t.commit();
}

void delete_data_set(const connection& db, const std::string& data_set, const std::string& data_path) {
  gorvo::platform::transaction t(db);
  for (const char* table : plot_tables)
    if (db.table_exists(table)) db.exec(std::string("delete from ") + table + " where fname = ?", {data_set});
  db.exec("delete from gvo_sldat where fname = ?", {data_set});
  t.commit();
  std::string dir = data_path;
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  QFile::remove(QString::fromStdString(dir + "S__" + data_set + ".dbf"));
}
