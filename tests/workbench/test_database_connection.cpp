// The main window's database as the user manages it: the stored connection,
// the connection editor, "Change  &Database", "Change Data P&rovider", the
// history box, and the main window's rules for its buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

#include "frame/observations.h"
#include "platform/db.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "run_windows/run_window.h"
#include "tests/support/program_prefix.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "workbench/database_connection.h"
#include "workbench/main_window.h"
#include "command_line/startup_checks.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;
using gorvo::test::TestEnv;

namespace {

const auto gorvo_key = settings::gorvo_key;
QString qs(const std::string& s) { return QString::fromStdString(s); }

// A file that cannot be opened reads as an empty string, the same as an empty file, so a
// comparison of two results proves something just where the file is known to exist.
std::string read_bytes(const std::string& path) {
  QFile f(qs(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

bool exists(const std::string& path) { return QFile::exists(qs(path)); }

// Process events until `done` holds (a few seconds at most).
bool wait_for(const std::function<bool()>& done) {
  // The events have to be processed here because the test occupies the thread that would otherwise
  // deliver them; a plain sleep would leave the window's state as it was. The limit is 5000 ms,
  // with a 10 ms pause between tries.
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  // The condition is asked once more after the loop, so a change made by the last round of events
  // still counts even when the time has run out.
  return done();
}

// How a start-up ends the program; status -1 when it does not.
platform::program_end start_ending(const std::vector<std::string>& params) {
  // The window lives just for this call: it is destroyed before the caller looks at the returned
  // status and text, which are a copy of what form_init threw.
  Tgvo_UIF uif;
  try {
    uif.form_init(params);
  } catch (const platform::program_end& e) {
    return e;
  }
  return platform::program_end(-1, "the start did not end the program");
}

// Sends the key straight to the widget, so neither keyboard focus nor a shown window is needed.
// The release follows the press, as with a real key.
void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent down(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(w, &up);
}

// Gives each test a database, stored settings that point to it and an idle run window. A test
// creates its own Tgvo_UIF and calls form_init, queues answers for the boxes to come, and then
// compares the open database, the settings, the history and the counter of database_changed calls.
class DatabaseConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    // uif_hooks outlives a single test, so its state is kept before anything is added. TearDown
    // puts it back; otherwise the callback below, which holds this fixture's address, would still
    // be called after the fixture is gone.
    saved_hooks_ = uif_hooks;
    connect_startup_checks();
    uif_hooks.database_changed.push_back([this](Tgvo_UIF& uif) {
      ++changed;
      changed_to = uif.db_f_name;
    });
    GVOmain = &run_window;
    // With a database and a data path stored, form_init({}) opens the test database without a
    // question. Tests of the first start delete "database" again before they create the window.
    settings::write_string(gorvo_key, "database", env.db_path());
    settings::write_string(gorvo_key, "dpath", env.data_path());
  }
  void TearDown() override {
    GVOmain = nullptr;
    observations_program_end();
    uif_hooks = saved_hooks_;
  }

  // A copy of the test database with `sql` run on it.
  std::string copy_db(const std::string& name, const std::string& sql = {}) {
    // QFile::copy does not overwrite, so a name can be used once within a test. The copy is taken
    // from the file on disk before the test changes it.
    const std::string copy = env.dir() + name;
    EXPECT_TRUE(QFile::copy(qs(env.db_path()), qs(copy))) << copy;
    if (!sql.empty()) {
      // A connection with its own name leaves platform::main_db() alone, so a copy can also be
      // prepared while a window has its database open. It is closed before the path is handed out.
      platform::connection c("copy");
      c.open(copy);
      c.exec_script(sql);
      c.close();
    }
    return copy;
  }

  // The next file dialog picks `path` (or is cancelled when it is empty).
  void pick_file(const std::string& path) {
    // The path is captured by value because the answer runs later, when the dialog opens and this
    // call has long returned. Call this before the click that opens the dialog, and just when the
    // next box is a file dialog, since the answer casts it to one.
    env.dialogs().answer_next([path](const platform::shown_box&, QDialog* d) {
      if (path.empty()) return platform::answer::cancel;
      platform::select_file(*qobject_cast<QFileDialog*>(d), path);
      return platform::answer::ok;
    });
  }

  std::vector<std::string> history(const Tgvo_UIF& uif) {
    std::vector<std::string> out;
    for (int i = 0; i < uif.dbhist->count(); ++i) out.push_back(uif.dbhist->itemText(i).toStdString());
    return out;
  }
  std::vector<std::string> history_file_lines() {
    // A history file that does not exist yet counts as an empty list, so tests can compare before
    // and after without creating it.
    return exists(history_file()) ? platform::read_lines(history_file()) : std::vector<std::string>{};
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    // The log holds file dialogs as well as messages, in the order shown. A refused file choice
    // therefore leaves two entries, with the message last.
    for (const auto& b : env.dialogs().log()) out.push_back(b.text);
    return out;
  }
  std::vector<std::string> stored() {
    // The order is database, provider, further parameters; tests rely on it when they take
    // stored()[0] as the database path.
    return {settings::read_string(gorvo_key, "database"), settings::read_string(gorvo_key, "provider"),
            settings::read_string(gorvo_key, "ado_parm")};
  }

  // Declared first, so it is constructed before the run window and destroyed after it.
  TestEnv env;
  TGVOmain run_window;
  int changed = 0;
  std::string changed_to;

 private:
  main_window_hooks saved_hooks_;
};

TEST(ConnectionParts, StoredValuesOfThePartList) {
  TestEnv env;
  // The key "data source" is in lower case here and in mixed case below; both are recognised. The
  // database value is stored without its name and semicolon, while the provider and the remaining
  // parts keep their whole text, as in "Mode=Share;".
  const std::string conn = "Provider=QSQLITE;data source=/d/p.db;Mode=Share;";
  save_connection(split_connection(conn));  // no key: nothing written
  EXPECT_FALSE(settings::key_exists(gorvo_key));
  // The settings key must exist before save_connection writes to it. The same call without the
  // key, just above, has to leave no trace.
  settings::create_key(gorvo_key);
  save_connection(split_connection(conn));
  EXPECT_EQ(settings::read_string(gorvo_key, "database"), "/d/p.db");
  EXPECT_EQ(settings::read_string(gorvo_key, "provider"), "Provider=QSQLITE;");
  EXPECT_EQ(settings::read_string(gorvo_key, "ado_parm"), "Mode=Share;");
  // A data source as the last part, without its ";", keeps its last letter.
  EXPECT_EQ(connection_values_of(split_connection("P=x;Data Source=/d/a.db")).database, "/d/a.db");
}

TEST(ConnectionParts, OnlySqliteProvidersAreTaken) {
  // An empty provider and "?" both pass, as neither names a provider. Letter case does not matter,
  // but the closing semicolon does: "Provider=QSQLITE" without it is refused below.
  for (const char* ok : {"", "?", "Provider=Microsoft.Jet.OLEDB.4.0;", "provider=microsoft.jet.oledb.4.0;",
                         "Provider=QSQLITE;", "provider=qsqlite;"})
    EXPECT_TRUE(provider_supported(ok)) << ok;
  for (const char* refused : {"Provider=Microsoft.ACE.OLEDB.12.0;", "Provider=QPSQL;", "Provider=QSQLITE"})
    EXPECT_FALSE(provider_supported(refused)) << refused;
  EXPECT_EQ(unsupported_provider_text("Provider=X;"), "unsupported provider: Provider=X;");
  // The part is found wherever it stands in the string and comes back as written, with its
  // lower-case "provider" and its semicolon.
  EXPECT_EQ(provider_part_of("Mode=1;provider=X;Data Source=a"), "provider=X;");
}

TEST_F(DatabaseConnection, StartsWithEmptyFurtherParametersKeepThemEmpty) {
  // Each start reads what the one before stored, so a value that grew or changed on saving would
  // show up in the second or third round.
  for (int start = 0; start < 3; ++start) {
    Tgvo_UIF uif;
    uif.form_init({});
    EXPECT_EQ(stored(), (std::vector<std::string>{env.db_path(), "", ""})) << start;
  }
  EXPECT_TRUE(env.dialogs().log().empty());

  // "?" marks a provider never chosen: the database opens, and the part list
  // starts with the data source.
  settings::write_string(gorvo_key, "provider", "?");
  Tgvo_UIF uif;
  uif.form_init({});
  EXPECT_EQ(uif.ListBox1->item(0)->text().toStdString(), "Data Source=" + env.db_path() + ";");
  EXPECT_EQ(platform::main_db().path(), env.db_path());
}

TEST_F(DatabaseConnection, FirstStartEditorBuildsTheConnectionAndTheNextStartOpensIt) {
  settings::delete_value(gorvo_key, "database");
  // This answer runs while the editor is open, so it can work the editor's controls as a user
  // would. The file dialog's answer is queued inside it, right before the click on "browse" that
  // needs it.
  env.dialogs().answer_next([&](const platform::shown_box& box, QDialog* dialog) {
    EXPECT_EQ(box.caption, connection_caption);
    auto* reason = dialog->findChild<QLabel*>("reason");
    auto* text = dialog->findChild<QLineEdit*>("connection_text");
    auto* provider = dialog->findChild<QComboBox*>("provider");
    auto* browse = dialog->findChild<QPushButton*>("browse");
    EXPECT_EQ(reason->text().toStdString(), no_database_text);
    gorvo::test::screenshot(*dialog, "first_start");
    EXPECT_TRUE(reason->isVisible());
    pick_file(env.db_path());
    browse->click();
    EXPECT_EQ(text->text().toStdString(), "Data Source=" + env.db_path() + ";");
    provider->setCurrentIndex(0);
    // Choosing a provider puts its part in front and keeps the data source already picked, so the
    // two controls can be used one after the other on the same text.
    EXPECT_EQ(text->text().toStdString(), "Provider=QSQLITE;Data Source=" + env.db_path() + ";");
    // The real Ok button is clicked, so the text goes through the editor's own acceptance before
    // the answer is returned.
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    return platform::answer::ok;
  });
  {
    Tgvo_UIF uif;
    uif.form_init({});
    EXPECT_EQ(platform::main_db().path(), env.db_path());
  }
  EXPECT_EQ(stored(), (std::vector<std::string>{env.db_path(), "Provider=QSQLITE;", ""}));
  // Emptied here so that the final check covers the second start alone, which must open the stored
  // connection without showing a box.
  env.dialogs().clear_log();
  Tgvo_UIF uif;
  uif.form_init({});
  EXPECT_EQ(platform::main_db().path(), env.db_path());
  EXPECT_TRUE(env.dialogs().log().empty());
}

// HOME points at a folder of the test while it lives.
class home_folder {
 public:
  // The old value is read before the new one is set. The destructor restores it at the end of the
  // scope, also when a failed ASSERT leaves the test early.
  explicit home_folder(const std::string& dir) : old_(qgetenv("HOME")) { qputenv("HOME", QByteArray::fromStdString(dir)); }
  ~home_folder() { qputenv("HOME", old_); }

 private:
  QByteArray old_;
};

// A user without a database is offered the one provider that opens
// something, the demo when the program finds one, and a new database. The
// demo opens as the user's own copy, made once: runs never change the demo
// the program brings, even where its folder could be written to.
TEST_F(DatabaseConnection, FirstStartOffersTheDemoDatabaseAndOpensIt) {
  gorvo::test::program_prefix prefix;
  const std::string demo = prefix.copy("demo/gorvo_demo.db", env.db_path());
  prefix.put("demo/DEM.per", "weather generator");
  const home_folder home(env.path("home"));
  const std::string copy_folder = env.path("home/gorvo/demo/");
  const std::string copy = copy_folder + "gorvo_demo.db";
  settings::delete_value(gorvo_key, "database");
  // No data path yet either: the demo's folder becomes it.
  settings::write_string(gorvo_key, "dpath", "/nope/gorvo_da");
  // Answers are used in the order queued: the box about the data path comes first, the connection
  // editor second. Swapping the two would hand the editor's checks the wrong dialog.
  env.dialogs().answer_next([](const platform::shown_box&, QDialog*) { return platform::answer::ok; });  // the data-path box
  env.dialogs().answer_next([&](const platform::shown_box& box, QDialog* dialog) {
    EXPECT_EQ(box.caption, connection_caption);
    auto* provider = dialog->findChild<QComboBox*>("provider");
    EXPECT_EQ(provider->count(), 1);
    EXPECT_EQ(provider->itemText(0).toStdString(), "Provider=QSQLITE;");
    auto* demo_button = dialog->findChild<QPushButton*>("demo_button");
    // isVisibleTo asks whether the button would show along with its dialog, so the result does not
    // depend on the dialog itself being on the screen.
    EXPECT_TRUE(demo_button->isVisibleTo(dialog));
    EXPECT_EQ(demo_button->text().toStdString(), demo_caption);
    EXPECT_TRUE(dialog->findChild<QPushButton*>("new_database_button")->isVisibleTo(dialog));
    auto* note = dialog->findChild<QLabel*>("demo_note");
    EXPECT_TRUE(note->isVisibleTo(dialog));
    EXPECT_EQ(note->text().toStdString(), "the demo is copied once into " + env.path("home/gorvo/demo") +
                                              ", and that copy opens");
    gorvo::test::screenshot(*dialog, "ways_on");
    demo_button->click();
    // The demo button accepts the dialog by itself; no click on Ok follows.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    return platform::answer::ok;
  });
  // Read before the start, so the comparison further down covers both the copying and the table
  // created afterwards.
  const std::string demo_bytes = read_bytes(demo);
  {
    Tgvo_UIF uif;
    uif.form_init({});
    EXPECT_EQ(platform::main_db().path(), copy);
    EXPECT_EQ(uif.db_f_name, copy);
    EXPECT_EQ(uif.data_path(), copy_folder);
    EXPECT_EQ(settings::read_string(gorvo_key, "dpath"), copy_folder);
    EXPECT_EQ(read_bytes(copy_folder + "DEM.per"), "weather generator");
    EXPECT_EQ(stored(), (std::vector<std::string>{copy, "Provider=QSQLITE;", ""}));
    platform::main_db().exec("create table my_work (x)");  // in the copy
  }
  EXPECT_EQ(read_bytes(demo), demo_bytes);

  // Chosen again, the copy is the one made before, with the user's work.
  settings::delete_value(gorvo_key, "database");
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* dialog) {
    EXPECT_EQ(dialog->findChild<QLabel*>("demo_note")->text().toStdString(),
              "the demo opens your own copy of it in " + env.path("home/gorvo/demo"));
    dialog->findChild<QPushButton*>("demo_button")->click();
    return platform::answer::ok;
  });
  Tgvo_UIF uif;
  uif.form_init({});
  EXPECT_EQ(platform::main_db().path(), copy);
  // The table created in the first round is the proof: a fresh copy of the demo would not have it.
  EXPECT_TRUE(platform::main_db().table_exists("my_work"));
}

