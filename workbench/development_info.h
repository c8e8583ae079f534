#pragma once
// "INFORMATION about model development" (`frm_devinf`): the program's
// version and a static list of notes on how the model and the workbench
// grew. Opened by a double click on the main window's status bar.
#include <QDialog>
#include <QPointer>

class QListWidget;

class Tfrm_devinf : public QDialog {
  Q_OBJECT

 public:
  explicit Tfrm_devinf(QWidget* parent = nullptr);

  QListWidget* ListBox1 = nullptr;  // the version text first, then the notes
};

// The window, made at its first opening (a child of the main window) and
// kept; null before that.
extern QPointer<Tfrm_devinf> frm_devinf;
void open_development_info();
