// "Stat_View": the plots of a status catalogue, one state in four grids, the
// walk along a chain and the compress button, opened as the workbench opens
// it and driven by the controls' names.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame/status_catalogue.h"
#include "results/state_viewer.h"
#include "run_windows/run_window.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
namespace platform = gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// Gives the fields the grids are checked on values of their own, so a cell that shows the wrong
// layer, zone or field fails its check. Only the key and the tag vary between records. The arrays
// are filled from index 1: botem[1] is 0.5 and botem[20] is 10.
statrec state(const std::string& key, int tag) {
  statrec s;
  s.schlag = key;
  s.tag = tag;
  s.jahr = 2001;
  for (int i = 1; i <= 20; ++i) s.botem[i] = 0.5 * i;
  // 0.1f widened to double is not exactly 0.1, so the viewer has to round it to show "0.1".
  s.bofeu[1] = static_cast<double>(0.1f);
  s.nin[20] = 12.25;
  for (int z = 1; z <= 6; ++z) {
    s.aos[z] = 100 * z;
    s.sos[z] = 1000 + z;
  }
  // An ops entry k appears in column k + 2 of the zone grid, behind the number and the two C_OM
  // columns: ops[2].amount[3] in row 2, column 4, and ops[6].kind in row 6, column 8.
  s.ops[2].amount[3] = 7.5;
  s.ops[1].kind = 4;
  s.ops[6].kind = 9;
  s.pnr = 3;
  s.veganf = 250;
  s.wutief = 1.2;
  s.legans = true;
  s.besruh = false;
  s.snow = 2.5;
  return s;
}

std::vector<std::string> texts(const QListWidget& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) out.push_back(list.item(i)->text().toStdString());
  return out;
}

// A missing item reads as an empty string, so an expected "" cannot tell an absent item from a
// blank one.
std::string cell(const QTableWidget* g, int row, int col) {
  auto* item = g->item(row, col);
  return item ? item->text().toStdString() : std::string();
}

// Plot "A" (key ___10) in records 1, 3, 5 and "B" (___20) in 2, 4.
class StateViewer : public ::testing::Test {
 protected:
  // Each plot passes its own variable, starting at -1, to all its appends. The alternating order
  // leaves both chains with gaps, which the walking and compressing tests depend on.
  void SetUp() override {
    cat = env.data_path() + "S__DEMO_.stc";
    stc_create(cat);
    int a = -1, b = -1;
    stc_append(cat, state("___10", 11), a);
    stc_append(cat, state("___20", 21), b);
    stc_append(cat, state("___10", 12), a);
    stc_append(cat, state("___20", 22), b);
    stc_append(cat, state("___10", 13), a);
    GVOmain = &run_window;
  }
  // run_window ends with the fixture, so the global pointer must not outlive the test.
  void TearDown() override { GVOmain = nullptr; }

  // Opens the viewer as the workbench does and runs `look` while it is shown.
  void open(const std::string& file, std::function<void(TST_View&)> look) {
    // The callback is queued before the viewer opens and runs the checks while it is up. Without
    // this flag, a viewer that never opened would let every check inside `look` be skipped
    // unnoticed.
    bool looked = false;
    env.dialogs().answer_next([&](const platform::shown_box& box, QDialog* d) {
      auto* view = qobject_cast<TST_View*>(d);
      EXPECT_EQ(view, ST_View);
      EXPECT_EQ(box.caption, "Stat_View");
      view->show();
      look(*view);
      looked = true;
      return platform::answer::ok;
    });
    show_state_viewer(file);
    EXPECT_TRUE(looked);
    EXPECT_EQ(ST_View, nullptr);
  }
  // Emits the list's signal instead of sending mouse events. A failed ASSERT leaves only this
  // helper, and the calling test goes on.
  void double_click(TST_View& v, const char* name) {
    auto found = v.ListBox1->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    emit v.ListBox1->itemDoubleClicked(found.front());
  }
  std::string recno(TST_View& v) { return cell(v.StringGrid4, 6, 1); }

  TestEnv env;
  TGVOmain run_window;
  std::string cat;
};

TEST_F(StateViewer, ListsThePlotsAndWalksAChain) {
  open(cat, [&](TST_View& v) {
    EXPECT_EQ(v.Label1->text().toStdString(), cat);
    EXPECT_EQ(v.Label2->text(), "5 records");
    EXPECT_EQ(texts(*v.ListBox1), (std::vector<std::string>{"___10", "___20"}));
    EXPECT_FALSE(v.Button1->isEnabled());
    EXPECT_FALSE(v.Button2->isEnabled());

    // Tags 21 and 22 confirm that the record's content changes along with its number. Each end of
    // the chain 2, 4 disables the button that would lead past it.
    double_click(v, "___20");
    EXPECT_EQ(recno(v), "2");
    EXPECT_EQ(cell(v.StringGrid4, 0, 1), "21");
    EXPECT_FALSE(v.Button1->isEnabled());
    EXPECT_TRUE(v.Button2->isEnabled());
    v.Button2->click();
    EXPECT_EQ(recno(v), "4");
    EXPECT_EQ(cell(v.StringGrid4, 0, 1), "22");
    EXPECT_FALSE(v.Button2->isEnabled());
    EXPECT_TRUE(v.Button1->isEnabled());
    v.Button1->click();
    EXPECT_EQ(recno(v), "2");

    // One step into the chain 1, 3, 5 is its middle, the one place where both buttons are enabled.
    double_click(v, "___10");
    v.Button2->click();
    EXPECT_EQ(recno(v), "3");
    EXPECT_TRUE(v.Button1->isEnabled());
    EXPECT_TRUE(v.Button2->isEnabled());
    gorvo::test::screenshot(v);
  });
}

