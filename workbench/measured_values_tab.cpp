/*
 * Lists the measured values of the active plot, or of one patch of it, and inserts, overwrites or
 * deletes them. from_patch() decides the table throughout: gvo_mgdat addressed by rowid, or
 * gvo_mvdat addressed by key. plot_chosen() sets the patch, fills the classes and properties and
 * opens the listing; a change of the current row then runs row_changed(), which loads the record
 * into the boxes, and mwupdtClick() checks and writes them. Both property boxes show the one model
 * property_list, so an index means the same property in each, and only_mix_ can narrow the listing
 * to a single property.
 */
#include "workbench/measured_values_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "frame/model_utils.h"
#include "platform/date_box.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/widget_naming.h"
#include "widgets/table_grid.h"
#include "widgets/window_guard.h"
#include "workbench/main_window.h"
#include "workbench/plot_workbench.h"

namespace platform = gorvo::platform;

namespace {

// A box's number with "," or "." as the separator; nothing when it is none.
std::optional<double> box_number(const QLineEdit& box) {
  // Text that parses to an infinity or to "not a number" is refused like any other bad input, so
  // that just finite values reach the database.
  std::optional<double> v = real_of_text(trimmed(box.text().toStdString()), true);
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

// The two property queries return the same column names, with the constant 0 as the class here, so
// class_filter_changed() can read either result in the same way.
const char* const all_properties_sql =
    " select item_ix  ,propname as Merkmal, shrtname as Bezeichnung, adptbl, propunit , 0 as KLASSE from gvoprop "
    "order by propname ";
// gvocl2pr links classes to properties. The single parameter is the class id, and properties
// without a link to that class are left out.
const char* const class_properties_sql =
    " SELECT GVOPROP.item_ix, GVOPROP.propname as merkmal, GVOPROP.shrtname as bezeichnung, "
    " GVOPROP.propunit, GVOPROP.adptbl, gvoprclass.item_ix as klasse "
    " FROM GVOPROP INNER JOIN (gvoprclass INNER JOIN gvocl2pr ON "
    " gvoprclass.item_ix = gvocl2pr.class_item) ON GVOPROP.item_ix = gvocl2pr.prop_item "
    " WHERE gvoprclass.item_ix=? order by GVOPROP.propname";

}  // namespace

// The signals are connected after the controls are built and checked, so the setup runs no
// handler. owner is kept by reference and has to outlive the tab.
measured_values_tab::measured_values_tab(Trange_select& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
  named(this, "TabSheet_values", "TTabSheet");

  mw_grid = named(new QTableView(this), "mw_grid", "TDBGrid");
  // The grid's row numbers are used directly to read M_IX and key from messwerte, so the two must
  // stay in the same order.
  grid_model_ = new picked_columns_model(data_module().messwerte,
                                         {{"DATUM", "DATUM"},
                                          {"prop", "PROPERTY"},
                                          {"S0", "TOP"},
                                          {"S1", "BOTTOM"},
                                          {"m_WERT", "VALUE"},
                                          {"unit", "UNIT"},
                                          {"KORREKTUR", "ADAPT"}},
                                         this);
  set_up_grid(*mw_grid, *grid_model_, [this] { delete_recordClick(); });
  mw_grid->setContextMenuPolicy(Qt::CustomContextMenu);
  mw_menu = named(new QMenu(this), "mw_menu", "TPopupMenu");
  // The text of this menu entry is also its state: toggle_property_filter() compares it to decide
  // what a click does. Changing the text elsewhere changes the behaviour.
  property_only = named(mw_menu->addAction(show_all_properties_text), "property_only", "TMenuItem");

  auto* edit = named(new QGroupBox(this), "GroupBox_values", "TGroupBox");
  lcb_merkmal = named(new QComboBox(edit), "lcb_merkmal", "TComboBox");
  lcb_merkmal->setMinimumContentsLength(20);
  lcb_item = named(new QComboBox(edit), "lcb_item", "TComboBox");
  mw_unit = named(new QLabel(edit), "mw_unit", "TLabel");
  mw_date = named(new QDateEdit(edit), "mw_date", "TDateTimePicker");
  mw_date->setDisplayFormat("dd.MM.yyyy");
  mw_date->setCalendarPopup(true);
  platform::select_section_on_click(*mw_date);
  s0 = named(new QLineEdit(edit), "s0", "TEdit");
  s1 = named(new QLineEdit(edit), "s1", "TEdit");
  mwert = named(new QLineEdit(edit), "mwert", "TEdit");
  for (QLineEdit* box : {s0, s1}) box->setMaximumWidth(60);
  m_adapt = named(new QCheckBox("model adaptation", edit), "m_adapt", "TCheckBox");
  mw_insert = named(new QRadioButton("Insert Record", edit), "mw_insert", "TRadioButton");
  mw_overwrite = named(new QRadioButton("Overwrite Record", edit), "mw_overwrite", "TRadioButton");
  mw_insert->setChecked(true);
  mwupdt = named(new QPushButton("insert", edit), "mwupdt", "TButton");
  mw_delete = named(new QPushButton("delete record", edit), "mw_delete", "TButton");
  start_evaluation = named(new QPushButton("start evaluation", edit), "start_evaluation", "TButton");
  connect(start_evaluation, &QPushButton::clicked, this, [this] { owner_.start_evaluation(); });
  klasse = named(new QComboBox(this), "klasse", "TComboBox");
  filtered = named(new QCheckBox("filtered", this), "filtered", "TCheckBox");
  mw_print = named(new QPushButton("print", this), "mw_print", "TButton");

  auto* form = new QGridLayout(edit);
  form->addWidget(new QLabel("property", edit), 0, 0);
  form->addWidget(lcb_merkmal, 0, 1);
  form->addWidget(lcb_item, 0, 2);
  form->addWidget(mw_unit, 0, 3);
  form->addWidget(new QLabel("sampling date", edit), 1, 0);
  form->addWidget(mw_date, 1, 1);
  auto* depth = new QHBoxLayout;
  depth->addWidget(new QLabel("sampling depth", edit));
  depth->addWidget(s0);
  depth->addWidget(new QLabel("-", edit));
  depth->addWidget(s1);
  depth->addWidget(new QLabel("dm", edit));
  depth->addStretch(1);
  form->addLayout(depth, 1, 2, 1, 2);
  form->addWidget(new QLabel("value", edit), 2, 0);
  form->addWidget(mwert, 2, 1);
  form->addWidget(m_adapt, 2, 2);
  auto* buttons = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{mw_insert, mw_overwrite, mwupdt, mw_delete, start_evaluation})
    buttons->addWidget(w);
  buttons->addStretch(1);
  form->addLayout(buttons, 3, 0, 1, 4);
  form->setColumnStretch(1, 1);

  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel("class", this));
  side->addWidget(klasse);
  side->addWidget(filtered);
  side->addStretch(1);
  side->addWidget(mw_print);

  auto* top = new QGridLayout(this);
  top->addWidget(mw_grid, 0, 0);
  top->addLayout(side, 0, 1);
  top->addWidget(edit, 1, 0, 1, 2);
  top->setRowStretch(0, 1);
  top->setColumnStretch(0, 1);

  lcb_merkmal->setModel(&property_list);
  lcb_item->setModel(&property_list);

  connect(mw_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) { row_changed(current.row()); });
  // A scroll area reports the position of a menu request in viewport coordinates, hence the
  // mapping through viewport() and not through the grid, which would shift the menu by the header.
  connect(mw_grid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { mw_menu->popup(mw_grid->viewport()->mapToGlobal(at)); });
  connect(property_only, &QAction::triggered, this, [this] { toggle_property_filter(); });
  // currentIndexChanged also reports changes made by code, so the unit and the adaptation box
  // follow when row_changed() selects a property. The item box is set to the same index here; a
  // choice in the item box goes through lcb_merkmal and so arrives here as well.
  connect(lcb_merkmal, &QComboBox::currentIndexChanged, this, [this](int i) {
    {
      QSignalBlocker quiet(lcb_item);
      lcb_item->setCurrentIndex(i);
    }
    property_changed(i);
  });
  connect(lcb_item, &QComboBox::activated, this, [this](int i) { lcb_merkmal->setCurrentIndex(i); });
  connect(klasse, &QComboBox::activated, this, [this] { class_filter_changed(); });
  connect(filtered, &QCheckBox::clicked, this, [this] { class_filter_changed(); });
  connect(mw_insert, &QRadioButton::toggled, this, [this](bool on) { mwupdt->setText(on ? "insert" : "update"); });
  connect(mwupdt, &QPushButton::clicked, this, [this] { mwupdtClick(); });
  connect(mw_delete, &QPushButton::clicked, this, [this] { delete_recordClick(); });
  connect(mw_print, &QPushButton::clicked, this, [this] { printClick(); });
}

