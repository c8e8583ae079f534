#pragma once
// The export of a grid to an .xlsx workbook, shared by the windows that show
// query results: a save dialog (default "<data path>/grid.xlsx"), row 1 the
// column titles, then one row per record with numbers as number cells and
// texts as text cells; hidden columns are left out. The workbook is then
// opened with the desktop's application, except in an unattended run.
#include <functional>
#include <optional>
#include <string>

class QTableView;

namespace gorvo::platform {
class workbook;
}

// Fills sheet 0 of a new workbook from the grid's model (all rows, fetched
// to the end).
gorvo::platform::workbook grid_workbook(const QTableView& grid);

// The whole export; returns the file written, nothing when the dialog was
// cancelled. A failure to write throws.
std::optional<std::string> grid2excel(const QTableView& grid);

// Opens a written workbook. The default hands it to the desktop unless the
// dialogs are scripted; tests replace it.
std::function<void(const std::string&)>& grid_export_opener();
