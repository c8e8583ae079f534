/*
 * Edits the parameters of one crop, which are spread over GVOSIWAP and GVOPFLAN under the same
 * ITEM_IX. The table `fields` ties an edit box to its column, table and scale, and both loading
 * and saving walk it. read_crops fills the crop box and the total view, then siwacropCloseUp puts
 * the selected crop's values into the boxes; save_prm takes the opposite way in one transaction
 * and ends with read_crops again. The material picker and the nitrogen test change only boxes and
 * chart, so nothing they do is stored until the crop is saved.
 */
#include "workbench/extended_crop_page.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "frame/model_utils.h"
#include "platform/date_box.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "workbench/plot_workbench.h"
#include "workbench/species_editor.h"

namespace platform = gorvo::platform;

namespace {

const char* const page_caption = "extended crop parm";

QString qs(const std::string& s) { return QString::fromStdString(s); }

QLineEdit* line(QWidget* parent, const char* name, const char* text = "") {
  auto* e = new QLineEdit(QString::fromLatin1(text), parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setMaximumWidth(110);
  return e;
}

QPushButton* button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

// Gives the box text for a column value. Null becomes an empty text, which save_prm turns back
// into null. Unscaled integers skip the conversion to double and so keep all their digits; other
// numbers are multiplied by the scale, so 0.02 with scale 1000 is shown as 20. Text is passed on
// without scaling.
std::string field_text(const platform::sql_value& v, double scale) {
  if (v.is_null()) return {};
  if (v.is_integer() && scale == 1) return std::to_string(v.integer());
  if (v.is_text()) return v.text();
  return general_format((v.is_integer() ? static_cast<double>(v.integer()) : v.real()) * scale);
}

}  // namespace

n_curves nitrogen_test_curves(double nct0, double nct1, double ncnf, double reduction, double nckr) {
  n_curves out;
  const double a = nct0 / 100, b = nct1 / 100, k = ncnf, r = reduction, s = nckr / 1000;
  // Counting in whole steps gives exactly 101 points from 0 to 10, the range of the chart's t
  // axis, without summing up rounding errors of 0.1.
  for (int i = 0; i <= 100; ++i) {
    const double t = i / 10.0;
    const double c = b + (a - b) / std::exp(k * t);
    const double h = c * r;
    out.concentration.emplace_back(t, 100 * c);
    out.reduced.emplace_back(t, 100 * h);
    const double denominator = 0.75 * c - s;
    // A zero denominator drops the point, so `stress` can be shorter than the other two curves.
    // Negative factors are cut to 0, but there is no upper cut; a reduction of 0.75 gives a factor
    // of 1.
    if (denominator != 0) out.stress.emplace_back(t, std::max(0.0, (h - s) / denominator));
  }
  return out;
}

// Builds the widgets and connections without reading any crop; the crop box and the total view
// stay empty until read_crops runs.
Textended_crop_page::Textended_crop_page(QWidget* parent) : QWidget(parent) {
  setObjectName("gvo_parms_extended");

  siwacrop = new QComboBox(this);
  siwacrop->setObjectName("siwacrop");
  siwacrop->setMinimumWidth(240);
  cb_legume = new QCheckBox("legume", this);
  cb_legume->setObjectName("cb_legume");
  Button8 = button(this, "Button8", "save ");
  Button9 = button(this, "Button9", "save as..");

  rooting = line(this, "rooting");
  bestho = line(this, "bestho");
  hrvi = line(this, "hrvi");
  lai2cov = line(this, "lai2cov");
  _bt1 = line(this, "_bt1");
  _bt2 = line(this, "_bt2");
  // Shown before any crop is loaded; a loaded crop shows its own values.
  ptu_harv = line(this, "ptu_harv", "80000");
  ptu_root = line(this, "ptu_root", "50000");
  photsr = line(this, "photsr");
  excoef = line(this, "excoef");
  areawt = line(this, "areawt");
  t_0 = line(this, "t_0");
  t_1 = line(this, "t_1");
  t_2 = line(this, "t_2");
  t_3 = line(this, "t_3");
  nct0 = line(this, "nct0");
  nct1 = line(this, "nct1");
  _ncnf = line(this, "_ncnf");
  _nckr = line(this, "_nckr");
  tkmax = line(this, "tkmax");
  tkmin = line(this, "tkmin");
  _ewr_id = line(this, "_ewr_id");
  _grd_id = line(this, "_grd_id");
  c_ewr = line(this, "c_ewr");
  f_ewr = line(this, "f_ewr");
  c_cep = line(this, "c_cep");
  zeta_b = line(this, "zeta_b");
  Button11 = button(this, "Button11", "?");
  Button12 = button(this, "Button12", "?");
  for (QPushButton* b : {Button11, Button12}) b->setMaximumWidth(30);

  using F = field;
  // Each row holds box, caption, column, table, scale and whether the value must be a whole
  // number. The box shows the column value times the scale. A row marked `both` is loaded from
  // GVOSIWAP but saved to both tables. The edit pointers are copied here, so the boxes must have
  // been created before this point.
  fields = {
      {rooting, "max. rooting depth", "WTMAX", F::both, 1, false},
      {bestho, "max. height", "BHMAX", F::both, 1, false},
      {hrvi, "Harvest-Index", "HRVI", F::siwap, 1, false},
      {lai2cov, "LAI->coverage", "LAIatCD1", F::siwap, 1, false},
      {_bt1, "Basistemp1(Germination)", "BTEMP1", F::siwap, 1, false},
      {_bt2, "Basistemp2(Growth)", "BTEMP2", F::siwap, 1, false},
      {ptu_harv, "PTU-harvest", "RIPING", F::siwap, 1, false},
      {ptu_root, "PTU-rooting", "ROOTING", F::siwap, 1, false},
      {photsr, "maximum assimilation rate", "PHOTSR", F::siwap, 1, false},
      {excoef, "radiation extinction", "EXCOEF", F::siwap, 1, false},
      {areawt, "LAI per mass unit", "AREAWT", F::siwap, 1, false},
      {t_0, "T0", "T_0", F::siwap, 1, false},
      {t_1, "T1", "T_1", F::siwap, 1, false},
      {t_2, "T2", "T_2", F::siwap, 1, false},
      {t_3, "T3", "T_3", F::siwap, 1, false},
      {nct0, "initial Nconc ", "NCT0", F::siwap, 1, false},
      {nct1, "assymtotic Nconc", "NCT1", F::siwap, 1, false},
      {_ncnf, "non-linearity of Nconc(t)", "NCNF", F::siwap, 1, false},
      {_nckr, "Nstress - nonlinearity", "NCKR", F::siwap, 1000, false},
      {tkmax, "TKmax", "TKMAX", F::siwap, 1, false},
      {tkmin, "TKmin", "TKMIN", F::siwap, 1, false},
      {_ewr_id, "type of plant/root residues:", "EWR_IX", F::crop, 1, true},
      {_grd_id, "type of org. matter if ploughed up:", "GRD_IX", F::crop, 1, true},
      {c_ewr, "cewr=", "CEWR", F::crop, 1, false},
      {f_ewr, "fewr=", "FEWR", F::crop, 1, false},
      {c_cep, "czept=", "CZEP", F::crop, 1, false},
      {zeta_b, "zetb=", "ZETB", F::crop, 1, false},
  };

  // ---- the fields, in three columns
  auto caption_of = [this](QLineEdit* e) {
    // The box passed must have a row in `fields`, because the search result is used without a
    // test. That is why the layout below may only ask for boxes listed above.
    return qs(std::find_if(fields.begin(), fields.end(), [e](const F& f) { return f.edit == e; })->caption);
  };
  auto* growth = new QFormLayout;
  for (QLineEdit* e : {rooting, bestho, hrvi, lai2cov, _bt1, _bt2}) growth->addRow(caption_of(e), e);
  auto* growth2 = new QFormLayout;
  for (QLineEdit* e : {ptu_harv, ptu_root, photsr, excoef, areawt}) growth2->addRow(caption_of(e), e);
  auto* temp_group = new QGroupBox("Temperature dependence of assimilation", this);
  auto* temp_grid = new QGridLayout(temp_group);
  const char* const t_captions[] = {"T0", "T1", "T2", "T3"};
  QLineEdit* const t_edits[] = {t_0, t_1, t_2, t_3};
  for (int i = 0; i < 4; ++i) {
    // Two label and edit pairs per row: T3 (i = 3) gets row 1 with its label in column 2 and its
    // edit in column 3.
    temp_grid->addWidget(new QLabel(t_captions[i], temp_group), i / 2, 2 * (i % 2));
    temp_grid->addWidget(t_edits[i], i / 2, 2 * (i % 2) + 1);
  }
  auto* n_form = new QFormLayout;
  n_form->addRow("initial Nconc  (%)", nct0);
  n_form->addRow("assymtotic Nconc (%)", nct1);
  n_form->addRow("non-linearity of Nconc(t)", _ncnf);
  auto* nckr_row = new QHBoxLayout;
  nckr_row->addWidget(_nckr);
  nckr_row->addWidget(new QLabel("/ 1000", this));
  n_form->addRow("Nstress - nonlinearity", nckr_row);
  auto* tk_group = new QGroupBox("TK:  nitrogen demand per mm transpiration", this);
  auto* tk_form = new QFormLayout(tk_group);
  tk_form->addRow("TKmax", tkmax);
  tk_form->addRow("TKmin", tkmin);
  auto* second = new QVBoxLayout;
  second->addLayout(growth2);
  second->addWidget(tk_group);
  second->addStretch(1);
  auto* middle = new QVBoxLayout;
  middle->addWidget(temp_group);
  middle->addLayout(n_form);
  middle->addStretch(1);

  auto* residues = new QFormLayout;
  auto* ewr_row = new QHBoxLayout;
  ewr_row->addWidget(_ewr_id);
  ewr_row->addWidget(Button11);
  residues->addRow("type of plant/root residues:", ewr_row);
  residues->addRow("cewr=", c_ewr);
  residues->addRow("fewr=", f_ewr);
  auto* grd_row = new QHBoxLayout;
  grd_row->addWidget(_grd_id);
  grd_row->addWidget(Button12);
  residues->addRow("type of org. matter if ploughed up:", grd_row);
  residues->addRow("czept=", c_cep);
  residues->addRow("zetb=", zeta_b);
  om_group = new QGroupBox(this);
  om_group->setObjectName("om_group");
  om_selection = new QListWidget(om_group);
  om_selection->setObjectName("om_selection");
  om_selection->setMaximumHeight(110);
  Button13 = button(om_group, "Button13", "select");
  auto* om_box = new QVBoxLayout(om_group);
  om_box->addWidget(om_selection);
  om_box->addWidget(Button13);
  // Stays hidden until pick_material has filled the list for one of the two "?" buttons.
  om_group->hide();
  auto* right = new QVBoxLayout;
  right->addLayout(residues);
  right->addWidget(om_group, 1);
  right->addStretch(0);

  auto* columns = new QHBoxLayout;
  auto* first = new QVBoxLayout;
  first->addLayout(growth);
  first->addStretch(1);
  columns->addLayout(first);
  columns->addLayout(second);
  columns->addLayout(middle);
  columns->addLayout(right);

  // ---- the pages below the fields
  PageControl2 = new QTabWidget(this);
  PageControl2->setObjectName("PageControl2");
  TabSheet12 = new QWidget;
  TabSheet12->setObjectName("TabSheet12");
  Edit11 = line(TabSheet12, "Edit11", "0.65");
  Button6 = button(TabSheet12, "Button6", "test");
  auto* chart = new QChart;
  Series1 = new QLineSeries;
  Series1->setName("N concentration (%)");
  Series2 = new QLineSeries;
  Series2->setName("reduced (%)");
  Series3 = new QLineSeries;
  Series3->setName("stress factor");
  for (QLineSeries* s : {Series1, Series2, Series3}) chart->addSeries(s);
  auto* t_axis = new QValueAxis;
  t_axis->setRange(0, 10);
  t_axis->setTitleText("t");
  auto* percent_axis = new QValueAxis;
  percent_axis->setTitleText("%");
  auto* factor_axis = new QValueAxis;
  factor_axis->setRange(0, 1);
  chart->addAxis(t_axis, Qt::AlignBottom);
  chart->addAxis(percent_axis, Qt::AlignLeft);
  chart->addAxis(factor_axis, Qt::AlignRight);
  // An axis can be attached only after both it and the series belong to the chart, so this follows
  // addSeries and addAxis.
  for (QLineSeries* s : {Series1, Series2, Series3}) s->attachAxis(t_axis);
  Series1->attachAxis(percent_axis);
  Series2->attachAxis(percent_axis);
  // The stress factor gets the right-hand axis with its fixed range from 0 to 1; on the percent
  // axis it would be squeezed by the concentrations.
  Series3->attachAxis(factor_axis);
  chart->legend()->setAlignment(Qt::AlignBottom);
  ngr = new QChartView(chart, TabSheet12);
  ngr->setObjectName("ngr");
  ngr->setRenderHint(QPainter::Antialiasing);
  ngr->setMinimumHeight(170);
  auto* n_top = new QHBoxLayout;
  n_top->addWidget(new QLabel("reduction factor", TabSheet12));
  n_top->addWidget(Edit11);
  n_top->addWidget(Button6);
  n_top->addStretch(1);
  auto* n_page = new QVBoxLayout(TabSheet12);
  n_page->addLayout(n_top);
  n_page->addWidget(ngr, 1);
  PageControl2->addTab(TabSheet12, "N-Uptake");

  TabSheet13 = new QWidget;
  TabSheet13->setObjectName("TabSheet13");
  ComboBox1 = new QComboBox(TabSheet13);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setMinimumWidth(160);
  sowing = new QDateEdit(TabSheet13);
  sowing->setObjectName("sowing");
  sowing->setDisplayFormat("dd.MM.yyyy");
  gorvo::platform::select_section_on_click(*sowing);
  Edit25 = line(TabSheet13, "Edit25", "51");
  Button7 = button(TabSheet13, "Button7", "refresh climate list");
  auto* dev_form = new QFormLayout;
  dev_form->addRow("climate conditions:", ComboBox1);
  dev_form->addRow("sowing date", sowing);
  dev_form->addRow("latitude", Edit25);
  dev_form->addRow(Button7);
  auto* dev_chart = new QChartView(new QChart, TabSheet13);
  dev_chart->setObjectName("dev_chart");
  auto* dev_page = new QHBoxLayout(TabSheet13);
  dev_page->addLayout(dev_form);
  dev_page->addWidget(dev_chart, 1);
  PageControl2->addTab(TabSheet13, "Development");

  TabSheet14 = new QWidget;
  TabSheet14->setObjectName("TabSheet14");
  siwaprm = new QSqlQueryModel(this);
  DBGrid_siwaprm = new QTableView(TabSheet14);
  DBGrid_siwaprm->setObjectName("DBGrid_siwaprm");
  DBGrid_siwaprm->setModel(siwaprm);
  auto* total = new QVBoxLayout(TabSheet14);
  total->addWidget(DBGrid_siwaprm);
  PageControl2->addTab(TabSheet14, "total view");

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("crop:", this));
  top->addWidget(siwacrop);
  top->addWidget(cb_legume);
  top->addStretch(1);
  top->addWidget(Button8);
  top->addWidget(Button9);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(columns);
  all->addWidget(PageControl2, 1);

