/*
 * Drives the plot selection window: a tree of data sets, files and plots built from gvo_fxdat, and
 * beside it a page stack whose page 0 is blank and page 1 holds the tabs of the active plot. A
 * mouse press runs through press_item, item_click and activate_plot, which reads the plot into the
 * boxes; leaving a plot node stores the boxes first, and an unreadable number stops the move.
 * active_item and a_gvo_item say which plot the boxes belong to, and both are dropped when the
 * tree is rebuilt. A run saves the boxes, writes one batch line, hands it to GVOmain and then
 * reads the plot row again. connect_plot_workbench ties all this to a button of the main window.
 */
#include "workbench/plot_workbench.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

#include "frame/model_utils.h"
#include "frame/run_options.h"
#include "frame/status_catalogue.h"
#include "frame/workbench_services.h"
#include "platform/date_box.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "platform/widget_naming.h"
#include "results/map_window.h"
#include "results/state_viewer.h"
#include "run_windows/form_hints.h"
#include "run_windows/run_window.h"
#include "command_line/run_lines.h"
#include "widgets/window_guard.h"
#include "workbench/climate_tool.h"
#include "workbench/main_window.h"
#include "workbench/management_tab.h"
#include "workbench/measured_values_tab.h"
#include "workbench/om_result.h"
#include "workbench/parameter_editor.h"
#include "workbench/plot_workbench_data.h"
#include "workbench/result_windows.h"
#include "workbench/settings_window.h"
#include "workbench/start_status.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;

// Null until the button action in connect_plot_workbench makes the window, and null again after
// its destructor, so users of it test it first.
Trange_select* range_select = nullptr;
// The window_made entries run at the end of the constructor, so a hook added later misses a window
// that already exists. The menu entries are found by the exact text of the popup entry.
workbench_tree_hooks tree_hooks;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

const QString dmy_format = QStringLiteral("dd.MM.yyyy");

// The C locale keeps the digits and separators the same whatever the user's regional settings are,
// because this text goes on to the database and the run line.
std::string dmy_of(const QDate& d) { return ss(QLocale::c().toString(d, dmy_format)); }

// A date box that holds no date stands on this day, which no run can have.
QDate no_date() { return QDate(100, 1, 1); }

// An invalid date becomes the placeholder day, which the box shows as its "not set" text and
// date_is_set reports as unset.
void show_date(QDateEdit* box, const QDate& d) { box->setDate(d.isValid() ? d : no_date()); }

// A date box as a column value: an unset box gives NULL.
platform::sql_value date_value(const QDateEdit& box) {
  return date_is_set(box) ? platform::date_param(dmy_of(box.date())) : platform::sql_value();
}

// Text that iso_to_dmy does not accept ends as an invalid QDate, which show_date in turn shows as
// an unset box.
QDate date_of_iso(const QVariant& v) {
  std::optional<std::string> dmy = platform::iso_to_dmy(ss(v.toString()));
  return dmy ? QDate::fromString(qs(*dmy), dmy_format) : QDate();
}

// NULL gives an empty box. A stored value that is not a number is shown as it stands instead of as
// 0, so the user sees what the row holds.
QString number_box_text(const QVariant& v) {
  if (v.isNull()) return {};
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok ? qs(general_format(d)) : v.toString();
}

// The file `name` in `dir`, found without regard to case.
std::optional<std::string> file_in(const std::string& dir, const std::string& name) {
  if (dir.empty()) return std::nullopt;
  std::optional<std::string> found = platform::find_existing(platform::join_path(dir, name));
  // A directory of that name does not count as found.
  if (!found || !QFileInfo(qs(*found)).isFile()) return std::nullopt;
  return found;
}

// A node counts as below itself. click_on_item relies on that to start its walk at the data set
// node; the collapse handler has to exclude the equal case on its own.
bool is_below(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor) {
  for (const QTreeWidgetItem* p = node; p; p = p->parent())
    if (p == ancestor) return true;
  return false;
}

// Draws the "#" mark of the last pressed plot, the highlight of the active
// plot and the mark of the node last chosen; the node texts stay plain.
class node_delegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Only the drawn text gets the mark. The node's own text is read back elsewhere as the data
    // set name, so a "#" stored in it would end up in gvo_db and in the lookups.
    if (index.data(mark_role).toBool()) option->text = "#" + option->text;
    // The active plot wins over the last chosen node: a node with both roles is drawn bold and
    // highlighted, without the alternate background.
    if (index.data(active_role).toBool()) {
      option->font.setBold(true);
      option->backgroundBrush = option->palette.highlight();
      option->palette.setColor(QPalette::Text, option->palette.color(QPalette::HighlightedText));
    } else if (index.data(state_role).toBool()) {
      option->backgroundBrush = option->palette.alternateBase();
    }
  }
};

// The number boxes of the site data and the columns they fill.
struct number_box {
  // A pointer to member lets one table serve both directions: show_plot_row fills the boxes from
  // the columns and write_site_data reads them back.
  QLineEdit* Trange_select::*box;
  const char* caption;
  const char* column;
};
// The column names go into the text of the update statement unquoted, so they must stay fixed
// names of gvo_fxdat. write_site_data also looks for "CREP" here to put NLEVEL after it.
const number_box number_boxes[] = {
    {&Trange_select::fda_immi, "N-deposition", "IMMISSION"}, {&Trange_select::fda_ltem, "air temperature", "LTEM"},
    {&Trange_select::fda_nied, "precipitation", "NIED"},     {&Trange_select::fda_crep, "C-level", "CREP"},
    {&Trange_select::fda_fkap, "moisture level", "NFK0"},    {&Trange_select::fda_geo, "latitude", "GEOBREITE"},
};


}  // namespace

// The placeholder is itself a valid QDate, so validity alone would not tell an unset box from a
// set one.
bool date_is_set(const QDateEdit& box) { return box.date().isValid() && box.date() != no_date(); }

// A null node counts as the database node. press_item uses this when there is no previous node:
// nothing is saved then.
node_kind kind_of(const QTreeWidgetItem* node) {
  return node ? static_cast<node_kind>(node->data(0, kind_role).toInt()) : node_kind::database;
}

// ---- the window ----------------------------------------------------------------------

