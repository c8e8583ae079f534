/*
 * Builds the parameter dialog as a row of tabs and keeps a record in `grids` for each grid bound
 * to a fixed table. The constructor attaches models without tables; FormActivate later opens them
 * through open_grid, which sets the record's `open` flag. Handlers that filter, sort or store look
 * at that flag first, so a table that failed to open is passed over. When the database changes,
 * rebuild_models swaps in fresh models, clears the flags and runs FormActivate again. One
 * instance, shared through `gvo_parms`, serves both entry points at the end.
 */
#include "workbench/parameter_editor.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/program_end.h"
#include "widgets/hints.h"
#include "widgets/table_model.h"
#include "workbench/extended_crop_page.h"
#include "workbench/main_window.h"
#include "workbench/pradomix_page.h"
#include "workbench/soil_profile_page.h"
#include "workbench/table_editor.h"
#include "workbench/web_import.h"

namespace platform = gorvo::platform;

// Filled on first use by either entry point at the end of the code and cleared by the destructor,
// so a later call makes a new window instead of using a deleted one.
Tgvo_parms* gvo_parms = nullptr;

namespace {

const char* const caption = "DATABASE - Parameters";
const char* const no_sba_text = "no sba data found";
// The position of a column here is both the id of its radio button and the index idxClick
// receives: 2 means "format". idxClick checks against the last index, 3, so a change in length
// must be made there too.
const char* const property_orders[] = {"item_ix", "propname", "format", "adptbl"};

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Signals are connected only after all pages exist. Adding the first tab already changes the
// current index, and the tab handler compares against page pointers that are not set at that
// point.
Tgvo_parms::Tgvo_parms(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("gvo_parms"));
  setProperty("gvoClass", QStringLiteral("Tgvo_parms"));
  setWindowTitle(QString::fromLatin1(caption));

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setProperty("gvoClass", QStringLiteral("TPageControl"));

  QWidget* page = add_page("TabSheet1", "General parameters");
  add_grid(page, "aparm", QStringLiteral("GVOAPARM"), {});
  page = add_page("TabSheet_actions", "Actions");
  add_grid(page, "actions", QStringLiteral("GVOAKTION"), {});

  soil_page = new Tsoil_profile_page;
  PageControl1->addTab(soil_page, QStringLiteral("Soil Profiles"));
  // This label is in no layout, so nothing sizes it; FormActivate finds it by its object name and
  // calls adjustSize after setting a text.
  auto* soil_error = new QLabel(soil_page);
  soil_error->setObjectName(QStringLiteral("soil_error"));
  soil_error->hide();

  page = add_page("TabSheet2", "Crop-Parm");
  Button5 = new QPushButton(QStringLiteral("web data interface"));
  Button5->setObjectName(QStringLiteral("Button5"));
  // Shown once the web site's parameter page answers.
  Button5->hide();
  page->layout()->addWidget(Button5);
  add_grid(page, "crops", QStringLiteral("GVOPFLAN"), {});

  page = add_page("T_grassland", "Grassland + Livestock");
  add_grid(page, "grass", QStringLiteral("gvogras"), QStringLiteral("Grassland"));
  add_grid(page, "lives", QStringLiteral("GVOLIVES"), QStringLiteral("Livestock"));

  page = add_page("TabSheet_pradomix", "Pradomix");
  pradomix_page = new Tpradomix_page;
  page->layout()->addWidget(pradomix_page);

