// Another program holds the database locked while the user works in the
// plot selection: saving the plot, and "model run (plot)", which saves it
// first, show the small window of the wait at once, the plot selection goes
// on painting, and "stop waiting" ends in a box that names what was not
// done. The typed text stays, nothing is written half, and once the other
// program lets go the same save goes through.
//
// Every other statement a window runs, reads included, waits the same way:
// for each window action, "stop waiting" ends it with a sentence naming
// what was not done, and a lock let go lets the wait finish by itself;
// either way the program's events are served while it waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/lock_wait_window.h"
#include "results/result_viewer.h"
#include "run_windows/run_window.h"
#include "tests/e2e/workbench_fixture.h"
#include "tests/support/other_connection.h"
#include "tests/support/screenshot.h"
#include "widgets/table_model.h"
#include "workbench/climate_tool.h"
#include "workbench/group_panel.h"
#include "workbench/main_window.h"
#include "workbench/plot_workbench.h"
#include "workbench/plot_workbench_data.h"
#include "workbench/sql_console.h"

namespace platform = gorvo::platform;
using namespace std::chrono;

namespace {

struct paint_counter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class LockedDatabase : public gorvo::e2e::plot_workbench_test {
 protected:
  void SetUp() override {
    plot_workbench_test::SetUp();
    before_ = platform::install_lock_wait_host(std::make_unique<platform::lock_wait_window>());
  }
  void TearDown() override { platform::install_lock_wait_host(std::move(before_)); }

  QTreeWidgetItem* demo_node() { return w().TreeView1->topLevelItem(0)->child(0)->child(1)->child(0); }

  // The lock window while a wait lasts.
  static QWidget* lock_window() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "lock_wait" && top->isVisible()) return top;
    return nullptr;
  }

  // Runs `act` while a user looks at the wait: the window's text, a picture,
  // the plot selection repainted meanwhile, then "stop waiting".
  void stop_the_wait_of(const std::function<void()>& act, const std::string& shot) {
    paint_counter counter;
    w().installEventFilter(&counter);
    int ticks = 0, paints_at_first = -1;
    shown_text.clear();
    painted_meanwhile = false;
    QTimer user;
    user.setInterval(50);
    QObject::connect(&user, &QTimer::timeout, [&] {
      QWidget* lock = lock_window();
      if (!lock) return;
      if (++ticks == 1) {
        shown_text = lock->findChild<QLabel*>("lock_text")->text().toStdString();
        paints_at_first = counter.paints;
        w().update();
        gorvo::test::screenshot(*lock, shot);
        return;
      }
      if (ticks < 5) return;
      painted_meanwhile = counter.paints > paints_at_first;
      lock->findChild<QPushButton*>("stop_waiting")->click();
    });
    user.start();
    act();
    user.stop();
    w().removeEventFilter(&counter);
  }

  bool box_with(const std::string& part) {
    const auto& log = plot.env.dialogs().log();
    return std::any_of(log.begin(), log.end(),
                       [&](const platform::shown_box& b) { return b.text.find(part) != std::string::npos; });
  }

  std::string shown_text;
  bool painted_meanwhile = false;

 private:
  std::unique_ptr<platform::lock_wait_host> before_;
};

TEST_F(LockedDatabase, TheWaitIsShownAndStoppingItNamesWhatWasNotDone) {
  w().press_item(demo_node(), Qt::LeftButton);
  w().fda_sbez->setText("typed while locked");
  const std::string not_saved = "the plot was not saved: the database is locked by another program";
  {
    gorvo::test::other_connection other(plot.env.db_path(), {"BEGIN EXCLUSIVE"}, milliseconds(6000));
    plot.env.dialogs().clear_log();
    stop_the_wait_of([&] { w().findChild<QPushButton*>("Button6")->click(); }, "saving");  // "update FX data"
    EXPECT_NE(shown_text.find(plot.env.db_path()), std::string::npos) << shown_text;
    EXPECT_NE(shown_text.find("Saving the plot waits"), std::string::npos) << shown_text;
    EXPECT_TRUE(painted_meanwhile);
    EXPECT_TRUE(box_with(not_saved));
    EXPECT_FALSE(box_with("SELECT")) << "an internal query in a box";
    EXPECT_EQ(w().fda_sbez->text(), "typed while locked");

    // "model run (plot)" saves first: the same wait, the same box, no run.
    plot.env.dialogs().clear_log();
    stop_the_wait_of([&] { w().gvo_run->click(); }, "run");
    EXPECT_TRUE(box_with(not_saved));
    EXPECT_FALSE(box_with("SELECT"));
    EXPECT_FALSE(GVOmain->activated);
    EXPECT_EQ(w().fda_sbez->text(), "typed while locked");
    gorvo::test::screenshot(w(), "after_the_wait");
    EXPECT_EQ(other.error(), "");
  }
  // Nothing was written while it was locked; now the save goes through.
  EXPECT_EQ(plot.env.db().query_value("select SBEZ from gvo_fxdat where fname = 'DEMO_' and SNR = 1")->text(),
            "demo plot");
  plot.env.dialogs().clear_log();
  w().findChild<QPushButton*>("Button6")->click();
  EXPECT_EQ(plot.env.dialogs().log().size(), 0u);
  EXPECT_EQ(plot.env.db().query_value("select SBEZ from gvo_fxdat where fname = 'DEMO_' and SNR = 1")->text(),
            "typed while locked");
}

