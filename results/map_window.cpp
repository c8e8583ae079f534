/*
 * Draws a shapefile's shapes coloured by a column of the attribute table beside it, and ties
 * clicks on the map to other windows. shapesClick() takes the file name from the combo box,
 * InitializeMap() loads table and layer, and rendermap() builds the classes, canvas fills, labels
 * and legend. result_map picks between equal-interval classes of WERT and one class per distinct
 * value of the column chosen in selcat. Shape s belongs to table record s, and class r to
 * gisleg[r] with entry 0 as a placeholder. pick() fills patrec, which the jumps to the plot and
 * soil windows need. The region window drives this one through the hooks in region_map.
 */
#include "results/map_window.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

#include "frame/model_utils.h"
#include "platform/color_dialog.h"
#include "platform/db.h"
#include "platform/dbase.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/widget_naming.h"
#include "results/chart_format.h"
#include "results/region_window.h"
#include "run_windows/result_selection_dialog.h"
#include "widgets/workbench_door.h"

namespace platform = gorvo::platform;

// Colours picked by the user for result classes, with class r in slot r - 1. They live outside the
// window, so they outlast reset() and apply to later result maps as well.
std::array<std::optional<int>, 8> result_class_colors;

// A colour chosen by the user wins; otherwise class r of n sits at (r - 1) / (n - 1) on the ramp,
// so of 5 classes the second sits at 0.25 and the fifth at 1. A single class takes position 0,
// which avoids dividing by zero.
int result_class_color(int r, int n) {
  if (r >= 1 && r <= static_cast<int>(result_class_colors.size()))
    if (const std::optional<int>& chosen = result_class_colors[static_cast<size_t>(r - 1)]) return *chosen;
  const QColor c = platform::ramp_color(n > 1 ? static_cast<double>(r - 1) / (n - 1) : 0.0);
  // Red goes into the low byte: red 255, green 128, blue 0 packs to 255 + 128 * 256 = 33023.
  // Legend colours are kept in this form, the same as bgr_of() makes.
  return c.red() | (c.green() << 8) | (c.blue() << 16);
}
// The one map window. create_map_window() sets it and the destructor clears it, so users of it
// check for null first.
TKarte* Karte = nullptr;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// Both this array and panel_captions are indexed by the position in selcat, so the three lists
// must keep the same order and length.
const char* const highlight_fields[] = {"PATCH", "PARZELLE", "BODEN"};
const char* const panel_captions[] = {"patch", "plot", "soil"};
// The table must have all of these columns, in whatever order, before the region button is
// enabled.
const char* const region_fields[] = {"BODEN", "WETTER", "GEBIET", "PARZELLE", "R_FAKTOR", "PATCH"};

