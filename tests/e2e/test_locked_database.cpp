// Another program holds the database locked while the user works in the
// plot selection: saving the plot, and "model run (plot)", which saves it
// first, show the small window of the wait at once, the plot selection goes
// on painting, and "stop waiting" ends in a box that names what was not
// done. The typed text stays, nothing is written half, and once the other
// program lets go the same save goes through.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
#include "run_windows/run_window.h"
#include "tests/e2e/workbench_fixture.h"
#include "tests/support/other_connection.h"
#include "tests/support/screenshot.h"
#include "workbench/plot_workbench.h"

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

}  // namespace