TEST_F(DatabaseConnection, NewDatabaseIsMadeAndOpenedButNeverOverAFile) {
  gorvo::test::program_prefix prefix;  // no demo there: its button is hidden
  settings::delete_value(gorvo_key, "database");
  const std::string made = env.path("mine.db");
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* dialog) {
    EXPECT_FALSE(dialog->findChild<QPushButton*>("demo_button")->isVisibleTo(dialog));
    auto* make = dialog->findChild<QPushButton*>("new_database_button");
    // An existing file is refused with the reason, and the editor stays.
    pick_file(env.db_path());
    make->click();
    // The refusal shows a message box of its own after the file dialog. The second file choice is
    // therefore queued after this click; queued earlier, it would be used up by that message.
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    pick_file(made);
    make->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    return platform::answer::ok;
  });
  const std::string before = read_bytes(env.db_path());
  Tgvo_UIF uif;
  uif.form_init({});
  EXPECT_EQ(read_bytes(env.db_path()), before);
  const std::vector<std::string> t = texts();
  EXPECT_NE(std::find(t.begin(), t.end(), env.db_path() + " exists already; a new database never replaces a file"),
            t.end());
  EXPECT_EQ(platform::main_db().path(), made);
  // A new database is more than empty tables: GVOPFLAN comes with rows, while gvo_fxdat starts
  // without any.
  EXPECT_GT(platform::main_db().query_value("select count(*) from GVOPFLAN")->integer(), 0);
  EXPECT_EQ(platform::main_db().query_value("select count(*) from gvo_fxdat")->integer(), 0);
  // The data path of the settings exists: it stays.
  EXPECT_EQ(uif.data_path(), env.data_path());
}

