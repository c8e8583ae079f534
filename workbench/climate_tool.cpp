/*
 * Shows the daily climate rows of gvo_cldat by station and year, as an editable table and as a
 * chart, and starts the estimation of a weather generator file from ticked station-years. Choosing
 * a station fills the list of years; moving to a year there loads the table and the chart's
 * climate source, from which one element at a time is drawn. A double click on a year puts it into
 * the list the estimation reads. Reading begins when the window is shown, and activate() is the
 * common way to bring station, years and box into agreement. A single window is kept and reused,
 * and its models are made anew when the database changes.
 */
#include "workbench/climate_tool.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>
#include <string>
#include <vector>

#include "frame/message_dialog.h"
#include "frame/model_utils.h"
#include "frame/station_climate.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "widgets/grid_export.h"
#include "widgets/hints.h"
#include "widgets/table_model.h"
#include "widgets/window_guard.h"
#include "workbench/main_window.h"
#include "workbench/wg_estimation.h"

namespace {

const char* const caption = " Climate Data";
// The one window of this kind: set by open_climate_tool(), cleared by the window's destructor.
Tcli_tool* the_tool = nullptr;

template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromUtf8(name));
  return w;
}

QPushButton* make_button(QPushButton*& slot, const char* name, const char* text) {
  slot = named(new QPushButton(QString::fromUtf8(text)), name);
  return slot;
}

// Asked for at each use instead of being kept, because the main connection can change while the
// window lives.
QSqlDatabase db() { return gorvo::platform::main_db().qt(); }

// A look-up of the tool into one of its lists. It waits for a database
// another program holds locked as every statement of the windows does;
// when the wait ends without the lock, the look-up ends naming what was
// not read.
void read_into(QSqlQueryModel& model, const QString& sql, const QVariantList& values = {}) {
  const gorvo::platform::database_action reading("reading the climate data", "the climate data were not read");
  QSqlQuery q(db());
  if (!q.prepare(sql)) throw gorvo::platform::db_error("the climate data cannot be read", q.lastError().text().toStdString());
  for (const QVariant& v : values) q.addBindValue(v);
  const QSqlError failed =
      gorvo::platform::wait_for_lock(gorvo::platform::main_db(), [&] { return q.exec() ? QSqlError() : q.lastError(); });
  if (failed.isValid()) throw gorvo::platform::db_error("the climate data cannot be read", failed.text().toStdString());
  // The model takes over the executed query and resets, so a view on it loses its current row.
  model.setQuery(std::move(q));
}

// A missing column gives index -1. Button7Click() asks this before adding a column, since adding
// an existing one is an error.
bool cldat_has(const char* column) {
  return db().record(QStringLiteral("gvo_cldat")).indexOf(QString::fromUtf8(column)) >= 0;
}

// Letters and digits are limited to ASCII, so "A1" passes while an umlaut does not. The underscore
// is refused too, which keeps it free as the separator between station and year.
bool is_station_code(const QString& s) {
  if (s.isEmpty() || s.size() > 3) return false;
  for (QChar c : s)
    if (!(c.isLetterOrNumber() && c.unicode() < 128)) return false;
  return true;
}

// The values of a clipboard text, one per line; a last value without a line
// break counts, and a text without any gives one (empty) value.
QStringList clipboard_values(const QString& text) {
  // All line ends become "/" and the text is split there, so a "/" in the text separates values as
  // well. CR LF has to be replaced before CR and LF alone, or each such line end would add an
  // empty value. "3", an empty line and "5" give three values, the middle one empty.
  QString t = text.toUpper();
  // Other programs end lines with CR LF, CR or LF alone.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("/"));
  t.replace(QLatin1Char('\r'), QLatin1Char('/'));
  t.replace(QLatin1Char('\n'), QLatin1Char('/'));
  t.remove(QLatin1Char(' '));
  QStringList values = t.split(QLatin1Char('/'));
  // One trailing empty part is dropped, the one the final line break leaves. A further empty line
  // before it stays and counts as an empty value.
  if (values.size() > 1 && values.back().isEmpty()) values.pop_back();
  return values;
}

}  // namespace

