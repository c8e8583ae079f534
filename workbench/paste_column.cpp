/*
 * Splits clipboard text into lines and writes them through the model's setData, one row per line,
 * until the values or rows run out or a value is refused. Rows set before a refusal stay set and
 * are counted in written.
 */
#include "workbench/paste_column.h"

#include <QAbstractItemModel>
#include <QSqlError>
#include <QSqlTableModel>

#include <cmath>

#include "frame/model_utils.h"

QStringList clipboard_lines(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = t.split(QLatin1Char('\n'));
  // A closing line break leaves an empty last piece: "a\nb\n" splits into three pieces and gives
  // two values.
  if (lines.size() > 1 && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

paste_outcome paste_column(QAbstractItemModel& model, int row, int column, const QString& text, bool numeric) {
  paste_outcome out;
  const QStringList values = clipboard_lines(text);
  while (model.canFetchMore({})) model.fetchMore({});
  // Counted after the fetch loop, since a model that loads in portions reports just the rows
  // loaded so far.
  const int rows = model.rowCount();
  int i = 0;
  for (; i < values.size() && row < rows; ++i, ++row) {
    QVariant value;
    if (numeric) {
      QString v = values[i];
      v.remove(QLatin1Char(' '));
      v.remove(QLatin1Char('\t'));
      if (!v.isEmpty()) {
        const auto x = real_of_text(v.toStdString(), true);
        if (!x || !std::isfinite(*x)) {
          out.refused = "\"" + values[i].toStdString() + "\" is no number; pasting stopped";
          return out;
        }
        value = *x;
      }
    } else {
      value = values[i];
    }
    if (!model.setData(model.index(row, column), value)) {
      auto* table = qobject_cast<QSqlTableModel*>(&model);
      out.refused = table ? table->lastError().text().toStdString() : std::string("the value was not taken");
      if (out.refused.empty()) out.refused = "the value was not taken";
      return out;
    }
    ++out.written;
  }
  // Five values pasted from row 8 of 10 end with i = 2, so dropped is 3.
  out.dropped = static_cast<int>(values.size()) - i;
  return out;
}
