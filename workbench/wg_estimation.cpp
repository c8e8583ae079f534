/*
 * Estimates the monthly parameters of a stochastic weather generator from daily station rows and
 * writes them as a ".per" file. build_wg_file reads the station-years one after the other into a
 * single list, and estimate_wg_parameters sorts that list into twelve calendar months, each split
 * into wet and dry days. The class means and deviations have to come first, because the
 * correlations are computed from values scaled with them; the rain amounts then get a Weibull fit
 * per month. Each stage reports to the shared protocol, and a stage that cannot go on returns
 * nullopt, so that no file is written. Too few values often show up as NaN and are caught by one
 * check before the output.
 */
#include "workbench/wg_estimation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include "frame/model_utils.h"
#include "platform/db.h"
#include "platform/files.h"

namespace gorvo::workbench {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double wet_threshold = 0.01;

bool is_wet(double nied) { return nied > wet_threshold; }

// Stored rows mark a missing value as NULL or as -999.
std::optional<double> present(std::optional<double> v) {
  if (!v || *v == -999.0) return std::nullopt;
  return v;
}

// A missing GLOB is taken from the sunshine hours when the day has them.
bool has_radiation(const wg_day_row& r) { return present(r.glob) || (r.sonn && *r.sonn >= 0); }

// Year, month and day of "yyyy-mm-dd" or "dd.mm.yyyy"; nullopt for any other text.
std::optional<std::array<int, 3>> read_date(const std::string& text) {
  // Reads a fixed-width number without sign or blanks; one character that is no digit, or the end
  // of the text, makes the whole date unreadable.
  auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  std::optional<int> y, m, d;
  // Only the first ten characters count, so a time of day after the date does no harm.
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  } else if (text.size() >= 10 && text[2] == '.' && text[5] == '.') {
    d = digits(0, 2), m = digits(3, 2), y = digits(6, 4);
  }
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1) return std::nullopt;
  static constexpr int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (*d > month_days[*m - 1] + (*m == 2 && is_leap_year(*y) ? 1 : 0)) return std::nullopt;
  return std::array<int, 3>{*y, *m, *d};
}

int day_of_year(int year, int month, int day) {
  static constexpr int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 1 March is day 59 + 1 = 60, and 61 in a leap year; January and February are the same in both.
  return before[month - 1] + day + (leap && month > 2 ? 1 : 0);
}

std::string g(double v) { return general_format(v); }

// A missing value leaves the day out of the statistics of that value; a day
// without NIED belongs to neither class, so it is left out of all of them.
struct day_rec {
  std::optional<double> ltem;
  std::optional<double> nied;
  std::optional<double> glob;
  bool wet() const { return nied && is_wet(*nied); }
};

struct class_stats {
  double tmean = 0, tsd = 0, rmean = 0, rsd = 0;
};

// Means and sample deviations of the present temperatures and radiations of one class.
class_stats stats_of(const std::vector<const day_rec*>& days) {
  // Temperature and radiation are counted separately, since a day may have one without the other.
  // With no value the mean is 0/0, with a single one the deviation is 0/0; both give NaN, which
  // the caller's finiteness check turns into a halt.
  class_stats s;
  double tsum = 0, rsum = 0;
  int tn = 0, rn = 0;
  for (const day_rec* d : days) {
    if (d->ltem) tsum += *d->ltem, ++tn;
    if (d->glob) rsum += *d->glob, ++rn;
  }
  s.tmean = tsum / tn;
  s.rmean = rsum / rn;
  double tq = 0, rq = 0;
  for (const day_rec* d : days) {
    if (d->ltem) tq += (*d->ltem - s.tmean) * (*d->ltem - s.tmean);
    if (d->glob) rq += (*d->glob - s.rmean) * (*d->glob - s.rmean);
  }
  s.tsd = std::sqrt(tq / (tn - 1));
  s.rsd = std::sqrt(rq / (rn - 1));
  return s;
}

// Mean over pairs of a product; pairs where a factor is missing are left out.
struct pair_sum {
  double sum = 0;
  int n = 0;
  void add(std::optional<double> a, std::optional<double> b) {
    if (a && b) sum += *a * *b, ++n;
  }
  // NaN when no pair was complete, which ends in the same finiteness check.
  double value() const { return sum / n; }
};

}  // namespace

