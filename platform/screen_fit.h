// Every top-level window opens fully inside the available area of its
// screen, at any scale factor: a window asks for the size it would like
// (resize in its constructor), and when it is shown it is shrunk and moved,
// frame included, so that no edge lies off the screen.
#pragma once

class QCoreApplication;
class QWidget;

namespace gorvo::platform {

// Installs, once per application, the filter that fits every top-level
// window into its screen each time it is shown.
void install_screen_fit(QCoreApplication& app);

// Shrinks and moves `window` so that its frame lies inside its screen's
// available geometry. A layout whose minimum is larger than the screen gets
// its contents in a scroll area. A message box stays a box of its own size
// whose text wraps: a long text makes it wider (up to the screen), and a
// text that the screen cannot hold scrolls inside it.
void fit_into_screen(QWidget& window);

}  // namespace gorvo::platform