TEST_F(StateViewer, TheGridsShowTheRecord) {
  open(cat, [&](TST_View& v) {
    double_click(v, "___10");
    // Layers: number, TEMP, MOIST, NH4-N, NO3-N.
    EXPECT_EQ(cell(v.StringGrid1, 0, 0), "1");
    EXPECT_EQ(cell(v.StringGrid1, 0, 1), "0.5");
    EXPECT_EQ(cell(v.StringGrid1, 0, 2), "0.1");  // stored as a 4-byte real
    EXPECT_EQ(cell(v.StringGrid1, 19, 1), "10");
    EXPECT_EQ(cell(v.StringGrid1, 19, 4), "12.25");
    EXPECT_EQ(v.StringGrid1->horizontalHeaderItem(3)->text(), "NH4-N");
    // Zones: C_OMa, C_OMs, OPM1..6; row 7 holds the kinds.
    EXPECT_EQ(cell(v.StringGrid2, 0, 1), "100");
    EXPECT_EQ(cell(v.StringGrid2, 5, 2), "1006");
    EXPECT_EQ(cell(v.StringGrid2, 2, 4), "7.5");
    EXPECT_EQ(cell(v.StringGrid2, 6, 3), "4");
    EXPECT_EQ(cell(v.StringGrid2, 6, 8), "9");
    EXPECT_EQ(cell(v.StringGrid2, 6, 1), "");
    // Crop and record.
    const std::vector<std::pair<int, std::pair<std::string, std::string>>> crop = {
        {0, {"PNR", "3"}}, {1, {"veganf", "250"}}, {6, {"wutief", "1.2"}}, {13, {"legans", " Y"}},
        {15, {"besruh", "N"}}, {16, {"forts", "0"}}};
    // The texts are compared exactly: " Y" carries a leading blank, "N" does not.
    for (const auto& [row, pv] : crop) {
      EXPECT_EQ(cell(v.StringGrid3, row, 0), pv.first);
      EXPECT_EQ(cell(v.StringGrid3, row, 1), pv.second) << pv.first;
    }
    const std::vector<std::pair<std::string, std::string>> head = {
        {"daynr", "11"}, {"year", "2001"}, {"plot", "___10"}, {"snow", "2.5"},
        {"speisch", "0"}, {"szep", "0"},   {"recno", "1"}};
    // The position in `head` is the grid row, so the order of the pairs matters.
    for (std::size_t row = 0; row < head.size(); ++row) {
      EXPECT_EQ(cell(v.StringGrid4, static_cast<int>(row), 0), head[row].first);
      EXPECT_EQ(cell(v.StringGrid4, static_cast<int>(row), 1), head[row].second);
    }
  });
}

TEST_F(StateViewer, APlotNoRecordCarriesShowsTheLastRecord) {
  open(cat, [&](TST_View& v) {
    // The item was never added to the list, so the slot is called directly; double_click would
    // find no entry.
    QListWidgetItem stranger("___99");
    v.ListBox1DblClick(&stranger);
    EXPECT_EQ(recno(v), "5");
    EXPECT_FALSE(v.Button2->isEnabled());
  });
}

TEST_F(StateViewer, AHeaderOnlyCatalogueHasNoRecords) {
  const std::string empty = env.data_path() + "S__NONE_.stc";
  stc_create(empty);
  open(empty, [&](TST_View& v) {
    EXPECT_EQ(v.Label2->text(), "0 records");
    EXPECT_EQ(v.ListBox1->count(), 0);
  });
}

TEST_F(StateViewer, CompressRewritesTheFileAndShowsItAgain) {
  // 2 and 4 are the first and last records of "___20" before compressing. Afterwards the three
  // "___10" records come first, so the plot's range must become 4 to 5.
  env.exec("insert into gvo_fxdat (fname, SNR, UTLG, STATUSANF, STATUSEND) values ('DEMO_', 2, 0, 2, 4)");
  open(cat, [&](TST_View& v) {
    v.Button4->click();
    EXPECT_EQ(v.Label2->text(), "5 records");
    double_click(v, "___20");
    EXPECT_EQ(recno(v), "4");
    v.Button2->click();
    EXPECT_EQ(recno(v), "5");
  });
  EXPECT_TRUE(fs::exists(env.data_path() + "S__DEMO_.bak"));
  auto c = env.db().query("select STATUSANF, STATUSEND from gvo_fxdat where fname = 'DEMO_' and SNR = 2");
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.as_int("STATUSANF"), 4);
  EXPECT_EQ(c.as_int("STATUSEND"), 5);
}

TEST_F(StateViewer, CompressRefusesWhileARunIsUnderWay) {
  run_window.running = true;
  open(cat, [&](TST_View& v) {
    // Drops what opening the viewer logged, so that the refusal is the only entry.
    env.dialogs().clear_log();
    v.Button4->click();
    ASSERT_EQ(env.dialogs().log().size(), 1u);
    EXPECT_EQ(env.dialogs().log()[0].text, "not available while a run is under way");
  });
  run_window.running = false;
  EXPECT_FALSE(fs::exists(env.data_path() + "S__DEMO_.bak"));
  // Record 2 still links to 4. In a compressed file it would be the second "___10" record and link
  // to 3.
  stc_read(cat, 2);
  EXPECT_EQ(stc_next, 4);  // still interleaved
}

TEST_F(StateViewer, OkClosesTheWindow) {
  open(cat, [&](TST_View& v) {
    v.Button3->click();
    // Checked before the callback returns its own ok, so the result comes from the click.
    EXPECT_EQ(v.result(), QDialog::Accepted);
  });
}

}  // namespace
