/*
 * Takes a region from object lines to finished runs and on to the figures and the map of their
 * results. On the simulation page the ticked lines, the parameter boxes and scenario_id together
 * describe a run; the boxes go into a new scenario's row and into the lines before the batch lines
 * are run. On the results page a scenario and an attribute are chosen, Button23Click builds the
 * selection, and grid, chart and picked objects work from it. The region_map hooks link the window
 * to the map and are tested before each call, so they may stay unset.
 */
#include "results/region_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

#include "frame/message_dialog.h"
#include "frame/model_utils.h"
#include "frame/result_output.h"
#include "frame/run_control.h"
#include "runs/run_pool.h"
#include "frame/workbench_services.h"
#include "platform/date_box.h"
#include "platform/db.h"
#include "platform/dbase.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/widget_naming.h"
#include "results/chart_format.h"
#include "results/gis_dynamics.h"
#include "results/region_dialogs.h"
#include "results/region_runs.h"
#include "results/region_statistics.h"
#include "run_windows/result_selection_dialog.h"
#include "run_windows/run_window.h"
#include "widgets/window_guard.h"
#include "widgets/workbench_door.h"

namespace db = gorvo::platform;
namespace files = gorvo::platform;

region_map_hooks region_map;
Tfrm_gvo_region2* frm_gvo_region2 = nullptr;

Tfrm_gvo_region2& region_window() {
  // Built on first use and kept in the global pointer, so later calls find the same window with
  // its scenario and boxes.
  if (!frm_gvo_region2) frm_gvo_region2 = new Tfrm_gvo_region2;
  return *frm_gvo_region2;
}

void open_region_window(const std::string& shape_file, bool map_shows_results) {
  Tfrm_gvo_region2& w = region_window();
  w.gis_mode = true;
  // The shapefile must be set before show(): showEvent may run Button23Click at once, which
  // derives the region key and the attribute table from it.
  w.shape_file = shape_file;
  // The lines were prepared for the region opened before; Button8Click fills the list again for
  // this one.
  w.CheckListBox1->clear();
  if (!map_shows_results) w.PageControl1->setCurrentWidget(w.TabSheet1);
  w.show();
  w.raise();
  if (region_map.hide_map) region_map.hide_map();
}

// ---- a radio group ------------------------------------------------------------

region_radio_group::region_radio_group(const char* name, const QString& title, const QStringList& items)
    : QGroupBox(title) {
  named(this, name, "TRadioGroup");
  group_ = new QButtonGroup(this);
  auto* layout = new QVBoxLayout(this);
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i]);
    b->setObjectName(QString::fromLatin1(name) + "_" + QString::number(i));
    // The button's id is its position in the list, which is what index() returns and on_click
    // receives.
    group_->addButton(b, i);
    layout->addWidget(b);
  }
  // idClicked comes from a user's click or from click(), not from setChecked, so set_index can be
  // used inside on_click without calling it again.
  connect(group_, &QButtonGroup::idClicked, this, [this](int i) {
    if (on_click) on_click(i);
  });
}

// Gives -1 while nothing is chosen, which matches neither of the positions 0 and 1 that the
// handlers compare with.
int region_radio_group::index() const { return group_->checkedId(); }

void region_radio_group::set_index(int i) {
  if (i < 0) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while all are cleared.
    group_->setExclusive(false);
    for (QAbstractButton* b : group_->buttons()) b->setChecked(false);
    group_->setExclusive(true);
  } else {
    group_->button(i)->setChecked(true);
  }
}

// Acts as the user would, so unlike set_index it also calls on_click.
void region_radio_group::click(int i) { group_->button(i)->click(); }

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

std::string dmy(const QDateEdit* e) { return ss(e->date().toString(QStringLiteral("dd.MM.yyyy"))); }
void set_dmy(QDateEdit* e, const std::string& dmy_or_iso) {
  // Either form is taken: a text that is no "dd.mm.yyyy" is read as ISO, of which the first ten
  // characters count, so "2001-05-03 00:00" sets 03.05.2001. A text that is no date leaves the box
  // as it was.
  std::string iso = db::dmy_to_iso(dmy_or_iso).value_or(dmy_or_iso);
  QDate d = QDate::fromString(qs(iso.substr(0, 10)), Qt::ISODate);
  if (d.isValid()) e->setDate(d);
}

QDateEdit* date_edit(const char* name) {
  auto* e = named(new QDateEdit, name, "TDateTimePicker");
  e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  e->setCalendarPopup(true);
  gorvo::platform::select_section_on_click(*e);
  return e;
}

QPushButton* button(const char* name, const char* caption) {
  return named(new QPushButton(QString::fromUtf8(caption)), name, "TButton");
}

void message(const std::string& caption, const std::string& text) { ok_dialog_inform(caption, text); }

// Asked for at each use, so the window keeps no connection of its own.
db::connection con() { return workbench().ado_gvoprm(); }

}  // namespace

// ---- construction -------------------------------------------------------------

