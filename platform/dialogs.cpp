#include "platform/dialogs.h"

#include <cstdio>
#include <stdexcept>

#include "platform/text.h"

namespace gorvo::platform {

namespace {

bool unattended_flag = false;
std::unique_ptr<dialog_host> installed;

// The host of a program without windows: nobody sees a box, each takes its
// default. A dialog window cannot exist there; one reaching this host was
// made by a program that forgot to install its window host.
class unseen_dialogs final : public dialog_host {
 public:
  answer show(const message_box& box) override { return unattended_answer(shown_box_of(box)); }
  answer exec(QDialog&, answer) override {
    throw std::logic_error("a dialog window in a program that installed no window dialogs");
  }
};

}  // namespace

std::string answer_name(answer a) {
  switch (a) {
    case answer::ok: return "OK";
    case answer::cancel: return "Cancel";
    case answer::yes: return "Yes";
    case answer::no: return "No";
    case answer::abort: return "Abort";
    case answer::retry: return "Retry";
    case answer::ignore: return "Ignore";
    case answer::none: break;
  }
  return "none";
}

std::vector<answer> buttons::list() const {
  std::vector<answer> out;
  for (answer a : {answer::ok, answer::yes, answer::no, answer::abort, answer::retry, answer::ignore, answer::cancel})
    if (has(a)) out.push_back(a);
  return out;
}

answer default_of(const message_box& box) {
  if (box.shown.has(box.default_answer)) return box.default_answer;
  std::vector<answer> all = box.shown.list();
  return all.empty() ? answer::ok : all.front();
}

// A box that only informs is logged as its message: an answer after it would
// read as if someone had agreed. Where the answer decides something (a
// question, a dialog), the log says that the default was taken, or which
// answer a test gave.
void log_unseen_box(const shown_box& b, bool scripted) {
  std::string how;
  if (scripted)
    how = " (scripted answer: " + answer_name(b.given) + ")";
  else if (b.is_dialog || b.given != answer::ok)
    how = " (nobody to answer: the default " + answer_name(b.given) + " holds)";
  std::fprintf(stderr, "gorvo %s [%s]: %s%s\n", b.is_dialog ? "dialog" : "message", shown_text(b.caption).c_str(),
               shown_text(b.text).c_str(), how.c_str());
}

shown_box shown_box_of(const message_box& box) {
  return {box.caption, box.text, false, default_of(box), answer::none};
}

answer unattended_answer(shown_box b) {
  b.given = b.default_answer;
  log_unseen_box(b, false);
  return b.given;
}

// ---------------------------------------------------------------- the active host

dialog_host& dialogs() {
  static unseen_dialogs built_in;
  return installed ? *installed : built_in;
}

std::unique_ptr<dialog_host> install_dialogs(std::unique_ptr<dialog_host> host) {
  std::unique_ptr<dialog_host> previous = std::move(installed);
  installed = std::move(host);
  return previous;
}

answer show_message(const message_box& box) { return dialogs().show(box); }

answer show_message(const std::string& caption, const std::string& text, buttons shown, answer default_answer) {
  return dialogs().show(message_box{caption, text, shown, default_answer, icon::none});
}

answer exec_dialog(QDialog& dialog, answer default_answer) { return dialogs().exec(dialog, default_answer); }

bool unattended() { return unattended_flag; }
void set_unattended(bool on) { unattended_flag = on; }

}  // namespace gorvo::platform