// Cuts at the last underscore: "AB_2003" gives "AB" and "2003". Without an underscore the whole
// text is the station and the year is empty.
std::pair<std::string, std::string> split_station_year(const std::string& widx) {
  const auto cut = widx.rfind('_');
  if (cut == std::string::npos) return {widx, {}};
  return {widx.substr(0, cut), widx.substr(cut + 1)};
}

// Builds the side list and the three pages, connects the signals and puts the models under the
// views. No station or year is read here; that waits for showEvent().
Tcli_tool::Tcli_tool(Tgvo_UIF* uif, QWidget* parent) : QWidget(parent, Qt::Window), uif_(uif) {
  setObjectName(QStringLiteral("cli_tool"));
  setWindowTitle(QString::fromUtf8(caption));
  resize(1100, 700);

  DBLookupComboBox1 = named(new QComboBox, "DBLookupComboBox1");
  DBGrid2 = named(new QTableView, "DBGrid2");
  DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  make_button(Button2, "Button2", "return");
  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel(QStringLiteral("climate station")));
  side->addWidget(DBLookupComboBox1);
  side->addWidget(DBGrid2, 1);
  side->addWidget(Button2);

  // DataTable
  auto* data_page = named(new QWidget, "DataTable");
  DBGrid1 = named(new QTableView, "DBGrid1");
  DBGrid1->setToolTip(QString::fromUtf8("NIED:precipitation [mm], LTEM: air temp.[°C]; GLOB:global radiation [J/cm²] "));
  DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* paste = new QAction(QStringLiteral("paste data"), DBGrid1);
  paste->setObjectName(QStringLiteral("pastedata1"));
  DBGrid1->addAction(paste);
  connect(paste, &QAction::triggered, this, [this] { paste_text(QApplication::clipboard()->text()); });
  make_button(Button3, "Button3", "copy to EXCEL");
  make_button(Button7, "Button7", "create data set");
  Edit2 = named(new QLineEdit(QStringLiteral("???")), "Edit2");
  Edit3 = named(new QLineEdit(QStringLiteral("2003")), "Edit3");
  RadioButton1 = named(new QRadioButton(QString::fromUtf8("global radiation in J/cm²")), "RadioButton1");
  RadioButton2 = named(new QRadioButton(QStringLiteral("sun shine duration in h/d")), "RadioButton2");
  // Both buttons have the same parent page and so exclude each other. Button7Click() reads the
  // choice when it creates a station-year.
  RadioButton1->setChecked(true);
  auto* create = new QFormLayout;
  create->addRow(QStringLiteral("station name (3 char.)"), Edit2);
  create->addRow(QStringLiteral("year"), Edit3);
  create->addRow(RadioButton1);
  create->addRow(RadioButton2);
  create->addRow(Button7);
  auto* note = new QLabel(QStringLiteral("Please use cut and paste \nmechanism to fill in data\nfrom other sources\n"
                                         "Attention !\nThis mechanism is working \nonly columnwise!"));
  auto* data_side = new QVBoxLayout;
  data_side->addLayout(create);
  data_side->addWidget(note);
  data_side->addStretch(1);
  data_side->addWidget(Button3);
  auto* data_layout = new QHBoxLayout(data_page);
  data_layout->addWidget(DBGrid1, 1);
  data_layout->addLayout(data_side);

  // Graphics
  auto* graph_page = named(new QWidget, "Graphics");
  elm_grp = named(new QListWidget, "elm_grp");
  elm_grp->setMaximumWidth(160);
  auto* chart = new QChart;
  chart->legend()->hide();
  Series1 = new QLineSeries;
  Series1->setObjectName(QStringLiteral("Series1"));
  chart->addSeries(Series1);
  auto* date_axis = new QDateTimeAxis;
  date_axis->setFormat(QStringLiteral("dd.MM"));
  date_axis->setTickCount(7);
  auto* value_axis = new QValueAxis;
  // The axes must belong to the chart before the series can be attached to them; without the
  // attachment the series would not follow their ranges.
  chart->addAxis(date_axis, Qt::AlignBottom);
  chart->addAxis(value_axis, Qt::AlignLeft);
  Series1->attachAxis(date_axis);
  Series1->attachAxis(value_axis);
  w_g = named(new QChartView(chart), "w_g");
  w_g->setRenderHint(QPainter::Antialiasing);
  // Mouse presses reach the viewport of the chart view, not the view itself, so the filter has to
  // sit there.
  w_g->viewport()->installEventFilter(this);
  Label7 = named(new QLabel, "Label7");
  auto* elements = new QVBoxLayout;
  elements->addWidget(new QLabel(QStringLiteral("Elements")));
  elements->addWidget(elm_grp, 1);
  auto* chart_side = new QVBoxLayout;
  chart_side->addWidget(w_g, 1);
  chart_side->addWidget(Label7);
  auto* graph_layout = new QHBoxLayout(graph_page);
  graph_layout->addLayout(elements);
  graph_layout->addLayout(chart_side, 1);

  // Generator
  auto* gen_page = named(new QWidget, "Generator");
  Edit1 = named(new QLineEdit(QStringLiteral("51")), "Edit1");
  wgname = named(new QLineEdit(QStringLiteral("wgname")), "wgname");
  lb = named(new QListWidget, "lb");
  wstat_clb = named(new QListWidget, "wstat_clb");
  make_button(Button1, "Button1", "build wg file from selected data sets");
  make_button(Button4, "Button4", "all");
  make_button(Button5, "Button5", "non");
  make_button(Button6, "Button6", "invert");
  auto* marks = new QHBoxLayout;
  marks->addWidget(Button4);
  marks->addWidget(Button5);
  marks->addWidget(Button6);
  auto* left = new QVBoxLayout;
  left->addWidget(wstat_clb, 1);
  left->addLayout(marks);
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("latitude:"), Edit1);
  fields->addRow(QStringLiteral("WG-Name"), wgname);
  auto* right = new QVBoxLayout;
  right->addLayout(fields);
  right->addWidget(Button1);
  right->addWidget(new QLabel(QStringLiteral("Protocol")));
  right->addWidget(lb, 1);
  auto* gen_layout = new QHBoxLayout(gen_page);
  gen_layout->addLayout(left, 1);
  gen_layout->addLayout(right, 2);

  pages = named(new QTabWidget, "PageControl1");
  pages->addTab(data_page, QStringLiteral("DataTable"));
  pages->addTab(graph_page, QStringLiteral("Graphics"));
  pages->addTab(gen_page, QStringLiteral("Generator"));
  pages->setCurrentWidget(gen_page);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(side, 1);
  layout->addWidget(pages, 4);

  // `activated` reports a choice by the user and not setCurrentIndex(), which is why activate()
  // calls reopen_years() itself.
  connect(DBLookupComboBox1, &QComboBox::activated, this, [this] { station_chosen(); });
  // The handler looks up wyr when it runs, so it stays valid after rebuild_models() has replaced
  // the model.
  connect(DBGrid2, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    if (i.isValid()) add_to_check_list(wyr->index(i.row(), 0).data().toString().toStdString());
  });
  connect(elm_grp, &QListWidget::currentRowChanged, this, [this](int row) { draw_element(row); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { close(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { set_marks(1); });
  connect(Button5, &QPushButton::clicked, this, [this] { set_marks(0); });
  connect(Button6, &QPushButton::clicked, this, [this] { set_marks(-1); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  // Comes last because it needs the box and both grids to exist.
  rebuild_models();
}

Tcli_tool::~Tcli_tool() {
  // The main window is the parent and may delete this one; with the pointer cleared, the next
  // opening makes a new window.
  if (the_tool == this) the_tool = nullptr;
}

// Runs at construction and again after a change of database, because the models' queries belong to
// the connection they were made on. The new models are empty until activate() and the choice of a
// year fill them.
void Tcli_tool::rebuild_models() {
  delete wcnt;
  delete wyr;
  wcnt = new QSqlQueryModel(this);
  wyr = new QSqlQueryModel(this);
  DBLookupComboBox1->setModel(wcnt);
  DBGrid2->setModel(wyr);
  // setModel() gives the view a new selection model, so this connection is made after it and again
  // at each rebuild.
  connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) {
            if (i.isValid()) show_station_year(wyr->index(i.row(), 0).data().toString().toStdString());
          });
  auto* table = new sql_table_model(this);
  table->open_table(QStringLiteral("gvo_cldat"));
  replace_grid_model(*DBGrid1, Table1, table);
  // The new table model has selected nothing yet, so no station-year is on show.
  shown_widx_.clear();
}

void Tcli_tool::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!hints_loaded_) {
    // Set before loading, so a failed attempt is not repeated at the next showing.
    hints_loaded_ = true;
    get_hints("cli_tool", *this);
  }
  // The reads below throw when the database fails. Caught here, the error ends in a box and does
  // not leave the event handler.
  run_guarded(caption, [this] { activate(); });
}