TEST_F(DatabaseConnection, EditorSaysWhyTheDatabaseCouldNotBeOpened) {
  const std::string gone = env.path("gone.db");
  settings::write_string(gorvo_key, "database", gone);
  // Filled from inside the answer, because the dialog and its label no longer exist once form_init
  // has thrown.
  std::string reason;
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* dialog) {
    reason = dialog->findChild<QLabel*>("reason")->text().toStdString();
    return platform::answer::cancel;
  });
  Tgvo_UIF uif;
  EXPECT_THROW(uif.form_init({}), platform::program_end);
  EXPECT_EQ(reason, "database file not found: " + gone);
  // SQLite normally creates a missing file when it opens one. A start with a vanished database
  // must report it and not leave an empty file in its place.
  EXPECT_FALSE(exists(gone));
}

TEST_F(DatabaseConnection, EditorRefusesAnUnsupportedProvider) {
  settings::delete_value(gorvo_key, "database");
  const std::string ace = "Provider=Microsoft.ACE.OLEDB.12.0;";
  bool stayed_open = false;
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* dialog) {
    dialog->findChild<QLineEdit*>("connection_text")->setText(qs(ace + "Data Source=" + env.db_path() + ";"));
    // The provider box follows the typed text, even for a provider that is not among those
    // offered.
    EXPECT_EQ(dialog->findChild<QComboBox*>("provider")->currentText().toStdString(), ace);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // The result is noted before the answer cancels, since this is the moment that shows whether
    // Ok closed the editor or the refusal kept it open.
    stayed_open = dialog->result() != QDialog::Accepted;
    return platform::answer::cancel;  // the user gives up
  });
  Tgvo_UIF uif;
  EXPECT_THROW(uif.form_init({}), platform::program_end);
  EXPECT_TRUE(stayed_open);
  const std::vector<std::string> t = texts();
  EXPECT_NE(std::find(t.begin(), t.end(), "unsupported provider: " + ace), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), no_database_text), t.end());  // the end message
}

