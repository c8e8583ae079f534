/*
 * Turns doubles and days into short number texts, round axis ranges and a ready-made chart. For a
 * value axis the data's bounds give a round step, and the step gives the range, the tick count and
 * the decimals that set_value_axis applies. For a date axis round_date_ticks tries grids from fine
 * to coarse, and set_date_axis makes a category of each tick. chart_msecs and chart_day convert
 * between days and x values, both in UTC, so that ticks and points of one day share one x.
 */
#include "results/chart_format.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QValueAxis>
#include <QXYSeries>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "frame/model_utils.h"
#include "platform/widget_naming.h"

namespace {

constexpr int significant_digits = 4;

double power_of_ten(int e) { return std::pow(10.0, e); }

// Trailing zeros of the decimals, and a point left alone, go.
std::string without_trailing_zeros(std::string text) {
  // The exponent is set aside so that only the mantissa loses zeros: "1.500e+20" becomes
  // "1.5e+20". Without a point nothing is cut, or "12350" would lose its last digit.
  const std::size_t e = text.find('e');
  std::string exponent = e == std::string::npos ? std::string() : text.substr(e);
  std::string mantissa = text.substr(0, e);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  return mantissa + exponent;
}

std::string chars(double v, std::chars_format format, int precision) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, format, precision);
  return std::string(buf, r.ptr);
}

// 1, 2 or 5 times a power of ten, the nearest above raw / 1.5 .. raw.
double round_step(double raw) {
  // raw must be above zero, as its logarithm gives the power of ten. For 24 the magnitude is 10,
  // norm 2.4 and the step 20; for 8.8 they are 1, 8.8 and 10.
  const double magnitude = power_of_ten(static_cast<int>(std::floor(std::log10(raw))));
  const double norm = raw / magnitude;
  const double factor = norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10;
  return factor * magnitude;
}

// 0.05 has the logarithm -1.3, floored to -2: two decimals. The 1e-9 keeps an exact power such as
// 0.001 from slipping to the next lower one through rounding.
int decimals_of(double step) {
  // A step of 0.25 never occurs: 1, 2 and 5 times a power of ten need as
  // many decimals as the power says.
  return std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
}

// One kind of round date: every `step`-th day of a month (from the 1st),
// month (from January) or year (from a year divisible by it).
struct date_grid {
  enum class unit { day, month, year } what;
  int step;
};

bool on_grid(const QDate& d, const date_grid& g) {
  switch (g.what) {
    case date_grid::unit::day:
      // The second test drops a day too close to the next 1st, a grid day itself: with step 5 the
      // 31st goes, as 31 + 2 exceeds 32, while the 26th stays even in a February of 28 days (28 <=
      // 29).
      return (d.day() - 1) % g.step == 0 && d.day() + g.step / 2 <= d.daysInMonth() + 1;
    case date_grid::unit::month:
      return d.day() == 1 && (d.month() - 1) % g.step == 0;
    case date_grid::unit::year:
      return d.day() == 1 && d.month() == 1 && d.year() % g.step == 0;
  }
  return false;
}

// The first grid date on or after `d`.
QDate first_on_grid(QDate d, const date_grid& g) {
  switch (g.what) {
    case date_grid::unit::day:
      while (!on_grid(d, g)) d = d.addDays(1);
      return d;
    case date_grid::unit::month:
      if (d.day() != 1) d = QDate(d.year(), d.month(), 1).addMonths(1);
      while (!on_grid(d, g)) d = d.addMonths(1);
      return d;
    case date_grid::unit::year:
      if (d.day() != 1 || d.month() != 1) d = QDate(d.year() + 1, 1, 1);
      while (!on_grid(d, g)) d = d.addYears(1);
      return d;
  }
  return d;
}

// d must be on the grid already. Months and years can then jump by the step, as the month steps
// used divide 12; days are searched, because their count starts again at each 1st.
QDate next_on_grid(const QDate& d, const date_grid& g) {
  switch (g.what) {
    case date_grid::unit::day:
      return first_on_grid(d.addDays(1), g);
    case date_grid::unit::month:
      return d.addMonths(g.step);
    case date_grid::unit::year:
      return d.addYears(g.step);
  }
  return d;
}

std::vector<QDate> grid_dates(const QDate& first, const QDate& last, const date_grid& g, int at_most) {
  std::vector<QDate> out;
  for (QDate d = first_on_grid(first, g); d <= last; d = next_on_grid(d, g)) {
    out.push_back(d);
    // One date more than allowed is enough to tell the caller that the grid is too fine; a daily
    // grid over a long period would otherwise list every day.
    if (static_cast<int>(out.size()) > at_most) break;
  }
  return out;
}

}  // namespace

std::string readable_number(double value) {
  if (!std::isfinite(value)) return general_format(value);
  if (value == 0) return "0";
  // Zero and non-finite values have returned by now, as their logarithm gives no usable exponent.
  // 14.6523 has exponent 1 and so 2 decimals: 1465.23 is rounded to 1465 and gives "14.65"; 12345
  // has -1 decimals and gives "12340".
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  // Very large and very small magnitudes read better with an exponent.
  if (exponent >= 15 || exponent < -6)
    return without_trailing_zeros(chars(value, std::chars_format::scientific, significant_digits - 1));
  const int decimals = significant_digits - 1 - exponent;
  double rounded = decimals >= 0 ? std::nearbyint(value * power_of_ten(decimals)) / power_of_ten(decimals)
                                 : std::nearbyint(value / power_of_ten(-decimals)) * power_of_ten(-decimals);
  if (rounded == 0) rounded = 0;  // no "-0"
  return without_trailing_zeros(chars(rounded, std::chars_format::fixed, std::max(0, decimals)));
}

QString readable(double value) { return QString::fromStdString(readable_number(value)); }