void Tcli_tool::closeEvent(QCloseEvent* event) {
  // The station asked for counts until the window closes; after that the box's own station decides
  // again.
  a_wstat.clear();
  QWidget::closeEvent(event);
}

void Tcli_tool::activate() {
  // Forgets the element drawn last, so the chart starts with the first one again.
  lastindex = -1;
  // Taken before the stations are read, because the model's reset can change the box's current
  // entry.
  const QString shown = DBLookupComboBox1->currentText();
  DBLookupComboBox1->setPlaceholderText(QString());
  read_into(*wcnt, QStringLiteral("select wstat from gvo_cldat group by wstat order by wstat"));
  // The list of station-years always belongs to the station in the box: the
  // one asked for, else the one shown before, else the first.
  const QString wanted = a_wstat.empty() ? shown : QString::fromStdString(a_wstat);
  // This match ignores case, so a station asked for as "ab" finds "AB".
  int i = wanted.isEmpty() ? -1 : DBLookupComboBox1->findText(wanted, Qt::MatchFixedString);
  if (i < 0 && !a_wstat.empty()) {
    // The box still names the station asked for, and the station-year to
    // create for it starts from that name.
    DBLookupComboBox1->setPlaceholderText(QString::fromStdString(a_wstat));
    // Without a current entry the box's text is empty, so reopen_years() takes the earlier
    // station's years off the list.
    DBLookupComboBox1->setCurrentIndex(-1);
    Edit2->setText(QString::fromStdString(a_wstat));
    reopen_years();
    message("The station \"" + a_wstat + "\" has no rows in the climate data (gvo_cldat): it has no years to show.");
    return;
  }
  // Reached with no particular station asked for. An empty table keeps -1 and leaves the box
  // without an entry.
  if (i < 0 && DBLookupComboBox1->count() > 0) i = 0;
  DBLookupComboBox1->setCurrentIndex(i);
  reopen_years();
}