Trange_select::Trange_select(QWidget* parent) : QWidget(parent, Qt::Window) {
  named(this, "range_select", "Trange_select");
  setWindowTitle(workbench_caption);
  hints_at_first_show(*this);
  open_workbench_door();

  TreeView1 = named(new QTreeWidget(this), "TreeView1", "TTreeView");
  TreeView1->setHeaderHidden(true);
  // Qt's own selection is off because the delegate draws the marks from the node roles; a
  // selection would show a second, unrelated highlight.
  TreeView1->setSelectionMode(QAbstractItemView::NoSelection);
  TreeView1->setItemDelegate(new node_delegate(TreeView1));
  TreeView1->setMinimumWidth(320);

  pages = named(new QStackedWidget(this), "pages", "TPanel");
  auto* empty = named(new QWidget(pages), "empty_page", "TPanel");
  PageControl1 = named(new QTabWidget(pages), "PageControl1", "TPageControl");
  // The order fixes the page numbers used throughout: index 0 is the blank page, index 1 the tabs.
  pages->addWidget(empty);
  pages->addWidget(PageControl1);

  TabSheet1 = named(new QWidget(PageControl1), "TabSheet1", "TTabSheet");
  PageControl1->addTab(TabSheet1, "Basic-Info");
  management_page = new management_tab(*this, PageControl1);
  PageControl1->addTab(management_page, "Management");
  values_page = new measured_values_tab(*this, PageControl1);
  PageControl1->addTab(values_page, "Experimental Values");

  auto line = [this](QLineEdit*& box, const char* name) { box = named(new QLineEdit(TabSheet1), name, "TEdit"); };
  line(fda_sbez, "fda_sbez");
  fda_soil = named(new QComboBox(TabSheet1), "fda_soil", "TComboBox");
  fda_wett = named(new QComboBox(TabSheet1), "fda_wett", "TComboBox");
  line(fda_immi, "fda_immi");
  line(fda_ltem, "fda_ltem");
  line(fda_nied, "fda_nied");
  line(fda_crep, "fda_crep");
  db_nlevel = named(new QComboBox(TabSheet1), "db_nlevel", "TComboBox");
  db_nlevel->addItems({"low", "normal", "high"});
  // The box counts 0 to 2 while the column holds 1 to 3. This runs before currentIndexChanged is
  // connected, so it does not touch fda_nlevel.
  db_nlevel->setCurrentIndex(1);
  line(fda_fkap, "fda_fkap");
  line(fda_geo, "fda_geo");
  auto date_box = [this](QDateEdit*& box, const char* name) {
    box = named(new QDateEdit(TabSheet1), name, "TDateTimePicker");
    box->setDisplayFormat(dmy_format);
    box->setCalendarPopup(true);
    platform::select_section_on_click(*box);
    // A plot without the date shows that, rather than the date of the plot
    // shown before.
    box->setMinimumDate(no_date());
    // Qt shows the special text only while a box stands on its minimum date. The minimum,
    // show_date and date_is_set must therefore all use the same day.
    box->setSpecialValueText(date_not_set_text);
  };
  date_box(fda_start, "fda_start");
  date_box(simstop, "simstop");
  line(fda_wmz, "fda_wmz");

  Label5 = named(new QLabel("soil", TabSheet1), "Label5", "TLabel");
  Label_weather = named(new QLabel("weather", TabSheet1), "Label_weather", "TLabel");
  // Their double clicks open the soil profile editor and the climate tool.

  auto button = [this](QPushButton*& b, const char* name, const char* caption) {
    b = named(new QPushButton(caption, TabSheet1), name, "TButton");
  };
  button(Button6, "Button6", "update FX data");
  // The button stays hidden, but its handler is the common way to save: leaving the description
  // box, pressing a tree node, closing and starting a run all call Button6Click.
  Button6->hide();
  button(Button7, "Button7", "create status");
  button(Button16, "Button16", "N - prediction");
  // show_plot_row enables it once the plot has a last status of 1 or more.
  Button16->setEnabled(false);
  button(gvo_run, "gvo_run", "model run (plot)");
  quick_start = named(new QCheckBox("quick start", TabSheet1), "quick_start", "TCheckBox");
  obs_dlg = named(new QCheckBox("show dialog with experimental values", TabSheet1), "obs_dlg", "TCheckBox");
  win_mode = named(new QCheckBox("WIN-mode", TabSheet1), "win_mode", "TCheckBox");
  win_mode->setChecked(true);
  win_mode->setEnabled(false);

  auto* form = new QGridLayout(TabSheet1);
  auto* left = new QFormLayout;
  left->addRow("description", fda_sbez);
  left->addRow(Label5, fda_soil);
  left->addRow(Label_weather, fda_wett);
  left->addRow("N-deposition", fda_immi);
  left->addRow("air temperature", fda_ltem);
  left->addRow("precipitation", fda_nied);
  left->addRow("C-level", fda_crep);
  auto* right = new QFormLayout;
  right->addRow("N-level", db_nlevel);
  right->addRow("moisture level", fda_fkap);
  right->addRow("latitude", fda_geo);
  right->addRow("start", fda_start);
  right->addRow("stop", simstop);
  right->addRow("biol. active time", fda_wmz);
  form->addLayout(left, 0, 0);
  form->addLayout(right, 0, 1);
  auto* actions = new QHBoxLayout;
  for (QPushButton* b : {Button6, Button7, Button16, gvo_run}) actions->addWidget(b);
  actions->addStretch(1);
  form->addLayout(actions, 1, 0, 1, 2);
  auto* boxes = new QHBoxLayout;
  for (QCheckBox* c : {quick_start, obs_dlg, win_mode}) boxes->addWidget(c);
  boxes->addStretch(1);
  form->addLayout(boxes, 2, 0, 1, 2);
  form->setRowStretch(3, 1);

  end_button = named(new QPushButton("End", this), "end_button", "TButton");

  auto* top = new QGridLayout(this);
  top->addWidget(TreeView1, 0, 0, 2, 1);
  top->addWidget(pages, 0, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(end_button);
  top->addLayout(bottom, 1, 1);
  top->setColumnStretch(1, 1);
  resize(1100, 620);

  // ---- couplings
  connect(TreeView1, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* node, int) {
    // itemPressed does not say which button was used, so it is asked of the application. Anything
    // without the right button is treated as a left press.
    const Qt::MouseButtons b = QApplication::mouseButtons();
    press_item(node, b & Qt::RightButton ? Qt::RightButton : Qt::LeftButton, QApplication::keyboardModifiers());
  });
  // is_below is true for the node itself, hence the extra comparison: the active node may be
  // collapsed, while an ancestor of it is opened again at once.
  connect(TreeView1, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) {
    // The active plot stays in sight.
    if (active_item && active_item != node && is_below(active_item, node)) node->setExpanded(true);
  });
  // Index 0 to 2 becomes level 1 to 3. An empty choice, index -1, becomes 0, which write_site_data
  // leaves out of the update.
  connect(db_nlevel, &QComboBox::currentIndexChanged, this, [this](int i) { fda_nlevel = i + 1; });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(gvo_run, &QPushButton::clicked, this, [this] { gvo_runClick(); });
  connect(Button7, &QPushButton::clicked, this, [this] {
    // Creating a status needs the start date but not the stop date.
    if (dates_set(false)) create_statusClick(*this);
  });
  connect(Button16, &QPushButton::clicked, this, [this] { n_predictionClick(*this); });
  // First of the tab's slots: a refused save turns the tab back before the
  // others see the change.
  shown_tab_ = PageControl1->currentWidget();
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) { tab_changed(); });
  // Qt calls slots in the order they were connected. After a refused save tab_changed has already
  // put "Basic-Info" back, so the test here fails and the property filter is not toggled.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    if (PageControl1->currentWidget() == values_page && a_gvo_item) values_page->toggle_property_filter();
  });
  // editingFinished comes with Return and with loss of focus. It stores all the site data, not
  // just the description, and the save then renames the plot node.
  connect(fda_sbez, &QLineEdit::editingFinished, this, [this] { Button6Click(); });
  connect(end_button, &QPushButton::clicked, this, &QWidget::close);
  auto store_switch = [](const char* name, bool on) {
    try {
      // Writing only under an existing key means that a click never creates the settings key. If
      // the write fails the message is shown, and the handlers below still put the switch into
      // gvo_UIF for the running program.
      if (settings::key_exists(settings::switches_key)) settings::write_bool(settings::switches_key, name, on);
    } catch (const settings::settings_error& e) {
      platform::show_message(workbench_caption, e.what());
    }
  };
  connect(quick_start, &QCheckBox::clicked, this, [store_switch](bool on) {
    store_switch("quick_start", on);
    if (gvo_UIF) gvo_UIF->qck_st = on;
  });
  connect(obs_dlg, &QCheckBox::clicked, this, [store_switch](bool on) {
    store_switch("obs_dlg", on);
    if (gvo_UIF) gvo_UIF->mw_dlg = on;
  });
  Label5->installEventFilter(this);
  fda_soil->installEventFilter(this);
  // The end of the program ends this window too.
  if (parent) parent->installEventFilter(this);
  Label_weather->installEventFilter(this);
  // Qt provides the calendar widget only for a box with the calendar popup switched on, so
  // date_box must have run for both boxes before this.
  for (QDateEdit* box : {fda_start, simstop}) box->calendarWidget()->installEventFilter(this);
  pages->setCurrentIndex(0);
  // The hooks come last so that they find the widgets made and connected.
  for (const auto& made : tree_hooks.window_made) made(*this);
}

