#include "frame/model_utils.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <numbers>
#include <random>
#include <thread>

#include "frame/fatal_error.h"
#include "frame/parameter_tables.h"
#include "frame/run_records.h"
#include "frame/state_records.h"
#include "platform/program_end.h"

namespace {

constexpr int month_length[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int days_in_month(int month, bool leap) {
  return month == 2 && leap ? 29 : month_length[month - 1];
}

// Wide, so that the years next to the ends of int can be reached.
bool leap_year(long long year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_year(long long year) {
  return leap_year(year) ? 366 : 365;
}

// n with leading zeros to at least `width` digits, as "%0*d" writes it.
// Dates are formatted several times a simulated day, so the usual case
// (no sign) does without printf.
void append_padded(std::string& out, long long n, int width) {
  if (n < 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, n);
    out += buf;
    return;
  }
  char digits[24];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  for (int i = len; i < width; ++i) out += '0';
  while (len > 0) out += digits[--len];
}

std::string two_digits(int n) {
  std::string s;
  append_padded(s, n, 2);
  return s;
}

std::string four_digits(long long n) {
  std::string s;
  append_padded(s, n, 4);
  return s;
}

// Day and month of a day number within its year (after roll-over). The
// year is wide: a roll-over from the first or last representable year leaves
// the range of int.
struct day_month_year {
  int day;
  int month;
  long long year;
};

day_month_year split_day(int day, int year_in) {
  long long year = year_in;
  while (day > days_in_year(year)) {
    day -= days_in_year(year);
    ++year;
  }
  while (day < 1) {
    --year;
    day += days_in_year(year);
  }
  bool leap = leap_year(year);
  int month = 1;
  while (month < 12 && day > days_in_month(month, leap)) {
    day -= days_in_month(month, leap);
    ++month;
  }
  return {day, month, year};
}

std::string date_text(const day_month_year& d) {
  std::string s;
  append_padded(s, d.day, 2);
  s += '.';
  append_padded(s, d.month, 2);
  s += '.';
  append_padded(s, d.year, 4);
  return s;
}

// The whole text as an integer (leading blanks allowed), or nothing.
std::optional<long long> read_integer(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    if (v > 1'000'000'000LL) return std::nullopt;
  }
  return neg ? -v : v;
}

// The whole text as a decimal number with "." (leading blanks allowed).
std::optional<double> read_real(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  std::size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool digits = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
  }
  if (!digits || i != s.size()) return std::nullopt;
  if (s[start] == '+') ++start;  // from_chars takes no plus sign
  double v = 0;
  std::from_chars(s.data() + start, s.data() + s.size(), v);
  return v;
}

int int_or_zero(const std::string& s) {
  return static_cast<int>(read_integer(s).value_or(0));
}

std::string part(const std::string& s, std::size_t pos, std::size_t len) {
  return pos < s.size() ? s.substr(pos, len) : std::string();
}

// The two stops outside the numbered errors: the text goes to the standard
// output here, and with the end request to main, which writes it to stderr.
[[noreturn]] void stop_with_text(const std::string& text, int status) {
  std::cout << text << std::endl;
  throw gorvo::platform::program_end(status, text);
}

}  // namespace

// ---- dates ---------------------------------------------------------------

bool is_leap_year(int year) {
  return leap_year(year);
}

std::string day_to_date(int day, int year) {
  // The last two digits of year - 1, formed without forming year - 1.
  if (day == 0) return "31.12." + two_digits((year % 100 + 99) % 100);
  return date_text(split_day(day, year));
}

std::optional<calendar_date> dmy_of_text(const std::string& date) {
  if (date.size() != 10 || date[2] != '.' || date[5] != '.') return std::nullopt;
  auto part = [&date](std::size_t at, std::size_t len) -> std::optional<int> {
    return int_of_text(std::string_view(date).substr(at, len));
  };
  auto d = part(0, 2), m = part(3, 2), y = part(6, 4);
  if (!d || !m || !y) return std::nullopt;
  return calendar_date{*d, *m, *y};
}