// Returns the day length in hours and the daily radiation. The sun's position comes from a short
// Fourier series in the day angle tau, which is zero on day 172; there c1 = c2 = 1 and s1 = s2 =
// 0, so sin_d = 0.39762 + 0.00678 - 0.00661 = 0.39779, a declination of about 23.4 degrees.
sunshine_radiation sunshine_to_radiation(int day_of_year, double latitude, double sunshine_hours) {
  const double tau = 2.0 * pi * (day_of_year - 172) / 365.0;
  const double c1 = std::cos(tau), s1 = std::sin(tau);
  const double c2 = c1 * c1 - s1 * s1, s2 = 2.0 * c1 * s1;
  const double sin_d = 0.39762 * c1 + 0.00678 + 0.00613 * s1 - 0.00661 * c2 - 0.00159 * s2;
  const double cos_d = std::sqrt(1.0 - sin_d * sin_d);
  const double phi = latitude * pi / 180.0;
  const double a = std::sin(phi) * sin_d, b = std::cos(phi) * cos_d;
  // Beyond the polar circles the sun neither rises nor sets on some days.
  const double cos_w = std::clamp((-0.014544 - a) / b, -1.0, 1.0);
  const double sin_w = std::sqrt(1.0 - cos_w * cos_w);
  const double w = std::acos(cos_w);  // 0 <= w <= pi, the same angle as the arctangent form
  // w is half the day's arc: pi/2 gives 12 hours, and the clamped ends give 24 hours (w = pi) or
  // none (w = 0).
  const double s0 = 24.0 * w / pi;
  // Keeps the division by s0 below from running on a day without sun; written as a negation so
  // that NaN leaves here too.
  if (!(s0 > 0)) return {0.0, 0.0};
  const double e = 1.00011 - 0.03258 * c1 - 0.00755 * s1 + 0.00064 * c2 + 0.00034 * s2;
  const double ra = e * 37212000.0 * (b * sin_w + a * w) / 10000.0;
  // The share of ra grows linearly with the sunshine: 0.16 on a day without any, 0.16 + 0.62 =
  // 0.78 when the sun shone for the whole day length.
  return {s0, (0.16 + 0.62 * sunshine_hours / s0) * ra};
}

double glob_from_sunshine(int day_of_year, double latitude, double sunshine_hours) {
  return sunshine_to_radiation(day_of_year, latitude, sunshine_hours).radiation;
}

wg_missing_days count_missing(const std::vector<wg_day_row>& rows) {
  wg_missing_days n;
  for (const wg_day_row& r : rows) {
    n.ltem += present(r.ltem) ? 0 : 1;
    n.nied += present(r.nied) ? 0 : 1;
    // GLOB counts as missing only if the sunshine hours cannot replace it. A SONN of -999 fails
    // the test for non-negative hours, so it needs no check of its own.
    n.glob += has_radiation(r) ? 0 : 1;
  }
  return n;
}

std::string missing_days_line(const std::string& widx, const wg_missing_days& missing) {
  return " " + widx + ": days left out for missing values: LTEM " + std::to_string(missing.ltem) + ", NIED " +
         std::to_string(missing.nied) + ", GLOB " + std::to_string(missing.glob);
}

std::string per_field(double value, int decimals) { return real_to_str2(7, decimals, value); }

std::string write_month_row(const std::array<double, 12>& values, int decimals) {
  std::string line;
  for (double v : values) line += per_field(v, decimals) + " ";
  return line;
}