// ---- every window action under the lock ---------------------------------------

// What a user saw while one window action waited for the lock.
struct seen_wait {
  std::string text;         // the lock window's text
  int served = 0;           // rounds of the program's events while it was up
  bool stopped = false;     // "stop waiting" was pressed
};

class LockedDatabaseWindows;

// One action of a window that reads or writes the database: set up with
// the database free, then run under the lock; what shows that it was done,
// and what was not done when the user stops waiting.
struct window_action {
  const char* name;
  std::function<void(LockedDatabaseWindows&)> prepare;
  std::function<void(LockedDatabaseWindows&)> act;
  std::string not_done;
  std::function<void(LockedDatabaseWindows&)> check_done;
  std::function<void(LockedDatabaseWindows&)> check_not_done;
};

class LockedDatabaseWindows : public LockedDatabase {
 protected:
  // Runs `act` while another program holds the database for `hold`; a
  // timer of the program counts the rounds of events served while the
  // lock window is up, and presses "stop waiting" after five of them when
  // `stop`.
  seen_wait under_lock(const std::function<void()>& act, bool stop, milliseconds hold, const std::string& shot) {
    seen_wait seen;
    gorvo::test::other_connection other(plot.env.db_path(), {"BEGIN EXCLUSIVE"}, hold);
    plot.env.dialogs().clear_log();
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
      QWidget* lock = lock_window();
      if (!lock) return;
      if (++seen.served == 1) {
        seen.text = lock->findChild<QLabel*>("lock_text")->text().toStdString();
        if (!shot.empty()) gorvo::test::screenshot(*lock, shot);
      }
      if (stop && seen.served == 5 && !seen.stopped) {
        seen.stopped = true;
        lock->findChild<QPushButton*>("stop_waiting")->click();
      }
    });
    user.start();
    act();
    user.stop();
    EXPECT_EQ(other.error(), "");
    return seen;
  }

  static void activate(QWidget& w) {
    QEvent e(QEvent::WindowActivate);
    QApplication::sendEvent(&w, &e);
  }
  QTreeWidgetItem* top_node() { return w().TreeView1->topLevelItem(0); }
  QTreeWidgetItem* data_set_node() { return top_node()->child(0); }

  // The climate tool on the first year of the demo station.
  Tcli_tool& climate_year() {
    uif().Button11->click();
    Tcli_tool& tool = *climate_tool();
    tool.DBLookupComboBox1->setCurrentIndex(tool.DBLookupComboBox1->findText("DEM"));
    tool.station_chosen();
    tool.DBGrid2->setCurrentIndex(tool.wyr->index(0, 0));
    return tool;
  }
  QModelIndex first_temperature() {
    Tcli_tool& tool = *climate_tool();
    return tool.Table1->index(0, tool.Table1->record().indexOf("LTEM"));
  }
  double stored_first_temperature() {
    return plot.env.db()
        .query_value("select LTEM from gvo_cldat where WIDX = ? and KIND is null order by DATUM limit 1",
                     {climate_tool()->wyr->index(0, 0).data().toString().toStdString()})
        ->real();
  }

  static std::vector<window_action> actions();
};

