#pragma once
// Corrections of the parameter database from the web site's update page:
// numbered versions of single-column updates, each applied once. The page
// holds them on one line after "### internal_updates":
//   #version: [1.0.0.3] *data <p>[gvopflan][item_ix=12][hi][0.45]</p> *end
// An item is [table][condition][column][value]. Nothing from the page reaches
// the database unchecked: table and columns must exist, the value must be a
// number, NULL or a quoted text, the condition "<column> <op> <literal>"
// joined by "and"; values and literals are bound. Anything else is logged
// "... not successful". A version's items are applied in one transaction:
// when any of them fails, none stays, the version is not recorded and the
// later versions wait, so that the next update tries it again. `vsnr`
// records the last version applied.
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/db.h"

class QListWidget;
class QPushButton;

struct version_unreadable : std::runtime_error {
  using std::runtime_error::runtime_error;  // what() is the version text
};

// The first differing part of the four decides; "" is never new. A part that
// is no whole number throws version_unreadable.
bool is_a_new_version(const std::string& new_version, const std::string& current);

// One item: checks it and runs its update. False (nothing changed) when the
// item is refused or the statement fails.
bool process_dataset(const gorvo::platform::connection& db, const std::string& item);

// Applies every block of the page newer than `vsnr`, in order, and records
// each in turn; stops at the first block that cannot be applied whole.
void run_internal_updates(const gorvo::platform::connection& db, const QStringList& page,
                          const std::function<void(const std::string&)>& log);

class Thint_update_fm : public QDialog {
  Q_OBJECT

 public:
  explicit Thint_update_fm(QWidget* parent = nullptr);

  // "execute internal update": fetch, keep a copy, apply, show "close".
  void execute();

  QListWidget* ListBox1 = nullptr;  // the log
  QPushButton* Button2 = nullptr;   // "close", shown at the end

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool ran_ = false;  // once per opening
};

extern QPointer<Thint_update_fm> hint_update_fm;
// "go for it" of the settings window.
void open_update_window(QWidget* parent);
