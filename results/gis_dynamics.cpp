/*
 * Shows stored result values as lines over time, one line per call of get_data. A call takes
 * Series1 or, when that is in use, adds a new series to the chart, reads the rows of one map
 * object into it and fits both axes to all the lines. ser counts the calls and decides which
 * series is next; reset sets it back to 0 and removes what was added. All lines share one date
 * axis and one value axis.
 */
#include "results/gis_dynamics.h"

#include <QChart>
#include <QChartView>
#include <QCategoryAxis>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLegend>
#include <QLineSeries>
#include <QRadioButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "platform/db.h"
#include "platform/widget_naming.h"
#include "results/chart_format.h"
#include "run_windows/result_selection_dialog.h"
#include "widgets/window_guard.h"

namespace db = gorvo::platform;

TGis_dynamics* Gis_dynamics = nullptr;

TGis_dynamics& gis_dynamics_window() {
  if (!Gis_dynamics) Gis_dynamics = new TGis_dynamics;
  return *Gis_dynamics;
}

TGis_dynamics::TGis_dynamics(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Gis_dynamics"));
  setProperty("gvoClass", QStringLiteral("TGis_dynamics"));
  setWindowTitle(QStringLiteral("Dynamics"));

  chart_ = new QChart;
  chart_->legend()->setAlignment(Qt::AlignBottom);
  chart_->legend()->hide();  // until there is a line to name
  // Series1 lives on through every reset, which only empties it. Like the axes, it has to be in
  // the chart before it can be attached to them.
  Series1 = new QLineSeries;
  Series1->setObjectName(QStringLiteral("Series1"));
  chart_->addSeries(Series1);
  date_axis_ = new_date_axis();
  value_axis_ = new QValueAxis;
  set_value_axis(*value_axis_, std::nullopt);
  chart_->addAxis(date_axis_, Qt::AlignBottom);
  chart_->addAxis(value_axis_, Qt::AlignLeft);
  Series1->attachAxis(date_axis_);
  Series1->attachAxis(value_axis_);
  diagr = named(new QChartView(chart_), "diagr", "TChart");
  diagr->setRenderHint(QPainter::Antialiasing);
  diagr->setMinimumSize(640, 400);

  // Offered, without effect: the courses are drawn as stored.
  RadioButton1 = named(new QRadioButton(QStringLiteral("quarterly")), "RadioButton1", "TRadioButton");
  RadioButton2 = named(new QRadioButton(QStringLiteral("monthly")), "RadioButton2", "TRadioButton");
  RadioButton3 = named(new QRadioButton(QStringLiteral("daily")), "RadioButton3", "TRadioButton");
  auto* radios = new QHBoxLayout;
  radios->addWidget(RadioButton1);
  radios->addWidget(RadioButton2);
  radios->addWidget(RadioButton3);
  radios->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(radios);
  layout->addWidget(diagr, 1);
  resize(760, 500);
}

std::vector<QLineSeries*> TGis_dynamics::series() const {
  std::vector<QLineSeries*> out{Series1};
  out.insert(out.end(), added_.begin(), added_.end());
  return out;
}

void TGis_dynamics::reset() {
  for (QLineSeries* s : added_) {
    // removeSeries hands the series back to the caller, so it is taken out first and then deleted
    // here.
    chart_->removeSeries(s);
    delete s;
  }
  added_.clear();
  Series1->clear();
  Series1->setName(QString());
  ser = 0;
  chart_->legend()->hide();
  chart_->setTitle(QString());
  value_axis_->setTitleText(QString());
  rescale();
}

void TGis_dynamics::name_attribute(int attribute) {
  run_guarded("Dynamics", [&] {
    db::cursor c = db::main_db().query("select RESULTAT, UNIT, REMARK from GVO_RSLT where RESULTNR = ?", {attribute});
    // An attribute without a row in GVO_RSLT is titled by its number; the chart's title then stays
    // as it is.
    if (!c.next()) {
      value_axis_->setTitleText(QString::number(attribute));
      return;
    }
    value_axis_->setTitleText(axis_title(c.as_string("RESULTAT"), c.as_string("UNIT")));
    chart_->setTitle(QString::fromStdString(c.as_string("REMARK")).simplified());
  });
}

void TGis_dynamics::get_data(long long gis_id, int attribute, const std::string& result_table,
                             const std::string& start, const std::string& stop, const std::string& region_key) {
  // Counted before the choice: the first call after a reset fills Series1, the second makes
  // "Series2".
  ++ser;
  QLineSeries* target = Series1;
  if (ser > 1) {
    target = new QLineSeries;
    target->setObjectName(QStringLiteral("Series%1").arg(ser));
    chart_->addSeries(target);
    target->attachAxis(date_axis_);
    target->attachAxis(value_axis_);
    added_.push_back(target);
  }
  target->setName(QStringLiteral("map object %1").arg(gis_id));
  chart_->legend()->show();
  name_attribute(attribute);
  run_guarded("Dynamics", [&] {
    // ISO texts sort in date order, so the bounds can be compared as texts. The first ten
    // characters of datum leave out a time of day; with it, rows of the last day would sort after
    // the bound and be lost.
    const auto a = db::dmy_to_iso(start), e = db::dmy_to_iso(stop);
    if (!a || !e) throw db::db_error("period " + start + " - " + stop + " is no period");
    // Map object numbers repeat across regions: only the region's links.
    db::cursor rows = db::main_db().query(
        "select substr(r.datum, 1, 10) as d, r.wert from " + db::quote_identifier(result_table) +
            " r, gvo_sob2gis s where r.objekt_id = s.sim_obj and s.gis_id = ? and s.fname = ? "
            "and r.merkmal_id = ? and substr(r.datum, 1, 10) >= ? and substr(r.datum, 1, 10) <= ? "
            "order by r.datum, s.sim_obj",
        {gis_id, region_key, attribute, *a, *e});
    // Gathered first and appended together: if reading fails halfway, the line gets no points at
    // all.
    QList<QPointF> points;
    while (rows.next()) {
      const QDate day = QDate::fromString(QString::fromStdString(rows.as_string("d")), Qt::ISODate);
      points.append(QPointF(chart_msecs(day), rows.as_double("wert")));
    }
    target->append(points);
  });
  rescale();
}

void TGis_dynamics::rescale() {
  // The bounds start crossed, the least above the greatest, so the first point sets both, and x0 >
  // x1 afterwards means that no series holds a point. One point gives x0 == x1 and counts as data;
  // the axes make room around it.
  double x0 = std::numeric_limits<double>::max(), x1 = std::numeric_limits<double>::lowest();
  double y0 = x0, y1 = x1;
  for (QLineSeries* s : series())
    for (const QPointF& p : s->points()) {
      x0 = std::min(x0, p.x());
      x1 = std::max(x1, p.x());
      y0 = std::min(y0, p.y());
      y1 = std::max(y1, p.y());
    }
  if (x0 > x1) {
    set_date_axis(*date_axis_, std::nullopt);
    set_value_axis(*value_axis_, std::nullopt);
    return;
  }
  set_date_axis(*date_axis_, std::make_pair(x0, x1));
  set_value_axis(*value_axis_, std::make_pair(y0, y1));
}
