// "Select Results": which rows are listed, the marks the buttons and clicks
// write into GVO_RSLT, named selections, and map mode.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <set>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "run_windows/result_selection_dialog.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"

namespace {

namespace settings = gorvo::platform::settings;
using gorvo::test::TestEnv;

// Throws when the script cannot be opened, because an empty string would pass for an empty
// catalogue and fail the tests far from the cause.
std::string demo_catalogue() {
  QFile f(QString::fromStdString(TestEnv::source_dir() + "/data/demo/20_results_catalogue.sql"));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("no demo catalogue");
  return f.readAll().toStdString();
}

// Calls the filter function alone, without a database or a window. A remark without a submodel
// mark is shown whatever the switches say, and so is an empty one.
TEST(ResultFilter, MarksInTheRemarkNeedTheirSubmodel) {
  struct filter_case {
    const char* remark;
    submodel_switches on;
    bool shown;
  };
  const filter_case cases[] = {
      {"soil water 0-30cm", {}, true},
      {"soil water 0-30cm", {true, true, true}, true},
      {"BAT in macro pores (VESK)", {.vesk = true}, true},
      {"BAT in macro pores (VESK)", {.ssd = true, .tgm = true}, false},
      {"load index (SSD)", {.ssd = true}, true},
      {"load index (SSD)", {.vesk = true}, false},
      {"NO-emission (TGM)", {.tgm = true}, true},
      {"NO-emission (TGM)", {}, false},
      {"(VESK) (SSD)", {.ssd = true}, true},  // either submodel will do
      {"", {}, true},
  };
  for (const filter_case& c : cases) EXPECT_EQ(result_row_shown(c.remark, c.on), c.shown) << c.remark;
}

// The three switches come from differently named settings: vesk from "vesk", ssd from
// "BD_dynamics" and tgm from "gdmode". The last holds a word, not a yes or no: both "TRG" and
// "CO2" turn it on, and a missing entry leaves it off.
TEST(ResultFilter, SwitchesComeFromTheSettings) {
  TestEnv env;
  EXPECT_FALSE(read_submodel_switches().vesk);
  EXPECT_FALSE(read_submodel_switches().tgm);  // gdmode "-" when missing
  settings::write_bool(settings::switches_key, "vesk", true);
  settings::write_bool(settings::switches_key, "BD_dynamics", true);
  settings::write_string(settings::switches_key, "gdmode", "TRG");
  submodel_switches on = read_submodel_switches();
  EXPECT_TRUE(on.vesk);
  EXPECT_TRUE(on.ssd);
  EXPECT_TRUE(on.tgm);
  settings::write_string(settings::switches_key, "gdmode", "CO2");
  EXPECT_TRUE(read_submodel_switches().tgm);
}

// The demo catalogue: 105 variables, 45 of the pore-space submodel, 4 of soil
// structure, 2 of the trace-gas model, and "_dummy" (number 0); the demo
// selection marks 16 of them.
class ResultSelection : public ::testing::Test {
 protected:
  // The environment has to exist before the dialog, which reads its settings and tables. The three
  // widget pointers belong to the dialog and are valid only until TearDown resets it. A failed
  // ASSERT here keeps the test body from running with null pointers.
  void SetUp() override {
    env = std::make_unique<TestEnv>(TestEnv::with_schema, demo_catalogue());
    dlg = std::make_unique<Tsel_res_frm>();
    list = dlg->findChild<QListWidget*>("CheckListBox1");
    combo = dlg->findChild<QComboBox*>("ComboBox1");
    edit = dlg->findChild<QLineEdit*>("Edit1");
    ASSERT_TRUE(list && combo && edit);
  }
  // The dialog goes first, while the database it works on is still there.
  void TearDown() override {
    dlg.reset();
    env.reset();
  }
  // The dialog reads the settings and the table when it is shown, and showing a visible window
  // again would do nothing. Closing it first makes a test's changes to either take effect.
  void open() {
    dlg->close();
    dlg->show();
  }
  void click(const char* button) {
    auto* b = dlg->findChild<QPushButton*>(button);
    ASSERT_TRUE(b);
    b->click();
  }
  // Returns null when the name is missing and also when it is listed twice. Tests use the null to
  // prove that a variable is hidden.
  QListWidgetItem* entry(const std::string& name) const {
    auto found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
    return found.size() == 1 ? found[0] : nullptr;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
  }
  // What the window shows, as against marked(), which reads what the table holds. Comparing the
  // two shows whether the list and GVO_RSLT agree, hidden rows included.
  std::set<std::string> checked() const {
    std::set<std::string> out;
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->checkState() == Qt::Checked) out.insert(list->item(i)->text().toStdString());
    return out;
  }
  // Only '*' counts as a mark; a blank, NULL or other character does not. The condition is pasted
  // into the statement, and the default "1" lets every row through.
  std::set<std::string> marked(std::string_view where = "1") const {
    std::set<std::string> out;
    auto c = env->db().query("select RESULTAT from GVO_RSLT where AUSWAHL = '*' and (" + std::string(where) + ")");
    while (c.next()) out.insert(c.as_string(0));
    return out;
  }
  // Dereferences the result unchecked, so the statement must return a row, as a count(*) does.
  long long count(const std::string& sql) const { return env->db().query_value(sql)->integer(); }

