/*
 * Wraps the caller's printer in a stack-built Qt dialog, so settings chosen there land in that
 * same printer.
 */
#include "platform/print_dialogs.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "platform/dialogs.h"

namespace gorvo::platform {

bool choose_printer(QPrinter& printer, const std::string& caption) {
  QPrintDialog dialog(&printer);
  dialog.setObjectName(QStringLiteral("print_dialog"));
  // An empty caption leaves Qt's own title.
  if (!caption.empty()) dialog.setWindowTitle(QString::fromStdString(caption));
  return exec_dialog(dialog, answer::cancel) == answer::ok;
}

bool print_preview(QPrinter& printer, const std::function<void(QPrinter&)>& paint, const std::string& caption) {
  QPrintPreviewDialog dialog(&printer);
  dialog.setObjectName(QStringLiteral("print_preview"));
  if (!caption.empty()) dialog.setWindowTitle(QString::fromStdString(caption));
  // Emitted again when the page setup changes, so `paint` must draw the whole document each time;
  // the reference capture holds because the dialog dies before `paint` does.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) {
    if (p) paint(*p);
  });
  return exec_dialog(dialog, answer::cancel) == answer::ok;
}

}  // namespace gorvo::platform
