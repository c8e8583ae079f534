/*
 * Three small modal dialogs: a confirmation before deleting, a prompt for a folder name and a
 * folder chooser. Each has one method that runs it through platform::exec_dialog and returns the
 * result as a plain value, so callers need not read the controls. The dialogs can be asked again
 * and again; the confirmation and the chooser therefore clear the state of the previous run first.
 */
#include "workbench/small_dialogs.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/dialogs.h"

namespace platform = gorvo::platform;

// The constructors do not set these pointers; assigning them is left to the code that creates the
// dialogs.
TAnfrageDlg* AnfrageDlg = nullptr;
Tfget_db_name* fget_db_name = nullptr;
Tpath_sel* path_sel = nullptr;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- confirmation ---------------------------------------------------------------

TAnfrageDlg::TAnfrageDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("AnfrageDlg");
  setWindowTitle("ATTENTION !");
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  OKBtn = new QPushButton("delete", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("esc", this);
  CancelBtn->setObjectName("CancelBtn");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);

  connect(OKBtn, &QPushButton::clicked, this, [this] {
    accept_ = true;
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    accept_ = false;
    reject();
  });
}

void TAnfrageDlg::showEvent(QShowEvent* event) {
  // Clears the answer to an earlier question, so that it cannot count for this one.
  accept_ = false;
  QDialog::showEvent(event);
}

bool TAnfrageDlg::ask(const std::string& question) {
  Label1->setText(qs(question));
  accept_ = false;
  platform::answer a = platform::exec_dialog(*this, platform::answer::cancel);
  // The answer returned by exec_dialog replaces what the button handlers set, and anything other
  // than ok means no.
  accept_ = a == platform::answer::ok;
  return accept_;
}

// ---- name of a new folder ---------------------------------------------------------

Tfget_db_name::Tfget_db_name(QWidget* parent) : QDialog(parent) {
  setObjectName("fget_db_name");
  setWindowTitle("Enter name of the new folder");
  db_name = new QLineEdit("xxxxx", this);
  db_name->setObjectName("db_name");
  Button1 = new QPushButton("create", this);
  Button1->setObjectName("Button1");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(db_name);
  layout->addWidget(Button1);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

std::string Tfget_db_name::ask_name() {
  platform::exec_dialog(*this, platform::answer::ok);
  return db_name->text().toStdString();
}

// ---- folder chooser ----------------------------------------------------------------

Tpath_sel::Tpath_sel(QWidget* parent) : QDialog(parent) {
  setObjectName("path_sel");
  setWindowTitle("path selection");
  auto* label = new QLabel("choose directory:", this);
  model_ = new QFileSystemModel(this);
  // Limits the tree to folders and drives, without the "." and ".." entries.
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QDir::rootPath());
  DirectoryListBox1 = new QTreeView(this);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  DirectoryListBox1->setModel(model_);
  // Column 0 is the name; the remaining columns, such as size and date, are hidden.
  for (int c = 1; c < model_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
  DirectoryListBox1->header()->hide();
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button2 = new QPushButton("ESC", this);
  Button2->setObjectName("Button2");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(DirectoryListBox1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  layout->addLayout(buttons);
  resize(360, 420);

  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

std::string Tpath_sel::folder() const {
  QModelIndex index = DirectoryListBox1->currentIndex();
  // With nothing selected the start folder is the answer, so pressing OK without a choice changes
  // nothing.
  if (!index.isValid()) return org_path;
  return QDir::toNativeSeparators(model_->filePath(index)).toStdString();
}

void Tpath_sel::set_folder(const std::string& path) {
  QModelIndex index = model_->index(qs(path));
  // A path that the model does not know leaves the selection as it is.
  if (!index.isValid()) return;
  DirectoryListBox1->setCurrentIndex(index);
  DirectoryListBox1->scrollTo(index);
}

void Tpath_sel::showEvent(QShowEvent* event) {
  set_folder(org_path);
  QDialog::showEvent(event);
}

std::string Tpath_sel::choose(const std::string& start) {
  org_path = start;
  // Without this, a start folder that does not exist would leave the folder of the previous call
  // selected, and OK would return that one. With the selection cleared, folder() falls back to
  // org_path.
  DirectoryListBox1->setCurrentIndex(QModelIndex());
  set_folder(org_path);
  platform::answer a = platform::exec_dialog(*this, platform::answer::cancel);
  // Leaving without OK returns the start folder, so a caller sees a cancelled choice as an
  // unchanged path.
  sel_path = a == platform::answer::ok ? folder() : org_path;
  return sel_path;
}