Trange_select::~Trange_select() {
  // The comparison keeps a window that is not the current one from clearing the pointer to the one
  // that is.
  if (range_select == this) range_select = nullptr;
  // The tree goes while the window is whole: what watches the tree (the
  // drag and drop of the plot editing) reads the window.
  delete TreeView1;
  TreeView1 = nullptr;
}

bool Trange_select::eventFilter(QObject* watched, QEvent* event) {
  // Returning true keeps the event from the main window, and ignoring it cancels the close, so an
  // unreadable number keeps the whole program open. A hidden selection window has nothing on show
  // to save and does not hold up the end.
  if (watched == parentWidget() && event->type() == QEvent::Close) {
    if (isVisible() && !Button6Click()) {
      event->ignore();
      return true;
    }
    return false;
  }
  if (event->type() == QEvent::Show) {
    // The calendar of a date that is not set opens where a user would look
    // for one: the stop date at the start date, else today.
    for (QDateEdit* box : {fda_start, simstop}) {
      // A box with a date is skipped because Qt already opens its calendar on that date.
      if (watched != box->calendarWidget() || date_is_set(*box)) continue;
      // With the start at 01.04.2020 and no stop date, the stop calendar opens on April 2020. Only
      // the page is turned; the box stays unset until the user picks a day.
      const QDate at = box == simstop && date_is_set(*fda_start) ? fda_start->date() : QDate::currentDate();
      box->calendarWidget()->setCurrentPage(at.year(), at.month());
    }
  }
  if (watched == Label_weather && event->type() == QEvent::MouseButtonDblClick) {
    // The box lists only stations with rows: a plot whose station has none
    // selects nothing there, and the tool is opened on its stored station,
    // which then says it has no rows.
    const QString station =
        fda_wett->currentIndex() >= 0 ? fda_wett->currentText() : a_gvo_item ? plot_station_ : QString();
    if (gvo_UIF) open_climate_tool(*gvo_UIF, station.trimmed().toStdString());
    return true;
  }
  const bool soil_label = watched == Label5 && event->type() == QEvent::MouseButtonDblClick;
  // The type is tested before the cast, since the event is known to be a QMouseEvent only then.
  const bool soil_box = watched == fda_soil && event->type() == QEvent::MouseButtonPress &&
                        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
  if (soil_label || soil_box) {
    open_soil_profile_editor(trimmed(plot_soil()));
    // The event ends here, so the combo box does not also act on the right press.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Trange_select::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The tree is rebuilt below and forgets the active plot, so the tabs must not stay in view with
  // the values of a plot that is no longer active.
  pages->setCurrentIndex(0);
  wert2changed = false;
  run_guarded(workbench_caption, [this] {
    const platform::database_action reading("opening the plot selection", "the plot selection was not read");
    // Without a main window the WIN-mode is assumed, and the soil list is filled.
    const bool winmode = gvo_UIF ? gvo_UIF->winmode : true;
    if (winmode) {
      data_module().open_prof_win();
      fda_soil->setModel(&data_module().prof_win);
    }
    quick_start->setVisible(winmode);
    win_mode->setVisible(winmode);
    find_wetter_stat();
    rebuilt_treeview();
  });
}

bool Trange_select::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    run_guarded(workbench_caption, [this] {
      // The lists are read again whenever the window comes to the front.
      // Once the user has stopped waiting for a lock here, the box that
      // said so brings the window to the front again: from then on each
      // coming to the front tries once without waiting, and the lists stay
      // as they were until the lock is gone.
      std::optional<platform::refused_lock_waits> once;
      // The object lives in an optional outside the try block, so when it is made it stays in
      // force for the whole attempt, including the catch below.
      if (lists_wait_stopped_) once.emplace();
      try {
        const platform::database_action reading("reading the lists of the plot selection",
                                                "the lists of the plot selection were not read again");
        data_module().open_qryklasse();
        if (gvo_UIF ? gvo_UIF->winmode : true) refresh_site_lists();
        // Reached only when all the lists were read, so the next lock is waited for and reported
        // in the ordinary way again.
        lists_wait_stopped_ = false;
      } catch (const platform::db_error& e) {
        // Errors other than a lock go on to run_guarded.
        if (!e.busy()) throw;
        // Tried once, or come to the front while another action waits for
        // the lock: the lists stay as they were, without a word.
        if (lists_wait_stopped_ || platform::inside_lock_wait()) return;
        lists_wait_stopped_ = true;
        platform::show_message(workbench_caption, e.what());
      }
    });
    if (gvo_UIF) {
      // The boxes follow gvo_UIF at each activation; blocking their signals keeps this refresh
      // from passing for a change made by the user.
      QSignalBlocker a(obs_dlg), b(quick_start);
      obs_dlg->setChecked(gvo_UIF->mw_dlg);
      quick_start->setChecked(gvo_UIF->qck_st);
    }
  }
  return QWidget::event(e);
}

