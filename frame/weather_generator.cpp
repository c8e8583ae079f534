/*
 * Turns a station's monthly statistics into whole years of daily precipitation, temperature and
 * radiation in the day list. The constructor reads and checks the parameters, forms one set of
 * process matrices per month, seeds the random numbers and draws the state before the first day.
 * After that, load_year either copies a kept year back or has generate_year draw a new one. The
 * wet flag, both residuals and the random stream carry on from one generated year into the next,
 * so the same seed repeats the same weather only for the same order of newly generated years.
 */
#include "frame/weather_generator.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "frame/fatal_error.h"
#include "frame/model_utils.h"
#include "platform/files.h"
#include "platform/program_end.h"

namespace {

constexpr int common_month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A bad parameter file ends the program; its text goes to the standard output
// and the message list (and, through program_end, to main, which writes it to
// stderr).
[[noreturn]] void data_stop(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) {
    std::cout << line << '\n';
    write_msg(line);
    if (!text.empty()) text += '\n';
    text += line;
  }
  std::cout.flush();
  throw gorvo::platform::program_end(fatal_exit_status, text);
}

[[noreturn]] void file_stop() {
  data_stop({" Datenfehler in der Wettergeneratordaten-Datei.", " Programmabbruch!"});
}

// Parameters read as "nan" or "inf" would run through every generated day.
void check_finite(const std::vector<double>& values, int line_no, const std::string& line) {
  for (double v : values)
    if (!std::isfinite(v))
      data_stop({" Datenfehler in der Wettergeneratordaten-Datei.",
                 " line " + std::to_string(line_no) + " holds a number that is not finite: " + line,
                 " Programmabbruch!"});
}

// The numbers at the start of a line, up to the first text that is no number.
std::vector<double> leading_numbers(const std::string& line, std::size_t wanted) {
  std::vector<double> out;
  std::istringstream words(line);
  std::string w;
  while (out.size() < wanted && words >> w) {
    const char* b = w.data();
    const char* e = w.data() + w.size();
    // from_chars accepts a leading minus but no plus, so the plus is stepped over.
    if (b != e && *b == '+') ++b;
    double v = 0;
    auto [end, ec] = std::from_chars(b, e, v);
    // A word counts only when all of it is a number: "1 2 3x 4" yields two numbers, which makes a
    // row of twelve too short. The words "nan" and "inf" do pass here, hence check_finite.
    if (ec != std::errc() || end != e) break;
    out.push_back(v);
  }
  return out;
}

void read_row(std::istream& in, int& line_no, weather_parameters::row& row) {
  std::string line;
  if (!std::getline(in, line)) file_stop();
  ++line_no;
  auto v = leading_numbers(line, 12);
  if (v.size() < 12) file_stop();
  check_finite(v, line_no, line);
  for (int m = 0; m < 12; ++m) row[m] = v[m];
}

// Alpha and beta must stay clear of zero because random_weibull_amount divides by both.
void check_positive(const weather_parameters::row& row, const char* name) {
  for (double v : row)
    if (!(v > 1e-10)) data_stop({std::string(" Datenfehler in Feld ") + name + ". Programmabbruch!"});
}

}  // namespace

// ---- random numbers -----------------------------------------------------------------

double weather_lcg::draw() {
  // From seed 1 the first state is 134775814, which gives a draw of about 0.0314.
  x_ = x_ * 134775813u + 1u;  // modulo 2^32 by unsigned arithmetic
  return x_ / 4294967296.0;
}

double weather_lcg::random_normal(double mean, double sd) {
  // A draw can be exactly 0, whose logarithm is infinite, so it is repeated. Otherwise each call
  // uses two draws.
  double u1 = draw();
  while (u1 == 0) u1 = draw();
  double u2 = draw();
  return mean + sd * std::sqrt(-2 * std::log(u1)) * std::cos(6.2831853072 * u2);
}

double weather_lcg::random_weibull_amount(double alpha, double beta) {
  double v = draw();
  while (v == 0) v = draw();
  // Inverts the Weibull distribution: with alpha 0.5, beta 1 and v = 0.368, −ln v is 1 and the
  // amount is 2.
  return std::pow(-std::log(v) / alpha, 1 / beta);
}

// Cholesky factor: s11 = 1, s12 = 0.6, s22 = 1 give b11 = 1, b21 = 0.6, d = 0.64 and b22 = 0.8.
// The negated test on d also stops on NaN, which is how a zero or negative s11 ends up there.
corr_factor factor_correlations(double s11, double s12, double s22) {
  corr_factor f;
  f.b11 = std::sqrt(s11);
  f.b21 = s12 / f.b11;
  double d = s22 - f.b21 * f.b21;
  if (!(d > 1e-20)) data_stop({" Datenfehler bei den Korrelationsgroessen. Programmabbruch !"});
  f.b22 = std::sqrt(d);
  return f;
}

// ---- the parameter file ---------------------------------------------------------------

