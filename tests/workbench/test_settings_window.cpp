// The settings window and its model: defaults, the run-switch tokens, the
// conversion check before anything is written, and how the main window
// loads and saves the settings and opens the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/state_records.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "run_windows/run_options_dialog.h"
#include "run_windows/run_window.h"
#include "simulation/model_wiring.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"
#include "workbench/development_info.h"
#include "workbench/main_window.h"
#include "workbench/settings_window.h"
#include "command_line/startup_checks.h"
#include "command_line/version.h"

namespace platform = gorvo::platform;
namespace settings = gorvo::platform::settings;
using gorvo::test::TestEnv;

namespace {

const auto gorvo_key = settings::gorvo_key;
const auto switches_key = settings::switches_key;

// Gives the whole settings file as text, so that a test can compare it before and after a refused
// save and notice any write, not just one to a value it thought to check. A file that cannot be
// opened gives the same empty text as an empty file.
std::string file_text() {
  QFile f(QString::fromStdString(settings::file_path()));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// Counts entries in the list of stored names instead of looking the value up, because a lookup
// gives one answer even where the group holds the name twice. Case is ignored: "GWD" and "gwd"
// side by side would give 2.
size_t count_names(std::string_view key, std::string_view name) {
  auto names = settings::value_names(key);
  return std::count_if(names.begin(), names.end(), [&](const std::string& n) {
    // A string_view need not end in a zero byte, so the length is passed along with the pointer.
    return QString::fromStdString(n).compare(QString::fromUtf8(name.data(), name.size()), Qt::CaseInsensitive) == 0;
  });
}

// sendEvent delivers the event directly, not through the queue, so the widget's handlers have
// finished when this returns and the caller can check the result at once.
void double_click(QWidget& w) {
  QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(3, 3), w.mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &e);
}

// ---- the model ----------------------------------------------------------------

TEST(SettingsModel, FirstLoadTakesTheDefaultsAndSaveCreatesBothGroups) {
  TestEnv env{TestEnv::plain};
  // run_switches is a global that earlier tests may have filled. Emptying it means the text
  // checked after save() must have been built in this test.
  run_switches.clear();
  settings_model m;
  m.load();
  EXPECT_TRUE(m.new_gorvo);
  EXPECT_EQ(m.ppath, QCoreApplication::applicationDirPath().toStdString());
  EXPECT_EQ(m.dpath, platform::expand_home("~/gorvo/gorvo_da"));
  EXPECT_EQ(m.database, "?");
  EXPECT_EQ(m.provider, "?");
  struct row {
    const char* name;
    const char* value;
  };
  for (row r : {row{"lysm", "0"}, row{"VESK", "0"}, row{"wait", "0"}, row{"stst", "1"}, row{"sgen", "1"},
                row{"prsm", "0"}, row{"wgen", "0"}, row{"k_prec", "0"}, row{"BD_dynamics", "0"},
                row{"auto_soil", "1"}, row{"y_end", "31.12"}, row{"wdmode", "KoGl"}, row{"gdmode", "-"},
                row{"GWD", "6000"}, row{"outfr", "3"}, row{"outfm", "0"}, row{"gism", "0"}})
    EXPECT_EQ(m.value(r.name), r.value) << r.name;

  // save() returns an optional error text, so false here means that it succeeded.
  ASSERT_FALSE(m.save());
  // With the defaults, lysm 0 gives "L-", sgen 1 gives "S+" and k_prec 0 gives "K-". "SS" is there
  // because stst is 1. The blanks between the tokens are part of the expected text.
  EXPECT_EQ(run_switches, "  L-  W- SS S+ P-  K-    ");
  EXPECT_EQ(run_switches.size(), 25u);
  EXPECT_TRUE(settings::key_exists(gorvo_key));
  EXPECT_TRUE(settings::key_exists(switches_key));
  // save() stores the data path under two names, dpath and rpath, so rpath has to match m.dpath
  // although the model is given no separate value for it here.
  EXPECT_EQ(settings::read_string(gorvo_key, "rpath"), m.dpath);
  EXPECT_EQ(settings::read_string(gorvo_key, "provider"), "?");
  // Every switch written, in table order.
  std::vector<std::string> expected;
  for (const switch_setting& s : switch_settings()) expected.push_back(s.name);
  EXPECT_EQ(settings::value_names(switches_key), expected);
  EXPECT_EQ(settings::read_string(switches_key, "GWD"), "6000");
}

TEST(SettingsModel, StoredSwitchesGiveTheirTokensAndOnlyAOneIsOn) {
  TestEnv env{TestEnv::plain};
  // The values have to be in the store before load(), which is what reads them into the model.
  settings::write_string(switches_key, "lysm", "1");
  settings::write_string(switches_key, "k_prec", "1");
  settings::write_string(switches_key, "stst", "0");
  settings::write_string(switches_key, "wait", "2");   // not 1: off, saved back as 0
  settings::write_string(switches_key, "prsm", "yes"); // no number: the default
  settings::write_string(switches_key, "bd_dynamics", "1");
  settings::write_string(switches_key, "gwd", "600");
  settings::write_string(switches_key, "wdmode", "");  // empty text: the default
  settings_model m;
  m.load();
  // Just the switches group was written above, and that is enough for the model not to count as
  // new.
  EXPECT_FALSE(m.new_gorvo);
  EXPECT_EQ(m.value("wait"), "0");
  EXPECT_EQ(m.value("prsm"), "0");
  EXPECT_EQ(m.value("BD_dynamics"), "1");
  EXPECT_EQ(m.value("GWD"), "600");
  EXPECT_EQ(m.value("wdmode"), "KoGl");
  ASSERT_FALSE(m.save());
  // With stst at 0 the "SS" token is left out, not replaced by blanks: its two neighbouring blanks
  // stay and the text shrinks from 25 to 23 characters. Whatever follows moves two places to the
  // left, so the tokens have no fixed column.
  EXPECT_EQ(run_switches, "  L+  W-  S+ P-  K+    ");
  EXPECT_EQ(settings::read_string(switches_key, "wait"), "0");
  EXPECT_EQ(settings::read_int(switches_key, "GWD"), 600);
  // Read under one case, written under another: still one value each.
  EXPECT_EQ(count_names(switches_key, "BD_dynamics"), 1u);
  EXPECT_EQ(count_names(switches_key, "GWD"), 1u);
}

TEST(SettingsModel, ANumberThatIsNoWholeNumberWritesNothing) {
  TestEnv env{TestEnv::plain};
  // Seeds the file so that the comparison below works on real content; file_text() would give
  // empty text for a missing file.
  settings::write_string(gorvo_key, "dpath", "/old/");
  settings_model m;
  m.load();
  const std::string before = file_text();
  // Two valid changes are left pending next to the bad number. If save() wrote anything before it
  // had checked the numbers, one of them would show up in the file.
  m.dpath = "/new/";
  m.value("lysm") = "1";
  // Covers no digits at all, digits followed by a letter, empty text and a fraction. Empty text is
  // an error for a number at save, whereas an empty stored wdmode falls back to its default at
  // load.
  for (const char* bad : {"x", "12a", "", "1.5"}) {
    m.value("GWD") = bad;
    std::optional<std::string> error = m.save();
    ASSERT_TRUE(error) << bad;
    EXPECT_EQ(*error, "'" + std::string(bad) + "' is not a valid integer value");
    EXPECT_EQ(file_text(), before);
  }
  // Blanks around a number are accepted: " 700 " is read back as 700 at the end. Here the bad
  // value has moved to outfr, and the now valid GWD must still not be written, so one bad number
  // holds back the whole save.
  m.value("GWD") = " 700 ";
  m.value("outfr") = "y";
  EXPECT_TRUE(m.save());
  EXPECT_EQ(file_text(), before);
  m.value("outfr") = "1";
  ASSERT_FALSE(m.save());
  EXPECT_EQ(settings::read_string(gorvo_key, "rpath"), "/new/");
  EXPECT_EQ(settings::read_int(switches_key, "GWD"), 700);
}

TEST(SettingsModel, WriteSwitchStoresOneTextInTheSwitchesGroup) {
  TestEnv env{TestEnv::plain};
  // The value is read back under another case, and the other group must not come into being as a
  // side effect.
  write_switch("gvo_db", "DEMO_");
  EXPECT_EQ(settings::read_string(switches_key, "GVO_DB"), "DEMO_");
  EXPECT_FALSE(settings::key_exists(gorvo_key));
}

// ---- the window -----------------------------------------------------------------

TEST(SettingsWindow, ShowsTheStoredValuesAndSaveWritesTheControls) {
  TestEnv env{TestEnv::plain};
  settings::write_string(switches_key, "lysm", "1");
  settings::write_string(gorvo_key, "database", env.db_path());
  Tfrm_settings w;
  EXPECT_EQ(w.windowTitle().toStdString(), settings_caption);
  EXPECT_EQ(w.objectName(), "frm_settings");
  w.show();  // showing loads
  // findChild gives null when either the object name or the widget type does not match, so the
  // loops below assert each pointer before using it.
  auto box = [&](const char* name) { return w.findChild<QCheckBox*>(name); };
  auto edit = [&](const char* name) { return w.findChild<QLineEdit*>(name); };
  for (const char* name :
       {"lysm", "VESK", "wait", "stst", "sgen", "prsm", "wgen", "k_prec", "BD_dynamics", "auto_soil", "outfm", "gism"}) {
    ASSERT_TRUE(box(name)) << name;
    EXPECT_EQ(box(name)->property("gvoClass").toString(), "TCheckBox");
  }
  // Object names are matched by case, and a control's name can differ from the stored one: the
  // edit is "gwd", the value "GWD".
  for (const char* name : {"ppath", "database", "provider", "dpath", "y_end", "wdmode", "gdmode", "gwd", "outfr"}) {
    ASSERT_TRUE(edit(name)) << name;
    EXPECT_EQ(edit(name)->property("gvoClass").toString(), "TEdit");
  }
  EXPECT_TRUE(box("lysm")->isChecked());
  EXPECT_TRUE(box("stst")->isChecked());
  EXPECT_EQ(edit("database")->text().toStdString(), env.db_path());
  EXPECT_EQ(edit("gwd")->text(), "6000");
  auto* go = w.findChild<QPushButton*>("Button1");
  ASSERT_TRUE(go);
  EXPECT_EQ(go->text(), "go for it");
  EXPECT_TRUE(go->isEnabled());
  gorvo::test::screenshot(w);

  // "esc": nothing stored.
  box("lysm")->setChecked(false);
  w.findChild<QPushButton*>("esc")->click();
  EXPECT_FALSE(w.isVisible());
  // The gorvo group already exists because the database was stored at the start, so its presence
  // proves nothing. rpath is the telling name: the test does not write it itself, but save() does.
  EXPECT_FALSE(settings::key_exists(gorvo_key) && settings::value_exists(gorvo_key, "rpath"));
  EXPECT_EQ(settings::read_string(switches_key, "lysm"), "1");

  // "save" with a bad number: the message, the window stays, nothing written.
  w.show();
  const std::string before = file_text();
  box("lysm")->setChecked(false);
  box("VESK")->setChecked(true);
  edit("dpath")->setText(QString::fromStdString(env.data_path()));
  edit("gwd")->setText("x");
  w.findChild<QPushButton*>("save")->click();
  EXPECT_TRUE(w.isVisible());
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_EQ(env.dialogs().log()[0].text, "'x' is not a valid integer value");
  EXPECT_EQ(file_text(), before);

  // The refused save left the controls as they were, so just the bad number needs replacing. The
  // lysm, VESK and dpath entries made before it are expected in the store after this second save.
  edit("gwd")->setText("450");
  edit("outfr")->setText("2");
  edit("wdmode")->setText("DARCY");
  w.findChild<QPushButton*>("save")->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(settings::read_string(switches_key, "lysm"), "0");
  EXPECT_EQ(settings::read_string(switches_key, "VESK"), "1");
  EXPECT_EQ(settings::read_int(switches_key, "GWD"), 450);
  EXPECT_EQ(settings::read_int(switches_key, "outfr"), 2);
  EXPECT_EQ(settings::read_string(switches_key, "wdmode"), "DARCY");
  EXPECT_EQ(settings::read_string(gorvo_key, "dpath"), env.data_path());
  EXPECT_EQ(settings::read_string(gorvo_key, "rpath"), env.data_path());
  // VESK is now on, yet the text equals the one for the defaults: this switch has no token in
  // run_switches.
  EXPECT_EQ(run_switches, "  L-  W- SS S+ P-  K-    ");
}

TEST(SettingsWindow, EveryControlIsStoredUnderItsOwnValue) {
  TestEnv env{TestEnv::plain};
  Tfrm_settings w;
  w.show();
  // Each check box the other way round, each edit a text of its own.
  std::vector<std::pair<std::string, std::string>> expected;
  // Counting up gives the edits 11, 12, 13 and so on. Distinct texts reveal two controls stored
  // under each other's names, and whole numbers also pass the integer check that some of the edits
  // go through.
  int n = 10;
  for (const switch_setting& s : switch_settings()) {
    if (s.kind == switch_setting::check) {
      auto* box = w.findChild<QCheckBox*>(s.control);
      ASSERT_TRUE(box) << s.control;
      EXPECT_EQ(box->text(), s.caption);
      // Flipping the box instead of setting it makes the stored value differ from the default, so
      // a control that is not wired to its value cannot pass by chance.
      box->click();
      expected.push_back({s.name, box->isChecked() ? "1" : "0"});
    } else {
      auto* edit = w.findChild<QLineEdit*>(s.control);
      ASSERT_TRUE(edit) << s.control;
      const std::string text = std::to_string(++n);
      edit->setText(QString::fromStdString(text));
      expected.push_back({s.name, text});
    }
  }
  for (const char* name : {"ppath", "database", "provider", "dpath", "web_base"})
    w.findChild<QLineEdit*>(name)->setText(QString("/x/") + name);
  w.findChild<QPushButton*>("save")->click();
  for (const auto& [name, value] : expected) EXPECT_EQ(settings::read_string(switches_key, name), value) << name;
  for (const char* name : {"ppath", "database", "provider", "dpath", "web_base"})
    EXPECT_EQ(settings::read_string(gorvo_key, name), std::string("/x/") + name);
  EXPECT_EQ(settings::read_string(gorvo_key, "rpath"), "/x/dpath");
  // The defaults turned round: stst goes from 1 to 0 and loses "SS", sgen turns into "S-", and the
  // other tokens switch to plus.
  EXPECT_EQ(run_switches, "  L+  W+  S- P+  K+    ");
}

// The web site's address: empty means none (and stays empty, not "?"); the
// address is stored without the blanks around it.
TEST(SettingsWindow, TheWebAddressIsShownAndStoredAsGiven) {
  TestEnv env{TestEnv::plain};
  Tfrm_settings w;
  w.show();
  auto* web = w.findChild<QLineEdit*>("web_base");
  ASSERT_TRUE(web);
  EXPECT_EQ(web->property("gvoClass").toString(), "TEdit");
  EXPECT_EQ(web->text(), "");
  web->setText("  https://example.org/gorvo ");
  w.findChild<QPushButton*>("save")->click();
  EXPECT_EQ(settings::read_string(gorvo_key, "web_base"), "https://example.org/gorvo");
  // Showing reloads from the store, so the edit must now hold the trimmed address and not the text
  // typed with blanks.
  w.show();
  EXPECT_EQ(web->text(), "https://example.org/gorvo");
  web->clear();
  w.findChild<QPushButton*>("save")->click();
  EXPECT_EQ(settings::read_string(gorvo_key, "web_base"), "");
  w.show();
  EXPECT_EQ(web->text(), "");
}

// Opened at a switch (from a hint that names it), the window shows where the
// switch is: it has the focus, and the focus frame is drawn around it.
TEST(SettingsWindow, OpenedAtASwitchDrawsItsFocusFrame) {
  TestEnv env{TestEnv::plain};
  QImage focused, unfocused;
  std::string focus_name;
  // The callback has to be registered before the window is opened below, since it does its work
  // while the window is up. It stores its findings in the locals captured by reference, which are
  // checked afterwards.
  env.dialogs().answer_next([&](const platform::shown_box&, QDialog* d) {
    auto* w = qobject_cast<Tfrm_settings*>(d);
    EXPECT_NE(w, nullptr);
    // A plain return is used because the ASSERT macros return no value and so do not compile in a
    // lambda that must return an answer.
    if (!w) return platform::answer::cancel;
    w->show();
    w->activateWindow();
    // Lets the pending activation, focus and paint events run before the focus is read and the box
    // is grabbed.
    QCoreApplication::processEvents();
    auto* box = w->findChild<QCheckBox*>("auto_soil");
    if (QWidget* f = QApplication::focusWidget()) focus_name = f->objectName().toStdString();
    focused = box->grab().toImage();
    gorvo::test::screenshot(*w, "at_switch");
    // Moving the focus to another control gives a second picture of the same box, in which the
    // focus should be the one thing that changed.
    w->ppath->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    unfocused = box->grab().toImage();
    return platform::answer::cancel;
  });
  open_settings_window_at("auto_soil");
  EXPECT_EQ(focus_name, "auto_soil");
  ASSERT_FALSE(focused.isNull());
  // The loop reads both pictures at the same coordinates, so they must be equally large.
  ASSERT_EQ(focused.size(), unfocused.size());
  int changed = 0;
  for (int y = 0; y < focused.height(); ++y)
    for (int x = 0; x < focused.width(); ++x)
      if (focused.pixel(x, y) != unfocused.pixel(x, y)) ++changed;
  // A frame around the caption, not a pixel or two.
  EXPECT_GT(changed, 40);
  delete frm_settings;
}

// ---- from the main window ----------------------------------------------------------

class MainWindowSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hooks are copied before the calls below can change them, so that TearDown can put back
    // what was there before the test.
    saved_hooks_ = uif_hooks;
    install_run_options_dialog();
    connect_model_modules();
    connect_startup_checks();
    connect_settings_window();
    GVOmain = &run_window;
    settings::write_string(gorvo_key, "database", env.db_path());
    settings::write_string(gorvo_key, "dpath", env.data_path());
  }
  void TearDown() override {
    uif_hooks = saved_hooks_;
    // run_window is a member and dies with the fixture, so the global pointer must not go on
    // pointing to it.
    GVOmain = nullptr;
  }

  // Declared before run_window, so the environment is built first and destroyed last.
  TestEnv env;
  TGVOmain run_window;

 private:
  main_window_hooks saved_hooks_;
};