void Trange_select::closeEvent(QCloseEvent* event) {
  // What was typed on "Basic-Info" is kept; a number that cannot be read
  // keeps the window open on it.
  if (!Button6Click()) {
    event->ignore();
    return;
  }
  // item_click writes the chosen data set under this name. It is emptied only once the save has
  // let the window close.
  write_switch("gvo_db", "");
  QWidget::closeEvent(event);
}

void Trange_select::tab_changed() {
  // The tab being left is taken before shown_tab_ is overwritten; the signal itself only names the
  // new tab.
  QWidget* left = shown_tab_;
  shown_tab_ = PageControl1->currentWidget();
  if (left != TabSheet1 || shown_tab_ == TabSheet1) return;
  if (pages->currentIndex() != 1 || !a_gvo_item || !active_item) return;
  // Button6Click would not do here: it saves only while "Basic-Info" is the current tab, and by
  // now the current tab is already the new one, so it would return true without storing anything.
  if (save_site_data(false)) return;
  // With the signals blocked, turning the tab back calls neither this slot again nor the others,
  // and therefore shown_tab_ has to be corrected by hand.
  QSignalBlocker quiet(PageControl1);
  PageControl1->setCurrentWidget(TabSheet1);
  shown_tab_ = TabSheet1;
}

bool Trange_select::dates_set(bool with_stop) {
  // The first unset box is reported and ends the check, the start before the stop.
  for (auto [box, caption] : {std::pair<QDateEdit*, const char*>{fda_start, "start"}, {simstop, "stop"}}) {
    if (box == simstop && !with_stop) continue;
    if (date_is_set(*box)) continue;
    platform::show_message(workbench_caption, std::string("\"") + caption + "\" is " + date_not_set_text);
    return false;
  }
  return true;
}

void Trange_select::find_wetter_stat() {
  const platform::connection db = platform::main_db();
  if (!db.is_open() || !db.table_exists("gvo_cldat")) return;
  auto rows = db.query("select distinct wstat from gvo_cldat");
  while (rows.next()) {
    const QString name = qs(trimmed(rows.as_string("wstat")));
    // Names are only added, never removed or reordered, so the current choice keeps its index when
    // this runs at each activation. Stored names that differ only in surrounding blanks become one
    // entry.
    if (fda_wett->findText(name, Qt::MatchExactly) < 0) fda_wett->addItem(name);
  }
}

void Trange_select::refresh_site_lists() {
  // Index and text are taken before open_prof_win reads the model again, because a reset model can
  // lose the current entry.
  const int soil_at = fda_soil->currentIndex();
  const QString soil = fda_soil->currentText();
  data_module().open_prof_win();
  if (fda_soil->model() != &data_module().prof_win) fda_soil->setModel(&data_module().prof_win);
  // A plot whose profile was missing shows it once it is made.
  const QString wanted = soil_at >= 0 ? soil : (a_gvo_item ? plot_soil_ : QString());
  // MatchFixedString ignores case: a plot stored with "Loam" shows nothing while there is no such
  // profile and selects "LOAM" as soon as that is listed. Without a match the index is -1, which
  // write_site_data takes as "leave the column alone".
  fda_soil->setCurrentIndex(wanted.isEmpty() ? -1 : fda_soil->findText(wanted, Qt::MatchFixedString));
  find_wetter_stat();
  // Only an empty box is filled from the plot, so a station the user has just picked is not
  // replaced.
  if (fda_wett->currentIndex() < 0 && a_gvo_item && !plot_station_.isEmpty())
    fda_wett->setCurrentIndex(fda_wett->findText(plot_station_, Qt::MatchFixedString));
}

std::string Trange_select::plot_soil() const {
  // When the plot's profile is not in the list, the name stored in its row is used, so the run and
  // the soil editor still get it instead of an empty text.
  if (fda_soil->currentIndex() >= 0 || !a_gvo_item) return ss(fda_soil->currentText());
  return ss(plot_soil_);
}

// ---- the tree -------------------------------------------------------------------------

void Trange_select::rebuilt_treeview() {
  // The node pointers point into the tree and a_gvo_item into items_, so all of them are reset
  // together with what they point to; one left over would dangle.
  TreeView1->clear();
  items_.clear();
  a_gvo_item = nullptr;
  a_item = h_item = active_item = old_item = nullptr;
  Tgvo_edit& data = data_module();
  data.open_aktionen();
  data.open_items();

  const platform::connection db = platform::main_db();
  auto node = [](QTreeWidgetItem* parent, const std::string& text, node_kind kind) {
    auto* n = new QTreeWidgetItem(parent, QStringList{qs(text)});
    n->setData(0, kind_role, static_cast<int>(kind));
    // -1 means that the node carries no plot record; item_of and item_click test for it before
    // they index items_.
    n->setData(0, item_role, -1);
    return n;
  };
  const std::string db_name = gvo_UIF ? gvo_UIF->db_f_name : db.path();
  auto* top = new QTreeWidgetItem(TreeView1, QStringList{qs(shortened_db_name(db_name))});
  top->setData(0, kind_role, static_cast<int>(node_kind::database));
  top->setData(0, item_role, -1);

  std::vector<std::string> data_sets;
  {
    // The names are collected first and this query ends with its block, so it is not still open
    // while the loop below runs a query for each data set.
    auto rows = db.query("select distinct fname from gvo_fxdat order by fname");
    while (rows.next()) data_sets.push_back(rows.as_string("fname"));
  }
  for (const std::string& fname : data_sets) {
    QTreeWidgetItem* set = node(top, fname, node_kind::data_set);
    QTreeWidgetItem* files = node(set, "files", node_kind::files_group);
    QTreeWidgetItem* plots = node(set, "plots", node_kind::plots_group);

    // Ends as the index of the set's last plot in SNR, UTLG order. With plots (1,1), (1,2) and
    // (2,1) it is that of (2,1), and this is the plot that evaluation mode activates from the
    // simulated-values node.
    int last_item = -1;
    auto rows = db.query(
        "select SBEZ,SNR,UTLG, STANDORT, WETTER, STATUSANF,STATUSEND,SIMSTAND,STARTDAT from gvo_fxdat where fname=? "
        "order by SNR, UTLG",
        {fname});
    while (rows.next()) {
      auto item = std::make_unique<Tgvo_item>();
      item->first_st = rows.as_int("STATUSANF", -1);
      item->last_st = rows.as_int("STATUSEND", -1);
      item->snr = rows.as_int("SNR");
      item->utlg = rows.as_int("UTLG");
      item->db_name = fname;
      item->soil_id = rows.as_string("STANDORT");
      item->wett_id = rows.as_string("WETTER");
      item->plot_id = plot_key(item->snr, item->utlg);
      item->first_day = rows.as_dmy("STARTDAT");
      item->last_day = rows.as_dmy("SIMSTAND");
      QTreeWidgetItem* p = node(plots, item->plot_id + ": " + rows.as_string("SBEZ"), node_kind::plot);
      // The index is taken before the push_back, so it equals the position the record is about to
      // get.
      last_item = static_cast<int>(items_.size());
      p->setData(0, item_role, last_item);
      // Holding the records by unique_ptr keeps their addresses fixed while the vector grows;
      // a_gvo_item is a plain pointer to one of them.
      items_.push_back(std::move(item));
    }

    node(files, "FX_" + fname + "_dat", node_kind::table_file);
    node(files, "MA_" + fname + "_dat", node_kind::table_file);
    // The GIS table is listed only if its file is in a_path, unlike the other tables, whose nodes
    // are made for every data set.
    if (file_in(a_path, "GIS" + fname + "_dat")) node(files, "GIS" + fname + "_dat", node_kind::table_file);
    node(files, "SL_" + fname + "_dat", node_kind::table_file);
    node(files, "MV_" + fname + "_dat", node_kind::measured_file)->setData(0, item_role, last_item);
    node(files, "MS_" + fname + "_dat", node_kind::simulated_file)->setData(0, item_role, last_item);
    node(files, "MG_" + fname + "_dat", node_kind::patch_file);
    show_status_file(files, fname);
    if (file_in(a_path, "GIS" + fname + ".shp")) {
      QTreeWidgetItem* map = node(set, "GIS" + fname + ".shp", node_kind::shape_file);
      // While Karte is null the node stays visible but disabled, with the reason as its tool tip.
      if (!Karte) map->setDisabled(true), map->setToolTip(0, not_available_text);
    }
  }
  top->setExpanded(true);
  // The next press then has the database node as the one being left, for which nothing is saved.
  a_item = top;
}

