/*
 * Builds the SQL behind the workbench's lists, holds the result rows in models and turns the rows
 * of one plot into printed reports. Reading the lists also fills maps from codes to names;
 * computed columns of `mas_sql` and `messwerte` take their text from these maps and show "?" for
 * an unknown code. So open_items and open_aktionen come before open_management, while
 * open_messwerte loads its own map when that is empty. A report uses the rows already in the
 * models: they become escaped HTML, then a QTextDocument, then a preview.
 */
#include "workbench/plot_workbench_data.h"

#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextDocument>

#include "frame/model_utils.h"
#include "platform/db.h"
#include "platform/print_dialogs.h"
#include "widgets/window_guard.h"
#include "workbench/main_window.h"

namespace platform = gorvo::platform;

// Set by data_module() on first use and reset by the destructor, so it is null whenever no module
// exists.
Tgvo_edit* gvo_edit = nullptr;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

platform::connection db() { return platform::main_db(); }

// Numbers of the reports as the model writes them: "." and no trailing zeros.
QString number_text(const QVariant& v) {
  if (v.isNull()) return {};
  bool ok = false;
  double d = v.toDouble(&ok);
  return ok ? qs(general_format(d)) : v.toString();
}

const char* const report_style =
    "body { font-family: sans-serif; font-size: 9pt; } th { text-align: left; border-bottom: 1px solid black; }";

QString report_head(const QString& title, const report_plot& plot, const QDateTime& now) {
  // The C locale keeps the printed time and date the same whatever language the user's system is
  // set to.
  const QLocale c = QLocale::c();
  QString html = "<h2>" + title.toHtmlEscaped() + "</h2>";
  html += "<p>" + c.toString(now, "hh:mm") + "&nbsp;&nbsp;" + c.toString(now, "dd.MM.yyyy") + "</p>";
  html += "<p><b>" + plot.sbez.toHtmlEscaped() + "</b>&nbsp;&nbsp;field " + plot.snr.toHtmlEscaped() +
          "&nbsp;&nbsp;part " + plot.utlg.toHtmlEscaped() + "&nbsp;&nbsp;data set " + plot.fname.toHtmlEscaped() +
          "</p>";
  return html;
}

// Database text is escaped here, so a name holding "<" or "&" cannot break the table.
QString cell(const QString& text) { return "<td>" + text.toHtmlEscaped() + "</td>"; }
// Dates, numbers and units are never broken across lines. Qt's rich text
// takes this from the style only; it ignores the attribute "nowrap".
QString short_cell(const QString& text) {
  return "<td style=\"white-space:nowrap\">" + text.toHtmlEscaped() + "</td>";
}

std::unique_ptr<QTextDocument> report_document(const QString& html) {
  auto doc = std::make_unique<QTextDocument>();
  // The style sheet has to be set before setHtml, because Qt applies it only to HTML that is set
  // afterwards.
  doc->setDefaultStyleSheet(report_style);
  doc->setHtml(html);
  // A4 portrait less 10 mm margins, in points.
  const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
  const double point = 72.0 / 25.4;
  // 210 x 297 mm less 20 mm each way is 190 x 277 mm, about 538.6 x 785.2 points. The margins must
  // agree with those given to the printer in preview().
  doc->setPageSize(QSizeF((a4.width() - 20) * point, (a4.height() - 20) * point));
  return doc;
}

void preview(const QTextDocument& doc, const std::string& caption) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                    QPageLayout::Millimeter));
  // The painter holds `doc` by reference, so the document must stay alive as long as the painter
  // can be called.
  platform::print_preview(printer, [&doc](QPrinter& p) { doc.print(&p); }, caption);
}

}  // namespace

// ---- items --------------------------------------------------------------------