int bgr_of(QColor c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

std::optional<double> number_in(const std::string& text) { return real_of_text(text, true); }

// A legend bound: rounded half to even to two decimals, in its shortest text.
std::string bound_text(double v) {
  // Under the default rounding mode ties go to the even neighbour: 0.125 becomes 12.5, then 12,
  // and so 0.12, while 0.375 becomes 37.5, then 38, and so 0.38.
  double r = std::nearbyint(v * 100) / 100;
  // A value such as -0.001 rounds to negative zero, which compares equal to 0 and is therefore
  // replaced by plain zero.
  if (r == 0) r = 0;  // no "-0"
  return platform::shortest_text(r);
}

// A label: numbers in their shortest text, texts as they are.
std::string label_text(const std::string& value) {
  if (std::optional<double> v = number_in(value)) return platform::shortest_text(*v);
  return value;
}

// The hourglass while the map is built, whatever way the building ends.
struct busy_cursor {
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. Copying is
  // deleted because a copy's destructor would restore once too often.
  busy_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~busy_cursor() { QApplication::restoreOverrideCursor(); }
  busy_cursor(const busy_cursor&) = delete;
  busy_cursor& operator=(const busy_cursor&) = delete;
};

// Drops the folder and the last extension: "a.b.shp" gives "a.b". A name without a dot, or with
// its sole dot in front, is kept whole.
std::string base_name(const std::string& name) {
  const std::string file = platform::file_name(name);
  const size_t dot = file.rfind('.');
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

}  // namespace

// Creates the controls, lays them out, connects them, and lets reset() set the starting state.
// reset() has to come last because it touches controls from the whole window, and it blocks
// signals where a slot would otherwise run.
TKarte::TKarte(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("Karte");
  setProperty("gvoClass", "TKarte");
  setWindowTitle(map_caption);

  Map1 = named(new platform::MapCanvas(this), "Map1", "TMap");
  shapes = named(new QComboBox(this), "shapes", "TComboBox");
  selcat = named(new QComboBox(this), "selcat", "TRadioGroup");
  selcat->addItems({"patch (ID)", "plot", "soil"});
  selcat->setCurrentIndex(1);
  legend_title = named(new QLabel(this), "legend_title", "TLabel");
  legend_title->setWordWrap(true);
  QFont bold = legend_title->font();
  bold.setBold(true);
  legend_title->setFont(bold);
  StringGrid1 = named(new QTableWidget(0, 2, this), "StringGrid1", "TStringGrid");
  StringGrid1->setHorizontalHeaderLabels({"ITEM", "COLOR"});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
  StringGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  StringGrid1->setColumnWidth(1, 60);
  Edit1 = named(new QSpinBox(this), "Edit1", "TEdit");
  // A second name for the same spin box, so a change through either pointer affects both.
  UpDown1 = Edit1;
  Edit1->setRange(2, 5);
  Edit1->setValue(5);
  Label3 = named(new QLabel("class break count", this), "Label3", "TLabel");
  Edit3 = named(new QLineEdit("1", this), "Edit3", "TEdit");
  Panel2 = named(new QLabel("Objects", this), "Panel2", "TPanel");
  Panel2->setAlignment(Qt::AlignCenter);
  Panel2->setFrameShape(QFrame::Panel);
  Label1 = named(new QLabel("patch ", this), "Label1", "TLabel");
  Label9 = named(new QLabel("region", this), "Label9", "TLabel");
  Label10 = named(new QLabel("plot", this), "Label10", "TLabel");
  Label4 = named(new QLabel("soil", this), "Label4", "TLabel");
  Label2 = named(new QLabel(this), "Label2", "TLabel");
  Label2->hide();
  // QLabel has no double-click signal, so eventFilter() catches the event for the soil label.
  Label4->installEventFilter(this);

  auto tool = [this](const char* text) {
    auto* b = named(new QToolButton(this), text, "TSpeedButton");
    b->setText(text);
    b->setCheckable(true);
    return b;
  };
  zoom_button = tool("zoom");
  select_button = tool("select");
  pan_button = tool("pan");
  auto button = [this](const char* text, const char* name) {
    return named(new QPushButton(text, this), name, "TButton");
  };
  end_button = button("End", "End");
  snapshot_button = button("snapshot", "snapshot");
  database_button = button("-> database", "to_database");
  full_button = button("full extend", "full_extend");
  find_button = button("find item", "find_item");
  labels_button = button("labels on/off", "labels_on_off");
  region_button = button("GORVO  region", "gorvo_region");
  Image1 = named(new QLabel(this), "Image1", "TImage");
  Image1->setFixedSize(160, 110);
  Image1->setFrameShape(QFrame::StyledPanel);
  Image1->setAlignment(Qt::AlignCenter);
  for (const char* hidden : {"copy??", "Button5", "Button6"}) {
    auto* b = button(hidden, hidden);
    b->hide();
  }

  auto* side = new QVBoxLayout;
  side->addWidget(shapes);
  side->addWidget(new QLabel("highlight on select:", this));
  side->addWidget(selcat);
  side->addWidget(legend_title);
  side->addWidget(StringGrid1, 1);
  auto* count = new QHBoxLayout;
  count->addWidget(Label3);
  count->addWidget(Edit1);
  side->addLayout(count);
  auto* objects = new QVBoxLayout;
  objects->addWidget(Panel2);
  for (QLabel* l : {Label1, Label9, Label10, Label4, Label2}) objects->addWidget(l);
  side->addLayout(objects);
  auto* search = new QHBoxLayout;
  search->addWidget(Edit3);
  search->addWidget(find_button);
  side->addLayout(search);
  side->addWidget(Image1, 0, Qt::AlignHCenter);

  auto* bar = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{zoom_button, select_button, pan_button, full_button,
                                                    labels_button, snapshot_button, database_button, region_button})
    bar->addWidget(w);
  bar->addStretch(1);
  bar->addWidget(end_button);

  auto* main = new QVBoxLayout;
  main->addLayout(bar);
  main->addWidget(Map1, 1);
  auto* top = new QHBoxLayout(this);
  top->addLayout(main, 3);
  top->addLayout(side, 1);
  resize(1100, 700);

  // activated fires on a choice by the user, not on setCurrentIndex(), so code that fills the list
  // must call shapesClick() itself.
  connect(shapes, &QComboBox::activated, this, [this] { shapesClick(); });
  connect(selcat, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i < 0 || i > 2) return;
    Panel2->setText(panel_captions[i]);
    // Chosen colours are keyed by class number, and class 2 of one column is a different value
    // from class 2 of another, so they can't be carried over.
    chosen_colors_.clear();
    rendermap();
  });
  connect(Edit1, &QSpinBox::valueChanged, this, [this] {
    // The class count has no bearing on a map of distinct values, so that map isn't redrawn.
    if (result_map) rendermap();
  });
  connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int column) {
    // Grid rows count from 0 while legend classes count from 1.
    if (column == 1) legend_click(row + 1);
  });
  connect(Map1, &platform::MapCanvas::picked, this, &TKarte::pick);
  connect(zoom_button, &QToolButton::clicked, this, [this](bool down) { set_mode_button(zoom_button, down); });
  connect(select_button, &QToolButton::clicked, this, [this](bool down) { set_mode_button(select_button, down); });
  connect(pan_button, &QToolButton::clicked, this, [this](bool down) { set_mode_button(pan_button, down); });
  connect(full_button, &QPushButton::clicked, Map1, &platform::MapCanvas::zoomFull);
  connect(labels_button, &QPushButton::clicked, this, [this] { Map1->setLabelsVisible(!Map1->labelsVisible()); });
  connect(find_button, &QPushButton::clicked, this, &TKarte::find_item);
  connect(snapshot_button, &QPushButton::clicked, this, &TKarte::snapshot_click);
  connect(database_button, &QPushButton::clicked, this, &TKarte::to_database);
  connect(region_button, &QPushButton::clicked, this, &TKarte::region_click);
  connect(end_button, &QPushButton::clicked, this, &QWidget::close);
  reset();
}

