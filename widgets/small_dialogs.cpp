/*
 * Three modal dialogs: a confirmation, the entry of a folder name, and a folder chooser that can
 * use the second to make a folder. Each has a blocking call that runs the dialog through
 * platform::exec_dialog and turns the outcome into a plain value. In the chooser the text field is
 * what counts: a selection in the tree writes its path there, a typed folder moves the selection,
 * and folder() reads the result from the field. org_path, the starting folder, stands in for an
 * empty field and is the result of a cancel.
 */
#include "widgets/small_dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/widget_naming.h"

namespace platform = gorvo::platform;

TAnfrageDlg* AnfrageDlg = nullptr;
Tfget_db_name* fget_db_name = nullptr;
// The three pointers start out null. make_new_folder uses fget_db_name when it is set and
// otherwise makes a dialog of its own.
Tpath_sel* path_sel = nullptr;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- confirmation ---------------------------------------------------------------

TAnfrageDlg::TAnfrageDlg(QWidget* parent) : QDialog(parent) {
  named(this, "AnfrageDlg", "TAnfrageDlg");
  setWindowTitle("ATTENTION !");
  Label1 = named(new QLabel(this), "Label1", "TLabel");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  OKBtn = named(new QPushButton("delete", this), "OKBtn", "TButton");
  OKBtn->setDefault(true);
  CancelBtn = named(new QPushButton("esc", this), "CancelBtn", "TButton");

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
  // Cleared at each showing, so that a yes from an earlier question cannot count for this one.
  accept_ = false;
  QDialog::showEvent(event);
}

bool TAnfrageDlg::ask(const std::string& question) {
  Label1->setText(qs(question));
  accept_ = false;
  platform::answer a = platform::exec_dialog(*this, platform::answer::cancel);
  // The flag is set again from the dialog's answer, since showing the dialog has cleared it; any
  // answer other than ok counts as a no.
  accept_ = a == platform::answer::ok;
  return accept_;
}

// ---- name of a new folder ---------------------------------------------------------