void Trange_select::show_status_file(QTreeWidgetItem* files, const std::string& fname) {
  std::optional<std::string> stc = file_in(a_path, "S__" + fname + ".STC");
  if (!stc) return;
  // status_file_made can call this for a data set that already shows its status file, so a second
  // node is avoided here.
  for (int i = 0; i < files->childCount(); ++i)
    if (kind_of(files->child(i)) == node_kind::status_file) return;
  auto* n = new QTreeWidgetItem(files, QStringList{qs("S__" + fname + ".STC")});
  n->setData(0, kind_role, static_cast<int>(node_kind::status_file));
  n->setData(0, item_role, -1);
  // The path as found on disk is kept, because its spelling may differ in case from the node text;
  // the state viewer is opened with this path.
  n->setData(0, file_role, qs(*stc));
}

void Trange_select::status_file_made(const std::string& fname) {
  QTreeWidgetItem* top = TreeView1->topLevelItem(0);
  if (!top) return;
  for (int i = 0; i < top->childCount(); ++i) {
    QTreeWidgetItem* set = top->child(i);
    if (kind_of(set) != node_kind::data_set || upper_ascii(ss(set->text(0))) != upper_ascii(fname)) continue;
    for (int k = 0; k < set->childCount(); ++k)
      if (kind_of(set->child(k)) == node_kind::files_group) show_status_file(set->child(k), ss(set->text(0)));
  }
}

QTreeWidgetItem* Trange_select::plot_node(const std::string& db_name, const std::string& key) const {
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
    QTreeWidgetItem* n = *it;
    if (kind_of(n) != node_kind::plot) continue;
    // The index needs no range test: rebuilt_treeview gives each plot node the position of its own
    // record.
    const Tgvo_item* item = items_[static_cast<size_t>(n->data(0, item_role).toInt())].get();
    if (upper_ascii(item->db_name) == upper_ascii(db_name) && item->plot_id == key) return n;
  }
  return nullptr;
}

const Tgvo_item* Trange_select::item_of(const QTreeWidgetItem* node) const {
  // The measured and simulated file nodes also carry a record index, but they are not plots and
  // give null here.
  if (kind_of(node) != node_kind::plot) return nullptr;
  const int i = node->data(0, item_role).toInt();
  return i >= 0 && i < static_cast<int>(items_.size()) ? items_[static_cast<size_t>(i)].get() : nullptr;
}

// A null node is accepted, because old_item and active_item are null after the tree has been
// rebuilt.
void Trange_select::set_mark(QTreeWidgetItem* node, int role, bool on) {
  if (node) node->setData(0, role, on);
}

void Trange_select::press_item(QTreeWidgetItem* node, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  // The site data of the plot shown are saved before anything changes; a
  // number that cannot be read keeps the window on that plot.
  const node_kind previous = kind_of(a_item);
  // Returning before a_item or a mark changes leaves the tree exactly as it was when the save is
  // refused.
  if (a_item && (previous == node_kind::plot || previous == node_kind::table_file) && !Button6Click()) return;
  if (!node) return;

  h_item = a_item;
  a_item = node;
  const bool changed = h_item != a_item;
  if (kind_of(node) == node_kind::plot) {
    // The "#" moves on a right press as well, although that does not activate the plot. The "#"
    // and the highlight can therefore stand on different nodes.
    set_mark(old_item, mark_role, false);
    set_mark(node, mark_role, true);
    old_item = node;
  }
  if (changed) set_mark(h_item, state_role, false);

  // A right press makes the node the current one for the menu actions but leaves the plot shown as
  // it is.
  if (button == Qt::RightButton) {
    popup_for(node);
    return;
  }
  const node_kind old_kind = kind_of(h_item);
  // A second press on the same node does nothing, except on a shape or patch file: there h_item is
  // that same node, so pressing a map node twice asks for its window twice.
  if (changed || old_kind == node_kind::shape_file || old_kind == node_kind::patch_file)
    item_click(modifiers.testFlag(Qt::ShiftModifier));
}

