/*
 * Lets the user choose which measured values of one plot, and which dates for simulated values, go
 * into the next run. Both pages of the dialog write staging rows, and refresh_staging shows those
 * of the plot in the lower grid. f_name, snr, utlg and fda_start have to be set before the dialog
 * is shown, because showEvent leads to activate, which empties the staging table and loads the
 * lists for that plot. Button1Click hands the staged rows over and accepts the dialog, while
 * call_gorvo and no_evaluation hold the outcome.
 */
#include "results/observation_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdio>
#include <stdexcept>

#include "frame/model_utils.h"
#include "platform/date_box.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/widget_naming.h"
#include "results/bound_query.h"
#include "run_windows/form_hints.h"
#include "widgets/window_guard.h"
#include "widgets/workbench_door.h"

namespace platform = gorvo::platform;

Tmw_modul* mw_modul = nullptr;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

platform::connection db() { return platform::main_db(); }

template <class F>
void guarded(F&& work) {
  // Code after a guarded block is reached even when the work inside has failed, so a caller that
  // depends on success has to record it, as Button1Click does with `handed`.
  run_guarded(mw_modul_caption, std::forward<F>(work));
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor does
// it on early returns and exceptions too.
struct wait_cursor {
  wait_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~wait_cursor() { QApplication::restoreOverrideCursor(); }
};

QPushButton* button(const char* name, const char* text) { return named(new QPushButton(text), name, "TButton"); }

}  // namespace

