/*
 * Edits soil profiles and their horizons in the main database. The grid shows the layers of the
 * chosen profile from the table profile, and each layer refers by name to a row of GRVHRZN, whose
 * columns fill the fields beside it. Control runs from choose_profile through layer_changed to
 * load_horizon, while edits of those fields go back through store, which writes one column at a
 * time without a save button. loading_ is set while load_horizon fills the controls, so that their
 * signals do not write the values back. TabSheet_7Show has to run before fields can be used, as it
 * reads the columns that GRVHRZN has.
 */
#include "workbench/soil_profile_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

#include "frame/model_utils.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "widgets/table_model.h"
#include "workbench/settings_window.h"
#include "workbench/table_editor.h"

namespace platform = gorvo::platform;

namespace {

const char* const caption = "Soil Profiles";

QString q(const std::string& s) { return QString::fromStdString(s); }

platform::connection con() { return platform::main_db(); }

std::string shown(const platform::sql_value& v) {
  // Null becomes an empty field; in the other direction field_edited stores an empty field as
  // null, apart from two columns that take 0.
  if (v.is_null()) return {};
  if (v.is_integer()) return std::to_string(v.integer());
  if (v.is_real()) return shortest_general_format(v.real());
  return v.text();
}

std::optional<double> number_of(const QString& text) {
  std::optional<double> v = real_of_text(text.trimmed().toStdString(), true);
  // Infinity and not-a-number are refused like any text that is no number, so they do not reach
  // the database.
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

void refuse_number(const QString& text) {
  platform::show_message(caption, "'" + text.trimmed().toStdString() + "' is not a valid floating point value");
}

// A combo box in a grid cell, offering the names its source gives.
class pick_list_delegate final : public QStyledItemDelegate {
 public:
  pick_list_delegate(std::function<QStringList()> source, QObject* parent)
      : QStyledItemDelegate(parent), source_(std::move(source)) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* box = new QComboBox(parent);
    // Editable, so a name outside the list can be typed; this is how a layer comes to name a
    // horizon that has no row yet.
    box->setEditable(true);
    // The source is called each time an editor opens, so the list is as fresh as the source makes
    // it.
    box->addItems(source_());
    return box;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // The cast relies on createEditor, which makes nothing but combo boxes.
    static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // Trimmed because the name is later compared with GRVHRZN.NAME as it stands; a trailing blank
    // would look like a new horizon.
    model->setData(index, static_cast<QComboBox*>(editor)->currentText().trimmed());
  }

 private:
  std::function<QStringList()> source_;
};

QStringList horizon_names() {
  QStringList names;
  auto c = con().query("select distinct NAME from GRVHRZN where NAME is not null order by NAME");
  while (c.next()) names << q(c.as_string(0));
  return names;
}

}  // namespace

// All of the clay plus about a third of the silt, in the same unit: clay 20 and silt 40 give 20 +
// 13.3 = 33.3.
double fine_fraction(double clay, double silt) { return clay + 0.3325 * silt; }

// Maps 0 to 1 onto the slider's 0 to 100, so 0.35 gives 35; tb_rootresChange divides by 100 to go
// back. A result outside the range is clamped by the slider itself.
int rooting_slider_position(double resistance) { return nint(resistance * 100.0); }

// Returns the reason for refusing a name, or nothing if its form is acceptable: "field 1" is
// refused, "field_1" passes. Whether the name is already taken is checked in Button4Click, since
// that needs the database.
std::optional<std::string> new_profile_refusal(const std::string& name) {
  if (name.empty()) return "the new profile needs a name";
  if (name.find_first_of(" \t\r\n") != std::string::npos)
    return "a profile name must not hold a blank: runs name the profile in their run line (P=)";
  return std::nullopt;
}

