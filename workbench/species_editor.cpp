/*
 * Shows one species row of the table pradomix_par as five panels of number boxes, writes a panel
 * back on request and inserts new species. A shown window loads the name list once, picks a row by
 * the id in selname and fills the boxes from the database. Editing then has to be switched on, or
 * a species created, which sets gmp; only after that does a panel's save button build an update
 * from its boxes. The displayed id and gmp must agree for a save to go through. A small dialog
 * that asks for a name with two freely labelled buttons follows at the end.
 */
#include "workbench/species_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "frame/model_utils.h"
#include "platform/db.h"
#include "platform/dialogs.h"

namespace platform = gorvo::platform;

// The one shared window: show_species_window creates it on demand and the destructor clears it.
TForm_2* Form_2 = nullptr;
Tfrm_get_a_name* frm_get_a_name = nullptr;

namespace {

const char* const caption_check = "species parametrisation: check mode ";
const char* const caption_edit = "species parametrisation: edit mode ";
// Used for the catalogue lookup and its error text only. The SQL statements below spell the table
// name out, so a renamed table has to be changed in both places.
const char* const table = "pradomix_par";

struct box_def {
  const char* caption;
  const char* column;
};

// The columns the creation of a species sets to NULL (all but `lls`, which
// has no default either and so is NULL as well).
const char* const parameter_columns[] = {
    "com",       "lightextk", "seedmass", "mortsapling", "mindage repro", "minh",       "emergence",  "germrate",
    "mortbasic", "rls",       "lifespan", "pmax",        "alpha",         "gresp",      "mresp",      "hmax",
    "hwratio",   "sla",       "fs",       "srl",         "allocsh",       "allocro",    "allocre",    "allocst",
    "of",        "shootroot1", "shootroot2", "rootda",   "rootdb",        "nfix",       "wue",        "nue",
    "q10basis",  "q10ref",    "m",        "sow",         "CN",            "plotsize",   "plotnumber"};

// The column as the catalogue writes it (names match ignoring case), quoted.
std::string catalogue_column(const platform::connection& db, const std::string& column) {
  // The stored spelling is needed because a quoted name may be matched with its case: the panel's
  // "cn" and the creation list's "CN" both resolve to whatever the catalogue holds. Quoting also
  // lets names such as "mindage repro", with a space, into a statement.
  for (const auto& c : db.columns(table))
    if (QString::fromStdString(c).compare(QString::fromStdString(column), Qt::CaseInsensitive) == 0)
      return platform::quote_catalogue_name(c);
  // Thrown as a db_error so that the handlers in save_panel and Button3Click report it like any
  // failed statement.
  throw platform::db_error("the table " + std::string(table) + " has no column " + column);
}

// Ids are compared as text in FormActivate and save_panel, so both sides have to be formatted
// here.
std::string id_text(long long id) { return std::to_string(id); }

}  // namespace