int measured_values_tab::current_row() const { return grid_row(*mw_grid); }

void measured_values_tab::select_row(int row) { select_grid_row(*mw_grid, row); }

void measured_values_tab::set_radio(bool overwrite) { set_record_mode(*mw_insert, *mw_overwrite, *mwupdt, overwrite); }

// Does nothing without an active plot. The placeholders are filled by position, so the values have
// to be added in the order in which the conditions are written.
void measured_values_tab::open_listing(int row) {
  if (!owner_.a_gvo_item) return;
  Tgvo_edit& data = data_module();
  run_guarded(values_caption, [&] {
    if (data.qrymerkmal.rowCount() == 0) data.open_qrymerkmal();
    std::vector<QVariant> values{QString::fromStdString(owner_.gvo_db)};
    QString sql;
    if (from_patch()) {
      // rowid is given the name key, so that the update and delete can read "key" from the listing
      // whichever table it came from.
      sql = "select rowid as key, * from gvo_mgdat where fname=? and patch=?";
      values.emplace_back(*patch_);
    } else {
      sql = "select * from gvo_MVDAT where fname=? and SNR=? and UTLG=?";
      values.emplace_back(owner_.a_gvo_item->snr);
      values.emplace_back(owner_.a_gvo_item->utlg);
    }
    // The optional condition goes in before the "order by" is appended. For a plot with SNR 12 and
    // UTLG 3 and a filter on property 7, the bound values are the database name, 12, 3 and 7.
    if (only_mix_) {
      sql += " and M_IX=?";
      values.emplace_back(*only_mix_);
    }
    data.messwerte.open(sql + " order by DATUM  ", values);
  });
  show_listing_at(*mw_grid, row);
}