void Tcli_tool::station_chosen() {
  reopen_years();
  // Done for the user's own choice alone; activate() leaves a name typed for the generator file
  // untouched.
  wgname->setText(DBLookupComboBox1->currentText());
}

// Lists one key per year of the station in the box: a DATUM of 2003-05-17 at station AB gives
// "AB_2003". The key is put together from wstat and DATUM, while show_station_year() filters by
// the stored WIDX, so rows appear there only if their WIDX has this same form.
void Tcli_tool::reopen_years() {
  read_into(*wyr,
            QStringLiteral("select wstat || '_' || substr(DATUM, 1, 4) as widx from gvo_cldat "
                           "where wstat = ? and KIND is null group by wstat, substr(DATUM, 1, 4) order by 1"),
            {DBLookupComboBox1->currentText()});
}

void Tcli_tool::show_station_year(const std::string& widx) {
  // Kept for short_paste_accepted(), which takes the year in its question from it.
  shown_widx_ = widx;
  // Filter and order take effect at the select() below, so both are set first. The key is bound as
  // a value and does not become SQL text.
  Table1->set_bound_filter(QStringLiteral("WIDX = ? and KIND is null"), {QString::fromStdString(widx)});
  // Pasting fills the rows downwards, so they must stand in the order of the days.
  Table1->set_order(QStringLiteral("DATUM"));
  const gorvo::platform::database_action reading("reading the climate data", "the climate data were not read");
  if (!Table1->select()) {
    message(Table1->error_text().toStdString());
    return;
  }
  show_table_model(*DBGrid1, *Table1);
  load_chart_year(widx);
}

