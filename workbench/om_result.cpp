/*
 * Records lab analyses of organic materials in gvo_sldat and ties one of them to a management row.
 * The functions at the top do the checks and the database work and answer with a value or a
 * message; the dialog below them shows the messages and catches database errors. open_om_result
 * comes first: it calls prepare, which sets management_key and gvo_db, and both buttons depend on
 * these two. Saving leads to the table page, where a row is selected and its number written to the
 * measure's SPEC.
 */
#include "workbench/om_result.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

#include "frame/model_utils.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/widget_naming.h"

namespace platform = gorvo::platform;

Tfrm_om_result* frm_om_result = nullptr;

namespace {

const char* const caption = "specific attributes for organic materials";

}  // namespace

// Just the one character after the first "#" counts: "Slurry#3a" gives 3 and "Slurry#12" gives 1.
// A "#" at the very end, or followed by a letter, gives the message. Callers tell the two outcomes
// apart by the type held in the variant.
std::variant<int, std::string> sample_tag(const platform::connection& db, long long ops_id) {
  auto name = db.query_value("select NAME from GVOOPSPA where ITEM_IX = ?", {ops_id});
  if (!name || name->is_null()) return "no organic material " + std::to_string(ops_id) + " in GVOOPSPA";
  const std::string n = name->is_text() ? name->text() : std::string();
  const auto hash = n.find('#');
  if (hash == std::string::npos || hash + 1 >= n.size() || n[hash + 1] < '0' || n[hash + 1] > '9')
    return "'" + n + "': the sample tag after the first '#' must be a digit";
  return n[hash + 1] - '0';
}

// The checks run in the order contents, ID, date, tag, and the first one that fails supplies the
// message. The transaction opens after the last check, so a refused entry leaves the table
// untouched.
std::variant<long long, std::string> save_lab_analysis(const platform::connection& db, const std::string& gvo_db,
                                                       const lab_entry& e) {
  // Every box is read before anything is stored.
  const std::pair<const char*, const std::string*> boxes[] = {
      {"DM-content", &e.dm_content}, {"N-content", &e.n_content}, {"C-content", &e.c_content}};
  double contents[3];
  for (int i = 0; i < 3; ++i) {
    auto v = real_of_text(trimmed(*boxes[i].second), true);
    // isfinite is needed besides the conversion, so that a text read as infinity or NaN is refused
    // as well.
    if (!v || !std::isfinite(*v)) return std::string(boxes[i].first) + ": '" + *boxes[i].second + "' is no number";
    contents[i] = *v;
  }
  bool ok = false;
  const long long ops_id = QString::fromStdString(e.ops_id).trimmed().toLongLong(&ok);
  if (!ok) return "ID: '" + e.ops_id + "' is no ITEM_IX";
  auto date = platform::dmy_to_iso(trimmed(e.reference_date));
  if (!date) return "reference date: '" + e.reference_date + "' is no date dd.mm.yyyy";
  auto tag = sample_tag(db, ops_id);
  if (auto* msg = std::get_if<std::string>(&tag)) return *msg;

  platform::transaction t(db);
  // Numbers count separately for each data set: the first analysis of a data set gets 1 through
  // coalesce, and after a highest number of 7 comes 8. Reading the maximum and inserting belong to
  // the same transaction.
  const long long rec_nr =
      db.query_value("select coalesce(max(rec_nr), 0) + 1 from gvo_sldat where fname = ?", {gvo_db})->integer();
  // The contents follow the order of boxes above: DM goes to TS_GEHALT, N to NT_GEHALT and C to
  // CT_GEHALT. Whoever reorders boxes must reorder these values too. STX receives the digit from
  // the material's name.
  db.exec("insert into gvo_sldat (rec_nr, fname, DATUM, TS_GEHALT, NT_GEHALT, CT_GEHALT, ops_id, STX)"
          " values (?, ?, ?, ?, ?, ?, ?, ?)",
          {rec_nr, gvo_db, *date, contents[0], contents[1], contents[2], ops_id, std::get<int>(tag)});
  t.commit();
  return rec_nr;
}

