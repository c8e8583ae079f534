/*
 * Shows messages and holds the abort flag, which the day loop reads through a callback in
 * up_calls. The modal path raises the flag, the informing one puts the earlier value back, and the
 * modeless one leaves it alone.
 */
#include "frame/message_dialog.h"

#include <cstdio>

#include "frame/fatal_error.h"
#include "frame/run_control.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "platform/dialogs.h"
#include "platform/text.h"

bool abbruch = false;

void message_dialog_connect() {
  // The lambda reads the global at each call, so connecting again changes nothing.
  up_calls.dialog_abort_set = [] { return abbruch; };
}

void ok_dialog_show(const std::string& caption, const std::string& text) {
  // Connected before showing, so the confirmation reaches the poll even if nothing connected it
  // earlier.
  message_dialog_connect();
  gorvo::platform::show_message(caption, text, gorvo::platform::answer::ok);
  abbruch = true;
}

void ok_dialog_show_modeless(const std::string& caption, const std::string& text) {
  if (up_calls.show_modeless) {
    up_calls.show_modeless(caption, text);
  } else {
    std::fprintf(stderr, "%s: %s\n", gorvo::platform::shown_text(caption).c_str(),
                 gorvo::platform::shown_text(text).c_str());
    std::fflush(stderr);
  }
}

void ok_dialog_inform(const std::string& caption, const std::string& text) {
  // Restores rather than clears: a severe message confirmed earlier in the
  // run must still end it.
  bool before = abbruch;
  ok_dialog_show(caption, text);
  abbruch = before;
}

void end_action_flags() {
  abbruch = false;
  subtext.clear();
  run_abort = false;
}

void reset_dialog_for_job() {
  end_action_flags();
  message_dialog_connect();
}
