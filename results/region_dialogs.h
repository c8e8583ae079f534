#pragma once
// Two small windows of the regional runs: the confirmation with three
// answers (`Ty_n_can_dlg`) and the progress window (`Tfrm_wait`).
#include <QDialog>
#include <QWidget>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

// "&Yes" (6), "&No" (7), "&Cancel" (2); the caller sets the caption and the
// text. Run through the platform's dialog host: unattended, the answer is
// "&Cancel", so nothing is deleted or created without a person.
class Ty_n_can_dlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int yes = 6, no = 7, cancel = 2;

  explicit Ty_n_can_dlg(QWidget* parent = nullptr);
  // Shows the question modally and returns the answer's number.
  int ask(const std::string& caption, const std::string& text);

  QLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;  // "&Yes"
  QPushButton* Button2 = nullptr;  // "&No"
  QPushButton* Button3 = nullptr;  // "&Cancel"
  int answer = cancel;
};

class Tfrm_wait : public QWidget {
  Q_OBJECT

 public:
  explicit Tfrm_wait(QWidget* parent = nullptr);
  // Shows the window with `text` and a bar of `maximum` steps at 0.
  void start(const std::string& text, int maximum);
  void step(int position);
  // A run of many objects on worker processes may be ended from here: the
  // button "end" shows until `start` is called again, and `end_asked` tells
  // whether it was pressed since.
  void offer_end();
  bool end_asked() const { return end_asked_; }

  QLabel* Label1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* end_button = nullptr;

 private:
  bool end_asked_ = false;
};

// The program's windows, made on first use.
extern Ty_n_can_dlg* y_n_can_dlg;
extern Tfrm_wait* frm_wait;
Ty_n_can_dlg& yes_no_cancel_dialog();
Tfrm_wait& wait_window();