Tsoil_profile_page::Tsoil_profile_page(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabSheet_7"));
  // Sets the objectName and the gvoClass property and hands the widget back with its own type, so
  // creating and naming fit into one assignment.
  auto named = [](auto* w, const char* name, const char* cls) {
    w->setObjectName(QString::fromLatin1(name));
    w->setProperty("gvoClass", QString::fromLatin1(cls));
    return w;
  };

  prf_names = named(new QComboBox, "prf_names", "TDBLookupComboBox");
  prf_names->setMinimumContentsLength(16);
  DBGrid_layers = named(new QTableView, "DBGrid_layers", "TDBGrid");
  DBGrid_layers->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBNavigator_layers = new record_navigator(*DBGrid_layers, this);
  DBNavigator_layers->setObjectName(QStringLiteral("DBNavigator_layers"));
  Edit1 = named(new QLineEdit, "Edit1", "TEdit");
  Button4 = named(new QPushButton(QStringLiteral("create new profile")), "Button4", "TButton");
  Button4->setEnabled(false);
  horizon_label = named(new QLabel, "horizon_label", "TLabel");

  auto* left = new QVBoxLayout;
  auto* pick = new QHBoxLayout;
  pick->addWidget(new QLabel(QStringLiteral("profile")));
  pick->addWidget(prf_names, 1);
  left->addLayout(pick);
  left->addWidget(DBNavigator_layers);
  left->addWidget(DBGrid_layers, 1);
  auto* create = new QHBoxLayout;
  create->addWidget(Edit1, 1);
  create->addWidget(Button4);
  left->addLayout(create);

  auto* hrz = new QGroupBox(QStringLiteral("horizon"));
  hrz->setObjectName(QStringLiteral("GroupBox_horizon"));
  auto* grid = new QGridLayout(hrz);
  grid->addWidget(horizon_label, 0, 0, 1, 6);
  // The capital names are columns of GRVHRZN and the keys of `fields`. They must be written in
  // capitals, because has_column compares them with the upper-case form of the database's names,
  // and a key in another spelling would leave its field disabled.
  add_field(*grid, 1, 0, "BD", "g/cm³", "TRD", "DBEdit_TRD");
  add_field(*grid, 2, 0, "PD", "g/cm³", "TSD", "DBEdit_TSD");
  add_field(*grid, 3, 0, "FC ", "Vol.%", "FKAP", "DBEdit_FKAP");
  add_field(*grid, 4, 0, "WP ", "Vol.%", "PWP", "DBEdit_PWP");
  add_field(*grid, 5, 0, "Ks", "mm/d", "KF", "DBEdit_KF");
  // The soil temperature takes HC times the bulk density beside the water
  // content in cm³/cm³ (water: 1 cal/cm³/K): HC is the solid's heat per gram.
  add_field(*grid, 6, 0, "HC", "cal/g/K", "HKAP", "DBEdit_HKAP");
  fields["HKAP"]->setToolTip(
      QStringLiteral("specific heat capacity of the dry soil per gram, in cal/g/K (mineral soils about 0.16 to 0.2; "
                     "0.8 J/g/K is 0.19 cal/g/K); the model multiplies it by the bulk density"));
  add_field(*grid, 1, 3, "CLAY", "M%", "TON", "DBEdit_TON");
  add_field(*grid, 2, 3, "SILT", "M%", "SCHLUFF", "DBEdit_SCHLUFF");
  add_field(*grid, 3, 3, "FAT", "M%", "FAT", "DBEdit11");
  Button10 = named(new QPushButton(QStringLiteral("?")), "Button10", "TButton");
  Button10->setMaximumWidth(32);
  Button10->setEnabled(false);
  Button10->setToolTip(QStringLiteral("FAT = CLAY + 0.3325 × SILT"));
  grid->addWidget(Button10, 3, 6);
  add_field(*grid, 4, 3, "NIN0 ", "kg/ha/dm", "NIN0", "DBEdit_NIN0");
  add_field(*grid, 5, 3, "K_NIN ", "kg/ha/dm", "K_NIN", "DBEdit_K_NIN");
  add_field(*grid, 6, 3, "stones ", "Vol.%", "STONE_CONT", "DBEdit18");
  add_field(*grid, 7, 0, "rel. rooting resist.", "0 .. 1", "RELROOTRES", "DBEdit19");
  tb_rootres = named(new QSlider(Qt::Horizontal), "tb_rootres", "TTrackBar");
  // The slider counts in hundredths, as QSlider works with whole numbers.
  tb_rootres->setRange(0, 100);
  auto* slider_row = new QHBoxLayout;
  slider_row->addWidget(new QLabel(QStringLiteral("0: no problem")));
  slider_row->addWidget(tb_rootres, 1);
  slider_row->addWidget(new QLabel(QStringLiteral("1: non penetrable")));
  grid->addLayout(slider_row, 7, 3, 1, 4);

  DBCheckBox1 = named(new QCheckBox(QStringLiteral("HYDROMORPH         ")), "DBCheckBox1", "TDBCheckBox");
  grid->addWidget(DBCheckBox1, 8, 0, 1, 3);
  topsoil_dd = named(new QComboBox, "topsoil_dd", "TComboBox");
  topsoil_dd->addItems({QStringLiteral("No"), QStringLiteral("Yes")});
  grid->addWidget(new QLabel(QStringLiteral("TOPSOIL(activ) ")), 8, 3);
  grid->addWidget(topsoil_dd, 8, 4);

  GroupBox_cpool = named(new QGroupBox(QStringLiteral(" long term stabilised carbon pool from:")), "GroupBox_cpool",
                         "TGroupBox");
  auto* pool = new QHBoxLayout(GroupBox_cpool);
  Edit2 = named(new QLineEdit, "Edit2", "TEdit");
  Edit2->setMaximumWidth(80);
  IC_K = named(new QRadioButton(QStringLiteral("fine particles")), "IC_K", "TRadioButton");
  IC_R = named(new QRadioButton(QStringLiteral("clay content")), "IC_R", "TRadioButton");
  IC_S = named(new QRadioButton(QStringLiteral("particle surface")), "IC_S", "TRadioButton");
  pool->addWidget(new QLabel(QStringLiteral("ICP=")));
  pool->addWidget(Edit2);
  pool->addWidget(IC_K);
  pool->addWidget(IC_R);
  pool->addWidget(IC_S);
  pool->addStretch(1);
  grid->addWidget(GroupBox_cpool, 9, 0, 1, 7);

  auto* ssd = new QGroupBox(QStringLiteral("SSD option"));
  ssd->setObjectName(QStringLiteral("GroupBox_ssd"));
  auto* ssd_grid = new QGridLayout(ssd);
  add_field(*ssd_grid, 0, 0, " Corg ", "M%", "CT", "DBEdit_CT");
  add_field(*ssd_grid, 0, 3, "Agg.Dens. ", "g/cm³", "ARD", "DBEdit_ARD");
  add_field(*ssd_grid, 0, 6, "rel. Dens.", "", "K_TRD", "DBEdit_K_TRD");
  grid->addWidget(ssd, 10, 0, 1, 7);
  auto_soil_hint = named(new QLabel(QStringLiteral(
                             "\"autofill missing soil parameters\" is on (settings): a run derives FC and WP of "
                             "every horizon from its texture and replaces the values typed here; its messages "
                             "name each horizon whose values were replaced. Switch it off to keep your own "
                             "values.")),
                         "auto_soil_hint", "TLabel");
  auto_soil_hint->setWordWrap(true);
  // The hint wraps within the page's width and never widens it.
  auto_soil_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto_soil_hint->setVisible(false);
  // The hint leads to the switch it names.
  auto_soil_settings = named(new QPushButton(QStringLiteral("settings ...")), "auto_soil_settings", "TButton");
  auto_soil_settings->setToolTip(QStringLiteral("opens the settings at \"autofill missing soil parameters\""));
  auto_soil_settings->setVisible(false);
  auto* hint_row = new QHBoxLayout;
  hint_row->addWidget(auto_soil_hint, 1);
  hint_row->addWidget(auto_soil_settings, 0, Qt::AlignTop);
  grid->addLayout(hint_row, 11, 0, 1, 7);
  grid->setRowStretch(12, 1);

  auto* all = new QHBoxLayout(this);
  all->addLayout(left, 2);
  all->addWidget(hrz, 3);

  // `activated` is sent for a choice by the user and not for setCurrentIndex, so refilling the
  // list does not start choose_profile a second time.
  connect(prf_names, &QComboBox::activated, this, [this] { prf_namesCloseUp(); });
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Button4->setEnabled(true); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
  connect(auto_soil_settings, &QPushButton::clicked, this, [this] {
    open_settings_window_at("auto_soil");
    show_auto_soil_hint();  // as the switch was saved
  });
  connect(topsoil_dd, &QComboBox::activated, this, [this](int i) { topsoil_ddActivated(i); });
  // `clicked` is used and not `toggled`: load_horizon sets these buttons with setChecked, which
  // must not store a code.
  connect(IC_K, &QRadioButton::clicked, this, [this] { cim_clicked("KO"); });
  connect(IC_R, &QRadioButton::clicked, this, [this] { cim_clicked("RU"); });
  connect(IC_S, &QRadioButton::clicked, this, [this] { cim_clicked("PS"); });
  connect(Edit2, &QLineEdit::editingFinished, this, [this] { Edit2Exit(); });
  connect(DBCheckBox1, &QCheckBox::clicked, this, [this](bool on) { store("HYDROMORPH", on ? 1 : 0); });
  // Unlike the signals above, valueChanged also reports changes made by the program, so code that
  // moves the slider has to block it or else the value is stored.
  connect(tb_rootres, &QSlider::valueChanged, this, [this](int v) { tb_rootresChange(v); });
  connect(fields["RELROOTRES"], &QLineEdit::textChanged, this, [this] { DBEdit19Change(); });
  make_layer_model();
}

