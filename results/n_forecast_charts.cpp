/*
 * Shows the nitrogen forecast in three windows: a supply curve on which fertiliser is planned by
 * mouse, a leaching curve with a nitrate scale, and a table of mineral N for four crops. The
 * supply and leaching windows get their data from outside, through public fields and
 * show_leaching, while the crop table pulls its numbers from grvprogf when it is shown. Showing
 * the supply window wipes its plan and curve, so plot_n_supply has to run after the show to draw
 * anything. Closing any of the windows reports back to grvprogf. Either side may be gone at that
 * moment, so grvprogf is tested before use and each destructor clears its own global pointer.
 */
#include "results/n_forecast_charts.h"

#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "frame/model_utils.h"
#include "platform/dialogs.h"
#include "platform/widget_naming.h"
#include "results/n_forecast.h"
#include "results/n_forecast_window.h"

namespace platform = gorvo::platform;

Tprog_grf* prog_grf = nullptr;
Tprog_lf* prog_lf = nullptr;
Tprog_crpf* prog_crpf = nullptr;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QPushButton* button(const char* name, const char* text) {
  auto* b = named(new QPushButton(QString::fromLatin1(text)), name, "TButton");
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// Qt::Window gives the widget a frame of its own even when it has a parent; the parent still
// deletes it.
forecast_chart_window::forecast_chart_window(QWidget* parent, const char* name, const char* gvo_class,
                                             const char* caption)
    : QWidget(parent, Qt::Window) {
  setObjectName(QString::fromLatin1(name));
  setProperty("gvoClass", QString::fromLatin1(gvo_class));
  setWindowTitle(QString::fromLatin1(caption));
}

// The close buttons call close() and so come through here as well, which makes this the one place
// where the forecast learns that a chart was closed.
void forecast_chart_window::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (grvprogf) grvprogf->chart_closed();
}

std::string not_a_number_text(const std::string& text) {
  return "'" + text + "' is not a valid floating point value";
}

// ---- supply curve -------------------------------------------------------------------

Tprog_grf::Tprog_grf(QWidget* parent) : forecast_chart_window(parent, "prog_grf", "Tprog_grf", "N supply") {
  ListBox1 = named(new QListWidget, "ListBox1", "TListBox");
  ListBox1->setMaximumHeight(110);

  auto* chart = new QChart;
  Series1 = new QLineSeries;
  Series1->setObjectName(QStringLiteral("Series1"));
  Series1->setName(QStringLiteral("mineral_N+mineralized_N+fertilizer_N"));
  Series2 = new QLineSeries;
  Series2->setObjectName(QStringLiteral("Series2"));
  Series2->setName(QStringLiteral("crop demand"));
  chart->addSeries(Series1);
  chart->addSeries(Series2);
  day_axis_ = new QCategoryAxis;
  // Puts each date at its own day; by default a category label is centred between two boundaries.
  day_axis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  day_axis_->setTitleText(QStringLiteral("date"));
  n_axis_ = new QValueAxis;
  n_axis_->setLabelFormat(QStringLiteral("%.0f"));
  n_axis_->setTitleText(QStringLiteral("kg N/ha"));
  chart->addAxis(day_axis_, Qt::AlignBottom);
  chart->addAxis(n_axis_, Qt::AlignLeft);
  // A series can be attached only after both it and the axis belong to the chart. Without the
  // attachment the ranges from set_axes would not scale the curve, and chart_pressed could not
  // turn a pixel into day and kg N/ha.
  for (QLineSeries* s : {Series1, Series2}) {
    s->attachAxis(day_axis_);
    s->attachAxis(n_axis_);
  }
  chart->legend()->setAlignment(Qt::AlignBottom);
  // Nothing computes the crop demand (n_pflan stays zero), so Series2 draws
  // no line and the legend names only the line that is drawn.
  for (QLegendMarker* m : chart->legend()->markers(Series2)) m->setVisible(false);
  diagr = named(new QChartView(chart), "diagr", "TChart");
  diagr->setRenderHint(QPainter::Antialiasing);
  diagr->setMinimumSize(640, 380);
  diagr->setToolTip(QStringLiteral("right click: plan the fertiliser of a day"));
  // A graphics view receives its mouse presses on the viewport, so a filter on the view itself
  // would miss them.
  diagr->viewport()->installEventFilter(this);

  PopupMenu1 = named(new QMenu(this), "PopupMenu1", "TPopupMenu");
  info = PopupMenu1->addAction(QStringLiteral("info"));
  info->setObjectName(QStringLiteral("info"));
  // Never clickable: the entry serves as the menu's heading, and chart_pressed writes the chosen
  // date into it.
  info->setEnabled(false);
  fertilizer = PopupMenu1->addAction(QStringLiteral("fertilizer"));
  fertilizer->setObjectName(QStringLiteral("fertilizer"));
  nofertilizer1 = PopupMenu1->addAction(QStringLiteral("no fertilizer"));
  nofertilizer1->setObjectName(QStringLiteral("nofertilizer1"));
  connect(fertilizer, &QAction::triggered, this, [this] { fertilizerClick(); });
  connect(nofertilizer1, &QAction::triggered, this, [this] { nofertilizer1Click(); });

  Button1 = button("Button1", "close");
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(Button1);
  auto* all = new QVBoxLayout(this);
  all->addWidget(diagr, 1);
  all->addWidget(ListBox1);
  all->addLayout(bottom);
  resize(760, 580);
  set_axes();
}