Tfrm_gvo_region2::Tfrm_gvo_region2(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frm_gvo_region2"));
  setProperty("gvoClass", QStringLiteral("Tfrm_gvo_region2"));
  setWindowTitle(QString::fromLatin1(region_caption));

  PageControl1 = named(new QTabWidget, "PageControl1", "TPageControl");
  TabSheet1 = named(new QWidget, "TabSheet1", "TTabSheet");
  TabSheet2 = named(new QWidget, "TabSheet2", "TTabSheet");
  PageControl1->addTab(TabSheet1, QStringLiteral("simulation"));
  PageControl1->addTab(TabSheet2, QStringLiteral("results"));

  // ---- simulation
  CheckListBox1 = named(new QListWidget, "CheckListBox1", "TCheckListBox");
  CheckListBox1->setMinimumWidth(520);
  Button13 = button("Button13", "all");
  Button14 = button("Button14", "none");
  Button15 = button("Button15", "invert");
  Button8 = button("Button8", "prepare");
  Edit5 = named(new QLineEdit(QStringLiteral("?")), "Edit5", "TEdit");
  Edit7 = named(new QLineEdit, "Edit7", "TEdit");
  Button5 = button("Button5", "> change to >");

  RadioGroup2 = new region_radio_group("RadioGroup2", QStringLiteral("scenario"),
                                       {QStringLiteral("create a new  "), QStringLiteral("use an existing")});
  Edit6 = named(new QLineEdit(QStringLiteral("?")), "Edit6", "TEdit");
  sceList = named(new QComboBox, "sceList", "TDBLookupComboBox");
  // Hidden until "use an existing" is clicked; a new scenario is named in Edit6 instead.
  sceList->hide();

  Parameters = named(new QGroupBox(QStringLiteral("Parameters")), "Parameters", "TGroupBox");
  sc_start = date_edit("sc_start");
  sc_stop = date_edit("sc_stop");
  RadioButton1 = named(new QRadioButton(QStringLiteral("create new initial state from FDA")), "RadioButton1",
                       "TRadioButton");
  RadioButton1->setChecked(true);
  RadioButton2 =
      named(new QRadioButton(QStringLiteral("connect to previous scenario")), "RadioButton2", "TRadioButton");
  RadioButton2->setEnabled(false);
  lys_chkbx = named(new QCheckBox(QStringLiteral(" prevent runoff (lysimeters)")), "lys_chkbx", "TCheckBox");
  gen_chkbx = named(new QCheckBox(QStringLiteral("generated climate")), "gen_chkbx", "TCheckBox");
  ada_chkbx = named(new QCheckBox(QStringLiteral("adapt soil physics to SOM")), "ada_chkbx", "TCheckBox");
  ada_chkbx->setToolTip(QStringLiteral("kept with the scenario; the runs do not use it"));
  pcr_chkbx = named(new QCheckBox(QStringLiteral("precipitation not yet corrected")), "pcr_chkbx", "TCheckBox");
  pcr_chkbx->setChecked(true);
  cyc_chkbx = named(new QCheckBox(QStringLiteral("repeat scenario to")), "cyc_chkbx", "TCheckBox");
  Edit8 = named(new QLineEdit(QStringLiteral("0")), "Edit8", "TEdit");
  Edit8->setMaximumWidth(60);
  Label12 = named(new QLabel(QStringLiteral("years")), "Label12", "TLabel");
  Edit3 = named(new QLineEdit(QStringLiteral("?")), "Edit3", "TEdit");
  Button16 = button("Button16", "OK");
  Results = named(new QGroupBox(QStringLiteral("Results")), "Results", "TGroupBox");
  gvo_of = named(new QComboBox, "gvo_of", "TRadioGroup");
  // The position in this box is handed to the run as an index into region_output_frequencies, so
  // the items must keep the array's order; 4 is "annually".
  for (const char* f : region_output_frequencies) gvo_of->addItem(QString::fromLatin1(f));
  gvo_of->setCurrentIndex(4);
  Button11 = button("Button11", "select results");
  // The scenario's attributes are marked in the one selection of every run.
  shared_selection = named(new QLabel(QString::fromLatin1(shared_selection_text)), "shared_selection", "TLabel");
  shared_selection->setWordWrap(true);
  Button11->setToolTip(QString::fromLatin1(shared_selection_text));
  Button10 = button("Button10", "update scenario settings");
  Button12 = button("Button12", "model run (region)");
  Label23 = named(new QLabel, "Label23", "TLabel");
  Label23->hide();
  Button4 = button("Button4", "end");

  {
    auto* p = new QGridLayout(Parameters);
    p->addWidget(new QLabel(QStringLiteral("start")), 0, 0);
    p->addWidget(sc_start, 0, 1);
    p->addWidget(new QLabel(QStringLiteral("stop")), 0, 2);
    p->addWidget(sc_stop, 0, 3);
    p->addWidget(RadioButton1, 1, 0, 1, 4);
    p->addWidget(RadioButton2, 2, 0, 1, 4);
    p->addWidget(lys_chkbx, 3, 0, 1, 2);
    p->addWidget(gen_chkbx, 3, 2, 1, 2);
    p->addWidget(ada_chkbx, 4, 0, 1, 2);
    p->addWidget(pcr_chkbx, 4, 2, 1, 2);
    auto* cyc = new QHBoxLayout;
    cyc->addWidget(cyc_chkbx);
    cyc->addWidget(Edit8);
    cyc->addWidget(Label12);
    cyc->addStretch();
    p->addLayout(cyc, 5, 0, 1, 4);
    p->addWidget(new QLabel(QStringLiteral("result table")), 6, 0);
    p->addWidget(Edit3, 6, 1, 1, 2);
    p->addWidget(Button16, 6, 3);
    auto* r = new QGridLayout(Results);
    r->addWidget(new QLabel(QStringLiteral("output frequency")), 0, 0);
    r->addWidget(gvo_of, 0, 1);
    r->addWidget(Button11, 0, 2);
    r->addWidget(shared_selection, 1, 0, 1, 3);
    p->addWidget(Results, 7, 0, 1, 4);
  }
  // The groups appear step by step: Parameters once a scenario is created or an existing one is
  // wanted, Results from Button16Click.
  Parameters->hide();
  Results->hide();

  auto* left = new QVBoxLayout;
  left->addWidget(CheckListBox1, 1);
  auto* ticks = new QHBoxLayout;
  for (QPushButton* b : {Button13, Button14, Button15, Button8}) ticks->addWidget(b);
  left->addLayout(ticks);
  auto* change = new QHBoxLayout;
  change->addWidget(Edit5);
  change->addWidget(Button5);
  change->addWidget(Edit7);
  left->addLayout(change);
  auto* right = new QVBoxLayout;
  right->addWidget(RadioGroup2);
  right->addWidget(Edit6);
  right->addWidget(sceList);
  right->addWidget(Parameters);
  right->addWidget(Button10);
  right->addWidget(Button12);
  right->addWidget(Label23);
  right->addStretch();
  auto* sim = new QHBoxLayout(TabSheet1);
  sim->addLayout(left, 3);
  sim->addLayout(right, 2);

  // ---- results
  DBLookupComboBox3 = named(new QComboBox, "DBLookupComboBox3", "TDBLookupComboBox");
  res_list = named(new QComboBox, "res_list", "TDBLookupComboBox");
  Label10 = named(new QLabel, "Label10", "TLabel");
  res_start = date_edit("res_start");
  res_stop = date_edit("res_stop");
  RadioGroup1 = new region_radio_group("RadioGroup1", QStringLiteral("aggregation level"),
                                       {QStringLiteral("total start..stop "), QStringLiteral("average per year")});
  // Index 1 is "average per year". Button23Click compares with that number, so the order of the
  // two entries matters.
  RadioGroup1->set_index(1);
  CheckBox1 = named(new QCheckBox(QStringLiteral("select aggregated values")), "CheckBox1", "TCheckBox");
  CheckBox1->setChecked(true);
  Button23 = button("Button23", "select data");
  Label21 = named(new QLabel(QStringLiteral("regional average")), "Label21", "TLabel");
  Label22 = named(new QLabel(QStringLiteral("maximum")), "Label22", "TLabel");
  Label26 = named(new QLabel(QStringLiteral("minimum")), "Label26", "TLabel");
  PageControl2 = named(new QTabWidget, "PageControl2", "TPageControl");
  TabSheet6 = named(new QWidget, "TabSheet6", "TTabSheet");
  TabSheet7 = named(new QWidget, "TabSheet7", "TTabSheet");
  PageControl2->addTab(TabSheet6, QStringLiteral("result table"));
  PageControl2->addTab(TabSheet7, QStringLiteral("distribution plot"));
  DBGrid1 = named(new QTableWidget, "DBGrid1", "TDBGrid");
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  (new QVBoxLayout(TabSheet6))->addWidget(DBGrid1);
  auto* chart = new QChart;
  chart->legend()->hide();
  g_1_series = new QLineSeries;
  g_1_series->setObjectName(QStringLiteral("Series1"));
  chart->addSeries(g_1_series);
  // Default axes are made for the series the chart already holds, so the series is added first;
  // the lookups below find no axes before this call.
  chart->createDefaultAxes();
  if (auto* x = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).value(0))) {
    x->setTitleText(QStringLiteral("cumulative area share"));
    set_value_axis(*x, std::make_pair(0.0, 1.0));
  }
  if (auto* y = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0))) set_value_axis(*y, std::nullopt);
  g_1 = named(new QChartView(chart), "g_1", "TChart");
  g_1->setRenderHint(QPainter::Antialiasing);
  (new QVBoxLayout(TabSheet7))->addWidget(g_1);
  ListBox3 = named(new QListWidget, "ListBox3", "TListBox");
  ListBox3->setMaximumWidth(200);
  // The list has no signal for a key press; the filter turns the Delete key into ListBox3Delete.
  ListBox3->installEventFilter(this);
  Edit1 = named(new QLabel(QStringLiteral("selected objects")), "Edit1", "TEdit");
  Button9 = button("Button9", "show dynamics");
  Button24 = button("Button24", "show map");

  auto* choose = new QGridLayout;
  choose->addWidget(new QLabel(QStringLiteral("scenario")), 0, 0);
  choose->addWidget(DBLookupComboBox3, 0, 1);
  choose->addWidget(new QLabel(QStringLiteral("result attribute")), 1, 0);
  choose->addWidget(res_list, 1, 1);
  choose->addWidget(new QLabel(QStringLiteral("time intervall")), 2, 0);
  choose->addWidget(Label10, 2, 1);
  choose->addWidget(new QLabel(QStringLiteral("start")), 3, 0);
  choose->addWidget(res_start, 3, 1);
  choose->addWidget(new QLabel(QStringLiteral("stop")), 4, 0);
  choose->addWidget(res_stop, 4, 1);
  auto* top = new QVBoxLayout;
  top->addLayout(choose);
  top->addWidget(RadioGroup1);
  top->addWidget(CheckBox1);
  top->addWidget(Button23);
  top->addWidget(Label21);
  top->addWidget(Label22);
  top->addWidget(Label26);
  top->addWidget(Button24);
  top->addStretch();
  auto* picks = new QVBoxLayout;
  picks->addWidget(Edit1);
  picks->addWidget(ListBox3, 1);
  picks->addWidget(Button9);
  auto* res = new QHBoxLayout(TabSheet2);
  res->addLayout(top);
  res->addWidget(PageControl2, 1);
  res->addLayout(picks);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(Button4);
  layout->addLayout(bottom);
  resize(1180, 720);

  // ---- events
  RadioGroup2->on_click = [this](int i) { RadioGroup2Click(i); };
  // activated reports a choice by the user, not an index set in code, so refilling a box does not
  // start its handler. Code that needs the handler's effect has to call it.
  connect(sceList, qOverload<int>(&QComboBox::activated), this, [this] { sceListCloseUp(); });
  // editingFinished comes on Return and on leaving the box, so at both moments the name is
  // completed and its table looked up.
  connect(Edit3, &QLineEdit::editingFinished, this, [this] { Edit3Exit(); });
  // These three decide which period and table the results belong to; the filter warns when one
  // gets the focus while the scenario already has results.
  for (QWidget* w : std::initializer_list<QWidget*>{sc_start, sc_stop, Edit3}) w->installEventFilter(this);
  connect(Button16, &QPushButton::clicked, this, [this] { Button16Click(); });
  connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
  connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
  connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
  connect(Button13, &QPushButton::clicked, this, [this] { Button13Click(); });
  connect(Button14, &QPushButton::clicked, this, [this] { Button14Click(); });
  connect(Button15, &QPushButton::clicked, this, [this] { Button15Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(DBLookupComboBox3, qOverload<int>(&QComboBox::activated), this, [this] { DBLookupComboBox3CloseUp(); });
  connect(res_list, qOverload<int>(&QComboBox::activated), this, [this] { res_listCloseUp(); });
  // WERT is written by the aggregated path alone, so for single values the way to the map is
  // hidden together with the aggregation level.
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
    RadioGroup1->setVisible(on);
    Button24->setVisible(on);
  });
  connect(Button23, &QPushButton::clicked, this, [this] { Button23Click(); });
  connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { DBGrid1DblClick(row); });
  connect(ListBox3, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { ListBox3DblClick(ListBox3->row(item)); });
  connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
  connect(Button24, &QPushButton::clicked, this, [this] { Button24Click(); });
}

