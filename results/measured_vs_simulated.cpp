/*
 * Compares measured with simulated values: free functions turn value pairs into statistics and
 * label texts, and a modal dialog feeds them from the database. Control runs down three lists,
 * plot, property and depth. A choice refills the list below it, and the depth step draws the
 * chart, fills the grid and computes the statistics. The vector `depths` runs parallel to the
 * entries of the depth list, so both are cleared and filled together. Plot and data set must be
 * set before the dialog runs, because its show event starts the chain from them. Copying back and
 * exporting use the rows of the last depth step.
 */
#include "results/measured_vs_simulated.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCategoryAxis>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScatterSeries>
#include <QShowEvent>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "frame/model_utils.h"
#include "frame/workbench_services.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/print_dialogs.h"
#include "platform/widget_naming.h"
#include "results/bound_query.h"
#include "results/chart_format.h"
#include "results/n_forecast_charts.h"
#include "run_windows/form_hints.h"
#include "widgets/grid_export.h"
#include "widgets/window_guard.h"
#include "widgets/workbench_door.h"

namespace platform = gorvo::platform;

// Null until measured_view makes the window, and null again once that window is destroyed.
Tmw_show* mw_show = nullptr;

// ---- the numbers -------------------------------------------------------------------

fit_statistics fit_of(const std::vector<value_pair>& rows, double missing) {
  // One pass over the rows gathers all that is needed. Measured 1, 2, 3 against simulated 1, 3, 3
  // gives n 3, so 6, ss 7, so2 14 and sd2 1. From these come an RMSE of 0.577, a mean error of
  // -0.333, a spread of 14 - 36 / 3 = 2 and an efficiency of 1 - 1 / 2 = 0.5.
  double n = 0, so = 0, ss = 0, so2 = 0, sd2 = 0;
  for (const value_pair& r : rows) {
    if (!r.measured || !r.simulated || *r.measured == missing || *r.simulated == missing) continue;
    const double o = *r.measured, s = *r.simulated;
    n += 1;
    so += o;
    ss += s;
    so2 += o * o;
    sd2 += (s - o) * (s - o);
  }
  fit_statistics f;
  f.n = static_cast<int>(n);
  // Without a pair the means below would divide by zero. The zeros stay in the result, and
  // labels_of checks n before it shows them.
  if (f.n == 0) return f;
  f.rmse = std::sqrt(sd2 / n);
  f.me = (so - ss) / n;
  // Squared deviations of the measured values from their mean, summed without a second pass. It is
  // the divisor of the efficiency, so 0 is caught before the division.
  const double spread = so2 - so * so / n;
  using why = fit_statistics::no_efficiency;
  // One pair has no spread either; it is named for what the user can change.
  if (f.n < 2 || spread == 0) {
    f.efcy = ef_failed;
    f.why_no_efficiency = f.n < 2 ? why::too_few_pairs : why::no_spread;
    return f;
  }
  const double ef = 1 - sd2 / spread;
  // Very large sums can still end in infinity or NaN. The code and its reason are set together, so
  // that labels_of has a reason to show.
  f.efcy = std::isfinite(ef) ? ef : ef_failed;
  if (!std::isfinite(ef)) f.why_no_efficiency = why::not_finite;
  return f;
}

std::string significant_text(double x) {
  if (x == 0 || !std::isfinite(x)) return x == 0 ? "0" : shortest_general_format(x);
  // The number of decimals follows from the magnitude: 123.456 has a log10 of 2.09, so k is 2 and
  // the result is 123.46.
  const double k = std::nearbyint(4 - std::log10(std::fabs(x)));
  double rounded;
  if (k >= 0) {
    const double scale = std::pow(10.0, k);
    rounded = std::nearbyint(x * scale) / scale;
  } else {
    // A negative k rounds in front of the decimal point: 1234567 gives k = -2, is divided by 100,
    // rounded to 12346 and becomes 1234600.
    const double scale = std::pow(10.0, -k);
    rounded = std::nearbyint(x / scale) * scale;
  }
  if (rounded == 0) rounded = 0;  // no "-0"
  return shortest_general_format(rounded);
}