int value_axis_range::ticks() const { return static_cast<int>(std::lround((high - low) / step)) + 1; }

// Data from 3 to 47 with 6 ticks: 44 / 5 = 8.8 gives the step 10 and the range 0 to 50. The tick
// count is a wish; the round step decides.
value_axis_range round_value_range(double lo, double hi, int ticks) {
  if (lo > hi) std::swap(lo, hi);
  if (lo == hi) {
    // One value: room around it, but not below zero for a value that is not.
    const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    hi += pad;
    lo = lo >= 0 && lo - pad < 0 ? 0 : lo - pad;
  }
  value_axis_range r;
  r.step = round_step((hi - lo) / std::max(1, ticks - 1));
  // 0.6 / 0.2 comes out just below 3; without the tolerance the axis would begin a whole step too
  // low, at 0.4. The upper bound is treated the same way.
  r.low = std::floor(lo / r.step + 1e-9) * r.step;
  r.high = std::ceil(hi / r.step - 1e-9) * r.step;
  if (lo >= 0) r.low = std::max(0.0, r.low);
  if (r.high <= r.low) r.high = r.low + r.step;
  r.decimals = decimals_of(r.step);
  return r;
}

void set_value_axis(QValueAxis& axis, std::optional<std::pair<double, double>> data) {
  if (!data) {
    axis.setRange(0, 1);
    axis.setLabelsVisible(false);
    return;
  }
  const value_axis_range r = round_value_range(data->first, data->second);
  axis.setLabelsVisible(true);
  axis.setTickType(QValueAxis::TicksFixed);
  axis.setRange(r.low, r.high);
  axis.setTickCount(r.ticks());
  axis.setMinorTickCount(0);
  axis.setLabelFormat(QStringLiteral("%.%1f").arg(r.decimals));
}

std::vector<date_tick> round_date_ticks(const QDate& first, const QDate& last, int max_ticks) {
  using u = date_grid::unit;
  static const date_grid grids[] = {
      {u::day, 1},   {u::day, 2},   {u::day, 5},    {u::day, 10},   {u::month, 1},   {u::month, 2},
      {u::month, 3}, {u::month, 6}, {u::year, 1},   {u::year, 2},   {u::year, 5},    {u::year, 10},
      {u::year, 20}, {u::year, 50}, {u::year, 100}, {u::year, 200}, {u::year, 500}, {u::year, 1000},
  };
  std::vector<date_tick> out;
  if (!first.isValid() || !last.isValid() || last < first) return out;
  // Fine to coarse, the first grid that fits wins. 1 January to 31 March has nine dates even with
  // every 10th day, more than 7, so the 1sts of the three months are taken.
  for (const date_grid& g : grids) {
    const std::vector<QDate> days = grid_dates(first, last, g, max_ticks);
    if (static_cast<int>(days.size()) > max_ticks) continue;
    const QString format = g.what == u::year ? QStringLiteral("yyyy") : QStringLiteral("dd.MM.yyyy");
    for (const QDate& d : days) out.push_back({d, d.toString(format)});
    return out;
  }
  return out;
}

double chart_msecs(const QDate& day) {
  return static_cast<double>(QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
}

QDate chart_day(double msecs) {
  // The cast alone cuts towards zero and would move a moment just before 1970 into 1 January 1970.
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(msecs)), Qt::UTC).date();
}

QCategoryAxis* new_date_axis() {
  auto* axis = new QCategoryAxis;
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axis->setTitleText(QStringLiteral("date"));
  set_date_axis(*axis, std::nullopt);
  return axis;
}

QChartView* date_chart_view(std::initializer_list<QXYSeries*> series, QCategoryAxis* dates, QValueAxis* values,
                            const char* name, QSize minimum) {
  auto* chart = new QChart;
  // The chart takes over the series and both axes, and the view the chart. Series and axes must be
  // in the chart before they are attached to each other.
  for (QXYSeries* s : series) chart->addSeries(s);
  chart->addAxis(dates, Qt::AlignBottom);
  chart->addAxis(values, Qt::AlignLeft);
  for (QXYSeries* s : series) {
    s->attachAxis(dates);
    s->attachAxis(values);
  }
  QChartView* view = named(new QChartView(chart), name, "TChart");
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(minimum);
  return view;
}

void set_date_axis(QCategoryAxis& axis, std::optional<std::pair<double, double>> msecs) {
  // A category must end beyond the one before it, so the old ones go first and the ticks are added
  // in ascending order.
  for (const QString& label : axis.categoriesLabels()) axis.remove(label);
  if (!msecs) {
    // One category without a text: the axis keeps its place and title, and
    // shows no date.
    axis.setStartValue(0);
    axis.setRange(0, 1);
    axis.append(QStringLiteral(" "), 1);
    return;
  }
  const double from = std::min(msecs->first, msecs->second);
  const double to = std::max(msecs->first, msecs->second);
  // Room beside the first and the last day, so that their labels are not cut
  // by the chart's edge.
  constexpr double day = 86400000.0;
  // At least a day, as a single day would otherwise give a range without width; 1000 days get 30
  // on each side.
  const double pad = std::max(day, 0.03 * (to - from));
  // A tick on the first day is a category that ends there: the categories
  // start before it.
  axis.setStartValue(from - pad);
  axis.setRange(from - pad, to + pad);
  for (const date_tick& t : round_date_ticks(chart_day(from), chart_day(to))) axis.append(t.label, chart_msecs(t.day));
}

QString axis_title(const std::string& code, const std::string& unit) {
  const QString u = QString::fromStdString(unit).trimmed();
  const QString c = QString::fromStdString(code).trimmed();
  return u.isEmpty() ? c : c + QStringLiteral(" [") + u + QStringLiteral("]");
}
