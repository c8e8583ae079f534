/*
 * Lists the management measures of the active plot and inserts, overwrites or deletes them through
 * one edit group. The rows come from data_module().mas_sql, which reopen() queries anew; a change
 * of the current row runs row_changed(), which copies that record into the boxes. updateClick()
 * gathers the boxes into a management_entry, passes it to insert_measure or overwrite_measure and
 * reopens the listing after a write. Whether the second value counts as typed is held in
 * owner_.wert2changed, shared by the box handlers, row_changed() and updateClick(). plot_chosen()
 * fills the action list that row_changed() searches, so it has to come before the first listing.
 */
#include "workbench/management_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "frame/model_utils.h"
#include "platform/date_box.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/widget_naming.h"
#include "widgets/table_grid.h"
#include "widgets/window_guard.h"
#include "workbench/main_window.h"
#include "workbench/management_records.h"
#include "workbench/plot_workbench.h"
#include "workbench/plot_workbench_data.h"

namespace platform = gorvo::platform;

// Starts empty. Calling an empty std::function throws std::bad_function_call, so
// change_attributesClick tests it first.
std::function<void(long long management_key)> change_attributes_hook;

namespace {


// Cuts the text to its first ten characters, so a value with a time part still parses:
// "2003-04-15T00:00:00" is read as "2003-04-15". Null or malformed text gives an invalid QDate.
QDate date_of_iso(const QVariant& v) { return QDate::fromString(v.toString().left(10), Qt::ISODate); }

// The kind of `items` whose records are subjects of an action code.
int subject_filter(int macode) {
  // subject_kind is asked just for the codes named here. Any other code, including the -1 that
  // current_code() gives without a selection, gets -99, and filter_subjects then looks for items
  // with that objekt.
  switch (macode) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
    case 9: case 10: case 11: case 12: case 21: case 22: case 23:
      return subject_kind(macode);
    default:
      return -99;
  }
}