fit_labels labels_of(const fit_statistics& f) {
  // This check has to come first: an empty result carries zeros and no reason, and would otherwise
  // read as an error of 0.
  if (f.n == 0) return {"RMSE=\u2013", "ME  =\u2013", "Efcy=\u2013"};
  // The failure code is a code, not a value to show.
  using why = fit_statistics::no_efficiency;
  std::string ef;
  switch (f.why_no_efficiency) {
    case why::too_few_pairs: ef = "\u2013 (needs two pairs)"; break;
    case why::no_spread: ef = "\u2013 (measured values all equal)"; break;
    case why::not_finite: ef = "\u2013 (cannot be computed)"; break;
    case why::none: ef = f.efcy == ef_failed ? "\u2013 (cannot be computed)" : significant_text(f.efcy); break;
  }
  return {"RMSE=" + significant_text(f.rmse), "ME  =" + significant_text(f.me), "Efcy=" + ef};
}

std::pair<double, double> value_range_with_room(double lo, double hi) {
  if (lo > hi) std::swap(lo, hi);
  double from = lo, to = hi;
  // Widening may choose a coarser step: the ends are looked at again.
  for (int round = 0; round < 4; ++round) {
    // The widened ends go into the next rounding, while the tests below keep comparing with the
    // original lo and hi.
    const value_axis_range r = round_value_range(from, to);
    const double margin = 0.03 * (r.high - r.low);
    // For a rounded range of 0 to 10 in steps of 2 the margin is 0.3. A lowest value of 0 touches,
    // so from becomes -1; a highest value of 9 leaves a gap of 1, so to stays.
    const bool low_touched = lo - r.low < margin, high_touched = r.high - hi < margin;
    if (!low_touched && !high_touched) break;
    if (low_touched) from = r.low - r.step / 2;
    if (high_touched) to = r.high + r.step / 2;
  }
  // After four rounds the ends are returned as they stand, even if a value still touches one.
  return {from, to};
}

// 5 becomes " 5" and -99 stays "-99", so a depth reads " 0- 3" and a missing one "-99--99". The
// search for "-99" in DBLookupComboBox1CloseUp relies on that blank.
std::string jet_str(long long n) { return n < 0 ? std::to_string(n) : " " + std::to_string(n); }

// ---- the window ----------------------------------------------------------------------

namespace {

const char* const caption = "measured vs. simulated";

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

platform::connection con() { return platform::main_db(); }

// Runs a piece of work through run_guarded under the window's caption. The print and image steps
// below throw into it when they fail.
template <class F>
void guarded(F&& work) {
  run_guarded(caption, std::forward<F>(work));
}

QPushButton* button(const char* name, const char* text) { return named(new QPushButton(text), name, "TButton"); }

// Only the first ten characters, yyyy-mm-dd, are read; a time of day behind them is dropped.
qreal msecs_of(const std::string& iso) { return chart_msecs(QDate::fromString(q(iso.substr(0, 10)), Qt::ISODate)); }

}  // namespace