weather_parameters read_weather_parameters(const std::string& file_name) {
  auto found = gorvo::platform::find_existing(file_name);
  std::ifstream in;
  if (found) in.open(*found, std::ios::binary);
  if (!found || !in) {
    write_msg(" Datei " + file_name + " konnte nicht gefunden werden. Programmabbruch!");
    subtext = file_name;
    fatal_error(12);
  }
  weather_parameters p;
  int line_no = 0;
  // Rows are recognised by position alone, so the order of these calls is the file layout:
  // seventeen lines of twelve numbers, then one line starting with a single number.
  read_row(in, line_no, p.ltemw);
  read_row(in, line_no, p.ltemd);
  read_row(in, line_no, p.ltemstdw);
  read_row(in, line_no, p.ltemstdd);
  check_positive(p.ltemstdw, "ltemstdw");
  check_positive(p.ltemstdd, "ltemstdd");
  read_row(in, line_no, p.strahlw);
  read_row(in, line_no, p.strahld);
  read_row(in, line_no, p.strahlstdw);
  read_row(in, line_no, p.strahlstdd);
  check_positive(p.strahlstdw, "strahlstdw");
  check_positive(p.strahlstdd, "strahlstdd");
  read_row(in, line_no, p.p_dw);
  read_row(in, line_no, p.p_wd);
  read_row(in, line_no, p.alpha);
  check_positive(p.alpha, "alpha");
  read_row(in, line_no, p.beta);
  check_positive(p.beta, "beta");
  read_row(in, line_no, p.lag0_12);
  read_row(in, line_no, p.lag1_11);
  read_row(in, line_no, p.lag1_12);
  read_row(in, line_no, p.lag1_21);
  read_row(in, line_no, p.lag1_22);
  // The constructor divides by 1 − r0², so a correlation of 1 or −1 cannot be used.
  for (double r0 : p.lag0_12)
    if (!(std::fabs(1 - r0 * r0) > 1e-10))
      data_stop({" Datenfehler in der Korrelationsgroessen Lag0_12. Programmabbruch!"});
  std::string line;
  if (!std::getline(in, line)) file_stop();
  auto v = leading_numbers(line, 1);
  // This line was not read through read_row, so line_no still counts the line before it.
  check_finite(v, line_no + 1, line);
  if (v.empty() || !(v[0] > 0)) file_stop();
  p.p_wet0 = v[0];
  return p;
}

// ---- the generator ------------------------------------------------------------------

genwetter::genwetter(const std::string& file_name, double pet_fak_, double pe_fak_, double nied_fak_,
                     double lat_, std::uint32_t seed) {
  init_day_list(pet_fak_, pe_fak_, nied_fak_, lat_);
  parms = read_weather_parameters(file_name);
  // The lag matrices of each month, formed once: a month without a
  // triangular factor ends the program before any year is drawn.
  for (int m = 0; m < 12; ++m) {
    double r0 = parms.lag0_12[m];
    double m11 = parms.lag1_11[m], m12 = parms.lag1_12[m], m21 = parms.lag1_21[m], m22 = parms.lag1_22[m];
    double d = 1 - r0 * r0;
    month_process& mp = months_[m];
    // The a values are the lag-1 matrix times the inverse of the same-day matrix [1 r0; r0 1].
    // With r0 = 0.5, m11 = 0.6 and m12 = 0.3, d is 0.75, a11 is 0.6 and a12 is 0.
    mp.a11 = (m11 - r0 * m12) / d;
    mp.a12 = (m12 - r0 * m11) / d;
    mp.a21 = (m21 - r0 * m22) / d;
    mp.a22 = (m22 - r0 * m21) / d;
    // What the carried-over part leaves unexplained must come from fresh random numbers; b is the
    // factor of that remainder. In the example above s11 = 1 − 0.36 = 0.64, so b11 = 0.8.
    double s11 = 1 - (mp.a11 * m11 + mp.a12 * m12);
    double s12 = r0 - (mp.a11 * m21 + mp.a12 * m22);
    double s22 = 1 - (mp.a21 * m21 + mp.a22 * m22);
    mp.b = factor_correlations(s11, s12, s22);
  }
  if (seed == 0)
    seed = static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  rng.seed(seed);
  // Start from December: residuals of the same-day correlation, then the state
  // of the day before 1 January.
  corr_factor f = factor_correlations(1, parms.lag0_12[11], 1);
  double z1 = rng.random_normal(0, 1);
  double z2 = rng.random_normal(0, 1);
  res_t = f.b11 * z1;
  res_r = f.b21 * z1 + f.b22 * z2;
  double u1 = rng.draw();
  double u2 = rng.draw();
  // p_wet0 decides the state one day earlier, then December's probabilities move it on one day.
  // With p_wet0 = 0.4 and p_wd = 0.3, draws of 0.2 and 0.5 give wet, then still wet.
  if (u1 <= parms.p_wet0)
    wet = u2 > parms.p_wd[11];
  else
    wet = u2 <= parms.p_dw[11];
}

