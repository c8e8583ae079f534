#pragma once
// How the result windows show numbers and draw chart axes, so that they all
// read alike:
// - a number read on screen has at most four significant digits ("14.65");
//   files and exports keep full precision and never use this;
// - a value axis runs between round numbers on a round step (1, 2 or 5 times
//   a power of ten) and does not reach below zero for values that never do;
// - a date axis has its ticks on round dates (the first of a year, of a
//   month, or round days of a month) and shows no date while it is empty;
// - axes carry a title, a value axis its unit ("NMIN [kg/ha]").
// Texts never depend on the user's locale.
#include <QDate>
#include <QSize>
#include <QString>

#include <initializer_list>

#include <optional>
#include <string>
#include <vector>

class QCategoryAxis;
class QChartView;
class QValueAxis;
class QXYSeries;

// At most four significant digits, rounded half to even, "." as separator,
// no exponent for ordinary magnitudes ("14.65", "0.001235", "12350", "-3").
std::string readable_number(double value);
QString readable(double value);

// A value axis: [low, high] on ticks `step` apart, labels with `decimals`.
struct value_axis_range {
  double low = 0, high = 1, step = 0.2;
  int decimals = 1;
  int ticks() const;
};
// About `ticks` round steps over the data [lo, hi]; data that never goes
// below zero gives an axis that starts at zero or above; a single value gets
// room around it.
value_axis_range round_value_range(double lo, double hi, int ticks = 6);
// Sets the axis to the round range of the data; no data: 0 to 1 without
// labels.
void set_value_axis(QValueAxis& axis, std::optional<std::pair<double, double>> data);

// One tick of a date axis, at midnight UTC of its day.
struct date_tick {
  QDate day;
  QString label;
};
// The round dates from `first` to `last`, at most `max_ticks` of them: the
// finest of every day, every 2nd, 5th or 10th day of a month, every 1st,
// 2nd, 3rd or 6th month, every 1st, 2nd, 5th, 10th ... year that fits.
std::vector<date_tick> round_date_ticks(const QDate& first, const QDate& last, int max_ticks = 7);

// Milliseconds of midnight UTC of a day, the x of a point on a date axis.
double chart_msecs(const QDate& day);
QDate chart_day(double msecs);

// A date axis for x values in chart_msecs: title "date", labels on the
// ticks. Empty until set_date_axis gives it a range.
QCategoryAxis* new_date_axis();
// Ticks on round dates over [first, last] (msecs); no range: no dates at all.
void set_date_axis(QCategoryAxis& axis, std::optional<std::pair<double, double>> msecs);

// A chart of `series` over time: `dates` below, `values` on the left, each
// series on both; in an antialiased view named `name` (class TChart) of at
// least `minimum` size. Its legend is the caller's to place or hide.
QChartView* date_chart_view(std::initializer_list<QXYSeries*> series, QCategoryAxis* dates, QValueAxis* values,
                            const char* name, QSize minimum);

// "CODE [unit]", or the code alone without a unit: the title of a value axis.
QString axis_title(const std::string& code, const std::string& unit);