  std::unique_ptr<TestEnv> env;
  std::unique_ptr<Tsel_res_frm> dlg;
  QListWidget* list = nullptr;
  QComboBox* combo = nullptr;
  QLineEdit* edit = nullptr;
};

TEST_F(ResultSelection, ListsTheSwitchedOnVariablesByName) {
  open();
  EXPECT_EQ(list->count(), 53);
  auto names = entries();
  EXPECT_EQ(names.front(), "AET_SUM");
  // The order ignores case, so a plain comparison of the strings would not do here.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
  }));
  EXPECT_FALSE(entry("_dummy"));
  EXPECT_FALSE(entry("BAT_MA"));
  EXPECT_EQ(checked(), marked());  // the demo's marks, all of them listed
  EXPECT_EQ(checked().size(), 16u);
  ASSERT_TRUE(entry("NI_MIN"));
  EXPECT_EQ(entry("NI_MIN")->toolTip(), "mineral N Input");  // trimmed
  EXPECT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->itemText(0), "current selection");
  EXPECT_EQ(edit->text(), "?");

  // The pore-space switch adds its 45 rows to the 53 already listed, which makes 98.
  settings::write_bool(settings::switches_key, "vesk", true);
  open();
  EXPECT_EQ(list->count(), 98);
  settings::write_bool(settings::switches_key, "BD_dynamics", true);
  settings::write_string(settings::switches_key, "gdmode", "CO2");
  open();
  EXPECT_EQ(list->count(), 105);
}

// The entry's text stays the bare code, which is what entry() searches for; the long name and unit
// sit in a data role of their own. The pore-space switch is needed because C_AOM_mic is hidden
// without it.
TEST_F(ResultSelection, EachCodeShowsItsLongNameAndUnit) {
  settings::write_bool(settings::switches_key, "vesk", true);
  open();
  struct meaning_case {
    const char* code;
    const char* meaning;
  };
  const meaning_case cases[] = {
      {"BATsub", "BAT in subsoil [d]"},
      {"NI_MIN", "mineral N Input [kg/ha]"},       // blanks around the name go
      {"C_AOM_mic", "AOM C in micro p. (VESK) [mg C/kg]"},  // two blanks fold into one
      {"C_MIN", "C-Mineralisation [kg/ha]"},
  };
  for (const meaning_case& c : cases) {
    ASSERT_TRUE(entry(c.code)) << c.code;
    EXPECT_EQ(entry(c.code)->data(result_meaning_role).toString().toStdString(), c.meaning) << c.code;
  }
  // The meaning is painted beside the code: the entry needs the room.
  const QListWidgetItem* item = entry("C_AOM_mic");
  EXPECT_GT(list->visualItemRect(item).width(), list->fontMetrics().horizontalAdvance("C_AOM_mic AOM C in micro p."));
  gorvo::test::screenshot(*dlg, "long_names");
}

// The dash appears only with a name and the brackets only with a unit. A unit of blanks counts as
// none, and blanks inside the name are folded as in the list.
TEST(ResultCaption, CodeLongNameAndUnit) {
  EXPECT_EQ(result_caption("NMIN", " mineral  N ", "kg/ha"), "NMIN \u2013 mineral N [kg/ha]");
  EXPECT_EQ(result_caption("NMIN", "", "kg/ha"), "NMIN [kg/ha]");
  EXPECT_EQ(result_caption("NMIN", "mineral N", " "), "NMIN \u2013 mineral N");
  EXPECT_EQ(result_caption("NMIN", "", ""), "NMIN");
}

// The table is read while the window is still open and "OK" has not been clicked, so the marks
// must come from the clicks themselves.
TEST_F(ResultSelection, EveryClickIsWrittenAtOnce) {
  open();
  entry("N_SURF")->setCheckState(Qt::Checked);
  entry("CDEC")->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(marked().count("N_SURF"));
  EXPECT_FALSE(marked().count("CDEC"));
}