std::string items_sql(const platform::connection& c) {
  // One select of the union. `table` is the table that must exist for it; null means the select
  // needs none.
  struct part {
    const char* table;
    std::string select;
  };
  auto named = [](const char* table, int kind, const char* where = "") {
    return "select substr(trim(NAME), 1, 25) as item, ITEM_IX as item_ix, " + std::to_string(kind) +
           " as objekt from " + table + where;
  };
  // The `objekt` number is the kind that subject_kind() returns, so the two must be changed
  // together. GVOLIVES appears twice because codes 10 and 11 each look names up under their own
  // number. The test "MODELL is null" is needed since a comparison with null is never true and
  // would drop those rows.
  const part parts[] = {
      {"GVOPFLAN", named("GVOPFLAN", 1, " where MODELL is null or upper(MODELL) <> 'FOREST'")},
      {"GVOOPSPA", named("GVOOPSPA", 3, " where OD <> 0")},
      {"GVOMINDG", named("GVOMINDG", 4)},
      {"GVOTILLDEV", named("GVOTILLDEV", 5)},
      {"GVOPFLAN", "select '-' as item, ITEM_IX as item_ix, 6 as objekt from GVOPFLAN"},
      {nullptr, "select '-' as item, 1 as item_ix, 7 as objekt"},
      {"GVOAGCHM", named("GVOAGCHM", 8)},
      {"GVOLIVES", named("GVOLIVES", 10)},
      {"GVOLIVES", named("GVOLIVES", 11)},
      {"gvolwprm", named("gvolwprm", 21)},
      {"gvokfprm", named("gvokfprm", 22)},
      {"gvoforst", named("gvoforst", 23)},
  };
  std::string sql;
  for (const part& p : parts) {
    // Databases may lack some of these tables, and one unknown table would make the whole union
    // fail. The part without a table stays in any case, so the statement is never empty.
    if (p.table && !c.table_exists(p.table)) continue;
    sql += (sql.empty() ? "" : " union ") + p.select;
  }
  return sql + " order by objekt, item_ix";
}

// Maps an action code to the `objekt` kind its WERT1 refers to. Codes 1, 2, 9 and 12 share the
// names of kind 1: code 9 with WERT1 4 is looked up as (1, 4). A code not listed is its own kind,
// such as 3 for 3.
int subject_kind(int macode) {
  switch (macode) {
    case 0:
    case 5:
      return 5;
    case 1:
    case 2:
    case 9:
    case 12:
      return 1;
    default:
      return macode;
  }
}

// ---- reports ------------------------------------------------------------------

namespace {

// Title, plot and a table under the column heads `heads` with the rows `rows`.
std::unique_ptr<QTextDocument> report_table(const QString& title, const report_plot& plot, const QDateTime& now,
                                            const QString& heads, const QString& rows) {
  // `heads` and `rows` go in as finished HTML, so the caller must have escaped them; the title is
  // escaped by report_head().
  return report_document(report_head(title, plot, now) +
                         "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\"><tr>" + heads + "</tr>" + rows +
                         "</table>");
}

}  // namespace

std::unique_ptr<QTextDocument> management_report(const report_plot& plot, const std::vector<management_line>& lines,
                                                 const QDateTime& now) {
  QString rows;
  for (const management_line& l : lines)
    rows += "<tr>" + short_cell(l.datum) + cell(l.aktion) + cell(l.subjekt) + short_cell(l.wert2) +
            short_cell(l.unit) + short_cell(l.origwert) + short_cell(l.rein) + "</tr>";
  // The spans 1+1+3+2 add up to the seven cells of each row; a new cell needs a matching head.
  return report_table("Management", plot, now,
                      "<th>date</th><th>action</th><th colspan=\"3\">object</th><th colspan=\"2\">origin</th>", rows);
}

std::unique_ptr<QTextDocument> observation_report(const report_plot& plot, const std::vector<observation_line>& lines,
                                                  const QDateTime& now) {
  QString rows;
  for (const observation_line& l : lines)
    rows += "<tr>" + short_cell(l.datum) + cell(l.prop) + short_cell(l.layer) + short_cell(l.value) +
            short_cell(l.unit) + short_cell(l.korrektur) + "</tr>";
  // Six columns: the second column under "value" holds the unit.
  return report_table("Observation", plot, now,
                      "<th>date</th><th>property</th><th>layer</th><th colspan=\"2\">value</th><th>adapt</th>", rows);
}

// ---- the data module ----------------------------------------------------------------