  // `activated` reports only a choice made by the user, not setCurrentIndex, so filling the box in
  // read_crops does not load crops on the way.
  connect(siwacrop, qOverload<int>(&QComboBox::activated), this, [this] { siwacropCloseUp(); });
  connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
  connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
  connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
  connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
  connect(Button13, &QPushButton::clicked, this, [this] { Button13Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  // Refills the climate list each time the user switches to the "Development" page, so it follows
  // the present state of the range selection.
  connect(PageControl2, &QTabWidget::currentChanged, this, [this](int index) {
    if (PageControl2->widget(index) == TabSheet13) TabSheet13Show();
  });
}

// An empty crop box has index -1, which gives nullopt; callers must test for it before they use
// the number.
std::optional<long long> Textended_crop_page::current_crop() const {
  if (siwacrop->currentIndex() < 0) return std::nullopt;
  return siwacrop->currentData().toLongLong();
}

// Ignores case in the column name and gives null for a column without a box.
QLineEdit* Textended_crop_page::field_of(const std::string& column) const {
  for (const field& f : fields)
    if (QString::fromLatin1(f.column).compare(qs(column), Qt::CaseInsensitive) == 0) return f.edit;
  return nullptr;
}

// The argument is evaluated before read_crops clears the box, so the crop selected so far is
// selected again when the page is shown.
void Textended_crop_page::TabSheet11Show() { read_crops(current_crop()); }

// Rebuilds the crop box and the total view, then loads one crop: `select` if it is still in the
// list, otherwise the first one. After a database error the message is shown and no crop is
// selected or loaded by this call.
void Textended_crop_page::read_crops(std::optional<long long> select) {
  siwacrop->clear();
  try {
    const auto db = platform::main_db();
    // A crop without its GVOPFLAN row is not offered.
    auto c = db.query("select s.ITEM_IX as ITEM_IX, c.NAME as NAME from GVOSIWAP s join GVOPFLAN c"
                      " on c.ITEM_IX = s.ITEM_IX order by s.ITEM_IX");
    while (c.next()) siwacrop->addItem(qs(c.as_string("NAME")), QVariant(c.as_int64("ITEM_IX")));
    // Both tables share names (ITEM_IX, NAME, BHMAX, WTMAX): the crop's
    // columns are named apart.
    std::string sql = "select ";
    // The columns come from the database's catalogue, so the total view also shows those that have
    // no edit box.
    for (const auto& col : db.columns("GVOSIWAP"))
      sql += "s." + platform::quote_catalogue_name(col) + " as " + platform::quote_catalogue_name(col) + ", ";
    // NAME of GVOPFLAN, for example, appears as crop_NAME, next to the plain NAME of GVOSIWAP.
    for (const auto& col : db.columns("GVOPFLAN"))
      sql += "c." + platform::quote_catalogue_name(col) + " as " + platform::quote_catalogue_name("crop_" + col) + ", ";
    // Cuts off the ", " that the last column left behind, which would be a syntax error before
    // "from".
    sql.resize(sql.size() - 2);
    sql += " from GVOSIWAP s join GVOPFLAN c on c.ITEM_IX = s.ITEM_IX order by s.ITEM_IX";
    // The model needs a QSqlQuery of its own, so this statement does not go through db.query. The
    // lambda hands its error, or an invalid QSqlError on success, to wait_for_lock.
    QSqlQuery query(db.qt());
    const QSqlError failed =
        platform::wait_for_lock(db, [&] { return query.exec(qs(sql)) ? QSqlError() : query.lastError(); });
    // Thrown as db_error so that it ends in the same handler as the errors of the crop query.
    if (failed.isValid()) throw platform::db_error(failed.text().toStdString());
    siwaprm->setQuery(std::move(query));
  } catch (const platform::db_error& e) {
    platform::show_message(page_caption, e.what());
    return;
  }
  int index = siwacrop->count() > 0 ? 0 : -1;
  if (select) {
    const int found = siwacrop->findData(QVariant(*select));
    if (found >= 0) index = found;
  }
  siwacrop->setCurrentIndex(index);
  // Setting the index does not emit `activated`, so the boxes have to be loaded by an explicit
  // call.
  if (index >= 0) siwacropCloseUp();
}

// Overwrites the boxes with stored values, so changes that were not saved are lost. Without a
// selected crop, or when its GVOSIWAP row is gone, the boxes stay as they are.
void Textended_crop_page::siwacropCloseUp() {
  const auto item = current_crop();
  if (!item) return;
  try {
    const auto db = platform::main_db();
    auto s = db.query("select * from GVOSIWAP where ITEM_IX = ?", {*item});
    if (!s.next()) return;
    // Names just the columns whose rows in `fields` are marked `crop`; a new row of that kind
    // needs its column here as well, since the loop below asks for it by name.
    auto c = db.query("select EWR_IX, GRD_IX, CEWR, FEWR, CZEP, ZETB from GVOPFLAN where ITEM_IX = ?", {*item});
    const bool has_crop = c.next();
    for (const field& f : fields) {
      // Rows marked `both` take the other branch, so for WTMAX and BHMAX the value in GVOSIWAP is
      // the one shown.
      if (f.table == field::crop) {
        if (has_crop) f.edit->setText(qs(field_text(c.value(f.column), f.scale)));
      } else {
        f.edit->setText(qs(field_text(s.value(f.column), f.scale)));
      }
    }
    cb_legume->setChecked(s.as_bool("LEGUM"));
  } catch (const platform::db_error& e) {
    platform::show_message(page_caption, e.what());
  }
}

// The selection is tested here because save_prm uses current_crop() without a test when it saves
// an existing crop.
bool Textended_crop_page::Button8Click() {
  if (!current_crop()) return false;
  return save_prm(false, {});
}

bool Textended_crop_page::Button9Click() {
  Tfrm_get_a_name ask(this);
  // Only "SAVE" saves: "ESC", the window's close button and the Esc key
  // all leave the dialog without a crop.
  bool save_pressed = false;
  // Must be connected before ask() runs, since the flag is read right after it. The dialog is the
  // context object, so the connection ends with it and the reference to the local flag is not used
  // later.
  connect(ask.Button2, &QPushButton::clicked, &ask, [&save_pressed] { save_pressed = true; });
  ask.ask("SAVE NEW CROP", "enter a new (unique) crop name :", "?", "ESC", "SAVE");
  if (!save_pressed || ask.last_button != 2) return false;
  return save_prm(true, ask.Edit1->text().trimmed().toStdString());
}

// Saves all boxes to the selected crop, or to a new one called `name`. `values` runs parallel to
// `fields`: index i in one belongs to index i in the other, so both must be walked in the same
// order. True is returned only after the commit; the failures handled here show a message and give
// false.
bool Textended_crop_page::save_prm(bool is_new, const std::string& name) {
  // Every field is read before anything is written.
  std::vector<platform::sql_value> values;
  for (const field& f : fields) {
    const QString text = f.edit->text().trimmed();
    // An emptied box stores null instead of being refused; the `continue` still leaves one value
    // per field, which keeps the indexes in step.
    if (text.isEmpty()) {
      values.emplace_back();
      continue;
    }
    const auto v = real_of_text(text.toStdString(), true);
    // A record number must be a whole number that a 64-bit integer holds.
    const bool usable =
        v && std::isfinite(*v) && (!f.whole || (*v == std::floor(*v) && std::fabs(*v) < 9.0e18));
    if (!usable) {
      platform::show_message(page_caption,
                             std::string(f.caption) + ": '" + text.toStdString() + "' is not a valid number");
      return false;
    }
    // The cast cannot overflow, because the limit of 9.0e18 checked above lies below 2^63, about
    // 9.22e18. Other values undo the display scale: 20 in `_nckr` is stored as 0.02.
    if (f.whole) values.emplace_back(static_cast<long long>(*v));
    else values.emplace_back(*v / f.scale);
  }

  // Finds the checked value by its box, so the insert below does not depend on the order of the
  // rows in `fields`.
  auto value_of = [&](QLineEdit* edit) {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].edit == edit) return values[i];
    return platform::sql_value();
  };

