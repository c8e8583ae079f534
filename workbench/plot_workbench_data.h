#pragma once
// The data module of the plot workbench (`Tgvo_edit`, one instance in
// `gvo_edit`): the datasets its tabs and dialogs share on the program's one
// connection, the calculated columns of the management listing, the lookup
// columns of the measured values, and the two printed reports.
//
// The calculated and lookup columns read maps that are rebuilt whenever
// their source is opened again, so a grid never filters a live dataset per
// row: (kind, item_ix) → subject name, ACTION_ID → action, M_IX → property.
#include <QDateTime>
#include <QObject>
#include <QSqlRecord>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "widgets/query_models.h"

class QTextDocument;

namespace gorvo::platform {
class connection;
}

// The subjects of management actions: one union over the parameter tables
// (a part whose table is missing is left out), ordered by objekt, item_ix.
std::string items_sql(const gorvo::platform::connection& db);

// The kind of `items` that an action code's subject belongs to: 0 and 5
// tillage devices (5), 1, 2, 9 and 12 crops (1), any other code itself.
int subject_kind(int macode);

// The kind boxes of the management tab, in the order their lines join the
// listing's filter: "min.frt.", "tillage", "org.am.", "irrigtn.", "pest.am.",
// "grazing", "crops".
using management_kinds = std::array<bool, 7>;
inline constexpr management_kinds all_management_kinds{true, true, true, true, true, true, true};

// One line of each report, as printed.
struct management_line {
  QString datum, aktion, subjekt, wert2, unit, origwert, rein;
};
struct observation_line {
  QString datum, prop, layer, value, unit, korrektur;
};
// The plot fields of both report titles.
struct report_plot {
  QString sbez, snr, utlg, fname;
};

// The report documents: A4 portrait with 10 mm margins.
std::unique_ptr<QTextDocument> management_report(const report_plot& plot, const std::vector<management_line>& lines,
                                                 const QDateTime& now);
std::unique_ptr<QTextDocument> observation_report(const report_plot& plot, const std::vector<observation_line>& lines,
                                                  const QDateTime& now);

class Tgvo_edit : public QObject {
  Q_OBJECT

 public:
  explicit Tgvo_edit(QObject* parent = nullptr);
  ~Tgvo_edit() override;

  query_rows_model prof_win;
  query_rows_model items;
  query_rows_model Aktionen;
  query_rows_model qryklasse;
  query_rows_model qrymerkmal;
  query_rows_model fda_sql;
  calc_query_model mas_sql;
  calc_query_model messwerte;

  void open_prof_win();
  void open_items();      // also the map of subject names
  void open_aktionen();   // also the map of actions
  void open_qryklasse();
  void open_qrymerkmal(); // also the map of properties
  // The plot row of `fda_sql`.
  void open_plot(const std::string& gvo_db, long long snr, long long utlg);
  // The management rows of the plot whose codes the checked kinds show
  // (code 99 always), by date and code.
  void open_management(const std::string& gvo_db, long long snr, long long utlg,
                       const management_kinds& kinds = all_management_kinds);
  // The measured values of the plot, by date.
  void open_messwerte(const std::string& gvo_db, long long snr, long long utlg);

  // The calculated columns; "?" when there is no match.
  QString subjekt(int macode, int wert1) const;
  QString aktion(int macode) const;
  QString unit(int macode) const;

  // Every open dataset anew (another database).
  void rebuild_models();

  // The report's lines from the open listings, and the plot of `fda_sql`.
  std::vector<management_line> management_lines() const;
  std::vector<observation_line> observation_lines() const;
  report_plot plot_of_fda() const;

  // Prepares the report and shows it in the print preview.
  void preview_management_report();
  void preview_observation_report();

  // The time printed in the reports' titles (tests set a fixed one).
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

 private:
  struct action_row {
    QString action, unit;
  };
  struct property_row {
    QString bezeichnung, unit, merkmal;
    QVariant klasse;
  };
  const property_row* property_of(const QSqlRecord& r) const;

  std::map<std::pair<int, int>, QString> item_names_;
  std::map<int, action_row> actions_;
  std::map<int, property_row> properties_;
};

extern Tgvo_edit* gvo_edit;

// The data module of the program, made at its first use (a child of the
// main window when there is one, so that it ends with the program).
Tgvo_edit& data_module();