  page = add_page("TabSheet_om", "OM-Parm");
  RadioGroup1 = new QGroupBox(QStringLiteral("filter"));
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  RadioGroup1->setProperty("gvoClass", QStringLiteral("TRadioGroup"));
  RadioGroup1_buttons = new QButtonGroup(this);
  auto* om_row = new QHBoxLayout(RadioGroup1);
  // The ids 0, 1 and 2 follow the order of the choices and index the filter list in
  // RadioGroup1Click; keep both in the same order.
  int id = 0;
  for (const char* choice : {"ALL", "ORAM", "RESIDUES"}) {
    auto* b = new QRadioButton(QString::fromLatin1(choice));
    b->setObjectName(QStringLiteral("RadioGroup1_") + QString::fromLatin1(choice));
    RadioGroup1_buttons->addButton(b, id++);
    om_row->addWidget(b);
  }
  // Checking a button from code does not emit idClicked, so no filter is set here.
  RadioGroup1_buttons->button(0)->setChecked(true);
  Button14 = new QPushButton(QStringLiteral("web data interface"));
  Button14->setObjectName(QStringLiteral("Button14"));
  Button14->hide();
  auto* om_top = new QHBoxLayout;
  om_top->addWidget(RadioGroup1);
  om_top->addStretch(1);
  om_top->addWidget(Button14);
  static_cast<QVBoxLayout*>(page->layout())->addLayout(om_top);
  add_grid(page, "opspa", QStringLiteral("GVOOPSPA"), {});

  page = add_page("TabSheet_fert", "Fertilizers");
  add_grid(page, "fert", QStringLiteral("GVOMINDG"), {});

  page = add_page("TabSheet_prop", "Properties");
  idx = new QGroupBox(QStringLiteral("Index Fields"));
  idx->setObjectName(QStringLiteral("idx"));
  idx->setProperty("gvoClass", QStringLiteral("TRadioGroup"));
  idx_buttons = new QButtonGroup(this);
  auto* idx_row = new QHBoxLayout(idx);
  id = 0;
  for (const char* field : property_orders) {
    auto* b = new QRadioButton(QString::fromLatin1(field));
    b->setObjectName(QStringLiteral("idx_") + QString::fromLatin1(field));
    idx_buttons->addButton(b, id++);
    idx_row->addWidget(b);
  }
  idx_row->addStretch(1);
  page->layout()->addWidget(idx);
  add_grid(page, "props", QStringLiteral("gvoprop"), {});
  auto* classes = new QWidget;
  auto* classes_row = new QHBoxLayout(classes);
  classes_row->setContentsMargins(0, 0, 0, 0);
  // add_grid casts the layout of the widget it is given to QVBoxLayout, so each half needs one of
  // its own.
  auto* left = new QWidget;
  left->setLayout(new QVBoxLayout);
  left->layout()->setContentsMargins(0, 0, 0, 0);
  auto* right = new QWidget;
  right->setLayout(new QVBoxLayout);
  right->layout()->setContentsMargins(0, 0, 0, 0);
  classes_row->addWidget(left);
  classes_row->addWidget(right);
  page->layout()->addWidget(classes);
  add_grid(left, "classes", QStringLiteral("gvoprclass"), QStringLiteral("classes"));
  add_grid(right, "cl2pr", QStringLiteral("gvocl2pr"), QStringLiteral("class members"));

  page = add_page("TabSheet_rslt", "ResultObjects");
  add_grid(page, "rslt", QStringLiteral("GVO_RSLT"), {});
  page = add_page("TabSheet_tmodel", "T_model");
  add_grid(page, "btprm", QStringLiteral("GVObtprm"), {});
  page = add_page("TabSheet_ext", "extended crop parm");
  extended_page = new Textended_crop_page;
  page->layout()->addWidget(extended_page);
  // Both pages add crop rows; the crop grid shows them at once.
  extended_page->saved = pradomix_page->crops_changed = [this] {
    // A closed grid needs no reread, because open_grid selects the rows when it opens the table.
    grid& crops = grid_named("crops");
    if (crops.open) crops.model->select();
  };