// Keeps the chosen class by its id across the refill. When it is gone, or nothing was chosen,
// findData returns -1 and max turns that into the first entry.
void measured_values_tab::fill_classes() {
  QSignalBlocker quiet(klasse);
  const QVariant chosen = klasse->currentData();
  klasse->clear();
  run_guarded(values_caption, [] { data_module().open_qryklasse(); });
  const query_rows_model& classes = data_module().qryklasse;
  for (int row = 0; row < classes.rowCount(); ++row) {
    const QSqlRecord r = classes.record(row);
    klasse->addItem(r.value("classname").toString(), r.value("item_ix").toInt());
  }
  klasse->setCurrentIndex(std::max(0, klasse->findData(chosen)));
}

// The order matters: class_filter_changed() reads the class box, and the row shown by
// open_listing() is looked up in the property list, so classes, properties and listing follow in
// that order. A property filter from the former plot is dropped first.
void measured_values_tab::plot_chosen(std::optional<long long> patch) {
  patch_ = patch;
  only_mix_.reset();
  property_only->setText(patch ? show_property_only_text : show_all_properties_text);
  fill_classes();
  class_filter_changed();
  open_listing(0);
  if (grid_model_->rowCount() == 0) set_radio(false);
}

// Switches between one property and the whole listing. With M_IX 7 in the current row and the
// entry offering a single property, only_mix_ becomes 7 and the entry then offers all properties.
// Without a current row, or with a null M_IX, there is nothing to narrow to and the filter is
// lifted.
void measured_values_tab::toggle_property_filter() {
  const int row = current_row();
  const QVariant mix = row >= 0 ? data_module().messwerte.value(row, "M_IX") : QVariant();
  if (property_only->text() == show_all_properties_text || mix.isNull()) {
    only_mix_.reset();
    property_only->setText(show_property_only_text);
  } else {
    only_mix_ = mix.toLongLong();
    property_only->setText(show_all_properties_text);
  }
  open_listing(0);
}