TForm_2::TForm_2(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_2");
  setWindowTitle(caption_check);

  Label_item = new QLabel("item", this);
  item = new QLineEdit(this);
  item->setObjectName("item");
  // Read-only because cb_editClick and save_panel take the species id back from this text.
  item->setReadOnly(true);
  item->setMaximumWidth(80);
  DBLookupComboBox1 = new QComboBox(this);
  DBLookupComboBox1->setObjectName("DBLookupComboBox1");
  DBLookupComboBox1->setMinimumWidth(220);
  Edit4 = new QLineEdit("?", this);
  Edit4->setObjectName("Edit4");
  Button3 = new QPushButton("create new", this);
  Button3->setObjectName("Button3");
  Button1 = new QPushButton("close", this);
  Button1->setObjectName("Button1");
  cb_edit = new QCheckBox("edit data ", this);
  cb_edit->setObjectName("cb_edit");

  auto* top = new QHBoxLayout;
  top->addWidget(Label_item);
  top->addWidget(item);
  top->addWidget(DBLookupComboBox1);
  top->addWidget(new QLabel("name", this));
  top->addWidget(Edit4);
  top->addWidget(Button3);
  top->addWidget(cb_edit);
  top->addStretch();
  top->addWidget(Button1);

  annual = new QCheckBox("Annual", this);
  annual->setObjectName("annual");
  biannual = new QCheckBox("Bi-Annual", this);
  biannual->setObjectName("biannual");
  perennial = new QCheckBox("Perennial", this);
  perennial->setObjectName("perennial");
  nfix = new QCheckBox("symbiotische Stickstofffixierung", this);
  nfix->setObjectName("nfix");

  struct panel_def {
    const char* title;
    const char* save;
    std::vector<box_def> boxes;
  };
  // The order has to follow panel_ix: position p is cast to that type below and also indexes
  // panels, so a moved entry would put boxes and save buttons under the wrong panel. Each column
  // must exist in the table, since loading and saving address it by this name.
  const panel_def defs[5] = {
      {"Mortality",
       "mort_save",
       {{"Seedling mortality [/y]", "mortsapling"},
        {"Basic mortality [/y]", "mortbasic"},
        {"Leaf life span [d]", "lls"},
        {"Root life span [d]", "rls"}}},
      {"Recruitment and Establishment",
       "estab_save",
       {{"Seed Biomass [g odm]", "seedmass"},
        {"Germination rate", "germrate"},
        {"Days to Emergence [d]", "emergence"},
        {"min. Age for Start of Recruitment [y]", "mindage repro"},
        {"min. height of seedlings [cm]", "minh"}}},
      {"Growth",
       "growth_save",
       {{"Max. Grossphotosynthese [µmol/m²/s]", "pmax"},
        {"Slope Light-Response-Curve [µmol/µmol]", "alpha"},
        {"Light-Extinction-Coefficient", "lightextk"},
        {"light transmission coefficient", "m"},
        {"maintenance respiration rate [/d]", "mresp"},
        {"growth respiration factor", "gresp"}}},
      {"Geometry",
       "geom_save",
       {{"Overlap factor", "of"},
        {"Allocation rate to shoot", "allocsh"},
        {"Height-Width-Ratio ", "hwratio"},
        {"correction factor shoot", "fs"},
        {"Max. height [cm]", "hmax"},
        {"SLA [cm²/g]", "sla"},
        {"Shoot-Root-Ratio", "shootroot1"},
        {"Specific Root Length [cm/g]", "srl"},
        {"Rooting Depth ~ Shoot Biomass: Power-law, Intercept", "rootda"},
        {"Rooting Depth ~ Shoot Biomass: Power-law, Exponent", "rootdb"}}},
      {"Competition",
       "compet_save",
       {{"Water-Use-Efficiency [g ODM/kg H20]", "wue"},
        {"Nitrogen-Use-Efficiency [g ODM/kg N]", "nue"},
        {"C:N ratio of shoot", "cn"}}},
  };

  auto* grid = new QGridLayout;
  for (int p = 0; p < 5; ++p) {
    auto& pn = panels[p];
    pn.group = new QGroupBox(defs[p].title, this);
    // The group's object name derives from the button's: "mort_save" gives "mort_panel".
    pn.group->setObjectName(QString(defs[p].save).replace("_save", "_panel"));
    auto* form = new QFormLayout(pn.group);
    for (const auto& b : defs[p].boxes) {
      auto* edit = new QLineEdit(pn.group);
      edit->setObjectName(b.column);
      form->addRow(b.caption, edit);
      // This list drives loading, saving and box_of, so a new row in defs needs no further code
      // there.
      pn.boxes.push_back({b.column, edit, b.caption});
    }
    if (p == mortality) {
      form->addRow(annual);
      form->addRow(biannual);
      form->addRow(perennial);
    }
    if (p == competition) form->addRow(nfix);
    pn.save = new QPushButton("save", pn.group);
    pn.save->setObjectName(defs[p].save);
    // Hidden and disabled until show_save_buttons runs, from cb_editClick or Button3Click.
    pn.save->setVisible(false);
    pn.save->setEnabled(false);
    form->addRow(pn.save);
    const panel_ix ix = static_cast<panel_ix>(p);
    // The index is captured by value, as the loop variable is gone when the click arrives.
    connect(pn.save, &QPushButton::clicked, this, [this, ix] { save_panel(ix); });
  }
  mort_save = panels[mortality].save;
  estab_save = panels[recruitment].save;
  growth_save = panels[growth].save;
  geom_save = panels[geometry].save;
  compet_save = panels[competition].save;
  grid->addWidget(panels[mortality].group, 0, 0);
  grid->addWidget(panels[recruitment].group, 0, 1);
  grid->addWidget(panels[competition].group, 0, 2);
  grid->addWidget(panels[growth].group, 1, 0);
  grid->addWidget(panels[geometry].group, 1, 1, 1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(grid);
  resize(1180, 640);

  connect(DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this, &TForm_2::DBLookupComboBox1CloseUp);
  connect(cb_edit, &QCheckBox::toggled, this, &TForm_2::cb_editClick);
  connect(Edit4, &QLineEdit::textChanged, this, &TForm_2::Edit4Change);
  connect(Button3, &QPushButton::clicked, this, &TForm_2::Button3Click);
  connect(Button1, &QPushButton::clicked, this, &QDialog::close);
}

// A parent widget may delete the window. Clearing the pointer makes the next show_species_window
// build a new one instead of using a dangling one.
TForm_2::~TForm_2() {
  if (Form_2 == this) Form_2 = nullptr;
}

void TForm_2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

// The match is exact, case included: "cn" finds its box, "CN" gives nullptr, as does a column
// shown by a check box, such as nfix.
QLineEdit* TForm_2::box_of(const std::string& column) const {
  for (const auto& p : panels)
    for (const auto& b : p.boxes)
      if (column == b.column) return b.edit;
  return nullptr;
}

void TForm_2::read_names() {
  DBLookupComboBox1->clear();
  auto c = platform::main_db().query("select name, art_id from pradomix_par order by name");
  while (c.next())
    DBLookupComboBox1->addItem(QString::fromStdString(c.as_string("name")), QVariant(c.as_int64("art_id")));
  // Set last, so a read that threw is tried again at the next activation.
  names_read_ = true;
}

// Resets the window to check mode and selects the species in selname. An id that is not in the
// list leaves the boxes as they were.
void TForm_2::FormActivate() {
  try {
    if (!names_read_) read_names();
  } catch (const platform::db_error& e) {
    platform::show_message(caption_check, e.what());
    return;
  }
  Edit4->setText("?");
  // Needed besides Edit4Change, because setText emits no signal when the text already is "?".
  Button3->setEnabled(false);
  setWindowTitle(caption_check);
  item->setVisible(true);
  Label_item->setVisible(true);
  int row = -1;
  if (selname == "*") {
    if (DBLookupComboBox1->count() > 0) {
      row = 0;
      // The "*" is replaced by the first species' id, so a later activation looks for that species
      // again rather than for the first in the list.
      selname = id_text(DBLookupComboBox1->itemData(0).toLongLong());
    }
  } else {
    for (int i = 0; i < DBLookupComboBox1->count() && row < 0; ++i)
      if (id_text(DBLookupComboBox1->itemData(i).toLongLong()) == selname) row = i;
  }
  if (row < 0) return;
  DBLookupComboBox1->setCurrentIndex(row);
  // Called directly because setCurrentIndex does not emit activated, which is reserved for choices
  // by the user.
  DBLookupComboBox1CloseUp(row);
}

void TForm_2::DBLookupComboBox1CloseUp(int index) {
  if (index < 0 || index >= DBLookupComboBox1->count()) return;
  const long long id = DBLookupComboBox1->itemData(index).toLongLong();
  item->setText(QString::fromStdString(id_text(id)));
  getSpeciesPar(id);
}

// Fills the boxes and check boxes from one row; an id without a row changes nothing. The save
// captions are then rewritten, which also removes an earlier "* saved" mark.
void TForm_2::getSpeciesPar(long long art_id) {
  try {
    auto c = platform::main_db().query("select * from pradomix_par where art_id = ?", {art_id});
    if (!c.next()) return;
    for (auto& p : panels)
      for (auto& b : p.boxes) b.edit->setText(QString::fromStdString(c.as_string(b.column)));
    const auto lifespan = c.value("lifespan");
    const long long life = lifespan.is_null() ? 0 : c.as_int64("lifespan");
    annual->setChecked(!lifespan.is_null() && life == 1);
    biannual->setChecked(!lifespan.is_null() && life == 2);
    // A NULL lifespan leaves all three boxes clear, 1 and 2 mean annual and biannual, and any
    // other number, say 20 or 7, shows as perennial.
    perennial->setChecked(!lifespan.is_null() && life != 1 && life != 2);
    nfix->setChecked(c.as_int64("nfix", 0) == 1);
  } catch (const platform::db_error& e) {
    platform::show_message(caption_check, e.what());
    return;
  }
  if (gmp) {
    // The caption names gmp, the item editing was switched on for, which need not be the species
    // just loaded.
    const QString caption = QString("save to item %1").arg(*gmp);
    for (auto& p : panels) p.save->setText(caption);
  } else {
    for (auto& p : panels) p.save->setText("save");
  }
}

void TForm_2::show_save_buttons(const QString& caption) {
  for (auto& p : panels) {
    p.save->setVisible(true);
    p.save->setEnabled(true);
    p.save->setText(caption);
  }
}

// Switching off only hides the buttons; gmp keeps its value. Switching on sets gmp after the
// displayed id was found in the table, so the buttons do not appear for an id without a row.
void TForm_2::cb_editClick(bool on) {
  if (!on) {
    for (auto& p : panels) {
      p.save->setEnabled(false);
      p.save->setVisible(false);
    }
    return;
  }
  const auto id = int_of_text(item->text().trimmed().toStdString());
  if (!id) return;
  try {
    auto found = platform::main_db().query_value("select art_id from pradomix_par where art_id = ?", {*id});
    if (!found) return;
  } catch (const platform::db_error& e) {
    platform::show_message(caption_check, e.what());
    return;
  }
  gmp = *id;
  show_save_buttons(QString("save to item %1").arg(*id));
}

// More than one character is required, which keeps the placeholder "?" from enabling the button.
void TForm_2::Edit4Change() { Button3->setEnabled(Edit4->text().trimmed().size() > 1); }

void TForm_2::save_panel(panel_ix which) {
  // Choosing another species changes item but not gmp. The click then writes nothing, so the
  // values of one species cannot land in another's row; toggling the edit box sets gmp anew.
  if (!gmp || item->text() != QString::fromStdString(id_text(*gmp))) return;
  auto& p = panels[which];
  std::vector<std::pair<std::string, platform::sql_value>> values;
  for (const auto& b : p.boxes) {
    const std::string text = b.edit->text().trimmed().toStdString();
    if (text.empty()) {
      // An emptied box is stored as NULL, not as 0.
      values.push_back({b.column, nullptr});
      continue;
    }
    const auto v = real_of_text(text, true);
    if (!v || !std::isfinite(*v)) {
      platform::show_message(windowTitle().toStdString(),
                             "\"" + b.caption.trimmed().toStdString() + "\" is not a number: " + text);
      // Every box is checked before the database is touched, so one bad entry means nothing of the
      // panel is written.
      return;
    }
    values.push_back({b.column, *v});
  }
  if (which == mortality) {
    std::optional<int> life;
    // The last checked box wins: annual and perennial together store 20. With none checked,
    // lifespan stays out of the update and the row keeps its value.
    if (annual->isChecked()) life = 1;
    if (biannual->isChecked()) life = 2;
    if (perennial->isChecked()) life = 20;
    if (life) values.push_back({"lifespan", *life});
  }
  if (which == competition) values.push_back({"nfix", nfix->isChecked() ? 1 : 0});
  try {
    const auto db = platform::main_db();
    std::string sql = "update pradomix_par set ";
    std::vector<platform::sql_value> bound;
    bound.reserve(values.size() + 1);
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) sql += ", ";
      // Column names cannot be bound as parameters, so they go into the text quoted, while the
      // values are bound. The order of bound must match the question marks: the competition panel
      // gives three boxes, nfix and finally art_id, five values in all.
      sql += catalogue_column(db, values[i].first) + " = ?";
      bound.push_back(values[i].second);
    }
    sql += " where art_id = ?";
    bound.emplace_back(*gmp);
    db.exec(sql, platform::params(std::move(bound)));
  } catch (const platform::db_error& e) {
    platform::show_message(windowTitle().toStdString(), e.what());
    return;
  }
  p.save->setText(QString("* saved to item %1").arg(*gmp));
}