  page = add_page("TabSheet_sba", "SBA parameters");
  Label55 = new QLabel(QStringLiteral("reading sba data ..."));
  Label55->setObjectName(QStringLiteral("Label55"));
  page->layout()->addWidget(Label55);
  auto* sba = new QWidget;
  auto* sba_grid = new QGridLayout(sba);
  sba_grid->setContentsMargins(0, 0, 0, 0);
  // Two by two: i / 2 is the row and i % 2 the column, so cell 2 (organic matter) lies at the
  // lower left and cell 3 (manure) at the lower right.
  QWidget* cells[4];
  for (int i = 0; i < 4; ++i) {
    cells[i] = new QWidget;
    cells[i]->setLayout(new QVBoxLayout);
    cells[i]->layout()->setContentsMargins(0, 0, 0, 0);
    sba_grid->addWidget(cells[i], i / 2, i % 2);
  }
  page->layout()->addWidget(sba);
  add_grid(cells[0], "Sbasoil", QStringLiteral("Sbasoil"), QStringLiteral("soils"));
  add_grid(cells[1], "Sbacrop", QStringLiteral("Sbacrop"), QStringLiteral("crops"));
  add_grid(cells[2], "sbaomdef", QStringLiteral("sbaomdef"), QStringLiteral("organic matter"));
  add_grid(cells[3], "Sbamanure", QStringLiteral("Sbamanure"), QStringLiteral("manure of the crop and organic matter"));

  page = add_page("tgprm", "Trace Gas Parameter");
  add_grid(page, "tgprm", QStringLiteral("gvotgprm"), {});

  TabSheet9 = add_page("TabSheet9", "ACCESS-DATABASE");
  auto* browser = new QHBoxLayout;
  ListBox1 = new QListWidget;
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setProperty("gvoClass", QStringLiteral("TListBox"));
  ListBox1->setMaximumWidth(220);
  ListBox1->setToolTip(QStringLiteral("double click: open the table"));
  Label2 = new QLabel;
  Label2->setObjectName(QStringLiteral("Label2"));
  DBGrid_access = new QTableView;
  DBGrid_access->setObjectName(QStringLiteral("DBGrid_access"));
  DBGrid_access->setProperty("gvoClass", QStringLiteral("TDBGrid"));
  // The browser's model is not in `grids`, so the loops over that list pass it by; rebuild_models
  // replaces it separately.
  access_table = new sql_table_model(this);
  DBGrid_access->setModel(access_table);
  auto* access_nav = new record_navigator(*DBGrid_access);
  access_nav->setObjectName(QStringLiteral("DBNavigator_access"));
  auto* table_side = new QVBoxLayout;
  auto* table_head = new QHBoxLayout;
  table_head->addWidget(Label2, 1);
  table_head->addWidget(access_nav);
  table_side->addLayout(table_head);
  table_side->addWidget(DBGrid_access, 1);
  browser->addWidget(ListBox1);
  browser->addLayout(table_side, 1);
  static_cast<QVBoxLayout*>(TabSheet9->layout())->addLayout(browser, 1);

  Button1 = new QPushButton(QStringLiteral("End"));
  Button1->setObjectName(QStringLiteral("Button1"));
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(Button1);
  auto* all = new QVBoxLayout(this);
  all->addWidget(PageControl1, 1);
  all->addLayout(bottom);
  resize(1180, 700);

  connect(RadioGroup1_buttons, &QButtonGroup::idClicked, this, [this](int i) { RadioGroup1Click(i); });
  connect(idx_buttons, &QButtonGroup::idClicked, this, [this](int i) { idxClick(i); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { ListBox1DblClick(item); });
  // The Pradomix and extended crop pages sit inside a page made by add_page, so the tab's widget
  // is their parent. Comparing with the page object itself would never match.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    if (PageControl1->widget(index) == TabSheet9) TabSheet9Show();
    if (PageControl1->widget(index) == pradomix_page->parentWidget()) pradomix_page->PradomixShow();
    if (PageControl1->widget(index) == extended_page->parentWidget()) extended_page->TabSheet11Show();
  });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

Tgvo_parms::~Tgvo_parms() {
  if (gvo_parms == this) gvo_parms = nullptr;
  // The pages are deleted after this body; a tab change on the way must not
  // reach the handlers of pages that are already gone.
  PageControl1->disconnect(this);
}

// The name becomes the object name that page_index searches for. Callers rely on the QVBoxLayout
// set here when they cast the page's layout.
QWidget* Tgvo_parms::add_page(const char* name, const char* page_caption) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(name));
  page->setLayout(new QVBoxLayout);
  PageControl1->addTab(page, QString::fromLatin1(page_caption));
  return page;
}

