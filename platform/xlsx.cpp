#include "platform/xlsx.h"

#include <QRegularExpression>
#include <QString>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace gorvo::platform {

namespace {

void check_cell(int row, int col) {
  if (row < 0 || row >= static_cast<int>(LXW_ROW_MAX) || col < 0 || col >= static_cast<int>(LXW_COL_MAX))
    throw xlsx_error("cell (" + std::to_string(row) + ", " + std::to_string(col) + ") lies outside a worksheet");
}

std::string check_name(std::string_view name) {
  QString q = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  bool bad = q.size() > 31 || q.contains(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]"))) ||
             q.startsWith(u'\'') || q.endsWith(u'\'');
  if (bad) throw xlsx_error("invalid worksheet name \"" + std::string(name) + "\"");
  return std::string(name);
}

}  // namespace

int workbook::add_sheet(std::string_view name) {
  std::string n;
  if (name.empty()) {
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

const std::string& workbook::sheet_name(int sheet) const { return at(sheet).name; }

void workbook::set_number(int sheet, int row, int col, double value) {
  check_cell(row, col);
  if (std::isnan(value)) return set_text(sheet, row, col, "NaN");
  if (std::isinf(value)) return set_text(sheet, row, col, value > 0 ? "INF" : "-INF");
  at(sheet).cells[{row, col}] = value;
}

void workbook::set_text(int sheet, int row, int col, std::string_view text) {
  check_cell(row, col);
  at(sheet).cells[{row, col}] = std::string(text);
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
  if (all.empty()) all.push_back({"Sheet1", {}});
  std::string failure;
  for (const auto& s : all) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, s.name.c_str());
    if (!ws) {
      failure = "cannot add worksheet \"" + s.name + "\"";
      break;
    }
    for (const auto& [pos, value] : s.cells) {
      lxw_error e = std::holds_alternative<double>(value)
                        ? worksheet_write_number(ws, static_cast<lxw_row_t>(pos.first),
                                                 static_cast<lxw_col_t>(pos.second), std::get<double>(value), nullptr)
                        : worksheet_write_string(ws, static_cast<lxw_row_t>(pos.first),
                                                 static_cast<lxw_col_t>(pos.second),
                                                 std::get<std::string>(value).c_str(), nullptr);
      if (e != LXW_NO_ERROR && failure.empty()) failure = std::string("cannot write a cell: ") + lxw_strerror(e);
    }
  }
  lxw_error closed = workbook_close(wb);  // also frees the workbook
  if (!failure.empty()) throw xlsx_error(failure + " (" + path + ")");
  if (closed != LXW_NO_ERROR) throw xlsx_error("cannot save workbook " + path + ": " + lxw_strerror(closed));
}

}  // namespace gorvo::platform
