/*
 * Edits grassland populations: one box picks the population, three litter boxes and a species grid
 * show its rows, and a valid change is written to the database at once, with no separate save
 * step. PradomixShow fills the pick lists and then runs read_populations, which ends in
 * show_species; picking another population runs show_species alone. Grid edits travel through
 * cellChanged to store_species_row, and filling_ closes that path while the code itself fills
 * cells. Database errors end in a message box in the method that met them.
 */
#include "workbench/pradomix_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

#include "frame/model_utils.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "workbench/species_editor.h"

namespace platform = gorvo::platform;

namespace {

const char* const page_caption = "Pradomix";
// The values are the grid's column indexes, so their order must match the header labels set in the
// constructor.
enum column { col_name, col_abundance, col_alias };

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The species column offers the names of all species.
class species_name_delegate : public QStyledItemDelegate {
 public:
  species_name_delegate(QObject* parent, const QStringList& names) : QStyledItemDelegate(parent), names(names) {}
  // A reference to the page's own list, not a copy: PradomixShow refills that list, and the next
  // editor opened offers the new names. The list must therefore outlive any use of the delegate.
  const QStringList& names;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* box = new QComboBox(parent);
    // Free typing is allowed, so a name outside the list can reach the grid; store_species_row
    // looks it up and refuses it there.
    box->setEditable(true);
    box->addItems(names);
    return box;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QComboBox*>(editor)->setCurrentText(index.data().toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // Setting the cell fires cellChanged, which is what leads to the row being stored.
    model->setData(index, static_cast<QComboBox*>(editor)->currentText());
  }
};

}  // namespace

Tpradomix_page::Tpradomix_page(QWidget* parent) : QWidget(parent) {
  setObjectName("gvo_parms_pradomix");
  pdx_crop_LCB = new QComboBox(this);
  pdx_crop_LCB->setObjectName("pdx_crop_LCB");
  pdx_crop_LCB->setMinimumWidth(220);
  litter_green = new QComboBox(this);
  litter_green->setObjectName("litter_green");
  litter_straw = new QComboBox(this);
  litter_straw->setObjectName("litter_straw");
  litter_root = new QComboBox(this);
  litter_root->setObjectName("litter_root");
  Edit_3 = new QLineEdit("?", this);
  Edit_3->setObjectName("Edit_3");
  B_new_crop = new QPushButton("define new", this);
  B_new_crop->setObjectName("B_new_crop");
  Button2 = new QPushButton("check species parameters", this);
  Button2->setObjectName("Button2");
  add_row = new QPushButton("+", this);
  add_row->setObjectName("add_row");
  add_row->setToolTip("new species row");
  pdx_crop = new QTableWidget(0, 3, this);
  pdx_crop->setObjectName("pdx_crop");
  pdx_crop->setHorizontalHeaderLabels({"Name", "abundance", "alias"});
  pdx_crop->horizontalHeader()->setSectionResizeMode(col_name, QHeaderView::Stretch);
  pdx_crop->setItemDelegateForColumn(col_name, new species_name_delegate(this, species_names_));

  auto* form = new QFormLayout;
  form->addRow("population", pdx_crop_LCB);
  form->addRow("Litter (green)", litter_green);
  form->addRow("Litter (straw)", litter_straw);
  form->addRow("Litter (root)", litter_root);
  auto* fresh = new QHBoxLayout;
  fresh->addWidget(Edit_3);
  fresh->addWidget(B_new_crop);
  form->addRow("new population", fresh);
  auto* left = new QVBoxLayout;
  left->addLayout(form);
  left->addWidget(Button2);
  left->addStretch();
  auto* right = new QVBoxLayout;
  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel("species", this));
  head->addStretch();
  head->addWidget(add_row);
  right->addLayout(head);
  right->addWidget(pdx_crop, 1);
  auto* all = new QHBoxLayout(this);
  all->addLayout(left);
  all->addLayout(right, 1);

  // activated fires only when the user picks an entry, not on setCurrentIndex. That lets
  // show_species set the litter boxes without writing the same values back through store_litter.
  connect(pdx_crop_LCB, qOverload<int>(&QComboBox::activated), this, &Tpradomix_page::pdx_crop_LCBCloseUp);
  connect(Edit_3, &QLineEdit::textChanged, this, &Tpradomix_page::Edit_3Change);
  connect(B_new_crop, &QPushButton::clicked, this, &Tpradomix_page::B_new_cropClick);
  connect(Button2, &QPushButton::clicked, this, &Tpradomix_page::Button2Click);
  connect(add_row, &QPushButton::clicked, this, &Tpradomix_page::add_species_row);
  // Whichever column changed, the whole row is stored.
  connect(pdx_crop, &QTableWidget::cellChanged, this, [this](int row, int) {
    if (!filling_) store_species_row(row);
  });
  connect(litter_green, qOverload<int>(&QComboBox::activated), this,
          [this] { store_litter(litter_green, "litter_green"); });
  connect(litter_straw, qOverload<int>(&QComboBox::activated), this,
          [this] { store_litter(litter_straw, "litter_straw"); });
  connect(litter_root, qOverload<int>(&QComboBox::activated), this,
          [this] { store_litter(litter_root, "litter_root"); });
}

