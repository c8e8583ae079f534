/*
 * Collects sheets in memory and writes them with libxlsxwriter when saved. add_sheet returns the
 * index by which the setters and readers find a sheet, and at() refuses an index that does not
 * exist. A cell holds a number, a text or a date, and setting it again replaces what was there.
 * Positions and dates are checked when they are set, so most bad input throws xlsx_error at the
 * call that brings it and not in save().
 */
#include "platform/xlsx.h"

#include <QRegularExpression>
#include <QString>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gorvo::platform {

namespace {

// Rows and columns count from 0, so the last valid row is LXW_ROW_MAX - 1. save() casts positions
// to the library's unsigned types, where a negative one would turn into a large number.
void check_cell(int row, int col) {
  if (row < 0 || row >= static_cast<int>(LXW_ROW_MAX) || col < 0 || col >= static_cast<int>(LXW_COL_MAX))
    throw xlsx_error("cell (" + std::to_string(row) + ", " + std::to_string(col) + ") lies outside a worksheet");
}

std::string check_name(std::string_view name) {
  QString q = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // The length counts UTF-16 units, not bytes: 31 letters "ä" take 62 bytes and still pass.
  bool bad = q.size() > 31 || q.contains(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]"))) ||
             q.startsWith(u'\'') || q.endsWith(u'\'');
  if (bad) throw xlsx_error("invalid worksheet name \"" + std::string(name) + "\"");
  return std::string(name);
}

// Excel's day number of a date from 1900 on: 1 is 01.01.1900, and the
// workbook counts a 29.02.1900 that never was, so later dates are one more
// than the days since 31.12.1899.
double excel_day_number(int year, int month, int day) {
  auto days_from_civil = [](long long y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day comes last and the month formula needs no
    // special case. The result has an arbitrary origin, which cancels out in the difference below.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe);
  };
  long long n = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                days_from_civil(1899, 12, 31);
  // 28.02.1900 is day 59 and stays; 01.03.1900 is the 60th day and becomes 61, leaving 60 for the
  // day that never was.
  if (n >= 60) ++n;
  return static_cast<double>(n);
}

bool valid_date(int year, int month, int day) {
  // The month is checked before it indexes the table below.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 1900 is no leap year and 2000 is, so 29.02.1900 is refused although Excel has a number for it.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

int workbook::add_sheet(std::string_view name) {
  std::string n;
  if (name.empty()) {
    // Counting starts after the current number of sheets and skips names in use, in any case: with
    // "Data" and "sheet3" present, "Sheet3" is taken and the new sheet becomes "Sheet4".
    for (int i = sheet_count() + 1;; ++i) {
      n = "Sheet" + std::to_string(i);
      bool used = false;
      for (const auto& s : sheets_)
        used = used || QString::fromStdString(s.name).compare(QString::fromStdString(n), Qt::CaseInsensitive) == 0;
      if (!used) break;
    }
  } else {
    n = check_name(name);
    for (const auto& s : sheets_)
      if (QString::fromStdString(s.name).compare(QString::fromStdString(n), Qt::CaseInsensitive) == 0)
        throw xlsx_error("worksheet name \"" + n + "\" is used twice");
  }
  sheets_.push_back({n, {}});
  return sheet_count() - 1;
}

workbook::sheet& workbook::at(int index) {
  if (index < 0 || index >= sheet_count()) throw xlsx_error("no worksheet " + std::to_string(index));
  return sheets_[static_cast<size_t>(index)];
}

const workbook::sheet& workbook::at(int index) const {
  if (index < 0 || index >= sheet_count()) throw xlsx_error("no worksheet " + std::to_string(index));
  return sheets_[static_cast<size_t>(index)];
}

// The reference points into the sheet list, so it must not be kept across add_sheet, which may
// move the sheets.
const std::string& workbook::sheet_name(int sheet) const { return at(sheet).name; }

void workbook::set_number(int sheet, int row, int col, double value) {
  check_cell(row, col);
  // A worksheet cell cannot hold these as numbers, so they become text: number_at then finds
  // nothing, and text_at gives "NaN".
  if (std::isnan(value)) return set_text(sheet, row, col, "NaN");
  if (std::isinf(value)) return set_text(sheet, row, col, value > 0 ? "INF" : "-INF");
  at(sheet).cells[{row, col}] = value;
}

void workbook::set_text(int sheet, int row, int col, std::string_view text) {
  check_cell(row, col);
  at(sheet).cells[{row, col}] = std::string(text);
}

void workbook::set_date(int sheet, int row, int col, int year, int month, int day) {
  check_cell(row, col);
  if (!valid_date(year, month, day))
    throw xlsx_error("invalid date " + std::to_string(day) + "." + std::to_string(month) + "." +
                     std::to_string(year));
  // Excel's day numbers start in 1900, so an earlier date is stored as text, such as "05.03.1899",
  // and date_at finds nothing there.
  if (year < 1900) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
    return set_text(sheet, row, col, text);
  }
  at(sheet).cells[{row, col}] = date_cell{excel_day_number(year, month, day)};
}

std::optional<double> workbook::date_at(int sheet, int row, int col) const {
  const auto& cells = at(sheet).cells;
  auto it = cells.find({row, col});
  // Dates have a type of their own, so a plain number is not taken for a date, nor does number_at
  // return a date's day number.
  if (it == cells.end() || !std::holds_alternative<date_cell>(it->second)) return std::nullopt;
  return std::get<date_cell>(it->second).serial;
}

std::optional<double> workbook::number_at(int sheet, int row, int col) const {
  const auto& cells = at(sheet).cells;
  auto it = cells.find({row, col});
  if (it == cells.end() || !std::holds_alternative<double>(it->second)) return std::nullopt;
  return std::get<double>(it->second);
}

std::optional<std::string> workbook::text_at(int sheet, int row, int col) const {
  const auto& cells = at(sheet).cells;
  auto it = cells.find({row, col});
  if (it == cells.end() || !std::holds_alternative<std::string>(it->second)) return std::nullopt;
  return std::get<std::string>(it->second);
}

// Gives the highest row in use plus one, not the number of filled rows: cells in rows 0 and 4 give
// 5, an empty sheet 0.
int workbook::rows_used(int sheet) const {
  const auto& cells = at(sheet).cells;
  int rows = 0;
  for (const auto& [pos, value] : cells) rows = std::max(rows, pos.first + 1);
  return rows;
}

void workbook::save(const std::string& path) const {
  lxw_workbook* wb = workbook_new(path.c_str());
  if (!wb) throw xlsx_error("cannot create workbook " + path);
  std::vector<sheet> all = sheets_;
  // A workbook needs at least one sheet; it is added to the copy, so saving does not change this
  // object.
  if (all.empty()) all.push_back({"Sheet1", {}});
  std::string failure;
  lxw_format* date_format = workbook_add_format(wb);
  if (date_format) format_set_num_format(date_format, "dd.mm.yyyy");
  for (const auto& s : all) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, s.name.c_str());
    if (!ws) {
      // Leaves the loop instead of throwing, because workbook_close below must still run to free
      // the workbook.
      failure = "cannot add worksheet \"" + s.name + "\"";
      break;
    }
    for (const auto& [pos, value] : s.cells) {
      const auto row = static_cast<lxw_row_t>(pos.first);
      const auto col = static_cast<lxw_col_t>(pos.second);
      lxw_error e = LXW_NO_ERROR;
      if (const auto* number = std::get_if<double>(&value))
        e = worksheet_write_number(ws, row, col, *number, nullptr);
      else if (const auto* date = std::get_if<date_cell>(&value))
        e = worksheet_write_number(ws, row, col, date->serial, date_format);
      else
        e = worksheet_write_string(ws, row, col, std::get<std::string>(value).c_str(), nullptr);
      // Writing goes on after a failed cell, and the first failure is the one reported.
      if (e != LXW_NO_ERROR && failure.empty()) failure = std::string("cannot write a cell: ") + lxw_strerror(e);
    }
  }
  // The library writes the file only here, so an unwritable path shows up now. A failure noted
  // earlier is reported ahead of this one.
  lxw_error closed = workbook_close(wb);  // also frees the workbook
  if (!failure.empty()) throw xlsx_error(failure + " (" + path + ")");
  if (closed != LXW_NO_ERROR) throw xlsx_error("cannot save workbook " + path + ": " + lxw_strerror(closed));
}

}  // namespace gorvo::platform