TKarte::~TKarte() {
  if (Karte == this) Karte = nullptr;
}

// Puts the window back to its state after construction, apart from data_path and the colours in
// result_class_colors, which are kept. The layer and the table records go as well, so a shapefile
// has to be loaded again before anything is drawn.
void TKarte::reset() {
  shp_fname.clear();
  dbf_file.clear();
  rfieldname.clear();
  nrec = 0;
  sfld = -1;
  result_map = result_mode = show_values = gis_mode = call_plot_select = false;
  res_name.clear();
  patrec = Tpatrec{};
  // The placeholder in entry 0 lets a class number serve directly as an index into gisleg.
  gisleg.assign(1, Tgisleg_rec{0, "neu", 0});
  chosen_colors_.clear();
  fields_.clear();
  records_.clear();
  layer_ = platform::ShapeLayer();
  have_layer_ = false;
  Map1->clearLayer();
  Map1->setLabelsVisible(true);
  {
    QSignalBlocker quiet(shapes);
    shapes->clear();
    shapes->addItem(no_shape_text);
    shapes->setEnabled(true);
  }
  {
    QSignalBlocker quiet(selcat);
    // The slot for this combo box would change the panel caption and call rendermap(), so its
    // signals are blocked here.
    selcat->setCurrentIndex(1);
  }
  {
    QSignalBlocker quiet(Edit1);
    Edit1->setValue(5);
  }
  Edit1->setVisible(true);
  Label3->setVisible(true);
  StringGrid1->setRowCount(0);
  legend_title->clear();
  Panel2->setText("Objects");
  Label1->setText("patch ");
  Label9->setText("region");
  Label10->setText("plot");
  Label4->setText("soil");
  Label2->clear();
  Label2->hide();
  Image1->clear();
  set_mode_button(nullptr, false);
  region_button->setEnabled(false);
}

