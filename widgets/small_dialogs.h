#pragma once
// Three small dialogs of the windows, created once and reused: the
// confirmation "ATTENTION !", the name of a new folder, and the folder
// chooser of the main window's "?" button. Each is run through the
// platform's dialog host, so unattended runs and tests never wait on them.
#include <QDialog>
#include <string>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

// Confirmation: the caller puts the question into Label1, runs the dialog
// and reads accept_ ("delete" true, "esc" false).
class TAnfrageDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TAnfrageDlg(QWidget* parent = nullptr);

  // Shows `question` modally; returns accept_. Unattended, the answer is
  // "esc": nothing is deleted without a person confirming it.
  bool ask(const std::string& question);

  QLabel* Label1 = nullptr;
  QPushButton* OKBtn = nullptr;      // "delete"
  QPushButton* CancelBtn = nullptr;  // "esc"
  bool accept_ = false;

 protected:
  void showEvent(QShowEvent* event) override;
};

// The name of a new folder; "create" closes the window and the caller reads
// the text of db_name.
class Tfget_db_name : public QDialog {
  Q_OBJECT

 public:
  explicit Tfget_db_name(QWidget* parent = nullptr);

  // Runs the dialog modally and returns the text of db_name.
  std::string ask_name();

  QLineEdit* db_name = nullptr;
  QPushButton* Button1 = nullptr;  // "create"
};

// Folder chooser: the caller sets org_path, runs the dialog and reads
// sel_path. It starts at org_path, else at its nearest existing parent, else
// at the home folder. The path field follows the selection in the list and
// takes a typed path; "new folder" makes a folder in the one shown. "OK"
// gives the folder of the path field (an existing one: anything else is
// refused with a message); "ESC" (or closing the window any other way) gives
// org_path back.
class Tpath_sel : public QDialog {
  Q_OBJECT

 public:
  explicit Tpath_sel(QWidget* parent = nullptr);

  // Sets org_path, runs the dialog modally and returns sel_path.
  std::string choose(const std::string& start);

  // The folder of the path field; org_path while it is empty.
  std::string folder() const;
  // Selects `path` in the list (the path field follows).
  void set_folder(const std::string& path);

  // Where the chooser starts for `path`.
  static std::string start_folder(const std::string& path);

  std::string org_path;
  std::string sel_path;

  QLineEdit* path_text = nullptr;
  QTreeView* DirectoryListBox1 = nullptr;
  QPushButton* new_folder = nullptr;  // "new folder"
  QPushButton* Button1 = nullptr;     // "OK"
  QPushButton* Button2 = nullptr;     // "ESC"

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OKClick();
  void make_new_folder();
  void scroll_to_current();
  QFileSystemModel* model_ = nullptr;
};

// The dialogs of the program; set by their owner, null while there is none.
extern TAnfrageDlg* AnfrageDlg;
extern Tfget_db_name* fget_db_name;
extern Tpath_sel* path_sel;
