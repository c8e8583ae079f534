#pragma once
// Pasting a column of values from the clipboard into a grid: one value per
// line, written from the current row down into one column. Numbers drop
// their blanks and may carry a decimal comma; texts are taken as they stand.
#include <QString>
#include <QStringList>

#include <string>

class QAbstractItemModel;

// The lines of a clipboard text (CR LF, CR or LF); a last line without its
// break counts, an empty text gives one empty value.
QStringList clipboard_lines(const QString& text);

struct paste_outcome {
  int written = 0;
  int dropped = 0;      // values beyond the last row
  std::string refused;  // why pasting stopped early; empty when it did not
};

// Writes the values of `text` into `column` of `model`, from `row` through
// the last row. In a numeric column an empty value is NULL and a value that
// reads as no finite number stops the paste; a row the model refuses stops
// it too, with the model's reason.
paste_outcome paste_column(QAbstractItemModel& model, int row, int column, const QString& text, bool numeric);
