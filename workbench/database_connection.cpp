/*
 * Switches the program to another parameter database and keeps the connection text, the history
 * list and the stored settings in step with it. The file button, the connection editor and the
 * history box all lead into change_database, which opens and checks the file before it alters the
 * fields of the main window and goes back to the previous file when that fails. ListBox1 carries
 * the accepted parts from the display to the settings, so it has to be filled before the save.
 * Hooks in uif_hooks link this to the rest of the program and must be set before the first change.
 * The editor only produces a text and a confirmation; apart from a missing data path, which it
 * fills in itself, applying the result is left to its caller.
 */
#include "workbench/database_connection.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "frame/model_utils.h"
#include "frame/observations.h"
#include "frame/result_registry.h"
#include "frame/run_control.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "run_windows/run_window.h"
#include "simulation/result_variables.h"
#include "command_line/data_folder.h"
#include "workbench/main_window.h"
#include "command_line/new_database.h"
#include "command_line/startup_checks.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

bool contains_nocase(const std::string& text, std::string_view key) {
  return upper_ascii(text).find(upper_ascii(std::string(key))) != std::string::npos;
}

// A run in the run window, or the runs of a pool, which merge into this
// database when they end.
bool a_run_is_on() { return (GVOmain && GVOmain->running) || run_refused_because(); }

// Two names of one database file.
bool same_file(const std::string& a, const std::string& b) {
  // One trailing semicolon is dropped on both sides, so an entry kept as "a.db;" counts as the
  // same file as "a.db".
  auto key = [](const std::string& s) {
    std::string p = platform::normalise_path(s);
    if (!p.empty() && p.back() == ';') p.pop_back();
    return p;
  };
  return key(a) == key(b);
}

// Must run again after each change of the connection fields: shown_parts reads the parts back from
// this list box when the settings are saved.
void show_parts(Tgvo_UIF& uif) {
  uif.ListBox1->clear();
  for (const std::string& part : split_connection(uif.connection_string())) uif.ListBox1->addItem(qs(part));
}

std::vector<std::string> shown_parts(const Tgvo_UIF& uif) {
  std::vector<std::string> parts;
  for (int i = 0; i < uif.ListBox1->count(); ++i) parts.push_back(uif.ListBox1->item(i)->text().toStdString());
  return parts;
}

// Takes the box as it stands, so whatever is missing from the box at a save is gone from the
// history file as well.
std::vector<std::string> history_entries(const Tgvo_UIF& uif) {
  std::vector<std::string> lines;
  for (int i = 0; i < uif.dbhist->count(); ++i) lines.push_back(uif.dbhist->itemText(i).toStdString());
  return lines;
}

// Gives the first entry naming the same file, or -1. Callers use -1 both as "not yet listed" and,
// through select_current, as "nothing selected".
int history_index(const Tgvo_UIF& uif, const std::string& file) {
  for (int i = 0; i < uif.dbhist->count(); ++i)
    if (same_file(uif.dbhist->itemText(i).toStdString(), file)) return i;
  return -1;
}

// The history is a convenience: a file that cannot be written costs the
// user nothing but the list.
bool save_history(const Tgvo_UIF& uif) {
  try {
    platform::write_lines(history_file(), history_entries(uif));
    return true;
  } catch (const platform::file_error& e) {
    std::fprintf(stderr, "gorvo: database history not saved: %s\n", e.what());
    return false;
  }
}

// A missing or unreadable file gives an empty history rather than an error, and blank lines are
// dropped so that they do not become empty entries.
std::vector<std::string> read_history() {
  const std::string file = history_file();
  if (!QFileInfo::exists(qs(file))) return {};
  try {
    std::vector<std::string> lines = platform::read_lines(file);
    std::erase_if(lines, [](const std::string& l) { return l.empty(); });
    return lines;
  } catch (const platform::file_error&) {
    return {};
  }
}