void measured_values_tab::class_filter_changed() {
  const int chosen = klasse->currentIndex() < 0 ? 0 : klasse->currentData().toInt();
  // The selected property is remembered by its item_ix before the query runs, because its index
  // may mean another property in the new list.
  const QVariant shown = lcb_merkmal->currentIndex() < 0
                             ? QVariant()
                             : property_list.record(lcb_merkmal->currentIndex()).value("item_ix");
  run_guarded(values_caption, [&] {
    // Class 0 or an unticked box gives the whole list.
    if (filtered->isChecked() && chosen != 0)
      property_list.open(class_properties_sql, {chosen});
    else
      property_list.open(all_properties_sql);
    // The grid's property names follow the whole list, whatever the filter.
    data_module().open_qrymerkmal();
  });
  // The combo columns are found by name, so they do not depend on the order in the select lists.
  // In both queries bezeichnung is column 2 and item_ix column 0. If a query brought no fields,
  // indexOf gives -1, which max turns into a valid column number.
  const QSqlRecord head = property_list.record();
  lcb_merkmal->setModelColumn(std::max(0, head.indexOf("bezeichnung")));
  lcb_item->setModelColumn(std::max(0, head.indexOf("item_ix")));
  // When the remembered property is not in the new list, row stays -1 and the boxes end up without
  // a selection.
  int row = -1;
  for (int r = 0; r < property_list.rowCount() && shown.isValid(); ++r)
    if (property_list.record(r).value("item_ix") == shown) row = r;
  lcb_merkmal->setCurrentIndex(row);
  grid_model_->refresh();
}

// Without a valid property the unit is emptied. Otherwise adptbl decides whether the adaptation
// box can be used; a null there reads as 0 and disables it.
void measured_values_tab::property_changed(int index) {
  if (index < 0 || index >= property_list.rowCount()) {
    mw_unit->clear();
    return;
  }
  const QSqlRecord r = property_list.record(index);
  mw_unit->setText(r.value("propunit").toString());
  m_adapt->setEnabled(r.value("adptbl").toInt() != 0);
}

void measured_values_tab::row_changed(int row) {
  const calc_query_model& values = data_module().messwerte;
  if (row < 0 || row >= values.rowCount()) return;
  const QSqlRecord r = values.record(row);
  const QVariant mix = r.value("M_IX");
  // A record with a property id of 1 or more is opened for overwriting. With a null or smaller
  // M_IX the edit group goes to insert.
  set_radio(!mix.isNull() && mix.toInt() >= 1);
  mw_date->setDate(QDate::fromString(r.value("DATUM").toString().left(10), Qt::ISODate));
  s0->setText(box_text(r.value("S0")));
  s1->setText(box_text(r.value("S1")));
  mwert->setText(box_text(r.value("M_WERT")));
  // A property hidden by the class filter is not found and leaves -1, so the box is empty and
  // mwupdtClick() refuses to write until a property is chosen.
  int list_row = -1;
  for (int i = 0; i < property_list.rowCount(); ++i)
    if (property_list.record(i).value("item_ix").toLongLong() == mix.toLongLong()) list_row = i;
  lcb_merkmal->setCurrentIndex(list_row);
  old_mwdate = mw_date->date().toString("dd.MM.yyyy").toStdString();
  old_mix = mix.toString().toStdString();
  old_s0 = trimmed(s0->text().toStdString());
  old_s1 = trimmed(s1->text().toStdString());
  old_mw = trimmed(mwert->text().toStdString());
  // Both "J" and "Y" count as ticked, while mwupdtClick() writes "Y"; a row with "J" therefore
  // holds "Y" after an update with the box still ticked.
  const QString flag = r.value("KORREKTUR").toString().trimmed().toUpper();
  m_adapt->setChecked(flag == "J" || flag == "Y");
}