// Adds a heading row, a hidden error label and the table view to the page, and records them as a
// closed grid. The table name is only remembered; open_grid uses it later. Adding a record can
// move the vector's elements, so a reference from grid_named must not be kept across this call.
QTableView* Tgvo_parms::add_grid(QWidget* page, const std::string& name, const QString& table, const QString& label,
                                 bool) {
  auto* view = new QTableView;
  view->setObjectName(q("DBGrid_" + name));
  view->setProperty("gvoClass", QStringLiteral("TDBGrid"));
  auto* model = new sql_table_model(this);
  view->setModel(model);
  auto* nav = new record_navigator(*view);
  nav->setObjectName(q("DBNavigator_" + name));
  auto* error = new QLabel;
  error->setObjectName(q("error_" + name));
  error->setWordWrap(true);
  error->setStyleSheet(QStringLiteral("color: #a00000"));
  error->hide();
  auto* head = new QHBoxLayout;
  if (!label.isEmpty()) head->addWidget(new QLabel(label));
  head->addWidget(nav);
  head->addStretch(1);
  auto* box = static_cast<QVBoxLayout*>(page->layout());
  box->addLayout(head);
  box->addWidget(error);
  box->addWidget(view, 1);
  grids.push_back({name, table, model, view, error, false});
  return view;
}

// The match is exact, including case: "Sbacrop" but "sbaomdef". An unknown name is a programming
// error and throws logic_error, which the db_error handlers here do not catch.
Tgvo_parms::grid& Tgvo_parms::grid_named(const std::string& name) {
  for (grid& g : grids)
    if (g.name == name) return g;
  throw std::logic_error("no grid " + name);
}

int Tgvo_parms::page_index(const QString& page) const {
  for (int i = 0; i < PageControl1->count(); ++i)
    if (PageControl1->widget(i)->objectName() == page) return i;
  return -1;
}

bool Tgvo_parms::page_visible(const QString& page) const {
  const int i = page_index(page);
  return i >= 0 && PageControl1->isTabVisible(i);
}

// Does nothing for a grid that is already open, so repeated activations do not reread it. A
// database error goes to the label above the grid and leaves the grid closed, which means the next
// activation tries again.
bool Tgvo_parms::open_grid(grid& g) {
  if (g.open) return true;
  try {
    g.model->open_table(g.table);
    // A failed select is reported by its return value; turning it into a db_error sends it to the
    // same handler as a failure of open_table.
    if (!g.model->select()) throw platform::db_error(g.model->error_text().toStdString());
    show_table_model(*g.view, *g.model);
    g.open = true;
    g.error->hide();
  } catch (const platform::db_error& e) {
    g.error->setText(q("the table " + g.table.toStdString() + " cannot be opened: " + e.what()));
    g.error->show();
  }
  return g.open;
}

// Work done in FormActivate can itself cause an activation; the flag keeps that from starting a
// second run inside the first. QDialog still receives the event either way.
bool Tgvo_parms::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && !in_activate_) FormActivate();
  return QDialog::event(e);
}

void Tgvo_parms::FormActivate() {
  in_activate_ = true;
  // Hiding the current tab makes the tab widget move to another page, so the page is noted here
  // and set again once the tables have been tried.
  QWidget* remembered = PageControl1->currentWidget();
  PageControl1->setTabVisible(page_index(QStringLiteral("TabSheet_pradomix")), gvo_UIF && gvo_UIF->pradomix_dll);

  auto* soil_error = soil_page->findChild<QLabel*>(QStringLiteral("soil_error"));
  try {
    soil_page->TabSheet_7Show();
    soil_error->hide();
  } catch (const platform::db_error& e) {
    soil_error->setText(q(std::string("the soil profiles cannot be opened: ") + e.what()));
    soil_error->adjustSize();
    soil_error->show();
  }

  for (grid& g : grids) {
    // These four are left to open_sba, which sums up their state in Label55. The prefix test finds
    // Sbasoil, Sbacrop and Sbamanure; sbaomdef starts with a small letter and needs its own test.
    if (g.name.rfind("Sba", 0) == 0 || g.name == "sbaomdef") continue;
    open_grid(g);
  }
  open_sba();

  PageControl1->setCurrentWidget(remembered);
  PageControl1->setTabVisible(page_index(QStringLiteral("tgprm")), false);
  if (!hints_fetched_) {
    // Set before the call, so that a nested run does not fetch a second time. The flag belongs to
    // the window and survives rebuild_models.
    hints_fetched_ = true;
    get_hints("gvo_parms", *this);
  }
  if (!web_checked_) {
    web_checked_ = true;
    offer_web_import(*Button5, *Button14, *this);
  }
  in_activate_ = false;
}