void Trange_select::popup_for(QTreeWidgetItem* node) {
  // An entry whose window or action is not part of this version is shown,
  // not enabled.
  QStringList entries;
  switch (kind_of(node)) {
    case node_kind::data_set:
      entries = {"create GIS support", "delete folder", "group simulation", "report for all plots"};
      // Set before the menu opens, so that an action chosen from it works on the data set under
      // the mouse and not on the one of the active plot.
      gvo_db = ss(node->text(0));
      break;
    case node_kind::plots_group:
      entries = {"add a new plot", "delete active plot"};
      if (node->parent()) gvo_db = ss(node->parent()->text(0));
      break;
    case node_kind::database:
      entries = {"create a new folder"};
      break;
    case node_kind::simulated_file:
      entries = {"evaluation mode", "file mode"};
      break;
    case node_kind::plot:
      // Only the active plot can be deleted from here. For another plot the list stays empty and
      // no menu appears.
      if (node == active_item) entries = {"delete this plot"};
      break;
    default:
      break;
  }
  if (entries.isEmpty()) return;
  // popup() returns at once, so the menu cannot be a local object. It lives until the next one
  // replaces it.
  delete popup_;
  popup_ = named(new QMenu(this), "tree_popup", "TPopupMenu");
  popup_->setToolTipsVisible(true);
  for (const QString& e : entries) {
    QAction* a = popup_->addAction(e);
    // A registered action comes before the built-in entries. Without a rule of its own in
    // menu_enabled it is enabled; otherwise the rule decides for this node.
    if (auto action = tree_hooks.menu.find(ss(e)); action != tree_hooks.menu.end()) {
      auto enabled = tree_hooks.menu_enabled.find(ss(e));
      a->setEnabled(enabled == tree_hooks.menu_enabled.end() || enabled->second(node));
      connect(a, &QAction::triggered, this, [this, node, act = action->second] { act(*this, node); });
      continue;
    }
    if (e == "file mode" || e == "evaluation mode") {
      const bool evaluation = e == "evaluation mode";
      a->setCheckable(true);
      // The two entries behave as a pair: the one that matches the present mode is checked.
      a->setChecked(evaluation == evaluation_mode);
      // The view compares the values of a plot, so it needs one.
      a->setEnabled(!evaluation || (active_item && a_gvo_item));
      connect(a, &QAction::triggered, this, [this, evaluation] {
        evaluation_mode = evaluation;
        // The right press that opened the menu has already made this node a_item, so item_click
        // opens the file again in the newly chosen mode.
        item_click(false);
      });
      continue;
    }
    a->setEnabled(false);
    a->setToolTip(not_available_text);
  }
  popup_->popup(QCursor::pos());
}

void Trange_select::item_click(bool shift) {
  QTreeWidgetItem* node = a_item;
  if (!node) return;
  set_mark(node, state_role, true);
  // Remembered before anything switches the tabs, so that a press with Shift can stay on it while
  // an ordinary press goes to "Basic-Info".
  QWidget* tab = PageControl1->currentWidget();
  // The tabs are assumed first; the branches that show a table, or have no plot to show, go back
  // to page 0.
  pages->setCurrentIndex(1);

  const node_kind kind = kind_of(node);
  switch (kind) {
    case node_kind::table_file:
    case node_kind::measured_file:
    case node_kind::patch_file:
      pages->setCurrentIndex(0);
      file_mode = true;
      if (tree_hooks.open_table_file) tree_hooks.open_table_file(*this, node);
      return;
    case node_kind::simulated_file:
      pages->setCurrentIndex(0);
      file_mode = true;
      if (evaluation_mode) evaluate_simulated_values();
      if (tree_hooks.open_table_file) tree_hooks.open_table_file(*this, node);
      // In evaluation mode the file's plot becomes the active plot.
      if (!evaluation_mode || node->data(0, item_role).toInt() < 0) return;
      // file_mode is still true here, so the plot is read and its tabs are told of it, but the
      // table stays in view.
      activate_plot(node);
      PageControl1->setCurrentWidget(shift && tab ? tab : TabSheet1);
      return;
    case node_kind::status_file:
      file_mode = true;
      pages->setCurrentIndex(0);
      show_state_viewer(ss(node->data(0, file_role).toString()));
      return;
    case node_kind::shape_file:
      open_map_window(a_path, ss(node->text(0)));
      return;
    case node_kind::data_set:
      file_mode = false;
      gvo_db = ss(node->text(0));
      write_switch("gvo_db", gvo_db);
      break;
    case node_kind::files_group:
      if (node->parent()) gvo_db = ss(node->parent()->text(0));
      break;
    default:
      break;
  }
  if (kind != node_kind::plot) {
    // Without an active plot the tabs would hold no plot's values, so the blank page is shown;
    // otherwise the active plot comes back into view.
    if (!active_item) pages->setCurrentIndex(0);
    return;
  }
  activate_plot(node);
  PageControl1->setCurrentWidget(shift && tab ? tab : TabSheet1);
}

void Trange_select::activate_plot(QTreeWidgetItem* node) {
  // The node must carry a valid record index. Plot nodes do, and item_click tests the
  // simulated-values node before it calls this.
  Tgvo_item* item = items_[static_cast<size_t>(node->data(0, item_role).toInt())].get();
  a_gvo_item = item;
  const bool plot = kind_of(node) == node_kind::plot;
  set_mark(active_item, active_role, false);
  // A file node becomes active_item without being highlighted, as the flag is false for it.
  set_mark(node, active_role, plot);
  active_item = node;
  // A simulation-values file keeps its table in view.
  if (plot) file_mode = false;
  if (!file_mode) pages->setCurrentIndex(1);
  gvo_db = item->db_name;
  snr_ = std::to_string(item->snr);
  utlg_ = std::to_string(item->utlg);

  // Stays false if anything inside run_guarded throws, because it is set after the last read. That
  // is how the failure is noticed once run_guarded has dealt with the exception.
  bool read = false;
  run_guarded(workbench_caption, [&] {
    const platform::database_action reading("reading the plot", "the plot was not read");
    Tgvo_edit& data = data_module();
    data.open_aktionen();
    data.open_items();
    data.open_management(gvo_db, item->snr, item->utlg);
    show_plot_row();
    data.open_messwerte(gvo_db, item->snr, item->utlg);
    read = true;
  });
  if (!read) {
    // The boxes do not hold this plot (the database was locked, or its row
    // could not be read): it does not become the active plot, so that
    // leaving it stores nothing of another plot into it.
    set_mark(node, active_role, false);
    a_gvo_item = nullptr;
    active_item = nullptr;
    pages->setCurrentIndex(0);
    return;
  }
  // The two tabs are told only after their rows have been opened for this plot.
  management_page->plot_chosen();
  values_page->plot_chosen();
}

void Trange_select::show_plot_row() {
  Tgvo_edit& data = data_module();
  data.open_plot(a_gvo_item->db_name, a_gvo_item->snr, a_gvo_item->utlg);
  if (data.fda_sql.rowCount() < 1) return;
  const QSqlRecord r = data.fda_sql.record(0);
  // WMZ and STOPDAT need not exist in a database. The flags are kept so that write_site_data does
  // not write a column this row did not have.
  has_wmz_ = r.contains("WMZ");
  has_stopdat_ = r.contains("STOPDAT");
  fda_sbez->setText(r.value("SBEZ").toString());
  // The stored names are kept beside the boxes because a name missing from its list leaves the box
  // at -1. plot_soil, refresh_site_lists and the climate tool fall back on them.
  plot_soil_ = r.value("STANDORT").toString().trimmed();
  plot_station_ = r.value("WETTER").toString().trimmed();
  fda_soil->setCurrentIndex(fda_soil->findText(plot_soil_, Qt::MatchFixedString));
  fda_wett->setCurrentIndex(fda_wett->findText(plot_station_, Qt::MatchFixedString));
  for (const number_box& b : number_boxes) (this->*b.box)->setText(number_box_text(r.value(b.column)));
  const int nlevel = r.value("NLEVEL").isNull() ? 0 : r.value("NLEVEL").toInt();
  {
    QSignalBlocker quiet(db_nlevel);
    // A stored level of 2 selects index 1. A stored 5 leaves the box empty while fda_nlevel below
    // becomes 5, which write_site_data skips, so the odd value survives a save.
    db_nlevel->setCurrentIndex(nlevel >= 1 && nlevel <= 3 ? nlevel - 1 : -1);
  }
  fda_nlevel = nlevel;
  // The dash shows that the database has no such column; it is not read back, since has_wmz_ is
  // false then.
  fda_wmz->setText(has_wmz_ ? number_box_text(r.value("WMZ")) : QStringLiteral("-"));
  show_date(fda_start, date_of_iso(r.value("STARTDAT")));
  if (has_stopdat_) show_date(simstop, date_of_iso(r.value("STOPDAT")));
  // NULL becomes -1, the same "no status" value that rebuilt_treeview asks for.
  a_gvo_item->last_st = r.value("STATUSEND").isNull() ? -1 : r.value("STATUSEND").toInt();
  a_gvo_item->first_st = r.value("STATUSANF").isNull() ? -1 : r.value("STATUSANF").toInt();
  a_gvo_item->last_day = date_of_iso(r.value("SIMSTAND")).isValid() ? dmy_of(date_of_iso(r.value("SIMSTAND"))) : "";
  Button16->setEnabled(a_gvo_item->last_st >= 1);
}