std::vector<window_action> LockedDatabaseWindows::actions() {
  auto nothing = [](LockedDatabaseWindows&) {};
  using T = LockedDatabaseWindows;
  return {
      {"the plot selection comes to the front",
       [](T& t) { T::activate(t.w()); },  // read with the database free
       [](T& t) { T::activate(t.w()); }, "the lists of the plot selection were not read again",
       [](T&) { EXPECT_GT(data_module().qryklasse.rowCount(), 0); },
       [](T&) { EXPECT_GT(data_module().qryklasse.rowCount(), 0) << "the lists read before stay"; }},
      {"a SELECT in the SQL console",
       [](T& t) {
         t.uif().Button6->click();
         sql_form->Query1->clear();
         sql_form->Memo1->setPlainText("select fname, snr from gvo_fxdat");
       },
       [](T&) { sql_form->Button1->click(); }, "the SQL statement was not run",
       [](T&) { EXPECT_GE(sql_form->Query1->rowCount(), 1); }, nothing},
      {"the climate tool opens",
       [](T&) {
         if (climate_tool()) climate_tool()->close();
       },
       [](T& t) { t.uif().Button11->click(); }, "the climate data were not read",
       [](T&) { EXPECT_GE(climate_tool()->DBLookupComboBox1->findText("DEM"), 0); }, nothing},
      {"a value stored in the climate tool's grid",
       [](T& t) {
         t.climate_year();
         ASSERT_TRUE(t.first_temperature().isValid());
       },
       [](T& t) { climate_tool()->Table1->setData(t.first_temperature(), 31.5); }, "the value was not saved",
       [](T& t) {
         EXPECT_DOUBLE_EQ(t.stored_first_temperature(), 31.5);
         EXPECT_DOUBLE_EQ(t.first_temperature().data().toDouble(), 31.5);
       },
       [](T& t) {
         EXPECT_NE(t.stored_first_temperature(), 31.5);
         EXPECT_DOUBLE_EQ(t.first_temperature().data().toDouble(), t.stored_first_temperature())
             << "the grid shows what is stored";
       }},
      {"the result viewer opens",
       [](T&) {
         if (gvo_res_view) gvo_res_view->close();
       },
       [](T& t) { t.uif().Button10->click(); }, "the list of result tables was not read", nothing, nothing},
      {"the group panel opens", [](T& t) { t.w().press_item(t.top_node(), Qt::LeftButton); },
       [](T& t) { gorvo::e2e::tree_menu(t.w(), t.data_set_node(), "group simulation"); },
       "the plots of DEMO_ were not read",
       [](T& t) { EXPECT_GE(t.w().findChild<Tscenario_cntrl*>("scenario_cntrl")->CheckListBox1->count(), 1); },
       nothing},
      {"a plot chosen in the tree", [](T& t) { t.w().press_item(t.top_node(), Qt::LeftButton); },
       [](T& t) { t.w().press_item(t.demo_node(), Qt::LeftButton); }, "the plot was not read",
       [](T& t) { EXPECT_EQ(t.w().fda_sbez->text(), "demo plot"); },
       [](T& t) {
         // The boxes do not hold the plot: leaving it stores nothing into it.
         EXPECT_EQ(t.w().active_item, nullptr);
         t.w().press_item(t.top_node(), Qt::LeftButton);
         EXPECT_EQ(t.plot.env.db().query_value("select SBEZ from gvo_fxdat where fname = 'DEMO_' and SNR = 1")->text(),
                   "demo plot");
       }},
  };
}

TEST_F(LockedDatabaseWindows, EachActionWaitsInTheLockWindowAndStopsNamingWhatWasNotDone) {
  const std::string locked = ": the database is locked by another program";
  for (const window_action& a : actions()) {
    SCOPED_TRACE(a.name);
    a.prepare(*this);
    const seen_wait stopped = under_lock([&] { a.act(*this); }, true, milliseconds(2500), "");
    EXPECT_GE(stopped.served, 5) << "the program's events were served during the wait";
    EXPECT_TRUE(stopped.stopped);
    EXPECT_NE(stopped.text.find(plot.env.db_path()), std::string::npos) << stopped.text;
    EXPECT_TRUE(box_with(a.not_done + locked)) << a.not_done;
    EXPECT_FALSE(box_with("SELECT")) << "an internal query in a box";
    EXPECT_FALSE(box_with("UPDATE")) << "an internal statement in a box";
    a.check_not_done(*this);
  }
}

TEST_F(LockedDatabaseWindows, EachActionWaitsInTheLockWindowUntilTheLockIsLetGo) {
  for (const window_action& a : actions()) {
    SCOPED_TRACE(a.name);
    a.prepare(*this);
    const seen_wait waited = under_lock([&] { a.act(*this); }, false, milliseconds(1200), "");
    EXPECT_GT(waited.served, 0) << "the program's events were served during the wait";
    EXPECT_FALSE(waited.text.empty()) << "the lock window was shown";
    EXPECT_EQ(plot.env.dialogs().log().size(), 0u) << plot.env.dialogs().log().front().text;
    a.check_done(*this);
  }
}

// After "stop waiting" and the box, the plot selection comes to the front
// again (the box brought it there): no second wait begins and no second box
// is shown while the lock lasts; the lists read before stay.
TEST_F(LockedDatabaseWindows, AfterAStoppedWaitComingToTheFrontStartsNoWait) {
  activate(w());  // the lists read with the database free
  const seen_wait stopped = under_lock([&] { activate(w()); }, true, milliseconds(2500), "plot_selection");
  ASSERT_TRUE(stopped.stopped);
  gorvo::test::screenshot(w(), "after_stopped_activation");
  const seen_wait again = under_lock([&] { activate(w()); }, false, milliseconds(800), "");
  EXPECT_EQ(again.served, 0) << "no lock window";
  EXPECT_EQ(plot.env.dialogs().log().size(), 0u);
  EXPECT_GT(data_module().qryklasse.rowCount(), 0);
}

}  // namespace