Tgvo_edit::Tgvo_edit(QObject* parent) : QObject(parent) {
  setObjectName("gvo_edit");
  auto plain = [](const char* name) { return calc_query_model::column{name, name, nullptr, false}; };
  auto date = [](const char* name) { return calc_query_model::column{name, name, nullptr, true}; };
  // A computed column has no source field; its function works the value out from the row's record.
  auto calc = [](const char* name, std::function<QVariant(const QSqlRecord&)> f) {
    return calc_query_model::column{name, {}, std::move(f), false};
  };
  // The computed columns read MACODE and WERT1 from the record, so the select in open_management()
  // must keep both fields.
  auto code = [](const QSqlRecord& r) { return r.value("MACODE").toInt(); };
  mas_sql.set_columns({
      calc("AKTION", [this, code](const QSqlRecord& r) { return aktion(code(r)); }),
      date("DATUM"),
      plain("WERT2"),
      plain("ORIGWERT"),
      calc("SUBJEKT", [this, code](const QSqlRecord& r) { return subjekt(code(r), r.value("WERT1").toInt()); }),
      calc("UNIT", [this, code](const QSqlRecord& r) { return unit(code(r)); }),
      plain("MACODE"),
      plain("WERT1"),
      plain("SNR"),
      plain("UTLG"),
      plain("REIN"),
      plain("KEY"),
  });
  // `pick` is a plain function pointer, so the lambdas passed in cannot capture anything. An M_IX
  // without a property gives "?" in every lookup column.
  auto lookup = [this](const char* name, QVariant (*pick)(const property_row&)) {
    return calc_query_model::column{name, {}, [this, pick](const QSqlRecord& r) {
                                      const property_row* p = property_of(r);
                                      return p ? pick(*p) : QVariant(QStringLiteral("?"));
                                    }};
  };
  // "property" shows the short name (shrtname) and "prop" the full one (propname); the printed
  // report uses "prop".
  messwerte.set_columns({
      lookup("property", [](const property_row& p) { return QVariant(p.bezeichnung); }),
      plain("M_IX"),
      date("DATUM"),
      plain("S0"),
      plain("S1"),
      plain("m_WERT"),
      plain("KORREKTUR"),
      lookup("unit", [](const property_row& p) { return QVariant(p.unit); }),
      lookup("klasse", [](const property_row& p) { return p.klasse; }),
      lookup("prop", [](const property_row& p) { return QVariant(p.merkmal); }),
  });
}

Tgvo_edit::~Tgvo_edit() {
  // Clears the pointer only if it refers to this object, so destroying another instance leaves the
  // shared one in place.
  if (gvo_edit == this) gvo_edit = nullptr;
}

void Tgvo_edit::open_prof_win() { prof_win.open("select distinct PROFIL as NAME  from profile"); }

void Tgvo_edit::open_items() {
  items.open(qs(items_sql(db())));
  // Emptied together with the new query, so no name of an earlier reading survives.
  item_names_.clear();
  for (int row = 0; row < items.rowCount(); ++row) {
    const QSqlRecord r = items.record(row);
    item_names_.emplace(std::make_pair(r.value("objekt").toInt(), r.value("item_ix").toInt()), r.value("item").toString());
  }
}

void Tgvo_edit::open_aktionen() {
  // Cleared before the table test: without GVOAKTION the map stays empty, and aktion() and unit()
  // answer "?" instead of old names.
  actions_.clear();
  if (!db().table_exists("GVOAKTION")) {
    Aktionen.clear();
    return;
  }
  Aktionen.open("select * from GVOAKTION");
  for (int row = 0; row < Aktionen.rowCount(); ++row) {
    const QSqlRecord r = Aktionen.record(row);
    actions_[r.value("ACTION_ID").toInt()] = {r.value("ACTION").toString(), r.value("UNIT_INTENSITY").toString()};
  }
}

void Tgvo_edit::open_qryklasse() { qryklasse.open("select * from gvoprclass"); }

void Tgvo_edit::open_qrymerkmal() {
  // KLASSE is the constant 0 here, so the "klasse" column shows 0 for every known property.
  qrymerkmal.open("select item_ix  ,propname as Merkmal, shrtname as Bezeichnung, adptbl, propunit , 0 as KLASSE from gvoprop "
             "order by propname");
  properties_.clear();
  for (int row = 0; row < qrymerkmal.rowCount(); ++row) {
    const QSqlRecord r = qrymerkmal.record(row);
    properties_[r.value("item_ix").toInt()] = {r.value("Bezeichnung").toString(), r.value("propunit").toString(),
                                               r.value("Merkmal").toString(), r.value("KLASSE")};
  }
}

void Tgvo_edit::open_plot(const std::string& gvo_db, long long snr, long long utlg) {
  fda_sql.open("select * from gvo_fxdat where fname = ? and SNR = ? and UTLG = ?", {qs(gvo_db), snr, utlg});
}

void Tgvo_edit::open_management(const std::string& gvo_db, long long snr, long long utlg,
                                const management_kinds& kinds) {
  // Entry i belongs to flag i of `kinds`, so both must keep the same order and length. Some codes
  // occur in two entries, which is harmless: a row matching twice is still returned once.
  static const char* const lines[] = {" or macode=4 ",         " or macode in (0,5) ", " or macode=3 ",
                                      " or macode=7 ",         " or macode=8 ",        " or macode in (6,10,11) ",
                                      " or macode in (0,1,2,6,9,12) "};
  // "macode=99" opens the bracket so that each entry can start with "or"; rows with code 99 are
  // therefore selected whatever the flags. With only the second flag set the condition reads
  // macode=99 or macode in (0,5). The bracket keeps the "or" terms from escaping the plot
  // condition.
  QString sql = "select Key, SNR,UTLG, DATUM, MACODE,WERT1,WERT2,ORIGWERT,REIN from gvo_madat where fname=?"
                " and ( macode=99";
  for (size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i]) sql += lines[i];
  sql += " ) and snr=? and utlg=? order by DATUM,MACODE";
  mas_sql.open(sql, {qs(gvo_db), snr, utlg});
}