TEST_F(ResultSelection, AllMarksOnlyTheListedRows) {
  open();
  click("Button2");
  EXPECT_EQ(checked().size(), 53u);
  EXPECT_EQ(marked(), checked());  // no pore-space row, no "_dummy"
}

// Marks pore-space rows while their submodel is off, so they are not listed. "None" must clear
// them as well, whereas "all" and "invert" leave hidden rows alone.
TEST_F(ResultSelection, NoneClearsEveryVariable) {
  env->exec("update GVO_RSLT set AUSWAHL = '*' where REMARK like '%VESK%'");
  open();
  click("Button3");
  EXPECT_TRUE(checked().empty());
  EXPECT_TRUE(marked().empty());
}

TEST_F(ResultSelection, InvertTurnsTheListedMarksOver) {
  // Sets one listed row to NULL, which differs from a blank: the invert turns a blank into a mark
  // but passes over NULL.
  env->exec("update GVO_RSLT set AUSWAHL = NULL where RESULTNR = 111");  // N_SURF
  open();
  click("Button4");
  EXPECT_FALSE(checked().count("C_MIN"));
  EXPECT_FALSE(marked().count("C_MIN"));
  EXPECT_FALSE(marked().count("N_UPT"));
  EXPECT_TRUE(marked().count("WBIL"));
  EXPECT_FALSE(marked().count("N_SURF"));  // no mark at all is not inverted
  EXPECT_FALSE(marked().count("BAT_MA"));  // not listed
  // marked() counts only '*', so a row left with '#' would go unnoticed without this query.
  EXPECT_EQ(count("select count(*) from GVO_RSLT where AUSWAHL = '#'"), 0);

  // All listed rows marked: invert leaves none.
  click("Button2");
  // Button2 replaced the NULL of N_SURF with '*', so this invert clears that row too and nothing
  // stays checked.
  click("Button4");
  EXPECT_TRUE(checked().empty());
  EXPECT_TRUE(marked().empty());
}

TEST_F(ResultSelection, OkStoresANamedListOfTheMarks) {
  open();
  // Taken before "OK", so the stored numbers are compared with the marks the user saw.
  std::set<std::string> marks = marked();
  edit->setText(" mylist ");
  click("Button1");
  EXPECT_FALSE(dlg->isVisible());
  ASSERT_EQ(count("select count(*) from GVORSLT_LISTS"), 1);
  EXPECT_EQ(env->db().query_value("select listname from GVORSLT_LISTS")->text(), "mylist");
  std::set<std::string> stored;
  // The list holds result numbers, so the join turns them back into names. The subselect works
  // because exactly one list exists at this point.
  auto c = env->db().query(
      "select r.RESULTAT from GVORSLT_SELECTION s join GVO_RSLT r on r.RESULTNR = s.resultnr "
      "where s.list_ix = (select item_ix from GVORSLT_LISTS)");
  while (c.next()) stored.insert(c.as_string(0));
  EXPECT_EQ(stored, marks);

  open();
  EXPECT_EQ(edit->text(), "?");
  click("Button1");  // "?" stores nothing
  EXPECT_EQ(count("select count(*) from GVORSLT_LISTS"), 1);
}

// The stored name ends after its 20th character, the "t" of "that". The apostrophe and the double
// quotes arrive unchanged, which shows that the name is not pasted into the statement.
TEST_F(ResultSelection, ListNamesAreBoundAndAtMostTwentyCharacters) {
  open();
  edit->setText("it's a \"list\" name that is too long");
  click("Button1");
  EXPECT_EQ(env->db().query_value("select listname from GVORSLT_LISTS")->text(), "it's a \"list\" name t");
}

TEST_F(ResultSelection, LoadingAListMarksExactlyItsNumbers) {
  // Two lists share a name and differ in number. 139 is C_MIN and 103 is seepage, both listed; 136
  // is BAT_MA, hidden while the pore-space switch is off.
  env->exec("insert into GVORSLT_LISTS (item_ix, listname) values (1, 'mylist'), (2, 'mylist');"
            "insert into GVORSLT_SELECTION (list_ix, resultnr) values (1, 139), (1, 136), (2, 103)");
  open();
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(1), "1:mylist");
  EXPECT_EQ(combo->itemText(2), "2:mylist");

  // The signal is emitted by hand because setting the index from code does not raise activated.
  // Entry 0 is "current selection", so the stored lists begin at 1.
  emit combo->activated(1);
  EXPECT_EQ(marked(), (std::set<std::string>{"C_MIN", "BAT_MA"}));  // the hidden one too
  EXPECT_EQ(checked(), (std::set<std::string>{"C_MIN"}));

  emit combo->activated(2);  // the list of the chosen number, not of the name
  EXPECT_EQ(marked(), (std::set<std::string>{"seepage"}));

  emit combo->activated(1);
  click("Button1");  // "OK" keeps only what the list shows
  EXPECT_EQ(marked(), (std::set<std::string>{"C_MIN"}));

  open();
  emit combo->activated(0);  // "current selection" changes nothing
  EXPECT_EQ(marked(), (std::set<std::string>{"C_MIN"}));
}