  long long item = 0;
  try {
    const auto db = platform::main_db();
    if (is_new) {
      if (name.empty() || name == "?") {
        platform::show_message(page_caption, "enter a new (unique) crop name");
        return false;
      }
      // The comparison ignores the case of ASCII letters, so "Wheat" is refused when "wheat"
      // exists.
      if (db.query_value("select count(*) from GVOPFLAN where NAME = ? collate nocase", {name})->integer() > 0) {
        platform::show_message(page_caption, "the crop " + name + " exists already");
        return false;
      }
    }
    // Both tables are changed inside one transaction, so a crop is not left half written when the
    // second statement fails.
    platform::transaction t(db);
    if (is_new) {
      // The number must be free in both tables, as they share it: with maxima of 12 and 15 the new
      // crop gets 16, and with two empty tables 1. The coalesce is needed because max with two
      // arguments gives null as soon as one of them is null.
      item = db.query_value("select max(coalesce((select max(ITEM_IX) from GVOPFLAN), 0),"
                            " coalesce((select max(ITEM_IX) from GVOSIWAP), 0)) + 1")
                 ->integer();
      db.exec("insert into GVOSIWAP (ITEM_IX, NAME) values (?, ?)", {item, name});
      // N_GEHALT is set only here, from the asymptotic concentration; the update below does not
      // touch it, so later changes of nct1 leave it alone. The remaining parameters of the new row
      // come from that update.
      db.exec("insert into GVOPFLAN (ITEM_IX, NAME, MODELL, N_GEHALT) values (?, ?, 'ZOVIROR', ?)",
              {item, name, value_of(nct1)});
    } else {
      item = *current_crop();
    }
    // LEGUM has no row in `fields` because it is a check box. Being first in its statement, it
    // lets the GVOSIWAP columns below start with a comma, while the GVOPFLAN list must leave out
    // its first one.
    std::string siwap_sql = "update GVOSIWAP set LEGUM = ?", crop_sql = "update GVOPFLAN set ";
    platform::params siwap_values{cb_legume->isChecked() ? 1 : 0}, crop_values;
    for (size_t i = 0; i < fields.size(); ++i) {
      const field& f = fields[i];
      // The two tests exclude the other table instead of asking for their own, so a row marked
      // `both` passes both and its value is written twice.
      if (f.table != field::crop) {
        siwap_sql += std::string(", ") + f.column + " = ?";
        siwap_values.add(values[i]);
      }
      if (f.table != field::siwap) {
        crop_sql += std::string(crop_values.positional().empty() ? "" : ", ") + f.column + " = ?";
        crop_values.add(values[i]);
      }
    }
    // The parameters are positional, and the key stands last in both statements, so it is added
    // after all the columns.
    siwap_values.add(item);
    crop_values.add(item);
    // Each update must hit exactly one row. A count of 0 means that the row has been deleted since
    // the list was read; the return then leaves before the commit.
    if (db.exec(siwap_sql + " where ITEM_IX = ?", siwap_values) != 1 ||
        db.exec(crop_sql + " where ITEM_IX = ?", crop_values) != 1) {
      platform::show_message(page_caption, "the crop " + std::to_string(item) + " is no longer in both tables");
      return false;
    }
    t.commit();
  } catch (const platform::db_error& e) {
    platform::show_message(page_caption, e.what());
    return false;
  }
  // Reading again puts a new crop into the box, selects it and shows the values as they were
  // stored.
  read_crops(item);
  // The hook is optional and runs after the commit and the reload, so it finds the new state in
  // the database and on the page.
  if (saved) saved();
  return true;
}