// The comparison keeps a window that is no longer the global one from clearing the pointer to
// another.
Tprog_grf::~Tprog_grf() {
  if (prog_grf == this) prog_grf = nullptr;
}

// Without a forecast window the year falls back to 2001, a common year, so that the constructor
// can already label its axis.
std::string Tprog_grf::day_label(int d) const {
  const int year = grvprogf ? grvprogf->status.jahr : 2001;
  return day_to_date(d, year).substr(0, 6);
}

// Fits both axes to anfang..ende and to the supply including the plan. The last day is at least
// one after the first, so the range is never empty: with the initial 1 and 1 it becomes 1 to 2.
void Tprog_grf::set_axes() {
  const int first = std::clamp(anfang, 1, 365);
  const int last = std::clamp(std::max(ende, first + 1), 1, 366);
  // Old dates must go first, because a category axis refuses a label it already holds and needs
  // rising values.
  for (const QString& label : day_axis_->categoriesLabels()) day_axis_->remove(label);
  day_axis_->setStartValue(first);
  day_axis_->setRange(first, last);
  // About eight dates, the last day of the curve always among them.
  const int step = std::max(1, (last - first) / 8);
  // Stopping half a step early keeps the last regular date from colliding with the final one. For
  // days 100 to 305 the step is 25 and the limit 292, so the dates run 100, 125 up to 275, and
  // then 305 follows; 300 is left out.
  for (int d = first; d <= last - (step + 1) / 2; d += step) day_axis_->append(q(day_label(d)), d);
  day_axis_->append(q(day_label(last)), last);

  // Starting at 10 gives an empty or very low curve a usable scale. The loop repeats the running
  // sum of plot_n_supply, so the axis also covers the fertiliser.
  double top = 10;
  double g = 0;
  for (int d = std::max(anfang, 1); d <= std::min(ende, 365); ++d) {
    g += n_dng[d];
    top = std::max(top, n_soil[d] + g);
  }
  n_axis_->setRange(0, top * 1.15);
  n_axis_->applyNiceNumbers();
}

// Redraws list and curve from n_soil and n_dng. An application lifts its own day and all later
// ones: with n_soil 50 and 51 on two days and 40 kg given on the first, the points are 90 and 91.
// The day limits keep the indices within the 365 entries.
void Tprog_grf::plot_n_supply() {
  ListBox1->clear();
  Series1->clear();
  double g = 0;
  int k = 0;
  for (int d = std::max(anfang, 1); d <= std::min(ende, 365); ++d) {
    if (n_dng[d] > 0) {
      ++k;
      ListBox1->addItem(q(day_label(d) + ":" + whole_number_text(2, k) + ". fertilizer application =" +
                          whole_number_text(3, n_dng[d]) + "kgN/ha"));
    }
    g += n_dng[d];
    Series1->append(d, n_soil[d] + g);
  }
  set_axes();
}