// Loads the file named in the combo box, which then stays disabled until reset() enables it again.
// Colours chosen for the previous map's values are dropped first.
void TKarte::shapesClick() {
  busy_cursor busy;
  shp_fname = ss(shapes->currentText());
  shapes->setEnabled(false);
  chosen_colors_.clear();
  InitializeMap();
  Panel2->setText("plots");
}

// Holds the entire table in memory as text, with records in file order so that a shape's index
// finds its record. Errors from the table pass through to the callers, which catch them and show a
// message.
void TKarte::read_table() {
  fields_.clear();
  records_.clear();
  platform::dbase_file t = platform::dbase_file::open(dbf_file);
  for (int f = 0; f < t.field_count(); ++f) fields_.push_back(t.field_name(f));
  for (int r = 0; r < t.record_count(); ++r) {
    std::vector<std::string> rec;
    for (int f = 0; f < t.field_count(); ++f) rec.push_back(t.read_string(r, f));
    records_.push_back(std::move(rec));
  }
}

// Finds the column by name, ignoring case. A shape without a record and a column that isn't in the
// table both give an empty string, just as an empty cell does.
std::string TKarte::value_of(int s, const std::string& field) const {
  if (s < 0 || s >= static_cast<int>(records_.size())) return {};
  for (size_t f = 0; f < fields_.size(); ++f)
    if (qs(fields_[f]).compare(qs(field), Qt::CaseInsensitive) == 0) return records_[static_cast<size_t>(s)][f];
  return {};
}

// Everything shown is cleared before the files are looked for, so each early return leaves an
// empty map instead of the previous one.
void TKarte::InitializeMap() {
  result_mode = false;
  have_layer_ = false;
  layer_ = platform::ShapeLayer();
  Map1->clearLayer();
  StringGrid1->setRowCount(0);
  region_button->setEnabled(false);
  const std::string dir = platform::normalise_dir(data_path);
  // Any folder in the given name is dropped, so the shapefile is looked for in data_path.
  const std::string name = platform::file_name(shp_fname);
  shp_fname = dir + name;
  // Without the shapefile there is nothing to draw, and nothing to say.
  const std::optional<std::string> shp = platform::find_existing(shp_fname);
  if (!shp) {
    // An empty dbf_file makes rendermap() return at once, so later clicks on the controls draw
    // nothing.
    dbf_file.clear();
    return;
  }
  // The attribute table beside the shapefile: the same name with ".dbf".
  const std::optional<std::string> table = platform::find_existing(dir + base_name(name) + ".dbf");
  try {
    // Throwing here sends a missing table down the same path as an unreadable one: state cleared
    // and one message shown.
    if (!table) throw platform::dbase_error("no attribute table " + base_name(name) + ".dbf");
    dbf_file = *table;
    read_table();
  } catch (const platform::program_end&) {
    throw;
  } catch (const std::exception&) {
    dbf_file.clear();
    fields_.clear();
    records_.clear();
    platform::show_message("error", no_dbf_text);
    return;
  }
  bool region = true;
  for (const char* f : region_fields) {
    bool found = false;
    for (const std::string& have : fields_) found = found || qs(have).compare(f, Qt::CaseInsensitive) == 0;
    region = region && found;
  }
  region_button->setEnabled(region);

  try {
    layer_ = platform::ShapeLayer::open(*shp);
  } catch (const platform::map_error& e) {
    platform::show_message("error", e.what());
    return;
  }
  // rendermap() returns without drawing unless this is set, so it must come first.
  have_layer_ = true;
  rendermap();
  set_mode_button(select_button, true);
}

