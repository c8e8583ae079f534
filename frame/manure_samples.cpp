/*
 * Replaces a manure's dry matter, carbon and nitrogen figures with those of a laboratory sample
 * from the parameter database. Dates become whole day counts so that a sample and the application
 * day compare as integers. The adaptation scans the samples of one type and data set, keeps one
 * candidate, then overwrites the caller's values in place, carbon first because the nitrogen step
 * divides by it.
 */
#include "frame/manure_samples.h"

#include <chrono>
#include <cmath>
#include <optional>

#include "frame/model_utils.h"
#include "frame/workbench_services.h"
#include "platform/db.h"

std::unique_ptr<manure_adapt_obj> manure_adapt;

namespace {

using namespace std::chrono;

constexpr sys_days day_zero{year{1799} / December / 31};

std::string two(unsigned v) { return (v < 10 ? "0" : "") + std::to_string(v); }

struct sample {
  int day_nr = 0;
  std::string date;
  double ts = 0, ct = 0, nt = 0;
};

}  // namespace

int days_since_1799(int day, int month, int year_) {
  // Expects a real date, as there is no check here: 31 April would count as 1 May.
  const year_month_day d{year{year_}, std::chrono::month{static_cast<unsigned>(month)},
                         std::chrono::day{static_cast<unsigned>(day)}};
  return static_cast<int>((sys_days{d} - day_zero).count());
}

std::optional<int> days_since_1799(const std::string& date) {
  const std::optional<calendar_date> c = dmy_of_text(date);
  // Tested before the casts below, since a negative number made unsigned could wrap into a valid
  // day or month.
  if (!c || c->day < 1 || c->month < 1) return std::nullopt;
  const year_month_day ymd{year{c->year}, month{static_cast<unsigned>(c->month)}, day{static_cast<unsigned>(c->day)}};
  if (!ymd.ok()) return std::nullopt;
  return static_cast<int>((sys_days{ymd} - day_zero).count());
}

std::string date_of_days_since_1799(int n) {
  const year_month_day ymd{day_zero + days{n}};
  return two(static_cast<unsigned>(ymd.day())) + "." + two(static_cast<unsigned>(ymd.month())) + "." +
         std::to_string(static_cast<int>(ymd.year()));
}

manure_adapt_obj::manure_adapt_obj(std::string datenbank) : fname_(std::move(datenbank)) {
  try {
    workbench().ado_gvoprm().query("select * from gvo_sldat where fname = ?", {fname_});
  } catch (const gorvo::platform::db_error&) {
    // No sample table: every adaptation then reports that it found nothing.
  }
}

bool manure_adapt_obj::adapt_manure(int day_nr, const std::string& sample_type, double& mor, double& cnr,
                                    double& cc, double& ts, const std::string& /*sample_ref*/) {
  const std::string day_text = date_of_days_since_1799(day_nr);
  // The last sample at or before the day, whatever order the rows were
  // entered in.
  std::optional<sample> chosen;
  auto rows = workbench().ado_gvoprm().query(
      "select DATUM, TS_GEHALT, CT_GEHALT, NT_GEHALT from gvo_sldat "
      "where STX = ? and fname = ? and DATUM is not null order by DATUM",
      {sample_type, fname_});
  while (rows.next()) {
    sample s;
    s.date = rows.as_dmy("DATUM");
    auto n = days_since_1799(s.date);
    // Rows come in date order, so the first later one ends the scan and `chosen` keeps the last
    // that fits; of two samples on one day, the later row wins.
    if (!n || *n > day_nr) break;
    s.day_nr = *n;
    s.ts = rows.as_double("TS_GEHALT");
    s.ct = rows.as_double("CT_GEHALT");
    s.nt = rows.as_double("NT_GEHALT");
    chosen = s;
  }
  if (!chosen) {
    write_msg(day_text + ": manure parameter not adapted");
    return false;
  }

  if (chosen->ts > 0) ts = chosen->ts;
  if (chosen->ct > 0) cc = chosen->ct;
  if (chosen->nt > 0) {
    // Uses the sample's carbon if it was above 0, otherwise the caller's.
    const double l = cc / chosen->nt;  // C to total N of the sample
    if (mor > 0) {
      // With `cnr` 20, `cc` 400 and a sample nitrogen of 25, l is 16 and `mor` becomes 0.25; `cnr`
      // stays 20.
      mor = (cnr - l) / l;
      // NaN, as from 0 / 0, fails every comparison and needs its own test.
      if (mor < 0 || std::isnan(mor)) {
        write_msg("no mineral nitrogen in FOM application");
        cnr = l;
        mor = 0;
      }
    }
  }
  write_msg(day_text + ": manure adapted; sampling date=" + chosen->date);
  return true;
}