// Puts the box back on the database in db_f_name. Refused and failed changes end here too, because
// the box already shows the user's choice by then. With no matching entry the index is -1 and the
// box shows no selection.
void select_current(Tgvo_UIF& uif) {
  QSignalBlocker quiet(uif.dbhist);
  uif.dbhist->setCurrentIndex(history_index(uif, uif.db_f_name));
}

// Adds the file only when no entry names it already, under whatever spelling, and writes the
// history file only in that case.
void remember(Tgvo_UIF& uif, const std::string& file) {
  if (history_index(uif, file) < 0) {
    QSignalBlocker quiet(uif.dbhist);
    uif.dbhist->addItem(qs(file));
    save_history(uif);
  }
  select_current(uif);
}

// The history box changes the database only through a choice in its list
// and the Delete key: arrows, typing and the wheel would otherwise connect
// to every entry they pass.
class history_box_filter final : public QObject {
 public:
  // The box is the parent and so deletes the filter; nobody has to keep or free the pointer made
  // in connect_database_controls.
  history_box_filter(Tgvo_UIF& uif) : QObject(uif.dbhist), uif_(uif) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning true swallows the event before the box sees it; returning false lets the box
    // handle it as usual.
    if (event->type() == QEvent::Wheel) return true;
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Delete:
        dbhist_delete(uif_);
        return true;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Escape:
      case Qt::Key_F4:
      case Qt::Key_Space:
        return false;  // focus and opening the list
      case Qt::Key_Up:
      case Qt::Key_Down:
        // Plain Up and Down give true and are swallowed; with Alt held the result is false and the
        // key reaches the box.
        return !(key->modifiers() & Qt::AltModifier);  // Alt+Down opens the list
      default:
        return true;
    }
  }

 private:
  Tgvo_UIF& uif_;
};

// Copies a folder with its subfolders; false when anything fails.
bool copy_folder(const QString& from, const QString& to) {
  if (!QDir().mkpath(to)) return false;
  const QDir source(from);
  // Hidden files are not listed by these filters and so are not copied.
  for (const QFileInfo& entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString target = to + "/" + entry.fileName();
    // Folders recurse, files are copied. QFile::copy does not overwrite, so a file already present
    // at the target ends the whole copy with false.
    if (entry.isDir() ? !copy_folder(entry.absoluteFilePath(), target)
                      : !QFile::copy(entry.absoluteFilePath(), target))
      return false;
    // Files of an installed data folder are read-only; their copies are the user's.
    if (!entry.isDir())
      QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
  }
  return true;
}

}  // namespace

// ---- connection string ---------------------------------------------------------

std::string provider_part_of(const std::string& connection) {
  // The first matching part wins and is returned whole, "Provider=" included; an empty string
  // means that the text names no provider.
  for (const std::string& part : split_connection(connection))
    if (contains_nocase(part, "Provider=")) return part;
  return {};
}

// Sorts the parts into the three stored values. The database is stored as a bare path, while
// provider and ado_parm keep their parts as they are. Of several "Data Source=" or "Provider="
// parts the last one counts.
connection_values connection_values_of(const std::vector<std::string>& parts) {
  connection_values v;
  for (const std::string& part : parts) {
    if (contains_nocase(part, "Data Source=")) {
      // Cuts at the first "=", so a path may contain that sign itself: "Data Source=/data/a=b.db;"
      // gives "/data/a=b.db".
      std::string value = part.substr(part.find('=') + 1);
      if (!value.empty() && value.back() == ';') value.pop_back();
      v.database = value;
    } else if (contains_nocase(part, "Provider=")) {
      v.provider = part;
    } else {
      // Joined without a separator; the parts have to bring their own semicolons.
      v.ado_parm += part;
    }
  }
  return v;
}