std::string Tfrm_gvo_region2::data_path() const { return files::normalise_dir(workbench().gvodpath()); }

bool Tfrm_gvo_region2::scenario_in_data_path() const {
  // The stored path and the current one both go through normalise_dir before they are compared. A
  // row that is missing or holds no text is compared as an empty path. On a mismatch the user is
  // told here, so callers just stop.
  auto path = con().query_value("select gvo_dat from SIM_SCEN where id = ?", {scenario_id});
  const std::string stored = path && path->is_text() ? path->text() : std::string();
  if (files::normalise_dir(stored) == data_path()) return true;
  message("Error", "actual directory is not consistent with scenario parameters - simulation impossible !");
  return false;
}

// The text box is the one source of the table name. Callers get it normalised, so "gis" and
// "RS_gis" mean the same table.
std::string Tfrm_gvo_region2::current_result_table() const { return normalise_result_table(ss(Edit3->text())); }

bool Tfrm_gvo_region2::eventFilter(QObject* watched, QEvent* event) {
  // The warning does not consume the event, so the box still gets the focus. The Delete key below
  // is consumed, so the list itself does not see it.
  if (event->type() == QEvent::FocusIn && scenario_has_data &&
      (watched == sc_start || watched == sc_stop || watched == Edit3))
    message("CAUTION", " Changing this values may leave an inconsistent database !");
  if (watched == ListBox3 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    ListBox3Delete();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Tfrm_gvo_region2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  selected_since_shown_ = false;
  RadioGroup2->setEnabled(true);
  // Without a connection there are no scenarios to list, so the steps below, the selection
  // included, are left out.
  if (!con().is_open()) {
    message("Message", "database   not found !");
    return;
  }
  run_guarded("GORVO region", [&] { fill_scenarios(); });
  // No choice is preset, because "create a new" appends a scenario row as soon as it is clicked.
  RadioGroup2->set_index(-1);
  CheckBox1->setVisible(true);
  Button24->setVisible(CheckBox1->isChecked());
  const bool results = region_map.result_mode && region_map.result_mode();
  if (!results) PageControl1->setCurrentWidget(TabSheet1);
  // In result mode the selection is built again, so grid, figures and WERT match the boxes. It
  // does nothing while no scenario or attribute is chosen.
  if (results) Button23Click();
}

void Tfrm_gvo_region2::fill_scenarios() {
  const db::database_action reading("reading the scenarios", "the scenarios were not read");
  // The chosen id is read before the box is cleared and looked up afterwards, since its position
  // may change when scenarios are added. findData gives -1 for an id that is gone, which leaves
  // the box without a choice.
  const QVariant chosen = DBLookupComboBox3->currentData();
  sceList->clear();
  DBLookupComboBox3->clear();
  // A row appended by new_scenario stays at -99 until Button10Click stores it, so it is kept out
  // of the lists until then. The test for null is needed because in SQL null <> -99 is not true.
  db::cursor c = con().query("select id, scenario from SIM_SCEN where precursor is null or precursor <> -99 "
                             "order by id");
  while (c.next()) {
    const QVariant id = QVariant::fromValue(c.value(0).integer());
    sceList->addItem(qs(c.as_string("scenario")), id);
    DBLookupComboBox3->addItem(qs(c.as_string("scenario")), id);
  }
  const int at = DBLookupComboBox3->findData(chosen);
  DBLookupComboBox3->setCurrentIndex(at);
  sceList->setCurrentIndex(sceList->findData(QVariant::fromValue(scenario_id)));
}

// ---- scenarios ---------------------------------------------------------------------

void Tfrm_gvo_region2::RadioGroup2Click(int index) {
  RadioGroup2->set_index(index);
  run_guarded("GORVO region", [&] {
    if (index == 0) {
      sceList->hide();
      // The row exists from here on; its name, dates, path and settings follow in Button10Click.
      // For id 12 the suggested names are "SCEN_12" and "RS_GIS_R_12".
      scenario_id = new_scenario(con());
      message("Message", "new scenario item created with id=" + std::to_string(scenario_id));
      Edit6->setText(qs("SCEN_" + std::to_string(scenario_id)));
      Edit6->show();
      scenario_has_data = false;
      Edit3->setText(qs("RS_GIS_R_" + std::to_string(scenario_id)));
      // Creates the table when there is none of that name; otherwise the user is asked what to do
      // with the rows it holds. Setting the text in code does not start this check by itself.
      check_result_table();
      Parameters->show();
    } else {
      // scenario_id keeps its old value here; it changes when sceListCloseUp has read the picked
      // scenario.
      fill_scenarios();
      sceList->show();
      Edit6->hide();
      Parameters->show();
    }
  });
}

void Tfrm_gvo_region2::sceListCloseUp() {
  if (sceList->currentIndex() < 0) return;
  run_guarded("GORVO region", [&] {
    const db::database_action reading("reading the scenario", "the scenario was not read");
    const long long id = sceList->currentData().toLongLong();
    db::cursor c = con().query("select * from SIM_SCEN where id = ?", {id});
    if (!c.next()) return;
    // Button10Click and Button12Click branch on this index, so loading a scenario also marks it as
    // an existing one. No click handler runs from here.
    RadioGroup2->set_index(1);
    set_dmy(sc_start, c.as_string("start"));
    set_dmy(sc_stop, c.as_string("stop"));
    // Button16Click locks the dates; picking a scenario opens them again.
    sc_start->setEnabled(true);
    sc_stop->setEnabled(true);
    const region_settings s = parse_settings(c.as_string("settings"));
    Edit8->setText(qs(s.repeat_years));
    cyc_chkbx->setChecked(s.repeat);
    pcr_chkbx->setChecked(s.raw_rainfall);
    ada_chkbx->setChecked(s.adapt_soil);
    gen_chkbx->setChecked(s.generated);
    lys_chkbx->setChecked(s.lysimeter);
    // This has to follow the boxes, since the settings text is made from them and not from the
    // row.
    apply_settings_to_lines();
    Parameters->show();
    const std::string table = c.as_string("res_tab");
    Edit3->setText(qs(table));
    scenario_id = id;
    // The chain stops at the first test that fails, so the table is queried just when its name is
    // valid and it exists. A single row is enough to count as data, which turns on the focus
    // warning and hides Button10.
    scenario_has_data = !table.empty() && db::is_valid_identifier(table) && con().table_exists(table) &&
                        con().query_value("select 1 from " + db::quote_identifier(table) + " limit 1").has_value();
    Button10->setVisible(!scenario_has_data);
  });
}

void Tfrm_gvo_region2::Edit3Exit() {
  // The box shows the name in its final form before any question about it comes up: "gis" becomes
  // "RS_gis".
  Edit3->setText(qs(current_result_table()));
  check_result_table();
}

// Prepares the named table for a run. An invalid name is the one case that returns false. The box
// may hold another name afterwards, so callers must read it again instead of keeping the old one.
bool Tfrm_gvo_region2::check_result_table() {
  const std::string name = current_result_table();
  Edit3->setText(qs(name));
  if (!valid_result_table_name(name)) {
    message("Error", invalid_table_text + name);
    return false;
  }
  const db::connection c = con();
  if (!result_table_exists(c, name)) {
    create_result_table(c, name);
    return true;
  }
  const int a = yes_no_cancel_dialog().ask("CONFIRM", table_exists_text);
  if (a == Ty_n_can_dlg::no) {
    // The free name goes into the box as well, because the scenario row and the run lines take
    // their table from there.
    const std::string fresh = free_result_table_name(c, name);
    Edit3->setText(qs(fresh));
    create_result_table(c, fresh);
  } else if (a == Ty_n_can_dlg::yes) {
    Label23->setText(QStringLiteral("preparing result table"));
    Label23->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Just the rows of the ticked objects are deleted; results of other objects in the table stay.
    // A line without an object number is skipped.
    std::vector<long long> objects;
    for (int i = 0; i < CheckListBox1->count(); ++i) {
      QListWidgetItem* item = CheckListBox1->item(i);
      if (item->checkState() != Qt::Checked) continue;
      if (auto n = object_number(ss(item->text()))) objects.push_back(*n);
    }
    try {
      // The wait cursor and the label have to be put back on both ways out, so an error is caught,
      // the display restored and the error thrown on.
      delete_object_results(c, name, objects);
    } catch (...) {
      QApplication::restoreOverrideCursor();
      Label23->clear();
      Label23->hide();
      throw;
    }
    QApplication::restoreOverrideCursor();
    Label23->clear();
    Label23->hide();
  }
  return true;
}

std::string Tfrm_gvo_region2::get_settings() const {
  region_settings s;
  s.lysimeter = lys_chkbx->isChecked();
  s.generated = gen_chkbx->isChecked();
  s.adapt_soil = ada_chkbx->isChecked();
  s.raw_rainfall = pcr_chkbx->isChecked();
  s.repeat = cyc_chkbx->isChecked();
  // The years are passed on as typed, without a check that they are a number.
  s.repeat_years = ss(Edit8->text());
  return settings_string(s);
}

// Goes over every line, ticked or not, so one ticked later carries the same settings. An earlier
// settings bracket is replaced, so repeated calls do not pile up.
void Tfrm_gvo_region2::apply_settings_to_lines() {
  const std::string s = get_settings();
  for (int i = 0; i < CheckListBox1->count(); ++i) {
    QListWidgetItem* item = CheckListBox1->item(i);
    item->setText(qs(apply_settings(ss(item->text()), s)));
  }
}

void Tfrm_gvo_region2::Button16Click() {
  run_guarded("GORVO region", [&] {
    db::cursor c = con().query("select start, stop from SIM_SCEN where id = ?", {scenario_id});
    // The boxes are compared with the stored dates in the same "dd.mm.yyyy" form. A stored text
    // that is no date becomes empty and so counts as changed; without a row nothing counts as
    // changed.
    dat_changed = false;
    if (c.next())
      dat_changed = db::iso_to_dmy(c.as_string("start")).value_or("") != dmy(sc_start) ||
                    db::iso_to_dmy(c.as_string("stop")).value_or("") != dmy(sc_stop);
    // The result options are withheld when three things come together: the dates changed, the
    // scenario is an existing one, and it already has data.
    if (!(dat_changed && RadioGroup2->index() == 1 && scenario_has_data)) Results->show();
    sc_start->setEnabled(false);
    sc_stop->setEnabled(false);
  });
  // Stores the dates just locked, together with the other boxes, when the scenario is a new one.
  Button10Click();
}

// Stores a new scenario and brings the lines up to the current boxes. For an existing scenario
// SIM_SCEN is not written; its data path is checked, and a mismatch returns false and leaves the
// lines alone.
bool Tfrm_gvo_region2::Button10Click() {
  bool ok = true;
  run_guarded("GORVO region", [&] {
    Button12->setEnabled(true);
    const std::string settings = get_settings();
    const db::connection c = con();
    if (RadioGroup2->index() == 0) {
      const std::string table = current_result_table();
      Edit3->setText(qs(table));
      // This update replaces the -99, which lets the row into the lists, so fill_scenarios has to
      // come after it. stc_ss supplies the precursor: empty is stored as null, "0" as 0.
      c.exec("update SIM_SCEN set precursor = ?, scenario = ?, start = ?, stop = ?, res_tab = ?, gvo_dat = ?, "
             "settings = ? where id = ?",
             {stc_ss.empty() ? db::sql_value() : db::sql_value(std::stoll(stc_ss)), ss(Edit6->text()),
              db::dmy_to_iso(dmy(sc_start)), db::dmy_to_iso(dmy(sc_stop)), table, data_path(), settings,
              scenario_id});
      fill_scenarios();
      sceList->setCurrentIndex(sceList->findData(QVariant::fromValue(scenario_id)));
    } else {
      if (!scenario_in_data_path()) {
        ok = false;
        return;
      }
    }
    apply_settings_to_lines();
  });
  return ok;
}

void Tfrm_gvo_region2::Button11Click() {
  bool chosen = false;
  run_guarded("GORVO region", [&] {
    const db::connection c = con();
    // The dialog marks GVO_RSLT, the selection plot runs use too: Cancel
    // puts the marks back as they were.
    const std::vector<result_mark> before = read_result_marks(c);
    {
      // Both updates are committed before the dialog opens, so it starts from the marks of this
      // scenario: "*" is marked, a blank is not.
      db::transaction tx(c);
      c.exec("update GVO_RSLT set AUSWAHL = ' '");
      c.exec("update GVO_RSLT set AUSWAHL = ? where RESULTNR in "
             "(select merkmal_id from SCE_X_MKML where scenario_id = ?)",
             {"*", scenario_id});
      tx.commit();
    }
    if (!exec_result_selection(scenario_has_data)) {
      restore_result_marks(c, before);
      return;
    }
    // Delete and insert belong together, so that a failed insert does not leave the scenario
    // without its attributes. The new list is taken from the marks as the dialog left them.
    db::transaction tx(c);
    c.exec("delete from SCE_X_MKML where scenario_id = ?", {scenario_id});
    c.exec("insert into SCE_X_MKML (scenario_id, merkmal_id) select ?, RESULTNR from GVO_RSLT where AUSWAHL = ?",
           {scenario_id, "*"});
    tx.commit();
    chosen = true;
  });
  // Runs after the marks are committed and just for an accepted choice, so Cancel leaves the
  // scenario row and the lines untouched.
  if (chosen) Button10Click();
}

void Tfrm_gvo_region2::Button8Click() {
  run_guarded("GORVO region", [&] {
    // The attribute table is looked for in the data path, under the shapefile's name with the
    // extension "dbf".
    const std::string dbf_path = data_path() + attribute_table_of(shape_file);
    std::string region;
    {
      db::dbase_file dbf = db::dbase_file::open(dbf_path);
      // GEBIET of the first record stands for the whole table; a table without records leaves the
      // region empty.
      if (dbf.record_count() > 0) region = dbf.read_string(0, "GEBIET");
    }
    const prepared_region p = prepare_region(con(), region);
    CheckListBox1->clear();
    for (const std::string& line : p.lines) {
      auto* item = new QListWidgetItem(qs(line), CheckListBox1);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      // New lines start without a tick, so no object runs until it has been chosen.
      item->setCheckState(Qt::Unchecked);
    }
    Edit3->setText(QStringLiteral("RS_gis"));
    // Without lines there is no period to take over, so the dates in the boxes stay.
    if (!p.lines.empty()) {
      set_dmy(sc_start, p.start);
      set_dmy(sc_stop, p.stop);
    }
  });
}

void Tfrm_gvo_region2::Button5Click() {
  const QString from = Edit5->text(), to = Edit7->text();
  // An empty search text would be found at position 0 of every line and put the new text in front
  // of it.
  if (from.isEmpty()) return;
  for (int i = 0; i < CheckListBox1->count(); ++i) {
    QListWidgetItem* item = CheckListBox1->item(i);
    QString t = item->text();
    const int at = t.indexOf(from, 0, Qt::CaseSensitive);
    // Just the first match of a line is changed, and upper and lower case must agree. Changing
    // "RF=1" to "RF=2" turns "RF=1.5" into "RF=2.5"; an empty new text removes the match.
    if (at >= 0) item->setText(t.replace(at, from.size(), to));
  }
}

void Tfrm_gvo_region2::Button13Click() {
  for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(Qt::Checked);
}
void Tfrm_gvo_region2::Button14Click() {
  for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
}
void Tfrm_gvo_region2::Button15Click() {
  for (int i = 0; i < CheckListBox1->count(); ++i) {
    QListWidgetItem* item = CheckListBox1->item(i);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
}

void Tfrm_gvo_region2::Button4Click() {
  // Leaving by this button ends the result mode, which showEvent asks for when it decides between
  // the simulation page and a new selection.
  if (region_map.set_result_mode) region_map.set_result_mode(false);
  close();
}

// Gives every listed control the same state whatever it had before, so unlocking also enables one
// that was disabled on its own.
void Tfrm_gvo_region2::set_busy(bool busy) {
  for (QWidget* w : std::initializer_list<QWidget*>{Button8, Button10, Button11, Button12, Button16, Button5,
                                                    Button13, Button14, Button15, Button23, Button24, Button9,
                                                    Button4, RadioGroup2})
    w->setEnabled(!busy);
}

void Tfrm_gvo_region2::Button12Click() {
  // One run at a time: nothing is prepared, written or started beside a run
  // that still goes (held in the run window, or a pool's).
  if (const char* going = run_refused_because()) {
    message("GORVO region", going);
    return;
  }
  // The actions stay locked until the loop ends, also when a fatal error
  // ends the program in the middle of it.
  struct unlock {
    Tfrm_gvo_region2* w;
    ~unlock() {
      w->set_busy(false);
      // The wait window may not exist yet when the action is left early, hence the test.
      if (frm_wait) frm_wait->hide();
    }
  } guard{this};
  set_busy(true);
  run_guarded("GORVO region", [&] {
    const db::connection c = con();
    // Tested before the table is checked, so a scenario of another data path neither creates a
    // table nor deletes rows.
    if (RadioGroup2->index() == 1 && !scenario_in_data_path()) return;
    const std::string dp = data_path();
    if (!check_result_table()) return;

    region_batch b;
    b.program_dir = ss(QCoreApplication::applicationDirPath());
    b.start = dmy(sc_start);
    b.stop = dmy(sc_stop);
    b.data_path = dp;
    // Read after check_result_table, which may have put a new name into the box.
    b.result_table = current_result_table();
    b.lysimeter = lys_chkbx->isChecked();
    b.output_frequency = gvo_of->currentIndex();
    Tfrm_wait& wait = wait_window();
    wait.start("...preparing batch file", CheckListBox1->count());
    std::vector<std::string> lines;
    for (int i = 0; i < CheckListBox1->count(); ++i) {
      wait.step(i);
      QListWidgetItem* item = CheckListBox1->item(i);
      if (item->checkState() != Qt::Checked) continue;
      // Button10Click below stores this as the precursor, so a new scenario with at least one
      // ticked line gets 0 instead of null.
      stc_ss = "0";
      lines.push_back(region_batch_line(b, ss(item->text())));
    }
    // The lines that run are those read back from the file, so the runs and the batch file agree.
    // A different count stops the action further down.
    const std::vector<std::string> read = write_region_batch(dp, lines);
    wait.hide();

    // Done before the first run starts and before the count is compared, so the table is rewritten
    // even when no run follows.
    rewrite_patch_measurements(c);
    if (read.size() != lines.size()) {
      message("Error", std::string(region_batch_file_name) + " holds " + std::to_string(read.size()) +
                           " lines, " + std::to_string(lines.size()) + " were written; no run started");
      return;
    }
    const std::string chosen = workbench_windows().chosen_data_set();
    // The message file is named after this. A data set chosen in the workbench goes before the
    // region key.
    gvo_db = !chosen.empty() ? chosen : region_key_of(shape_file);
    // Stores the scenario again, since check_result_table may have changed the table name after it
    // was last stored. It stands before the test for an empty list, so a new scenario is stored
    // even when no line was ticked.
    Button10Click();
    if (read.empty()) return;
    set_busy(true);  // the scenario update enables the run button again

    int done = 0;
    wait.start("regional run", static_cast<int>(read.size()));
    // Several objects go to worker processes of the program, one per core.
    std::optional<pool_setup> pool = pool_for_lines(b.program_dir, static_cast<int>(read.size()));
    if (pool)
      pool->progress = [&](const pool_progress& p) {
        wait.Label1->setText(qs(pool_progress_text(p, "objects")));
        wait.step(p.done);
        // Between the workers' answers the pool's wait processes the events;
        // what its own process does in between (merging, removing its
        // folder) is painted at once.
        if (!p.step.empty()) wait.Label1->repaint();
      };
    if (pool) {
      // The wait window offers the end for a pooled run alone; without a pool a run is ended from
      // the run window.
      wait.offer_end();
      pool->stop_requested = [&wait] { return wait.end_asked(); };
    }
    // Without a pool each line passes through this callback. done counts the lines started: for
    // the first of 5 the label reads "object 1 of 5" and the progress is set to 0.
    const region_run_report report = run_region_lines(read, dp, gvo_db, [&](const std::string& line) {
      wait.Label1->setText(qs("object " + std::to_string(done + 1) + " of " + std::to_string(read.size())));
      wait.step(done++);
      // Without a run window the line is answered as refused, so it turns up in the report instead
      // of passing for a run.
      if (!GVOmain) return job_outcome{job_outcome::end::refused, "the program has no run window", 1, false};
      return GVOmain->run(line);
    }, pool ? &*pool : nullptr);
    wait.hide();
    // Objects that failed and objects that were never started both bring up the summary; a
    // complete series ends without a message.
    if (!report.failed.empty() || report.not_run > 0)
      message("WARNING", failed_objects_text(report, static_cast<int>(read.size()), gvo_db));
    show();
    PageControl1->setCurrentWidget(TabSheet2);
  });
}

// ---- results -------------------------------------------------------------------------

void Tfrm_gvo_region2::fill_attributes(const std::string& result_table) {
  // Other handlers pick number, kind, code and unit by position 0 to 3 from an entry's data, so a
  // change to that list has to be followed in all of them.
  res_list->clear();
  // What the results hold, whichever selection the run used.
  // The entry reads "code – long name [unit]"; its data keeps the number,
  // the kind, the code and the unit.
  for (const result_attribute& a : result_table_attributes(con(), result_table))
    res_list->addItem(qs(result_caption(a.merkmal, a.remark, a.unit)),
                      QVariantList{QVariant::fromValue(a.merkmal_id), a.i_type, qs(a.merkmal), qs(a.unit)});
  // Setting the index does not report a choice, so the caller has to call res_listCloseUp itself.
  if (res_list->count() > 0) res_list->setCurrentIndex(0);
}

void Tfrm_gvo_region2::clear_figures() {
  // Puts back the captions given in the constructor, so no number of an earlier selection stays on
  // the labels.
  Label21->setText(QStringLiteral("regional average"));
  Label22->setText(QStringLiteral("maximum"));
  Label26->setText(QStringLiteral("minimum"));
}

void Tfrm_gvo_region2::DBLookupComboBox3CloseUp() {
  if (DBLookupComboBox3->currentIndex() < 0) return;
  run_guarded("GORVO region", [&] {
    const db::database_action reading("reading the scenario's results", "the scenario's results were not read");
    const long long id = DBLookupComboBox3->currentData().toLongLong();
    db::cursor c = con().query("select * from SIM_SCEN where id = ?", {id});
    if (!c.next()) return;
    set_dmy(res_start, c.as_string("start"));
    set_dmy(res_stop, c.as_string("stop"));
    const std::string table = c.as_string("res_tab");
    // The name is tested before it is used in a query. A scenario without a usable table gets an
    // empty attribute list, and Button23Click then returns at once.
    const bool has_table = db::is_valid_identifier(table) && con().table_exists(table);
    fill_attributes(has_table ? table : std::string());
    res_listCloseUp();
    std::optional<double> step;
    if (has_table) step = result_time_step(con(), table);
    // 0 stands for an unknown step, which the label shows as a dash.
    t_step = step.value_or(0);
    Label10->setText(step ? QString::number(std::nearbyint(*step), 'f', 0) : QStringLiteral("–"));
  });
}

void Tfrm_gvo_region2::res_listCloseUp() {
  const QVariantList v = res_list->currentData().toList();
  // Type 1 is summed and so can be a total or a yearly average; other types are averaged whichever
  // level is set. The size test covers an empty list, whose current entry has no data.
  RadioGroup1->setVisible(v.size() >= 2 && v[1].toInt() == 1);
}

void Tfrm_gvo_region2::show_figures(const region_figures& f, const std::string& axis_title) {
  g_1_series->clear();
  QList<QPointF> points;
  for (const auto& [x, y] : f.distribution) points.append(QPointF(x, y));
  g_1_series->append(points);
  QChart* chart = g_1->chart();
  if (auto* y = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0))) {
    y->setTitleText(qs(axis_title));
    // The value axis spans the extremes of this selection and gets no range when there are no
    // values; the share axis below keeps 0 to 1 in both cases.
    set_value_axis(*y, f.any ? std::optional(std::make_pair(f.minimum, f.maximum)) : std::nullopt);
  }
  if (auto* x = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).value(0)))
    set_value_axis(*x, std::make_pair(0.0, 1.0));
}

