/*
 * Shows the time series of one attribute of one object from a result table as a list, a chart and
 * an average, and exports the table as a workbook or as CSV. A double click on a table name sets
 * objekt_name and runs down the chain choose_table, choose_object, show_series_titled,
 * show_series; a change of object, attribute or start date enters the same chain further down.
 * show_series leaves the object in _oid, and both exports work from objekt_name and _oid, so they
 * cover the object last shown with all its attributes, not just the charted one. Handlers that
 * need a table return at once while objekt_name is empty.
 */
#include "results/result_viewer.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCategoryAxis>
#include <QDateTime>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>

#include "frame/model_utils.h"
#include "frame/run_options.h"
#include "frame/workbench_services.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/xlsx.h"
#include "results/chart_format.h"
#include "run_windows/result_selection_dialog.h"
#include "widgets/window_guard.h"

namespace platform = gorvo::platform;

Tgvo_res_view* gvo_res_view = nullptr;

namespace {

const char* const caption = "Check Result Tables";
// Lower bound that show_series puts back into Edit2 when no attribute is chosen or no row is
// found.
const char* const first_date = "01.01.1900";

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

platform::connection con() { return workbench().ado_gvoprm(); }

// A table name cannot be bound as a parameter, so it is quoted into the statement text here;
// values go in through question marks.
std::string quoted(const std::string& table) { return platform::quote_catalogue_name(table); }

// The date of the start edit as ISO text; a text that is no date stops the
// action with a message.
std::string iso_of_edit(const QLineEdit& edit) {
  const std::string text = trimmed(s(edit.text()));
  auto iso = platform::dmy_to_iso(text);
  if (!iso) throw std::runtime_error("'" + text + "' is not a valid date (dd.mm.yyyy)");
  return *iso;
}

// A stored value with all its digits: a single-precision value as the
// shortest decimal that reads back to it, not its binary tail.
double exported_number(double value) {
  // A stored single 0.1 arrives as the double 0.10000000149011612 and leaves as 0.1. If the text
  // cannot be read back, from_chars leaves out untouched and the value passes through unchanged.
  const std::string text = shortest_general_format(value);
  double out = value;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

// The x of a date on the chart's date axis.
std::optional<double> chart_time(const std::string& iso) {
  // Only the first ten characters (yyyy-mm-dd) count, so a time of day behind them is ignored. A
  // date that cannot be read yields no x, and the caller then leaves out the point.
  const QDate d = QDate::fromString(q(iso.substr(0, 10)), Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return chart_msecs(d);
}

// Roles of an attribute entry beside its number (Qt::UserRole).
constexpr int code_role = Qt::UserRole + 1;
// load_properties fills both roles and show_series_titled reads them for the axis title, which
// saves taking the displayed caption apart.
constexpr int unit_role = Qt::UserRole + 2;

// A CSV field, quoted when it holds a separator, a quote or a line end.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    // A quote inside the field is doubled, so 5" pipe becomes "5"" pipe".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Hands back the pointer it was given with its concrete type, so a widget can be created, named
// and assigned in one expression.
template <class W>
W* named(W* widget, const char* name, const char* gvo_class) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setProperty("gvoClass", QString::fromLatin1(gvo_class));
  return widget;
}

}  // namespace

// Pivots the rows of a result table into one row per date and one column per attribute number.
// Both filters are optional: without from_iso all dates are taken, and with a blank oid the rows
// of all objects are taken together, where the first row per date and attribute wins whichever
// object it belongs to.
result_cross_table build_result_cross_table(const platform::connection& db, const std::string& table,
                                            const std::string& oid, const std::optional<std::string>& from_iso) {
  // The condition also keeps out rows whose merkmal_id is null, because a comparison with null is
  // not true.
  std::string sql = "select datum, merkmal_id, wert from " + quoted(table) + " where merkmal_id > 0";
  // Values are appended in the order in which their question marks enter the text, so the date has
  // to stay ahead of the object.
  std::vector<platform::sql_value> bound;
  if (from_iso) {
    sql += " and datum >= ?";
    bound.emplace_back(*from_iso);
  }
  if (!trimmed(oid).empty()) {
    sql += " and objekt_id = ?";
    bound.emplace_back(trimmed(oid));
  }
  // Sorting by id last decides which of several rows for the same date and attribute comes first
  // and is therefore kept.
  sql += " order by datum, merkmal_id, id";
  const platform::params p(std::move(bound));

  // date -> attribute -> first value
  std::map<std::string, std::map<int, std::optional<double>>> cells;
  std::vector<int> attributes;
  auto c = db.query(sql, p);
  while (c.next()) {
    const std::string datum = c.as_string("datum");
    const int attribute = c.as_int("merkmal_id");
    auto& row = cells[datum];
    // The first row wins even when its wert is null, since the entry exists from then on: with id
    // 7 null and id 9 holding 2.5, the cell stays empty.
    if (row.count(attribute)) continue;
    row[attribute] = c.as_optional_double("wert");
    if (std::find(attributes.begin(), attributes.end(), attribute) == attributes.end()) attributes.push_back(attribute);
  }
  std::sort(attributes.begin(), attributes.end());

  result_cross_table out;
  out.attributes = attributes;
  // The map runs through its keys in ascending text order, which for ISO dates is the order of
  // time.
  for (const auto& [datum, values] : cells) {
    result_cross_table::row r{datum, {}};
    for (int a : attributes) {
      // Each row gets exactly one value per attribute, so values[j] belongs to attributes[j], and
      // both exports rely on that. With attributes 3 and 8, a date that has only 8 gives an empty
      // value followed by that of 8. A missing row and a stored null look the same afterwards.
      auto it = values.find(a);
      r.values.push_back(it == values.end() ? std::nullopt : it->second);
    }
    out.rows.push_back(std::move(r));
  }
  return out;
}

// Heads each column with the attribute's title and unit, or with its bare number when GVO_RSLT has
// no entry for it.
std::string result_csv_text(const platform::connection& db, const result_cross_table& table) {
  std::string text = "date";
  for (int number : table.attributes) {
    auto c = db.query("select RESULTAT, UNIT from GVO_RSLT where RESULTNR = ?", {number});
    const std::string head = c.next() ? s(axis_title(c.as_string("RESULTAT"), c.as_string("UNIT")))
                                      : std::to_string(number);
    text += "," + csv_field(head);
  }
  text += "\n";
  for (const auto& r : table.rows) {
    text += csv_field(r.datum.substr(0, 10));
    // An empty value still writes its comma, which keeps later columns in place: 1992-10-01,,2.5
    // has no value for the first attribute.
    for (const std::optional<double>& v : r.values) text += "," + (v ? shortest_general_format(*v) : std::string());
    text += "\n";
  }
  return text;
}

// Builds the widgets without a parent; they get one when their layouts are installed. No result
// table is read here, the list is filled when the window is shown.
Tgvo_res_view::Tgvo_res_view(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("gvo_res_view"));
  setProperty("gvoClass", QStringLiteral("Tgvo_res_view"));
  setWindowTitle(QString::fromLatin1(caption));

