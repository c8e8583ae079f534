// Message boxes and modal dialogs through one door. The program installs a
// host: the Qt host shows real windows; the scripted host (tests, unattended
// runs) shows nothing, logs caption and text to stderr and answers each box
// with the next queued answer or else its default, so nothing ever waits.
// The door itself needs no window library: until a host is installed (the
// command-line program installs none) every box is logged and takes its
// default. The Qt and scripted hosts live with the windows
// (platform/window_dialogs.cpp).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;

namespace gorvo::platform {

enum class answer { none, ok, cancel, yes, no, abort, retry, ignore };

std::string answer_name(answer a);  // "OK", "Cancel", "Yes", ...

// A set of buttons: answer::yes | answer::no.
class buttons {
 public:
  constexpr buttons(answer a) : bits_(bit(a)) {}
  constexpr buttons operator|(buttons o) const { return buttons(bits_ | o.bits_, 0); }
  constexpr bool has(answer a) const { return a != answer::none && (bits_ & bit(a)) != 0; }
  // In the order ok, yes, no, abort, retry, ignore, cancel.
  std::vector<answer> list() const;

 private:
  constexpr buttons(unsigned bits, int) : bits_(bits) {}
  static constexpr unsigned bit(answer a) { return a == answer::none ? 0u : 1u << static_cast<unsigned>(a); }
  unsigned bits_;
};
constexpr buttons operator|(answer a, answer b) { return buttons(a) | buttons(b); }

enum class icon { none, information, warning, critical, question };

struct message_box {
  std::string caption;
  std::string text;
  buttons shown = answer::ok;
  answer default_answer = answer::none;  // none: the first of `shown` in list() order
  icon kind = icon::none;
};

answer default_of(const message_box& box);

// One box or dialog as the scripted host met it.
struct shown_box {
  std::string caption;
  std::string text;         // the message; for a dialog, its class name
  bool is_dialog = false;   // a modal dialog window rather than a message box
  answer default_answer = answer::none;
  answer given = answer::none;
};

class dialog_host {
 public:
  virtual ~dialog_host() = default;
  virtual answer show(const message_box& box) = 0;
  // Runs a modal dialog; answers ok when it was accepted, cancel otherwise.
  virtual answer exec(QDialog& dialog, answer default_answer) = 0;
};

// Real windows. Without a QApplication, or when unattended() is set, it behaves
// like the built-in host: logged, default answer.
class qt_dialogs final : public dialog_host {
 public:
  answer show(const message_box& box) override;
  answer exec(QDialog& dialog, answer default_answer) override;
};

class scripted_dialogs final : public dialog_host {
 public:
  // Called with the box (and the dialog window, or nullptr for a message box);
  // it may fill or click the dialog's widgets. Its answer is the box's answer;
  // a dialog that the action already closed answers by how it was closed.
  using action = std::function<answer(const shown_box&, QDialog*)>;

  void answer_next(answer a);  // "answer the next box with OK"
  void answer_next(action act);
  size_t pending() const { return queue_.size(); }

  const std::vector<shown_box>& log() const { return log_; }
  void clear_log() { log_.clear(); }
  void set_echo(bool on) { echo_ = on; }  // log to stderr (on by default)

  answer show(const message_box& box) override;
  answer exec(QDialog& dialog, answer default_answer) override;

 private:
  answer next(shown_box& box, QDialog* dialog);
  std::deque<action> queue_;
  std::vector<shown_box> log_;
  bool echo_ = true;
};

// What the hosts say of a box nobody saw: caption and text on stderr, and the
// answer where it decides something (`scripted`: a test gave it).
void log_unseen_box(const shown_box& box, bool scripted);
shown_box shown_box_of(const message_box& box);
// The box logged with its default answer taken.
answer unattended_answer(shown_box box);

// The active host; the built-in one (every box logged, its default taken)
// until another is installed; a program with windows installs qt_dialogs.
// Returns the host it replaces (nullptr for the built-in one), so that a
// test can put it back.
dialog_host& dialogs();
std::unique_ptr<dialog_host> install_dialogs(std::unique_ptr<dialog_host> host);

answer show_message(const message_box& box);
answer show_message(const std::string& caption, const std::string& text, buttons shown = answer::ok,
                    answer default_answer = answer::none);
answer exec_dialog(QDialog& dialog, answer default_answer = answer::ok);

// Set for runs that must not wait for anyone (GO on the command line, tests).
bool unattended();
void set_unattended(bool on);

}  // namespace gorvo::platform
