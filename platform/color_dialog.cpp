/*
 * Runs a Qt colour dialog through exec_dialog; an answer other than OK, or an invalid colour,
 * gives nullopt.
 */
#include "platform/color_dialog.h"

#include <QColorDialog>

#include "platform/dialogs.h"

namespace gorvo::platform {

std::optional<QColor> choose_color(const std::string& caption, QColor initial) {
  QColorDialog dialog(initial);
  dialog.setObjectName("ColorDialog1");
  dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (exec_dialog(dialog, answer::cancel) != answer::ok) return std::nullopt;
  // selectedColor stays invalid until the dialog itself is accepted; an OK without that takes the
  // current colour.
  const QColor chosen = dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

void select_color(QColorDialog& dialog, QColor color) { dialog.setCurrentColor(color); }

}  // namespace gorvo::platform