  FileListBox1 = named(new QListWidget, "FileListBox1", "TFileListBox");
  FileListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The list receives the key presses while it has the focus, so the window sees the Delete key
  // only through this filter.
  FileListBox1->installEventFilter(this);
  FileListBox1->setToolTip(QStringLiteral("double click: show the table; Delete: drop the selected tables"));
  DBLookupComboBox1 = named(new QComboBox, "DBLookupComboBox1", "TDBLookupComboBox");
  DBLookupComboBox1->setMinimumWidth(90);
  ComboBox1 = named(new QComboBox, "ComboBox1", "TComboBox");
  ComboBox1->setMinimumWidth(260);
  ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  ListBox2 = named(new QListWidget, "ListBox2", "TListBox");
  Edit2 = named(new QLineEdit(QString::fromLatin1(first_date)), "Edit2", "TEdit");
  Edit2->setMaximumWidth(110);
  Edit1 = named(new QLineEdit, "Edit1", "TEdit");
  Edit1->setReadOnly(true);
  Edit1->setMaximumWidth(160);
  CheckBox1 = named(new QCheckBox(QStringLiteral("   restrict export to this date ")), "CheckBox1", "TCheckBox");
  Button3 = named(new QPushButton(QStringLiteral("export 2 XL")), "Button3", "TButton");
  Button7 = named(new QPushButton(QStringLiteral("export 2 CSV")), "Button7", "TButton");
  Button7->setToolTip(QStringLiteral("the table as comma-separated text with all digits, for R and spreadsheets"));
  Button2 = named(new QPushButton(QStringLiteral("return")), "Button2", "TButton");