void Trange_select::click_on_item(const std::string& db_name, const std::string& text, bool exact_match) {
  QTreeWidgetItem* set = nullptr;
  QTreeWidgetItemIterator it(TreeView1);
  for (; *it; ++it) {
    if (upper_ascii(ss((*it)->text(0))) == upper_ascii(db_name)) {
      set = *it;
      break;
    }
  }
  if (!set) return;
  QTreeWidgetItem* found = nullptr;
  // The walk goes on from the data set node in tree order. Without exact_match the first text that
  // contains the wanted one wins, and a set's file nodes come before its plots.
  for (; *it; ++it) {
    const std::string t = ss((*it)->text(0));
    if (exact_match ? t == text : t.find(text) != std::string::npos) {
      found = *it;
      break;
    }
  }
  if (!found) return;
  set->setExpanded(true);
  for (QTreeWidgetItemIterator below(set); *below && is_below(*below, set); ++below) (*below)->setExpanded(true);
  set_mark(a_item, state_role, false);
  a_item = found;
  found->setExpanded(true);
  // True just while this click is handled, so that code called from it can tell it from a press by
  // the user.
  gis_call = true;
  item_click(false);
  gis_call = false;
}

// ---- site data ---------------------------------------------------------------------

bool Trange_select::Button6Click(bool wmz_may_be_text) {
  // True means that the caller may go on, which includes having nothing to save: another page or
  // tab in view, or no active plot.
  if (pages->currentIndex() != 1 || PageControl1->currentWidget() != TabSheet1 || !a_gvo_item || !active_item)
    return true;
  return save_site_data(wmz_may_be_text);
}

int Trange_select::write_site_data(const std::string& fname, long long snr, long long utlg, bool wmz_may_be_text) {
  // Every number is read before anything is written.
  std::vector<std::pair<std::string, platform::sql_value>> set;
  set.emplace_back("SBEZ", ss(fda_sbez->text()));
  // A name that is not in the list is left out of the update, so the row keeps it instead of being
  // set to an empty text. The station is handled the same way.
  if (fda_soil->currentIndex() >= 0) set.emplace_back("STANDORT", ss(fda_soil->currentText()));
  if (fda_wett->currentIndex() >= 0) set.emplace_back("WETTER", ss(fda_wett->currentText()));
  auto refuse = [](const char* caption, const QString& text) {
    platform::show_message("update FX data", std::string("\"") + caption + "\": \"" + ss(text) +
                                                 "\" is not a number; the site data were not saved");
    return -1;
  };
  auto number = [](const QString& text) -> std::optional<double> {
    std::optional<double> v = real_of_text(trimmed(ss(text)), true);
    // Infinity and "not a number" are refused like unreadable text.
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
  };
  for (const number_box& b : number_boxes) {
    const QString text = (this->*b.box)->text();
    std::optional<double> v = number(text);
    if (!v) return refuse(b.caption, text);
    set.emplace_back(b.column, *v);
    // An N level outside 1..3 (none stored) is left as it is.
    if (std::string(b.column) == "CREP" && fda_nlevel >= 1 && fda_nlevel <= 3) set.emplace_back("NLEVEL", fda_nlevel);
  }
  set.emplace_back("STARTDAT", date_value(*fda_start));
  const platform::connection db = platform::main_db();
  // The flag comes from the row last shown; the table is asked again because the update fails if
  // it names a column that is not there.
  if (has_wmz_ && db.column_exists("gvo_fxdat", "WMZ")) {
    const QString text = fda_wmz->text().trimmed();
    // An empty active time is stored as 0. Text that is no number is refused, unless the caller
    // allows it; then the column is left out and keeps its value.
    std::optional<double> v = text.isEmpty() ? std::optional<double>(0.0) : number(text);
    if (!v && !wmz_may_be_text) return refuse("biol. active time", fda_wmz->text());
    if (v) set.emplace_back("WMZ", *v);
  }
  if (has_stopdat_ && db.column_exists("gvo_fxdat", "STOPDAT"))
    set.emplace_back("STOPDAT", date_value(*simstop));

  std::string sql = "update gvo_fxdat set ";
  std::vector<platform::sql_value> values;
  // The statement and the values grow in step, so each "?" meets its own value. With SBEZ and
  // STANDORT alone this gives "SBEZ = ?, STANDORT = ?", and the three key values follow last, in
  // the order of the where clause.
  for (size_t i = 0; i < set.size(); ++i) {
    sql += (i ? ", " : "") + set[i].first + " = ?";
    values.push_back(set[i].second);
  }
  sql += " where SNR = ? and UTLG = ? and fname = ?";
  values.emplace_back(snr);
  values.emplace_back(utlg);
  values.emplace_back(fname);
  return db.exec(sql, platform::params(std::move(values)));
}

bool Trange_select::save_site_data(bool wmz_may_be_text) {
  const platform::database_action saving("saving the plot", "the plot was not saved");
  try {
    const int written = write_site_data(a_gvo_item->db_name, a_gvo_item->snr, a_gvo_item->utlg, wmz_may_be_text);
    // write_site_data has already named the box, so no second message is shown; false keeps the
    // user on the plot.
    if (written < 0) return false;
    // No matching row, or more than one, is reported, but the user may still leave the plot. The
    // tree node and the record keep their old values.
    if (written != 1) {
      platform::show_message("error", "no update");
      return true;
    }
  } catch (const platform::db_error& e) {
    platform::show_message("error", e.what());
    // Locked by another program: the plot stays shown with what was typed,
    // to be saved once the other program lets go.
    return !e.busy();
  }
  // The node follows only what was stored.
  active_item->setText(0, qs(a_gvo_item->plot_id) + ": " + fda_sbez->text());
  if (fda_soil->currentIndex() >= 0) a_gvo_item->soil_id = ss(fda_soil->currentText());
  if (fda_wett->currentIndex() >= 0) a_gvo_item->wett_id = ss(fda_wett->currentText());
  a_gvo_item->first_day = date_is_set(*fda_start) ? dmy_of(fda_start->date()) : std::string();
  return true;
}