void save_connection(const std::vector<std::string>& parts) {
  // Writes nothing when the program's settings key does not exist yet; saving a connection is not
  // what creates it.
  if (!settings::key_exists(settings::gorvo_key)) return;
  const connection_values v = connection_values_of(parts);
  // The three values belong together, so they are written as one batch that is committed after the
  // last of them.
  settings::batch together;
  settings::write_string(settings::gorvo_key, "database", v.database);
  settings::write_string(settings::gorvo_key, "provider", v.provider);
  settings::write_string(settings::gorvo_key, "ado_parm", v.ado_parm);
  together.commit();
}

// ---- history ---------------------------------------------------------------------

std::string history_file() {
  // The history lies in the folder of the settings file and moves with it.
  return QFileInfo(qs(settings::file_path())).absolutePath().toStdString() + "/gvodbhist.txt";
}

// Fills the box from the history file, leaving out entries whose file is not there at the moment.
// The save that follows drops them from the history file too. The current database is added even
// when its file was not in the list, so that select_current has an entry to find.
void load_history(Tgvo_UIF& uif) {
  QSignalBlocker quiet(uif.dbhist);
  uif.dbhist->clear();
  for (const std::string& entry : read_history())
    if (QFileInfo(qs(platform::normalise_path(entry))).isFile()) uif.dbhist->addItem(qs(entry));
  QCoreApplication::processEvents();
  std::string current = uif.db_f_name;
  if (!current.empty() && current.back() == ';') current.pop_back();
  if (history_index(uif, current) < 0) uif.dbhist->addItem(qs(current));
  save_history(uif);
  select_current(uif);
}

// ---- changes -----------------------------------------------------------------------

bool change_database(Tgvo_UIF& uif, const std::string& file, const std::string& provider,
                     const std::string& further) {
  // A semicolon ends a part of the connection string, so a path containing one could not be read
  // back from it. This and the provider are checked before the open connection is touched.
  if (file.find(';') != std::string::npos) {
    platform::show_message(connection_caption, semicolon_text);
    return false;
  }
  if (!provider_supported(provider)) {
    platform::show_message(connection_caption, unsupported_provider_text(provider));
    return false;
  }
  platform::connection db = platform::main_db();
  // Taken before the open, which replaces the path; it is the only way back if the new file turns
  // out to be unusable.
  const std::string previous = db.path();
  try {
    db.open(platform::normalise_path(file), platform::open_mode::existing);
    // The check and the registration of the results stand inside the try block, so a database that
    // opens but fails in either is given up like one that does not open.
    if (uif_hooks.check_database) uif_hooks.check_database(uif);
    register_results();
  } catch (const platform::db_error& e) {
    platform::show_message(connection_caption, e.what());
    if (!previous.empty()) {
      try {
        db.open(previous, platform::open_mode::existing);
      } catch (const platform::db_error& again) {
        platform::show_message(connection_caption, again.what());
      }
      // Reopening replaced the connection under the windows' models.
      for (const auto& changed : uif_hooks.database_changed) changed(uif);
    }
    // The fields still hold the old file here, so this turns the box back to it.
    select_current(uif);
    return false;
  }
  // From here on the change is accepted. The fields come first, then the list box, then the save
  // hook that reads the list box, then the history. The database_changed listeners come last, so
  // that they find the new state complete.
  uif.db_f_name = file;
  uif.ps = provider;
  uif.rs = further;
  show_parts(uif);
  if (uif_hooks.save_connection) uif_hooks.save_connection(uif);
  remember(uif, file);
  for (const auto& changed : uif_hooks.database_changed) changed(uif);
  return true;
}

void Button9Click(Tgvo_UIF& uif) {
  // The buttons are disabled by a timer, up to a fifth of a second after a run has begun, so a
  // click can still arrive during a run and is stopped here.
  if (a_run_is_on()) return;
  platform::file_choice choice;
  choice.caption = "parameter database";
  choice.directory = QFileInfo(qs(platform::normalise_path(uif.db_f_name))).absolutePath().toStdString();
  choice.default_name = "gvoprm.db";
  choice.filter = "parameter database (*.db)";
  std::optional<std::string> file = platform::choose_open_file(choice);
  if (!file) return;
  // Only the file changes; the provider and the further parts of the present connection are kept.
  change_database(uif, *file, uif.ps, uif.rs);
}