TEST_F(DatabaseConnection, StoredUnsupportedProviderEndsAnUnattendedStart) {
  settings::write_string(gorvo_key, "provider", "Provider=Microsoft.ACE.OLEDB.12.0;");
  // Unattended, there is nobody to correct the connection in the editor, so the reason has to
  // travel in the text of the program end, with status 1.
  platform::set_unattended(true);
  const platform::program_end e = start_ending({"A=01.01.2001", "E=31.12.2001", "D=DEMO_", "S=___10", "P=LOESS1",
                                                "W=DEM", "DP=" + env.data_path(), "GO"});
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.text.find("unsupported provider: Provider=Microsoft.ACE.OLEDB.12.0;"), std::string::npos) << e.text;
}

TEST_F(DatabaseConnection, DatabaseFailingItsCheckEndsTheStart) {
  // SQLite compares table names without regard to case, so this drops the table that other tests
  // write as GVO_RSLT.
  settings::write_string(gorvo_key, "database", copy_db("old.db", "DROP TABLE gvo_rslt"));
  const platform::program_end e = start_ending({});
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.text, "database check: table gvo_rslt is missing");
}

TEST_F(DatabaseConnection, StartUpDropsVanishedFilesAndAddsTheCurrentDatabase) {
  const std::string c = copy_db("c.db");
  // The files a.db and b.db are never created, so of the three lines just c.db survives. The
  // current database was not listed and is added at the end, which gives c.db and then the test
  // database.
  platform::write_lines(history_file(), {env.path("a.db"), env.path("b.db"), c});
  Tgvo_UIF uif;
  uif.form_init({});
  const std::vector<std::string> expected = {c, env.db_path()};
  EXPECT_EQ(history(uif), expected);
  EXPECT_EQ(history_file_lines(), expected);
  EXPECT_EQ(uif.dbhist->currentText().toStdString(), env.db_path());
  EXPECT_EQ(platform::file_name(history_file()), "gvodbhist.txt");
  EXPECT_EQ(history_file(), env.config_dir() + "/gvodbhist.txt");
  EXPECT_FALSE(exists(env.path("a.db")));
  ASSERT_EQ(uif.ListBox1->count(), 2);
  gorvo::test::screenshot(uif);
}