Tmw_show::Tmw_show(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("mw_show"));
  setProperty("gvoClass", QStringLiteral("Tmw_show"));
  setModal(true);

  DBLookupComboBox2 = named(new QComboBox, "DBLookupComboBox2", "TDBLookupComboBox");
  DBLookupComboBox1 = named(new QComboBox, "DBLookupComboBox1", "TDBLookupComboBox");
  Label_depth = named(new QLabel(QStringLiteral("depth (dm)")), "Label_depth", "TLabel");
  DBLookupComboBox3 = named(new QComboBox, "DBLookupComboBox3", "TDBLookupComboBox");
  for (QComboBox* c : {DBLookupComboBox2, DBLookupComboBox1}) c->setMinimumWidth(220);
  auto* choice = new QHBoxLayout;
  choice->addWidget(new QLabel(QStringLiteral("plot")));
  choice->addWidget(DBLookupComboBox2);
  choice->addWidget(new QLabel(QStringLiteral("property")));
  choice->addWidget(DBLookupComboBox1);
  choice->addWidget(Label_depth);
  choice->addWidget(DBLookupComboBox3);
  choice->addStretch();

  Series1 = new QLineSeries;
  Series1->setObjectName(QStringLiteral("Series1"));
  Series1->setName(QStringLiteral("simulated"));
  // A line needs two values: a lone simulated value shows by its marker.
  Series1->setPointsVisible(true);
  Series1->setMarkerSize(6);
  Series2 = new QScatterSeries;
  Series2->setObjectName(QStringLiteral("Series2"));
  Series2->setName(QStringLiteral("measured"));
  Series2->setMarkerSize(9);
  time_axis_ = new_date_axis();
  value_axis_ = new QValueAxis;
  xyg_1 = date_chart_view({Series1, Series2}, time_axis_, value_axis_, "xyg_1", QSize(640, 320));
  xyg_1->chart()->legend()->setAlignment(Qt::AlignBottom);

  DBGrid1 = named(new QTableView, "DBGrid1", "TDBGrid");
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setMinimumWidth(330);
  DBGrid1->setMaximumWidth(360);
  values_ = new QSqlQueryModel(this);

  Panel1 = named(new QWidget, "Panel1", "TPanel");
  rmse_label = named(new QLabel, "rmse_label", "TLabel");
  me_label = named(new QLabel, "me_label", "TLabel");
  efcy_label = named(new QLabel, "efcy_label", "TLabel");
  QFont mono = rmse_label->font();
  mono.setFamily(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  for (QLabel* l : {rmse_label, me_label, efcy_label}) l->setFont(mono);
  Edit1 = named(new QLineEdit(QStringLiteral("-99")), "Edit1", "TEdit");
  Edit1->setMaximumWidth(80);
  CheckBox1 = named(new QCheckBox(QStringLiteral("show missing values")), "CheckBox1", "TCheckBox");
  Button3 = button("Button3", "print");
  Button4 = button("Button4", "save as PNG");
  auto* panel = new QVBoxLayout(Panel1);
  for (QLabel* l : {rmse_label, me_label, efcy_label}) panel->addWidget(l);
  panel->addWidget(new QLabel(QStringLiteral("code for missing values")));
  panel->addWidget(Edit1);
  panel->addWidget(CheckBox1);
  panel->addWidget(Button3);
  panel->addWidget(Button4);
  panel->addStretch();

  Button2 = button("Button2", "copy to MV_dat");
  Button5 = button("Button5", "copy to EXCEL");
  Button1 = button("Button1", "End");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {Button2, Button5, Button1}) buttons->addWidget(b);

  auto* middle = new QHBoxLayout;
  middle->addWidget(DBGrid1);
  middle->addWidget(xyg_1, 1);
  middle->addWidget(Panel1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choice);
  layout->addLayout(middle, 1);
  layout->addLayout(buttons);
  resize(1180, 620);

  // `activated` is sent for a choice by the user, not for setCurrentIndex. Code that selects an
  // entry itself therefore has to call the matching CloseUp method.
  connect(DBLookupComboBox2, &QComboBox::activated, this, [this] { DBLookupComboBox2CloseUp(); });
  connect(DBLookupComboBox1, &QComboBox::activated, this, [this] { DBLookupComboBox1CloseUp(); });
  connect(DBLookupComboBox3, &QComboBox::activated, this, [this] { DBLookupComboBox3CloseUp(); });
  // The check box and the missing-value code leave the depth as it is, but change what is drawn,
  // so the depth step runs again.
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { DBLookupComboBox3CloseUp(); });
  connect(Edit1, &QLineEdit::editingFinished, this, [this] { DBLookupComboBox3CloseUp(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Needs both series and both axes, so it comes after they are made.
  clear_series();
}

Tmw_show::~Tmw_show() {
  // Without this, measured_view would hand out a pointer to a destroyed window.
  if (mw_show == this) mw_show = nullptr;
}

void Tmw_show::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimized window is
  // restored. Starting again then would throw away the user's choices.
  if (event->spontaneous()) return;
  hints_at_first_show(*this);
  FormActivate();
}

void Tmw_show::clear_series() {
  Series1->clear();
  Series2->clear();
  // No range is passed, since without points there is none to take it from.
  set_date_axis(*time_axis_, std::nullopt);
  set_value_axis(*value_axis_, std::nullopt);
}

int Tmw_show::chosen_plot() const { return DBLookupComboBox2->currentData().toInt(); }
long long Tmw_show::chosen_property() const { return DBLookupComboBox1->currentData().toLongLong(); }

void Tmw_show::FormActivate() {
  // An active plot data set of the workbench takes precedence over the `db` set by the opener;
  // without one the opener's value stays.
  if (std::optional<std::string> active = workbench_windows().active_plot_data_set()) db = *active;
  DBLookupComboBox2->clear();
  DBLookupComboBox1->clear();
  DBLookupComboBox3->clear();
  depths.clear();
  guarded([this] {
    // Plot numbers are packed into one integer: SNR 12 with UTLG 3 becomes 123. The other queries
    // compare with the same expression, so the packing must be changed in all of them together.
    auto rows = con().query(
        "select distinct 10 * mw.SNR + mw.UTLG as PLOT, fda.SBEZ from gvo_msdat mw"
        " inner join gvo_fxdat fda on mw.SNR = fda.SNR and mw.UTLG = fda.UTLG and mw.fname = fda.fname"
        " where mw.fname = ? order by PLOT",
        {db});
    while (rows.next()) DBLookupComboBox2->addItem(q(rows.as_string("SBEZ")), rows.as_int("PLOT"));
  });
  // Adding the first entry to an empty combo box makes it current. Going back to -1 leaves no plot
  // chosen unless a_plot is in the list.
  DBLookupComboBox2->setCurrentIndex(-1);
  if (select_plot(a_plot)) DBLookupComboBox2CloseUp();
  // Selecting the plot fills only the property list. Nothing is drawn yet, so curves from an
  // earlier showing are removed here.
  clear_series();
}

bool Tmw_show::select_plot(int plot) {
  // findData gives -1 when no entry carries this number, and the current selection is then left
  // alone.
  const int i = DBLookupComboBox2->findData(plot);
  if (i < 0) return false;
  DBLookupComboBox2->setCurrentIndex(i);
  return true;
}

void Tmw_show::DBLookupComboBox2CloseUp() {
  // The statistics belong to the values drawn before; the panel stays hidden until a depth step
  // has computed new ones.
  Panel1->hide();
  DBLookupComboBox1->clear();
  DBLookupComboBox3->clear();
  depths.clear();
  if (DBLookupComboBox2->currentIndex() < 0) return;
  guarded([this] {
    auto rows = con().query(
        "select distinct p.item_ix as IDX, p.propname as MERKMAL, p.propunit as EINHEIT"
        " from GVOPROP p inner join gvo_msdat mwe on mwe.M_IX = p.item_ix"
        " where 10 * mwe.SNR + mwe.UTLG = ? and mwe.fname = ? order by p.propname",
        {chosen_plot(), db});
    while (rows.next()) {
      DBLookupComboBox1->addItem(q(rows.as_string("MERKMAL")), QVariant::fromValue(rows.as_int64("IDX")));
      // Each property entry carries two data values: its id in the default role, read by
      // chosen_property, and its unit one role further, read for the axis title.
      DBLookupComboBox1->setItemData(DBLookupComboBox1->count() - 1, q(rows.as_string("EINHEIT")), Qt::UserRole + 1);
    }
  });
  // As with the plots, the first entry added would count as chosen; the user is to pick the
  // property.
  DBLookupComboBox1->setCurrentIndex(-1);
}

void Tmw_show::set_title(bool with_depth) {
  QString title = DBLookupComboBox2->currentText() + ": " + DBLookupComboBox1->currentText();
  if (with_depth) title += "; sampling depth: " + DBLookupComboBox3->currentText() + "dm";
  xyg_1->chart()->setTitle(title);
}

void Tmw_show::DBLookupComboBox1CloseUp() {
  if (DBLookupComboBox1->currentIndex() < 0) return;
  DBLookupComboBox3->clear();
  depths.clear();
  guarded([this] {
    // NULL depths are turned into -99, here and in the later comparisons, because in SQL NULL =
    // NULL is not true and such rows would never be found again.
    auto rows = con().query(
        "select distinct coalesce(S0, -99) as S0, coalesce(S1, -99) as S1 from gvo_msdat"
        " where 10 * SNR + UTLG = ? and M_IX = ? and fname = ?",
        {chosen_plot(), chosen_property(), db});
    while (rows.next()) {
      depth_choice d;
      d.s0 = rows.as_int64("S0");
      d.s1 = rows.as_int64("S1");
      d.text = jet_str(d.s0) + "-" + jet_str(d.s1);
      depths.push_back(d);
    }
  });
  // The pair -99/-99 would come first by number. Testing for it before comparing S0 and S1 moves
  // it behind the real depths: -99/-99, 3/6, 0/3 becomes 0/3, 3/6, -99/-99.
  std::sort(depths.begin(), depths.end(), [](const depth_choice& a, const depth_choice& b) {
    const bool a_none = a.s0 == -99 && a.s1 == -99, b_none = b.s0 == -99 && b.s1 == -99;
    if (a_none != b_none) return b_none;
    return a.s0 != b.s0 ? a.s0 < b.s0 : a.s1 < b.s1;
  });
  // Filled after sorting and in the same order, because the depth step uses the list index as an
  // index into `depths`.
  for (const depth_choice& d : depths) DBLookupComboBox3->addItem(q(d.text));
  unit_ = s(DBLookupComboBox1->currentData(Qt::UserRole + 1).toString().trimmed());
  value_axis_->setTitleText(axis_title(s(DBLookupComboBox1->currentText()), unit_));
  if (depths.empty()) return;
  DBLookupComboBox3->setCurrentIndex(0);
  // Called directly because setCurrentIndex does not send `activated`.
  DBLookupComboBox3CloseUp();
  // Since -99/-99 sorts last, it stands in front only when the property has no other depth. A real
  // depth of 99 does not match: " 90- 99" has a blank after the hyphen.
  const bool no_depth = depths.front().text.find("-99") != std::string::npos;
  DBLookupComboBox3->setVisible(!no_depth);
  Label_depth->setVisible(!no_depth);
  // The depth step has just set a title with the depth in it, so the title is set once more to
  // drop the depth where there is none.
  set_title(!no_depth);
}

void Tmw_show::DBLookupComboBox3CloseUp() {
  const int d = DBLookupComboBox3->currentIndex();
  // Guards the access to `depths`; the slots of the check box and the code field can arrive before
  // any depth is chosen.
  if (d < 0 || d >= static_cast<int>(depths.size()) || DBLookupComboBox1->currentIndex() < 0) return;
  const std::string code = s(Edit1->text().trimmed());
  const std::optional<double> missing = real_of_text(code, true);
  // Checked before anything is cleared, so a code that is not a number leaves the chart and the
  // statistics as they were.
  if (!missing || !std::isfinite(*missing)) {
    platform::show_message(caption, not_a_number_text(code));
    return;
  }
  set_title(true);
  clear_series();
  guarded([this, d, &missing] {
    const depth_choice& depth = depths[d];
    // The column order date, measured, simulated matters: the loop below and Button2Click read the
    // columns by position. The values must follow the order of the question marks.
    set_bound_query(*values_,
                    QStringLiteral("select DATUM as dat, M_WERT as exp, S_WERT as sim from gvo_msdat"
                                   " where 10 * SNR + UTLG = ? and M_IX = ? and coalesce(S0, -99) = ?"
                                   " and coalesce(S1, -99) = ? and fname = ? order by DATUM"),
                    {chosen_plot(), chosen_property(), depth.s0, depth.s1, q(db)});
    DBGrid1->setModel(values_);
    DBGrid1->resizeColumnsToContents();

    std::vector<value_pair> pairs;
    double lo = 0, hi = 0, first = 0, last = 0;
    bool any = false;
    // Draws a point and widens lo and hi with it. The first point sets both, so the starting zeros
    // do not enter the range.
    auto draw = [&](QXYSeries* series, qreal x, double v) {
      series->append(x, v);
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    };
    for (int row = 0; row < values_->rowCount(); ++row) {
      const std::string dat = s(values_->data(values_->index(row, 0)).toString());
      const QVariant e = values_->data(values_->index(row, 1)), m = values_->data(values_->index(row, 2));
      value_pair p;
      // A NULL leaves the optional empty, which keeps it apart from a measured or simulated 0.
      if (!e.isNull()) p.measured = e.toDouble();
      if (!m.isNull()) p.simulated = m.toDouble();
      pairs.push_back(p);
      const qreal x = msecs_of(dat);
      // Rows come ordered by DATUM, so the first and last row bound the time axis, even where
      // their values are not drawn.
      if (row == 0) first = x;
      last = x;
      const bool show_missing = CheckBox1->isChecked();
      // The check box affects drawing only; fit_of leaves out the missing-value code either way.
      if (p.measured && (*p.measured != *missing || show_missing)) draw(Series2, x, *p.measured);
      if (p.simulated && (*p.simulated != *missing || show_missing)) draw(Series1, x, *p.simulated);
    }
    statistics = fit_of(pairs, *missing);
    if (values_->rowCount() > 0) set_date_axis(*time_axis_, std::make_pair(first, last));
    // With no point drawn, the value axis keeps the empty state from clear_series.
    if (any) set_value_axis(*value_axis_, value_range_with_room(lo, hi));
    const fit_labels labels = labels_of(statistics);
    rmse_label->setText(q(labels.rmse));
    me_label->setText(q(labels.me));
    efcy_label->setText(q(labels.efcy));
    Panel1->show();
    Button2->show();
  });
}

void Tmw_show::Button2Click() {
  const int d = DBLookupComboBox3->currentIndex();
  // Choosing another plot empties the depth list, so no index passes here until a property has
  // filled it again.
  if (d < 0 || d >= static_cast<int>(depths.size())) return;
  guarded([this, d] {
    const platform::connection c = con();
    platform::transaction t(c);
    // Prepared once and run for each row of the grid. A row without a counterpart in gvo_mvdat
    // changes nothing there, as this is an update and not an insert.
    platform::statement update(c,
                               "update gvo_mvdat set S_WERT = ? where 10 * SNR + UTLG = ? and M_IX = ? and DATUM = ?"
                               " and coalesce(S0, -99) = ? and coalesce(S1, -99) = ? and fname = ?");
    for (int row = 0; row < values_->rowCount(); ++row) {
      const QVariant sim = values_->data(values_->index(row, 2));
      const std::string dat = s(values_->data(values_->index(row, 0)).toString());
      // A NULL simulated value is written as NULL and not as 0.
      update.exec({sim.isNull() ? platform::sql_value() : platform::sql_value(sim.toDouble()),
                   static_cast<long long>(chosen_plot()), chosen_property(), dat, depths[d].s0, depths[d].s1, db});
    }
    // Reached only after all rows have gone through, so the copy is committed as a whole.
    t.commit();
  });
}

void Tmw_show::Button3Click() {
  guarded([this] {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!platform::choose_printer(printer, "print")) return;
    QPainter painter;
    if (!painter.begin(&printer)) throw std::runtime_error("the printer cannot be used");
    // Scales the chart to the page while keeping its proportions.
    xyg_1->render(&painter, painter.viewport());
    painter.end();
  });
}

void Tmw_show::Button4Click() {
  guarded([this] {
    const auto path =
        platform::choose_save_file({"save as PNG", workbench().gvodpath(), "chart.png", "PNG images (*.png)"});
    if (!path) return;
    // The picture is taken from the widget, so its size follows the chart's size on the screen.
    if (!xyg_1->grab().save(q(*path), "PNG")) throw std::runtime_error("the image could not be saved: " + *path);
  });
}

void Tmw_show::Button5Click() {
  guarded([this] { grid2excel(*DBGrid1); });
}

void Tmw_show::Button1Click() { accept(); }

Tmw_show& measured_view() {
  // Made once and then reused, so fields and entries last from one showing to the next until they
  // are set again.
  if (!mw_show) mw_show = new Tmw_show(workbench_windows().main_window());
  return *mw_show;
}

void show_measured_view(const std::string& title, int plot, const std::string& data_set, bool copy_back) {
  Tmw_show& view = measured_view();
  view.setWindowTitle(q(title));
  // Must be set before the dialog runs, because showing it calls FormActivate, which reads both
  // fields.
  view.a_plot = plot;
  view.db = data_set;
  view.Button2->setVisible(copy_back);
  platform::exec_dialog(view, platform::answer::ok);
}