void Tgvo_edit::open_messwerte(const std::string& gvo_db, long long snr, long long utlg) {
  // The lookup columns need the property map; without it each row would show "?".
  if (properties_.empty()) open_qrymerkmal();
  messwerte.open(" select * from gvo_MVDAT where fname=? and SNR=? and UTLG=? order by DATUM  ", {qs(gvo_db), snr, utlg});
}

QString Tgvo_edit::subjekt(int macode, int wert1) const {
  // Action code 2 with WERT1 7 looks for the key (1, 7).
  auto it = item_names_.find({subject_kind(macode), wert1});
  return it == item_names_.end() ? QStringLiteral("?") : it->second;
}

QString Tgvo_edit::aktion(int macode) const {
  auto it = actions_.find(macode);
  return it == actions_.end() ? QStringLiteral("?") : it->second.action;
}

QString Tgvo_edit::unit(int macode) const {
  auto it = actions_.find(macode);
  return it == actions_.end() ? QStringLiteral("?") : it->second.unit;
}

// The pointer leads into `properties_` and is valid only until that map is cleared, so use it at
// once and do not keep it.
const Tgvo_edit::property_row* Tgvo_edit::property_of(const QSqlRecord& r) const {
  auto it = properties_.find(r.value("M_IX").toInt());
  return it == properties_.end() ? nullptr : &it->second;
}

void Tgvo_edit::rebuild_models() {
  query_rows_model* all[] = {&prof_win, &items, &Aktionen, &qryklasse, &qrymerkmal, &fda_sql, &mas_sql, &messwerte};
  // Rows and maps go first, so with a closed database everything is left empty rather than showing
  // the previous one's data.
  for (query_rows_model* m : all) m->clear();
  item_names_.clear();
  actions_.clear();
  properties_.clear();
  if (!db().is_open()) return;
  // Only the general lists are read again. `fda_sql`, `mas_sql` and `messwerte` stay empty until a
  // plot is opened.
  run_guarded("gvo_edit", [this] {
    open_prof_win();
    open_items();
    open_aktionen();
    open_qryklasse();
    open_qrymerkmal();
  });
}

std::vector<management_line> Tgvo_edit::management_lines() const {
  std::vector<management_line> out;
  for (int row = 0; row < mas_sql.rowCount(); ++row) {
    auto v = [&](const char* name) { return mas_sql.value(row, name); };
    out.push_back({v("DATUM").toString(), v("AKTION").toString(), v("SUBJEKT").toString(), number_text(v("WERT2")),
                   v("UNIT").toString(), number_text(v("ORIGWERT")), v("REIN").toString()});
  }
  return out;
}

std::vector<observation_line> Tgvo_edit::observation_lines() const {
  std::vector<observation_line> out;
  for (int row = 0; row < messwerte.rowCount(); ++row) {
    auto v = [&](const char* name) { return messwerte.value(row, name); };
    // The layer joins both bounds: S0 = 0 and S1 = 30 give "0-30". A null bound leaves its side
    // blank.
    out.push_back({v("DATUM").toString(), v("prop").toString(), v("S0").toString() + "-" + v("S1").toString(),
                   number_text(v("m_WERT")), v("unit").toString(), v("KORREKTUR").toString()});
  }
  return out;
}

report_plot Tgvo_edit::plot_of_fda() const {
  // With no plot open the report head gets empty texts instead of reading a row that is not there.
  if (fda_sql.rowCount() < 1) return {};
  const QSqlRecord r = fda_sql.record(0);
  return {r.value("SBEZ").toString(), r.value("SNR").toString(), r.value("UTLG").toString(), r.value("fname").toString()};
}

void Tgvo_edit::preview_management_report() {
  // The head comes from `fda_sql` and the lines from `mas_sql`, so open_plot() and
  // open_management() must have run for the same plot before.
  auto doc = management_report(plot_of_fda(), management_lines(), clock());
  preview(*doc, "Management");
}

void Tgvo_edit::preview_observation_report() {
  // Likewise needs open_plot() and open_messwerte() for the same plot.
  auto doc = observation_report(plot_of_fda(), observation_lines(), clock());
  preview(*doc, "Observation");
}

Tgvo_edit& data_module() {
  // Made on the first call and owned by the main window as its Qt parent. Once that has deleted
  // it, the destructor has reset the pointer and a further call would make a new module.
  if (!gvo_edit) gvo_edit = new Tgvo_edit(gvo_UIF);
  return *gvo_edit;
}