TEST_F(DatabaseConnection, ChangeDatabaseConnectsChecksStoresAndTellsTheWindows) {
  // An older database: its result definitions lack the long names.
  const std::string second = copy_db(
      "second.db",
      "DROP TABLE GVO_RSLT; CREATE TABLE GVO_RSLT (ITEM_IX INTEGER PRIMARY KEY, RESULTNR INTEGER, "
      "RESULTAT TEXT, UNIT TEXT, I_TYPE INTEGER, AUSWAHL TEXT DEFAULT ' ');");
  {
    Tgvo_UIF uif;
    uif.form_init({});
    // Opening the database at start-up does not count as a change; the callback runs when the user
    // switches.
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(uif.Button9->isEnabled());
    pick_file(second);
    uif.Button9->click();
    EXPECT_EQ(platform::main_db().path(), second);
    EXPECT_EQ(uif.db_f_name, second);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(changed_to, second);
    EXPECT_EQ(stored()[0], second);
    EXPECT_EQ(history(uif), (std::vector<std::string>{env.db_path(), second}));
    EXPECT_EQ(history_file_lines(), history(uif));
    EXPECT_EQ(uif.dbhist->currentText().toStdString(), second);
    EXPECT_EQ(uif.ListBox1->item(0)->text().toStdString(), "Data Source=" + second + ";");
    // The copy's GVO_RSLT was created without rows, so the 106 definitions found here were filled
    // in while the database was being changed.
    EXPECT_EQ(platform::main_db().query_value("SELECT count(*) FROM GVO_RSLT")->integer(), 106);
  }
  env.dialogs().clear_log();
  Tgvo_UIF uif;
  uif.form_init({});
  EXPECT_EQ(platform::main_db().path(), second);
  EXPECT_TRUE(env.dialogs().log().empty());
}

