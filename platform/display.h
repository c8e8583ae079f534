#pragma once
// Whether the windows of this start could be shown, asked before any window
// library is loaded. Qt ends the whole process (an abort) when its platform
// for windows cannot open the display: a DISPLAY left from an ssh session
// that has gone, a cron job, a desktop that was logged out. The answer lets
// a run that needs no window go on without one, and a start that needs one
// end with its reason.
#include <string>

namespace gorvo::platform {

// The X server named by `display` (as DISPLAY names it) accepts a
// connection, asked as Qt's platform for X asks it (libxcb, loaded at run
// time: the command-line program links no window library). False for an
// empty name and where libxcb cannot be loaded.
bool x_display_answers(const char* display);

// The Wayland compositor's socket named by `display` (as WAYLAND_DISPLAY
// names it: a path, or a name in XDG_RUNTIME_DIR) accepts a connection.
bool wayland_display_answers(const char* display);

// Whether the platform Qt would take for this start (the argument after
// "-platform", else QT_QPA_PLATFORM, a list separated by ";" tried in order,
// else X or Wayland as the environment offers them) shows windows on a
// display that answers. Offscreen and minimal show nothing; a platform
// without a display to ask (eglfs, vnc, ...) counts as showing.
bool windows_can_be_shown(int argc, char** argv);

// "DISPLAY=:99" / "WAYLAND_DISPLAY=wayland-1" (those set, joined by ", "),
// or "no DISPLAY" when neither is set: what a message names.
std::string display_names();

}  // namespace gorvo::platform