// Returns 18 lines: 17 rows of twelve monthly values and one with the probability of a wet day at
// the start. A single unreadable date, a month without enough data or a result that is not finite
// gives nullopt, with the reason in protocol.
std::optional<std::vector<std::string>> estimate_wg_parameters(const std::vector<wg_day_row>& rows, double latitude,
                                                               std::vector<std::string>& protocol) {
  auto say = [&](std::string line) { protocol.push_back(std::move(line)); };
  std::array<std::vector<day_rec>, 12> months;
  for (const wg_day_row& r : rows) {
    const auto date = read_date(r.datum);
    if (!date) {
      say(" \"" + r.datum + "\" is no date of the calendar.");
      say(" Error during file input. Execution terminated!");
      return std::nullopt;
    }
    std::optional<double> glob = present(r.glob);
    if (!glob && has_radiation(r))
      glob = glob_from_sunshine(day_of_year((*date)[0], (*date)[1], (*date)[2]), latitude, *r.sonn);
    // The same calendar month of all years shares one vector. The order of the input is kept,
    // since the pairs further down are formed from neighbours in it.
    months[(*date)[1] - 1].push_back({present(r.ltem), present(r.nied), glob});
  }
  for (const auto& m : months)
    if (m.size() < 2) {
      say(" Halt: Not enough weather data available.");
      return std::nullopt;
    }

  // Results per month, in file-line order 1..17.
  std::array<std::array<double, 12>, 17> res{};
  say("");
  say(" Calculation of temperature and radiation means.");
  std::array<class_stats, 12> wet_stats, dry_stats;
  for (int m = 0; m < 12; ++m) {
    std::vector<const day_rec*> wet, dry;
    // The vectors hold pointers into months, which must not grow or be reordered while they are in
    // use.
    for (const day_rec& d : months[m])
      if (d.nied) (d.wet() ? wet : dry).push_back(&d);
    // Two days per class are the least a sample deviation can be formed from. This counts days
    // with rain data only; whether they also have temperature and radiation shows in the
    // finiteness check at the end.
    if (wet.size() < 2 || dry.size() < 2) {
      say(" Halt: Problems in calculation of the first and second");
      say(" moments for temperature and radiation (not enough data).");
      return std::nullopt;
    }
    wet_stats[m] = stats_of(wet);
    dry_stats[m] = stats_of(dry);
    // Rows 0 to 3 of res hold temperature (mean wet, mean dry, deviation wet, deviation dry) and 4
    // to 7 radiation in the same order. Then come the two transition probabilities (8, 9), the
    // Weibull scale and shape (10, 11) and the correlations (12 to 16). This order is the line
    // order of the file.
    res[0][m] = wet_stats[m].tmean, res[1][m] = dry_stats[m].tmean;
    res[4][m] = wet_stats[m].rmean, res[5][m] = dry_stats[m].rmean;
  }
  say(" Calculation of the dispersion of temperature and radiation.");
  for (int m = 0; m < 12; ++m) {
    res[2][m] = wet_stats[m].tsd, res[3][m] = dry_stats[m].tsd;
    res[6][m] = wet_stats[m].rsd, res[7][m] = dry_stats[m].rsd;
  }

  say("");
  say(" Calculation of the auto- and cross-correlation functions");
  say(" for temperature and radiation.");
  say("");
  say(" Calculation of the characteristics of the precipitation process.");
  for (int m = 0; m < 12; ++m) {
    const auto& days = months[m];
    // Both days of a pair are scaled with the deviations of the first day's class.
    std::array<pair_sum, 5> sums;
    int dry_n = 0, dry_to_wet = 0, wet_n = 0, wet_to_dry = 0;
    for (std::size_t i = 0; i + 1 < days.size(); ++i) {
      const day_rec& d = days[i];
      const day_rec& e = days[i + 1];
      // Without the rain of both days a pair has no classes to scale with.
      if (!d.nied || !e.nied) continue;
      const bool wet = d.wet();
      const class_stats& s = wet ? wet_stats[m] : dry_stats[m];
      auto t_res = [&](const day_rec& x) -> std::optional<double> {
        if (!x.ltem) return std::nullopt;
        // The mean is that of the day's own class, the divisor that of the pair's first day. With
        // means of 10 (wet) and 14 (dry) and a wet deviation of 2, a wet day of 12 followed by a
        // dry day of 15 gives 1 and 0.5.
        return (*x.ltem - (x.wet() ? wet_stats[m] : dry_stats[m]).tmean) / s.tsd;
      };
      auto r_res = [&](const day_rec& x) -> std::optional<double> {
        if (!x.glob) return std::nullopt;
        return (*x.glob - (x.wet() ? wet_stats[m] : dry_stats[m]).rmean) / s.rsd;
      };
      const auto x0 = t_res(d), x1 = t_res(e);
      const auto y0 = r_res(d), y1 = r_res(e);
      // The one product taken within a single day; the other four link the two days of the pair.
      sums[0].add(x0, y0);
      sums[1].add(x0, x1);
      sums[2].add(x1, y0);  // temperature with the radiation of the day before
      sums[3].add(x0, y1);  // radiation with the temperature of the day before
      sums[4].add(y0, y1);
      // A pair counts for the class of its first day, so the results are conditional: the chance
      // that a wet day is followed by a dry one, and the reverse.
      if (wet) {
        ++wet_n;
        wet_to_dry += e.wet() ? 0 : 1;
      } else {
        ++dry_n;
        dry_to_wet += e.wet() ? 1 : 0;
      }
    }
    for (int k = 0; k < 5; ++k) res[12 + k][m] = sums[k].value();
    // With 20 pairs starting dry, 5 of them ending wet, this is 0.25. Without any such pair it is
    // 0/0, hence NaN and a halt later on.
    res[8][m] = static_cast<double>(dry_to_wet) / dry_n;
    res[9][m] = static_cast<double>(wet_to_dry) / wet_n;
  }

  say("");
  say(" Calculation of the probability for wet day at the simulation start.");
  // December's wet days as a share of its days with known rain. The divisor cannot be zero,
  // because the month has already passed the test for two days in each class.
  const auto& dec = months[11];
  const double p_wet0 =
      static_cast<double>(std::count_if(dec.begin(), dec.end(), [](const day_rec& d) { return d.wet(); })) /
      static_cast<double>(std::count_if(dec.begin(), dec.end(), [](const day_rec& d) { return d.nied.has_value(); }));

  for (int m = 0; m < 12; ++m) {
    say("");
    say(" Calculation of the parameters of the Weibull distribution");
    say(" for amount of precipitation.");
    say("");
    say("   NEWTON-procedure for the WEIBULL parameters for month " + std::to_string(m + 1) + " :");
    say("");
    // Amounts are scaled by 0.1 for the fit. Only wet days enter, so each amount is above zero and
    // its logarithm finite.
    std::vector<double> xs, lnx;
    for (const day_rec& d : months[m])
      if (d.wet()) xs.push_back(0.1 * *d.nied), lnx.push_back(std::log(0.1 * *d.nied));
    // Equal amounts on all wet days: the likelihood grows without end with the shape.
    if (std::adjacent_find(xs.begin(), xs.end(), std::not_equal_to<>()) == xs.end()) {
      say(" Halt: no finite generator parameters for month " + std::to_string(m + 1) + ".");
      return std::nullopt;
    }
    const double n = static_cast<double>(xs.size());
    double l = 0;
    for (double v : lnx) l += v;
    l /= n;
    // Newton iteration for the shape c of the Weibull likelihood, starting at 0.8. The scale
    // follows from the shape as b, the mean of x^c, so only one unknown has to be searched for.
    double c = 0.8, b = 0;
    int i = 0;
    while (true) {
      ++i;
      const double c0 = c;
      double s0 = 0, s1 = 0, s2 = 0;
      for (std::size_t k = 0; k < xs.size(); ++k) {
        const double p = std::pow(xs[k], c0);
        s0 += p, s1 += p * lnx[k], s2 += p * lnx[k] * lnx[k];
      }
      const double r = s1 / s0;
      const double f = r - 1.0 / c0 - l;
      // The derivative of f with respect to the shape. s2/s0 - r*r is a weighted variance of the
      // logarithms and cannot be negative in exact arithmetic, so fd stays positive and f has at
      // most one root.
      const double fd = s2 / s0 - r * r + 1.0 / (c0 * c0);
      c = c0 - f / fd;
      // The shape must stay positive. A step from 0.8 to -0.1 is replaced by 0.4; the negated test
      // catches NaN as well.
      if (!(c > 1e-11)) c = c0 / 2.0;
      b = s0 / n;
      const double delta = std::fabs((c - c0) / (0.001 + c0));
      say("   " + std::to_string(i) + " " + g(c0) + " " + g(b) + " " + g(delta) + " " + g(f) + " " + g(fd));
      // Stops on convergence, on a value that is not finite, or in the 21st round. The last case
      // only warns, and the shape reached so far is used.
      if (!std::isfinite(c) || !std::isfinite(delta) || delta <= 0.00001 || i > 20) break;
    }
    if (i > 20) {
      say("  Warning: Too much iterations in the Newton procedure for");
      say("           m=" + std::to_string(m + 1) + ". Results have to be taken with care! ");
    }
    // The scale in the form the generator draws with: p = (-ln v / alpha)^(1/beta).
    double s0 = 0;
    // Summed again because b in the loop belongs to c0, the shape before the last step.
    for (double x : xs) s0 += std::pow(x, c);
    b = s0 / n;
    res[11][m] = c;
    // Undoes the factor 0.1 on the amounts: exp(-(0.1 p)^c / b) equals exp(-alpha p^c) with alpha
    // = 0.1^c / b. For c = 1 and b = 0.5 alpha is 0.2, which means an average amount of 5 in the
    // unit of NIED.
    res[10][m] = std::pow(0.1, c) / b;
  }

  for (int m = 0; m < 12; ++m) {
    bool finite = true;
    for (const auto& line : res) finite = finite && std::isfinite(line[m]);
    // Gathers every NaN or infinity from the divisions above, so none of them reaches the file. A
    // bad start probability is reported under month 12, the month it comes from.
    if (!finite || (m == 11 && !std::isfinite(p_wet0))) {
      say(" Halt: no finite generator parameters for month " + std::to_string(m + 1) + ".");
      return std::nullopt;
    }
  }

  // One decimal for the four radiation rows, four for the others; the entries must keep step with
  // the rows of res.
  static constexpr int decimals[17] = {4, 4, 4, 4, 1, 1, 1, 1, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  std::vector<std::string> lines;
  for (int k = 0; k < 17; ++k) lines.push_back(write_month_row(res[k], decimals[k]));
  lines.push_back(per_field(p_wet0, 4));
  return lines;
}

std::vector<wg_day_row> read_station_year(const QSqlDatabase& db, const std::string& widx) {
  // Without the SONN column the query selects NULL in its place, so the value positions read below
  // stay the same.
  const bool has_sonn = db.record(QStringLiteral("gvo_cldat")).indexOf(QStringLiteral("SONN")) >= 0;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("select DATUM, LTEM, NIED, GLOB, %1 from gvo_cldat where WIDX = ? and KIND is null "
                           "order by DATUM")
                .arg(has_sonn ? QStringLiteral("SONN") : QStringLiteral("NULL")));
  q.addBindValue(QString::fromStdString(widx));
  std::vector<wg_day_row> rows;
  // A database another program holds locked is waited for as by every
  // statement of the windows; one that stays locked is an error, not a
  // station-year without days.
  const QSqlError failed = gorvo::platform::wait_for_lock(gorvo::platform::connection(db.connectionName().toStdString()),
                                                          [&] { return q.exec() ? QSqlError() : q.lastError(); });
  if (failed.isValid()) return rows;
  auto opt = [](const QVariant& v) -> std::optional<double> {
    if (v.isNull()) return std::nullopt;
    return v.toDouble();
  };
  while (q.next()) {
    wg_day_row r;
    r.datum = q.value(0).toString().toStdString();
    r.ltem = opt(q.value(1));
    r.nied = opt(q.value(2));
    r.glob = opt(q.value(3));
    r.sonn = opt(q.value(4));
    rows.push_back(std::move(r));
  }
  return rows;
}

