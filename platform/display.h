#pragma once
// Whether the windows of this start could be shown, asked before any window
// library is loaded. Qt ends the whole process (an abort) when no platform
// for windows opens: a DISPLAY left from an ssh session that has gone, a
// cron job, a desktop that was logged out, a Wayland session without Qt's
// Wayland plugin. And Qt waits without limit on an X server that accepts a
// connection but never answers (a frozen server, a half-dead forwarding).
// The answer lets a run that needs no window go on without one, and a start
// that needs one end with its reason.
#include <string>

namespace gorvo::platform {

// The X server named by `display` (as DISPLAY names it) answers a
// connection within a few seconds, asked as Qt's platform for X asks it
// (libxcb, loaded at run time: the command-line program links no window
// library). False for an empty name, where libxcb cannot be loaded, for a
// server that refuses or closes the connection and for one that stays silent.
bool x_display_answers(const char* display);

// The Wayland compositor's socket named by `display` (as WAYLAND_DISPLAY
// names it: a path, or a name in XDG_RUNTIME_DIR) accepts a connection.
bool wayland_display_answers(const char* display);

// Qt finds a plugin of its windows platform `name` ("xcb", "wayland", ...):
// in QT_QPA_PLATFORM_PLUGIN_PATH, the "platforms" folders of QT_PLUGIN_PATH
// and of Qt's own plugin folder, or beside this program.
bool platform_plugin_installed(const std::string& name);

// Why the platform Qt would take for this start (the argument after
// "-platform", else QT_QPA_PLATFORM, a list separated by ";" tried in order,
// else X or Wayland as the environment offers them) shows no window: its
// plugin is missing or its display does not answer. "" when it shows
// windows; "no DISPLAY" when neither DISPLAY nor WAYLAND_DISPLAY is set.
// Offscreen and minimal show nothing; a platform without a display to ask
// (eglfs, vnc, ...) shows windows when its plugin is there.
std::string why_no_windows(int argc, char** argv);
bool windows_can_be_shown(int argc, char** argv);

}  // namespace gorvo::platform