void Tsoil_profile_page::make_layer_model() {
  auto* model = new sql_table_model(this);
  model->setObjectName(QStringLiteral("prof_data"));
  // Must come before the connections below: the view gets another selection model together with
  // the new model, and connections to the old one would no longer report the current row.
  replace_grid_model(*DBGrid_layers, prof_data, model);
  connect(DBGrid_layers->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { layer_changed(); });
  // Changing a layer's HORIZ_NAME in the grid leaves the current row where it is, so the horizon
  // fields are reloaded from here.
  connect(prof_data, &QAbstractItemModel::dataChanged, this, [this] { layer_changed(); });
  connect(prof_data, &QSqlTableModel::primeInsert, this, [this](int, QSqlRecord& record) {
    // A new layer belongs to the profile shown.
    record.setValue(QStringLiteral("PROFIL"), current_profile());
    // QSqlTableModel leaves out of its insert any field not marked as generated; without the mark
    // the new layer would lose its profile.
    record.setGenerated(QStringLiteral("PROFIL"), true);
  });
}

// Places caption, field and unit in three neighbouring cells starting at `col` and registers the
// field under its column name. A column name already in use would replace the earlier entry in
// `fields`.
QLineEdit* Tsoil_profile_page::add_field(QGridLayout& grid, int row, int col, const char* caption_text,
                                         const char* unit, const std::string& column, const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(name));
  edit->setProperty("gvoClass", QStringLiteral("TDBEdit"));
  edit->setMaximumWidth(90);
  grid.addWidget(new QLabel(QString::fromUtf8(caption_text)), row, col);
  grid.addWidget(edit, row, col + 1);
  if (*unit) grid.addWidget(new QLabel(QString::fromUtf8(unit)), row, col + 2);
  fields[column] = edit;
  // editingFinished comes on Enter or when the field loses the focus, not at each keystroke. The
  // column name is captured by value because the connection outlives this call.
  connect(edit, &QLineEdit::editingFinished, this, [this, column] { field_edited(column); });
  return edit;
}