// Spontaneous show events come from the window system, for instance on restoring a minimised
// window; they must not wipe the plan.
void Tprog_grf::showEvent(QShowEvent* event) {
  forecast_chart_window::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void Tprog_grf::FormShow() {
  for (int d = std::max(anfang, 1); d <= std::min(ende, 365); ++d) n_dng[d] = 0;
  ListBox1->clear();
  Series1->clear();
  day_chosen = false;
  set_axes();
}

// Any button chooses the day, but only the right one opens the menu, and only on the curve. The
// day is taken first because the menu's heading and actions depend on it. Returning true keeps the
// press from the chart view.
bool Tprog_grf::eventFilter(QObject* watched, QEvent* event) {
  if (watched == diagr->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    chart_pressed(press->position());
    if (press->button() == Qt::RightButton && day_chosen) PopupMenu1->popup(press->globalPosition().toPoint());
    return true;
  }
  return forecast_chart_window::eventFilter(watched, event);
}

void Tprog_grf::chart_pressed(const QPointF& at) {
  QChart* chart = diagr->chart();
  // The chart view maps pixels to the scene one to one: keep the press's
  // fraction of a pixel.
  const QPointF scene = diagr->mapToScene(at.toPoint()) + (at - QPointF(at.toPoint()));
  const QPointF value = chart->mapToValue(chart->mapFromScene(scene), Series1);
  // Both coordinates of the press count: x rounds to the day, y becomes the target supply n_soll.
  // Off the curve, selday and n_soll keep their old values, and day_chosen false blocks the menu
  // actions.
  const double day = std::nearbyint(value.x());
  // A day off the curve has no supply to plan against.
  day_chosen = std::isfinite(day) && day >= anfang && day <= ende && day >= 1 && day <= 365;
  if (!day_chosen) return;
  selday = static_cast<int>(day);
  n_soll = nint(std::clamp(value.y(), -1e9, 1e9));
  info->setText(q(day_label(selday)));
}

// Sets the day's amount so that the supply reaches n_soll, replacing what was planned there. With
// 60 from the soil, 30 given earlier, 20 already on this day and a target of 120, a is 110 and b
// is 120 - (110 - 20) = 30. A target below the existing supply gives 0. Amounts on later days stay
// as they are.
void Tprog_grf::fertilizerClick() {
  if (!day_chosen) return;
  double a = n_soil[selday];
  for (int d = anfang; d <= selday; ++d) a += n_dng[d];
  const double b = n_soll - (a - n_dng[selday]);
  n_dng[selday] = b < 0 ? 0 : std::nearbyint(b);
  plot_n_supply();
}

void Tprog_grf::nofertilizer1Click() {
  if (!day_chosen) return;
  if (n_dng[selday] > 0) n_dng[selday] = 0;
  plot_n_supply();
}

void Tprog_grf::Button1Click() { close(); }


// ---- leaching -------------------------------------------------------------------------

Tprog_lf::Tprog_lf(QWidget* parent) : forecast_chart_window(parent, "prog_lf", "Tprog_lf", "Leaching") {
  auto* chart = new QChart;
  chart->legend()->hide();
  Series1 = new QLineSeries;
  Series1->setObjectName(QStringLiteral("Series1"));
  chart->addSeries(Series1);
  mm_axis_ = new QValueAxis;
  mm_axis_->setTitleText(QStringLiteral("infiltration in mm"));
  mm_axis_->setLabelFormat(QStringLiteral("%.0f"));
  mm_axis_->setRange(0, 100);
  n_axis_ = new QValueAxis;
  n_axis_->setTitleText(QStringLiteral("N-leaching in kg/ha"));
  n_axis_->setLabelFormat(QStringLiteral("%.1f"));
  n_axis_->setRange(0, 1);
  chart->addAxis(mm_axis_, Qt::AlignBottom);
  chart->addAxis(n_axis_, Qt::AlignLeft);
  Series1->attachAxis(mm_axis_);
  Series1->attachAxis(n_axis_);
  diagr = named(new QChartView(chart), "diagr", "TChart");
  diagr->setRenderHint(QPainter::Antialiasing);
  diagr->setMinimumSize(520, 360);

  // Position 80 - nitrate ppm: 0 ppm at the bottom, 80 at the top.
  TrackBar1 = named(new QSlider(Qt::Vertical), "TrackBar1", "TTrackBar");
  TrackBar1->setRange(0, 80);
  TrackBar1->setTickInterval(10);
  TrackBar1->setTickPosition(QSlider::TicksBothSides);
  // A vertical slider has its minimum at the bottom; inverted, position 0 is at the top and
  // matches the 80 of the labels beside it. A nitrate value of 30 ppm is position 50.
  TrackBar1->setInvertedAppearance(true);
  TrackBar1->setEnabled(false);
  TrackBar1->setValue(80);

  auto* scale = new QVBoxLayout;
  for (int ppm = 80; ppm >= 0; ppm -= 10) {
    scale->addWidget(new QLabel(QString::number(ppm)));
    if (ppm > 0) scale->addStretch(1);
  }
  auto* bar = new QHBoxLayout;
  bar->addWidget(TrackBar1);
  bar->addLayout(scale);
  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel(QStringLiteral("NO3-conc (ppm) ")));
  side->addLayout(bar, 1);

  Button1 = button("Button1", "close");
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  auto* middle = new QHBoxLayout;
  middle->addWidget(diagr, 1);
  middle->addLayout(side);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(Button1);
  auto* all = new QVBoxLayout(this);
  all->addLayout(middle, 1);
  all->addLayout(bottom);
  resize(700, 460);
}