void Button7Click(Tgvo_UIF& uif) {
  if (a_run_is_on()) return;
  // A hook may stand in for the dialog; without one the editor is called directly.
  auto editor = uif_hooks.edit_connection ? uif_hooks.edit_connection : edit_connection;
  auto [confirmed, text] = editor(uif.connection_string(), {});
  if (!confirmed) return;
  std::string provider, further;
  // Splits the confirmed text into what change_database takes. "Provider=QSQLITE;Data
  // Source=a.db;X=1;" gives the provider "Provider=QSQLITE;" and the further part "X=1;", while
  // the file comes from data_source_of. A second provider part would end up among the further
  // parts.
  for (const std::string& part : split_connection(text)) {
    if (contains_nocase(part, "Data Source=")) continue;
    if (contains_nocase(part, "Provider=") && provider.empty())
      provider = part;
    else
      further += part;
  }
  change_database(uif, data_source_of(text), provider, further);
}

// The box has already moved to the chosen entry when this is called, so a choice that is not
// carried out must be undone with select_current.
void dbhist_chosen(Tgvo_UIF& uif, int index) {
  if (index < 0 || a_run_is_on()) {
    select_current(uif);
    return;
  }
  const std::string entry = uif.dbhist->itemText(index).toStdString();
  change_database(uif, entry, uif.ps, uif.rs);
}

// Removes the selected entry from the history after a question that defaults to no. The database
// file itself is not touched.
void dbhist_delete(Tgvo_UIF& uif) {
  const int index = uif.dbhist->currentIndex();
  if (index < 0 || a_run_is_on()) return;
  const std::string entry = uif.dbhist->itemText(index).toStdString();
  if (platform::show_message(delete_entry_caption, entry, platform::answer::yes | platform::answer::no,
                             platform::answer::no) != platform::answer::yes)
    return;
  {
    QSignalBlocker quiet(uif.dbhist);
    uif.dbhist->removeItem(index);
    // After a successful save the box is filled again from the file, so both hold the same list.
    // When the save fails, the entry is gone from the box only.
    if (save_history(uif)) {
      uif.dbhist->clear();
      for (const std::string& line : read_history()) uif.dbhist->addItem(qs(line));
    }
  }
  // Removing the entry of the open database moves on to the first one left. If that one cannot be
  // opened, the old database stays and the box shows no selection, since its entry is gone. With
  // no entry left the open database simply stays.
  if (same_file(entry, uif.db_f_name) && uif.dbhist->count() > 0)
    change_database(uif, uif.dbhist->itemText(0).toStdString(), uif.ps, uif.rs);
  else
    select_current(uif);
}

void connect_database_controls(Tgvo_UIF& uif) {
  uif.set_button_action("Button9", [&uif] { Button9Click(uif); });
  uif.set_button_action("Button7", [&uif] { Button7Click(uif); });
  uif.dbhist->setEnabled(true);
  QObject::connect(uif.dbhist, &QComboBox::activated, &uif, [&uif](int index) { dbhist_chosen(uif, index); });
  uif.dbhist->installEventFilter(new history_box_filter(uif));
  // The run window says nothing when a run begins or ends; a look a few
  // times a second is enough for three controls.
  auto* watch = new QTimer(&uif);
  // The timer is a child of the main window and the window is also the context of the connection,
  // so the captured reference is not used after the window has been destroyed.
  QObject::connect(watch, &QTimer::timeout, &uif, [&uif] {
    const bool free = !a_run_is_on();
    for (QWidget* w : std::initializer_list<QWidget*>{uif.Button9, uif.Button7, uif.dbhist}) w->setEnabled(free);
  });
  watch->start(200);
}