// Reads the table afresh on each call, so values written to it since the last drawing show up. It
// then sorts the shapes into classes, rebuilds gisleg and hands fills and labels to the canvas.
void TKarte::rendermap() {
  if (dbf_file.empty() || !have_layer_) return;
  // A combo box without a selection reports -1, which would index outside highlight_fields.
  const int choice = std::clamp(selcat->currentIndex(), 0, 2);
  rfieldname = highlight_fields[choice];
  try {
    read_table();
  } catch (const platform::program_end&) {
    throw;
  } catch (const std::exception&) {
    platform::show_message("error", no_dbf_text);
    return;
  }
  const int shapes_n = layer_.count();
  // Shapes that get no class below keep this default fill.
  std::vector<QColor> fills(static_cast<size_t>(shapes_n), platform::MapCanvas::default_fill());
  std::vector<QString> labels(static_cast<size_t>(shapes_n));
  // Drops the earlier classes but keeps the placeholder in entry 0.
  gisleg.resize(1);

  if (result_map) {
    rfieldname = "WERT";
    nrec = Edit1->value();
    // Rows without a value (the regional statistics' no-value code) are
    // drawn white and take no part in the classes.
    std::vector<double> values;
    // The class bounds depend on all values, so the first pass stores them per shape and a second
    // one assigns the colours. An empty entry means the shape has no usable value.
    std::vector<std::optional<double>> of_shape(static_cast<size_t>(shapes_n));
    for (int s = 0; s < shapes_n; ++s) {
      std::optional<double> v = number_in(value_of(s, rfieldname));
      if (v && *v != no_value_code) {
        of_shape[static_cast<size_t>(s)] = v;
        values.push_back(*v);
      }
    }
    const platform::interval_classes classes = platform::classify_equal_intervals(values, nrec);
    // Entries are added in the order of r, so class r lands in gisleg[r]. Rounding affects the
    // legend text alone; class_of() below gets the unrounded value.
    for (int r = 1; r <= nrec; ++r)
      gisleg.push_back({r, bound_text(classes.lower(r)) + " .. " + bound_text(classes.upper(r)),
                        result_class_color(r, nrec)});
    for (int s = 0; s < shapes_n; ++s) {
      const std::optional<double>& v = of_shape[static_cast<size_t>(s)];
      fills[static_cast<size_t>(s)] =
          v ? platform::color_from_bgr(gisleg[static_cast<size_t>(classes.class_of(*v))].color) : QColor(Qt::white);
      if (v) labels[static_cast<size_t>(s)] = readable(*v);
    }
  } else {
    std::vector<std::string> values;
    // Values come from all records, including those beyond the last shape, so the legend can list
    // a value that no shape carries.
    for (size_t r = 0; r < records_.size(); ++r) values.push_back(value_of(static_cast<int>(r), rfieldname));
    const platform::unique_classes classes = platform::classify_unique(values);
    nrec = static_cast<int>(classes.values.size());
    for (int r = 1; r <= nrec; ++r) {
      // Each class moves the packed colour on by 12000: class 1 is 48000 (red 128, green 187, blue
      // 0) and class 2 is 60000 (red 96, green 234, blue 0). A lone class takes the default fill.
      int color = nrec == 1 ? bgr_of(platform::MapCanvas::default_fill()) : 12000 * r + 36000;
      if (auto it = chosen_colors_.find(r); it != chosen_colors_.end()) color = it->second;
      gisleg.push_back({r, classes.values[static_cast<size_t>(r - 1)], color});
    }
    // Bounded by both counts: a shape beyond the last record keeps the default fill and an empty
    // label.
    for (int s = 0; s < shapes_n && s < static_cast<int>(records_.size()); ++s) {
      const std::string v = value_of(s, rfieldname);
      const int k = classes.class_of(v);
      if (k > 0) fills[static_cast<size_t>(s)] = platform::color_from_bgr(gisleg[static_cast<size_t>(k)].color);
      // The label may be a reformatted number, but the class was looked up with the text as
      // stored.
      labels[static_cast<size_t>(s)] = qs(label_text(v));
    }
  }
  sfld = -1;
  for (size_t f = 0; f < fields_.size(); ++f)
    if (qs(fields_[f]).compare(qs(rfieldname), Qt::CaseInsensitive) == 0) sfld = static_cast<int>(f);

  // Remembered across setLayer() so that a redraw keeps the user's choice of labels on or off.
  const bool labels_on = Map1->labelsVisible();
  Map1->setLayer(layer_);
  for (int s = 0; s < shapes_n; ++s) Map1->setFillColor(s, fills[static_cast<size_t>(s)]);
  Map1->setLabels(std::move(labels));
  Map1->setLabelsVisible(labels_on);
  legend_title->setText(result_map ? qs(result_legend_title()) : selcat->currentText() + " (" + qs(rfieldname) + ")");
  fill_legend_grid();
}