// True for the codes whose second value is shown but cannot be typed. Code 4, for example, has the
// label "NH4-amount (%)=" over a disabled box, while code 1 leaves the box open for typing.
bool second_value_disabled(int macode) {
  switch (macode) {
    case 0: case 4: case 5: case 6: case 7: case 8: case 10: case 11:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Creates the controls, lays them out and connects the signals last, so that setup calls such as
// ma_insert->setChecked(true) run none of the handlers. The tab keeps a reference to owner, which
// therefore has to outlive it.
management_tab::management_tab(Trange_select& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
  named(this, "TabSheet_management", "TTabSheet");

  mas_grid = named(new QTableView(this), "mas_grid", "TDBGrid");
  // Row numbers of this model are used directly as row numbers of mas_sql, for instance to read
  // KEY before an overwrite or delete. Sorting or filtering between the two would address the
  // wrong record.
  grid_model_ = new picked_columns_model(data_module().mas_sql,
                                         {{"DATUM", "DATE"},
                                          {"AKTION", "ACTION"},
                                          {"SUBJEKT", "SUBJECT"},
                                          {"ORIGWERT", "INTENSITY"},
                                          {"UNIT", "UNIT"}},
                                         this);
  set_up_grid(*mas_grid, *grid_model_, [this] { delete_recordClick(); });

  auto* event_box = named(new QGroupBox("Management Event", this), "GroupBox_event", "TGroupBox");
  ma_date = named(new QDateEdit(event_box), "ma_date", "TDateTimePicker");
  ma_date->setDisplayFormat("dd.MM.yyyy");
  ma_date->setCalendarPopup(true);
  platform::select_section_on_click(*ma_date);
  gvoactions = named(new QComboBox(event_box), "gvoactions", "TComboBox");
  itemselect = named(new QComboBox(event_box), "itemselect", "TComboBox");
  itemselect->setMinimumContentsLength(25);
  Edit1 = named(new QLineEdit(event_box), "Edit1", "TEdit");
  Label2 = named(new QLabel(event_box), "Label2", "TLabel");
  Label4 = named(new QLabel(event_box), "Label4", "TLabel");
  Edit2 = named(new QLineEdit(event_box), "Edit2", "TEdit");
  Label3 = named(new QLabel("N-uptake (kg/ha)=", event_box), "Label3", "TLabel");
  Label26 = named(new QLabel("non default", event_box), "Label26", "TLabel");
  Label26->hide();
  // The two radio buttons exclude each other because they share the parent event_box; giving one
  // of them another parent would let both be checked.
  ma_insert = named(new QRadioButton("Insert Record", event_box), "ma_insert", "TRadioButton");
  ma_overwrite = named(new QRadioButton("Overwrite Record", event_box), "ma_overwrite", "TRadioButton");
  update = named(new QPushButton("insert", event_box), "update", "TButton");
  ma_delete = named(new QPushButton("delete record", event_box), "ma_delete", "TButton");
  change_attributes = named(new QPushButton("change attributes", event_box), "change_attributes", "TButton");
  change_attributes->hide();
  ma_print = named(new QPushButton("print ", this), "ma_print", "TButton");
  ma_insert->setChecked(true);

  auto* form = new QGridLayout(event_box);
  form->addWidget(new QLabel("date", event_box), 0, 0);
  form->addWidget(ma_date, 0, 1);
  form->addWidget(new QLabel("action", event_box), 0, 2);
  form->addWidget(gvoactions, 0, 3);
  form->addWidget(new QLabel("subject", event_box), 0, 4);
  form->addWidget(itemselect, 0, 5, 1, 2);
  form->addWidget(new QLabel("intensity", event_box), 1, 0);
  form->addWidget(Edit1, 1, 1);
  form->addWidget(Label2, 1, 2);
  form->addWidget(Label4, 1, 3);
  form->addWidget(Label3, 1, 4);
  form->addWidget(Edit2, 1, 5);
  form->addWidget(Label26, 1, 6);
  auto* buttons = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{ma_insert, ma_overwrite, update, ma_delete, change_attributes})
    buttons->addWidget(w);
  buttons->addStretch(1);
  form->addLayout(buttons, 2, 0, 1, 7);
  form->setColumnStretch(5, 1);

  // Texts, object names and the kinds array share one index, and reopen() passes the ticks to
  // open_management under the same index. A change of order here has to be made in all of them, or
  // a box filters another kind.
  static const char* const kind_texts[] = {"min.frt.", "tillage", "org.am.", "irrigtn.", "pest.am.", "grazing", "crops"};
  static const char* const kind_names[] = {"kind_minfrt", "kind_tillage", "kind_orgam", "kind_irrigtn",
                                           "kind_pestam", "kind_grazing", "kind_crops"};
  auto* side = new QVBoxLayout;
  for (size_t i = 0; i < kinds.size(); ++i) {
    kinds[i] = named(new QCheckBox(kind_texts[i], this), kind_names[i], "TCheckBox");
    kinds[i]->setChecked(true);
    side->addWidget(kinds[i]);
    // clicked comes from the user and not from setChecked, so ticking the boxes during setup
    // starts no query.
    connect(kinds[i], &QCheckBox::clicked, this, [this] { reopen(current_row()); });
  }
  side->addStretch(1);
  side->addWidget(ma_print);

  auto* top = new QGridLayout(this);
  top->addWidget(mas_grid, 0, 0);
  top->addLayout(side, 0, 1);
  top->addWidget(event_box, 1, 0, 1, 2);
  top->setRowStretch(0, 1);
  top->setColumnStretch(0, 1);

  // setModel gives a view a new selection model, so this connection has to be made after the grid
  // has its model and would be lost if the model were set again.
  connect(mas_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) { row_changed(current.row()); });
  connect(mas_grid, &QTableView::clicked, this, [this](const QModelIndex& index) {
    if (index.column() == grid_model_->column_of("ORIGWERT")) Edit1->setFocus();
  });
  // activated is sent when the user picks an entry, not on setCurrentIndex. row_changed() can
  // therefore fill both combo boxes without action_chosen() or subject_chosen() overwriting the
  // intensity it has just loaded.
  connect(gvoactions, &QComboBox::activated, this, [this] { action_chosen(); });
  connect(itemselect, &QComboBox::activated, this, [this] { subject_chosen(); });
  // A new intensity makes a typed second value obsolete: the box goes back to "?", the mark for
  // not typed, and the flag is dropped. textEdited is not sent by setText, so neither this line's
  // "?" nor the filling from a row counts as typing.
  connect(Edit1, &QLineEdit::textEdited, this, [this] {
    Edit2->setText("?");
    owner_.wert2changed = false;
    Label26->hide();
  });
  connect(Edit2, &QLineEdit::textEdited, this, [this] {
    owner_.wert2changed = true;
    Label26->show();
  });
  connect(ma_insert, &QRadioButton::toggled, this, [this](bool on) { update->setText(on ? "insert" : "update"); });
  connect(update, &QPushButton::clicked, this, [this] { updateClick(); });
  connect(ma_delete, &QPushButton::clicked, this, [this] { delete_recordClick(); });
  connect(ma_print, &QPushButton::clicked, this, [this] { printClick(); });
  connect(change_attributes, &QPushButton::clicked, this, [this] { change_attributesClick(); });
}

int management_tab::current_row() const { return grid_row(*mas_grid); }

void management_tab::select_row(int row) { select_grid_row(*mas_grid, row); }

// No selection is -1 and not 0, because 0 is an action code of its own.
int management_tab::current_code() const {
  return gvoactions->currentIndex() < 0 ? -1 : gvoactions->currentData().toInt();
}