// Sets the check that change_database runs on each newly opened file, then the connection hooks as
// well, so a caller needs only this one function.
void connect_startup_checks() {
  uif_hooks.check_database = [](Tgvo_UIF&) { check_database(); };
  uif_hooks.observations_done = [] { observations_program_end(); };
  connect_database_connection();
}

void connect_database_connection() {
  // Saves the parts shown in ListBox1, not the fields of the window; show_parts must have run
  // before.
  uif_hooks.save_connection = [](Tgvo_UIF& uif) { save_connection(shown_parts(uif)); };
  uif_hooks.load_history = [](Tgvo_UIF& uif) { load_history(uif); };
  uif_hooks.edit_connection = edit_connection;
}

// ---- the editor ----------------------------------------------------------------------

Tconnection_editor::Tconnection_editor(const std::string& current, const std::string& why, QWidget* parent)
    : QDialog(parent) {
  setObjectName("connection_editor");
  setProperty("gvoClass", "Tconnection_editor");
  setWindowTitle(connection_caption);

  reason = new QLabel(qs(why), this);
  reason->setObjectName("reason");
  reason->setWordWrap(true);
  reason->setVisible(!why.empty());

  provider = new QComboBox(this);
  provider->setObjectName("provider");
  provider->setProperty("gvoClass", "TComboBox");
  provider->setEditable(true);
  // The old provider name is still read from stored settings, but it opens
  // nothing that QSQLITE does not: only that one is offered.
  provider->addItems({"Provider=QSQLITE;"});
  provider->setToolTip("the database is a SQLite file");

  connection_text = new QLineEdit(qs(current), this);
  connection_text->setObjectName("connection_text");
  connection_text->setProperty("gvoClass", "TEdit");
  connection_text->setMinimumWidth(480);
  browse = new QPushButton("...", this);
  browse->setObjectName("browse");
  browse->setProperty("gvoClass", "TButton");
  browse->setToolTip("choose the database file");

  auto* text_row = new QHBoxLayout;
  text_row->addWidget(connection_text, 1);
  text_row->addWidget(browse);
  auto* text_label = new QLabel("&connection string:", this);
  text_label->setBuddy(connection_text);
  auto* form = new QFormLayout;
  form->addRow("&provider:", provider);
  form->addRow(text_label, text_row);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

  demo_button = new QPushButton(demo_caption, this);
  demo_button->setObjectName("demo_button");
  demo_button->setProperty("gvoClass", "TButton");
  demo_button->setVisible(demo_database().has_value());
  demo_note = new QLabel(qs(demo_copy_note()), this);
  demo_note->setObjectName("demo_note");
  demo_note->setProperty("gvoClass", "TLabel");
  // isVisibleTo asks whether the button would show once the dialog does; isVisible would be false
  // here, as the dialog is not on screen yet.
  demo_note->setVisible(demo_button->isVisibleTo(this));
  new_database_button = new QPushButton(new_database_caption, this);
  new_database_button->setObjectName("new_database_button");
  new_database_button->setProperty("gvoClass", "TButton");
  new_database_button->setToolTip("a new file with the crops, materials and result definitions, and no plots");
  auto* ways = new QHBoxLayout;
  ways->addWidget(demo_button);
  ways->addWidget(new_database_button);
  ways->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(reason);
  layout->addLayout(form);
  layout->addLayout(ways);
  layout->addWidget(demo_note);
  layout->addStretch(1);
  layout->addWidget(box);

  // Adding the item has already put the offered provider into the box. This replaces it with the
  // one in the text, or with nothing if the text names none, and comes before the signals are
  // connected so that the preset cannot get into the text.
  provider_from_text();
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, [this] { choose_file(); });
  connect(demo_button, &QPushButton::clicked, this, [this] { open_demo(); });
  connect(new_database_button, &QPushButton::clicked, this, [this] { make_database(); });
  connect(connection_text, &QLineEdit::textChanged, this, [this] { provider_from_text(); });
  connect(provider, &QComboBox::currentTextChanged, this, [this](const QString& p) { text_from_provider(p); });
}

