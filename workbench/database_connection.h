#pragma once
// The main window's parameter database as the user manages it: the
// connection string kept in three settings values (`database`, `provider`,
// `ado_parm`) and shown as a list of parts, the connection editor, "Change
// &Database", "Change Data P&rovider", and the history of databases in
// "gvodbhist.txt" beside the settings file.
//
// A change of database opens the new file (it must exist) and checks it; only
// when both succeed do the settings, the window's fields and the history
// change, the result definitions get completed and the `database_changed`
// hooks run. Otherwise the reason is shown and the previous database is open
// again.
#include <QDialog>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_line/command_line_run.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Tgvo_UIF;

// Fills `uif_hooks.save_connection`, `load_history` and `edit_connection`.
void connect_database_connection();

// Connects "Change  &Database", "Change Data P&rovider" and the history box
// of `uif`, and keeps those three disabled while a run is under way.
void connect_database_controls(Tgvo_UIF& uif);

// The first part that contains "Provider=" (any case), with its ";".
std::string provider_part_of(const std::string& connection);

struct connection_values {
  std::string database;  // the data-source value
  std::string provider;  // the whole provider part
  std::string ado_parm;  // the other parts, in order, each with its ";"
};
connection_values connection_values_of(const std::vector<std::string>& parts);
// Writes the three values when the key `Software\gorvo` exists.
void save_connection(const std::vector<std::string>& parts);

// "gvodbhist.txt" in the folder of the settings file.
std::string history_file();
// Start-up: loads the history, drops the files that are gone, adds the
// current database, saves the file and selects the current database.
void load_history(Tgvo_UIF& uif);

// Connects to `file` with the provider part and further parameters given:
// true on success (see above); false after showing why not.
bool change_database(Tgvo_UIF& uif, const std::string& file, const std::string& provider,
                     const std::string& further);

void Button9Click(Tgvo_UIF& uif);  // "Change  &Database"
void Button7Click(Tgvo_UIF& uif);  // "Change Data P&rovider"
void dbhist_chosen(Tgvo_UIF& uif, int index);
void dbhist_delete(Tgvo_UIF& uif);  // the Delete key

// The connection editor: the connection string with its provider and a
// chooser for the database file; a label says why it is shown. It refuses
// to be confirmed with a provider that is not supported, and offers only the
// one provider that opens something here. Two ways on for a user without a
// database: "open the demo database" (shown when the program finds one) and
// "new database" (a file made from the schema and the reference rows); each
// confirms the editor with that file, and when the data path of the main
// window is no folder, the database's folder becomes the data path.
class Tconnection_editor : public QDialog {
  Q_OBJECT

 public:
  Tconnection_editor(const std::string& current, const std::string& reason, QWidget* parent = nullptr);
  std::string connection() const;
  void done(int result) override;

  QLabel* reason = nullptr;
  QComboBox* provider = nullptr;
  QLineEdit* connection_text = nullptr;
  QPushButton* browse = nullptr;
  QPushButton* demo_button = nullptr;          // "open the demo database"
  QLabel* demo_note = nullptr;                 // where the demo's copy is
  QPushButton* new_database_button = nullptr;  // "new database"

 private:
  void use_database(const std::string& file);
  void open_demo();
  void make_database();
  void provider_from_text();
  void text_from_provider(const QString& part);
  void choose_file();
  bool syncing_ = false;
};

// Runs the editor: whether the user confirmed, and the connection string.
std::pair<bool, std::string> edit_connection(const std::string& current, const std::string& reason);

inline constexpr const char* connection_caption = "database connection";
inline constexpr const char* demo_caption = "open the demo database";
inline constexpr const char* new_database_caption = "new database";

// The demo database to open: the user's copy of the demo's folder in
// ~/gorvo/demo (made once, then reused), never the demo found in place.
// nullopt after showing why not.
std::optional<std::string> writable_demo_database(const std::string& found);
// The folder of that copy, and what the connection window says of it.
std::string demo_copy_folder();
std::string demo_copy_note();
inline constexpr const char* delete_entry_caption = "delete this item from list?";