void management_tab::set_radio(bool overwrite) { set_record_mode(*ma_insert, *ma_overwrite, *update, overwrite); }

// Rebuilds the list and chooses the former action again by its code, since its position may have
// changed. A code that is no longer listed makes findData return -1, which leaves the box without
// a selection.
void management_tab::fill_actions() {
  QSignalBlocker quiet(gvoactions);
  const int code = current_code();
  gvoactions->clear();
  const query_rows_model& actions = data_module().Aktionen;
  for (int row = 0; row < actions.rowCount(); ++row) {
    const QSqlRecord r = actions.record(row);
    gvoactions->addItem(r.value("ACTION").toString(), r.value("ACTION_ID").toInt());
  }
  gvoactions->setCurrentIndex(gvoactions->findData(code));
}

// Leaves no subject selected. The callers choose one afterwards: row_changed() by the record's
// WERT1, action_chosen() by item 1.
void management_tab::filter_subjects(int macode) {
  QSignalBlocker quiet(itemselect);
  itemselect->clear();
  const int kind = subject_filter(macode);
  const query_rows_model& items = data_module().items;
  for (int row = 0; row < items.rowCount(); ++row) {
    const QSqlRecord r = items.record(row);
    if (r.value("objekt").toInt() == kind) itemselect->addItem(r.value("item").toString(), r.value("item_ix").toLongLong());
  }
  itemselect->setCurrentIndex(-1);
}

// Sets the label and the enabled state of the second value together. A code outside the switch
// keeps the label that was there before and has its box enabled.
void management_tab::set_second_value_box(int macode, bool from_row) {
  switch (macode) {
    case 0:
    case 5: Label3->setText("lower calc. layer"); break;
    case 1:
    case 2:
    case 9:
    case 12: Label3->setText("N-uptake (kg/ha)="); break;
    // Both spellings are the program's own: the row's and the action's.
    case 3: Label3->setText(from_row ? "C-Input (kg/ha)=" : "C-input (kg/ha)="); break;
    case 4: Label3->setText("NH4-amount (%)="); break;
    case 6:
    case 7:
    case 8:
    case 10:
    case 11: Label3->setText(""); break;
    case 21:
    case 22:
    case 23: Label3->setText("xxx="); break;
    default: break;
  }
  Edit2->setEnabled(!second_value_disabled(macode));
}

// Takes the first action with this code; when there is none, both labels are emptied so that the
// unit and default of the former action do not stay.
void management_tab::show_action_texts(int macode) {
  const query_rows_model& actions = data_module().Aktionen;
  for (int row = 0; row < actions.rowCount(); ++row) {
    const QSqlRecord r = actions.record(row);
    if (r.value("ACTION_ID").toInt() != macode) continue;
    Label2->setText(r.value("UNIT_INTENSITY").toString());
    Label4->setText(box_text(r.value("DEF_INTENSITY")));
    return;
  }
  Label2->clear();
  Label4->clear();
}

// The button needs two things at once: a current row whose SUBJEKT contains '#', and action 3 in
// the combo box. The code is taken from the box, not from the row, so choosing another action
// hides the button before anything is saved.
void management_tab::show_change_attributes() {
  const int row = current_row();
  const bool sample = row >= 0 && data_module().mas_sql.value(row, "SUBJEKT").toString().contains('#');
  change_attributes->setVisible(sample && current_code() == 3);
}

// The actions are filled before the listing opens, because showing a row makes row_changed() look
// up its code among them. An empty listing has nothing to overwrite, so the mode goes to insert.
void management_tab::plot_chosen() {
  fill_actions();
  reopen(0);
  if (grid_model_->rowCount() == 0) set_radio(false);
}

void management_tab::reopen(int row) {
  if (!owner_.a_gvo_item) return;
  management_kinds checked{};
  for (size_t i = 0; i < kinds.size(); ++i) checked[i] = kinds[i]->isChecked();
  run_guarded(management_caption, [&] {
    data_module().open_management(owner_.gvo_db, owner_.a_gvo_item->snr, owner_.a_gvo_item->utlg, checked);
  });
  // The grid is positioned after the query. The button is then checked separately, because an
  // empty listing gives row_changed() no valid row and the button would keep its former state.
  show_listing_at(*mas_grid, row);
  show_change_attributes();
}

