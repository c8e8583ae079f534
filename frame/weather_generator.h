#pragma once
// The stochastic weather generator: whole years of daily weather from the
// monthly statistics of a station's ".per" file. A two-state Markov chain
// decides wet and dry days, wet days draw a Weibull amount, and temperature
// and radiation follow a bivariate lag-1 autoregressive process around
// separate wet-day and dry-day means.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/weather.h"

// The generator's own uniform numbers: a 32-bit congruential generator,
// x := 134775813 x + 1 mod 2^32, each draw the new x / 2^32. Kept apart from
// the program's other random numbers, so that a seeded run repeats exactly.
class weather_lcg {
 public:
  explicit weather_lcg(std::uint32_t seed = 1) : x_(seed) {}
  void seed(std::uint32_t s) { x_ = s; }
  std::uint32_t state() const { return x_; }
  double draw();  // in [0, 1)
  // Box–Muller, cosine branch: one normal number per call.
  double random_normal(double mean, double sd);
  // Wet-day amount (−ln v / alpha)^(1 / beta), v drawn from (0, 1).
  double random_weibull_amount(double alpha, double beta);

 private:
  std::uint32_t x_;
};

// Triangular factor of a 2 × 2 correlation matrix [s11 s12; s12 s22].
struct corr_factor {
  double b11 = 0, b21 = 0, b22 = 0;
};
// A matrix without a factor ends the program (" Datenfehler bei den
// Korrelationsgroessen. Programmabbruch !").
corr_factor factor_correlations(double s11, double s12, double s22);

// The monthly parameters of a ".per" file (index 0 = January).
struct weather_parameters {
  using row = std::array<double, 12>;
  row ltemw{}, ltemd{}, ltemstdw{}, ltemstdd{};
  row strahlw{}, strahld{}, strahlstdw{}, strahlstdd{};
  row p_dw{}, p_wd{}, alpha{}, beta{};
  row lag0_12{}, lag1_11{}, lag1_12{}, lag1_21{}, lag1_22{};
  double p_wet0 = 0;
};

// Reads and checks a ".per" file. Data errors write their text to the
// standard output and the message list and end the program (program_end);
// a file that cannot be opened is fatal error 12 with the file name as detail.
weather_parameters read_weather_parameters(const std::string& file_name);

// Upper bounds of generated radiation per month (J/cm²); the lower bound is 116.
inline constexpr std::array<double, 12> rad_max = {706, 1133, 1792, 2521, 3079, 3318,
                                                   3176, 2686, 1992, 1289, 780, 579};
inline constexpr double rad_min = 116;

class genwetter : public wetterobj {
 public:
  // `seed` 0 seeds from the clock.
  genwetter(const std::string& file_name, double pet_fak_, double pe_fak_, double nied_fak_, double lat_,
            std::uint32_t seed);

  void get_day(wettrec& day, bool scale, bool korr) override;
  // Puts the year into the day list. A year is generated once and kept, so
  // that asking for another year never redraws the simulated one. Year 0
  // starts a new run: the kept years are dropped and year 0 is generated.
  // Only the years used last are kept (`kept_years_max`): a run goes from
  // year to year, and its memory stays the same over any number of years.
  void load_year(int year) override;
  static constexpr std::size_t kept_years_max = 4;
  std::size_t kept_year_count() const { return kept_.size(); }

  bool wet = false;   // the next day to be generated is wet
  double res_t = 0;   // standardised temperature residual of the last generated day
  double res_r = 0;   // standardised radiation residual of the last generated day
  weather_parameters parms;
  weather_lcg rng;

 private:
  // Draws the year into the day list, from the chain state and residuals.
  void generate_year(int year);
  // One day's temperature and radiation for the month's lag matrices and means.
  struct month_process {
    double a11, a12, a21, a22;
    corr_factor b;
  };
  void generate_temp_rad(const month_process& mp, double mu_t, double sd_t, double mu_r, double sd_r,
                         int month, double& temp, double& rad);

  struct kept_year {
    std::vector<wett_item> days;
    double sum_nied, sum_glob, sum_lt;
    long long last_use;  // `loads_` when the year was last put into the day list
  };

  std::array<month_process, 12> months_{};
  std::map<int, kept_year> kept_;  // the years generated in this run and used last
  long long loads_ = 0;            // calls of load_year
};

std::unique_ptr<genwetter> init_weather_generator(const std::string& file_name, double pet_fak, double pe_fak,
                                                  double nied_fak, double lat, std::uint32_t seed);