Tmw_modul::Tmw_modul(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("mw_modul"));
  setProperty("gvoClass", QStringLiteral("Tmw_modul"));
  setWindowTitle(QString::fromLatin1(mw_modul_caption));
  setModal(true);

  PageControl1 = named(new QTabWidget, "PageControl1", "TPageControl");

  // ---- "existing data"
  auto* existing = named(new QWidget, "TabSheet1", "TTabSheet");
  CheckListBox1 = named(new QListWidget, "CheckListBox1", "TCheckListBox");
  Button2 = button("Button2", "&use4run");
  Button6 = button("Button6", "all");
  Button7 = button("Button7", "none");
  Button8 = button("Button8", "invert");
  auto* existing_buttons = new QVBoxLayout;
  for (QPushButton* b : {Button2, Button6, Button7, Button8}) existing_buttons->addWidget(b);
  existing_buttons->addStretch();
  auto* existing_layout = new QHBoxLayout(existing);
  existing_layout->addWidget(CheckListBox1, 1);
  existing_layout->addLayout(existing_buttons);
  PageControl1->addTab(existing, QStringLiteral("existing data"));

  // ---- "new data"
  auto* fresh = named(new QWidget, "TabSheet2", "TTabSheet");
  DBLookupComboBox1 = named(new QComboBox, "DBLookupComboBox1", "TDBLookupComboBox");
  Edit1 = named(new QLineEdit(QStringLiteral("0")), "Edit1", "TEdit");
  Label_dash = new QLabel(QStringLiteral("-"));
  Edit2 = named(new QLineEdit(QStringLiteral("3")), "Edit2", "TEdit");
  for (QLineEdit* e : {Edit1, Edit2}) e->setMaximumWidth(60);
  auto* depth = new QHBoxLayout;
  depth->addWidget(Edit1);
  depth->addWidget(Label_dash);
  depth->addWidget(Edit2);
  depth->addWidget(new QLabel(QStringLiteral("dm")));
  depth->addStretch();
  Date_a = named(new QDateEdit, "Date_a", "TDateTimePicker");
  Date_e = named(new QDateEdit, "Date_e", "TDateTimePicker");
  for (QDateEdit* d : {Date_a, Date_e}) {
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
    gorvo::platform::select_section_on_click(*d);
  }
  RadioGroup1 = named(new QGroupBox(QStringLiteral("time intervall")), "RadioGroup1", "TRadioGroup");
  auto* radios = new QVBoxLayout(RadioGroup1);
  int n = 0;
  // The order must match request_interval, because the position of the checked button is cast to
  // that type: "decades" is button 2 and has the value 2.
  for (const char* text : {"everyday", "pentades", "decades", "monthly", "yearly"}) {
    auto* r = new QRadioButton(QString::fromLatin1(text));
    r->setObjectName(QStringLiteral("RadioGroup1_%1").arg(n++));
    radios->addWidget(r);
  }
  // Possible only after the buttons exist, since the method looks them up as children of the
  // group.
  set_interval_index(0);
  CheckBox2 = named(new QCheckBox(QStringLiteral("include in dataset  ")), "CheckBox2", "TCheckBox");
  CheckBox2->setChecked(true);
  CheckBox1 = named(new QCheckBox(QStringLiteral("add to scheme")), "CheckBox1", "TCheckBox");
  Edit3 = named(new QLineEdit(QStringLiteral("tmp")), "Edit3", "TEdit");
  // The same limit to which add_to_scheme cuts the name, so the name typed is not shortened later.
  Edit3->setMaxLength(scheme_name_length);
  Button3 = button("Button3", "&add");
  Label_schemes = new QLabel(QStringLiteral("usable schemes :"));
  DBLookupComboBox2 = named(new QComboBox, "DBLookupComboBox2", "TDBLookupComboBox");
  DBGrid2 = named(new QTableView, "DBGrid2", "TDBGrid");
  DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid2->verticalHeader()->hide();
  Button10 = button("Button10", "utilize scheme");

  auto* request_form = new QFormLayout;
  request_form->addRow(QStringLiteral("property"), DBLookupComboBox1);
  request_form->addRow(QStringLiteral("depth:"), depth);
  request_form->addRow(QStringLiteral("startdate"), Date_a);
  request_form->addRow(QStringLiteral("enddate"), Date_e);
  auto* scheme_row = new QHBoxLayout;
  scheme_row->addWidget(CheckBox1);
  scheme_row->addWidget(Edit3);
  scheme_row->addWidget(Button3);
  auto* left = new QVBoxLayout;
  left->addLayout(request_form);
  left->addWidget(CheckBox2);
  left->addLayout(scheme_row);
  left->addStretch();
  auto* schemes = new QVBoxLayout;
  auto* scheme_pick = new QHBoxLayout;
  scheme_pick->addWidget(Label_schemes);
  scheme_pick->addWidget(DBLookupComboBox2, 1);
  schemes->addLayout(scheme_pick);
  schemes->addWidget(DBGrid2, 1);
  schemes->addWidget(Button10);
  auto* fresh_layout = new QHBoxLayout(fresh);
  fresh_layout->addLayout(left);
  fresh_layout->addWidget(RadioGroup1);
  fresh_layout->addLayout(schemes, 1);
  PageControl1->addTab(fresh, QStringLiteral("new data"));

  // ---- below the pages
  DBGrid1 = named(new QTableView, "DBGrid1", "TDBGrid");
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->verticalHeader()->hide();
  // Both models are made once and belong to the dialog; later calls only give them a new query.
  staging_ = new QSqlQueryModel(this);
  scheme_items_ = new QSqlQueryModel(this);
  ProgressBar1 = named(new QProgressBar, "ProgressBar1", "TProgressBar");
  ProgressBar1->hide();
  Label6 = named(new QLabel, "Label6", "TLabel");
  Button1 = button("Button1", "run &GORVO");
  Button4 = button("Button4", "&reset");
  Button5 = button("Button5", "go &back");
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Label6);
  bottom->addWidget(ProgressBar1, 1);
  for (QPushButton* b : {Button1, Button4, Button5}) bottom->addWidget(b);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1, 3);
  layout->addWidget(DBGrid1, 2);
  layout->addLayout(bottom);
  resize(980, 640);

  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
  // activated is sent for a choice by the user, not for setCurrentIndex. Code that changes the
  // selection therefore has to call the CloseUp handler itself.
  connect(DBLookupComboBox1, &QComboBox::activated, this, [this] { DBLookupComboBox1CloseUp(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(DBLookupComboBox2, &QComboBox::activated, this, [this] { DBLookupComboBox2CloseUp(); });
  connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
}

Tmw_modul::~Tmw_modul() {
  if (mw_modul == this) mw_modul = nullptr;
}

// findChildren returns the buttons in the order in which they were added, so the position is the
// interval number. With no button checked the result is 0, everyday.
int Tmw_modul::interval_index() const {
  const auto radios = RadioGroup1->findChildren<QRadioButton*>();
  for (int i = 0; i < radios.size(); ++i)
    if (radios[i]->isChecked()) return i;
  return 0;
}

void Tmw_modul::set_interval_index(int index) {
  const auto radios = RadioGroup1->findChildren<QRadioButton*>();
  // An index out of range selects the first button instead of reading past the list.
  if (index < 0 || index >= radios.size()) index = 0;
  radios[index]->setChecked(true);
}

observation_plot Tmw_modul::plot() const {
  observation_plot p;
  p.fname = f_name;
  // std::stoll throws when the text does not start with a number, so snr and utlg must be filled
  // in. Callers use plot() inside guarded.
  p.snr = std::stoll(snr);
  p.utlg = std::stoll(utlg);
  return p;
}

// ---- showing ---------------------------------------------------------------------

void Tmw_modul::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The window system sends its own show events, for example after minimising. Activating on those
  // would empty the staging table and lose the rows collected so far.
  if (event->spontaneous()) return;
  hints_at_first_show(*this);
  FormActivate();
}

void Tmw_modul::FormActivate() { activate(true); }

// Brings the dialog back to its starting state. The properties have to be loaded before
// fill_check_list, which looks up names in them, and the staging table is emptied before the grid
// is refreshed. Button4Click passes false to keep the rows of other plots.
void Tmw_modul::activate(bool empty_staging) {
  new_recs = 0;
  no_evaluation = false;
  PageControl1->setCurrentIndex(0);
  Label6->setText(q(">>" + f_name + "<<"));
  CheckListBox1->clear();
  items.clear();
  guarded([this, empty_staging] {
    load_properties();
    // Has no plot condition: a new showing starts with an empty table for all plots.
    if (empty_staging) db().exec("delete from gvo_mhdat");
    refresh_staging();
    if (!properties_.empty()) {
      DBLookupComboBox1->setCurrentIndex(0);
      // Called by hand because setCurrentIndex does not trigger it; it sets up the depth fields
      // for the first property.
      DBLookupComboBox1CloseUp();
    }
    fill_check_list();
  });
}

void Tmw_modul::load_properties() {
  properties_.clear();
  DBLookupComboBox1->clear();
  auto rows = db().query(
      "select item_ix, propname, shrtname, propunit, format, typ from GVOPROP order by propname, item_ix");
  while (rows.next()) {
    property p;
    p.item_ix = rows.as_int64("item_ix");
    p.name = rows.as_string("propname");
    p.shrtname = rows.as_string("shrtname");
    p.unit = rows.as_string("propunit");
    p.format = rows.as_string("format");
    p.typ = rows.as_string("typ");
    // The combo box and properties_ are filled in step, so one index serves both. The item_ix kept
    // as item data is what choose_property searches for. The entry is added before p is moved
    // from.
    DBLookupComboBox1->addItem(q(p.name), QVariant::fromValue(p.item_ix));
    properties_.push_back(std::move(p));
  }
}

void Tmw_modul::fill_check_list() {
  const observation_plot p = plot();
  // Offers only properties for which this plot has raw values, each once.
  auto rows = db().query("select distinct M_IX from gvo_mvdat where SNR = ? and UTLG = ? and fname = ? order by M_IX",
                         {p.snr, p.utlg, p.fname});
  while (rows.next()) {
    const long long m_ix = rows.as_int64("M_IX");
    const property* found = nullptr;
    for (const property& prop : properties_)
      if (prop.item_ix == m_ix) found = &prop;
    if (!found) {
      // The database check moves such rows away; a list that stops here
      // must not stop silently.
      std::fprintf(stderr, "gorvo: %s: property %lld of %s plot %s/%s is not in GVOPROP; list ends there\n",
                   mw_modul_caption, m_ix, f_name.c_str(), snr.c_str(), utlg.c_str());
      std::fflush(stderr);
      return;
    }
    auto* entry = new QListWidgetItem(q(found->shrtname), CheckListBox1);
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    entry->setCheckState(Qt::Unchecked);
    // Added together with the list entry, so row i of CheckListBox1 and items[i] describe the same
    // property. Button2Click and check_all depend on this.
    items.push_back({false, m_ix});
  }
  open_schemes();
}

void Tmw_modul::open_schemes(long long select_scheme) {
  DBLookupComboBox2->clear();
  auto rows = db().query("select item_ix, sname from gvo_obsch order by item_ix");
  while (rows.next()) DBLookupComboBox2->addItem(q(rows.as_string("sname")), QVariant::fromValue(rows.as_int64("item_ix")));
  // Without schemes the box and its label disappear. The item grid and its button stay hidden
  // until a scheme has been chosen.
  const bool any = DBLookupComboBox2->count() > 0;
  DBLookupComboBox2->setVisible(any);
  Label_schemes->setVisible(any);
  DBGrid2->hide();
  Button10->hide();
  // A negative number selects nothing. Otherwise the scheme is found by its item_ix, and its items
  // are shown through the handler, since setting the index does not call it.
  if (select_scheme >= 0) {
    const int i = DBLookupComboBox2->findData(QVariant::fromValue(select_scheme));
    if (i >= 0) {
      DBLookupComboBox2->setCurrentIndex(i);
      DBLookupComboBox2CloseUp();
    }
  }
}

void Tmw_modul::refresh_staging() {
  const observation_plot p = plot();
  // The left join keeps staging rows whose property is no longer in GVOPROP; they appear without a
  // property name. The bound plot limits the grid, although the table may hold rows of other
  // plots.
  set_bound_query(*staging_,
                  QStringLiteral("select m.SNR as snr, strftime('%d.%m.%Y', m.DATUM) as datum, m.S0 as \"from depth\","
                                 " m.S1 as \"to depth\", m.KORREKTUR as adaptation, p.shrtname as property"
                                 " from gvo_mhdat m left join GVOPROP p on p.item_ix = m.M_IX"
                                 " where m.SNR = ? and m.UTLG = ? and m.fname = ?"
                                 " order by m.SNR * 10 + m.UTLG, m.DATUM, m.M_IX"),
                  {p.snr, p.utlg, q(p.fname)});
  DBGrid1->setModel(staging_);
}

// ---- "existing data" ----------------------------------------------------------------

void Tmw_modul::set_greyed(QListWidgetItem* entry) {
  // Checked and locked: these values are in the staging rows already.
  entry->setCheckState(Qt::Checked);
  entry->setFlags(entry->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
}

void Tmw_modul::Button2Click() {
  guarded([this] {
    const observation_plot p = plot();
    wait_cursor wait;
    int skipped = 0;
    for (int i = 0; i < CheckListBox1->count() && i < static_cast<int>(items.size()); ++i) {
      QListWidgetItem* entry = CheckListBox1->item(i);
      // Entries staged earlier are still checked, so the selected flag is what prevents them from
      // being staged a second time.
      if (entry->checkState() != Qt::Checked || items[i].selected) continue;
      // Each property is committed on its own. If a later one fails, the earlier ones stay staged
      // and locked, while the failed one keeps its check mark and can be tried again.
      skipped += use_for_run(db(), p, items[i].a_ix, fda_start).skipped;
      set_greyed(entry);
      items[i].selected = true;
    }
    refresh_staging();
    // Groups that differ only in their correction mark share one key.
    if (skipped > 0) platform::show_message("WARNING", skipped_text(skipped));
  });
}

// how is 0 for all, 1 for none, and another value inverts each entry. Locked entries are passed
// over, because their values are already staged and clearing the mark would not remove them.
void Tmw_modul::check_all(int how) {
  for (int i = 0; i < CheckListBox1->count() && i < static_cast<int>(items.size()); ++i) {
    if (items[i].selected) continue;
    QListWidgetItem* entry = CheckListBox1->item(i);
    const bool on = how == 0 ? true : how == 1 ? false : entry->checkState() != Qt::Checked;
    entry->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
}

void Tmw_modul::Button6Click() { check_all(0); }
void Tmw_modul::Button7Click() { check_all(1); }
void Tmw_modul::Button8Click() { check_all(2); }

// ---- "new data" -------------------------------------------------------------------

void Tmw_modul::DBLookupComboBox1CloseUp() {
  // A selection outside the list falls back to the first property; with no properties loaded
  // nothing changes.
  int i = DBLookupComboBox1->currentIndex();
  if (i < 0 || i >= static_cast<int>(properties_.size())) {
    if (properties_.empty()) return;
    DBLookupComboBox1->setCurrentIndex(0);
    i = 0;
  }
  const property& prop = properties_[i];
  const bool p = depth_range_format(prop.format);
  // Type "fx" has a single depth, so only Edit2 is shown and depth_values copies its text to
  // Edit1. Other types show both fields when the format is a depth range; if not, the fields are
  // hidden and hold -99, the value for no depth.
  if (prop.typ == "fx") {
    one_layer = true;
    Edit1->hide();
    Label_dash->hide();
    Edit2->show();
  } else {
    one_layer = false;
    for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Label_dash, Edit2}) w->setVisible(p);
    // Replaces whatever was typed before, so depths have to be entered after the property has been
    // chosen.
    Edit1->setText(p ? QStringLiteral("0") : QStringLiteral("-99"));
    Edit2->setText(p ? QStringLiteral("3") : QStringLiteral("-99"));
  }
}

// Returns false and keeps the selection when the property is not in the list.
bool Tmw_modul::choose_property(long long m_ix) {
  const int i = DBLookupComboBox1->findData(QVariant::fromValue(m_ix));
  if (i < 0) return false;
  DBLookupComboBox1->setCurrentIndex(i);
  DBLookupComboBox1CloseUp();
  return true;
}

bool Tmw_modul::depth_values(long long& s0, long long& s1) {
  // With one depth, a 4 in Edit2 gives s0 = s1 = 4. The hidden Edit1 would otherwise still hold an
  // older text.
  if (one_layer) Edit1->setText(Edit2->text());
  for (QLineEdit* e : {Edit1, Edit2}) {
    const std::string text = s(e->text().trimmed());
    const std::optional<int> v = int_of_text(text);
    // The first field that is not an integer is reported and ends the check. The caller must not
    // use s0 or s1 after a false result.
    if (!v) {
      platform::show_message(mw_modul_caption, "'" + text + "' is not a valid integer value");
      return false;
    }
    (e == Edit1 ? s0 : s1) = *v;
  }
  return true;
}

void Tmw_modul::import_dataset() {
  // With "include in dataset" off nothing is staged, but Button3Click can still add the request to
  // a scheme.
  if (!CheckBox2->isChecked()) return;
  long long s0 = 0, s1 = 0;
  if (!depth_values(s0, s1)) return;
  const int i = DBLookupComboBox1->currentIndex();
  if (i < 0 || i >= static_cast<int>(properties_.size())) return;
  // Counts requests, not rows. Button1Click needs to know only whether there was one.
  ++new_recs;
  const auto interval = static_cast<request_interval>(interval_index());
  const std::vector<QDate> dates = request_dates(interval, Date_a->date(), Date_e->date());
  wait_cursor wait;
  // The upper limit is at least 1, because a Qt progress bar with the range 0 to 0 shows a busy
  // indicator. Equal dates would give that range.
  ProgressBar1->setRange(0, std::max<qint64>(1, Date_a->date().daysTo(Date_e->date())));
  ProgressBar1->setValue(0);
  ProgressBar1->show();
  // Hides the bar on every way out, also when add_requests throws.
  struct hide_bar {
    QProgressBar* bar;
    ~hide_bar() { bar->hide(); }
  } hide{ProgressBar1};
  const staging_count done = add_requests(db(), plot(), properties_[i].item_ix, s0, s1, dates);
  // The nominal step can exceed the real days. Monthly from 1 January to 31 March of a common year
  // gives 4 dates, so 4 * 30 = 120, capped at the range of 89.
  ProgressBar1->setValue(std::min<int>(ProgressBar1->maximum(), static_cast<int>(dates.size()) * progress_step(interval)));
  refresh_staging();
  if (done.skipped > 0) platform::show_message("WARNING", skipped_text(done.skipped));
}

void Tmw_modul::Button3Click() {
  guarded([this] {
    // The request is staged and committed before the scheme is touched, so an error while saving
    // the scheme does not take the rows back.
    import_dataset();
    if (!CheckBox1->isChecked()) return;
    long long s0 = 0, s1 = 0;
    if (!depth_values(s0, s1)) return;
    const int i = DBLookupComboBox1->currentIndex();
    if (i < 0 || i >= static_cast<int>(properties_.size())) return;
    scheme_item item;
    item.interval = static_cast<request_interval>(interval_index());
    item.m_ix = properties_[i].item_ix;
    item.s0 = s0;
    item.s1 = s1;
    item.start = Date_a->date();
    item.end = Date_e->date();
    // The returned number makes the refilled list select this scheme, so its items, including the
    // new one, are shown at once.
    open_schemes(add_to_scheme(db(), s(Edit3->text()), item));
  });
}

void Tmw_modul::DBLookupComboBox2CloseUp() {
  guarded([this] {
    const QVariant scheme = DBLookupComboBox2->currentData();
    // An empty scheme list has no current data, so there is nothing to show.
    if (!scheme.isValid()) return;
    // The inner join lists only items whose property is still in GVOPROP, the same ones that
    // Button10Click can request.
    set_bound_query(*scheme_items_,
                    QStringLiteral("select p.shrtname as property, i.intervall as intv, i.s0, i.s1,"
                                   " strftime('%d.%m.%Y', i.start) as \"start date\","
                                   " strftime('%d.%m.%Y', i.enddat) as \"end date\", i.item_ix"
                                   " from gvo_obslt i inner join GVOPROP p on i.m_ix = p.item_ix"
                                   " where i.sch_ix = ? order by i.item_ix"),
                    {scheme});
    DBGrid2->setModel(scheme_items_);
    DBGrid2->show();
    Button10->show();
  });
}

void Tmw_modul::Button10Click() {
  guarded([this] {
    const QVariant scheme = DBLookupComboBox2->currentData();
    if (!scheme.isValid()) return;
    CheckBox1->setChecked(false);
    // Needed because import_dataset returns at once when this box is off. Both boxes keep these
    // settings afterwards.
    CheckBox2->setChecked(true);
    // Each item is put into the input fields and staged by import_dataset, as if the user had
    // entered it. The fields therefore show the last item at the end.
    for (const scheme_item& item : scheme_items(db(), scheme.toLongLong())) {
      Date_a->setDate(item.start);
      Date_e->setDate(item.end);
      set_interval_index(static_cast<int>(item.interval));
      // Each item's own property decides whether it has one depth only; an
      // item whose property has left the catalogue requests nothing.
      if (!choose_property(item.m_ix)) continue;
      // The depths are set after choose_property, whose handler would overwrite them with its
      // defaults. For a property with one depth, s1 is used for both.
      Edit1->setText(QString::number(item.s0));
      Edit2->setText(QString::number(item.s1));
      import_dataset();
    }
  });
}

// ---- the buttons below ----------------------------------------------------------------

void Tmw_modul::Button4Click() {
  // Deletes the rows of this plot and then activates again, which unlocks the greyed entries,
  // because the list is rebuilt and new_recs starts at 0.
  guarded([this] {
    reset_staging(db(), plot());
    refresh_staging();
  });
  // Staging rows of other plots stay.
  activate(false);
}

void Tmw_modul::Button1Click() {
  call_gorvo = true;
  bool handed = false;
  guarded([this, &handed] {
    // True only when nothing was requested and the plot has no raw values. A single request, or
    // any raw value in gvo_mvdat, makes it false, even if that value was not staged.
    no_evaluation = new_recs == 0 && !has_raw_values(db(), plot());
    hand_over_to_run(db());
    // Reached only when the hand-over has returned without an exception. Otherwise the flags are
    // taken back and the dialog stays open for another try.
    handed = true;
  });
  if (!handed) {
    // Nothing of the staging rows reached the run's table.
    call_gorvo = false;
    no_evaluation = false;
    return;
  }
  accept();
}

void Tmw_modul::Button5Click() {
  // Staged rows are not deleted here; the next showing empties the table.
  call_gorvo = false;
  reject();
}

void Tmw_modul::done(int result) {
  // accept and reject both pass through here. The list and items are cleared together, so their
  // positions cannot drift apart.
  CheckListBox1->clear();
  items.clear();
  QDialog::done(result);
}

Tmw_modul& observation_window() {
  // Made on first use and reused afterwards; the destructor clears the pointer, so a new dialog is
  // built if the old one was deleted.
  if (!mw_modul) mw_modul = new Tmw_modul(workbench_windows().main_window());
  return *mw_modul;
}