TEST_F(DatabaseConnection, CancelledOrRefusedChoicesChangeNothing) {
  // A semicolon ends a part of the connection string, so a path such as "a;b.db" would be cut
  // after "a". It is refused before any connection is tried, which is why the table below expects
  // no change for it.
  const std::string semicolon = copy_db("a;b.db");
  const std::string broken = copy_db("no_cldat.db", "DROP TABLE gvo_cldat");
  const std::string broken_bytes = read_bytes(broken);
  Tgvo_UIF uif;
  uif.form_init({});
  const std::vector<std::string> before = stored();
  const std::vector<std::string> hist = history_file_lines();

  struct row {
    std::string pick;     // "" cancels the dialog
    std::string message;  // "" for none
    int database_changed;
  };
  const std::vector<row> rows = {
      {"", "", 0},
      {semicolon, semicolon_text, 0},
      // The check fails: the previous database is open again, and windows
      // rebuild their models on it.
      {broken, "database check: table gvo_cldat is missing", 1},
  };
  for (const row& r : rows) {
    env.dialogs().clear_log();
    // Counter and log start afresh for each row, so the expected numbers hold for one choice alone
    // and the rows do not depend on each other.
    changed = 0;
    pick_file(r.pick);
    uif.Button9->click();
    const std::vector<std::string> t = texts();
    if (r.message.empty())
      EXPECT_EQ(t.size(), 1u) << r.pick;  // the file dialog only
    else
      EXPECT_EQ(t.back(), r.message) << r.pick;
    EXPECT_EQ(platform::main_db().path(), env.db_path()) << r.pick;
    EXPECT_EQ(uif.db_f_name, env.db_path()) << r.pick;
    EXPECT_EQ(stored(), before) << r.pick;
    EXPECT_EQ(history_file_lines(), hist) << r.pick;
    EXPECT_EQ(changed, r.database_changed) << r.pick;
    EXPECT_EQ(uif.dbhist->currentText().toStdString(), env.db_path()) << r.pick;
  }
  // A database that fails its check is left byte for byte as it was.
  EXPECT_EQ(read_bytes(broken), broken_bytes);
}