// Offers the materials whose OD is 0 or null; the chosen number goes to the box for EWR_IX.
void Textended_crop_page::Button11Click() {
  pick_material(om_target::root_quality, " select crop for root quality assessment ", false);
}

// Offers the materials whose OD is 1; the chosen number goes to the box for GRD_IX.
void Textended_crop_page::Button12Click() {
  pick_material(om_target::organic_matter, " select organic matter ", true);
}

// Fills the shared list for one of the two number boxes and remembers which one in `om_target_`,
// since Button13Click has no other way to tell where the choice belongs.
void Textended_crop_page::pick_material(om_target target, const char* title, bool amendments) {
  om_target_ = target;
  QLineEdit* field = target == om_target::root_quality ? _ewr_id : _grd_id;
  om_group->setTitle(QString::fromLatin1(title));
  om_selection->clear();
  try {
    auto c = platform::main_db().query("select ITEM_IX, NAME from GVOOPSPA where coalesce(OD, 0) = ? order by ITEM_IX",
                                       {amendments ? 1 : 0});
    while (c.next()) {
      auto* entry = new QListWidgetItem(qs(c.as_string("NAME")), om_selection);
      entry->setData(Qt::UserRole, QVariant(c.as_int64("ITEM_IX")));
      // Preselects the material whose number is in the box now. The texts are compared, so an
      // empty or non-numeric box simply selects nothing.
      if (qs(std::to_string(c.as_int64("ITEM_IX"))) == field->text().trimmed()) om_selection->setCurrentItem(entry);
    }
  } catch (const platform::db_error& e) {
    platform::show_message(page_caption, e.what());
    return;
  }
  om_group->show();
}