void Tcli_tool::load_chart_year(const std::string& widx) {
  // Refilling the list would otherwise call draw_element() through its signal while the source
  // still changes. The blocker lasts to the end of the method, hence the direct call there.
  const QSignalBlocker quiet(elm_grp);
  elm_grp->clear();
  Series1->clear();
  Label7->clear();
  // The latitude comes from the Generator page; the estimation in Button1Click() uses the same
  // field.
  const auto lat = real_of_text(Edit1->text().trimmed().toStdString(), true);
  if (!lat || !std::isfinite(*lat)) {
    message("The latitude \"" + Edit1->text().toStdString() + "\" is no number.");
    return;
  }
  const auto [station, year] = split_station_year(widx);
  try {
    // The source is reused while station and latitude stay the same: going from AB_2003 to AB_2004
    // loads just the other year, while changing 51 to 52 makes a new source.
    if (!dwo_ || dwo_station_ != station || dwo_latitude_ != *lat) {
      // Dropped before the new one is made, so a failure in between leaves no source of another
      // station behind.
      dwo_.reset();
      dwo_ = init_climate_source(station, 1, 1, 1, *lat);
      dwo_station_ = station;
      dwo_latitude_ = *lat;
    }
    // A year without rows keeps the list as it was: start from an empty one,
    // and let the year given decide, not a date left in the object.
    dwo_->reset_day_list();
    dwo_->day.datum.clear();
    load_climate_year(*dwo_, station, year);
    // Its "missing data" box is no reason to stop the next run.
    abbruch = false;
  } catch (const gorvo::platform::program_end&) {
    // A model error goes on to the handler of the window action, which records it and releases the
    // run's objects; other errors end here in a box.
    throw;
  } catch (const std::exception& e) {
    abbruch = false;
    // With no source draw_element() draws nothing, and the next choice of a year starts afresh.
    dwo_.reset();
    message(e.what());
    return;
  }
  // draw_element() picks the value by these texts, so a changed name has to be changed there too.
  QStringList names = {QStringLiteral("Temperature"), QStringLiteral("Precipitation (kor)"),
                       QStringLiteral("Precipitation (obs)")};
  if (dwo_->has_sonn) names << QStringLiteral("Sunshine") << QStringLiteral("Glob.Radiation(wg)");
  // Stored radiation has precedence. With sunshine alone the list has both "(wg)" and "(gvo)",
  // with stored radiation and sunshine "(wg)" and "(db)", and with neither it has no radiation
  // entry.
  if (dwo_->has_glob)
    names << QStringLiteral("Glob.Radiation(db)");
  else if (dwo_->has_sonn)
    names << QStringLiteral("Glob.Radiation(gvo)");
  if (dwo_->has_ltmax) names << QStringLiteral("Temp (max)");
  if (dwo_->has_ltmin) names << QStringLiteral("Temp (min)");
  elm_grp->addItems(names);
  // Keeps the position in the list from one year to the next, not the name. Position 5 in a list
  // of 3 entries falls back to 0.
  const int row = lastindex >= 0 && lastindex < elm_grp->count() ? lastindex : 0;
  elm_grp->setCurrentRow(row);
  draw_element(row);
}