TEST_F(DatabaseConnection, HistoryEntryWhoseFileIsGoneLeavesThePreviousDatabase) {
  const std::string c = copy_db("c.db");
  platform::write_lines(history_file(), {c});
  Tgvo_UIF uif;
  uif.form_init({});
  ASSERT_EQ(history(uif), (std::vector<std::string>{c, env.db_path()}));
  QFile::remove(qs(c));
  // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
  // signal is emitted by hand. Selecting the entry first puts the box in the state such a choice
  // leaves, and the test can then see it return to the open database.
  uif.dbhist->setCurrentIndex(0);
  emit uif.dbhist->activated(0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"database file not found: " + c}));
  EXPECT_FALSE(exists(c));
  EXPECT_EQ(platform::main_db().path(), env.db_path());
  EXPECT_EQ(uif.dbhist->currentText().toStdString(), env.db_path());

  // A chosen entry that exists connects to it.
  const std::string d = copy_db("d.db");
  uif.dbhist->addItem(qs(d));
  // The failed entry stays in the list, so the new one has index 2 after c.db and the test
  // database. The box still stands on the old entry: the index sent with the signal decides what
  // is opened.
  emit uif.dbhist->activated(2);
  EXPECT_EQ(platform::main_db().path(), d);
  EXPECT_EQ(stored()[0], d);
}