QString Tsoil_profile_page::current_profile() const { return prf_names->currentText(); }

void Tsoil_profile_page::show_auto_soil_hint() {
  // Read from the settings at each call, so the hint follows the saved switch and not an unsaved
  // tick in the settings window.
  const bool auto_soil = platform::settings::read_bool(platform::settings::switches_key, "auto_soil");
  auto_soil_hint->setVisible(auto_soil);
  auto_soil_settings->setVisible(auto_soil);
}

void Tsoil_profile_page::TabSheet_7Show() {
  const platform::connection db = con();
  has_cim_ = db.column_exists("GRVHRZN", "CIM");
  // Has to precede choose_profile, which ends in load_horizon, where a field is enabled only if
  // its column is in this list.
  horizon_columns_ = db.columns("GRVHRZN");
  show_auto_soil_hint();
  fill_profile_list(current_profile());
  // Asks for the current profile again, because fill_profile_list may have moved to another one
  // when the old name is gone.
  choose_profile(current_profile());
}

void Tsoil_profile_page::rebuild() {
  make_layer_model();
  // With this name and the list empty, nothing of the previous database is kept: no row is
  // restored and the first profile is chosen.
  shown_profile_.clear();
  prf_names->clear();
  horizon_.clear();
  TabSheet_7Show();
}

void Tsoil_profile_page::fill_profile_list(const QString& keep) {
  prf_names->clear();
  auto c = con().query("select distinct PROFIL from profile where PROFIL is not null order by PROFIL");
  while (c.next()) prf_names->addItem(q(c.as_string(0)));
  const int at = keep.isEmpty() ? -1 : prf_names->findText(keep, Qt::MatchFixedString);
  // The fallback is the first profile, or -1 when there are none. The search above ignores case,
  // so a name that differs only in case is still found.
  prf_names->setCurrentIndex(at >= 0 ? at : (prf_names->count() > 0 ? 0 : -1));
}