void Tfrm_gvo_region2::Button23Click() {
  // Both choices are needed, and showEvent can call this before either has been made.
  if (DBLookupComboBox3->currentIndex() < 0 || res_list->currentIndex() < 0) return;
  selected_since_shown_ = true;
  region_selection s;
  const long long scen = DBLookupComboBox3->currentData().toLongLong();
  const QVariantList attr = res_list->currentData().toList();
  s.attribute = attr.value(0).toInt();
  s.i_type = attr.value(1).toInt();
  s.start = dmy(res_start);
  s.stop = dmy(res_stop);
  s.aggregated = CheckBox1->isChecked();
  s.per_year = RadioGroup1->index() == 1;
  s.region_key = region_key_of(shape_file);
  // Tested before anything is reset, so a refused period leaves grid, chart and picked objects of
  // the earlier selection standing.
  if (auto e = selection_period_error(s)) {
    message("WARNING", *e);
    return;
  }
  if (Gis_dynamics) Gis_dynamics->reset();
  if (region_map.reset_map) region_map.reset_map();
  ListBox3->clear();
  // The figures of the selection before never stay beside this one: single
  // values have none, and a failed selection shows none.
  clear_figures();
  const std::string dbf_name = attribute_table_of(shape_file);
  // The attribute table's name without its extension: "GISDEMO_.shp" gives "GISDEMO_".
  gis_tab = dbf_name.substr(0, dbf_name.rfind('.'));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  run_guarded("GORVO region", [&] {
    const db::database_action reading("reading the results of the region", "the results of the region were not read");
    // The table comes from the row of the scenario chosen on this page. Edit3 belongs to the
    // simulation page and may name the table of another scenario.
    auto table = con().query_value("select res_tab from SIM_SCEN where id = ?", {scen});
    s.result_table = table && table->is_text() ? table->text() : std::string();
    build_region_selection(con(), s);
    const std::string merkmal = ss(::axis_title(ss(attr.value(2).toString()), ss(attr.value(3).toString())));
    DBGrid1->clear();
    if (s.aggregated) {
      // Tells the double-click handlers how to read the grid: column 1 is the patch here, but the
      // area among single values.
      aggregated_grid_ = true;
      const aggregated_values v = write_region_values(con(), data_path() + dbf_name);
      // Such an object has a result but no record in the attribute table, so it is absent from the
      // grid and from the average; the others are shown all the same.
      for (long long id : v.missing)
        message("WARNING", "Object " + std::to_string(id) + " is not defined in GIS-table " + dbf_name);
      if (v.not_fitting > 0)
        message("WARNING", std::to_string(v.not_fitting) + " values do not fit field WERT of " + dbf_name);
      f_sum = v.f_sum;
      const region_figures f = aggregated_figures(v);
      Label21->setText(qs(average_label(f)));
      Label22->setText(qs(maximum_label(f)));
      Label26->setText(qs(minimum_label(f)));
      const QStringList heads{"ID", "patch", "gebiet", "parzelle", "boden", "wetter", "flaeche", "wert"};
      DBGrid1->setColumnCount(static_cast<int>(heads.size()));
      DBGrid1->setHorizontalHeaderLabels(heads);
      DBGrid1->setRowCount(static_cast<int>(v.rows.size()));
      for (int r = 0; r < static_cast<int>(v.rows.size()); ++r) {
        const map_object_value& m = v.rows[static_cast<std::size_t>(r)];
        const QStringList cells{QString::number(m.id),       QString::number(m.patch), qs(m.gebiet),
                                qs(m.parzelle),              qs(m.boden),              qs(m.wetter),
                                qs(general_format(m.flaeche)), readable(m.wert)};
        for (int col = 0; col < cells.size(); ++col) DBGrid1->setItem(r, col, new QTableWidgetItem(cells[col]));
      }
      show_figures(f, merkmal);
    } else {
      aggregated_grid_ = false;
      const std::vector<single_value> v = read_single_values(con());
      ft_sum = 0;
      // The area is added once per value: two objects of area 10 with three dates each give 60.
      for (const single_value& x : v) ft_sum += x.area;
      const QStringList heads{"objekt_id", "_area", "_time", "result"};
      DBGrid1->setColumnCount(static_cast<int>(heads.size()));
      DBGrid1->setHorizontalHeaderLabels(heads);
      DBGrid1->setRowCount(static_cast<int>(v.size()));
      for (int r = 0; r < static_cast<int>(v.size()); ++r) {
        const single_value& x = v[static_cast<std::size_t>(r)];
        const QStringList cells{QString::number(x.object), qs(general_format(x.area)), qs(x.time),
                                readable(x.value)};
        for (int col = 0; col < cells.size(); ++col) DBGrid1->setItem(r, col, new QTableWidgetItem(cells[col]));
      }
      // The chart and its axis are drawn for single values too; just the three labels keep their
      // plain captions.
      show_figures(single_figures(v), merkmal + " single values");
    }
  });
  QApplication::restoreOverrideCursor();
}

