// The run-options dialog over a line without GO, driven by its widget names.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>
#include <string>

#include "frame/job_record.h"
#include "frame/message_dialog.h"
#include "frame/message_list.h"
#include "frame/run_line.h"
#include "frame/run_options.h"
#include "frame/state_records.h"
#include "frame/up_calls.h"
#include "frame/workbench_services.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/settings.h"
#include "run_windows/result_selection_dialog.h"
#include "run_windows/run_options_dialog.h"
#include "tests/support/test_env.h"

namespace {

namespace settings = gorvo::platform::settings;
using gorvo::platform::answer;
using gorvo::platform::shown_box;
using gorvo::test::TestEnv;

// Stored with NORM in the middle, so a list that starts with NORM has been reordered rather than
// shown as read. RS_demo is the table that the result table test looks for in the list.
constexpr const char* rows =
    "insert into GVOAPARM (ITEM_IX, PARMSATZ) values (1, 'WET'), (2, 'NORM'), (3, 'dry');"
    "create table RS_demo (x integer);";

// Ends in a space so that each test can append its own switches directly. It has no GO, which is
// why the dialog comes up, and its day and month differ in A=, so swapping them would show:
// 01.02.2000 must become QDate(2000, 2, 1).
const std::string line = "A=01.02.2000 E=31.12.2000 D=Set1 S=__101 P=Prof W=STA ";

// Finds a widget by both object name and type, so a renamed widget and one of another class both
// yield null. ADD_FAILURE is used because the ASSERT_ macros only compile in functions that return
// void.
template <class W>
W* child(QDialog* d, const char* name) {
  W* w = d->findChild<W*>(QString::fromLatin1(name));
  if (!w) ADD_FAILURE() << "no widget " << name;
  return w;
}

class RunOptionsDialog : public testing::Test {
 protected:
  // The options, parameters and message list are globals that outlive a test, so they are put back
  // here; otherwise one test's line would show up in the next test's dialog.
  void SetUp() override {
    prmdlgf = run_options{};
    simparm = Tsimparm{};
    parmsatz_name = "NORM";
    up_calls.run = run_window_view{};
    msg_list.clear();
    workbench().set_gvodpath(env.data_path());
    install_run_options_dialog();
    env.dialogs().set_echo(false);
  }
  // Takes the dialog hook out again, so that a later test in the same process that reads a line
  // without GO does not open this dialog.
  void TearDown() override {
    up_calls.show_run_options = nullptr;
    workbench().set_gvodpath("");
  }

  // Reads `text` with the dialog answered by `act`.
  void read(const std::string& text, std::function<answer(QDialog*)> act) {
    // The answer has to be queued before the line is read, because the dialog opens and closes
    // inside read_run_parms. When read returns, the globals and job.stop can be checked. The
    // callback runs while the dialog is up, so widget checks belong inside it.
    env.dialogs().answer_next([act](const shown_box&, QDialog* d) { return act(d); });
    read_run_parms(job, text);
  }