TEST_F(ResultSelection, StoringADuplicateNameMakesASecondList) {
  open();
  edit->setText("twice");
  click("Button1");
  // Leaves a single mark before the second save. The newer list must then hold one number, which
  // shows that it neither reuses nor adds to the first list of that name.
  env->exec("update GVO_RSLT set AUSWAHL = ' '; update GVO_RSLT set AUSWAHL = '*' where RESULTNR = 139");
  open();
  edit->setText("twice");
  click("Button1");
  EXPECT_EQ(count("select count(*) from GVORSLT_LISTS where listname = 'twice'"), 2);
  EXPECT_EQ(count("select count(*) from GVORSLT_SELECTION where list_ix = (select max(item_ix) from GVORSLT_LISTS)"),
            1);
}

TEST_F(ResultSelection, MapModeKeepsOnlyTheNewlyCheckedRows) {
  // Set before the dialog is shown, since showing it is what disables the buttons and the rows
  // already marked.
  dlg->gis_mode = true;
  open();
  EXPECT_FALSE(dlg->findChild<QPushButton*>("Button3")->isEnabled());
  EXPECT_FALSE(dlg->findChild<QPushButton*>("Button4")->isEnabled());
  QListWidgetItem* old = entry("C_MIN");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->checkState(), Qt::Checked);
  EXPECT_FALSE(old->flags() & Qt::ItemIsEnabled);
  EXPECT_TRUE(entry("N_SURF")->flags() & Qt::ItemIsEnabled);
  entry("N_SURF")->setCheckState(Qt::Checked);
  click("Button1");
  // The demo's earlier marks, C_MIN among them, were shown checked but locked, and "OK" drops
  // them. Only the row checked in this session remains.
  EXPECT_EQ(marked(), (std::set<std::string>{"N_SURF"}));

  // The same dialog is used again outside map mode, so the locks must be lifted at the next show.
  dlg->gis_mode = false;
  open();
  EXPECT_TRUE(dlg->findChild<QPushButton*>("Button3")->isEnabled());
  EXPECT_TRUE(entry("N_SURF")->flags() & Qt::ItemIsEnabled);
}

TEST_F(ResultSelection, RegionalRunsShowItModallyInMapMode) {
  // Plays the user inside the modal call. It works on the dialog it is handed, not on the
  // fixture's own, so it looks up the widgets again. Should the cast fail, it returns cancel
  // before the pointer is used.
  env->dialogs().answer_next([](const gorvo::platform::shown_box&, QDialog* d) {
    auto* dialog = dynamic_cast<Tsel_res_frm*>(d);
    EXPECT_TRUE(dialog && dialog->gis_mode);
    if (!dialog) return gorvo::platform::answer::cancel;
    dialog->show();
    EXPECT_FALSE(dialog->findChild<QPushButton*>("Button4")->isEnabled());
    auto found = dialog->findChild<QListWidget*>("CheckListBox1")->findItems("N_SURF", Qt::MatchExactly);
    EXPECT_EQ(found.size(), 1);
    if (found.size() == 1) found[0]->setCheckState(Qt::Checked);
    dialog->findChild<QPushButton*>("Button1")->click();
    return gorvo::platform::answer::ok;
  });
  exec_result_selection(true);
  EXPECT_EQ(env->dialogs().log().back().given, gorvo::platform::answer::ok);
  EXPECT_EQ(marked(), (std::set<std::string>{"N_SURF"}));
  // Map mode must be off again after the call, or the next ordinary use would open with locked
  // rows.
  EXPECT_FALSE(result_selection_dialog().gis_mode);
  // The shared dialog outlives the call, so it is released here, before TearDown takes the
  // environment away.
  sel_res_frm.reset();
}

TEST_F(ResultSelection, DatabaseErrorsAreReported) {
  // Without this column the dialog's query fails at the next show. The error must reach the user
  // as a message under the window's caption, with the list left empty.
  env->exec("alter table GVO_RSLT drop column REMARK");
  open();
  EXPECT_EQ(list->count(), 0);
  ASSERT_FALSE(env->dialogs().log().empty());
  EXPECT_EQ(env->dialogs().log().back().caption, "Select Results");
}

}  // namespace