void Tfrm_gvo_region2::DBGrid1DblClick(int row) {
  if (row < 0 || row >= DBGrid1->rowCount()) return;
  QString entry;
  QVariant id;
  if (aggregated_grid_) {
    // The entry shows the patch, while the map object's ID is kept as the item's data.
    // Button9Click needs the ID, and read from the text the patch number would be taken for it.
    entry = DBGrid1->item(row, 1)->text();
    id = DBGrid1->item(row, 0)->text().toLongLong();
  } else {
    // The date is part of the text, so one object can be listed for several dates, as "23 at
    // 01.03.2001" and "23 at 01.04.2001".
    entry = DBGrid1->item(row, 0)->text() + " at " + DBGrid1->item(row, 2)->text();
    id = DBGrid1->item(row, 0)->text().toLongLong();
  }
  // An entry is added once; the comparison is by its text, not by the ID behind it.
  for (int i = 0; i < ListBox3->count(); ++i)
    if (ListBox3->item(i)->text() == entry) return;
  auto* item = new QListWidgetItem(entry, ListBox3);
  item->setData(Qt::UserRole, id);
}

void Tfrm_gvo_region2::ListBox3DblClick(int row) {
  // The search below compares with column 1, which holds the patch in the aggregated grid alone.
  if (row < 0 || row >= ListBox3->count() || !aggregated_grid_) return;
  const QString entry = ListBox3->item(row)->text();
  for (int r = 0; r < DBGrid1->rowCount(); ++r)
    if (DBGrid1->item(r, 1)->text() == entry) {
      DBGrid1->selectRow(r);
      return;
    }
}