void Tgvo_parms::open_sba() {
  Label55->setText(QStringLiteral("reading sba data ..."));
  Label55->show();
  bool ok = open_grid(grid_named("Sbasoil"));
  if (ok) Label55->hide();
  // open_grid stands to the left of && so that it runs even after a failure. If Sbasoil fails, the
  // other three are still tried and each shows its own error, while `ok` stays false.
  for (const char* name : {"Sbamanure", "Sbacrop", "sbaomdef"}) ok = open_grid(grid_named(name)) && ok;
  if (!ok) {
    Label55->setText(QString::fromLatin1(no_sba_text));
    Label55->show();
    return;
  }
  // A view gets a new selection model whenever another model is set, as after rebuild_models, so
  // the connection is made on each run. UniqueConnection prevents doubles on later activations; it
  // works with a member function but not with a lambda.
  for (const char* name : {"Sbacrop", "sbaomdef"}) {
    QTableView* view = grid_named(name).view;
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &Tgvo_parms::refilter_manure,
            Qt::UniqueConnection);
  }
  refilter_manure();
}

// Limits the manure grid to the crop and organic matter chosen in the two other grids. It needs
// all three open and returns quietly otherwise.
void Tgvo_parms::refilter_manure() {
  grid& crop = grid_named("Sbacrop");
  grid& om = grid_named("sbaomdef");
  grid& manure = grid_named("Sbamanure");
  if (!crop.open || !om.open || !manure.open) return;
  auto current = [](const grid& g, const char* column) {
    int row = g.view->currentIndex().row();
    // Without a current row the first one counts: row -1 in a table of five rows becomes 0. An
    // empty table keeps -1 and yields an empty QVariant.
    if (row < 0 && g.model->rowCount() > 0) row = 0;
    return row < 0 ? QVariant() : g.model->record(row).value(QString::fromLatin1(column));
  };
  // The values fill the question marks in order, crop first, then organic matter.
  manure.model->set_bound_filter(QStringLiteral("sba_crop_id = ? and sba_om_id = ?"),
                                 {current(crop, "sba_crop_id"), current(om, "sba_om_id")});
  if (!manure.model->select()) {
    manure.error->setText(manure.model->error_text());
    manure.error->show();
  }
  show_table_model(*manure.view, *manure.model);
}

void Tgvo_parms::RadioGroup1Click(int index) {
  grid& g = grid_named("opspa");
  if (!g.open) return;
  // A row whose OD is null fails "OD <> 0", since a comparison with null is not true; coalesce
  // turns the null into 0, so such a row appears under RESIDUES. The clamp keeps the index inside
  // the list: -1 gives 0 and 7 gives 2.
  static const char* const filters[] = {"", "OD <> 0", "coalesce(OD, 0) = 0"};
  g.model->set_bound_filter(QString::fromLatin1(filters[std::clamp(index, 0, 2)]), {});
  g.model->select();
  show_table_model(*g.view, *g.model);
}

void Tgvo_parms::idxClick(int index) {
  grid& g = grid_named("props");
  if (!g.open || index < 0 || index > 3) return;
  // The column name is quoted by the rules of the driver in use, because it becomes part of the
  // SQL text and cannot be bound as a value.
  g.model->set_order(g.model->database().driver()->escapeIdentifier(QString::fromLatin1(property_orders[index]),
                                                                     QSqlDriver::FieldName));
  if (!g.model->select()) platform::show_message(caption, g.model->error_text().toStdString());
  show_table_model(*g.view, *g.model);
}