bool build_wg_file(const QSqlDatabase& db, const std::vector<std::string>& station_years, double latitude,
                   const std::string& data_path, const std::string& wg_name, std::vector<std::string>& protocol) {
  // Refusing separators keeps the file inside the data path, because the name is simply appended
  // to it.
  if (wg_name.empty() || wg_name.find_first_of("/\\ ") != std::string::npos) {
    protocol.push_back(" The WG-Name must not be empty nor hold \"/\", \"\\\" or a blank.");
    return false;
  }
  protocol.push_back(" Input of weather data:");
  protocol.push_back(" The following files will be used:         ");
  std::vector<wg_day_row> rows;
  for (const std::string& key : station_years) {
    protocol.push_back(std::string(18, ' ') + key + std::string(21, ' '));
    auto year = read_station_year(db, key);
    // Reported per station-year, before the rows are merged and their origin is lost.
    protocol.push_back(missing_days_line(key, count_missing(year)));
    rows.insert(rows.end(), year.begin(), year.end());
  }
  protocol.push_back(" Successfull input of " + std::to_string(station_years.size()) +
                     " weather data files. Start of the calculations.");
  // One latitude serves all station-years, wherever radiation has to be derived from sunshine
  // hours.
  const auto lines = estimate_wg_parameters(rows, latitude, protocol);
  if (!lines) {
    protocol.push_back(" No file written.");
    return false;
  }
  protocol.push_back(" Output of the file " + wg_name + ".per, containing the generator ");
  protocol.push_back(" parameters.");
  // Reached only with a complete set of lines; after a halt an existing file of that name stays as
  // it was.
  platform::write_lines(platform::normalise_dir(data_path) + wg_name + ".per", *lines, platform::line_end::crlf);
  protocol.push_back(" End of Calculation.");
  return true;
}

}  // namespace gorvo::workbench