// ---- the single run ---------------------------------------------------------------

void Trange_select::gvo_runClick() {
  if (!Button6Click()) return;
  // Stays false through all the checks below, so a click that ends early does not leave a run
  // marked as wanted.
  call_gorvo = false;
  if (!a_gvo_item) return;
  if (!GVOmain) return;
  if (!dates_set(true)) return;
  if (fda_wett->currentIndex() < 0) {
    platform::show_message(workbench_caption, no_station_text);
    return;
  }
  plot_run_input in;
  in.program_dir = ss(QCoreApplication::applicationDirPath());
  in.start = dmy_of(fda_start->date());
  in.stop = dmy_of(simstop->date());
  in.gvo_db = gvo_db;
  // snr_ and utlg_ were written by std::to_string in activate_plot, so reading them back as
  // numbers cannot fail on their text.
  in.plot = plot_key(std::stoll(snr_), std::stoll(utlg_));
  in.soil = plot_soil();
  in.station = ss(fda_wett->currentText());
  std::string data_path = workbench().gvodpath();
  // after_run falls back in the same way, so the status file is looked for in the directory the
  // batch line was written to.
  if (data_path.empty()) data_path = a_path;
  in.data_path = data_path;
  in.switches = run_switches;
  in.quick_start = quick_start->isChecked();
  // Checked before the batch file is touched, so a refused run leaves the previous file as it was.
  if (std::optional<std::string> what = value_with_blank(in)) {
    platform::show_message(workbench_caption, "the " + *what + ", which the run line cannot carry");
    return;
  }
  const std::string line = plot_run_line(in);
  try {
    platform::write_lines(platform::normalise_dir(data_path) + batch_file_name, {line}, platform::line_end::crlf);
  } catch (const platform::file_error& e) {
    platform::show_message("I/O error", e.what());
    return;
  }
  prmdlgf.gvo_fname = "RS_" + trimmed(gvo_db);
  call_gorvo = true;
  try {
    // Cleared before the run and read after it: a true value found then was set in between, and
    // the steps after the run are left out.
    settings::write_bool(settings::gorvo_key, "gvo_can", false);
  } catch (const settings::settings_error& e) {
    platform::show_message(workbench_caption, e.what());
  }
  no_evaluation_ = false;
  if (obs_dlg->isChecked()) prepare_mwe();

  GVOmain->batch_line = batch_line_of(line);
  GVOmain->batch_reading.reset();
  // It was set to true above, and prepare_mwe stands in between; a false value here ends the click
  // before the run starts.
  if (!call_gorvo) return;
  bool ran = false;
  {
    const platform::database_action running("the run of the plot", "the plot was not run");
    // A second run from here would enter the day loop of the first.
    setEnabled(false);
    // The destructor enables the window even if do_it throws. The block around it ends before any
    // message or evaluation, so the window is usable again by then.
    struct enable_again {
      QWidget* w;
      ~enable_again() { w->setEnabled(true); }
    } again{this};
    GVOmain->show();
    ran = GVOmain->do_it();
  }
  if (!ran || GVOmain->job_abandoned) {
    // The reason is named once: a box the job showed already is not repeated.
    const job_outcome& out = GVOmain->outcome;
    if (!out.shown) platform::show_message(workbench_caption, std::string(run_incomplete_text) + ":\n" + out.reason);
    return;
  }
  if (settings::read_bool(settings::gorvo_key, "gvo_can", false)) return;
  // The status file is not compressed if the end was requested during the run; the plot row is
  // read again either way.
  after_run(!GVOmain->outcome.end_requested);
  if (obs_dlg->isChecked()) mw_evaluation();
}

void Trange_select::after_run(bool compress) {
  std::string data_path = workbench().gvodpath();
  if (data_path.empty()) data_path = a_path;
  if (compress)
    if (std::optional<std::string> stc = file_in(data_path, "S__" + trimmed(gvo_db) + ".stc"))
      run_guarded(workbench_caption, [&] { stc_compress_reported(*stc); });
  // The run stored its last state in the plot row; the compress renumbered it.
  run_guarded(workbench_caption, [this] {
    // This also refreshes the last status and with it the N-prediction button, which may become
    // available through the run just made.
    if (a_gvo_item) show_plot_row();
  });
}

// ---- the door of the main window ------------------------------------------------------

void connect_plot_workbench(Tgvo_UIF& uif) {
  Tgvo_UIF* main_window = &uif;
  uif.set_button_action(QStringLiteral("Button5"), [main_window] {
    const std::string path = trimmed(main_window->data_path());
    std::optional<std::string> found;
    // An empty path and "?" both count as no path chosen and lead to the message below.
    if (!path.empty() && path != "?") found = platform::find_existing(platform::normalise_path(path));
    if (!found || !QFileInfo(qs(*found)).isDir()) {
      platform::show_message(invalid_path_caption, invalid_path_text);
      return;
    }
    // Made at the first click and kept. The main window is its parent and so deletes it, after
    // which the destructor has reset range_select.
    if (!range_select) range_select = new Trange_select(main_window);
    // Must be set before show(): showEvent builds the tree, which looks for the GIS and status
    // files in this directory.
    range_select->a_path = platform::normalise_dir(*found);
    for (QWidget* w : std::initializer_list<QWidget*>{range_select->fda_soil, range_select->Label5,
                                                      range_select->Button7, range_select->Button16,
                                                      range_select->gvo_run})
      w->setVisible(true);
    range_select->show();
    range_select->raise();
    range_select->activateWindow();
  });
  // The button belongs to one main window, but the hooks below serve the whole program. A second
  // call therefore connects the button and does not register the hooks twice.
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  // range_select is read when the hook is called and not when it is set, so the window that exists
  // at that moment is passed, or null.
  change_attributes_hook = [](long long management_key) { open_om_result(management_key, range_select); };
  uif_hooks.database_changed.push_back([](Tgvo_UIF&) {
    // The models are rebuilt first because rebuilding the tree opens some of them again on the new
    // database.
    if (gvo_edit) gvo_edit->rebuild_models();
    // A hidden window is left alone; its next showEvent rebuilds the tree anyway.
    if (range_select && range_select->isVisible())
      run_guarded(workbench_caption, [] {
        range_select->pages->setCurrentIndex(0);
        range_select->rebuilt_treeview();
        // The database was chosen or made in a window of the main window,
        // which the window manager raised with it: the plot selection that
        // shows the new database comes back in front.
        range_select->raise();
      });
  });
}