Tprog_lf::~Tprog_lf() {
  if (prog_lf == this) prog_lf = nullptr;
}

// Point i holds the total after i + 1 mm, so the curve starts at 1 mm. If nothing leaches, the
// axis takes 0 to 1, since a range of zero height could not be drawn.
void Tprog_lf::show_leaching(const leaching& l) {
  Series1->clear();
  double top = 0;
  for (std::size_t i = 0; i < l.points.size(); ++i) {
    Series1->append(static_cast<double>(i + 1), l.points[i]);
    top = std::max(top, l.points[i]);
  }
  n_axis_->setRange(0, top > 0 ? top * 1.1 : 1);
  n_axis_->applyNiceNumbers();
  TrackBar1->setValue(l.scale);  // the slider keeps a value beyond 0..80 at its end
}

void Tprog_lf::Button1Click() { close(); }


// ---- standard crops -----------------------------------------------------------------

Tprog_crpf::Tprog_crpf(QWidget* parent)
    : forecast_chart_window(parent, "prog_crpf", "Tprog_crpf", "standard crops") {
  const char* captions[] = {"potatoes", "spring barley", "sugar beet", "winter wheat"};
  // Addresses of the members, so that the loop can fill them row by row: row 1 pairs Edit1 with
  // Edit5, row 4 Edit4 with Edit8.
  QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4};
  QLineEdit** depths[] = {&Edit1, &Edit2, &Edit3, &Edit4};
  QLineEdit** n_fields[] = {&Edit5, &Edit6, &Edit7, &Edit8};
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("rooting depth (dm)")), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Nmin-storage")), 0, 2);
  for (int row = 0; row < 4; ++row) {
    const std::string n = std::to_string(row + 1);
    const std::string m = std::to_string(row + 5);
    *labels[row] = named(new QLabel(QString::fromUtf8(captions[row])), ("Label" + n).c_str(), "TLabel");
    *depths[row] = named(new QLineEdit, ("Edit" + n).c_str(), "TEdit");
    *n_fields[row] = named(new QLineEdit, ("Edit" + m).c_str(), "TEdit");
    (*depths[row])->setMaximumWidth(90);
    (*n_fields[row])->setMaximumWidth(160);
    grid->addWidget(*labels[row], row + 1, 0);
    grid->addWidget(*depths[row], row + 1, 1);
    grid->addWidget(*n_fields[row], row + 1, 2);
    const int r = row + 1;
    // The signal fires for typed text and for setText alike; FormActivate relies on this to fill
    // the N column. The row number is captured by value because the loop variable is gone by then.
    connect(*depths[row], &QLineEdit::textChanged, this, [this, r] { EditChange(r); });
  }
  Edit9 = named(new QLineEdit, "Edit9", "TEdit");
  Edit9->setMaximumWidth(160);
  grid->addWidget(new QLabel(QStringLiteral("mineralization until 1.Nov:")), 5, 0, 1, 2);
  grid->addWidget(Edit9, 5, 2);

  Button1 = button("Button1", "ok");
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(Button1);
  auto* all = new QVBoxLayout(this);
  all->addLayout(grid);
  all->addStretch(1);
  all->addLayout(bottom);
}