TEST_F(DatabaseConnection, OnlyDeleteActsInTheHistoryBoxAndDeletingTheCurrentEntryReconnects) {
  const std::string c = copy_db("c.db");
  platform::write_lines(history_file(), {c});
  Tgvo_UIF uif;
  uif.form_init({});
  ASSERT_EQ(uif.dbhist->currentIndex(), 1);

  // The current entry is the last of two, so Up or Home would normally move to c.db. An entry
  // reached in passing must not switch the database, hence the check of index and path after each
  // key.
  for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_C, Qt::Key_End}) {
    press(uif.dbhist, key);
    EXPECT_EQ(uif.dbhist->currentIndex(), 1) << key;
    EXPECT_EQ(platform::main_db().path(), env.db_path()) << key;
  }
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(env.dialogs().log().empty());

  env.dialogs().answer_next(platform::answer::no);
  press(uif.dbhist, Qt::Key_Delete);
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].caption, delete_entry_caption);
  EXPECT_EQ(env.dialogs().log()[0].text, env.db_path());
  EXPECT_EQ(history(uif).size(), 2u);

  env.dialogs().answer_next(platform::answer::yes);
  // With the open database's entry deleted, c.db is the one left. The program connects to it,
  // stores it and reports one change, so box, settings and open database agree again.
  press(uif.dbhist, Qt::Key_Delete);
  EXPECT_EQ(history(uif), (std::vector<std::string>{c}));
  EXPECT_EQ(history_file_lines(), (std::vector<std::string>{c}));
  EXPECT_EQ(platform::main_db().path(), c);
  EXPECT_EQ(uif.db_f_name, c);
  EXPECT_EQ(stored()[0], c);
  EXPECT_EQ(uif.dbhist->currentText().toStdString(), c);
  EXPECT_EQ(changed, 1);
}

TEST_F(DatabaseConnection, ChangeDataProviderTakesTheEditedConnection) {
  const std::string second = copy_db("second.db");
  Tgvo_UIF uif;
  uif.form_init({});
  env.dialogs().answer_next(platform::answer::cancel);
  uif.Button7->click();
  EXPECT_EQ(platform::main_db().path(), env.db_path());
  EXPECT_EQ(changed, 0);

  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* dialog) {
    EXPECT_FALSE(dialog->findChild<QLabel*>("reason")->isVisibleTo(dialog));  // asked for, no reason
    auto* text = dialog->findChild<QLineEdit*>("connection_text");
    EXPECT_EQ(text->text().toStdString(), "Data Source=" + env.db_path() + ";");
    // One text holds all three parts. They are stored separately, with "Mode=Share;" as the
    // further parameter, and connection_string puts them together again in the same order.
    text->setText(qs("Provider=QSQLITE;Data Source=" + second + ";Mode=Share;"));
    return platform::answer::ok;
  });
  uif.Button7->click();
  EXPECT_EQ(platform::main_db().path(), second);
  EXPECT_EQ(stored(), (std::vector<std::string>{second, "Provider=QSQLITE;", "Mode=Share;"}));
  EXPECT_EQ(uif.connection_string(), "Provider=QSQLITE;Data Source=" + second + ";Mode=Share;");
  EXPECT_EQ(changed, 1);
}

TEST_F(DatabaseConnection, DisabledButtonsSayWhyAndTheDatabaseControlsRestDuringARun) {
  Tgvo_UIF uif;
  uif.form_init({});
  EXPECT_FALSE(uif.Button1->isEnabled());
  EXPECT_EQ(uif.Button1->toolTip().toStdString(), not_available_text);
  // A button without an action is disabled and its hint says why. Giving it an action, even one
  // that does nothing, enables it and removes the hint.
  uif.set_button_action("Button1", [] {});
  EXPECT_TRUE(uif.Button1->isEnabled());
  EXPECT_TRUE(uif.Button1->toolTip().isEmpty());
  for (QWidget* w : std::vector<QWidget*>{uif.Button9, uif.Button7, uif.dbhist, uif.Button2}) {
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(w->toolTip().isEmpty()) << w->objectName().toStdString();
  }

  // Setting the flag sends no signal; the main window notices it while events are processed, hence
  // the wait. Button9 is waited for, and the other two controls are checked at once because they
  // have to change together with it.
  run_window.running = true;
  EXPECT_TRUE(wait_for([&] { return !uif.Button9->isEnabled(); }));
  EXPECT_FALSE(uif.Button7->isEnabled());
  EXPECT_FALSE(uif.dbhist->isEnabled());
  run_window.running = false;
  EXPECT_TRUE(wait_for([&] { return uif.Button9->isEnabled(); }));
  EXPECT_TRUE(uif.Button7->isEnabled());
  EXPECT_TRUE(uif.dbhist->isEnabled());
}

}  // namespace