std::optional<long long> Tpradomix_page::population() const {
  if (pdx_crop_LCB->currentIndex() < 0) return std::nullopt;
  return pdx_crop_LCB->currentData().toLongLong();
}

// Refills the species names and the litter lists, then the populations. The litter lists must come
// first, because show_species finds a stored litter kind by searching the entries of its box.
void Tpradomix_page::PradomixShow() {
  pdx_crop_LCB->setEnabled(true);
  B_new_crop->setEnabled(false);
  try {
    const auto db = platform::main_db();
    auto names = db.query("select name from pradomix_par order by name");
    species_names_.clear();
    while (names.next()) species_names_ << qs(names.as_string("name"));
    for (QComboBox* box : {litter_green, litter_straw, litter_root}) {
      box->clear();
      // Entry 0 carries an invalid QVariant and stands for NULL: show_species selects it for a
      // NULL column, and store_litter writes NULL when it is picked.
      box->addItem("", QVariant());
      auto c = db.query("select ITEM_IX, NAME from GVOOPSPA where coalesce(OD, 0) = 0 order by ITEM_IX");
      while (c.next()) box->addItem(qs(c.as_string("NAME")), QVariant(c.as_int64("ITEM_IX")));
    }
  } catch (const platform::db_error& e) {
    platform::show_message(page_caption, e.what());
    return;
  }
  // The argument is evaluated before read_populations clears the box, so the population shown so
  // far stays selected.
  read_populations(population());
}

// Rebuilds the population box and selects the wanted number, else the first entry, else nothing.
// With numbers 3 and 7 in the table, asking for 7 gives index 1, asking for 9 gives index 0; an
// empty table gives -1.
void Tpradomix_page::read_populations(std::optional<long long> select) {
  pdx_crop_LCB->clear();
  try {
    auto c = platform::main_db().query("select item_ix, bname from pradomix_poplist order by item_ix");
    while (c.next()) pdx_crop_LCB->addItem(qs(c.as_string("bname")), QVariant(c.as_int64("item_ix")));
  } catch (const platform::db_error& e) {
    platform::show_message(page_caption, e.what());
  }
  int index = pdx_crop_LCB->count() > 0 ? 0 : -1;
  if (select) {
    const int found = pdx_crop_LCB->findData(QVariant(*select));
    if (found >= 0) index = found;
  }
  pdx_crop_LCB->setCurrentIndex(index);
  // Called directly, since setCurrentIndex does not fire activated.
  show_species();
}

void Tpradomix_page::pdx_crop_LCBCloseUp(int) { show_species(); }