Tprog_crpf::~Tprog_crpf() {
  if (prog_crpf == this) prog_crpf = nullptr;
}

// These three accept rows 1 to 4 only; the index is not checked.
QLabel* Tprog_crpf::label(int row) const { return std::array{Label1, Label2, Label3, Label4}[row - 1]; }
QLineEdit* Tprog_crpf::depth(int row) const { return std::array{Edit1, Edit2, Edit3, Edit4}[row - 1]; }
QLineEdit* Tprog_crpf::n_field(int row) const { return std::array{Edit5, Edit6, Edit7, Edit8}[row - 1]; }

void Tprog_crpf::showEvent(QShowEvent* event) {
  forecast_chart_window::showEvent(event);
  if (!event->spontaneous()) FormActivate();
}

// Does nothing until a forecast has been calculated. For a crop that was found it sets just name
// and depth, and the change of the depth text makes EditChange compute the N.
void Tprog_crpf::FormActivate() {
  if (!grvprogf || !grvprogf->calculated) return;
  const Tgrvprogf& f = *grvprogf;
  for (int row = 1; row <= 4; ++row) {
    const Tgrvprogf::standard_crop& crop = f.standard_crops[static_cast<std::size_t>(row - 1)];
    if (!crop.found) {
      // Another crop's depth would be a wrong answer: the row stays empty.
      QSignalBlocker quiet(depth(row));
      depth(row)->clear();
      n_field(row)->clear();
      continue;
    }
    label(row)->setText(q(crop.name));
    depth(row)->setText(QString::number(rounded_layers(crop.wtmax)));
  }
  // Until the next 1 November, also from a state after this year's.
  const int tag = f.status.tag;
  // Day 304 is 31 October of a common year. From day 100 this leaves 204 days; from day 320 it
  // gives -16, which becomes 349 and runs into the next year.
  int l = 304 - tag;
  if (l < 0) l += 365;
  // Mineralisation over the span plus its share of n_immi, spread evenly over 365 days: 204 days
  // of 30 give about 16.8.
  const double value = f.Progn_N_MIN(f.status, f.zeit(tag, tag + l)) + l * f.n_immi / 365;
  Edit9->setText(q(shortest_general_format(value)));
}

// The typed depth is used directly as a number of layers, rounded half to even and limited to
// 0..20: 6.5 counts as 6, 7.5 as 8 and 25 as 20. Text that is no finite number brings a message
// and leaves the N field unchanged.
void Tprog_crpf::EditChange(int row) {
  if (!grvprogf) return;
  const std::string text = depth(row)->text().trimmed().toStdString();
  const std::optional<double> v = real_of_text(text, true);
  if (!v || !std::isfinite(*v)) {
    platform::show_message(windowTitle().toStdString(), not_a_number_text(text));
    return;
  }
  const int layers = std::clamp(rounded_layers(*v), 0, 20);
  n_field(row)->setText(q(shortest_general_format(grvprogf->Nan_Summe(layers, grvprogf->status))));
}

// Setting the depths to 0 also runs EditChange for each row. Since an unchanged text sends no
// signal, the 0 ensures that the next showing, with a depth other than 0, computes the N anew from
// the state of that time.
void Tprog_crpf::Button1Click() {
  close();
  for (int row = 1; row <= 4; ++row) depth(row)->setText(QStringLiteral("0"));
}