// Inserts a row with the next id and the typed name, the listed parameters being NULL. The boxes
// are not reloaded, so they still show the former species' numbers, and saving a panel copies them
// into the new row.
void TForm_2::Button3Click() {
  setWindowTitle(caption_edit);
  item->setVisible(false);
  Label_item->setVisible(false);
  long long id = 1;
  try {
    const auto db = platform::main_db();
    auto max = db.query_value("select max(art_id) from pradomix_par");
    // The maximum of an empty table is NULL, which leaves id at 1; with a highest id of 41 the new
    // species gets 42.
    if (max && !max->is_null()) id = max->integer() + 1;
    item->setText(QString::fromStdString(id_text(id)));
    show_save_buttons(QString("save to new item %1").arg(id));
    // Lets the window repaint with the new captions before the insert runs.
    QCoreApplication::processEvents();
    std::string sql = "insert into pradomix_par (art_id, name";
    for (const char* c : parameter_columns) sql += ", " + catalogue_column(db, c);
    sql += ") values (?, ?";
    for (size_t i = 0; i < std::size(parameter_columns); ++i) sql += ", NULL";
    sql += ")";
    db.exec(sql, {id, Edit4->text().trimmed().toStdString()});
    // Set only once the insert has succeeded, since it opens the row to save_panel.
    gmp = id;
    // The names are cached, so the new species has to be read in here to appear in the list.
    read_names();
  } catch (const platform::db_error& e) {
    platform::show_message(caption_edit, e.what());
  }
}