TEST_F(MainWindowSettingsTest, ShowingTheMainWindowStoresTheSettingsWithoutShowingTheirWindow) {
  Tgvo_UIF uif;
  uif.form_init({});
  // form_init on its own must not store the switches. This check makes the one after show()
  // meaningful, as it ties the write to showing the window.
  EXPECT_FALSE(settings::key_exists(switches_key));
  run_switches.clear();
  uif.show();
  EXPECT_TRUE(settings::key_exists(switches_key));
  EXPECT_EQ(settings::read_string(gorvo_key, "rpath"), env.data_path());
  EXPECT_EQ(settings::read_string(gorvo_key, "database"), env.db_path());
  EXPECT_EQ(run_switches, "  L-  W- SS S+ P-  K-    ");
  // Both outcomes are fine: the settings window was not created at all, or it exists but stays
  // hidden.
  EXPECT_TRUE(!frm_settings || !frm_settings->isVisible());
  EXPECT_TRUE(env.dialogs().log().empty());
}

TEST_F(MainWindowSettingsTest, DoubleClickOnTheLogoOpensTheSettingsAndSaveWritesBothGroups) {
  Tgvo_UIF uif;
  uif.form_init({});
  uif.show();
  // Showing the main window has already stored everything, so one value is removed from each
  // group. Finding both again at the end proves that the save button wrote the two groups.
  settings::delete_value(gorvo_key, "rpath");
  settings::delete_value(switches_key, "k_prec");
  auto* logo = uif.findChild<QLabel*>("Image1");
  ASSERT_TRUE(logo);
  double_click(*logo);
  ASSERT_TRUE(frm_settings);
  EXPECT_TRUE(frm_settings->isVisible());
  EXPECT_EQ(frm_settings->windowTitle().toStdString(), "GORVO  settings ");
  frm_settings->findChild<QCheckBox*>("k_prec")->setChecked(true);
  frm_settings->findChild<QPushButton*>("save")->click();
  EXPECT_FALSE(frm_settings->isVisible());
  EXPECT_EQ(settings::read_string(gorvo_key, "rpath"), env.data_path());
  EXPECT_EQ(settings::read_string(switches_key, "k_prec"), "1");
  EXPECT_EQ(run_switches, "  L-  W- SS S+ P-  K+    ");
}

TEST_F(MainWindowSettingsTest, DoubleClickOnTheStatusBarShowsTheDevelopmentNotes) {
  Tgvo_UIF uif;
  uif.form_init({});
  uif.show();
  // The click lands on a panel and reaches the status bar.
  double_click(*uif.StatusBar1_panel1);
  ASSERT_TRUE(frm_devinf);
  EXPECT_TRUE(frm_devinf->isVisible());
  EXPECT_EQ(frm_devinf->windowTitle(), "INFORMATION about model development");
  auto* list = frm_devinf->findChild<QListWidget*>("ListBox1");
  ASSERT_TRUE(list);
  // There must be notes below the version line that is checked next, not that line alone.
  ASSERT_GT(list->count(), 1);
  EXPECT_EQ(list->item(0)->text().toStdString(), "Version: " + TDsInformation().GetThisExeVersion());
  gorvo::test::screenshot(*frm_devinf);
  // The logo and the status bar open different windows, so this double click must not bring up the
  // settings as well. The pointer may be null here, hence the test before its use.
  EXPECT_FALSE(frm_settings && frm_settings->isVisible());
}

}  // namespace