Tfget_db_name::Tfget_db_name(QWidget* parent) : QDialog(parent) {
  named(this, "fget_db_name", "Tfget_db_name");
  setWindowTitle("Enter name of the new folder");
  db_name = named(new QLineEdit("xxxxx", this), "db_name", "TEdit");
  Button1 = named(new QPushButton("create", this), "Button1", "TButton");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(db_name);
  layout->addWidget(Button1);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

std::string Tfget_db_name::ask_name() {
  // The answer is not looked at, so the text of the field is returned however the dialog was
  // closed. make_new_folder runs the dialog itself because it has to tell a cancel apart.
  platform::exec_dialog(*this, platform::answer::ok);
  return db_name->text().toStdString();
}

// ---- folder chooser ----------------------------------------------------------------

Tpath_sel::Tpath_sel(QWidget* parent) : QDialog(parent) {
  named(this, "path_sel", "Tpath_sel");
  setWindowTitle("path selection");
  auto* label = new QLabel("choose directory:", this);
  path_text = named(new QLineEdit(this), "path_text", "TEdit");
  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  // Starts the reading of the file system, which goes on in the background and reports each folder
  // through directoryLoaded.
  model_->setRootPath(QDir::rootPath());
  DirectoryListBox1 = named(new QTreeView(this), "DirectoryListBox1", "TDirectoryListBox");
  DirectoryListBox1->setModel(model_);
  // Only column 0, the name, stays visible; size, type and date are of no use for choosing a
  // folder.
  for (int c = 1; c < model_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
  DirectoryListBox1->header()->hide();
  new_folder = named(new QPushButton("new folder", this), "new_folder", "TButton");
  // Keeps this button from becoming the default when it gets the focus, so OK remains the one that
  // Enter presses.
  new_folder->setAutoDefault(false);
  Button1 = named(new QPushButton("OK", this), "Button1", "TButton");
  Button1->setDefault(true);
  Button2 = named(new QPushButton("ESC", this), "Button2", "TButton");
  Button2->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(path_text);
  layout->addWidget(DirectoryListBox1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new_folder);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  layout->addLayout(buttons);
  resize(480, 460);

  connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // An invalid index, as when choose clears the selection, leaves the text alone. The
            // native separators written here are turned back by folder().
            if (current.isValid()) path_text->setText(QDir::toNativeSeparators(model_->filePath(current)));
          });
  // The list fills in the background: the chosen folder is brought into
  // view once its parents are read.
  connect(model_, &QFileSystemModel::directoryLoaded, this,
          [this] { QTimer::singleShot(0, this, [this] { scroll_to_current(); }); });
  // A typed folder that exists is shown in the list at once.
  connect(path_text, &QLineEdit::editingFinished, this, [this] {
    const std::string typed = folder();
    // Moving the selection rewrites the field with the path as the model spells it. setText does
    // not emit editingFinished, so this does not call itself again.
    if (QFileInfo(qs(typed)).isDir()) set_folder(typed);
  });
  connect(new_folder, &QPushButton::clicked, this, [this] { make_new_folder(); });
  connect(Button1, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Finds the nearest existing folder at or above the path: for "/data/a/b" with only "/data"
// present it tries "/data/a/b", then "/data/a", and returns "/data". An empty or relative path, or
// one with nothing left below the root, gives the home folder.
std::string Tpath_sel::start_folder(const std::string& path) {
  const QString home = QDir::homePath();
  QString p = QDir::cleanPath(qs(platform::normalise_path(path)).trimmed());
  if (p.isEmpty() || !QDir::isAbsolutePath(p)) return home.toStdString();
  // The root is no useful start: the list would show nothing but "/".
  while (p != QDir::rootPath()) {
    if (std::optional<std::string> found = platform::find_existing(p.toStdString()))
      if (QFileInfo(qs(*found)).isDir()) return QDir::cleanPath(qs(*found)).toStdString();
    const QString up = QFileInfo(p).path();
    // A path that is its own parent, such as the top of another drive, would otherwise keep the
    // loop running forever.
    if (up == p) break;
    p = up;
  }
  return home.toStdString();
}

std::string Tpath_sel::folder() const {
  const QString text = path_text->text().trimmed();
  if (text.isEmpty()) return org_path;
  return QDir::cleanPath(qs(platform::normalise_path(text.toStdString()))).toStdString();
}

void Tpath_sel::set_folder(const std::string& path) {
  QModelIndex index = model_->index(qs(path));
  // A path the model does not know changes neither the selection nor the text field.
  if (!index.isValid()) return;
  DirectoryListBox1->setCurrentIndex(index);
  DirectoryListBox1->expand(index);
  DirectoryListBox1->scrollTo(index);
}

void Tpath_sel::showEvent(QShowEvent* event) {
  // Repeats the selection made in choose, so the dialog also starts at org_path when it is shown
  // in another way; text put in the field before the showing is replaced.
  set_folder(start_folder(org_path));
  QDialog::showEvent(event);
  // Scrolled again once the list has its size.
  QTimer::singleShot(0, this, [this] { scroll_to_current(); });
}

void Tpath_sel::scroll_to_current() {
  if (DirectoryListBox1->currentIndex().isValid())
    DirectoryListBox1->scrollTo(DirectoryListBox1->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void Tpath_sel::OKClick() {
  const std::string chosen = folder();
  // A typed path may name nothing or a file; the dialog then stays open with the text kept for
  // correction.
  if (!QFileInfo(qs(chosen)).isDir()) {
    platform::show_message("path selection", "the folder does not exist: " + chosen);
    return;
  }
  accept();
}

void Tpath_sel::make_new_folder() {
  const std::string parent = folder();
  if (!QFileInfo(qs(parent)).isDir()) {
    platform::show_message("path selection", "the folder does not exist: " + parent);
    return;
  }
  // Owns the dialog only when no shared one exists; it has to outlive the reading of the name
  // below, so it is declared outside the if.
  std::unique_ptr<Tfget_db_name> own;
  Tfget_db_name* ask = fget_db_name;
  if (!ask) {
    own = std::make_unique<Tfget_db_name>(this);
    ask = own.get();
  }
  if (platform::exec_dialog(*ask, platform::answer::cancel) != platform::answer::ok) return;
  const QString name = ask->db_name->text().trimmed();
  // Separators and the dot names are refused so that the new folder lies directly in the parent:
  // "a/b" or ".." would lead elsewhere.
  if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\\')) {
    platform::show_message("path selection", "not a folder name: " + name.toStdString());
    return;
  }
  QDir dir(qs(parent));
  if (!dir.exists(name) && !dir.mkdir(name)) {
    platform::show_message("path selection", "the folder could not be made: " + dir.filePath(name).toStdString());
    return;
  }
  set_folder(dir.filePath(name).toStdString());
  // Set after the selection, so the field names the new folder even if the model gave no index for
  // it and the selection stayed where it was.
  path_text->setText(dir.filePath(name));
}

std::string Tpath_sel::choose(const std::string& start) {
  // Must come first: folder() and showEvent both read org_path.
  org_path = start;
  // Dropping the selection makes the next one count as a change even for the same folder as last
  // time; without that, currentChanged would not fire and the cleared field would stay empty.
  DirectoryListBox1->setCurrentIndex(QModelIndex());
  path_text->clear();
  set_folder(start_folder(org_path));
  platform::answer a = platform::exec_dialog(*this, platform::answer::cancel);
  // After a cancel the caller gets its own start path back unaltered, whatever was selected or
  // typed meanwhile.
  sel_path = a == platform::answer::ok ? folder() : org_path;
  return sel_path;
}
