// The colour choice through the one dialog door: a QColorDialog object run
// through exec_dialog (never the static helper), so that tests and unattended
// runs answer it like any other dialog.
//
// A scripted answer sets the colour (select_color) and answers OK. Without an
// answer the dialog is cancelled and nothing is chosen.
#pragma once

#include <QColor>

#include <optional>
#include <string>

class QColorDialog;

namespace gorvo::platform {

std::optional<QColor> choose_color(const std::string& caption, QColor initial);

// For scripted answers: puts `color` into the dialog as the user's choice.
void select_color(QColorDialog& dialog, QColor color);

}  // namespace gorvo::platform