void genwetter::get_day(wettrec& rec, bool scale, bool korr) {
  day_list_get_day(rec, scale, korr);
}

void genwetter::load_year(int year) {
  if (year == 0) kept_.clear();  // a new run of the same generator
  ++loads_;
  auto it = kept_.find(year);
  if (it == kept_.end()) {
    generate_year(year);
    // Room is made before the new year is stored, so that year cannot be the one dropped. After
    // years 1 to 4, each loaded once, year 5 drops year 1; asking for year 1 again would draw
    // different weather.
    if (kept_.size() >= kept_years_max) {
      auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
        return a.second.last_use < b.second.last_use;
      });
      kept_.erase(oldest);
    }
    kept_year k{std::vector<wett_item>(items.begin(), items.end()), sum_nied, sum_glob, sum_lt, loads_};
    kept_.emplace(year, std::move(k));
    return;
  }
  kept_year& k = it->second;
  k.last_use = loads_;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The link belongs to the entry's place in the list, so only the day's values come from the
    // kept copy. Neither the random stream nor the chain state is touched.
    wett_item* next = items[i].next;
    items[i] = k.days[i];
    items[i].next = next;
  }
  sum_nied = k.sum_nied;
  sum_glob = k.sum_glob;
  sum_lt = k.sum_lt;
  cur = prev = prev2 = first;
}

void genwetter::generate_temp_rad(const month_process& mp, double mu_t, double sd_t, double mu_r, double sd_r,
                                  int month, double& temp, double& rad) {
  // z1 enters both residuals, through b11 and b21, and so ties the day's fresh temperature and
  // radiation parts together.
  double z1 = rng.random_normal(0, 1);
  double z2 = rng.random_normal(0, 1);
  res_t = mp.a11 * res_t + mp.a12 * res_r + mp.b.b11 * z1;
  // The radiation follows the temperature residual of the same day.
  res_r = mp.a21 * res_t + mp.a22 * res_r + mp.b.b21 * z1 + mp.b.b22 * z2;
  temp = mu_t + sd_t * res_t;
  rad = mu_r + sd_r * res_r;
  // Only the delivered radiation is limited; res_r goes on unlimited into the next day. In January
  // 80 becomes 116 and 900 becomes 706.
  if (rad <= rad_min)
    rad = rad_min;
  else if (rad >= rad_max[month])
    rad = rad_max[month];
}

void genwetter::generate_year(int year) {
  reset_day_list();
  const weather_parameters& p = parms;
  int n = 0;
  for (int m = 0; m < 12; ++m) {
    int days = common_month_days[m] + (m == 1 && is_leap_year(year) ? 1 : 0);
    for (int d = 1; d <= days; ++d) {
      // This draw decides the next day's state, not today's: the day is generated from `wet`
      // first, and the flag changes afterwards with the probability of today's month. It is taken
      // before the amount, and moving it would change every seeded run.
      double u = rng.draw();
      double amount = 0, temp = 0, rad = 0;
      if (wet) {
        amount = rng.random_weibull_amount(p.alpha[m], p.beta[m]);
        generate_temp_rad(months_[m], p.ltemw[m], p.ltemstdw[m], p.strahlw[m], p.strahlstdw[m], m, temp, rad);
        if (u <= p.p_wd[m]) wet = false;
      } else {
        generate_temp_rad(months_[m], p.ltemd[m], p.ltemstdd[m], p.strahld[m], p.strahlstdd[m], m, temp, rad);
        if (u <= p.p_dw[m]) wet = true;
      }
      char date[32];
      std::snprintf(date, sizeof date, "%02d.%02d.%04d", d, m + 1, year);
      wett_item& e = *cur;
      e.datum = date;
      e.nied = amount;
      e.lt = temp;
      e.glob = rad;
      e.pet = weather_absent;
      // What the generator does not draw.
      e.ltmin = e.ltmax = e.sonn = e.lfeu = e.wspeed = weather_absent;
      e.edi = e.awri = e.btem = e.theta = weather_absent;
      e.gwd = gwd_default;
      e.ncgw = 0;
      sum_nied += amount;
      // 100 J/cm² are 1 MJ/m², so a day of 1500 adds 15.
      sum_glob += rad / 100;
      sum_lt += temp;
      ++n;
      cur = cur->next;
    }
  }
  // The temperature sum becomes the year's mean here, while the other two figures stay sums.
  sum_lt /= n;
  cur = prev = prev2 = first;
  char year_text[16];
  std::snprintf(year_text, sizeof year_text, "%04d", year);
  write_msg(year_text + real_to_str2(8, 1, sum_nied) + "mm" + real_to_str2(8, 1, sum_glob) + "MJ/m^2" +
            real_to_str2(8, 1, sum_lt) + "°C");
}

std::unique_ptr<genwetter> init_weather_generator(const std::string& file_name, double pet_fak, double pe_fak,
                                                  double nied_fak, double lat, std::uint32_t seed) {
  return std::make_unique<genwetter>(file_name, pet_fak, pe_fak, nied_fak, lat, seed);
}
