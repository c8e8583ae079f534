// An Excel workbook built in memory and saved as .xlsx: sheets whose cells are
// set by row and column (0-based, in any order), each a number, a text or a
// date (a day number shown as "dd.mm.yyyy").
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace gorvo::platform {

class xlsx_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class workbook {
 public:
  // The name follows Excel's rules (at most 31 characters, none of []:*?/\,
  // no leading or trailing apostrophe, unique without regard to case); empty
  // gives "Sheet" + number. Returns the sheet's index. A bad name throws.
  int add_sheet(std::string_view name = {});
  int sheet_count() const { return static_cast<int>(sheets_.size()); }
  const std::string& sheet_name(int sheet) const;

  // Setting a cell again replaces it. A number that is not finite is written
  // as the text "NaN", "INF" or "-INF" (a workbook cannot hold it).
  void set_number(int sheet, int row, int col, double value);
  void set_text(int sheet, int row, int col, std::string_view text);
  // A date cell: Excel's day number with the number format "dd.mm.yyyy". A
  // date before 1900, which a workbook cannot count, becomes that text. An
  // impossible date throws.
  void set_date(int sheet, int row, int col, int year, int month, int day);

  std::optional<double> number_at(int sheet, int row, int col) const;
  std::optional<std::string> text_at(int sheet, int row, int col) const;
  std::optional<double> date_at(int sheet, int row, int col) const;  // the day number
  int rows_used(int sheet) const;  // the last row set + 1; 0 for an empty sheet

  // Writes the file (replacing it); a workbook without sheets gets one empty
  // sheet. Failure throws xlsx_error.
  void save(const std::string& path) const;

 private:
  struct date_cell {
    double serial;
  };
  using cell = std::variant<double, std::string, date_cell>;
  struct sheet {
    std::string name;
    std::map<std::pair<int, int>, cell> cells;
  };
  sheet& at(int index);
  const sheet& at(int index) const;
  std::vector<sheet> sheets_;
};

}  // namespace gorvo::platform