void Tgvo_parms::TabSheet9Show() {
  // The list is refilled on every call; without clearing, each visit to the tab would add all
  // names again.
  ListBox1->clear();
  try {
    for (const std::string& name : platform::main_db().tables()) ListBox1->addItem(q(name));
  } catch (const platform::db_error& e) {
    platform::show_message(caption, e.what());
  }
}

void Tgvo_parms::ListBox1DblClick(QListWidgetItem* item) {
  if (!item) return;
  const QString name = item->text();
  Label2->setText(name);
  try {
    // The table is opened in a separate model first, and the grid is switched only after that
    // succeeds; a table that cannot be read leaves the rows shown before in place.
    auto* model = new sql_table_model(this);
    try {
      model->open_table(name);
      if (!model->select()) throw platform::db_error(model->error_text().toStdString());
    } catch (...) {
      // The grid has not taken over this model yet, and as a child of the dialog it would
      // otherwise stay until the dialog is deleted. The outer handler then shows the error.
      delete model;
      throw;
    }
    replace_grid_model(*DBGrid_access, access_table, model);
    show_table_model(*DBGrid_access, *access_table);
    if (access_table->is_view()) Label2->setText(name + QStringLiteral("  (view: read only)"));
  } catch (const platform::db_error& e) {
    platform::show_message(caption, e.what());
  }
}

// Each grid gets a new model without a table. Clearing `open` is what makes FormActivate open it
// again; otherwise open_grid would return early and the grid would stay empty.
void Tgvo_parms::rebuild_models() {
  for (grid& g : grids) {
    replace_grid_model(*g.view, g.model, new sql_table_model(this));
    g.open = false;
  }
  replace_grid_model(*DBGrid_access, access_table, new sql_table_model(this));
  Label2->clear();
  // The new organic matter model carries no filter, so the choice goes back to ALL to match it.
  RadioGroup1_buttons->button(0)->setChecked(true);
  soil_page->rebuild();
  FormActivate();
  TabSheet9Show();
}

void Tgvo_parms::show_modal_on_tables() {
  // The tab is chosen before FormActivate, which returns to the page that was current when it
  // began. If this tab is already current, no change signal comes, hence the explicit
  // TabSheet9Show below.
  PageControl1->setCurrentWidget(TabSheet9);
  FormActivate();
  TabSheet9Show();
  platform::exec_dialog(*this, platform::answer::ok);
}

void Tgvo_parms::show_modal_on_profile(const std::string& profile) {
  PageControl1->setCurrentWidget(soil_page);
  FormActivate();
  // Comes after FormActivate, which runs the soil page's TabSheet_7Show, so the profile is chosen
  // on a page that has already been set up.
  soil_page->show_profile(q(profile));
  platform::exec_dialog(*this, platform::answer::ok);
}

void Tgvo_parms::Button1Click() {
  for (grid& g : grids)
    if (g.open) g.model->submit();  // stores what is left, waiting for a lock as every grid does
  accept();
}

void connect_parameter_editor(Tgvo_UIF& uif) {
  Tgvo_UIF* main_window = &uif;
  uif.set_button_action(QStringLiteral("Button1"), [main_window] {
    if (!gvo_parms) gvo_parms = new Tgvo_parms(main_window);
    gvo_parms->show_modal_on_tables();
  });
  // The hook list outlives a single call. Registering once keeps a change of database from
  // rebuilding the editor several times, while the button action above is set for every window
  // passed in.
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  uif_hooks.database_changed.push_back([](Tgvo_UIF&) {
    // Without a window there is nothing to rebuild; one made later opens its tables in its first
    // FormActivate.
    if (gvo_parms) gvo_parms->rebuild_models();
  });
}

// Uses the same instance as "&Parameters", so whichever is called first creates the window and the
// other finds its tables already tried.
void open_soil_profile_editor(const std::string& profile) {
  if (!gvo_parms) gvo_parms = new Tgvo_parms(gvo_UIF);
  gvo_parms->show_modal_on_profile(profile);
}