std::optional<double> real_of_text(std::string_view text, bool decimal_comma) {
  std::string t(text);
  if (decimal_comma) std::replace(t.begin(), t.end(), ',', '.');
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<int> int_of_text(std::string_view text) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::string day_to_datestr(int day, int year) {
  if (day == 0) return "31.12." + four_digits(static_cast<long long>(year) - 1);
  if (day == 366 && !is_leap_year(year)) day = 365;
  return date_text(split_day(day, year));
}

int date_to_day(const std::string& date) {
  int day = 0, month = 0, year = 0;
  auto digits = [&](std::size_t at) { return (date[at] - '0') * 10 + (date[at + 1] - '0'); };
  auto is_digit = [&](std::size_t at) { return date[at] >= '0' && date[at] <= '9'; };
  if (date.size() == 10 && date[2] == '.' && date[5] == '.' && is_digit(0) && is_digit(1) && is_digit(3) &&
      is_digit(4) && is_digit(8) && is_digit(9)) {
    // "dd.mm.yyyy", as the weather sources ask several times a day: read
    // without the general parse, to the same result.
    day = digits(0);
    month = digits(3);
    year = is_digit(6) && is_digit(7) ? digits(6) * 100 + digits(8) : digits(8);
  } else {
    std::size_t point = date.find('.');
    day = int_or_zero(date.substr(0, point));
    if (point != std::string::npos) {
      if (auto m = read_real(part(date, point + 1, 2))) month = static_cast<int>(std::lround(*m));
    }
    // The year: four digits at the end when the text has them, else the
    // last two ("00" reads as 2000).
    const std::size_t n = date.size();
    const bool four = n >= 4 && std::all_of(date.end() - 4, date.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    year = four ? int_or_zero(date.substr(n - 4)) : n >= 2 ? int_or_zero(date.substr(n - 2)) : 0;
  }
  bool leap = is_leap_year(year);
  int sum = 0;
  for (int m = 1; m < month && m <= 12; ++m) sum += days_in_month(m, leap);
  return sum + day;
}

int sdate_year(const std::string& sdate) {
  return int_or_zero(part(sdate, 6, 4));
}

int datestr_year(const std::string& date) {
  return int_or_zero(date.size() >= 4 ? date.substr(date.size() - 4) : date);
}

int sdate_to_daynr(const std::string& sdate) {
  if (sdate.size() != 10 || sdate[2] != '.' || sdate[5] != '.') return -99;
  auto d = read_integer(sdate.substr(0, 2));
  auto m = read_integer(sdate.substr(3, 2));
  auto y = read_integer(sdate.substr(6, 4));
  if (!d || !m || !y || *d < 1 || *m < 1) return -99;
  using namespace std::chrono;
  year_month_day date{year{static_cast<int>(*y)}, month{static_cast<unsigned>(*m)},
                      day{static_cast<unsigned>(*d)}};
  if (!date.ok()) return -99;
  year_month_day first{date.year(), January, day{1}};
  return static_cast<int>((sys_days{date} - sys_days{first}).count()) + 1;
}

calendar_date calendar_of_day(int day, int year) {
  day_month_year d = split_day(day, year);
  if (d.year < std::numeric_limits<int>::min() || d.year > std::numeric_limits<int>::max())
    throw std::out_of_range("day " + std::to_string(day) + " of year " + std::to_string(year) +
                            " lies outside the years a date can hold");
  return {d.day, d.month, static_cast<int>(d.year)};
}

int month_of_day(int day, int year) {
  return split_day(day, year).month;
}

int day_of_month(int day, int year) {
  return split_day(day, year).day;
}

int day_count(int day, int month, int year) {
  // trunc(year * 365.25) and trunc(m * 30.6) in exact integer arithmetic
  // (C++ division truncates toward zero, as trunc does). January and
  // February count with the year before, so that its leap day lies before
  // them. The century years that are no leap years take their day back;
  // the 15 makes the count the same as without them from 1900 to 2099.
  const int y = month > 2 ? year : year - 1;
  const int m = month > 2 ? month + 1 : month + 13;
  return y * 1461 / 4 - y / 100 + y / 400 + 15 + m * 306 / 10 + day - 621049;
}

int date_diff(const std::string& d1, const std::string& d2) {
  auto count = [](const std::string& d, const char* which) {
    auto day = read_integer(part(d, 0, 2));
    auto month = read_integer(part(d, 3, 2));
    auto year = read_integer(part(d, 6, 4));
    if (!day || !month || !year) stop_with_text(std::string("Datumfehler (") + which + ")", 5);
    return day_count(static_cast<int>(*day), static_cast<int>(*month), static_cast<int>(*year));
  };
  int c1 = count(d1, "d1");
  int c2 = count(d2, "d2");
  return c1 - c2;
}

// ---- numbers ---------------------------------------------------------------

double power_of(double exponent, double base) {
  if (base > 0) return std::exp(exponent * std::log(base));
  if (base == 0) return 1.0;
  if (base < 0) stop_with_text("Fehler beim Potenzieren: Basis war " + general_format(base), 5);
  return base;  // NaN stays NaN
}

double arc_cos(double x) {
  return std::acos(std::clamp(x, -1.0, 1.0));
}

namespace {

std::function<double()> uniform_draw;

double draw_uniform() {
  if (uniform_draw) return uniform_draw();
  // One generator for the whole program, seeded once: reseeding at every
  // call would repeat the same value for calls close in time.
  static std::mt19937_64 generator{std::random_device{}()};
  static std::uniform_real_distribution<double> uniform{0.0, 1.0};
  return uniform(generator);
}

}  // namespace

void set_uniform_draw(std::function<double()> draw) {
  uniform_draw = std::move(draw);
}

double random_deviate(double v, double m) {
  double u = draw_uniform();
  double g = std::log((1 + u) / (1 - u)) / std::sqrt(8 / std::numbers::pi);
  if (draw_uniform() < 0.5) g = -g;
  if (m == 1 && v == 0) return g;
  return m + std::sqrt(v) * g;
}

double tanh_of(double x) {
  // Same value as (e^x - e^-x) / (e^x + e^-x), without its overflow to NaN.
  return std::tanh(x);
}

double season_curve(int day, int start, double k, double d) {
  if (day < start) day += 365;
  double t = 2.0 * (day - start) / d - 1;
  if (k == 0) return (t + 1) / 2;  // limit of the curve for k -> 0
  return (tanh_of(k * t) / tanh_of(k) + 1) / 2;
}

double min_of(double a, double b) {
  return a < b ? a : b;
}

double interpolate_coeffs(double a, double b, double x) {
  static constexpr double xs[7] = {6, 8, 11.5, 15, 22, 32, 44};
  static constexpr double P[7] = {3.3541, 3.1825, 3.0629, 2.1824, 2.1698, 2.0054, 1.8676};
  static constexpr double Q[7] = {0.015698, 0.01325, 0.003204, -0.009797, -0.02726, -0.03232, -0.03178};
  static constexpr double R[7] = {9.087, 10.2234, 14.5547, 23.0218, 23.6263, 22.9473, 22.93};
  b = std::clamp(b, 450.0, 700.0);
  auto value = [&](int i) { return a * P[i] + b * Q[i] + R[i]; };
  int i = 0;
  while (i < 7 && !(x <= xs[i])) ++i;
  if (i == 0) return value(0);
  if (i == 7) return value(6);
  double t = (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
  return (1 - t) * value(i - 1) + t * value(i);
}

// ---- texts -------------------------------------------------------------------

std::string strip_blanks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

std::string upper_ascii(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

namespace {

// Fixed notation with `decimals` places, halves away from zero. Weather
// files and messages write thousands of these a run: to_chars gives the
// digits printf gives (both round the exact binary value), without printf's
// cost or a heap buffer.
std::string fixed_text(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 60) decimals = 60;
  // Up to 309 digits before the point, the point, 61 decimals and the sign.
  std::array<char, 400> buf;
  auto fixed = [&](double v, int places) {
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, places);
    return std::string(buf.data(), r.ptr);
  };
  if (!std::isfinite(value)) return fixed(value, decimals);  // "inf", "-inf", "nan"

  // A value lies exactly halfway between two results iff value * 10^d * 2
  // is an odd integer, i.e. value = m * 2^-(d+1) with m odd. printf rounds
  // such ties to even; those are printed exactly and rounded up by hand.
  bool tie = false;
  if (value != 0) {
    int e = 0;
    double f = std::frexp(std::fabs(value), &e);
    auto m = static_cast<unsigned long long>(std::ldexp(f, 53));
    e -= 53;
    e += std::countr_zero(m);
    tie = e == -(decimals + 1);
  }
  if (!tie) return fixed(value, decimals);
  std::string s = fixed(std::fabs(value), decimals + 1);
  s.pop_back();                           // the final '5'
  if (s.back() == '.') s.pop_back();      // no decimals wanted
  int i = static_cast<int>(s.size()) - 1;
  for (; i >= 0; --i) {
    if (s[i] == '.') continue;
    if (s[i] == '9') {
      s[i] = '0';
    } else {
      s[i] += 1;
      break;
    }
  }
  if (i < 0) s.insert(s.begin(), '1');
  return value < 0 ? "-" + s : s;
}

}  // namespace

std::string real_to_str2(int width, int decimals, double value) {
  std::string s = fixed_text(value, decimals);
  if (width > 0 && s.size() < static_cast<std::size_t>(width))
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

std::string real_to_str(int width, double value) {
  return real_to_str2(width, 0, value);
}

void append_real_to_str2(std::string& out, int width, int decimals, double value) {
  // Few decimals of a moderate value: the digits come from a whole number,
  // rounded from the exact binary value as real_to_str2 rounds it. An fma
  // gives the sign of value * 10^d - k without rounding it away, so that k
  // is the exact floor and halves are told exactly.
  constexpr double scale[] = {1, 10, 100, 1000};
  const double x = std::fabs(value);
  if (decimals < 0 || decimals > 3 || !(x < 1e12)) {
    const std::string s = real_to_str2(width, decimals, value);
    out += s;
    return;
  }
  const double p = scale[decimals];
  double k = std::floor(x * p);
  if (std::fma(x, p, -k) < 0)
    k -= 1;
  else if (std::fma(x, p, -(k + 1)) >= 0)
    k += 1;
  if (std::fma(x, p, -(k + 0.5)) >= 0) k += 1;  // halves away from zero
  auto n = static_cast<unsigned long long>(k);

  char text[32];
  char* end = text + sizeof text;
  char* at = end;
  for (int d = 0; d < decimals; ++d) {
    *--at = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  if (decimals > 0) *--at = '.';
  do {
    *--at = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  if (std::signbit(value)) *--at = '-';
  const auto length = static_cast<int>(end - at);
  if (width > length) out.append(static_cast<std::size_t>(width - length), ' ');
  out.append(at, end);
}

namespace {

// Lays out significant `digits` (no trailing zeros) of a value whose first
// digit stands at 10^exponent: plain decimals, or exponent form for values
// below 0.0001 or with more than 15 digits before the point.
std::string general_layout(const std::string& sign, std::string digits, int exponent) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (exponent >= 15 || exponent < -4) {
    std::string mant = digits.substr(0, 1);
    if (digits.size() > 1) mant += "." + digits.substr(1);
    return sign + mant + "E" + std::to_string(exponent);
  }
  std::string out;
  if (exponent < 0) {
    out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    auto int_len = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
      out = digits + std::string(int_len - digits.size(), '0');
    } else {
      out = digits.substr(0, int_len) + "." + digits.substr(int_len);
    }
  }
  return sign + out;
}

// Splits a scientific text "-d.ddde±XX" into sign, digits and exponent.
std::string layout_scientific(const std::string& s) {
  std::size_t epos = s.find_first_of("eE");
  int exponent = std::atoi(s.c_str() + epos + 1);
  std::string sign = s[0] == '-' ? "-" : "";
  std::string digits;
  for (std::size_t i = sign.size(); i < epos; ++i)
    if (s[i] != '.') digits += s[i];
  return general_layout(sign, digits, exponent);
}

}  // namespace

std::string general_format(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  char buf[64];
  // d.dddddddddddddde±XX, with "." whatever the locale says
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  return layout_scientific(std::string(buf, r.ptr));
}

std::string shortest_general_format(double value) {
  if (!std::isfinite(value) || value == 0 || std::fabs(value) > std::numeric_limits<float>::max())
    return general_format(value);
  const auto single = static_cast<float>(value);
  if (static_cast<double>(single) != value) return general_format(value);
  // Shortest digits that read back to the same single-precision number.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, single, std::chars_format::scientific);
  if (ec != std::errc()) return general_format(value);
  return layout_scientific(std::string(buf, end));
}

bool file_ready(const std::string& name) {
  std::error_code ec;
  if (std::filesystem::is_directory(name, ec)) return false;
  for (int attempt = 0; attempt < 20; ++attempt) {
    errno = 0;
    if (std::FILE* f = std::fopen(name.c_str(), "r")) {
      std::fclose(f);
      return true;
    }
    // Only a busy file is worth another try; a missing or forbidden one is not.
    if (errno != EBUSY && errno != ETXTBSY && errno != EAGAIN) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string gis_file_stem(const Tsimparm& parms, const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  file = file.substr(0, file.find('.'));
  return folder + file + "GIS" + parms.datenbank + parms.objekt_id;
}

// ---- sums over a system state ----------------------------------------------

const om_kind_parms& om_parms_of(int kind) {
  static const om_kind_parms bbm{"BBM", 0.5, 0.5, 8.5};
  if (kind == -1) return bbm;
  const om_kind_parms* p = om_kind_from_table(kind);
  if (!p) {
    subtext = "ITEM_IX " + std::to_string(kind);
    fatal_error(6);
  }
  return *p;
}

namespace {

int fractions_in_use(const sysstat& state) {
  return std::clamp(state.opsfra, 0, 6);
}

}  // namespace

double total_min_n(const sysstat& state, int n) {
  double sum = state.ks.nobfl;
  for (int i = 1; i <= std::min(n, 20); ++i) sum += state.ks.nin[i] + state.ks.amn[i];
  return sum;
}

double sum_pool_c3(const sysstat& state) {
  double sum = 0;
  for (int z = 1; z <= 6; ++z) sum += state.ks.aos[z];
  return sum;
}

double sum_pool_c2(const sysstat& state) {
  double sum = 0;
  for (int z = 1; z <= 6; ++z) sum += state.ks.aos[z] + state.ks.sos[z];
  return sum;
}

double sum_pool_c(const sysstat& state) {
  double sum = 0;
  for (int k = 1; k <= fractions_in_use(state); ++k)
    for (int z = 1; z <= 6; ++z) sum += state.ks.ops[k].amount[z];
  return sum;
}

double fom_n_total(const sysstat& state) {
  double sum = 0;
  for (int k = 1; k <= fractions_in_use(state); ++k) {
    double cnr = om_parms_of(state.ks.ops[k].kind).cnr;
    for (int z = 1; z <= 6; ++z) sum += state.ks.ops[k].amount[z] / cnr;
  }
  return sum;
}

double total_org_n(const sysstat& state) {
  return sum_pool_c2(state) / cnr_obs_of_parameter_set() + fom_n_total(state);
}

bool same_om_parms(int a, int b) {
  if (a == 0) return false;
  const om_kind_parms& pa = om_parms_of(a);
  const om_kind_parms& pb = om_parms_of(b);
  return pa.k == pb.k && pa.eta == pb.eta && pa.cnr == pb.cnr;
}

void report_min_k(sysstat& state) {
  int n = fractions_in_use(state);
  int weakest = 0;
  double min_sum = 999999;
  om_kind_parms weakest_parms;
  for (int k = 1; k <= n; ++k) {
    const om_kind_parms& p = om_parms_of(state.ks.ops[k].kind);
    double sum = 0;
    for (int z = 1; z <= 3; ++z) sum += p.k * state.ks.ops[k].amount[z];
    if (sum < min_sum) {
      min_sum = sum;
      weakest = k;
      weakest_parms = p;
    }
  }
  if (weakest == 0) return;  // nothing below the start value: no fraction to dissolve

  write_msg(day_to_date(state.ks.tag, state.ks.jahr) + " CANCEL " + weakest_parms.name + " at " +
            real_to_str2(6, 4, min_sum));
  for (int z = 1; z <= 3; ++z) state.ks.amn[z] += state.ks.ops[weakest].amount[z] / weakest_parms.cnr;
  for (int k = weakest; k < n; ++k) state.ks.ops[k] = state.ks.ops[k + 1];
  // The freed slot is left empty, so that a later reuse that writes only
  // zone 1 does not count stale carbon of the other zones.
  ops_pool& freed = state.ks.ops[n];
  freed.amount = SAEULE{};
  freed.kind = 0;
  state.opsfra = n - 1;
}
