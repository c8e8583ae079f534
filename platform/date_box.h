// Date boxes that take typed digits where the user put them. A date box
// holds day, month and year as sections; a digit typed at a bare caret is
// put beside the section's digits, where the box refuses it or moves it on
// to the next section (a year typed after a click into "2000" left the date
// as it was). A click into a section selects it, as a Tab into the box does,
// so that the digits typed next replace that section.
#pragma once

class QDateTimeEdit;

namespace gorvo::platform {

void select_section_on_click(QDateTimeEdit& box);

}  // namespace gorvo::platform