  // Declared before the job because members are built in this order: schema and rows are in place
  // first. Each test gets a new fixture, so both start afresh.
  TestEnv env{TestEnv::with_schema, rows};
  grvjob job;
};

// Follows values both ways, from line to widgets and from widgets to globals. Some change form on
// the way: R=res shows as RS_res, ST=cat#7 splits at the # into "cat" and "7", and RF=1,5 shows
// with a decimal point.
TEST_F(RunOptionsDialog, LineWithoutGoShowsItsValues) {
  read(line + "DP=" + env.data_path() + " K- L+ Z=3 MC4 ST=cat#7 O=obj RF=1,5 R=res PSET=wet OF=5",
       [&](QDialog* d) {
         EXPECT_EQ(d->windowTitle(), "GORVO: runtime parameters");
         EXPECT_EQ(child<QLineEdit>(d, "gvodpath")->text().toStdString(), env.data_path());
         EXPECT_EQ(child<QDateEdit>(d, "gvoanf")->date(), QDate(2000, 2, 1));
         EXPECT_EQ(child<QDateEdit>(d, "gvoend")->date(), QDate(2000, 12, 31));
         EXPECT_EQ(child<QLineEdit>(d, "gvodaba")->text(), "Set1");
         EXPECT_EQ(child<QLineEdit>(d, "gvoplot")->text(), "__101");
         EXPECT_EQ(child<QLineEdit>(d, "gvosoil")->text(), "Prof");
         EXPECT_EQ(child<QLineEdit>(d, "gvowett")->text(), "STA");
         EXPECT_EQ(child<QLineEdit>(d, "gvo_fname")->text(), "RS_res");
         EXPECT_FALSE(child<QCheckBox>(d, "preci_chkbx")->isChecked());
         EXPECT_TRUE(child<QCheckBox>(d, "lys_chkbx")->isChecked());
         EXPECT_TRUE(child<QCheckBox>(d, "gvo_wait")->isChecked());
         EXPECT_EQ(child<QSpinBox>(d, "gvo_zz")->value(), 3);
         EXPECT_EQ(child<QLineEdit>(d, "gvo_MC")->text(), "4");
         EXPECT_EQ(child<QLineEdit>(d, "gvo_stcfile")->text(), "cat");
         EXPECT_EQ(child<QLineEdit>(d, "gvo_srec")->text(), "7");
         EXPECT_EQ(child<QLineEdit>(d, "gvoobj")->text(), "obj");
         EXPECT_EQ(child<QLineEdit>(d, "gvo_rf")->text(), "1.5");
         // Pentades from the line; no output frequency stored yet.
         EXPECT_TRUE(child<QRadioButton>(d, "gvo_r_type_2")->isChecked());
         // "NORM" first, then the others in table order; PSET= selects regardless of case.
         QComboBox* sets = child<QComboBox>(d, "ComboBox1");
         EXPECT_EQ(sets->count(), 3);
         EXPECT_EQ(sets->itemText(0), "NORM");
         EXPECT_EQ(sets->itemText(1), "WET");
         EXPECT_EQ(sets->itemText(2), "dry");
         EXPECT_EQ(sets->currentText(), "WET");
         EXPECT_TRUE(child<QCheckBox>(d, "chk_vesk")->isEnabled());
         EXPECT_FALSE(child<QListWidget>(d, "ListBox1")->count() == 0);
         // Changed to something the line does not contain, so the later check on simparm.datenbank
         // proves that the widget's value was taken and not the line's Set1.
         child<QLineEdit>(d, "gvodaba")->setText("Other");
         child<QPushButton>(d, "Button1")->click();
         return answer::ok;
       });
  // Fatal on purpose, since the next line indexes the first log entry.
  ASSERT_EQ(env.dialogs().log().size(), 1u);
  EXPECT_TRUE(env.dialogs().log()[0].is_dialog);
  EXPECT_FALSE(job.stop);
  EXPECT_EQ(simparm.datenbank, "Other");
  EXPECT_EQ(simparm.wdh_anz, 3);
  EXPECT_FALSE(simparm.korr_preci);
  EXPECT_TRUE(out_pentade);
  EXPECT_EQ(simparm.ergfile, "RS_res");
  EXPECT_EQ(parmsatz_name, "wet");  // selecting on activation leaves the name as the line gave it
  EXPECT_EQ(msg_list.front(), "Meldungen:");
}

TEST_F(RunOptionsDialog, EscapeRecordsCancelAndMakesNoRun) {
  // Makes sure the flag read below was written by this cancel and not left from earlier.
  ASSERT_FALSE(settings::key_exists(settings::gorvo_key));
  read(line + "DP=" + env.data_path(), [](QDialog* d) {
    child<QPushButton>(d, "Button2")->click();
    return answer::cancel;
  });
  EXPECT_TRUE(job.stop);
  EXPECT_TRUE(settings::read_bool(settings::gorvo_key, "gvo_can", false));
  EXPECT_TRUE(msg_list.empty());

  // Closed without a button (Escape key, window close) it is the same.
  settings::write_bool(settings::gorvo_key, "gvo_can", false);
  // The flag was just set back to false, so the first cancel cannot satisfy the check that
  // follows.
  read(line, [](QDialog*) { return answer::cancel; });
  EXPECT_TRUE(job.stop);
  EXPECT_TRUE(settings::read_bool(settings::gorvo_key, "gvo_can", false));

  // The next "start simulation" runs normally.
  read(line, [](QDialog* d) {
    child<QPushButton>(d, "Button1")->click();
    return answer::ok;
  });
  // The same job was stopped by two cancels above, so a start has to clear stop as well as leave
  // it unset.
  EXPECT_FALSE(job.stop);
  EXPECT_EQ(simparm.datenbank, "Set1");
}

// The two boxes are tied one way each: ticking gvo_ss also ticks gvo_sgen, and clearing gvo_sgen
// also clears gvo_ss. The last click leaves both ticked, which is the state the start must carry
// into simparm.
TEST_F(RunOptionsDialog, SteadyStateNeedsGeneratedState) {
  read(line, [](QDialog* d) {
    auto* ss = child<QCheckBox>(d, "gvo_ss");
    auto* sgen = child<QCheckBox>(d, "gvo_sgen");
    EXPECT_FALSE(ss->isChecked());
    EXPECT_FALSE(sgen->isChecked());
    ss->click();
    EXPECT_TRUE(sgen->isChecked());
    sgen->click();
    EXPECT_FALSE(ss->isChecked());
    EXPECT_FALSE(sgen->isChecked());
    ss->click();
    return answer::ok;
  });
  EXPECT_TRUE(simparm.steady_state);
  EXPECT_TRUE(simparm.sta_gen);
}

TEST_F(RunOptionsDialog, NoOutputDisablesResultSelection) {
  read(line, [](QDialog* d) {
    auto* select = child<QPushButton>(d, "Button3");
    EXPECT_TRUE(select->isEnabled());  // annually
    child<QRadioButton>(d, "gvo_r_type_0")->click();
    EXPECT_FALSE(select->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(d, "gvo_fname")->isEnabled());
    child<QRadioButton>(d, "gvo_r_type_3")->click();
    EXPECT_TRUE(select->isEnabled());
    child<QRadioButton>(d, "gvo_r_type_0")->click();
    return answer::ok;
  });
  // The dialog was left on gvo_r_type_0 after passing through gvo_r_type_3, so a flag still set
  // here would come from an earlier choice.
  EXPECT_FALSE(out_daily || out_pentade || out_dekade || out_monthly || out_annual);
}

TEST_F(RunOptionsDialog, SelectResultsShowsTheResultSelection) {
  bool shown = false;
  // Capturing by reference is fine here because read returns only after the dialog has been
  // answered.
  read(line, [&](QDialog* d) {
    // The selection opens beside the modal dialog, so it waits like its opener.
    env.dialogs().answer_next([&](const shown_box&, QDialog* opened) {
      shown = dynamic_cast<Tsel_res_frm*>(opened) != nullptr;
      return answer::ok;
    });
    child<QPushButton>(d, "Button3")->click();
    // Beside a dialog that does not wait, it is shown without waiting.
    shown = shown || (sel_res_frm && sel_res_frm->isVisible());
    return answer::ok;
  });
  EXPECT_TRUE(shown);
  // sel_res_frm is a global owner, so the window would outlive this test; it is released while the
  // test environment still exists.
  sel_res_frm.reset();
}

TEST_F(RunOptionsDialog, ParameterSetFollowsAnySelection) {
  // The list order is NORM, WET, dry, so index 2 is "dry". Setting the index from code emits
  // currentIndexChanged but not activated, so the name has to follow the index change.
  read(line + "PSET=unknown", [](QDialog* d) {
    EXPECT_EQ(parmsatz_name, "unknown");  // not in the table: nothing selected, name kept
    child<QComboBox>(d, "ComboBox1")->setCurrentIndex(2);  // as the keyboard does, list closed
    return answer::ok;
  });
  EXPECT_EQ(parmsatz_name, "dry");
}

TEST_F(RunOptionsDialog, ResultTableChoiceFillsTheResultBox) {
  settings::create_key(settings::gorvo_key);
  read(line, [](QDialog* d) {
    QComboBox* tables = child<QComboBox>(d, "rslst");
    int at = tables->findText("RS_demo");
    // findText gives -1 when the table is not listed.
    EXPECT_GE(at, 0);
    tables->setCurrentIndex(at);
    EXPECT_EQ(child<QLineEdit>(d, "gvo_fname")->text(), "RS_demo");
    return answer::ok;
  });
  EXPECT_EQ(simparm.ergfile, "RS_demo");
  EXPECT_EQ(settings::read_string(settings::gorvo_key, "restab"), "RS_demo");
}

// Each pass opens the dialog, picks a file and then cancels. The pick is therefore stored when it
// is made, not when a run starts: the first path is refused with a message, the second ends up in
// the settings.
TEST_F(RunOptionsDialog, DatabaseChosenFromTheConnectionListIsTakenAtTheNextStart) {
  settings::create_key(settings::gorvo_key);
  const std::string other = env.data_path() + "other.db";
  const std::string semicolon = env.data_path() + "a;b.db";
  for (const std::string& f : {other, semicolon}) QFile(QString::fromStdString(f)).open(QIODevice::WriteOnly);
  for (const std::string& pick : {semicolon, other}) {
    read(line, [&](QDialog* d) {
      // Queued from inside the outer callback, so it answers the file dialog that the double click
      // opens.
      env.dialogs().answer_next([&](const shown_box&, QDialog* files) {
        gorvo::platform::select_file(*qobject_cast<QFileDialog*>(files), pick);
        return answer::ok;
      });
      QListWidget* parts = child<QListWidget>(d, "ListBox1");
      // The signal is emitted directly, which stands for a double click on the first row without
      // needing mouse events or a painted list.
      emit parts->itemDoubleClicked(parts->item(0));
      return answer::cancel;
    });
  }
  // The path with ";" could not be stored in the connection string.
  bool refused = false;
  // The log covers both passes and all their boxes, so the message is searched for rather than
  // expected at a fixed place.
  for (const shown_box& b : env.dialogs().log()) refused |= b.text == "a database path must not contain ';'";
  EXPECT_TRUE(refused);
  EXPECT_EQ(settings::read_string(settings::gorvo_key, "database"), other);
}

TEST_F(RunOptionsDialog, OutputFrequencyAndYearEndComeBackFromTheLastStart) {
  // First activation: no switches stored yet, so the key is made from the boxes.
  read(line + "L+", [](QDialog* d) {
    child<QRadioButton>(d, "gvo_r_type_1")->click();
    child<QLineEdit>(d, "Edit1")->setText("30.06");
    child<QCheckBox>(d, "chk_swms")->click();
    return answer::ok;
  });
  EXPECT_TRUE(settings::key_exists(settings::switches_key));
  // The stored number matches the radio button's suffix: gvo_r_type_1 gives 1, which is daily
  // output.
  EXPECT_EQ(settings::read_int(settings::switches_key, "outfr"), 1);
  EXPECT_EQ(settings::read_string(settings::switches_key, "y_end"), "30.06");
  EXPECT_EQ(settings::read_string(settings::switches_key, "wdmode"), "DARCY");
  EXPECT_EQ(y_end, "30.06");

  // The next line asks for monthly output and no lysimeter: the stored output
  // frequency wins, the line's switches come back as given.
  read(line + "OF=30", [](QDialog* d) {
    EXPECT_TRUE(child<QRadioButton>(d, "gvo_r_type_1")->isChecked());
    EXPECT_EQ(child<QLineEdit>(d, "Edit1")->text(), "30.06");
    EXPECT_FALSE(child<QCheckBox>(d, "lys_chkbx")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(d, "chk_swms")->isChecked());
    return answer::ok;
  });
  // OF=30 alone would have set out_monthly. The stored 1 selects gvo_r_type_1 again, and the start
  // takes its flags from the buttons, so daily is set and monthly is not.
  EXPECT_TRUE(out_daily);
  EXPECT_FALSE(out_monthly);
  EXPECT_TRUE(prmdlgf.chk_swms);
}

TEST_F(RunOptionsDialog, UnattendedRunStartsWithTheLinesValues) {
  // No scripted answer: the dialog host gives the default, "start simulation".
  read_run_parms(job, line + "Z=2");
  EXPECT_FALSE(job.stop);
  EXPECT_EQ(simparm.wdh_anz, 2);
  // The line has no DP=, yet the path must be filled and end in a slash, since file names are
  // appended to such paths directly, as "other.db" is above.
  EXPECT_EQ(simparm.gvo_path.back(), '/');
}

}  // namespace