void Tcli_tool::draw_element(int index) {
  // Cleared before the checks, so an index outside the list leaves an empty chart and not the
  // previous curve.
  Series1->clear();
  if (!dwo_ || index < 0 || index >= elm_grp->count()) return;
  lastindex = index;
  const QString element = elm_grp->item(index)->text();
  auto* value_axis = qobject_cast<QValueAxis*>(w_g->chart()->axes(Qt::Vertical).value(0));
  value_axis->setTitleText(element);
  QList<QPointF> points;
  double low = 0, high = 1;
  bool any = false;
  try {
    // The list ends at a null pointer or at an entry dated "*". The loop also stops after 31
    // December, which is itself still drawn.
    for (const wett_item* e = dwo_->first; e && e->datum != "*"; e = e->next) {
      wettrec day;
      // The date is the request; get_day() fills in the other fields.
      day.datum = e->datum;
      dwo_->get_day(day, true, true);
      const QDate date = QDate::fromString(QString::fromStdString(e->datum), QStringLiteral("dd.MM.yyyy"));
      const bool last = e->datum.starts_with("31.12");
      // Temperature is the value for a name that none of the tests below matches. The "(wg)" test
      // must come before the general radiation test, which takes "(db)" and "(gvo)" together and
      // would match "(wg)" too.
      double value = day.lt;
      if (element == QLatin1String("Precipitation (kor)")) value = day.niedk;
      else if (element == QLatin1String("Precipitation (obs)")) value = day.nied;
      else if (element == QLatin1String("Sunshine")) value = day.sonn;
      else if (element.startsWith(QLatin1String("Glob.Radiation(wg)")))
        // Without a sunshine duration there is nothing to estimate from.
        value = day.sonn >= 0 ? gorvo::workbench::glob_from_sunshine(date.dayOfYear(), dwo_latitude_, day.sonn)
                              : std::nan("");
      else if (element.startsWith(QLatin1String("Glob.Radiation"))) value = day.glob;
      else if (element == QLatin1String("Temp (min)")) value = day.ltmin;
      else if (element == QLatin1String("Temp (max)")) value = day.ltmax;
      // Days without a usable value are left out, so the line runs straight between the neighbours
      // of a gap.
      if (day.valid && date.isValid() && std::isfinite(value)) {
        points.append(QPointF(static_cast<double>(QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch()), value));
        // The first value replaces both starting limits; 0 and 1 remain only when there is no
        // point at all.
        low = any ? std::min(low, value) : value;
        high = any ? std::max(high, value) : value;
        any = true;
      }
      if (last) break;
    }
  } catch (const gorvo::platform::program_end&) {
    throw;
  } catch (const std::exception& e) {
    // The points gathered before the error are still drawn below.
    message(e.what());
  }
  Series1->replace(points);
  auto* date_axis = qobject_cast<QDateTimeAxis*>(w_g->chart()->axes(Qt::Horizontal).value(0));
  // The axis spans the whole calendar year of the first point, so data beginning on 15.03.2003
  // still show from 01.01. to 31.12.2003.
  if (!points.isEmpty()) {
    const QDate first = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(points.front().x())).date();
    date_axis->setRange(QDateTime(QDate(first.year(), 1, 1), QTime(0, 0)),
                        QDateTime(QDate(first.year(), 12, 31), QTime(0, 0)));
  }
  // Leaves 5 percent of the span free on both sides: values from -10 to 30 give -12 to 32. A flat
  // curve at 5 has no span and gets 4 to 6. applyNiceNumbers() may then move the limits to round
  // figures.
  const double pad = high > low ? (high - low) * 0.05 : 1;
  value_axis->setRange(low - pad, high + pad);
  value_axis->applyNiceNumbers();
}

void Tcli_tool::chart_pressed(const QPointF& at) {
  QChart* chart = w_g->chart();
  // mapToScene() takes whole pixels, so the fraction of the position is added back afterwards.
  // That is right as long as the view is not scaled.
  const QPointF scene = w_g->mapToScene(at.toPoint()) + (at - QPointF(at.toPoint()));
  const QPointF value = chart->mapToValue(chart->mapFromScene(scene), Series1);
  if (!std::isfinite(value.x()) || !std::isfinite(value.y())) return;
  // Points sit at midnight: the nearest one names the day.
  constexpr qint64 half_day = 12LL * 3600 * 1000;
  // A press at 14:00 of 3 May becomes 02:00 of 4 May and names the 4th; one at 10:00 becomes 22:00
  // and stays on the 3rd.
  const QDate date =
      QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(value.x())) + half_day).date();
  // The number is the height of the pointer, rounded to two decimals, and not the stored value of
  // that day.
  Label7->setText(date.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(";  ") +
                  QString::fromStdString(general_format(std::round(value.y() * 100) / 100)));
}

bool Tcli_tool::eventFilter(QObject* watched, QEvent* event) {
  if (w_g && watched == w_g->viewport() && event->type() == QEvent::MouseButtonPress)
    chart_pressed(static_cast<QMouseEvent*>(event)->position());
  // The press is passed on after it has been read, so the chart view still handles it.
  return QWidget::eventFilter(watched, event);
}

void Tcli_tool::add_to_check_list(const std::string& widx) {
  const QString key = QString::fromStdString(widx);
  // A station-year is listed once, however often it is double-clicked; a second entry could feed
  // the same data to the estimation twice.
  if (!wstat_clb->findItems(key, Qt::MatchExactly).isEmpty()) return;
  auto* item = new QListWidgetItem(key, wstat_clb);
  item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsUserTristate);
  item->setCheckState(Qt::Unchecked);
}