TForm_2& show_species_window(QWidget* parent, const std::string& selname) {
  if (!Form_2) Form_2 = new TForm_2(parent);
  else if (Form_2->parentWidget() != parent) Form_2->setParent(parent, Qt::Dialog);
  // As a window of the (modal) editor it takes input while the editor runs.
  Form_2->selname = selname;
  // show() on a visible window causes no show event, hence the direct call. Either way selname
  // must have been set before.
  if (Form_2->isVisible()) Form_2->FormActivate();
  else Form_2->show();
  Form_2->raise();
  return *Form_2;
}

// ---- name dialog ---------------------------------------------------------------

Tfrm_get_a_name::Tfrm_get_a_name(QWidget* parent) : QDialog(parent) {
  setObjectName("frm_get_a_name");
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Button1 = new QPushButton(this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button2 = new QPushButton(this);
  Button2->setObjectName("Button2");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  layout->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, [this] {
    last_button = 1;
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    last_button = 2;
    reject();
  });
}

// Returns 1 for the first button and 2 for the second; the typed text stays in Edit1.
int Tfrm_get_a_name::ask(const QString& caption, const QString& label, const QString& text, const QString& first,
                         const QString& second) {
  setWindowTitle(caption);
  Label1->setText(label);
  Edit1->setText(text);
  Button1->setText(first);
  Button2->setText(second);
  // Preset so that closing the dialog without a button, for instance with Escape, counts as the
  // second one.
  last_button = 2;
  if (platform::exec_dialog(*this, platform::answer::cancel) == platform::answer::ok) last_button = 1;
  return last_button;
}