// All input is checked before the database is touched, so a refusal leaves both the record and the
// typed boxes unchanged.
void measured_values_tab::mwupdtClick() {
  if (!owner_.a_gvo_item) return;
  const bool overwrite = mw_overwrite->isChecked();
  const int row = current_row();
  auto refuse = [](const std::string& text) { platform::show_message(values_caption, text); };
  if (overwrite && row < 0) return refuse("no measured value selected");
  if (lcb_merkmal->currentIndex() < 0) return refuse("no property selected");
  const long long mix = property_list.record(lcb_merkmal->currentIndex()).value("item_ix").toLongLong();
  if (trimmed(mwert->text().toStdString()).empty()) return refuse("no value: the measured value was not saved");
  struct box {
    QLineEdit* edit;
    const char* caption;
  };
  double numbers[3];
  // The order fixes the meaning of numbers: 0 is the top, 1 the bottom and 2 the value, as the
  // statements below bind them. Typing "abc" as the top stops with "top": "abc" is not a number.
  const box boxes[] = {{s0, "top"}, {s1, "bottom"}, {mwert, "value"}};
  for (size_t i = 0; i < 3; ++i) {
    std::optional<double> v = box_number(*boxes[i].edit);
    if (!v)
      return refuse(std::string("\"") + boxes[i].caption + "\": \"" + trimmed(boxes[i].edit->text().toStdString()) +
                    "\" is not a number; the measured value was not saved");
    numbers[i] = *v;
  }
  const std::string flag = m_adapt->isChecked() ? "Y" : "N";
  const std::string date = mw_date->date().toString(Qt::ISODate).toStdString();
  // The table and column names put into the statements come from literals in this function;
  // everything the user enters is bound as a parameter.
  const char* table = from_patch() ? "gvo_mgdat" : "gvo_mvdat";

  bool done = false;
  run_guarded(values_caption, [&] {
    const platform::connection db = platform::main_db();
    if (!overwrite) {
      // The third column changes with the table, patch or SNR, and place holds the matching
      // number. '*' fills FIRST, so the nine placeholders stand for the remaining nine columns and
      // have to keep their order.
      const long long place = from_patch() ? *patch_ : owner_.a_gvo_item->snr;
      db.exec(std::string("insert into ") + table + " (FIRST, fname, " + (from_patch() ? "patch" : "SNR") +
                  ", UTLG, DATUM, M_IX, S0, S1, M_WERT, KORREKTUR) values ('*', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {owner_.gvo_db, place, owner_.a_gvo_item->utlg, date, mix, numbers[0], numbers[1], numbers[2], flag});
      done = true;
      return;
    }
    // The key comes from the listing's current row, where it is the rowid for a patch; the where
    // clause below names the column to match.
    const long long key = data_module().messwerte.value(row, "key").toLongLong();
    const int changed =
        db.exec(std::string("update ") + table +
                    " set FIRST = '*', DATUM = ?, M_IX = ?, S0 = ?, S1 = ?, M_WERT = ?, KORREKTUR = ? where " +
                    (from_patch() ? "rowid" : "key") + " = ?",
                {date, mix, numbers[0], numbers[1], numbers[2], flag, key});
    // No changed row means that the record is no longer there. The user is told, and done is still
    // set so that the listing is read again and shows what exists.
    if (changed < 1) platform::show_message("error", "no update");
    done = true;
  });
  // An exception in the block leaves done false, and the boxes keep what was typed.
  if (!done) return;
  open_listing(row < 0 ? 0 : row);
  // Reopening may run row_changed(), which sets the mode from the record it shows, so the mode
  // used for this write is put back.
  set_radio(overwrite);
}

// Key and statement have to come from the same source, since the listing's key is a rowid for a
// patch and the key column otherwise. The listing is reopened at the same row number, now held by
// the following record if there is one.
void measured_values_tab::delete_recordClick() {
  const int row = current_row();
  if (row < 0) return;
  const long long key = data_module().messwerte.value(row, "key").toLongLong();
  const std::string sql = from_patch() ? "delete from gvo_mgdat where rowid = ?" : "delete from gvo_mvdat where key = ?";
  run_guarded(values_caption, [&] { platform::main_db().exec(sql, {key}); });
  open_listing(row);
}

void measured_values_tab::printClick() {
  run_guarded(values_caption, [] { data_module().preview_observation_report(); });
}