void Tsoil_profile_page::show_profile(const QString& name) {
  fill_profile_list(name);
  choose_profile(current_profile());
}

void Tsoil_profile_page::prf_namesCloseUp() { choose_profile(current_profile()); }

void Tsoil_profile_page::choose_profile(const QString& name) {
  // Showing the page again (every activation of the window) keeps the layer.
  const bool same = !shown_profile_.isEmpty() && shown_profile_.compare(name, Qt::CaseInsensitive) == 0;
  // The row has to be taken before select() below, which resets the model and with it the grid's
  // current row.
  const int keep_row = same ? DBGrid_layers->currentIndex().row() : -1;
  shown_profile_ = name;
  // The table is opened once for each model; later calls just change the filter and select again.
  if (prof_data->tableName().isEmpty()) prof_data->open_table(QStringLiteral("profile"));
  prof_data->set_bound_filter(QStringLiteral("PROFIL = ?"), {name});
  // A layer without its depth yet (just added) stays below the others.
  prof_data->set_order(QStringLiteral("HORIZONT IS NULL, HORIZONT ASC"));
  if (!prof_data->select()) throw platform::db_error(prof_data->error_text().toStdString());
  show_table_model(*DBGrid_layers, *prof_data);
  const QSqlRecord rec = prof_data->record();
  for (int c = 0; c < rec.count(); ++c) {
    const QString f = rec.fieldName(c).toUpper();
    const bool keep = f == QLatin1String("PROFIL") || f == QLatin1String("HORIZ_NAME") || f == QLatin1String("HORIZONT");
    // Set for each column and in both directions, so a column hidden earlier shows again if it is
    // one of the three.
    DBGrid_layers->setColumnHidden(c, !keep);
  }
  prof_data->setHeaderData(rec.indexOf(QStringLiteral("PROFIL")), Qt::Horizontal, QStringLiteral("PRF_NAME"));
  prof_data->setHeaderData(rec.indexOf(QStringLiteral("HORIZ_NAME")), Qt::Horizontal, QStringLiteral("HRZ_NAME"));
  prof_data->setHeaderData(rec.indexOf(QStringLiteral("HORIZONT")), Qt::Horizontal, QStringLiteral("DEPTH"));
  const QString chosen = name;
  auto set_pick_list = [this](int column, std::function<QStringList()> source) {
    // indexOf gives -1 when the table lacks the column; there is then nothing to equip.
    if (column < 0) return;
    // The view does not own its delegates. Without this delete each showing would leave another
    // one behind, alive until the page is destroyed; at the first call the pointer is null and
    // delete does nothing.
    delete DBGrid_layers->itemDelegateForColumn(column);
    DBGrid_layers->setItemDelegateForColumn(column, new pick_list_delegate(std::move(source), this));
  };
  set_pick_list(rec.indexOf(QStringLiteral("PROFIL")), [chosen] { return QStringList{chosen}; });
  // Read afresh at every edit, so that a horizon entered before is offered.
  set_pick_list(rec.indexOf(QStringLiteral("HORIZ_NAME")), horizon_names);
  if (prof_data->rowCount() > 0) {
    // The kept row may no longer exist when layers have been removed: with row 4 kept and three
    // layers left, the selection goes to row 0.
    const int row = keep_row >= 0 && keep_row < prof_data->rowCount() ? keep_row : 0;
    DBGrid_layers->setCurrentIndex(prof_data->index(row, rec.indexOf(QStringLiteral("HORIZ_NAME"))));
  }
  // Called directly, since a profile without layers has no current row whose change could report
  // it, and the fields would go on showing the previous horizon.
  layer_changed();
}

void Tsoil_profile_page::layer_changed() {
  const int row = DBGrid_layers->currentIndex().row();
  const QSqlRecord rec = row >= 0 ? prof_data->record(row) : QSqlRecord();
  // Without a current row the name is empty, and store and field_edited then refuse to write.
  horizon_ = row >= 0 ? rec.value(QStringLiteral("HORIZ_NAME")).toString() : QString();
  load_horizon();
}

