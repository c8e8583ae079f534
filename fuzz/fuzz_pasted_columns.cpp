// Climate columns pasted from another program: the clipboard text cut into
// values and written down a numeric and a text column of a grid.
#include <QStandardItemModel>
#include <QString>

#include "frame/model_utils.h"
#include "fuzz/input.h"
#include "workbench/paste_column.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gorvo;
  fuzz::scratch();
  if (size == 0) return 0;
  // The first byte picks the row the cursor stands on.
  const int row = data[0] % 12;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  QStandardItemModel grid(10, 2);
  paste_column(grid, row, 0, text, true);
  paste_column(grid, row, 1, text, false);
  for (const QString& value : clipboard_lines(text)) real_of_text(value.toStdString(), true);
  return 0;
}