std::optional<std::string> link_lab_analysis(const platform::connection& db, long long key,
                                             std::optional<long long> rec_nr) {
  if (!rec_nr) return no_analysis_chosen_text;
  // SPEC takes the number as text. An update that touches no row means that the measure was
  // deleted while the window was open, and that is reported instead of passing silently.
  if (db.exec("update gvo_madat set SPEC = ? where KEY = ?", {std::to_string(*rec_nr), key}) == 0)
    return "the management record " + std::to_string(key) + " no longer exists";
  return std::nullopt;
}

Tfrm_om_result::Tfrm_om_result(QWidget* parent) : QDialog(parent) {
  named(this, "frm_om_result", "Tfrm_om_result");
  setWindowTitle(caption);

  PageControl1 = named(new QTabWidget(this), "PageControl1", "TPageControl");

  TabSheet1 = named(new QWidget, "TabSheet1", "TTabSheet");
  stx_label = named(new QLabel("STX", TabSheet1), "stx_label", "TLabel");
  // The texts given here are what the boxes show on first opening. Edit5 and Edit4 start empty
  // because prepare fills them from the management row; the three contents start as "?" and are
  // left to the user, as prepare does not touch them.
  auto edit = [&](const char* name, const char* text) {
    auto* e = named(new QLineEdit(text, TabSheet1), name, "TEdit");
    e->setMaximumWidth(120);
    return e;
  };
  Edit5 = edit("Edit5", "");
  Edit1 = edit("Edit1", "?");
  Edit2 = edit("Edit2", "?");
  Edit3 = edit("Edit3", "?");
  Edit4 = edit("Edit4", "");
  Button1 = named(new QPushButton("save ", TabSheet1), "Button1", "TButton");

  auto* g = new QGridLayout(TabSheet1);
  g->addWidget(stx_label, 0, 0);
  g->addWidget(new QLabel("om-name", TabSheet1), 0, 1);
  g->addWidget(new QLabel("ID=", TabSheet1), 1, 0);
  g->addWidget(Edit5, 1, 1);
  g->addWidget(new QLabel("(ITEM_IX)", TabSheet1), 1, 2);
  g->addWidget(new QLabel("DM-content", TabSheet1), 2, 0);
  g->addWidget(Edit1, 2, 1);
  g->addWidget(new QLabel("N-content", TabSheet1), 3, 0);
  g->addWidget(Edit2, 3, 1);
  g->addWidget(new QLabel("C-content", TabSheet1), 4, 0);
  g->addWidget(Edit3, 4, 1);
  g->addWidget(new QLabel("reference date", TabSheet1), 5, 0);
  g->addWidget(Edit4, 5, 1);
  g->addWidget(Button1, 6, 1);
  g->setRowStretch(7, 1);
  g->setColumnStretch(3, 1);
  PageControl1->addTab(TabSheet1, "edit record");

  TabSheet2 = named(new QWidget, "TabSheet2", "TTabSheet");
  DBGrid1 = named(new QTableWidget(TabSheet2), "DBGrid1", "TDBGrid");
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // chosen_rec_nr asks for selectedRows, which counts a row only when all its cells are selected;
  // selecting whole rows makes one click enough, and single selection makes the answer
  // unambiguous.
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->verticalHeader()->hide();
  Button2 = named(new QPushButton("select", TabSheet2), "Button2", "TButton");
  auto* v = new QVBoxLayout(TabSheet2);
  v->addWidget(DBGrid1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(Button2);
  v->addLayout(row);
  PageControl1->addTab(TabSheet2, "table view");

  auto* top = new QVBoxLayout(this);
  top->addWidget(PageControl1);
  resize(620, 360);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

// The window dies with its parent; the global must not outlive it.
Tfrm_om_result::~Tfrm_om_result() {
  // The comparison keeps the global intact when an instance other than the one it points to is
  // destroyed.
  if (frm_om_result == this) frm_om_result = nullptr;
}

// Must succeed before the window is shown. The row is read first, so a missing measure leaves the
// key, the data set and the boxes as they were; a database error later on can leave them partly
// changed, which is why the caller hides the window on false.
bool Tfrm_om_result::prepare(long long key) {
  try {
    auto c = platform::main_db().query("select FNAME, DATUM, WERT1 from gvo_madat where KEY = ?", {key});
    if (!c.next()) {
      platform::show_message(caption, "the management record " + std::to_string(key) + " no longer exists");
      return false;
    }
    management_key = key;
    gvo_db = c.as_string("FNAME");
    Edit5->setText(QString::fromStdString(c.as_string("WERT1")));
    Edit4->setText(QString::fromStdString(c.as_dmy("DATUM")));
    auto tag = sample_tag(platform::main_db(), c.as_int64("WERT1"));
    // The digit is for information here. A material without a valid tag shows the plain "STX" and
    // does not stop the window from opening; save_lab_analysis looks the tag up again and refuses
    // then.
    stx_label->setText(std::holds_alternative<int>(tag) ? QString::number(std::get<int>(tag)) : QString("STX"));
    refresh_list();
  } catch (const platform::db_error& e) {
    platform::show_message(caption, e.what());
    return false;
  }
  return true;
}

// Columns and headers come from the query, so a column added to the table appears without a change
// here. rec_nr has to remain the first column, though, because chosen_rec_nr reads the number from
// column 0.
void Tfrm_om_result::refresh_list() {
  DBGrid1->clear();
  DBGrid1->setRowCount(0);
  auto c = platform::main_db().query("select * from gvo_sldat where fname = ? order by rec_nr", {gvo_db});
  const int n = c.column_count();
  DBGrid1->setColumnCount(n);
  QStringList headers;
  int date_column = -1;
  for (int i = 0; i < n; ++i) {
    const QString name = QString::fromStdString(c.column_name(i));
    headers << name;
    if (name.compare("DATUM", Qt::CaseInsensitive) == 0) date_column = i;
  }
  DBGrid1->setHorizontalHeaderLabels(headers);
  while (c.next()) {
    const int r = DBGrid1->rowCount();
    DBGrid1->insertRow(r);
    for (int i = 0; i < n; ++i) {
      // A stored date is shown as day, month and year, while a NULL date goes through as_string
      // like the other columns.
      const std::string text = i == date_column && !c.is_null(i) ? c.as_dmy("DATUM") : c.as_string(i);
      DBGrid1->setItem(r, i, new QTableWidgetItem(QString::fromStdString(text)));
    }
  }
  DBGrid1->resizeColumnsToContents();
  // No row is preselected after filling, so pressing "select" without a click gives the message
  // and not a link to whichever row happened to be current.
  DBGrid1->clearSelection();
  DBGrid1->setCurrentIndex({});
}

std::optional<long long> Tfrm_om_result::chosen_rec_nr() const {
  const auto rows = DBGrid1->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  const QTableWidgetItem* cell = DBGrid1->item(rows.first().row(), 0);
  if (!cell) return std::nullopt;
  bool ok = false;
  const long long nr = cell->text().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return nr;
}

// The list is read again after saving so that it includes the new row, and the table page comes to
// the front because saving alone links nothing; the row still has to be selected there. After a
// message the edit page stays with the typed texts.
void Tfrm_om_result::Button1Click() {
  const lab_entry e{Edit5->text().toStdString(), Edit1->text().toStdString(), Edit2->text().toStdString(),
                    Edit3->text().toStdString(), Edit4->text().toStdString()};
  try {
    auto saved = save_lab_analysis(platform::main_db(), gvo_db, e);
    if (auto* msg = std::get_if<std::string>(&saved)) {
      platform::show_message(caption, *msg);
      return;
    }
    refresh_list();
    PageControl1->setCurrentWidget(TabSheet2);
  } catch (const platform::db_error& err) {
    platform::show_message(caption, err.what());
  }
}

// The window closes only after the link has been written; with no row chosen, a vanished measure
// or a database error it stays open for another try.
void Tfrm_om_result::Button2Click() {
  try {
    if (auto msg = link_lab_analysis(platform::main_db(), management_key, chosen_rec_nr())) {
      platform::show_message(caption, *msg);
      return;
    }
  } catch (const platform::db_error& err) {
    platform::show_message(caption, err.what());
    return;
  }
  close();
}

void open_om_result(long long management_key, QWidget* parent) {
  if (!frm_om_result) frm_om_result = new Tfrm_om_result(parent);
  else if (frm_om_result->parentWidget() != parent) frm_om_result->setParent(parent, Qt::Dialog);
  if (!frm_om_result->prepare(management_key)) {
    // Never left showing the boxes of another measure.
    frm_om_result->hide();
    return;
  }
  frm_om_result->PageControl1->setCurrentWidget(frm_om_result->TabSheet1);
  frm_om_result->show();
  frm_om_result->raise();
}