// Falls back in steps: the caption with name and unit from GVO_RSLT, then the bare attribute code,
// then "WERT" when no attribute is set.
std::string TKarte::result_legend_title() const {
  // The attribute's long name and unit, when the database knows it.
  try {
    platform::cursor c =
        platform::main_db().query("select UNIT, REMARK from GVO_RSLT where RESULTAT = ? limit 1", {res_name});
    if (c.next()) return result_caption(res_name, c.as_string("REMARK"), c.as_string("UNIT"));
  } catch (const platform::db_error&) {
    // no database, or no GVO_RSLT: the code alone
  }
  return res_name.empty() ? std::string("WERT") : res_name;
}

void TKarte::fill_legend_grid() {
  // A result map names the colour of the patches without a value too.
  StringGrid1->setRowCount(nrec + (result_map ? 1 : 0));
  auto set_row = [this](int row, const QString& name, QColor color) {
    StringGrid1->setItem(row, 0, new QTableWidgetItem(name));
    auto* cell = new QTableWidgetItem;
    cell->setBackground(color);
    StringGrid1->setItem(row, 1, cell);
  };
  // Class r goes to row r - 1. With 5 classes these are rows 0 to 4, and a result map adds the
  // white no-value row as row 5.
  for (int r = 1; r <= nrec && r < static_cast<int>(gisleg.size()); ++r) {
    const Tgisleg_rec& node = gisleg[static_cast<size_t>(r)];
    set_row(r - 1, qs(node.name), platform::color_from_bgr(node.color));
  }
  if (result_map) set_row(nrec, no_value_text, QColor(Qt::white));
}

// Takes the 1-based class number. The no-value row of a result map is refused here: with 5 classes
// it arrives as 6, and gisleg has 6 entries, the last being 5.
void TKarte::legend_click(int row) {
  if (row < 1 || row >= static_cast<int>(gisleg.size())) return;
  Tgisleg_rec& node = gisleg[static_cast<size_t>(row)];
  std::optional<QColor> c = platform::choose_color("COLOR", platform::color_from_bgr(node.color));
  if (!c) return;
  // rendermap() rebuilds gisleg, so the colour survives the redraw through the copy stored below:
  // by class position for result maps, or in chosen_colors_ for the current map of distinct
  // values.
  node.color = bgr_of(*c);
  if (result_map) {
    if (row <= static_cast<int>(result_class_colors.size())) result_class_colors[static_cast<size_t>(row - 1)] = node.color;
  } else {
    chosen_colors_[row] = node.color;
  }
  rendermap();
}