// Clears the grid and litter boxes first, so that without a population nothing of the previous one
// stays on screen. The catch lies inside, so a database error still reaches the line that resets
// filling_.
void Tpradomix_page::show_species() {
  filling_ = true;
  pdx_crop->setRowCount(0);
  // Index -1 means nothing is shown, unlike index 0, which is the blank entry for NULL. A stored
  // number that the list lacks also ends at -1, as findData returns that.
  for (QComboBox* box : {litter_green, litter_straw, litter_root}) box->setCurrentIndex(-1);
  const auto pop = population();
  if (pop) {
    try {
      const auto db = platform::main_db();
      auto p = db.query("select litter_green, litter_straw, litter_root from pradomix_poplist where item_ix = ?",
                        {*pop});
      if (p.next()) {
        const char* const columns[] = {"litter_green", "litter_straw", "litter_root"};
        QComboBox* const boxes[] = {litter_green, litter_straw, litter_root};
        for (int i = 0; i < 3; ++i)
          boxes[i]->setCurrentIndex(p.is_null(columns[i]) ? 0 : boxes[i]->findData(QVariant(p.as_int64(columns[i]))));
      }
      auto c = db.query("select id, art_id, aname, abundance, alias from pdx_crop where pl_id = ? order by id",
                        {*pop});
      while (c.next()) {
        const int row = pdx_crop->rowCount();
        pdx_crop->insertRow(row);
        auto* name = new QTableWidgetItem(qs(c.as_string("aname")));
        // The row's pdx_crop.id travels with the name cell; store_species_row takes its presence
        // as the sign to update instead of insert.
        name->setData(Qt::UserRole, QVariant(c.as_int64("id")));
        pdx_crop->setItem(row, col_name, name);
        pdx_crop->setItem(row, col_abundance, new QTableWidgetItem(qs(c.as_string("abundance"))));
        pdx_crop->setItem(row, col_alias, new QTableWidgetItem(qs(c.as_string("alias"))));
      }
    } catch (const platform::db_error& e) {
      platform::show_message(page_caption, e.what());
    }
  }
  filling_ = false;
}

void Tpradomix_page::store_litter(QComboBox* box, const char* column) {
  const auto pop = population();
  if (!pop) return;
  try {
    // A column name cannot be a bound parameter, so it is joined into the statement; the
    // constructor passes only three fixed names. The value and the population number are bound.
    platform::main_db().exec("update pradomix_poplist set " + std::string(column) + " = ? where item_ix = ?",
                             {box->currentData().isValid() ? platform::sql_value(box->currentData().toLongLong())
                                                           : platform::sql_value(),
                              *pop});
  } catch (const platform::db_error& e) {
    platform::show_message(page_caption, e.what());
  }
}

// A trimmed text of three or more characters counts as a new name: "abc" enables the button and
// locks the population box, while "ab" or the resting text "?" does the reverse.
void Tpradomix_page::Edit_3Change() {
  const bool naming = Edit_3->text().trimmed().size() > 2;
  B_new_crop->setEnabled(naming);
  pdx_crop_LCB->setEnabled(!naming);
}

// Adds the population and its crop row under one new number, then shows the new population. On a
// database error it returns early, leaving the typed name in place for another try.
void Tpradomix_page::B_new_cropClick() {
  const std::string name = Edit_3->text().trimmed().toStdString();
  long long n = 0;
  try {
    const auto db = platform::main_db();
    // Both inserts belong to one transaction, so they are committed together. The number is one
    // above the larger maximum: 12 in pradomix_poplist and 40 in GVOPFLAN give 41. An empty table
    // counts as 0, so two empty tables give 1.
    platform::transaction t(db);
    // The run finds a population by the number of the crop that sows it, so
    // both rows get one number, free in both tables.
    n = db.query_value("select max(coalesce((select max(item_ix) from pradomix_poplist), 0),"
                       " coalesce((select max(ITEM_IX) from GVOPFLAN), 0)) + 1")
            ->integer();
    db.exec("insert into pradomix_poplist (item_ix, bname) values (?, ?)", {n, name});
    db.exec("insert into GVOPFLAN (ITEM_IX, NAME, ART, N_GEHALT, MODELL) values (?, ?, -1, 0.3, 'PRADOMIX')",
            {n, name});
    t.commit();
  } catch (const platform::db_error& e) {
    platform::show_message(page_caption, e.what());
    return;
  }
  read_populations(n);
  {
    // With the signal blocked, Edit_3Change does not run, so the two states it would set are set
    // by hand below.
    QSignalBlocker quiet(Edit_3);
    Edit_3->setText("?");
  }
  B_new_crop->setEnabled(false);
  pdx_crop_LCB->setEnabled(true);
  if (crops_changed) crops_changed();
}