// A positive `how` ticks all entries, 0 unticks them, and a negative one inverts them one by one.
void Tcli_tool::set_marks(int how) {
  for (int i = 0; i < wstat_clb->count(); ++i) {
    QListWidgetItem* item = wstat_clb->item(i);
    const bool on = how < 0 ? item->checkState() != Qt::Checked : how > 0;
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
}

void Tcli_tool::message(const std::string& text) const { gorvo::platform::show_message(caption, text); }

void Tcli_tool::Button1Click() {
  const auto lat = real_of_text(Edit1->text().trimmed().toStdString(), true);
  if (!lat || !std::isfinite(*lat)) {
    message("The latitude \"" + Edit1->text().toStdString() + "\" is no number.");
    return;
  }
  std::vector<std::string> keys;
  // Entries left unticked stay in the list but take no part; a newly added one starts unticked.
  for (int i = 0; i < wstat_clb->count(); ++i)
    if (wstat_clb->item(i)->checkState() == Qt::Checked) keys.push_back(wstat_clb->item(i)->text().toStdString());
  std::vector<std::string> protocol;
  const bool written = gorvo::workbench::build_wg_file(db(), keys, *lat, uif_->data_path(),
                                                       wgname->text().toStdString(), protocol);
  if (!written) protocol.push_back(" The estimation stopped; no file was written.");
  // The lines are shown whether or not a file was written, and are added below those of earlier
  // attempts.
  for (const std::string& line : protocol) lb->addItem(QString::fromStdString(line));
  lb->scrollToBottom();
}

void Tcli_tool::Button3Click() {
  run_guarded(caption, [this] { grid2excel(*DBGrid1); });
}

// Creates one empty row per day for a new station-year, to be filled by pasting. All input is
// checked before the first change to the database.
void Tcli_tool::Button7Click() {
  const QString station = Edit2->text().trimmed();
  const QString year_text = Edit3->text().trimmed();
  if (!is_station_code(station)) {
    message("The station name must be 1 to 3 letters or digits.");
    return;
  }
  bool ok = false;
  const int year = year_text.toInt(&ok);
  // Four characters are required because the year is compared with the first four of DATUM: "2003"
  // passes, "987" does not.
  if (!ok || year < 1 || year > 9999 || year_text.size() != 4) {
    message("The year \"" + year_text.toStdString() + "\" is no year.");
    return;
  }
  const QString widx = station + QLatin1Char('_') + year_text;
  auto conn = gorvo::platform::main_db();
  // Counts the same rows the list of years is made from; rows with a KIND do not stand in the way.
  auto c = conn.query("select count(*) as n from gvo_cldat where wstat = ? and substr(DATUM, 1, 4) = ? and KIND is null",
                      {station.toStdString(), year_text.toStdString()});
  c.next();
  if (c.as_int("n") > 0) {
    message("The station-year " + widx.toStdString() + " already has rows.");
    return;
  }
  if (RadioButton2->isChecked() && !cldat_has("SONN")) conn.exec("alter table gvo_cldat add SONN REAL");
  {
    gorvo::platform::transaction t(conn);
    // Runs until the date leaves the year, giving 365 rows for 2003 and 366 for 2004. KIND and the
    // climate values are not set, and the commit stores the whole year at once.
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
      conn.exec("insert into gvo_cldat (DATUM, wstat, WIDX) values (?, ?, ?)",
                {d.toString(Qt::ISODate).toStdString(), station.toStdString(), widx.toStdString()});
    t.commit();
  }
  // The new station-year's station is shown with its years.
  a_wstat = station.toStdString();
  activate();
}

// Asks before a paste that ends above the last row while days below it have no value in that
// column. True means go on, either because nothing would be missing or because the user agreed.
bool Tcli_tool::short_paste_accepted(int first_row, int column, int count) const {
  const int rows = Table1->rowCount();
  const int end = first_row + count;
  // `end` is the first row after the paste. In a year of 365 rows, 365 values from row 0 give 365
  // and no question; 360 values leave rows 360 to 364 to be looked at.
  if (count <= 0 || end >= rows) return true;
  const int datum = Table1->fieldIndex(QStringLiteral("DATUM"));
  auto day = [&](int row) {
    const QDate d = QDate::fromString(Table1->data(Table1->index(row, datum)).toString().left(10), Qt::ISODate);
    return d.toString(QStringLiteral("dd.MM.yyyy")).toStdString();
  };
  std::vector<int> empty;
  // Rows that already hold a value do not count, so pasting a part again into a full column raises
  // no question.
  for (int row = end; row < rows; ++row)
    if (Table1->data(Table1->index(row, column)).isNull()) empty.push_back(row);
  if (empty.empty()) return true;
  const std::string year_text = split_station_year(shown_widx_).second;
  const QDate first_day(QString::fromStdString(year_text).toInt(), 1, 1);
  // If the key has no usable year, the question gives the number of rows instead.
  const std::string year = first_day.isValid() ? "The year " + year_text + " has " +
                                                     std::to_string(first_day.daysInYear()) + " days"
                                               : "The station-year " + shown_widx_ + " has " + std::to_string(rows) +
                                                     " rows";
  const std::string name = Table1->headerData(column, Qt::Horizontal).toString().toStdString();
  // With 360 values pasted from the first day of 2003, the last falls on 26.12. and the text names
  // 5 days from 27.12.2003 to 31.12.2003.
  const std::string left = empty.size() == 1
                               ? day(empty.front()) + " stays"
                               : std::to_string(empty.size()) + " days from " + day(empty.front()) + " to " +
                                     day(empty.back()) + " stay";
  const std::string text = year + "; the " + std::to_string(count) + " values pasted into " + name +
                           " end on " + day(end - 1) + ", and " + left +
                           " without a value: a run needs a value for every day and stops at the first one "
                           "without. Paste them all the same?";
  return gorvo::platform::show_message(caption, text, gorvo::platform::answer::yes | gorvo::platform::answer::no,
                                       gorvo::platform::answer::yes) == gorvo::platform::answer::yes;
}

// Writes the values downwards from the current cell, in its column alone. Rows are not added: what
// reaches past the last one is dropped and reported.
void Tcli_tool::paste_text(const QString& text) {
  const QModelIndex current = DBGrid1->currentIndex();
  if (!current.isValid()) return;
  const QStringList values = clipboard_values(text);
  // A year pasted short is named before any value is stored.
  if (!short_paste_accepted(current.row(), current.column(), static_cast<int>(values.size()))) return;
  const int rows = Table1->rowCount();
  int row = current.row();
  int written = 0;
  for (const QString& v : values) {
    if (row >= rows) break;
    // An empty line leaves this without a value, which clears the cell and still moves on by one
    // day.
    QVariant value;
    if (!v.isEmpty()) {
      const auto x = real_of_text(v.toStdString(), true);
      if (!x || !std::isfinite(*x)) {
        message("\"" + v.toStdString() + "\" is no number; pasting stopped.");
        break;
      }
      value = *x;
    }
    // The model stores each field at once, so the values written before a text that is no number
    // stay in the table.
    Table1->setData(Table1->index(row, current.column()), value);
    ++row;
    ++written;
  }
  const int dropped = static_cast<int>(values.size()) - written;
  // Ten values pasted at row 360 of 365 fill five rows and report five dropped. After a stop at a
  // text that is no number, the message given there is enough.
  if (row >= rows && dropped > 0) message("values dropped: " + std::to_string(dropped));
}

Tcli_tool* climate_tool() { return the_tool; }

void open_climate_tool(Tgvo_UIF& uif, const std::string& station) {
  run_guarded(caption, [&] {
    const gorvo::platform::database_action reading("reading the climate data", "the climate data were not read");
    if (!the_tool) the_tool = new Tcli_tool(&uif, &uif);
    // Set before the window is shown, because showEvent() runs activate(), which reads it. An
    // empty station keeps the one in the box.
    the_tool->a_wstat = station;
    // Showing reopens the stations; a window already open does it here.
    if (the_tool->isVisible())
      the_tool->activate();
    else
      the_tool->show();
    the_tool->raise();
    the_tool->activateWindow();
  });
}

void connect_climate_tool(Tgvo_UIF& uif) {
  Tgvo_UIF* main_window = &uif;
  // The button names no station, so the tool opens on the one shown before, or on the first.
  uif.set_button_action(QStringLiteral("Button11"), [main_window] { open_climate_tool(*main_window, {}); });
  // The hooks are shared by all main windows, so this one is added once; a further main window
  // just gets its button action.
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  uif_hooks.database_changed.push_back([](Tgvo_UIF&) {
    // The window is looked up when the database changes, so the hook holds no pointer that could
    // outlive it.
    if (the_tool) the_tool->rebuild_models();
  });
}