// Replaces the selection with every shape whose value in the drawn column matches. In a result map
// that column is WERT, so patches with the same result are selected together.
void TKarte::select_group(const std::string& value) {
  Map1->clearSelection();
  for (int s = 0; s < layer_.count(); ++s)
    if (platform::same_value(value_of(s, rfieldname), value)) Map1->setSelected(s, true);
}

void TKarte::pick(QPointF map_point) {
  const int s = layer_.last_containing(map_point);
  if (s < 0) {
    // Beside every patch: nothing is picked, and what was picked stays.
    Map1->clearSelection();
    return;
  }
  select_group(value_of(s, rfieldname));
  const std::optional<double> id = number_in(value_of(s, "ID"));
  // An ID that can't be read as a number is recorded as patch 0.
  patrec.patch = id ? nint(*id) : 0;
  patrec.gebiet = value_of(s, "GEBIET");
  patrec.parzelle = value_of(s, "PARZELLE");
  patrec.boden = value_of(s, "BODEN");
  // Until this is set, to_database() and soil_double_click() do nothing.
  patrec.valid = true;
  Label1->setText(qs("patch   :" + std::to_string(patrec.patch)));
  Label9->setText(qs("region  :" + patrec.gebiet));
  Label10->setText(qs("plot    :" + patrec.parzelle));
  Label4->setText(qs("soil    :" + patrec.boden));
  if (show_values) {
    const std::string wert = value_of(s, "WERT");
    const std::optional<double> v = number_in(wert);
    Label2->setText(qs(res_name) + "=" + (v ? readable(*v) : qs(wert)));
    Label2->show();
  } else {
    Label2->hide();
  }
}

// Compares the text with the column last drawn, not with a fixed one: with "plot" chosen in selcat
// that is PARZELLE.
void TKarte::find_item() { select_group(ss(Edit3->text())); }

