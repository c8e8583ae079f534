// Printing through the one dialog door: the print dialog and the print
// preview are dialog objects run through exec_dialog, so a test or an
// unattended run answers them like any other dialog (their default is
// cancel: nothing is printed without a person asking for it).
#pragma once

#include <functional>
#include <string>

class QPrinter;

namespace gorvo::platform {

// Lets the user choose the printer and its settings; true when confirmed.
bool choose_printer(QPrinter& printer, const std::string& caption = {});

// Shows what `paint` draws on the printer, page by page, with the preview's
// own print button; true when the user printed from it.
bool print_preview(QPrinter& printer, const std::function<void(QPrinter&)>& paint,
                   const std::string& caption = {});

}  // namespace gorvo::platform