void Tfrm_gvo_region2::ListBox3Delete() {
  const int row = ListBox3->currentRow();
  // takeItem hands the item over to the caller, so it has to be deleted here. currentRow is -1
  // when nothing is current.
  if (row >= 0) delete ListBox3->takeItem(row);
}

void Tfrm_gvo_region2::Button9Click() {
  if (res_list->currentIndex() < 0 || DBLookupComboBox3->currentIndex() < 0) return;
  run_guarded("GORVO region", [&] {
    auto table = con().query_value("select res_tab from SIM_SCEN where id = ?",
                                   {DBLookupComboBox3->currentData().toLongLong()});
    const std::string res_tab = table && table->is_text() ? table->text() : std::string();
    const int attribute = res_list->currentData().toList().value(0).toInt();
    TGis_dynamics& dyn = gis_dynamics_window();
    for (int i = 0; i < ListBox3->count(); ++i) {
      QListWidgetItem* item = ListBox3->item(i);
      std::optional<long long> id;
      // The ID stored with the entry goes first; the number at the start of the text is the
      // fallback, and an entry with neither is skipped.
      if (item->data(Qt::UserRole).isValid()) id = item->data(Qt::UserRole).toLongLong();
      if (!id) id = picked_object(ss(item->text()));
      if (!id) continue;
      // Called once per picked object with the same attribute and period; the window is brought up
      // after the last one.
      dyn.get_data(*id, attribute, res_tab, dmy(res_start), dmy(res_stop), region_key_of(shape_file));
      for (int r = 0; r < DBGrid1->rowCount(); ++r)
        if (aggregated_grid_ && DBGrid1->item(r, 0)->text().toLongLong() == *id) DBGrid1->selectRow(r);
    }
    dyn.show();
    dyn.raise();
  });
}

void Tfrm_gvo_region2::Button24Click() {
  const std::string attribute = ss(res_list->currentData().toList().value(2).toString());
  std::string patch;
  // Without a current row the first one is taken. An empty grid, or one of single values, leaves
  // the patch empty.
  const int row = DBGrid1->currentRow() >= 0 ? DBGrid1->currentRow() : 0;
  if (aggregated_grid_ && row < DBGrid1->rowCount()) patch = ss(DBGrid1->item(row, 1)->text());
  close();
  if (region_map.show_result_map) region_map.show_result_map(attribute, patch);
  // Set once the window is closed and the map has been asked for; with the mode on, the next
  // showEvent builds the selection again instead of turning to the simulation page.
  if (region_map.set_result_mode) region_map.set_result_mode(true);
}