void Tsoil_profile_page::load_horizon() {
  loading_ = true;
  std::optional<platform::cursor> c;
  if (!horizon_.isEmpty()) {
    c = con().query("select * from GRVHRZN where NAME = ?", {horizon_.toStdString()});
    // From here on an empty c means that no row was found, and the code below tells a new horizon
    // from none at all by the name.
    if (!c->next()) c.reset();
  }
  // A layer naming a horizon that has no row yet gets an empty record to
  // type into: the first value stored makes the row (see store()).
  new_horizon_ = !horizon_.isEmpty() && !c;
  horizon_label->setText(c ? QStringLiteral("horizon ") + horizon_
                           : (horizon_.isEmpty() ? QStringLiteral("no horizon")
                                                 : QStringLiteral("new horizon ") + horizon_ +
                                                       QStringLiteral(": stored with its first value")));
  for (auto& [column, edit] : fields) {
    // A field is bound when the database has its column and there is a row, or a new horizon to
    // type into; a database without that column shows it disabled and empty.
    const bool bound = has_column(column) && (c || new_horizon_);
    edit->setEnabled(bound);
    edit->setText(bound && c ? q(shown(c->value(column))) : QString());
  }
  const bool have = c.has_value() || new_horizon_;
  for (QWidget* w : std::initializer_list<QWidget*>{DBCheckBox1, topsoil_dd, tb_rootres, GroupBox_cpool}) w->setEnabled(have);
  DBCheckBox1->setChecked(c && c->as_int("HYDROMORPH", 0) != 0);
  const int krume = c ? c->as_int("KRUME", 0) : 0;
  topsoil_dd->setCurrentIndex(krume == 1 ? 1 : 0);
  // The carbon pool belongs to topsoil: it appears when KRUME is 1 and the database has the CIM
  // column.
  GroupBox_cpool->setVisible(c && krume == 1 && has_cim_);
  if (c && has_cim_) {
    const std::string cim = upper_ascii(c->as_string("CIM"));
    IC_K->setChecked(cim == "KO");
    IC_R->setChecked(cim == "RU");
    // A null CIM is displayed as PS, but nothing is stored until a button is clicked.
    IC_S->setChecked(cim == "PS" || c->is_null("CIM"));
    Edit2->setText(q(c->has_column("CIP") ? shown(c->value("CIP")) : std::string()));
  }
  if (!c) {
    // Without a row the RELROOTRES field is empty, so the slider is put back to 0 here. It is
    // blocked meanwhile, or tb_rootresChange would write "0" into that empty field.
    const QSignalBlocker quiet(tb_rootres);
    tb_rootres->setValue(0);
  }
  update_fat_button();
  loading_ = false;
}

// `column` must be in capitals; the names from the database may be in any case.
bool Tsoil_profile_page::has_column(const std::string& column) const {
  for (const std::string& c : horizon_columns_)
    if (upper_ascii(c) == column) return true;
  return false;
}

void Tsoil_profile_page::update_fat_button() {
  // The button needs both clay and silt. This looks only for text in the two fields; whether they
  // hold numbers is checked in Button10Click.
  Button10->setEnabled(!horizon_.isEmpty() && !fields["TON"]->text().trimmed().isEmpty() &&
                       !fields["SCHLUFF"]->text().trimmed().isEmpty());
}

// Writes one column of the current horizon at once. The row is found by name, so the change holds
// for all layers and profiles that name this horizon. A null QVariant stores null; int and double
// keep their type and anything else is stored as text.
void Tsoil_profile_page::store(const std::string& column, const QVariant& value) {
  if (loading_ || horizon_.isEmpty()) return;
  // Leaving an empty field of a new horizon makes no row.
  if (new_horizon_ && value.isNull()) return;
  platform::sql_value v;
  if (value.metaType().id() == QMetaType::Int) v = value.toInt();
  else if (value.metaType().id() == QMetaType::Double) v = value.toDouble();
  else if (!value.isNull()) v = value.toString().toStdString();
  try {
    // A column name cannot be bound as a parameter, so it goes quoted into the statement, while
    // the values are bound.
    const std::string col = platform::quote_identifier(column);
    if (new_horizon_) {
      con().exec("insert into GRVHRZN (NAME, " + col + ") values (?, ?)", {horizon_.toStdString(), v});
      // The row now holds the table's defaults for what was not typed.
      load_horizon();
    } else {
      con().exec("update GRVHRZN set " + col + " = ? where NAME = ?", {v, horizon_.toStdString()});
    }
  } catch (const platform::db_error& e) {
    platform::show_message(caption, e.what());
    // Puts the stored values back, so that the page does not go on showing one the database
    // refused.
    load_horizon();
  }
}

