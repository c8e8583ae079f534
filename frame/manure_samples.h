#pragma once
// Manure whose contents come from laboratory samples: when an organic
// fertiliser is applied, its dry-matter content, carbon content, C:N ratio
// and mineral-N share can be replaced by those of the last sample of its
// type (gvo_sldat) taken at or before the application day.
//
// One object per run, `manure_adapt`, made at the cycle's set-up for the
// run's data set and released at its end.
#include <memory>
#include <optional>
#include <string>

class manure_adapt_obj {
 public:
  // Keeps the data set's name. A first look at its samples is made and its
  // failure ignored: a data set without the table simply has no samples.
  explicit manure_adapt_obj(std::string datenbank);

  const std::string& fname() const { return fname_; }

  // Adapts the material's values to the last sample of `sample_type` dated
  // at or before `day_nr` (days since 31.12.1799): a TS_GEHALT above 0
  // replaces `ts`, a CT_GEHALT above 0 replaces `cc`; with NT_GEHALT above 0
  // the sample's C:N ratio l = cc / NT turns a positive `mor` into
  // (cnr - l) / l, and when that is below 0, `cnr` := l and `mor` := 0 with
  // the message "no mineral nitrogen in FOM application". Writes
  // "<date>: manure adapted; sampling date=<date>" and answers true. Without
  // such a sample nothing changes, "<date>: manure parameter not adapted" is
  // written and the answer is false. `sample_ref` is not used.
  bool adapt_manure(int day_nr, const std::string& sample_type, double& mor, double& cnr, double& cc, double& ts,
                    const std::string& sample_ref = "0");

 private:
  std::string fname_;
};

extern std::unique_ptr<manure_adapt_obj> manure_adapt;

// Days since 31.12.1799 of a civil date (1 January 1800 is day 1).
int days_since_1799(int day, int month, int year);
// The same of a "dd.mm.yyyy" text; nothing for another text or an
// impossible date.
std::optional<int> days_since_1799(const std::string& date);
// "dd.mm.yyyy" of a count of days since 31.12.1799.
std::string date_of_days_since_1799(int n);