// Rows outside the listing are ignored, such as the -1 of an invalid index when nothing is
// current. A valid row also switches the edit group to overwrite.
void management_tab::row_changed(int row) {
  const calc_query_model& listing = data_module().mas_sql;
  if (row < 0 || row >= listing.rowCount()) return;
  const QSqlRecord r = listing.record(row);
  const int code = r.value("MACODE").toInt();
  set_radio(true);
  {
    QSignalBlocker a(gvoactions), b(itemselect);
    gvoactions->setCurrentIndex(gvoactions->findData(code));
    ma_date->setDate(date_of_iso(r.value("DATUM")));
    Edit1->setText(box_text(r.value("ORIGWERT")));
    Edit2->setText(box_text(r.value("WERT2")));
    show_action_texts(code);
    Edit2->setEnabled(true);
    // filter_subjects empties the box, so it has to run before the subject is looked up by WERT1.
    // A record with MACODE 3 and WERT1 7 first lists the subjects of action 3 and then selects the
    // one whose item_ix is 7, or none if it is not among them.
    filter_subjects(code);
    set_second_value_box(code, true);
    itemselect->setCurrentIndex(itemselect->findData(r.value("WERT1").toLongLong()));
  }
  // REIN "J" records that the second value was typed. Restoring the flag lets an overwrite keep
  // that value as typed, unless the user edits the intensity first.
  owner_.wert2changed = r.value("REIN").toString().trimmed().compare("J", Qt::CaseInsensitive) == 0;
  Label26->setVisible(owner_.wert2changed);
  show_change_attributes();
}

// Fills the boxes for an action picked by the user. Code 22, for example, sets the intensity to
// -99 and the second label to "xxx="; item 1 is then preselected if the action has such a subject.
void management_tab::action_chosen() {
  const int code = current_code();
  Edit2->setEnabled(true);
  filter_subjects(code);
  set_second_value_box(code, false);
  if (code >= 21 && code <= 23) Edit1->setText("-99");
  show_action_texts(code);
  itemselect->setCurrentIndex(itemselect->findData(1LL));
  show_change_attributes();
}

// An intensity belongs to the subject it was entered for, so a new subject empties it; under codes
// 21 and 22 the box keeps its content.
void management_tab::subject_chosen() {
  const int code = current_code();
  if (code != 21 && code != 22) Edit1->clear();
  show_change_attributes();
}

void management_tab::updateClick() {
  if (!owner_.a_gvo_item) return;
  // Mode and row are read before the write, because reopening the listing runs row_changed(),
  // which changes the mode.
  const bool overwrite = ma_overwrite->isChecked();
  const int row = current_row();
  if (overwrite && row < 0) {
    platform::show_message(management_caption, no_measure_text);
    return;
  }
  if (gvoactions->currentIndex() < 0) {
    platform::show_message(management_caption, "no action selected");
    return;
  }
  management_entry e;
  e.date_iso = ma_date->date().toString(Qt::ISODate).toStdString();
  e.macode = current_code();
  // Without a chosen subject the entry carries 0 as its item_ix.
  e.wert1 = itemselect->currentIndex() < 0 ? 0 : itemselect->currentData().toLongLong();
  e.intensity_text = Edit1->text().toStdString();
  e.wert2_text = Edit2->text().toStdString();
  e.wert2changed = owner_.wert2changed;

  // A refusal comes back as text, a database error as an exception. written becomes true just when
  // the call returned without a message, so in both other cases the function ends below and the
  // typed boxes stay as they are.
  std::optional<std::string> refused;
  bool written = false;
  run_guarded(management_caption, [&] {
    const platform::connection db = platform::main_db();
    if (overwrite)
      refused = overwrite_measure(db, data_module().mas_sql.value(row, "KEY").toLongLong(), e);
    else
      refused = insert_measure(db, owner_.gvo_db, owner_.a_gvo_item->snr, owner_.a_gvo_item->utlg, e);
    written = !refused;
  });
  if (refused) platform::show_message(management_caption, *refused);
  if (!written) return;
  owner_.wert2changed = false;
  Label26->hide();
  // An insert into an empty listing has row -1 and reopens on row 0. The mode is set again
  // afterwards, so that several records can be inserted one after another.
  reopen(row < 0 ? 0 : row);
  set_radio(overwrite);
}

// The key is read before the delete, as the row number means another record once the listing is
// reopened. Staying on the same number leads to the record that followed the deleted one, if there
// was one.
void management_tab::delete_recordClick() {
  const int row = current_row();
  if (row < 0) return;
  const long long key = data_module().mas_sql.value(row, "KEY").toLongLong();
  run_guarded(management_caption, [key] { delete_measure(platform::main_db(), key); });
  reopen(row);
}

void management_tab::printClick() {
  run_guarded(management_caption, [] { data_module().preview_management_report(); });
}

// The window behind the hook gets the KEY and not the row number, so it does not depend on the
// order of the listing.
void management_tab::change_attributesClick() {
  const int row = current_row();
  if (row < 0) return;
  if (!change_attributes_hook) {
    platform::show_message(management_caption, not_available_text);
    return;
  }
  change_attributes_hook(data_module().mas_sql.value(row, "KEY").toLongLong());
}
