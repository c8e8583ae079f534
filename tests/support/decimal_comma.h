// The decimal-comma locale of the tests (de_DE.UTF-8, made by scripts/setup).
#pragma once

#include <clocale>
#include <string>

namespace gorvo::test {

inline constexpr const char* decimal_comma_locale = "de_DE.UTF-8";

// For one scope, the C library's numbers follow the decimal-comma locale, as
// they would if the program forgot to keep LC_NUMERIC at "C". `active()` is
// false when the locale is missing.
class decimal_comma_scope {
 public:
  decimal_comma_scope() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
    active_ = std::setlocale(LC_NUMERIC, decimal_comma_locale) != nullptr &&
              std::string(std::localeconv()->decimal_point) == ",";
  }
  ~decimal_comma_scope() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  decimal_comma_scope(const decimal_comma_scope&) = delete;
  decimal_comma_scope& operator=(const decimal_comma_scope&) = delete;
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

}  // namespace gorvo::test