  Series1 = new QLineSeries;
  Series1->setObjectName(QStringLiteral("Series1"));
  date_axis_ = new_date_axis();
  value_axis_ = new QValueAxis;
  set_value_axis(*value_axis_, std::nullopt);
  xyg_1 = date_chart_view({Series1}, date_axis_, value_axis_, "xyg_1", QSize(560, 360));
  xyg_1->chart()->legend()->hide();

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("result tables")));
  left->addWidget(FileListBox1);
  auto* left_box = new QWidget;
  left_box->setLayout(left);
  left->setContentsMargins(0, 0, 0, 0);
  left_box->setMaximumWidth(220);

  auto* choice = new QHBoxLayout;
  choice->addWidget(new QLabel(QStringLiteral("object")));
  choice->addWidget(DBLookupComboBox1);
  choice->addSpacing(12);
  choice->addWidget(new QLabel(QStringLiteral("attribute")));
  choice->addWidget(ComboBox1, 1);
  choice->addSpacing(12);
  choice->addWidget(new QLabel(QStringLiteral("   use dates >=")));
  choice->addWidget(Edit2);

  auto* series = new QHBoxLayout;
  ListBox2->setMaximumWidth(230);
  series->addWidget(ListBox2);
  series->addWidget(xyg_1, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("average=")));
  bottom->addWidget(Edit1);
  bottom->addSpacing(24);
  bottom->addWidget(CheckBox1);
  bottom->addStretch(1);
  bottom->addWidget(Button3);
  bottom->addWidget(Button7);
  bottom->addWidget(Button2);

  auto* right = new QVBoxLayout;
  right->addLayout(choice);
  right->addLayout(series, 1);
  right->addLayout(bottom);

  auto* all = new QHBoxLayout(this);
  all->addWidget(left_box);
  all->addLayout(right, 1);
  resize(1100, 620);

  connect(FileListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    FileListBox1DblClick(item);
  });
  // The signal activated comes from a choice by the user, not from clear or setCurrentIndex, so
  // the chain can refill both boxes without starting itself again.
  connect(DBLookupComboBox1, &QComboBox::activated, this, [this] { DBLookupComboBox1CloseUp(); });
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
  // Fires on Return and on loss of focus but not on setText, so show_series may write a date back
  // into Edit2 without being called again.
  connect(Edit2, &QLineEdit::editingFinished, this, [this] { Edit2Exit(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

Tgvo_res_view::~Tgvo_res_view() {
  // The global pointer is cleared only if it names this window; one that points to another
  // instance stays.
  if (gvo_res_view == this) gvo_res_view = nullptr;
}

// An exception leaves work at once, such as that of iso_of_edit for a bad date, so the remaining
// steps of the action are skipped.
template <class F>
void Tgvo_res_view::guarded(F work) {
  run_guarded(caption, work);
}

// The list of tables is read anew at every showing, so tables created or dropped meanwhile are
// reflected. The table on display is left as it is.
void Tgvo_res_view::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormActivate();
}

bool Tgvo_res_view::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FileListBox1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    drop_selected_tables();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Tgvo_res_view::FormActivate() {
  guarded([this] { fill_table_list(); });
}

// The list is emptied before it is read, so a failed read leaves no outdated names, and a
// selection does not survive.
void Tgvo_res_view::fill_table_list() {
  const platform::database_action reading("reading the list of result tables", "the list of result tables was not read");
  FileListBox1->clear();
  for (const std::string& name : result_table_names(con())) FileListBox1->addItem(q(name));
}

// With objekt_name empty, the handlers for object, attribute, date and export do nothing until a
// table is chosen again.
void Tgvo_res_view::rebuild_models() {
  objekt_name.clear();
  clear_view();
  FormActivate();
}

// Leaves objekt_name and the date in Edit2 alone; the callers here empty objekt_name themselves
// before the call.
void Tgvo_res_view::clear_view() {
  DBLookupComboBox1->clear();
  ComboBox1->clear();
  hint.clear();
  ListBox2->clear();
  Series1->clear();
  Edit1->clear();
  _oid.clear();
  _mid.clear();
  rec_anz = 0;
  set_date_axis(*date_axis_, std::nullopt);
  set_value_axis(*value_axis_, std::nullopt);
  xyg_1->chart()->setTitle(QString());
  value_axis_->setTitleText(QString());
}

void Tgvo_res_view::FileListBox1DblClick(QListWidgetItem* item) {
  if (!item) return;
  guarded([&] { choose_table(s(item->text())); });
}

// objekt_name is set first because load_properties and show_series build their statements from it.
void Tgvo_res_view::choose_table(const std::string& name) {
  const platform::database_action reading("reading the result table " + name, "the result table " + name + " was not read");
  objekt_name = name;
  DBLookupComboBox1->clear();
  auto c = con().query("select distinct objekt_id from " + quoted(name) +
                       " where objekt_id is not null order by objekt_id desc");
  while (c.next()) DBLookupComboBox1->addItem(q(c.as_string(0)));
  // Objects are sorted in descending order, so the last one in sort order is shown first. A table
  // without objects gives -1 and an empty text; load_properties then adds no attributes and
  // show_series only clears the display.
  DBLookupComboBox1->setCurrentIndex(DBLookupComboBox1->count() > 0 ? 0 : -1);
  choose_object();
}

void Tgvo_res_view::DBLookupComboBox1CloseUp() {
  if (objekt_name.empty()) return;
  guarded([this] {
    const platform::database_action reading("reading the results", "the results were not read");
    choose_object();
  });
}

void Tgvo_res_view::choose_object() {
  // Has to be read before the box is cleared. An attribute stays chosen across objects and tables
  // if the same caption turns up again; otherwise, or with the placeholder "*", the first entry is
  // taken.
  const QString remembered = ComboBox1->currentIndex() >= 0 ? ComboBox1->currentText() : QStringLiteral("*");
  ComboBox1->clear();
  load_properties();
  const int found = ComboBox1->findText(remembered, Qt::MatchExactly);
  ComboBox1->setCurrentIndex(found >= 0 ? found : (ComboBox1->count() > 0 ? 0 : -1));
  show_series_titled();
}

// Appends to ComboBox1, so the caller has to clear it first. The grouping reduces the many dated
// rows to one entry per attribute. The join leaves out attributes without an entry in GVO_RSLT;
// these still appear in the exports, headed by their number.
void Tgvo_res_view::load_properties() {
  hint.clear();
  const std::string oid = trimmed(s(DBLookupComboBox1->currentText()));
  if (oid.empty()) return;
  auto c = con().query("select r.RESULTAT, t.merkmal_id, r.UNIT, r.REMARK from GVO_RSLT r, " + quoted(objekt_name) +
                           " t where t.merkmal_id = r.RESULTNR and t.objekt_id = ?"
                           " group by r.RESULTAT, t.merkmal_id, r.UNIT, r.REMARK order by r.RESULTAT, t.merkmal_id",
                       {oid});
  while (c.next()) {
    const std::string code = c.as_string("RESULTAT"), unit = c.as_string("UNIT"), remark = c.as_string("REMARK");
    // One remark per box entry, in the same order: hint[i] must keep belonging to entry i, because
    // show_series_titled looks it up by the box index.
    hint.push_back(remark);
    ComboBox1->addItem(q(result_caption(code, remark, unit)), c.as_int("merkmal_id"));
    ComboBox1->setItemData(ComboBox1->count() - 1, q(code), code_role);
    ComboBox1->setItemData(ComboBox1->count() - 1, q(unit), unit_role);
  }
}

void Tgvo_res_view::show_series() {
  const platform::database_action reading("reading the results", "the results were not read");
  // Read before anything is cleared, so an invalid date throws while the list, the chart and _oid
  // still agree with each other.
  const std::string from = iso_of_edit(*Edit2);
  _mid = ComboBox1->currentIndex() >= 0 ? std::to_string(ComboBox1->currentData().toInt()) : std::string();
  _oid = trimmed(s(DBLookupComboBox1->currentText()));

  ListBox2->clear();
  Series1->clear();
  Edit1->clear();
  rec_anz = 0;
  set_date_axis(*date_axis_, std::nullopt);
  set_value_axis(*value_axis_, std::nullopt);
  if (_mid.empty()) {
    Edit2->setText(QString::fromLatin1(first_date));
    return;
  }

  std::string sql = "select datum, wert from " + quoted(objekt_name) + " where datum >= ? and merkmal_id = ?";
  std::vector<platform::sql_value> bound{from, std::stoi(_mid)};
  if (!_oid.empty()) {
    sql += " and objekt_id = ?";
    bound.emplace_back(_oid);
  }
  sql += " order by datum, id";
  auto c = con().query(sql, platform::params(std::move(bound)));

  QList<QPointF> points;
  QStringList lines;
  double sum = 0;
  // Starting from plus and minus infinity, the first value replaces both bounds.
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  std::optional<std::string> first;
  while (c.next()) {
    const std::string datum = c.as_string("datum");
    if (!first) first = datum;
    const std::string dmy = platform::iso_to_dmy(datum).value_or(datum);
    const std::optional<double> value = c.as_optional_double("wert");
    lines << q(dmy + " : " + (value ? readable_number(*value) : std::string()));
    // A null value keeps its line in the list but enters neither the average, the bounds nor the
    // chart: 2, null and 4 give rec_anz 2 and an average of 3.
    if (!value) continue;
    sum += *value;
    ++rec_anz;
    low = std::min(low, *value);
    high = std::max(high, *value);
    if (auto t = chart_time(datum)) points.append(QPointF(*t, *value));
  }
  // Edit2 takes the date of the first row found: with 01.01.1900 entered and data from 01.10.1992
  // it then reads 01.10.1992. The next call reads this date again, so it is also the lower bound
  // for the next attribute or object.
  Edit2->setText(q(first ? platform::iso_to_dmy(*first).value_or(first_date) : std::string(first_date)));
  ListBox2->addItems(lines);
  Series1->replace(points);
  // The check avoids a division by zero when all rows are null; the average field then stays
  // empty.
  if (rec_anz > 0) Edit1->setText(readable(sum / rec_anz));
  // The rows come sorted by date, so the first and last points bound the time axis. At least one
  // point also means that low and high are finite.
  if (!points.isEmpty()) {
    set_date_axis(*date_axis_, std::make_pair(points.front().x(), points.back().x()));
    set_value_axis(*value_axis_, std::make_pair(low, high));
  }
}

// The chart's titles name the attribute shown, whichever way it was chosen.
void Tgvo_res_view::show_series_titled() {
  // Override cursors are stacked, so each one set must be taken off exactly once, on the error
  // path too, or the wait cursor would remain.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    show_series();
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  const int i = ComboBox1->currentIndex();
  // Without a chosen attribute the index is -1, and both titles are emptied.
  xyg_1->chart()->setTitle(i >= 0 && i < static_cast<int>(hint.size()) ? q(trimmed(hint[static_cast<size_t>(i)]))
                                                                        : QString());
  value_axis_->setTitleText(i >= 0 ? axis_title(s(ComboBox1->itemData(i, code_role).toString()),
                                                s(ComboBox1->itemData(i, unit_role).toString()))
                                   : QString());
  QApplication::restoreOverrideCursor();
}

void Tgvo_res_view::ComboBox1Change() {
  if (objekt_name.empty()) return;
  guarded([this] { show_series_titled(); });
}

void Tgvo_res_view::Edit2Exit() {
  if (objekt_name.empty()) return;
  // The attribute does not change here, so the titles can stay and the plain show_series is
  // enough.
  guarded([this] { show_series(); });
}

// Asks first, with "no" as the preset answer. Tables are dropped one by one, so an error ends the
// loop and leaves the selected tables after it in place.
void Tgvo_res_view::drop_selected_tables() {
  const platform::message_box box{"Delete selected tables ?", "", platform::answer::yes | platform::answer::no,
                                  platform::answer::no, platform::icon::question};
  if (platform::show_message(box) == platform::answer::yes) {
    guarded([this] {
      for (int i = 0; i < FileListBox1->count(); ++i) {
        if (!FileListBox1->item(i)->isSelected()) continue;
        const std::string name = s(FileListBox1->item(i)->text());
        con().exec("drop table " + quoted(name));
        // Once the displayed table is gone, its name must go too, or the next choice of object or
        // date would query a table that no longer exists.
        if (name == objekt_name) {
          objekt_name.clear();
          clear_view();
        }
      }
    });
  }
  // Only now is the list rebuilt; during the loop it stays unchanged, so the row indices remain
  // valid.
  FormActivate();
}

// No value means export without a date limit. The date is that in Edit2, which show_series may
// have moved to the first row found.
std::optional<std::string> Tgvo_res_view::export_from() const {
  if (!CheckBox1->isChecked()) return std::nullopt;
  return iso_of_edit(*Edit2);
}

void Tgvo_res_view::Button3Click() {
  if (objekt_name.empty()) return;
  guarded([this] {
    // Determined before the file dialog, so an invalid date stops the export before a file name is
    // asked for.
    const std::optional<std::string> from = export_from();
    const std::string dir = rdir.empty() ? workbench().gvodpath() : rdir;
    auto path = platform::choose_save_file(
        {"export 2 XL", dir, objekt_name + ".xlsx", "Excel workbooks (*.xlsx)"});
    // No path means that no file was chosen; the export ends without a message.
    if (!path) return;
    export_to(*path, from);
    // A user in front of the screen sees the workbook at once.
    const bool scripted = platform::unattended() || dynamic_cast<platform::scripted_dialogs*>(&platform::dialogs());
    if (!scripted) QDesktopServices::openUrl(QUrl::fromLocalFile(q(*path)));
  });
}

void Tgvo_res_view::export_to(const std::string& path, const std::optional<std::string>& from_iso) {
  Button3->setEnabled(false);
  Button2->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor runs on every way out, so the cursor and the buttons come back even when
  // reading or saving throws.
  struct restore {
    Tgvo_res_view* w;
    ~restore() {
      QApplication::restoreOverrideCursor();
      w->Button3->setEnabled(true);
      w->Button2->setEnabled(true);
    }
  } restore_after{this};

  const platform::connection db = con();
  const result_cross_table table = build_result_cross_table(db, objekt_name, _oid, from_iso);
  platform::workbook book;
  const int sheet = book.add_sheet();
  book.set_text(sheet, 0, 0, "Date");
  for (std::size_t j = 0; j < table.attributes.size(); ++j) {
    // Column 0 holds the dates, so attribute j goes to column j + 1. Row 0 carries the names, row
    // 1 the units, and the data start in row 2.
    const int col = static_cast<int>(j) + 1;
    const int number = table.attributes[j];
    auto c = db.query("select RESULTAT, UNIT from GVO_RSLT where RESULTNR = ?", {number});
    if (c.next()) {
      book.set_text(sheet, 0, col, c.as_string("RESULTAT"));
      book.set_text(sheet, 1, col, c.as_string("UNIT"));
    } else {
      book.set_text(sheet, 0, col, std::to_string(number));
    }
  }
  int row = 2;
  for (const auto& r : table.rows) {
    int y = 0, m = 0, d = 0;
    // Writes a real date cell where the text can be split: 1992-10-01 becomes 01.10.1992 and then
    // day 1, month 10, year 1992. Anything else is kept as text, so the row is not lost.
    if (auto dmy = platform::iso_to_dmy(r.datum);
        dmy && std::sscanf(dmy->c_str(), "%d.%d.%d", &d, &m, &y) == 3)
      book.set_date(sheet, row, 0, y, m, d);
    else
      book.set_text(sheet, row, 0, r.datum);
    // A missing value leaves its cell blank; a zero would look like a result.
    for (std::size_t j = 0; j < r.values.size(); ++j)
      if (r.values[j]) book.set_number(sheet, row, static_cast<int>(j) + 1, exported_number(*r.values[j]));
    ++row;
  }
  book.save(path);
}

void Tgvo_res_view::Button7Click() {
  if (objekt_name.empty()) return;
  guarded([this] {
    const std::optional<std::string> from = export_from();
    const std::string dir = rdir.empty() ? workbench().gvodpath() : rdir;
    auto path = platform::choose_save_file({"export 2 CSV", dir, objekt_name + ".csv", "CSV files (*.csv)"});
    if (!path) return;
    export_csv_to(*path, from);
  });
}

void Tgvo_res_view::export_csv_to(const std::string& path, const std::optional<std::string>& from_iso) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct restore {
    ~restore() { QApplication::restoreOverrideCursor(); }
  } restore_after;
  const platform::connection db = con();
  // The whole text is built before the file is opened, so an error while reading the database does
  // not empty an existing file.
  const std::string text = result_csv_text(db, build_result_cross_table(db, objekt_name, _oid, from_iso));
  // Binary mode keeps the line ends as single line feeds on every platform.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a write error such as a full disk is visible to the check that
  // follows.
  out.close();
  if (!out) throw std::runtime_error("the file could not be written: " + path);
}

void Tgvo_res_view::Button2Click() { close(); }