std::string Tconnection_editor::connection() const { return connection_text->text().toStdString(); }

// OK and the accept call in use_database both come through here. Returning without calling the
// base class keeps the dialog open, so that the provider can be corrected; cancelling is not
// checked.
void Tconnection_editor::done(int result) {
  if (result == QDialog::Accepted) {
    const std::string part = provider_part_of(connection());
    if (!provider_supported(part)) {
      platform::show_message(connection_caption, unsupported_provider_text(part));
      return;  // stays open
    }
  }
  QDialog::done(result);
}

// The two fields update each other, and syncing_ stops the echo. Without it, typing "Provider=X"
// in the box would put "Provider=X;" into the text, which would write the semicolon back into the
// box under the user's cursor.
void Tconnection_editor::provider_from_text() {
  if (syncing_) return;
  syncing_ = true;
  provider->setEditText(qs(provider_part_of(connection())));
  syncing_ = false;
}

// Carries the provider box into the connection text: an existing provider part is replaced where
// it stands, or removed when the box is empty, and a new one goes to the front. With
// "Provider=QSQLITE" in the box, "Data Source=a.db;" becomes "Provider=QSQLITE;Data Source=a.db;".
void Tconnection_editor::text_from_provider(const QString& chosen) {
  if (syncing_) return;
  syncing_ = true;
  std::string part = chosen.trimmed().toStdString();
  if (!part.empty() && part.back() != ';') part += ';';
  std::vector<std::string> parts = split_connection(connection());
  auto old = std::find_if(parts.begin(), parts.end(),
                          [](const std::string& p) { return contains_nocase(p, "Provider="); });
  if (old != parts.end()) {
    if (part.empty())
      parts.erase(old);
    else
      *old = part;
  } else if (!part.empty()) {
    parts.insert(parts.begin(), part);
  }
  std::string text;
  for (const std::string& p : parts) text += p;
  connection_text->setText(qs(text));
  syncing_ = false;
}

// Puts the chosen file into the connection text and leaves the other parts alone. Nothing is
// opened until the dialog has been confirmed and the caller applies the text.
void Tconnection_editor::choose_file() {
  platform::file_choice choice;
  choice.caption = "parameter database";
  choice.default_name = "gvoprm.db";
  choice.filter = "parameter database (*.db)";
  const std::string current = data_source_of(connection());
  if (!current.empty())
    choice.directory = QFileInfo(qs(platform::normalise_path(current))).absolutePath().toStdString();
  std::optional<std::string> file = platform::choose_open_file(choice);
  if (!file) return;
  if (file->find(';') != std::string::npos) {
    platform::show_message(connection_caption, semicolon_text);
    return;
  }
  std::string conn = connection();
  // The position found in the upper-cased copy is used in the original text, which holds only as
  // long as upper_ascii keeps the length.
  const size_t at = upper_ascii(conn).find("DATA SOURCE=");
  if (at == std::string::npos) {
    if (!conn.empty() && conn.back() != ';') conn += ';';
    connection_text->setText(qs(conn + "Data Source=" + *file + ";"));
    return;
  }
  // In "Provider=QSQLITE;Data Source=a.db;X=1;" the key starts at 17, the path at 29 and its
  // semicolon is at 33, so exactly the four characters of "a.db" are replaced. Without a closing
  // semicolon the replacement runs to the end of the text.
  const size_t from = at + std::string("Data Source=").size();
  const size_t to = conn.find(';', from);
  conn.replace(from, to == std::string::npos ? std::string::npos : to - from, *file);
  connection_text->setText(qs(conn));
}