// Puts only the number into the box; the database changes when the crop is saved. Without a
// selected entry the list just closes and the box keeps its text.
void Textended_crop_page::Button13Click() {
  if (QListWidgetItem* chosen = om_selection->currentItem()) {
    const QString ix = QString::number(chosen->data(Qt::UserRole).toLongLong());
    if (om_target_ == om_target::root_quality) _ewr_id->setText(ix);
    if (om_target_ == om_target::organic_matter) _grd_id->setText(ix);
  }
  om_group->hide();
  om_target_ = om_target::none;
}

// Draws the curves from what the boxes hold at the moment, saved or not. The old curves are
// cleared before the input is checked, so a faulty number leaves an empty chart and not curves of
// earlier values.
void Textended_crop_page::Button6Click() {
  for (QLineSeries* s : {Series1, Series2, Series3}) s->clear();
  double v[5];
  // The order must match both `captions` and the parameters of nitrogen_test_curves. An empty box
  // is handled like any other text here, unlike in save_prm, where it means null.
  QLineEdit* const boxes[] = {nct0, nct1, _ncnf, Edit11, _nckr};
  const char* const captions[] = {"initial Nconc ", "assymtotic Nconc", "non-linearity of Nconc(t)",
                                  "reduction factor", "Nstress - nonlinearity"};
  for (int i = 0; i < 5; ++i) {
    const auto n = real_of_text(boxes[i]->text().trimmed().toStdString(), true);
    if (!n || !std::isfinite(*n)) {
      platform::show_message(page_caption,
                             std::string(captions[i]) + ": '" + boxes[i]->text().toStdString() + "' is not a valid number");
      return;
    }
    v[i] = *n;
  }
  const n_curves curves = nitrogen_test_curves(v[0], v[1], v[2], v[3], v[4]);
  // The highest point of the two percent curves; the stress factor is left out because it has its
  // own axis.
  double top = 0;
  for (const auto& [t, y] : curves.concentration) {
    Series1->append(t, y);
    top = std::max(top, y);
  }
  for (const auto& [t, y] : curves.reduced) {
    Series2->append(t, y);
    top = std::max(top, y);
  }
  for (const auto& [t, y] : curves.stress) Series3->append(t, y);
  const auto axes = ngr->chart()->axes(Qt::Vertical);
  for (QAbstractAxis* axis : axes) {
    // The chart has two vertical axes. Only the one attached to Series1 carries percent, so the
    // stress axis keeps its range from 0 to 1.
    if (!Series1->attachedAxes().contains(axis)) continue;
    // Leaves 5 % of room above the curves: a maximum of 5 gives a range up to 5.25. When no value
    // is above 0 the range is 0 to 1, as it would otherwise be empty.
    static_cast<QValueAxis*>(axis)->setRange(0, top > 0 ? top * 1.05 : 1);
  }
}

// Copies the climate entries of the range selection after having it search again. Without a range
// selection the list stays empty. An earlier choice is not kept: the second entry is selected
// whenever there are at least two.
void Textended_crop_page::TabSheet13Show() {
  ComboBox1->clear();
  if (!range_select) return;
  range_select->find_wetter_stat();
  for (int i = 0; i < range_select->fda_wett->count(); ++i) ComboBox1->addItem(range_select->fda_wett->itemText(i));
  if (ComboBox1->count() > 1) ComboBox1->setCurrentIndex(1);
}