void TKarte::snapshot_click() {
  const std::optional<std::string> chosen = platform::choose_save_file(
      {"snapshot", platform::normalise_dir(data_path), "snapshot.png", "PNG images (*.png)"});
  if (!chosen) return;
  const std::string& file = *chosen;
  if (!Map1->saveSnapshot(qs(file))) {
    platform::show_message("snapshot", file + " could not be written");
    return;
  }
  // The preview is loaded back from the file just written and scaled to fit 160 by 110 with its
  // proportions kept, so a 1000 by 500 picture shows as 160 by 80.
  QPixmap shot(qs(file));
  Image1->setPixmap(shot.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TKarte::to_database() {
  if (!patrec.valid) return;
  workbench_windows().show_plot(patrec.gebiet, patrec.parzelle, gis_mode);
  // Stays set after the window closes, until the next showEvent() clears it.
  call_plot_select = true;
  result_mode = false;
  close();
}

void TKarte::soil_double_click() {
  if (!patrec.valid) return;
  workbench_windows().open_soil_profile_editor(patrec.boden);
}

void TKarte::region_click() {
  {
    // The inner block ends before hide(), so the normal cursor is back by the time the map
    // disappears.
    busy_cursor busy;
    open_region_window(platform::file_name(ss(shapes->currentText())), result_map);
  }
  hide();
}

// Expects the shapefile's name to be in the combo box already, since shapesClick() reads it there.
// result_map must be set before that call so WERT is classified, and the panel text comes after it
// because shapesClick() writes its own. The count controls are shown again because
// open_map_window() hides them.
void TKarte::show_result_map(const std::string& attribute, const std::string& patch) {
  res_name = attribute;
  show_values = true;
  result_map = true;
  show();
  shapesClick();
  Edit1->show();
  Label3->show();
  Edit3->setText(qs(patch));
  Panel2->setText(qs(attribute));
}

// Keeps at most one of the three buttons down and sets the canvas mode to match. Passing nullptr,
// or down as false, releases all of them. setChecked() doesn't emit clicked, so the handlers
// aren't entered again.
void TKarte::set_mode_button(QToolButton* pressed, bool down) {
  // One group; a pressed button may be released, leaving none down.
  for (QToolButton* b : {zoom_button, select_button, pan_button}) b->setChecked(b == pressed && down);
  using Mode = platform::MapCanvas::Mode;
  Mode m = Mode::none;
  if (zoom_button->isChecked()) m = Mode::zoom_in;
  if (select_button->isChecked()) m = Mode::select;
  if (pan_button->isChecked()) m = Mode::pan;
  Map1->setMode(m);
}

// Each showing puts the class count back to 5, whatever the user had set before.
void TKarte::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  call_plot_select = false;
  Edit1->setRange(2, 5);
  Edit1->setValue(5);  // redraws a result map when the count changes
  raise();
}

bool TKarte::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label4 && event->type() == QEvent::MouseButtonDblClick) {
    soil_double_click();
    // Reports the double-click as handled, so the label doesn't get it as well.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

namespace {

// What the region window does to the map window.
void connect_region_hooks() {
  // The hooks look at Karte when they are called and capture nothing, so they do nothing once the
  // window has been destroyed.
  region_map.hide_map = [] {
    if (Karte) Karte->hide();
  };
  // A new series of result maps starts from the window as it was made,
  // keeping only the shapefile it shows.
  region_map.reset_map = [] {
    if (!Karte) return;
    // Must be read before reset(), which empties the list.
    const QString first = Karte->shapes->count() > 0 ? Karte->shapes->itemText(0) : QString();
    Karte->reset();
    // The placeholder text isn't a shapefile, so the list is left as reset() made it.
    if (first.isEmpty() || first == no_shape_text) return;
    QSignalBlocker quiet(Karte->shapes);
    Karte->shapes->clear();
    Karte->shapes->addItem(first);
    Karte->shapes->setCurrentIndex(0);
  };
  region_map.result_mode = [] { return Karte && Karte->result_mode; };
  region_map.set_result_mode = [](bool on) {
    if (Karte) Karte->result_mode = on;
  };
  region_map.show_result_map = [](const std::string& attribute, const std::string& patch) {
    if (Karte) Karte->show_result_map(attribute, patch);
  };
}

}  // namespace

// Further calls return the existing window and ignore their parent argument. A failure is logged
// and gives null, after which open_map_window() returns false.
TKarte* create_map_window(QWidget* parent) {
  if (Karte) return Karte;
  try {
    Karte = new TKarte(parent);
    connect_region_hooks();
  } catch (const platform::program_end&) {
    throw;
  } catch (const std::exception& e) {
    Karte = nullptr;
    qWarning("no map window: %s", e.what());
  }
  return Karte;
}

// Returns false when there is no window. True doesn't mean a map was drawn: a missing shapefile or
// table leaves the window open and empty.
bool open_map_window(const std::string& data_path, const std::string& shape_name) {
  if (!Karte) return false;
  Karte->data_path = platform::normalise_dir(data_path);
  // Cleared before show(), because showEvent() may change the class count, and that would redraw a
  // result map.
  Karte->result_map = false;
  {
    QSignalBlocker quiet(Karte->shapes);
    Karte->shapes->clear();
    // shapesClick() takes the name from the combo box and overwrites shp_fname with it, so the
    // file must be entered here first.
    Karte->shapes->addItem(qs(shape_name));
    Karte->shapes->setCurrentIndex(0);
  }
  Karte->shp_fname = shape_name;
  Karte->Edit1->setVisible(false);
  Karte->Label3->setVisible(false);
  Karte->gis_mode = true;
  Karte->show();
  Karte->shapesClick();
  Karte->raise();
  Karte->activateWindow();
  return true;
}