// Ends the dialog with this file as the answer; the demo and the new database come here, so
// neither needs a press of OK.
void Tconnection_editor::use_database(const std::string& file) {
  if (file.find(';') != std::string::npos) {
    platform::show_message(connection_caption, semicolon_text);
    return;
  }
  // Replaces the whole text, so further parts typed before are dropped.
  connection_text->setText(qs("Provider=QSQLITE;Data Source=" + file + ";"));
  // Runs need a data path; a user on the first road has none yet.
  if (gvo_UIF) {
    const std::string path = gvo_UIF->data_path();
    const std::optional<std::string> found =
        path.empty() ? std::nullopt : platform::find_existing(platform::normalise_path(path));
    // A data path that leads to an existing folder is left as it is. Otherwise the folder of the
    // database is set in the window at once and stored for both path settings; a failed save is
    // only reported on stderr and does not stop the dialog from closing.
    if (!found || !QFileInfo(qs(*found)).isDir()) {
      const std::string folder = QFileInfo(qs(file)).absolutePath().toStdString() + "/";
      gvo_UIF->set_data_path(folder);
      try {
        settings::write_string(settings::gorvo_key, "dpath", folder);
        settings::write_string(settings::gorvo_key, "rpath", folder);
      } catch (const settings::settings_error& e) {
        std::fprintf(stderr, "gorvo: settings not saved: %s\n", e.what());
      }
    }
  }
  accept();
}

void Tconnection_editor::open_demo() {
  const std::optional<std::string> found = demo_database();
  if (!found) return;
  // Without a copy there is no file to use, and the dialog stays open for another choice.
  if (std::optional<std::string> file = writable_demo_database(*found)) use_database(*file);
}

void Tconnection_editor::make_database() {
  platform::file_choice choice;
  choice.caption = new_database_caption;
  choice.directory = platform::expand_home("~");
  choice.default_name = "gvoprm.db";
  choice.filter = "parameter database (*.db)";
  std::optional<std::string> file = platform::choose_save_file(choice);
  if (!file) return;
  // The returned text is the reason for a failure; no value means that the database has been made.
  if (std::optional<std::string> problem = make_new_database(*file)) {
    platform::show_message(new_database_caption, *problem);
    return;
  }
  use_database(*file);
}

std::string demo_copy_folder() { return platform::expand_home("~/gorvo/demo"); }

std::string demo_copy_note() {
  const std::string copy = demo_copy_folder();
  const std::optional<std::string> found = demo_database();
  // Looks for the same file name in the same folder as writable_demo_database, so both must change
  // together or the note would announce the wrong thing.
  const bool made = found && QFileInfo(qs(copy) + "/" + QFileInfo(qs(*found)).fileName()).isFile();
  return made ? "the demo opens your own copy of it in " + copy
              : "the demo is copied once into " + copy + ", and that copy opens";
}

std::optional<std::string> writable_demo_database(const std::string& found) {
  // The user's runs change what they open: never the demo the program
  // brings, whose numbers the README describes.
  const QFileInfo db(qs(found));
  const QString copy = qs(demo_copy_folder());
  const QString copied_db = copy + "/" + db.fileName();
  // An existing copy is opened as it is and not refreshed, which keeps what the user has changed
  // in it.
  if (QFileInfo(copied_db).isFile()) return copied_db.toStdString();
  // Copies the whole folder in which the demo database lies, with its subfolders, not just the
  // database file.
  if (!copy_folder(db.absolutePath(), copy)) {
    platform::show_message(demo_caption, "the demo cannot be copied to " + copy.toStdString());
    return std::nullopt;
  }
  return copied_db.toStdString();
}

// Runs the editor and returns its text in either case, so the caller must look at the flag first;
// after a cancel the text may hold half-made edits.
std::pair<bool, std::string> edit_connection(const std::string& current, const std::string& why) {
  Tconnection_editor editor(current, why, gvo_UIF);
  bool confirmed = platform::exec_dialog(editor, platform::answer::cancel) == platform::answer::ok;
  // An answer that went past the OK button (scripts) meets the same rule.
  if (confirmed && !provider_supported(provider_part_of(editor.connection()))) confirmed = false;
  return {confirmed, editor.connection()};
}
