/*
 * Asks a question with three answers and shows the progress of a long job. Both windows are made
 * on the first call of their accessor and then reused, so what one showing leaves behind is still
 * there at the next; `ask` and `start` therefore reset it first. A button stores its number in
 * `answer` before the dialog closes, and `ask` reads it afterwards. The progress window is driven
 * by its caller: `start` comes first, then `offer_end` if the job can be stopped, because `start`
 * hides the button again.
 */
#include "results/region_dialogs.h"

#include <QCoreApplication>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/widget_naming.h"

namespace platform = gorvo::platform;

Ty_n_can_dlg* y_n_can_dlg = nullptr;
Tfrm_wait* frm_wait = nullptr;

Ty_n_can_dlg& yes_no_cancel_dialog() {
  if (!y_n_can_dlg) y_n_can_dlg = new Ty_n_can_dlg;
  return *y_n_can_dlg;
}

Tfrm_wait& wait_window() {
  if (!frm_wait) frm_wait = new Tfrm_wait;
  return *frm_wait;
}

Ty_n_can_dlg::Ty_n_can_dlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("y_n_can_dlg"));
  setProperty("gvoClass", QStringLiteral("Ty_n_can_dlg"));
  Label1 = named(new QLabel, "Label1", "TLabel");
  Label1->setWordWrap(true);
  Label1->setMaximumWidth(400);
  Button1 = named(new QPushButton(QStringLiteral("&Yes")), "Button1", "TButton");
  Button2 = named(new QPushButton(QStringLiteral("&No")), "Button2", "TButton");
  Button3 = named(new QPushButton(QStringLiteral("&Cancel")), "Button3", "TButton");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  auto* row = new QHBoxLayout;
  row->addWidget(Button1);
  row->addWidget(Button2);
  row->addWidget(Button3);
  layout->addLayout(row);
  // Yes and No both end in accept(), so `answer` is what tells them apart; it has to be set before
  // the dialog closes.
  auto close_with = [this](int a) {
    answer = a;
    if (a == cancel)
      reject();
    else
      accept();
  };
  connect(Button1, &QPushButton::clicked, this, [close_with] { close_with(yes); });
  connect(Button2, &QPushButton::clicked, this, [close_with] { close_with(no); });
  connect(Button3, &QPushButton::clicked, this, [close_with] { close_with(cancel); });
}

int Ty_n_can_dlg::ask(const std::string& caption, const std::string& text) {
  setWindowTitle(QString::fromStdString(caption));
  Label1->setText(QString::fromStdString(text));
  // The window is reused, and closing it by its frame runs none of the button handlers: without
  // this reset the previous question's answer would be returned.
  answer = cancel;
  const platform::answer a = platform::exec_dialog(*this, platform::answer::cancel);
  if (a != platform::answer::ok) answer = cancel;
  return answer;
}

Tfrm_wait::Tfrm_wait(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frm_wait"));
  setProperty("gvoClass", QStringLiteral("Tfrm_wait"));
  setWindowTitle(QStringLiteral("just a moment"));
  Label1 = named(new QLabel, "Label1", "TLabel");
  ProgressBar1 = named(new QProgressBar, "ProgressBar1", "TProgressBar");
  end_button = named(new QPushButton(QStringLiteral("end")), "end_button", "TButton");
  end_button->hide();
  // Asked between the workers' answers: the objects merged so far stay.
  connect(end_button, &QPushButton::clicked, this, [this] {
    end_asked_ = true;
    // One press is enough; `offer_end` enables the button again for the next run.
    end_button->setEnabled(false);
    Label1->setText(QStringLiteral("ending the run: the objects that ended are kept"));
  });
  // The window keeps its size whatever the text says (a pool names every
  // object it runs), so that "end" stays where the user aims: the text
  // wraps within three lines of the window's width, and the button's place
  // is kept while it is hidden.
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // With the width ignored, a long object name cannot widen the layout.
  Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  Label1->setFixedHeight(3 * Label1->fontMetrics().lineSpacing());
  QSizePolicy keep = end_button->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  end_button->setSizePolicy(keep);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(ProgressBar1);
  layout->addWidget(end_button, 0, Qt::AlignRight);
  setFixedSize(sizeHint().expandedTo(QSize(360, 90)));
}

void Tfrm_wait::offer_end() {
  end_asked_ = false;
  end_button->setEnabled(true);
  end_button->show();
}

void Tfrm_wait::start(const std::string& text, int maximum) {
  end_asked_ = false;
  end_button->hide();
  Label1->setText(QString::fromStdString(text));
  // A QProgressBar with the range 0 to 0 turns into a busy indicator, so a job of 0 steps gets a
  // maximum of 1.
  ProgressBar1->setRange(0, std::max(maximum, 1));
  ProgressBar1->setValue(0);
  show();
  // The caller usually goes straight on to blocking work; without this the window would stay
  // unpainted.
  QCoreApplication::processEvents();
}

void Tfrm_wait::step(int position) { ProgressBar1->setValue(position); }