// The new row lives only in the grid, without an id, until store_species_row accepts it with a
// species name.
void Tpradomix_page::add_species_row() {
  if (!population()) return;
  filling_ = true;
  const int row = pdx_crop->rowCount();
  pdx_crop->insertRow(row);
  for (int c = 0; c < 3; ++c) pdx_crop->setItem(row, c, new QTableWidgetItem);
  filling_ = false;
  pdx_crop->setCurrentCell(row, col_name);
}

// Reads all three cells on each call, so values typed before the name are not lost: an abundance
// entered first stores nothing, and the later name edit writes both.
bool Tpradomix_page::store_species_row(int row) {
  const auto pop = population();
  auto* name_item = pdx_crop->item(row, col_name);
  if (!pop || !name_item) return false;
  const std::string name = name_item->text().trimmed().toStdString();
  if (name.empty()) return false;
  auto text_of = [&](int c) { return pdx_crop->item(row, c) ? pdx_crop->item(row, c)->text().trimmed() : QString(); };
  // Stays NULL when the cell is empty; a text that gives no finite number is refused before the
  // database is touched.
  platform::sql_value abundance;
  if (const QString a = text_of(col_abundance); !a.isEmpty()) {
    const auto v = real_of_text(a.toStdString(), true);
    if (!v || !std::isfinite(*v)) {
      platform::show_message(page_caption, "abundance is not a number: " + a.toStdString());
      return false;
    }
    abundance = *v;
  }
  const QString alias = text_of(col_alias);
  try {
    const auto db = platform::main_db();
    // The order fixes which art_id comes first when several species share a name.
    const auto art = db.query_value("select art_id from pradomix_par where name = ? order by art_id", {name});
    if (!art || art->is_null()) {
      platform::show_message(page_caption, "unknown species: " + name);
      return false;
    }
    const platform::sql_value alias_value =
        alias.isEmpty() ? platform::sql_value() : platform::sql_value(alias.toStdString());
    const QVariant id = name_item->data(Qt::UserRole);
    if (id.isValid()) {
      db.exec("update pdx_crop set art_id = ?, aname = ?, abundance = ?, alias = ?, pl_id = ? where id = ?",
              {*art, name, abundance, alias_value, *pop, id.toLongLong()});
    } else {
      db.exec("insert into pdx_crop (art_id, aname, abundance, alias, pl_id) values (?, ?, ?, ?, ?)",
              {*art, name, abundance, alias_value, *pop});
      // Setting the id on the cell fires cellChanged as well; without the flag this method would
      // be entered again for the row just inserted. The id has to be read from the connection that
      // made the insert.
      filling_ = true;
      name_item->setData(Qt::UserRole, QVariant(db.last_insert_id()));
      filling_ = false;
    }
  } catch (const platform::db_error& e) {
    platform::show_message(page_caption, e.what());
    return false;
  }
  return true;
}

// Passes the current row's art_id as text, for example "17". It stays "*" when no row is current,
// the name is unknown or the query fails.
void Tpradomix_page::Button2Click() {
  std::string selname = "*";
  const int row = pdx_crop->currentRow();
  if (row >= 0 && pdx_crop->item(row, col_name)) {
    try {
      const auto art = platform::main_db().query_value("select art_id from pradomix_par where name = ?",
                                                       {pdx_crop->item(row, col_name)->text().trimmed().toStdString()});
      if (art && !art->is_null()) selname = std::to_string(art->integer());
    } catch (const platform::db_error& e) {
      platform::show_message(page_caption, e.what());
    }
  }
  show_species_window(window(), selname);
}
