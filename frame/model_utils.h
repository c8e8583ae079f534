#pragma once
// Plain routines every model unit uses: day numbers and date texts with the
// model's own leap rule, numeric helpers, fixed-width number texts, text
// helpers, and sums over a system state. The message list and the day
// loop's pause poll belong to this family too and are included here.
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frame/message_list.h"
#include "frame/run_control.h"
#include "platform/text.h"

struct Tsimparm;
struct sysstat;

// ---- dates ------------------------------------------------------------
// Day numbers count from 1 = 1 January; day 0 is 31 December of the year
// before. Leap years follow the Gregorian calendar: divisible by 4 and not
// by 100, or divisible by 400 (2000 and 2400 are leap years, 1900 and 2100
// are not). Stored day numbers depend on this rule.

bool is_leap_year(int year);

// "dd.mm.yyyy"; day 0 gives "31.12." and the previous year's last two digits.
// Days past the year's end run on into the following years.
std::string day_to_date(int day, int year);

// Day, month and year that `day_to_date` writes, as numbers (day 0 is
// 31 December of the year before); for the daily step, which needs no text.
struct calendar_date {
  int day;
  int month;
  int year;
};
calendar_date calendar_of_day(int day, int year);

// The numbers of a text "dd.mm.yyyy" (two digits, point, two digits, point,
// four digits); nothing for any other text. The calendar is not checked.
std::optional<calendar_date> dmy_of_text(const std::string& date);

// A text that is a number as a whole, with "." as the decimal separator (with
// `decimal_comma` also ","); nothing for any other text. Blanks are text:
// callers trim or strip them first, each as its input needs.
std::optional<double> real_of_text(std::string_view text, bool decimal_comma = false);
std::optional<int> int_of_text(std::string_view text);

// As `day_to_date`, but day 0 gives the four-digit previous year and day 366
// of a common year is taken as 31 December.
std::string day_to_datestr(int day, int year);

// Day of the year of "dd.mm.yyyy". The leap flag comes from the year in the
// last four characters; a text that ends in only two digits gives the year
// of those two ("00" counts as a leap year, as 2000). A part that does not
// read as a number counts 0.
int date_to_day(const std::string& date);

// Year in characters 7 to 10 of a short date text (0 when not a number).
int sdate_year(const std::string& sdate);

// Year in the last four characters of a date text (0 when not a number).
int datestr_year(const std::string& date);

// Day of the year of a 10-character "dd.mm.yyyy" by the civil (Gregorian)
// calendar; -99 for any other text or an impossible date.
int sdate_to_daynr(const std::string& sdate);

int month_of_day(int day, int year);
int day_of_month(int day, int year);

// Serial day number of the 365.25 / 30.6 formula with the Gregorian century
// rule; differences of two are day counts.
int day_count(int day, int month, int year);

// day_count(d1) - day_count(d2). A date whose day, month or year does not
// read as a number writes "Datumfehler (d1)" or "Datumfehler (d2)" to the
// standard output and ends the program with status 5.
int date_diff(const std::string& d1, const std::string& d2);

// ---- numbers ----------------------------------------------------------

// Base raised to the exponent (note the order). A base of 0 gives 1 for
// every exponent: the crop models rely on it. A negative base writes
// "Fehler beim Potenzieren: Basis war " and the base to the standard output
// and ends the program with status 5.
double power_of(double exponent, double base);

// Arc cosine in 0..pi; the argument is taken within -1..1.
double arc_cos(double x);

// Approximately normal deviate of variance v around mean m, from a logistic
// approximation; with m = 1 and v = 0 the standard deviate itself.
double random_deviate(double v, double m);

// Replaces the uniform [0, 1) draws of `random_deviate` (tests); an empty
// function restores the program's generator, which is seeded once.
void set_uniform_draw(std::function<double()> draw);

double tanh_of(double x);

// S-shaped rise from 0 at `start` to 1 after `d` days, steepness k. A day
// before the start counts in the following year.
double season_curve(int day, int start, double k, double d);

double min_of(double a, double b);

// Biologically active time from the three coefficients of the breakpoint
// table at x, interpolated linearly between breakpoints; b is taken within
// 450..700.
double interpolate_coeffs(double a, double b, double x);
// `x` rounded to the nearest whole number, halves to even.
inline int nint(double x) { return static_cast<int>(std::nearbyint(x)); }

// ---- texts ------------------------------------------------------------

std::string strip_blanks(const std::string& text);
// `text` without leading and trailing white space (platform/text.h).
using gorvo::platform::trimmed;
std::string upper_ascii(const std::string& text);

// The value with that many decimals (whole number for `real_to_str`),
// right-aligned in at least `width` characters, never cut; halves are
// rounded away from zero.
std::string real_to_str(int width, double value);
std::string real_to_str2(int width, int decimals, double value);
// The text of real_to_str2 appended to `out`: for the files that write many
// numbers, without a text of its own per number.
void append_real_to_str2(std::string& out, int width, int decimals, double value);

// General number format: at most 15 significant digits, "." as separator,
// no trailing zeros; exponent form ("1.5E-7", "1E15") for values below
// 0.0001 or with more than 15 digits before the point.
std::string general_format(double value);

// The general format, except that a value which is exactly a single-precision
// number (values stored as 4-byte reals) gets the shortest text that reads
// back to that number: 0.1f gives "0.1", not "0.100000001490116".
std::string shortest_general_format(double value);

// True when the file can be opened for reading (retried a few times while
// the system reports it busy).
bool file_ready(const std::string& name);

// Stem of the map-mode files: the folder of `path` + the file name up to its
// first point + "GIS" + `datenbank` + `objekt_id`.
std::string gis_file_stem(const Tsimparm& parms, const std::string& path);

// ---- sums over a system state -------------------------------------------

// Parameters of one organic-material kind (a row of GVOOPSPA).
struct om_kind_parms {
  std::string name;
  double k = 0;
  double eta = 0;
  double cnr = 0;
};

// Parameters of a kind: -1 is the fixed kind "BBM" (K 0.5, ETA 0.5, CNR 8.5);
// the others come from the open GVOOPSPA (`om_kind_from_table`), and a kind
// the table lacks, or any kind while it is closed, is fatal error 6.
const om_kind_parms& om_parms_of(int kind);

// `nobfl` + nitrate and ammonium of layers 1..n.
double total_min_n(const sysstat& state, int n);
// Active organic carbon of the six zones.
double sum_pool_c3(const sysstat& state);
// Active and stable organic carbon of the six zones.
double sum_pool_c2(const sysstat& state);
// Carbon of the fresh-organic-matter fractions in use, six zones each.
double sum_pool_c(const sysstat& state);
// Nitrogen of those fractions: carbon / CNR of each fraction's kind.
double fom_n_total(const sysstat& state);
// Organic nitrogen of the state: sum_pool_c2 / CNR_OBS + fom_n_total.
double total_org_n(const sysstat& state);

// False when kind a is 0; otherwise whether K, ETA and CNR of both kinds agree.
bool same_om_parms(int a, int b);

// Dissolves the fresh-organic-matter fraction with the smallest rate-weighted
// carbon of zones 1..3 into ammonium of layers 1..3 (zones 4..6 are dropped),
// reports it, and closes the gap; the freed slot is cleared.
void report_min_k(sysstat& state);