void Tsoil_profile_page::field_edited(const std::string& column) {
  if (loading_ || horizon_.isEmpty()) return;
  QLineEdit* edit = fields[column];
  const QString text = edit->text().trimmed();
  if (text.isEmpty() && new_horizon_) return;
  if (text.isEmpty()) {
    // For these two an emptied field means 0 and is shown as such; the other columns become null.
    // Setting the text also moves the slider to 0 in the case of RELROOTRES.
    if (column == "STONE_CONT" || column == "RELROOTRES") {
      edit->setText(QStringLiteral("0"));
      store(column, 0.0);
    } else {
      store(column, QVariant());
    }
  } else if (std::optional<double> v = number_of(text)) {
    store(column, *v);
  } else {
    refuse_number(text);
    // Drops the refused text and shows the stored value again.
    load_horizon();
    return;
  }
  update_fat_button();
}

void Tsoil_profile_page::Button10Click() {
  const std::optional<double> clay = number_of(fields["TON"]->text());
  const std::optional<double> silt = number_of(fields["SCHLUFF"]->text());
  if (!clay || !silt) {
    refuse_number(!clay ? fields["TON"]->text() : fields["SCHLUFF"]->text());
    return;
  }
  const double fat = fine_fraction(*clay, *silt);
  fields["FAT"]->setText(q(shortest_general_format(fat)));
  // Stored explicitly because setText does not send editingFinished. The number written is the
  // full result, not the formatted text.
  store("FAT", fat);
}

void Tsoil_profile_page::topsoil_ddActivated(int index) {
  GroupBox_cpool->setVisible(index == 1 && has_cim_);
  store("KRUME", index == 1 ? 1 : 0);
  // Reloads after the store, so that the carbon pool group that has just appeared shows the
  // record's own CIM and CIP.
  if (index == 1) load_horizon();
}

// The codes are the ones load_horizon compares with; another code here would need its counterpart
// there.
void Tsoil_profile_page::cim_clicked(const char* code) { store("CIM", QString::fromLatin1(code)); }

void Tsoil_profile_page::Edit2Exit() {
  if (loading_ || horizon_.isEmpty()) return;
  const QString text = Edit2->text().trimmed();
  if (std::optional<double> v = number_of(text)) {
    store("CIP", *v);
  } else {
    refuse_number(text);
    load_horizon();
  }
}

void Tsoil_profile_page::DBEdit19Change() {
  if (std::optional<double> v = number_of(fields["RELROOTRES"]->text())) {
    // This runs at each keystroke. Unblocked, typing 0.123 would set the slider to 12, and
    // tb_rootresChange would replace the text with 0.12 under the user's hands.
    const QSignalBlocker quiet(tb_rootres);
    tb_rootres->setValue(rooting_slider_position(*v));
  }
}

void Tsoil_profile_page::tb_rootresChange(int position) {
  const double value = position / 100.0;
  {
    // The counterpart of the block in DBEdit19Change: text and slider follow each other without a
    // loop. Position 35 is shown and stored as 0.35, and a drag stores each value that the slider
    // reports.
    const QSignalBlocker quiet(fields["RELROOTRES"]);
    fields["RELROOTRES"]->setText(q(shortest_general_format(value)));
  }
  store("RELROOTRES", value);
}

void Tsoil_profile_page::Button4Click() {
  const std::string name = Edit1->text().toStdString();
  std::optional<std::string> refusal = new_profile_refusal(name);
  // The database is asked only for a name of acceptable form. The comparison ignores the case of
  // ASCII letters, so "Field" is refused when "field" exists; the list also finds names without
  // regard to case.
  if (!refusal && con().query_value("select 1 from profile where PROFIL = ? collate nocase", {name}))
    refusal = "the profile \"" + name + "\" exists already";
  if (refusal) {
    platform::show_message(caption, *refusal);
    return;
  }
  try {
    // A profile exists through its rows in this table, so one row holding just the name creates
    // it. That row is also its first layer, to be filled in the grid.
    con().exec("insert into profile (PROFIL) values (?)", {name});
  } catch (const platform::db_error& e) {
    platform::show_message(caption, e.what());
    return;
  }
  // Stays off until the text in Edit1 changes, so a second click does not try the same name again.
  Button4->setEnabled(false);
  show_profile(q(name));
}
